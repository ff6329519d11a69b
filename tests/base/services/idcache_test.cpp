#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include "base/services/idcache.h"
#include "base/services/strblock.h"

TEST(CIdCache, InitAddAndContains) {
    CIdCache cache;
    EXPECT_EQ(0u, cache.Contains(7));        // empty set
    cache.Init(5);
    EXPECT_EQ(16u, cache.Slots());
    EXPECT_EQ(1u, cache.Add(7));
    EXPECT_EQ(0u, cache.Add(7));
    EXPECT_EQ(1u, cache.Count());
    EXPECT_EQ(1u, cache.Contains(7));
    EXPECT_EQ(0u, cache.Contains(7 + 16));   // same start slot, not held

    // Colliding ids wrap past the end of the table.
    EXPECT_EQ(1u, cache.Add(15));
    EXPECT_EQ(1u, cache.Add(31));
    EXPECT_EQ(1u, cache.Add(47));
    EXPECT_EQ(1u, cache.Contains(47));
    EXPECT_EQ(0u, cache.Contains(63));

    // Id 0 is held beside the table, as empty slots read as 0.
    EXPECT_EQ(0u, cache.Contains(0));
    EXPECT_EQ(1u, cache.Add(0));
    EXPECT_EQ(0u, cache.Add(0));
    EXPECT_EQ(1u, cache.Contains(0));
    EXPECT_EQ(5u, cache.Count());

    cache.Clear();
    EXPECT_EQ(0u, cache.Count());
    EXPECT_EQ(16u, cache.Slots());
    EXPECT_EQ(0u, cache.Contains(0));
    EXPECT_EQ(0u, cache.Contains(7));

    CIdCache none;
    none.Init(0);
    EXPECT_EQ(0u, none.Slots());
    EXPECT_EQ(1u, none.Add(9));              // the first add sizes the table
    EXPECT_EQ(1u, none.Contains(9));
}

TEST(CIdCache, AddArrayRebuilds) {
    CIdCache cache;
    cache.Init(5);
    uint32_t ids[11];
    for (uint32_t i = 0; i < 11; ++i)
        ids[i] = 100 + i * 16;               // all start at the same slot
    cache.AddArray(10, ids);                 // 30 < 32: added one by one
    EXPECT_EQ(16u, cache.Slots());
    cache.Clear();
    cache.AddArray(11, ids);                 // 33 is not below 32: rebuilt
    EXPECT_EQ(32u, cache.Slots());
    EXPECT_EQ(11u, cache.Count());

    // Held ids survive a rebuild, and duplicates count once.
    uint32_t more[40];
    for (uint32_t i = 0; i < 40; ++i)
        more[i] = i < 11 ? ids[i] : 5000 + i;
    cache.AddArray(40, more);
    EXPECT_EQ(40u, cache.Count());
    for (uint32_t id : more)
        EXPECT_EQ(1u, cache.Contains(id)) << id;
}

TEST(CIdCache, MatchesReferenceSet) {
    // Random adds against std::set; the table must never fill up.
    CIdCache cache;
    cache.Init(4);
    std::set<uint32_t> ref;
    uint32_t x = 12345;
    for (int step = 0; step < 20000; ++step) {
        x = x * 1103515245u + 12345u;
        uint32_t id = (x >> 8) % 3000;
        if (step % 7 == 0) {
            uint32_t batch[5];
            for (uint32_t & b : batch) {
                x = x * 1103515245u + 12345u;
                b = (x >> 8) % 3000;
                ref.insert(b);
            }
            cache.AddArray(5, batch);
        }
        else {
            bool added = ref.insert(id).second;
            ASSERT_EQ(added ? 1u : 0u, cache.Add(id)) << "step " << step;
        }
        ASSERT_EQ(ref.size(), cache.Count()) << "step " << step;
        ASSERT_LT(cache.Count() * 3, cache.Slots() * 2 + 3) << "step " << step;
    }
    for (uint32_t id = 0; id < 3100; ++id)
        ASSERT_EQ(ref.count(id) ? 1u : 0u, cache.Contains(id)) << id;
}

TEST(StrBlock, WalksStrings) {
    const wchar_t block[] = L"one\0two\0\0three";   // last string unterminated within end
    const wchar_t * cursor = block;
    const wchar_t * end = block + 14;               // stops before three's terminator
    EXPECT_STREQ(L"one", StrBlockNext(&cursor, end));
    EXPECT_STREQ(L"two", StrBlockNext(&cursor, end));
    EXPECT_STREQ(L"", StrBlockNext(&cursor, end));
    const wchar_t * before = cursor;
    EXPECT_EQ(nullptr, StrBlockNext(&cursor, end));
    EXPECT_EQ(before, cursor);
    EXPECT_STREQ(L"three", StrBlockNext(&cursor, block + 15));

    const char narrow[] = "a\0bc";
    const char * c = narrow;
    EXPECT_STREQ("a", StrBlockNextA(&c, narrow + sizeof(narrow)));
    EXPECT_STREQ("bc", StrBlockNextA(&c, narrow + sizeof(narrow)));
    EXPECT_EQ(nullptr, StrBlockNextA(&c, narrow + sizeof(narrow)));

    uint32_t src[5] = { 1, 2, 3, 4, 5 };
    uint32_t dst[5] = {};
    MemCopyU32(dst, src, 4);
    EXPECT_EQ(0, memcmp(dst, "\1\0\0\0\2\0\0\0\3\0\0\0\4\0\0\0\0\0\0\0", 20));
}
