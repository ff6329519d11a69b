// The archive manager: it owns every file that the file API (base/rtl/file.h) reaches,
// local archives and stand-alone disk files, with one shared object per full path. For
// an archive it runs the archive engine (archive.h) and keeps a record per open stream
// whose content sits in a shared, reference-counted buffer; it compresses content on
// write, checks and expands it on the first lock, and reports corrupt streams. All
// reading and writing is queued on the platform's file I/O and completes on its worker
// threads; a stand-alone file's new content can be written in a crash-safe order.
//
// One lock guards everything here; any thread may call. Reads are waited for outside
// the lock. Flags and error codes are the file API's (FILE_OPEN_*, FILE_ERROR_*).
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/exe/archive.h"
#include "base/rtl/file.h"

class CExeArchive;
class CExeStandalone;

// ExeFileWrite flags.
const unsigned EXE_WRITE_UNCOMPRESSED = 1;   // store the bytes as they are

// During an archive copy no read or write starts while this many bytes are in flight.
const unsigned EXE_COPY_THROTTLE_BYTES = 0x4000000;

//============================================================================
// Archives
//============================================================================

// Opens or shares the archive at a full path (FILE_OPEN_READ is implied). Null on
// failure with *error: the platform's open error, FILE_ERROR_SHARING when the path is
// open here as a stand-alone file or another process holds it, FILE_ERROR_ACCESS when
// write is asked of an archive open here for reading, FILE_ERROR_NO_ARCHIVE when the
// file holds none and was not opened for writing, or the error of a failed read.
CExeArchive * ExeArchiveOpen (const wchar_t fullPath[], unsigned flags, unsigned * error, ArchiveProgressProc progress);
void          ExeArchiveAddRef (CExeArchive * archive);
// The last reference closes the archive once its queued operations are done.
void          ExeArchiveRelease (CExeArchive * archive);
uint64_t      ExeArchiveGetTime (CExeArchive * archive);

bool     ExeFileExists (CExeArchive * archive, uint32_t fileId, unsigned stream);
bool     ExeFileDelete (CExeArchive * archive, uint32_t fileId);
bool     ExeFileLink (CExeArchive * archive, uint32_t linkFileId, uint32_t existingFileId);
bool     ExeFileGetIdRange (CExeArchive * archive, uint32_t fileId, uint32_t * lowest, uint32_t * highest);
void     ExeFileSetAutoCommit (CExeArchive * archive, bool autoCommit);
void     ExeFileEnum (CExeArchive * archive, TArray<ArchiveEnumRecord> * records);

// With FILE_OPEN_READ starts reading the stream, and *opened tells whether it exists;
// FILE_OPEN_WRITE alone succeeds without touching the archive. Neither: whether the
// stream exists. A stream opened (*opened set here or by ExeFileWrite) is released by
// ExeFileClose.
bool ExeFileOpen (CExeArchive * archive, uint32_t fileId, unsigned stream, unsigned flags, bool * opened);
void ExeFileClose (CExeArchive * archive, uint32_t fileId, unsigned stream, bool * opened);
// Whether the open stream's content can be locked without waiting.
bool ExeFileIsReady (CExeArchive * archive, uint32_t fileId, unsigned stream);
// The open stream's content, checked and expanded on first use (later locks get the
// expanded buffer); a corrupt stream is logged, marked for repair and locks as 0 bytes.
const void * ExeFileLock (CExeArchive * archive, uint32_t fileId, unsigned stream, unsigned * bytes);
// Releases a lock of either kind of file (or of ExeFileLockText).
void         ExeFileUnlock (const void * data);
// Locked content as UTF-16 text beginning with 0xFEFF; in place of data, which it
// unlocks when it makes a new buffer.
const void * ExeFileLockText (const void * data, unsigned bytes, unsigned * bytesOut);
// Whether locked data (of either kind of file, or its text) stands in for content that
// could not be read: a failed or short read, a file too large to hold, a stream that
// failed its check. Such data is empty, yet the file is not.
bool         ExeFileLockFailed (const void * data);
// Stores new content, compressed unless EXE_WRITE_UNCOMPRESSED (when compression saves
// at least 8 bytes). Opens the stream (*opened) when it is not yet.
void ExeFileWrite (CExeArchive * archive, uint32_t fileId, unsigned stream, const void * data, unsigned bytes,
         unsigned flags, bool * opened);

// Copies the source's streams listed in files (the source's ExeFileEnum records; sorted
// and marked here) into destination: each copied file's streams go in under its
// temporary id (highest id | FILE_ID_RESERVED_BIT), and once a file's last stream is in,
// the destination's older version goes and the file takes its lowest and highest ids.
// progress returns 0 to cancel (*canceled is set): streams copied so far stay under
// their temporary ids. Auto-commit is off during the copy and on after it.
typedef int (* ExeCopyProgressProc) (void * context, uint64_t copied, uint64_t total);
void ExeArchiveCopy (CExeArchive * source, CExeArchive * destination, TArray<ArchiveEnumRecord> * files,
         ExeCopyProgressProc progress, void * context, bool * canceled);

//============================================================================
// Stand-alone files
//============================================================================

// Opens or shares a disk file at a full path; with FILE_OPEN_READ its whole content is
// read at once (a file that cannot be read whole is logged and reads as 0 bytes).
CExeStandalone * ExeStandaloneOpen (const wchar_t fullPath[], unsigned flags, unsigned * error);
void             ExeStandaloneRelease (CExeStandalone * file);
bool             ExeStandaloneIsReady (CExeStandalone * file);
const void *     ExeStandaloneLock (CExeStandalone * file, unsigned * bytes);
// Replaces the content; ordered: tail, flush, head when it grows, write then truncate
// when it shrinks. Without the order a shorter file keeps its old tail until closed.
// When a write of the new content fails, the file is not cut to the new length and a
// head waiting for a failed tail is not written, so that the old content stays whole.
void             ExeStandaloneWrite (CExeStandalone * file, const void * data, unsigned bytes, bool ordered);
uint64_t         ExeStandaloneGetTime (CExeStandalone * file);

// Deletes a disk file that is not open here (else FILE_ERROR_SHARING; a refused delete:
// FILE_ERROR_ACCESS).
bool ExeFileDeletePath (const wchar_t fullPath[], unsigned * error);

//============================================================================
// Write results. A disk file counts its failed writes and flushes (each is logged):
// callers compare the count with the one they saw last.
//============================================================================

unsigned ExeArchiveGetWriteFailures (CExeArchive * archive);
unsigned ExeStandaloneGetWriteFailures (CExeStandalone * file);
// Wait until every queued operation of the file has completed (not on the lock).
void     ExeArchiveWaitIdle (CExeArchive * archive);
void     ExeStandaloneWaitIdle (CExeStandalone * file);
