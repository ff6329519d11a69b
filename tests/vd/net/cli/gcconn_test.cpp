// Finding and connecting the login server: the lookup, the greeting, the key, the
// client's first messages and the hello; the authsrv switch, the last good address and
// the client id in the archive; failed connects; the keep-alive; stopping.
#include <windows.h>
#include <lmcons.h>
#include <cstring>
#include "netclitest.h"
#include "base/os/win32/exe/exeio.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "support/hex.h"
#include "support/loglines.h"

using namespace netclitest;

namespace {

std::string Narrow (const wchar_t text[]) {
    std::string out;
    for (; *text; ++text)
        out += (char)*text;
    return out;
}

// A last-good-address record saved `age` seconds ago (the game thread's time).
std::vector<uint8_t> AddressRecord (const ExeAddr & address, uint64_t age) {
    std::vector<uint8_t> record(28);
    memcpy(record.data(), &address, sizeof(address));
    const uint32_t saved = (uint32_t)(TimeGetSeconds() - age);
    memcpy(record.data() + 24, &saved, 4);
    return record;
}

unsigned Count (const std::vector<std::wstring> & lines, const std::wstring & line) {
    unsigned count = 0;
    for (const std::wstring & each : lines)
        count += each == line;
    return count;
}

} // namespace

TEST_F(NetCliTest, LooksUpConnectsAndBecomesCurrentOnTheHello) {
    const unsigned lookups    = ExeIoPerfGet(IOPERF_LOOKUPS_STARTED);
    const unsigned greetings  = RealmCount("auth", "greetings");
    const unsigned keepalives = RealmCount("auth", "keepalives");
    const unsigned motd       = RealmCount("auth", "motd");
    OnGame([] {
        NetCliSetLanguage(3);
        EXPECT_TRUE(NetCliInit(6112));
        EXPECT_EQ(NET_PENDING, NetCliGetAuthState());
    });
    m_started = true;
    Result hello;
    ASSERT_TRUE(WaitResult(NET_RESULT_HELLO, &hello));
    EXPECT_EQ(7u, hello.Word(0));                          // the realm's selector
    EXPECT_EQ(0u, AuthState());
    EXPECT_EQ(lookups + 1, ExeIoPerfGet(IOPERF_LOOKUPS_STARTED));
    EXPECT_EQ(greetings + 1, RealmCount("auth", "greetings"));
    EXPECT_EQ(keepalives + 1, RealmWait("auth", "keepalives", keepalives + 1));
    EXPECT_EQ(motd + 1, RealmWait("auth", "motd", motd + 1));

    const std::string addr = RealmInfo("auth", "addr");
    EXPECT_TRUE(addr == RealmHost("auth1") || addr == RealmHost("auth2")) << addr;
    EXPECT_EQ("36967", RealmInfo("auth", "build"));
    EXPECT_EQ("3", RealmInfo("auth", "lang"));
    EXPECT_EQ("0", RealmInfo("auth", "motd"));
    EXPECT_EQ(1ul, strtoul(RealmInfo("auth", "keepalive").c_str(), nullptr, 10) & 1);
    uint8_t clientId[NET_CLIENT_ID_BYTES];
    OnGame([&clientId] { NetCliGetClientId(clientId); });
    EXPECT_EQ(hex::Of(clientId, sizeof(clientId)), RealmInfo("auth", "clientid"));
    wchar_t user[UNLEN + 1], computer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD userChars = ARRSIZE(user), computerChars = ARRSIZE(computer);
    ASSERT_TRUE(GetUserNameW(user, &userChars));
    ASSERT_TRUE(GetComputerNameW(computer, &computerChars));
    user[31] = computer[31] = 0;                           // 32 characters with the terminator
    EXPECT_EQ(Narrow(user), RealmInfo("auth", "user"));
    EXPECT_EQ(Narrow(computer), RealmInfo("auth", "computer"));

    // A language set while current goes out at once; the same one, or one above 10, does not.
    const unsigned languages = RealmCount("auth", "languages");
    OnGame([] {
        NetCliSetLanguage(5);
        NetCliSetLanguage(5);
        NetCliSetLanguage(11);
        EXPECT_EQ(5u, g_netCliAccount.language);
    });
    EXPECT_EQ(languages + 1, RealmWait("auth", "languages", languages + 1));
    EXPECT_EQ("5", RealmInfo("auth", "lang"));
    OnGame([] { NetCliRequestEmailValidation(); });       // a round trip after the language
    Result result;
    ASSERT_TRUE(WaitResult(NET_RESULT_EMAIL_VALIDATION, &result));
    EXPECT_EQ(0u, result.Word(0));
    EXPECT_EQ(languages + 1, RealmCount("auth", "languages"));
    EXPECT_EQ("-", Realm("auth faults"));
}

TEST_F(NetCliTest, AuthSrvSwitchSkipsTheLookupAndAnInvalidTextKeepsTheName) {
    const std::string auth2 = RealmHost("auth2");
    const struct Case {
        std::string text;
        bool        lookup;
    } cases[] = {
        { auth2 + ":6112", false },
        { auth2, false },                                  // the port is 6112 by default
        { "Auth1.game.vd-online.example", true },          // a name is no address
        { auth2 + ":0", true },                            // neither is port 0
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.text);
        std::wstring text(c.text.begin(), c.text.end());
        const unsigned lookups = ExeIoPerfGet(IOPERF_LOOKUPS_STARTED);
        CLogLines log;
        Start(text.c_str());
        ASSERT_TRUE(WaitResult(NET_RESULT_HELLO));
        EXPECT_EQ(lookups + (c.lookup ? 1 : 0), ExeIoPerfGet(IOPERF_LOOKUPS_STARTED));
        EXPECT_EQ(c.lookup ? 0u : 1u, Count(log.Take(), L"1:AuthSrv (" + text + L")"));
        if (!c.lookup) {
            EXPECT_EQ(auth2, RealmInfo("auth", "addr"));
        }
        Stop();
    }
}

TEST_F(NetCliTest, LastGoodAddressIsTriedFirstWhenResolvedAndIgnoredWhenNot) {
    // Starts with a fresh last good address and waits for the hello.
    const auto startWith = [this] (const ExeAddr & remembered) {
        OnGame([&remembered] {
            std::vector<uint8_t> record = AddressRecord(remembered, 0);
            WriteRecord(2, record.data(), (unsigned)record.size());
            NetCliForgetRunState();
        });
        Start();
        return WaitResult(NET_RESULT_HELLO);
    };
    // With two addresses to choose from at random, three runs in a row take the remembered one.
    for (int run = 0; run < 3; ++run) {
        ASSERT_TRUE(startWith(RealmAddr("auth2")));
        EXPECT_EQ(RealmHost("auth2"), RealmInfo("auth", "addr")) << "run " << run;
        Stop();
    }
    // One the name does not resolve to is not tried: the connection is made at once.
    ASSERT_TRUE(startWith(RealmAddr("dead")));
    EXPECT_EQ(0u, CountNetEvents(NET_EVENT_CONNECT_FAILED));
    EXPECT_NE(RealmHost("dead"), RealmInfo("auth", "addr"));
}

TEST_F(NetCliTest, LastGoodAddressIsUsedUpTo43199SecondsOld) {
    const ExeAddr auth1 = RealmAddr("auth1");
    OnGame([&auth1] {
        const struct Case {
            uint64_t age;
            unsigned bytes;
            bool     used;
        } cases[] = { { 0, 28, true }, { 43199, 28, true }, { 43200, 28, false }, { 0, 27, false } };
        ExeAddr none;
        memset(&none, 0, sizeof(none));
        for (const Case & c : cases) {
            std::vector<uint8_t> record = AddressRecord(auth1, c.age);
            WriteRecord(2, record.data(), c.bytes);
            NetCliForgetRunState();
            const ExeAddr loaded = NetCliLoadLastAddress();
            EXPECT_EQ(0, memcmp(c.used ? &auth1 : &none, &loaded, sizeof(loaded))) << c.age << " s, " << c.bytes << " bytes";
        }
        // A save replaces the record and is what later loads answer.
        NetCliSaveLastAddress(auth1);
        std::vector<uint8_t> saved = ReadRecord(2);
        ASSERT_EQ(28u, saved.size());
        EXPECT_EQ(0, memcmp(saved.data(), &auth1, sizeof(auth1)));
        uint32_t when;
        memcpy(&when, saved.data() + 24, 4);
        EXPECT_EQ((uint32_t)TimeGetSeconds(), when);
        const ExeAddr loaded = NetCliLoadLastAddress();
        EXPECT_EQ(0, memcmp(&auth1, &loaded, sizeof(auth1)));
    });
}

TEST_F(NetCliTest, ClientIdIsKeptOnThisComputerOrAfterTwoIdsAndMadeAnewOtherwise) {
    OnGame([] {
        wchar_t computer[257];
        DWORD chars = ARRSIZE(computer);
        ASSERT_TRUE(GetComputerNameW(computer, &chars));
        const uint32_t hash = StrHashI(computer);
        const uint8_t stored[NET_CLIENT_ID_BYTES] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
        const struct Case {
            unsigned bytes;        // of the stored record; 0: none
            uint32_t count;
            uint32_t hash;
            bool     kept;
            uint32_t countAfter;   // of a new id's record
        } cases[] = {
            { 0, 0, 0, false, 1 },
            { 24, 0, hash, true, 0 },
            { 24, 3, hash + 1, true, 0 },
            { 24, 2, hash + 1, false, 3 },
            { 23, 5, hash, false, 1 },                      // a record of another size is none
        };
        for (const Case & c : cases) {
            SCOPED_TRACE(testing::Message() << c.bytes << " bytes, count " << c.count);
            uint8_t record[24];
            memcpy(record, stored, 16);
            memcpy(record + 16, &c.count, 4);
            memcpy(record + 20, &c.hash, 4);
            if (c.bytes)
                WriteRecord(1, record, c.bytes);
            else
                FileDelete(nullptr, 2);
            NetCliForgetRunState();
            uint8_t id[NET_CLIENT_ID_BYTES];
            NetCliGetClientId(id);
            std::vector<uint8_t> after = ReadRecord(1);
            if (c.kept) {
                EXPECT_EQ(0, memcmp(id, stored, sizeof(id)));
                EXPECT_EQ(std::vector<uint8_t>(record, record + 24), after);
                continue;
            }
            EXPECT_NE(0, memcmp(id, stored, sizeof(id)));
            ASSERT_EQ(24u, after.size());
            EXPECT_EQ(0, memcmp(after.data(), id, sizeof(id)));
            uint32_t countAfter, hashAfter;
            memcpy(&countAfter, after.data() + 16, 4);
            memcpy(&hashAfter, after.data() + 20, 4);
            EXPECT_EQ(c.countAfter, countAfter);
            EXPECT_EQ(hash, hashAfter);
            // Once per run: a later change of the record changes nothing.
            FileDelete(nullptr, 2);
            uint8_t again[NET_CLIENT_ID_BYTES];
            NetCliGetClientId(again);
            EXPECT_EQ(0, memcmp(id, again, sizeof(id)));
        }
    });
}

TEST_F(NetCliTest, RefusedConnectIsRetriedOnceAndRequestsEndWith58) {
    ASSERT_EQ("", Realm("auth dns dead"));
    CLogLines log;
    const unsigned conns = RealmCount("auth", "conns");
    // The first request waits for the connect that the start makes; the next one makes its own.
    OnGame([] {
        EXPECT_TRUE(NetCliInit(6112));
        NetCliRequestEmailValidation();
    });
    m_started = true;
    for (unsigned attempt = 1; attempt <= 2; ++attempt) {
        if (attempt > 1)
            OnGame([] { NetCliRequestEmailValidation(); });
        Result result;
        ASSERT_TRUE(WaitResult(NET_RESULT_EMAIL_VALIDATION, &result));
        EXPECT_EQ(NET_ERROR_AUTH_CONNECT, result.Word(0));
        EXPECT_EQ(attempt, CountNetEvents(NET_EVENT_CONNECT_FAILED));
        EXPECT_EQ(1u, Count(log.Take(), L"2:Retrying auth server connection")) << "attempt " << attempt;
    }
    EXPECT_EQ(conns, RealmCount("auth", "conns"));
    // A failed connect forgets the address that worked last.
    std::vector<uint8_t> record = ReadRecord(2);
    ASSERT_EQ(28u, record.size());
    EXPECT_EQ(std::vector<uint8_t>(24, 0), std::vector<uint8_t>(record.begin(), record.begin() + 24));
}

TEST_F(NetCliTest, RefusedKeyLeavesNoUsableConnectionAndRequestsEndWith58) {
    ASSERT_EQ("", Realm("auth refuse 9"));
    const unsigned keys = RealmCount("auth", "keys");
    const unsigned greetings = RealmCount("auth", "greetings");
    OnGame([] {
        EXPECT_TRUE(NetCliInit(6112));
        NetCliRequestEmailValidation();
    });
    m_started = true;
    Result result;
    ASSERT_TRUE(WaitResult(NET_RESULT_EMAIL_VALIDATION, &result));
    EXPECT_EQ(NET_ERROR_AUTH_CONNECT, result.Word(0));
    EXPECT_EQ(greetings + 1, RealmCount("auth", "greetings"));
    EXPECT_EQ(keys, RealmCount("auth", "keys"));
    EXPECT_EQ(0u, CountResults(NET_RESULT_HELLO));
}

TEST_F(NetCliTest, NameWithoutAddressEndsRequestsWith26) {
    ASSERT_EQ("", Realm("auth dns none"));
    Start();
    OnGame([] { NetCliRequestEmailValidation(); });
    Result result;
    ASSERT_TRUE(WaitResult(NET_RESULT_EMAIL_VALIDATION, &result));
    EXPECT_EQ(NET_ERROR_AUTH_LOOKUP, result.Word(0));
    EXPECT_EQ(0u, CountNetEvents(NET_EVENT_CONNECT_FAILED));
    EXPECT_EQ(NET_ERROR_AUTH_LOOKUP, AuthState());
}

TEST_F(NetCliTest, KeepAliveTimerIsArmedWithTheConnectionIdAndSendsWhenFired) {
    // The hello's own keep-alive is counted first: read before it arrived, the baseline
    // would be one short.
    const unsigned before = RealmCount("auth", "keepalives");
    StartCurrent();
    const unsigned keepalives = RealmWait("auth", "keepalives", before + 1);
    uint32_t connId = 0;
    OnGame([&connId] {
        ASSERT_TRUE(NetCliAuthGetCurrent(&connId));
        const std::vector<Timer> timers = TimersOf(NetCliAuthKeepAliveTimer);
        ASSERT_EQ(1u, timers.size());
        EXPECT_EQ(connId, timers[0].key);
        EXPECT_EQ(120000u, timers[0].delayMs);
        FireTimer(NetCliAuthKeepAliveTimer, connId);
        EXPECT_EQ(1u, TimersOf(NetCliAuthKeepAliveTimer).size());   // armed again by the send
        // A timer of a connection that is no longer current sends nothing.
        FireTimer(NetCliAuthKeepAliveTimer, connId + 1);
        EXPECT_EQ(1u, TimersOf(NetCliAuthKeepAliveTimer).size());
    });
    EXPECT_EQ(keepalives + 1, RealmWait("auth", "keepalives", keepalives + 1));
    EXPECT_EQ(1ul, strtoul(RealmInfo("auth", "keepalive").c_str(), nullptr, 10) & 1);
    // The connection's end ends the keep-alive.
    Stop();
    OnGame([] { EXPECT_TRUE(TimersOf(NetCliAuthKeepAliveTimer).empty()); });
}

TEST_F(NetCliTest, StopLeavesNoRecordOrLookupWhateverIsUnderWay) {
    // While the name is being looked up.
    OnGame([] {
        EXPECT_TRUE(NetCliInit(6112));
        NetCliShutdown();
        EXPECT_EQ(0u, NetCliConnGetLiveCount());
    });
    // While a connect (and its retry) fails.
    ASSERT_EQ("", Realm("auth dns dead"));
    Start();
    Stop();
    // While connected and current, with a request waiting: it is not completed.
    ASSERT_EQ("", Realm("auth reset"));
    ASSERT_EQ("", Realm("auth reply none"));
    StartCurrent();
    const unsigned ended = RealmCount("auth", "ended");
    OnGame([] { NetCliRequestEmailValidation(); });
    Stop();
    EXPECT_EQ(ended + 1, RealmWait("auth", "ended", ended + 1));
    EXPECT_EQ(0u, CountResults(NET_RESULT_EMAIL_VALIDATION));
}

TEST_F(NetCliTest, ALoginRequestWhileStoppedFailsWithoutALookup) {
    // Before any start and after a stop no login server is chosen: a request made then
    // (a summary sent on a turn, say) ends unresolved and starts no lookup.
    const unsigned lookups = ExeIoPerfGet(IOPERF_LOOKUPS_STARTED);
    OnGame([] {
        NetCliRequestEmailValidation();
        EXPECT_FALSE(NetCliTransIsQueued(NET_TRANS_EMAIL_VALIDATION));
    });
    Start();
    Stop();
    const unsigned started = ExeIoPerfGet(IOPERF_LOOKUPS_STARTED);
    EXPECT_EQ(lookups + 1, started);
    OnGame([] {
        NetCliRequestEmailValidation();
        EXPECT_FALSE(NetCliTransIsQueued(NET_TRANS_EMAIL_VALIDATION));
        EXPECT_EQ(0u, NetCliConnGetLiveCount());
    });
    EXPECT_EQ(started, ExeIoPerfGet(IOPERF_LOOKUPS_STARTED));
}

TEST_F(NetCliTest, LossOfALoggedInConnectionIsLoggedAndReportedWith43) {
    StartCurrent();
    OnGame([] {
        NetCliAuthMarkLoggedIn();
        StrCopy(g_netCliAccount.characterName, L"Someone", NET_CHARACTER_NAME_CHARS);
        EXPECT_TRUE(NetCliIsAuthSessionActive());
    });
    CLogLines log;
    ASSERT_EQ("1", Realm("auth close"));
    Result session;
    ASSERT_TRUE(WaitResult(NET_RESULT_SESSION, &session));
    EXPECT_EQ(0u, session.Word(0));                        // the session is gone with it
    EXPECT_EQ(1u, Count(log.Take(), L"0:Login server connection lost"));
    EXPECT_NE(0u, AuthState());
}
