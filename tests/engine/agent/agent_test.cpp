// The agent context, movement, the grid, notifications and the timer queues.
#include "agenttest.h"

using namespace agenttest;

TEST_F(CAgentTest, WorldRectGrowsBy1024AndSizesBothGrids) {
    const float * d = Context()->worldDims;
    EXPECT_EQ(-1024, d[0]);
    EXPECT_EQ(-1024, d[1]);
    EXPECT_EQ(7168, d[2]);
    EXPECT_EQ(7168, d[3]);
    for (const AgentWorld & world : Context()->world) {
        const AgentCellRect & r = world.grid.m_dims;
        EXPECT_EQ(-1, r.x0);
        EXPECT_EQ(-1, r.y0);
        EXPECT_EQ(4, r.x1);
        EXPECT_EQ(4, r.y1);
        EXPECT_EQ(25u, world.grid.m_cells[0].Count());
        EXPECT_EQ(25u, world.grid.m_cells[1].Count());
    }
}

TEST_F(CAgentTest, ValidityCreationAndClearAll) {
    EXPECT_FALSE(AgentIsValid(0));
    EXPECT_FALSE(AgentIsValid(500));
    Create c;
    c.x = c.y = 100;
    Send(c);
    c.agent = 7;
    c.x = 900;
    Send(c);
    EXPECT_TRUE(AgentIsValid(1));
    EXPECT_TRUE(AgentIsValid(7));
    uint32_t def;
    void * object;
    ASSERT_TRUE(AgentGetDefObject(7, &def, &object));
    EXPECT_EQ(1u, def);
    EXPECT_EQ((void *)0x1007, object);
    EXPECT_FALSE(AgentGetDefObject(8, &def, &object));
    EXPECT_EQ(0u, def);
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ((std::vector<uint32_t>{ 0, 0 }), TakeCodes());

    // A removal that is queued but not delivered already makes the agent invalid.
    Async(7)->Remove();
    Sync(7)->Remove();
    EXPECT_FALSE(AgentIsValid(7));
    EXPECT_NE(nullptr, Sync(7));
    AgentClearAll(true);
    EXPECT_EQ((std::vector<uint32_t>{ 1, 1 }), TakeCodes());
    for (const AgentWorld & world : Context()->world) {
        for (unsigned id = 0; id < world.agentArray.Count(); ++id)
            EXPECT_EQ(nullptr, world.agentArray[id]) << id;
        EXPECT_EQ(0u, world.timerQueue.Count());
    }
    EXPECT_EQ(0u, Context()->tracker.m_agentCount);
}

TEST_F(CAgentTest, RotationRateIsClampedAndTurnsTheShortWay) {
    Create c;
    Send(c);
    const struct { float rate, expected; } cases[] = { { 100, 62.831856f }, { 0.001f, 0.031415928f }, { 2, 2 } };
    for (const auto & k : cases) {
        AgentRotate(1, 1.0f, k.rate, 5);
        EXPECT_FLOAT_EQ(k.expected, Async(1)->m_rotationRate) << k.rate;
    }
    // From 3.0 to -3.0 rad: through +PI, 0.283 rad, not back through 0.
    CAgent * a = Async(1);
    a->m_angle = 3.0f;
    AgentRotate(1, -3.0f, 1.0f, 9);
    EXPECT_EQ(AgentGetTime() + 283, a->m_timeStopRotation);
    Run(100);
    EXPECT_NEAR(3.1f, a->GetAngleAt(AgentGetTime()), 1e-4);
    TakeCodes();
    Run(200);
    ASSERT_EQ(1u, Notes().size());
    EXPECT_EQ(AGENT_NOTIFY_ROTATE_ENDED, Notes()[0].code);
    EXPECT_EQ(9u, Notes()[0].value);
    EXPECT_FLOAT_EQ(-3.0f, a->GetAngleAt(AgentGetTime()));
}

TEST_F(CAgentTest, MovementTable) {
    // Snap within a unit, a timed segment, and the facing modes.
    const struct Case {
        const char * what;
        float        tx, ty, speed;
        uint32_t     facing;
        uint32_t     endMs;
        float        vx, dirX, dirY;
    } cases[] = {
        { "snap within 1 unit", 100.5f, 100.5f, 0.5f, 1, 1, 0, 0, 1 },
        { "100 units at 200 x 0.5", 200, 100, 0.5f, 1, 1000, 100, 1, 0 },
        { "facing mode 4 faces back", 200, 100, 0.5f, 4, 1000, 100, -1, 0 },
        { "facing mode 7 faces -y", 200, 100, 0.5f, 7, 1000, 100, 0, -1 },
        { "facing mode 0 keeps it", 200, 100, 0.5f, 0, 1000, 100, 0, 1 },
    };
    AgentId id = 1;
    for (const Case & k : cases) {
        // A row of its own per case, so that the agents never meet.
        const float row = 300.0f * id;
        Create c;
        c.agent = id;
        c.x = 100;
        c.y = 100 + row;
        c.dirX = 0;
        c.dirY = 1;
        c.facing = k.facing;
        c.moveSpeed = k.speed;
        Send(c);
        TakeCodes();
        const uint32_t start = AgentGetTime();
        AgentMove(id, { k.tx, k.ty + row, 0, 0 }, k.speed, k.facing, 77);
        CAgent * a = Async(id);
        EXPECT_EQ(start + k.endMs, a->m_timeStopMovement) << k.what;
        MathVec2 v, dir;
        AgentGetVelocity(&v, id);
        AgentGetDirection(&dir, id);
        EXPECT_FLOAT_EQ(k.vx, v.x) << k.what;
        EXPECT_NEAR(k.dirX, dir.x, 1e-6) << k.what;
        EXPECT_NEAR(k.dirY, dir.y, 1e-6) << k.what;
        Run(k.endMs - 1);
        EXPECT_TRUE(TakeCodes().empty()) << k.what;
        Run(1);
        ASSERT_EQ(1u, Notes().size()) << k.what;
        EXPECT_EQ(AGENT_NOTIFY_MOVE_ENDED, Notes()[0].code) << k.what;
        EXPECT_EQ(77u, Notes()[0].value) << k.what;
        TakeCodes();
        EXPECT_EQ(k.tx, Position(id).x) << k.what;
        // Past the stop time the position is the segment's end.
        EXPECT_EQ(k.ty + row, a->GetPositionAt(AgentGetTime() + 5000).y) << k.what;
        ++id;
    }
}

TEST_F(CAgentTest, RotationWhileMovingIsIgnoredUnlessPersistentAndASegmentEndsIt) {
    Create c;
    Send(c);
    AgentRotate(1, 2.0f, 1.0f, 3);
    AgentMove(1, { 1000, 0, 0, 0 }, 1, 1, 4);
    // The segment ended the rotation without a notification.
    EXPECT_EQ(0u, Async(1)->m_timeStopRotation);
    AgentRotate(1, 1.0f, 1.0f, 5);
    EXPECT_EQ(0u, Async(1)->m_timeStopRotation);
    c.agent = 2;
    c.flags |= AGENT_FLAG_PERSISTENT_ROTATION;
    c.y = 3000;
    Send(c);
    AgentMove(2, { 1000, 3000, 0, 0 }, 1, 1, 4);
    AgentRotate(2, 1.0f, 1.0f, 5);
    EXPECT_NE(0u, Async(2)->m_timeStopRotation);
    Run(10);
    TakeCodes();
}

TEST_F(CAgentTest, ScheduleKeepsSegmentEndsExactAndPushesTestsToTheSlotEnd) {
    Create c;
    c.x = c.y = 3000;
    Send(c);
    CAgent * a = Async(1);
    Run(0);
    a->m_timeObstacleEvent = a->m_timeRadiusEvent = 0;
    a->m_timeGridEvent = 1000;
    a->Schedule(0);
    EXPECT_EQ(1023u, a->GetTargetMs());
    a->m_timeGridEvent = 0;
    a->m_timeStopMovement = 1000;
    a->Schedule(0);
    EXPECT_EQ(1000u, a->GetTargetMs());
    a->m_timeStopMovement = 0;
    a->Schedule(0);
    EXPECT_FALSE(a->IsLinked());
}

TEST_F(CAgentTest, GridCellsAndRelink) {
    const struct { float x, y, r; AgentCellRect cells; } cases[] = {
        { 100, 100, 0, { 0, 0, 1, 1 } },
        { 2048, 0, 10, { 0, -1, 2, 1 } },
    };
    for (const auto & k : cases) {
        const AgentCellRect r = AgentCircleCells({ k.x, k.y, 0, 0 }, k.r);
        EXPECT_EQ(k.cells.x0, r.x0) << k.x;
        EXPECT_EQ(k.cells.y0, r.y0) << k.x;
        EXPECT_EQ(k.cells.x1, r.x1) << k.x;
        EXPECT_EQ(k.cells.y1, r.y1) << k.x;
    }
    AgentGrid & grid = Context()->world[WORLD_SYNC].grid;
    AgentCellRect stored = {};
    EXPECT_TRUE(grid.Relink(0, 40, &stored, { 0, 0, 2, 1 }));
    EXPECT_FALSE(grid.Relink(0, 40, &stored, { 0, 0, 2, 1 }));
    AgentBitSet set;
    grid.Gather(&set, 0, { 1, 0, 2, 1 });
    EXPECT_TRUE(AgentBitTest(set, 40));
    EXPECT_TRUE(grid.Relink(0, 40, &stored, {}));
    grid.Gather(&set, 0, { -1, -1, 4, 4 });
    EXPECT_EQ(0u, set.Count());      // no trailing zero words left behind
}

TEST_F(CAgentTest, NotificationsQueuedDuringDeliveryGetTheSecondRound) {
    Create c;
    Send(c);
    TakeCodes();
    static AgentContext * s_context;
    static CAgent * s_agent;
    s_context = Context();
    s_agent = Async(1);
    Context()->notify.registry[1].func = [] (const AgentNotification * n) {
        RecordNote(n);
        if (n->value < 2)
            AgentNotifyQueue(s_context, AGENT_NOTIFY_SERVER, s_agent, nullptr, n->value + 1);
    };
    AgentNotifyQueue(Context(), AGENT_NOTIFY_SERVER, Async(1), nullptr, 0);
    AgentNotifyDeliver(Context());
    ASSERT_EQ(2u, Notes().size());          // 0, then what it queued; 2 waits
    EXPECT_EQ(1u, Notes()[1].value);
    AgentNotifyDeliver(Context());
    ASSERT_EQ(3u, Notes().size());
    EXPECT_EQ(2u, Notes()[2].value);

    // A notification for an agent whose removal is queued is dropped.
    Notes().clear();
    Sync(1)->Remove();
    Async(1)->Remove();
    AgentNotifyQueue(Context(), AGENT_NOTIFY_SERVER, Async(1), nullptr, 0);
    AgentNotifyDeliver(Context());
    EXPECT_EQ((std::vector<uint32_t>{ 1 }), TakeCodes());
}

namespace {
struct CCountTimer : CAgentTimer {
    std::vector<uint32_t> * fired;
    uint32_t again = 0;
    void Fire () override {
        fired->push_back(m_tieBreak);
        if (again) {
            --again;
            return;                        // left at the current time: fires again
        }
        m_queue->Remove(m_heapIndex);
    }
};
}

TEST_F(CAgentTest, TimerQueueOrderAdvanceAndTargets) {
    std::vector<uint32_t> fired;
    CCountTimer timers[3];
    const uint32_t ties[3] = { 9, 2, 5 };
    for (int i = 0; i < 3; ++i) {
        timers[i].fired = &fired;
        timers[i].m_tieBreak = ties[i];
        timers[i].SetTargetMs(100);        // unqueued: the confirmed world's queue
        EXPECT_EQ(&Context()->world[WORLD_SYNC].timerQueue, timers[i].m_queue);
    }
    CAgentTimerQueue & sync = Context()->world[WORLD_SYNC].timerQueue;
    EXPECT_EQ(100, sync.Advance(0));
    EXPECT_EQ(0u, sync.GetTime());
    EXPECT_EQ(-1, sync.Advance(100));
    EXPECT_EQ((std::vector<uint32_t>{ 2, 5, 9 }), fired);
    EXPECT_EQ(100u, sync.GetTime());

    // Advancing by 0 fires what is due now and keeps the clock.
    fired.clear();
    timers[0].SetTargetMs(100);
    timers[0].again = 2;
    EXPECT_EQ(-1, sync.Advance(0));
    EXPECT_EQ((std::vector<uint32_t>{ 9, 9, 9 }), fired);
    EXPECT_EQ(100u, sync.GetTime());

    // A queued timer of the predicted world stays in that world's queue.
    CAgentTimerQueue & async = Context()->world[WORLD_ASYNC].timerQueue;
    async.Move(&timers[1], 50);
    timers[1].SetTargetMs(70);
    EXPECT_EQ(&async, timers[1].m_queue);
    EXPECT_EQ(70, async.Advance(0));

    // Time set shifts every queued target by the clock's change.
    async.SetTime(1000);
    EXPECT_EQ(1070u, timers[1].GetTargetMs());
    async.Remove(timers[1].m_heapIndex);
}

// The earliest selected time wins, earliest as the clock wraps; an empty mask dequeues.
TEST_F(CAgentTest, TimerTargetsTheEarliestSelectedTime) {
    std::vector<uint32_t> fired;
    CCountTimer timer;
    timer.fired = &fired;
    // The clock just before its wrap, so that every case's target lies ahead of it.
    Context()->world[WORLD_SYNC].timerQueue.SetTime(0xFFFFFF00);
    static const struct {
        uint32_t mask;
        uint32_t times[4];
        uint32_t target;
    } s_cases[] = {
        { 0xF, { 300, 200, 400, 250 }, 200 },
        { 0x5, { 300, 200, 400, 250 }, 300 },           // unselected entries do not count
        { 0x8, { 300, 200, 400, 250 }, 250 },
        { 0x3, { 0xFFFFFFF0, 0x10, 0, 0 }, 0xFFFFFFF0 }, // just before the wrap is earlier
        { 0x3, { 0x10, 0xFFFFFFF0, 0, 0 }, 0xFFFFFFF0 },
        { 0x30, { 300, 200, 400, 250 }, 0xFFFFFFF0 },    // bits past the count: unchanged
    };
    for (const auto & c : s_cases) {
        timer.SetTargetEarliest(c.mask, 4, c.times);
        EXPECT_EQ(c.target, timer.GetTargetMs()) << std::hex << c.mask;
        EXPECT_EQ(&Context()->world[WORLD_SYNC].timerQueue, timer.m_queue);
    }
    timer.SetTargetEarliest(0, 4, s_cases[0].times);
    EXPECT_FALSE(timer.IsLinked());
    EXPECT_EQ(0u, Context()->world[WORLD_SYNC].timerQueue.Count());
    timer.SetTargetEarliest(0, 0, nullptr);            // already out: nothing to do
}

// Every standing agent's first check falls on the same slot: a crowd fires thousands of
// timers at one time, once each, which is no timer repeating itself.
TEST_F(CAgentTest, FiveThousandStandingAgentsFireOnceEachAtOneTime) {
    const unsigned CROWD = 5000;
    for (AgentId id = 1; id <= CROWD; ++id) {
        Create c;
        c.agent = id;
        c.x = 100.0f + (float)(id % 64) * 90;
        c.y = 100.0f + (float)(id / 64) * 70;
        c.flags = 0;
        ASSERT_TRUE(Send(c)) << id;
    }
    Time(64);
    unsigned found = 0;
    for (AgentId id = 1; id <= CROWD; ++id)
        found += Sync(id) && Async(id);
    EXPECT_EQ(CROWD, found);
    Run(64);
    EXPECT_EQ(64u, Context()->world[WORLD_SYNC].timerQueue.GetTime());
}

TEST_F(CAgentTest, ATimerThatKeepsFiringAtOneTimeAsserts) {
    EXPECT_EXIT({
        std::vector<uint32_t> fired;
        CCountTimer timer;
        timer.fired = &fired;
        timer.again = 0x7FFFFFFF;
        timer.SetTargetMs(1);
        Context()->world[WORLD_SYNC].timerQueue.Advance(1);
    }, ::testing::ExitedWithCode(1), "repsAtTime < AGENT_TIMER_REPS_LIMIT");
}
