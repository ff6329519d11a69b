// The attribute list, its rows, rank buttons and levels (see attributes.h).
#include "vd/ui/game/attributes/attributes.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/const/constskill.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/gmtipcharattrib.h"
#include "vd/ui/uiart.h"

namespace {

const uint32_t VIEW_STYLES        = 0x20280;
const uint32_t LIST_STYLE_BARE    = 0x1000;     // the list's owner draws its border
const uint32_t NAME_STYLES        = 0xA0000;
const uint32_t NAME_MOUSE_FLAGS   = 16;
const uint32_t NAME_COLOR         = 0xFFFFEAB8;
const uint32_t NAME_DRAW_FLAGS    = 0x40;
const uint32_t BUTTON_STYLES      = 0x20080;
const uint32_t LEVEL_TEXT_STYLES  = 0xA4000;
const uint32_t LEVEL_DRAW_FLAGS   = 0x40;
const TextId   TEXT_NUMBER        = 4;
// Tested only in AttribBtnGetLook, where it bars raising a rank on maps that are not outposts.
// Lowering does not look at it.
const uint32_t MAP_FLAG_PVP       = 0x40000;

// Eight 32 x 32 buttons of art 128 x 64.
constexpr Coord2u BUTTON_DIMS     = { 32, 32 };
// The four states are also image offsets. AttribBtnDrawProc adds one of them to the button kind
// times 4, so their values must keep to the order of the images in the art.
const uint32_t STATE_NORMAL       = 0;
const uint32_t STATE_HOT          = 1;
const uint32_t STATE_PUSHED       = 2;
const uint32_t STATE_DISABLED     = 3;
const uint32_t LABEL_DISABLED     = 0xFFA0A0A0;
const uint32_t LABEL_HOT          = 0xFFFFF5DF;
const uint32_t LABEL_NORMAL       = 0xFFF0F0F0;
const unsigned LABEL_LAYER        = 6;      // the button's own label layer
// The art's plus and minus sit left of centre; the label follows them, and drops with
// the pushed face.
const float    LABEL_NUDGE_X[2]   = { 1, -1 };
const float    LABEL_NUDGE_PUSHED = 1;

// Two button kinds times four states make the 8 images: 128 / 32 = 4 across and 64 / 32 = 2 down.
UiArtClassImageList s_buttonImages({ 109042, GR_FORMAT_ARGB8888, 7, 0, BUTTON_DIMS, { 128, 64 }, 8 });

// Reads the row parameter from a create message. The payload's first word is a pointer to the
// parameter, hence the double indirection. The reference leads to the creator's storage (a local
// in AddRow or AttribListItemProc), so callers take the fields out while handling the create and
// never keep the reference.
const AttribRowParam & RowParam (void * data) {
    const AttribRowParam * param = data ? *(const AttribRowParam * const *)data : nullptr;
    ASSERT(param && "msg.createParam");
    ASSERT(param->attrib < (unsigned)CHAR_ATTRIBS && "createParam.attrib < (unsigned)CHAR_ATTRIBS");
    return *param;
}

// Shared by both buttons and the level. They differ in the tip style and in how far x shifts the
// tip; the y offset stays 0.
void SetAttribTip (FrameId frame, uint32_t styles, uint32_t agent, uint32_t attrib, uint32_t align, float x) {
    const GmTipCharAttribParam tip = { agent, attrib };
    FrameSetTip(frame, styles, GmTipCharAttribProc, &tip, sizeof(tip));
    const FramePointF offset = { x, 0 };
    FrameSetTipOptions(frame, 10, align, &offset);
}

// True when a change notice concerns exactly this agent and attribute. A null payload or a notice
// with no entry counts as no match, so callers can pass the message data straight in.
bool IsAgentEntry (void * data, uint32_t agent, uint32_t attrib) {
    const CharCliAttribChanged * changed = (const CharCliAttribChanged *)data;
    return changed && changed->entry && changed->agent == agent && changed->entry->attrib == attrib;
}

//===========================================================================
// List
//===========================================================================
class CAttribList : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case ATTRIB_LIST_MSG_SET_AGENT: {
                const uint32_t agent = (uint32_t)(uintptr_t)data;
                // Setting the agent already shown is ignored, which spares the rows a needless
                // teardown.
                if (agent != m_agent) {
                    // Must be stored before Rebuild, which reads m_agent both to enumerate and to
                    // fill each row's parameter.
                    m_agent = agent;
                    Rebuild();
                }
                return 0;
            }
            case CHAR_UI_MSG_ATTRIB_UNLISTED: {
                const CharCliAttribNotice * notice = (const CharCliAttribNotice *)data;
                // The notice's value is the attribute id, and rows are added under that same id,
                // so it finds the row directly. A notice for an attribute with no row is dropped.
                if (notice && notice->agent == m_agent && CtlFrameListGetItemFrameId(List(), notice->value))
                    FrameSendMsg(List(), CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)notice->value, nullptr);
                return 0;
            }
            case CHAR_UI_MSG_ATTRIB_CHANGED: {
                const CharCliAttribChanged * changed = (const CharCliAttribChanged *)data;
                // Adds a row only for an attribute that has none yet. Existing rows need nothing
                // here, as their buttons and level subscribe to the same message and refresh
                // themselves. The m_agent test keeps a notice for agent 0 from putting a row in a
                // list that shows nobody.
                if (changed && changed->entry && changed->agent == m_agent && m_agent
                        && changed->entry->attrib < CHAR_ATTRIBS
                        && !CtlFrameListGetItemFrameId(List(), changed->entry->attrib))
                    AddRow(changed->entry->attrib);
                return 0;
            }
            case UI_MSG_PROFESSION_CHANGED: {
                // The first word of the payload is the agent whose profession changed. Other
                // agents leave the list alone.
                const uint32_t * words = (const uint32_t *)data;
                if (words && words[0] == m_agent)
                    Rebuild();
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void *) override {
        // The frame list is created as the page of a scrolling view, not as a direct child, so
        // other methods must reach it through List().
        const CtlViewChildParams page = { 0, CtlFrameListProc, nullptr };
        const FrameId view = FrameCreate(m_frameId, VIEW_STYLES, ATTRIB_LIST_CHILD_VIEW, UiCtlViewProc,
            (void *)&page, nullptr);
        if (!FrameTestStyles(m_frameId, LIST_STYLE_BARE))
            FrameAddClass(view, UiCtlBorderProc, 0);
        // No agent is set at this point, so this leaves the list empty until
        // ATTRIB_LIST_MSG_SET_AGENT arrives. The view has to exist first, or List() would have no
        // page to return.
        Rebuild();
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_ATTRIB_UNLISTED);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_ATTRIB_CHANGED);
        FrameSubscribeMsg(m_frameId, UI_MSG_PROFESSION_CHANGED);
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        if (const FrameId view = FrameGetChild(m_frameId, ATTRIB_LIST_CHILD_VIEW))
            FrameMeasure(view, measure.answer, { measure.width, measure.height });
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        if (const FrameId view = FrameGetChild(m_frameId, ATTRIB_LIST_CHILD_VIEW))
            FrameSetRect(view, { 0, 0 }, { layout.width, layout.height });
    }

private:
    FrameId List () const { return CtlViewGetPage(FrameGetChild(m_frameId, ATTRIB_LIST_CHILD_VIEW)); }
    // The attribute id doubles as the item code. The unlisted and changed handlers look rows up by
    // that code, so the two must stay the same.
    void AddRow (uint32_t attrib) {
        const AttribRowParam param = { m_agent, attrib };
        CtlFrameListAddItem(List(), 0, attrib, AttribListItemProc, (void *)&param);
    }
    // Refills the list from the client's attributes for m_agent.
    void Rebuild () {
        const FrameId list = List();
        if (!list)
            return;
        // Clearing comes before the agent test, so switching to agent 0 empties the list instead
        // of leaving the former agent's rows.
        FrameSendMsg(list, CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
        if (!m_agent)
            return;
        // The enumerator keeps its place in the cursor, which must start at 0 and be left alone
        // between calls. A null entry ends the loop.
        unsigned cursor = 0;
        while (const CharCliAttribEntry * entry = CharCliAttribEnum(m_agent, &cursor)) {
            // Ids out of range are skipped here because RowParam asserts on them when the row is
            // created.
            if (entry->attrib < CHAR_ATTRIBS)
                AddRow(entry->attrib);
        }
    }

    uint32_t m_agent = 0;
};

//===========================================================================
// Rank buttons
//===========================================================================
class CAttribBtn : public UiCtlInstance {
public:
    // The base class handles creation, layout and notices; the derived classes supply these four
    // hooks. OnCreate calls IsIncrease, Update and SetTip, in that order, after the ids are
    // stored.
    virtual void Update () = 0;
    // Must be 0 or 1: the value becomes the button's user data and is multiplied by 4 to pick an
    // image.
    virtual uint32_t IsIncrease () const = 0;
    virtual void OnClick () = 0;
    virtual void SetTip () = 0;

    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case CHAR_UI_MSG_ATTRIB_POINTS: {
                const CharCliAttribNotice * notice = (const CharCliAttribNotice *)data;
                // Matches on the agent alone, since a change in available points can alter what
                // every attribute's raise button may do.
                if (notice && notice->agent == m_agent)
                    Update();
                return 0;
            }
            case CHAR_UI_MSG_ATTRIB_CHANGED:
                if (IsAgentEntry(data, m_agent, m_attrib))
                    Update();
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        const AttribRowParam & param = RowParam(data);
        m_agent = param.agent;
        m_attrib = param.attrib;
        const FrameId button = FrameCreate(m_frameId, BUTTON_STYLES, ATTRIB_BTN_CHILD_BUTTON, CtlBtnProc, nullptr,
            nullptr);
        // AttribBtnDrawProc reads this user data to choose the image group and the label shift, so
        // it is set before that class is added.
        FrameSetUserData(button, IsIncrease());
        FrameAddClass(button, AttribBtnDrawProc, 0);
        // Show looks the button up as a child and the look depends on both ids, so this must
        // follow the creation of the button and the storing of m_agent and m_attrib.
        Update();
        SetTip();
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_ATTRIB_POINTS);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_ATTRIB_CHANGED);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // The hooks only ask the client for the change. The button's look follows from the points
        // and changed notices, not from the click.
        if (notify.childCode == ATTRIB_BTN_CHILD_BUTTON && notify.notifyId == CTLBTN_NOTIFY_CLICKED)
            OnClick();
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = { (float)BUTTON_DIMS.x, (float)BUTTON_DIMS.y };
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        if (const FrameId button = FrameGetChild(m_frameId, ATTRIB_BTN_CHILD_BUTTON))
            FrameSetRect(button, { 0, 0 }, { layout.width, layout.height });
    }

protected:
    // Applies a look. Visibility goes to the outer frame, while the enabled state and label go to
    // the inner button. The label is set even when hidden, so a cost of CHAR_ATTRIB_NO_RAISE may
    // be written but stays out of sight.
    void Show (const AttribBtnLook & look) {
        FrameShow(m_frameId, look.shown);
        const FrameId button = FrameGetChild(m_frameId, ATTRIB_BTN_CHILD_BUTTON);
        if (!button)
            return;
        FrameEnable(button, look.enabled);
        CtlBtnSetText(button, TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, look.label, 0));
    }

    uint32_t m_agent = 0;
    // One past the last valid id, so it stands for no attribute until OnCreate fills it in.
    uint32_t m_attrib = CHAR_ATTRIBS;
};

class CAttribBtnDec : public CAttribBtn {
public:
    void Update () override { Show(AttribBtnGetLook(m_agent, m_attrib, false)); }
    uint32_t IsIncrease () const override { return 0; }
    void OnClick () override { CharCliAttribDecrease(m_agent, m_attrib); }
    void SetTip () override {
        SetAttribTip(m_frameId, GM_TIP_CHAR_ATTRIB_STYLE_LOWER, m_agent, m_attrib, 5, -13);
    }
};

class CAttribBtnInc : public CAttribBtn {
public:
    void Update () override { Show(AttribBtnGetLook(m_agent, m_attrib, true)); }
    uint32_t IsIncrease () const override { return 1; }
    void OnClick () override { CharCliAttribIncrease(m_agent, m_attrib); }
    void SetTip () override {
        SetAttribTip(m_frameId, GM_TIP_CHAR_ATTRIB_STYLE_RAISE, m_agent, m_attrib, 5, -46);
    }
};

// Picks one state by priority: disabled, then pushed, then hot, then normal. A disabled button
// under the mouse therefore still draws as disabled, and a disabled parent counts too.
uint32_t ButtonState (FrameId button) {
    if (!FrameIsEnabledInherited(button))
        return STATE_DISABLED;
    // Starts at 0 so that the button reads as not pushed if the message writes no answer.
    uint32_t pushed = 0;
    FrameSendMsg(button, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
    if (pushed)
        return STATE_PUSHED;
    // Keyboard focus gives the same hot face as the mouse.
    return FrameIsMouseOver(button) || FrameIsFocused(button) ? STATE_HOT : STATE_NORMAL;
}

//===========================================================================
// Level
//===========================================================================
class CAttribLevel : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            // Insets of 1 on both y edges and none on the x edges.
            case FRAME_MSG_INSETS:
                if (result)
                    *(FrameRectF *)result = { 0, 1, 0, 1 };
                return 0;
            case CHAR_UI_MSG_ATTRIB_CHANGED:
                if (IsAgentEntry(data, m_agent, m_attrib))
                    Refresh();
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        const AttribRowParam & param = RowParam(data);
        m_agent = param.agent;
        m_attrib = param.attrib;
        const FrameId text = FrameCreate(m_frameId, LEVEL_TEXT_STYLES, ATTRIB_LEVEL_CHILD_TEXT, CtlTextProc, nullptr,
            nullptr);
        FrameSendMsg(text, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)LEVEL_DRAW_FLAGS, nullptr);
        // Needs the text child and both ids in place, since Refresh returns early without the
        // child and looks the entry up by the ids.
        Refresh();
        SetAttribTip(m_frameId, GM_TIP_CHAR_ATTRIB_STYLE_RANK, m_agent, m_attrib, 5, -79);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_ATTRIB_CHANGED);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        if (const FrameId text = FrameGetChild(m_frameId, ATTRIB_LEVEL_CHILD_TEXT))
            FrameSetRect(text, { 0, 1 }, { layout.width, layout.height });   // 1 up (y grows upward)
    }

private:
    // Reads the entry afresh from the client instead of using the notice's copy, so creation and
    // change notices share one path.
    void Refresh () {
        const FrameId text = FrameGetChild(m_frameId, ATTRIB_LEVEL_CHILD_TEXT);
        if (!text)
            return;
        const CharCliAttribEntry * found = CharCliAttribGet(m_agent, m_attrib);
        // An attribute the client has no entry for is treated as rank 0 with base 0, so it shows 0
        // in the equal colour.
        const CharCliAttribEntry entry = found ? *found : CharCliAttribEntry{ m_attrib, 0, 0, 0, CHAR_ATTRIB_NO_RAISE };
        CtlTextSetCodedText(text, TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, AttribLevelShownRank(entry), 0));
        const uint32_t color = AttribLevelColor(entry);
        FrameSendMsg(text, CTLTEXT_MSG_COLOR, (void *)&color, nullptr);
    }

    uint32_t m_agent = 0;
    uint32_t m_attrib = CHAR_ATTRIBS;
};

} // namespace

// Works out whether a rank button is shown, whether it is enabled and which number it carries. It
// only reads client state, so it can be called again on any notice.
AttribBtnLook AttribBtnGetLook (uint32_t agent, uint32_t attrib, bool increase) {
    const CharCliAttribEntry * entry = CharCliAttribGet(agent, attrib);
    // Without an entry the button is hidden, disabled and labelled 0.
    if (!entry)
        return { false, false, 0 };
    const bool outpost = MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST;
    // Lowering is offered once the base rank is above 0, and the label is the points given back.
    // It is enabled in an outpost, or elsewhere when the game flag is set.
    if (!increase)
        return { entry->baseValue != 0, outpost || MissionCliTestGameFlag1(), entry->refund };
    // Points below 0 (a server's count) can pay for nothing.
    const int32_t points = CharCliAttribGetPointsAvail(agent);
    // The sign test must come before the cast: -1 as unsigned is 4294967295 and would cover any
    // cost. With a cost of 4, 5 points enable the button and 3 do not.
    const bool affordable = points >= 0 && (uint32_t)points >= entry->cost;
    // The PvP flag has no effect in an outpost, so raising there depends on the points alone.
    const bool barred = (MissionCliGetMapFlags() & MAP_FLAG_PVP) && !outpost;
    // A rank that cannot go higher hides the button, while one that is merely too dear or barred
    // keeps it visible but disabled with its cost.
    return { entry->cost != CHAR_ATTRIB_NO_RAISE, affordable && !barred, entry->cost };
}

// The rank is stored unsigned but can hold a negative number. A stored 0xFFFFFFFE reads as -2 and
// is shown as 0.
uint32_t AttribLevelShownRank (const CharCliAttribEntry & entry) {
    return (int32_t)entry.value < 0 ? 0 : entry.value;
}

// Compares the shown rank, not the raw one, with the base. Base 3 and value 5 gives the above
// colour, base 3 and value 1 the below colour. Value -2 with base 0 shows 0 and so counts as
// equal.
uint32_t AttribLevelColor (const CharCliAttribEntry & entry) {
    const uint32_t shown = AttribLevelShownRank(entry);
    if (shown < entry.baseValue)
        return ATTRIB_LEVEL_COLOR_BELOW;
    return shown > entry.baseValue ? ATTRIB_LEVEL_COLOR_ABOVE : ATTRIB_LEVEL_COLOR_EQUAL;
}

uint32_t AttribListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAttribList>(hdr, data, result);
}

// A row keeps no state of its own. It builds its children on create and passes every other message
// to the default handler.
uint32_t AttribListItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId != FRAME_MSG_CREATE)
        return FrameDefProc(hdr, data, result);
    const AttribRowParam & param = RowParam(data);
    // The children get a pointer to this local and read it through RowParam during their own
    // create, so it must outlive the three FrameCreate calls below.
    const AttribRowParam copy = param;
    FrameCreate(hdr.frameId, 0, ATTRIB_ROW_CHILD_DEC, AttribBtnDecProc, (void *)&copy, L"BtnDec");
    FrameCreate(hdr.frameId, 0, ATTRIB_ROW_CHILD_INC, AttribBtnIncProc, (void *)&copy, L"BtnInc");
    FrameCreate(hdr.frameId, 0, ATTRIB_ROW_CHILD_LEVEL, AttribLevelProc, (void *)&copy, L"Level");
    // RowParam has already asserted that the id is in range, so it can be used for the name
    // lookup.
    const CtlTextCreateParam nameText = { TextFromId(ConstAttribGetNameText(copy.attrib)) };
    const FrameId name = FrameCreate(hdr.frameId, NAME_STYLES, ATTRIB_ROW_CHILD_NAME, CtlTextProc, (void *)&nameText,
        L"Name");
    FrameSetMouseFlags(name, NAME_MOUSE_FLAGS, 0);
    const uint32_t color = NAME_COLOR;
    FrameSendMsg(name, CTLTEXT_MSG_COLOR, (void *)&color, nullptr);
    FrameSendMsg(name, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)NAME_DRAW_FLAGS, nullptr);
    const GmTipCharAttribParam tip = { copy.agent, copy.attrib };
    FrameSetTip(name, 0, GmTipCharAttribProc, &tip, sizeof(tip));
    FrameSetTipOptions(name, 10, 3, nullptr);
    FrameSetName(hdr.frameId, L"Attributes-ListItem");
    return FrameDefProc(hdr, data, result);
}

uint32_t AttribBtnDecProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAttribBtnDec>(hdr, data, result);
}

uint32_t AttribBtnIncProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAttribBtnInc>(hdr, data, result);
}

// Draw class laid over the plain button: it replaces the face and the label and leaves the rest to
// the default handler.
uint32_t AttribBtnDrawProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            // The image list is shared by all the buttons, so it follows the registering and
            // shutdown of the class, not the life of a single button.
            s_buttonImages.OnClassMsg(hdr);
            return 0;
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & content = *(const FrameMsgContent *)data;
            // Only selector 0 gets the button face; other content goes on to the default handler.
            if (content.selector != 0)
                break;
            // With no images ready the face is left undrawn, yet the message still counts as
            // handled.
            if (s_buttonImages) {
                // The face is centred at its fixed size and never stretched. Across a rect from 0
                // to 40 the centre is 20 and the image spans 4 to 36.
                const float cx = (content.rect.x0 + content.rect.x1) / 2, cy = (content.rect.y0 + content.rect.y1) / 2;
                const float half = BUTTON_DIMS.x / 2.0f;
                // Decrease buttons use images 0 to 3 and increase buttons 4 to 7. A pushed
                // increase button gives 1 * 4 + 2 = 6.
                const uint32_t image = FrameGetUserData(hdr.frameId) * 4 + ButtonState(hdr.frameId);
                FrameContentAddImage(hdr.frameId, s_buttonImages, image, { cx - half, cy - half, cx + half, cy + half },
                    content.layer, (HGrModel *)content.out);
            }
            return 0;
        }
        case CTLBTN_MSG_DRAW_TEXT: {
            const FrameTextDrawMsg & text = *(const FrameTextDrawMsg *)data;
            if (text.value)
                return 0;       // blinking: hidden
            const uint32_t state = ButtonState(hdr.frameId);
            // Hot and pushed share one label colour; only the shift below tells the pushed label
            // apart.
            const uint32_t color = state == STATE_DISABLED ? LABEL_DISABLED
                : state == STATE_NORMAL ? LABEL_NORMAL : LABEL_HOT;
            // Any nonzero user data counts as increase here, which keeps the index inside the
            // two-entry table.
            const float dx = LABEL_NUDGE_X[FrameGetUserData(hdr.frameId) ? 1 : 0];
            const float dy = state == STATE_PUSHED ? LABEL_NUDGE_PUSHED : 0;
            // Both edges move by the same amount, so the label shifts without its box changing
            // size.
            const FrameRectF rect = { text.rect.x0 + dx, text.rect.y0 + dy, text.rect.x1 + dx, text.rect.y1 + dy };
            FrameContentAddText(hdr.frameId, text.text, (unsigned)text.length, rect, text.formatFlags,
                FRAME_TEXT_STYLE_DEFAULT, text.drawFlags, color, (FrameTextParams *)text.layout[0],
                (TArray<HGrModel> *)text.layout[1], LABEL_LAYER);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// The border comes in through the base template argument, so CAttribLevel::OnCreate adds no border
// class itself.
uint32_t AttribLevelProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAttribLevel, UiCtlBasePre<UiCtlBorderProc>>(hdr, data, result);
}
