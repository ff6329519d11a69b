// The lag governor, the replay of the server's movement in the predicted world, and the
// match of the server's moves of the player's agent with the client's prediction.
#include "agenttest.h"

using namespace agenttest;

TEST_F(CAgentTest, LagGovernorTable) {
    // Silence before the tick, lag, local ms -> predicted ms and the 1/32 ms carried.
    const struct { uint32_t silence; int32_t lag; uint32_t local, predicted, carry; } cases[] = {
        { 0, 0, 100, 100, 0 },
        { 0, 300, 100, 103, 4 },          // 33/32
        { 0, -60, 100, 96, 28 },          // 31/32
        { 0, 250, 100, 100, 0 },
        { 0, 0, 2000, 1250, 0 },          // silence 2000: 20/32
        { 1249, 0, 1, 1, 0 },             // silence 1250: 32 - (40000 - 40000) / 2000
        { 2000, 0, 1250, 0, 0 },          // silence 3250: stopped
    };
    for (const auto & k : cases) {
        Context()->silence = k.silence;
        Context()->lag = k.lag;
        Context()->tracker.rateRemainder = 0;
        const uint32_t before = AgentGetTime();
        AgentUpdate(k.local);
        EXPECT_EQ(k.predicted, AgentGetTime() - before) << k.silence << " " << k.lag << " " << k.local;
        EXPECT_EQ(k.carry, Context()->tracker.rateRemainder) << k.silence << " " << k.lag << " " << k.local;
    }
}

TEST_F(CAgentTest, ReplayFollowsNearThePathAndJumpsFarFromIt) {
    // The predicted copy 20 units off the recorded path gets a new segment from where it
    // is; 30 units off it jumps to the history point first.
    const struct { float offset, expectedY; } cases[] = { { 20, 20 }, { 30, 0 } };
    AgentId id = 1;
    for (const auto & k : cases) {
        const float row = 1000.0f * id;
        Create c;
        c.agent = id;
        c.y = row;
        Send(c);
        Move(id, 1000, row);
        Async(id)->SetPosition({ 0, row + k.offset, 0, 0 });
        Run(0);
        EXPECT_FLOAT_EQ(row + k.expectedY, Position(id).y) << k.offset;
        EXPECT_TRUE(Async(id)->IsMoving()) << k.offset;
        EXPECT_FLOAT_EQ(1000, Async(id)->m_targetPoint.x) << k.offset;
        ++id;
    }
    // Both replay to the server's end.
    Time(6000);
    Run(6000);
    for (AgentId i = 1; i < id; ++i)
        EXPECT_FLOAT_EQ(1000, Position(i).x) << i;
}

TEST_F(CAgentTest, AnAgentStandingLongAfterItsLastStopIsMatchedToItsLastPoint) {
    Create c;
    Send(c);
    Move(1, 100, 0);                  // ends at 500 on the server
    Time(600);
    Context()->world[WORLD_ASYNC].timerQueue.Advance(1000);   // predicted time, no replay
    EXPECT_EQ(0, Position(1).x);
    Run(0);
    EXPECT_EQ(100, Position(1).x);
    EXPECT_FALSE(Async(1)->IsMoving());
}

TEST_F(CAgentTest, ServerMovesOfThePlayersAgentMatchOrResynchroniseEveryAgent) {
    Create c;
    Send(c);
    c.agent = 2;
    c.y = 3000;
    Send(c);
    Move(2, 500, 3000);
    AgentMove(1, { 1000, 0, 0, 0 }, 1, 1, 0);
    EXPECT_TRUE(AgentTrackIsClientControlled(Context(), 1));

    // The server follows the client's own walk: nothing changes.
    Move(1, 1000, 0);
    EXPECT_TRUE(AgentTrackIsClientControlled(Context(), 1));
    // A move with facing mode 9 is always accepted, wherever it goes.
    Dispatch({ 44, 1, Bits(1.0f), 9 });
    Move(1, 0, 2000);
    EXPECT_TRUE(AgentTrackIsClientControlled(Context(), 1));
    EXPECT_FLOAT_EQ(1000, Async(1)->m_targetPoint.x);
    Dispatch({ 44, 1, Bits(1.0f), 1 });
    Move(1, 1000, 0);

    // The server has the agent 400 units away, 150 off every recorded segment.
    CAgent * server = Sync(1);
    server->m_point = { 0, 400, 0, 0 };
    server->m_velocity = {};
    server->m_timeStopMovement = 0;
    Move(1, 0, 800);
    EXPECT_FALSE(AgentTrackIsClientControlled(Context(), 1));
    EXPECT_FLOAT_EQ(400, Position(1).y);
    EXPECT_FLOAT_EQ(800, Async(1)->m_targetPoint.y);
    EXPECT_FLOAT_EQ(500, Async(2)->m_targetPoint.x);
    EXPECT_TRUE(Async(2)->IsMoving());
}

TEST_F(CAgentTest, SetPositionEndsClientControl) {
    Create c;
    Send(c);
    AgentMove(1, { 1000, 0, 0, 0 }, 1, 1, 0);
    Dispatch({ 45, 1, Bits(50), Bits(60), 0 });
    EXPECT_FALSE(AgentTrackIsClientControlled(Context(), 1));
    EXPECT_FLOAT_EQ(50, Position(1).x);
    EXPECT_FLOAT_EQ(60, Position(1).y);
    EXPECT_FALSE(Async(1)->IsMoving());
}

TEST_F(CAgentTest, HistoryBlocksAreReusedOnlyWhenOld) {
    Create c;
    Send(c);
    // Over 256 server moves at one time fill a block; a second one is made.
    for (int i = 0; i < 300; ++i)
        Move(1, 100.0f + (float)(i % 2) * 50, 0);
    EXPECT_EQ(2u, Context()->tracker.blocks.Count());
    AgentHistoryBlock * first = Context()->tracker.blocks[0];
    // 5001 ms later the oldest block is reused whole once the newest is full.
    Time(5001);                        // the agent stands at 150 now
    for (int i = 0; i < 300; ++i)
        Move(1, 100.0f + (float)(i % 2) * 100, 0);
    EXPECT_EQ(2u, Context()->tracker.blocks.Count());
    EXPECT_EQ(first, Context()->tracker.blocks.Last());
    Run(0);
}

TEST_F(CAgentTest, ReleaseAndResyncAllEndClientControl) {
    Create c;
    c.dirX = 1;
    c.dirY = 0;
    Send(c);
    c.agent = 2;
    c.y = 3000;
    Send(c);
    AgentMove(1, { 1000, 0, 0, 0 }, 1, 4, 0);   // facing mode 4: faces back, -x
    AgentSetFacing(2, { 0, 1 }, 1);
    AgentReleaseControl(2);
    EXPECT_FALSE(AgentTrackIsClientControlled(Context(), 2));
    EXPECT_TRUE(AgentTrackIsClientControlled(Context(), 1));
    Run(500);
    AgentResyncAll();
    EXPECT_FALSE(AgentTrackIsClientControlled(Context(), 1));
    // Both take the server's state, but the agent the player drove last (2) keeps its
    // facing.
    EXPECT_FLOAT_EQ(0, Position(1).x);
    EXPECT_FALSE(Async(1)->IsMoving());
    MathVec2 dir;
    AgentGetDirection(&dir, 1);
    EXPECT_NEAR(1, dir.x, 1e-6);
    AgentGetDirection(&dir, 2);
    EXPECT_NEAR(1, dir.y, 1e-6);
}

// The client's walk out and back ends 80 units from where it began: the server's first
// move matches both the newest segment and the oldest. The oldest match is kept, so a
// later server move along the first leg still matches.
TEST_F(CAgentTest, AServerMoveKeepsTheHistoryFromItsOldestMatchingNode) {
    auto walk = [&] (float x, float y, int ms) {
        AgentMove(1, { x, y, 0, 0 }, 1, 1, 0);
        for (; ms > 0; ms -= 100)
            Run(100);
    };
    Create c;
    c.x = c.y = 1000;
    Send(c);
    walk(2000, 1000, 5000);
    walk(1000, 1080, 5100);
    walk(1000, 3000, 1000);
    Move(1, 2000, 1000);               // the server starts the first leg
    EXPECT_TRUE(AgentTrackIsClientControlled(Context(), 1));
    Time(2500);
    Move(1, 2000, 1000);               // halfway along it
    EXPECT_TRUE(AgentTrackIsClientControlled(Context(), 1));
}

// Clearing the agent's correction drops what the tracker would replay: the predicted copy
// stays off the recorded path instead of jumping back; the next server movement is
// followed again.
TEST_F(CAgentTest, AClearedCorrectionIsNotReplayedTheNextMovementIs) {
    Create c;
    Send(c);
    Move(1, 1000, 0);
    Async(1)->SetPosition({ 0, 30, 0, 0 });
    AgentClearCorrection(1);
    Run(0);
    EXPECT_FLOAT_EQ(30, Position(1).y) << "no jump back to the path";
    EXPECT_FALSE(Async(1)->IsMoving());
    Move(1, 0, 500);
    Run(0);
    EXPECT_TRUE(Async(1)->IsMoving()) << "the new movement is followed";
    EXPECT_FLOAT_EQ(500, Async(1)->m_targetPoint.y);
}

// The player's own prediction is no correction: clearing keeps it, and the server's move
// along it still matches (no resynchronisation).
TEST_F(CAgentTest, ClearingTheCorrectionKeepsTheClientsPrediction) {
    Create c;
    Send(c);
    MapPoint to = { 600, 0, 0, 0 };
    AgentMove(1, to, 1, 0, 0);
    Run(200);
    AgentClearCorrection(1);
    EXPECT_NE(nullptr, Context()->tracker.states[1].history);
    EXPECT_TRUE(AgentTrackIsClientControlled(Context(), 1));
}
