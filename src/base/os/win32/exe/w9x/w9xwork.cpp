// The two worker threads: the one holding the idle token runs the idle procedures,
// the other takes queued work items; both sleep on events when there is nothing to do.
#include <windows.h>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include "base/os/win32/exe/w9x/w9x.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/err.h"
#include "base/rtl/list.h"

namespace {

// A thread waiting for an item; lives on the waiting thread's stack.
struct W9xWaiter {
    HANDLE           event;
    TLink<W9xWaiter> link;
};

struct W9xWorkItem {
    CW9xWork *             work;
    void *                 param;
    unsigned               key;
    TList<W9xWaiter>       waiters;
    TLink<W9xWorkItem>     link;

    W9xWorkItem () { waiters.SetLinkOffset(&W9xWaiter::link); }
};

const unsigned W9X_WORKERS = 2;

} // namespace

static HANDLE s_workers[W9X_WORKERS];
static HANDLE s_destroyEvent;     // manual reset
static HANDLE s_signalEvent;      // auto reset
static HANDLE s_shutdownEvent;    // manual reset
static std::atomic<bool> s_destroying;

// Once quit, the process stays quit: a start of the services after the quit (a file
// opened during shutdown) finds the shutdown event set, or creates it set. The quit
// lock guards the flag and the event's handle.
static CCritSect s_quitLock;
static bool s_quit;

static CCritSect s_workLock;
static TList<W9xWorkItem> s_pending;
static TList<W9xWorkItem> s_running;
static const bool s_listsReady = (s_pending.SetLinkOffset(&W9xWorkItem::link),
    s_running.SetLinkOffset(&W9xWorkItem::link), true);
static unsigned s_lastKey;

// -1 when free; the worker whose increment yields 0 runs the idle procedures.
static std::atomic<int> s_idleToken{ -1 };
// Set by ExeIdleProcsWake, cleared by the holder before each run: a wake that came
// during a run, whose signal the other worker may have taken, is seen after it.
static std::atomic<bool> s_idleWake{ false };

//============================================================================
// Work queue
//============================================================================

unsigned W9xQueueWork (CW9xWork * work, void * param) {
    ASSERT(work);
    W9xWorkItem * item = new W9xWorkItem;
    item->work  = work;
    item->param = param;

    s_workLock.Enter();
    ASSERT(!s_destroying.load(std::memory_order_relaxed));
    work->AddRef();
    if (!++s_lastKey)
        s_lastKey = 1;
    item->key = s_lastKey;
    s_pending.LinkTail(item);
    s_workLock.Leave();

    SetEvent(s_signalEvent);
    return item->key;
}

// Under the work lock.
static W9xWorkItem * FindItem (unsigned key) {
    for (W9xWorkItem * item = s_pending.Head(); item; item = s_pending.Next(item))
        if (item->key == key)
            return item;
    for (W9xWorkItem * item = s_running.Head(); item; item = s_running.Next(item))
        if (item->key == key)
            return item;
    return nullptr;
}

bool W9xWaitWork (ExeIoFile *, unsigned key, unsigned timeoutMs) {
    s_workLock.Enter();
    W9xWorkItem * item = FindItem(key);
    if (!item || !timeoutMs) {
        s_workLock.Leave();
        return !item;
    }

    W9xWaiter waiter;
    waiter.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!waiter.event)
        ExeFatal("CreateEvent %#lx", GetLastError());
    item->waiters.LinkTail(&waiter);
    s_workLock.Leave();

    bool done = WaitForSingleObject(waiter.event, timeoutMs) == WAIT_OBJECT_0;
    if (!done) {
        s_workLock.Enter();
        waiter.link.Unlink();
        s_workLock.Leave();
    }
    CloseHandle(waiter.event);
    return done;
}

// Takes the first pending item and runs it; false when there was none.
static bool RunWorkItem () {
    s_workLock.Enter();
    W9xWorkItem * item = s_pending.Head();
    if (!item) {
        s_workLock.Leave();
        return false;
    }
    s_running.LinkTail(item);
    item->work->Run(item->param, &s_workLock, item->key);   // leaves the work lock
    item->work->FreeParam(item->param);

    s_workLock.Enter();
    s_running.Unlink(item);
    while (W9xWaiter * waiter = item->waiters.Head()) {
        item->waiters.Unlink(waiter);
        SetEvent(waiter->event);
    }
    item->work->Release();
    s_workLock.Leave();
    delete item;
    return true;
}

//============================================================================
// Workers
//============================================================================

static unsigned WorkerThreadProc (ExeThread * thread) {
    const unsigned workerNumber = (unsigned)(uintptr_t)thread->param + 1;
    ExeHiResClock clock;
    ExeHiResClockInit(&clock);
    bool holding = false;

    for (;;) {
        unsigned wait = INFINITE;
        if (!holding) {
            if (s_idleToken.fetch_add(1, std::memory_order_acquire) + 1 == 0)
                holding = true;
            else
                s_idleToken.fetch_sub(1, std::memory_order_relaxed);
        }
        if (holding) {
            s_idleWake.store(false);
            wait = ExeIdleProcsRun(ExeHiResClockRead(&clock), workerNumber);
            if (wait) {
                s_idleToken.fetch_sub(1, std::memory_order_release);
                holding = false;
                // Checked after the token is free: a later wake finds it free too.
                if (s_idleWake.load())
                    wait = 0;
            }
            else {
                // The signal this worker consumed may have been meant for queued work,
                // which it will not take while it holds the token: pass it on.
                s_workLock.Enter();
                bool pending = !s_pending.Empty();
                s_workLock.Leave();
                if (pending)
                    SetEvent(s_signalEvent);
            }
        }
        // While its idle procedures want to run at once, the holder takes no work.
        if (!holding && RunWorkItem())
            wait = 0;

        DWORD result;
        if (!wait) {
            result = WaitForSingleObject(s_destroyEvent, 0);
        }
        else {
            HANDLE events[] = { s_destroyEvent, s_signalEvent };
            result = WaitForMultipleObjects(ARRSIZE(events), events, FALSE, wait);
        }
        if (result == WAIT_OBJECT_0)
            return 0;
    }
}

static HANDLE NewEvent (BOOL manualReset, BOOL initialState, const char name[]) {
    HANDLE event = CreateEventW(nullptr, manualReset, initialState, nullptr);
    if (!event)
        ErrAssert(name, __FILE__, __LINE__);
    return event;
}

void W9xWorkersStart () {
    s_destroying.store(false, std::memory_order_relaxed);
    if (s_destroyEvent)
        ResetEvent(s_destroyEvent);
    else
        s_destroyEvent = NewEvent(TRUE, FALSE, "s_destroyEvent");
    // The quit lock guards both handles: the signal event's against a wake from another
    // thread, the shutdown event's against a quit. The shutdown event is never reset: that
    // would undo a quit that came before this start.
    s_quitLock.Enter();
    if (!s_signalEvent)
        s_signalEvent = NewEvent(FALSE, FALSE, "s_signalEvent");
    if (!s_shutdownEvent)
        s_shutdownEvent = NewEvent(TRUE, s_quit, "s_shutdownEvent");
    s_quitLock.Leave();
    for (unsigned i = 0; i < W9X_WORKERS; ++i) {
        if (!s_workers[i])
            s_workers[i] = ExeThreadCreate(WorkerThreadProc, (void *)(uintptr_t)i, L"W9xWorker");
    }
}

void W9xWorkersStop (unsigned timeoutMs) {
    // Queued work finishes first.
    s_workLock.Enter();
    while (s_pending.Head() || s_running.Head()) {
        s_workLock.Leave();
        Sleep(10);
        s_workLock.Enter();
    }
    s_destroying.store(true, std::memory_order_relaxed);
    s_workLock.Leave();
    if (s_destroyEvent)
        SetEvent(s_destroyEvent);

    for (unsigned i = W9X_WORKERS; i-- > 0; ) {
        if (!s_workers[i])
            continue;
        WaitForSingleObject(s_workers[i], timeoutMs);
        CloseHandle(s_workers[i]);
        s_workers[i] = nullptr;
    }
    W9xSocketStop();

    s_quitLock.Enter();
    for (HANDLE * event : { &s_destroyEvent, &s_shutdownEvent, &s_signalEvent }) {
        if (*event)
            CloseHandle(*event);
        *event = nullptr;
    }
    s_quitLock.Leave();
}

//============================================================================
// Run loop slots
//============================================================================

void W9xQuit () {
    s_quitLock.Enter();
    s_quit = true;
    if (s_shutdownEvent)
        SetEvent(s_shutdownEvent);
    s_quitLock.Leave();
}

void W9xRun () {
    s_quitLock.Enter();
    HANDLE shutdown = s_shutdownEvent;
    s_quitLock.Leave();
    if (!shutdown)
        return;   // the workers never started
    SetEvent(s_signalEvent);
    WaitForSingleObject(shutdown, INFINITE);
}

void ExeIdleProcsWake () {
    s_idleWake.store(true);
    s_quitLock.Enter();
    if (s_signalEvent)
        SetEvent(s_signalEvent);
    s_quitLock.Leave();
}

void W9xSleep (unsigned ms) {
    Sleep(ms);
}

void W9xNotImplemented () {
    ASSERTMSG("Not implemented");
}
