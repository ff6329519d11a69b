/*
 * Checks the B-tree against known shapes, a std::multiset given the same steps, and the tree's own
 * consistency check. Inserts and removals compare two items, while lookups use a separate function
 * that compares a bare key with an item. An iterator standing on an item blocks changes to the
 * tree until it is released or walked off the end, so the helpers that collect keys run to null
 * before the tree changes again.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <random>
#include <set>
#include <vector>
#include "base/rtl/btree.h"

namespace {

// Ordered by key only, so items with the same key but different tags are equal.
struct Item {
    uint32_t key;
    // Set from a running count where a test has to tell items apart; the order ignores it.
    uint32_t tag;
};

int CompareItems (const void * a, const void * b, void *) {
    uint32_t ka = ((const Item *)a)->key;
    uint32_t kb = ((const Item *)b)->key;
    // Comparing instead of subtracting keeps the sign right for unsigned keys, where 0 - 1 would
    // wrap to the largest value.
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}

// Find with a bare key; userData counts the calls.
int CompareKey (const void * key, const void * item, void * userData) {
    ++*(unsigned *)userData;
    uint32_t k = *(const uint32_t *)key;
    uint32_t ki = ((const Item *)item)->key;
    return k < ki ? -1 : k > ki ? 1 : 0;
}

std::vector<uint32_t> KeysForward (CBTree * tree) {
    std::vector<uint32_t> keys;
    CBTreeIter iter;
    for (Item * item = (Item *)iter.First(tree); item; item = (Item *)iter.Next())
        keys.push_back(item->key);
    return keys;
}

// Each key goes in at the front, so a backward walk yields the same ascending list as KeysForward
// and both can be compared with one expected list.
std::vector<uint32_t> KeysBackward (CBTree * tree) {
    std::vector<uint32_t> keys;
    CBTreeIter iter;
    for (Item * item = (Item *)iter.Last(tree); item; item = (Item *)iter.Prev())
        keys.insert(keys.begin(), item->key);
    return keys;
}

// The ASSERTs return from this helper only, so a caller that must stop has to test HasFatalFailure
// afterwards. The error is tested first, and the count is compared only for a tree found sound.
void ExpectSound (const CBTree & tree, size_t expectItems, unsigned step) {
    unsigned items;
    const char * error = tree.Check(&items);
    ASSERT_EQ(nullptr, error) << error << " at step " << step;
    ASSERT_EQ(expectItems, items) << "step " << step;
}

} // namespace

TEST(CBTree, SplitAtSeventeenItems) {
    CBTree tree;
    tree.Init(CompareItems, sizeof(Item));
    for (uint32_t i = 0; i < 17; ++i) {
        Item item = { i * 10, i };
        tree.Insert(&item);
        ExpectSound(tree, i + 1, i);
    }
    // Sound with 17 items means a root of one item over two nodes of 8.
    EXPECT_EQ(17u, KeysForward(&tree).size());
    unsigned calls = 0;
    uint32_t key = 80;
    // With keys 0 to 160 in tens, 80 is the ninth item with eight on each side, so it is the one
    // in the root.
    Item * found = (Item *)tree.Find(&key, CompareKey, &calls);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(8u, found->tag);
    EXPECT_GT(calls, 0u);
    // 85 falls between two stored keys, so the search has to go below the root and still report
    // nothing.
    key = 85;
    EXPECT_EQ(nullptr, tree.Find(&key, CompareKey, &calls));
}

TEST(CBTree, EqualItemsGoAfterTheirEquals) {
    CBTree tree;
    tree.Init(CompareItems, sizeof(Item));
    for (uint32_t tag = 0; tag < 200; ++tag) {
        Item item = { tag % 3, tag };          // three runs of equal keys
        tree.Insert(&item);
    }
    ExpectSound(tree, 200, 0);
    CBTreeIter iter;
    // Signed 64-bit values starting at -1 let tag 0 count as greater; as an unsigned number, -1
    // would be the largest value and the first comparison would fail.
    std::vector<int64_t> lastTag(3, -1);
    unsigned n = 0;
    for (Item * item = (Item *)iter.First(&tree); item; item = (Item *)iter.Next(), ++n) {
        EXPECT_GT((int64_t)item->tag, lastTag[item->key]) << "key " << item->key;
        lastTag[item->key] = item->tag;
    }
    EXPECT_EQ(200u, n);
    uint32_t key = 1;
    unsigned calls = 0;
    Item * found = (Item *)tree.Find(&key, CompareKey, &calls);
    ASSERT_NE(nullptr, found);
    // Whichever of the equal items Find returns is acceptable, so only the key is checked.
    EXPECT_EQ(1u, found->key);
}

TEST(CBTree, RandomStepsAgainstMultiset) {
    // The fixed seed makes a failure repeat at the same step number.
    std::mt19937 rng(20240601);
    CBTree tree;
    tree.Init(CompareItems, sizeof(Item));
    std::multiset<uint32_t> ref;
    uint32_t tag = 0;
    // Grow, churn and shrink to empty twice, so that splits, borrows and merges
    // happen at every level.
    const struct Phase { unsigned steps; unsigned insertPercent; } phases[] = {
        { 6000, 80 }, { 6000, 50 }, { 8000, 20 }, { 4000, 90 }, { 12000, 10 },
    };
    unsigned step = 0;
    for (const Phase & phase : phases) {
        for (unsigned i = 0; i < phase.steps; ++i, ++step) {
            // With only 2000 possible keys over 36000 steps, duplicates are frequent and the
            // equal-item paths are exercised too.
            uint32_t key = rng() % 2000;
            unsigned op = rng() % 100;
            if (op < phase.insertPercent) {
                Item item = { key, tag++ };
                tree.Insert(&item);
                ref.insert(key);
            }
            else {
                // Half the removals target a present key.
                if ((rng() & 1) && !ref.empty())
                    key = *std::next(ref.begin(), rng() % ref.size());
                Item item = { key, 0 };
                // The key may be absent, and then the tree must stay as it is, just as the
                // reference erases nothing.
                tree.Remove(&item);
                // Erasing through the iterator drops one copy, matching Remove. Erasing by key
                // would drop all the equal ones, and the two counts would part.
                auto it = ref.find(key);
                if (it != ref.end())
                    ref.erase(it);
            }
            uint32_t probe = rng() % 2000;
            unsigned calls = 0;
            Item * found = (Item *)tree.Find(&probe, CompareKey, &calls);
            ASSERT_EQ(ref.count(probe) != 0, found != nullptr) << "probe " << probe << " step " << step;
            if (found) {
                ASSERT_EQ(probe, found->key);
            }
            // Best fit: the smallest key not below the probe.
            Item * atLeast = (Item *)tree.FindAtLeast(&probe, CompareKey, &calls);
            // With stored keys 10 and 20, a probe of 15 must give 20 and a probe of 21 must give
            // null.
            auto bound = ref.lower_bound(probe);
            ASSERT_EQ(bound != ref.end(), atLeast != nullptr) << "probe " << probe << " step " << step;
            if (atLeast) {
                ASSERT_EQ(*bound, atLeast->key) << "probe " << probe << " step " << step;
            }
            ExpectSound(tree, ref.size(), step);
            if (HasFatalFailure())
                return;
            // Walking the whole tree both ways takes time in proportion to its size, so it is done
            // on one step in 250, while the lookups and the soundness check run on each step.
            if (step % 250 == 0) {
                std::vector<uint32_t> expect(ref.begin(), ref.end());
                ASSERT_EQ(expect, KeysForward(&tree)) << "step " << step;
                ASSERT_EQ(expect, KeysBackward(&tree)) << "step " << step;
            }
        }
    }
    // Empty the tree: every node is freed and the root becomes null.
    while (!ref.empty()) {
        Item item = { *ref.begin(), 0 };
        tree.Remove(&item);
        ref.erase(ref.begin());
        ExpectSound(tree, ref.size(), step);
        if (HasFatalFailure())
            return;
    }
    CBTreeIter iter;
    EXPECT_EQ(nullptr, iter.First(&tree));
}

TEST(CBTree, IteratorRegistration) {
    CBTree tree;
    tree.Init(CompareItems, sizeof(Item));
    Item item = { 5, 0 };
    tree.Remove(&item);                        // an empty tree: nothing happens

    CBTreeIter iter;
    EXPECT_EQ(nullptr, iter.Last(&tree));      // does not register
    tree.Insert(&item);                        // so the tree may change

    Item * last = (Item *)iter.Last(&tree);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(5u, last->key);
    // EXPECT_EXIT runs its statement in a child process, so neither call changes this tree. It
    // holds one item here and two after the Insert below, which is why Prev later succeeds exactly
    // once.
    EXPECT_EXIT(tree.Insert(&item), ::testing::ExitedWithCode(1), "!m_iterators");
    EXPECT_EXIT(tree.Remove(&item), ::testing::ExitedWithCode(1), "!m_iterators");
    iter.Release();
    tree.Insert(&item);

    // Walking past the first item releases the iterator.
    EXPECT_NE(nullptr, iter.Last(&tree));
    EXPECT_NE(nullptr, iter.Prev());
    EXPECT_EQ(nullptr, iter.Prev());
    // One of the two equal items goes, so Destroy gets a tree that still holds the other.
    tree.Remove(&item);
    tree.Destroy();
}

// The comma in { 1, 0 } would split the macro's arguments if this body stood inside EXPECT_EXIT.
static void StepBackwardOnForwardWalk () {
    CBTree tree;
    tree.Init(CompareItems, sizeof(Item));
    Item item = { 1, 0 };
    tree.Insert(&item);
    tree.Insert(&item);
    CBTreeIter iter;
    iter.First(&tree);
    iter.Prev();
}

TEST(CBTreeDeathTest, WrongDirection) {
    EXPECT_EXIT(StepBackwardOnForwardWalk(), ::testing::ExitedWithCode(1), "!m_forward");
}

TEST(CBTree, ItemsSmallerThanAPointer) {
    // The item pool links free blocks through their first word, so a 4-byte item must
    // still get a pointer-wide block on a 64-bit build.
    CBTree tree;
    // A lambda without captures converts to a plain function pointer, so it can serve as the
    // comparison here and in Find below.
    tree.Init([] (const void * a, const void * b, void *) {
        uint32_t x = *(const uint32_t *)a;
        uint32_t y = *(const uint32_t *)b;
        return x < y ? -1 : x > y ? 1 : 0;
    }, sizeof(uint32_t));
    for (uint32_t v = 0; v < 100; ++v)
        tree.Insert(&v);
    // Freeing every second item before adding 50 new ones gives the pool freed blocks to hand out
    // again. The count ends at 100 - 50 + 50 = 100.
    for (uint32_t v = 0; v < 100; v += 2)
        tree.Remove(&v);
    for (uint32_t v = 200; v < 250; ++v)
        tree.Insert(&v);
    unsigned items;
    ASSERT_EQ(nullptr, tree.Check(&items));
    EXPECT_EQ(100u, items);
    unsigned calls = 0;
    uint32_t key = 201;
    EXPECT_EQ(201u, *(uint32_t *)tree.Find(&key, [] (const void * a, const void * b, void * user) {
        ++*(unsigned *)user;
        uint32_t x = *(const uint32_t *)a;
        uint32_t y = *(const uint32_t *)b;
        return x < y ? -1 : x > y ? 1 : 0;
    }, &calls));
}
