// Named threads and the idle procedures that the worker threads run.
#pragma once

struct ExeThread;

// Runs on the new thread; its result is the thread's exit code.
typedef unsigned (* ExeThreadProc) (ExeThread * thread);

const unsigned EXE_THREAD_NAME_CHARS = 16;   // with the terminator; longer names are cut

// The record of a named thread; lives while the thread runs.
struct ExeThread {
    ExeThreadProc proc;
    void *        handle;
    void *        param;
    wchar_t       name[EXE_THREAD_NAME_CHARS];
};

// Starts a named thread running proc(record). The caller owns the returned handle and
// closes it (ExeThreadWait does).
void * ExeThreadCreate (ExeThreadProc proc, void * param, const wchar_t name[]);
// Waits without time-out for the thread to end, then closes its handle.
void   ExeThreadWait (void * thread);
// Calls proc for each running named thread in creation order, under the thread-list
// lock (crash and deadlock reports).
void   ExeThreadEnum (void (* proc) (void * context, const ExeThread & thread), void * context);

// An idle procedure: called over and over on a worker with the worker's clock in ms
// and the worker number (1 or 2); returns the ms until it wants to run again
// (EXE_IDLE_NO_WISH: none).
typedef unsigned (* ExeIdleProc) (unsigned nowMs, unsigned workerNumber);
const unsigned EXE_IDLE_NO_WISH = 0xFFFFFFFF;

// Starts the workers if needed and appends proc. Does not wake a sleeping worker.
void     ExeIdleProcAdd (ExeIdleProc proc);
// Any thread: the idle procedures run again at once, whatever they answered last, for
// a procedure that now wants to run sooner than it said (a post into a sleeping context).
void     ExeIdleProcsWake ();
// Removes the first entry equal to proc (the last entry takes its place); unknown
// procedures are ignored.
void     ExeIdleProcRemove (ExeIdleProc proc);
// Runs every idle procedure once; returns the smallest delay, compared unsigned.
unsigned ExeIdleProcsRun (unsigned nowMs, unsigned workerNumber);
unsigned ExeIdleProcsCount ();

//============================================================================
// Deadlock watchdog
//============================================================================

// Watchdog flags
const unsigned EXE_WATCHDOG_CHORD = 1;   // Ctrl+Alt+Shift+D+L held: a thread dump each tick

// The flags become (flags | set) & ~clear. The first call with a nonzero set starts the
// watchdog: a thread of the highest priority (not a named thread) that every 5 s writes a
// "Check Deadlock" dump of the named threads to the crash log while the chord is held.
void ExeWatchdogStart (unsigned set, unsigned clear);
// Process exit: ends the watchdog, waits up to 10 s for the named threads, and reports
// "Deadlock on shutdown" with a dump of those that are still running.
void ExeWatchdogStop (unsigned timeoutMs);
