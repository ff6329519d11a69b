// Rebuilding the cached texts (name, unit name, description) of a 200-item inventory, as
// the item client does when a map's items arrive, against as many plain TextEncode calls
// and against one 60 Hz frame (16.7 ms).
#include <cstdio>
#include <random>
#include <vector>
#include "base/rtl/err.h"
#include "engine/text/text.h"
#include "vd/item/itemlocal.h"
#include "benchtime.h"

namespace {

const unsigned ITEMS = 200;
const double   FRAME_MS = 1000.0 / 60.0;

uint32_t Code (uint32_t id, uint32_t d, uint32_t b) {
    return id << 20 | (d & 0x3FF) << 8 | (b & 0xFF);
}

// Weapons, armour, upgrades and stacks with the words such items carry: name parts,
// requirements, damage, modifiers with conditions, skill and tiered lines.
void MakeInventory () {
    static const uint32_t s_types[] = { 2, 4, 7, 8, 11, 13, 19, 20, 24, 26 };
    std::mt19937 rng(11);
    for (uint32_t id = 1; id <= ITEMS; ++id) {
        ItemDescribeArgs args = {};
        args.itemId = id;
        args.fileWord = 100 + id;
        args.type = s_types[rng() % ARRSIZE(s_types)];
        args.flags = (rng() % 3 ? 0 : 0x20000) | 0x1;
        args.unitValue = 10 + rng() % 500;
        ItemDescribe(args);
        const uint32_t words[] = {
            7u << 20 | (rng() % 549) << 1,
            Code(587, rng() % 14, 0) | 0x80000,
            Code(633, rng() % 45, 5 + rng() % 9),
            Code(634, 9 + rng() % 20, 3 + rng() % 5) | 0x80000,
            Code(3, 0, 0),
            Code(529, rng() % 14, 10 + rng() % 10) | 0x80000,
            7u << 20 | (rng() % 549) << 1 | 1,
            Code(542, rng() % 51, 1 + rng() % 3) | 0x80000,
            Code(620, 5, 3) | 0x80000,
            Code(555, 0, rng() % 20),
        };
        const wchar_t * name = TextFromId(30000 + id);
        ItemSetDetail(ItemFind(id), 0, 1 + rng() % 250, name, ARRSIZE(words), words);
    }
}

} // namespace

int main () {
    MakeInventory();
    std::vector<ItemClient::CItem *> items;
    for (uint32_t id = 1; id <= ITEMS; ++id)
        items.push_back(ItemFind(id));
    ItemNameTexts texts;
    const double rebuild = BenchTime([&] {
        for (ItemClient::CItem * item : items)
            ItemNameBuild(item, &texts);
        TextRecycleBuffers();
    });
    unsigned sink = 0;
    const double encode = BenchTime([&] {
        for (unsigned i = 0; i < ITEMS; ++i)
            sink += TextEncode(2436, 10, TextFromId(2372), 1, i, 0)[0];
        TextRecycleBuffers();
    });
    printf("item names: %u items' cached texts rebuilt in %.3f ms (%.1f us an item)\n", ITEMS, rebuild * 1e3,
           rebuild * 1e6 / ITEMS);
    printf("reference: %u plain TextEncode calls in %.3f ms; the rebuild costs %.0f of them\n", ITEMS,
           encode * 1e3, rebuild / encode * ITEMS);
    printf("share of a 60 Hz frame (%.1f ms): %.1f%% (checksum %u)\n", FRAME_MS, rebuild * 1e3 / FRAME_MS * 100.0,
           sink);
    ItemCliReset();
    return 0;
}
