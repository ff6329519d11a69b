// The start menu's button, its pop-up list and the list's items (see gmstartmenu.h).
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/const/constui.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/controls/gmctlselection.h"
#include "vd/ui/game/controls/gmstartmenu.h"
#include "vd/ui/game/controls/gmstartmenulocal.h"
#include "vd/ui/uiart.h"

namespace {

//===========================================================================
// Shared
//===========================================================================
const uint32_t BAR_STYLES          = 0x38000;   // a check box that acts on the press, without its box
const TextId   TEXT_CAPTION        = 842;
const uint32_t FILE_LIST_ART       = 143778;    // 128 x 128, drawn with borders of a third
const FrameSizeF BAR_SIZE          = { 84, 21 };
const float    BAR_ART_UNITS       = 21;        // the frame's height in art units
// Art units over the top and the bottom edge: 21 + 2 * 3 makes the 27 rows of an image in
// sm_imageList.
const float    BAR_ART_OVERHANG    = 3;
const float    BAR_ART_WIDTH       = 128;
const unsigned CAPTION_STYLE       = 7;
const uint32_t CAPTION_FLAGS       = 64;
const uint32_t CAPTION_ALIGN       = 6;
const uint32_t CAPTION_COLOR       = 0xFFF0F0F0;
const unsigned CAPTION_LAYER       = 6;

const uint32_t LIST_STYLES         = 0x300;
const uint32_t LIST_CLASS_STYLES   = FRAME_STYLE_POPUP | FRAME_STYLE_EPHEMERAL;
const float    LIST_MIN_WIDTH      = 180;
const float    LIST_OVERLAP        = 15;        // the list reaches this far over the button
const uint32_t SEPARATOR           = START_MENU_ITEM_NONE;
// Gaps take codes from 0xFFFFFFF0 up, far above the item ids, so a test against START_MENU_ITEMS
// tells them apart. There is room for 16 before the code wraps round to item 0.
const uint32_t SEPARATOR_CODE_BASE = (uint32_t)-16;
// CStartList::OnCreate makes the children in this order, leaving out items that are not shown.
const uint32_t s_order[] = {
    START_MENU_EXIT, START_MENU_OPTIONS, START_MENU_HELP, SEPARATOR,
    START_MENU_SCORES, START_MENU_PARTY, START_MENU_PARTY_SEARCH, START_MENU_GUILD, START_MENU_FRIENDS, SEPARATOR,
    START_MENU_OBSERVE, START_MENU_STOP_OBSERVE, START_MENU_MAP, START_MENU_WORLD_MAP, SEPARATOR,
    START_MENU_QUESTS, START_MENU_SKILLS, START_MENU_BAGS, START_MENU_INVENTORY, START_MENU_ATTRIBUTES,
};

const uint32_t ITEM_STYLES         = 0x300;
const uint32_t ITEM_ICON_STYLES    = 0x1800300;
const uint32_t ITEM_LABEL_STYLES   = 0x22300;
const uint32_t ITEM_KEY_STYLES     = 0x24300;
const uint32_t ITEM_SELECTION_STYLES = 0x80;
const unsigned ITEM_TEXT_STYLE     = 7;
const uint32_t ITEM_TEXT_FLAGS     = 16;
const uint32_t ITEM_COLOR_ENABLED  = 0xFFFFEAB8;
const uint32_t ITEM_COLOR_DISABLED = 0xFFA0A0A0;
const float    ITEM_ICON_SIDE      = 21;
const float    ITEM_LABEL_X        = 28;
// OnLayout and OnMeasure of the item both split key names at this width, and must use the same
// limit for the reserved space to fit.
const float    ITEM_KEY_NARROW     = 26;

// Notifications of an item to the list, and of the list to the button.
const uint32_t NOTIFY_DROPPED      = 6;
const uint32_t NOTIFY_CHOSEN       = 7;
const uint32_t NOTIFY_CLOSE        = 8;
const uint32_t CLICK_CHOOSE        = 1;
const uint32_t CLICK_CLOSE         = 2;

// The buttons: four 128 x 27 images of art 128 x 128.
UiArtClassImageList sm_imageList({ 143780, GR_FORMAT_ARGB4444, 7, 0, { 128, 27 }, { 128, 128 }, 4 });

bool IsRightHalf (const FramePointF & centre, const FrameSizeF & screen) {
    return centre.x > screen.w / 2;
}
// Frame coordinates grow upward, so a larger y is higher on the screen. A centre exactly in the
// middle counts as the lower half here and as the left half above.
bool IsUpperHalf (const FramePointF & centre, const FrameSizeF & screen) {
    return centre.y > screen.h / 2;
}

// The frame's centre and the screen's size, in the root's units.
void ScreenCentre (FrameId frame, FramePointF * centre, FrameSizeF * screen) {
    FrameSizeF size;
    FrameGetSize(frame, &size);
    FrameMapPointBetween(centre, frame, { size.w / 2, size.h / 2 }, 0);
    FrameGetRootSize(screen);
}

bool Answers (FrameId frame, uint32_t msgId) {
    // Starts at 0, so a message that writes no answer reads as no.
    uint32_t answer = 0;
    FrameSendMsg(frame, msgId, nullptr, &answer);
    return answer != 0;
}

//===========================================================================
// The button
//===========================================================================
class CStartButton : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void *) override { FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0); }

private:
    // The child's existence is the open state; there is no separate flag to keep in step.
    FrameId  List () const { return FrameGetChild(m_frameId, GM_START_MENU_CHILD_LIST); }
    void     Toggle ();
    void     DrawArt (const FrameMsgContent & content);
    void     DrawCaption (const FrameTextDrawMsg & rec);
    void     OnListNotify (const FrameNotifyMsg & notify);
    void     SendToList (uint32_t msgId, float x, float y);

    // In the button's own coordinates, as the mouse messages give it.
    FramePointF m_press = { 0, 0 };
    // Set once the held mouse has moved far enough from the press, and cleared by the next press.
    // Only then does a release choose an item.
    bool        m_tracking = false;
    bool        m_leftHalf = true;
};

void CStartButton::Toggle () {
    // Destroying the list also clears the button's check, through the notification handled in
    // OnListNotify.
    if (const FrameId list = List()) {
        FrameDestroy(list);
        return;
    }
    const FrameId list = FrameCreate(m_frameId, LIST_STYLES, GM_START_MENU_CHILD_LIST, GmStartMenuProc, nullptr, nullptr);
    FrameSizeF screen, size = { 0, 0 }, button;
    FramePointF centre;
    ScreenCentre(m_frameId, &centre, &screen);
    // The list can be measured only after its creation has made the items, and its origin depends
    // on the size, so the move comes last. The list is a child, so the origin is in the button's
    // coordinates.
    FrameMeasure(list, &size, screen);
    FrameSetSize(list, size);
    FrameGetSize(m_frameId, &button);
    FrameMove(list, GmStartMenuListOrigin(centre, screen, button, size));
}

void CStartButton::DrawArt (const FrameMsgContent & content) {
    ASSERT(sm_imageList && "sm_imageList");
    const FrameRectF & r = content.rect;
    // Scales the art with the frame: at 21 high a unit is 1, at 42 it is 2 and the art becomes 256
    // wide with an overhang of 6. The art may be wider than the button.
    const float unit = (r.y1 - r.y0) / BAR_ART_UNITS;
    FrameRectF art = { r.x0, r.y0 - BAR_ART_OVERHANG * unit, r.x0 + BAR_ART_WIDTH * unit, r.y1 + BAR_ART_OVERHANG * unit };
    // On the right half x0 lies to the right of x1: the rectangle is reversed, so the art runs
    // leftwards from the button's right edge.
    if (!m_leftHalf) {
        art.x0 = r.x1;
        art.x1 = r.x1 - BAR_ART_WIDTH * unit;
    }
    // Checked covers the button while its list is open, pushed the moment of the press itself.
    const bool pushed = Answers(m_frameId, CTLBTN_MSG_IS_CHECKED) || Answers(m_frameId, CTLBTN_MSG_IS_PUSHED);
    const bool hot = FrameIsMouseOver(m_frameId) || FrameIsFocused(m_frameId);
    // Images 0 and 1 are the idle button without and with the mouse or focus; 2 and 3 are the same
    // pair for the pushed one.
    const uint32_t image = pushed ? 2 + (hot ? 1 : 0) : (hot ? 1 : 0);
    FrameContentAddImage(m_frameId, sm_imageList, image, art, content.layer, content.out);
}

void CStartButton::DrawCaption (const FrameTextDrawMsg & rec) {
    FrameSizeF size;
    FrameGetSize(m_frameId, &size);
    const FrameRectF whole = { 0, 0, size.w, size.h };
    // A negative length means the whole text.
    const FrameSizeF caption = FrameMeasureText(m_frameId, rec.text, rec.length < 0 ? FRAME_TEXT_ALL : (unsigned)rec.length,
        whole, 0, CAPTION_STYLE, CAPTION_FLAGS, nullptr);
    // The space left over once the caption and a margin of 9 are taken, at most 22. In a button 84
    // wide, a caption of 60 leaves 15, while one of 40 leaves 35, cut to 22.
    float inner = size.w - 9 - caption.w;
    if (inner > 22)
        inner = 22;
    FrameRectF rect = whole;
    // The margin of 9 and the inner space change sides with the button's half, as the art does.
    rect.x0 += m_leftHalf ? inner : 9;
    rect.x1 -= m_leftHalf ? 9 : inner;
    FrameContentAddText(m_frameId, rec.text, rec.length < 0 ? FRAME_TEXT_ALL : (unsigned)rec.length, rect, CAPTION_ALIGN,
        CAPTION_STYLE, CAPTION_FLAGS, CAPTION_COLOR, nullptr, nullptr, CAPTION_LAYER);
}

// Both callers make sure the list is open first, since List() is used here without a test.
void CStartButton::SendToList (uint32_t msgId, float x, float y) {
    FramePointF point;
    FrameMapPointBetween(&point, m_frameId, { x, y }, List());
    FrameSendMsg(List(), msgId, &point, nullptr);
}

void CStartButton::OnListNotify (const FrameNotifyMsg & notify) {
    switch (notify.notifyId) {
        // Comes however the list was closed, by Toggle, by a choice or by itself, so the check is
        // cleared in this one place.
        case FRAME_NOTIFY_DESTROYING:
            FrameSendMsg(m_frameId, CTLBTN_MSG_SET_CHECKED, nullptr, nullptr);
            break;
        case NOTIFY_DROPPED: {
            // Worked on as a copy, because the point is changed from the button's coordinates to
            // its parent's. The list did the same for its own step, so each receiver gets the
            // point in its own space.
            GmStartMenuDrop drop = *(const GmStartMenuDrop *)notify.value1;
            FramePointF point;
            FrameMapPointBetween(&point, m_frameId, { drop.x, drop.y }, FrameGetParent(m_frameId));
            drop.x = point.x;
            drop.y = point.y;
            FrameDestroy(List());
            FrameNotifyParent(m_frameId, GM_START_MENU_NOTIFY_DROPPED, (uintptr_t)&drop, 0);
            break;
        }
        case NOTIFY_CHOSEN: {
            const uint32_t item = (uint32_t)notify.value1;
            // A disabled item is drawn grey and does nothing: the list stays open.
            if (!GmStartMenuIsItemEnabled(item))
                break;
            // The list is gone before the owner hears of the choice, so the owner's answer to it
            // finds the menu closed.
            FrameDestroy(List());
            FrameNotifyParent(m_frameId, GM_START_MENU_NOTIFY_CHOSEN, item, 0);
            break;
        }
        case NOTIFY_CLOSE:
            FrameDestroy(List());
            break;
        default:
            break;
    }
}

uint32_t CStartButton::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & content = *(const FrameMsgContent *)data;
            // Only selector 0 is drawn here; other content goes on to the base.
            if (content.selector != 0)
                break;
            DrawArt(content);
            return 0;
        }
        case FRAME_MSG_INSETS:
            return 0;       // no client border: the caption lays itself out
        case FRAME_MSG_BUTTON_DOWN: {
            // The default handling runs before Toggle, so the button has dealt with the press by
            // the time the list opens or closes.
            const uint32_t answer = FrameDefProc(hdr, data, result);
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            if (mouse.button == 0)
                Toggle();
            // The press also starts a possible drag: the list opens at once, and the held mouse
            // can move on to an item and choose it by the release.
            m_press = { mouse.x, mouse.y };
            m_tracking = false;
            return answer;
        }
        case FRAME_MSG_DROP_QUERY: {
            const FrameDragMsg & drag = *(const FrameDragMsg *)data;
            // An icon dragged from the menu is answered with the item kind. For other kinds the
            // answer is left as it was.
            if (drag.value == GM_DRAG_KIND_START_MENU_ICON)
                *(uint32_t *)drag.answer = GM_DRAG_KIND_START_MENU_ITEM;
            return 0;
        }
        case FRAME_MSG_MOUSE_MOVE: {
            const uint32_t answer = FrameDefProc(hdr, data, result);
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            if (!(mouse.buttonState & FRAME_MOUSE_LEFT) || !List())
                return answer;
            // The distance counts only until tracking starts; moving back towards the press
            // afterwards still highlights.
            if (!m_tracking && !GmStartMenuDragStarts(m_press, mouse.x, mouse.y, GM_START_MENU_DRAG_ITEM_SQ))
                return answer;
            m_tracking = true;
            SendToList(GM_START_MENU_MSG_HIGHLIGHT, mouse.x, mouse.y);
            return answer;
        }
        case FRAME_MSG_BUTTON_UP: {
            const uint32_t answer = FrameDefProc(hdr, data, result);
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            // A plain click never sets m_tracking, so its release leaves the list open.
            if (mouse.button == 0 && m_tracking && List())
                SendToList(GM_START_MENU_MSG_CHOOSE, mouse.x, mouse.y);
            return answer;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.childCode == GM_START_MENU_CHILD_LIST)
                OnListNotify(notify);
            return 0;
        }
        case FRAME_MSG_PLACED: {
            const FrameMsgPlaced & placed = *(const FrameMsgPlaced *)data;
            // Goes by the button's left edge within its parent, unlike the list, which goes by the
            // button's centre on the screen. The content is drawn again only when the side
            // changes.
            const bool leftHalf = placed.x < placed.parentWidth / 2;
            if (leftHalf != m_leftHalf) {
                m_leftHalf = leftHalf;
                FrameInvalidateContent(m_frameId);
            }
            break;
        }
        case FRAME_MSG_MEASURE:
            *((const FrameMsgMeasure *)data)->answer = BAR_SIZE;
            return 0;
        case CTLBTN_MSG_DRAW_TEXT:
            DrawCaption(*(const FrameTextDrawMsg *)data);
            return 0;
        case GM_START_MENU_BAR_MSG_TOGGLE:
            Toggle();
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

bool StartButtonPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    // Static because the base class receives its address, which has to outlast this call.
    static CtlBtnCreateParam s_caption;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS: {
            FrameMsgBaseClass & base = *(FrameMsgBaseClass *)data;
            *base.styles |= BAR_STYLES;
            s_caption.codedText = TextFromId(TEXT_CAPTION);
            base.baseProc = UiCtlBtnProc;
            base.baseParam = &s_caption;
            break;
        }
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            sm_imageList.OnClassMsg(hdr);
            break;
        default:
            // False leaves the message to the button instance; true ends it with the answer 0.
            return false;
    }
    *answer = 0;
    return true;
}

//===========================================================================
// The list
//===========================================================================
class CStartList : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnPaint (void * data) override;
    void     OnChildNotify (void * data) override;
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override;

private:
    uint32_t HitTest (const FramePointF & point) const;
    void     Highlight (uint32_t item);

    // The item last lit by Highlight, or START_MENU_ITEM_NONE. It does not follow the items that
    // light themselves under the mouse.
    uint32_t m_highlight = START_MENU_ITEM_NONE;
    // Counts the gaps made so far, which gives each its own child code.
    uint32_t m_separators = 0;
};

void CStartList::OnCreate (void *) {
    FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
    // An item's id serves as both its child code and its create parameter, so its notifications
    // carry the id back. Gaps are made even when the items around them are not shown.
    for (uint32_t entry : s_order) {
        if (entry == SEPARATOR)
            FrameCreate(m_frameId, LIST_STYLES, SEPARATOR_CODE_BASE + m_separators++, UiCtlGapProc, nullptr, nullptr);
        else if (GmStartMenuIsItemShown(entry))
            FrameCreate(m_frameId, ITEM_STYLES, entry, GmStartMenuItemProc, (void *)(uintptr_t)entry, nullptr);
    }
}

void CStartList::OnPaint (void * data) {
    const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
    // Paints only in the pass that includes the lowest layer bit.
    if (!(render.layers & 1))
        return;
    FramePointF centre;
    FrameSizeF screen;
    // Uses the button's centre, not the list's own, as the border and the origin do, so art,
    // insets and position turn over together.
    ScreenCentre(FrameGetParent(m_frameId), &centre, &screen);
    FrameRectF rect = render.frame;
    // Swapped edges reverse the rectangle, which turns the art over towards the button's side.
    if (IsRightHalf(centre, screen)) {
        rect.x0 = render.frame.x1;
        rect.x1 = render.frame.x0;
    }
    if (IsUpperHalf(centre, screen)) {
        rect.y0 = render.frame.y1;
        rect.y1 = render.frame.y0;
    }
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(FILE_LIST_ART, path);
    FrameContentAddArtScaled(m_frameId, rect, path, { 128, 128 }, 7, 0, 0, nullptr);
}

void CStartList::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    // Lets only items through; the gaps' codes are far above this limit.
    if (notify.childCode >= START_MENU_ITEMS)
        return;
    switch (notify.notifyId) {
        case NOTIFY_DROPPED: {
            const FramePointF & point = *(const FramePointF *)notify.value1;
            FramePointF mapped;
            FrameMapPointBetween(&mapped, m_frameId, point, FrameGetParent(m_frameId));
            // A local record passed by address: it lasts only while the notification is being
            // handled, so the button copies it.
            GmStartMenuDrop drop = { notify.childCode, mapped.x, mapped.y };
            FrameNotifyParent(m_frameId, NOTIFY_DROPPED, (uintptr_t)&drop, 0);
            break;
        }
        case NOTIFY_CHOSEN:
            FrameNotifyParent(m_frameId, NOTIFY_CHOSEN, notify.childCode, 0);
            break;
        case NOTIFY_CLOSE:
            FrameNotifyParent(m_frameId, NOTIFY_CLOSE, 0, 0);
            break;
        default:
            break;
    }
}

void CStartList::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    // y grows upward, so the children are stacked from the top edge down: in a list 100 high, a
    // first child 21 high gets y 79.
    float top = layout.height;
    for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child)) {
        if (!FrameIsShown(child))
            continue;
        FrameSizeF size = { 0, 0 };
        FrameMeasure(child, &size, { layout.width, 0 });
        top -= size.h;
        FrameSetRect(child, { 0, top }, { layout.width, size.h });
    }
}

void CStartList::OnMeasure (void * data) {
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    FrameSizeF total = { LIST_MIN_WIDTH, 0 };
    for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child)) {
        // Hidden children are skipped here as in OnLayout; counting them in one place only would
        // leave a gap or cut off the last rows.
        if (!FrameIsShown(child))
            continue;
        FrameSizeF size = { 0, 0 };
        FrameMeasure(child, &size, { 0, 0 });
        // The widest child sets the width, but never below LIST_MIN_WIDTH, with which the total
        // starts.
        if (size.w > total.w)
            total.w = size.w;
        total.h += size.h;
    }
    *measure.answer = total;
}

uint32_t CStartList::HitTest (const FramePointF & point) const {
    for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child)) {
        FramePointF at;
        FrameSizeF size;
        FrameGetRects(child, &at, &size, nullptr, nullptr);
        // The lower and left edges belong to the child, the upper and right ones do not, so a
        // point on a shared edge hits one row. A child at y 79 and 21 high covers 79 up to, but
        // not including, 100.
        if (point.x >= at.x && point.x < at.x + size.w && point.y >= at.y && point.y < at.y + size.h) {
            const uint32_t code = FrameGetChildCode(child);
            return code < START_MENU_ITEMS ? code : START_MENU_ITEM_NONE;
        }
    }
    return START_MENU_ITEM_NONE;
}

void CStartList::Highlight (uint32_t item) {
    if (item == m_highlight)
        return;
    // The old item is dimmed before the new one is lit. START_MENU_ITEM_NONE lights nothing, so
    // moving off the items just clears the highlight.
    if (const FrameId old = m_highlight < START_MENU_ITEMS ? FrameGetChild(m_frameId, m_highlight) : 0)
        FrameSendMsg(old, GM_START_MENU_ITEM_MSG_HIGHLIGHT, (void *)0, nullptr);
    if (const FrameId now = item < START_MENU_ITEMS ? FrameGetChild(m_frameId, item) : 0)
        FrameSendMsg(now, GM_START_MENU_ITEM_MSG_HIGHLIGHT, (void *)1, nullptr);
    m_highlight = item;
}

uint32_t CStartList::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_INSETS: {
            ASSERT(result && "clientBorder");
            FramePointF centre;
            FrameSizeF screen;
            ScreenCentre(FrameGetParent(m_frameId), &centre, &screen);
            *(FrameRectF *)result = GmStartMenuListBorder(centre, screen);
            return 0;
        }
        case GM_START_MENU_MSG_HIGHLIGHT:
            Highlight(HitTest(*(const FramePointF *)data));
            return 0;
        case GM_START_MENU_MSG_CHOOSE: {
            const uint32_t item = HitTest(*(const FramePointF *)data);
            // A release on a gap or outside the items tells nothing, and the list stays open.
            // Whether the item is enabled is checked by the button.
            if (item < START_MENU_ITEMS)
                FrameNotifyParent(m_frameId, NOTIFY_CHOSEN, item, 0);
            return 0;
        }
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

bool StartListPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    *((FrameMsgBaseClass *)data)->styles |= LIST_CLASS_STYLES;
    *answer = 0;
    return true;
}

//===========================================================================
// A list item
//===========================================================================
class CStartItem : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override;

private:
    // For the parts that OnCreate makes for each item; a missing one asserts with its name. The
    // key label is optional, so it is looked up without this.
    FrameId  Part (uint32_t code, const char name[]) const {
        const FrameId part = FrameGetChild(m_frameId, code);
        if (!part)
            ErrAssert(name, __FILE__, __LINE__);
        return part;
    }
    void     Highlight (bool on);

    // In the item's own coordinates; the drag distance is measured from here.
    FramePointF m_press = { 0, 0 };
    // True from the start of a drag to its end. It stops a second drag from starting and keeps the
    // release from counting as a choice.
    bool        m_dragging = false;
    uint32_t    m_item = START_MENU_ITEM_NONE;
};

void CStartItem::OnCreate (void * data) {
    // The create parameter is the item id itself stored in a pointer, so one read gives the id.
    m_item = (uint32_t)(uintptr_t)*(void **)data;
    ASSERT(m_item < START_MENU_ITEMS && "m_item < START_MENU_ITEMS");
    const bool enabled = GmStartMenuIsItemEnabled(m_item);

    const FrameId icon = FrameCreate(m_frameId, ITEM_ICON_STYLES, GM_START_MENU_ITEM_CHILD_ICON, GmStartMenuIconProc,
        (void *)(uintptr_t)m_item, nullptr);
    FrameSetMouseFlags(icon, FRAME_MOUSE_HOVER, FRAME_MOUSE_LEFT);
    FrameSetLayer(FrameCreate(m_frameId, ITEM_SELECTION_STYLES, GM_START_MENU_ITEM_CHILD_SELECTION, GmCtlSelectionProc,
        nullptr, nullptr), -1);

    const CtlTextCreateParam label = { GmStartMenuGetItemText(m_item) };
    const FrameId text = FrameCreate(m_frameId, ITEM_LABEL_STYLES, GM_START_MENU_ITEM_CHILD_LABEL, CtlTextProc,
        (void *)&label, nullptr);
    FrameSetTextStyle(text, ITEM_TEXT_STYLE);
    FrameSendMsg(text, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)ITEM_TEXT_FLAGS, nullptr);
    uint32_t color = enabled ? ITEM_COLOR_ENABLED : ITEM_COLOR_DISABLED;
    FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);

    uint32_t osKey;
    GmStartMenuGetItemKey(m_item, nullptr, &osKey);
    // An item without a key ends here and has no key child, which OnLayout and OnMeasure allow
    // for. Setup that concerns every item belongs above this point.
    if (osKey == GM_START_MENU_NO_OS_KEY)
        return;
    const CtlTextCreateParam keyName = { ConstKeyGetName(osKey) };
    const FrameId key = FrameCreate(m_frameId, ITEM_KEY_STYLES, GM_START_MENU_ITEM_CHILD_KEY, CtlTextProc,
        (void *)&keyName, nullptr);
    FrameSetTextStyle(key, ITEM_TEXT_STYLE);
    FrameSendMsg(key, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)ITEM_TEXT_FLAGS, nullptr);
    // Only a disabled item sets the key's colour; an enabled one keeps the text control's own.
    if (!enabled) {
        color = ITEM_COLOR_DISABLED;
        FrameSendMsg(key, CTLTEXT_MSG_COLOR, &color, nullptr);
    }
}

void CStartItem::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    FrameSetRect(Part(GM_START_MENU_ITEM_CHILD_ICON, "iconFrameId"), { 0, (layout.height - ITEM_ICON_SIDE) / 2 },
        { ITEM_ICON_SIDE, ITEM_ICON_SIDE });
    FrameSetRect(Part(GM_START_MENU_ITEM_CHILD_LABEL, "labelFrameId"), { ITEM_LABEL_X, 0 }, { 0, GM_START_MENU_ICON_SIZE });
    if (const FrameId key = FrameGetChild(m_frameId, GM_START_MENU_ITEM_CHILD_KEY)) {
        FrameSizeF size = { 0, 0 };
        FrameMeasure(key, &size, { 0, 0 });
        const float x = size.w <= ITEM_KEY_NARROW ? layout.width - 13 - size.w / 2 : layout.width - size.w - 4;
        FrameSetRect(key, { x, 0 }, { size.w, layout.height });
    }
}

void CStartItem::OnMeasure (void * data) {
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    FrameSizeF label = { 0, 0 };
    FrameMeasure(Part(GM_START_MENU_ITEM_CHILD_LABEL, "labelFrameId"), &label, { 0, 0 });
    float width = GM_START_MENU_ICON_SIZE + label.w + 4;
    if (const FrameId key = FrameGetChild(m_frameId, GM_START_MENU_ITEM_CHILD_KEY)) {
        FrameSizeF size = { 0, 0 };
        FrameMeasure(key, &size, { 0, 0 });
        // A short name reserves the whole column, 26 + 4, whatever its own width. A longer one,
        // say 40, takes 48.
        width += size.w <= ITEM_KEY_NARROW ? 30 : size.w + 8;
    }
    *measure.answer = { width, GM_START_MENU_ICON_SIZE };
}

void CStartItem::Highlight (bool on) {
    // A chosen item closes the list under the mouse: the item hears the mouse leave
    // after its parts are already gone, and there is nothing left to light.
    if (FrameIsDestroying(m_frameId))
        return;
    FrameSendMsg(Part(GM_START_MENU_ITEM_CHILD_SELECTION, "selectionFrameId"), GM_CTL_SELECTION_MSG_HIGHLIGHT,
        (void *)(uintptr_t)on, nullptr);
    FrameSendMsg(Part(GM_START_MENU_ITEM_CHILD_ICON, "iconFrameId"), GM_START_MENU_ICON_MSG_SET_HOT,
        (void *)(uintptr_t)on, nullptr);
}

uint32_t CStartItem::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        // The first message comes from the list while the button tracks a held mouse, the second
        // from the mouse itself. Both carry on or off as the pointer value.
        case GM_START_MENU_ITEM_MSG_HIGHLIGHT:
        case FRAME_MSG_MOUSE_OVER:
            Highlight(data != nullptr);
            return 0;
        case FRAME_MSG_CLICK_REQUEST: {
            const uint32_t value = ((const CtlMsgPair *)data)->b;
            // Values other than these two go on to the base. A handled request answers 1 both in
            // the result, if there is one, and as the return value.
            if (value != CLICK_CHOOSE && value != CLICK_CLOSE)
                break;
            FrameNotifyParent(m_frameId, value == CLICK_CHOOSE ? NOTIFY_CHOSEN : NOTIFY_CLOSE, 0, 0);
            if (result)
                *(uint32_t *)result = 1;
            return 1;
        }
        case FRAME_MSG_BUTTON_DOWN: {
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            if (mouse.button == 0) {
                m_press = { mouse.x, mouse.y };
                m_dragging = false;
            }
            return 0;
        }
        case FRAME_MSG_BUTTON_UP:
            // The id need not be sent along, as the list takes it from the child code.
            if (((const FrameMouseMsg *)data)->button == 0 && !m_dragging)
                FrameNotifyParent(m_frameId, NOTIFY_CHOSEN, 0, 0);
            return 0;
        case FRAME_MSG_MOUSE_MOVE: {
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            if (!(mouse.buttonState & FRAME_MOUSE_LEFT) || m_dragging ||
                !GmStartMenuDragStarts(m_press, mouse.x, mouse.y, GM_START_MENU_DRAG_ITEM_SQ))
                return 0;
            // The model starts null and is for the icon to fill in; it is read back when the drag
            // begins.
            GmStartMenuDragModel request = { { GM_START_MENU_ICON_SIZE, GM_START_MENU_ICON_SIZE },
                                             { GM_START_MENU_ICON_GRAB, GM_START_MENU_ICON_GRAB }, nullptr };
            FrameSendMsg(Part(GM_START_MENU_ITEM_CHILD_ICON, "iconFrameId"), GM_START_MENU_ICON_MSG_DRAG_MODEL, &request,
                nullptr);
            // Set before the drag begins, so that a move or release handled meanwhile already sees
            // it.
            m_dragging = true;
            GmStartMenuDragBegin(m_frameId, request.model, GM_DRAG_KIND_START_MENU_ITEM, m_item);
            return 0;
        }
        case FRAME_MSG_DRAG_MOVE:
            GmStartMenuDragFeedback(m_frameId, ((const FrameDragMsg *)data)->answer);
            return 0;
        case FRAME_MSG_DRAG_END: {
            FramePointF point;
            // Cleared whatever the outcome; only a drag that ends with a drop point is told to the
            // list.
            m_dragging = false;
            if (GmStartMenuDragEnd(m_frameId, data, FrameGetParent(m_frameId), &point))
                FrameNotifyParent(m_frameId, NOTIFY_DROPPED, (uintptr_t)&point, 0);
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            // The icon takes the hover over its part of the row and reports it, so the row stays
            // lit there too.
            if (notify.childCode == GM_START_MENU_ITEM_CHILD_ICON && notify.notifyId == GM_START_MENU_ICON_NOTIFY_OVER)
                Highlight(notify.value1 != 0);
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

bool GmStartMenuDragStarts (const FramePointF & press, float x, float y, float minSq) {
    const float dx = x - press.x, dy = y - press.y;
    // Compares squares, so no root is needed, and the limit itself counts: from (10, 10) to (13,
    // 14) is 9 + 16 = 25, which starts a drag for a minSq of 25 or less.
    return dx * dx + dy * dy >= minSq;
}

FrameRectF GmStartMenuListBorder (const FramePointF & buttonCentre, const FrameSizeF & screen) {
    // The 24 lies on the edge next to the button, the bottom for a button in the lower half. As
    // the list overlaps the button by LIST_OVERLAP, 15, the items stay 9 clear of it.
    FrameRectF border = { 4, 24, 10, 10 };
    if (IsRightHalf(buttonCentre, screen)) {
        border.x0 = 10;
        border.x1 = 4;
    }
    if (IsUpperHalf(buttonCentre, screen)) {
        border.y0 = 10;
        border.y1 = 24;
    }
    return border;
}

FramePointF GmStartMenuListOrigin (const FramePointF & buttonCentre, const FrameSizeF & screen,
                                   const FrameSizeF & button, const FrameSizeF & list) {
    // The list opens towards the middle of the screen. For a button of 84 x 21 and a list of 180 x
    // 300, the lower left gives (0, 6) and the upper right (-96, -285).
    const float x = IsRightHalf(buttonCentre, screen) ? button.w - list.w : 0;
    const float y = IsUpperHalf(buttonCentre, screen) ? LIST_OVERLAP - list.h : button.h - LIST_OVERLAP;
    return { x, y };
}

uint32_t GmStartMenuBarProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CStartButton, StartButtonPre>(hdr, data, result);
}

uint32_t GmStartMenuProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CStartList, StartListPre>(hdr, data, result);
}

uint32_t GmStartMenuItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CStartItem>(hdr, data, result);
}
