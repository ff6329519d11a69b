// Character views: the null view, the data a view keeps or gives back when it goes, its
// copy of the data following the changes, the water flags as a table, the fade and the
// overhead bar's fraction.
#include "avtest.h"
#include "vd/agentview/avchar.h"
#include "vd/mission/missiontest.h"

using namespace avtest;

namespace {

const uint32_t MONSTER_CLASS = 0x20000001;

class CharViewTest : public CAgentViewTest {
protected:
    static CCharView * Char (AgentId agent, uint32_t player = 0) {
        Agent(agent, 500, 500);
        if (player)
            AvCreateCharViewFor(agent, MONSTER_CLASS, player);
        else
            AvCreateCharView(agent, MONSTER_CLASS);
        CCharView * view = AvFindCharView(agent);
        EXPECT_TRUE(view);
        return view;
    }
};

TEST_F(CharViewTest, TheNullViewHoldsNoDataAndNoFlags) {
    CCharView * null = AvCharGetNullView();
    ASSERT_TRUE(null);
    EXPECT_EQ(0u, null->m_agent);
    EXPECT_FALSE(null->m_data);
    EXPECT_EQ(0u, null->m_charFlags);
    EXPECT_FALSE(ManagerFindChar(0));
    AvCharFlushGlobal();
    AvDestroy();
    EXPECT_FALSE(AvCharGetNullView());
    AvCreate();
}

TEST_F(CharViewTest, APartyMemberKeepsItsDataAndAnyOtherCharacterGivesItBack) {
    // Off a game map every player counts for the party.
    CCharView * player = Char(20, 5);
    CCharView * monster = Char(21);
    EXPECT_TRUE(player->m_charFlags & CHAR_FLAG_PARTY);
    EXPECT_FALSE(monster->m_charFlags & CHAR_FLAG_PARTY);
    for (AgentId agent : { 20u, 21u }) {
        AvCharSetLevel(agent, 9);
        AvCharChangeHealth(agent, 0, -0.25f, 0, 0);
    }
    AvDestroyView(20);
    AvDestroyView(21);
    AvStatRecord health;
    EXPECT_EQ(9u, AvGetCharLevel(20));
    AvGetCharHealth(20, &health);
    EXPECT_NEAR(0.75f, health.shown, 1e-6f);
    EXPECT_EQ(AV_LEVEL_UNKNOWN, AvGetCharLevel(21));
    AvGetCharHealth(21, &health);
    EXPECT_EQ(1.0f, health.shown);
}

TEST_F(CharViewTest, TheOwnCharacterIsMarked) {
    missiontest::Context().playerId = 7;
    CCharView * own = Char(22, 7);
    CCharView * other = Char(23, 8);
    missiontest::ResetContext();
    EXPECT_TRUE(own->m_charFlags & CHAR_FLAG_OWN);
    EXPECT_FALSE(other->m_charFlags & CHAR_FLAG_OWN);
}

TEST_F(CharViewTest, TheViewsCopyFollowsTheDataAndShowsDeath) {
    AvCharSetLevel(24, 3);                      // known before its view
    CCharView * view = Char(24);
    EXPECT_EQ(3, view->m_dataVisible.level);
    AvCharSetStatMax(24, AV_CHAR_STAT_HEALTH, 100);
    AvCharChangeHealth(24, 0, -0.5f, 0, 0);
    AvCharSetStatMax(24, AV_CHAR_STAT_HEALTH, 120);      // with a view the points follow
    EXPECT_NEAR(70.0f / 120, view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].localFraction, 1e-6f);
    EXPECT_EQ(120u, view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].maximum);

    TakeBroadcasts();
    AvCharSetStatus(24, AV_CHAR_STATUS_DEAD);
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_DEAD);
    EXPECT_TRUE(view->m_flags & AV_FLAG_TILT);
    EXPECT_EQ(0.0f, view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].localFraction);
    // A view announces the status when it shows it, not as the data changes.
    EXPECT_TRUE(TakeBroadcasts().empty());
    AvCharSetStatus(24, 0);
    EXPECT_FALSE(view->m_charFlags & CHAR_FLAG_DEAD);
    EXPECT_FALSE(view->m_flags & AV_FLAG_TILT);
}

struct WaterRow {
    float    depth;                 // below the surface (z - w)
    uint32_t flags;
};

TEST_F(CharViewTest, TheWaterFlagsFollowTheDepth) {
    CCharView * view = Char(25);
    const float surface = -40;
    const WaterRow rows[] = {
        { 0, 0 },                                           // at the surface: dry
        { 24.5f, CHAR_FLAG_IN_WATER | CHAR_FLAG_UNDER_WATER },
        { 24, CHAR_FLAG_IN_WATER },
        { 0.5f, CHAR_FLAG_IN_WATER },
        { -10, 0 },                                         // out again
    };
    for (const WaterRow & row : rows) {
        view->m_position.z = surface + row.depth;
        view->UpdateWater(surface);
        EXPECT_EQ(row.flags, view->m_charFlags & (CHAR_FLAG_IN_WATER | CHAR_FLAG_UNDER_WATER)) << row.depth;
    }
}

TEST_F(CharViewTest, AFadeMovesTowardItsTargetWithoutPassingIt) {
    CCharView * view = Char(26);
    AvCharFadeTo(26, 0, 1000);
    EXPECT_EQ(255, view->m_maxAlpha);
    view->Update(0.5f);
    EXPECT_EQ(127, view->m_maxAlpha);
    EXPECT_TRUE(view->m_flags & AV_FLAG_KEEP_ALPHA);
    view->Update(2);
    EXPECT_EQ(0, view->m_maxAlpha);
    EXPECT_EQ(0.0f, view->m_alphaNow);
    AvCharFadeTo(26, 1, 0);                      // at once
    EXPECT_EQ(255, view->m_maxAlpha);
    EXPECT_FALSE(view->m_flags & AV_FLAG_KEEP_ALPHA);
}

TEST_F(CharViewTest, TheBarFollowsHealthBySteps) {
    CCharView * view = Char(27);
    view->Update(0.016f);
    EXPECT_EQ(0u, view->m_barBuilds);            // full and not highlighted: no bar
    AvCharChangeHealth(27, 0, -0.3f, 0, 0);
    view->Update(0.016f);
    EXPECT_NEAR(0.7f, view->m_barFraction, 1e-6f);
    EXPECT_EQ(1u, view->m_barBuilds);
    AvCharChangeHealth(27, 0, -0.004f, 0, 0);    // under a step: the bar stays
    view->Update(0.016f);
    EXPECT_EQ(1u, view->m_barBuilds);
    AvCharChangeHealth(27, 0, -0.002f, 0, 0);    // the two together make a step
    view->Update(0.016f);
    EXPECT_EQ(2u, view->m_barBuilds);
    EXPECT_NEAR(0.694f, view->m_barFraction, 1e-5f);
    // Regeneration moves the visible copy with the frames.
    AvCharSetStatRate(27, AV_CHAR_STAT_HEALTH, 0.1f);
    view->Update(1);
    EXPECT_NEAR(0.794f, view->m_barFraction, 1e-5f);
}

} // namespace
