// The item client, least form.
#include "vd/item/itemcli.h"
#include <map>
#include "base/rtl/err.h"
#include "engine/text/text.h"
#include "vd/const/constitem.h"

namespace {

struct Item {
    ItemCliData data;
    uint32_t    quantity;
};
std::map<uint32_t, Item> s_items;

const Item * Find (uint32_t itemId) {
    const auto found = s_items.find(itemId);
    return found == s_items.end() ? nullptr : &found->second;
}

} // namespace

const ItemCliData * ItemCliGetData (uint32_t itemId) {
    const Item * item = Find(itemId);
    return item ? &item->data : nullptr;
}

uint32_t ItemCliGetQuantity (uint32_t itemId) {
    const Item * item = Find(itemId);
    return item ? item->quantity : 0;
}

bool ItemCliValidate (uint32_t itemId) {
    return Find(itemId) != nullptr;
}

void ItemCliGetPvpUnlockName (uint32_t unlock, uint32_t, unsigned wordCount, const uint32_t words[],
         TArray<wchar_t> * name, TArray<wchar_t> * description) {
    ASSERT(unlock < ITEM_PVP_UNLOCK_COUNT);
    ASSERT(words || !wordCount);
    ASSERT(name && description);
    description->Clear();
    TextEncodeToBuffer(name, TEXT_ID_NONE);
}

void ItemCliStandInSet (uint32_t itemId, const ItemCliData & data, uint32_t quantity) {
    if (itemId)
        s_items[itemId] = { data, quantity };
}

void ItemCliStandInReset () {
    s_items.clear();
}
