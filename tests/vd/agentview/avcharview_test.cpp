// Character views: the null view, the data a view keeps or gives back when it goes, its
// copy of the data following the changes, the water flags as a table, the fade and the
// overhead bar's fraction.
#include "avtest.h"
#include "vd/agentview/avchar.h"
#include "vd/char/charlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/party/partytest.h"

using namespace avtest;

namespace {


class CharViewTest : public CAgentViewTest {
protected:
    // A player number of 0 gives a character that belongs to no player, which these tests use as
    // the monster.
    static CCharView * Char (AgentId agent, uint32_t player = 0) {
        return AddChar(agent, player);
    }
};

// The null view lives from AvCreate to AvDestroy and carries agent 0, yet looking up agent 0 finds
// nothing: it is reached through AvCharGetNullView alone.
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
    // The views are started again so that the test ends in the state it began in.
    AvCreate();
}

// Both agents get the same level and the same loss of health, so the party flag is what tells them
// apart once their views are gone. The member still reads level 9 and 1 - 0.25 = 0.75 health; the
// other reads as an agent nobody has told of, with an unknown level and full health.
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
    // The context is reset before the flags are looked at, so the mark has to be set while the
    // view is made and must not depend on a later look at the player id.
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
    // Raising the maximum adds the difference to the current points: half of 100 is 50, the 20
    // more make 70, and 70 of 120 is the fraction expected below.
    AvCharSetStatMax(24, AV_CHAR_STAT_HEALTH, 120);      // with a view the points follow
    EXPECT_NEAR(70.0f / 120, view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].localFraction, 1e-6f);
    EXPECT_EQ(120u, view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].maximum);

    // Throws away what the level and health changes announced, so that the count of one below is
    // about the status alone.
    TakeBroadcasts();
    AvCharSetStatus(24, AV_CHAR_STATUS_DEAD);
    // The health in the visible copy drops to 0 at once, without an update, whereas the dead flag
    // and the tilt wait for one.
    EXPECT_EQ(0.0f, view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].localFraction);
    // A view announces the status as it shows it: the bits that changed.
    const std::vector<Broadcast> seen = TakeBroadcasts();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(AV_UI_MSG_STATUS, seen[0].msgId);
    // The agent comes first, then the status and the changed bits. The status was 0 before, so the
    // two are the same here.
    EXPECT_EQ((std::vector<uint32_t> { 24, AV_CHAR_STATUS_DEAD, AV_CHAR_STATUS_DEAD }), seen[0].words);
    // The fall shows at the view's next update.
    EXPECT_FALSE(view->m_charFlags & CHAR_FLAG_DEAD);
    PumpChar(24);
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_DEAD);
    EXPECT_TRUE(view->m_flags & AV_FLAG_TILT);
    // Coming back to life needs no pump: the flag and the tilt are gone as soon as the status is
    // set.
    AvCharSetStatus(24, 0);
    EXPECT_FALSE(view->m_charFlags & CHAR_FLAG_DEAD);
    EXPECT_FALSE(view->m_flags & AV_FLAG_TILT);
}

// Class rows of the character client: word 4 the flags, 5 the profession, 7 the level.
struct ClassFillRow {
    AgentId  agent;
    uint32_t classFlags;
    uint32_t knownLevel;            // AV_LEVEL_UNKNOWN: never told
    uint32_t toldPrimary;           // 0: never told
    uint32_t level;
    uint32_t primary;
};

// The level and the profession are filled in independently: agent 31 keeps its told level 4 but
// still takes profession 6 from its class.
TEST_F(CharViewTest, TheClassFillsInAnUnknownLevelAndAHenchmansProfession) {
    CharCliContext * c = CharCliGetContext();
    const ClassFillRow rows[] = {
        { 30, 0x20, AV_LEVEL_UNKNOWN, 0, 15, 6 },
        { 29, 0x10, AV_LEVEL_UNKNOWN, 0, 15, 0 },       // word 5 of 40: no profession
        { 31, 0x20, 4, 0, 4, 6 },                       // a level told first is kept
        { 32, 0x2000, AV_LEVEL_UNKNOWN, 3, 15, 3 },     // a told profession wins
        { 33, 0x100, AV_LEVEL_UNKNOWN, 0, 15, 0 },      // no fallback for other classes
    };
    // Row i uses class 1 + i and entry 0 stays unused, so five rows need six entries. The table
    // must have its size before the loop takes references into it.
    c->monsterClasses.SetCount(1 + sizeof(rows) / sizeof(rows[0]));
    for (unsigned i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
        const ClassFillRow & row = rows[i];
        CharCliClassData & data = c->monsterClasses[1 + i].data;
        data = {};
        data.words[4] = row.classFlags;
        data.words[5] = row.agent == 29 ? 40 : 6;
        data.words[7] = 15;
        // The level is told before the view exists, so making the view must not write the class's
        // 15 over it. The profession below is told afterwards and has to replace the fallback.
        if (row.knownLevel != AV_LEVEL_UNKNOWN)
            AvCharSetLevel(row.agent, row.knownLevel);
        Agent(row.agent, 500, 500);
        AvCreateCharView(row.agent, CHAR_CLASS_MONSTER_BASE | (1 + i));
        if (row.toldPrimary)
            AvCharSetProfessions(row.agent, row.toldPrimary, 0);
        // Preset to a value no row expects, so a getter that leaves either one unwritten fails the
        // test.
        uint32_t primary = 99, secondary = 99;
        AvGetCharProfessions(row.agent, &primary, &secondary);
        EXPECT_EQ(row.level, AvGetCharLevel(row.agent)) << row.agent;
        EXPECT_EQ(row.level, AvFindCharView(row.agent)->m_dataVisible.level) << row.agent;
        EXPECT_EQ(row.primary, primary) << row.agent;
        EXPECT_EQ(0u, secondary) << row.agent;
    }
    // The views go before the class table is emptied, so none is left whose class has no row. The
    // table belongs to the shared client context and would otherwise reach later tests.
    for (const ClassFillRow & row : rows)
        AvDestroyView(row.agent);
    c->monsterClasses.SetCount(0);
}

TEST_F(CharViewTest, OnAGameMapTheOwnPartysAgentsCountForTheParty) {
    // The map has to be set before the views start again, since AvCreate reads it.
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    AvDestroy();
    AvCreate();
    partytest::SetOwnParty(5);
    PartyCliTeamAgentAdd(5, 34);
    PartyCliTeamAgentAdd(6, 35);                        // another party's
    // Neither agent has a player, so membership of party 5 alone gives the flag; being a player is
    // what counts off a game map.
    CCharView * member = Char(34);
    CCharView * other = Char(35);
    EXPECT_TRUE(member->m_charFlags & CHAR_FLAG_PARTY);
    EXPECT_FALSE(other->m_charFlags & CHAR_FLAG_PARTY);
    AvDestroyView(34);
    AvDestroyView(35);
    PartyCliReset();
    missiontest::ResetContext();
}

struct WaterRow {
    float    depth;                 // below the surface (z - w)
    uint32_t flags;
};

// The rows run in order on one view, so they test the changes as well as the depths: 24.5 sets
// both flags from dry, 24 must clear the under-water flag alone, and -10 clears the rest. Both
// limits are exclusive, as depths of exactly 0 and 24 show.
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
        // z grows downward, so a positive depth is added: 24.5 below a surface at -40 is z =
        // -15.5.
        view->m_position.z = surface + row.depth;
        view->UpdateWater(surface);
        EXPECT_EQ(row.flags, view->m_charFlags & (CHAR_FLAG_IN_WATER | CHAR_FLAG_UNDER_WATER)) << row.depth;
    }
}

TEST_F(CharViewTest, AFadeMovesTowardItsTargetWithoutPassingIt) {
    CCharView * view = Char(26);
    // The fade's time is in milliseconds, while Update takes seconds. Asking for the fade changes
    // no alpha; only the updates move it.
    AvCharFadeTo(26, 0, 1000);
    EXPECT_EQ(255, view->m_maxAlpha);
    view->Update(0.5f);
    // Half the time takes half of 255, and 127.5 is cut to 127.
    EXPECT_EQ(127, view->m_maxAlpha);
    EXPECT_TRUE(view->m_flags & AV_FLAG_KEEP_ALPHA);
    // This goes well past the end of the fade, 2.5 seconds in all, and the alpha must stop at 0
    // and not wrap.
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
    // The change is measured from the fraction last built, not from the last frame. 0.004 is too
    // little, but with the next 0.002 the distance from 0.7 is 0.006 and the bar is built again at
    // 0.694.
    AvCharChangeHealth(27, 0, -0.004f, 0, 0);    // under a step: the bar stays
    view->Update(0.016f);
    EXPECT_EQ(1u, view->m_barBuilds);
    AvCharChangeHealth(27, 0, -0.002f, 0, 0);    // the two together make a step
    view->Update(0.016f);
    EXPECT_EQ(2u, view->m_barBuilds);
    EXPECT_NEAR(0.694f, view->m_barFraction, 1e-5f);
    // Regeneration moves the visible copy with the frames.
    AvCharSetStatRate(27, AV_CHAR_STAT_HEALTH, 0.1f);
    // A rate of 0.1 is a share of the maximum per second, so one second takes 0.694 to 0.794.
    view->Update(1);
    EXPECT_NEAR(0.794f, view->m_barFraction, 1e-5f);
}

} // namespace

namespace {

class CharDrawTest : public CharViewTest {
};

TEST_F(CharDrawTest, AllEndTheirCinematicTheDeadAmongThem) {
    Char(30);
    AvCharSetStatus(30, AV_CHAR_STATUS_DEAD);
    AvBeginCinematic();
    // Drops the calls that the beginning of the cinematic recorded, leaving only those of its end
    // to be counted.
    AvCallsReset();
    AvEndCinematic();
    unsigned count = 0;
    const AvCall * calls = AvCallsGet(&count);
    ASSERT_EQ(1u, count);
    EXPECT_EQ((uint32_t)AV_CALL_CHAR_END_CINEMATIC, calls[0].call);
    EXPECT_EQ(30u, calls[0].agent);
}

struct MatchRow {
    uint32_t allegiance;
    bool     dead;
    uint32_t player;
    uint32_t mask;
    bool     matches;
    float    score;
};

TEST_F(CharDrawTest, MasksChooseByAllegianceLifeAndKind) {
    const MatchRow rows[] = {
        { 3, false, 0, 0x8, true, 0 },                    // a living enemy
        { 3, false, 0, 0x8 | 0x100000, false, 0 },        // the living enemies excluded
        { 3, false, 0, 0x1, false, 0 },                   // not an ally
        { 1, false, 0, 0x1 | 0x100000, true, 0 },         // the exclusion is the enemies' only
        { 3, true, 0, 0x8, false, 0 },                    // the dead of a class without flag 0x8
        { 6, false, 0, 0x80 | 0x8000000, true, 1 },       // friendly scored
        { 3, false, 5, 0x100, true, 0 },                  // a player by kind, whatever its allegiance
        { 0, false, 0, 0xDB, false, 0 },                  // no allegiance
    };
    CCharView * view = Char(31);
    // One view serves all rows, its fields written directly. Each row sets all three, so nothing
    // carries over from the row before.
    for (const MatchRow & row : rows) {
        view->m_allegiance = (uint8_t)row.allegiance;
        view->m_playerId = row.player;
        view->m_charFlags = row.dead ? CHAR_FLAG_DEAD : 0;
        // A score of -1 shows that Match really writes the 0 most matching rows expect; where
        // nothing matches, the score is not looked at.
        float score = -1;
        EXPECT_EQ(row.matches, view->Match(row.mask, &score)) << std::hex << row.mask << " " << row.allegiance;
        if (row.matches) {
            EXPECT_EQ(row.score, score) << std::hex << row.mask;
        }
    }
    view->m_allegiance = 3;
    view->m_charFlags = CHAR_FLAG_FOCUS;
    // Bit 0x8 alone would match this living enemy, as the first row shows, so it is 0x2000000 that
    // shuts out a character with the focus flag.
    EXPECT_FALSE(view->Match(0x8 | 0x2000000, nullptr));
}

TEST_F(CharDrawTest, TheDeadAreHitOnlyLow) {
    CCharView * view = Char(32);
    // The ray starts 1000 units away and runs along x straight through the character's axis, so
    // only its height decides. Up is negative z: -height * 0.5 is halfway up.
    view->m_position = { 2000, 1000, 0 };
    const float height = view->Height();
    struct { float z; bool alive, dead; } rows[] = {
        { -height * 0.5f, true, false },
        { -height * 0.1f, false, true },
        { -height * 0.9f, false, false },
    };
    for (const auto & row : rows) {
        for (bool dead : { false, true }) {
            view->m_charFlags = dead ? CHAR_FLAG_DEAD : 0;
            // Set anew for each shot, so the distance of an earlier hit cannot carry over.
            float distance = FAR_DISTANCE;
            EXPECT_EQ(dead ? row.dead : row.alive,
                view->HitTest({ 1000, 1000, row.z }, { 1, 0, 0 }, &distance)) << row.z << " dead " << dead;
        }
    }
    view->m_alpha = 0;                           // faded out: never hit
    float distance = FAR_DISTANCE;
    EXPECT_FALSE(view->HitTest({ 1000, 1000, -height * 0.5f }, { 1, 0, 0 }, &distance));
}

// Distances of 101 and 500 lie inside the band, 99 and 3001 outside it. A loss of one hundredth is
// already enough to count as hurt.
TEST_F(CharDrawTest, TheBarShowsForTheHurtOrHighlightedWithinItsBand) {
    CCharView * view = Char(33);
    view->m_allegiance = 3;
    EXPECT_FALSE(view->ShowsBar(500));                     // full, no highlight
    AvCharChangeHealth(33, 0, -0.01f, 0, 0);
    EXPECT_TRUE(view->ShowsBar(101));
    EXPECT_FALSE(view->ShowsBar(3001));
    EXPECT_FALSE(view->ShowsBar(99));
    // Back to full health, so the hover flag is the only reason left to show the bar. The own
    // character shows none even then.
    AvCharChangeHealth(33, 0, 0.01f, 0, 0);
    view->m_flags |= AV_FLAG_HOVER;
    EXPECT_TRUE(view->ShowsBar(500));
    view->m_charFlags |= CHAR_FLAG_OWN;
    EXPECT_FALSE(view->ShowsBar(500));
}

// A cap is 1/63 of the bar, or half the filled part when that is smaller: 0.02 gives two caps of
// 0.01 and an empty middle. At exactly 2/63 both rules give 1/63.
TEST_F(CharDrawTest, TheBarsCapsNarrowBelowTwoSixtyThirds) {
    struct { float fraction, cap; } rows[] = { { 0.02f, 0.01f }, { 0.5f, 1.0f / 63 }, { 2.0f / 63, 1.0f / 63 } };
    for (const auto & row : rows) {
        AvBarVertex v[AV_BAR_VERTICES];
        AvCharBarGeometry(row.fraction, false, v);
        // Quads: left cap, middle, right cap, the empty rest; each's far edge at y of vertex 2.
        EXPECT_NEAR(27 * row.cap - 13.5f, v[2].y, 1e-4f) << row.fraction;
        EXPECT_NEAR(27 * (row.fraction - row.cap) - 13.5f, v[6].y, 1e-4f) << row.fraction;
        EXPECT_NEAR(27 * row.fraction - 13.5f, v[10].y, 1e-4f) << row.fraction;
        EXPECT_NEAR(13.5f, v[14].y, 1e-4f);
        // The right cap takes the texture's right end; the rest its empty row.
        EXPECT_NEAR((252 * (1 - row.cap) + 2) / 256, v[8].u0, 1e-5f);
        EXPECT_NEAR((32.0f * 3 + 2) / 128, v[12].v0, 1e-6f);
        // 0.21875 is 28 / 128, so the empty row runs from texel 98 to 126, 2 texels inside its 32
        // at either end.
        EXPECT_NEAR((32.0f * 3 + 2) / 128 + 0.21875f, v[13].v0, 1e-6f);
        EXPECT_EQ(1.5f, v[12].z);
        EXPECT_EQ(-1.5f, v[13].z);
    }
    AvBarVertex lit[AV_BAR_VERTICES];
    AvCharBarGeometry(0.5f, true, lit);
    EXPECT_NEAR(34.0f / 128, lit[0].v1, 1e-6f);          // the highlighted row of the second pair
}

// Death outranks allegiance: the same allegiance 3 is red alive and grey dead.
TEST_F(CharDrawTest, NameColours) {
    CCharView * view = Char(34);
    struct { uint32_t allegiance; bool dead; uint32_t color; } rows[] = {
        { 3, false, 0xFFFF0000 }, { 6, false, 0xFFA0FF00 }, { 1, false, 0xFF00FF00 }, { 3, true, 0xFFA0A0A0 },
    };
    for (const auto & row : rows) {
        view->m_allegiance = (uint8_t)row.allegiance;
        view->m_charFlags = row.dead ? CHAR_FLAG_DEAD : 0;
        EXPECT_EQ(row.color, view->GetNameColor(false)) << row.allegiance;
    }
    AvRingStyle style;
    // The last row left the view dead, so it is made a living enemy again. The ring keeps the red
    // of the name and its first argument changes only the alpha, C0 for 1 and 60 for 0.
    view->m_allegiance = 3;
    view->m_charFlags = 0;
    view->GetRingStyle(1, &style);
    EXPECT_EQ(0xC0FF0000u, style.color);
    view->GetRingStyle(0, &style);
    EXPECT_EQ(0x60FF0000u, style.color);
}

} // namespace
