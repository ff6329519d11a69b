/*
 * Checks when timers fire, how a new due time or a procedure's own result reschedules them, and
 * how destroying or stopping ends them. Each test hands a timer a local object as its param; the
 * procedure, called on the timer thread, writes to that object and signals its event, which the
 * test awaits with a 20 second bound. The object must outlive the timer, so tests destroy the
 * timer before it leaves scope. The clock skew is shared by all tests, so those that change it end
 * by setting it to 0.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <vector>
#include "base/os/win32/exe/exe_local.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/exe/exetimer.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/prop.h"

namespace {

// Records the order in which timers fire; each proc's param is a Probe.
struct Recorder {
    CCritSect        lock;
    std::vector<int> order;
    // Set once, when the order reaches the expected length; the test reads the order after that,
    // without the lock.
    HANDLE           done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    size_t           expected = 0;
    ~Recorder () { CloseHandle(done); }
};

struct Probe {
    // May be null: the call is then only counted and signalled.
    Recorder *    recorder;
    int           id;
    unsigned      result;            // what the procedure returns
    ExeTimer *    timer = nullptr;
    std::atomic<int> calls{ 0 };
    // Auto-reset, so each successful wait uses up one signal; calls made before anyone waits merge
    // into one.
    HANDLE        called = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    PropContext * seenContext = nullptr;
    ~Probe () { CloseHandle(called); }
};

unsigned RecordProc (void * param) {
    Probe * probe = (Probe *)param;
    probe->seenContext = PropContextGet();
    if (Recorder * r = probe->recorder) {
        r->lock.Enter();
        r->order.push_back(probe->id);
        if (r->order.size() == r->expected)
            SetEvent(r->done);
        r->lock.Leave();
    }
    ++probe->calls;
    SetEvent(probe->called);
    return probe->result;
}

// Puts the timer module's clock `before` ms ahead of a boundary.
void SetClockBefore (unsigned boundary, unsigned before) {
    ExeTimerSetClockSkew(0);
    // Unsigned arithmetic wraps on purpose: for boundary 0, 40 ms before and a time of 1000, the
    // skew is 4294966256, which puts the clock at 0xFFFFFFD8, 40 short of the wrap.
    ExeTimerSetClockSkew(boundary - before - ExeTimeGetMs());
}

// A throw-away timer that fires at once: its call proves the timer thread made a pass.
void WaitForTimerPass () {
    Probe probe{ nullptr, 0, EXE_TIMER_STOPPED };
    ExeTimerCreate(&probe.timer, RecordProc, 0, &probe, nullptr);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(probe.called, 20000));
    ExeTimerDestroy(probe.timer, EXE_TIMER_DESTROY_WAIT);
}

} // namespace

TEST(ExeTimer, FiresInDueOrderAcrossTheCounterWrap) {
    // Both boundaries: the signed one at 0x80000000 and the unsigned wrap through 0.
    for (unsigned boundary : { 0x80000000u, 0u }) {
        SetClockBefore(boundary, 40);
        Recorder recorder;
        // Set before any timer exists, because the procedure signals only when the length equals
        // this number exactly.
        recorder.expected = 4;
        Probe probes[] = {
            { &recorder, 3, EXE_TIMER_STOPPED },
            { &recorder, 1, EXE_TIMER_STOPPED },
            { &recorder, 4, EXE_TIMER_STOPPED },
            { &recorder, 2, EXE_TIMER_STOPPED },
        };
        // With the clock 40 ms short of the boundary, 10 falls 30 ms before it, and 60, 120 and
        // 200 fall 20, 80 and 160 ms after. The ids follow the delays, not the order of creation,
        // so a plain comparison of due times would give another order at the wrap.
        const unsigned delays[] = { 120, 10, 200, 60 };   // 10 before the boundary, the rest after
        for (unsigned i = 0; i < ARRAYSIZE(probes); ++i)
            ExeTimerCreate(&probes[i].timer, RecordProc, delays[i], &probes[i], nullptr);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(recorder.done, 20000)) << "boundary " << boundary;
        EXPECT_EQ((std::vector<int>{ 1, 2, 3, 4 }), recorder.order) << "boundary " << boundary;
        for (Probe & probe : probes)
            ExeTimerDestroy(probe.timer, EXE_TIMER_DESTROY_WAIT);
    }
    ExeTimerSetClockSkew(0);
}

TEST(ExeTimer, RunsWithItsPropertyContextAndAgainAfterItsResult) {
    PropContext * context = PropContextCreate(PROP_CONTEXT_BARE);
    Probe probe{ nullptr, 0, 1 };   // again after 1 ms
    ExeTimerCreate(&probe.timer, RecordProc, 0, &probe, context);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(probe.called, 20000));
    // The waiting destroy comes first because the procedure writes seenContext on every call and
    // runs under the context that is destroyed below.
    ExeTimerDestroy(probe.timer, EXE_TIMER_DESTROY_WAIT);
    EXPECT_EQ(context, probe.seenContext);
    PropContextDestroy(context);
}

TEST(ExeTimer, SetMovesTheDueTime) {
    // A stopped timer runs once set; a far one runs at once when set to 0.
    Probe stopped{ nullptr, 0, EXE_TIMER_STOPPED };
    ExeTimerCreate(&stopped.timer, RecordProc, EXE_TIMER_STOPPED, &stopped, nullptr);
    Probe later{ nullptr, 0, EXE_TIMER_STOPPED };
    ExeTimerCreate(&later.timer, RecordProc, 3600000, &later, nullptr);
    ExeTimerSet(stopped.timer, 0, 0);
    ExeTimerSet(later.timer, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(stopped.called, 20000));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(later.called, 20000));

    // "Earlier only": a later time and a stop are both ignored.
    Probe soon{ nullptr, 0, EXE_TIMER_STOPPED };
    ExeTimerCreate(&soon.timer, RecordProc, 50, &soon, nullptr);
    ExeTimerSet(soon.timer, 3600000, EXE_TIMER_SET_EARLIER);
    ExeTimerSet(soon.timer, EXE_TIMER_STOPPED, EXE_TIMER_SET_EARLIER);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(soon.called, 20000));

    // A plain stop holds it, even once its time has long passed.
    ExeTimerSet(soon.timer, 1000, 0);
    ExeTimerSet(soon.timer, EXE_TIMER_STOPPED, 0);
    // Moves the clock well past the 1000 ms set above. The throw-away timer is created after the
    // jump, so a timer still due at 1000 would come before it and raise the count to 2.
    ExeTimerSetClockSkew(100000);
    WaitForTimerPass();
    ExeTimerSetClockSkew(0);
    EXPECT_EQ(1, soon.calls.load());

    for (Probe * probe : { &stopped, &later, &soon })
        ExeTimerDestroy(probe->timer, EXE_TIMER_DESTROY_WAIT);
}

namespace {
struct SelfSet {
    ExeTimer *    timer = nullptr;
    std::atomic<int> calls{ 0 };
    HANDLE        second = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~SelfSet () { CloseHandle(second); }
};

unsigned SelfSetProc (void * param) {
    SelfSet * self = (SelfSet *)param;
    // The first call asks for 5 ms through ExeTimerSet and for an hour through its result. If the
    // result replaced the set time, the second call would miss the test's 20 second bound.
    if (++self->calls == 1) {
        ExeTimerSet(self->timer, 5, 0);
        return 3600000;            // the earlier of the two wins
    }
    SetEvent(self->second);
    return EXE_TIMER_STOPPED;
}
} // namespace

TEST(ExeTimer, ProcedureSettingAnEarlierTimeIsCalledThen) {
    SelfSet self;
    ExeTimerCreate(&self.timer, SelfSetProc, 0, &self, nullptr);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(self.second, 20000));
    ExeTimerDestroy(self.timer, EXE_TIMER_DESTROY_WAIT);
}

namespace {
struct Blocking {
    ExeTimer *    timer = nullptr;
    std::atomic<int> calls{ 0 };
    HANDLE        entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE        release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Blocking () { CloseHandle(entered); CloseHandle(release); }
};

unsigned BlockingProc (void * param) {
    Blocking * b = (Blocking *)param;
    ++b->calls;
    SetEvent(b->entered);
    WaitForSingleObject(b->release, 20000);
    return 0;   // would run again at once
}
} // namespace

TEST(ExeTimer, DestroyedWhileRunningIsNeverCalledAgain) {
    Blocking b;
    ExeTimerCreate(&b.timer, BlockingProc, 0, &b, nullptr);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(b.entered, 20000));
    // Without the wait flag, since the procedure is blocked until the release event is set on the
    // next line.
    ExeTimerDestroy(b.timer, 0);
    SetEvent(b.release);
    // A pass also shows that the timer thread has left BlockingProc, so b can go out of scope.
    WaitForTimerPass();
    WaitForTimerPass();
    EXPECT_EQ(1, b.calls.load());
}

TEST(ExeTimer, NegativeResultMeansTwoMinutes) {
    Probe probe{ nullptr, 0, (unsigned)-5 };
    ExeTimerCreate(&probe.timer, RecordProc, 0, &probe, nullptr);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(probe.called, 20000));
    WaitForTimerPass();     // its next due time is set
    // Not yet due a little before two minutes...
    ExeTimerSetClockSkew(119000);
    WaitForTimerPass();
    EXPECT_EQ(1, probe.calls.load());
    // ...and called again after them.
    ExeTimerSetClockSkew(121000);
    WaitForTimerPass();
    // The first wait took the first call's signal, so this one succeeds only after a second call.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(probe.called, 20000));
    ExeTimerDestroy(probe.timer, EXE_TIMER_DESTROY_WAIT);
    ExeTimerSetClockSkew(0);
}

namespace {
void DestroyWaitingWhereWaitIsForbidden () {
    Probe probe{ nullptr, 0, EXE_TIMER_STOPPED };
    ExeTimerCreate(&probe.timer, RecordProc, EXE_TIMER_STOPPED, &probe, nullptr);
    ExeSetCanWait(false);
    ExeTimerDestroy(probe.timer, EXE_TIMER_DESTROY_WAIT);
}

void StopWithATimerLeft () {
    static Probe probe{ nullptr, 0, EXE_TIMER_STOPPED };
    // An hour's delay keeps the timer pending when the stop comes.
    ExeTimerCreate(&probe.timer, RecordProc, 3600000, &probe, nullptr);
    ExeTimerStop(INFINITE);
}
} // namespace

// EXPECT_EXIT runs the function in a child process, so the changed wait permission and the
// leftover timer do not reach the other tests.
TEST(ExeTimerDeathTest, WaitingDestroyOnAThreadThatMustNotWait) {
    EXPECT_EXIT(DestroyWaitingWhereWaitIsForbidden(), ::testing::ExitedWithCode(1), "AssertCanWait");
}

TEST(ExeTimerDeathTest, TimerLeftAtExit) {
    EXPECT_EXIT(StopWithATimerLeft(), ::testing::ExitedWithCode(1), "s_timerProcs");
}
