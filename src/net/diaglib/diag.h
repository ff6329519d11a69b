// Network diagnostic: a small modal dialog runs six tests one after the other on the
// thread "Diag" (adapter settings, connections, the public address, server connectivity,
// route traces, the DirectX diagnostic) and writes all they print into a plain-text
// report with CRLF line ends, which the user may then open.
//
// System tools run by full path under the system folder, never found through the
// program's folder or the working folder.
#pragma once
#include "base/rtl/array.h"

struct HWND__;

const wchar_t * DiagGetLogFileName ();            // "NetworkDiag.log"

// Shows the dialog, runs the tests and writes reportPath; returns when the dialog has
// closed (after opening the report when the user chose to view it).
void DiagRun (const wchar_t reportPath[]);

// The report: narrow text, always ending with a 0 byte that is not part of the text.
typedef TArray<char> DiagReport;
void DiagPrintf (DiagReport * report, const char format[], ...);   // up to 1023 characters
void DiagAppend (DiagReport * report, const char data[], unsigned bytes);

// Runs a command line, appending what it prints (standard output and error, whole
// lines) to report. A line longer than one 8192-byte read goes in pieces, and the other
// pipe's lines may come between them: each pipe's text stays complete and in order. A first word without a folder names a system tool, run from the
// system folder. With a cancel event (a Windows event handle), setting it ends the
// command with exit code 1.
void   DiagExec (const char commandLine[], DiagReport * report, void * cancelEvent);
// DiagExec on a thread "Exec" of its own into output; the caller waits for the returned
// thread handle and closes it. Null, with the failure in output, when no thread started.
void * DiagExecAsync (const char commandLine[], DiagReport * output, void * cancelEvent);

#if defined(VD_TEST_BUILD)
// Tests only: called instead of opening the report when the user chose to view it.
void DiagSetViewHookForTest (void (* hook) (const wchar_t reportPath[]));
#endif
