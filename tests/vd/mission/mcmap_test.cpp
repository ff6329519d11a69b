// Entering a map against the realm's game server (tests/realm/servers/mapentry.py): the
// map entries 414, 425 and 398, the ready check that answers them once the connection has
// settled, and the map load request whose failure deletes the map's files and sends 146.
#include <windows.h>
#include <cmath>
#include <functional>
#include <string>
#include "base/rtl/file.h"
#include "engine/event/event.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netclitest.h"
#include "vd/pref/pref.h"
#include "vd/mission/missionrealm.h"
#include "vd/mission/missiontest.h"

using namespace netclitest;

namespace {

const uint32_t MAP_FILE = 0x304201;        // a content file id of the realm's client map
const uint32_t OWN_FILE = 11;              // the reconnect record: the client's own

// The game server's connection, the mission client's entry state fresh.
class MissionMapTest : public missiontest::RealmTest {
protected:
    void SetUp () override {
        NetCliTest::SetUp();
        ASSERT_EQ("", Realm("game reset"));
        Start();
        ConnectGame();
        OnGame([] {
            PrefLoad();
            MissionCliStandInReset();
            missiontest::ResetContext();
        });
    }
    void TearDown () override {
        OnGame([] {
            missiontest::ResetContext();
            MissionCliStandInReset();
        });
        NetCliTest::TearDown();
    }

    // The realm's "game map info" until it holds text.
    bool WaitInfo (const std::string & text) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < WAIT_MS; Sleep(20)) {
            if (Realm("game map info").find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    static bool PlayerIs (uint32_t player) {
        return MissionCliGetPlayerId() == player;
    }

    // The login server's answer naming the realm's game server for map 1148.
    static NetCliMapReply GameServerAnswer () {
        NetCliMapReply reply = {};
        reply.gameType = 5;
        reply.mapId = 1148;
        reply.address = RealmAddr("game");
        ExeAddrSetPort(&reply.address, 7777);
        reply.serverValue = 77;
        return reply;
    }

    // A map answer as the network layer posts it (event 35), on the game thread.
    static void PostMapAnswer (const NetCliMapReply & reply) {
        struct { EventNetHdr head; NetCliMapReply reply; } event = { { NET_RESULT_MAP, 0, sizeof(reply) }, reply };
        EventHandlerHdr hdr = {};
        hdr.bytes = sizeof(event);
        MissionCliOnNetEvent(hdr, &event);
    }

    // Map requests go out only once the login server's connection is usable.
    bool WaitLoginServer () {
        return WaitGame([] { return NetCliGetAuthState() == 0; });
    }
};

} // namespace

TEST(MissionMapAngle, FacingByteIsTwoPiOver255Steps) {
    static const struct { uint32_t facing; float angle; } s_cases[] = {
        { 0, 0.0f }, { 64, 1.5769f }, { 128, 3.1539f }, { 255, 6.2832f },
        { 0x140, 1.5769f },                             // the byte only
    };
    for (const auto & c : s_cases)
        EXPECT_NEAR(c.angle, MissionCliFacingToAngle(c.facing), 1e-3f) << c.facing;
}

TEST_F(MissionMapTest, EntryBeforeTheConnectionSettlesIsAnsweredOnceItHas) {
    // The ready message carries languages 0..10 only: the preferences' extra language 17
    // goes as 0, the regional second language 7 as itself.
    OnGame([] {
        PrefSetValue(PREF_VALUE_LANGUAGE, 17);
        PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, 7);
    });
    ASSERT_EQ("", Realm("game map enter 7 148 0 0"));
    ASSERT_TRUE(WaitGame([] { return PlayerIs(7); }));
    OnGame([] {
        EXPECT_EQ(148u, MissionCliGetMapId());
        EXPECT_EQ(148u, MissionCliGetOwnMapId());
        EXPECT_EQ(MISSION_CLI_MAP_OUTPOST, MissionCliGetMap());
        EXPECT_EQ(MISSION_TRAVEL_ENTERED, MissionCliGetTravelFlags());
    });
    Settle();
    ASSERT_TRUE(WaitInfo("ready=1 ")) << Realm("game map info");
    EXPECT_NE(std::string::npos, Realm("game map info").find("languages=0,7")) << Realm("game map info");
    OnGame([] {
        EXPECT_TRUE(MissionCliIsConnected());
        EXPECT_TRUE(MissionCliIsInGame());
        PrefSetValue(PREF_VALUE_LANGUAGE, 3);
        PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, 5);
    });
    // Once settled, every entry is answered again; an observer keeps the map it played.
    ASSERT_EQ("", Realm("game map enter 8 149 1 1"));
    ASSERT_TRUE(WaitInfo("ready=2 ")) << Realm("game map info");
    EXPECT_NE(std::string::npos, Realm("game map info").find("languages=3,5")) << Realm("game map info");
    OnGame([] {
        EXPECT_EQ(149u, MissionCliGetMapId());
        EXPECT_EQ(148u, MissionCliGetOwnMapId());
        EXPECT_EQ(MISSION_CLI_MAP_OUTPOST, MissionCliGetOwnMap());
        EXPECT_TRUE(MissionCliIsObserver());
        EXPECT_FALSE(MissionCliIsInGame());
    });
    EXPECT_NE(std::string::npos, Realm("game map info").find("reports=0 ")) << Realm("game map info");
}

TEST_F(MissionMapTest, ConnectionThatEnteredNoMapIsNoGame) {
    // Character creation's connection: travel from it goes through the login server.
    Settle();
    OnGame([] {
        EXPECT_TRUE(MissionCliIsConnected());
        EXPECT_FALSE(MissionCliIsInGame());
    });
}

TEST_F(MissionMapTest, EntryWithoutReportIsAnsweredWith143) {
    Settle();
    ASSERT_EQ("", Realm("game map entered"));
    ASSERT_TRUE(WaitInfo("ready=0 reports=1 ")) << Realm("game map info");
    OnGame([] {
        EXPECT_TRUE(MissionCliTestGameFlag1());
        EXPECT_FALSE(MissionCliIsInGame());
    });
}

TEST_F(MissionMapTest, HostileEntriesAreLoggedAndDropped) {
    // Each hostile entry is followed by an observer's entry that the client takes: the
    // hostile one must have left the map played and the load alone.
    static const struct { const char * what; const char * command; } s_cases[] = {
        { "414 naming map 877", "game map enter 9 877 0 0" },
        { "414 naming the largest map id", "game map enter 9 65535 0 0" },
        { "414 of kind 2 (none)", "game map enter 9 148 2 0" },
        { "414 of kind 255", "game map enter 9 148 255 0" },
        { "425 naming map 877", "game map load 9 877 0 0x304201 64 Hostile" },
        { "425 of kind 2", "game map load 9 148 2 0x304201 64 Hostile" },
    };
    uint32_t player = 100;
    for (const auto & c : s_cases) {
        ASSERT_EQ("", Realm(c.command)) << c.what;
        ASSERT_EQ("", Realm("game map enter " + std::to_string(++player) + " 20 0 1")) << c.what;
        ASSERT_TRUE(WaitGame([player] { return PlayerIs(player); })) << c.what;
        OnGame([&c] {
            EXPECT_EQ(20u, MissionCliGetMapId()) << c.what;
            EXPECT_EQ(MISSIONS, MissionCliGetOwnMapId()) << c.what;
            EXPECT_STREQ(L"", MissionCliGetCharacterName()) << c.what;
        });
    }
    EXPECT_NE(std::string::npos, Realm("game map info").find("notloaded=0 ")) << Realm("game map info");
}

TEST_F(MissionMapTest, MapThatDoesNotLoadLosesItsFilesButNeverTheClientsOwn) {
    // Nothing answers the load here: the map counts as not loaded.
    for (uint32_t fileId : { MAP_FILE, OWN_FILE }) {
        HFile file = FileOpenById(fileId, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file) << fileId;
        FileWrite(file, "map", 3);
        FileClose(file);
    }
    ASSERT_EQ("", Realm("game map load 3 148 0 0x304201 64 Ysolde"));
    ASSERT_TRUE(WaitInfo("notloaded=1 ")) << Realm("game map info");
    EXPECT_FALSE(FileExists(nullptr, MAP_FILE, 0));
    OnGame([] {
        EXPECT_EQ(3u, MissionCliGetPlayerId());
        EXPECT_STREQ(L"Ysolde", MissionCliGetCharacterName());
        // The server's clock is now: the offset is far below a minute.
        EXPECT_LT(std::llabs(missiontest::Context().serverTimeOffset), 600000000LL);
        EXPECT_FALSE(MissionCliGetTravelFlags() & MISSION_TRAVEL_ENTERED) << "425 awaits no ready check";
    });
    ASSERT_EQ("", Realm("game map load 3 148 0 11 64 Ysolde"));
    ASSERT_TRUE(WaitInfo("notloaded=2 ")) << Realm("game map info");
    EXPECT_TRUE(FileExists(nullptr, OWN_FILE, 0));
    FileDelete(nullptr, OWN_FILE);
}

TEST_F(MissionMapTest, MapAnswerConnectsToItsGameServerWhichEntersTheMap) {
    NetCliMapReply refused = {};
    refused.error = 20;
    const unsigned greetings = RealmCount("game", "greetings");
    OnGame([&refused] {
        EXPECT_TRUE(MissionCliOnTravelResult(NET_RESULT_MAP, &refused, sizeof(refused)));
        EXPECT_FALSE(MissionCliIsBusy()) << "a refused map connects nowhere";
        // A record of another size is dropped.
        EXPECT_TRUE(MissionCliOnTravelResult(NET_RESULT_MAP, &refused, sizeof(refused) - 1));
        EXPECT_FALSE(MissionCliIsBusy());
    });
    // The login server's answer names the map (1000 past the asked one) and its server.
    const NetCliMapReply reply = GameServerAnswer();
    OnGame([&reply] {
        EXPECT_TRUE(MissionCliOnTravelResult(NET_RESULT_MAP, &reply, sizeof(reply)));
        EXPECT_TRUE(MissionCliIsBusy());
    });
    Result connected;
    ASSERT_TRUE(WaitResult(NET_RESULT_GAME_CONNECTED, &connected));
    EXPECT_EQ(0u, connected.Word(0));
    EXPECT_EQ(greetings + 1, RealmCount("game", "greetings"));
    ASSERT_TRUE(WaitGame([] { return PlayerIs(1); })) << Realm("game map info");
    OnGame([] { EXPECT_EQ(148u, MissionCliGetMapId()); });
    // The connection's result settles it: the ready message goes, and the manifest follows.
    OnGame([&connected] {
        MissionCliOnTravelResult(NET_RESULT_GAME_CONNECTED, connected.data.data(), (unsigned)connected.data.size());
        EXPECT_FALSE(MissionCliIsBusy());
        EXPECT_TRUE(MissionCliIsInGame());
    });
    EXPECT_TRUE(WaitInfo("plays=1 entries=0 ready=1 ")) << Realm("game map info");
}

TEST_F(MissionMapTest, AnswerOfASupersededRequestLeavesTheNewerOneWaiting) {
    // The player cancels a request and asks again: the network layer ends the first
    // request, cancelled, and its answer comes before the second's.
    ASSERT_TRUE(WaitLoginServer());
    const NetCliMapReply reply = GameServerAnswer();
    OnGame([&reply] {
        MissionCliRequestMap(5, 148, -3, 0, 0);
        MissionCliCancelRequest();
        MissionCliRequestMap(5, 148, -3, 0, 0);
        NetCliMapReply cancelled = {};
        cancelled.error = NET_ERROR_CANCELLED;
        PostMapAnswer(cancelled);
        EXPECT_TRUE(MissionCliIsBusy()) << "the second request still waits";
        PostMapAnswer(reply);
        EXPECT_TRUE(MissionCliGetTravelFlags() & MISSION_TRAVEL_CONNECTING) << "the second answer connects";
    });
    ASSERT_TRUE(WaitResult(NET_RESULT_GAME_CONNECTED));
}

TEST_F(MissionMapTest, NamedMapWithoutServerIsAskedForOnceMoreAsAnyMap) {
    ASSERT_TRUE(WaitLoginServer());
    OnGame([] {
        MissionCliRequestMap(5, 148, -3, 0, 0);
        NetCliMapReply refused = {};
        refused.error = 20;
        refused.mapId = 148;
        PostMapAnswer(refused);
        const MissionCliStandIn & s = MissionCliGetStandIn();
        EXPECT_EQ(2u, s.mapRequests);
        EXPECT_EQ(1u, s.lastGameType);
        EXPECT_EQ(0u, s.lastMap);
        EXPECT_TRUE(MissionCliIsBusy());
        // The second request named no map: its refusal is the player's to see.
        refused.mapId = 0;
        PostMapAnswer(refused);
        EXPECT_EQ(2u, s.mapRequests);
        EXPECT_FALSE(MissionCliIsBusy());
    });
}
