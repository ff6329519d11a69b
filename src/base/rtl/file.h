// The file API: every module reads and writes its files through these handles. An
// HFile is either a stream of a file inside a local archive, named by its archive file
// id, or a stand-alone file on disk, named by a path; an HArchive is an open local
// archive. Content is handled whole: a file opened for reading is locked to get all of
// its bytes in memory, and a write replaces all of its content. Wherever a path is
// taken, a path that encodes an archive file id (FileIdToPath) names that file in the
// default archive. The archive manager (base/rtl/exe/exefile.h) does the work.
//
// Any thread may use the API; a handle and its locks belong to the caller. Misuse (a
// bad handle, a null path or buffer, an id of 0, a call that needs a flag the handle
// lacks, an id path or id call with no default archive) is an assertion.
#pragma once
#include <cstdint>

struct FileHandle;
struct FileArchiveHandle;
typedef FileHandle *        HFile;
typedef FileArchiveHandle * HArchive;

class CExeArchive;

// Open flags.
const unsigned FILE_OPEN_READ            = 1;   // read the content
const unsigned FILE_OPEN_WRITE           = 2;   // write the content; a missing file is created
const unsigned FILE_OPEN_ORDERED         = 4;   // stand-alone files: write in a crash-safe order
const unsigned FILE_OPEN_NO_WRITE_ACCESS = 8;   // stand-alone files and archives: read without trying write access

// Error codes of the opening and deleting calls (optional out argument).
const unsigned FILE_SUCCESS            = 0;
const unsigned FILE_ERROR_NO_DEFAULT   = 1;   // no default archive or no path: asserted before it is seen
const unsigned FILE_ERROR_NOT_FOUND    = 2;
const unsigned FILE_ERROR_PATH         = 3;   // the path cannot be made a full path
const unsigned FILE_ERROR_ACCESS       = 4;   // access denied, or the file exists
const unsigned FILE_ERROR_SHARING      = 5;   // open in another process, or here as the other kind
const unsigned FILE_ERROR_NO_ARCHIVE   = 6;   // the file holds no archive and was not opened for writing

// Archive file ids: never 0. Ids with this bit are never requested as content (retired
// versions, temporary copies).
const uint32_t FILE_ID_RESERVED_BIT = 0x80000000;
const uint32_t FILE_ID_MAX          = 0xFE010000;   // 0xFF00 x 0xFF00: the largest id a path can hold
const unsigned FILE_ID_MAX_PATH     = 4;            // characters of the longest id path, terminator included

//============================================================================
// Opening and closing
//============================================================================

// An id path opens that stream of the default archive (unknown: FILE_ERROR_NOT_FOUND);
// another path is made a full path (at most 260 characters) and opened as a
// stand-alone file. Null on failure, with *error (optional) set.
HFile    FileOpen (const wchar_t path[], unsigned flags, unsigned * error);
// Stream 0 of fileId in the default archive.
HFile    FileOpenById (uint32_t fileId, unsigned flags, unsigned * error);
// A stream of a file in archive, or in the default archive when archive is null. Only
// the read and write flags that the archive's handle has may be asked for.
HFile    FileOpenStream (HArchive archive, uint32_t fileId, unsigned stream, unsigned flags, unsigned * error);
// Opens (or shares) a local archive; a writable archive is created when the file holds
// none. progress (optional) reports a repair. The path must not encode an id.
HArchive FileOpenArchive (const wchar_t path[], unsigned flags, unsigned * error, void (* progress) (unsigned done, unsigned total));
// On the default property context only; the default archive is cleared when its
// handle's object goes away.
void     FileSetDefaultArchive (HArchive archive);
bool     FileHasDefaultArchive ();
// Closing asserts that no lock through the handle is outstanding.
void     FileClose (HFile file);
void     FileCloseArchive (HArchive archive);

//============================================================================
// Content
//============================================================================

// The whole content (bytes out required); needs FILE_OPEN_READ. Waits for a read in
// progress. A stream that fails its check, or a stand-alone file that could not be
// read, is logged and locks as 0 bytes. The data is followed by two zero bytes.
const void * FileLock (HFile file, unsigned * bytes);
// As FileLock, then the content as UTF-16 text beginning with the mark 0xFEFF: UTF-16
// is kept, big-endian UTF-16 is swapped, anything else is converted from the ANSI
// code page. *bytes counts the mark.
const void * FileLockText (HFile file, unsigned * bytes);
void         FileUnlock (HFile file, const void * data);
// Whether data locked through the handle stands in for content that could not be read
// (logged when locked): it is empty, but the file may not be, so a caller must not take
// it for an empty file, nor replace the file as if it were one.
bool         FileLockFailed (HFile file, const void * data);
// Whether a lock would not wait; needs FILE_OPEN_READ.
bool         FileIsReady (HFile file);
// Replaces the content (data never null, also for 0 bytes); needs FILE_OPEN_WRITE.
// Archive streams are stored compressed when that pays; stand-alone files are
// written in the handle's FILE_OPEN_ORDERED order. The write completes later: false
// when a write or flush of this disk file has failed since this handle last heard of
// it (each failure is also logged). The new content is queued in either case.
bool         FileWrite (HFile file, const void * data, unsigned bytes);
// Waits until every queued operation of the handle's disk file has completed; false
// when one of them failed since this handle last heard of it.
bool         FileWaitWrites (HFile file);
// Last-write time (a Windows file time) of the disk file, read at open: the archive's
// for archive streams.
uint64_t     FileGetTime (HFile file);
// The manager object behind a handle: the archive record, or for an HFile the archive
// record or the stand-alone file (for ExeFileEnum and ExeArchiveCopy).
CExeArchive * FileGetExeObject (HArchive archive);
void *        FileGetExeObject (HFile file);

//============================================================================
// Archive files (archive null: the default archive)
//============================================================================

bool FileExists (HArchive archive, uint32_t fileId, unsigned stream);
bool FileExistsPath (HArchive archive, const wchar_t path[]);   // the path must encode an id
bool FileDelete (HArchive archive, uint32_t fileId);
// An id path deletes that id in the default archive (unknown: FILE_ERROR_NOT_FOUND);
// another path deletes the disk file (open here: FILE_ERROR_SHARING; refused:
// FILE_ERROR_ACCESS; no full path: FILE_ERROR_PATH).
bool FileDeletePath (const wchar_t path[], unsigned * error);
// The lowest and highest id linked to fileId's file; both 0 (and false) when unknown.
bool FileGetIdRange (HArchive archive, uint32_t fileId, uint32_t * lowest, uint32_t * highest);
// Commit after every change (the default), or batch changes until set again.
void FileSetAutoCommit (HArchive archive, bool autoCommit);

//============================================================================
// Ids as paths: c0 = (id - 1) % 0xFF00 + 0x100, c1 = (id - 1) / 0xFF00 + 0x100, then
// for a stream other than 0 the character 0x100 + stream, then 0. A path whose first or
// second character is below 0x100 (a drive letter, say) never encodes an id.
//============================================================================

void     FileIdToPath (uint32_t fileId, wchar_t path[FILE_ID_MAX_PATH]);
void     FileIdStreamToPath (uint32_t fileId, unsigned stream, wchar_t path[FILE_ID_MAX_PATH]);
// The id a path encodes (with its stream, optional out), or 0.
uint32_t ExtractArchiveFileId (const wchar_t path[], unsigned * stream);
// How a path is shown in messages: "%#08x" of the id an id path encodes, else the path
// itself; a new string that the caller frees (MemFree).
wchar_t * FileDisplayName (const wchar_t path[]);
// The name that tells whether two paths open the same file (compare with StrCmpI): an
// id path as it stands, another path made a full path; false when it cannot be made one.
bool     FileGetFullPath (const wchar_t path[], wchar_t full[], unsigned fullChars);

// Called before the process ends abnormally (a crash report starts, the disk is full):
// a dying process writes no memory-leak report.
void FileNotifyCrash ();
