// Process-wide folders and the single-instance guard.
#pragma once

// 0 when this is the only running instance (the guard is then held until the process
// ends), 1 when another one runs: its window (class "Tolvaren...", the given narrow
// title) has been brought to the front, or, with *unanswered set, it has no such window
// (or the guard could not be had). Answers at once: it never waits for a window.
int  OsSingleInstance (const char title[], bool * unanswered);

// The folder for log and crash files. Set once, by the first OsSetLogDir (which creates
// it); read before that, it becomes the executable's folder.
void OsGetLogDir (unsigned dstChars, wchar_t dst[]);
void OsSetLogDir (const wchar_t path[]);

// Makes the executable's folder the working folder (which every thread shares).
void OsSetCurrentDirToExe ();

// The caption of the program's own message boxes (narrow, copied; "Error" until set)
// and whether the local archive holds the installation's marker file (archive file 4).
void         OsSetMessageBoxName (const char name[], bool installed);
const char * OsGetMessageBoxName ();
bool         OsGetMessageBoxFlag ();
