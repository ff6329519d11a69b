// The item client's context (slot 16), its item table and the item records' life:
// create, clear, destroy, describe and detail.
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "vd/item/itemlocal.h"

using ItemClient::CItem;

namespace {

// Creates, refills and frees item records in a table indexed by item id, one table per property
// context. ItemDescribe makes a record, or empties an existing one for reuse; ItemSetDetail then
// stores the code words and name data from which RebuildTexts makes the cached strings. Later
// quantity changes rebuild those strings, and so do price changes once there is a detail. Single
// removal, reset and the end of a context all free records through DestroyItem, so that the
// assignment and the bags let go of the item first.
ItemPostTrace s_postTrace;

void * ContextCreateProc () {
    return ItemCliContextCreate();
}

void ContextDestroyProc (void * value) {
    ItemCliContextDestroy((ItemCliContext *)value);
}

struct ContextRegistration {
    ContextRegistration () {
        PropRegisterCreateProc(PROP_SLOT_ITEM, ContextCreateProc);
        PropRegisterDestroyProc(PROP_SLOT_ITEM, ContextDestroyProc);
    }
} s_registration;

void FreeString (wchar_t ** text) {
    MemFree(*text);
    *text = nullptr;
}

wchar_t * CopyString (const wchar_t text[]) {
    const unsigned chars = StrLen(text) + 1;
    wchar_t * copy = (wchar_t *)MEMALLOC(chars * sizeof(wchar_t), 0);
    memcpy(copy, text, chars * sizeof(wchar_t));
    return copy;
}

// The cached texts: the name with the quantity, the name of one unit and the description.
void RebuildTexts (CItem * item, bool unitName) {
    ItemNameTexts texts;
    ItemNameBuild(item, &texts);
    FreeString(&item->m_name);
    item->m_name = texts.name.Count() ? CopyString(texts.name.Ptr()) : nullptr;
    if (unitName) {
        FreeString(&item->m_unitName);
        item->m_unitName = texts.unitName.Count() ? CopyString(texts.unitName.Ptr()) : nullptr;
    }
    FreeString(&item->m_description);
    // The count includes the terminator, so 1 means an empty description, and the pointer stays
    // null as FreeString left it.
    if (texts.description.Count() > 1)
        item->m_description = CopyString(texts.description.Ptr());
}

// Leaves the id, the agent, the bag links and m_data alone. Freed pointers are nulled, so a
// cleared record can be cleared again or refilled.
void ClearItem (CItem * item) {
    MemFree(item->m_codeWords);
    item->m_codeWords = nullptr;
    item->m_codeCount = 0;
    FreeString(&item->m_customName);
    FreeString(&item->m_description);
    FreeString(&item->m_nameData);
    FreeString(&item->m_name);
    FreeString(&item->m_unitName);
    item->m_state &= ~ITEM_FLAG_INTERNAL_DETAIL;
    item->m_price = 0;
}

CItem * CreateItem (ItemCliContext * context, uint32_t itemId) {
    ASSERT(itemId && itemId < ITEM_ID_LIMIT);
    // The table grows just far enough: with 64 entries, id 70 sets the count to 71 and nulls
    // entries 64 to 70, so ItemFind cannot return an unset pointer.
    if (context->m_itemArray.Count() <= itemId) {
        const unsigned old = context->m_itemArray.Count();
        context->m_itemArray.SetCount(itemId + 1);
        for (unsigned i = old; i <= itemId; ++i)
            context->m_itemArray[i] = nullptr;
    }
    CItem * item = (CItem *)context->m_itemPool.Alloc(sizeof(CItem), "ItemClient::CItem");
    memset(item, 0, sizeof(*item));
    // Zero is a real formula index (formulaPlusOne 1 gives it), so a zeroed record has to be
    // marked as having none.
    item->m_formula = (uint16_t)ITEM_FORMULAS;
    item->m_profession = (uint8_t)ITEM_PROFESSION_ANY;
    item->m_itemId = itemId;
    context->m_itemArray[itemId] = item;
    return item;
}

// Every pointer to the item goes before the record does.
void DestroyItem (ItemCliContext * context, CItem * item) {
    ItemEndAssignment(item);
    ItemBagForgetItem(item);
    ClearItem(item);
    ASSERT(context->m_itemArray[item->m_itemId] == item);
    // This step needs m_itemId, so it comes before the test fill and the return to the pool.
    context->m_itemArray[item->m_itemId] = nullptr;
#if defined(VD_TEST_BUILD)
    memset(item, 0xDD, sizeof(*item));      // a test's consistency walk finds reads of it
#endif
    context->m_itemPool.Free(item);
}

void DestroyAllItems (ItemCliContext * context) {
    for (unsigned i = 0; i < context->m_itemArray.Count(); ++i) {
        if (CItem * item = context->m_itemArray[i])
            DestroyItem(context, item);
    }
}

} // namespace

//===========================================================================
// Context
//===========================================================================
ItemCliContext * ItemCliContextCreate () {
    // The constructor gives m_playerInventory and the market list pointers no value of their own;
    // they rely on the zeroed block.
    ItemCliContext * context = new (MEMALLOC(sizeof(ItemCliContext), MEM_ZERO)) ItemCliContext;
    context->m_inventoryTable.Init(&ItemClient::CInventory::m_hash, &ItemClient::CInventory::m_inventoryId);
    context->m_inventoryTable.SetSlotCount(HASH_SLOTS_INITIAL);
    ItemTimerInit(context);
    ItemFileInit(context);
    return context;
}

void ItemCliContextDestroy (ItemCliContext * context) {
    if (!context)
        return;
    ItemBagDestroyAll(context);
    // Items go before the timer table does, because DestroyItem ends the assignment of each one.
    DestroyAllItems(context);
    ItemFileDestroyAll(context);
    ItemTimerDestroyAll(context);
    ItemNameDestroy(context);
    context->~ItemCliContext();
    MemFree(context);
}

ItemCliContext * ItemCliGetContext () {
    ItemCliContext * context = (ItemCliContext *)PropGet(PROP_SLOT_ITEM);
    if (!context && PropIsDefault()) {
        // The process's default context fills its slots on first use; its clean-up at
        // exit calls the destroy procedure.
        context = ItemCliContextCreate();
        PropSet(PROP_SLOT_ITEM, context);
    }
    ASSERT(context);
    return context;
}

// Empties the context without replacing it: the item table keeps its length, with null entries,
// and pointers to the context itself stay good.
void ItemCliReset () {
    ItemCliContext * context = ItemCliGetContext();
    ItemBagReset();
    DestroyAllItems(context);
    ItemFileResetAll(context);
}

//===========================================================================
// Items
//===========================================================================
CItem * ItemFind (uint32_t itemId) {
    const ItemCliContext * context = ItemCliGetContext();
    // Entry 0 is never given an item, since CreateItem asserts a nonzero id, so id 0 yields null
    // without a test of its own.
    return itemId < context->m_itemArray.Count() ? context->m_itemArray[itemId] : nullptr;
}

CItem * ItemFindLogged (uint32_t itemId, const char what[]) {
    CItem * item = ItemFind(itemId);
    if (!item)
        LogMsg(2, "%s: unknown item %u", what, itemId);
    return item;
}

void ItemPost (uint32_t msg, unsigned count, const uint32_t words[]) {
    if (s_postTrace)
        s_postTrace(msg, count, words);
    FrameBroadcastMsg(msg, count ? const_cast<uint32_t *>(words) : nullptr, nullptr);
}

void ItemPostSetTrace (ItemPostTrace trace) {
    s_postTrace = trace;
}

void ItemNotifyChanged (CItem * item) {
    ItemAgentRefresh(item);
    ItemPost(UI_MSG_ITEM_UPDATED, 1, &item->m_itemId);
    ItemCompositeChanged(item);
}

// An existing record is refilled in place, so the bags and weapon sets that point at it stay
// right. Afterwards it has no detail until ItemSetDetail runs again.
bool ItemDescribe (const ItemDescribeArgs & args) {
    ItemCliContext * context = ItemCliGetContext();
    ASSERT(args.itemId && args.itemId < ITEM_ID_LIMIT && (args.fileWord & ~ITEM_FILE_WORD_FETCH));
    CItem * item = ItemFind(args.itemId);
    const bool existed = item != nullptr;
    uint32_t state = 0, price = 0;
    if (item) {
        ItemEndAssignment(item);
        // Both are saved before ClearItem, which zeroes the price.
        state = item->m_state;
        price = item->m_price;
        ClearItem(item);
    }
    else {
        item = CreateItem(context, args.itemId);
    }
    // A word of 0x80001234 asks for file 0x1234 to be fetched; the bit is stripped so that it
    // reaches neither m_data nor the file table.
    const uint32_t fileId = args.fileWord & ~ITEM_FILE_WORD_FETCH;
    item->m_data.fileId = fileId;
    item->m_data.type = (uint8_t)args.type;
    item->m_data.material = (uint8_t)args.material;
    item->m_data.dyeColors = (uint16_t)args.dyeColors;
    item->m_data.unitValue = args.unitValue;
    item->m_data.flags = args.flags;
    item->m_price = price;
    item->m_quantity = 1;
    item->m_formula = (uint16_t)ITEM_FORMULAS;
    item->m_formulaExtra = 0;
    item->m_profession = (uint8_t)ITEM_PROFESSION_ANY;
    // Only the inventory bit survives. The detail bit has to go, because the code words and texts
    // it vouches for were just freed.
    item->m_state = state & ITEM_FLAG_INTERNAL_INVENTORY;
    // The argument is one above the index: 1 gives formula 0 and 5 gives formula 4, while low 16
    // bits of 0 leave the item without one.
    if (args.formulaPlusOne & 0xFFFF) {
        item->m_formula = (uint16_t)((args.formulaPlusOne & 0xFFFF) - 1);
        item->m_formulaExtra = (uint8_t)args.formulaExtra;
    }
    if (!(state & ITEM_FLAG_INTERNAL_INVENTORY)) {
        // An item left in a detached bag: that bag's slot lets go of it too. A bag item
        // keeps the bag it provides.
        if (ItemClient::CBag * bag = item->m_holdingBag; bag && bag->GetItem(item->m_bagSlot) == item) {
            // GetItem has confirmed that the slot still holds this item; otherwise another item's
            // slot could be emptied and m_itemCount would run one short.
            bag->m_slots[item->m_bagSlot] = nullptr;
            --bag->m_itemCount;
        }
        item->m_holdingBag = nullptr;
        item->m_bagSlot = 0;
        item->m_weaponSetMask = 0;
    }
    if ((args.fileWord & ITEM_FILE_WORD_FETCH) && !(args.flags & ITEM_FLAG_COMPOSITE))
        ItemCliRegisterFiles(item->m_itemId, 1, &fileId);
    return existed;
}

void ItemDestroy (CItem * item) {
    DestroyItem(ItemCliGetContext(), item);
}

// Neither nameData nor codes may point into this item's own strings or words, because the old
// blocks are freed before the new ones are copied.
void ItemSetDetail (CItem * item, uint32_t definition, uint32_t quantity, const wchar_t nameData[],
         unsigned codeCount, const uint32_t codes[]) {
    ASSERT(codeCount <= ITEM_CODE_MAX);
    ASSERT(!codeCount || codes[codeCount - 1] != ITEM_CODE_TERMINATOR);
    item->m_definition = definition;
    item->m_quantity = (uint16_t)quantity;
    MemFree(item->m_codeWords);
    // Three codes take 4 words, with the terminator at index 3. With no codes the block is a
    // single terminator and codes is not read.
    item->m_codeCount = codeCount + 1;
    item->m_codeWords = (uint32_t *)MEMALLOC(item->m_codeCount * sizeof(uint32_t), 0);
    if (codeCount)
        memcpy(item->m_codeWords, codes, codeCount * sizeof(uint32_t));
    item->m_codeWords[codeCount] = ITEM_CODE_TERMINATOR;
    FreeString(&item->m_nameData);
    item->m_nameData = CopyString(nameData);
    RebuildTexts(item, true);
    item->m_state |= ITEM_FLAG_INTERNAL_DETAIL;
    if (item->m_data.type == ITEM_TYPE_BOOK)
        ItemFileRegisterBook(item);
}

void ItemSetQuantity (CItem * item, uint32_t quantity) {
    item->m_quantity = (uint16_t)quantity;
    RebuildTexts(item, false);
}

// Before the detail arrives there is no name data to build from; the price is only stored, and is
// in place when ItemSetDetail builds the texts.
void ItemSetPrice (CItem * item, uint32_t price) {
    item->m_price = price;
    if (item->IsDetailHigh())
        RebuildTexts(item, true);
}

void ItemSetCustomName (CItem * item, const wchar_t name[]) {
    FreeString(&item->m_customName);
    item->m_customName = CopyString(name);
}

// An item without detail has m_codeCount 0, so its null m_codeWords is not read. When nothing
// matches, *word is left untouched.
bool ItemFindModifier (const CItem * item, uint32_t modifier, uint32_t * word) {
    for (uint32_t i = 0; i < item->m_codeCount; ++i) {
        const uint32_t code = item->m_codeWords[i];
        if (code >= ITEM_CODE_TERMINATOR)
            break;
        if (ItemCodeGetId(code) == modifier) {
            *word = code;
            return true;
        }
    }
    return false;
}
