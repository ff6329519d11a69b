// The item types: each type's equipment slot kind, name text and upgrade bits, and
// whether an upgrade component fits an item (see itemcli.h).
#include "vd/item/itemlocal.h"
#include "base/rtl/err.h"

using namespace ItemClient;

namespace {

const uint32_t TEXT_NONE               = 100298;
// Id of the component code words whose first argument names an item type the component may go on;
// one component can carry several.
const uint32_t ITEM_MOD_UPGRADE_TARGET = 603;
const uint32_t ITEM_UPGRADE_FLAGS      = 0x4000000 | 0x10000 | 0x100000;

//===========================================================================
// Item types: the equipment slot kind (ITEM_EQUIP_SLOTS: not worn), the name text and the
// upgrade bits (bits 0-5: component target types that fit, 6-8: upgrade kinds accepted, 9:
// restricts kind 0x100000, 10: not read here).
//===========================================================================
struct ItemTypeRow {
    uint8_t  slotKind;
    uint32_t nameText;
    uint32_t upgradeBits;
};
// Indexed directly by type number, so a row's position is its key. Rows with bits 6-8 clear
// (values 0, 2 and 1024) accept no component at all. Example: 489 = 256+128+64+32+8+1 accepts all
// three kinds and targets 37, 38 and 40.
const ItemTypeRow s_itemTypes[] = {
    { 2, 37284,     0 },     // 0
    { 0, TEXT_NONE, 1024 },  // 1
    { 0, 37285,     489 },   // 2
    { 9, TEXT_NONE, 0 },     // 3 ITEM_TYPE_BAG
    { 5, 37287,     386 },   // 4
    { 0, 37288,     489 },   // 5
    { 0, TEXT_NONE, 1024 },  // 6
    { 2, 37289,     386 },   // 7
    { 9, 37290,     0 },     // 8 ITEM_TYPE_UPGRADE
    { 9, 37291,     0 },     // 9
    { 9, 37292,     0 },     // 10
    { 9, 37293,     0 },     // 11
    { 1, 37294,     849 },   // 12
    { 6, 37295,     386 },   // 13
    { 9, TEXT_NONE, 0 },     // 14
    { 0, 37297,     489 },   // 15
    { 4, 37308,     386 },   // 16
    { 9, 37309,     0 },     // 17
    { 9, 37310,     0 },     // 18
    { 3, 37311,     386 },   // 19
    { 9, 37312,     0 },     // 20
    { 9, 37313,     0 },     // 21
    { 0, 37314,     869 },   // 22
    { 9, TEXT_NONE, 0 },     // 23
    { 1, 37316,     849 },   // 24
    { 2, TEXT_NONE, 1024 },  // 25
    { 0, 37317,     485 },   // 26
    { 0, 37318,     489 },   // 27
    { 0, 37319,     1024 },  // 28
    { 9, 37320,     0 },     // 29
    { 9, 37322,     0 },     // 30
    { 9, 37379,     0 },     // 31
    { 0, 37380,     489 },   // 32
    { 9, TEXT_NONE, 0 },     // 33
    { 9, 37381,     0 },     // 34
    { 0, 37382,     489 },   // 35
    { 0, 37383,     489 },   // 36
    { 9, 37395,     1024 },  // 37
    { 9, 37384,     1024 },  // 38
    { 9, 37403,     1024 },  // 39
    { 9, 37397,     1024 },  // 40
    { 9, 56061,     1024 },  // 41
    { 0, 57908,     1024 },  // 42
    { 9, 69414,     0 },     // 43 ITEM_TYPE_BOOK
    { 7, 89031,     2 },     // 44
    { 8, 89032,     2 },     // 45
};
// Checks the row count only; two swapped rows would still compile.
static_assert(ARRSIZE(s_itemTypes) == ITEM_TYPES, "s_itemTypes out of step with ITEM_TYPES");

// The upgrade bit that lets a component aimed at type `target` fit; 0 for targets that only
// fit their own type.
uint32_t UpgradeTargetBit (uint32_t target) {
    // For the default 0 the caller's mask test fails, which leaves equality with the base type as
    // the only way to match.
    switch (target) {
        case 40: return 1u << 0;
        case 0:  return 1u << 1;
        case 41: return 1u << 2;
        case 38: return 1u << 3;
        case 39: return 1u << 4;
        case 37: return 1u << 5;
        default: return 0;
    }
}

const CItem * DetailItem (uint32_t itemId) {
    const CItem * item = ItemFind(itemId);
    // Callers dereference the result unchecked, so the item must already exist with its high
    // detail.
    ASSERT(item && item->IsDetailHigh());
    return item;
}

} // namespace

uint32_t ItemCliTypeGetSlotKind (uint32_t type) {
    // An out-of-range type reads as not worn, so its slot mask becomes 0.
    return type < ITEM_TYPES ? s_itemTypes[type].slotKind : ITEM_EQUIP_SLOTS;
}

uint32_t ItemCliTypeGetSlotMask (uint32_t type) {
    const uint32_t kind = ItemCliTypeGetSlotKind(type);
    // Kind 1 gives mask 2; the not-worn kind names no slot and must not become a bit.
    return kind < ITEM_EQUIP_SLOTS ? 1u << kind : 0;
}

uint32_t ItemCliTypeGetNameText (uint32_t type) {
    return type < ITEM_TYPES ? s_itemTypes[type].nameText : TEXT_NONE;
}

uint32_t ItemCliGetEquipSlotMask (uint32_t itemId) {
    return ItemCliTypeGetSlotMask(DetailItem(itemId)->m_data.type);
}

bool ItemCliCanEquip (uint32_t itemId) {
    const CItem * item = DetailItem(itemId);
    // Anything held in the bag at slot 6 is refused whatever its type; an item in no bag passes
    // this test.
    if (item->m_holdingBag && item->m_holdingBag->m_slot == 6)
        return false;
    // Type 0 has slot kind 2 and so a non-zero mask, which is why it needs its own test;
    // ItemCliGetEquipSlotMask still returns 4 for it.
    return ItemCliTypeGetSlotMask(item->m_data.type) != 0 && item->m_data.type != 0;
}

bool ItemCliCanApplyUpgrade (uint32_t baseItemId, uint32_t componentItemId) {
    const CItem * base = DetailItem(baseItemId);
    const CItem * component = DetailItem(componentItemId);
    if (component->m_data.type != ITEM_TYPE_UPGRADE)
        return false;
    // A component tied to one profession needs exactly that profession on the base; a base with a
    // different value, ITEM_PROFESSION_ANY included, is refused.
    if (component->m_profession != ITEM_PROFESSION_ANY && component->m_profession != base->m_profession)
        return false;
    const uint32_t baseType = base->m_data.type;
    // An out-of-range base type gets no bits, so each kind below refuses it.
    const uint32_t row = baseType < ITEM_TYPES ? s_itemTypes[baseType].upgradeBits : 0;
    const uint32_t flags = base->m_data.flags;
    switch (component->m_data.flags & ITEM_UPGRADE_FLAGS) {
        case 0x4000000:
            if (!(flags & 0x8000000) || !(row & 1u << 6))
                return false;
            break;
        case 0x10000:
            // The first test refuses a base with 0x40 and 0x2 both set while 0x400 is clear;
            // setting 0x400 lifts that refusal.
            if ((flags & 0x442) == 0x42 || (flags & 0x4000) || !(row & 1u << 7))
                return false;
            break;
        case 0x100000:
            // Where the row has bit 9, as in 849 and 869, the base must also carry flag 0x400.
            if ((flags & 0x8000) || ((row & 1u << 9) && !(flags & 0x400)) || !(row & 1u << 8))
                return false;
            break;
        default:
            return false;       // none, or more than one kind
    }
    // One matching target word is enough; a component without any fits nothing.
    for (unsigned index = 0; index < component->m_codeCount; ++index) {
        const uint32_t word = component->m_codeWords[index];
        if (word >= ITEM_CODE_TERMINATOR)
            break;
        if (ItemCodeGetId(word) != ITEM_MOD_UPGRADE_TARGET)
            continue;
        const uint32_t target = ItemCodeGetArg1(word);
        // Example: target 38 maps to bit 3 (8). Base type 2 has 489, which contains 8, so it fits;
        // base type 12 has 849, which does not.
        if (target == baseType || (row & UpgradeTargetBit(target)))
            return true;
    }
    return false;
}
