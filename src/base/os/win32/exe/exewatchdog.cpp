// The deadlock watchdog: on request, a dump of every named thread to the crash log; at
// process exit, the named threads that fail to end.
#include <windows.h>
#include <process.h>
#include <atomic>
#include <cerrno>
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exe_local.h"
#include "base/os/win32/exe/errdump/errdump.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"

const unsigned WATCHDOG_PERIOD_MS        = 5000;
const unsigned WATCHDOG_SHUTDOWN_WAIT_MS = 10000;
const unsigned WATCHDOG_SHUTDOWN_STEP_MS = 10;

static std::atomic<unsigned> s_flags;
static std::atomic<long>     s_started;
static std::atomic<bool>     s_stop;
static HANDLE                s_thread;
static HANDLE                s_event;
static unsigned              s_periodMs       = WATCHDOG_PERIOD_MS;
static unsigned              s_shutdownWaitMs = WATCHDOG_SHUTDOWN_WAIT_MS;

void ExeWatchdogSetTimes (unsigned periodMs, unsigned shutdownWaitMs) {
    s_periodMs       = periodMs;
    s_shutdownWaitMs = shutdownWaitMs;
}

static bool IsKeyDown (int key) {
    return (GetAsyncKeyState(key) & 0x8000) != 0;
}

static bool ChordHeld () {
    return IsKeyDown('D') && IsKeyDown('L') && IsKeyDown(VK_MENU) && IsKeyDown(VK_SHIFT) && IsKeyDown(VK_CONTROL);
}

static unsigned __stdcall WatchdogProc (void *) {
    // The stop flag is looked at before every wait and after it: a stop that did not
    // wait long enough leaves the flag set and the event open, and the thread ends at
    // its next look instead of waiting on a handle that may be gone.
    while (!s_stop) {
        DWORD wait = WaitForSingleObject(s_event, s_periodMs);
        if (s_stop || wait == WAIT_FAILED)
            break;
        // Under the list lock no named thread starts or ends while it is dumped.
        ExeThreadListLock();
        if (((s_flags & EXE_WATCHDOG_CHORD) && ChordHeld()) || wait == WAIT_OBJECT_0)
            ErrReportThreads(nullptr);
        ExeThreadListUnlock();
    }
    return 0;
}

void ExeWatchdogStart (unsigned set, unsigned clear) {
    unsigned flags = s_flags;
    while (!s_flags.compare_exchange_weak(flags, (flags | set) & ~clear)) {
    }
    if (!set || s_started.exchange(1))
        return;
    s_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!s_event)
        ExeFatal("CreateEvent %#x", (unsigned)GetLastError());
    s_thread = (HANDLE)_beginthreadex(nullptr, 0, WatchdogProc, nullptr, 0, nullptr);
    if (!s_thread)
        ExeFatal("_beginthreadex %#x", (unsigned)errno);
    // It must still get time when the other threads spin.
    SetThreadPriority(s_thread, THREAD_PRIORITY_HIGHEST);
}

static void CountThread (void * context, const ExeThread &) {
    ++*(unsigned *)context;
}

void ExeWatchdogStop (unsigned timeoutMs) {
    if (s_thread) {
        s_stop = true;
        SetEvent(s_event);
        if (WaitForSingleObject(s_thread, timeoutMs) != WAIT_OBJECT_0) {
            // Still inside a dump (waiting for the thread list, say): it ends at its next
            // look at the stop flag. Its event stays open for it, and a later stop waits again.
            LogMsg(2, "Watchdog still running %u ms after its stop", timeoutMs);
        }
        else {
            CloseHandle(s_thread);
            CloseHandle(s_event);
            s_thread  = nullptr;
            s_event   = nullptr;
            s_stop    = false;
            s_started = 0;
        }
    }

    for (unsigned waited = 0; ExeIoPerfGet(IOPERF_THREADS_RUNNING) && waited < s_shutdownWaitMs;
         waited += WATCHDOG_SHUTDOWN_STEP_MS)
        ExeSleep(WATCHDOG_SHUTDOWN_STEP_MS);

    ExeThreadListLock();
    unsigned running = 0;
    ExeThreadEnum(CountThread, &running);
    if (running) {
        LogMsg(2, "Deadlock on shutdown");
        ErrReportThreads(nullptr);
    }
    ExeThreadListUnlock();
}
