// The crafting page's element cache over 4000 material stacks of 41 elements (1275 of
// them in the five carried bags): adding every stack, updating the carried ones after
// their quantities changed, enumerating every element's stacks smallest first and
// removing every stack, against a std::multimap of quantity to item per element doing
// the same with the same item client queries, measured in the same run.
#include <cstdio>
#include <map>
#include <vector>
#include "base/rtl/err.h"
#include "vd/ui/game/vendor/vendor.h"
#include "vd/ui/game/vendor/vnlocal.h"
#include "../tests/vd/item/itemfeed.h"
#include "benchtime.h"

namespace {

const uint32_t STACKS = 4000, FIRST_ITEM = 1000, BAGS = 5, BAG_ROOM = 255, FIRST_BAG = 11;
const uint32_t ELEMENT_MODIFIER = 592;
const unsigned ROUNDS = 20;

uint32_t Quantity (uint32_t i, unsigned round) {
    return 1 + (i * 37 + round * 11) % 250;
}

void MakeInventory () {
    itemfeed::Inventory(itemfeed::INVENTORY);
    itemfeed::Bag(itemfeed::INVENTORY, ITEM_BAG_TYPE_EQUIP, 0, itemfeed::EQUIP_BAG, ITEM_EQUIP_SLOTS);
    for (uint32_t b = 0; b < BAGS; ++b) {
        itemfeed::Summary bag;
        bag.type = ITEM_TYPE_BAG;
        itemfeed::DescribeDetail(900 + b, bag);
        itemfeed::Bag(itemfeed::INVENTORY, ITEM_BAG_TYPE_BASIC, b, FIRST_BAG + b, BAG_ROOM, 900 + b);
    }
    itemfeed::Summary material;
    material.type = VN_ITEM_TYPE_MATERIAL;
    for (uint32_t i = 0; i < STACKS; ++i) {
        const uint32_t element = i % ITEM_ELEMENTS;
        itemfeed::DescribeDetail(FIRST_ITEM + i, material, Quantity(i, 0), L"", { ELEMENT_MODIFIER << 20 | element << 8 });
        if (i < BAGS * BAG_ROOM)
            itemfeed::Place(itemfeed::INVENTORY, FIRST_ITEM + i, FIRST_BAG + i / BAG_ROOM, i % BAG_ROOM);
    }
}

// The carried stacks' new quantities, as the server's 316 sets them (not timed).
void Requantify (unsigned round) {
    for (uint32_t i = 0; i < BAGS * BAG_ROOM; ++i)
        itemfeed::Words({ 316, FIRST_ITEM + i, Quantity(i, round) });
}

struct Phases {
    double add = 0, update = 0, enumerate = 0, remove = 0;
};

typedef std::multimap<uint32_t, uint32_t> Chain;     // quantity -> item

// The reference: one multimap per element and the item's element and recorded quantity
// beside it, so that an update and a removal find the node as the cache does.
struct Reference {
    Chain chains[ITEM_ELEMENTS];
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> where;     // item -> element, quantity
    void Add (uint32_t item) {
        const ItemData * data = ItemCliGetData(item);
        if (!data || data->type != VN_ITEM_TYPE_MATERIAL || where.count(item))
            return;
        const uint32_t element = ItemCliGetElement(item), quantity = ItemCliGetQuantity(item);
        chains[element].emplace(quantity, item);
        where[item] = { element, quantity };
    }
    void Erase (std::map<uint32_t, std::pair<uint32_t, uint32_t>>::iterator at) {
        Chain & chain = chains[at->second.first];
        auto range = chain.equal_range(at->second.second);
        for (auto node = range.first; node != range.second; ++node)
            if (node->second == at->first) {
                chain.erase(node);
                break;
            }
    }
    void Update (uint32_t item) {
        if (!ItemCliValidate(item) || ItemCliGetBagSlot(item) >= ITEM_BAG_SLOTS)
            return;
        auto at = where.find(item);
        const uint32_t quantity = ItemCliGetQuantity(item);
        if (at == where.end() || at->second.second == quantity)
            return;
        Erase(at);
        at->second.second = quantity;
        chains[at->second.first].emplace(quantity, item);
    }
    void Remove (uint32_t item) {
        auto at = where.find(item);
        if (at == where.end())
            return;
        Erase(at);
        where.erase(at);
    }
};

} // namespace

int main () {
    MakeInventory();
    Phases cache, reference;
    uint64_t sink = 0;
    for (unsigned round = 1; round <= ROUNDS; ++round) {
        Requantify(round * 2);
        // Creation takes the carried stacks itself: the rest are added one by one.
        double start = BenchSeconds();
        VnElementCacheCreate();
        for (uint32_t i = BAGS * BAG_ROOM; i < STACKS; ++i)
            VnElementCacheAdd(FIRST_ITEM + i);
        cache.add += BenchSeconds() - start;
        Reference * ref = new Reference;
        start = BenchSeconds();
        for (uint32_t i = 0; i < STACKS; ++i)
            ref->Add(FIRST_ITEM + i);
        reference.add += BenchSeconds() - start;

        Requantify(round * 2 + 1);
        start = BenchSeconds();
        for (uint32_t i = 0; i < STACKS; ++i)
            VnElementCacheUpdate(FIRST_ITEM + i);
        cache.update += BenchSeconds() - start;
        start = BenchSeconds();
        for (uint32_t i = 0; i < STACKS; ++i)
            ref->Update(FIRST_ITEM + i);
        reference.update += BenchSeconds() - start;

        start = BenchSeconds();
        for (uint32_t element = 0; element < ITEM_ELEMENTS; ++element) {
            uint32_t cursor = 0;
            while (const uint32_t item = VnElementCacheEnum(element, &cursor))
                sink += item;
        }
        cache.enumerate += BenchSeconds() - start;
        start = BenchSeconds();
        for (uint32_t element = 0; element < ITEM_ELEMENTS; ++element)
            for (const auto & node : ref->chains[element])
                sink += node.second;
        reference.enumerate += BenchSeconds() - start;

        start = BenchSeconds();
        for (uint32_t i = 0; i < STACKS; ++i)
            VnElementCacheRemove(FIRST_ITEM + i);
        VnElementCacheDestroy();
        cache.remove += BenchSeconds() - start;
        start = BenchSeconds();
        for (uint32_t i = 0; i < STACKS; ++i)
            ref->Remove(FIRST_ITEM + i);
        reference.remove += BenchSeconds() - start;
        delete ref;
    }
    const double us = 1e6 / ROUNDS;
    printf("element cache, %u stacks of %u elements (%u carried), us a pass (mean of %u):\n", STACKS, ITEM_ELEMENTS,
           BAGS * BAG_ROOM, ROUNDS);
    printf("  %-10s %10s %12s\n", "", "cache", "multimaps");
    printf("  %-10s %10.0f %12.0f\n", "add", cache.add * us, reference.add * us);
    printf("  %-10s %10.0f %12.0f\n", "update", cache.update * us, reference.update * us);
    printf("  %-10s %10.0f %12.0f\n", "enumerate", cache.enumerate * us, reference.enumerate * us);
    printf("  %-10s %10.0f %12.0f\n", "remove", cache.remove * us, reference.remove * us);
    printf("(checksum %llu)\n", (unsigned long long)sink);
    ItemCliReset();
    return 0;
}
