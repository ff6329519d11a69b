// Bullets, the auto-completing edit, drop menus, toggles, tabbed pages, text labels and
// the fading layout (see uictlsmall.h).
#include "vd/ui/controls/uictlsmall.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grtrans.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictllocal.h"
#include "vd/ui/uiart.h"

namespace {

//===========================================================================
// Bullet
//===========================================================================
const FrameRectF BULLET_INSETS        = { 0, 0, 2, 0 };
// The bullet answers this fixed size when measured, whatever space is offered. It is smaller than
// the 13 x 13 image cell.
const FrameSizeF BULLET_SIZE          = { 10, 10 };

// Two 13 x 13 images of art 32 x 16.
UiArtClassImageList s_bulletImageList({ 108147, GR_FORMAT_DXT3, UI_CTL_ART_OP, UI_CTL_IMAGE_ARG, { 13, 13 },
                                        { 32, 16 }, 2 });

//===========================================================================
// Auto-completing edit and its rows
//===========================================================================
const uint32_t FILE_POPUP             = 142998;     // 32 x 32
const Coord2u  POPUP_ART_DIMS         = { 32, 32 };
// Left, top, right, bottom, for a popup that opens downward. The INSETS case swaps top and bottom
// when it opens upward, giving { 4, 2, 4, 4 }.
const FrameRectF POPUP_INSETS         = { 4, 4, 4, 2 };
// Handed to the base edit on CTL_AUTOCOMPLETE_MSG_METRICS. The first two members make the base
// build its rows and its popup with the classes defined below.
const CtlAutoCompleteMetrics AUTO_METRICS = { UiCtlSelectTextProc, UiCtlAutoCompletePopupProc, 1, -1, 0, 0, 100 };

const FrameRectF SELTEXT_INSETS       = { 1, 0, 1, 2 };
const uint32_t SELTEXT_DRAW_ADD       = 4;
const uint32_t SELTEXT_ALIGN_TEXT     = 16;
const uint32_t SELTEXT_ALIGN_NUMBER   = 17;
const uint32_t SELTEXT_DISABLED       = 0xFFA0A0A0;
const uint32_t SELTEXT_SELECTED       = 0xFFFFEAB8;
const uint32_t SELTEXT_COLOR          = 0xFFF0F0F0;
// One layer under the label, which UiCtlAddLabel lays out on layer 6.
const unsigned SELTEXT_LAYER_HIGHLIGHT = 5;

//===========================================================================
// Drop menu
//===========================================================================
const uint32_t MENU_BUTTON_STYLES     = 128;
const uint32_t MENU_LIST_STYLES       = 0x4028;
const uint32_t MENU_LIST_DESTROYING   = 3;
const uint32_t MENU_BUTTON_CLICKED    = 6;
const uint32_t MENU_BUTTON_CHECKED    = 7;
// Same number as MENU_BUTTON_CLICKED, but the two can't be confused: the button's notice comes
// straight from the button child, while an entry's comes wrapped in the list's
// CTL_FLIST_NOTIFY_ITEM.
const uint32_t MENU_ENTRY_CHOSEN      = 6;
// The button is unchecked as the list closes, so that its next click opens it again.
const uint32_t MENU_BUTTON_RESET      = CTLBTN_MSG_SET_CHECKED;
// The button's user value: 1 from the list's closing until the next render, 2 between the
// check that opened the list and the click that follows it, else 0.
const uint32_t MENU_BUTTON_CLOSED     = 1;
// Value 0 is the one state in which a check may open the list. MenuChildNotify sets 1 and 2; the
// click sets 2 back to 0, and the render tick clears whatever is left.
const uint32_t MENU_BUTTON_OPENING    = 2;

const uint32_t ENTRY_CHILD_ICON       = 0;
const uint32_t ENTRY_CHILD_TEXT       = 1;
const uint32_t ENTRY_ICON_STYLES      = 0x1300;
const uint32_t ENTRY_TEXT_STYLES      = 0xA0200;
const uint32_t ENTRY_TEXT_DRAW_FLAGS  = 64;
const uint32_t ENTRY_DISABLED         = 0xFFA0A0A0;
const uint32_t ENTRY_HOT              = 0xFFFFEAB8;
const uint32_t ENTRY_COLOR            = 0xFFF0F0F0;
const uint32_t ENTRY_ICON_MSG_HOT     = 70;
const FrameRectF ENTRY_INSETS         = { 0, 2, 0, 2 };
const float    ENTRY_EDGE             = 2;
const uint32_t ENTRY_EDGE_FLAGS       = 12;
const uint32_t ENTRY_ICON_PLACE       = 0x86;
const float    ENTRY_TEXT_GAP         = 4;
const uint32_t ENTRY_TEXT_GAP_FLAGS   = 4;
const uint32_t ENTRY_TEXT_PLACE       = 0x60;
const unsigned ENTRY_LAYER_HIGHLIGHT  = 0;

//===========================================================================
// Toggle base
//===========================================================================
const float    BASE_MAX_SIDE          = 24;
// CToggle::OnPaint tests these layers with literal masks: layer 0 is mask 1, layer 1 is mask 2 and
// layer 2 is mask 4. Change a layer and its mask together.
const unsigned BASE_LAYER_STATE       = 0;
const unsigned BASE_LAYER_VALUE       = 1;
const unsigned BASE_LAYER_HOT         = 2;

//===========================================================================
// Pages
//===========================================================================
const uint32_t FILE_TAB_CHECKED       = 134721;     // 32 x 32
const uint32_t FILE_TAB               = 134722;
const uint32_t FILE_PAGE              = 134720;
const Coord2u  PAGE_ART_DIMS          = { 32, 32 };
const FrameRectF TAB_INSETS_CHECKED   = { 16, 4, 16, 12 };
// Top and bottom add up to 16 in both sets, so checking a tab keeps its height the same and just
// moves the label by 2 (top 4 instead of 2).
const FrameRectF TAB_INSETS           = { 16, 2, 16, 14 };
const FrameRectF PAGE_INSETS          = { 8, 8, 8, 12 };
const uint32_t TAB_LABEL_COLOR        = 0xFFFFFFFF;
const uint32_t TAB_LABEL_DISABLED     = 0xFFA0A0A0;
const uint32_t TAB_LABEL_ALIGN        = 0x40;
// Names the classes the base control uses for its pages and its tabs, so UiCtlPageProc and
// UiCtlTabProc come into use through UiCtlPagesProc.
const CtlPageMetrics PAGES_METRICS    = { UiCtlPageProc, UiCtlTabProc, 8, 0, -2, 26, 0 };

const unsigned TEXT_STYLE             = 8;

// Per-frame state of the fading layout. It rests at UI_CTLFADE_OPACITY and fades to full opacity
// while the mouse is on the frame's children. The subscription in OnCreate is what brings the
// mouse-frame messages that OnMsg acts on.
struct FadeRecord : public UiCtlInstance {
    void OnCreate (void *) override {
        layout.SetFrame(m_frameId);
        FrameSetOpacity(m_frameId, UI_CTLFADE_OPACITY);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_MOUSE_FRAME);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    // Bound to the frame in OnCreate, before OnMsg uses it to arrange and measure the children.
    Ui::CLayout layout;
    // Whether the mouse was inside at the last mouse-frame message. It starts false, which matches
    // the resting opacity set in OnCreate.
    bool        inside = false;
};

// Does nothing unless the render pass covers layer 0. The tabs and the page share it because their
// arts have the same 32 x 32 size.
void AddArtOnLayer0 (FrameId frameId, const FrameRenderMsg & render, uint32_t fileId) {
    if (render.layers & 1)
        UiCtlAddArt(frameId, render.frame, fileId, PAGE_ART_DIMS, 0, nullptr);
}

// Above the middle of its parent the popup opens upward: its art and insets mirrored.
bool PopupAbove (FrameId frameId) {
    FramePointF position;
    FrameSizeF size;
    FrameRectF parent;
    FrameGetRects(frameId, &position, &size, &parent, nullptr);
    // Compares the popup's centre with half the parent's height. In a parent 600 high, a popup at
    // y 400 and 80 high has its centre at 440, beyond 300, so it counts as above; at y 100 the
    // centre is 140 and it does not. A centre exactly on the middle counts as below.
    return position.y + 0.5f * size.h > 0.5f * (parent.y1 - parent.y0);
}


//===========================================================================
// Drop menu
//===========================================================================
FrameId MenuButton (FrameId menu) {
    return FrameGetChild(menu, UI_CTLMENU_CHILD_BUTTON);
}

// The list child is itself the record of the menu being open: it is created in MenuOpen and
// destroyed in MenuClose, so a null result means the menu is closed.
FrameId MenuList (FrameId menu) {
    return FrameGetChild(menu, UI_CTLMENU_CHILD_LIST);
}

// Harmless when the menu is already closed. Destroying the list brings a MENU_LIST_DESTROYING
// notice back to MenuChildNotify, which unchecks the button, so callers don't reset the button
// themselves.
void MenuClose (FrameId menu) {
    if (const FrameId list = MenuList(menu))
        FrameDestroy(list);
}

// The caller must have checked that no list exists. The parent is told last, when the list is in
// place, because the parent's UI_CTLMENU_MSG_ADD messages need a list to add to.
void MenuOpen (FrameId menu) {
    ASSERT(!FrameGetChild(menu, UI_CTLMENU_CHILD_LIST));
    const FrameId list = FrameCreate(menu, MENU_LIST_STYLES, UI_CTLMENU_CHILD_LIST, CtlFrameListProc, nullptr, nullptr);
    FrameAddClass(list, UiCtlTipProc, 0);
    // Left edge on the menu's, top edge on its bottom; the size is measured.
    FrameRectF client;
    FrameGetClientRect(&client, menu);
    // The menu's own height, which puts the list directly beneath the button area.
    const float h = client.y1 - client.y0;
    FrameSetPlacement(list, { FRAME_PLACE_LEFT | FRAME_PLACE_TOP, 0, h, 0, h });
    FrameNotifyParent(menu, UI_CTLMENU_NOTIFY_OPENED, 0, 0);
}

// Valid only while the list is open. The entry is given a pointer into the caller's item, not a
// copy made here, so the item has to live at least until the add message returns.
void MenuAdd (FrameId menu, const UiCtlDropMenuItem * item, bool enabled) {
    const FrameId list = MenuList(menu);
    ASSERT(list && "listFrame");
    ASSERT(item);
    // An item without its own procedure gets the standard entry. In both cases the procedure
    // receives the address of item->entry as its creation parameter.
    CtlFrameListAddMsg add = { enabled ? 0 : FRAME_STYLE_DISABLED, item->id,
        item->entry.entryProc ? item->entry.entryProc : UiCtlDropMenuEntryProc, (void *)&item->entry };
    // Starts at 0 so that a list that hands back no frame is noticed and no user value is set on
    // an invalid frame.
    FrameId entry = 0;
    FrameSendMsg(list, CTL_FLIST_MSG_ADD, &add, &entry);
    if (entry)
        FrameSetUserData(entry, item->id);
}

// Keeps the button and the list in step. Opening click: the check (7) finds value 0, sets 2 and
// opens the list; the click (6) then finds 2 and sets 0, leaving the list open. A later click (6)
// finds 0 and closes the list, whose destruction notice sets 1 until the render tick.
void MenuChildNotify (const FrameMsgHdr & hdr, const FrameNotifyMsg & notify) {
    const FrameId menu = hdr.frameId;
    if (notify.childCode == UI_CTLMENU_CHILD_BUTTON) {
        const FrameId button = notify.childId;
        if (notify.notifyId == MENU_BUTTON_CLICKED) {
            // A check button tells its click (6) after its check (7): the click that
            // opened the list leaves it open.
            if (FrameGetUserData(button) == MENU_BUTTON_OPENING)
                FrameSetUserData(button, 0);
            else
                MenuClose(menu);
        }
        else if (notify.notifyId == MENU_BUTTON_CHECKED) {
            // With any other value, the check belongs to a click that has just closed or just
            // opened the list, so the button is unchecked again and nothing opens.
            if (FrameGetUserData(button) == 0) {
                if (!MenuList(menu)) {
                    // Set before MenuOpen, which notifies the parent: code run by that notice
                    // already sees the button as opening.
                    FrameSetUserData(button, MENU_BUTTON_OPENING);
                    MenuOpen(menu);
                }
            }
            else
                FrameSendMsg(button, MENU_BUTTON_RESET, nullptr, nullptr);
        }
        return;
    }
    if (notify.childCode != UI_CTLMENU_CHILD_LIST)
        return;
    if (notify.notifyId == MENU_LIST_DESTROYING) {
        // The click that closed the list must not open it again in the same frame.
        if (const FrameId button = MenuButton(menu)) {
            // The value stays at 1 until the menu's next render tick. A check arriving before then
            // takes the reset branch above. The subscription is on the menu, because its procedure
            // handles the tick and clears the value.
            FrameSetUserData(button, MENU_BUTTON_CLOSED);
            FrameSubscribeMsg(menu, FRAME_MSG_RENDER_TICK);
            FrameSendMsg(button, MENU_BUTTON_RESET, nullptr, nullptr);
        }
        return;
    }
    if (notify.notifyId == CTL_FLIST_NOTIFY_ITEM) {
        // The list forwards the entry's own notice, with value1 pointing at it. The outer notice
        // identifies the list, the inner one the entry.
        const FrameNotifyMsg & item = *(const FrameNotifyMsg *)notify.value1;
        if (item.notifyId != MENU_ENTRY_CHOSEN)
            return;
        // Must be read before MenuClose, which destroys the entries along with the list. MenuAdd
        // stored the item's id as the entry's user value and also passed it in the add message, so
        // the child code serves when the entry frame has already gone.
        const uint32_t id = FrameIsValid(item.childId) ? FrameGetUserData(item.childId) : item.childCode;
        MenuClose(menu);
        // Closing the list sends notices, and the menu itself may be destroyed in the course of
        // them. The parent learns of the choice after the list is closed, so it is free to open
        // another one.
        if (FrameIsValid(menu))
            FrameNotifyParent(menu, UI_CTLMENU_NOTIFY_CHOSEN, id, 0);
    }
}

//===========================================================================
// Drop-menu entry
//===========================================================================
void EntryColors (FrameId frameId) {
    const bool enabled = FrameIsEnabled(frameId);
    const bool over = FrameIsMouseOver(frameId);
    // Disabled wins over the mouse: a disabled entry stays grey even when hovered, and its icon is
    // likewise told it is not hot.
    uint32_t color = !enabled ? ENTRY_DISABLED : over ? ENTRY_HOT : ENTRY_COLOR;
    if (const FrameId text = FrameGetChild(frameId, ENTRY_CHILD_TEXT))
        FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
    // The icon is optional. The flag travels in the data pointer itself, so an icon procedure must
    // test the pointer and not read through it.
    if (const FrameId icon = FrameGetChild(frameId, ENTRY_CHILD_ICON))
        FrameSendMsg(icon, ENTRY_ICON_MSG_HOT, (void *)(uintptr_t)(enabled && over), nullptr);
    FrameInvalidateContent(frameId);
}

// The entry's steps, placing (measure null) or measuring its children.
void EntrySteps (FrameId frameId, float width, float height, FrameSizeF * measure) {
    // Works from one edge inward: an edge of 2, the icon, a gap of 4, the text. Each step reduces
    // margins to the room left for the next, so the order decides the arrangement. Placing and
    // measuring walk the same steps; a step added to one branch belongs in the other too.
    FrameRectF margins = { 0, 0, width, height };
    // Grows with each measured step and becomes the answer at the end. It stays unused when
    // placing.
    FrameSizeF occupied = { 0, 0 };
    if (measure)
        FrameMarginsAdjust(ENTRY_EDGE, ENTRY_EDGE_FLAGS, &margins, &occupied);
    else
        FrameMarginsInset(ENTRY_EDGE, ENTRY_EDGE_FLAGS, &margins);
    if (const FrameId icon = FrameGetChild(frameId, ENTRY_CHILD_ICON)) {
        if (measure)
            FrameMarginsMeasure(icon, ENTRY_ICON_PLACE, &margins, &occupied, nullptr);
        else
            FrameSetMargins(icon, ENTRY_ICON_PLACE, &margins, nullptr);
    }
    // The gap is taken even when there is no icon, so the text of an entry without one still
    // stands 2 + 4 units in from the margin steps.
    if (measure)
        FrameMarginsAdjust(ENTRY_TEXT_GAP, ENTRY_TEXT_GAP_FLAGS, &margins, &occupied);
    else
        FrameMarginsInset(ENTRY_TEXT_GAP, ENTRY_TEXT_GAP_FLAGS, &margins);
    if (const FrameId text = FrameGetChild(frameId, ENTRY_CHILD_TEXT)) {
        if (measure)
            FrameMarginsMeasure(text, ENTRY_ICON_PLACE, &margins, &occupied, nullptr);
        else
            FrameSetMargins(text, ENTRY_TEXT_PLACE, &margins, nullptr);
    }
    if (measure)
        *measure = occupied;
}

//===========================================================================
// Toggle base
//===========================================================================
class CToggle : public UiCtlInstance {
public:
    // A passive toggle gives up all mouse input, so its state changes through messages alone. data
    // holds a pointer to the creation parameter, whose first word becomes the whole flag set;
    // without a parameter the toggle starts off and not highlighted.
    void OnCreate (void * data) override {
        if (FrameTestStyles(m_frameId, UI_CTLBASE_STYLE_PASSIVE))
            FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        const uint32_t * param = *(const uint32_t * const *)data;
        m_flags = param ? param[0] : 0;
    }
    // Draws nothing itself: it requests a part for each layer, and classes built on this one
    // supply the pictures. The on bit picks between the two state parts and the two value parts,
    // and the value part also carries m_value.
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        const bool on = (m_flags & UI_CTLBASE_ON) != 0;
        if ((render.layers & 1) && !FrameTestStyles(m_frameId, UI_CTLBASE_STYLE_PASSIVE))
            FrameRequestContent(m_frameId, on ? UI_CTLBASE_PART_ON : UI_CTLBASE_PART_OFF, 0, render.frame,
                BASE_LAYER_STATE, nullptr);
        // The frame is checked again before each later request, since a request runs other code
        // that may destroy the frame.
        if ((render.layers & 2) && FrameIsValid(m_frameId))
            FrameRequestContent(m_frameId, on ? UI_CTLBASE_PART_VALUE_ON : UI_CTLBASE_PART_VALUE_OFF, m_value,
                render.frame, BASE_LAYER_VALUE, nullptr);
        // The hot part appears on a toggle that is off, when either the highlight bit is set or
        // the mouse is over it.
        const bool hot = (m_flags & UI_CTLBASE_HIGHLIGHT) || FrameIsMouseOver(m_frameId);
        if ((render.layers & 4) && !on && hot && FrameIsValid(m_frameId))
            FrameRequestContent(m_frameId, UI_CTLBASE_PART_HOT, 0, render.frame, BASE_LAYER_HOT, nullptr);
    }
    // Switches on the press, not the release, and for button 0 alone. The parent gets 7 when the
    // toggle goes on and 6 when it goes off, after the state has changed. Switching by
    // UI_CTLBASE_MSG_ON sends no such notice.
    void OnButtonDown (void * data) override {
        if (((const FrameMouseMsg *)data)->button != 0)
            return;
        m_flags ^= UI_CTLBASE_ON;
        FrameInvalidateContent(m_frameId);
        FrameNotifyParent(m_frameId, (m_flags & UI_CTLBASE_ON) ? 7 : 6, 0, 0);
    }
    // Uses the same bit as UI_CTLBASE_MSG_HIGHLIGHT, so whichever came last decides: the mouse
    // leaving also removes a highlight set by message.
    void OnMouseOver (void * data) override {
        Set(UI_CTLBASE_HIGHLIGHT, data != nullptr);
    }
    // Answers a square: the shorter offered side, at most 24. An offer of 40 x 18 gives 18 x 18;
    // 100 x 30 gives 24 x 24.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        float side = measure.width < measure.height ? measure.width : measure.height;
        if (side > BASE_MAX_SIDE)
            side = BASE_MAX_SIDE;
        *measure.answer = { side, side };
    }
    // Sets or clears one bit and leaves the others alone. Setting a bit to what it already is
    // returns early, so repeated messages cause no redraw.
    void Set (uint32_t bit, bool on) {
        const uint32_t flags = on ? (m_flags | bit) : (m_flags & ~bit);
        if (flags == m_flags)
            return;
        m_flags = flags;
        FrameInvalidateContent(m_frameId);
    }
    void SetValue (uint32_t value) {
        if (value == m_value)
            return;
        m_value = value;
        FrameInvalidateContent(m_frameId);
    }

    // Holds UI_CTLBASE_ON and UI_CTLBASE_HIGHLIGHT, plus any other bits the creation parameter
    // had; those are kept but not used here.
    uint32_t m_flags = 0;
    // Passed along with the value part's request and not interpreted in this class.
    uint32_t m_value = 0;
};

// Looks at each message for UiCtlInstanceProc. Returning true means it was handled here with
// answer 0; false leaves it to the instance's ordinary handlers.
bool TogglePre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    *answer = 0;
    switch (hdr.msgId) {
        case UI_CTLBASE_MSG_HIGHLIGHT:
            ((CToggle *)UiCtlInstanceGet(hdr))->Set(UI_CTLBASE_HIGHLIGHT, data != nullptr);
            return true;
        // The number is carried in the data pointer itself and cut to 32 bits. The other two
        // messages use the pointer as a yes or no.
        case UI_CTLBASE_MSG_VALUE:
            ((CToggle *)UiCtlInstanceGet(hdr))->SetValue((uint32_t)(uintptr_t)data);
            return true;
        case UI_CTLBASE_MSG_ON:
            ((CToggle *)UiCtlInstanceGet(hdr))->Set(UI_CTLBASE_ON, data != nullptr);
            return true;
        default:
            return false;
    }
}

uint32_t FadeRecord::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_LAYOUT:
        case FRAME_MSG_MEASURE:
            // A non-empty measurement ends the message here. A layout message, or a measurement of
            // zero size, goes on to UiCtlInstance::OnMsg.
            if (UiCtlLayoutMsg(layout, hdr, data))
                return 0;
            break;
        case FRAME_MSG_MOUSE_FRAME: {
            const FrameId mouse = ((const FrameMouseFrameMsg *)data)->newId;
            // A null mouse frame, with the mouse over no frame at all, counts as outside.
            const bool now = mouse && FrameIsAncestor(hdr.frameId, mouse);
            // The fade starts on a crossing of the boundary. Moving from one child to another
            // leaves the state the same, and so does not restart it.
            if (now == inside)
                break;
            inside = now;
            if (now)
                FrameFade(hdr.frameId, UI_CTLFADE_OPACITY, 1.0f, UI_CTLFADE_SECONDS, 0);
            else
                FrameFade(hdr.frameId, 1.0f, UI_CTLFADE_OPACITY, UI_CTLFADE_SECONDS, 0);
            break;
        }
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

//===========================================================================
// Shared with the other control files
//===========================================================================
bool UiCtlLayoutMsg (Ui::CLayout & layout, const FrameMsgHdr & hdr, void * data) {
    // Returns false although the children have been arranged, so the caller still passes the
    // layout message on to its base.
    if (hdr.msgId == FRAME_MSG_LAYOUT) {
        const FrameMsgLayout & msg = *(const FrameMsgLayout *)data;
        layout.Arrange({ 0, 0, msg.width, msg.height });
        return false;
    }
    // Everything other than a layout message is read as a measurement, so callers may pass just
    // these two messages.
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    const FrameSizeF size = layout.Measure({ measure.width, measure.height });
    // Both sides must be zero for the measurement to be left to the base; a size of 0 x 12 is
    // still an answer.
    if (size.w == 0 && size.h == 0)
        return false;
    *measure.answer = size;
    return true;
}

void UiCtlTransformModel (HGrModel model, const float row0[4], const float row1[4], const float row2[4]) {
    // The matrix is applied between a push and a pop of one level, so the world transform is back
    // to its former state for whatever is drawn next. The model has to take its transform before
    // the pop.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformMultiply(GR_TRANSFORM_WORLD, row0, row1, row2);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

//===========================================================================
// Bullet
//===========================================================================
uint32_t UiCtlBulletProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlImageListProc;
            return 0;
        // One image list serves all bullets, so it follows the life of the class and not that of a
        // single frame.
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            s_bulletImageList.OnClassMsg(hdr);
            return 0;
        case FRAME_MSG_CREATED:
            // Without a loaded list the bullet stays without an image, and SET_ON below does
            // nothing. Otherwise it starts on image 0, the picture for on.
            if (s_bulletImageList) {
                CtlImageListImage image = { s_bulletImageList, 0 };
                FrameSendMsg(hdr.frameId, CTL_IMAGELIST_MSG_SET_IMAGE, &image, nullptr);
            }
            break;
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = BULLET_INSETS;
            break;
        case FRAME_MSG_MEASURE:
            *((const FrameMsgMeasure *)data)->answer = BULLET_SIZE;
            return 0;
        // Non-null data selects image 0 and null selects image 1, so the index runs opposite to
        // the flag.
        case UI_CTLBULLET_MSG_SET_ON:
            if (s_bulletImageList)
                FrameSendMsg(hdr.frameId, CTL_IMAGELIST_MSG_SET_INDEX, (void *)(uintptr_t)(data ? 0 : 1), nullptr);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Auto-completing edit, its popup and rows
//===========================================================================
uint32_t UiCtlEditAutoCompleteProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlEditAutoCompleteProc;
            return 0;
        // The edit box class is added to this same frame, which gives the edit its look; creation
        // then continues in the base.
        case FRAME_MSG_CREATE:
            FrameAddClass(hdr.frameId, UiCtlEditBoxExProc, 0);
            break;
        // Here the record to fill in is data, while the pages' metrics message below wants its
        // answer in result.
        case CTL_AUTOCOMPLETE_MSG_METRICS:
            *(CtlAutoCompleteMetrics *)data = AUTO_METRICS;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t UiCtlAutoCompletePopupProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The position is worked out for just the two messages that depend on it. Both must reach the
    // same verdict, or the mirrored art would not fit the insets.
    const bool above = (hdr.msgId == FRAME_MSG_CONTENT || hdr.msgId == FRAME_MSG_INSETS) && PopupAbove(hdr.frameId);
    switch (hdr.msgId) {
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & content = *(const FrameMsgContent *)data;
            // Selector 0 is the popup's background. Other content goes on to UiCtlViewProc.
            if (content.selector != 0)
                break;
            HGrModel model = nullptr;
            // The model is asked for when it has to be mirrored; opening downward, the art is used
            // as it is drawn.
            UiCtlAddArt(hdr.frameId, content.rect, FILE_POPUP, POPUP_ART_DIMS, content.layer, above ? &model : nullptr);
            if (model) {
                static const float ROW0[4] = { 1, 0, 0, 0 };
                static const float ROW2[4] = { 0, 0, 1, 0 };
                // Mirrors y within the rectangle: y becomes y0 + y1 - y. For a rectangle from 10
                // to 50, 10 goes to 50 and 50 to 10, so the art is flipped but stays in place.
                const float row1[4] = { 0, -1, 0, content.rect.y0 + content.rect.y1 };
                UiCtlTransformModel(model, ROW0, row1, ROW2);
                // The handle obtained above must end up with one owner: it goes to the requester
                // if there is a place for it, and is closed here otherwise, or it would leak.
                if (content.out)
                    *content.out = model;
                else
                    HandleClose((HHandle)model);
            }
            return 0;
        }
        case FRAME_MSG_INSETS: {
            FrameRectF insets = POPUP_INSETS;
            if (above)
                insets = { insets.x0, insets.y1, insets.x1, insets.y0 };
            *(FrameRectF *)result = insets;
            return 0;
        }
        default:
            break;
    }
    return UiCtlViewProc(hdr, data, result);
}

uint32_t UiCtlSelectTextProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlTextSelectableProc;
            return 0;
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = SELTEXT_INSETS;
            return 0;
        case CTL_TEXTSEL_MSG_DRAW_TEXT:
        case CTL_TEXTSEL_MSG_DRAW_NUMBER: {
            // Disabled is tested first, so a selected row that is disabled still shows grey.
            const uint32_t color = !FrameIsEnabled(hdr.frameId) ? SELTEXT_DISABLED
                : UiCtlAnswers(hdr.frameId, CTL_TEXTSEL_MSG_GET_SELECTED) ? SELTEXT_SELECTED : SELTEXT_COLOR;
            UiCtlAddLabel(hdr.frameId, *(const FrameTextDrawMsg *)data,
                hdr.msgId == CTL_TEXTSEL_MSG_DRAW_TEXT ? SELTEXT_ALIGN_TEXT : SELTEXT_ALIGN_NUMBER,
                SELTEXT_DRAW_ADD, color);
            return 0;
        }
        case CTL_TEXTSEL_MSG_DRAW_HIGHLIGHT: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            if (render.layers & (1u << SELTEXT_LAYER_HIGHLIGHT)) {
                // A row that can't be selected gets no hover highlight, though it is still drawn
                // as selected if it is.
                const bool hot = UiCtlAnswers(hdr.frameId, CTL_TEXTSEL_MSG_GET_SELECTABLE) && FrameIsMouseOver(hdr.frameId);
                UiArtDrawHighlight(hdr.frameId, render.frame, SELTEXT_LAYER_HIGHLIGHT,
                    UiCtlAnswers(hdr.frameId, CTL_TEXTSEL_MSG_GET_SELECTED), hot, nullptr);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Drop menu and its entries
//===========================================================================
uint32_t UiCtlDropMenuProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const UiCtlDropMenuParam * param = *(const UiCtlDropMenuParam * const *)data;
            ASSERT(param && "msg.createParam");
            // The creator chooses the button's class. For the menu to work it must send notices 6
            // and 7 as a check button does and obey CTLBTN_MSG_SET_CHECKED. The list is not
            // created here but on the first check.
            FrameCreate(hdr.frameId, MENU_BUTTON_STYLES, UI_CTLMENU_CHILD_BUTTON, param->buttonProc,
                param->buttonParam, nullptr);
            break;
        }
        case FRAME_MSG_ENABLED:
            // Null data means the menu is being disabled: an open list is closed first, so that
            // nothing can be chosen from a disabled menu.
            if (!data)
                MenuClose(hdr.frameId);
            if (const FrameId button = MenuButton(hdr.frameId))
                FrameEnable(button, data != nullptr);
            break;
        case FRAME_MSG_CHILD_NOTIFY:
            MenuChildNotify(hdr, *(const FrameNotifyMsg *)data);
            // The parent may destroy the menu while handling the choice; passing the message on
            // would then use a frame that is gone.
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        // Ends the wait begun when the list closed. It unsubscribes at once, since one tick is
        // enough, and value 0 lets the next check open the list again.
        case FRAME_MSG_RENDER_TICK:
            FrameUnsubscribeMsg(hdr.frameId, FRAME_MSG_RENDER_TICK);
            if (const FrameId button = MenuButton(hdr.frameId))
                FrameSetUserData(button, 0);
            break;
        // The menu is as large as its button; an open list adds nothing to the measured size.
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            if (const FrameId button = MenuButton(hdr.frameId))
                FrameMeasure(button, measure.answer, { measure.width, measure.height });
            return 0;
        }
        case UI_CTLMENU_MSG_ADD:
        case UI_CTLMENU_MSG_ADD_DISABLED:
            // The list must be open, so items are added after the opened notice and have to be
            // added afresh each time the menu opens.
            MenuAdd(hdr.frameId, (const UiCtlDropMenuItem *)data, hdr.msgId == UI_CTLMENU_MSG_ADD);
            return 0;
        case UI_CTLMENU_MSG_SEPARATOR: {
            const FrameId list = MenuList(hdr.frameId);
            ASSERT(list && "listFrame");
            // result carries an input here: the procedure for the separator, with UiCtlGapProc
            // standing in when it is null.
            const FrameProc proc = result ? (FrameProc)result : UiCtlGapProc;
            CtlFrameListAddMsg add = { 0, UI_CTLMENU_SEPARATOR_ID, proc, nullptr };
            FrameSendMsg(list, CTL_FLIST_MSG_ADD, &add, nullptr);
            return 0;
        }
        case UI_CTLMENU_MSG_BUTTON: {
            ASSERT(result && "buttonFrameId");
            *(FrameId *)result = MenuButton(hdr.frameId);
            return 0;
        }
        case UI_CTLMENU_MSG_CLOSE:
            MenuClose(hdr.frameId);
            if (FrameIsValid(hdr.frameId))
                FrameNotifyParent(hdr.frameId, UI_CTLMENU_NOTIFY_OPENED, 0, 0);
            return 0;
        case UI_CTLMENU_MSG_BUTTON_71:
            if (const FrameId button = MenuButton(hdr.frameId))
                FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, data, nullptr);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t UiCtlDropMenuEntryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    (void)result;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const UiCtlDropMenuEntryParam * param = *(const UiCtlDropMenuEntryParam * const *)data;
            ASSERT(param && "msg.createParam");
            // Entries without an icon simply lack this child; EntryColors and EntrySteps both look
            // it up and skip it when absent.
            if (param->iconProc)
                FrameCreate(hdr.frameId, ENTRY_ICON_STYLES, ENTRY_CHILD_ICON, param->iconProc, param->iconParam,
                    nullptr);
            CtlTextCreateParam text = { param->codedText };
            const FrameId label = FrameCreate(hdr.frameId, ENTRY_TEXT_STYLES, ENTRY_CHILD_TEXT, CtlTextProc, &text,
                nullptr);
            FrameSendMsg(label, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)ENTRY_TEXT_DRAW_FLAGS, nullptr);
            // Done once both children exist, as the colour and the hot flag are sent to them.
            EntryColors(hdr.frameId);
            return 0;
        }
        case FRAME_MSG_ENABLED:
        case FRAME_MSG_MOUSE_OVER:
            EntryColors(hdr.frameId);
            return 0;
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            if (render.layers & (1u << ENTRY_LAYER_HIGHLIGHT))
                UiArtDrawHighlight(hdr.frameId, render.frame, ENTRY_LAYER_HIGHLIGHT, false,
                    FrameIsMouseOver(hdr.frameId), nullptr);
            return 0;
        }
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = ENTRY_INSETS;
            return 0;
        case FRAME_MSG_CHILD_NOTIFY:
            // The label's text arrived: the list measures the entry again.
            if (((const FrameNotifyMsg *)data)->notifyId == CTLTEXT_NOTIFY_DECODED) {
                // The entry goes first and its parent, the list, second, since a longer text can
                // change the entry's size and with it the list's.
                FrameUpdateLayout(hdr.frameId);
                FrameUpdateLayout(FrameGetParent(hdr.frameId));
            }
            return 0;
        case FRAME_MSG_BUTTON_UP: {
            // The choice is made on releasing button 0 with the mouse still over the entry, so
            // dragging off before release cancels it. The notice leads the menu to destroy the
            // list and this entry with it, so nothing may touch the frame afterwards.
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            if (mouse.button == 0 && mouse.over)
                FrameNotifyParent(hdr.frameId, MENU_ENTRY_CHOSEN, 0, 0);
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            EntrySteps(hdr.frameId, layout.width, layout.height, nullptr);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            EntrySteps(hdr.frameId, measure.width, measure.height, measure.answer);
            return 0;
        }
        default:
            return 0;
    }
}

//===========================================================================
// Toggle base
//===========================================================================
uint32_t UiCtlBaseProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CToggle, TogglePre>(hdr, data, result);
}

//===========================================================================
// Pages, tabs and labels
//===========================================================================
uint32_t UiCtlPagesProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlPageProc;
            return 0;
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = { 0, 0, 0, 0 };
            return 0;
        // A non-null data gets metrics that are all zero and name no classes; null gets the game's
        // own set.
        case CTL_PAGE_MSG_METRICS:
            ASSERT(result);
            *(CtlPageMetrics *)result = data ? CtlPageMetrics{} : PAGES_METRICS;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t UiCtlTabProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = UiCtlBtnProc;
            return 0;
        // Swallowed so that the button class beneath does not add its own art. The tab's picture
        // is added on RENDER instead.
        case FRAME_MSG_CONTENT:
            return 0;
        case FRAME_MSG_RENDER:
            AddArtOnLayer0(hdr.frameId, *(const FrameRenderMsg *)data,
                UiCtlAnswers(hdr.frameId, CTLBTN_MSG_IS_CHECKED) ? FILE_TAB_CHECKED : FILE_TAB);
            break;
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = UiCtlAnswers(hdr.frameId, CTLBTN_MSG_IS_CHECKED) ? TAB_INSETS_CHECKED : TAB_INSETS;
            return 0;
        case CTLBTN_MSG_DRAW_TEXT:
            UiCtlAddLabel(hdr.frameId, *(const FrameTextDrawMsg *)data, TAB_LABEL_ALIGN, 0,
                FrameIsEnabled(hdr.frameId) ? TAB_LABEL_COLOR : TAB_LABEL_DISABLED);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t UiCtlPageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        // The page art goes in first, then the message continues to the base.
        case FRAME_MSG_RENDER:
            AddArtOnLayer0(hdr.frameId, *(const FrameRenderMsg *)data, FILE_PAGE);
            break;
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = PAGE_INSETS;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t UiCtlTextProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlTextProc;
            return 0;
        case FRAME_MSG_CREATE:
            // Set before the creation message goes on to the base, which then works with this
            // style.
            FrameSetTextStyle(hdr.frameId, TEXT_STYLE);
            break;
        case FRAME_MSG_INSETS: {
            FrameRectF & insets = *(FrameRectF *)result;
            insets = { 0, 0, 0, 0 };
            // Half a text height above and half below: with a text height of 14 the insets are 7
            // and 7, one full line in all. Left and right stay 0.
            if (hdr.styles & UI_CTLTEXT_STYLE_LINE_MARGINS)
                insets.y0 = insets.y1 = 0.5f * FrameGetTextHeight(hdr.frameId);
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Fading layout
//===========================================================================
uint32_t UiCtlFadeLayoutProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // Creates and finds the FadeRecord of the frame. No hook like TogglePre is given, as
    // FadeRecord::OnMsg does the special handling itself.
    return UiCtlInstanceProc<FadeRecord>(hdr, data, result);
}
