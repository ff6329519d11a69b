// Contexts, turns, dispatch and the scheduler's decisions, on the test's own clock.
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "evttest.h"

using namespace evttest;

namespace {

EventContext * s_started;          // the context whose start handler ran last

// Turns an event into its log text. Tick and render both carry a 32-bit number, copied out with
// memcpy so the data needs no alignment, but just the tick prints it: a tick of 16 gives "tick
// 16", while render gives "render" whatever its number. Any id without a case is logged by number.
std::string Name (unsigned id, const void * data) {
    uint32_t value = 0;
    if (id == EVENT_TICK || id == EVENT_RENDER)
        memcpy(&value, data, sizeof(value));
    switch (id) {
        case EVENT_TICK:   return "tick " + std::to_string(value);
        case EVENT_RENDER: return "render";
        case EVENT_START:  return "start";
        case EVENT_QUIT:   return "quit";
        default:           return "event " + std::to_string(id);
    }
}

void Record (const EventHandlerHdr & hdr, const void * data) {
    Log(Name(hdr.id, data));
}

// A net event is an EventNetHdr followed directly by net->bytes of payload, and both size checks
// must hold before the payload is read; a failed one leaves the handler with nothing logged. The
// entry puts the code before the key, the reverse of EventPost's arguments: EventPost(context, 3,
// 4, "x", 1) is logged as "net 4 3 x".
void RecordNet (const EventHandlerHdr & hdr, const void * data) {
    ASSERT_GE(hdr.bytes, sizeof(EventNetHdr));
    const EventNetHdr * net = (const EventNetHdr *)data;
    ASSERT_EQ(hdr.bytes, sizeof(EventNetHdr) + net->bytes);
    std::string entry = "net " + std::to_string(net->code) + " " + std::to_string(net->key);
    if (net->bytes)
        entry += " " + std::string((const char *)(net + 1), net->bytes);
    Log(entry);
}

// The key is the last argument given to EventTimerSet, so it tells the timers of a test apart in
// the log.
void RecordTimer (const EventHandlerHdr & hdr, const void * data) {
    EXPECT_EQ((unsigned)EVENT_TIMER, hdr.id);
    EXPECT_EQ(sizeof(EventTimerData), hdr.bytes);
    Log("timer " + std::to_string(((const EventTimerData *)data)->key));
}

// The render check is recorded, never dispatched: the recorder sees it.
void RecordCheck (EventContext *, unsigned id, unsigned, const void *, bool) {
    // The id is tested because the hook is not limited to the render check by its signature;
    // logging other ids here would add entries that the exact log comparisons do not expect.
    if (id == EVENT_RENDER_CHECK)
        Log("render check");
}

void NoOp (EventContext *) {
}
void NoUpdate (unsigned, unsigned, const void *) {
}
// The entries are matched to the hooks by position, so RecordCheck has to stay third. The others
// are filled with functions that do nothing rather than left null.
const EventHooks s_checkHooks = { NoOp, NoUpdate, RecordCheck, NoOp, NoOp, NoOp, NoOp };

// Registration names no context: it goes to the active one, which is why it is done in the start
// handler. "start" is logged first, and from then on ticks, renders, net events and the quit each
// leave an entry.
void StartRecording (const EventHandlerHdr & hdr, const void * data) {
    s_started = EventContextGetActive();
    Record(hdr, data);
    EventRegisterHandler(EVENT_TICK, Record, 0);
    EventRegisterHandler(EVENT_RENDER, Record, 0);
    EventRegisterHandler(EVENT_NET, RecordNet, 0);
    EventRegisterHandler(EVENT_QUIT, Record, 0);
}

// The timer is set for less than a millisecond, so it is due by the next turn, 16 ms later, and
// shows where timers come in that turn: after the queue and before the render.
void StartWithTimer (const EventHandlerHdr & hdr, const void * data) {
    StartRecording(hdr, data);
    EventTimerSet(0.0004f, RecordTimer, 7);
}

} // namespace

//============================================================================
// The turn
//============================================================================

TEST_F(EventTest, TurnOrderAndPostsFromFourThreadsInPerThreadOrder) {
    EventHooksSet(&s_checkHooks);
    EventContextCreate(StartWithTimer, 0, nullptr, nullptr);
    EXPECT_EQ(nullptr, PropContextGet());          // the creating thread keeps none
    EXPECT_EQ(1, s_platform.idleAdds);

    // The first turn dispatches only the queue: event 4, no tick, no render.
    Pass();
    ASSERT_EQ(std::vector<std::string>{ "start" }, s_log);
    ASSERT_TRUE(s_started);
    s_log.clear();

    // The thread's number plus one is the key, giving 1 to 4, and the payload is the post's place
    // in its thread's sequence. Together they let the log be checked thread by thread.
    const int THREADS = 4, POSTS = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // The number t is captured by value, since the loop changes it while earlier threads are
        // running.
        threads.emplace_back([t] {
            for (int i = 0; i < POSTS; ++i) {
                std::string text = std::to_string(i);
                EXPECT_TRUE(EventPost(s_started, (unsigned)t + 1, 35, text.data(), (unsigned)text.size()));
            }
        });
    }
    // All threads are joined before the next pass, so the 2000 posts are in the queue when the
    // turn starts and the log can be checked for an exact length.
    for (std::thread & thread : threads)
        thread.join();

    EXPECT_EQ(0, s_wakes.load());                     // it runs every period anyway

    s_platform.nowMs += 16;
    Pass();
    // 4 * 500 posts plus the tick, the timer, the render and the render check make 2004 entries.
    // It is an ASSERT because the indexing below relies on that length.
    ASSERT_EQ((size_t)(THREADS * POSTS + 4), s_log.size());
    EXPECT_EQ("tick 16", s_log.front());
    // Holds the sequence number expected next from each thread. Posts of different threads may
    // interleave freely: "net 35 2 17" is right if next[1] is 17, whatever the other threads have
    // reached.
    int next[THREADS] = {};
    for (size_t i = 1; i <= (size_t)(THREADS * POSTS); ++i) {
        unsigned code, key;
        int seq;
        ASSERT_EQ(3, sscanf(s_log[i].c_str(), "net %u %u %d", &code, &key, &seq)) << s_log[i];
        ASSERT_TRUE(key >= 1 && key <= (unsigned)THREADS);
        EXPECT_EQ(next[key - 1]++, seq) << "thread " << key;
    }
    EXPECT_EQ("timer 7", s_log[THREADS * POSTS + 1]);
    EXPECT_EQ("render", s_log[THREADS * POSTS + 2]);
    EXPECT_EQ("render check", s_log[THREADS * POSTS + 3]);
}

TEST_F(EventTest, ElapsedIsClampedToZeroAndTenMinutes) {
    // A background context, woken by a post at each clock reading (also one behind its
    // last turn, as another worker's clock may be).
    EventContext * context = Create(0, StartRecording);
    Pass();
    // The clock moves by delta and the tick must show the clamped result. Stepping back 10 ms
    // gives 0 instead of wrapping to a huge unsigned value; 15 minutes is 900000 ms and is cut to
    // 600000; exactly 600000 passes unchanged.
    struct { int delta; const char * tick; } cases[] = {
        { 40, "tick 40" }, { 0, "tick 0" }, { -10, "tick 0" }, { 15 * 60000, "tick 600000" }, { 600000, "tick 600000" },
    };
    for (auto & c : cases) {
        s_log.clear();
        s_platform.nowMs += c.delta;
        // Without a post the background context would have nothing due, and the pass would log no
        // tick, least of all for a delta of zero or less.
        ASSERT_TRUE(EventPost(context, 1, 1, nullptr, 0));
        Pass();
        ASSERT_FALSE(s_log.empty()) << c.delta;
        EXPECT_EQ(c.tick, s_log.front()) << c.delta;
    }
}

TEST_F(EventTest, ASecondWorkerMeetingThePinnedContextWaitsOneMs) {
    Create(EVENT_CONTEXT_FLAG_INTERACTIVE, StartRecording);
    Pass(1);
    s_log.clear();
    s_platform.nowMs += 10;
    // Worker 2 gets a wait of 1 ms and runs no turn. Its attempt must not use up the elapsed time
    // either: worker 1 afterwards still sees the full 10 ms.
    EXPECT_EQ(1u, Pass(2));
    EXPECT_TRUE(s_log.empty());
    Pass(1);
    EXPECT_EQ("tick 10", s_log.front());
}

TEST_F(EventTest, PostsAfterEventSixAreRefusedAndTheContextEnds) {
    EventContext * context = Create(0, StartRecording);
    Pass();
    ASSERT_TRUE(EventPost(context, 1, 2, nullptr, 0));
    {
        // EventContextQuit takes no argument and ends the active context, so the context is made
        // active for this block. The quit is queued behind the post made before it, which is why
        // "net 2 1" still comes out ahead of "quit".
        CUseContext use(context);
        EventContextQuit();
    }
    EXPECT_FALSE(EventPost(context, 1, 3, nullptr, 0));
    s_log.clear();
    Pass();
    EXPECT_EQ((std::vector<std::string>{ "tick 0", "net 2 1", "quit" }), s_log);   // no render after 6
    EXPECT_EQ(0u, EventContextCount());
    EXPECT_EQ(1, s_platform.quits);
    EXPECT_EQ(1, s_platform.idleRemoves);
}

//============================================================================
// Dispatch
//============================================================================

namespace {

// Zero matches no handler's letter, so it means that nobody stops the dispatch.
int s_stopAt;          // the handler that sets the stop flag: 'A', 'B' ...
bool s_reentered;
const unsigned ID = 10;

// Logs before setting the flag, so the handler that stops the dispatch still appears in the order.
// The flag's pointer is tested because the header may come without one.
void Handler (char name, const EventHandlerHdr & hdr) {
    Log(std::string(1, name));
    if (s_stopAt == name && hdr.stop)
        *hdr.stop = 1;
}
void A (const EventHandlerHdr & hdr, const void *) { Handler('A', hdr); }
void C (const EventHandlerHdr & hdr, const void *) { Handler('C', hdr); }
void D (const EventHandlerHdr & hdr, const void *) { Handler('D', hdr); }
// Raises the same event once from inside its own dispatch. The flag is set before the nested
// raise; set afterwards, the nested call of B would raise again without end.
void B (const EventHandlerHdr & hdr, const void *) {
    Handler('B', hdr);
    if (!s_reentered) {
        s_reentered = true;
        EventContextRaise(EventContextGetActive(), ID, 0, nullptr, false, true);
    }
}
// Removes the entry being walked at that moment; the walk must still go on to the handler after
// it.
void RemovesItself (const EventHandlerHdr & hdr, const void *) {
    Handler('R', hdr);
    EventUnregisterHandler(ID, RemovesItself);
}
void RemovesNext (const EventHandlerHdr & hdr, const void *) {
    Handler('X', hdr);
    EventUnregisterHandler(ID, C);
}
void AddsAfter (const EventHandlerHdr & hdr, const void *) {
    static bool s_added;
    Handler('+', hdr);
    // The flag keeps the second walk from adding D and A again, so that walk shows the list as the
    // first one left it.
    if (!s_added) {
        s_added = true;
        EventRegisterHandler(ID, D, 0);    // lands behind this walk's cursor: called now
        EventRegisterHandler(ID, A, 1);    // lands ahead of it: not called in this walk
    }
}

} // namespace

TEST_F(EventTest, HandlersRunByPriorityThenRegistrationAndStopHidesTheRest) {
    EventContext * context = Create(0);
    CUseContext use(context);
    // Higher priority runs first and equal priorities keep their order of registration: B (1), A
    // and C (0), D (-1). A stop at C gives "BAC": the handlers already called and C itself, but
    // not D.
    struct Case {
        int           stopAt;
        std::string   expected;
    } cases[] = { { 0, "BACD" }, { 'B', "B" }, { 'C', "BAC" } };
    EventRegisterHandler(ID, A, 0);
    EventRegisterHandler(ID, C, 0);
    EventRegisterHandler(ID, B, 1);
    EventRegisterHandler(ID, D, -1);
    for (const Case & c : cases) {
        s_log.clear();
        s_stopAt = c.stopAt;
        s_reentered = true;            // B does not re-enter here
        EventContextRaise(context, ID, 0, nullptr, false, true);
        std::string order;
        for (const std::string & entry : s_log)
            order += entry;
        EXPECT_EQ(c.expected, order) << (char)c.stopAt;
    }
    s_stopAt = 0;
}

TEST_F(EventTest, ReentrantDispatchStopsAtTheOuterCursor) {
    EventContext * context = Create(0);
    CUseContext use(context);
    EventRegisterHandler(ID, A, 0);
    EventRegisterHandler(ID, B, 0);
    EventRegisterHandler(ID, C, 0);
    s_stopAt = 0;
    s_reentered = false;
    EventContextRaise(context, ID, 0, nullptr, false, true);
    std::string order;
    for (const std::string & entry : s_log)
        order += entry;
    // The outer walk calls A and B; B raises again, and the nested walk calls A and B but ends
    // where the outer one stands. The outer walk then goes on to C, which therefore runs once and
    // not twice.
    EXPECT_EQ("ABABC", order);
}

TEST_F(EventTest, HandlersRemovedAndAddedWhileWalking) {
    EventContext * context = Create(0);
    CUseContext use(context);
    s_stopAt = 0;
    s_reentered = true;
    EventRegisterHandler(ID, RemovesItself, 1);
    EventRegisterHandler(ID, B, 1);
    EventRegisterHandler(ID, AddsAfter, 0);
    EventRegisterHandler(ID, RemovesNext, 0);
    EventRegisterHandler(ID, C, 0);
    auto order = [context] {
        s_log.clear();
        EventContextRaise(context, ID, 0, nullptr, false, true);
        std::string text;
        for (const std::string & entry : s_log)
            text += entry;
        return text;
    };
    // The walk starts with R, B, +, X, C. R drops out, + puts D at the end and A after B, and X
    // removes C before it is reached. The second walk meets B, A, +, X, D, and X then asks to
    // remove a handler that is already gone.
    EXPECT_EQ("RB+XD", order());       // C removed before its call; D added behind the cursor
    EXPECT_EQ("BA+XD", order());
}

//============================================================================
// Pacing, through the test's counter
//============================================================================

TEST_F(EventTest, PacingYieldsAbove250MicrosecondsAndSpinsBelow) {
    EventSetFrameRate(60);                             // a period of 16666 microseconds
    Create(EVENT_CONTEXT_FLAG_INTERACTIVE, StartRecording);
    s_platform.counter = 1000000;
    Pass();                                            // start; the turn start is now 1000000
    ASSERT_EQ(std::vector<std::string>{ "start" }, s_log);

    struct Case {
        uint64_t    sinceStartUs;
        bool        turns;
        unsigned    sleep;          // what the pass sleeps
    } cases[] = {
        { 16666 - 300, false, 0 },   // 300 left: yield
        { 16666 - 200, true,  1 },   // 200 left: spin, turn, then whole ms remain: sleep 1
    };
    // Stays fixed for both cases: the first pass yields without a turn, so the second is still
    // measured from the same turn start.
    uint64_t turnStart = 1000000;
    for (const Case & c : cases) {
        s_log.clear();
        s_platform.sleeps.clear();
        s_platform.counter = turnStart + c.sinceStartUs;
        // The counter has to advance during the pass itself, as nothing else moves it while the
        // pass spins: 200 microseconds left are covered by four steps of 50.
        s_platform.counterStep = 50;
        s_platform.nowMs += 16;
        EXPECT_EQ(0u, Pass());                         // an interactive pass never returns a wait
        EXPECT_EQ(c.turns, !s_log.empty()) << c.sinceStartUs;
        if (c.turns) {
            // The spin read the counter until the period had passed.
            EXPECT_GE(s_platform.counter, turnStart + 16666);
        }
        // A yield is recorded as a sleep of 0, so both cases leave exactly one entry.
        ASSERT_EQ(1u, s_platform.sleeps.size());
        EXPECT_EQ(c.sleep, s_platform.sleeps[0]) << c.sinceStartUs;
    }
}

TEST_F(EventTest, UnpacedInteractiveContextRunsEveryPass) {
    Create(EVENT_CONTEXT_FLAG_INTERACTIVE, StartRecording);
    Pass();
    for (int i = 0; i < 3; ++i) {
        s_log.clear();
        s_platform.nowMs += 1;
        EXPECT_EQ(0u, Pass());
        EXPECT_EQ("tick 1", s_log.front());
    }
    // With no frame rate set there is no period to wait for, so the counter is never read.
    EXPECT_EQ(0u, s_platform.counterReads);
}

//============================================================================
// Background contexts
//============================================================================

namespace {
// Runs beside RecordNet, not in place of it, and calls it as well, so a net event is logged twice
// once this is registered.
void SetTimerIn50Ms (const EventHandlerHdr & hdr, const void * data) {
    RecordNet(hdr, data);
    EventTimerSet(0.05f, RecordTimer, 50);
}
} // namespace

TEST_F(EventTest, BackgroundContextsSleepUntilPostsAndTimersWakeThem) {
    EventContext * context = Create(0, StartRecording);
    s_wakes = 0;                                       // counted from here
    // A worker that served a background context waits at most 16 ms.
    EXPECT_EQ(16u, Pass());
    EXPECT_EQ(std::vector<std::string>{ "start" }, s_log);
    s_log.clear();
    s_platform.nowMs += 16;
    // The longest sleep is ten minutes counted from the last turn, and 16 ms of it have passed.
    EXPECT_EQ(600000u - 16, Pass());                   // nothing due: the longest sleep
    EXPECT_TRUE(s_log.empty());

    // A post makes it due at once and wakes the workers, which may sleep that long.
    {
        CUseContext use(context);
        EventRegisterHandler(EVENT_NET, SetTimerIn50Ms, 1);
    }
    ASSERT_TRUE(EventPost(context, 3, 4, "x", 1));
    EXPECT_EQ(1, s_wakes.load());
    EXPECT_LE(Pass(), 16u);
    EXPECT_EQ((std::vector<std::string>{ "tick 16", "net 4 3 x", "net 4 3 x", "render" }), s_log);

    // Its timer decides the next due time: 50 ms of game time later.
    s_log.clear();
    // One millisecond short of the timer: the pass runs no turn and returns the 1 ms that remains.
    s_platform.nowMs += 49;
    EXPECT_EQ(1u, Pass());
    EXPECT_TRUE(s_log.empty());
    s_platform.nowMs += 1;
    Pass();
    EXPECT_EQ((std::vector<std::string>{ "tick 50", "timer 50", "render" }), s_log);

    // A timer set from outside its turn moves it earlier than its longest sleep.
    s_log.clear();
    {
        CUseContext use(context);
        EventTimerSet(0.02f, RecordTimer, 20);
    }
    // The second wake since the count was reset: one for the post, one for this timer. The 50 ms
    // timer, set inside a turn, added none.
    EXPECT_EQ(2, s_wakes.load());
    s_platform.nowMs += 20;
    Pass();
    EXPECT_EQ((std::vector<std::string>{ "tick 20", "timer 20", "render" }), s_log);
}

TEST_F(EventTest, ANewBackgroundContextWakesTheSleepingWorkers) {
    Create(0, StartRecording);
    Pass();
    s_platform.nowMs += 16;
    EXPECT_EQ(600000u - 16, Pass());                   // the workers may sleep that long
    s_log.clear();
    // Read before the second context is created, because creating the first one may already have
    // counted.
    int wakes = s_wakes;
    Create(0, StartRecording);
    EXPECT_EQ(wakes + 1, s_wakes.load());
    Pass();
    EXPECT_EQ(std::vector<std::string>{ "start" }, s_log);
}

TEST_F(EventTest, APostFromAHandlerIsDispatchedInTheNextTurn) {
    EventContext * context = Create(0, StartRecording);
    Pass();
    {
        CUseContext use(context);
        EventRegisterHandler(EVENT_RENDER, [] (const EventHandlerHdr &, const void *) {
            // Posts just once; a post from every render would keep the context due and put a net
            // event in each later turn.
            static bool once;
            if (!once) {
                once = true;
                EventPost(EventContextGetActive(), 9, 9, nullptr, 0);
            }
        }, 0);
    }
    ASSERT_TRUE(EventPost(context, 1, 1, nullptr, 0));
    Pass();
    s_log.clear();
    s_platform.nowMs += 1;
    EXPECT_LE(Pass(), 16u);
    EXPECT_EQ((std::vector<std::string>{ "tick 1", "net 9 9", "render" }), s_log);
}

// A handler takes the net events queued so far at once; the first event of another id
// stops it and keeps its place, before the net event queued after it.
TEST_F(EventTest, RaiseQueuedTakesItsEventsUpToTheFirstOfAnotherId) {
    EXPECT_EQ(0u, EventContextRaiseQueued(EVENT_NET)) << "no context";
    EventContext * context = Create(0, StartRecording);
    Pass();
    {
        CUseContext use(context);
        EventRegisterHandler(EVENT_TICK, [] (const EventHandlerHdr &, const void *) {
            static bool once;
            // The tick queued below runs this handler a second time, nested in the same turn; the
            // flag makes that call return instead of posting again.
            if (once)
                return;
            once = true;
            EventContext * self = EventContextGetActive();
            EventPost(self, 1, 1, nullptr, 0);
            EventPost(self, 2, 2, nullptr, 0);
            const uint32_t tick = 7;
            // EventPost makes net events, so the event of another id goes straight into the queue.
            // Its value 7 tells it from the turn's own "tick 1".
            self->queue.Post(EVENT_TICK, sizeof(tick), &tick);
            EventPost(self, 3, 3, nullptr, 0);
            // Three are raised: 9, queued before the turn, then 1 and 2. The queued tick ends the
            // run, and the turn's normal dispatch later delivers "tick 7" and "net 3 3" in that
            // order.
            Log("raised " + std::to_string(EventContextRaiseQueued(EVENT_NET)));
        }, 0);
    }
    s_log.clear();
    s_platform.nowMs += 1;
    ASSERT_TRUE(EventPost(context, 9, 9, nullptr, 0));
    Pass();
    EXPECT_EQ((std::vector<std::string>{ "tick 1", "net 9 9", "net 1 1", "net 2 2", "raised 3", "tick 7", "net 3 3",
        "render" }), s_log);
}

namespace {
// Atomic because the worker thread counts while the test thread polls.
std::atomic<int> s_netSeen;
void CountNet (const EventHandlerHdr &, const void *) {
    ++s_netSeen;
}
void StartCounting (const EventHandlerHdr &, const void *) {
    EventRegisterHandler(EVENT_NET, CountNet, 0);
}
} // namespace

// Each post is made while the turn that dispatched the one before is still running, on
// a scheduler worker of its own; on a clock that stands still, a post whose wake-up got
// lost would never be dispatched.
TEST_F(EventTest, APostWhileItsTurnRunsIsNeverLost) {
    const int POSTS = 10000;
    const DWORD BOUND_MS = 5000;
    s_netSeen = 0;
    EventContext * context = Create(0, StartCounting);
    Pass();
    std::atomic<bool> stop(false);
    std::thread worker([&stop] {
        while (!stop)
            EventSchedulerIdleProc(s_platform.nowMs, 1);
    });
    int lost = -1;
    for (int i = 0; i < POSTS && lost < 0; ++i) {
        ASSERT_TRUE(EventPost(context, 1, 1, nullptr, 0));
        DWORD start = GetTickCount();
        // Waits for the handler and not for the end of the turn, so the next post falls in the
        // short time when the turn is finishing and the context is about to sleep.
        while (s_netSeen <= i) {
            // The unsigned difference stays right when the tick count wraps. After 5000 ms the
            // post's index is kept in lost, which also ends the outer loop.
            if (GetTickCount() - start > BOUND_MS) {
                lost = i;
                break;
            }
            std::this_thread::yield();
        }
    }
    stop = true;
    worker.join();
    EXPECT_EQ(-1, lost);
}

//============================================================================
// Quitting
//============================================================================

TEST_F(EventTest, QuitWithoutContextsReleasesTheMainThreadAtOnce) {
    EventQuit();
    EXPECT_EQ(1, s_platform.quits);
}

TEST_F(EventTest, QuitEndsEveryContextAndTheLastEndCallsExeQuit) {
    Create(EVENT_CONTEXT_FLAG_INTERACTIVE, StartRecording);
    Create(0, StartRecording);
    Pass();
    Pass();
    EXPECT_EQ(2u, EventContextCount());
    s_log.clear();
    EventQuit();
    // EventQuit merely asks the contexts to end; they do so in their next turn, so the main thread
    // is not released yet.
    EXPECT_EQ(0, s_platform.quits);
    s_platform.nowMs += 1;
    Pass();
    // Unlike EventContextQuit, which lets the turn's tick come first, EventQuit leaves no tick in
    // the log.
    EXPECT_EQ((std::vector<std::string>{ "quit", "quit" }), s_log);
    EXPECT_EQ(0u, EventContextCount());
    EXPECT_EQ(1, s_platform.quits);
    EXPECT_EQ(1, s_platform.idleRemoves);
}

TEST_F(EventTest, TheEndOfTheInteractiveContextEndsTheOthers) {
    EventContext * interactive = Create(EVENT_CONTEXT_FLAG_INTERACTIVE, StartRecording);
    Create(0, StartRecording);
    Pass();
    Pass();
    s_log.clear();
    {
        CUseContext use(interactive);
        EventContextQuit();
    }
    s_platform.nowMs += 1;
    Pass();
    Pass();
    // The interactive context quits from its own queue, after its tick. The background one is
    // ended by that and logs just "quit", and the main thread is released once, after both are
    // gone.
    EXPECT_EQ((std::vector<std::string>{ "tick 1", "quit", "quit" }), s_log);
    EXPECT_EQ(1, s_platform.quits);
}

TEST_F(EventTest, QuitInAPlaybackContextDoesNothing) {
    EventContext * playback = Create(EVENT_CONTEXT_FLAG_INTERACTIVE | EVENT_CONTEXT_FLAG_PLAYBACK);
    {
        CUseContext use(playback);
        EventQuit();
        EXPECT_EQ(1, EventContextIsPlayback());
        // A post with key 0 comes from the recording: reported as queued, not queued.
        EXPECT_TRUE(EventPost(playback, 0, 1, nullptr, 0));
        EXPECT_TRUE(playback->queue.IsEmpty());
    }
    // The question is about the active context; outside the block there is none, and the answer is
    // 0.
    EXPECT_EQ(0, EventContextIsPlayback());
    EXPECT_EQ(nullptr, EventContextGetActive());
    s_platform.nowMs += 1;
    Pass();
    EXPECT_EQ(1u, EventContextCount());        // not asked to end
}
