// The program's one exception guard. The compiler has no __try/__except, so code that
// must survive a fault in code it does not own (a driver, a system library) or must
// report a fault with its own context runs the risky part through ErrGuardRun.
//
// The filter sees each exception raised inside the guard that no inner handler took,
// on the faulting thread, before any frame is left, exactly as an __except filter does:
// it may write a report, repair the context and continue, or decline.
#pragma once

struct _EXCEPTION_POINTERS;

// Filter answers (the values of the system's EXCEPTION_* filter results).
const long ERR_FILTER_CONTINUE_EXECUTION = -1;   // resume at the (possibly changed) context
const long ERR_FILTER_CONTINUE_SEARCH    = 0;    // not ours: outer guards and handlers decide
const long ERR_FILTER_EXECUTE_HANDLER    = 1;    // abandon proc: ErrGuardRun returns false

typedef long (* ErrGuardFilter) (_EXCEPTION_POINTERS * pointers, void * context);
typedef void (* ErrGuardProc) (void * param);

// Runs proc(param) on the calling thread. Returns true when proc returned; false when the
// filter (a null filter handles everything) answered ERR_FILTER_EXECUTE_HANDLER, with
// *code (optional) set to the exception's code. The frames of proc are then abandoned:
// what they hold (locks, memory) is not released unless the unwinder runs their clean-up,
// so guard code that holds nothing the program shares. After a stack overflow the guard
// page is gone: call OsResetStackGuard before running deep code again. Guards nest.
bool ErrGuardRun (ErrGuardProc proc, void * param, ErrGuardFilter filter, void * filterContext, unsigned * code);
