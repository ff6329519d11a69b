// The NPC interaction dialog (floating dialog row 25): what an agent says and the replies
// the player may choose; the chosen reply's answer goes back to the game server, at most
// once a page (game message 65 for a character, 89 for a gadget). A reply of answer 128
// closes the dialog without an answer; a web-page reply answers only once the player
// opened or declined the page. The replies come as UI message 0x100000A1 {type, coded
// text, answer id, value}; links in the agent's text become replies of their own.
//
// The records are the server's: an interaction without text shows no page, a reply
// without a valid text is dropped, and a web-page reply whose page is outside 1..51 is
// answered as a plain reply; each is logged.
#include "vd/ui/game/gmwindows.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/const/constskill.h"
#include "vd/gadget/gadgetcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/controls/gmctlskimage.h"
#include "vd/ui/game/gmtipskill.h"
#include "vd/ui/ui.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uimsg.h"

namespace {

// Types given a path of their own: 12 is passed up to the dialog as a button, 27 draws a skill
// image, and 28 waits for the web page prompt. Other types are plain entries that differ only in
// their icon.
const uint32_t REPLY_BUTTON         = 12;       // a dialog button, not an entry
const uint32_t REPLY_SKILL          = 27;
const uint32_t REPLY_WEB_PAGE       = 28;
const uint32_t ANSWER_CLOSE         = 128;
// Anchor ids that OnLinks gives an icon type of their own; apart from that, a link with 127 or 130
// is answered like any other.
const uint32_t ANSWER_LINK_A        = 127;
const uint32_t ANSWER_LINK_C        = 130;
const unsigned URL_FIRST            = 1;
const unsigned URL_LAST             = 51;

// Dialog children.
const uint32_t DLG_CHILD_NAME       = 0;
const uint32_t DLG_CHILD_BUTTON     = 1;
const uint32_t DLG_CHILD_PAGE       = 2;
const uint32_t NAME_STYLES          = 0x300;
const uint32_t BUTTON_STYLES        = 0x20300;
const uint32_t VIEW_STYLES          = 0x20300;
const unsigned NAME_TEXT_STYLE      = 8;
const float    MIN_BUTTON_WIDTH     = 100;
const float    MIN_WIDTH            = 272;
const float    MAX_PAGE_HEIGHT      = 350;

// Page children.
const uint32_t PAGE_CHILD_TEXT      = 0;
const uint32_t PAGE_CHILD_REPLY     = 1;
const uint32_t PAGE_CHILD_LINK      = 2;
const uint32_t PAGE_TEXT_STYLES     = 0x4300;
const uint32_t PAGE_TEXT_COLOR      = 0xFFF0F0F0;
const uint32_t REPLY_STYLES         = 0x300;
const float    REPLY_MAX_WIDTH      = 250;
const float    REPLY_GAP            = 4;
const uint32_t PAGE_NOTIFY_CLOSE    = 6;        // to the dialog
const uint32_t PAGE_NOTIFY_BUTTON   = 7;        // to the dialog: a reply record for a button
const uint32_t PAGE_MSG_ANSWER      = 70;       // value: the answer id

// Reply entry children and art.
const uint32_t REPLY_CHILD_TEXT     = 0;
const uint32_t REPLY_CHILD_ICON     = 1;
const uint32_t REPLY_CHILD_SKILL    = 2;
const unsigned REPLY_TEXT_STYLE     = 3;
const unsigned REPLY_HOVER_STYLE    = 5;
const float    ICON_SIZE            = 32;
const float    ICON_GAP             = 4;
const uint32_t REPLY_NOTIFY_CHOSEN  = 6;
const TextId   TEXT_LITERAL         = 8;
const uint32_t FILE_BACK            = 134696;   // 32 x 32, scaled over the entry
const uint32_t FILE_BACK_HOVER      = 134698;
const uint32_t BACK_OP              = 7;
const unsigned BACK_LAYER           = 7;
const uint32_t TIP_ANCHOR           = 10;
const uint32_t TIP_ALIGN            = 3;

// The reply record of UI message 0x100000A1, as the character client posts it.
struct Reply {
    uint32_t        type;
    const wchar_t * text;
    uint32_t        answer;
    // Read according to type: the skill to draw for REPLY_SKILL, the page number for
    // REPLY_WEB_PAGE. Entries made from links carry 0.
    uint32_t        value;
};

// Icons by reply type: {large list, index}; index -1 for none.
struct ReplyIcon {
    bool    large;
    // The resting image. SetIcon shows index + 1 while the mouse is over the entry, so index + 1
    // must hold the matching hover image.
    int32_t index;
};
// Indexed directly by reply type, so the order of the rows matters and a new type needs its row at
// its own number. Types 12 and 27 hold -1 because neither uses a list icon. Type 1, for example,
// shows image 12 of the large list, and 13 on hover.
const ReplyIcon s_icons[] = {
    { true, 20 }, { true, 12 }, { true, 14 }, { true, 2 }, { true, 16 }, { true, 8 }, { true, 10 },   // 0..6
    { true, 6 }, { true, 22 }, { true, 18 }, { true, 24 }, { false, 0 }, { false, -1 },            // 7..12
    { false, 10 }, { false, 12 }, { false, 2 }, { true, 0 }, { true, 2 }, { false, 4 },           // 13..18
    { false, 20 }, { false, 18 }, { false, 6 }, { false, 8 }, { true, 4 }, { false, 10 },         // 19..24
    { false, 12 }, { false, 14 }, { false, -1 }, { false, 16 },                                    // 25..28
};
// The reply icons: 32 of 32 x 32 (art 256 x 128) and of 16 x 16 (art 128 x 64).
UiArtClassImageList s_largeIcons({ 144536, GR_FORMAT_ARGB8888, 7, 0, { 32, 32 }, { 256, 128 }, 32 });
UiArtClassImageList s_smallIcons({ 144537, GR_FORMAT_ARGB8888, 7, 0, { 16, 16 }, { 128, 64 }, 32 });

// A web-page reply waits for the page prompt's answer; one outside the pages is plain.
bool IsWebPage (const Reply & reply) {
    if (reply.type != REPLY_WEB_PAGE)
        return false;
    // Both ends count as pages. A value of 0 or 52 is logged and gives false, so OnChosen sends
    // the answer at once instead of waiting for a prompt.
    if (reply.value >= URL_FIRST && reply.value <= URL_LAST)
        return true;
    LogMsg(2, "NPC dialog: web page %u of answer %u is unknown; answered at once", reply.value, reply.answer);
    return false;
}

//===========================================================================
// Reply entry
//===========================================================================
class CNpcReply : public UiCtlInstance {
public:
    // Both lists are shared by all the entries, so they are handled by class messages here and not
    // by an instance.
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void *, void *) {
        UiArtClassImageListMsg(hdr, { &s_largeIcons, &s_smallIcons });
        return 0;
    }

    void OnCreate (void * data) override {
        const Reply * reply = data ? *(const Reply * const *)data : nullptr;
        ASSERT(reply && "msg.createParam");
        // The record belongs to the sender, and for a link it is a local of OnLinks, so the entry
        // keeps its own copy to hand out when it is chosen. The copy's text is cleared because the
        // entry does not own that string; the label below is made from the sender's record while
        // it is still valid.
        m_reply = *reply;
        m_reply.text = nullptr;
        // An entry gets at most one picture: a skill image, a list icon or none. A skill that
        // cannot be shown still leaves a usable text reply.
        if (reply->type == REPLY_SKILL && !GmCtlSkImageCanShow(reply->value))
            LogMsg(2, "NPC dialog: reply %u names skill %u; no icon", reply->answer, reply->value);
        else if (reply->type == REPLY_SKILL) {
            const FrameId skill = FrameCreate(m_frameId, 0, REPLY_CHILD_SKILL, GmCtlSkImageProc, nullptr, nullptr);
            FrameSetMouseFlags(skill, 0, FRAME_MOUSE_ALL);
            FrameSendMsg(skill, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)reply->value, nullptr);
            // The image takes no mouse: the entry shows the skill's tooltip.
            const TipSkillMsgCreate tip = { reply->value, 0, TIP_SKILL_POWER_GENERAL, 0, 0 };
            FrameSetTip(m_frameId, 0, GmTipSkillProc, &tip, sizeof(tip));
            FrameSetTipOptions(m_frameId, TIP_ANCHOR, TIP_ALIGN, nullptr);
        }
        else if (reply->type < ARRSIZE(s_icons) && s_icons[reply->type].index >= 0) {
            // The type comes from the server, so it is checked against the table's size before it
            // is used as an index.
            const ReplyIcon & icon = s_icons[reply->type];
            m_icon = icon;
            const FrameId image = FrameCreate(m_frameId, 0, REPLY_CHILD_ICON, CtlImageListProc, nullptr, nullptr);
            FrameSetMouseFlags(image, 0, FRAME_MOUSE_ALL);
            // Needs both m_icon and the image frame from the lines above, since SetIcon reads the
            // one and looks up the other.
            SetIcon(false);
        }
        const wchar_t * coded = reply->text;
        const FrameId text = FrameCreate(m_frameId, 0x300, REPLY_CHILD_TEXT, CtlTextMlProc, &coded, nullptr);
        FrameSetTextStyle(text, REPLY_TEXT_STYLE);
        // With the label and the picture deaf to the mouse, presses and the tooltip belong to the
        // entry as a whole.
        FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
        // Hover is worked out in OnMsg from this message, which is not tied to the entry's own
        // area, so the entry also learns that the mouse has left it.
        FrameSubscribeMsg(m_frameId, FRAME_MSG_MOUSE_FRAME);
    }

    // Pressing moves the content by one unit without resizing it: opposite sides add up to 8 in
    // both cases (5 + 3 and 4 + 4), so the text does not wrap anew.
    void OnInsets (void * result) override {
        *(FrameRectF *)result = m_pressed ? FrameRectF { 5, 3, 3, 5 } : FrameRectF { 4, 4, 4, 4 };
    }

    // The entry's background, its hover art while the mouse is over it.
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        // Painting is asked for by layer, as a bit mask; the background is added only when bit 7
        // is set.
        if (!(render.layers & (1u << BACK_LAYER)))
            return;
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(m_hover ? FILE_BACK_HOVER : FILE_BACK, path);
        FrameContentAddArtScaled(m_frameId, render.frame, path, { 32, 32 }, BACK_OP, 0, BACK_LAYER, nullptr);
    }

    void OnButtonDown (void * data) override {
        const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
        if (mouse.button != 0)
            return;
        m_pressed = true;
        // The insets depend on m_pressed, so each change of it needs a new layout to be seen.
        FrameInvalidateLayout(m_frameId);
    }

    void OnButtonUp (void * data) override {
        const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
        // A release counts only if the press began on this entry, so dragging onto it from
        // elsewhere chooses nothing.
        if (mouse.button != 0 || !m_pressed)
            return;
        // The press ends even when the mouse was let go outside; only a release over the entry
        // chooses it. The state is reset before Choose because that notification can lead to the
        // dialog closing, and nothing of the entry is touched after it.
        m_pressed = false;
        FrameInvalidateLayout(m_frameId);
        if (mouse.over)
            Choose();
    }

    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == FRAME_MSG_MOUSE_FRAME) {
            // The frame under the mouse may be a descendant, so ancestry is tested too. No frame
            // under the mouse counts as not hovering.
            const FrameId under = FrameGetMouseFrame();
            const bool hover = under && FrameIsAncestor(m_frameId, under);
            // Also heard while the entry goes with the mouse over it, after its children.
            const FrameId text = FrameGetChild(m_frameId, REPLY_CHILD_TEXT);
            if (hover != m_hover && text) {
                // Runs only when the hover state changes. Background, icon, text style and skill
                // image must switch together, or the entry would show a mix of both states.
                m_hover = hover;
                FrameInvalidateContent(m_frameId);
                SetIcon(hover);
                FrameSetTextStyle(text, hover ? REPLY_HOVER_STYLE : REPLY_TEXT_STYLE);
                if (const FrameId skill = FrameGetChild(m_frameId, REPLY_CHILD_SKILL))
                    FrameSendMsg(skill, GM_CTL_SKILL_IMAGE_MSG_SET_HOVER, (void *)(uintptr_t)hover, nullptr);
            }
        }
        else if (hdr.msgId == FRAME_MSG_CLICK_REQUEST && (uintptr_t)data == 1) {
            // A click request with value 1 chooses the reply directly, without the press and
            // release that OnButtonUp asks for.
            Choose();
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // Heights run upward from the bottom, so layout.height - size.h puts a child against the
        // top edge. With a width of 242 and a 32-wide icon, the label starts at 36 and is 206
        // wide. Without an icon it starts at 0 and takes the full width.
        float x = 0;
        if (const FrameId icon = IconFrame()) {
            FrameSizeF size = IconSize(icon);
            FrameSetRect(icon, { 0, layout.height - size.h }, size);
            x = size.w + ICON_GAP;
        }
        FrameSizeF text = {};
        const FrameId label = FrameGetChild(m_frameId, REPLY_CHILD_TEXT);
        FrameMeasure(label, &text, { std::max(0.0f, layout.width - x), 0 });
        FrameSetRect(label, { x, layout.height - text.h }, { std::max(0.0f, layout.width - x), text.h });
    }

    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameSizeF icon = {};
        if (const FrameId frame = IconFrame())
            icon = IconSize(frame);
        // The gap is added only beside an icon. The label is measured in the width that remains,
        // so its wrapped height matches what OnLayout will place.
        const float x = icon.w ? icon.w + ICON_GAP : 0;
        FrameSizeF text = {};
        FrameMeasure(FrameGetChild(m_frameId, REPLY_CHILD_TEXT), &text, { std::max(1.0f, measure.width - x), 0 });
        *measure.answer = { x + text.w, std::max(icon.h, text.h) };
    }

private:
    void Choose () {
        // Hands out the address of the entry's own record, so the receiver must use it during the
        // notification. Its text is null by then; type, answer and value are what can be read.
        FrameNotifyParent(m_frameId, REPLY_NOTIFY_CHOSEN, (uintptr_t)&m_reply, 0);
    }

    // Does nothing for entries without a list icon, because they have no REPLY_CHILD_ICON frame;
    // m_icon's index of -1 therefore never reaches the list.
    void SetIcon (bool hover) {
        const FrameId image = FrameGetChild(m_frameId, REPLY_CHILD_ICON);
        const HFrameImageList list = m_icon.large ? s_largeIcons : s_smallIcons;
        if (image && list)
            CtlImageListSetImage(image, list, (uint32_t)m_icon.index + (hover ? 1 : 0));
    }

    // OnCreate makes one of the two at most, so the order of the lookups does not matter. Gives 0
    // for an entry with text alone.
    FrameId IconFrame () const {
        if (const FrameId image = FrameGetChild(m_frameId, REPLY_CHILD_ICON))
            return image;
        return FrameGetChild(m_frameId, REPLY_CHILD_SKILL);
    }

    // A list icon takes 32 x 32 whichever list it comes from, so the labels of large and small
    // icons line up. A skill image is asked for its own size, with 32 x 32 standing in while it
    // reports no width.
    FrameSizeF IconSize (FrameId icon) const {
        if (FrameGetChildCode(icon) == REPLY_CHILD_ICON)
            return { ICON_SIZE, ICON_SIZE };
        FrameSizeF size = {};
        FrameMeasure(icon, &size, { 0, 0 });
        return size.w > 0 ? size : FrameSizeF { ICON_SIZE, ICON_SIZE };
    }

    Reply    m_reply = {};
    ReplyIcon m_icon = { false, -1 };
    bool     m_pressed = false;
    bool     m_hover = false;
};

uint32_t GmNpcReplyProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The class hook is what brings class messages to OnClassMsg; the page and dialog procedures
    // below have no shared art and do without it.
    return UiCtlInstanceProc<CNpcReply, UiCtlClassMsgPre<CNpcReply>>(hdr, data, result);
}

//===========================================================================
// Page
//===========================================================================
class CNpcInteractPage : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case CHAR_UI_MSG_NPC_REPLY:
                if (data)
                    OnReply(*(const Reply *)data);
                return 0;
            case PAGE_MSG_ANSWER:
                Answer((uint32_t)(uintptr_t)data);
                return 0;
            case UI_MSG_URL_DECLINED:
            case UI_MSG_URL_OPENED:
                // Opening and declining both release the held answer. The page hears these
                // messages by subscription, so it acts only if one of its own replies is waiting.
                // The flag is cleared first, so that a repeated message finds nothing to send.
                if (m_pending) {
                    const uint32_t answer = m_pendingAnswer;
                    m_pending = false;
                    Answer(answer);
                }
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }

    void OnCreate (void * data) override {
        const CharCliSpeech * speech = data ? *(const CharCliSpeech * const *)data : nullptr;
        // The dialog rows open it with no record too (a key command, a dialog test): empty.
        if (!speech) {
            LogMsg(2, "NPC dialog page made without an interaction: empty");
            return;
        }
        // Decides where Answer sends the choice: 0 is a gadget, anything else a character.
        m_kind = speech->one;
        const wchar_t * coded = speech->text;
        const FrameId text = FrameCreate(m_frameId, PAGE_TEXT_STYLES, PAGE_CHILD_TEXT, CtlTextMlProc, &coded, nullptr);
        uint32_t color = PAGE_TEXT_COLOR;
        FrameSendMsg(text, CTL_TEXTML_MSG_TEXT_COLOR, &color, nullptr);
        // Server replies are heard only from here on, so a page made without an interaction
        // gathers none.
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_NPC_REPLY);
        FrameSubscribeMsg(m_frameId, UI_MSG_URL_DECLINED);
        FrameSubscribeMsg(m_frameId, UI_MSG_URL_OPENED);
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if ((notify.childCode == PAGE_CHILD_REPLY || notify.childCode == PAGE_CHILD_LINK) &&
            notify.notifyId == REPLY_NOTIFY_CHOSEN && notify.value1) {
            // Server replies and links are treated alike. The record lies inside the entry that
            // raised the notification and is used before this returns.
            OnChosen(*(const Reply *)notify.value1);
        }
        else if (notify.childCode == PAGE_CHILD_TEXT && notify.notifyId == CTL_TEXTML_NOTIFY_ANCHORS &&
                 notify.value1) {
            OnLinks(*(const CtlTextMlAnchorList *)notify.value1);
        }
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // Layout and measure go through the same Stack, so the height the page asks for is the
        // height it fills.
        Stack(layout.width, layout.height, true);
    }

    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = { measure.width, Stack(measure.width, 0, false) };
    }

private:
    void OnReply (const Reply & reply) {
        // Checked before anything is built from it: both the entry's label and the dialog's button
        // take this text as it is.
        if (!reply.text || !TextValidateCoded(reply.text)) {
            LogMsg(2, "Invalid coded string received from server");
            return;
        }
        if (reply.type == REPLY_BUTTON) {
            // Buttons stand outside the scrolled page, so the dialog makes them. The record is
            // passed by address and must be used up during the notification.
            FrameNotifyParent(m_frameId, PAGE_NOTIFY_BUTTON, (uintptr_t)&reply, 0);
            return;
        }
        const FrameId entry = FrameCreate(m_frameId, REPLY_STYLES, PAGE_CHILD_REPLY, GmNpcReplyProc, (void *)&reply,
            nullptr);
        FrameSetUserData(entry, reply.answer);
        FrameSetSiblingOrder(entry, FRAME_ORDER_BEFORE, 0);
        // Kept as the place after which OnLinks inserts its entries.
        if (!m_firstReply)
            m_firstReply = entry;
        FrameInvalidateLayout(m_frameId);
    }

    void OnChosen (const Reply & reply) {
        // Tested before everything else, so 128 closes without an answer whatever the reply's
        // type, and for a link as well.
        if (reply.answer == ANSWER_CLOSE) {
            FrameNotifyParent(m_frameId, PAGE_NOTIFY_CLOSE, 0, 0);
            return;
        }
        if (IsWebPage(reply)) {
            // Once the page has been answered, no prompt is opened whose outcome could no longer
            // be sent.
            if (m_answered)
                return;
            // Set before UiOpenUrl, so that an outcome reported during the call already finds the
            // reply waiting. Choosing another web page in the meantime replaces the waiting
            // answer; choosing a plain reply answers the page, and the waiting answer is then
            // dropped by Answer.
            m_pending = true;
            m_pendingAnswer = reply.answer;
            UiOpenUrl(reply.value);
            return;
        }
        Answer(reply.answer);
    }

    // Links in the agent's text: a reply entry each, after the first server reply.
    void OnLinks (const CtlTextMlAnchorList & links) {
        // Each list replaces the one before it, so the old link entries go first; otherwise their
        // replies would appear twice.
        while (const FrameId old = FrameGetChild(m_frameId, PAGE_CHILD_LINK))
            FrameDestroy(old);
        // A remembered frame that no longer exists cannot serve as the place to insert after.
        if (!FrameIsValid(m_firstReply))
            m_firstReply = 0;
        // Moves on to each new entry, which keeps the links in the order of the list: replies R1,
        // R2 and links L1, L2 end up as R1, L1, L2, R2. Without a server reply the first link is
        // placed by the other branch and the rest follow it.
        FrameId after = m_firstReply;
        for (uint32_t i = 0; links.anchors && i < links.count; ++i) {
            const CtlTextMlAnchor & link = links.anchors[i];
            // The anchor id is the answer, and the type only selects an icon: 127 gives type 26
            // (small image 14), 128 type 15 (small 2), 130 type 21 (small 6) and any other id type
            // 11 (small 0). None of these is a skill or web page type, so a value of 0 is enough.
            const uint32_t type = link.anchorId == ANSWER_LINK_A ? 26 : link.anchorId == ANSWER_CLOSE ? 15
                                : link.anchorId == ANSWER_LINK_C ? 21 : 11;
            // An entry expects coded text, so the link's words are wrapped as a literal parameter;
            // a null text becomes an empty one.
            const CodedString * coded = TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, link.text ? link.text : L"", 0);
            const Reply reply = { type, coded, link.anchorId, 0 };
            const FrameId entry = FrameCreate(m_frameId, REPLY_STYLES, PAGE_CHILD_LINK, GmNpcReplyProc,
                (void *)&reply, nullptr);
            FrameSetUserData(entry, link.anchorId);
            if (after)
                FrameSetSiblingOrder(entry, FRAME_ORDER_AFTER, after);
            else
                FrameSetSiblingOrder(entry, FRAME_ORDER_BEFORE, 0);
            after = entry;
        }
        FrameInvalidateLayout(m_frameId);
    }

    // At most one answer a page; none while the character is dead (the client checks).
    void Answer (uint32_t answer) {
        if (m_answered)
            return;
        // Set before sending and not cleared again in this page, so the first answer wins over
        // later clicks, dialog buttons and web page outcomes.
        m_answered = true;
        if (m_kind == 0)
            CharCliGadgetDialogSendAnswer(answer);
        else
            CharCliDialogSendAnswer(answer);
    }

    // The text at the top, a line of space, then the replies stacked downward, centred,
    // at most 250 wide, 4 apart; answers the height used.
    float Stack (float width, float height, bool place) {
        float used = 0;
        const FrameId text = FrameGetChild(m_frameId, PAGE_CHILD_TEXT);
        FrameSizeF size = {};
        FrameMeasure(text, &size, { width, 0 });
        if (place)
            FrameSetRect(text, { 0, height - size.h }, { width, size.h });
        used = size.h + FrameGetStyleTextHeight(REPLY_TEXT_STYLE);
        bool first = true;
        // Walks the children in sibling order, so the order set in OnReply and OnLinks is the
        // order on screen.
        for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child)) {
            const uint32_t code = FrameGetChildCode(child);
            if (code != PAGE_CHILD_REPLY && code != PAGE_CHILD_LINK)
                continue;
            if (!first)
                used += REPLY_GAP;
            first = false;
            // In a page 272 wide a reply is 250 wide and starts at (272 - 250) / 2 = 11; a page
            // narrower than 250 gives it the full width.
            const float w = std::min(width, REPLY_MAX_WIDTH);
            FrameMeasure(child, &size, { w, 0 });
            if (place)
                FrameSetRect(child, { (width - w) / 2, height - used - size.h }, { w, size.h });
            used += size.h;
        }
        return used;
    }

    uint32_t m_kind = 0;
    FrameId  m_firstReply = 0;
    bool     m_answered = false;
    bool     m_pending = false;
    uint32_t m_pendingAnswer = 0;
};

//===========================================================================
// Dialog
//===========================================================================
class CNpcInteract : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        const CharCliSpeech * speech = data ? *(const CharCliSpeech * const *)data : nullptr;
        if (!speech) {
            LogMsg(2, "NPC dialog opened without an interaction: empty");
            return;
        }
        // Without a page nothing listens for replies, so such a dialog gets no entries and no
        // buttons either.
        if (!speech->text || !TextValidateCoded(speech->text)) {
            LogMsg(2, "NPC dialog of agent %u without a valid text: no page", speech->agent);
            return;
        }
        // Names are looked up only for an agent that still exists. The page is made in any case,
        // because what was said does not depend on the name.
        if (AvValidate(speech->agent)) {
            const wchar_t * name = speech->one == 0 ? GadgetCliAgentGetName(speech->agent)
                                                    : CharCliAgentGetName(speech->agent);
            const FrameId label = FrameCreate(m_frameId, NAME_STYLES, DLG_CHILD_NAME, CtlTextMlProc,
                name ? (void *)&name : nullptr, nullptr);
            FrameSetTextStyle(label, NAME_TEXT_STYLE);
        }
        const CtlViewChildParams page = { 0, GmNpcInteractPageProc, (void *)speech };
        FrameCreate(m_frameId, VIEW_STYLES, DLG_CHILD_PAGE, UiCtlViewProc, (void *)&page, nullptr);
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == DLG_CHILD_BUTTON && notify.notifyId == 6) {
            // The button's answer goes through the page, so that buttons and entries share the one
            // answer allowed. Without a page there is nothing to answer.
            if (const FrameId page = Page())
                FrameSendMsg(page, PAGE_MSG_ANSWER, (void *)(uintptr_t)FrameGetUserData(notify.childId), nullptr);
        }
        else if (notify.childCode == DLG_CHILD_PAGE && notify.notifyId == PAGE_NOTIFY_CLOSE) {
            FrameClose(m_frameId);
        }
        else if (notify.childCode == DLG_CHILD_PAGE && notify.notifyId == PAGE_NOTIFY_BUTTON && notify.value1) {
            const Reply & reply = *(const Reply *)notify.value1;
            const wchar_t * label = reply.text;
            const FrameId button = FrameCreate(m_frameId, BUTTON_STYLES, DLG_CHILD_BUTTON, UiCtlBtnProc,
                (void *)&label, nullptr);
            // The reply record is gone after this notification; the answer id is kept on the
            // button, where the click handler above reads it back.
            FrameSetUserData(button, reply.answer);
            FrameSetSiblingOrder(button, FRAME_ORDER_AFTER, 0);
            FrameInvalidateLayout(m_frameId);
        }
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // The name takes the top, the buttons the bottom row, and the page view what is left
        // between them, down to a height of 0.
        float top = layout.height;
        const float line = FrameGetStyleTextHeight(NAME_TEXT_STYLE);
        if (const FrameId name = FrameGetChild(m_frameId, DLG_CHILD_NAME)) {
            FrameSizeF size = {};
            FrameMeasure(name, &size, { layout.width, 0 });
            FrameSetRect(name, { 0, top - size.h }, { layout.width, size.h });
            top -= size.h + line;
        }
        float right = layout.width, row = 0;
        // Fills the row from the right in sibling order: buttons 100, 100 and 160 wide in a width
        // of 360 start at 260, 160 and 0. The tallest one sets the row's height, so this must run
        // before the view is placed.
        ForEachButton([&] (FrameId button, const FrameSizeF & size) {
            FrameSetRect(button, { right - size.w, 0 }, size);
            right -= size.w;
            row = std::max(row, size.h);
        });
        if (const FrameId view = FrameGetChild(m_frameId, DLG_CHILD_PAGE))
            FrameSetRect(view, { 0, row }, { layout.width, std::max(0.0f, top - row) });
    }

    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        float buttons = 0, row = 0;
        ForEachButton([&] (FrameId, const FrameSizeF & size) {
            buttons += size.w;
            row = std::max(row, size.h);
        });
        // Wide enough for all the buttons side by side: two of 100 leave the width at 272, three
        // make it 300. Page and name are measured at this width because their height depends on
        // where they wrap.
        const float width = std::max(MIN_WIDTH, buttons);
        FrameSizeF page = {}, name = {};
        if (const FrameId view = FrameGetChild(m_frameId, DLG_CHILD_PAGE))
            FrameMeasure(view, &page, { width, 0 });
        if (const FrameId label = FrameGetChild(m_frameId, DLG_CHILD_NAME))
            FrameMeasure(label, &name, { width, 0 });
        *measure.answer = { width, row + std::min(page.h, MAX_PAGE_HEIGHT) + name.h +
                                   FrameGetStyleTextHeight(NAME_TEXT_STYLE) };
    }

private:
    FrameId Page () const {
        const FrameId view = FrameGetChild(m_frameId, DLG_CHILD_PAGE);
        // The child is the view around the page; messages such as PAGE_MSG_ANSWER are meant for
        // the page inside it. Gives 0 if the dialog has no view.
        return view ? CtlViewGetPage(view) : 0;
    }

    // Shared by layout and measure so that both use the same widened sizes. The walk goes on from
    // the current child, so fn must not destroy or reorder it.
    template <class Fn> void ForEachButton (Fn fn) {
        for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child)) {
            if (FrameGetChildCode(child) != DLG_CHILD_BUTTON)
                continue;
            FrameSizeF size = {};
            FrameMeasure(child, &size, { 0, 0 });
            // A short label still gets a button 100 wide; a longer one keeps its natural width.
            size.w = std::max(size.w, MIN_BUTTON_WIDTH);
            fn(child, size);
        }
    }
};

} // namespace

uint32_t GmNpcInteractPageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CNpcInteractPage>(hdr, data, result);
}

uint32_t GmNpcInteractProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CNpcInteract>(hdr, data, result);
}
