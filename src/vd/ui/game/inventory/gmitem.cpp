// The inventory interface's services (see gmitem.h).
#include "vd/ui/game/inventory/gmitem.h"
#include "base/rtl/log.h"
#include "vd/char/charcli.h"
#include "vd/item/itemcli.h"

// The controlled agent is matched before the heroes are searched; an unknown agent, or a player
// inventory not yet there, gives 0.
uint32_t GmItemGetAgentInventory (uint32_t agent) {
    if (!agent)
        return 0;
    if (agent == CharCliAgentGetControlled())
        return ItemCliHasPlayerInventory() ? ItemCliGetPlayerInventoryId() : 0;
    const CharCliActiveHero * hero = CharCliHeroFindByAgent(agent);
    return hero ? hero->inventory : 0;
}

uint32_t GmGoldGetWithdrawLimit () {
    if (!ItemCliHasPlayerInventory())
        return 0;
    const uint32_t carried = ItemCliGetGold();
    // Returning here keeps the unsigned subtraction below from wrapping. With room for 300 more,
    // 500 stored gives 300 and 200 stored gives 200.
    if (carried >= GM_GOLD_CARRY_LIMIT)
        return 0;
    const uint32_t room = GM_GOLD_CARRY_LIMIT - carried;
    const uint32_t stored = ItemCliGetStorageGold();
    return stored < room ? stored : room;
}

void GmItemEquip (uint32_t item, uint32_t agent) {
    if (agent && agent == CharCliAgentGetControlled())
        CharCliItemEquip(item);
    else
        LogMsg(2, "Items: equipping item %u on agent %u is left to the inventory windows", item, agent);
}

void GmItemMoveToBag (uint32_t item, uint32_t quantity, int32_t bag, uint32_t slot) {
    ItemCliMoveItemQuantity(item, quantity, bag, slot);
}

// Each frame owns one heap GmItemSplitTarget through its parameter slot, made on create and freed
// on destroy. Those two messages still go on to FrameDefProc, while the target messages are
// answered here.
uint32_t GmItemSplitProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        // Until the parent sets a target, the query answers bag -1, cell 0.
        case FRAME_MSG_CREATE:
            *hdr.param = new GmItemSplitTarget{ -1, 0 };
            break;
        case FRAME_MSG_DESTROY:
            delete (GmItemSplitTarget *)*hdr.param;
            *hdr.param = nullptr;
            break;
        // Copies the record's contents, so the sender keeps its own; null data leaves the stored
        // target as it was.
        case GM_ITEM_SPLIT_MSG_SET_TARGET:
            if (data)
                *(GmItemSplitTarget *)*hdr.param = *(const GmItemSplitTarget *)data;
            return 0;
        case GM_ITEM_SPLIT_MSG_GET_TARGET:
            if (result)
                *(GmItemSplitTarget *)result = *(const GmItemSplitTarget *)*hdr.param;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t GmGoldSplitProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}
