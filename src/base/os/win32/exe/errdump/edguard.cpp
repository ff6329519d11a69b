// The exception guard: a frame-based handler of our own around one call.
//
// 32-bit: the guard links a registration record into the thread's handler chain (fs:[0]);
// when its filter takes an exception, the system unwinds the frames above it (RtlUnwind)
// and the guard resumes from its saved stack and frame pointers.
// 64-bit: handlers come from the unwind tables, so the guard function names its handler in
// its own unwind information; when the filter takes an exception, the system unwinds to the
// guard's frame (RtlUnwindEx) and resumes just after the call of the guarded procedure, as
// if it had returned 0. Either way the filter runs during dispatch, before any frame is left.
#include <windows.h>
#include <atomic>
#include <cstdint>
#include "base/os/win32/exe/errdump/errguard.h"
#include "base/rtl/err.h"

namespace {
struct ErrGuardFrame {
#if !defined(_WIN64)
    EXCEPTION_REGISTRATION_RECORD reg;     // first: the system hands its address to the handler
    void *                        jump[5]; // __builtin_setjmp buffer
#else
    void *                        resume;  // just after the call of the guarded procedure
#endif
    ErrGuardFilter                filter;
    void *                        context;
    DWORD                         code;
#if defined(_WIN64)
    ErrGuardFrame *               outer;
#endif
};
} // namespace

// Asks the guard's filter. True when the guard takes the exception (its code is kept);
// otherwise *disposition is the handler's answer to the system.
static bool TakesException (ErrGuardFrame * guard, EXCEPTION_RECORD * record, CONTEXT * context,
    EXCEPTION_DISPOSITION * disposition) {
    long answer = ERR_FILTER_EXECUTE_HANDLER;
    if (guard->filter) {
        EXCEPTION_POINTERS pointers = { record, context };
        answer = guard->filter(&pointers, guard->context);
    }
    if (answer == ERR_FILTER_EXECUTE_HANDLER) {
        guard->code = record->ExceptionCode;
        return true;
    }
    *disposition = answer == ERR_FILTER_CONTINUE_EXECUTION ? ExceptionContinueExecution : ExceptionContinueSearch;
    return false;
}

#if defined(_WIN64)

// The thread's innermost guard. The slot is allocated on first use (a guard may run from
// another module's static initialiser), without a guarded local static: that would give
// ErrGuardRun a handler of the compiler's in place of ours. (Constant-initialised: no
// static initialiser of its own.)
static std::atomic<DWORD> s_guardTls(TLS_OUT_OF_INDEXES);

static DWORD GuardTls () {
    DWORD tls = s_guardTls.load();
    if (tls == TLS_OUT_OF_INDEXES) {
        DWORD fresh = TlsAlloc();
        if (s_guardTls.compare_exchange_strong(tls, fresh))
            tls = fresh;
        else
            TlsFree(fresh);             // another thread was first: tls holds its slot
    }
    return tls;
}

// The guard whose frame the system is visiting: the innermost one that lives in or above
// that frame (a deeper guard's record lies below it).
static ErrGuardFrame * FindGuard (void * establisherFrame) {
    ErrGuardFrame * guard = (ErrGuardFrame *)TlsGetValue(GuardTls());
    while (guard && (uintptr_t)guard < (uintptr_t)establisherFrame)
        guard = guard->outer;
    return guard;
}

extern "C" __attribute__((used)) EXCEPTION_DISPOSITION ErrGuardHandler (EXCEPTION_RECORD * record, void * establisherFrame,
    CONTEXT * context, void * dispatcherContext) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    ErrGuardFrame * guard = FindGuard(establisherFrame);
    if (!guard)
        return ExceptionContinueSearch;
    EXCEPTION_DISPOSITION disposition;
    if (!TakesException(guard, record, context, &disposition))
        return disposition;
    DISPATCHER_CONTEXT * dispatch = (DISPATCHER_CONTEXT *)dispatcherContext;
    // Does not return: execution goes on at guard->resume in the guard's frame, rax = 0.
    RtlUnwindEx(establisherFrame, guard->resume, record, nullptr, dispatch->ContextRecord, dispatch->HistoryTable);
    return ExceptionContinueSearch;
}

// The guarded call. Its return address is where an unwind resumes; it returns 1, an
// unwind "returns" 0.
__attribute__((noinline, noclone)) static int GuardCall (ErrGuardFrame * guard, ErrGuardProc proc, void * param) {
    guard->resume = __builtin_return_address(0);
    proc(param);
    __asm__ __volatile__("" ::: "memory");   // keeps the call from becoming a jump
    return 1;
}

__attribute__((noinline, noclone)) bool ErrGuardRun (ErrGuardProc proc, void * param, ErrGuardFilter filter,
    void * filterContext, unsigned * code) {
    ASSERT(proc);
    // This function's unwind information names ErrGuardHandler (dispatch only).
    __asm__ __volatile__(".seh_handler ErrGuardHandler, @except");
    ErrGuardFrame guard = {};
    guard.filter  = filter;
    guard.context = filterContext;
    guard.outer   = (ErrGuardFrame *)TlsGetValue(GuardTls());
    TlsSetValue(GuardTls(), &guard);
    int completed = GuardCall(&guard, proc, param);
    TlsSetValue(GuardTls(), guard.outer);
    if (code)
        *code = completed ? 0 : guard.code;
    return completed != 0;
}

#else // 32-bit

// RtlUnwind of the system returns with ebx, esi and edi cleared (it resumes from a context
// that does not hold them), where the compiler expects them kept: this thunk saves and
// restores them around the call, and finds its own frame again through ebp, which the
// unwind keeps.
extern "C" void __stdcall ErrGuardUnwindTo (EXCEPTION_REGISTRATION_RECORD * frame, EXCEPTION_RECORD * record);
__asm__(
    ".text\n"
    ".p2align 4\n"
    ".globl _ErrGuardUnwindTo@8\n"
    "_ErrGuardUnwindTo@8:\n\t"
    "pushl %ebp\n\t"
    "movl %esp, %ebp\n\t"
    "pushl %ebx\n\t"
    "pushl %esi\n\t"
    "pushl %edi\n\t"
    "pushl $0\n\t"                          // return value
    "pushl 12(%ebp)\n\t"                    // exception record
    "pushl $0\n\t"                          // no target address: return here
    "pushl 8(%ebp)\n\t"                     // target frame
    "call *__imp__RtlUnwind@16\n\t"
    "leal -12(%ebp), %esp\n\t"
    "popl %edi\n\t"
    "popl %esi\n\t"
    "popl %ebx\n\t"
    "popl %ebp\n\t"
    "ret $8\n");

static EXCEPTION_DISPOSITION __cdecl ErrGuardHandler (EXCEPTION_RECORD * record, void * establisherFrame,
    CONTEXT * context, void *) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    ErrGuardFrame * guard = (ErrGuardFrame *)establisherFrame;
    EXCEPTION_DISPOSITION disposition;
    if (!TakesException(guard, record, context, &disposition))
        return disposition;
    // Runs the unwind handlers of the frames above ours and unlinks them (and the
    // dispatcher's own) from the chain, then resumes in the guard.
    ErrGuardUnwindTo(&guard->reg, record);
    __builtin_longjmp(guard->jump, 1);
}

// The head of the thread's handler chain, the first word of its information block.
static EXCEPTION_REGISTRATION_RECORD * ChainHead () {
    EXCEPTION_REGISTRATION_RECORD * head;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
    return head;
}

static void SetChainHead (EXCEPTION_REGISTRATION_RECORD * head) {
    __asm__ __volatile__("movl %0, %%fs:0" : : "r"(head) : "memory");
}

__attribute__((noinline, noclone)) bool ErrGuardRun (ErrGuardProc proc, void * param, ErrGuardFilter filter,
    void * filterContext, unsigned * code) {
    ASSERT(proc);
    ErrGuardFrame guard = {};
    guard.filter      = filter;
    guard.context     = filterContext;
    guard.reg.Handler = (PEXCEPTION_ROUTINE)ErrGuardHandler;
    guard.reg.Next    = ChainHead();
    SetChainHead(&guard.reg);

    bool completed;
    if (!__builtin_setjmp(guard.jump)) {
        proc(param);
        completed = true;
    }
    else {
        // Resumed by the handler, which wrote the frame: read it again from memory.
        __asm__ __volatile__("" ::: "memory");
        completed = false;
    }
    SetChainHead(guard.reg.Next);
    if (code)
        *code = completed ? 0 : guard.code;
    return completed;
}

#endif
