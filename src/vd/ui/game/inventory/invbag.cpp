// The bag pane: the items of one bag slot as a grid of inventory slots (see inv.h). Its
// item array mirrors the item client; what its cells report becomes item client
// requests or the game view's messages.
#include "vd/ui/game/inventory/gminvlocal.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/frame/frameservice.h"
#include "vd/char/charcli.h"
#include "vd/const/constitem.h"
#include "vd/const/constui.h"
#include "vd/item/itemcli.h"
#include "vd/pref/pref.h"
#include "vd/trade/tradecli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/gmview.h"
#include "vd/ui/game/inventory/gmitem.h"

namespace {

// Action code for opening bag slot 0; the next three codes belong to slots 1 to 3, as ShowHotkey
// adds the slot number.
const uint32_t KEY_OPEN_BAG_FIRST   = 178;
const uint32_t PREF_FLAG_CELL_LOOK  = 88;
// Bit in the item data's flags that sends a double click to UseItem before equipping is
// considered.
const uint32_t DATA_USABLE          = 0x1000000;
// The tool kind read when the item carries none. It is a modifier value and has nothing to do with
// item type 10 in UseItem.
const uint32_t TOOL_NONE            = 10;
const uint32_t FILE_CURSOR_COMPONENT = 111825;
const uint32_t FILE_CURSOR_DYE      = 9079;
const uint32_t FILE_CURSOR_TOOL     = 152353;
// Steps from one cell to the next, shared by InvBagGetGrid, InvBagMeasure and InvBagCellPlace, so
// columns, pane size and cell places stay in agreement.
const float    CELL_STEP_X          = 41;
const float    CELL_STEP_Y          = 50;
const float    CELL_LEFT            = 4;

// An item without data gives ITEM_TYPES, so callers can switch on the result without a null check.
uint32_t TypeOf (uint32_t item) {
    const ItemData * data = ItemCliGetData(item);
    return data ? data->type : ITEM_TYPES;
}

// One number ties everything together: entry i of m_items, cell i of the bag, and the child frame
// with code i + INV_BAG_CHILD_FIRST_CELL. An entry of 0 is an empty cell. The pane never moves
// items itself: it sends requests, and the array changes when the item client's messages come
// back.
class CInvBag : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    void     Build ();
    void     Refresh (unsigned index);
    void     RefreshAll ();
    void     ShowHotkey ();
    void     MarkTraded ();
    void     OnCellNotify (const FrameNotifyMsg & note);
    void     UseItem (uint32_t item);
    void     Targeted (unsigned index, uint32_t kind, uint32_t textureFile, const ItemData * tint = nullptr);
    void     MoveInto (uint32_t item, uint32_t cell, uint32_t split);
    void     Layout (const FrameMsgLayout & layout);
    bool     Mine (const void * data) const;
    FrameId  CellFrame (unsigned index) const {
        return FrameGetChild(m_frameId, index + INV_BAG_CHILD_FIRST_CELL);
    }
    unsigned IndexOf (uint32_t item) const;     // from the last cell down; m_items.Count() for none

    // Out of range until the create message sets the real slot.
    uint32_t        m_bagSlot = ITEM_BAG_SLOTS;
    TArray<uint32_t> m_items;
};

// For messages whose first two words are the inventory id and the bag slot. Null data or a missing
// inventory counts as not ours, and the inventory is checked before its id is read.
bool CInvBag::Mine (const void * data) const {
    const uint32_t * words = (const uint32_t *)data;
    return words && ItemCliHasPlayerInventory() && words[0] == ItemCliGetPlayerInventoryId() && words[1] == m_bagSlot;
}

unsigned CInvBag::IndexOf (uint32_t item) const {
    // The test takes place before the decrement, so the unsigned index stops cleanly at 0: with 20
    // entries it visits 19 down to 0. Searching for item 0 would find an empty cell, so callers
    // must rule that out themselves.
    for (unsigned index = m_items.Count(); index--; )
        if (m_items[index] == item)
            return index;
    return m_items.Count();
}

void CInvBag::Refresh (unsigned index) {
    const FrameId cell = CellFrame(index);
    if (!cell)
        return;
    const uint32_t item = m_items[index];
    uint32_t flags = INV_CELL_BAG;
    // The weapon set is asked for only with an item the client knows. An empty or unknown entry is
    // still sent to the cell, so it replaces what the cell showed before.
    if (item && ItemCliValidate(item) && ItemCliGetWeaponSetMask(item))
        flags |= INV_CELL_EQUIP_SET;
    FrameSendMsg(cell, INV_SLOT_MSG_ITEM, (void *)(uintptr_t)item, nullptr);
    FrameSendMsg(cell, INV_SLOT_MSG_FLAGS, (void *)(uintptr_t)flags, nullptr);
}

// Reloads the contents into the cells that already exist and creates or removes none, so it suits
// changes that keep the bag's size; Build is for the others.
void CInvBag::RefreshAll () {
    m_items.SetCount(0);
    ItemCliInvGetBagContents((int)m_bagSlot, &m_items);
    for (unsigned index = 0; index < m_items.Count(); ++index)
        Refresh(index);
    MarkTraded();
}

void CInvBag::Build () {
    m_items.SetCount(0);
    ItemCliInvGetBagContents((int)m_bagSlot, &m_items);
    // The array already holds the new contents, so the old cells are found by walking the codes
    // until one has no child. This relies on the cell codes having no gaps.
    for (uint32_t code = INV_BAG_CHILD_FIRST_CELL; FrameId cell = FrameGetChild(m_frameId, code); ++code)
        FrameDestroy(cell);
    for (unsigned index = 0; index < m_items.Count(); ++index) {
        FrameCreate(m_frameId, 0, index + INV_BAG_CHILD_FIRST_CELL, InvSlotProc, nullptr, nullptr);
        Refresh(index);
    }
    MarkTraded();
}

// Runs after the array is filled, since it finds offered items through IndexOf. It only sets
// marks; taking one away is left to the trade's removed message.
void CInvBag::MarkTraded () {
    const TradeCliEntry * entries = nullptr;
    unsigned count = 0;
    uint32_t gold = 0;
    TradeCliGetOwnOffer(&entries, &count, &gold);
    for (unsigned entry = 0; entry < count; ++entry) {
        const unsigned index = IndexOf(entries[entry].itemId);
        // An offer entry with item 0 would match an empty cell, and an offered item from another
        // bag is not found; both are skipped.
        if (index < m_items.Count() && entries[entry].itemId)
            FrameSendMsg(CellFrame(index), INV_SLOT_MSG_TRADED, (void *)1, nullptr);
    }
}

void CInvBag::ShowHotkey () {
    // Only slots 0 to 3 have a key to open them: slot 2 asks for action 180. Without a bound key
    // the shown text is cleared, so a key removed by a remap does not linger.
    if (m_bagSlot >= 4)
        return;
    unsigned at = 0;
    uint32_t osKey = 0;
    if (FrameKeyEnumOsKeys(KEY_OPEN_BAG_FIRST + m_bagSlot, &at, &osKey))
        FrameSetHotkey(m_frameId, ConstKeyGetName(osKey));
    else
        FrameSetHotkey(m_frameId, L"");
}

// Broadcasts the four words item, bag slot, cell and split for others to act on. The item may have
// vanished between the start of the drag and the drop, so it is checked first.
void CInvBag::MoveInto (uint32_t item, uint32_t cell, uint32_t split) {
    if (!ItemCliValidate(item)) {
        LogMsg(2, "InvBag: item %u to move is gone; dropped", item);
        return;
    }
    // A split is passed on only for a stack of at least 2; with a single piece the request becomes
    // a plain move.
    uint32_t request[4] = { item, m_bagSlot, cell, split && ItemCliGetQuantity(item) >= 2 ? 1u : 0u };
    FrameBroadcastMsg(INV_UI_MSG_MOVE, request, nullptr);
}

// Puts a cell into the state where its item waits for a target, with an optional picture for the
// cursor. With texture file 0 the cell gets a null texture.
void CInvBag::Targeted (unsigned index, uint32_t kind, uint32_t textureFile, const ItemData * tint) {
    HGrTexture texture = nullptr;
    if (textureFile) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(textureFile, path);
        // A dye's picture takes the dye's colour.
        const bool tinted = tint && !ConstItemColorIsDefault(tint->dyeColors, tint->flags);
        // The texture is opened for modification only when its colour is about to be changed.
        texture = GrTextureCreateFromFile(path, tinted ? GR_TEXTURE_ENABLE_MODIFICATION : 0);
        if (tinted) {
            float shift[5];
            ConstItemColorUnpack(tint->dyeColors, tint->flags, tint->material, shift);
            GrTextureAdjustColor(texture, shift[0], shift[1], shift[2], shift[3], shift[4]);
        }
    }
    // The record is on the stack and the texture is given up right after the message, so both can
    // be counted on only while the cell handles it.
    const InvTargetedUse use = { kind, texture };
    FrameSendMsg(CellFrame(index), INV_SLOT_MSG_TARGETED, (void *)&use, nullptr);
    GrTextureDestroy(texture);
}

void CInvBag::UseItem (uint32_t item) {
    const unsigned index = IndexOf(item);
    // Without the detail neither type nor tool kind can be relied on, so the use is dropped; the
    // same goes for an item that has left this bag.
    if (!item || index >= m_items.Count() || !ItemCliIsDetailKnown(item))
        return;
    switch (TypeOf(item)) {
        case ITEM_TYPE_UPGRADE:
            Targeted(index, INV_DRAG_COMPONENT, FILE_CURSOR_COMPONENT);
            break;
        // These types need no target, so the request goes out at once.
        case 9:
        case 31:
        case 33:
        case 34:
        case 43:
            ItemCliSendMsg132(item);
            break;
        case 10:
            Targeted(index, INV_DRAG_DYE, FILE_CURSOR_DYE, ItemCliGetData(item));
            InvPlaySound(INV_SOUND_DYE_PICK);
            break;
        case 21:
            // Same picture file as a dye, but with no tint passed it keeps its own colours.
            Targeted(index, INV_DRAG_TARGETED, FILE_CURSOR_DYE);
            break;
        case 29: {
            const uint32_t tool = ItemCliGetModifierArg606(item);
            if (tool == TOOL_NONE) {
                // The server described a tool without its kind.
                LogMsg(2, "InvBag: tool item %u has no tool kind; not used", item);
                return;
            }
            // This kind acts at once like the types above, and it returns before the pick-up
            // sound.
            if (tool == 7) {
                ItemCliSendMsg132(item);
                return;
            }
            if (tool == 1)
                Targeted(index, INV_DRAG_TOOL, FILE_CURSOR_TOOL);
            else if (tool == 2 || tool == 3 || tool == 6)
                Targeted(index, INV_DRAG_SALVAGE, 0);
            else
                Targeted(index, INV_DRAG_TOOL, FILE_CURSOR_COMPONENT);
            InvPlaySound(INV_SOUND_TOOL_PICK);
            break;
        }
        default:
            break;
    }
}

void CInvBag::OnCellNotify (const FrameNotifyMsg & note) {
    // Codes below the first cell belong to other children, and the subtraction below would wrap
    // for them.
    if (note.childCode < INV_BAG_CHILD_FIRST_CELL)
        return;
    const uint32_t index = note.childCode - INV_BAG_CHILD_FIRST_CELL;
    if (index >= m_items.Count())
        return;
    switch (note.notifyId) {
        case INV_SLOT_NOTIFY_BOOK: {
            const uint32_t * book = (const uint32_t *)note.value1;
            if (book)
                ItemCliStorageMoveItem(book[0], book[1], (int)m_bagSlot, index);
            break;
        }
        case INV_SLOT_NOTIFY_DOUBLE: {
            const uint32_t item = m_items[index];
            if (!item || !ItemCliIsDetailKnown(item))
                break;
            const ItemData * data = ItemCliGetData(item);
            // The order decides for items that fit more than one case: a usable item is used even
            // if it could be equipped, and a bag is equipped as a bag only if neither applies.
            if (data->flags & DATA_USABLE) {
                UseItem(item);
            }
            else if (ItemCliCanEquip(item)) {
                // The controlled character is the default; a receiver of the broadcast can replace
                // it through the result pointer before the equip request is built.
                uint32_t agent = CharCliAgentGetControlled();
                FrameBroadcastMsg(INV_UI_MSG_EQUIP_AGENT, nullptr, &agent);
                uint32_t request[2] = { item, agent };
                FrameBroadcastMsg(GM_VIEW_UI_MSG_EQUIP, request, nullptr);
            }
            else if (data->type == ITEM_TYPE_BAG) {
                ItemCliEquipBag(item, -1);
            }
            break;
        }
        case INV_SLOT_NOTIFY_MOVE:
            // value1 is the dropped item and value2 the wish to split, aimed at exactly this cell.
            MoveInto((uint32_t)note.value1, index, (uint32_t)note.value2);
            break;
        case INV_SLOT_NOTIFY_DRAG_END:
            FrameNotifyParent(m_frameId, INV_BAG_NOTIFY_DRAG_END, 0, 0);
            break;
        default:
            break;
    }
}

void CInvBag::Layout (const FrameMsgLayout & layout) {
    const InvBagGrid grid = InvBagGetGrid(FrameTestStyles(m_frameId, 0xFFFFFFFF), layout.width, m_bagSlot);
    for (unsigned index = 0; index < m_items.Count(); ++index) {
        const FrameId cell = CellFrame(index);
        if (!cell)
            continue;
        const FramePointF place = InvBagCellPlace(grid, index);
        // Grid places count down from the top, frames are placed by their lower edge counted up
        // from the bottom, so the height is turned round here.
        FrameSetRect(cell, { place.x, layout.height - place.y - INV_CELL_HEIGHT }, { INV_CELL_WIDTH, INV_CELL_HEIGHT });
    }
}

uint32_t CInvBag::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The create parameter is the bag slot itself, stored as a pointer value.
            m_bagSlot = (uint32_t)(uintptr_t)*(void **)data;
            ASSERT(m_bagSlot < ITEM_BAG_SLOTS && "bagSlot < ITEM_BAG_SLOTS");
            // Fills the array before any subscription, so the first message already finds the
            // cells in place.
            Build();
            if (ItemCliIsBasicBagSlot((int)m_bagSlot)) {
                const uint32_t bagItem = ItemCliInvGetBagItem((int)m_bagSlot);
                // The title stays empty when the slot holds no bag item or its detail has not
                // arrived.
                const CodedString * name =
                    bagItem && ItemCliIsDetailKnown(bagItem) ? ItemCliGetName(bagItem, 2, 0) : nullptr;
                FrameSetTitle(m_frameId, name ? name : L"");
                ShowHotkey();
            }
            if (!FrameTestStyles(m_frameId, INV_BAG_STYLE_NO_ART))
                FrameAddClass(m_frameId, UiCtlPanelArtProc, 0);
            FrameSubscribeMsg(m_frameId, FRAME_MSG_KEY_REMAP);
            static const uint32_t s_msgs[] = {
                UI_MSG_ITEM_BAG_COMPACTED, UI_MSG_ITEM_BAGS_SWAPPED, UI_MSG_ITEM_BAG_DETACHED, UI_MSG_ITEM_BAG_RESIZED,
                UI_MSG_ITEM_BAG_ENTERED, UI_MSG_ITEM_BAG_LEFT, UI_MSG_ITEM_UPDATED, TRADE_UI_MSG_ITEM_ADDED,
                TRADE_UI_MSG_ITEM_REMOVED, UI_MSG_PREF_FLAG_CHANGED,
            };
            for (uint32_t msg : s_msgs)
                FrameSubscribeMsg(m_frameId, msg);
            break;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            OnCellNotify(*(const FrameNotifyMsg *)data);
            break;
        case FRAME_MSG_LAYOUT:
            Layout(*(const FrameMsgLayout *)data);
            break;
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            const InvBagGrid grid = InvBagGetGrid(FrameTestStyles(m_frameId, 0xFFFFFFFF), measure.width, m_bagSlot);
            *measure.answer = InvBagMeasure(grid, m_items.Count());
            return 0;
        }
        case FRAME_MSG_KEY_REMAP:
            ShowHotkey();
            break;
        case INV_BAG_MSG_TAKE: {
            const uint32_t * words = (const uint32_t *)data;
            // Sent when an item is dropped on a page tab. No cell was pointed at, so the request
            // leaves the place open.
            if (words)
                MoveInto(words[0], GM_ITEM_SLOT_ANY, words[1]);
            return 0;
        }
        case UI_MSG_ITEM_BAG_COMPACTED:
            if (Mine(data))
                RefreshAll();
            return 0;
        case UI_MSG_ITEM_BAGS_SWAPPED: {
            const uint32_t * words = (const uint32_t *)data;
            if (words && ItemCliHasPlayerInventory() && words[0] == ItemCliGetPlayerInventoryId() &&
                (words[1] == m_bagSlot || words[2] == m_bagSlot)) {
                // The frame this object belongs to is gone after this call, so the case returns at
                // once and touches no member.
                FrameDestroy(m_frameId);
            }
            return 0;
        }
        case UI_MSG_ITEM_BAG_DETACHED:
            if (Mine(data))
                FrameDestroy(m_frameId);
            return 0;
        case UI_MSG_ITEM_BAG_RESIZED:
            if (Mine(data)) {
                // New cells must exist before the layout places them, and the parent is told last
                // because the pane may now want another size.
                Build();
                FrameUpdateLayout(m_frameId);
                FrameNotifyParent(m_frameId, INV_BAG_NOTIFY_RESIZED, 0, 0);
            }
            return 0;
        case UI_MSG_ITEM_BAG_ENTERED:
        case UI_MSG_ITEM_BAG_LEFT: {
            // The words are inventory id, item, bag slot and cell, so the slot is the third word
            // here and Mine does not fit.
            const uint32_t * words = (const uint32_t *)data;
            if (!words || !ItemCliHasPlayerInventory() || words[0] != ItemCliGetPlayerInventoryId() ||
                words[2] != m_bagSlot) {
                return 0;
            }
            const uint32_t index = words[3];
            // Writing such a cell would go past the array, which may happen while array and bag
            // differ in size.
            if (index >= m_items.Count()) {
                LogMsg(2, "InvBag: cell %u of bag slot %u is past its %u cells; ignored", index, m_bagSlot,
                    m_items.Count());
                return 0;
            }
            if (hdr.msgId == UI_MSG_ITEM_BAG_ENTERED) {
                if (!ItemCliValidate(words[1])) {
                    LogMsg(2, "InvBag: unknown item %u entered bag slot %u; ignored", words[1], m_bagSlot);
                    return 0;
                }
                m_items[index] = words[1];
            }
            else {
                m_items[index] = 0;
            }
            Refresh(index);
            return 0;
        }
        case UI_MSG_ITEM_UPDATED: {
            const uint32_t * words = (const uint32_t *)data;
            if (!words || !words[0] || IndexOf(words[0]) >= m_items.Count())
                return 0;
            const uint32_t item = words[0];
            // Rereads the whole bag but refreshes only the cells that now hold the updated item.
            m_items.SetCount(0);
            ItemCliInvGetBagContents((int)m_bagSlot, &m_items);
            for (unsigned index = 0; index < m_items.Count(); ++index)
                if (m_items[index] == item)
                    Refresh(index);
            return 0;
        }
        case TRADE_UI_MSG_ITEM_ADDED:
        case TRADE_UI_MSG_ITEM_REMOVED: {
            const uint32_t * words = (const uint32_t *)data;
            const unsigned index = words && words[0] ? IndexOf(words[0]) : m_items.Count();
            if (index < m_items.Count())
                FrameSendMsg(CellFrame(index), INV_SLOT_MSG_TRADED,
                    (void *)(uintptr_t)(hdr.msgId == TRADE_UI_MSG_ITEM_ADDED), nullptr);
            return 0;
        }
        case UI_MSG_PREF_FLAG_CHANGED: {
            const uint32_t * words = (const uint32_t *)data;
            if (words && words[0] == PREF_FLAG_CELL_LOOK)
                for (unsigned index = 0; index < m_items.Count(); ++index)
                    FrameInvalidateContent(CellFrame(index));
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

InvBagGrid InvBagGetGrid (uint32_t styles, float width, uint32_t bagSlot) {
    InvBagGrid grid = { 5, 0, 4, false };
    // At least 5 columns, more if the width allows: 300 / 41 gives 7, while 100 / 41 gives 2 and
    // is raised to 5. A width of 0 or less is caught before the conversion to unsigned.
    if (styles & INV_BAG_STYLE_FIT) {
        const unsigned fit = width > 0 ? (unsigned)(width / CELL_STEP_X) : 0;
        grid.columns = fit > 5 ? fit : 5;
    }
    // Packed panes continue the row of the bags before them. With 28 cells in earlier slots and 5
    // columns the offset is 3 and the top margin 0; with 25 the row is full, the offset is 0 and
    // the margin 2.
    if (styles & INV_BAG_STYLE_PACKED) {
        grid.packed = true;
        uint32_t before = 0;
        for (uint32_t slot = 0; slot < bagSlot && slot < ITEM_BAG_SLOTS; ++slot)
            before += ItemCliInvGetBagCapacity((int)slot);
        grid.offset = before % grid.columns;
        grid.top = grid.offset ? 0.0f : 2.0f;
    }
    return grid;
}

FrameSizeF InvBagMeasure (const InvBagGrid & grid, unsigned cells) {
    // Cells that finish the previous pane's last row add no height here. With offset 3 of 5, two
    // of 10 cells go there and 8 remain, making 2 rows and a packed height of 100. Unpacked, 20
    // cells make 4 rows, 206 high.
    const unsigned firstRow = grid.offset ? grid.columns - grid.offset : 0;
    const unsigned rest = cells > firstRow ? cells - firstRow : 0;
    const unsigned rows = (rest + grid.columns - 1) / grid.columns;
    // A pane with no rows of its own still gets a height of 1.
    const float height = rows ? rows * CELL_STEP_Y + (grid.packed ? 0 : 6) : 1;
    return { grid.columns * CELL_STEP_X + 6, height };
}

FramePointF InvBagCellPlace (const InvBagGrid & grid, unsigned cell) {
    const unsigned at = grid.offset + cell;
    // With an offset, the first cells get row -1 and so lie above this pane's top, beside the
    // previous bag's cells. For offset 3 of 5, cell 0 is at 127, -50 and cell 2 at 4, 0. The
    // signed conversion is needed for that -1.
    const int row = (int)(at / grid.columns) - (grid.offset ? 1 : 0);
    return { CELL_LEFT + (at % grid.columns) * CELL_STEP_X, grid.top + row * CELL_STEP_Y };
}

uint32_t InvBagProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CInvBag>(hdr, data, result);
}
