// Timers on the one shared thread "ExeTimer": a heap of due times compared by signed
// difference, so that the order survives the millisecond counter's wrap.
#include <windows.h>
#include <atomic>
#include "base/os/win32/exe/exetimer.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/exe/exe_local.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/err.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"

// Runs timer procedures one after another on a single thread that sleeps until the earliest due
// time or until its event is set. Callers change the heap and the delete list under one lock and
// signal the event when the thread may have to act sooner. The lock is released while a procedure
// runs, so procedures can create, set and destroy timers. Destroying only queues a timer; the
// thread, or the final stop, unlinks and frees it.
const unsigned EXE_TIMER_NEGATIVE_DELAY = 120000;   // what a negative delay becomes

struct ExeTimer : TPriority {                       // priority: the due time
    ExeTimerProc    proc;
    void *          param;
    PropContext *   context;
    TLink<ExeTimer> deleteLink;
    bool            loggedNegative;
};

static CCritSect s_timerLock;
static TPriQueue<ExeTimer> s_timerProcs;
static TList<ExeTimer> s_deleteList;
// Written under the timer lock, read without it by ExeTimerDestroy's wait: clearing
// it releases everything the procedure did to the thread that waited for it.
static std::atomic<ExeTimerProc> s_runningProc;
static HANDLE s_timerThread;
static HANDLE s_wakeEvent;
static std::atomic<bool> s_run;
static std::atomic<unsigned> s_clockSkew;

static const bool s_listsReady = (s_timerProcs.SetLinkOffset(), s_deleteList.SetLinkOffset(&ExeTimer::deleteLink), true);

void ExeTimerSetClockSkew (unsigned skewMs) {
    s_clockSkew.store(skewMs, std::memory_order_relaxed);
}

static unsigned TimerNow () {
    return ExeTimeGetMs() + s_clockSkew.load(std::memory_order_relaxed);
}

// Right across the wrap while the two times are less than 2^31 ms apart: a = 5 and b = 0xFFFFFFFB
// give 10.
static int TimeDiff (unsigned a, unsigned b) {
    return (int)(a - b);
}

static unsigned DueTime (const ExeTimer * timer) {
    return (unsigned)timer->Priority();
}

// Under the timer lock.
static void Dequeue (ExeTimer * timer) {
    if (timer->IsLinked())
        s_timerProcs.Remove(timer->Index());
}

static void Enqueue (ExeTimer * timer, unsigned due) {
    timer->SetPriority((int32_t)due);
    s_timerProcs.Add(timer);
}

// Accepts 0 to 0x7FFFFFFF and the stop value, which is tested first because it too is negative as
// an int. A delay of -5 arrives as 0xFFFFFFFB and becomes 120000.
static unsigned CheckDelay (ExeTimer * timer, unsigned delay) {
    if (delay == EXE_TIMER_STOPPED || (int)delay >= 0)
        return delay;
    if (!timer->loggedNegative) {
        timer->loggedNegative = true;
        LogMsg(2, "ExeTimer: negative sleep from %p", (void *)timer->proc);
    }
    return EXE_TIMER_NEGATIVE_DELAY;
}

static void FreeDeleted () {
    while (ExeTimer * timer = s_deleteList.Head()) {
        s_deleteList.Unlink(timer);
        // A destroyed timer may still be scheduled, so it has to leave the heap before its memory
        // goes.
        Dequeue(timer);
        delete timer;
    }
}

static unsigned TimerThreadProc (ExeThread *) {
    do {
        s_timerLock.Enter();
        unsigned now  = TimerNow();
        unsigned wait = INFINITE;
        for (;;) {
            // Done before each look at the heap, so a timer queued for deletion is not picked
            // again, even if the code below has just rescheduled it.
            FreeDeleted();
            ExeTimer * timer = s_timerProcs.Head();
            if (!timer)
                break;
            int until = TimeDiff(DueTime(timer), now);
            if (until > 0) {
                wait = (unsigned)until;
                break;
            }

            // Taken out before the call, so that a linked timer afterwards means it was set again
            // while the procedure ran.
            s_timerProcs.Remove(timer->Index());
            // Set before the lock is left: ExeTimerDestroy, which queues under the same lock, then
            // either sees this procedure running or has queued the timer before it could be
            // picked.
            s_runningProc.store(timer->proc, std::memory_order_relaxed);
            s_timerLock.Leave();
            PropContextSet(timer->context);
            unsigned delay = timer->proc(timer->param);
            PropContextSet(nullptr);
            s_timerLock.Enter();
            s_runningProc.store(nullptr, std::memory_order_release);
            // Read again because the procedure took time; the delay counts from its return. One
            // that takes 20 ms and answers 100 starts about every 120 ms.
            now = TimerNow();

            delay = CheckDelay(timer, delay);
            // A time set during the call stays in force, since this skips the heap without
            // dequeuing.
            if (delay == EXE_TIMER_STOPPED)
                continue;
            // With now at 1000 and an answer of 50, due is 1050: a time of 1200 set meanwhile
            // moves to 1050, while 1020 stays.
            unsigned due = now + delay;
            if (timer->IsLinked()) {
                // The procedure rescheduled itself: keep the earlier time.
                if (TimeDiff(due, DueTime(timer)) < 0) {
                    Dequeue(timer);
                    Enqueue(timer, due);
                }
            }
            else {
                Enqueue(timer, due);
            }
        }
        s_timerLock.Leave();
        // The event resets itself but stays signalled until a wait takes it, so a change made
        // after the lock was left ends this wait at once.
        WaitForSingleObject(s_wakeEvent, wait);
    } while (s_run.load(std::memory_order_acquire));
    return 0;
}

void ExeTimerCreate (ExeTimer ** timerOut, ExeTimerProc proc, unsigned delayMs, void * param, PropContext * context) {
    ASSERT(timerOut);
    ASSERT(proc);
    ExeTimer * timer = new ExeTimer;
    timer->proc           = proc;
    timer->param          = param;
    timer->context        = context;
    timer->loggedNegative = false;
    *timerOut = timer;
    delayMs = CheckDelay(timer, delayMs);

    s_timerLock.Enter();
    if (!s_timerThread) {
        s_run.store(true, std::memory_order_relaxed);
        // The event must exist before the thread, which waits on it.
        s_wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!s_wakeEvent)
            ExeFatal("CreateEvent %u", (unsigned)GetLastError());
        s_timerThread = ExeThreadCreate(TimerThreadProc, nullptr, L"ExeTimer");
    }
    if (delayMs != EXE_TIMER_STOPPED)
        Enqueue(timer, TimerNow() + delayMs);
    // Only a new earliest time needs a wake-up; otherwise the thread's present wait already ends
    // soon enough.
    bool first = s_timerProcs.Head() == timer;
    s_timerLock.Leave();
    if (first)
        SetEvent(s_wakeEvent);
}

void ExeTimerSet (ExeTimer * timer, unsigned delayMs, unsigned flags) {
    ASSERT(timer);
    s_timerLock.Enter();
    // The thread is not woken for a stop: at the old time it finds nothing due and sleeps again.
    if (delayMs == EXE_TIMER_STOPPED) {
        if (!(flags & EXE_TIMER_SET_EARLIER))
            Dequeue(timer);
        s_timerLock.Leave();
        return;
    }
    delayMs = CheckDelay(timer, delayMs);
    unsigned due = TimerNow() + delayMs;
    // A stopped timer is not linked, so even the earlier-only flag schedules it. With that flag, a
    // timer due at 5000 keeps its time when asked for 5200.
    bool keep = timer->IsLinked() && (flags & EXE_TIMER_SET_EARLIER) && TimeDiff(DueTime(timer), due) < 0;
    if (!keep) {
        Dequeue(timer);
        Enqueue(timer, due);
    }
    bool first = s_timerProcs.Head() == timer;
    s_timerLock.Leave();
    if (first)
        SetEvent(s_wakeEvent);
}

void ExeTimerDestroy (ExeTimer * timer, unsigned flags) {
    ASSERT(timer);
    ASSERT(!timer->deleteLink.IsLinked());
    s_timerLock.Enter();
    s_deleteList.LinkTail(timer);
    // Copied under the lock, because the thread may free the timer as soon as the lock is left.
    ExeTimerProc proc = timer->proc;
    s_timerLock.Leave();
    SetEvent(s_wakeEvent);   // freed on the thread's next pass

    if (flags & EXE_TIMER_DESTROY_WAIT) {
        if (!ExeCanWait())
            ASSERTMSG("AssertCanWait");
        // A procedure must not destroy its own timer with this flag, as it would be waiting for
        // its own return.
        while (s_runningProc.load(std::memory_order_acquire) == proc)
            Sleep(1);
    }
}

void ExeTimerStop (unsigned timeoutMs) {
    s_run.store(false, std::memory_order_release);
    if (s_timerThread) {
        SetEvent(s_wakeEvent);
        WaitForSingleObject(s_timerThread, timeoutMs);
        CloseHandle(s_timerThread);
        s_timerThread = nullptr;
    }
    if (s_wakeEvent) {
        CloseHandle(s_wakeEvent);
        s_wakeEvent = nullptr;
    }

    s_timerLock.Enter();
    // Frees timers that were queued after the thread's last pass.
    FreeDeleted();
    // Finds scheduled timers only; a stopped one that was not destroyed is in neither list.
    if (s_timerProcs.Head())
        ErrAssert("!s_timerProcs.Root()", __FILE__, __LINE__);
    if (ExeIdleProcsCount())
        ErrAssert("!s_idleProcs.Count()", __FILE__, __LINE__);
    s_timerLock.Leave();
}
