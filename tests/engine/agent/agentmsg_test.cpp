// The server's agent messages through the handlers registered on channel 0: what each
// does to the two worlds, and that a message the worlds cannot take is logged and
// dropped without an assertion.
#include <random>
#include "agenttest.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"

using namespace agenttest;

// Each row sets the gap between the two clocks, sends one time message and checks where the gap
// went. A lead of 1000 ms stays in lag and leaves the predicted clock alone, while 1500 ms moves
// that clock by the whole amount and leaves lag at 0. On the other side, 50 ms behind is kept as a
// lag of -50, but 10001 ms behind steps the predicted clock by 0x7FFFFFFF.
TEST_F(CAgentTest, TimeMessageFoldsLargeLagsIntoThePredictedWorld) {
    // Server-confirmed clock ahead of (positive) or behind (negative) the predicted one.
    const struct { int32_t ahead; int32_t lag; int32_t predictedStep; } cases[] = {
        { 1500, 0, 1500 },
        { 900, 900, 0 },
        { 1000, 1000, 0 },
        { -10001, 0, 0x7FFFFFFF },
        { -50, -50, 0 },
    };
    for (const auto & k : cases) {
        // The fixture's SetUp has already run once, so each row first tears that context down. The
        // last SetUp is matched by the framework's own TearDown, so the order of these two calls
        // must stay.
        TearDown();
        SetUp();
        // A time message carries an unsigned step and cannot move the confirmed clock back, so a
        // negative gap is made by advancing the predicted clock and then sending a step of 0.
        if (k.ahead < 0)
            Context()->world[WORLD_ASYNC].timerQueue.Advance((uint32_t)-k.ahead);
        const uint32_t before = AgentGetTime();
        Time(k.ahead > 0 ? (uint32_t)k.ahead : 0);
        EXPECT_EQ(k.lag, Context()->lag) << k.ahead;
        // The sum is unsigned: for the -10001 row it is 10001 + 0x7FFFFFFF.
        EXPECT_EQ(before + (uint32_t)k.predictedStep, AgentGetTime()) << k.ahead;
        EXPECT_EQ(0u, Context()->silence);
    }
}

// At 200 units/s the 500-unit walk needs 2500 ms, so its end is long overdue once the predicted
// clock stands at 10001. The zero time message makes the lag -10001, and the resulting jump must
// run the overdue end instead of skipping it.
TEST_F(CAgentTest, TimeBehindBy10001FiresEveryPendingPredictedEvent) {
    Create c;
    Send(c);
    AgentMove(1, { 500, 0, 0, 0 }, 1, 1, 3);
    // Discards the codes from creating the agent and starting the walk, so that the later check
    // sees just what the time message caused.
    TakeCodes();
    // The predicted clock 10001 ms ahead, its events still pending.
    Context()->world[WORLD_ASYNC].timerQueue.SetTime(10001);
    Time(0);
    EXPECT_EQ(0, Context()->lag);
    EXPECT_EQ((std::vector<uint32_t>{ AGENT_NOTIFY_MOVE_ENDED }), TakeCodes());
    EXPECT_EQ(500, Position(1).x);
}

// Server times go into the confirmed copy as they are and are shifted by the difference of the
// clocks for the predicted one. If the 400 ms tick runs at the governor's 33/32, the predicted
// clock reads 412 and a stop at 1500 becomes 1500 + 412 - 1000 = 912.
TEST_F(CAgentTest, CreateTranslatesTheServersTimesIntoEachWorld) {
    Time(1000);
    AgentUpdate(400);                 // lag 600: the predicted world runs a little faster
    const uint32_t predicted = AgentGetTime();
    Create c;
    c.stop = 1500;
    c.reference = 1000;
    // The movement fields agree with each other: from x = 0 at 200 units/s, the 500 ms between
    // reference and stop cover the 100 units to the segment's end and target.
    c.vx = 200;
    c.tx = c.sx = 100;
    c.rotationEnd = 1200;
    Send(c);
    EXPECT_EQ(1500u, Sync(1)->m_timeStopMovement);
    EXPECT_EQ(1500u + predicted - 1000, Async(1)->m_timeStopMovement);
    EXPECT_EQ(1200u + predicted - 1000, Async(1)->m_timeStopRotation);
    EXPECT_EQ(1000u, Async(1)->m_time);       // the reference time is taken unchanged
}

// Message 35 has three outcomes chosen by its agent id: a known id yields one notification
// carrying the id and value, an unknown id yields nothing, and id 0 removes all agents.
TEST_F(CAgentTest, NotifyMessage) {
    Create c;
    Send(c);
    c.agent = 2;
    c.x = 500;
    Send(c);
    TakeCodes();
    Dispatch({ 35, 2, 44 });
    // Two agents exist, yet one message gives one notification. The check is fatal because the
    // next lines index the first entry.
    ASSERT_EQ(1u, Notes().size());
    EXPECT_EQ(AGENT_NOTIFY_SERVER, Notes()[0].code);
    EXPECT_EQ(2u, Notes()[0].other);
    EXPECT_EQ(44u, Notes()[0].value);
    TakeCodes();
    Dispatch({ 35, 9, 1 });            // unknown: nothing
    EXPECT_TRUE(TakeCodes().empty());
    Dispatch({ 35, 0, 0 });            // every agent of both worlds goes
    // A tick of 0 ms delivers the pending destroyed notifications without moving the predicted
    // clock; two codes follow, one for each agent.
    AgentUpdate(0);
    EXPECT_EQ((std::vector<uint32_t>{ 1, 1 }), TakeCodes());
    EXPECT_FALSE(AgentIsValid(1));
    EXPECT_EQ(nullptr, Sync(2));
}

TEST_F(CAgentTest, CheckPositionLogsOnlyAMismatch) {
    Create c;
    c.x = 5;
    c.y = 7;
    c.plane = 3;
    Send(c);
    // The check word is an XOR over the raw float bits and the plane: 0x40A00000 ^ 0x40E00000 ^ 3
    // = 0x00400003. The two zero floats contribute nothing here. Flipping the lowest bit is enough
    // to make a mismatch.
    const uint32_t good = Bits(5) ^ Bits(7) ^ 3 ^ Bits(0) ^ Bits(0);
    CLogLines log;
    Dispatch({ 36, 1, good });
    EXPECT_FALSE(log.Saw(L"position out of sync"));
    Dispatch({ 36, 1, good ^ 1 });
    EXPECT_TRUE(log.Saw(L"2:Agent 1 position out of sync with server"));
    AgentSuppressSyncWarning();
    // A fresh collector is needed because the first one already holds the mismatch line and would
    // still report it.
    CLogLines quiet;
    Dispatch({ 36, 1, good ^ 1 });
    EXPECT_FALSE(quiet.Saw(L"out of sync"));
}

// Message 42 starts the confirmed copy at once but leaves the predicted copy standing until the
// next tick, even one of 0 ms. Code that reads the predicted copy right after a server move still
// sees the old state.
TEST_F(CAgentTest, ServerMoveLeavesThePredictedCopyToTheTracker) {
    Create c;
    Send(c);
    Move(1, 400, 0);
    EXPECT_TRUE(Sync(1)->IsMoving());
    EXPECT_FALSE(Async(1)->IsMoving());
    AgentUpdate(0);                    // the tracker replays it
    EXPECT_TRUE(Async(1)->IsMoving());
    EXPECT_FLOAT_EQ(400, Async(1)->m_targetPoint.x);
}

TEST_F(CAgentTest, FacingAndRotationOfTheDrivenAgentChangeOnlyTheConfirmedCopy) {
    Create c;
    Send(c);
    c.agent = 2;
    c.x = 900;
    Send(c);
    // The facing (0, 1) has x = 0, which differs both from the initial x of 1 and from the -1 sent
    // below, so the check on x can tell which source won.
    AgentSetFacing(1, { 0, 1 }, 1);     // the player drives agent 1
    for (AgentId id : { 1u, 2u }) {
        Dispatch({ 38, id, Bits(-1), Bits(0), 1 });
        EXPECT_FLOAT_EQ(-1, Sync(id)->m_direction.x) << id;
        EXPECT_FLOAT_EQ(id == 1 ? 0 : -1, Async(id)->m_direction.x) << id;
        Dispatch({ 47, id, Bits(1.0f), Bits(100.0f) });   // no clamping of the rate
        EXPECT_FLOAT_EQ(100, Sync(id)->m_rotationRate) << id;
        EXPECT_FLOAT_EQ(id == 1 ? 0 : 100, Async(id)->m_rotationRate) << id;
    }
}

// A speed change alone marks the current movement stale and does not replan it. The replanning
// happens when the movement's own timer falls due, and it keeps the original target.
TEST_F(CAgentTest, StaleMovementReplansAtTheNewSpeedWhenItsTimerFallsDue) {
    Create c;
    c.moveSpeed = 0.5f;
    Send(c);
    Move(1, 6000, 0);                  // 60 s at 100 units/s
    Time(1000);
    Dispatch({ 44, 1, Bits(1.0f), 1 }); // no move follows
    EXPECT_TRUE(Sync(1)->m_flags & INTERNAL_FLAG_MOVEMENT_STALE);
    Time(20000);                       // its grid crossing falls due after about 20 s
    EXPECT_FALSE(Sync(1)->m_flags & INTERNAL_FLAG_MOVEMENT_STALE);
    EXPECT_FLOAT_EQ(200, Sync(1)->m_velocity.x);
    // The two time steps add up to 21 s, which at the old 100 units/s would give exactly 2100. A
    // larger x therefore proves that part of the way was walked at the new 200 units/s.
    EXPECT_GT(Sync(1)->GetPositionAt(AgentGetSyncTime()).x, 2100);
    EXPECT_FLOAT_EQ(6000, Sync(1)->m_targetPoint.x);
}

// Both agents are refused for the duration of their walk: agent 1 has speed 0, and agent 2 at 1 *
// 0.01 units/s would need 500,000 s for 5000 units. The move is not started, and the caller learns
// of it through a stopped notification.
TEST_F(CAgentTest, UnwalkableSegmentsStopTheAgentWithNotification4) {
    CLogLines log;
    Create c;
    c.maxSpeed = 0;                    // no speed: the walk never ends
    Send(c);
    c.agent = 2;
    c.y = 3000;
    c.maxSpeed = 1;
    c.moveSpeed = 0.01f;               // 0.01 units/s: far longer than a segment may last
    Send(c);
    TakeCodes();
    for (AgentId id : { 1u, 2u }) {
        AgentMove(id, { 5000, id == 1 ? 0.0f : 3000.0f, 0, 0 }, id == 1 ? 1 : 0.01f, 1, 60 + id);
        EXPECT_FALSE(Async(id)->IsMoving()) << id;
        AgentUpdate(0);
        ASSERT_EQ(1u, Notes().size()) << id;
        EXPECT_EQ(AGENT_NOTIFY_MOVE_STOPPED, Notes()[0].code) << id;
        // The last argument of the move comes back as the notification's value, 61 or 62, which
        // ties the stop to the request that caused it.
        EXPECT_EQ(60 + id, Notes()[0].value) << id;
        TakeCodes();
    }
    EXPECT_TRUE(log.Saw(L"cannot walk"));
}

// Messages the worlds cannot take: each is logged and dropped, the worlds unchanged.
TEST_F(CAgentTest, UnusableMessagesAreLoggedAndDropped) {
    // Agent 1 is created valid and set walking, because several cases need an existing agent and
    // one needs a moving one. It is also the state that no case may disturb.
    Create base;
    base.x = base.y = 100;
    Send(base);
    Move(1, 300, 100);
    const float inf = INFINITY, nan = NAN;
    Create c;
    // Builds an otherwise valid creation for the free id 5 and lets the case spoil it. A plain
    // function pointer is taken, so the case lambdas cannot capture and use the NAN and INFINITY
    // macros directly.
    auto create = [&] (void (*change)(Create &)) {
        Create k;
        k.agent = 5;
        change(k);
        return k.Record();
    };
    // Many values sit just past a limit: -1025 and 7169 are each 1025 units outside the 0 to 6144
    // map, and a team radius of 11 exceeds the default radius of 10. The first word of each record
    // is the message id that selects the handler.
    const struct Case {
        const char *          what;
        std::vector<uint32_t> record;
    } cases[] = {
        { "create: id 0", create([] (Create & k) { k.agent = 0; }) },
        { "create: id too large", create([] (Create & k) { k.agent = AGENT_MAX_ID; }) },
        { "create: huge id", create([] (Create & k) { k.agent = 0xFFFFFFFF; }) },
        { "create: duplicate", create([] (Create & k) { k.agent = 1; }) },
        { "create: definition 0", create([] (Create & k) { k.agentDef = 0; }) },
        { "create: definition 9", create([] (Create & k) { k.agentDef = 9; }) },
        { "create: definition without factory", create([] (Create & k) { k.agentDef = 3; }) },
        { "create: off the world", create([] (Create & k) { k.x = -1025; }) },
        { "create: NaN position", create([] (Create & k) { k.y = NAN; }) },
        { "create: infinite position", create([] (Create & k) { k.x = INFINITY; k.y = INFINITY; }) },
        { "create: facing 255", create([] (Create & k) { k.facing = 255; }) },
        { "create: speed 0", create([] (Create & k) { k.moveSpeed = 0; }) },
        { "create: speed 1.5", create([] (Create & k) { k.moveSpeed = 1.5f; }) },
        { "create: negative max speed", create([] (Create & k) { k.maxSpeed = -1; }) },
        { "create: team radius above radius", create([] (Create & k) { k.teamRadius = 11; }) },
        { "create: NaN radius", create([] (Create & k) { k.radius = NAN; }) },
        { "create: segment off the world", create([] (Create & k) { k.stop = 10; k.sx = k.tx = 9000; }) },
        { "create: movement far too long", create([] (Create & k) { k.stop = 0x400000; k.sx = k.tx = 10; }) },
        { "destroy: unknown", { 34, 2 } },
        { "data: unknown", { 37, 0xFFFFFFFF, 1 } },
        { "facing: NaN", { 38, 1, Bits(nan), Bits(0), 1 } },
        { "facing: mode 255", { 38, 1, Bits(1), Bits(0), 255 } },
        { "flags: visibility of a moving agent", { 39, 1, AGENT_FLAG_SOLID | AGENT_FLAG_INVISIBLE } },
        { "max speed: negative", { 40, 1, Bits(-5) } },
        { "max speed: NaN", { 40, 1, Bits(nan) } },
        { "stop: unknown", { 41, 3 } },
        { "move: off the world", { 42, 1, Bits(7169), Bits(0), 0, 0 } },
        { "move: infinite", { 43, 1, Bits(inf), Bits(0), 0, 0, 0 } },
        { "speed: 0", { 44, 1, Bits(0), 1 } },
        { "speed: negative", { 44, 1, Bits(-1), 1 } },
        { "speed: facing 255", { 44, 1, Bits(1), 255 } },
        { "position: off the world", { 45, 1, Bits(0), Bits(-2000), 0 } },
        { "rotate: rate 0", { 47, 1, Bits(1), Bits(0) } },
        { "rotate: negative rate", { 47, 1, Bits(1), Bits(-2) } },
        { "rotate: rate too slow for a finite turn", { 47, 1, Bits(1), Bits(0.0001f) } },
        { "rotate: angle beyond PI", { 47, 1, Bits(4), Bits(1) } },
        { "rotate: NaN angle", { 47, 1, Bits(nan), Bits(1) } },
        { "team: unknown", { 48, 77, 1 } },
        { "time: 2^31", { 31, 0x80000000u } },
    };
    for (const Case & k : cases) {
        // The collector lives for one case, so each message has to log its own drop and cannot
        // pass on an earlier case's line.
        CLogLines log;
        const MapPoint target = Sync(1)->m_targetPoint;
        const uint32_t flags = Sync(1)->m_flags;
        const float speed = Sync(1)->m_moveSpeed, maxSpeed = Sync(1)->m_maxSpeed;
        const uint32_t clock = AgentGetSyncTime();
        // The handler returns 1 even for a message it drops, so the return value does not reveal
        // the drop; the log line and the unchanged state do.
        EXPECT_EQ(1, Dispatch(k.record)) << k.what;
        EXPECT_TRUE(log.Saw(L"dropped")) << k.what;
        EXPECT_FALSE(AgentIsValid(5)) << k.what;
        EXPECT_EQ(target.x, Sync(1)->m_targetPoint.x) << k.what;
        EXPECT_EQ(flags, Sync(1)->m_flags) << k.what;
        EXPECT_EQ(speed, Sync(1)->m_moveSpeed) << k.what;
        EXPECT_EQ(maxSpeed, Sync(1)->m_maxSpeed) << k.what;
        // Agent 1 was created without a rotation, so any nonzero stop time would mean that a
        // refused turn had been started.
        EXPECT_EQ(0u, Sync(1)->m_timeStopRotation) << k.what;
        EXPECT_EQ(clock, AgentGetSyncTime()) << k.what;
        ExpectPaired();
    }
    // An infinite angle turns without end at any positive rate.
    Dispatch({ 41, 1 });
    // The rate 0.0001 is refused above for a finite angle of 1 but accepted here, so the limit on
    // slow rates applies to finite turns.
    Dispatch({ 47, 1, Bits(inf), Bits(0.0001f) });
    EXPECT_NE(0u, Sync(1)->m_timeStopRotation);
}

// Random messages, mostly broken, through the registered handlers: nothing asserts and
// every agent exists in both worlds or in neither.
TEST_F(CAgentTest, FuzzedMessagesNeverAssertAndKeepTheWorldsPaired) {
    // The seed fixes the whole sequence of draws, and the trace prints it with a failure so that
    // the run can be identified.
    const unsigned seed = FuzzSeed();
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // The list is built before the choice is made, so a list ending in rng() uses one draw for
    // that element and another for the index, whichever element is picked.
    auto pick = [&] (std::initializer_list<uint32_t> values) { return values.begin()[rng() % values.size()]; };
    auto id = [&] { return pick({ 0, 1, 2, 3, 4, 5, AGENT_MAX_ID - 1, AGENT_MAX_ID, 0xFFFFFFFF, rng() }); };
    // Mixes unusable numbers with plausible ones: NaN, infinities, 0, values down to -99,
    // coordinates from -1500 to 7499 that reach past the map on both sides, fractions below 1 that
    // suit speeds, and twice as often 0 to 6999.
    auto real = [&] () -> float {
        switch (rng() % 8) {
            case 0: return NAN;
            case 1: return (rng() & 1) ? INFINITY : -INFINITY;
            case 2: return 0;
            case 3: return -(float)(rng() % 100);
            case 4: return (float)(rng() % 9000) - 1500;
            case 5: return (float)(rng() % 1000) / 1000;
            default: return (float)(rng() % 7000);
        }
    };
    auto word = [&] { return pick({ 0, 1, 2, 9, 15, 16, 255, 0x3FFFFF, 0x7FFFFFFF, 0x80000000u, rng() }); };
    CLogLines log;                      // keeps the dropped-message lines out of the way
    for (int step = 0; step < 4000; ++step) {
        // Gives ids 31 to 48.
        const uint32_t message = 31 + rng() % 18;
        std::vector<uint32_t> record = { message };
        switch (message) {
            // Two thirds of the time messages advance by less than 400 ms, so the clock mostly
            // creeps and movements get to run; the rest take an extreme word.
            case 31: record.push_back(rng() % 3 ? rng() % 400 : word()); break;
            case 32: record.push_back(word()); break;
            case 33: {
                Create c;
                c.agent = id();
                c.agentDef = pick({ 0, 1, 2, 3, 8, 9, 255 });
                c.flags = rng() & 0xFF;
                c.x = real();
                c.y = real();
                c.dirX = real();
                c.dirY = real();
                c.facing = pick({ 0, 1, 4, 8, 9, 15, 16, 255 });
                c.maxSpeed = real();
                c.moveSpeed = real();
                c.radius = real();
                c.teamRadius = real();
                c.team = rng() % 3;
                if (rng() % 2) {
                    // Times are taken relative to the confirmed clock so that a fair share are
                    // usable. 0x3FFFFF and 0x400000 are neighbouring values around the longest
                    // movement, the larger being refused in the table test above.
                    c.stop = AgentGetSyncTime() + pick({ 0, 1, 100, 5000, 0x3FFFFF, 0x400000, rng() });
                    c.rotationEnd = rng() % 2 ? 0 : AgentGetSyncTime() + rng() % 3000;
                    c.reference = AgentGetSyncTime() - rng() % 100;
                    c.vx = real();
                    c.vy = real();
                    c.tx = real();
                    c.ty = real();
                    c.sx = rng() % 2 ? c.tx : real();
                    c.sy = rng() % 2 ? c.ty : real();
                }
                // Replaces the record instead of appending, since Record() already starts with the
                // message id.
                record = c.Record();
                break;
            }
            case 38: record.insert(record.end(), { id(), Bits(real()), Bits(real()), word() & 0xFF }); break;
            // The three messages share id, x, y and a plane. 42 has a second plane, 43 adds
            // another agent id after it, and 45 has just the one plane, so the common five words
            // are lengthened or shortened to fit.
            case 42: case 43: case 45:
                record.insert(record.end(), { id(), Bits(real()), Bits(real()), rng() % 3, rng() % 3 });
                if (message == 43)
                    record.push_back(id());
                if (message == 45)
                    record.pop_back();
                break;
            case 44: record.insert(record.end(), { id(), Bits(real()), word() & 0xFF }); break;
            case 40: record.insert(record.end(), { id(), Bits(real()) }); break;
            case 47: record.insert(record.end(), { id(), Bits(real()), Bits(real()) }); break;
            case 39: record.insert(record.end(), { id(), rng() & 0xFF }); break;
            // Takes 34 to 37, 41, 46 and 48. An id of 0 with message 35 clears both worlds now and
            // then, so creation also gets exercised on emptied worlds.
            default: record.insert(record.end(), { id(), word() }); break;
        }
        ASSERT_EQ(1, Dispatch(record)) << "step " << step;
        if (rng() % 4 == 0)
            AgentUpdate(rng() % 300);
        // Mixes the player's own walks with the server's messages so that predicted movement is in
        // play too. The agent may have been destroyed by an earlier message, hence the validity
        // check.
        if (rng() % 5 == 0 && AgentIsValid(1))
            AgentMove(1, { (float)(rng() % 6000), (float)(rng() % 6000), 0, 0 }, 1, 1, 0);
        // The pairing check looks up every id up to AGENT_MAX_ID + 1 in both worlds, so it runs on
        // every fiftieth step only.
        if (step % 50 == 0) {
            ExpectPaired();
            log.Take();
        }
    }
    AgentClearAll(true);
    ExpectPaired();
    EXPECT_EQ(0u, Context()->tracker.m_agentCount);
}

// Message 35 for agent 0 leaves the destroyed notifications to the next delivery; a
// creation of the same id straight after it frees the old copies and takes the id.
TEST_F(CAgentTest, ACreateRightAfterClearingEveryAgentTakesTheFreedId) {
    Create c;
    Send(c);
    Dispatch({ 35, 0, 0 });
    // The new position tells the second agent 1 from the first, which stood at x = 0.
    c.x = 700;
    Send(c);
    EXPECT_TRUE(AgentIsValid(1));
    EXPECT_FLOAT_EQ(700, Position(1).x);
    // The order matters: the old agent's destroyed notification has to arrive before the new
    // agent's created one, or a listener keyed by id would discard the new agent.
    EXPECT_EQ((std::vector<uint32_t>{ AGENT_NOTIFY_CREATED, AGENT_NOTIFY_DESTROYED, AGENT_NOTIFY_CREATED }),
        TakeCodes());
    // Message 32 while they are pending delivers them first.
    Dispatch({ 35, 0, 0 });
    // Afterwards both clocks read 5000, so this message sets the predicted clock along with the
    // confirmed one and leaves no gap between them.
    Dispatch({ 32, 5000 });
    EXPECT_EQ((std::vector<uint32_t>{ AGENT_NOTIFY_DESTROYED }), TakeCodes());
    EXPECT_EQ(nullptr, Sync(1));
    EXPECT_EQ(5000u, AgentGetSyncTime());
    EXPECT_EQ(5000u, AgentGetTime());
}

// A client takes no visibility radius: a factory that asks for one gets no agent.
TEST_F(CAgentTest, AFactoryAskingForAVisibilityRadiusCreatesNothing) {
    // Replaces the class 2 factory installed by SetUp. It still supplies a notification function,
    // so the radius is what sets it apart, and any notification sent for the refused agent would
    // be recorded.
    AgentDefineClass(2, [] (AgentId, uint32_t, uint32_t, AgentNotifyFunc * notify, void **, float radius[3],
        uint32_t[3]) {
        *notify = RecordNote;
        radius[0] = 50;
    });
    CLogLines log;
    Create c;
    c.agentDef = 2;
    Send(c);
    EXPECT_TRUE(log.Saw(L"asks for a visibility radius"));
    EXPECT_EQ(nullptr, Sync(1));
    EXPECT_EQ(nullptr, Async(1));
    EXPECT_TRUE(TakeCodes().empty());
    // The same id is then created with class 1, which shows that the refusal left the id free in
    // both worlds.
    c.agentDef = 1;
    Send(c);
    EXPECT_TRUE(AgentIsValid(1));
}
