// The assertion report: expression, file and line to the debugger and standard error.
#include <windows.h>
#include <cstdio>
#include <cstring>
#include "base/os/win32/exe/errdump/errdump.h"

void ErrDumpWriteAssertion (const char expression[], const char file[], int line) {
    char text[1024];
    _snprintf(text, sizeof(text) - 1, "*--> Assertion <--*\r\nAssertion failed: %s\r\nFile: %s\r\nLine: %d\r\n",
        expression, file, line);
    text[sizeof(text) - 1] = 0;
    OutputDebugStringA(text);
    // Straight to the handle: nothing buffered may be lost when the process ends.
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err && err != INVALID_HANDLE_VALUE) {
        DWORD written;
        WriteFile(err, text, (DWORD)strlen(text), &written, nullptr);
        FlushFileBuffers(err);
    }
}
