// The assertion routine: every failed check of the program ends here.
#include <windows.h>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/os/win32/exe/errdump/errdump.h"

static std::atomic<DWORD> s_assertThread;   // id of the thread that is reporting, 0 before

[[noreturn]] static void EndProcess () {
    // No exit handlers, no static destructors, no leak report: the state is broken.
    TerminateProcess(GetCurrentProcess(), 1);
    ExitProcess(1);
}

void ErrAssert (const char expression[], const char file[], int line) {
    if (!file)
        file = __FILE__;
    if (!expression)
        expression = "";

    const DWORD self = GetCurrentThreadId();
    DWORD owner = 0;
    s_assertThread.compare_exchange_strong(owner, self);
    if (owner == self)
        EndProcess();          // failed again while reporting: end at once
    if (owner != 0) {
        for (;;)               // another thread is reporting and will end the process
            Sleep(INFINITE);
    }

    MemSkipLeakReport();
    ErrDumpWriteAssertion(expression, file, line);
    EndProcess();
}

void ExeFatal (const char format[], ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    _vsnprintf(text, sizeof(text) - 1, format, args);
    va_end(args);
    text[sizeof(text) - 1] = 0;
    ErrAssert(text, nullptr, 0);
}
