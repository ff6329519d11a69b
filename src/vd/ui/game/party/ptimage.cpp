// The party windows' image buttons: the party mode panel and its buttons, the invite
// button, the ready menu's face and items, the assist button and the commander button
// (see ptlocal.h). Each class cuts its art into an image list when it registers and
// closes it when it shuts down.
#include "vd/ui/game/party/ptlocal.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/const/constui.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/gmkeys.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uitip.h"

namespace {

// Two classes cut this same art: the invite button uses images 6 to 8 of it, the ready menu 19 and
// 20. A change to the art or its cell size touches both.
const UiArtImages ART_BUTTONS       = { 301079, GR_FORMAT_ARGB8888, 7, 0, { 22, 22 }, { 256, 64 }, 21 };
// A bit position in the render message's layer mask, not a mask itself: layer 5 is tested as 1 <<
// 5, or 0x20.
const unsigned LAYER_HIGHLIGHT      = 5;
const unsigned LAYER_COMMANDER_HOT  = 2;
const uint32_t TEXT_MODE_ON         = 61769;
const uint32_t TEXT_MODE_OFF        = 64897;
const uint32_t TEXT_INVITE_TIP      = 68602;
const uint32_t TEXT_READY           = 65933;
const uint32_t TEXT_NOT_READY       = 68603;
const uint32_t TEXT_KEY_UNBOUND     = 1;
const uint32_t INVITE_IMAGE         = 6;
const uint32_t INVITE_IMAGE_PRESSED = 7;
const uint32_t INVITE_IMAGE_DISABLED = 8;
const uint32_t READY_IMAGE          = 19;
const uint32_t NOT_READY_IMAGE      = 20;
const uint32_t COLOR_LABEL          = 0xFFFFFFFF;
const uint32_t COLOR_LABEL_HOT      = 0xFFFFFF00;
const uint32_t COLOR_LABEL_DISABLED = 0xFFA0A0A0;
const float    ASSIST_W             = 32;
const float    ASSIST_H             = 16;
const float    ASSIST_CELL_W        = 18;
const float    ASSIST_CELL_W_RIGHT  = 32;
const float    ASSIST_CELL_H        = 13;
const float    ASSIST_CELL_X_RIGHT  = 12;
const float    ASSIST_HOVER_GROW    = 0.1f;
const float    MODE_BUTTON_SIZE     = 24;
const float    INVITE_SIZE          = 22;
const float    READY_ENTRY_SIZE     = 23;
const float    COMMANDER_SIZE       = 20;
const float    MODE_TEXT_GAP        = 4;
const unsigned COMMANDER_LABEL_LAYER = 6;

// Every button class below has lists of its own, even where two share the same art. A class that
// shuts down closes its lists without taking images from another class that is still registered.
UiArtClassImageList s_buttonList(ART_BUTTONS);
UiArtClassImageList s_highlightList(UI_ART_HIGHLIGHT_IMAGES);
UiArtClassImageList s_modeList({ 293027, GR_FORMAT_ARGB8888, 7, 0, { 22, 22 }, { 128, 64 }, 6 });
UiArtClassImageList s_modeHighlightList(UI_ART_HIGHLIGHT_IMAGES);
UiArtClassImageList s_readyFaceList({ 293022, GR_FORMAT_ARGB8888, 7, 0, { 24, 24 }, { 64, 64 }, 3 });
UiArtClassImageList s_readyButtonList(ART_BUTTONS);
UiArtClassImageList s_readyHighlightList(UI_ART_HIGHLIGHT_IMAGES);
UiArtClassImageList s_assistList({ 93156, GR_FORMAT_ARGB8888, 7, 0, { 32, 16 }, { 64, 32 }, 4 });
UiArtClassImageList s_commanderList({ 229442, GR_FORMAT_ARGB8888, 7, 0, { 20, 20 }, { 64, 32 }, 2 });
UiArtClassImageList s_commanderHotList({ 134700, GR_FORMAT_ARGB8888, 7, 0, { 32, 32 }, { 32, 32 }, 1 });

// The class messages of a button class with its image lists.
uint32_t ButtonClassMsg (const FrameMsgHdr & hdr, void * data, void * result,
                         std::initializer_list<UiArtClassImageList *> lists) {
    // The list helper sees the message first and ends it by returning true. What it doesn't take
    // goes to the default handler.
    if (UiArtClassImageListMsg(hdr, lists))
        return 0;
    return FrameDefProc(hdr, data, result);
}

void SetTip (FrameId frame, uint32_t textId) {
    const CodedString * text = TextFromId(textId);
    // The size is in bytes and counts the terminator. With a two-byte wchar_t, a text of 5 units
    // is passed as 12 bytes.
    FrameSetTip(frame, 0, UiTipProc, text, (StrLen(text) + 1) * (unsigned)sizeof(wchar_t));
}

// Draws image 0 of the list centred on the button, and nothing if the list isn't loaded or this
// pass doesn't include the layer. An image larger than the button spills over evenly: 32 wide on a
// 20 wide button runs from -6 to 26.
void AddHighlight (FrameId frame, HFrameImageList list, const FrameRenderMsg & render, unsigned layer) {
    if (!list || !(render.layers & (1u << layer)))
        return;
    const FrameSizeF dims = FrameImageListGetDims(list);
    const float x = (render.width - dims.w) / 2, y = (render.height - dims.h) / 2;
    FrameContentAddImage(frame, list, 0, { x, y, x + dims.w, y + dims.h }, layer, nullptr);
}

// The list goes first because the index counts within it. The index itself is carried in the
// pointer argument, so the receiver must not dereference it.
void SetImage (FrameId button, HFrameImageList list, uint32_t index) {
    FrameSendMsg(button, CTLBTN_MSG_SET_IMAGE_LIST, list, nullptr);
    FrameSendMsg(button, CTLBTN_MSG_SET_IMAGE_INDEX, (void *)(uintptr_t)index, nullptr);
}

// On creation, data points to a pointer to the parameter, hence the double step. A missing
// parameter reads as 0, which the mode button takes for "off" and the ready menu for its face, so
// neither can tell it from an explicit 0.
uint32_t ParamValue (void * data) {
    const PtImageButtonParam * param = data ? *(const PtImageButtonParam * const *)data : nullptr;
    return param ? param->value : 0;
}

// A button of fixed size that measures to it.
uint32_t MeasureFixed (void * data, float w, float h) {
    // The offered width and height are ignored, so a layout can't talk these buttons into another
    // size.
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    *measure.answer = { w, h };
    return 0;
}

// An image button draws its art alone: no button background under it, and none of the
// button's insets around it (its art is its size).
class CPtImageButton : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // Selector 0 is swallowed so that the control below doesn't paint its background. Other
        // selectors still reach it.
        if (hdr.msgId == FRAME_MSG_CONTENT && data && ((const FrameMsgContent *)data)->selector == 0)
            return 0;
        if (hdr.msgId == FRAME_MSG_INSETS && result) {
            *(FrameRectF *)result = { 0, 0, 0, 0 };
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
};

//===========================================================================
// Mode button (create param: PtImageButtonParam, its mode value 1 or 0)
//===========================================================================
class CPtModeButton : public CPtImageButton {
public:
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        return ButtonClassMsg(hdr, data, result, { &s_modeList, &s_modeHighlightList });
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE:
                // The base handles creation before anything else, as Renew sends image messages
                // that the button control has to be ready for. The other classes here keep the
                // same order.
                CPtImageButton::OnMsg(hdr, data, result);
                m_value = ParamValue(data);
                SetTip(m_frameId, m_value ? TEXT_MODE_ON : TEXT_MODE_OFF);
                // The lock decides whether a non-current mode looks unavailable, so the button
                // listens for it directly. Changes of the mode itself arrive through the panel as
                // PT_MODE_BUTTON_MSG_RENEW.
                FrameSubscribeMsg(m_frameId, PARTY_UI_MSG_MEMBERSHIP_LOCK);
                Renew();
                return 0;
            case FRAME_MSG_MEASURE:
                return MeasureFixed(data, MODE_BUTTON_SIZE, MODE_BUTTON_SIZE);
            case FRAME_MSG_RENDER:
                CPtImageButton::OnMsg(hdr, data, result);
                // Added after the base has drawn, and only under the mouse. That is why
                // FRAME_MSG_MOUSE_OVER must invalidate the content: otherwise the highlight would
                // neither appear nor go away.
                if (FrameIsMouseOver(m_frameId))
                    AddHighlight(m_frameId, s_modeHighlightList, *(const FrameRenderMsg *)data, LAYER_HIGHLIGHT);
                return 0;
            case FRAME_MSG_MOUSE_OVER:
                FrameInvalidateContent(m_frameId);
                break;
            // The request needs an own party and both the button and its panel enabled, so
            // disabling the panel is enough to stop both buttons. The picture isn't changed here;
            // it follows when the mode message comes round through the panel.
            case FRAME_MSG_BUTTON_DOWN:
                // The server answers with the mode it took.
                if (PartyCliGetPartyId() && FrameIsEnabled(m_frameId) && FrameIsEnabled(FrameGetParent(m_frameId)))
                    PartyCliSetMode(m_value);
                return 0;
            case PT_MODE_BUTTON_MSG_RENEW:
            case PARTY_UI_MSG_MEMBERSHIP_LOCK:
                Renew();
                return 0;
            default:
                break;
        }
        return CPtImageButton::OnMsg(hdr, data, result);
    }

private:
    void Renew () {
        SetImage(m_frameId, s_modeList, PtModeButtonImage(m_value));
        FrameInvalidateContent(m_frameId);
    }
    uint32_t m_value = 0;
};

//===========================================================================
// Invite button
//===========================================================================
class CPtInviteButton : public CPtImageButton {
public:
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        return ButtonClassMsg(hdr, data, result, { &s_buttonList, &s_highlightList });
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE:
                CPtImageButton::OnMsg(hdr, data, result);
                SetTip(m_frameId, TEXT_INVITE_TIP);
                Renew();
                return 0;
            case FRAME_MSG_MEASURE:
                return MeasureFixed(data, INVITE_SIZE, INVITE_SIZE);
            case FRAME_MSG_RENDER:
                // The pushed state is looked up at each drawing, since no message handled here
                // announces it. This is cheap because Renew sends nothing when the image is
                // unchanged.
                Renew();
                CPtImageButton::OnMsg(hdr, data, result);
                if (FrameIsMouseOver(m_frameId) && FrameIsEnabled(m_frameId))
                    AddHighlight(m_frameId, s_highlightList, *(const FrameRenderMsg *)data, LAYER_HIGHLIGHT);
                return 0;
            case FRAME_MSG_MOUSE_OVER:
            case FRAME_MSG_ENABLED:
                // The base takes the new state first, then the content is invalidated, so the
                // drawing that follows picks the image from the current state.
                CPtImageButton::OnMsg(hdr, data, result);
                FrameInvalidateContent(m_frameId);
                return 0;
            default:
                break;
        }
        return CPtImageButton::OnMsg(hdr, data, result);
    }

private:
    void Renew () {
        // Starts at 0, so an unanswered query counts as not pushed. Disabled wins over pushed: a
        // button disabled while held down shows image 8, not 7.
        uint32_t pushed = 0;
        FrameSendMsg(m_frameId, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
        const uint32_t image = !FrameIsEnabled(m_frameId) ? INVITE_IMAGE_DISABLED : pushed ? INVITE_IMAGE_PRESSED : INVITE_IMAGE;
        // m_image starts out equal to the idle image, so comparing alone would find no change on
        // the first call and an enabled button would never receive its list. m_set forces that
        // first send.
        if (image != m_image || !m_set) {
            m_image = image;
            m_set = true;
            SetImage(m_frameId, s_buttonList, image);
        }
    }
    uint32_t m_image = INVITE_IMAGE;
    bool     m_set = false;
};

//===========================================================================
// Ready menu: the face (a button) and its two items
//===========================================================================
bool LocalReady () {
    // Asks afresh each time and stores nothing, so callers can't show an outdated state as long as
    // they call it when the ready message arrives.
    return PartyCliPlayerIsReady(0, MissionCliGetPlayerId());
}

// One class plays two parts, told apart by m_value. With 0 it is the menu's face, which follows
// the player's ready state, has a tip and draws extra art. With an item value it shows a fixed
// image and listens for nothing.
class CPtReadyMenuItem : public CPtImageButton {
public:
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        return ButtonClassMsg(hdr, data, result, { &s_readyFaceList, &s_readyButtonList, &s_readyHighlightList });
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE:
                CPtImageButton::OnMsg(hdr, data, result);
                // The face has no create param; an item has its value.
                m_value = ParamValue(data);
                if (!m_value) {
                    FrameSubscribeMsg(m_frameId, PARTY_UI_MSG_PLAYER_READY);
                    // Set to a value that neither ready text has, so the Renew below is sure to
                    // see a difference and set the first tip.
                    m_tip = PT_TEXT_NONE;
                }
                Renew();
                return 0;
            case FRAME_MSG_MEASURE:
                return MeasureFixed(data, READY_ENTRY_SIZE, READY_ENTRY_SIZE);
            case FRAME_MSG_RENDER: {
                CPtImageButton::OnMsg(hdr, data, result);
                const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
                // The face art goes on layer 0, so bit 0 of the mask is tested. It is added by
                // hand because the button's own image slot already holds the ready or not-ready
                // picture. Face 0 is disabled, 1 pushed and 2 idle, with disabled tested first.
                if (!m_value && s_readyFaceList && (render.layers & 1)) {
                    uint32_t pushed = 0;
                    FrameSendMsg(m_frameId, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
                    const uint32_t face = !FrameIsEnabled(m_frameId) ? 0 : pushed ? 1 : 2;
                    FrameContentAddImage(m_frameId, s_readyFaceList, face, render.frame, 0, nullptr);
                }
                if (FrameIsMouseOver(m_frameId))
                    AddHighlight(m_frameId, s_readyHighlightList, render, LAYER_HIGHLIGHT);
                return 0;
            }
            case FRAME_MSG_MOUSE_OVER:
                FrameInvalidateContent(m_frameId);
                break;
            case PARTY_UI_MSG_PLAYER_READY: {
                // Either pointer may be null, which is ignored, and so are other players' changes.
                // The message serves just as a trigger: Renew reads the state itself instead of
                // taking it from the entry.
                const PartyUiEntry * entry = (const PartyUiEntry *)data;
                const PartyPlayer * player = entry ? (const PartyPlayer *)entry->entry : nullptr;
                if (player && player->playerId == MissionCliGetPlayerId())
                    Renew();
                return 0;
            }
            default:
                break;
        }
        return CPtImageButton::OnMsg(hdr, data, result);
    }

private:
    void Renew () {
        SetImage(m_frameId, s_readyButtonList, PtReadyMenuImage(m_value, LocalReady()));
        if (!m_value) {
            // Tips belong to the face alone. Comparing with m_tip avoids setting the same text
            // again when a message brings no change.
            const uint32_t tip = LocalReady() ? TEXT_READY : TEXT_NOT_READY;
            if (tip != m_tip) {
                m_tip = tip;
                SetTip(m_frameId, tip);
            }
        }
        FrameInvalidateContent(m_frameId);
    }
    uint32_t m_value = 0;
    uint32_t m_tip = PT_TEXT_NONE;
};

//===========================================================================
// Assist button: the called target of a party member, with the assist key's name
//===========================================================================
const uint32_t ASSIST_FLAG_LATEST = 0x1;
const uint32_t ASSIST_FLAG_RIGHT  = 0x2;

// Two flag bits hold its whole state: whether this is the latest call, and which side the button
// is on. Others change them by message, and each change goes through Set, so image and flags stay
// in step. The flags also decide whether and where the key's name is drawn.
class CPtAssistButton : public CPtImageButton {
public:
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        return ButtonClassMsg(hdr, data, result, { &s_assistList });
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE:
                CPtImageButton::OnMsg(hdr, data, result);
                Relabel();
                Renew();
                return 0;
            case FRAME_MSG_MEASURE:
                return MeasureFixed(data, ASSIST_W, ASSIST_H);
            // The label holds the key's name, so it is looked up again after a remap. The message
            // then goes on to the base as well.
            case FRAME_MSG_KEY_REMAP:
                Relabel();
                break;
            case FRAME_MSG_MOUSE_OVER:
                // The hovered icon reaches past the button's own bounds, so its place among its
                // siblings matters then. A null data leaves the order alone.
                if (data)
                    FrameSetSiblingOrder(m_frameId, FRAME_ORDER_BEFORE, 0);
                FrameInvalidateContent(m_frameId);
                break;
            case FRAME_MSG_RENDER: {
                // Hovered, the icon grows by a tenth on each side over the button's own.
                const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
                // On a button of 32 by 16 the margins are 3.2 and 1.6, so the icon runs from -3.2
                // to 35.2 across. It uses the same image index as the normal icon, and the base
                // still draws the button afterwards.
                if (FrameIsMouseOver(m_frameId) && s_assistList && (render.layers & (1u << LAYER_HIGHLIGHT))) {
                    const float dx = render.width * ASSIST_HOVER_GROW, dy = render.height * ASSIST_HOVER_GROW;
                    FrameContentAddImage(m_frameId, s_assistList, PtAssistImage(m_flags),
                        { -dx, -dy, render.width + dx, render.height + dy }, LAYER_HIGHLIGHT, nullptr);
                }
                break;
            }
            case CTLBTN_MSG_DRAW_TEXT: {
                // The key's name only on the latest caller's button and only when short.
                FrameTextDrawMsg text = *(const FrameTextDrawMsg *)data;
                // A negative length means the text is terminated and has to be counted. The limit
                // lets two characters through and drops three, and returning 0 without calling the
                // base leaves the label undrawn.
                const unsigned length = text.length < 0 ? StrLen(text.text) : (unsigned)text.length;
                if (!(m_flags & ASSIST_FLAG_LATEST) || length > 2)
                    return 0;
                const bool right = (m_flags & ASSIST_FLAG_RIGHT) != 0;
                const float x = right ? ASSIST_CELL_X_RIGHT : 0;
                const float w = right ? ASSIST_CELL_W_RIGHT : ASSIST_CELL_W;
                text.rect = { x, 0, x + w, ASSIST_CELL_H };
                return CPtImageButton::OnMsg(hdr, &text, result);
            }
            case PT_ASSIST_MSG_GET_SIDE:
                // The side is given both through result and as the return value, so a caller may
                // pass a null result and use the return alone.
                if (result)
                    *(uint32_t *)result = (m_flags & ASSIST_FLAG_RIGHT) != 0;
                return (m_flags & ASSIST_FLAG_RIGHT) != 0;
            case PT_ASSIST_MSG_SET_SIDE:
                // The pointer is used as a yes or no: anything but null sets the flag and its
                // target is never read.
                Set(ASSIST_FLAG_RIGHT, data != nullptr);
                return 0;
            case PT_ASSIST_MSG_SET_LATEST:
                Set(ASSIST_FLAG_LATEST, data != nullptr);
                return 0;
            default:
                break;
        }
        return CPtImageButton::OnMsg(hdr, data, result);
    }

private:
    void Set (uint32_t flag, bool on) {
        // Changes one bit and leaves the other: from 1, setting ASSIST_FLAG_RIGHT gives 3, and
        // then clearing ASSIST_FLAG_LATEST gives 2.
        m_flags = on ? m_flags | flag : m_flags & ~flag;
        Renew();
    }
    void Renew () {
        SetImage(m_frameId, s_assistList, PtAssistImage(m_flags));
        FrameInvalidateContent(m_frameId);
    }
    void Relabel () {
        unsigned cursor = 0;
        uint32_t osKey = 0;
        // Takes the first key bound to the action. With none bound the label becomes the unbound
        // text, so the button never keeps the name of a key that no longer works.
        const CodedString * label = FrameKeyEnumOsKeys(GM_KEY_TARGET_PARTY_FIRST, &cursor, &osKey) ? ConstKeyGetName(osKey)
            : TextFromId(TEXT_KEY_UNBOUND);
        CtlBtnSetText(m_frameId, label);
    }
    uint32_t m_flags = 0;
};

//===========================================================================
// Commander button: a check button with its number, white, yellow hovered, grey disabled
//===========================================================================
class CPtCommanderButton : public CPtImageButton {
public:
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        return ButtonClassMsg(hdr, data, result, { &s_commanderList, &s_commanderHotList });
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE:
                CPtImageButton::OnMsg(hdr, data, result);
                SetImage(m_frameId, s_commanderList, 0);
                return 0;
            case FRAME_MSG_MEASURE:
                return MeasureFixed(data, COMMANDER_SIZE, COMMANDER_SIZE);
            case CTLBTN_MSG_SET_CHECKED:
                // The base records the checked state, and the image is then changed to match: 1
                // for checked, 0 for not. Leaving out either half would let picture and state
                // drift apart.
                CPtImageButton::OnMsg(hdr, data, result);
                SetImage(m_frameId, s_commanderList, data ? 1 : 0);
                return 0;
            case FRAME_MSG_RENDER:
                CPtImageButton::OnMsg(hdr, data, result);
                if (FrameIsMouseOver(m_frameId))
                    AddHighlight(m_frameId, s_commanderHotList, *(const FrameRenderMsg *)data, LAYER_COMMANDER_HOT);
                return 0;
            case FRAME_MSG_MOUSE_OVER:
                FrameInvalidateContent(m_frameId);
                break;
            case CTLBTN_MSG_DRAW_TEXT: {
                const FrameTextDrawMsg & text = *(const FrameTextDrawMsg *)data;
                // One unit in from each edge of the 20 unit button, so the number is laid out
                // between 1 and 19 both ways.
                const FrameRectF rect = { 1, 1, COMMANDER_SIZE - 1, COMMANDER_SIZE - 1 };
                // The number is drawn here instead of by the base, because its colour depends on
                // hover and enabled state. The sender's format, flags and layout pointers are
                // passed through, and returning 0 keeps the base from drawing it a second time.
                FrameContentAddText(m_frameId, text.text, text.length < 0 ? StrLen(text.text) : (unsigned)text.length,
                    rect, text.formatFlags, FRAME_TEXT_STYLE_DEFAULT, text.drawFlags, PtCommanderLabelColor(m_frameId),
                    (FrameTextParams *)text.layout[0], (TArray<HGrModel> *)text.layout[1], COMMANDER_LABEL_LAYER);
                return 0;
            }
            default:
                break;
        }
        return CPtImageButton::OnMsg(hdr, data, result);
    }
};

template <class T>
bool ClassAndCtlBase (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    // The button control's base step comes first and T's class messages second. Whichever returns
    // true ends the message, with its answer in *answer; false from both lets the instance
    // handling go on.
    if (UiCtlBasePre<CtlBtnProc>(hdr, data, result, answer))
        return true;
    return UiCtlClassMsgPre<T>(hdr, data, result, answer);
}

} // namespace

// Images come in two groups of three, 0 to 2 for the off button and 3 to 5 for the on button;
// within a group they mean available, current and unavailable. With mode 1 set, the on button
// shows 3 + 1 = 4, and the off button shows 0 to a leader or 2 to a member or while the membership
// is locked. The current mode is tested first, so it looks current even to those who can't change
// it.
uint32_t PtModeButtonImage (uint32_t value) {
    uint32_t base = 0;
    if ((uint32_t)PartyCliGetMode() == value)
        base = 1;
    else if (!PartyCliIsLeader() || PartyCliIsMembershipLocked())
        base = 2;
    return base + (value ? 3 : 0);
}

uint32_t PtReadyMenuImage (uint32_t value, bool ready) {
    // The ready argument counts for the face alone. An item returns the picture of the state it
    // stands for, whatever the player's state is, and any value other than the two item values
    // trips the assert.
    if (!value)
        return ready ? READY_IMAGE : NOT_READY_IMAGE;
    ASSERT((value == PT_READY_ITEM_READY || value == PT_READY_ITEM_NOT_READY) && "offset != (unsigned)-1");
    return value == PT_READY_ITEM_READY ? READY_IMAGE : NOT_READY_IMAGE;
}

uint32_t PtAssistImage (uint32_t flags) {
    // The weights are swapped against the flag bits: the latest call adds 2 and the right side
    // adds 1. So 0 is neither, 1 right, 2 latest and 3 both. The multiplication relies on
    // ASSIST_FLAG_LATEST being bit 0.
    return (flags & ASSIST_FLAG_LATEST) * 2 + ((flags & ASSIST_FLAG_RIGHT) ? 1 : 0);
}

uint32_t PtCommanderLabelColor (FrameId button) {
    // Disabled is tested before hover, so a disabled button under the mouse stays grey.
    if (!FrameIsEnabled(button))
        return COLOR_LABEL_DISABLED;
    return FrameIsMouseOver(button) ? COLOR_LABEL_HOT : COLOR_LABEL;
}

uint32_t PtModeButtonProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The class is named twice, once for the instance and once for its class messages. Both must
    // be the same, or the button would run with image lists that another class loads. The procs
    // below follow the same pattern.
    return UiCtlInstanceProc<CPtModeButton, ClassAndCtlBase<CPtModeButton>>(hdr, data, result);
}

uint32_t PtInviteButtonProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtInviteButton, ClassAndCtlBase<CPtInviteButton>>(hdr, data, result);
}

uint32_t PtReadyMenuItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtReadyMenuItem, ClassAndCtlBase<CPtReadyMenuItem>>(hdr, data, result);
}

uint32_t PtAssistButtonProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtAssistButton, ClassAndCtlBase<CPtAssistButton>>(hdr, data, result);
}

uint32_t PtCommanderButtonProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtCommanderButton, ClassAndCtlBase<CPtCommanderButton>>(hdr, data, result);
}

//===========================================================================
// Party mode panel: the two mode buttons and the current mode's name
//===========================================================================
namespace {

// Both buttons are renewed, not just the one chosen, because a change of mode alters the picture
// of the old and the new one. The layout is invalidated since the two mode names can differ in
// width.
void ModePanelRenew (FrameId panel) {
    CtlTextSetCodedText(FrameGetChild(panel, PT_MODE_CHILD_TEXT), TextFromId(PartyCliGetMode() ? TEXT_MODE_ON : TEXT_MODE_OFF));
    for (uint32_t code : { PT_MODE_CHILD_ON, PT_MODE_CHILD_OFF })
        FrameSendMsg(FrameGetChild(panel, code), PT_MODE_BUTTON_MSG_RENEW, nullptr, nullptr);
    FrameInvalidateLayout(panel);
}

// Side by side from the left, each at its measured size, centred in the height.
float ModePanelPlace (FrameId panel, float height, bool place, float * width) {
    // Serves measuring and layout with one walk, so the two can't disagree. With buttons of 24 and
    // a text of 60, the children start at 0, 24 and 52 and the width comes to 112. With place
    // false nothing moves and height isn't used. The return value is the tallest child's height.
    float x = 0, h = 0;
    for (uint32_t code : { PT_MODE_CHILD_ON, PT_MODE_CHILD_OFF, PT_MODE_CHILD_TEXT }) {
        const FrameId child = FrameGetChild(panel, code);
        FrameSizeF size = {};
        FrameMeasure(child, &size, { 0, 0 });
        if (code == PT_MODE_CHILD_TEXT)
            x += MODE_TEXT_GAP;
        // Centring uses the panel's height: a child of 24 in a height of 30 starts at 3. A child
        // taller than the panel gets a negative offset and sticks out evenly above and below.
        if (place)
            FrameSetRect(child, { x, (height - size.h) / 2 }, size);
        x += size.w;
        h = size.h > h ? size.h : h;
    }
    if (width)
        *width = x;
    return h;
}

} // namespace

uint32_t PtModePanelProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId panel = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const PtImageButtonParam on = { nullptr, 1 }, off = { nullptr, 0 };
            FrameCreate(panel, 0x300, PT_MODE_CHILD_ON, PtModeButtonProc, (void *)&on, nullptr);
            FrameCreate(panel, 0x300, PT_MODE_CHILD_OFF, PtModeButtonProc, (void *)&off, nullptr);
            // A starting text only; ModePanelRenew at the end of creation puts in the current
            // mode's name. It must come after all three children are made, as it sends to each of
            // them.
            const CtlTextCreateParam text = { TextFromId(TEXT_MODE_OFF) };
            FrameCreate(panel, 0x300, PT_MODE_CHILD_TEXT, CtlTextProc, (void *)&text, nullptr);
            FrameSubscribeMsg(panel, PARTY_UI_MSG_MODE);
            ModePanelRenew(panel);
            break;
        }
        // Lets the owner ask for a renewal when something other than the mode has changed, such as
        // who leads, since the panel itself subscribes to the mode message alone.
        case PT_MODE_PANEL_MSG_RENEW:
        case PARTY_UI_MSG_MODE:
            ModePanelRenew(panel);
            return 0;
        case FRAME_MSG_LAYOUT:
            ModePanelPlace(panel, ((const FrameMsgLayout *)data)->height, true, nullptr);
            return 0;
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            float width = 0;
            // The width is cut to the offer but the height isn't: a natural width of 112 answers
            // 80 when offered 80, and 112 when offered 0 or 200.
            const float height = ModePanelPlace(panel, 0, false, &width);
            *measure.answer = { measure.width > 0 && measure.width < width ? measure.width : width, height };
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
