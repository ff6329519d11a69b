// The item client's item queries (see itemcli.h).
#include "vd/item/itemcli.h"
#include "base/rtl/err.h"
#include "engine/text/text.h"
#include "vd/item/itemlocal.h"

using ItemClient::CItem;

namespace {

// Answers read-only questions about one item, named by its id. Each query looks the item up
// through ItemFind, and most go through Existing or Detailed, which assert what the caller must
// have checked beforehand. The validity, detail, data and definition queries take an unknown id
// and report failure instead. Modifier queries search the item's code words for one modifier id,
// unpack the argument, and fall back to a default that differs from query to query.
const uint32_t MOD_DAMAGE_TYPE    = 587;
const uint32_t MOD_COMPONENTS     = 590;
const uint32_t MOD_ELEMENT        = 592;
const uint32_t MOD_598            = 598;
const uint32_t MOD_UPGRADE_TARGET = 603;
const uint32_t MOD_606            = 606;
const uint32_t MOD_614            = 614;
const uint32_t MOD_PVP_ITEM       = 630;
const uint32_t MOD_BOOK           = 647;
const uint32_t MOD_BOOK_PAGE      = 648;
const uint32_t DEFAULT_606        = 10;
const uint32_t NO_COMPONENTS      = 14;

// (E): the item lives.
const CItem * Existing (uint32_t itemId) {
    const CItem * item = ItemFind(itemId);
    ASSERT(item);
    return item;
}

// (D): the item lives and its detail is known.
const CItem * Detailed (uint32_t itemId) {
    const CItem * item = Existing(itemId);
    ASSERT(item->IsDetailHigh());
    return item;
}

// The word is read only when the search succeeds, so it needs no initial value. For modifier 587,
// the word 0x24B00300 yields 3.
uint32_t Arg1 (uint32_t itemId, uint32_t modifier, uint32_t absent) {
    uint32_t word;
    return ItemFindModifier(Detailed(itemId), modifier, &word) ? ItemCodeGetArg1(word) : absent;
}

// Takes all 18 low bits as one number, where Arg1 would split them: low bits 0x300 give 768 here
// but 3 there.
uint32_t WideArg (uint32_t itemId, uint32_t modifier, uint32_t absent) {
    uint32_t word;
    return ItemFindModifier(Detailed(itemId), modifier, &word) ? ItemCodeGetWideArg(word) : absent;
}

// Both kinds of definition share one field, and the flag tells which it holds. For an item with
// known detail, exactly one of the two public getters succeeds.
bool Definition (uint32_t itemId, bool loot, uint32_t * definition) {
    ASSERT(definition);
    *definition = 0;
    const CItem * item = ItemFind(itemId);
    if (!item || !item->IsDetailHigh() || ((item->m_data.flags & ITEM_FLAG_LOOT_DEF) != 0) != loot)
        return false;
    *definition = item->m_definition;
    return true;
}

} // namespace

bool ItemCliValidate (uint32_t itemId) {
    return ItemFind(itemId) != nullptr;
}

bool ItemCliIsDetailKnown (uint32_t itemId) {
    const CItem * item = ItemFind(itemId);
    return item && item->IsDetailHigh();
}

// The pointer leads into the item itself and is no copy, so it must not outlive the item.
const ItemData * ItemCliGetData (uint32_t itemId) {
    const CItem * item = ItemFind(itemId);
    return item ? &item->m_data : nullptr;
}

uint32_t ItemCliGetQuantity (uint32_t itemId) {
    return Existing(itemId)->m_quantity;
}

uint32_t ItemCliGetFormula (uint32_t itemId) {
    return Existing(itemId)->m_formula;
}

// Without a formula the stored extra value is ignored, whatever it holds.
uint32_t ItemCliGetFormulaExtra (uint32_t itemId) {
    const CItem * item = Existing(itemId);
    return item->m_formula == ITEM_FORMULAS ? 0 : item->m_formulaExtra;
}

uint32_t ItemCliGetWeaponSetMask (uint32_t itemId) {
    return Existing(itemId)->m_weaponSetMask;
}

uint32_t ItemCliGetBagSlotIndex (uint32_t itemId) {
    return Existing(itemId)->m_bagSlot;
}

bool ItemCliIsInInventory (uint32_t itemId) {
    return Existing(itemId)->IsInInventory();
}

// Quantity 0 passes as well as 1.
bool ItemCliIsPlainSingle (uint32_t itemId) {
    const CItem * item = Existing(itemId);
    return item->m_quantity <= 1 && !item->m_customName && !(item->m_data.flags & ITEM_FLAG_NOT_PLAIN);
}

uint32_t ItemCliGetProfession (uint32_t itemId) {
    return Detailed(itemId)->m_profession;
}

bool ItemCliHasCustomName (uint32_t itemId) {
    return Detailed(itemId)->m_customName != nullptr;
}

bool ItemCliGetItemDef (uint32_t itemId, uint32_t * definition) {
    return Definition(itemId, false, definition);
}

bool ItemCliGetLootDef (uint32_t itemId, uint32_t * definition) {
    return Definition(itemId, true, definition);
}

uint32_t ItemCliGetDamageType (uint32_t itemId) {
    return Arg1(itemId, MOD_DAMAGE_TYPE, ITEM_DAMAGE_TYPES);
}

uint32_t ItemCliGetElement (uint32_t itemId) {
    return Arg1(itemId, MOD_ELEMENT, ITEM_ELEMENTS);
}

// The detail is asserted for every type, even those that return before the modifier is read.
uint32_t ItemCliGetUpgradeTarget (uint32_t itemId) {
    if (Detailed(itemId)->m_data.type != ITEM_TYPE_UPGRADE)
        return ITEM_TYPES;
    return Arg1(itemId, MOD_UPGRADE_TARGET, ITEM_TYPES);
}

uint32_t ItemCliGetModifierArg606 (uint32_t itemId) {
    return Arg1(itemId, MOD_606, DEFAULT_606);
}

// Absence shows differently in the two results: 0 in the output, 14 returned. A modifier that is
// present with argument 5 gives 5 in both.
uint32_t ItemCliGetComponents (uint32_t itemId, uint32_t * components) {
    ASSERT(components);
    uint32_t word;
    const bool found = ItemFindModifier(Detailed(itemId), MOD_COMPONENTS, &word);
    *components = found ? ItemCodeGetWideArg(word) : 0;
    return found ? *components : NO_COMPONENTS;
}

uint32_t ItemCliGetModifier598 (uint32_t itemId) {
    return WideArg(itemId, MOD_598, 0);
}

uint32_t ItemCliGetModifier614 (uint32_t itemId) {
    return WideArg(itemId, MOD_614, 0);
}

uint32_t ItemCliGetBookIndex (uint32_t itemId) {
    return WideArg(itemId, MOD_BOOK, ITEM_BOOKS);
}

uint32_t ItemCliGetBookPage (uint32_t itemId) {
    return WideArg(itemId, MOD_BOOK_PAGE, 0);
}

// 0 means "none", so row 0 can't be told apart from a failed lookup.
uint32_t ItemCliGetPvpItemIndex (uint32_t itemId) {
    if (!(Detailed(itemId)->m_data.flags & ITEM_FLAG_PVP))
        return 0;
    const uint32_t index = WideArg(itemId, MOD_PVP_ITEM, 0);
    // The wide argument can reach 262143, so it is bounded before it indexes the table.
    if (index >= ITEM_PVP_ITEM_COUNT)
        return 0;
    // A row without a file id counts as empty.
    return ConstItemPvpGetItem(index).fileId ? index : 0;
}
