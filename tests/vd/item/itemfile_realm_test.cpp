// Item files and trade against the realm's game and file servers: the interface hears
// of an item's files when they are stored, not while a file is held back nor while the
// notices are off, and files already known ask nothing; assignments, book pages, market
// lists and an item lying in the world as the server sends them; and a trade session from
// the partner's open to its end, the server checking every trade row.
#include <cstdio>
#include <string>
#include <vector>
#include "itemrealm.h"
#include "itemtest.h"
#include "base/rtl/file.h"
#include "engine/agent/agent.h"
#include "net/filecli/filecli.h"
#include "support/diskfile.h"
#include "support/realm.h"
#include "vd/agentview/agentview.h"
#include "vd/agentview/avcalls.h"
#include "vd/chat/chattest.h"
#include "vd/download/download.h"
#include "vd/item/itemfeed.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/trade/tradecli.h"

namespace {

// The realm's stored model files.
const uint32_t FILE_A = 0x7103, FILE_B = 0x7104, FILE_HELD = 0x7102;

using itemrealm::Realm;
using itemtest::Posts;
using itemtest::RecordPost;

bool Posted (const std::string & line) {
    for (const std::string & post : Posts()) {
        if (post == line)
            return true;
    }
    return false;
}

class ItemServerRealmTest : public chattest::CChatTest {
protected:
    void SetUp () override {
        CChatTest::SetUp();
        ItemCliReset();
        TradeCliReset();
        Posts().clear();
        ItemPostSetTrace(RecordPost);
        TradeCliSetTraces(RecordPost, nullptr);
        StartNet();
        MissionCliNetAttach();
        ConnectGame();
        ASSERT_EQ("", Realm("game items enter"));
        ASSERT_TRUE(Pump([] (void *) {
            return ItemCliValidate(itemrealm::POUCH) && ItemCliGetBagSlot(itemrealm::HILT) == 0;
        }));
        Posts().clear();
    }
    void TearDown () override {
        MissionCliNetDetach();
        ItemPostSetTrace(nullptr);
        TradeCliSetTraces(nullptr, nullptr);
        ItemCliReset();
        TradeCliReset();
        if (m_files)
            StopFiles();
        CChatTest::TearDown();
    }
    // The download layer on an archive of the test's own, served by the realm's file
    // servers.
    void StartFiles () {
        ASSERT_EQ("", Realm("files reset"));
        m_path = diskfile::TempPath(L"itf");
        unsigned error = 99;
        m_archive = FileOpenArchive(m_path.c_str(), FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive);
        DownloadArchiveSet(FileGetExeObject(m_archive));
        FileCliStart(FileGetExeObject(m_archive), false);
        DownloadSetMode(0);
        m_files = true;
    }
    void StopFiles () {
        Realm("files reset");
        FileCliShutdown();              // its writes end before the archive closes
        DownloadArchiveSet(nullptr);
        FileCloseArchive(m_archive);
        diskfile::WaitClosed(m_path.c_str());
        DeleteFileW(m_path.c_str());
        m_files = false;
    }
    // Turns, servicing the download layer as the game's frames do, until done holds.
    bool PumpFiles (bool (* done) (void *)) {
        static bool (* s_done) (void *);
        s_done = done;
        return Pump([] (void *) {
            DownloadFlushBatch();
            DownloadGetProgress(nullptr);
            return s_done(nullptr);
        });
    }
    // The realm's count of file requests, and whether a file was asked for.
    static unsigned Requests () { return (unsigned)std::stoul(Realm("files count requests")); }
    static bool Asked (uint32_t fileId) {
        char text[16];
        snprintf(text, sizeof(text), "%x:", fileId);
        return Realm("files requests").find(text) != std::string::npos;
    }
    // A round trip: every message the server sent before it has been handled.
    void Settle () {
        Posts().clear();
        ASSERT_EQ("", Realm("game items send 313 77"));
        ASSERT_TRUE(Pump([] (void *) { return Posted("0x100000f1 77"); }));
    }

    bool         m_files = false;
    std::wstring m_path;
    HArchive     m_archive = nullptr;
};

TEST_F(ItemServerRealmTest, FileNoticesFollowTheFilesArrival) {
    StartFiles();
    ItemCliEnableFileNotify();
    ASSERT_EQ("", Realm("files holdfile " + std::to_string(FILE_HELD) + " on"));
    ASSERT_EQ("", Realm("game items send 318 " + std::to_string(itemrealm::SWORD) + " " + std::to_string(FILE_A)));
    ASSERT_EQ("", Realm("game items send 318 " + std::to_string(itemrealm::SHIELD) + " " + std::to_string(FILE_HELD)));
    // The held file keeps both waiting: the notices come when everything asked is stored.
    ASSERT_TRUE(PumpFiles([] (void *) { return Asked(FILE_A) && Asked(FILE_HELD); }))
        << Realm("files requests");
    EXPECT_FALSE(Posted("0x10000105 9001"));
    EXPECT_FALSE(Posted("0x10000105 9002"));
    ASSERT_EQ("", Realm("files holdfile " + std::to_string(FILE_HELD) + " off"));
    ASSERT_TRUE(PumpFiles([] (void *) { return Posted("0x10000105 9002"); })) << Realm("files faults");
    EXPECT_EQ((std::vector<std::string> { "0x10000105 9001", "0x10000105 9002" }), Posts());

    // Known files ask nothing, and their item does not wait for a notice.
    const unsigned before = Requests();
    Posts().clear();
    ASSERT_EQ("", Realm("game items send 318 " + std::to_string(itemrealm::SALVE) + " " + std::to_string(FILE_A)));
    ASSERT_EQ("", Realm("game items send 313 79"));
    ASSERT_TRUE(PumpFiles([] (void *) { return Posted("0x100000f1 79"); }));
    EXPECT_EQ(before, Requests());
    EXPECT_EQ((std::vector<std::string> { "0x100000f1 79" }), Posts());

    // The reset turns the notices off: a new file is fetched, nobody is told.
    ItemCliReset();
    Posts().clear();
    ASSERT_EQ("", Realm("game items send 318 " + std::to_string(itemrealm::SALVE) + " " + std::to_string(FILE_B)));
    ASSERT_TRUE(PumpFiles([] (void *) { return Asked(FILE_B) && !DownloadIsBusy(); }));
    Settle();
    EXPECT_FALSE(Posted("0x10000105 9003"));
}

TEST_F(ItemServerRealmTest, AssignmentsBooksAndMarketListsAsTheServerSendsThem) {
    ASSERT_EQ("", Realm("game items assign " + std::to_string(itemrealm::SWORD) + " 3 600"));
    ASSERT_EQ("", Realm("game items assign " + std::to_string(itemrealm::SHIELD) + " 3 nan"));
    ASSERT_EQ("", Realm("game items send 315 5 1 one two - four"));
    ASSERT_EQ("", Realm("game items market 2 7 9001:1:2:0,9003:3:4:5"));
    ASSERT_TRUE(Pump([] (void *) { return Posted("0x100000f3 2"); }));
    EXPECT_TRUE(ItemFind(itemrealm::SWORD)->IsAssigned());
    EXPECT_FALSE(ItemFind(itemrealm::SHIELD)->IsAssigned());
    // Book 5 holds page 1 as sent, and page 0 empty before it.
    const TArray<TArray<ItemClient::CBookPage> *> & books = ItemCliGetContext()->m_bookRows;
    ASSERT_LT(5u, books.Count());
    ASSERT_TRUE(books[5]);
    ASSERT_EQ(2u, books[5]->Count());
    const ItemClient::CBookPage & page = (*books[5])[1];
    EXPECT_STREQ(L"one", page.m_text[0]);
    EXPECT_STREQ(L"two", page.m_text[1]);
    EXPECT_STREQ(L"", page.m_text[2]);
    EXPECT_STREQ(L"four", page.m_text[3]);
    EXPECT_EQ(nullptr, (*books[5])[0].m_text[0]);
    TArray<ItemClient::CMarketEntry> entries;
    uint32_t value = 0;
    ASSERT_TRUE(ItemMarketGetList(2, &entries, &value));
    EXPECT_EQ(7u, value);
    ASSERT_EQ(2u, entries.Count());
    EXPECT_EQ(itemrealm::SALVE, entries[1].m_itemId);
    // A fresh sword leaves the list.
    ASSERT_EQ("", Realm("game items fresh " + std::to_string(itemrealm::SWORD)));
    Posts().clear();
    Settle();
    ASSERT_TRUE(ItemMarketGetList(2, &entries, &value));
    ASSERT_EQ(1u, entries.Count());
    EXPECT_EQ(itemrealm::SALVE, entries[0].m_itemId);
    // Hostile rows are dropped: a list past the six, a book past the table.
    ASSERT_EQ("", Realm("game items market 9 1 -"));
    ASSERT_EQ("", Realm("game items send 315 40 0 a b c d"));
    ASSERT_EQ("", Realm("game items send 349 123456 4"));
    Settle();
    EXPECT_GE(33u, ItemCliGetContext()->m_bookRows.Count());     // book 40 was not kept
    EXPECT_EQ("0", Realm("game count faults"));
}

// An assigned item the server puts in the world as an agent of definition 4: its view
// shows the assignment's flags, and the item forgets the agent when it goes.
TEST_F(ItemServerRealmTest, AWorldItemAgentShowsItsAssignment) {
    const float rect[4] = { 0, 0, 6144, 6144 };
    AgentSetWorldRect(rect);
    AvCallsReset();
    AvCreate();
    ASSERT_EQ("", Realm("game items assign " + std::to_string(itemrealm::SWORD) + " 33 600"));
    ASSERT_EQ("", Realm("game agent 33 60 " + std::to_string(itemrealm::SWORD) +
        " 4 1 100,100 0 1,0 1 200 1 10. 0 0. 0 0 0 0 0,0 0,0 0 0 0,0 0"));
    ASSERT_TRUE(Pump([] (void *) { AgentUpdate(0); return AvGetType(60) == AV_TYPE_ITEM; }));
    unsigned count = 0;
    const AvCall * calls = AvCallsGet(&count);
    ASSERT_EQ(2u, count);
    EXPECT_EQ((uint32_t)AV_CALL_CREATE_ITEM_VIEW, calls[0].call);
    EXPECT_EQ(itemrealm::SWORD, calls[0].words[0]);
    EXPECT_EQ(itemrealm::SWORD, AvGetItemId(60));
    EXPECT_EQ((uint32_t)AV_CALL_ITEM_SET_OWNER, calls[1].call);
    EXPECT_EQ(33u, calls[1].words[0]);
    EXPECT_EQ(60u, ItemFind(itemrealm::SWORD)->m_agentId);

    ASSERT_EQ("", Realm("game agent 34 60"));
    ASSERT_TRUE(Pump([] (void *) { AgentUpdate(0); return !AvGetType(60); }));
    EXPECT_EQ(0u, ItemFind(itemrealm::SWORD)->m_agentId);
    EXPECT_EQ("0", Realm("game count faults")) << Realm("game faults");
    AvDestroy();
    AvCallsReset();
}

TEST_F(ItemServerRealmTest, ATradeSessionFromOpenToEnd) {
    // The partner asks: the client answers with the value.
    ASSERT_EQ("", Realm("game trade ask 44"));
    ASSERT_TRUE(Pump([] (void *) { return Realm("game trade sent") == "0 44"; }));
    EXPECT_TRUE(Posted("0x10000160 1 44"));

    // Add two, remove one, submit and accept, each answered before the next.
    auto answered = [this] (bool sent) {
        EXPECT_TRUE(sent);
        return Pump([] (void *) { return !TradeCliIsBusy(); });
    };
    ASSERT_TRUE(answered(TradeCliAddItem(itemrealm::SALVE, 2)));
    ASSERT_TRUE(answered(TradeCliAddItem(itemrealm::HILT, 1)));
    ASSERT_TRUE(answered(TradeCliRemoveItem(itemrealm::HILT)));
    ASSERT_EQ("", Realm("game trade offer 555 3"));
    ASSERT_TRUE(answered(TradeCliSubmitOffer(100)));
    ASSERT_TRUE(answered(TradeCliAccept()));
    EXPECT_EQ("open=1 offer=9003x2 gold=100 submitted=1 accepted=1", Realm("game trade info"));
    EXPECT_EQ(TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED | TRADE_FLAG_ACCEPTED, TradeCliGetFlags());
    const TradeCliEntry * entries;
    unsigned count;
    uint32_t gold;
    TradeCliGetPartnerOffer(&entries, &count, &gold);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(555u, entries[0].itemId);

    // The partner changes the offer: the acceptance is void.
    ASSERT_EQ("", Realm("game trade void"));
    ASSERT_TRUE(Pump([] (void *) { return !(TradeCliGetFlags() & TRADE_FLAG_ACCEPTED); }));
    EXPECT_FALSE(TradeCliCancelAccept());

    // A scripted refusal, then the end: the player's item leaves the offer.
    ASSERT_EQ("", Realm("game trade script refuse"));
    ASSERT_TRUE(answered(TradeCliWithdrawOffer()));
    EXPECT_TRUE(Posted("0x10000165"));
    Posts().clear();
    ASSERT_EQ("", Realm("game trade end"));
    ASSERT_TRUE(Pump([] (void *) { return Posted("0x1000015f"); }));
    EXPECT_EQ((std::vector<std::string> { "0x10000103 9003", "0x1000015f" }), Posts());
    EXPECT_EQ(0u, TradeCliGetFlags());
    EXPECT_EQ("0 44|2 9003 2|2 9004 1|5 9004 1|3 100|7|6", Realm("game trade sent"));
    EXPECT_EQ("0", Realm("game count faults")) << Realm("game faults");
}

TEST_F(ItemServerRealmTest, AServerClosingTheSessionEndsIt) {
    ASSERT_EQ("", Realm("game trade open 9"));
    ASSERT_TRUE(Pump([] (void *) { return (TradeCliGetFlags() & TRADE_FLAG_OPEN) != 0; }));
    ASSERT_TRUE(TradeCliAddItem(itemrealm::SWORD, 1));
    ASSERT_TRUE(Pump([] (void *) { return !TradeCliIsBusy(); }));
    ASSERT_EQ("", Realm("game trade script wait"));
    ASSERT_TRUE(TradeCliSubmitOffer(5));
    ASSERT_TRUE(Pump([] (void *) { return Posted("0x10000163"); }));
    EXPECT_TRUE(TradeCliIsBusy());                  // a wait leaves the request pending
    // The server answers the same request again: closed.
    ASSERT_EQ("", Realm("game trade send 1 2"));
    ASSERT_TRUE(Pump([] (void *) { return Posted("0x1000015d"); }));
    EXPECT_TRUE(Posted("0x10000103 9001"));
    EXPECT_FALSE(TradeCliIsBusy());
    // Hostile rows: a status other than 0, a response without a session.
    ASSERT_EQ("", Realm("game trade send 2 3 1"));
    ASSERT_EQ("", Realm("game trade send 1 0"));
    ASSERT_EQ("", Realm("game items send 313 78"));
    ASSERT_TRUE(Pump([] (void *) { return Posted("0x100000f1 78"); }));
    EXPECT_FALSE(Posted("0x10000164 1"));
}

} // namespace
