// Named threads, kept in a list that crash and deadlock reports walk, and the idle
// procedures that the worker threads run.
#include <windows.h>
#include <process.h>
#include <cerrno>
#include <cstddef>
#include <cwchar>
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exe_local.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"

namespace {
// Each thread started here gets a heap record, linked before the thread may run and deleted by the
// thread itself when its procedure returns, so a walk under the list lock meets only live records.
// The idle procedures sit in a separate array with its own lock. A pass copies that array, leaves
// the lock, calls the copies and reports the shortest delay asked for. A helper also creates
// message-only windows.
struct ExeThreadRec {
    ExeThread          thread;
    TLink<ExeThreadRec> link;
};
} // namespace

// The copy that ExeIdleProcsRun makes lives on the stack.
const unsigned EXE_IDLE_PROCS_MAX = 32;   // raise if the ASSERT in ExeIdleProcAdd fires

static CCritSect s_threadListLock;
static TList<ExeThreadRec> s_threads;
static const bool s_listReady = (s_threads.SetLinkOffset(&ExeThreadRec::link), true);
static CCritSect s_idleProcLock;
static TArray<ExeIdleProc> s_idleProcs;

//============================================================================
// Named threads
//============================================================================

static unsigned __stdcall ThreadTrampoline (void * arg) {
    ExeThreadRec * rec = (ExeThreadRec *)arg;
    ExeIoPerfAdd(IOPERF_THREADS_STARTED, 1);
    ExeIoPerfAdd(IOPERF_THREADS_RUNNING, 1);

    unsigned result = rec->thread.proc(&rec->thread);

    // Unlinking under the lock before the delete keeps ExeThreadEnum from being handed a freed
    // record.
    s_threadListLock.Enter();
    s_threads.Unlink(rec);
    s_threadListLock.Leave();
    delete rec;
    // Counted down only once the record is gone, because ExeWatchdogStop polls this counter before
    // it looks for records that are left.
    ExeIoPerfAdd(IOPERF_THREADS_RUNNING, -1);
    return result;
}

void * ExeThreadCreate (ExeThreadProc proc, void * param, const wchar_t name[]) {
    ASSERT(proc);
    ExeThreadRec * rec = new ExeThreadRec;
    rec->thread.proc   = proc;
    rec->thread.param  = param;
    rec->thread.handle = nullptr;
    wcsncpy(rec->thread.name, name ? name : L"", EXE_THREAD_NAME_CHARS - 1);
    rec->thread.name[EXE_THREAD_NAME_CHARS - 1] = 0;

    // Suspended, because a short procedure could otherwise return and delete rec before the lines
    // below have used it.
    HANDLE handle = (HANDLE)_beginthreadex(nullptr, 0, ThreadTrampoline, rec, CREATE_SUSPENDED, nullptr);
    if (!handle) {
        LogMsg(2, "%s (%u)", "base/os/win32/exe/exethread", (unsigned)GetLastError());
        ASSERTMSG("_beginthreadex");
    }
    rec->thread.handle = handle;

    s_threadListLock.Enter();
    s_threads.LinkTail(rec);
    s_threadListLock.Leave();
    ResumeThread(handle);
    // Returned from the local variable, since rec may already be deleted once the thread has been
    // resumed.
    return handle;
}

// Must not be called with the thread-list lock held: the ending thread needs that lock in
// ThreadTrampoline, so the wait would never finish.
void ExeThreadWait (void * thread) {
    ASSERT(thread);
    WaitForSingleObject((HANDLE)thread, INFINITE);
    CloseHandle((HANDLE)thread);
}

void ExeThreadEnum (void (* proc) (void * context, const ExeThread & thread), void * context) {
    ASSERT(proc);
    // ExeWatchdogStop already holds this lock when it calls here, so it must stay one that its
    // owner can enter again.
    s_threadListLock.Enter();
    for (ExeThreadRec * rec = s_threads.Head(); rec; rec = s_threads.Next(rec))
        proc(context, rec->thread);
    s_threadListLock.Leave();
}

void ExeThreadListLock () {
    s_threadListLock.Enter();
}

void ExeThreadListUnlock () {
    s_threadListLock.Leave();
}

void * ExeCreateThreadWindow (const wchar_t className[], void * windowProc) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc   = (WNDPROC)windowProc;
    wc.hInstance     = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    // HWND_MESSAGE makes a window that is never shown and gets no broadcasts; its messages go to
    // the calling thread, which has to pump them.
    HWND window = CreateWindowW(className, className, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
        CW_USEDEFAULT, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (!window)
        ExeFatal("CreateWindow %#lx", GetLastError());
    return window;
}

//============================================================================
// Idle procedures
//============================================================================

void ExeIdleProcAdd (ExeIdleProc proc) {
    ASSERT(proc);
    ExeIoInitialize();
    s_idleProcLock.Enter();
    ASSERT(s_idleProcs.Count() < EXE_IDLE_PROCS_MAX);
    s_idleProcs.Add(proc);
    s_idleProcLock.Leave();
}

// A pass that has already copied the array can still call proc after this returns.
void ExeIdleProcRemove (ExeIdleProc proc) {
    s_idleProcLock.Enter();
    for (unsigned i = 0; i < s_idleProcs.Count(); ++i) {
        if (s_idleProcs[i] == proc) {
            // Filling the gap from the end changes the order: removing A from A, B, C leaves C, B.
            s_idleProcs[i] = s_idleProcs.Last();
            s_idleProcs.Pop();
            break;
        }
    }
    s_idleProcLock.Leave();
}

unsigned ExeIdleProcsCount () {
    s_idleProcLock.Enter();
    unsigned count = s_idleProcs.Count();
    s_idleProcLock.Leave();
    return count;
}

unsigned ExeIdleProcsRun (unsigned nowMs, unsigned workerNumber) {
    PropContextSet(nullptr);

    // Procedures may add or remove procedures while they run: run a copy.
    ExeIdleProc procs[EXE_IDLE_PROCS_MAX];
    s_idleProcLock.Enter();
    unsigned count = s_idleProcs.Count();
    for (unsigned i = 0; i < count; ++i)
        procs[i] = s_idleProcs[i];
    s_idleProcLock.Leave();

    ExeSetCanWait(true);
    // The largest unsigned value, so a real delay replaces it: answers of 0xFFFFFFFF, 50 and 10
    // give 10, and an empty array leaves no wish.
    unsigned wait = EXE_IDLE_NO_WISH;
    for (unsigned i = 0; i < count; ++i) {
        unsigned result = procs[i](nowMs, workerNumber);
        if (result < wait)
            wait = result;
    }
    ExeSetCanWait(false);
    PropContextSet(nullptr);
    return wait;
}
