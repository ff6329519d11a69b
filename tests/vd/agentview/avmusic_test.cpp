// Combat music: the strengths weighed once a second, combat switched on and off, the
// sound system's global values, the server's cues and the music scripts' callback. The
// characters stand together, within 1200 of the camera unless a case moves it.
#include "avtest.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missiontest.h"

using namespace avtest;

namespace avmusic_test {

const uint32_t ALLEGIANCE_PARTY   = 1;
const uint32_t ALLEGIANCE_HOSTILE = 3;
const uint32_t KEY_COMBAT  = 0x8F249BB0;
const uint32_t KEY_STRONG  = 0xCCBDD8BD;
const uint32_t KEY_INTENSE = 0x44F40CE5;

class AvMusicTest : public CAgentViewTest {
protected:
    void SetUp () override {
        CAgentViewTest::SetUp();
        SndSetMusicValues(0, 0);
        for (uint32_t key : { KEY_COMBAT, KEY_STRONG, KEY_INTENSE })
            SndSetGlobalValue(key, -1);
    }
    void TearDown () override {
        while (ManagerIsAlert())
            ManagerRemoveAlert();
        missiontest::ResetContext();
        CAgentViewTest::TearDown();
    }
    // A character of an allegiance and level near (1100, 1000).
    static CCharView * Char (AgentId agent, uint32_t allegiance, uint32_t level, uint32_t flags = 0) {
        Agent(agent, 1100, 1000);
        AvCreateCharView(agent, TEST_MONSTER_CLASS);
        CCharView * view = AvFindCharView(agent);
        EXPECT_TRUE(view);
        if (view) {
            view->m_allegiance = (uint8_t)allegiance;
            view->m_dataVisible.level = (uint8_t)level;
            view->m_charFlags |= flags;
        }
        return view;
    }
    // The camera this far west of the characters, looking at them.
    static void CameraAt (float distance) {
        MathVec3 at;
        AvGetPosition(&at, 50);
        AvSetCamera({ at.x - distance, at.y, at.z }, at);
    }
    // The party of total level 20.
    static void Party () {
        Char(40, ALLEGIANCE_PARTY, 12, CHAR_FLAG_PARTY);
        Char(41, ALLEGIANCE_PARTY, 8, CHAR_FLAG_PARTY);
    }
    static void Evaluate () {
        AvMusicUpdate(1);
    }
};

TEST_F(AvMusicTest, HostileStrengthAgainstTheParty) {
    struct Case {
        const char * name;
        uint32_t     level;
        float        distance;
        uint32_t     flags;
        float        intensity;
    };
    const Case cases[] = {
        { "near",             10, 500,  0,                     0.5f },
        { "strong and near",  20, 500,  CHAR_FLAG_GLOW_PRESET, 4.0f },
        { "whole at 1200",    20, 1200, 0,                     1.0f },
        { "a third further",  20, 1800, 0,                     6 / 20.0f },     // 20 / 3 rounded down
        { "strong further",   10, 1800, CHAR_FLAG_GLOW_PRESET, 13 / 20.0f },    // 40 / 3
        { "out of range",     50, 2400, 0,                     0 },
    };
    Party();
    for (const Case & c : cases) {
        Char(50, ALLEGIANCE_HOSTILE, c.level, c.flags);
        CameraAt(c.distance);
        Evaluate();
        EXPECT_FLOAT_EQ(c.intensity, AvMusicGetIntensity()) << c.name;
        AvDestroyView(50);
    }
}

TEST_F(AvMusicTest, APartyBelowTwoCountsOne) {
    Char(50, ALLEGIANCE_HOSTILE, 3);
    Evaluate();
    EXPECT_FLOAT_EQ(3, AvMusicGetIntensity());
    Char(40, ALLEGIANCE_PARTY, 1, CHAR_FLAG_PARTY);
    Evaluate();
    EXPECT_FLOAT_EQ(3, AvMusicGetIntensity());
}

TEST_F(AvMusicTest, TheStrengthsAreWeighedOnceASecond) {
    Party();
    Char(50, ALLEGIANCE_HOSTILE, 10);
    AvMusicUpdate(0.6f);
    EXPECT_FLOAT_EQ(0, AvMusicGetIntensity());
    AvMusicUpdate(0.4f);
    EXPECT_FLOAT_EQ(0.5f, AvMusicGetIntensity());
}

// Combat starts with the party alert, within 30 s of a blow, at intensity 0.5; it ends
// 5 s after the blow once nobody is left, or 30 s after it once the party is calm.
TEST_F(AvMusicTest, CombatOnAndOff) {
    Party();
    Char(50, ALLEGIANCE_HOSTILE, 20, CHAR_FLAG_GLOW_PRESET);
    ManagerAddAlert();
    Evaluate();
    EXPECT_FALSE(AvMusicIsCombat());                 // no blow yet: 30 s since combat
    AvMusicOnCombatAction();
    Evaluate();
    EXPECT_TRUE(AvMusicIsCombat());
    EXPECT_EQ(2, SndGetMusicValue());
    EXPECT_EQ(1, SndGetGlobalValue(KEY_COMBAT));
    EXPECT_EQ(0, SndGetGlobalValue(KEY_STRONG));

    // The hostile goes: combat ends once 5 s have passed since the blow, and tells the
    // music that a strong one was near and the intensity was high... of this frame's
    // evaluation: none strong is left, intensity 0.
    AvDestroyView(50);
    for (int s = 0; s < 3; ++s)
        Evaluate();
    EXPECT_TRUE(AvMusicIsCombat());
    Evaluate();
    EXPECT_FALSE(AvMusicIsCombat());
    EXPECT_EQ(0, SndGetMusicValue());
    EXPECT_EQ(0, SndGetGlobalValue(KEY_STRONG));
    EXPECT_EQ(0, SndGetGlobalValue(KEY_INTENSE));
    EXPECT_EQ(0, SndGetGlobalValue(KEY_COMBAT));

    // Strong hostiles stay, the party calms down: combat ends 30 s after the last blow.
    Char(50, ALLEGIANCE_HOSTILE, 20, CHAR_FLAG_GLOW_PRESET);
    AvMusicOnCombatAction();
    Evaluate();
    ASSERT_TRUE(AvMusicIsCombat());
    ManagerRemoveAlert();
    for (int s = 0; s < 28; ++s)
        Evaluate();
    EXPECT_TRUE(AvMusicIsCombat());
    Evaluate();
    EXPECT_FALSE(AvMusicIsCombat());
    EXPECT_EQ(1, SndGetGlobalValue(KEY_STRONG));
    EXPECT_EQ(1, SndGetGlobalValue(KEY_INTENSE));
}

TEST_F(AvMusicTest, InAnOutpostStrengthNeverStartsCombat) {
    AvDestroy();
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    AvCreate();
    Party();
    Char(50, ALLEGIANCE_HOSTILE, 20, CHAR_FLAG_GLOW_PRESET);
    ManagerAddAlert();
    AvMusicOnCombatAction();
    Evaluate();
    EXPECT_FLOAT_EQ(0, AvMusicGetIntensity());
    EXPECT_FALSE(AvMusicIsCombat());
}

// A cue is not interrupted by combat, and combat music is not asked for while it plays;
// the music scripts end combat when it has calmed down.
TEST_F(AvMusicTest, CuesAndTheScriptCallback) {
    AvMusicCue(5);
    EXPECT_EQ(4, SndGetMusicValue());
    EXPECT_EQ((int)0x38971ACC, SndGetGlobalValue(SND_KEY_MUSIC_STATE));
    AvMusicCue(23);
    AvMusicCue(0xFFFFFFFF);
    EXPECT_EQ((int)0x38971ACC, SndGetGlobalValue(SND_KEY_MUSIC_STATE));

    Party();
    CCharView * hostile = Char(50, ALLEGIANCE_HOSTILE, 20);
    ManagerAddAlert();
    AvMusicOnCombatAction();
    Evaluate();
    EXPECT_TRUE(AvMusicIsCombat());
    EXPECT_EQ(4, SndGetMusicValue());
    EXPECT_EQ(1, SndGetGlobalValue(KEY_COMBAT));

    // Back to normal music: combat takes it; the scripts' callback ends it only once the
    // intensity is at most 0.2.
    AvMusicCue(22);
    Evaluate();
    EXPECT_EQ(2, SndGetMusicValue());
    SndInvokeCallback(0x4F262824);
    EXPECT_TRUE(AvMusicIsCombat());
    hostile->m_dataVisible.level = 4;
    AvMusicOnCombatAction();
    Evaluate();
    EXPECT_TRUE(AvMusicIsCombat());
    SndInvokeCallback(0x4F262824);
    EXPECT_FALSE(AvMusicIsCombat());
    EXPECT_EQ(0, SndGetMusicValue());
}

} // namespace avmusic_test
