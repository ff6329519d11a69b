// Shared by the crash-report files (and their tests): the report buffer, the stack
// walker, the thread section and the end of every report.
#pragma once
#include <cstddef>
#include <cstdint>
#include "base/os/win32/exe/errdump/errdump.h"

struct _CONTEXT;

const unsigned ERR_REPORT_TEXT_BYTES = 0x80000;     // the text is cut here
const unsigned ERR_MAIL_PARAMS_BYTES = 2352;        // room kept after the text for the mail
const unsigned ERR_LOG_PATH_CHARS    = 260;

// Allocated with the system's virtual-memory allocator, never the heap.
struct ErrReport {
    unsigned length;                                // of the text so far
    wchar_t  logPath[ERR_LOG_PATH_CHARS];           // the log folder joined with "Tolvaren.log"
    char     text[ERR_REPORT_TEXT_BYTES + 1 + ERR_MAIL_PARAMS_BYTES];
    void *   scratch;                               // the extra bytes asked for at creation
    size_t   scratchBytes;
};

// Null when the system has no memory to give. scratchBytes (page-aligned, zeroed) follow.
ErrReport * ErrReportCreate (size_t scratchBytes);
void        ErrReportDestroy (ErrReport * report);
// Formats into the space left; every line feed that does not follow a carriage return
// becomes a space, so that the report's lines always end in CR LF.
void        ErrReportPrintf (ErrReport * report, const char format[], ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// Text that is not a format, with the same line-feed rule.
void        ErrReportAppend (ErrReport * report, const char text[], size_t bytes);
// Raw bytes of a dump line: skipped when they would pass the end; bytes outside 32..126
// become '.'.
void        ErrReportAppendBytes (ErrReport * report, const void * bytes, size_t count);

// The header, the system section, the error logs and the extra sections.
void ErrReportAppendHeader (ErrReport * report);
void ErrReportAppendSystem (ErrReport * report);
void ErrReportAppendErrorLogs (ErrReport * report);
void ErrReportAppendSections (ErrReport * report);

// One thread's registers as the report prints them. wide: the 64-bit register set.
struct ErrRegisters {
    bool     wide;
    uint64_t ax, bx, cx, dx, si, di;
    uint64_t r8to15[8];
    uint64_t ip, sp, bp;
    unsigned cs, ss, ds, es, fs, gs, flags;
};
void ErrRegistersFromContext (const _CONTEXT & context, ErrRegisters * registers);
void ErrAppendRegisters (ErrReport * report, const wchar_t name[], const void * handle, const ErrRegisters & registers);

// A thread's stack copied while the thread was suspended: reads inside it come from the copy.
struct ErrStackCopy {
    uintptr_t    address;
    size_t       bytes;
    const void * data;
};
// Reads memory of the process (or of the copy); false when any of it is unreadable.
bool ErrReadMemory (const ErrStackCopy * copy, uintptr_t address, void * dst, size_t bytes);

// The image-help library's stack walk, loaded for one report. Missing functions stay null
// (and every one fetched after a missing one): the trace is then left out.
struct ErrStackWalker {
    void *   library;           // "ImageHlp.dll"
    void *   process;           // once the symbol handler is initialised
    char     exePath[ERR_LOG_PATH_CHARS];
    char *   exeName;           // into exePath
    bool     walk64;
    void *   symGetModuleInfo;
    void *   stackWalk;
    void *   symFunctionTableAccess;
    void *   symGetModuleBase;
    void *   symGetSymFromAddr;
    void *   stackWalk64;
    void *   symFunctionTableAccess64;
    void *   symGetModuleBase64;
};
void ErrStackWalkerInit (ErrStackWalker * walker);
void ErrStackWalkerCleanup (ErrStackWalker * walker);

// The thread section: registers, register memory dumps (with dumpRegisters), code, trace
// and stack. thread is the handle the walk uses.
void ErrWriteThreadState (ErrReport * report, ErrStackWalker * walker, const wchar_t name[], void * thread,
    const _CONTEXT & context, bool dumpRegisters, const ErrStackCopy * copy);

// Appends the report to the log file, shows the crash dialog and writes the minidump.
void ErrFinishReport (ErrReport * report, ErrStackWalker * walker, _EXCEPTION_POINTERS * pointers,
    const char title[], const char file[], int line);
// Appends the report's text to its log file; false when it could not be written.
bool ErrReportWriteLog (const ErrReport * report);

// Test builds: VD_CRASH_QUIET=1 in the environment skips the dialog and the minidump, and
// the two slow lookups (the symbol handler for the trace, the computer's own addresses), so
// that the suite's many death tests stay quick; the crash tests clear it. Always false in
// the product.
#if defined(VD_TEST_BUILD)
bool ErrQuietForTests ();
#else
inline bool ErrQuietForTests () { return false; }
#endif

//============================================================================
// Mail
//============================================================================

const unsigned ERR_MAIL_HOST_CHARS    = 128;
const unsigned ERR_MAIL_ADDRESS_CHARS = 128;
const unsigned ERR_MAIL_SUBJECT_CHARS = 512;
const unsigned ERR_MAIL_NOTES_BYTES   = 1554;      // "User notes:" and 1536 bytes of UTF-8
const unsigned ERR_MAIL_NOTES_CHARS   = 512;       // what the user may type
const unsigned ERR_MAIL_REPLY_BYTES   = 1460;      // the relay's replies are read in pieces of this

// What the mail thread works from, carved from the end of the report's buffer.
struct ErrMailParams {
    const char * report;
    unsigned     port;
    char         host[ERR_MAIL_HOST_CHARS];
    char         address[ERR_MAIL_ADDRESS_CHARS];  // written after the report
    char         subject[ERR_MAIL_SUBJECT_CHARS];
    char         notes[ERR_MAIL_NOTES_BYTES];      // the notes block, or empty
};

struct ErrMailRelay {
    const char * relay;       // "host:port"
    unsigned     timeoutMs;
};
// The relays a send tries, in order (one).
const ErrMailRelay * ErrMailGetRelays (unsigned * count);
