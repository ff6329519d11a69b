// The rules of PvP item creation (pvpitem.h).
#include "vd/ui/game/pvpitem/pvpitem.h"
#include "base/rtl/err.h"
#include "vd/item/itemcli.h"

namespace {

// Read from the worn item's flags, after ITEM_FLAG_PVP has been found there. With a nonzero
// pvpItemIndex it turns an unconfirmed equip into PVP_ITEM_CREATE_REFUSE.
const uint32_t FLAG_KEEPS_PLACE = 0x10;
const uint32_t VALUE_INVENTORY  = 255;

struct Page {
    uint32_t slot;
    uint32_t types[5];
    unsigned count;
};
// Indexed by page. PvpItemWeaponPage searches just the first PVP_ITEM_WEAPON_PAGES rows, so the
// weapon pages must stay in front. The count must match the types listed, because the unused
// places hold 0 and would otherwise match type 0. The rows with a single type repeat the pairs in
// PvpItemSlotType, so a change to one needs the same change in the other.
const Page s_pages[PVP_ITEM_PAGES] = {
    { 0, { 5, 15, 26, 32, 35 }, 5 },
    { 0, { 2, 22, 27, 28, 36 }, 5 },
    { 1, { 12, 24, 39 }, 3 },
    { 4, { 16 }, 1 },
    { 2, { 7 }, 1 },
    { 6, { 13 }, 1 },
    { 3, { 19 }, 1 },
    { 5, { 4 }, 1 },
};

} // namespace

bool PvpItemTypeIsOnPage (uint32_t type, uint32_t page) {
    ASSERT(page < PVP_ITEM_PAGES);
    for (unsigned i = 0; i < s_pages[page].count; ++i)
        if (s_pages[page].types[i] == type)
            return true;
    return false;
}

uint32_t PvpItemPageSlot (uint32_t page) {
    ASSERT(page < PVP_ITEM_PAGES);
    return s_pages[page].slot;
}

// The way back from an equip slot to its item type, for the slots whose page lists a single type.
// Slot 0 belongs to two pages and slot 1 to a page with three types, so neither names one type and
// both answer PVP_ITEM_TYPE_NONE.
uint32_t PvpItemSlotType (uint32_t equipSlot) {
    switch (equipSlot) {
        case 2: return 7;
        case 3: return 19;
        case 4: return 16;
        case 5: return 4;
        case 6: return 13;
        default: return PVP_ITEM_TYPE_NONE;
    }
}

// Slot 0 decides when it holds anything; slot 1 counts only when slot 0 is PVP_ITEM_TYPE_NONE. A
// type in slot 0 that is on no weapon page does not fall back to slot 1. PVP_ITEM_WEAPON_PAGES as
// the answer means no page was found.
uint32_t PvpItemWeaponPage (uint32_t typeSlot0, uint32_t typeSlot1) {
    const uint32_t type = typeSlot0 != PVP_ITEM_TYPE_NONE ? typeSlot0 : typeSlot1;
    for (uint32_t page = 0; page < PVP_ITEM_WEAPON_PAGES; ++page)
        if (PvpItemTypeIsOnPage(type, page))
            return page;
    return PVP_ITEM_WEAPON_PAGES;
}

bool PvpItemUnlockTypeAccepted (uint32_t listType, uint32_t unlockType) {
    if (listType == unlockType || listType == PVP_ITEM_TYPE_NONE)
        return true;
    // The counts separate real entries from padding: the second row really accepts type 0. For
    // example, list type 12 takes unlock types 39 and 40 besides 12 itself, but not 37. A list
    // type in no row takes only its own type.
    static const struct { uint32_t lists[7]; unsigned listCount; uint32_t accepted[3]; unsigned acceptedCount; } s_table[] = {
        { { 2, 5, 15, 27, 32, 35, 36 }, 7, { 37, 38, 40 }, 3 },
        { { 4, 7, 13, 16, 19 }, 5, { 0 }, 1 },
        { { 12, 24, 39 }, 3, { 39, 40 }, 2 },
        { { 22, 26 }, 2, { 37, 40, 41 }, 3 },
    };
    for (const auto & row : s_table) {
        bool listed = false;
        for (unsigned i = 0; i < row.listCount; ++i)
            listed |= row.lists[i] == listType;
        if (!listed)
            continue;
        for (unsigned i = 0; i < row.acceptedCount; ++i)
            if (row.accepted[i] == unlockType)
                return true;
    }
    return false;
}

bool PvpItemItemOffered (const ConstItemPvp & row, uint32_t slotKind, const PvpItemListFacts & facts) {
    // A hero keeps its worn armour: its armour pages offer upgrades only.
    if (facts.hero && facts.page >= PVP_ITEM_WEAPON_PAGES)
        return false;
    // The campaign is tested against 32 before the shift, since shifting a 32-bit value by 32 or
    // more is undefined.
    return row.fileId && row.campaign < 32 && (facts.pvpCampaignMask & (1u << row.campaign))
        && (row.itemFlags & facts.filterMask)
        && (row.profession == ITEM_PROFESSION_ANY || row.profession == facts.profession)
        && slotKind == facts.equipSlot && PvpItemTypeIsOnPage(row.itemType, facts.page);
}

bool PvpItemUnlockOffered (const ConstItemUnlock & row, const PvpItemListFacts & facts) {
    return row.fileId && row.campaign < 32 && (facts.pvpCampaignMask & (1u << row.campaign))
        && !(row.listFlags & CONST_ITEM_UNLOCK_HIDDEN) && (row.itemFlags & facts.filterMask)
        && (row.profession == ITEM_PROFESSION_ANY || row.profession == facts.profession)
        && PvpItemUnlockTypeAccepted(facts.itemType, row.itemType);
}

// Index 0 goes first, then entries that are not late, then late ones, each by index. Indices 0, 7
// and a late 3 come out as 0, 7, 3. Two zero indices answer false both ways, as a strict order
// must.
bool PvpItemItemBefore (const PvpItemEntryKey & a, const PvpItemEntryKey & b) {
    if (!a.index || !b.index)
        return !a.index && b.index;
    if (a.late != b.late)
        return !a.late;
    return a.index < b.index;
}

bool PvpItemUnlockBefore (const PvpItemEntryKey & a, const PvpItemEntryKey & b) {
    // The late mark is ignored for index 0, so "no upgrade" stays among the entries that are not
    // late and is placed by its sort value.
    const bool lateA = a.index && a.late, lateB = b.index && b.late;
    if (lateA != lateB)
        return !lateA;
    if (a.sortValue != b.sortValue)
        return a.sortValue < b.sortValue;
    // Equal keys: "no upgrade" first, then by id, so the order never depends on the sort.
    return a.index < b.index;
}

// Fills the request whatever step it returns, so the caller has it at hand after a question too.
// Upgrades are packed without gaps: { 0, 8, 9 } gives unlocks 8, 9 and unlockCount 2.
PvpItemCreateStep PvpItemCreatePlan (uint32_t page, bool equip, bool confirmed, const PvpItemWorn & worn,
                      uint32_t pvpItemIndex, const uint32_t upgrades[3], PvpItemCreateRequest * request) {
    ASSERT(request && upgrades);
    *request = {};
    for (unsigned i = 0; i < 3; ++i)
        if (upgrades[i])
            request->unlocks[request->unlockCount++] = upgrades[i];
    if (!equip) {
        // Into the inventory: nothing worn is touched, no question.
        request->equipSlot = PVP_ITEM_NOT_WORN;
        request->value = VALUE_INVENTORY;
        return PVP_ITEM_CREATE_SEND;
    }
    request->equipSlot = PvpItemPageSlot(page);
    request->value = 0;
    // A confirmed call ends here, ahead of both the question and the refusal below.
    if (confirmed || !worn.item)
        return PVP_ITEM_CREATE_SEND;
    if (!(worn.flags & ITEM_FLAG_PVP))
        return PVP_ITEM_CREATE_ASK;
    if ((worn.flags & FLAG_KEEPS_PLACE) && pvpItemIndex)
        return PVP_ITEM_CREATE_REFUSE;
    return PVP_ITEM_CREATE_SEND;
}
