// Logging: severity 0 to 3, printf-style narrow or wide formats of up to 1023
// characters, passed to the registered sinks. Any thread may log.
#pragma once
#include <cstdarg>

const int LOG_NUM_LOGTYPES = 4;

void LogMsg (int severity, const char format[], ...);
void LogMsgW (int severity, const wchar_t format[], ...);
void LogMsgWV (int severity, const wchar_t format[], va_list args);
// Drops a repeat of the same file (by pointer), line and text within 10000 ms.
void LogMsgSrc (int severity, const char file[], int line, const char format[], ...);
void LogMsgSrcW (int severity, const char file[], int line, const wchar_t format[], ...);
