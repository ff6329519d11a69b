// Item assignment and its timers on the agent clock, the world items' agents and views,
// the file table against a recording download layer, book pages, market lists, the
// relayed notices, and hostile rows of these messages: logged and dropped.
#include <cmath>
#include <cstring>
#include <random>
#include "itemtest.h"
#include "engine/agent/agenttest.h"
#include "support/fuzzseed.h"
#include "support/testclock.h"
#include "vd/agentview/agentview.h"
#include "support/compositefiles.h"
#include "vd/agentview/avcalls.h"
#include "vd/composite/composite.h"

using namespace itemtest;

namespace {

const uint32_t BLADE = 40, BOW = 41, TOME = 42;
const uint32_t MOD_BOOK = 647;

uint32_t Bits (float f) {
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

// The download layer as the file table calls it: each request as "flags: ids", and the
// one completion callback it keeps.
std::vector<std::string> s_requests;
ItemFileDoneProc         s_whenDone;
bool                     s_doneAtOnce;

void RecordFiles (unsigned count, const uint32_t ids[], unsigned flags) {
    std::string line = std::to_string(flags) + ":";
    for (unsigned i = 0; i < count; ++i)
        line += " " + std::to_string(ids[i]);
    s_requests.push_back(line);
}

int RecordWhenDone (ItemFileDoneProc proc, bool whenFinished) {
    EXPECT_TRUE(whenFinished);
    if (s_doneAtOnce)
        return proc();
    EXPECT_EQ(nullptr, s_whenDone);
    s_whenDone = proc;
    return 0;
}

void RecordCancel (ItemFileDoneProc proc) {
    EXPECT_EQ(s_whenDone, proc);
    s_whenDone = nullptr;
}

const ItemFileDownloadOps s_recordOps = { RecordFiles, RecordWhenDone, RecordCancel };

// The item view calls since the last take, as "call agent value" (the views stay).
unsigned s_viewsTaken;

bool IsItemCall (uint32_t call) {
    return call == AV_CALL_CREATE_ITEM_VIEW || (call >= AV_CALL_ITEM_DROP_FROM && call <= AV_CALL_ITEM_REMOVE);
}

std::vector<std::string> TakeViews () {
    unsigned count = 0;
    const AvCall * calls = AvCallsGet(&count);
    std::vector<std::string> lines;
    for (unsigned i = s_viewsTaken; i < count; ++i)
        if (IsItemCall(calls[i].call))
            lines.push_back(std::to_string(calls[i].call) + " " + std::to_string(calls[i].agent) + " " +
                std::to_string(calls[i].words[0]));
    s_viewsTaken = count;
    return lines;
}

std::string View (EAvCall call, uint32_t agent, uint32_t value) {
    return std::to_string(call) + " " + std::to_string(agent) + " " + std::to_string(value);
}

// A record of message 315: book, page, four texts of 8 units.
std::vector<uint32_t> BookPage (uint32_t book, uint32_t page, const wchar_t * texts[4]) {
    std::vector<uint32_t> words = { 315, book, page };
    for (unsigned t = 0; t < 4; ++t) {
        uint16_t units[8] = {};
        for (unsigned i = 0; texts[t][i] && i < 7; ++i)
            units[i] = (uint16_t)texts[t][i];
        const size_t at = words.size();
        words.resize(at + 4);
        memcpy(words.data() + at, units, sizeof(units));
    }
    return words;
}

// Each test in a property context of its own, with a clock it drives and an agent world.
class ItemFileTest : public CItemTest {
protected:
    void SetUp () override {
        CItemTest::SetUp();
        // A realm test's stop unregisters the game channel whole: the agent rows come
        // back as at start-up.
        AgentMsgRegister();
        const float rect[4] = { 0, 0, 6144, 6144 };
        AgentSetWorldRect(rect);
        ItemFileSetDownloadOps(&s_recordOps);
        s_requests.clear();
        s_whenDone = nullptr;
        s_doneAtOnce = false;
        AvCallsReset();
        AvCreate();
        s_viewsTaken = 0;
        agenttest::Time(1000);
    }
    void TearDown () override {
        CItemTest::TearDown();
        ItemFileSetDownloadOps(nullptr);
        AvDestroy();
        AvCallsReset();
    }
    void Detailed (uint32_t itemId, std::vector<uint32_t> codes = {}) {
        itemfeed::Summary s;
        s.fileWord = 500 + itemId;
        itemfeed::DescribeDetail(itemId, s, 1, L"", codes);
    }
    void Assign (uint32_t itemId, uint32_t flags, float seconds) {
        EXPECT_EQ(1, itemfeed::Words({ 312, itemId, flags, Bits(seconds) }));
    }
    void WorldAgent (uint32_t agent, uint32_t itemId) {
        agenttest::Create c;
        c.agent = agent;
        c.dataWord = itemId;
        c.agentDef = 4;
        c.x = c.y = 100;
        ASSERT_EQ(1, agenttest::Send(c));
        AgentUpdate(0);
    }
    std::vector<uint32_t> Targets (uint32_t itemId, uint32_t * flags) {
        TArray<uint32_t> targets;
        ItemTimerGet(itemId, flags, &targets);
        return std::vector<uint32_t>(targets.Ptr(), targets.Ptr() + targets.Count());
    }

    CTestClock m_clock{ 5000 };
};

//===========================================================================
// Timers and world items
//===========================================================================
TEST_F(ItemFileTest, AnAssignmentRunsOutOnTheServersAgentClock) {
    Detailed(BLADE);
    WorldAgent(7, BLADE);
    EXPECT_EQ((std::vector<std::string> { View(AV_CALL_CREATE_ITEM_VIEW, 7, BLADE) }), TakeViews());
    EXPECT_EQ(7u, ItemFind(BLADE)->m_agentId);

    Assign(BLADE, 0x15, 2.5f);
    uint32_t flags = 0;
    EXPECT_EQ((std::vector<uint32_t> { 3500 }), Targets(BLADE, &flags));
    EXPECT_EQ(0x15u, flags);
    EXPECT_TRUE(ItemFind(BLADE)->IsAssigned());

    AgentUpdate(5000);                      // the predicted clock does not end it
    agenttest::Time(2499);
    EXPECT_TRUE(ItemFind(BLADE)->IsAssigned());
    agenttest::Time(1);
    EXPECT_FALSE(ItemFind(BLADE)->IsAssigned());
    TArray<uint32_t> targets;
    EXPECT_FALSE(ItemTimerGet(BLADE, &flags, &targets));
    EXPECT_EQ((std::vector<std::string> { View(AV_CALL_ITEM_SET_OWNER, 7, 0) }), TakeViews());
}

TEST_F(ItemFileTest, AssigningAgainReplacesTheTimer) {
    Detailed(BLADE);
    Assign(BLADE, 1, 10);
    agenttest::Time(4000);
    Assign(BLADE, 2, 1);
    uint32_t flags = 0;
    EXPECT_EQ((std::vector<uint32_t> { 6000 }), Targets(BLADE, &flags));
    EXPECT_EQ(2u, flags);
    agenttest::Time(1000);
    EXPECT_FALSE(ItemFind(BLADE)->IsAssigned());
    agenttest::Time(10000);                 // the first timer is gone, not merely late
    EXPECT_FALSE(ItemFind(BLADE)->IsAssigned());
}

TEST_F(ItemFileTest, SecondsAreClampedBeforeRounding) {
    static const struct { float seconds; bool assigned; uint32_t target; bool logged; } s_cases[] = {
        { 0.0f,      false, 0,                 false },
        { 0.0004f,   false, 0,                 false },   // rounds to no delay
        { 0.0006f,   true,  1000 + 1,          false },
        { NAN,       false, 0,                 true },
        { -3.0f,     false, 0,                 true },
        { -INFINITY, false, 0,                 true },
        { 4194.0f,   true,  1000 + 4194000,    false },
        { 5000.0f,   true,  1000 + 0x3FFFFF,   true },
        { INFINITY,  true,  1000 + 0x3FFFFF,   true },
    };
    Detailed(BLADE);
    for (const auto & c : s_cases) {
        Assign(BLADE, 3, c.seconds);
        uint32_t flags = 0;
        const std::vector<uint32_t> targets = Targets(BLADE, &flags);
        EXPECT_EQ(c.assigned, ItemFind(BLADE)->IsAssigned()) << c.seconds;
        EXPECT_EQ(c.assigned ? std::vector<uint32_t> { c.target } : std::vector<uint32_t> {}, targets) << c.seconds;
        EXPECT_EQ(c.logged, Logged(L"clamped")) << c.seconds;
    }
}

TEST_F(ItemFileTest, WorldAgentsShowTheTimersFlagsOnlyForAssignedItems) {
    Detailed(BLADE);
    Detailed(BOW);
    Assign(BLADE, 0x21, 60);
    WorldAgent(7, BLADE);
    WorldAgent(8, BOW);
    EXPECT_EQ((std::vector<std::string> { View(AV_CALL_CREATE_ITEM_VIEW, 7, BLADE), View(AV_CALL_ITEM_SET_OWNER, 7, 0x21),
        View(AV_CALL_CREATE_ITEM_VIEW, 8, BOW) }), TakeViews());

    // The item changes: its view is refreshed; the agent goes: the item forgets it.
    itemfeed::Words({ 345, BOW, 99 });
    agenttest::Dispatch({ 34, 8 });
    AgentUpdate(0);
    EXPECT_EQ((std::vector<std::string> { View(AV_CALL_ITEM_REBUILD_MODEL, 8, 0), View(AV_CALL_ITEM_REMOVE, 8, 0) }), TakeViews());
    EXPECT_EQ(0u, ItemFind(BOW)->m_agentId);

    // An agent for an item the server never described, and one whose item went first.
    WorldAgent(9, 777);
    EXPECT_TRUE(Logged(L"World item created: unknown item 777"));
    itemfeed::KeptRemoved(0, BLADE);
    agenttest::Dispatch({ 34, 7 });
    AgentUpdate(0);
    EXPECT_TRUE(Logged(L"World item destroyed: unknown item 40"));
    EXPECT_EQ((std::vector<std::string> { View(AV_CALL_ITEM_SET_OWNER, 7, 0), View(AV_CALL_ITEM_REMOVE, 7, 0) }), TakeViews());
}

TEST_F(ItemFileTest, TakenItemsLoseTheirAssignmentAndGoToTheTaker) {
    itemfeed::Summary s;
    s.flags = 0x2000 | 0x1;
    itemfeed::DescribeDetail(BLADE, s);
    itemfeed::DescribeDetail(BOW, s);
    Assign(BLADE, 5, 60);
    WorldAgent(7, BLADE);
    WorldAgent(8, BOW);
    AvCreateCharViewFor(20, 0x30000001, 1);
    TakeViews();

    itemfeed::Words({ 349, BLADE, 20 });    // a character takes it: the pickup is queued
    itemfeed::Words({ 349, BOW, 21 });      // no character view: the view goes
    EXPECT_FALSE(ItemFind(BLADE)->IsAssigned());
    EXPECT_EQ(0x1u, ItemFind(BLADE)->m_data.flags);
    EXPECT_EQ((std::vector<std::string> { View(AV_CALL_ITEM_SET_OWNER, 7, 0), View(AV_CALL_ITEM_PICKED_UP_BY, 7, 20),
        View(AV_CALL_ITEM_REMOVE, 8, 0) }), TakeViews());

    itemfeed::Words({ 349, 999, 20 });
    EXPECT_TRUE(Logged(L"Item taken: unknown item 999"));
    itemfeed::Words({ 364, 12, 20 });
    EXPECT_EQ((std::vector<std::string> { View(AV_CALL_ITEM_DROP_FROM, 12, 20) }), TakeViews());
}

TEST_F(ItemFileTest, DescribingOrDestroyingAnAssignedItemEndsItsTimer) {
    Detailed(BLADE);
    Detailed(BOW);
    Assign(BLADE, 1, 60);
    Assign(BOW, 1, 60);
    Detailed(BLADE);                        // a describe ends the assignment
    itemfeed::KeptRemoved(0, BOW);
    uint32_t flags;
    EXPECT_TRUE(Targets(BLADE, &flags).empty());
    EXPECT_FALSE(ItemFind(BLADE)->IsAssigned());
    agenttest::Time(100000);                // nothing left to fire
    Assign(BLADE, 1, 60);
    ItemCliReset();
    agenttest::Time(100000);
}

//===========================================================================
// Files
//===========================================================================
TEST_F(ItemFileTest, FilesAreAskedForOnceAndTheInterfaceHearsOnlyWhileEnabled) {
    // Disabled: new files are requested, nobody waits.
    itemfeed::Words({ 318, BLADE, 70 });
    EXPECT_EQ((std::vector<std::string> { "20: 70" }), s_requests);
    EXPECT_EQ(nullptr, s_whenDone);
    s_requests.clear();
    itemfeed::Words({ 318, BOW, 70 });      // known: nothing
    EXPECT_TRUE(s_requests.empty());

    ItemCliEnableFileNotify();
    itemfeed::Words({ 318, BLADE, 71 });
    itemfeed::Words({ 318, BOW, 72 });
    itemfeed::Words({ 318, TOME, 71 });     // known: TOME does not wait
    EXPECT_EQ((std::vector<std::string> { "20: 71", "20: 72" }), s_requests);
    ASSERT_NE(nullptr, s_whenDone);
    TakePosts();
    ItemFileDoneProc done = s_whenDone;
    s_whenDone = nullptr;
    done();
    EXPECT_EQ((std::vector<std::string> { "0x10000105 40", "0x10000105 41" }), TakePosts());

    // With nothing left to fetch the download layer answers at once: the item is told.
    s_doneAtOnce = true;
    itemfeed::Words({ 318, TOME, 73 });
    EXPECT_EQ((std::vector<std::string> { "0x10000105 42" }), TakePosts());

    // The reset forgets the files and turns the notices off, dropping a pending callback.
    s_doneAtOnce = false;
    itemfeed::Words({ 318, TOME, 74 });
    ASSERT_NE(nullptr, s_whenDone);
    ItemCliReset();
    EXPECT_EQ(nullptr, s_whenDone);
    s_requests.clear();
    itemfeed::Words({ 318, TOME, 70 });
    EXPECT_EQ((std::vector<std::string> { "20: 70" }), s_requests);
    EXPECT_EQ(nullptr, s_whenDone);
}

TEST_F(ItemFileTest, DescribedFilesAndCompositesAreFetched) {
    itemfeed::Summary s;
    s.fileWord = 0x80000000 | 80;           // bit 31: fetch the file for the item
    itemfeed::Describe(BLADE, s);
    s.flags = ITEM_FLAG_COMPOSITE;
    s.fileWord = 0x80000000 | 1;            // a composite's id is no file
    itemfeed::Describe(BOW, s);
    EXPECT_EQ((std::vector<std::string> { "20: 80" }), s_requests);
    s_requests.clear();

    // Placing a composite item prefetches its component files: the composite writer's
    // item 1 of geometry 600 and texture 500.
    compositefiles::CLoadedVariant composites("manifest");
    itemfeed::Inventory(1);
    itemfeed::Bag(1, ITEM_BAG_TYPE_BASIC, 0, 10, 20);
    itemfeed::Place(1, BOW, 10, 0);
    ASSERT_EQ(1u, s_requests.size());
    EXPECT_EQ(0u, s_requests[0].find("16:")) << s_requests[0];
    EXPECT_NE(std::string::npos, s_requests[0].find("600")) << s_requests[0];
    EXPECT_NE(std::string::npos, s_requests[0].find("500")) << s_requests[0];
}

//===========================================================================
// Books
//===========================================================================
TEST_F(ItemFileTest, BookPagesAreKeptByBookAndPage) {
    Detailed(TOME, { MOD_BOOK << 20 | 5 });
    Detailed(BLADE);
    const wchar_t * page2[4] = { L"one", L"two", L"", L"longer than8" };
    itemfeed::Words(BookPage(5, 2, page2));
    const wchar_t * texts[4];
    ASSERT_TRUE(ItemCliGetBookPageTexts(TOME, 2, texts));
    EXPECT_STREQ(L"one", texts[0]);
    EXPECT_STREQ(L"two", texts[1]);
    EXPECT_STREQ(L"", texts[2]);
    EXPECT_STREQ(L"longer ", texts[3]);     // the slot's seven units
    // Pages before it exist empty; pages after it and other books do not.
    ASSERT_TRUE(ItemCliGetBookPageTexts(TOME, 0, texts));
    EXPECT_STREQ(L"", texts[0]);
    EXPECT_FALSE(ItemCliGetBookPageTexts(TOME, 3, texts));
    EXPECT_EQ(nullptr, texts[0]);
    EXPECT_FALSE(ItemCliGetBookPageTexts(BLADE, 0, texts));     // no book: row 33
    EXPECT_FALSE(ItemCliGetBookPageTexts(999, 0, texts));

    // A page sent again replaces its texts.
    const wchar_t * again[4] = { L"new", L"", L"", L"" };
    itemfeed::Words(BookPage(5, 2, again));
    ASSERT_TRUE(ItemCliGetBookPageTexts(TOME, 2, texts));
    EXPECT_STREQ(L"new", texts[0]);
}

//===========================================================================
// Market lists
//===========================================================================
std::vector<std::string> List (uint32_t list) {
    TArray<ItemClient::CMarketEntry> entries;
    uint32_t value = 0;
    std::vector<std::string> lines;
    if (!ItemMarketGetList(list, &entries, &value))
        return lines;
    lines.push_back("value " + std::to_string(value));
    for (unsigned i = 0; i < entries.Count(); ++i)
        lines.push_back(std::to_string(entries[i].m_itemId) + " " + std::to_string(entries[i].m_value1) + " " +
            std::to_string(entries[i].m_value2) + " " + std::to_string(entries[i].m_time));
    return lines;
}

TEST_F(ItemFileTest, MarketListsAreCommittedWholeAndLoseRemovedItems) {
    m_clock.Advance(100000);
    Detailed(BLADE);
    const uint32_t now = (uint32_t)TimeGetSeconds();
    itemfeed::Words({ 347, BLADE, 1, 2, 10 });
    itemfeed::Words({ 347, BOW, 3, 4, 0 });
    itemfeed::Words({ 347, TOME, 5, 6, 20 });
    EXPECT_TRUE(List(2).empty());
    itemfeed::Words({ 348, 2, 9 });
    EXPECT_EQ((std::vector<std::string> { "0x100000f3 2" }), TakePosts());
    EXPECT_EQ((std::vector<std::string> { "value 9", "40 1 2 " + std::to_string(now - 10),
        "41 3 4 " + std::to_string(now), "42 5 6 " + std::to_string(now - 20) }), List(2));

    // A list sent again replaces entries and value; other lists keep theirs.
    itemfeed::Words({ 347, BLADE, 7, 7, 0 });
    itemfeed::Words({ 348, 4, 1 });
    itemfeed::Words({ 347, BOW, 8, 8, 0 });
    itemfeed::Words({ 348, 4, 2 });
    EXPECT_EQ((std::vector<std::string> { "value 2", "41 8 8 " + std::to_string(now) }), List(4));
    TakePosts();

    // A fresh item leaves every list: the last entry takes its place.
    itemfeed::Describe(BLADE, itemfeed::Summary(), 355);
    EXPECT_EQ((std::vector<std::string> { "0x100000f3 2" }), TakePosts());
    EXPECT_EQ((std::vector<std::string> { "value 9", "42 5 6 " + std::to_string(now - 20),
        "41 3 4 " + std::to_string(now) }), List(2));

    // A list past the six is logged and ignored, and takes its entries with it.
    itemfeed::Words({ 347, TOME, 1, 1, 0 });
    itemfeed::Words({ 348, 6, 1 });
    EXPECT_TRUE(Logged(L"Market list 6 past the 6 lists"));
    itemfeed::Words({ 348, 5, 0 });
    EXPECT_EQ((std::vector<std::string> { "value 0" }), List(5));
    TakePosts();

    ItemCliReset();
    EXPECT_EQ((std::vector<std::string> { "0x100000f3 2", "0x100000f3 4", "0x100000f3 5" }), TakePosts());
    EXPECT_TRUE(List(2).empty());
}

// A context ends at its thread's or the process's end, when the frames that heard its
// lists may be gone: its lists are freed without a word.
TEST_F(ItemFileTest, AContextEndsWithItsMarketListsUnannounced) {
    {
        CTestClock own(1000);       // a context of the test's own, ended at the brace
        Detailed(BLADE);
        itemfeed::Words({ 347, BLADE, 1, 2, 10 });
        itemfeed::Words({ 348, 3, 9 });
        EXPECT_EQ((std::vector<std::string> { "0x100000f3 3" }), TakePosts());
    }
    EXPECT_TRUE(TakePosts().empty());
}

//===========================================================================
// Relays
//===========================================================================
TEST_F(ItemFileTest, RelayedMessagesPostTheirWords) {
    static const struct { std::vector<uint32_t> record; std::vector<std::string> posts; } s_cases[] = {
        { { 313, 7 },                     { "0x100000f1 7" } },
        { { 314, 7, 8 },                  { "0x100000f2 7 8" } },
        { { 319, 3, 9 },                  { "0x100000e8 0 9" } },
        { { 319, 2, 9 },                  {} },
        { { 320, 1, 2, 3 },               {} },
        { { 344, 1, 2, 3 },               { "0x10000101 1 2 3" } },
        { { 351, 5, 5 },                  { "0x100000f5 5" } },
        { { 351, 5, 6 },                  {} },
        { { 351, 0, 0 },                  {} },
        { { 359, 1, 2, 2, 10, 11, 99 },   { "0x100000fb 1 2 10 11 0" } },
        { { 360 },                        { "0x100000fc" } },
        { { 361 },                        { "0x100000fd" } },
        { { 362 },                        { "0x100000fe" } },
        { { 363, 4 },                     { "0x100000ff 4" } },
        { { 365, 4, 5 },                  { "0x10000107 4 5" } },
        { { 366, 1, 2, 3, 10, 11, 12 },   { "0x10000106 1 2 10 11 12" } },
        { { 367 },                        { "0x10000108" } },
        { { 368 },                        { "0x10000109" } },
        { { 369, 4 },                     { "0x1000010a 4" } },
    };
    for (const auto & c : s_cases) {
        std::vector<uint32_t> record = c.record;
        record.resize(8, 0);
        EXPECT_EQ(1, itemfeed::Words(record)) << c.record[0];
        EXPECT_EQ(c.posts, TakePosts()) << c.record[0];
    }
}

// The layer lays the rows out as the receive procedures read them.
TEST(ItemFileRows, RecordLayoutsMatchTheRows) {
    unsigned count;
    const MsgDef * defs = ItemMsgRecvDefs(&count);
    const std::pair<uint32_t, unsigned> s_sizes[] = {
        { 312, 16 }, { 315, 12 + 4 * 16 }, { 318, 12 }, { 347, 20 }, { 348, 12 }, { 349, 12 }, { 359, 28 },
        { 364, 12 }, { 366, 28 },
    };
    for (const auto & size : s_sizes) {
        for (unsigned i = 0; i < count; ++i) {
            if (defs[i].cmds[0] == size.first) {
                EXPECT_EQ(size.second, MsgDefValidate(defs[i].cmds, defs[i].count, MSG_FIELD_LIMIT_LARGE))
                    << size.first;
            }
        }
    }
}

//===========================================================================
// Hostile rows
//===========================================================================
TEST_F(ItemFileTest, HostileRowsAreLoggedAndDropped) {
    Detailed(BLADE);
    itemfeed::Describe(BOW, itemfeed::Summary());  // no detail
    const wchar_t * texts[4] = { L"a", L"b", L"c", L"d" };
    static const struct { std::vector<uint32_t> record; const wchar_t * log; } s_cases[] = {
        { { 312, 0, 1, 0x40000000 },            L"Item assign: unknown item 0" },
        { { 312, 0xFFFFFFFF, 1, 0x40000000 },   L"Item assign: unknown item 4294967295" },
        { { 312, 41, 1, 0x40000000 },           L"Item assign: item 41 has no detail" },
        { { 312, 40, 1, 0x7FC00001 },           L"clamped" },
        { { 312, 40, 1, 0xFF800000 },           L"clamped" },
        { { 349, 12345, 3 },                    L"Item taken: unknown item 12345" },
        { BookPage(33, 0, texts),               L"Book page: book 33 past the book table" },
        { BookPage(0xFFFFFFFF, 255, texts),     L"Book page: book 4294967295 past the book table" },
        { { 348, 6, 0 },                        L"Market list 6 past the 6 lists" },
        { { 348, 255, 0 },                      L"Market list 255 past the 6 lists" },
    };
    for (const auto & c : s_cases) {
        EXPECT_EQ(1, itemfeed::Words(c.record)) << c.record[0];
        EXPECT_TRUE(Logged(c.log)) << c.record[0];
    }
    EXPECT_FALSE(ItemFind(BOW)->IsAssigned());
    ExpectConsistent();
}

// Random rows of these messages, over a few live items and agents, never stop the
// client and leave the tables consistent.
TEST_F(ItemFileTest, RandomRowsNeverAssert) {
    const unsigned seed = FuzzSeed();
    printf("seed %u\n", seed);
    std::mt19937 random(seed);
    static const uint32_t s_ids[] = { 312, 315, 318, 347, 348, 349, 353, 355, 364, 313, 319, 359, 366 };
    s_doneAtOnce = true;
    ItemCliEnableFileNotify();
    for (unsigned step = 0; step < 3000; ++step) {
        const uint32_t item = 40 + random() % 6;
        switch (random() % 8) {
            case 0: Detailed(item, { MOD_BOOK << 20 | (uint32_t)(random() % 40) }); break;
            case 1: WorldAgent(100 + random() % 8, item); break;
            case 2: agenttest::Dispatch({ 34, 100 + (uint32_t)(random() % 8) }); AgentUpdate(0); break;
            case 3: agenttest::Time(random() % 3000); break;
            default: {
                std::vector<uint32_t> record(3 + 4 * 4, 0);
                record[0] = s_ids[random() % ARRSIZE(s_ids)];
                for (size_t i = 1; i < record.size(); ++i)
                    record[i] = random() % 3 ? random() % 64 : (uint32_t)random();
                if (record[0] == 312 && random() % 2)
                    record[3] = Bits((float)(random() % 2000) / 100.0f);
                if (record[0] == 315) {
                    record[2] &= 0xFF;
                    for (size_t i = 3; i < record.size(); ++i)
                        record[i] &= 0x00FF00FF;
                    record[6] = record[10] = record[14] = record[18] = 0;
                }
                if (record[0] == 348 || record[0] == 349 || record[0] == 364 || record[0] == 319)
                    record[1] &= record[0] == 349 ? 0xFFFFFFFF : 0xFF;
                EXPECT_EQ(1, itemfeed::Words(record)) << record[0];
            }
        }
    }
    ExpectConsistent();
    ItemCliReset();
    agenttest::Time(0x3FFFFF);
}

} // namespace
