// A local archive on a disk file: the archive engine's six I/O procedures over the
// platform's file I/O, and the completion procedure that passes every write, flush
// and marker result to the engine under the owner's lock.
//
// The owner holds its lock around every call on the engine; completions arrive on the
// platform's worker threads and take the same lock.
#pragma once
#include <cstdint>
#include "base/rtl/exe/archive.h"

class CCritSect;
struct ArchiveFile;

const unsigned ARCHIVE_FILE_ERROR_NO_ARCHIVE = 6;   // the file holds none and was not opened for writing

// Opens the disk file at fullPath (created when writable) and the archive in it. Null
// on failure, with *error the platform's IO_ERROR_* code, or
// ARCHIVE_FILE_ERROR_NO_ARCHIVE. Called without the lock held.
ArchiveFile * ArchiveFileOpen (const wchar_t fullPath[], bool writable, CCritSect * lock,
    ArchiveProgressProc progress, unsigned * error);
CArchive *    ArchiveFileGetArchive (ArchiveFile * file);
// Waits without the lock until every queued operation of the file has completed
// (a commit in progress queues its next step before its last report is counted).
void          ArchiveFileWaitIdle (ArchiveFile * file);
// Waits until idle, frees the engine and closes the file; a file that was written is
// cut to the end of allocated space. Called without the lock held.
void          ArchiveFileClose (ArchiveFile * file);
