// The driver's guard over the platform's exception guard (errguard.h), with the driver's
// choice of what to take: the error exceptions that reach it from the code it runs
// (a fault in a display driver, an error raised and not handled there). It leaves to the
// process's crash report a stack overflow (the stack is left without its guard page) and
// a C++ exception of another compiler's runtime.
#include <windows.h>
#include "engine/gr/dx9/dxguard.h"
#include "base/os/win32/exe/errdump/errguard.h"

const DWORD CXX_EXCEPTION_CODE = 0xE06D7363;   // C++ throw of other compilers' code

static long TakeErrors (_EXCEPTION_POINTERS * pointers, void *) {
    const DWORD code = pointers->ExceptionRecord->ExceptionCode;
    if ((code & 0xC0000000) != 0xC0000000 || code == CXX_EXCEPTION_CODE || code == STATUS_STACK_OVERFLOW)
        return ERR_FILTER_CONTINUE_SEARCH;
    return ERR_FILTER_EXECUTE_HANDLER;
}

bool DxGuardRun (DxGuardProc proc, void * param, unsigned * code) {
    return ErrGuardRun(proc, param, TakeErrors, nullptr, code);
}
