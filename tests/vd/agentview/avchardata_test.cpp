// Character data: the clamped change and the maximum's rescale as tables, the reads of
// agents never seen, and the changes of the interface reaching the record of an agent
// without a view (its status announced, a reset keeping the weapon pose, bad stat
// numbers from the server logged and dropped).
#include "avtest.h"

using namespace avtest;
using IAgentView::CCharData;
using IAgentView::CCharStat;

namespace {

class CharDataTest : public CAgentViewTest {
};

struct ClampRow {
    float server, local, amount;
    float local2, made;
};

TEST_F(CharDataTest, AChangeStartsFromTheShownFractionAndStopsAtItsBounds) {
    const ClampRow rows[] = {
        { 0.5f, 0.8f, -0.3f, 0.2f, -0.3f },     // from min(server, local)
        { 1.0f, 0.1f, -0.5f, 0.0f, -0.1f },     // stops at 0
        { 1.0f, -0.2f, -0.1f, -0.2f, 0.0f },    // already below 0: stays
        { 1.0f, -0.2f, 0.5f, 0.3f, 0.5f },      // rises from below 0
        { 1.0f, 0.9f, 0.5f, 1.0f, 0.1f },       // stops at 1
    };
    for (const ClampRow & row : rows) {
        CCharStat stat;
        stat.serverFraction = row.server;
        stat.localFraction = row.local;
        const float made = AvCharStatChange(&stat, row.amount);
        EXPECT_NEAR(row.local2, stat.localFraction, 1e-6f) << row.local << " by " << row.amount;
        EXPECT_NEAR(row.made, made, 1e-6f) << row.local << " by " << row.amount;
    }
}

struct RescaleRow {
    uint32_t from, to;
    float    fraction, rate;
    float    fraction2, rate2;
};

TEST_F(CharDataTest, ANewMaximumCarriesThePointsAndNeverPushesThemAboveIt) {
    const RescaleRow rows[] = {
        { 100, 120, 0.5f, 0.1f, 70.0f / 120, 0.1f * 100 / 120 },
        { 100, 80, 0.5f, 0.1f, 30.0f / 80, 0.1f * 100 / 80 },
        { 100, 120, 1.0f, 0, 1.0f, 0 },           // the rise limited to the room left
        { 100, 0, 0.5f, 0.1f, 1.0f, 0 },          // unknown again: full
        { 0, 120, 0.5f, 0.1f, 0.5f, 0.1f },       // first maximum: only it changes
    };
    for (const RescaleRow & row : rows) {
        CCharStat stat;
        stat.maximum = row.from;
        stat.serverFraction = stat.localFraction = row.fraction;
        stat.serverRate = stat.localRate = row.rate;
        AvCharStatRescale(&stat, row.to);
        EXPECT_EQ(row.to, stat.maximum);
        EXPECT_NEAR(row.fraction2, stat.localFraction, 1e-6f) << row.from << " -> " << row.to;
        EXPECT_NEAR(row.fraction2, stat.serverFraction, 1e-6f) << row.from << " -> " << row.to;
        EXPECT_NEAR(row.rate2, stat.localRate, 1e-6f) << row.from << " -> " << row.to;
        EXPECT_NEAR(row.rate2, stat.serverRate, 1e-6f) << row.from << " -> " << row.to;
    }
}

TEST_F(CharDataTest, AnAgentNeverSeenReadsAsUnknown) {
    for (AgentId agent : { 40u, (AgentId)AGENT_MAX_ID }) {
        AvStatRecord stat = { 0, 7, 7, 7, 7 };
        EXPECT_EQ(0u, AvCharDataGetStat(agent, AV_CHAR_STAT_HEALTH, &stat));
        EXPECT_EQ(1.0f, stat.shown);
        EXPECT_EQ(0u, stat.maximum);
        EXPECT_EQ(AV_LEVEL_UNKNOWN, AvGetCharLevel(agent));
        EXPECT_FALSE(AvCharDataIsKnown(agent));
        EXPECT_FALSE(AvIsChar(agent));
    }
    // A record created by a read of its own is not a known character either.
    ASSERT_TRUE(AvCharDataGet(41));
    EXPECT_FALSE(AvIsChar(41));
    AvCharSetLevel(41, 12);
    EXPECT_TRUE(AvIsChar(41));
    EXPECT_EQ(12u, AvGetCharLevel(41));
}

TEST_F(CharDataTest, ChangesWithoutAViewReachTheRecord) {
    const AgentId agent = 42;
    AvCharSetStatServer(agent, AV_CHAR_STAT_HEALTH, 0.5f, 0);
    AvCharSetStatFraction(agent, AV_CHAR_STAT_HEALTH, 0.8f);
    AvCharChangeHealth(agent, 0, -0.3f, 0, 0);
    AvCharChangeHealth(agent, 0, -0.5f, 0, 0x2);        // not the data's
    AvStatRecord health;
    AvGetCharHealth(agent, &health);
    EXPECT_NEAR(0.2f, health.shown, 1e-6f);
    EXPECT_EQ(0.5f, health.serverFraction);

    // Out of sight the maximum changes alone.
    AvCharSetStatMax(agent, AV_CHAR_STAT_HEALTH, 100);
    AvCharSetStatMax(agent, AV_CHAR_STAT_HEALTH, 120);
    AvGetCharHealth(agent, &health);
    EXPECT_EQ(120u, health.maximum);
    EXPECT_NEAR(0.2f, health.shown, 1e-6f);

    // Energy regenerates by its local rate a frame at a time.
    AvCharSetStatFraction(agent, AV_CHAR_STAT_ENERGY, 0.5f);
    AvCharSetStatRate(agent, AV_CHAR_STAT_ENERGY, 0.1f);
    AvCharChangeEnergy(agent, AV_CHAR_STAT_ENERGY, -0.2f);
    AvCharDataAdvanceAll(2);
    AvStatRecord energy;
    AvGetCharEnergy(agent, &energy);
    EXPECT_NEAR(0.5f, energy.shown, 1e-6f);
    EXPECT_NEAR(0.1f, energy.localRate, 1e-6f);

    AvCharSetProfessions(agent, 3, 7);
    AvCharSetGuild(agent, 501);
    AvCharSetTeamColor(agent, 2);
    AvCharSetWeaponPose(agent, 4);
    uint32_t primary, secondary;
    AvGetCharProfessions(agent, &primary, &secondary);
    EXPECT_EQ(3u, primary);
    EXPECT_EQ(7u, secondary);
    const CCharData * data = AvCharDataGet(agent);
    EXPECT_EQ(501, data->guild);
    EXPECT_EQ(2, data->teamColor);

    // A reset keeps only the weapon pose.
    AvResetCharData(agent);
    EXPECT_EQ(4, data->weaponPose);
    EXPECT_EQ(0, data->guild);
    EXPECT_EQ(0u, AvCharDataGetProfession(agent, 0));
    EXPECT_EQ(AV_LEVEL_UNKNOWN, AvGetCharLevel(agent));
    AvGetCharHealth(agent, &health);
    EXPECT_EQ(1.0f, health.shown);
    EXPECT_EQ(0u, health.maximum);
}

TEST_F(CharDataTest, DeathZeroesTheFractionsAndTheStatusIsAnnounced) {
    const AgentId agent = 43;
    AvCharSetStatRate(agent, AV_CHAR_STAT_HEALTH, 0.05f);
    TakeBroadcasts();
    AvCharSetStatusSilent(agent, 0x1);                  // no announced bit changed
    AvCharSetStatusSilent(agent, 0x1 | AV_CHAR_STATUS_DEAD | 0x2);
    AvCharSetStatus(agent, AV_CHAR_STATUS_DEAD | 0x2);
    const std::vector<Broadcast> seen = TakeBroadcasts();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(AV_UI_MSG_STATUS, seen[0].msgId);
    EXPECT_EQ((std::vector<uint32_t> { agent, 0x12, 0x12 }), seen[0].words);
    EXPECT_EQ((std::vector<uint32_t> { agent, 0x12, AV_CHAR_STATUS_ANNOUNCED }), seen[1].words);

    AvStatRecord health;
    EXPECT_EQ(0x12u, AvCharDataGetStat(agent, AV_CHAR_STAT_HEALTH, &health));
    EXPECT_EQ(0.0f, health.shown);
    EXPECT_EQ(0.0f, health.localRate);
    // Brought back, the fractions stay where death left them until the server says.
    AvCharSetStatus(agent, 0);
    AvGetCharHealth(agent, &health);
    EXPECT_EQ(0.0f, health.shown);
}

TEST_F(CharDataTest, TheServersBadNumbersAreLoggedAndDropped) {
    const AgentId agent = 44;
    AvCharSetStatFraction(agent, 7, 0.3f);
    AvCharChangeStat(agent, 0, 9, -0.5f, 0, 0);
    AvCharSetStatMax(agent, 2, 100);
    AvCharSetStatus((AgentId)AGENT_MAX_ID + 5, AV_CHAR_STATUS_DEAD);
    EXPECT_TRUE(m_log.Saw(L"AvCharSetStatFraction of agent 44 names stat 7; dropped"));
    EXPECT_TRUE(m_log.Saw(L"AvCharChangeStat of agent 44 names stat 9; dropped"));
    EXPECT_TRUE(m_log.Saw(L"AvCharSetStatMax of agent 44 names stat 2; dropped"));
    EXPECT_TRUE(m_log.Saw(L"past the agent ids"));
    AvStatRecord stat;
    for (uint32_t which : { AV_CHAR_STAT_ENERGY, AV_CHAR_STAT_HEALTH }) {
        AvCharDataGetStat(agent, which, &stat);
        EXPECT_EQ(1.0f, stat.shown);
        EXPECT_EQ(0u, stat.maximum);
    }
}

} // namespace
