// The account's preferences with the realm's login server: a login delivers the block
// the realm's writer made (prefblock.py) and the client applies it; a change is stored on
// the server 3 s later, where the realm's reader finds it; a store refused while the
// previous one is pending goes once that one is answered; and a change made just before
// the end is sent by the flush at shutdown, after the answer to the store before it.
#include "prtest.h"
#include <windows.h>
#include <deque>
#include <string>
#include "engine/event/evt_local.h"
#include "support/portallogin.h"
#include "support/realm.h"
#include "vd/net/cli/gclocal.h"

using namespace prtest;

namespace {

const wchar_t  PASSWORD[]   = L"realm-secret";      // the realm's PORTAL_PASSWORD
const wchar_t  ONE[]        = L"one@realm.example";
const DWORD    WAIT_MS      = 20000;

std::deque<std::pair<unsigned, uint32_t>> s_results;     // {code, first word}

// The login client's results, as the frames would get them.
void ResultProc (const EventHandlerHdr & hdr, const void * data) {
    if (hdr.bytes < sizeof(EventNetHdr))
        return;
    const EventNetHdr * net = (const EventNetHdr *)data;
    if (net->key)
        return;
    uint32_t word = 0;
    if (net->bytes >= 4)
        memcpy(&word, net + 1, 4);
    s_results.push_back({ net->code, word });
}

std::string Realm (const std::string & command) {
    const std::string reply = realm::Control(command);
    return reply.compare(0, 3, "ok ") == 0 ? reply.substr(3) : reply == "ok" ? std::string() : "error: " + reply;
}

// A flag's entry "KEY:VALUE" in the realm's reading of the stored block.
std::string FlagEntry (unsigned id, unsigned value) {
    return std::to_string(g_prefFlagInfo[id].key) + ":" + std::to_string(value);
}

bool Holds (const std::string & shown, const std::string & field, const std::string & entry) {
    const size_t start = shown.find(field + "=");
    if (start == std::string::npos)
        return false;
    const std::string list = "," + shown.substr(start + field.size() + 1, shown.find(' ', start) - start - field.size() - 1)
        + ",";
    return list.find("," + entry + ",") != std::string::npos;
}

class PrefRealmTest : public PrefTest {
protected:
    void SetUp () override {
        PrefTest::SetUp();
        ASSERT_EQ("", Realm("auth reset"));
        s_results.clear();
        ASSERT_TRUE(portal::Install(L"prl", &m_folder)) << "the stand-in login library of VD_PORTAL_DIR";
        EventRegisterHandler(EVENT_NET, ResultProc, 0);
        ASSERT_TRUE(NetCliInit(6112));
        m_started = true;
        ASSERT_TRUE(WaitResult(NET_RESULT_HELLO));
    }
    void TearDown () override {
        if (m_started) {
            NetCliLogout();
            NetCliShutdown();
        }
        EventUnregisterHandler(EVENT_NET, ResultProc);
        PrefTest::TearDown();
        portal::Uninstall(m_folder);
        Realm("auth reset");
    }

    // The posts of other threads, handled as a turn would, without moving game time. (The
    // start event the context queued at its creation was raised by the fixture already.)
    void Pump () {
        Turn(0);
        {
            CEventQueueReader reader(&m_sys.m_context->queue);
            unsigned id, bytes;
            bool source;
            const void * data;
            while (reader.Next(&id, &source, &bytes, &data))
                if (id != EVENT_START)
                    EventContextRaise(m_sys.m_context, id, bytes, data, false, source);
        }
        NetCliSetFlushInterval(0);
    }
    bool WaitResult (unsigned code, uint32_t * word = nullptr) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < WAIT_MS; Sleep(5)) {
            Pump();
            for (auto it = s_results.begin(); it != s_results.end(); ++it)
                if (it->first == code) {
                    if (word)
                        *word = it->second;
                    s_results.erase(it);
                    return true;
                }
        }
        ADD_FAILURE() << "no result " << code << " within " << WAIT_MS << " ms";
        return false;
    }
    // The realm's count of requests once it reaches target (the client's messages leave
    // in its turns).
    unsigned WaitRequests (unsigned target) {
        unsigned count = 0;
        for (DWORD start = GetTickCount(); GetTickCount() - start < WAIT_MS; Sleep(20)) {
            Pump();
            count = (unsigned)atoi(Realm("auth count requests").c_str());
            if (count >= target)
                break;
        }
        return count;
    }
    // The realm's reading of the stored account data, once it holds entry in field.
    std::string WaitRealmHolds (const std::string & field, const std::string & entry) {
        std::string shown;
        for (DWORD start = GetTickCount(); GetTickCount() - start < WAIT_MS; Sleep(20)) {
            Pump();
            shown = Realm("auth prefs show");
            if (Holds(shown, field, entry))
                break;
        }
        return shown;
    }
    void LogInAndApply () {
        NetCliLogin(ONE, PASSWORD, L"Aria", L"second");
        uint32_t error = 99;
        ASSERT_TRUE(WaitResult(NET_RESULT_LOGIN, &error));
        ASSERT_EQ(0u, error);
        // The screen flow's account-data path.
        Messages().clear();
        PrefResetAccount();
        ASSERT_FALSE(NetCliIsAccountDataPending());
        TArray<uint8_t> block;
        NetCliGetAccountData(&block);
        PrefSetAcctData(block.Count(), block.Ptr());
    }

    // Logged in, flag 3 changed and stored; the login server holds its answer.
    void FirstStoreHeld () {
        LogInAndApply();
        ASSERT_EQ("", Realm("auth reply late"));
        const unsigned requests = (unsigned)atoi(Realm("auth count requests").c_str());
        PrefSetFlag(3, 1);
        Advance(3000);
        ASSERT_EQ(requests + 1, WaitRequests(requests + 1));
    }
    // Flag 6 changed while the store of flag 3 is unanswered: the answer then reaches the
    // queue, not handled before the flush.
    void StoreUnansweredAtTheFlush () {
        ASSERT_NO_FATAL_FAILURE(FirstStoreHeld());
        PrefSetFlag(6, 1);
        ASSERT_EQ("", Realm("auth reply ok"));
        EXPECT_EQ("1", Realm("auth release"));
        for (DWORD start = GetTickCount(); m_sys.m_context->queue.IsEmpty() && GetTickCount() - start < WAIT_MS;)
            Sleep(5);
        ASSERT_TRUE(NetCliIsAccountDataPending());
    }

    std::wstring m_folder;
    bool         m_started = false;
};

TEST_F(PrefRealmTest, TheRealmsBlockIsAppliedAndChangesAreStoredThere) {
    ASSERT_EQ("", Realm("auth prefs send"));
    LogInAndApply();
    // The realm's account has flag key 72 set and window key 49 moved: both broadcast.
    EXPECT_EQ(1u, PrefGetFlag(0));
    const Message flag = { UI_MSG_PREF_FLAG_CHANGED, 0, 1 };
    EXPECT_NE(Messages().end(), std::find(Messages().begin(), Messages().end(), flag));
    PrefWindow window;
    PrefGetWindow(0, &window);
    EXPECT_TRUE(PrefWindowEqual(PrefWindow { 13, 10, 20, 110, 220 }, window));
    const Message moved = { UI_MSG_PREF_WINDOW_CHANGED, 0, 13 };
    EXPECT_NE(Messages().end(), std::find(Messages().begin(), Messages().end(), moved));
    EXPECT_EQ(2u, PrefGetValue(PREF_VALUE_CLOCK_MODE));
    EXPECT_EQ(0u, PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT)) << "stored 1 is client 0";
    EXPECT_STREQ(L"Aria,Bram", PrefGetString(PREF_STRING_SLOT_ORDER));
    EXPECT_EQ(135u, PrefGetKeys()[16]);
    EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_ACCT)) << "what the server sent is not sent back";

    // A change goes 3 s later.
    const unsigned requests = (unsigned)atoi(Realm("auth count requests").c_str());
    PrefSetFlag(1, 1);
    Advance(2999);
    EXPECT_TRUE(PrefIsDirty(PREF_LOCATION_ACCT));
    Turn(1);
    EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_ACCT));
    uint32_t error = 99;
    ASSERT_TRUE(WaitResult(NET_RESULT_ACCOUNT_DATA, &error));
    EXPECT_EQ(0u, error);
    EXPECT_EQ(requests + 1, (unsigned)atoi(Realm("auth count requests").c_str()));
    const std::string shown = Realm("auth prefs show");
    EXPECT_TRUE(Holds(shown, "f", FlagEntry(1, 1))) << shown;
    EXPECT_TRUE(Holds(shown, "f", FlagEntry(0, 1))) << shown;
    EXPECT_TRUE(Holds(shown, "w", "49:13/10/20/110/220")) << shown;
    EXPECT_TRUE(Holds(shown, "v", "40:2")) << shown;
    EXPECT_TRUE(Holds(shown, "k", "16:135")) << shown;
    EXPECT_EQ("-", Realm("auth faults"));
}

TEST_F(PrefRealmTest, AStoreRefusedWhileOneIsPendingGoesAfterIt) {
    ASSERT_NO_FATAL_FAILURE(FirstStoreHeld());
    // The first store waits for its reply: the second change cannot go yet and stays.
    PrefSetFlag(4, 1);
    Advance(3000);
    EXPECT_TRUE(PrefIsDirty(PREF_LOCATION_ACCT));
    EXPECT_TRUE(NetCliIsAccountDataPending());
    ASSERT_EQ("", Realm("auth reply ok"));
    EXPECT_EQ("1", Realm("auth release"));
    ASSERT_TRUE(WaitResult(NET_RESULT_ACCOUNT_DATA));
    Advance(3000);
    const std::string shown = WaitRealmHolds("f", FlagEntry(4, 1));
    EXPECT_TRUE(Holds(shown, "f", FlagEntry(4, 1))) << shown;
    EXPECT_TRUE(Holds(shown, "f", FlagEntry(3, 1))) << shown;
    EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_ACCT));
    EXPECT_EQ("-", Realm("auth faults"));
}

// The login server takes one store at a time: a change made while the store before it is
// still unanswered waits at shutdown for that answer and then goes.
TEST_F(PrefRealmTest, TheFlushAtShutdownWaitsForTheStoreBeforeIt) {
    ASSERT_NO_FATAL_FAILURE(StoreUnansweredAtTheFlush());
    PrefFlush();
    EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_ACCT));
    EXPECT_FALSE(NetCliIsAccountDataPending()) << "the last store was answered before the end";
    NetCliShutdown();
    m_started = false;
    const std::string shown = WaitRealmHolds("f", FlagEntry(6, 1));
    EXPECT_TRUE(Holds(shown, "f", FlagEntry(6, 1))) << shown;
    EXPECT_TRUE(Holds(shown, "f", FlagEntry(3, 1))) << shown;
    EXPECT_EQ("-", Realm("auth faults"));
}

// The game's own handlers of the network (the mission client's, the frames'), as a stand-in
// that notes the codes it hears.
std::vector<uint32_t> s_flushHeardCodes;
void FlushHearNet (const EventHandlerHdr & hdr, const void * data) {
    EventNetHdr net = {};
    if (hdr.bytes >= sizeof(net))
        memcpy(&net, data, sizeof(net));
    s_flushHeardCodes.push_back(net.code);
}

// While the flush waits for the login server at shutdown, the interface still lives: a
// result raised to the game then (a game connection's end, a login error) would open
// dialogs or log out while the program ends. The wait takes the login server's answer
// alone; what else came is left to the end.
TEST_F(PrefRealmTest, TheFlushAtShutdownRaisesNothingToTheGame) {
    ASSERT_NO_FATAL_FAILURE(StoreUnansweredAtTheFlush());
    const uint32_t lost = NET_ERROR_CONN_LOST;
    ASSERT_TRUE(EventPost(m_sys.m_context, 0, NET_RESULT_GAME_CLOSED, &lost, sizeof(lost)));
    EventRegisterHandler(EVENT_NET, FlushHearNet, 0);
    s_flushHeardCodes.clear();
    PrefFlush();
    EventUnregisterHandler(EVENT_NET, FlushHearNet);
    EXPECT_FALSE(NetCliIsAccountDataPending()) << "the store was answered before the end";
    EXPECT_TRUE(s_flushHeardCodes.empty()) << s_flushHeardCodes.size() << " results reached the game";
    NetCliShutdown();
    m_started = false;
    const std::string shown = WaitRealmHolds("f", FlagEntry(6, 1));
    EXPECT_TRUE(Holds(shown, "f", FlagEntry(6, 1))) << shown;
}

TEST_F(PrefRealmTest, TheFlushAtShutdownSendsTheLastChange) {
    LogInAndApply();
    PrefSetFlag(5, 1);
    PrefFlush();
    EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_ACCT));
    NetCliShutdown();
    m_started = false;
    const std::string shown = WaitRealmHolds("f", FlagEntry(5, 1));
    EXPECT_TRUE(Holds(shown, "f", FlagEntry(5, 1))) << shown;
}

} // namespace
