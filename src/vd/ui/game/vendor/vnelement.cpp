// The element cache: the player's crafting materials per element (see vendor.h).
//
// Nodes live in one array and chain by index (0 is no node); freed indexes are reused
// before the array grows, so a page open for a long time does not grow with every
// pick-up. Each element's chain is kept in ascending recorded quantity, equal quantities
// in arrival order, and its total is the sum of the chain's recorded quantities.
#include "vd/ui/game/vendor/vnlocal.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vd/const/constitem.h"
#include "vd/item/itemcli.h"

namespace {

const unsigned NODES_FIRST   = 18;
const unsigned NODES_GROWTH  = 21;
const unsigned FREE_GROWTH   = 64;

struct Node {
    uint32_t itemId;
    uint32_t quantity;      // as recorded when inserted
    uint32_t next;
};

struct ElementChain {
    uint32_t total;
    uint32_t first;
};

struct ElementTable {
    ElementChain     chains[ITEM_ELEMENTS];
    TArray<Node>     nodes;
    TArray<uint32_t> freeNodes;
};

ElementTable * s_elementTable;
unsigned       s_elementUsers;     // the crafting pages that created it

ElementTable & Table () {
    ASSERT(s_elementTable);
    return *s_elementTable;
}

// The element of a material the cache may hold, or ITEM_ELEMENTS for none. A material
// without an element stays out.
uint32_t MaterialElement (uint32_t itemId) {
    if (!VnItemKnown(itemId))
        return ITEM_ELEMENTS;
    const ItemData * data = ItemCliGetData(itemId);
    if (!data || data->type != VN_ITEM_TYPE_MATERIAL)
        return ITEM_ELEMENTS;
    return ItemCliGetElement(itemId);
}

// The node of the item in the element's chain and its predecessor (0 for none).
uint32_t Find (uint32_t element, uint32_t itemId, uint32_t * prev) {
    ElementTable & table = Table();
    *prev = 0;
    for (uint32_t index = table.chains[element].first; index; index = table.nodes[index].next) {
        if (table.nodes[index].itemId == itemId)
            return index;
        *prev = index;
    }
    return 0;
}

void Insert (uint32_t element, uint32_t itemId) {
    ElementTable & table = Table();
    uint32_t index;
    if (table.freeNodes.Count()) {
        index = table.freeNodes.Last();
        table.freeNodes.Pop();
    }
    else {
        index = table.nodes.Count();
        table.nodes.Add(Node{});
    }
    const uint32_t quantity = ItemCliGetQuantity(itemId);
    ElementChain & chain = table.chains[element];
    uint32_t prev = 0, at = chain.first;
    while (at && table.nodes[at].quantity <= quantity) {
        prev = at;
        at = table.nodes[at].next;
    }
    table.nodes[index] = { itemId, quantity, at };
    if (prev)
        table.nodes[prev].next = index;
    else
        chain.first = index;
    chain.total += quantity;
}

void Unlink (uint32_t element, uint32_t index, uint32_t prev) {
    ElementTable & table = Table();
    ElementChain & chain = table.chains[element];
    if (prev)
        table.nodes[prev].next = table.nodes[index].next;
    else
        chain.first = table.nodes[index].next;
    chain.total -= table.nodes[index].quantity;
    table.nodes[index] = {};
    table.freeNodes.Add(index);
}

} // namespace

void VnElementCacheCreate () {
    // The server may open crafting twice in one window: the second page shares the
    // table, which lives until the last of them is gone.
    if (s_elementTable) {
        LogMsg(1, "Element cache: a second crafting page shares the cache");
        ++s_elementUsers;
        return;
    }
    s_elementUsers = 1;
    s_elementTable = new ElementTable{};
    s_elementTable->nodes.SetGrowth(NODES_GROWTH);
    s_elementTable->nodes.SetCountGrow(NODES_FIRST, 0);
    s_elementTable->nodes.Add(Node{});      // index 0 stands for no node
    s_elementTable->freeNodes.SetGrowth(FREE_GROWTH);
    TArray<uint32_t> items;
    VnPlayerItems(&items);
    for (unsigned i = 0; i < items.Count(); ++i)
        VnElementCacheAdd(items[i]);
}

void VnElementCacheDestroy () {
    ASSERT(s_elementTable);
    if (--s_elementUsers)
        return;
    delete s_elementTable;
    s_elementTable = nullptr;
}

bool VnElementCacheExists () {
    return s_elementTable != nullptr;
}

uint32_t VnElementCacheGetTotal (uint32_t element) {
    ASSERT(element < ITEM_ELEMENTS);
    return Table().chains[element].total;
}

bool VnElementCacheAdd (uint32_t itemId) {
    Table();
    const uint32_t element = MaterialElement(itemId);
    if (element >= ITEM_ELEMENTS)
        return false;
    uint32_t prev;
    if (Find(element, itemId, &prev)) {
        // Told twice of one stack: it counts once.
        LogMsg(1, "Element cache: item %u already counted", itemId);
        return false;
    }
    Insert(element, itemId);
    return true;
}

bool VnElementCacheUpdate (uint32_t itemId) {
    Table();
    if (!ItemCliValidate(itemId) || ItemCliGetBagSlot(itemId) >= ITEM_BAG_SLOTS)
        return false;
    const uint32_t element = MaterialElement(itemId);
    if (element >= ITEM_ELEMENTS)
        return false;
    uint32_t prev;
    const uint32_t index = Find(element, itemId, &prev);
    if (!index || Table().nodes[index].quantity == ItemCliGetQuantity(itemId))
        return false;
    Unlink(element, index, prev);
    Insert(element, itemId);
    return true;
}

bool VnElementCacheRemove (uint32_t itemId) {
    Table();
    // A stack the item client still knows is in its element's chain; one already gone
    // from it may be in any chain.
    const uint32_t known = MaterialElement(itemId);
    if (known < ITEM_ELEMENTS) {
        uint32_t prev;
        if (const uint32_t index = Find(known, itemId, &prev)) {
            Unlink(known, index, prev);
            return true;
        }
    }
    for (uint32_t element = 0; element < ITEM_ELEMENTS; ++element) {
        uint32_t prev;
        if (const uint32_t index = Find(element, itemId, &prev)) {
            Unlink(element, index, prev);
            return true;
        }
    }
    return false;
}

uint32_t VnElementCacheEnum (uint32_t element, uint32_t * cursor) {
    ASSERT(element < ITEM_ELEMENTS && cursor);
    ElementTable & table = Table();
    if (*cursor == VN_ENUM_END)
        return 0;
    const uint32_t index = *cursor ? *cursor : table.chains[element].first;
    if (!index || index >= table.nodes.Count()) {
        *cursor = VN_ENUM_END;
        return 0;
    }
    const Node & node = table.nodes[index];
    *cursor = node.next ? node.next : VN_ENUM_END;
    return node.itemId;
}
