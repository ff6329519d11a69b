// Cinematics against the realm's game server (tests/realm/servers/cinematic.py): scripts
// in chunks, a scene begun, stopped and ended, the skip button's request, and the
// server's music cues. The test frame stands for the game view's cinematic camera.
#include "engine/map/maplocal.h"
#include "engine/map/terrain/trnlocal.h"
#include "support/loglines.h"
#include "vd/agentview/agentview.h"
#include "vd/agentview/avlocal.h"
#include "vd/agentview/avtest.h"
#include "vd/char/charrealmtest.h"
#include "vd/cinematic/cinematictest.h"

using namespace cinetest;
using namespace netclitest;

namespace cinematic_realm_test {

class CinematicRealmTest : public CharRealmTest {
protected:
    void SetUp () override {
        CharRealmTest::SetUp();
        avtest::LoadPrefsOnce();
        StartInCharRoom();
        OnGame([] {
            AvCreate();
            OpenFrame();
        });
    }
    void TearDown () override {
        OnGame([] {
            CinematicReset();
            CloseFrame();
            AvDestroy();
            MapUnload();
        });
        CharRealmTest::TearDown();
    }
    // The realm's count of skip requests, once it stops changing for a moment.
    std::string Skips (const std::string & expected) {
        std::string skips;
        Until([&] {
            skips = Realm("game cine skips");
            return skips == expected;
        });
        return skips;
    }
    CLogLines m_log;
};

TEST_F(CinematicRealmTest, ChunksMakeOneScriptThatTheServerBeginsAndStops) {
    ASSERT_EQ("", Realm("game cine chunks joined 600 300"));
    ASSERT_TRUE(Until([] { return CinematicIsRunning(); }));
    EXPECT_FALSE(m_log.Saw(L"Invalid cinematic script"));

    ASSERT_EQ("", Realm("game cine votes 1 2"));
    ASSERT_EQ("", Realm("game cine begin"));
    ASSERT_TRUE(Until([] { return AvIsCinematic(); }));
    ASSERT_EQ("", Realm("game cine votes 2 3"));
    ASSERT_TRUE(Until([] { return HeardCount(CINEMATIC_UI_MSG_SKIP_COUNT) > 0; }));
    OnGame([] {
        // The votes before the begin were not counted.
        const std::vector<Heard> votes = HeardOf(CINEMATIC_UI_MSG_SKIP_COUNT);
        ASSERT_EQ(1u, votes.size());
        EXPECT_EQ((std::vector<uint32_t> { 2, 3 }), votes[0].words);
        EXPECT_EQ(1u, HeardCount(UI_MSG_CAMERA_VIEW));
    });

    ASSERT_EQ("", Realm("game cine group 0"));
    ASSERT_EQ("", Realm("game cine stop"));
    // The stop ends the scene at the camera's next update, once.
    ASSERT_TRUE(Until([] {
        if (CinematicIsRunning())
            Update(0.016f);
        return !CinematicIsRunning();
    }));
    OnGame([] {
        EXPECT_EQ(1u, HeardCount(CINEMATIC_UI_MSG_END));
        EXPECT_FALSE(AvIsCinematic());
    });
    EXPECT_EQ("-", Realm("game faults"));
}

TEST_F(CinematicRealmTest, TheSkipRequestReachesTheServerOnlyWithAScript) {
    OnGame([] { EXPECT_EQ(0u, CinematicRequestSkip()); });
    ASSERT_EQ("", Realm("game cine script short 100"));
    ASSERT_TRUE(Until([] { return CinematicIsRunning(); }));
    OnGame([] { CinematicRequestSkip(); });
    // Sent in order after the first: had that gone out, the count would pass 1.
    EXPECT_EQ("1", Skips("1"));
    OnGame([] {
        CinematicReset();
        CinematicRequestSkip();
    });
    ASSERT_EQ("", Realm("game cine script short"));
    ASSERT_TRUE(Until([] { return CinematicIsRunning(); }));
    OnGame([] { CinematicRequestSkip(); });
    EXPECT_EQ("2", Skips("2"));
}

TEST_F(CinematicRealmTest, AMapChangeEndsTheSceneQuietly) {
    ASSERT_EQ("", Realm("game cine token 7 21 Actor"));    // no script yet: logged, ignored
    ASSERT_EQ("", Realm("game cine empty 1"));
    ASSERT_TRUE(Until([] { return AvIsCinematic(); }));
    EXPECT_TRUE(m_log.Saw(L"Cinematic message 260 without a script"));
    OnGame([] {
        EXPECT_EQ(1u, HeardCount(CINEMATIC_UI_MSG_NO_SKIP));
        ASSERT_EQ(1u, HeardCount(CINEMATIC_UI_MSG_BEGIN));
        EXPECT_EQ(0u, HeardOf(CINEMATIC_UI_MSG_BEGIN)[0].words[0]);
        CinematicReset();
        EXPECT_FALSE(CinematicIsRunning());
        EXPECT_FALSE(AvIsCinematic());
        EXPECT_EQ(0u, HeardCount(CINEMATIC_UI_MSG_END));
    });
}

// The scene's terrain flag holds the terrain's building (0) and lets it go on (1); the
// scene's end lets it go on in any case.
TEST_F(CinematicRealmTest, TheTerrainFlagHoldsAndResumesTheTerrainsBuilding) {
    const auto held = [] {
        const CTerrain * terrain = MapGetCurrent()->terrain;
        return terrain && (terrain->update.flags & ITerrain::UPDATE_FLAG_PAUSED) != 0;
    };
    OnGame([] { ASSERT_TRUE(MapGetCurrent()->terrain); });
    ASSERT_EQ("", Realm("game cine script terrain"));
    ASSERT_EQ("", Realm("game cine begin"));
    ASSERT_EQ("", Realm("game cine group 1"));
    ASSERT_TRUE(Until([&] {
        if (CinematicIsRunning())
            Update(0.1f);
        return held();
    }));
    OnGame([&] {
        for (int i = 0; i < 5 && held(); ++i)
            Update(0.1f);
        EXPECT_FALSE(held()) << "flag 1 at 0.5 s";
        MapTerrainSetUpdate(false);
    });
    // Held by hand: the scene's end lets the terrain build.
    ASSERT_EQ("", Realm("game cine stop"));
    ASSERT_TRUE(Until([] {
        if (CinematicIsRunning())
            Update(0.016f);
        return !CinematicIsRunning();
    }));
    OnGame([&] { EXPECT_FALSE(held()); });
}

// Message 416 plays a cue of the game data's table; the music's frames leave it playing
// (combat against a cue: avmusic_test.cpp).
TEST_F(CinematicRealmTest, TheServersMusicCue) {
    OnGame([] { SndSetMusicValues(0, 0); });
    ASSERT_EQ("", Realm("game cine music 5"));
    ASSERT_TRUE(Until([] { return SndGetMusicValue() == 4; }));
    OnGame([] {
        EXPECT_EQ((int)0x38971ACC, SndGetGlobalValue(SND_KEY_MUSIC_STATE));
        AvMusicOnCombatAction();
        for (int s = 0; s < 3; ++s)
            AvMusicUpdate(1);
        EXPECT_EQ(4, SndGetMusicValue());
    });
    ASSERT_EQ("", Realm("game cine music 23"));
    ASSERT_EQ("", Realm("game cine music 22"));
    ASSERT_TRUE(Until([] { return SndGetGlobalValue(SND_KEY_MUSIC_STATE) == (int)0x3000074B; }));
    OnGame([] { EXPECT_EQ(0, SndGetMusicValue()); });
}

} // namespace cinematic_realm_test
