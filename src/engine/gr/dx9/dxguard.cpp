// Stand-in for the platform's exception guard (see dxguard.h), to be replaced by a call
// of it. A vectored handler takes error exceptions raised on a thread while a guard of
// that thread is active: it lets the system resume the thread in GuardResume a little
// below the faulting stack pointer, which jumps back to the guard's recovery point.
// Being vectored it sees exceptions before the guarded code's own handlers do, so it
// leaves alone the codes that code commonly raises and handles itself.
#include <windows.h>
#include "engine/gr/dx9/dxguard.h"
#include "base/rtl/err.h"

namespace {

const DWORD    CXX_EXCEPTION_CODE = 0xE06D7363;   // C++ throw of other compilers' code
const uintptr_t RESUME_GAP        = 512;          // bytes left below the faulting frame

struct DxGuard {
    void *    jump[5];        // __builtin_setjmp buffer
    DxGuard * outer;
    DWORD     code;
#if !defined(_WIN64)
    void *    chain;          // head of the frame-handler chain at entry
#endif
};

const DWORD s_guardTls = TlsAlloc();

[[noreturn]] void GuardResume () {
    DxGuard * guard = (DxGuard *)TlsGetValue(s_guardTls);
#if !defined(_WIN64)
    // Registrations of the abandoned frames are dropped with them.
    __asm__ __volatile__("movl %0, %%fs:0" : : "r"(guard->chain) : "memory");
#endif
    __builtin_longjmp(guard->jump, 1);
}

LONG CALLBACK GuardHandler (EXCEPTION_POINTERS * pointers) {
    DxGuard * guard = (DxGuard *)TlsGetValue(s_guardTls);
    const DWORD code = pointers->ExceptionRecord->ExceptionCode;
    if (!guard || (code & 0xC0000000) != 0xC0000000 || code == CXX_EXCEPTION_CODE
        || code == STATUS_STACK_OVERFLOW)
        return EXCEPTION_CONTINUE_SEARCH;
    guard->code = code;
    CONTEXT * context = pointers->ContextRecord;
#if defined(_WIN64)
    context->Rsp = ((context->Rsp - RESUME_GAP) & ~(DWORD64)15) - 8;   // as after a call
    context->Rip = (DWORD64)(uintptr_t)&GuardResume;
#else
    context->Esp = ((context->Esp - RESUME_GAP) & ~(DWORD)15) - 4;
    context->Eip = (DWORD)(uintptr_t)&GuardResume;
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

const PVOID s_guardHandler = AddVectoredExceptionHandler(1, GuardHandler);

} // namespace

__attribute__((noinline)) bool DxGuardRun (DxGuardProc proc, void * param, unsigned * code) {
    ASSERT(proc);
    ASSERT(s_guardHandler);
    DxGuard guard = {};
    guard.outer = (DxGuard *)TlsGetValue(s_guardTls);
#if !defined(_WIN64)
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(guard.chain));
#endif
    TlsSetValue(s_guardTls, &guard);
    bool completed;
    if (!__builtin_setjmp(guard.jump)) {
        proc(param);
        completed = true;
    }
    else {
        completed = false;
    }
    // Registers are not to be trusted after the jump back: the thread's slot still
    // names this guard.
    DxGuard * self = (DxGuard *)TlsGetValue(s_guardTls);
    TlsSetValue(s_guardTls, self->outer);
    if (code)
        *code = completed ? 0 : self->code;
    return completed;
}
