/*
 * Runs the event scheduler on a platform that the test controls. SetUp installs a table of
 * callbacks that read, step and count in the shared s_platform and s_wakes; the test then moves
 * the clock there and calls Pass for each scheduler pass it wants. TearDown quits, passes until no
 * context is left, and only then resets the scheduler and takes the table away.
 */
#include "evttest.h"

namespace evttest {

Platform s_platform;
std::atomic<int> s_wakes;
std::vector<std::string> s_log;

void Log (const std::string & entry) {
    s_log.push_back(entry);
}

static void IdleAdd (unsigned (*) (unsigned, unsigned)) {
    ++s_platform.idleAdds;
}

static void IdleRemove (unsigned (*) (unsigned, unsigned)) {
    ++s_platform.idleRemoves;
}

static void Quit () {
    ++s_platform.quits;
}

static unsigned NowMs () {
    return s_platform.nowMs;
}

// Returns the value from before the step: from 0 with a step of 5, reads give 0, 5, 10, so code
// that spins on the counter gets ahead by itself.
static uint64_t Counter () {
    ++s_platform.counterReads;
    uint64_t value = s_platform.counter;
    s_platform.counter += s_platform.counterStep;
    return value;
}

static uint64_t CounterToUs (uint64_t ticks) {
    return ticks;
}

static void Sleep (unsigned ms) {
    s_platform.sleeps.push_back(ms);
}

static void Wake () {
    ++s_wakes;
}

static const EventPlatform s_fake = { IdleAdd, IdleRemove, Quit, NowMs, Counter, CounterToUs, Sleep, Wake };

void EventTest::SetUp () {
    s_platform = Platform();
    s_wakes = 0;
    s_log.clear();
    EventSetPlatform(&s_fake);
    EventSetFrameRate(0);
}

void EventTest::TearDown () {
    PropContextSet(nullptr);
    EventHooksSet(nullptr);
    // Every context ends within a few passes of the quit.
    EventQuit();
    // Both clocks advance by the same second, 1000 ms and 1000000 microseconds.
    for (int i = 0; i < 10 && EventContextCount(); ++i) {
        s_platform.nowMs += 1000;
        s_platform.counter += 1000000;
        EventSchedulerIdleProc(s_platform.nowMs, 1);
    }
    EXPECT_EQ(0u, EventContextCount());
    EventSchedulerReset();
    EventSetPlatform(nullptr);
    EventSetFrameRate(0);
}

unsigned EventTest::Pass (unsigned worker) {
    return EventSchedulerIdleProc(s_platform.nowMs, worker);
}

EventContext * EventTest::Create (unsigned flags, EventHandler start) {
    EventContextCreateParams params = {};
    params.flags        = flags;
    params.startHandler = start;
    return EventContextInit(params);
}

} // namespace evttest
