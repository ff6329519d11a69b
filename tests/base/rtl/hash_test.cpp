/*
 * Exercises an intrusive hash table whose nodes carry their own link, which the table finds, like
 * the key, through the member pointers given to Init. The caller passes the hash to Add, and it
 * has to come from the function the matching lookup uses, or the node may not be found. Nodes keep
 * their insertion order however often the slots double, and a random run compares order and
 * lookups with a plain list. The tests own the nodes, which unlink themselves when destroyed.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <deque>
#include <list>
#include <map>
#include <random>
#include <vector>
#include "base/rtl/hash.h"
#include "base/rtl/str.h"

namespace {

struct CIdNode {
    uint32_t          m_id;
    unsigned          m_tag;
    THashLink<CIdNode> m_hash;
    CIdNode (uint32_t id = 0, unsigned tag = 0) : m_id(id), m_tag(tag) {}
};

// A polymorphic node with its name in the word after the table of virtual operations.
struct CNamed {
    CNamed (const wchar_t name[]) : m_name(name) {}
    virtual ~CNamed () {}
    const wchar_t *   m_name;
    THashLink<CNamed> m_hash;
};

struct CWide {
    uint64_t         m_key;
    THashLink<CWide> m_hash;
};

// Walks the table's own list, so the result shows insertion order and not slot order.
std::vector<uint32_t> Ids (const THash<CIdNode> & table) {
    std::vector<uint32_t> ids;
    for (CIdNode * n = table.Head(); n; n = table.Next(n))
        ids.push_back(n->m_id);
    return ids;
}

} // namespace

TEST(THash, GrowsWhenASlotHoldsFourAndStopsAtTheCap) {
    THash<CIdNode> table;
    table.Init(&CIdNode::m_hash, &CIdNode::m_id);
    EXPECT_EQ(8u, table.SlotCount());
    // Direct hashes: keys that are multiples of 4096 all land in slot 0.
    std::deque<CIdNode> nodes;
    // Each add to a slot that already holds four doubles the slots once. As these keys never leave
    // slot 0, every node from the fifth on doubles them: 5 nodes give 16, 6 give 32, 11 give 1024,
    // where the cap stops it.
    std::vector<uint32_t> order;
    const struct { unsigned nodes, slots; } steps[] = {
        { 4, 8 }, { 5, 16 }, { 6, 32 }, { 10, 512 }, { 11, 1024 }, { 12, 1024 }, { 300, 1024 },
    };
    for (auto step : steps) {
        while (nodes.size() < step.nodes) {
            uint32_t id = (uint32_t)nodes.size() * 4096;
            // A deque does not move its elements when it grows at the end, so the linked nodes
            // keep their addresses. A vector could move them.
            nodes.emplace_back(id, 0);
            table.Add(&nodes.back(), id);
            order.push_back(id);
        }
        EXPECT_EQ(step.slots, table.SlotCount()) << step.nodes << " nodes";
    }
    // Growth keeps insertion order and every node findable.
    EXPECT_EQ(order, Ids(table));
    for (CIdNode & n : nodes)
        ASSERT_EQ(&n, table.FindU32Direct(n.m_id));

    // Spread keys: the fifth node in a slot of 4 doubles the slots.
    THash<CIdNode> small;
    small.Init(&CIdNode::m_hash, &CIdNode::m_id);
    // All five leave 3 when divided by 8. The extra node with key 4 sits in another slot, so five
    // nodes in total still fit in 8 slots; it is the fifth in one slot that counts.
    CIdNode sameSlot[5] = { CIdNode(3), CIdNode(11), CIdNode(19), CIdNode(27), CIdNode(35) };
    CIdNode other(4);
    small.Add(&other, 4);
    for (unsigned i = 0; i < 4; ++i)
        small.Add(&sameSlot[i], sameSlot[i].m_id);
    EXPECT_EQ(8u, small.SlotCount());
    small.Add(&sameSlot[4], 35);
    EXPECT_EQ(16u, small.SlotCount());

    // An owner's lower cap holds.
    THash<CIdNode> capped;
    capped.Init(&CIdNode::m_hash, &CIdNode::m_id);
    // 100 nodes in one slot would otherwise drive the table to 1024 slots.
    capped.SetMaxSlotCount(32);
    std::deque<CIdNode> more;
    for (uint32_t i = 0; i < 100; ++i) {
        more.emplace_back(i * 4096, 0);
        capped.Add(&more.back(), i * 4096);
    }
    EXPECT_EQ(32u, capped.SlotCount());
}

TEST(THash, DuplicatesRemovalAndClear) {
    THash<CIdNode> table;
    table.Init(&CIdNode::m_hash, &CIdNode::m_id);
    CIdNode first(77, 1), second(77, 2), third(5, 3);
    table.Add(&first, HashU32(77));
    table.Add(&third, HashU32(5));
    // Added last although it equals the first key, so that the lookups show both the order among
    // equals and the second node taking over once the first is removed.
    table.Add(&second, HashU32(77));
    EXPECT_EQ(&first, table.FindU32(77));      // the earliest of equal keys
    EXPECT_EQ(nullptr, table.FindU32(78));
    table.Remove(&first);
    EXPECT_FALSE(first.m_hash.IsLinked());
    EXPECT_EQ(&second, table.FindU32(77));
    {
        CIdNode temp(9, 4);
        table.Add(&temp, HashU32(9));
        EXPECT_EQ(&temp, table.FindU32(9));
    }
    EXPECT_EQ(nullptr, table.FindU32(9));      // a destroyed node leaves the table
    EXPECT_EQ((std::vector<uint32_t>{ 5, 77 }), Ids(table));

    table.Clear();
    EXPECT_EQ(nullptr, table.Head());
    EXPECT_FALSE(second.m_hash.IsLinked());
    EXPECT_FALSE(third.m_hash.IsLinked());
    // Clear drops the slots but keeps the offsets from Init, so the next Add works without another
    // Init. A table that never had one ends the process instead.
    EXPECT_EQ(0u, table.SlotCount());
    // A cleared table takes nodes again.
    table.Add(&third, HashU32(5));
    EXPECT_EQ(&third, table.FindU32(5));
}

TEST(THash, NamesAndWideKeys) {
    THash<CNamed> names;
    names.Init(&CNamed::m_hash, &CNamed::m_name);
    CNamed a(L"Settings"), b(L"\u00C4rger"), c(L"keys");
    // StrHashI has to fold case just as FindStrI does, or a name in other letters would be looked
    // up in the wrong slot.
    for (CNamed * n : { &a, &b, &c })
        names.Add(n, StrHashI(n->m_name));
    EXPECT_EQ(&a, names.FindStrI(L"sETTINGS"));
    EXPECT_EQ(&c, names.FindStrI(L"KEYS"));
    EXPECT_EQ(&b, names.FindStrI(L"\u00C4RGER"));
    EXPECT_EQ(nullptr, names.FindStrI(L"\u00E4rger"));   // only ASCII letters fold
    EXPECT_EQ(nullptr, names.FindStrI(L"Setting"));

    THash<CWide> wide;
    wide.Init(&CWide::m_hash, &CWide::m_key);
    // All three keys have 1 in the low word, so a comparison that dropped the high word would mix
    // them up.
    CWide w[3] = { { 0x100000001ull, {} }, { 0x200000001ull, {} }, { 1, {} } };
    for (CWide & n : w)
        wide.Add(&n, HashU64(n.m_key));
    for (CWide & n : w)
        EXPECT_EQ(&n, wide.FindU64(n.m_key));
    EXPECT_EQ(nullptr, wide.FindU64(0x300000001ull));
}

TEST(THash, RandomStepsAgainstReference) {
    // The fixed seed repeats the same steps in each run, so a failing step number can be reached
    // again.
    std::mt19937 rng(4242);
    const unsigned NODES = 3000;
    std::deque<CIdNode> nodes;
    for (unsigned i = 0; i < NODES; ++i)
        nodes.emplace_back(0, i);
    THash<CIdNode> table;
    table.Init(&CIdNode::m_hash, &CIdNode::m_id);
    std::list<CIdNode *> order;                // insertion order of the nodes in the table
    for (unsigned step = 0; step < 30000; ++step) {
        CIdNode * node = &nodes[rng() % NODES];
        if (node->m_hash.IsLinked()) {
            table.Remove(node);
            order.remove(node);
        }
        else {
            // The key changes only while the node is out of the table, since a linked node stays
            // filed under its old hash.
            node->m_id = rng() % 5000;         // some duplicates
            table.Add(node, HashU32(node->m_id));
            order.push_back(node);
        }
        uint32_t probe = rng() % 5000;
        CIdNode * expect = nullptr;
        // The list is in insertion order, so the first match is the earliest of equal keys, the
        // one that FindU32 must return.
        for (CIdNode * n : order) {
            if (n->m_id == probe) {
                expect = n;
                break;
            }
        }
        ASSERT_EQ(expect, table.FindU32(probe)) << "probe " << probe << " step " << step;
        // The lookup is compared at each step, but the full order just 30 times, as each
        // comparison walks all nodes.
        if (step % 1000 == 0) {
            std::vector<uint32_t> ids;
            for (CIdNode * n : order)
                ids.push_back(n->m_id);
            ASSERT_EQ(ids, Ids(table)) << "step " << step;
        }
    }
    EXPECT_EQ(1024u, table.SlotCount());
}

TEST(HashU32, SpreadsSequentialKeys) {
    // Sequential ids over 1024 slots: no slot far above the mean of 64.
    std::vector<unsigned> slots(1024);
    for (uint32_t key = 0; key < 65536; ++key)
        ++slots[HashU32(key) & 1023];
    // The mean is 65536 / 1024 = 64, so no slot may reach twice that or fall to a quarter of it.
    EXPECT_LT(*std::max_element(slots.begin(), slots.end()), 128u);
    EXPECT_GT(*std::min_element(slots.begin(), slots.end()), 16u);
    std::vector<unsigned> wide(1024);
    // The low word is 0 for all these keys. A hash that ignored the high word would put all 65536
    // into one slot.
    for (uint64_t key = 0; key < 65536; ++key)
        ++wide[HashU64(key << 32) & 1023];     // differences only in the high word
    EXPECT_LT(*std::max_element(wide.begin(), wide.end()), 128u);
    // The two hashes differ even for the same small number, so nodes with 64-bit keys must be
    // added with HashU64.
    EXPECT_NE(HashU32(1), HashU64(1));
}

TEST(THashDeathTest, Misuse) {
    // The slot count must be a power of two: 12 & 11 is 8, not 0.
    EXPECT_EXIT({
        THash<CIdNode> table;
        table.Init(&CIdNode::m_hash, &CIdNode::m_id);
        table.SetSlotCount(12);
    }, ::testing::ExitedWithCode(1), "!\\(count & \\(count - 1\\)\\)");
    // 1 passes the power-of-two test, as 1 & 0 is 0, so the lower limit needs its own check.
    EXPECT_EXIT({
        THash<CIdNode> table;
        table.Init(&CIdNode::m_hash, &CIdNode::m_id);
        table.SetSlotCount(1);
    }, ::testing::ExitedWithCode(1), "count >= 2");
    // Init is allowed only while the table has no slots.
    EXPECT_EXIT({
        THash<CIdNode> table;
        table.Init(&CIdNode::m_hash, &CIdNode::m_id);
        table.Init(&CIdNode::m_hash, &CIdNode::m_id);
    }, ::testing::ExitedWithCode(1), "!m_slotListArray.Count");
    // Without Init there are no slots, so even index 0 is out of range.
    EXPECT_EXIT({
        THash<CIdNode> table;
        table.FindU32(1);
    }, ::testing::ExitedWithCode(1), "index < m_count");
    EXPECT_EXIT({
        THash<CIdNode> table;
        table.Init(&CIdNode::m_hash, &CIdNode::m_id);
        table.Add(nullptr, 0);
    }, ::testing::ExitedWithCode(1), "node != existingNode");
    // Until Init sets the link offset, the table cannot find the link inside a node.
    EXPECT_EXIT({
        THash<CIdNode> table;
        CIdNode node(1);
        table.Add(&node, 0);
    }, ::testing::ExitedWithCode(1), "m_linkOffset != LINK_OFFSET_UNINIT");
}
