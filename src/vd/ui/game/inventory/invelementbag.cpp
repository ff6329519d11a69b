// The material storage (see inv.h): one cell per element kept there, each showing its
// element's icon and how many of it are stored. An item dropped on the pane goes into
// its element's cell; the cells are drag sources like inventory slots.
#include "vd/ui/game/inventory/gminvlocal.h"
#include <initializer_list>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grmodel.h"
#include "engine/text/text.h"
#include "vd/const/constitem.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/game/gmtipitem.h"
#include "vd/ui/uimsg.h"
#include "vd/ui/uiart.h"

namespace {

const uint32_t ELEMENT_NOT_STORED  = 0x2;     // element row flag
const uint32_t TEXT_COUNT          = 4;
const uint32_t FILE_ICONS          = 199313;
const uint32_t FILE_ICONS_LAYER    = 143027;
// Bound for the icon index in OnPaint; a cell numbered 38 or higher draws no icon.
const unsigned ICONS               = 38;
const uint32_t COLOR_HIGHLIGHT     = 0xFFFFFFFF;
const uint32_t COLOR_STOCKED       = 0xFFFFEAB8;
const uint32_t COLOR_EMPTY         = 0xFFA0A0A0;
// The icon tints standing for the brighter highlighted and the greyed empty icons.
const uint32_t TINT_HIGHLIGHT      = 0xFFFFFFFF;
const uint32_t TINT_STOCKED        = 0xFFE0E0E0;
const uint32_t TINT_EMPTY          = 0xFF808080;
const float    ICON_SIZE           = 16;
const float    ICON_MARGIN         = 23;
const float    TEXT_OFFSET         = 3;
// Compared with the squared pointer travel, which avoids a root. A move of (2, 2) gives 8 and is
// still a click, while (3, 0) gives 9 and starts a drag.
const float    DRAG_DISTANCE_SQUARED = 9;
const unsigned COLUMNS             = 3;
// Steps include the gaps: 70 leaves 10 between cells 60 wide, and a row step of 20 leaves 4
// between cells 16 high. The third column ends at 4 + 2 * 70 + 60 = 204, inside the width of 208
// that the pane's OnMeasure reports.
const float    COLUMN_STEP         = 70;
const float    ROW_STEP            = 20;
const float    CELL_WIDTH          = 60;
const float    CELL_HEIGHT         = 16;
const float    FIRST_COLUMN        = 4;
const uint32_t CHILD_COUNT         = 0;

// One image list shared by the element cells, alive while at least one of them exists.
HFrameImageList s_icons;
// Count of living cells. The step from 0 creates s_icons and the step back to 0 destroys it, so
// OnCreate and OnDestroy must stay paired.
unsigned        s_elementCells;

//===========================================================================
// An element cell
//===========================================================================
class CInvElementSlot : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // The element number travels as the parameter's pointer value, and data points at that
        // parameter. Element 0 is therefore distinct from having no data at all.
        m_element = data ? (uint32_t)(uintptr_t)*(void * const *)data : INV_ELEMENT_NONE;
        if (!s_elementCells++) {
            ASSERT(!s_icons && "!s_icons");
            s_icons = UiArtCreateImageList({ FILE_ICONS, GR_FORMAT_ARGB4444, GM_INV_ART_OP, GM_INV_ART_ARG, { 16, 16 },
                                             { 128, 128 }, ICONS });
        }
        const CtlTextCreateParam text = { nullptr };
        FrameCreate(m_frameId, 0, CHILD_COUNT, CtlTextProc, (void *)&text, nullptr);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_ICON_CHANGED);
        // Comes after the text child is created, because it ends in Refresh, which sends the count
        // to that child.
        SetItem(0);
    }
    void OnDestroy () override {
        // A drag still running would outlive its source frame, so it is cancelled first.
        if (m_dragging)
            FrameDragCancel();
        ASSERT(s_elementCells && "s_elementCells");
        if (!--s_elementCells) {
            FrameImageListDestroy(s_icons);
            s_icons = nullptr;
        }
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            // Any non-null data switches the highlight on and null switches it off.
            case INV_ELEMENT_MSG_HIGHLIGHT:
                m_highlight = data != nullptr;
                Refresh();
                return 0;
            case INV_ELEMENT_MSG_ITEM:
                SetItem((uint32_t)(uintptr_t)data);
                return 0;
            case GM_ITEM_MSG_GET_ID:
                if (result)
                    *(uint32_t *)result = m_item;
                return 0;
            // Broadcast for any item, so the id is compared first. The count has not changed, and
            // repainting the icon is enough.
            case UI_MSG_ITEM_ICON_CHANGED:
                if (m_item && (uint32_t)(uintptr_t)data == m_item)
                    FrameInvalidateContent(m_frameId);
                return 0;
            // Ends the drag state set in OnMouseMove. Until m_dragging is cleared here, no new
            // drag can start from this cell. The cursor goes back to the one for the held item,
            // and the pane is told so that it can pass the news up.
            case FRAME_MSG_DRAG_END:
                FrameDragDestroyFrame();
                m_dragging = m_pressed = false;
                InvSlotShowItemCursor(m_frameId, m_item);
                FrameNotifyParent(m_frameId, INV_ELEMENT_NOTIFY_DRAG_END, 0, 0);
                return 0;
            case FRAME_MSG_DRAG_MOVE: {
                const FrameDragMsg & drag = *(const FrameDragMsg *)data;
                ASSERT((drag.value == INV_DRAG_ITEM || drag.value == INV_DRAG_BAG_ITEM) && "element drag kind");
                InvSlotShowDragCursor(m_frameId, drag.value, (uint32_t)drag.answer);
                return 0;
            }
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnButtonDown (void * data) override {
        const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
        if (mouse.button != 0 || mouse.flag)
            return;
        // The press position is the fixed origin for the distance test, so slow movement adds up
        // to a drag too.
        m_press = { mouse.x, mouse.y };
        m_pressed = true;
    }
    void OnMouseMove (void * data) override {
        const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
        // An empty cell can be pressed and clicked but not dragged.
        if (!m_pressed || m_dragging || !m_item)
            return;
        const float dx = mouse.x - m_press.x, dy = mouse.y - m_press.y;
        if (dx * dx + dy * dy < DRAG_DISTANCE_SQUARED)
            return;
        // Clearing m_pressed makes the later button release count as the end of a drag and not as
        // a click.
        m_dragging = true;
        m_pressed = false;
        InvSlotBeginDrag(m_frameId, m_item);
    }
    void OnButtonUp (void * data) override {
        const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
        if (mouse.button != 0)
            return;
        // A click needs press and release on the same cell with no drag between them. The point
        // lives on the stack, so the receiver must not keep its address after the notification.
        if (m_pressed && !m_dragging && mouse.over) {
            FramePointF point = { mouse.x, mouse.y };
            FrameNotifyParent(m_frameId, 6, (uintptr_t)&point, 0);
        }
        m_pressed = false;
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        // The cell number doubles as the index into the image list, so an element's place in the
        // grid also selects its picture.
        const uint32_t cell = InvElementCell(m_element);
        if (!(render.layers & 1) || !s_icons || cell >= ICONS)
            return;
        // Against the right edge and centred vertically: in a cell of 60 by 16 the icon spans x 44
        // to 60 and y 0 to 16.
        const FrameRectF icon = { render.width - ICON_SIZE, (render.height - ICON_SIZE) / 2, render.width,
                                  (render.height + ICON_SIZE) / 2 };
        HGrModel model = nullptr;
        FrameContentAddImage(m_frameId, s_icons, cell, icon, 0, &model);
        // The returned model is a handle held by this code; it is closed once the tint is set.
        if (model) {
            GrModelSetColor(model, m_highlight ? TINT_HIGHLIGHT : Quantity() ? TINT_STOCKED : TINT_EMPTY);
            HandleClose((HHandle)model);
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // Keeps the count clear of the icon: 60 - 23 = 37, well short of the icon's start at 44. A
        // cell narrower than the margin gets a text width of 0 rather than a negative one.
        const float width = layout.width > ICON_MARGIN ? layout.width - ICON_MARGIN : 0;
        FrameSetRect(FrameGetChild(m_frameId, CHILD_COUNT), { 0, -TEXT_OFFSET }, { width, layout.height });
    }

private:
    uint32_t Quantity () const {
        return m_item ? ItemCliGetQuantity(m_item) : 0;
    }
    // Central place where the cell's item changes. An id that fails validation is stored as 0, so
    // the rest of the class can treat a non-zero m_item as having been valid when set. The tip,
    // cursor, count and colour all follow from here.
    void SetItem (uint32_t item) {
        m_item = item && ItemCliValidate(item) ? item : 0;
        if (m_item) {
            const uint32_t tip[2] = { m_item, 255 };
            FrameSetTip(m_frameId, 0, GmTipItemProc, tip, sizeof(tip));
        }
        else {
            // With nothing stored the tip describes the element itself, so an empty cell still
            // explains what belongs in it.
            const uint32_t tip = m_element;
            FrameSetTip(m_frameId, 0, GmTipItemElementProc, &tip, sizeof(tip));
        }
        InvSlotShowItemCursor(m_frameId, m_item);
        FrameSetTipOptions(m_frameId, 12, 3, nullptr);
        Refresh();
    }
    // Reads the quantity anew each time, so calling it is enough after a change of count or
    // highlight. The highlight colour takes precedence over the stocked and empty ones, in the
    // same order as the icon tint in OnPaint.
    void Refresh () {
        const uint32_t quantity = Quantity();
        const FrameId text = FrameGetChild(m_frameId, CHILD_COUNT);
        FrameSendMsg(text, CTLTEXT_MSG_SET_CODED, (void *)TextEncode(TEXT_COUNT, TEXT_PARAM_NUM_FIRST, quantity, 0),
            nullptr);
        uint32_t color = m_highlight ? COLOR_HIGHLIGHT : quantity ? COLOR_STOCKED : COLOR_EMPTY;
        FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
        FrameInvalidateContent(m_frameId);
    }

    uint32_t    m_element = INV_ELEMENT_NONE;
    uint32_t    m_item = 0;
    bool        m_highlight = false;
    // True from a button press until release or the start of a drag; m_dragging takes over from
    // there until FRAME_MSG_DRAG_END.
    bool        m_pressed = false;
    bool        m_dragging = false;
    FramePointF m_press = { 0, 0 };
};

//===========================================================================
// The pane
//===========================================================================
class CInvElementBag : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        m_bagSlot = data ? (uint32_t)(uintptr_t)*(void * const *)data : INV_BAG_SLOT_MATERIAL;
        // m_cellOf has no initial value of its own, so it must be filled before CellOf is used.
        // Elements skipped below keep INV_ELEMENT_NONE.
        for (uint32_t & cell : m_cellOf)
            cell = INV_ELEMENT_NONE;
        for (uint32_t element = 0; element < INV_ELEMENT_NONE; ++element) {
            // An element that is not stored, or whose row gives no usable cell, gets no frame.
            const uint32_t cell = InvElementCell(element);
            if (cell == INV_ELEMENT_NONE)
                continue;
            if (FrameGetChild(m_frameId, cell + 1)) {
                // The game data gave two elements one cell: the first keeps it.
                LogMsg(2, "Material storage: element %u has the cell of another", element);
                continue;
            }
            // Child codes are the cell number plus one, so cell 0 is child 1. Every lookup in this
            // class must add the same one.
            FrameCreate(m_frameId, 0, cell + 1, InvElementSlotProc, (void *)(uintptr_t)element, nullptr);
            m_cellOf[element] = cell;
            ++m_cells;
        }
        // Needs the cells and m_cellOf in place, since Show sends each item to its child frame.
        ReadAll();
        if (!(FrameTestStyles(m_frameId, INV_BAG_STYLE_NO_ART)))
            FrameAddClass(m_frameId, UiCtlPanelArtProc, 0);
        FrameSetDragTarget(m_frameId, true);
        for (uint32_t msg : { UI_MSG_ITEM_BAG_RESIZED, UI_MSG_ITEM_BAG_ENTERED, UI_MSG_ITEM_BAG_LEFT,
                              UI_MSG_ITEM_UPDATED })
            FrameSubscribeMsg(m_frameId, msg);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        const uint32_t * words = (const uint32_t *)data;
        switch (hdr.msgId) {
            // After a size change the whole bag is read again instead of working out which places
            // appeared or went.
            case UI_MSG_ITEM_BAG_RESIZED:
                if (Mine(words, 1))
                    ReadAll();
                return 0;
            // Words are inventory id, item, bag slot and element. An arriving item must validate,
            // but a departing one is not checked, as it may already be gone.
            case UI_MSG_ITEM_BAG_ENTERED:
            case UI_MSG_ITEM_BAG_LEFT:
                if (Mine(words, 2)) {
                    const uint32_t element = words[3];
                    if (element >= INV_ELEMENT_NONE || CellOf(element) == INV_ELEMENT_NONE
                        || (hdr.msgId == UI_MSG_ITEM_BAG_ENTERED && !ItemCliValidate(words[1]))) {
                        LogMsg(2, "Material storage: element %u of item %u ignored", element, words[1]);
                        return 0;
                    }
                    m_items[element] = hdr.msgId == UI_MSG_ITEM_BAG_ENTERED ? words[1] : 0;
                    Show(element);
                }
                return 0;
            // The message names just an item, so it is searched for among the stored ones. A match
            // rereads the bag, which also refreshes the shown count through SetItem.
            case UI_MSG_ITEM_UPDATED:
                if (data)
                    for (uint32_t element = 0; element < INV_ELEMENT_NONE; ++element)
                        if (m_items[element] == words[0])
                            ReadAll();
                return 0;
            case FRAME_MSG_DROP_QUERY: {
                const FrameDragMsg & drag = *(const FrameDragMsg *)data;
                // Returning without writing an answer leaves the drop unaccepted by this code;
                // that covers bag drags, items whose element is unknown and elements with no cell
                // here.
                if (drag.value != INV_DRAG_ITEM || !drag.data)
                    return 0;
                const uint32_t element = ElementOf(*(const uint32_t *)drag.data);
                if (element >= INV_ELEMENT_NONE || CellOf(element) == INV_ELEMENT_NONE)
                    return 0;
                *(uint32_t *)drag.answer = INV_ANSWER_MOVE;
                // The cell that would receive the item lights up, wherever over the pane the
                // pointer is, because the element decides the place.
                Highlight(element);
                return 0;
            }
            case FRAME_MSG_DROP_HOVER:
                // Null data is taken as the drag having left the pane.
                if (!data)
                    Highlight(INV_ELEMENT_NONE);
                return 0;
            case FRAME_MSG_DROP: {
                const FrameDragMsg & drag = *(const FrameDragMsg *)data;
                // Only item drags are answered here.
                ASSERT(drag.value == INV_DRAG_ITEM && "material drop kind");
                // Bit 4 of the modifiers asks for a split, which Take honours for stacks of two or
                // more.
                if (drag.data)
                    Take(*(const uint32_t *)drag.data, (drag.modifiers & 4) ? 1 : 0);
                Highlight(INV_ELEMENT_NONE);
                return 0;
            }
            // Lets another frame hand over an item without a drag. Words are item and split flag,
            // and it takes the same path as a drop.
            case INV_BAG_MSG_TAKE:
                if (data)
                    Take(words[0], words[1]);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnChildNotify (void * data) override {
        if (((const FrameNotifyMsg *)data)->notifyId == INV_ELEMENT_NOTIFY_DRAG_END)
            FrameNotifyParent(m_frameId, INV_BAG_NOTIFY_DRAG_END, 0, 0);
    }
    void OnMeasure (void * data) override {
        *((const FrameMsgMeasure *)data)->answer = { 208, (float)((m_cells + COLUMNS - 1) / COLUMNS) * ROW_STEP + 4 };
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        for (uint32_t element = 0; element < INV_ELEMENT_NONE; ++element) {
            const uint32_t cell = CellOf(element);
            if (cell == INV_ELEMENT_NONE)
                continue;
            // Cells fill the columns first: cell 7 is in column 1 and row 2, so x is 4 + 70 = 74
            // and top is 40. In a pane 64 high its y is 64 - 40 - 16 = 8, while row 0 has y 48;
            // rows are counted from the high end of y.
            const float x = FIRST_COLUMN + (float)(cell % COLUMNS) * COLUMN_STEP;
            const float top = (float)(cell / COLUMNS) * ROW_STEP;
            FrameSetRect(FrameGetChild(m_frameId, cell + 1), { x, layout.height - top - CELL_HEIGHT },
                { CELL_WIDTH, CELL_HEIGHT });
        }
    }
private:
    // Bounds-checked access to m_cellOf, so an element number taken from a message can be passed
    // in directly.
    uint32_t CellOf (uint32_t element) const {
        return element < INV_ELEMENT_NONE ? m_cellOf[element] : INV_ELEMENT_NONE;
    }
    // The bag slot is the second word of a size change, the third of an item's.
    bool Mine (const uint32_t * words, unsigned slotWord) const {
        return words && ItemCliHasPlayerInventory() && words[0] == ItemCliGetPlayerInventoryId()
            && words[slotWord] == m_bagSlot;
    }
    // Rebuilds every entry from the bag, whose contents are indexed by element. Places beyond the
    // returned list, or all of them when there is no player inventory, become 0, which also clears
    // stale items from the cells.
    void ReadAll () {
        TArray<uint32_t> contents;
        if (ItemCliHasPlayerInventory())
            ItemCliInvGetBagContents((int)m_bagSlot, &contents);
        for (uint32_t element = 0; element < INV_ELEMENT_NONE; ++element) {
            m_items[element] = element < contents.Count() ? contents[element] : 0;
            Show(element);
        }
    }
    void Show (uint32_t element) {
        // An element without a cell keeps its entry in m_items but has no frame to tell.
        const uint32_t cell = CellOf(element);
        if (cell != INV_ELEMENT_NONE)
            FrameSendMsg(FrameGetChild(m_frameId, cell + 1), INV_ELEMENT_MSG_ITEM,
                (void *)(uintptr_t)m_items[element], nullptr);
    }
    // At most one element is lit: the old cell is switched off before the new one is switched on.
    // INV_ELEMENT_NONE just clears. Callers must pass an element that has a cell, since its child
    // code is computed without a check.
    void Highlight (uint32_t element) {
        if (element == m_highlight)
            return;
        if (m_highlight != INV_ELEMENT_NONE)
            FrameSendMsg(FrameGetChild(m_frameId, CellOf(m_highlight) + 1), INV_ELEMENT_MSG_HIGHLIGHT,
                nullptr, nullptr);
        m_highlight = element;
        if (element != INV_ELEMENT_NONE)
            FrameSendMsg(FrameGetChild(m_frameId, CellOf(element) + 1), INV_ELEMENT_MSG_HIGHLIGHT,
                (void *)1, nullptr);
    }
    // Only a detailed item has an element; one whose detail has not come yet (the server
    // places items before it describes them) is taken for none.
    static uint32_t ElementOf (uint32_t item) {
        return ItemCliIsDetailKnown(item) ? ItemCliGetElement(item) : INV_ELEMENT_NONE;
    }
    // Requests the move of an item into its element's place. An item with no known element or no
    // cell here is dropped silently. m_items is left alone; the cell changes when the bag messages
    // report the item.
    void Take (uint32_t item, uint32_t split) {
        const uint32_t element = ElementOf(item);
        if (element >= INV_ELEMENT_NONE || CellOf(element) == INV_ELEMENT_NONE)
            return;
        Highlight(INV_ELEMENT_NONE);
        // Same four words as the request in InvBagDropItem, except that the place in the bag is
        // the element number instead of any free place.
        uint32_t request[4] = { item, m_bagSlot, element, split && ItemCliGetQuantity(item) >= 2 ? 1u : 0u };
        FrameBroadcastMsg(INV_UI_MSG_MOVE, request, nullptr);
    }

    uint32_t m_bagSlot = INV_BAG_SLOT_MATERIAL;
    // Item stored for each element, 0 for none. Indexed by element, not by cell.
    uint32_t m_items[INV_ELEMENT_NONE] = {};
    uint32_t m_highlight = INV_ELEMENT_NONE;
    uint32_t m_cellOf[INV_ELEMENT_NONE];    // the cell each element shows in, NONE when none
    // Number of cells actually created, from which OnMeasure derives the rows.
    unsigned m_cells = 0;
};

} // namespace

// Reads an element's cell from the game data. Out-of-range elements, rows flagged as not stored
// and cell values too large all give INV_ELEMENT_NONE, so callers have one value to test. Two
// elements may still yield the same cell; the pane's OnCreate settles that.
uint32_t InvElementCell (uint32_t element) {
    if (element >= INV_ELEMENT_NONE)
        return INV_ELEMENT_NONE;
    const ConstItemElement & row = ConstItemGetElement(element);
    if (row.flags & ELEMENT_NOT_STORED)
        return INV_ELEMENT_NONE;
    return row.value < INV_ELEMENT_NONE ? row.value : INV_ELEMENT_NONE;
}

uint32_t InvElementSlotProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CInvElementSlot>(hdr, data, result);
}

uint32_t InvElementBagProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CInvElementBag>(hdr, data, result);
}
