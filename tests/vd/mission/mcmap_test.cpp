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

using missiontest::MAP_FILE;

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
            missiontest::ResetContext();
        });
    }
    void TearDown () override {
        OnGame([] {
            missiontest::ResetContext();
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
};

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

} // namespace
