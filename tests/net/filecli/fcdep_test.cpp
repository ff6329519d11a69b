#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "net/filecli/fcdep.h"
#include "base/rtl/random.h"

namespace {

// A list from records written as {fileId, baseId, deps..., 0}, after the format word.
std::vector<uint32_t> List (std::initializer_list<std::vector<uint32_t>> records) {
    std::vector<uint32_t> words = { 0 };
    for (const std::vector<uint32_t> & record : records)
        words.insert(words.end(), record.begin(), record.end());
    return words;
}

unsigned Load (const std::vector<uint32_t> & words) {
    return FileDepLoad((unsigned)(words.size() * 4), words.data());
}

// The table is the file client's own: a test leaves none loaded, as a client that has
// not started holds none, whatever test of the program comes next.
class FileDep : public ::testing::Test {
protected:
    void TearDown () override { FileDepClear(); }
};

std::vector<uint32_t> Expand (std::vector<uint32_t> baseIds, bool withoutDeps) {
    TArray<FileDepPair> pairs;
    for (uint32_t baseId : baseIds)
        pairs.Add({0, baseId});
    FileDepSortState * state = nullptr;
    FileDepSort(&pairs, &state, withoutDeps);
    SortFileDependFree(state);
    std::vector<uint32_t> out;
    for (unsigned i = 0; i < pairs.Count(); ++i) {
        EXPECT_EQ(pairs[i].fileId, pairs[i].baseId + 0x1000) << "file id of base " << pairs[i].baseId;
        out.push_back(pairs[i].baseId);
    }
    return out;
}

TEST_F(FileDep, ExpansionOrder) {
    // 1 needs 2 and 3; 3 needs 4; 5 needs 4. File ids are base + 0x1000.
    ASSERT_EQ(Load(List({ {0x1001, 1, 2, 3, 0}, {0x1002, 2, 0}, {0x1003, 3, 4, 0}, {0x1004, 4, 0},
        {0x1005, 5, 4, 0} })), 0u);
    EXPECT_EQ(Expand({1}, false), (std::vector<uint32_t>{4, 3, 2, 1}));      // the last listed first
    EXPECT_EQ(Expand({1, 5}, false), (std::vector<uint32_t>{4, 3, 2, 1, 5})); // a shared dependency once
    EXPECT_EQ(Expand({5, 9, 1}, true), (std::vector<uint32_t>{5, 1}));       // unknown ids dropped
    EXPECT_EQ(Expand({9}, false), (std::vector<uint32_t>{}));
    EXPECT_EQ(FileDepGetFileId(3), 0x1003u);
    TArray<FileDepPair> all;
    FileDepListAll(&all);
    EXPECT_EQ(all.Count(), 5u);
}

TEST_F(FileDep, LoadErrorsLeaveNoTable) {
    struct Case { std::vector<uint32_t> words; unsigned bytes; unsigned error; } cases[] = {
        { {}, 0, FILE_DEP_ERROR_SHORT },
        { {0, 0x1001}, 8, FILE_DEP_ERROR_SHORT },                                // cut before its base id
        { {1}, 4, FILE_DEP_ERROR_FORMAT },
        { {0, 0, 1, 0}, 16, FILE_DEP_ERROR_FILE_ID },
        { {0, 0x1001, 0, 0}, 16, FILE_DEP_ERROR_BASE_ID },
        { List({ {0x1001, 1, 0}, {0x1002, 2, 0}, {0x1003, 3, 0}, {0x1004, 4, 0}, {0x1005, 5, 1} }), 0,
          FILE_DEP_ERROR_UNENDED },                                               // the fifth record unended
        { List({ {0x1001, 1, 7, 0} }), 0, FILE_DEP_ERROR_UNKNOWN_DEP },
        { List({ {0x1001, 1, 2, 0}, {0x1002, 2, 3, 0}, {0x1003, 3, 1, 0} }), 0, FILE_DEP_ERROR_CYCLE },
        { List({ {0x1001, 1, 1, 0} }), 0, FILE_DEP_ERROR_CYCLE },
        // Ids the client could never ask for: a retired version's, and the old list's.
        { List({ {0x1001, 1, 2, 0}, {0x80001002, 2, 0} }), 0, FILE_DEP_ERROR_RESERVED_ID },
        { List({ {0x1001, 0x80000001, 0} }), 0, FILE_DEP_ERROR_RESERVED_ID },
        { List({ {0x1001, 4096, 0} }), 0, FILE_DEP_ERROR_RESERVED_ID },
    };
    for (const Case & c : cases) {
        ASSERT_EQ(Load(List({ {0x1009, 9, 0} })), 0u);
        unsigned bytes = c.bytes ? c.bytes : (unsigned)(c.words.size() * 4);
        EXPECT_EQ(FileDepLoad(bytes, c.words.data()), c.error) << "error " << c.error;
        EXPECT_FALSE(FileDepIsLoaded());
        EXPECT_EQ(FileDepGetFileId(9), 0u) << "a failed load leaves no table";
        TArray<FileDepPair> pairs;
        EXPECT_EQ(FileDepParse(bytes, c.words.data(), &pairs),
            c.error >= FILE_DEP_ERROR_UNKNOWN_DEP ? (unsigned)FILE_DEP_OK : c.error);
    }
    // Only the format word: an empty table, loaded.
    EXPECT_EQ(Load({0}), 0u);
    EXPECT_TRUE(FileDepIsLoaded());
    EXPECT_EQ(Expand({1}, false), (std::vector<uint32_t>{}));
}

// A server listing a base id again (the same record twice, or another version) loses
// nothing: the first record stands, the later ones are dropped with their dependencies,
// and the rest of the list is used.
TEST_F(FileDep, RepeatedBaseIdKeepsTheFirstRecord) {
    ASSERT_EQ(Load(List({ {0x1002, 2, 0}, {0x1001, 1, 2, 0}, {0x1002, 2, 0}, {0x1003, 3, 0},
        {0x1101, 1, 3, 7, 0}, {0x1001, 1, 2, 0} })), 0u);
    EXPECT_TRUE(FileDepIsLoaded());
    EXPECT_EQ(FileDepGetFileId(1), 0x1001u);
    EXPECT_EQ(Expand({1}, false), (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(Expand({3, 1, 1}, false), (std::vector<uint32_t>{3, 2, 1}));
    TArray<FileDepPair> all;
    FileDepListAll(&all);
    EXPECT_EQ(all.Count(), 3u);
}

TEST_F(FileDep, ParseSortedEndsWithSentinel) {
    std::vector<uint32_t> words = List({ {0x1003, 3, 0}, {0x1001, 1, 3, 0}, {0x1002, 2, 0} });
    TArray<FileDepPair> pairs;
    ASSERT_EQ(FileDepParseSorted((unsigned)words.size() * 4, words.data(), &pairs), 0u);
    ASSERT_EQ(pairs.Count(), 4u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(pairs[i].baseId, i + 1);
    EXPECT_EQ(pairs[3].fileId, 0xFFFFFFFFu);
    EXPECT_EQ(pairs[3].baseId, 0xFFFFFFFFu);
    TArray<FileDepPair> none;
    EXPECT_EQ(FileDepParseSorted(4, "\1\0\0\0", &none), (unsigned)FILE_DEP_ERROR_FORMAT);
    EXPECT_EQ(none.Count(), 0u);
}

// Random words and bit-flipped good lists, cut anywhere: every load either fails with an
// error code or gives a table whose every expansion ends.
TEST_F(FileDep, FuzzedLists) {
    RandSeed(0x5EED, 0xD0C);
    std::vector<uint32_t> good = List({ {0x1001, 1, 2, 3, 0}, {0x1002, 2, 0}, {0x1003, 3, 2, 0}, {0x1004, 4, 1, 0} });
    for (unsigned round = 0; round < 3000; ++round) {
        std::vector<uint32_t> words = good;
        if (round % 3 == 0) {
            words.resize(1 + RandRange(0, 40));
            for (uint32_t & w : words)
                w = RandRange(0, 4) ? RandRange(0, 8) : RandGet();
        }
        else {
            for (unsigned flips = 1 + RandRange(0, 3); flips--;) {
                unsigned bit = RandRange(0, (unsigned)words.size() * 32);
                words[bit / 32] ^= 1u << (bit % 32);
            }
        }
        unsigned bytes = RandRange(0, (unsigned)words.size() * 4 + 1);
        unsigned error = FileDepLoad(bytes, words.data());
        ASSERT_LT(error, (unsigned)FILE_DEP_ERRORS);
        EXPECT_EQ(FileDepIsLoaded(), error == 0);
        if (!error) {
            TArray<FileDepPair> all;
            FileDepListAll(&all);
            for (unsigned i = 0; i < all.Count(); ++i) {
                ASSERT_GT((int)all[i].fileId, 0) << round;
                ASSERT_GT((int)all[i].baseId, 0) << round;
                ASSERT_NE(all[i].baseId, FILE_DEP_LIST_OLD_BASE_ID) << round;
            }
            FileDepSortState * state = nullptr;
            FileDepSort(&all, &state, false);
            SortFileDependFree(state);
        }
    }
}

} // namespace
