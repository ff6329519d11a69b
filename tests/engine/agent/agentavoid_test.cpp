// Collision avoidance: combined radii, contact times, and agents that detour around
// path obstacles, stop where they cannot pass, and meet their target agent, on maps
// whose path chunks the path writer made. Tests fall due at the end of their 64 ms slot,
// so an agent at 200 units/s may reach up to 13 units into what it then avoids.
#include <cstdlib>
#include "agenttest.h"
#include "engine/map/map.h"

using namespace agenttest;

namespace {

const float SLOT_REACH = 13;        // 64 ms at 200 units/s

std::wstring AgentMap (const char name[]) {
    const char * dir = getenv("VD_AGENT_MAPS");
    const std::string path = std::string(dir ? dir : "") + "\\" + name + ".map";
    return std::wstring(path.begin(), path.end());
}

class CMapAgentTest : public CAgentTest {
protected:
    void Load (const char name[]) {
        ASSERT_TRUE(MapLoad(AgentMap(name).c_str(), nullptr, nullptr)) << name;
        float rect[4];
        MapGetRect(rect);
        AgentSetWorldRect(rect);
    }
    void TearDown () override {
        MapUnload();
        CAgentTest::TearDown();
    }
};

TEST_F(CAgentTest, CombinedRadiusTable) {
    const struct Case {
        const char * what;
        uint32_t     defB, teamA, teamB;
        AgentId      targetOfA;
        float        distance;
    } cases[] = {
        { "same definition: radii and spacing", 1, 0, 0, 0, 78 },
        { "one team: twice the smaller team radius", 1, 4, 4, 0, 10 },
        { "one team, but A targets B", 1, 4, 4, 2, 78 },
        { "other teams", 1, 4, 5, 0, 78 },
        { "other definition: radii alone", 2, 4, 4, 0, 22 },
    };
    for (const Case & k : cases) {
        TearDown();
        SetUp();
        Create a;
        a.radius = 10;
        a.teamRadius = 5;
        a.team = k.teamA;
        Send(a);
        Create b = a;
        b.agent = 2;
        b.x = 3000;
        b.agentDef = k.defB;
        b.radius = 12;
        b.teamRadius = 8;
        b.team = k.teamB;
        Send(b);
        Sync(1)->m_targetAgent = k.targetOfA;
        EXPECT_FLOAT_EQ(k.distance * k.distance, AgentCombinedRadiusSq(Context(), Sync(1), Sync(2))) << k.what;
    }
}

TEST_F(CAgentTest, HeadOnAgentsMeetAfter2250Ms) {
    EXPECT_FLOAT_EQ(2.25f, AgentTimeToContact(500 * 500, 200 * 200, -500 * 200, 50 * 50));
    EXPECT_EQ(INFINITY, AgentTimeToContact(500 * 500, 200 * 200, 500 * 200, 50 * 50));   // moving apart
    EXPECT_EQ(INFINITY, AgentTimeToContact(500 * 500, 0, 0, 50 * 50));
    EXPECT_EQ(INFINITY, AgentTimeToContact(40 * 40, 200 * 200, -40 * 200, 50 * 50));  // overlapping already
    Create a;
    a.x = 1000;
    a.y = 1000;
    a.radius = 25;
    a.maxSpeed = 100;
    Send(a);
    Create b = a;
    b.agent = 2;
    b.agentDef = 2;
    b.x = 1500;
    Send(b);
    Move(2, 0, 1000);
    Move(1, 3000, 1000);
    EXPECT_NEAR(AgentGetSyncTime() + 2250, Sync(1)->m_timeRadiusEvent, 1);
    // The test falls due at the end of its 64 ms slot and turns the mover aside.
    Time(2302);
    EXPECT_FALSE(Sync(1)->m_flags & INTERNAL_FLAG_DETOUR_SEGMENT);
    Time(1);
    EXPECT_TRUE(Sync(1)->m_flags & INTERNAL_FLAG_DETOUR_SEGMENT);
}

TEST_F(CAgentTest, AgentsMovingApartAreNotTestedUnlessForced) {
    Create a;
    a.x = 1000;
    a.y = 1000;
    Send(a);
    Create b = a;
    b.agent = 2;
    b.x = 1050;                       // already within the combined radius of 76
    Send(b);
    Move(1, 0, 1000);                 // walks away from agent 2
    EXPECT_TRUE(Sync(1)->IsMoving());
    CAgent * mover = Sync(1);
    EXPECT_FALSE(mover->ContactTest(AgentGetSyncTime(), mover->m_point, true, false));
    EXPECT_TRUE(Sync(1)->IsMoving());
}

TEST_F(CMapAgentTest, DetoursAroundAnObstacleToReachTheTarget) {
    Load("agentroom");
    Create c;
    c.x = 500;
    c.y = 510;
    Send(c);
    TakeCodes();
    AgentMove(1, { 1500, 510, 0, 0 }, 1, 1, 21);
    bool detoured = false;
    for (int step = 0; step < 400 && Notes().empty(); ++step) {
        Run(25);
        const MapPoint p = Position(1);
        const float dx = p.x - 1000, dy = p.y - 500;
        EXPECT_GT(sqrtf(dx * dx + dy * dy), 110 - SLOT_REACH) << "step " << step << " at " << p.x << ", " << p.y;
        detoured |= (Async(1)->m_flags & INTERNAL_FLAG_DETOUR_SEGMENT) != 0;
    }
    EXPECT_TRUE(detoured);
    ASSERT_EQ(1u, Notes().size());
    EXPECT_EQ(AGENT_NOTIFY_MOVE_ENDED, Notes()[0].code);
    EXPECT_EQ(21u, Notes()[0].value);
    EXPECT_FLOAT_EQ(1500, Position(1).x);
}

TEST_F(CMapAgentTest, ATargetInsideAnObstacleStopsTheAgentUnlessItKeepsDetouring) {
    Load("agentroom");
    const struct { uint32_t flags; uint32_t code; } cases[] = {
        { AGENT_FLAG_SOLID, AGENT_NOTIFY_MOVE_STOPPED },
        { AGENT_FLAG_SOLID | AGENT_FLAG_KEEP_DETOURING, 0xFF },       // still walking
    };
    AgentId id = 1;
    for (const auto & k : cases) {
        Create c;
        c.agent = id;
        c.x = 500;
        c.y = 500;
        c.flags = k.flags;
        c.agentDef = id;              // two definitions: the agents never meet
        Send(c);
        TakeCodes();
        AgentMove(id, { 1000, 520, 0, 0 }, 1, 1, 30 + id);
        for (int step = 0; step < 40 && Notes().empty(); ++step)
            Run(50);
        if (k.code == 0xFF)
            EXPECT_TRUE(Notes().empty()) << id;
        else {
            ASSERT_EQ(1u, Notes().size()) << id;
            EXPECT_EQ(k.code, Notes()[0].code) << id;
            EXPECT_EQ(30 + id, Notes()[0].value) << id;
            EXPECT_GE(Position(id).x, 890 - 1) << id;
            EXPECT_LE(Position(id).x, 890 + SLOT_REACH) << id;
        }
        Dispatch({ 34, id });
        Run(0);
        TakeCodes();
        ++id;
    }
}

TEST_F(CMapAgentTest, AStandingAgentInACorridorBlocksAndATargetAgentIsMet) {
    Load("agentcorridor");
    Create c;
    c.agent = 2;
    c.x = 1000;
    c.y = 50;
    Send(c);
    c.agent = 1;
    c.x = 500;
    Send(c);
    TakeCodes();
    // No room to step aside: blocked (4) at the combined radius of 76.
    AgentMove(1, { 1500, 50, 0, 0 }, 1, 1, 41);
    for (int step = 0; step < 100 && Notes().empty(); ++step)
        Run(25);
    ASSERT_EQ(1u, Notes().size());
    EXPECT_EQ(AGENT_NOTIFY_MOVE_STOPPED, Notes()[0].code);
    EXPECT_EQ(41u, Notes()[0].value);
    EXPECT_GE(Position(1).x, 924 - 1);
    EXPECT_LE(Position(1).x, 924 + SLOT_REACH);
    TakeCodes();

    // Heading for agent 2 itself: met (5), naming it.
    Async(1)->m_moveOrder = 42;
    Async(1)->MoveTo({ 1000, 50, 0, 0 }, 2, -1);
    Run(0);
    ASSERT_EQ(1u, Notes().size());
    EXPECT_EQ(AGENT_NOTIFY_MOVE_ENDED, Notes()[0].code);
    EXPECT_EQ(2u, Notes()[0].other);
    EXPECT_EQ(42u, Notes()[0].value);
}

// A standing agent's reference time stays where it was placed; the way ahead is judged
// with the other agents where they are now.
TEST_F(CAgentTest, PathClearSeesOtherAgentsWhereTheyAreNow) {
    Create a;
    a.x = a.y = 1000;
    a.flags = 0;
    Send(a);
    Create b = a;
    b.agent = 2;
    b.x = 1300;
    Send(b);
    Move(2, 900, 1000);
    EXPECT_TRUE(Sync(1)->PathClear({ 1000, 1000, 0, 0 }, { 1200, 1000, 0, 0 }));
    Time(1230);                        // agent 2 walks to 1054, within the 76 of the pair
    EXPECT_FALSE(Sync(1)->PathClear({ 1000, 1000, 0, 0 }, { 1200, 1000, 0, 0 }));
}

} // namespace
