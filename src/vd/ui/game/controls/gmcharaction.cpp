// The character action menu (see gmcharaction.h).
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlstatic.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/controls/gmcharaction.h"
#include "vd/ui/uiart.h"

namespace {

const uint32_t BUTTON_STYLES      = 0x38000;
const uint32_t LIST_STYLES        = 0x4028;
// One bit per action. With the six labels below it is 0x3F, and it keeps higher bits of the
// caller's mask from opening an empty list.
const uint32_t ACTION_MASK        = (1u << CHAR_ACTIONS) - 1;
// A squared distance: the mouse must travel 4 units from the press before it counts as a drag.
const float    TRACK_MIN_SQ       = 16;
const uint32_t ITEM_TEXT_STYLES   = 0x20280;
const uint32_t ITEM_TEXT_FLAGS    = 16;
const uint32_t COLOR_TEXT         = 0xFFF0F0F0;
const uint32_t COLOR_HIGHLIGHTED  = 0xFFFFEAB8;
const unsigned HIGHLIGHT_LAYER    = 5;
const uint32_t ITEM_CHILD_TEXT    = 0;
// Sent by the button to an entry, with a non-null data pointer meaning on.
const uint32_t ITEM_MSG_HIGHLIGHT = 70;
const uint32_t ITEM_NOTIFY_CLICK  = 6;
const uint32_t ITEM_FLAG_HIGHLIGHTED = 0x1;

// Indexed by action, so the order must follow the action numbers.
const TextId s_labels[] = { 443, 439, 440, 441, 442, 445 };
static_assert(ARRSIZE(s_labels) == CHAR_ACTIONS, "s_labels out of step with CHAR_ACTIONS");

// Create param of an entry.
struct ItemParam {
    uint32_t        action;
    const wchar_t * name;
};

//===========================================================================
// The button
//===========================================================================
class CCharAction : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    // Looked up on each use, so there is no stored id to go stale when the list is destroyed. Zero
    // means the menu is closed.
    FrameId  List () const { return FrameGetChild(m_frameId, GM_CHAR_ACTION_CHILD_LIST); }
    void     OnPress (const FrameMouseMsg & mouse);
    void     OnMove (const FrameMouseMsg & mouse);
    uint32_t HitTest (float x, float y) const;
    void     Highlight (uint32_t action);

    // CHAR_ACTIONS, one past the last action, stands for no entry, here and in HitTest.
    uint32_t    m_highlight = CHAR_ACTIONS;
    uint32_t    m_mask = 0;
    FramePointF m_press = { 0, 0 };
    // Set once a held press has moved far enough. Only then does releasing the button choose an
    // entry.
    bool        m_tracking = false;
    // Kept as a copy because the entries are built at each opening, long after the create param
    // was read.
    wchar_t     m_name[GM_CHAR_ACTION_NAME_CHARS] = {};
};

// A left press toggles the menu: it closes an open list, or builds a new one from the actions set
// in m_mask.
void CCharAction::OnPress (const FrameMouseMsg & mouse) {
    if (mouse.button != 0)
        return;
    if (const FrameId list = List())
        FrameDestroy(list);
    else if (m_mask & ACTION_MASK) {
        const FrameId list = FrameCreate(m_frameId, LIST_STYLES, GM_CHAR_ACTION_CHILD_LIST, CtlFrameListProc, nullptr,
            nullptr);
        FrameAddClass(list, UiCtlTipProc, 0);
        // Each entry's code is its action number, so the list hands back actions directly in
        // HitTest and in its notifications.
        for (uint32_t action = 0; action < CHAR_ACTIONS; ++action) {
            if (!(m_mask & (1u << action)))
                continue;
            ItemParam param = { action, m_name };
            CtlFrameListAddItem(list, 0, action, GmCharActionItemProc, &param);
        }
        // The new entries start unlit. Without the reset, Highlight could take the last menu's
        // entry for one already lit and skip it.
        m_highlight = CHAR_ACTIONS;
        // The layout message is where the new list gets its size and place.
        FrameInvalidateLayout(m_frameId);
    }
    m_press = { mouse.x, mouse.y };
    m_tracking = false;
}

// Walks the entries in list order and returns the action under the point, or CHAR_ACTIONS if the
// list is closed or the point misses them all.
uint32_t CCharAction::HitTest (float x, float y) const {
    const FrameId list = List();
    if (!list)
        return CHAR_ACTIONS;
    FramePointF point;
    // The mouse position is relative to the button, so it is mapped to frame 0 before it is
    // compared with the entries' rectangles.
    FrameMapPointBetween(&point, m_frameId, { x, y }, 0);
    FrameId frame = 0;
    uint32_t action = 0;
    CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_FIRST, 0, &frame, &action);
    while (frame) {
        FrameRectF rect;
        CtlFrameListGetItemRect(list, action, &rect);
        // The upper bounds are exclusive, so a point on the edge shared by two entries belongs to
        // just one.
        if (point.x >= rect.x0 && point.x < rect.x1 && point.y >= rect.y0 && point.y < rect.y1)
            return action;
        // The call writes the next action into the same variable, so the starting point is copied
        // first.
        const uint32_t from = action;
        CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_AFTER, from, &frame, &action);
    }
    return CHAR_ACTIONS;
}

// Turns the old entry off and the new one on, and does nothing when the entry is unchanged.
// Passing CHAR_ACTIONS only turns the old one off.
void CCharAction::Highlight (uint32_t action) {
    const FrameId list = List();
    if (action == m_highlight || !list)
        return;
    if (m_highlight < CHAR_ACTIONS)
        if (const FrameId old = CtlFrameListGetItemFrameId(list, m_highlight))
            FrameSendMsg(old, ITEM_MSG_HIGHLIGHT, (void *)0, nullptr);
    if (action < CHAR_ACTIONS)
        if (const FrameId now = CtlFrameListGetItemFrameId(list, action))
            FrameSendMsg(now, ITEM_MSG_HIGHLIGHT, (void *)1, nullptr);
    m_highlight = action;
}

// Lets the user press, drag to an entry and release in one movement. It runs only while the left
// button is held and the list is open.
void CCharAction::OnMove (const FrameMouseMsg & mouse) {
    if (!(mouse.buttonState & FRAME_MOUSE_LEFT) || !List())
        return;
    const float dx = mouse.x - m_press.x, dy = mouse.y - m_press.y;
    // A move of (3, 2) gives 13 and is ignored; (4, 0) gives 16 and starts the drag. After that,
    // coming back near the press point does not end it.
    if (!m_tracking && dx * dx + dy * dy < TRACK_MIN_SQ)
        return;
    Highlight(HitTest(mouse.x, mouse.y));
    m_tracking = true;
}

uint32_t CCharAction::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    // The default handling runs first for every message, and its answer is returned whatever the
    // cases below do.
    const uint32_t answer = FrameDefProc(hdr, data, result);
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const GmCharActionParam * param = *(const GmCharActionParam * const *)data;
            // Without a param the mask stays 0, so a press opens no list.
            if (!param)
                break;
            m_mask = param->mask;
            const wchar_t * name = param->name ? param->name : L"";
            const unsigned length = StrLen(name);
            // Names come from servers: the labels take the first 19 characters.
            if (length >= GM_CHAR_ACTION_NAME_CHARS)
                LogMsg(2, "Character actions: a name of %u characters is cut to %u", length, GM_CHAR_ACTION_NAME_CHARS - 1);
            StrCopy(m_name, name, GM_CHAR_ACTION_NAME_CHARS);
            break;
        }
        case FRAME_MSG_BUTTON_DOWN:
            OnPress(*(const FrameMouseMsg *)data);
            break;
        case FRAME_MSG_MOUSE_MOVE:
            OnMove(*(const FrameMouseMsg *)data);
            break;
        case FRAME_MSG_BUTTON_UP: {
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            // A plain click never sets m_tracking, so its release ends here and the list stays
            // open for a second click on an entry.
            if (mouse.button != 0 || !m_tracking || !List())
                break;
            const uint32_t action = HitTest(mouse.x, mouse.y);
            if (action < CHAR_ACTIONS)
                FrameNotifyParent(m_frameId, GM_CHAR_ACTION_NOTIFY_CHOSE, action, 0);
            break;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.childCode != GM_CHAR_ACTION_CHILD_LIST)
                break;
            // Unchecks the button whenever the list goes away, whether through a second press or a
            // chosen entry.
            if (notify.notifyId == FRAME_NOTIFY_DESTROYING)
                FrameSendMsg(m_frameId, CTLBTN_MSG_SET_CHECKED, nullptr, nullptr);
            else if (notify.notifyId == CTL_FLIST_NOTIFY_ITEM) {
                // The list wraps the entry's own notification in value1. Its childCode is the
                // action, as given to CtlFrameListAddItem.
                const FrameNotifyMsg & item = *(const FrameNotifyMsg *)notify.value1;
                if (item.notifyId != ITEM_NOTIFY_CLICK)
                    break;
                // The parent hears the choice before the list is destroyed.
                FrameNotifyParent(m_frameId, GM_CHAR_ACTION_NOTIFY_CHOSE, item.childCode, 0);
                FrameDestroy(List());
            }
            break;
        }
        case FRAME_MSG_LAYOUT:
            // Gives the list its measured size and sets it against the button's zero edge: a list
            // 120 high runs from -120 to 0.
            if (const FrameId list = List()) {
                FrameSizeF size = { 0, 0 };
                FrameMeasure(list, &size, { 0, 0 });
                FrameSetRect(list, { 0, -size.h }, size);
            }
            break;
        default:
            break;
    }
    return answer;
}

// Answers only the base class message, where it makes the frame a button without a caption. A
// missing param or an empty mask also disables it. Other messages return false and pass on to
// CCharAction.
bool CharActionPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    // Static because baseParam hands out its address, which must outlive this call.
    static const CtlBtnCreateParam s_noCaption = { nullptr };
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    FrameMsgBaseClass & base = *(FrameMsgBaseClass *)data;
    const GmCharActionParam * param = (const GmCharActionParam *)base.createParam;
    *base.styles |= BUTTON_STYLES;
    if (!param || !param->mask)
        *base.styles |= FRAME_STYLE_DISABLED;
    base.baseProc = UiCtlBtnProc;
    base.baseParam = (void *)&s_noCaption;
    *answer = 0;
    return true;
}

//===========================================================================
// An entry
//===========================================================================
class CCharActionItem : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;

private:
    // For callers that need the text to exist, such as measuring. Highlight looks it up itself,
    // since there it may be missing.
    FrameId  Text () const {
        const FrameId text = FrameGetChild(m_frameId, ITEM_CHILD_TEXT);
        ASSERT(text && "descText");
        return text;
    }
    void     Highlight (bool on);

    uint32_t m_flags = 0;
};

// Data points to a pointer to the ItemParam, which lives on OnPress's stack, so it is used here
// and not kept.
void CCharActionItem::OnCreate (void * data) {
    const ItemParam & param = **(const ItemParam * const *)data;
    ASSERT(param.action < CHAR_ACTIONS && "createParam.action < CHAR_ACTIONS");
    const CtlTextCreateParam label = { GmCharActionLabel(param.action, param.name) };
    const FrameId text = FrameCreate(m_frameId, ITEM_TEXT_STYLES, ITEM_CHILD_TEXT, CtlTextProc, (void *)&label, nullptr);
    FrameSendMsg(text, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)ITEM_TEXT_FLAGS, nullptr);
    uint32_t color = COLOR_TEXT;
    FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
    m_flags &= ~ITEM_FLAG_HIGHLIGHTED;
    FrameInvalidateLayers(m_frameId, 1u << HIGHLIGHT_LAYER);
}

// Records the state for the next render, recolours the text at once and asks for the highlight
// layer to be redrawn.
void CCharActionItem::Highlight (bool on) {
    m_flags = on ? m_flags | ITEM_FLAG_HIGHLIGHTED : m_flags & ~ITEM_FLAG_HIGHLIGHTED;
    // The mouse leaves an entry being destroyed after its text has gone.
    if (const FrameId text = FrameGetChild(m_frameId, ITEM_CHILD_TEXT)) {
        uint32_t color = on ? COLOR_HIGHLIGHTED : COLOR_TEXT;
        FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
    }
    FrameInvalidateLayers(m_frameId, 1u << HIGHLIGHT_LAYER);
}

uint32_t CCharActionItem::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            if (render.layers & (1u << HIGHLIGHT_LAYER))
                UiArtDrawHighlight(m_frameId, render.frame, HIGHLIGHT_LAYER, false,
                    (m_flags & ITEM_FLAG_HIGHLIGHTED) != 0, nullptr);
            return 0;
        }
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = { 1, 0, 1, 2 };
            return 0;
        // Hovering and the button's drag message share one path, so an entry looks the same either
        // way. Only whether data is null matters.
        case FRAME_MSG_MOUSE_OVER:
        case ITEM_MSG_HIGHLIGHT:
            Highlight(data != nullptr);
            return 0;
        case FRAME_MSG_BUTTON_UP:
            // Goes to the list, which passes it to CCharAction as CTL_FLIST_NOTIFY_ITEM. The
            // action is not sent, as the child code already carries it.
            if (((const FrameMouseMsg *)data)->button == 0)
                FrameNotifyParent(m_frameId, ITEM_NOTIFY_CLICK, 0, 0);
            return 0;
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            // An entry is as large as its text; the result goes straight into the caller's answer.
            FrameMeasure(Text(), measure.answer, { measure.width, measure.height });
            return 0;
        }
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

} // namespace

// The action indexes s_labels directly, so it must be below CHAR_ACTIONS. The name fills the
// label's first string parameter.
const CodedString * GmCharActionLabel (uint32_t action, const wchar_t name[]) {
    ASSERT(action < CHAR_ACTIONS && "action < CHAR_ACTIONS");
    return TextEncode(s_labels[action], TEXT_PARAM_STR_FIRST, name, 0);
}

uint32_t GmCharActionProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCharAction, CharActionPre>(hdr, data, result);
}

uint32_t GmCharActionItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCharActionItem>(hdr, data, result);
}
