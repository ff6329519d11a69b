// Logging: severity 0 to 3, printf-style narrow or wide formats of up to 1023
// characters, passed to the registered sinks. The sink in use feeds log queues: one
// shared list of messages in which each reader keeps its own place. Any thread may log.
#pragma once
#include <cstdarg>

const int LOG_NUM_LOGTYPES = 4;
const int LOG_QUEUE_MARKER = LOG_NUM_LOGTYPES;   // severity of "no message"
const unsigned LOG_SINKS   = 4;
const unsigned LOG_CHARS   = 1024;               // text buffer, terminator included
const unsigned LOG_REPEAT_MS = 10000;            // LogMsgSrc drops repeats within this time

typedef int (* LogSink) (int severity, const wchar_t text[]);

void LogMsg (int severity, const char format[], ...);
void LogMsgV (int severity, const char format[], va_list args);
void LogMsgW (int severity, const wchar_t format[], ...);
void LogMsgWV (int severity, const wchar_t format[], va_list args);
// Drops a repeat of the same file (by pointer: pass __FILE__), line and text within
// LOG_REPEAT_MS of real time (TimeGetRealMs), whichever thread logs it.
void LogMsgSrc (int severity, const char file[], int line, const char format[], ...);
void LogMsgSrcW (int severity, const char file[], int line, const wchar_t format[], ...);

// Log queues. A queue created with LOG_QUEUE_FROM_OLDEST reads every message still
// retained (by any queue); without it, only messages logged after its creation.
// While any queue is alive every message is kept until each queue has passed it.
const unsigned LOG_QUEUE_FROM_OLDEST = 1;
class CLogQueue;
CLogQueue *     LogQueueCreate (unsigned flags);
// The next message, or null with *severity LOG_QUEUE_MARKER. The text stays valid until
// the next call on the same queue or its destruction. One thread per queue at a time.
const wchar_t * LogQueueGetNext (CLogQueue * queue, int * severity);
void            LogQueueDestroy (CLogQueue * queue);
// The sink that the first queue registers: appends a message for the queues.
int             LogQueueSink (int severity, const wchar_t text[]);

// Every message still retained (what a new LOG_QUEUE_FROM_OLDEST queue would read), oldest
// first, handed to proc under the log lock and without allocating: a crash report reads
// the logs this way, with the heap in any state. proc must not log.
typedef void (* LogKeptProc) (void * context, int severity, const wchar_t text[]);
void            LogEnumKept (LogKeptProc proc, void * context);
