// Interim logging: formats and writes to the debugger output until the log sinks
// and queues exist.
#include <windows.h>
#include <cstdio>
#include <cwchar>
#include "base/rtl/log.h"
#include "base/rtl/err.h"

static void Emit (int severity, const wchar_t text[]) {
    ASSERT(severity >= 0 && severity < LOG_NUM_LOGTYPES);
    OutputDebugStringW(text);
}

void LogMsgWV (int severity, const wchar_t format[], va_list args) {
    ASSERT(format);
    wchar_t text[1024];
    _vsnwprintf(text, 1023, format, args);
    text[1023] = 0;
    Emit(severity, text);
}

void LogMsgW (int severity, const wchar_t format[], ...) {
    va_list args;
    va_start(args, format);
    LogMsgWV(severity, format, args);
    va_end(args);
}

static void LogNarrowV (int severity, const char format[], va_list args) {
    ASSERT(format);
    char text[1024];
    _vsnprintf(text, 1023, format, args);
    text[1023] = 0;
    wchar_t wide[1024];
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 1024);
    wide[1023] = 0;
    Emit(severity, wide);
}

void LogMsg (int severity, const char format[], ...) {
    va_list args;
    va_start(args, format);
    LogNarrowV(severity, format, args);
    va_end(args);
}

void LogMsgSrc (int severity, const char [], int, const char format[], ...) {
    va_list args;
    va_start(args, format);
    LogNarrowV(severity, format, args);
    va_end(args);
}

void LogMsgSrcW (int severity, const char [], int, const wchar_t format[], ...) {
    va_list args;
    va_start(args, format);
    LogMsgWV(severity, format, args);
    va_end(args);
}
