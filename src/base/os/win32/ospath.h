// File-system paths: splitting and assembly, canonical and relative paths, module and
// special folders, folder chains and file enumeration. Both '\\' and '/' separate;
// assembled paths use '\\'. Fixed buffers hold PATH_CHARS characters.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

struct HINSTANCE__;

const unsigned PATH_CHARS           = 260;
const unsigned PATH_COMPONENT_CHARS = 256;  // each PathSplit output; cut to 255 characters

// Drive (a letter and ':' or a UNC "\\server\share"), folder (ending with a separator),
// file name and extension (from the last dot after the last separator). Every output is
// optional and holds PATH_COMPONENT_CHARS characters.
void PathSplit (const wchar_t path[], wchar_t drive[], wchar_t dir[], wchar_t fname[], wchar_t ext[]);
// Assembles the parts given (each optional) into path: a separator is added after the
// folder, a leading one of fname is dropped, a dot is added before the extension.
void PathMake (wchar_t path[], unsigned pathChars, const wchar_t drive[], const wchar_t dir[],
               const wchar_t fname[], const wchar_t ext[]);

// The full canonical path; dst may be src. 0 with an empty dst when it fails or does not fit.
int  PathFromString (wchar_t dst[], const wchar_t src[], unsigned dstChars);
// The full path of path taken relative to the existing folder baseDir (an absolute path
// stays as it is). Never touches the process's working folder.
int  PathFromStringRelative (wchar_t dst[], const wchar_t path[], unsigned dstChars, const wchar_t baseDir[]);

void PathGetModulePath (HINSTANCE__ * module, wchar_t dst[], unsigned dstChars);  // null: the executable
void PathGetExePath (wchar_t dst[], unsigned dstChars);
void PathGetThisModulePath (wchar_t dst[], unsigned dstChars);
unsigned PathGetPersonalDir (wchar_t dst[], unsigned dstChars);   // length, or 0 with dst empty
void PathGetTempDir (wchar_t dst[], unsigned dstChars);           // "C:\temp\" when the system has none

bool            PathIsRelative (const wchar_t src[]);       // empty counts as relative
const wchar_t * PathGetFileName (const wchar_t path[]);     // into path
const wchar_t * PathGetExt (const wchar_t path[]);          // into path: its last dot, or its end

// PathCreateDirectory flags
const unsigned PATH_CREATE_ALL_LEVELS    = 1;   // create every missing level
const unsigned PATH_CREATE_EXISTING_FAIL = 2;   // an existing folder is a failure
const unsigned PATH_CREATE_SYSTEM_ERROR  = 4;   // return the system error code
const unsigned PATH_CREATE_PATH_IS_FILE  = 8;   // the path names a file: create its folder
// PathCreateDirectory results (without PATH_CREATE_SYSTEM_ERROR)
enum {
    PATH_CREATE_OK,
    PATH_CREATE_FAILED,
    PATH_CREATE_ACCESS_DENIED,
    PATH_CREATE_FILE_EXISTS,
    PATH_CREATE_FOLDER_EXISTS,
};
unsigned PathCreateDirectory (const wchar_t path[], unsigned flags);
// Removes the folder (PATH_CREATE_PATH_IS_FILE: the file's folder) and, with
// PATH_CREATE_ALL_LEVELS, each parent that becomes empty. Stops at the first it cannot remove.
void     PathRemoveDirectory (const wchar_t path[], unsigned flags);
int      PathDeleteFile (const wchar_t path[]);     // 1 when deleted
int      PathIsFile (const wchar_t path[]);         // 1 when it exists and is not a folder

// PathFindFiles flags and entry kinds
const unsigned PATH_FIND_FILES      = 1;
const unsigned PATH_FIND_FOLDERS    = 2;
const unsigned PATH_FIND_HIDDEN     = 4;
const unsigned PATH_FIND_SYSTEM     = 8;
const unsigned PATH_FIND_RECURSIVE  = 0x10;    // a "**" in the pattern does the same

struct PathFindEntry {
    uint32_t flags;             // PATH_FIND_FILES or PATH_FIND_FOLDERS, plus HIDDEN and SYSTEM
    uint32_t unused;
    uint64_t bytes;
    uint64_t lastWriteTime;     // file time
    wchar_t  path[PATH_CHARS];  // the pattern's folder joined with the name found
};
// Appends the matches, depth-first with each folder's own matches first. A failure other
// than a missing file or path is logged; the last error is left for the caller.
void PathFindFiles (TArray<PathFindEntry> * entries, const wchar_t pattern[], unsigned flags);

// The path of to relative to from (PATH_REL_FOLDER: from names a folder, else a file whose
// folder is used). 0 with an empty dst when the two have nothing in common.
const unsigned PATH_REL_FOLDER = 2;
int PathMakeRelative (wchar_t dst[], unsigned fromFlags, const wchar_t from[], unsigned toFlags,
                      const wchar_t to[], unsigned dstChars);
