// Timers: procedures called after a delay on the one shared thread "ExeTimer", each
// with the property context its creator gave it.
#pragma once

struct ExeTimer;
struct PropContext;

// Returns the delay in ms until the next call, or EXE_TIMER_STOPPED. Other values
// with the top bit set are taken as 120000 ms (logged once per timer).
typedef unsigned (* ExeTimerProc) (void * param);

const unsigned EXE_TIMER_STOPPED       = 0xFFFFFFFF;   // as a delay: not scheduled
const unsigned EXE_TIMER_SET_EARLIER   = 1;            // ExeTimerSet: only move the due time earlier
const unsigned EXE_TIMER_DESTROY_WAIT  = 1;            // ExeTimerDestroy: wait while its procedure runs

// Creates a timer due after delayMs (EXE_TIMER_STOPPED: created stopped). The timer
// thread starts on first use.
void ExeTimerCreate (ExeTimer ** timer, ExeTimerProc proc, unsigned delayMs, void * param, PropContext * context);
// Reschedules: due after delayMs, or stopped for EXE_TIMER_STOPPED. With
// EXE_TIMER_SET_EARLIER a later due time and a stop are ignored.
void ExeTimerSet (ExeTimer * timer, unsigned delayMs, unsigned flags);
// Hands the timer to the timer thread for deletion; it is never called again once
// this returns, except for a call already running. With EXE_TIMER_DESTROY_WAIT also
// waits until no procedure equal to its own runs (not on a worker outside its idle
// procedures).
void ExeTimerDestroy (ExeTimer * timer, unsigned flags);
// Process exit: ends the timer thread, frees destroyed timers, and asserts that no
// timer and no idle procedure is left.
void ExeTimerStop (unsigned timeoutMs);
