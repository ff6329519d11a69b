#include <new>
#include "base/rtl/log.h"
#include "base/rtl/err.h"
#include "base/rtl/list.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "base/os/win32/oscritsect.h"
#include "base/os/win32/osstr.h"

// An entry of the message list: a message, or a queue's reader with the marker severity.
struct LogEntry {
    TLink<LogEntry> m_link;
    int             m_severity;
};

struct LogMessage : LogEntry {
    wchar_t m_text[1];                  // allocated to the text's length
};

class CLogQueue : public LogEntry {
public:
    bool m_handedOut;                   // the message just after this reader was returned
};

struct LogRepeat {
    TLink<LogRepeat> m_link;
    const char *     m_file;
    int              m_line;
    unsigned         m_timeMs;
    wchar_t          m_text[1];         // allocated to the text's length
};

namespace {
struct LogState {
    CCritSect       lock;               // entered recursively
    LogSink         sinks[LOG_SINKS];
    TList<LogEntry> entries;            // logging order, readers in between
    TList<LogRepeat> repeats;           // oldest first
    unsigned        readers;
    LogState () : sinks(), readers(0) {
        entries.SetLinkOffset(&LogEntry::m_link);
        repeats.SetLinkOffset(&LogRepeat::m_link);
    }
};
}

// Built on first use and never destroyed, so static initialisers and destructors of
// other modules may log in any order.
static LogState & State () {
    alignas(LogState) static unsigned char s_storage[sizeof(LogState)];
    static LogState * s_state = new (s_storage) LogState;
    return *s_state;
}

// Before main, while the process has one thread.
[[maybe_unused]] static LogState & s_stateAtStart = State();

static void CallSinks (int severity, const wchar_t text[]) {
    ASSERT(severity >= 0 && severity < LOG_NUM_LOGTYPES);
    LogState & state = State();
    LogSink sinks[LOG_SINKS];
    state.lock.Enter();
    MemCopy(sinks, state.sinks, sizeof(sinks));
    state.lock.Leave();
    // Called without the log lock: the queue sink takes it itself.
    for (LogSink sink : sinks)
        if (sink)
            sink(severity, text);
}

void LogMsgWV (int severity, const wchar_t format[], va_list argListPtr) {
    ASSERT(format);
    ASSERT(argListPtr);
    ASSERT(severity >= 0 && severity < LOG_NUM_LOGTYPES);
    wchar_t text[LOG_CHARS];
    StrPrintfV(text, ARRSIZE(text), format, argListPtr);
    CallSinks(severity, text);
}

void LogMsgW (int severity, const wchar_t format[], ...) {
    va_list args;
    va_start(args, format);
    LogMsgWV(severity, format, args);
    va_end(args);
}

static void FormatNarrow (wchar_t text[], const char format[], va_list args) {
    char narrow[LOG_CHARS];
    StrPrintfVA(narrow, ARRSIZE(narrow), format, args);
    OsAnsiToWide(text, narrow, LOG_CHARS);
}

void LogMsg (int severity, const char format[], ...) {
    va_list args;
    va_start(args, format);
    LogMsgV(severity, format, args);
    va_end(args);
}

void LogMsgV (int severity, const char format[], va_list args) {
    ASSERT(format);
    ASSERT(severity >= 0 && severity < LOG_NUM_LOGTYPES);
    wchar_t text[LOG_CHARS];
    FormatNarrow(text, format, args);
    CallSinks(severity, text);
}

// Whether the same file, line and text were logged within LOG_REPEAT_MS; if not,
// records this one. Under the log lock. The times of one process-wide list come from
// the one clock every thread shares: a context's clock is its own thread's and may be
// unset, and a log call must never fail.
static bool IsRepeat (LogState & state, const char file[], int line, const wchar_t text[]) {
    unsigned now = TimeGetRealMs();
    while (LogRepeat * oldest = state.repeats.Head()) {
        if (now - oldest->m_timeMs < LOG_REPEAT_MS)
            break;
        state.repeats.Unlink(oldest);
        oldest->~LogRepeat();
        MemFree(oldest);
    }
    for (LogRepeat * r = state.repeats.Tail(); r; r = state.repeats.Prev(r))
        if (r->m_file == file && r->m_line == line && !StrCmp(r->m_text, text))
            return true;

    unsigned chars = StrLen(text) + 1;
    void * block = MEMALLOC(sizeof(LogRepeat) + chars * sizeof(wchar_t), 0);
    LogRepeat * entry = new (block) LogRepeat;
    entry->m_file = file;
    entry->m_line = line;
    entry->m_timeMs = now;
    MemCopy(entry->m_text, text, chars * sizeof(wchar_t));
    state.repeats.LinkTail(entry);
    return false;
}

static void LogSourceText (int severity, const char file[], int line, const wchar_t text[]) {
    ASSERT(severity >= 0 && severity < LOG_NUM_LOGTYPES);
    LogState & state = State();
    state.lock.Enter();
    bool repeat = IsRepeat(state, file, line, text);
    state.lock.Leave();
    if (!repeat)
        CallSinks(severity, text);
}

void LogMsgSrc (int severity, const char file[], int line, const char format[], ...) {
    ASSERT(format);
    wchar_t text[LOG_CHARS];
    va_list args;
    va_start(args, format);
    FormatNarrow(text, format, args);
    va_end(args);
    LogSourceText(severity, file, line, text);
}

void LogMsgSrcW (int severity, const char file[], int line, const wchar_t format[], ...) {
    ASSERT(format);
    wchar_t text[LOG_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, ARRSIZE(text), format, args);
    va_end(args);
    LogSourceText(severity, file, line, text);
}

//===========================================================================
// Log queues
//===========================================================================
static inline bool IsMessage (const LogEntry * entry) {
    return entry->m_severity != LOG_QUEUE_MARKER;
}

static void FreeEntry (LogState & state, LogEntry * entry) {
    state.entries.Unlink(entry);
    entry->~LogEntry();
    MemFree(entry);
}

// Frees the messages at the head that every reader has passed. Under the log lock.
static void FreeReadMessages (LogState & state) {
    while (LogEntry * head = state.entries.Head()) {
        if (!IsMessage(head))
            break;
        FreeEntry(state, head);
    }
}

int LogQueueSink (int severity, const wchar_t text[]) {
    ASSERT(severity >= 0 && severity < LOG_NUM_LOGTYPES);
    ASSERT(text);
    unsigned chars = StrLen(text) + 1;
    void * block = MEMALLOC(sizeof(LogMessage) + chars * sizeof(wchar_t), 0);
    LogMessage * message = new (block) LogMessage;
    message->m_severity = severity;
    MemCopy(message->m_text, text, chars * sizeof(wchar_t));

    LogState & state = State();
    state.lock.Enter();
    // Once linked, a reader on another thread may pass and free it: decide under the lock.
    bool kept = state.readers != 0;
    if (kept)
        state.entries.LinkTail(message);
    state.lock.Leave();
    if (!kept) {
        // The last queue went while this was being logged: nobody will read it.
        message->~LogMessage();
        MemFree(message);
    }
    return 1;
}

CLogQueue * LogQueueCreate (unsigned flags) {
    CLogQueue * queue = new (MEMALLOC(sizeof(CLogQueue), 0)) CLogQueue;
    queue->m_severity = LOG_QUEUE_MARKER;
    queue->m_handedOut = false;

    LogState & state = State();
    state.lock.Enter();
    if (flags & LOG_QUEUE_FROM_OLDEST)
        state.entries.LinkHead(queue);
    else
        state.entries.LinkTail(queue);
    if (!state.readers++) {
        for (LogSink & sink : state.sinks) {
            if (!sink) {
                sink = LogQueueSink;
                break;
            }
        }
    }
    state.lock.Leave();
    return queue;
}

const wchar_t * LogQueueGetNext (CLogQueue * queue, int * severity) {
    ASSERT(queue);
    ASSERT(severity);
    LogState & state = State();
    state.lock.Enter();

    LogEntry * found = state.entries.Next(queue);
    while (found && !IsMessage(found))
        found = state.entries.Next(found);
    if (found && queue->m_handedOut) {
        queue->m_handedOut = false;
        found = state.entries.Next(found);
        while (found && !IsMessage(found))
            found = state.entries.Next(found);
    }
    if (found)
        state.entries.Link(queue, LIST_LINK_BEFORE, found);
    else
        state.entries.LinkTail(queue);
    FreeReadMessages(state);

    const wchar_t * text = nullptr;
    if (found) {
        queue->m_handedOut = true;
        *severity = found->m_severity;
        text = static_cast<LogMessage *>(found)->m_text;
    }
    else {
        queue->m_handedOut = false;
        *severity = LOG_QUEUE_MARKER;
    }
    state.lock.Leave();
    return text;
}

void LogEnumKept (LogKeptProc proc, void * context) {
    ASSERT(proc);
    LogState & state = State();
    state.lock.Enter();
    for (LogEntry * entry = state.entries.Head(); entry; entry = state.entries.Next(entry)) {
        if (IsMessage(entry))
            proc(context, entry->m_severity, static_cast<LogMessage *>(entry)->m_text);
    }
    state.lock.Leave();
}

void LogQueueDestroy (CLogQueue * logQ) {
    ASSERT(logQ);
    LogState & state = State();
    state.lock.Enter();
    FreeEntry(state, logQ);
    ASSERT(state.readers);
    if (!--state.readers) {
        for (LogSink & sink : state.sinks) {
            if (sink == LogQueueSink) {
                sink = nullptr;
                break;
            }
        }
        // Nobody reads what is left.
        while (LogEntry * head = state.entries.Head())
            FreeEntry(state, head);
    }
    else {
        FreeReadMessages(state);
    }
    state.lock.Leave();
}
