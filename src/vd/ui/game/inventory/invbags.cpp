// The bags bar and the trash (see inv.h): five cells showing the bag items of the
// carried bag slots, through which bags are opened, worn, swapped and filled, and the
// trash that destroys what is dropped on it once the player confirms.
#include "vd/ui/game/inventory/gminvlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/inventory/gmitem.h"

namespace {

// Bar index to carried bag slot. The two numbers coincide in this table (cell 3 shows slot 3), and
// InvBagDropItem relies on that: some of its calls go through the map while others pass barIndex
// straight on, so a reordered map would make the two kinds of call name different bags.
const uint32_t s_bagMap[INV_BAR_CELLS] = { 0, 1, 2, 3, 4 };
// Resting background of each cell, by bar index. Highlight puts these back on the cells whose bag
// is not the open one.
const uint32_t s_backgrounds[INV_BAR_CELLS] = { 10, 12, 11, 11, 12 };
const uint32_t BACKGROUND_OPEN   = 13;
// First of four consecutive key codes, 178 to 181, which ShowHotkeys matches to bar cells 0 to 3.
const uint32_t KEY_OPEN_BAG_FIRST = 178;
// Both the size of the remap table and the bound of the loop that searches it, so the two must
// stay equal.
const unsigned REMAP_KEYS        = 117;
const float    CELL_STEP         = 41;
const float    TRASH_SIZE        = 32;
const uint32_t FILE_TRASH_ART    = 122676;
const uint32_t TEXT_TRASH_PROMPT = 793;
const uint32_t TEXT_YES          = 23;
const uint32_t TEXT_NO           = 24;
const uint32_t TRASH_PROMPT_STYLES = 0x289010;
const uint32_t TRASH_CHILD_PROMPT = 1;
const uint32_t DLG_NOTIFY_CONFIRMED = 10;

// Null data reads as 0. That lets the bag messages work out a bar index before PlayerInventory has
// turned a null payload away.
uint32_t Words0 (const void * data, unsigned index) {
    return data ? ((const uint32_t *)data)[index] : 0;
}
// The first word of the bag messages is an inventory id. Requiring the player's own keeps changes
// to other inventories out of the bar.
bool PlayerInventory (const void * data) {
    return data && ItemCliHasPlayerInventory() && Words0(data, 0) == ItemCliGetPlayerInventoryId();
}
// Reverse of s_bagMap. A slot with no cell gives INV_BAR_CELLS, which is one past the last index,
// so callers must compare the result before indexing m_items with it.
uint32_t BarIndexOf (uint32_t bagSlot) {
    for (uint32_t index = 0; index < INV_BAR_CELLS; ++index)
        if (s_bagMap[index] == bagSlot)
            return index;
    return INV_BAR_CELLS;
}

//===========================================================================
// Bags bar
//===========================================================================
class CInvBags : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    // Pushes the recorded item to the cell and sends the bar flag again with it. The child must
    // already exist, and m_items must be updated first because the value is read from there.
    void RefreshCell (uint32_t index) {
        const FrameId cell = FrameGetChild(m_frameId, index);
        FrameSendMsg(cell, INV_SLOT_MSG_ITEM, (void *)(uintptr_t)m_items[index], nullptr);
        FrameSendMsg(cell, INV_SLOT_MSG_FLAGS, (void *)(uintptr_t)INV_CELL_BAR, nullptr);
    }
    // Sets the background of all the cells, not just the one that changed, so the previously open
    // bag loses its mark without being remembered. A slot outside the map leaves every cell at
    // rest.
    void Highlight (uint32_t bagSlot) {
        for (uint32_t index = 0; index < INV_BAR_CELLS; ++index) {
            const uint32_t image = s_bagMap[index] == bagSlot ? BACKGROUND_OPEN : s_backgrounds[index];
            FrameSendMsg(FrameGetChild(m_frameId, index), INV_SLOT_MSG_BACKGROUND, (void *)(uintptr_t)image, nullptr);
        }
    }
    void ShowHotkeys ();

    // Bag item shown in each cell, by bar index, 0 for an empty one. It is filled at creation and
    // then kept current by the attach, swap and detach messages; InvBagDropItem gets the entry to
    // tell a free cell from an occupied one.
    uint32_t m_items[INV_BAR_CELLS] = {};
};

// Inverts the remap table, which is indexed by physical key and holds the action code. If
// table[50] is 179, then 179 - 178 = 1 and cell 1 is sent key 50. When two keys carry the same
// code the higher one wins, and a cell without a key is sent 0, as the fifth is since just four
// codes are matched.
void CInvBags::ShowHotkeys () {
    uint32_t table[REMAP_KEYS];
    FrameKeyGetRemapTable(REMAP_KEYS, table);
    uint32_t keys[INV_BAR_CELLS] = {};
    for (uint32_t osKey = 0; osKey < REMAP_KEYS; ++osKey)
        if (table[osKey] >= KEY_OPEN_BAG_FIRST && table[osKey] < KEY_OPEN_BAG_FIRST + 4)
            keys[table[osKey] - KEY_OPEN_BAG_FIRST] = osKey;
    for (uint32_t index = 0; index < INV_BAR_CELLS; ++index)
        FrameSendMsg(FrameGetChild(m_frameId, index), INV_SLOT_MSG_KEY, (void *)(uintptr_t)keys[index], nullptr);
}

uint32_t CInvBags::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            static const wchar_t * const s_names[INV_BAR_CELLS] = { L"Slot1", L"Slot2", L"Slot3", L"Slot4", L"Slot5" };
            // Cells come first because everything below sends messages to them. Their child codes
            // equal their bar indices, which is what lets a notification's childCode index
            // s_bagMap and m_items directly.
            for (uint32_t index = 0; index < INV_BAR_CELLS; ++index) {
                FrameCreate(m_frameId, 0, index, InvSlotProc, nullptr, s_names[index]);
                m_items[index] = ItemCliHasPlayerInventory() ? ItemCliInvGetBagItem((int)s_bagMap[index]) : 0;
                RefreshCell(index);
            }
            FrameCreate(m_frameId, 0, INV_BAR_CHILD_TRASH, InvTrashProc, nullptr, L"Trash");
            FrameSetName(m_frameId, L"Inventory-Bags");
            // ITEM_BAG_SLOTS stands for no bag here, as it does in InvBagDropItem, so the bar
            // starts with its resting backgrounds until the parent sends INV_BAGS_MSG_HIGHLIGHT.
            Highlight(ITEM_BAG_SLOTS);
            ShowHotkeys();
            FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_BAG_ATTACHED);
            FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_BAGS_SWAPPED);
            FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_BAG_DETACHED);
            FrameSubscribeMsg(m_frameId, FRAME_MSG_KEY_REMAP);
            break;
        }
        case INV_BAGS_MSG_HIGHLIGHT:
            Highlight((uint32_t)(uintptr_t)data);
            return 0;
        case FRAME_MSG_KEY_REMAP:
            ShowHotkeys();
            break;
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & note = *(const FrameNotifyMsg *)data;
            // The trash is a child too, but its code is no bar index; it has to leave before the
            // assertion and the table lookup.
            if (note.childCode == INV_BAR_CHILD_TRASH)
                break;
            ASSERT(note.childCode < INV_BAR_CELLS && "bagIndex < arrsize(s_bagMap)");
            const uint32_t bagSlot = s_bagMap[note.childCode];
            // Clicks and hovers go up to the parent with the bag slot in place of the bar index. A
            // drop is handled here, with value1 as the dropped item and value2 as the split
            // request.
            if (note.notifyId == INV_SLOT_NOTIFY_CLICK)
                FrameNotifyParent(m_frameId, INV_BAGS_NOTIFY_OPEN, bagSlot, 0);
            else if (note.notifyId == INV_SLOT_NOTIFY_HOVER)
                FrameNotifyParent(m_frameId, INV_BAGS_NOTIFY_HOVER, bagSlot, 0);
            else if (note.notifyId == INV_SLOT_NOTIFY_MOVE)
                InvBagDropItem(note.childCode, m_items[note.childCode], (uint32_t)note.value1, (uint32_t)note.value2);
            break;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            // Cells start 41 apart from x = 4, so at 4, 45, 86, 127 and 168, and the trash follows
            // at 4 + 5 * 41 = 209. The trash is smaller than a cell, hence the half difference
            // that centres it on the row.
            for (uint32_t index = 0; index < INV_BAR_CELLS; ++index)
                FrameSetRect(FrameGetChild(m_frameId, index), { 4 + index * CELL_STEP, layout.height - 2 - INV_CELL_HEIGHT },
                    { INV_CELL_WIDTH, INV_CELL_HEIGHT });
            FrameSetRect(FrameGetChild(m_frameId, INV_BAR_CHILD_TRASH),
                { 4 + INV_BAR_CELLS * CELL_STEP, layout.height - 2 - INV_CELL_HEIGHT + (INV_CELL_HEIGHT - TRASH_SIZE) / 2 },
                { TRASH_SIZE, TRASH_SIZE });
            break;
        }
        // Must agree with the layout above: the trash begins at 209, is 32 wide and has a margin
        // of 4, giving a width of 245. The 4 added to the height leaves 2 on either side of the
        // cells.
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            *measure.answer = { 4 + INV_BAR_CELLS * CELL_STEP + TRASH_SIZE + 4, INV_CELL_HEIGHT + 4 };
            return 0;
        }
        // Words are inventory id, bag slot and bag item. The record changes before the cell is
        // refreshed, since RefreshCell reads it.
        case UI_MSG_ITEM_BAG_ATTACHED: {
            const uint32_t index = BarIndexOf(Words0(data, 1));
            if (PlayerInventory(data) && index < INV_BAR_CELLS) {
                m_items[index] = Words0(data, 2);
                RefreshCell(index);
            }
            return 0;
        }
        // Words 1 and 2 are the two bag slots. The message carries no items, so the new state
        // comes from exchanging the recorded ones; both slots must have a cell or nothing changes.
        case UI_MSG_ITEM_BAGS_SWAPPED: {
            const uint32_t first = BarIndexOf(Words0(data, 1)), second = BarIndexOf(Words0(data, 2));
            if (PlayerInventory(data) && first < INV_BAR_CELLS && second < INV_BAR_CELLS) {
                const uint32_t item = m_items[first];
                m_items[first] = m_items[second];
                m_items[second] = item;
                RefreshCell(first);
                RefreshCell(second);
            }
            return 0;
        }
        case UI_MSG_ITEM_BAG_DETACHED: {
            const uint32_t index = BarIndexOf(Words0(data, 1));
            if (PlayerInventory(data) && index < INV_BAR_CELLS) {
                m_items[index] = 0;
                RefreshCell(index);
            }
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

// Decides what dropping an item on a bar cell means. A worn bag is rearranged or put inside the
// target bag, an unworn bag over a free cell is worn, and an equipped item is taken off into the
// bag. Whatever is left, including an unworn bag over an occupied cell, becomes an ordinary move
// request. The order matters, because the early returns keep the special cases from also sending
// that request.
void InvBagDropItem (uint32_t barIndex, uint32_t cellItem, uint32_t item, uint32_t split) {
    ASSERT(barIndex < INV_BAR_CELLS && "bagIndex < arrsize(s_bagMap)");
    // The item can disappear between the start of the drag and the drop, so a missing record is
    // logged and ignored.
    const ItemData * data = ItemCliGetData(item);
    if (!data) {
        LogMsg(2, "InvBags: dropped item %u is gone; ignored", item);
        return;
    }
    if (data->type == ITEM_TYPE_BAG) {
        // The slot starts out as ITEM_BAG_SLOTS, meaning not worn; any other value after the call
        // is the slot the bag is worn in.
        uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
        ItemCliGetBagInfo(item, &bagSlot, &count);
        if (bagSlot != ITEM_BAG_SLOTS) {
            // A worn bag that holds something, or one dropped on a free cell, goes by slot
            // numbers. An empty bag dropped on an occupied cell is stored inside that cell's bag
            // instead, at any free place.
            if (count || !cellItem)
                ItemCliSendMsg122((int)bagSlot, (int)barIndex);
            else
                ItemCliMoveBag(item, (int)s_bagMap[barIndex], (int)GM_ITEM_SLOT_ANY);
            return;
        }
        if (!cellItem) {
            ItemCliEquipBag(item, (int)barIndex);
            return;
        }
    }
    else if (ItemCliGetEquipSlot(item) != ITEM_EQUIP_SLOTS) {
        GmItemUnequipToBag(GmItemGetInventoryAgent(ItemCliGetInventoryId(item)), ItemCliGetEquipSlot(item),
            (int32_t)barIndex, GM_ITEM_SLOT_ANY);
        return;
    }
    // Words are item, target bag slot, place in the bag and split flag. Splitting needs at least
    // two: a split request gives 1 for a stack of 5, but 0 for a single item, which then moves
    // whole.
    uint32_t request[4] = { item, s_bagMap[barIndex], GM_ITEM_SLOT_ANY,
                            split && ItemCliGetQuantity(item) >= 2 ? 1u : 0u };
    FrameBroadcastMsg(INV_UI_MSG_MOVE, request, nullptr);
}

uint32_t InvBagsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CInvBags>(hdr, data, result);
}

//===========================================================================
// Trash
//===========================================================================
uint32_t InvTrashAnswer (uint32_t kind, uint32_t item) {
    if (!ItemCliValidate(item))
        return INV_ANSWER_NONE;
    if (kind == INV_DRAG_ITEM)
        return INV_ANSWER_TRASH;
    if (kind != INV_DRAG_BAG_ITEM)
        return INV_ANSWER_NONE;
    uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
    ItemCliGetBagInfo(item, &bagSlot, &count);
    return !count && bagSlot != 0 ? INV_ANSWER_TRASH : INV_ANSWER_NONE;
}

// Keeps no state of its own between messages. The item awaiting an answer is stored as user data
// on the prompt, so it lasts just as long as the prompt does.
uint32_t InvTrashProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_DROP, 0);
            break;
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            if (render.layers & 1u) {
                wchar_t path[FILE_ID_MAX_PATH];
                FileIdToPath(FILE_TRASH_ART, path);
                FrameContentAddArt(hdr.frameId, render.frame, path, { 32, 32 }, { 0, 0, 32, 32 }, GM_INV_ART_OP,
                    GM_INV_ART_ARG, 0, nullptr);
            }
            break;
        }
        // The drop works out its answer afresh rather than relying on the earlier query, because
        // the item may have changed in between.
        case FRAME_MSG_DROP_QUERY:
        case FRAME_MSG_DROP: {
            const FrameDragMsg & drag = *(const FrameDragMsg *)data;
            const uint32_t item = drag.data ? *(const uint32_t *)drag.data : 0;
            const uint32_t answer = InvTrashAnswer(drag.value, item);
            if (drag.answer && hdr.msgId == FRAME_MSG_DROP_QUERY)
                *(uint32_t *)drag.answer = answer;
            // One prompt at a time: while the child exists a further drop is ignored, so the item
            // being asked about cannot be replaced under the player's eyes.
            if (hdr.msgId == FRAME_MSG_DROP && answer && !FrameGetChild(hdr.frameId, TRASH_CHILD_PROMPT)) {
                // Without known detail the name is null, and the prompt text is then built with an
                // empty one.
                const CodedString * name = ItemCliIsDetailKnown(item) ? ItemCliGetName(item, 255, 0) : nullptr;
                const CodedString * text = TextEncode(TEXT_TRASH_PROMPT, TEXT_PARAM_CODED_FIRST, name ? name : L"", 0);
                const FrameId prompt = FrameCreate(hdr.frameId, TRASH_PROMPT_STYLES, TRASH_CHILD_PROMPT,
                    UiCtlMsgDlgProc, (void *)&text, nullptr);
                FrameAddClass(prompt, UiCtlDlgProc, 0);
                FrameSendMsg(prompt, DLG_MSG_MSG_LABEL5, (void *)TextFromId(TEXT_YES), nullptr);
                FrameSendMsg(prompt, DLG_MSG_MSG_LABEL2, (void *)TextFromId(TEXT_NO), nullptr);
                // Read back in the notification below; without it a confirmation would find 0 and
                // destroy nothing.
                FrameSetUserData(prompt, item);
            }
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & note = *(const FrameNotifyMsg *)data;
            if (note.childCode == TRASH_CHILD_PROMPT && note.notifyId == DLG_NOTIFY_CONFIRMED) {
                const uint32_t item = FrameGetUserData(note.childId);
                // Answered once: the prompt forgets the item.
                FrameSetUserData(note.childId, 0);
                // Validated again because the item can vanish while the prompt is open.
                if (item && ItemCliValidate(item))
                    ItemCliDestroyItem(item);
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
