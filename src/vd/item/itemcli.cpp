// The item client, least form.
#include "vd/item/itemcli.h"
#include <map>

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

void ItemCliStandInSet (uint32_t itemId, const ItemCliData & data, uint32_t quantity) {
    if (itemId)
        s_items[itemId] = { data, quantity };
}

void ItemCliStandInReset () {
    s_items.clear();
}
