// Wide-text wrappers of the file-system and window functions. On the Windows 9x family
// they convert to the ANSI code page and call the ANSI functions; everywhere else they
// call the wide ones. This is the only place that makes that choice.
#pragma once
#include <cstdint>

struct _SECURITY_ATTRIBUTES;
struct _WIN32_FIND_DATAW;
struct HWND__;
struct HINSTANCE__;

// A wide name or path converted into the 260-byte buffer that the ANSI system functions
// take (cut to fit); Get gives null for a null name. For the other modules that choose
// between the two forms themselves (the registry).
struct OsAnsiPath {
    char text[260];
    explicit OsAnsiPath (const wchar_t path[]);
    const char * Get (const wchar_t path[]) const { return path ? text : nullptr; }
};

// Each returns what the system function returns; the caller reads the last error.
int      OsCreateDirectory (const wchar_t path[], _SECURITY_ATTRIBUTES * security);
void *   OsCreateFile (const wchar_t path[], unsigned access, unsigned share, _SECURITY_ATTRIBUTES * security,
                       unsigned disposition, unsigned flagsAndAttributes, void * templateFile);
int      OsRemoveDirectory (const wchar_t path[]);
int      OsDeleteFile (const wchar_t path[]);
void *   OsFindFirstFile (const wchar_t pattern[], _WIN32_FIND_DATAW * data);
int      OsFindNextFile (void * find, _WIN32_FIND_DATAW * data);
unsigned OsGetCurrentDirectory (unsigned chars, wchar_t dst[]);
unsigned OsGetFileAttributes (const wchar_t path[]);
unsigned OsGetFullPathName (const wchar_t path[], unsigned chars, wchar_t dst[], wchar_t ** filePart);
unsigned GetModuleName (HINSTANCE__ * module, wchar_t dst[], unsigned chars);  // null: the executable
unsigned OsGetTempPath (unsigned chars, wchar_t dst[]);
int      OsMoveFile (const wchar_t from[], const wchar_t to[]);
// Moves from over an existing to in one step where the system can (MoveFileEx), else
// deletes to first (Windows 9x).
int      OsMoveFileReplace (const wchar_t from[], const wchar_t to[]);
int      OsSetCurrentDirectory (const wchar_t path[]);
int      OsSetFileAttributes (const wchar_t path[], unsigned attributes);
int      OsGetWindowText (HWND__ * window, wchar_t dst[], int chars);
int      OsSetWindowText (HWND__ * window, const wchar_t text[]);

// The user's documents folder, created when missing; chars is at least 260.
// Returns its length, or 0 with an empty text.
unsigned OsGetPersonalFolder (unsigned chars, wchar_t dst[]);
// The system's text for an error code on one line (line breaks become spaces).
unsigned OsGetSystemErrorText (unsigned error, unsigned chars, wchar_t dst[]);
// Bytes free to the caller on the volume of path; 0 when unknown.
uint64_t OsGetDiskFreeSpace (const wchar_t path[]);

// The process's command line, captured before main.
const wchar_t * OsGetCommandLine ();
// The module handle of this code; null stands for the executable's own image.
HINSTANCE__ *   OsGetModuleInstance ();
