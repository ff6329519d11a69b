// Travel between game servers: game types, the reconnect record (its layout against an
// independent writer, damaged and stale records, the wrapped file), and against the
// realm's login and game servers: map answers by code, retry and cancel, the connection,
// a lost connection rejoined through the record, moves (426), redirects (406) and the
// reset chain at the end of a connection.
#include <functional>
#include <string>
#include <vector>
#include "base/rtl/crc.h"
#include "base/rtl/file.h"
#include "base/rtl/program.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "vd/const/constmission.h"
#include "vd/mission/travelrecord.h"
#include "vd/net/cli/netclitest.h"
#include "vd/pref/pref.h"
#include "vd/ui/loading/uiloading.h"
#include "vd/ui/uimsg.h"

using namespace netclitest;
using namespace travelrecord;

namespace {

const uint32_t TRAVEL_MAP  = 148;          // made a map of type 2: its connections keep a record
const uint32_t OTHER_MAP   = 149;          // a map of type 0
const uint32_t PLAY_STEP   = 1000;         // the realm's connection values: game type + step
const uint32_t MOVE_KEY    = 0x4D4F5645;   // the key of the realm's moves
// The record as the realm's tools would write it (Python, struct and zlib.crc32): version
// 1, build 36967, connection value 1005, map 148, flag 1, the block of 127.0.0.1:6112, key
// 77, extra 1, character 10..1F, minute 13000000.
const char RECORD_HEX[] =
    "0167900000ed0300009400000001000000020017e07f000001000000000000000000000000000000004d00000001000000"
    "101112131415161718191a1b1c1d1e1f405dc6000f18fc20";
const uint32_t RECORD_MINUTE = 13000000;

Bytes FromHex (const char hex[]) {
    Bytes bytes;
    for (const char * p = hex; p[0] && p[1]; p += 2)
        bytes.push_back((uint8_t)std::stoul(std::string(p, 2), nullptr, 16));
    return bytes;
}

MissionCliConnectRequest RecordRequest () {
    MissionCliConnectRequest request = {};
    request.connValue   = 1005;
    request.mapId       = TRAVEL_MAP;
    request.mapTypeFlag = 1;
    request.serverBlock.family = 2;
    request.serverBlock.port   = (uint16_t)(6112 >> 8 | (6112 & 0xFF) << 8);
    request.serverBlock.addr   = 0x0100007F;
    request.key         = 77;
    request.extraValue  = 1;
    return request;
}

const uint8_t CHARACTER[16] = { 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D,
    0x1E, 0x1F };

Bytes Pack (const MissionCliConnectRequest & request, uint32_t minute) {
    Bytes bytes(MISSION_RECORD_BYTES);
    MissionCliRecordPack(request, CHARACTER, minute, bytes.data());
    return bytes;
}

// Sets a byte and makes the CRC right again.
Bytes Patched (Bytes bytes, unsigned at, uint8_t value) {
    bytes[at] = value;
    MemPutLe32(&bytes[69], CrcCompute(0, bytes.data(), 69));
    return bytes;
}

// The reports to the interface (game thread): "loading MAP/SAME/NOTICE", "error
// CODE/VALUE" and "left REASON", in order, and the server block of the last error.
std::vector<std::string> s_reports;
ExeAddr                  s_errorBlock;

void RecordReport (uint32_t msgId, const void * data) {
    switch (msgId) {
        case UI_MSG_LOADING: {
            const UiLoadingParams & p = *(const UiLoadingParams *)data;
            s_reports.push_back("loading " + std::to_string(p.mapId) + "/" + std::to_string(p.sameMap) + "/"
                + std::to_string(p.downloadTracking));
            break;
        }
        case UI_MSG_ERROR: {
            const UiMsgError & e = *(const UiMsgError *)data;
            s_reports.push_back("error " + std::to_string(e.code) + "/" + std::to_string(e.value));
            memcpy(&s_errorBlock, e.address, sizeof(s_errorBlock));
            break;
        }
        case UI_MSG_MAP_LEFT:
            s_reports.push_back("left " + std::to_string(*(const uint32_t *)data));
            break;
        default:
            s_reports.push_back("message " + std::to_string(msgId));
    }
}

// The reports so far, joined by "; ", and forgotten.
std::string TakeReports () {
    std::string joined;
    for (const std::string & report : s_reports)
        joined += (joined.empty() ? "" : "; ") + report;
    s_reports.clear();
    return joined;
}

// A map answer of that error, as the network layer posts it, to the mission client's
// handler (game thread).
void FeedMapAnswer (uint32_t error) {
    struct {
        EventNetHdr    head;
        NetCliMapReply reply;
    } event = {};
    event.head.code   = NET_RESULT_MAP;
    event.head.bytes  = sizeof(event.reply);
    event.reply.error = error;
    EventHandlerHdr hdr = {};
    hdr.id    = EVENT_NET;
    hdr.bytes = sizeof(event);
    MissionCliOnNetEvent(hdr, &event);
}

// The unwrapped content; empty when it does not unwrap.
Bytes Unwrap (const Bytes & wrapped) {
    DATA_BLOB in = { (DWORD)wrapped.size(), const_cast<BYTE *>(wrapped.data()) }, out = {};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return Bytes();
    Bytes plain(out.pbData, out.pbData + out.cbData);
    LocalFree(out.pbData);
    return plain;
}

TEST(MissionTravelGameTypes, EachMapTypeHasItsGameTypeInTheColumnOfItsFlag) {
    const uint32_t N = GAME_TYPES;
    // { map type, flag 0, flag non-zero }
    static const uint32_t s_table[][3] = {
        { 0, 5, 6 }, { 1, 5, 6 }, { 2, N, 1 }, { 3, N, 10 }, { 4, 2, N }, { 5, 3, 4 }, { 6, 5, 6 }, { 7, 5, 6 },
        { 8, 3, 4 }, { 9, 3, 4 }, { 10, 3, N }, { 11, 3, 4 }, { 12, 7, 8 }, { 13, 0, N }, { 14, N, 1 }, { 15, 5, N },
        { 16, N, 6 }, { 17, N, N }, { 18, N, 1 }, { 19, 15, N }, { 20, N, 16 }, { 21, N, N }, { 0xFFFFFFFF, N, N },
    };
    for (const auto & row : s_table) {
        EXPECT_EQ(row[1], MissionCliGameTypeFromMapType(false, row[0])) << "map type " << row[0] << ", flag 0";
        EXPECT_EQ(row[2], MissionCliGameTypeFromMapType(true, row[0])) << "map type " << row[0] << ", flag 1";
    }
}

TEST(MissionTravelRecord, LayoutIsTheIndependentWritersByteForByte) {
    ASSERT_EQ(36967u, ProgramGetBuild()) << "the expected bytes carry this build";
    const Bytes expected = FromHex(RECORD_HEX);
    ASSERT_EQ(MISSION_RECORD_BYTES, expected.size());
    EXPECT_EQ(expected, Pack(RecordRequest(), RECORD_MINUTE));

    MissionCliRecord record;
    ASSERT_TRUE(MissionCliRecordUnpack(expected.data(), MISSION_RECORD_BYTES, RECORD_MINUTE, &record));
    const MissionCliConnectRequest want = RecordRequest();
    EXPECT_EQ(want.connValue, record.request.connValue);
    EXPECT_EQ(want.mapId, record.request.mapId);
    EXPECT_EQ(want.mapTypeFlag, record.request.mapTypeFlag);
    EXPECT_EQ(0, memcmp(&want.serverBlock, &record.request.serverBlock, sizeof(want.serverBlock)));
    EXPECT_EQ(want.key, record.request.key);
    EXPECT_EQ(want.extraValue, record.request.extraValue);
    EXPECT_EQ(0, memcmp(CHARACTER, record.characterId, sizeof(CHARACTER)));
}

TEST(MissionTravelRecord, DamagedForeignAndStaleRecordsAreIgnored) {
    const Bytes good = Pack(RecordRequest(), RECORD_MINUTE);
    Bytes badCrc = good;
    badCrc[70] ^= 0x40;
    Bytes longer = good;
    longer.push_back(0);
    static const struct { const char * what; Bytes bytes; uint32_t now; bool valid; } s_cases[] = {
        { "written this minute", good, RECORD_MINUTE, true },
        { "written 10 minutes ago", good, RECORD_MINUTE + 10, true },
        { "written 11 minutes ago", good, RECORD_MINUTE + 11, false },
        { "written a minute from now", good, RECORD_MINUTE - 1, false },
        { "72 bytes", Bytes(good.begin(), good.end() - 1), RECORD_MINUTE, false },
        { "74 bytes", longer, RECORD_MINUTE, false },
        { "another build", Patched(good, 1, (uint8_t)(good[1] + 1)), RECORD_MINUTE, false },
        { "version 2", Patched(good, 0, 2), RECORD_MINUTE, false },
        { "a bad CRC", badCrc, RECORD_MINUTE, false },
        { "no bytes", Bytes(), RECORD_MINUTE, false },
    };
    for (const auto & c : s_cases) {
        MissionCliRecord record;
        memset(&record, 0xCD, sizeof(record));
        EXPECT_EQ(c.valid, MissionCliRecordUnpack(c.bytes.data(), (unsigned)c.bytes.size(), c.now, &record)) << c.what;
        if (!c.valid) {
            EXPECT_EQ(0u, record.request.key) << c.what << ": nothing of it is taken";
        }
    }
}

// The client against the realm with the mission client on its network results.
class MissionTravelTest : public NetCliTest {
protected:
    void SetUp () override {
        NetCliTest::SetUp();
        ASSERT_EQ("", Realm("game reset"));
        ASSERT_EQ("", Realm("auth reset"));
        m_travelRow = ConstMissionGetClientData(TRAVEL_MAP);
        m_otherRow  = ConstMissionGetClientData(OTHER_MAP);
        ConstMissionStandInSetType(TRAVEL_MAP, 2);
        ConstMissionStandInSetType(OTHER_MAP, 0);
        StartCurrent();
        OnGame([] {
            PrefLoad();
            MissionCliContextReset();
            MissionCliContext & context = *MissionCliGetContext();
            MemZero(&context.travel, sizeof(context.travel));
            MemCopy(context.characterId, CHARACTER, sizeof(CHARACTER));
            s_reports.clear();
            MissionCliSetTravelTrace(RecordReport);
            MissionCliNetAttach();
        });
    }
    void TearDown () override {
        OnGame([] {
            MissionCliSetTravelTrace(nullptr);
            MissionCliSetResetTrace(nullptr);
            MissionCliNetDetach();
            MissionCliDisconnect();
            MissionCliContextReset();
        });
        ConstMissionStandIn(TRAVEL_MAP, m_travelRow);
        ConstMissionStandIn(OTHER_MAP, m_otherRow);
        NetCliTest::TearDown();
    }

    // Whether test holds on the game thread within WAIT_MS.
    bool WaitGame (const std::function<bool ()> & test) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < WAIT_MS; Sleep(5)) {
            bool holds = false;
            OnGame([&] { holds = test(); });
            if (holds)
                return true;
        }
        return false;
    }

    bool WaitInfo (const char server[], const std::string & command, const std::string & text) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < WAIT_MS; Sleep(20)) {
            if (Realm(std::string(server) + " " + command).find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    static uint32_t Flags () {
        return MissionCliGetContext()->travelFlags;
    }

    static bool RecordExists () {
        return FileExists(nullptr, RECORD_FILE, 0);
    }

    // A map request for the travel map, answered by the realm, leads to a play: the
    // connection settles and the ready message goes out.
    void TravelAndSettle (unsigned plays) {
        OnGame([] { MissionCliTravelToMap(MissionCliGetGameTypeForMap(TRAVEL_MAP), TRAVEL_MAP, -3, 0, 0); });
        ASSERT_TRUE(WaitGame([] { return MissionCliIsConnected() && (Flags() & MISSION_TRAVEL_SETTLED); }));
        ASSERT_TRUE(WaitInfo("game", "map info", "ready=" + std::to_string(plays) + " "))
            << Realm("game map info");
    }

    ConstMissionClientData m_travelRow;
    ConstMissionClientData m_otherRow;
};

std::vector<std::string> s_steps;

TEST_F(MissionTravelTest, RecordIsStoredWrappedAndOnlyAValidOneForThisCharacterCounts) {
    OnGame([] {
        MissionCliContext & context = *MissionCliGetContext();
        context.travel.connect = RecordRequest();
        context.playerFlags |= MISSION_PLAYER_CONNECTED;    // the map is ready on a connection
        MissionCliReconnectStart();
        EXPECT_TRUE(Flags() & MISSION_TRAVEL_RECORD_KEPT);
        context.playerFlags &= ~MISSION_PLAYER_CONNECTED;
    });
    const Bytes stored = ReadStream(nullptr, RECORD_FILE, 0);
    ASSERT_FALSE(stored.empty());
    const Bytes plain = Unwrap(stored);
    ASSERT_EQ(MISSION_RECORD_BYTES, plain.size()) << "the file holds the wrapped record";
    EXPECT_NE(plain, stored) << "never the plain record";
    EXPECT_EQ(Pack(RecordRequest(), MemGetLe32(&plain[65])), plain);
    OnGame([] {
        // Rewritten every 60 s while the map is ready.
        const std::vector<Timer> timers = TimersOf(MissionCliRecordTimer);
        ASSERT_EQ(1u, timers.size());
        EXPECT_EQ(60000u, timers[0].delayMs);
        FireTimer(MissionCliRecordTimer, 0);
        EXPECT_EQ(1u, TimersOf(MissionCliRecordTimer).size());

        const uint8_t other[16] = { 1 };
        EXPECT_TRUE(MissionCliReconnectMatches(CHARACTER));
        EXPECT_FALSE(MissionCliReconnectMatches(other));
        ExeAddr block;
        MissionCliReconnectGetBlock(&block);
        EXPECT_EQ(0x0100007Fu, block.addr);
        EXPECT_TRUE(MissionCliHasResumableGame());
    });

    // Records that must not be taken, each in place of the good one.
    const uint32_t now = TimeGetMinutes();
    const Bytes good = Pack(RecordRequest(), now);
    Bytes badCrc = good;
    badCrc[69] ^= 1;
    static const struct { const char * what; Bytes file; } s_cases[] = {
        { "the plain 73 bytes", good },
        { "72 bytes wrapped", Wrap(Bytes(good.begin(), good.end() - 1)) },
        { "74 bytes wrapped", Wrap([&] { Bytes b = good; b.push_back(0); return b; }()) },
        { "another build", Wrap(Patched(good, 2, (uint8_t)(good[2] ^ 1))) },
        { "a bad CRC", Wrap(badCrc) },
        { "written 11 minutes ago", Wrap(Pack(RecordRequest(), now - 11)) },
        { "garbage", Bytes(200, 0x5A) },
    };
    const unsigned greetings = RealmCount("game", "greetings");
    for (const auto & c : s_cases) {
        WriteFile11(c.file);
        OnGame([&c] {
            EXPECT_FALSE(MissionCliReconnectMatches(CHARACTER)) << c.what;
            EXPECT_FALSE(MissionCliReconnect()) << c.what;
            ExeAddr block;
            MissionCliReconnectGetBlock(&block);
            EXPECT_EQ(0u, block.addr) << c.what;
        });
    }
    EXPECT_EQ(greetings, RealmCount("game", "greetings")) << "no record connects";

    // A map-ready message with no connection made keeps nothing and starts no timer.
    WriteFile11(Wrap(good));
    OnGame([] {
        MissionCliContext & context = *MissionCliGetContext();
        context.travel.connect = RecordRequest();
        context.travelFlags = 0;
        MissionCliReconnectStart();
        EXPECT_FALSE(Flags() & MISSION_TRAVEL_RECORD_KEPT);
    });

    // A connection of a map-type flag 0, or one entered without a report, keeps none.
    for (uint32_t flags : { 0u, 1u }) {
        WriteFile11(Wrap(good));
        OnGame([flags] {
            MissionCliContext & context = *MissionCliGetContext();
            context.travel.connect = RecordRequest();
            context.travel.connect.mapTypeFlag = flags ? 1 : 0;
            context.travelFlags = flags ? MISSION_TRAVEL_NO_REPORT : 0;
            context.playerFlags |= MISSION_PLAYER_CONNECTED;
            MissionCliReconnectStart();
            context.playerFlags &= ~MISSION_PLAYER_CONNECTED;
        });
        EXPECT_FALSE(RecordExists()) << "flags " << flags;
    }
}

TEST_F(MissionTravelTest, LostConnectionKeepsTheRecordAndReconnectGreetsWithIt) {
    TravelAndSettle(1);
    OnGame([] {
        // The loading screen with the notice flag, then the connection's success with the
        // server block it was made to.
        EXPECT_EQ("loading 148/0/1; error 0/0", TakeReports());
        ExeAddr block;
        MissionCliGetServerBlock(&block);
        EXPECT_EQ(2u, block.family);
        EXPECT_EQ(0, memcmp(&block, &s_errorBlock, sizeof(block)));
    });
    const std::string first = Realm("game travel info");
    EXPECT_NE(std::string::npos, first.find("last=" + std::to_string(PLAY_STEP + 1) + "/148/77/")) << first;
    EXPECT_FALSE(RecordExists()) << "kept from the map's readiness on";
    ASSERT_EQ("", Realm("game manifest ready"));
    ASSERT_TRUE(WaitGame([] { return (Flags() & MISSION_TRAVEL_RECORD_KEPT) != 0; }));
    EXPECT_TRUE(RecordExists());

    // The server loses the connection: the record stays, the game state goes.
    ASSERT_EQ("", Realm("game travel expect"));
    ASSERT_EQ("", Realm("game send 11 7"));
    ASSERT_TRUE(WaitGame([] { return !MissionCliIsConnected(); }));
    OnGame([] {
        EXPECT_FALSE(Flags() & MISSION_TRAVEL_RECORD_KEPT);
        EXPECT_TRUE(TimersOf(MissionCliRecordTimer).empty());
        EXPECT_EQ(MISSIONS, MissionCliGetMapId());
        EXPECT_TRUE(MissionCliReconnectMatches(CHARACTER));
        EXPECT_EQ("left 7", TakeReports());
        EXPECT_TRUE(MissionCliReconnect());
        EXPECT_EQ("loading 148/0/0", TakeReports()) << "a reconnect gives no notice";
    });
    EXPECT_EQ(1u, RealmWait("game", "rejoins", 1)) << Realm("game faults");
    EXPECT_EQ("-", Realm("game faults"));
    ASSERT_TRUE(WaitGame([] { return MissionCliIsConnected(); }));

    // Any other end deletes it.
    ASSERT_TRUE(WaitInfo("game", "map info", "ready=2 ")) << Realm("game map info");
    ASSERT_EQ("", Realm("game manifest ready"));
    ASSERT_TRUE(WaitGame([] { return (Flags() & MISSION_TRAVEL_RECORD_KEPT) != 0; }));
    ASSERT_EQ("", Realm("game send 11 3"));
    ASSERT_TRUE(WaitGame([] { return !MissionCliIsConnected(); }));
    EXPECT_FALSE(RecordExists());
}

TEST_F(MissionTravelTest, MapAnswersByCode) {
    const unsigned greetings = RealmCount("game", "greetings");
    // Each request (value 7) is for a named map or none; the realm answers with the codes
    // in turn. The interface hears of a refusal with the request's value; the fallback's
    // is -1.
    static const struct {
        const char * what;
        const char * codes;
        uint32_t     map;
        unsigned     replies;
        const char * asked;
        const char * reports;
    } s_cases[] = {
        { "code 1 is silent", "1", TRAVEL_MAP, 1, "5/148/0/", "" },
        { "code 20 for a named map falls back to any map", "20 5", TRAVEL_MAP, 2, "1/0/0/", "error 5/4294967295" },
        { "code 20 for no map is the player's", "20", 0, 1, "5/0/0/", "error 20/7" },
        { "another code is the player's", "5", TRAVEL_MAP, 1, "5/148/0/", "error 5/7" },
    };
    for (const auto & c : s_cases) {
        ASSERT_EQ("", Realm("auth reset"));
        ASSERT_EQ("", Realm(std::string("auth travel reply ") + c.codes));
        OnGame([&c] {
            MissionCliTravelToMap(5, c.map, -3, 0, 7);
            EXPECT_TRUE(MissionCliIsTravelling()) << c.what;
        });
        ASSERT_TRUE(WaitInfo("auth", "travel info", "replies=" + std::to_string(c.replies) + " codes=-")) << c.what;
        ASSERT_TRUE(WaitGame([] { return !MissionCliIsTravelling(); })) << c.what;
        OnGame([&c] {
            EXPECT_FALSE(Flags() & (MISSION_TRAVEL_REQUESTING | MISSION_TRAVEL_REQUEST_CANCELLED)) << c.what;
            EXPECT_EQ(c.reports, TakeReports()) << c.what;
        });
        EXPECT_EQ(0u, RealmInfo("auth", "map").find(c.asked)) << c.what << ": " << RealmInfo("auth", "map");
    }
    EXPECT_EQ(greetings, RealmCount("game", "greetings"));

    // A game type past the table asks for nothing.
    OnGame([] {
        MissionCliTravelToMap(GAME_TYPES, TRAVEL_MAP, -3, 0, 0);
        EXPECT_FALSE(MissionCliIsTravelling());
    });
}

TEST_F(MissionTravelTest, RetryRepeatsTheLastRequestAndCancelDropsThePendingOne) {
    const unsigned greetings = RealmCount("game", "greetings");
    OnGame([] { EXPECT_FALSE(MissionCliTravelRetry()) << "nothing asked yet"; });
    ASSERT_EQ("", Realm("auth travel reply 5 5"));
    OnGame([] { MissionCliTravelToMap(5, OTHER_MAP, 2, 3, 0); });
    ASSERT_TRUE(WaitInfo("auth", "travel info", "replies=1 "));
    ASSERT_TRUE(WaitGame([] { return !MissionCliIsTravelling(); }));
    OnGame([] { EXPECT_TRUE(MissionCliTravelRetry()); });
    ASSERT_TRUE(WaitInfo("auth", "travel info", "replies=2 "));
    EXPECT_EQ("5/149/3/2", RealmInfo("auth", "map")) << "the same game type, map, district and territory";
    ASSERT_TRUE(WaitGame([] { return !MissionCliIsTravelling(); }));

    // Cancelled before its answer: the answer (code 1) connects nowhere.
    OnGame([] {
        MissionCliTravelByType(5, CHARACTER);
        MissionCliTravelCancel();
        EXPECT_TRUE(Flags() & MISSION_TRAVEL_REQUEST_CANCELLED);
    });
    ASSERT_TRUE(WaitGame([] { return !MissionCliIsTravelling(); }));
    EXPECT_EQ(greetings, RealmCount("game", "greetings"));

    // A connection being made is cancelled as well: its result, code 1, reaches the
    // interface, and the attempt settles unconnected.
    static NetCliMapReply s_reply = {};
    s_reply.gameType    = PLAY_STEP + 5;
    s_reply.mapId       = OTHER_MAP;
    s_reply.address     = RealmAddr("game");
    s_reply.serverValue = 77;
    OnGame([] {
        TakeReports();
        EXPECT_TRUE(MissionCliOnTravelResult(NET_RESULT_MAP, &s_reply, sizeof(s_reply)));
        EXPECT_TRUE(Flags() & MISSION_TRAVEL_CONNECTING);
        MissionCliTravelCancel();
        EXPECT_TRUE(Flags() & MISSION_TRAVEL_CONNECT_CANCELLED);
    });
    ASSERT_TRUE(WaitGame([] { return !MissionCliIsTravelling(); }));
    OnGame([] {
        EXPECT_EQ("loading 149/0/1; error 1/0", TakeReports());
        EXPECT_FALSE(MissionCliIsConnected());
        EXPECT_TRUE(Flags() & MISSION_TRAVEL_SETTLED);
        EXPECT_FALSE(Flags() & MISSION_TRAVEL_CONNECT_CANCELLED);
    });
}

TEST_F(MissionTravelTest, AnswerOfASupersededRequestLeavesTheNewerOneWaiting) {
    // The player cancels a request and asks again: the network layer ends the first
    // request, cancelled, and its answer may come before the second's.
    OnGame([] {
        MissionCliRequestMap(5, TRAVEL_MAP, -3, 0, 0);
        MissionCliCancelRequest();
        MissionCliRequestMap(5, TRAVEL_MAP, -3, 0, 0);
        EXPECT_TRUE(MissionCliIsBusy());
    });
    ASSERT_TRUE(WaitGame([] { return MissionCliIsConnected(); })) << "the second answer connects";

    // Answers fed by hand, in the order the network layer gives them (the realm's own go
    // elsewhere meanwhile): the first request, ended by the second, answers 1; that
    // leaves the second waiting, so that a cancel still reaches it.
    OnGame([] {
        MissionCliNetDetach();
        TakeReports();
        MissionCliTravelToMap(5, TRAVEL_MAP, -3, 0, 0);
        MissionCliTravelToMap(5, OTHER_MAP, -3, 0, 0);
        FeedMapAnswer(NET_ERROR_CANCELLED);
        EXPECT_TRUE(MissionCliIsTravelling()) << "the second request still waits";
        MissionCliTravelCancel();
        EXPECT_TRUE(Flags() & MISSION_TRAVEL_REQUEST_CANCELLED);
        FeedMapAnswer(NET_ERROR_CANCELLED);
        EXPECT_FALSE(MissionCliIsTravelling());
        EXPECT_EQ("", TakeReports());
        MissionCliNetAttach();
    });
}

TEST_F(MissionTravelTest, MoveDuringAConnectionStartsAfterItsResultAndSkipsThatReadyCheck) {
    // A connection the mission client is told nothing of, and an attempt of its own that
    // has not settled.
    OnGame([] { MissionCliNetDetach(); });
    ConnectGame();
    OnGame([] {
        MissionCliNetAttach();
        MissionCliGetContext()->travelFlags = MISSION_TRAVEL_CONNECTING;
    });
    const unsigned greetings = RealmCount("game", "greetings");
    ASSERT_EQ("", Realm("game travel move 149 0 2"));
    ASSERT_TRUE(WaitGame([] { return (Flags() & MISSION_TRAVEL_MOVE_DEFERRED) != 0; }));
    EXPECT_EQ(greetings, RealmCount("game", "greetings")) << "not while the attempt runs";
    OnGame([] {
        EXPECT_EQ(2u, NetCliGetTerritory()) << "the territory byte";
        NetCliGameConnected result = {};
        EXPECT_TRUE(MissionCliOnTravelResult(NET_RESULT_GAME_CONNECTED, &result, sizeof(result)));
        EXPECT_EQ(MISSION_TRAVEL_CONNECTING, Flags() & (MISSION_TRAVEL_CONNECTING | MISSION_TRAVEL_SETTLED
            | MISSION_TRAVEL_MOVE_DEFERRED)) << "the move's attempt runs, unsettled";
        EXPECT_EQ("error 0/0; loading 149/0/1", TakeReports());
    });
    EXPECT_EQ(greetings + 1, RealmWait("game", "greetings", greetings + 1));
    const std::string info = Realm("game travel info");
    EXPECT_NE(std::string::npos, info.find("last=" + std::to_string(PLAY_STEP + 1) + "/149/" + std::to_string(MOVE_KEY)))
        << info;

    // Connected: a move starts at once; territory -3 leaves the territory alone.
    ASSERT_TRUE(WaitGame([] { return (Flags() & MISSION_TRAVEL_SETTLED) != 0; }));
    ASSERT_EQ("", Realm("game travel move 148 1 -3"));
    EXPECT_EQ(greetings + 2, RealmWait("game", "greetings", greetings + 2));
    OnGame([] { EXPECT_EQ(2u, NetCliGetTerritory()); });
}

TEST_F(MissionTravelTest, RedirectAsksForItsMapAgainAndAMapWithoutGameTypeIsDropped) {
    ConnectGame();
    ASSERT_EQ("", Realm("auth travel reply 5 5 5"));
    // Map 149 is of type 0: game type 5 in the first column; 148 of type 2: game type 1.
    static const struct { const char * map; const char * asked; } s_cases[] = {
        { "149", "5/149/0/" }, { "148", "1/148/0/" },
    };
    unsigned replies = 0;
    for (const auto & c : s_cases) {
        ASSERT_EQ("", Realm(std::string("game travel redirect ") + c.map));
        ASSERT_TRUE(WaitInfo("auth", "travel info", "replies=" + std::to_string(++replies) + " ")) << c.map;
        EXPECT_EQ(0u, RealmInfo("auth", "map").find(c.asked)) << RealmInfo("auth", "map");
        ASSERT_TRUE(WaitGame([] { return !MissionCliIsTravelling(); }));
    }
    // No game type: a map past the table, a type without one. The next redirect shows
    // that they asked for nothing.
    OnGame([] { ConstMissionStandInSetType(OTHER_MAP, 17); });
    ASSERT_EQ("", Realm("game travel redirect 877"));
    ASSERT_EQ("", Realm("game travel redirect 149"));
    ASSERT_EQ("", Realm("game travel redirect 148"));
    ASSERT_TRUE(WaitInfo("auth", "travel info", "replies=3 "));
    EXPECT_EQ(0u, RealmInfo("auth", "map").find("1/148/0/")) << RealmInfo("auth", "map");
}

TEST_F(MissionTravelTest, ConnectionEndResetsEveryGameStateClientInOrder) {
    static const std::vector<std::string> s_chain = { "MissionCliManifestReset", "MissionCliContextReset",
        "AccountCliReset", "CinematicReset", "CommCliResetHistory", "PartyCliReset", "CharCliContextReset",
        "ItemCliReset", "GuildCliResetGuilds", "TradeCliReset" };
    OnGame([] {
        s_steps.clear();
        MissionCliSetResetTrace([] (const char step[]) { s_steps.push_back(step); });
        MissionCliGetContext()->playerFlags |= MISSION_PLAYER_CONNECTED;
        MissionCliConnectionEnd();
        EXPECT_EQ(s_chain, s_steps);
        EXPECT_FALSE(MissionCliIsConnected());

        // A connection result of success while connected is the server's doing: the old
        // game state ends first, then the new connection is taken.
        s_steps.clear();
        MissionCliGetContext()->playerFlags |= MISSION_PLAYER_CONNECTED;
        NetCliGameConnected result = {};
        EXPECT_TRUE(MissionCliOnTravelResult(NET_RESULT_GAME_CONNECTED, &result, sizeof(result)));
        EXPECT_EQ(s_chain, s_steps);
        EXPECT_TRUE(MissionCliIsConnected());
        EXPECT_TRUE(Flags() & MISSION_TRAVEL_SETTLED);

        // The end of a connection the client holds runs it once more.
        s_steps.clear();
        const uint32_t reason = 3;
        EXPECT_TRUE(MissionCliOnTravelResult(NET_RESULT_GAME_CLOSED, &reason, sizeof(reason)));
        EXPECT_EQ(s_chain, s_steps);
        EXPECT_FALSE(MissionCliIsConnected());
        EXPECT_EQ("error 0/0; left 3", TakeReports());
        MissionCliSetResetTrace(nullptr);
    });
}

TEST_F(MissionTravelTest, GuildHallIsAskedForByItsKeyAndFallsBackToTheLastOutpost) {
    // The interface's travel record: the guild's key, then district, language, map,
    // territory and kind 0.
    static const uint8_t s_key[16] = { 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC,
        0xAD, 0xAE, 0xAF };
    static uint32_t s_record[9] = { 0, 0, 0, 0, 0, (uint32_t)-1, MISSIONS, (uint32_t)-3, 0 };
    memcpy(s_record, s_key, sizeof(s_key));

    ASSERT_EQ("", Realm("auth travel reply 1"));
    OnGame([] {
        MissionCliRequestGuildHall(s_record);
        EXPECT_TRUE(MissionCliIsTravelling());
    });
    ASSERT_TRUE(WaitInfo("auth", "travel info", "replies=1 "));
    EXPECT_EQ(0u, RealmInfo("auth", "map").find("2/0/0/")) << "game type 2, no map: " << RealmInfo("auth", "map");
    EXPECT_EQ("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf", RealmInfo("auth", "mapblock")) << "the key goes with it";
    ASSERT_TRUE(WaitGame([] { return !MissionCliIsTravelling(); }));

    // A hall without a game server: the last outpost is asked for (game type 1, no map).
    ASSERT_EQ("", Realm("auth reset"));
    ASSERT_EQ("", Realm("auth travel reply 20 1"));
    OnGame([] { MissionCliRequestGuildHall(s_record); });
    ASSERT_TRUE(WaitInfo("auth", "travel info", "replies=2 "));
    EXPECT_EQ(0u, RealmInfo("auth", "map").find("1/0/0/")) << RealmInfo("auth", "map");
    EXPECT_EQ("-", RealmInfo("auth", "mapblock"));
    ASSERT_TRUE(WaitGame([] { return !MissionCliIsTravelling(); }));
    OnGame([] { EXPECT_EQ("", TakeReports()); });
}

TEST_F(MissionTravelTest, RequestWaitsForALoginServerConnectionThatIsDown) {
    ASSERT_EQ("1", Realm("auth close"));
    // Asked for once the client has seen the close: the request makes the connection anew
    // and is answered on it.
    ASSERT_TRUE(WaitGame([] {
        if (NetCliGetAuthState() == 0)
            return false;
        MissionCliTravelToMap(MissionCliGetGameTypeForMap(TRAVEL_MAP), TRAVEL_MAP, -3, 0, 0);
        return true;
    }));
    OnGame([] { EXPECT_TRUE(MissionCliIsTravelling()); });
    ASSERT_TRUE(WaitGame([] { return MissionCliIsConnected(); }));
    OnGame([] { EXPECT_EQ("loading 148/0/1; error 0/0", TakeReports()); });
}

TEST_F(MissionTravelTest, CreationAsksForTheDefaultMapWithItsRecordAndNeverFallsBack) {
    // The default request (game type 11, no map): code 20 is the player's, no fallback.
    ASSERT_EQ("", Realm("auth travel reply 20"));
    OnGame([] {
        MissionCliPrepareCreation(nullptr);
        EXPECT_TRUE(MissionCliIsTravelling());
    });
    ASSERT_TRUE(WaitInfo("auth", "travel info", "replies=1 "));
    EXPECT_EQ(0u, RealmInfo("auth", "map").find("11/0/0/")) << RealmInfo("auth", "map");
    ASSERT_TRUE(WaitGame([] { return !MissionCliIsTravelling(); }));
    OnGame([] { EXPECT_EQ("error 20/0", TakeReports()); });

    // With a record, the connection's extra value says so; the login server's map is
    // creation's.
    static const NetCliCharacterInfo s_record = {};
    OnGame([] { MissionCliPrepareCreation(&s_record); });
    ASSERT_TRUE(WaitGame([] { return MissionCliIsConnected(); }));
    OnGame([] {
        EXPECT_EQ(1u, MissionCliGetContext()->travel.connect.extraValue);
        EXPECT_EQ("loading 449/0/1; error 0/0", TakeReports());
    });
    EXPECT_EQ(2u, MissionCliTravelGetCalls().creations);
}

} // namespace
