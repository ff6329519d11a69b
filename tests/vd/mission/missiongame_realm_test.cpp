// What a game shows against the realm's game server (tests/realm/servers/missiongames.py)
// on a game map: the team table with account and guild parties, scores with clocks, feat
// and observer lists asked for no more often than their refresh times allow (the realm's
// counts of 147 and 150), a tournament batch read old until its end, and a round's
// matches asked for again only two seconds after the last time (the realm's 157s). No
// check depends on how fast the test runs: a refresh inside its window is asked within
// one call on the game thread (or within the wait's bound, far inside a minute), and the
// round's 2 s are crossed by moving the game context's clock on (TimeAdvance). What
// happens at the windows' ends is the test clock's (missiongame_test.cpp).
#include <cwchar>
#include <string>
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionrealm.h"
#include "vd/mission/missiontest.h"
#include "vd/net/cli/netclitest.h"

using namespace netclitest;

namespace {

const uint32_t ACCOUNT_TOKEN = 0x1000;
const uint32_t GUILD_TOKEN   = 0x2000;

class MissionGameRealmTest : public missiontest::RealmTest {
protected:
    void SetUp () override {
        // The game context's own clock, as the event framework sets it while a context
        // lives (the unit tests' clocks leave real time behind them): a test moves it on.
        TimeUseContextTime();
        NetCliTest::SetUp();
        ASSERT_EQ("", Realm("game reset"));
        OpenArchive(L"mgr");
        Start();
        ConnectGame();
        m_faults = RealmCount("game", "faults");
        OnGame([] { missiontest::ResetContext(); });
        m_started = true;
        // On a game map.
        ASSERT_EQ("", Realm("game map enter 3 148 1 0"));
        ASSERT_TRUE(WaitGame([] { return MissionCliGetMap() == MISSION_CLI_MAP_GAME; }));
    }
    void TearDown () override {
        if (m_started) {
            OnGame([] { missiontest::ResetContext(); });
            EXPECT_EQ(m_faults, RealmCount("game", "faults")) << Realm("game faults");
        }
        NetCliTest::TearDown();
        CloseArchive();
        // The clock moved on is this test's: the next tests read the computer's.
        TimeUseRealTime();
    }

    // A round trip through the server: everything it sent before has been handled.
    void Sync (uint32_t feat) {
        OnGame([feat] { MissionCliFeatRequest(feat, 0); });
        ASSERT_TRUE(WaitGame([feat] { return MissionCliFeatGetEntry(feat, 0, 2) != nullptr; })) << feat;
    }

    bool     m_started = false;
    unsigned m_faults = 0;
};

TEST_F(MissionGameRealmTest, TheTeamTableAndTheScores) {
    ASSERT_EQ("", Realm("game games parties"));
    ASSERT_EQ("", Realm("game games score 0 2 0"));
    ASSERT_EQ("", Realm("game games score 1 2 600000"));
    ASSERT_TRUE(WaitGame([] { return MissionCliGameGetPartyRating(3) == 1800 && MissionCliScoreGetTime(1) != 0; }));
    OnGame([] {
        EXPECT_EQ(3u, MissionCliGameGetPartyCount());
        EXPECT_EQ(1u, MissionCliGameFindParty(ACCOUNT_TOKEN, 0));
        EXPECT_EQ(2u, MissionCliGameFindParty(ACCOUNT_TOKEN, 1));
        EXPECT_EQ(0u, MissionCliGameFindParty(ACCOUNT_TOKEN, 2));
        EXPECT_EQ(3u, MissionCliGameFindParty(GUILD_TOKEN, 0));
        EXPECT_TRUE(MissionCliValidateTeam(GUILD_TOKEN));
        EXPECT_EQ(1500u, MissionCliGameGetPartyRating(1));
        EXPECT_EQ(0x22u, MissionCliGameGetPartyFlags(2));
        EXPECT_EQ(6u, MissionCliGameGetPartyColor(3));
        EXPECT_EQ(2u, MissionCliGameGetPartyTerritory(3));
        const GuildCape * cape = MissionCliGameGetPartyGuildInfo(3);
        ASSERT_TRUE(cape);
        EXPECT_EQ(0x606u, cape->words[5]);
        EXPECT_STREQ(L"Long Guild", (const wchar_t *)(cape + 1));
        EXPECT_EQ(nullptr, MissionCliGameGetPartyGuildInfo(1));
        // A countdown of ten minutes runs down.
        const uint32_t left = MissionCliScoreGetTime(1);
        EXPECT_LE(left, 600000u);
        EXPECT_LE(MissionCliScoreGetTime(1), left);
    });
    ASSERT_EQ("", Realm("game games score-stop 0 5000"));
    ASSERT_TRUE(WaitGame([] { return MissionCliScoreGetTime(0) == 5000; }));
    ASSERT_EQ("", Realm("game games score-start 0"));
    ASSERT_TRUE(WaitGame([] { return MissionCliScoreGetTime(0) > 5000; }));
}

TEST_F(MissionGameRealmTest, FeatAndObserverListsAreAskedForWithinTheirRefreshTimes) {
    const unsigned feats = RealmCount("game", "m147");
    const unsigned observed = RealmCount("game", "m150");
    OnGame([] { MissionCliFeatRequest(700, 1); });
    ASSERT_TRUE(WaitGame([] { return MissionCliFeatGetEntry(700, 1, 2) != nullptr; }));
    OnGame([] {
        const MissionCliFeatEntry * entry = MissionCliFeatGetEntry(700, 1, 2);
        EXPECT_TRUE(TextValidateCoded(entry->text));
        EXPECT_TRUE(wcsstr(entry->text, L"Entry 2"));
        ASSERT_EQ(2u, entry->nameCount);
        EXPECT_STREQ(L"Bran", entry->names[1]);
        // Fresh for a minute: answered from the table.
        MissionCliFeatRequest(700, 1);
        MissionCliObserveRefresh();
        // At once again: within 15 s nothing is asked.
        MissionCliObserveRefresh();
    });
    ASSERT_TRUE(WaitGame([] { return MissionCliObserveGetCount() == 2; }));
    OnGame([] {
        const MissionCliObserveInfo * game = MissionCliObserveFindGame(0xA1);
        ASSERT_TRUE(game);
        EXPECT_EQ(148u, game->mapId);
        EXPECT_STREQ(L"Red Lions", game->teams[0].name);
        EXPECT_EQ(1u, MissionCliObserveGetGame(0)->teamCount);
        EXPECT_EQ(2u, MissionCliObserveGetGame(1)->teamCount);
    });
    Sync(701);
    EXPECT_EQ(feats + 2, RealmCount("game", "m147")) << "700 once, 701 once";
    EXPECT_EQ(observed + 1, RealmCount("game", "m150"));
}

TEST_F(MissionGameRealmTest, ATournamentBatchIsReadOldUntilItsEnd) {
    ASSERT_EQ("", Realm("game games tourn add 1"));
    ASSERT_TRUE(WaitGame([] { return MissionCliTournGet(1) != nullptr; }));
    ASSERT_EQ("", Realm("game games tourn begin"));
    ASSERT_EQ("", Realm("game games tourn add 2"));
    ASSERT_EQ("", Realm("game games tourn add 3"));
    Sync(702);
    OnGame([] {
        EXPECT_TRUE(MissionCliTournGet(1));
        EXPECT_EQ(nullptr, MissionCliTournGet(2));
        EXPECT_EQ(1u, MissionCliTournGetCount());
    });
    ASSERT_EQ("", Realm("game games tourn end"));
    ASSERT_TRUE(WaitGame([] { return MissionCliTournGetCount() == 2; }));
    OnGame([] {
        EXPECT_EQ(nullptr, MissionCliTournGet(1));
        const MissionCliTourn * t = MissionCliTournGet(3);
        ASSERT_TRUE(t);
        EXPECT_EQ(5003u, t->nameTextId);
        EXPECT_EQ(3u, t->period);
    });

    // A round: its matches in order. Asked again 2 s after it came, it goes with the
    // round's value; asked at once after that, it is not.
    const unsigned rounds = RealmCount("game", "m157");
    OnGame([] { EXPECT_EQ(0u, MissionCliTournRequestRound(2, 1)); });
    ASSERT_TRUE(WaitGame([] { return MissionCliTournGetMatchCount(2, 1) == 2; }));
    OnGame([] {
        EXPECT_EQ(2u, MissionCliTournGetMatch(2, 1, 1)->sequence);
        EXPECT_STREQ(L"Match 2", MissionCliTournGetMatch(2, 1, 1)->name);
        TimeAdvance(2000);
        EXPECT_EQ(0u, MissionCliTournRequestRound(2, 1));
        MissionCliTournRequestRound(2, 1);
    });
    Sync(703);
    EXPECT_EQ("2:1:0,2:1:1", Realm("game games rounds")) << "the round's value came back";
    EXPECT_EQ(rounds + 2, RealmCount("game", "m157"));
}

} // namespace
