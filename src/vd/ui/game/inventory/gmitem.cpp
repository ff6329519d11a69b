// The inventory interface's services (see gmitem.h).
#include "vd/ui/game/inventory/gmitem.h"
#include "base/rtl/log.h"
#include "vd/char/charcli.h"
#include "vd/item/itemcli.h"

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
    if (carried >= GM_GOLD_CARRY_LIMIT)
        return 0;
    const uint32_t room = GM_GOLD_CARRY_LIMIT - carried;
    const uint32_t stored = ItemCliGetStorageGold();
    return stored < room ? stored : room;
}

void GmItemEquip (uint32_t item, uint32_t agent) {
    LogMsg(1, "Inventory: equipping item %u on agent %u is not handled yet", item, agent);
}
