// The item helpers (see gmitem.h).
#include "vd/ui/game/inventory/gmitem.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "vd/char/charcli.h"
#include "vd/item/itemcli.h"
#include "vd/ui/ui.h"

namespace {

// The sound player is given a path, so the file id is first written out as one, into a stack
// buffer of FILE_ID_MAX_PATH characters.
void PlaySoundFile (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    UiPlaySound(path, false);
}

bool IsControlled (uint32_t agentId) {
    return agentId == CharCliAgentGetControlled();
}

} // namespace

// One armor bit is enough, so a mask that mixes armor with other bits counts as armor, and an
// empty mask gives false. The mask may hold no bit outside GM_EQUIP_MASK_ALL.
bool GmItemEquipMaskIsArmor (uint32_t equipMask) {
    ASSERT(equipMask == (equipMask & GM_EQUIP_MASK_ALL));
    return (equipMask & GM_EQUIP_MASK_ARMOR) != 0;
}

bool GmItemEquipMaskIsWeapon (uint32_t equipMask) {
    ASSERT(equipMask == (equipMask & GM_EQUIP_MASK_ALL));
    return (equipMask & GM_EQUIP_MASK_WEAPON) != 0;
}

// The reverse of GmItemGetAgentInventory. The player's own inventory is tried first, then each
// active hero's; 0 means that neither holds this inventory, and callers have to test for it.
uint32_t GmItemGetInventoryAgent (uint32_t inventoryId) {
    ASSERT(inventoryId);
    if (ItemCliHasPlayerInventory() && inventoryId == ItemCliGetPlayerInventoryId())
        return CharCliAgentGetControlled();
    // CharCliHeroEnum keeps its place in the cursor, so it starts at 0 and is left alone between
    // calls; a null hero ends the walk.
    unsigned cursor = 0;
    while (const CharCliActiveHero * hero = CharCliHeroEnum(&cursor)) {
        if (hero->inventory == inventoryId)
            return hero->agent;
    }
    return 0;
}

// Gives 0 both for an agent that is neither the player nor a hero and for the player while the
// item client has no player inventory.
uint32_t GmItemGetAgentInventory (uint32_t agentId) {
    ASSERT(agentId);
    if (IsControlled(agentId))
        return ItemCliHasPlayerInventory() ? ItemCliGetPlayerInventoryId() : 0;
    const CharCliActiveHero * hero = CharCliHeroFindByAgent(agentId);
    return hero ? hero->inventory : 0;
}

void GmItemEquip (uint32_t sourceItemId, uint32_t targetAgentId) {
    ASSERT(sourceItemId);
    ASSERT(targetAgentId);
    // A hero may leave the party while a prompt for it is open: the server decides who
    // is a hero, so a stale agent is dropped rather than asserted.
    const bool controlled = IsControlled(targetAgentId);
    if (!controlled && !CharCliHeroFindByAgent(targetAgentId)) {
        LogMsg(2, "Items: agent %u is neither the player nor a hero; item %u stays", targetAgentId, sourceItemId);
        return;
    }
    // Comes after the stale agent check, so a dropped request is silent. The sound goes with the
    // request and doesn't wait for the server's answer.
    PlaySoundFile(GM_ITEM_SOUND_EQUIP);
    if (controlled)
        CharCliItemEquip(sourceItemId);
    else
        CharCliItemEquipTo(targetAgentId, sourceItemId);     // message 55: the hero's agent, then the item
}

void GmItemUnequipToBag (uint32_t sourceAgentId, uint32_t equipSlot, int32_t targetBag, uint32_t targetSlot) {
    ASSERT(sourceAgentId);
    ASSERT(equipSlot < ITEM_EQUIP_SLOTS);
    const bool controlled = IsControlled(sourceAgentId);
    if (!controlled && !CharCliHeroFindByAgent(sourceAgentId)) {
        LogMsg(2, "Items: agent %u is neither the player nor a hero; slot %u stays worn", sourceAgentId, equipSlot);
        return;
    }
    PlaySoundFile(GM_ITEM_SOUND_BAG);
    // Callers name the bag by its slot, while both move requests below take the bag's id.
    const uint32_t bagId = ItemCliInvGetBagId(targetBag);
    if (controlled)
        CharCliItemMove(equipSlot, bagId, targetSlot);
    else
        CharCliItemMoveAgent(sourceAgentId, equipSlot, bagId, targetSlot);
}

void GmItemMoveToBag (uint32_t sourceItemId, uint32_t quantity, int32_t targetBag, uint32_t targetSlot) {
    ASSERT(sourceItemId);
    ASSERT(ItemCliValidate(sourceItemId));
    ASSERT(quantity);
    ASSERT(targetBag < (int32_t)ITEM_BAG_SLOTS);

    // A bag item in use that still holds items never moves.
    uint32_t bagSlot = ITEM_BAG_SLOTS, bagItems = 0;
    // The presets read as "not a bag in use": only a slot below ITEM_BAG_SLOTS makes the item one.
    ItemCliGetBagInfo(sourceItemId, &bagSlot, &bagItems);
    const bool bagInUse = bagSlot < ITEM_BAG_SLOTS;
    if (bagInUse && bagItems)
        return;

    const uint32_t equipSlot = ItemCliGetEquipSlot(sourceItemId);
    const uint32_t sourceQuantityTotal = ItemCliGetQuantity(sourceItemId);
    // A slot at or past ITEM_EQUIP_SLOTS means that the item isn't worn. A bag in use, empty by
    // now, moves as a bag; of a stack of 10, a quantity of 10 moves the item itself and a quantity
    // of 4 takes the split request.
    if (equipSlot >= ITEM_EQUIP_SLOTS) {
        if (bagInUse)
            ItemCliMoveBag(sourceItemId, targetBag, (int)targetSlot);
        else if (quantity == sourceQuantityTotal)
            ItemCliMoveItem(sourceItemId, targetBag, targetSlot);
        else
            ItemCliMoveItemQuantity(sourceItemId, quantity, targetBag, targetSlot);
        return;
    }

    // Worn: it comes off whole into the bag.
    ASSERT(quantity == sourceQuantityTotal);
    // The unequip request names an agent and a slot instead of the item, so the wearer is found
    // through the inventory that holds the item.
    const uint32_t inventoryId = ItemCliGetInventoryId(sourceItemId);
    ASSERT(inventoryId);
    const uint32_t sourceAgentId = GmItemGetInventoryAgent(inventoryId);
    // GmItemUnequipToBag asserts a nonzero agent, so an inventory without a wearer has to stop
    // here.
    if (!sourceAgentId) {
        LogMsg(2, "Items: nobody wears inventory %u; item %u stays", inventoryId, sourceItemId);
        return;
    }
    GmItemUnequipToBag(sourceAgentId, equipSlot, targetBag, targetSlot);
}
