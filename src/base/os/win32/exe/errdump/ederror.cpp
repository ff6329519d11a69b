// The assertion routine and the process's unhandled-exception filter: every failed check
// and every unhandled fault ends here, writes its report and ends the process.
#include <windows.h>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include "base/os/win32/exe/errdump/errdump_local.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"

// Reports name this module under its short name, so that reports of every build group together.
static const char s_sourceFile[]      = "base/os/win32/exe/errdump/ederror";
static const int  s_exceptionLine     = 1085;
static const DWORD STATUS_ASSERTION   = 0xC0000420;   // STATUS_ASSERTION_FAILURE: the dump's record
const unsigned    FRESH_STACK_BYTES   = 64 * 1024;    // the report's stack after a stack overflow

//============================================================================
// Threads that are writing a report
//============================================================================

// A thread that fails again while writing its report must not start another one. Two
// threads that fail at once each write their own.
const unsigned REPORTING_THREADS_MAX = 16;
static std::atomic<DWORD> s_reporting[REPORTING_THREADS_MAX];   // thread ids, 0 for a free slot

static bool ReportEnter () {
    DWORD self = GetCurrentThreadId();
    for (std::atomic<DWORD> & slot : s_reporting) {
        if (slot.load() == self)
            return false;
    }
    for (std::atomic<DWORD> & slot : s_reporting) {
        DWORD free = 0;
        if (slot.compare_exchange_strong(free, self))
            break;
    }
    return true;   // with every slot taken, report anyway
}

static void ReportLeave () {
    DWORD self = GetCurrentThreadId();
    for (std::atomic<DWORD> & slot : s_reporting) {
        DWORD mine = self;
        slot.compare_exchange_strong(mine, 0);
    }
}

[[noreturn]] static void EndProcess (unsigned code) {
    // No exit handlers, no static destructors, no leak report: the state is broken.
    TerminateProcess(GetCurrentProcess(), code);
    ExitProcess(code);
}

//============================================================================
// Assertions
//============================================================================

// The short line the test suite's death tests match, straight to the handle: nothing
// buffered may be lost when the process ends.
static void WriteStandardError (const char expression[], const char file[], int line) {
    char text[1024];
    StrPrintfA(text, ARRSIZE(text), "*--> Assertion <--*\r\nAssertion failed: %s\r\nFile: %s\r\nLine: %d\r\n",
        expression, file, line);
    OutputDebugStringA(text);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err && err != INVALID_HANDLE_VALUE) {
        DWORD written;
        WriteFile(err, text, StrLenA(text), &written, nullptr);
        FlushFileBuffers(err);
    }
}

// The registers as they were at the call of ErrAssert: its own captured context, one
// frame unwound.
__attribute__((always_inline)) static inline void CaptureCallSite (CONTEXT * context) {
    RtlCaptureContext(context);
#if defined(_WIN64)
    DWORD64 imageBase = 0;
    if (RUNTIME_FUNCTION * function = RtlLookupFunctionEntry(context->Rip, &imageBase, nullptr)) {
        void *  handlerData = nullptr;
        DWORD64 establisher = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context->Rip, function, context, &handlerData, &establisher,
            nullptr);
    }
#else
    void ** frame = (void **)__builtin_frame_address(0);
    context->Eip = (DWORD)(uintptr_t)__builtin_return_address(0);
    context->Ebp = (DWORD)(uintptr_t)frame[0];
    context->Esp = (DWORD)(uintptr_t)(frame + 2);
#endif
}

__attribute__((noinline)) void ErrAssert (const char expression[], const char file[], int line) {
    if (!file)
        file = s_sourceFile;
    if (!expression)
        expression = "";
    if (!ReportEnter())
        EndProcess(1);          // failed again while reporting: end at once
    WriteStandardError(expression, file, line);
    CONTEXT context;
    CaptureCallSite(&context);
    FileNotifyCrash();

    if (ErrReport * report = ErrReportCreate(0)) {
        ErrReportPrintf(report, "*--> %s <--*\r\n", "Crash");
        ErrReportPrintf(report, "%s: %s\r\n%s(%d)\r\n", "Assertion", expression, file, line);
        ErrStackWalker walker;
        ErrStackWalkerInit(&walker);
        ErrReportAppendHeader(report);
        ErrReportAppendSystem(report);
        ErrWriteThreadState(report, &walker, L"", GetCurrentThread(), context, true, nullptr);
        ErrReportAppendErrorLogs(report);
        ErrReportAppendSections(report);

        // A record of our own for the minidump, so that it shows the failing call site.
        EXCEPTION_RECORD record = {};
        record.ExceptionCode  = STATUS_ASSERTION;
        record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
#if defined(_WIN64)
        record.ExceptionAddress = (void *)context.Rip;
#else
        record.ExceptionAddress = (void *)context.Eip;
#endif
        EXCEPTION_POINTERS pointers = { &record, &context };
        ErrFinishReport(report, &walker, &pointers, "Assertion", file, line);
        ErrStackWalkerCleanup(&walker);
        ErrReportDestroy(report);
    }
    EndProcess(1);
}

void ExeFatal (const char format[], ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    StrPrintfVA(text, ARRSIZE(text), format, args);
    va_end(args);
    ErrAssert(text, nullptr, 0);
}

//============================================================================
// Unhandled exceptions
//============================================================================

static void WriteExceptionReport (_EXCEPTION_POINTERS * pointers) {
    const EXCEPTION_RECORD * record = pointers->ExceptionRecord;
    FileNotifyCrash();
    ErrReport * report = ErrReportCreate(0);
    if (!report)
        return;
    ErrReportPrintf(report, "*--> %s <--*\r\n", "Crash");
    ErrReportPrintf(report, "%s: %08x %s\r\n", "Exception", (unsigned)record->ExceptionCode, "");
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
#if defined(_WIN64)
        ErrReportPrintf(report, "Memory at address %08llx could not be %s\r\n",
            (unsigned long long)record->ExceptionInformation[1], record->ExceptionInformation[0] == 1 ? "written" : "read");
#else
        ErrReportPrintf(report, "Memory at address %08x could not be %s\r\n",
            (unsigned)record->ExceptionInformation[1], record->ExceptionInformation[0] == 1 ? "written" : "read");
#endif
    }
    ErrStackWalker walker;
    ErrStackWalkerInit(&walker);
    ErrReportAppendHeader(report);
    ErrReportAppendSystem(report);
    // After a stack overflow the registers point into a stack without room to spare.
    bool dumpRegisters = record->ExceptionCode != EXCEPTION_STACK_OVERFLOW;
    ErrWriteThreadState(report, &walker, L"", GetCurrentThread(), *pointers->ContextRecord, dumpRegisters, nullptr);
    ErrReportAppendErrorLogs(report);
    ErrReportAppendSections(report);
    ErrFinishReport(report, &walker, pointers, "Exception", s_sourceFile, s_exceptionLine);
    ErrStackWalkerCleanup(&walker);
    ErrReportDestroy(report);
}

namespace {
struct FreshStackWork {
    _EXCEPTION_POINTERS * pointers;
    void *                back;      // the fiber to return to
};
} // namespace

static void WINAPI FreshStackProc (void * param) {
    FreshStackWork * work = (FreshStackWork *)param;
    WriteExceptionReport(work->pointers);
    SwitchToFiber(work->back);
}

// The overflowed stack has little room left: the report runs on a stack of its own (a
// fiber, so that the system knows the stack's bounds) and comes back at the end.
static void WriteReportOnFreshStack (_EXCEPTION_POINTERS * pointers) {
    // (The program makes no fibers of its own; a thread that is one already, or a system
    // without room for the new stack, writes the report where it is.)
    void * self = ConvertThreadToFiber(nullptr);
    FreshStackWork work = { pointers, self };
    void * fiber = self ? CreateFiber(FRESH_STACK_BYTES, FreshStackProc, &work) : nullptr;
    if (!fiber) {
        WriteExceptionReport(pointers);
    }
    else {
        SwitchToFiber(fiber);
        DeleteFiber(fiber);
    }
    if (self)
        ConvertFiberToThread();
}

long ErrReportException (_EXCEPTION_POINTERS * pointers) {
    if (!pointers || !pointers->ExceptionRecord || !pointers->ContextRecord)
        return EXCEPTION_EXECUTE_HANDLER;
    if (pointers->ExceptionRecord->ExceptionCode == EXCEPTION_BREAKPOINT) {
        // A stray breakpoint: step over it and go on.
#if defined(_WIN64)
        pointers->ContextRecord->Rip += 1;
#else
        pointers->ContextRecord->Eip += 1;
#endif
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (!ReportEnter())
        return EXCEPTION_EXECUTE_HANDLER;   // a fault inside this thread's own report
    if (pointers->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW)
        WriteReportOnFreshStack(pointers);
    else
        WriteExceptionReport(pointers);
    ReportLeave();
    return EXCEPTION_EXECUTE_HANDLER;
}

long __stdcall ErrTopLevelFilter (_EXCEPTION_POINTERS * pointers) {
    return ErrReportException(pointers);
}

namespace {
// Before main: the last of the platform's static initialisers.
struct ErrFilterInstaller {
    ErrFilterInstaller () { SetUnhandledExceptionFilter(ErrTopLevelFilter); }
};
ErrFilterInstaller s_filterInstaller;
} // namespace
