// Crash reports. A failed assertion (ErrAssert), an unhandled exception (ErrTopLevelFilter)
// and the deadlock watchdog write a plain-text report in sections headed "*--> name <--*"
// to the log file "Tolvaren.log" in the log folder (OsGetLogDir). Assertion and exception
// reports then show the crash dialog, from which the user may mail the report, and write
// the minidump "Crash.dmp" beside the log.
//
// The report text lives outside the heap, so that a report works when the heap is
// exhausted or damaged; every step tolerates failure (unreadable memory is skipped, a
// missing debug library leaves out the trace or the dump, an unwritable log leaves the
// report in the dialog only).
#pragma once
#include <cstddef>

struct _EXCEPTION_POINTERS;
struct ExeThread;

//============================================================================
// Reports
//============================================================================

// Adds a section ("*--> title <--*" and the text) that every later assertion and exception
// report carries at its end. Any thread.
void ErrAddReportSection (const char title[], const char text[]);
// The header reports Flags 1 when flags is nonzero (the client shell: whether the local
// archive holds the full game). The name is kept but no report uses it.
void ErrSetAppInfo (const wchar_t appName[], unsigned flags);

// The process's unhandled-exception filter, installed before main. Steps over a stray
// breakpoint; otherwise writes an "Exception" report and asks the system to end the
// process with the exception's code.
long __stdcall ErrTopLevelFilter (_EXCEPTION_POINTERS * pointers);
// The body of ErrTopLevelFilter, for other filters (the event scheduler's, after adding
// its own section). Returns the filter result.
long ErrReportException (_EXCEPTION_POINTERS * pointers);
// "Check Deadlock": the registers, code, trace and stack of every named thread (or only
// `thread`), appended to the log; no dialog, no dump; the process goes on. The threads are
// suspended only while their contexts and raw stacks are copied.
void ErrReportThreads (const ExeThread * thread);

//============================================================================
// Crash dialog and mailed reports
//============================================================================

enum {
    ERR_TEXT_SEND,            // OK button before sending
    ERR_TEXT_DONT_SEND,       // Cancel button
    ERR_TEXT_INTRO,           // first static text
    ERR_TEXT_ASSURANCE,       // second static text
    ERR_TEXT_NOTES_LABEL,
    ERR_TEXT_INCLUDE_ADDRESS, // check box
    ERR_TEXT_SENT,            // message after a successful send
    ERR_TEXT_SEND_FAILED,     // message after a failed send
    ERR_TEXT_CANCEL_SEND,     // OK button while sending; a %u receives the seconds left
    ERR_TEXT_DETAILS,         // details button
    ERR_DIALOG_TEXTS
};

// Replaces one of the dialog's texts (narrow, in the ANSI code page); indexes of
// ERR_DIALOG_TEXTS or more are ignored. The client shell sets them in the user's language.
void ErrSetDialogText (unsigned index, const char text[]);
// The address written after a report that the user chose to sign: the logged-in account's.
// Kept in the ANSI code page and cut at its first control character.
void ErrSetReplyAddress (const wchar_t address[]);

// The modal crash dialog on the calling thread. reportBytes is the size of the writable
// block that holds report (the mail parameters are placed at its end). Returns the
// dialog's result, 0 when it could not be shown.
int ErrShowReportDialog (const char caption[], const char title[], const char file[], int line,
    size_t reportBytes, char report[]);

// Mails the report through relay ("host:port"; port 25 when none) on a thread of its own,
// and returns the thread's handle (exit code 0 once the relay accepted the message); with
// wait, runs on the calling thread and returns null. notes are UTF-8 (may be empty).
void * ErrMailReport (const char caption[], const char relay[], const char title[], const char file[], int line,
    const char notes[], size_t reportBytes, char report[], bool wait, bool includeReplyAddress);
