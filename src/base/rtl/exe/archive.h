// The engine of the local archive: the entry table, the directory of file ids, the
// free space and the commit that moves the file from one consistent state to the next.
//
// The engine does no I/O of its own. Its owner supplies the procedures below and
// reports the completion of every queued write, flush and marker through
// ArchiveOnNotify. A commit names its new table in the header only after every write
// of the commit and the flush after them have reported success; a commit with a
// failed write or flush leaves the header naming the last good table (with the
// repair bit set) and releases nothing that table uses.
//
// Not thread-safe: every call, completions included, is made under the owner's lock.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

class CArchive;

// Completion codes, the platform's NOTIFY_FILE_* values.
const unsigned ARCHIVE_NOTIFY_FLUSH  = 0;
const unsigned ARCHIVE_NOTIFY_READ   = 1;
const unsigned ARCHIVE_NOTIFY_MARKER = 2;
const unsigned ARCHIVE_NOTIFY_WRITE  = 3;

// The owner's I/O procedures; user is the value given to ArchiveOpen. The four that
// write are null for an archive that could not be opened for writing.
struct ArchiveIoProcs {
    // Return 0 or the file error code once done; a short read is an error.
    unsigned (* syncRead) (void * user, uint64_t offset, void * buffer, unsigned bytes);
    unsigned (* syncWrite) (void * user, uint64_t offset, const void * data, unsigned bytes);
    // Queue a read into the buffer of the owner's active stream; not reported here.
    void     (* asyncRead) (void * user, uint64_t offset, void * buffer, unsigned bytes);
    // Queues a write; the engine may reuse data at once. Reported as
    // ArchiveOnNotify(ARCHIVE_NOTIFY_WRITE, result, tag).
    void     (* asyncWrite) (void * user, uint64_t offset, const void * data, unsigned bytes, unsigned tag);
    // Queue a flush (reported with ARCHIVE_NOTIFY_FLUSH and its result), or a marker
    // that completes after everything queued before it (ARCHIVE_NOTIFY_MARKER, tag 0).
    void     (* flushRequest) (void * user);
    void     (* markerRequest) (void * user);
};

// Repair progress; the last call passes total for both.
typedef void (* ArchiveProgressProc) (unsigned done, unsigned total);

// One stored stream, as listed by ArchiveEnumFiles.
struct ArchiveEnumRecord {
    uint64_t offset;      // of the stream's extent
    uint32_t bytes;       // stored size plus extraBytes
    uint8_t  stream;
    uint8_t  flags;       // 0: left to the caller
    uint16_t reserved;
    uint32_t lowestId;    // of the file's ids
    uint32_t highestId;
};
static_assert(sizeof(ArchiveEnumRecord) == 24, "ArchiveEnumRecord is 24 bytes");

// Opens the archive in a file of fileSize bytes, repairing it when needed (a writable
// archive is then committed in its repaired state); when the file holds none, creates
// a new one if writable. Null when there is no archive, or when a read (or the new
// archive's header write) failed: *ioError then holds that file error code, else 0.
// Nothing is written to a file whose reads fail.
CArchive * ArchiveOpen (uint64_t fileSize, bool writable, const ArchiveIoProcs & procs, void * user,
    ArchiveProgressProc progress, unsigned * ioError);
// Frees the engine; the owner has seen every queued operation complete. Returns the
// end of allocated space, the length the file may be cut to.
uint64_t ArchiveClose (CArchive * archive);

bool     ArchiveFindStream (CArchive * archive, uint32_t fileId, unsigned stream, unsigned * index);
bool     ArchiveGetStreamInfo (CArchive * archive, uint32_t fileId, unsigned stream, unsigned * index,
             unsigned * bytes, unsigned * extraBytes);
// Starts the asynchronous read of entry index's stored bytes; returns the entry's crc.
uint32_t ArchiveReadStream (CArchive * archive, unsigned index, void * buffer);
// Stores bytes (extraBytes of them a trailer) as the stream's new content; returns the
// entry index. fileId must not be 0.
unsigned ArchiveWriteStream (CArchive * archive, uint32_t fileId, unsigned stream, const void * data,
             unsigned bytes, unsigned extraBytes);
// Removes the id; the file goes with its last id. False when the id is absent.
bool     ArchiveDeleteFile (CArchive * archive, uint32_t fileId);
// Makes linkFileId another name of existingFileId's file; false when that is absent.
bool     ArchiveLinkFile (CArchive * archive, uint32_t linkFileId, uint32_t existingFileId);
// The lowest and highest of the ids linked to fileId's file; false (both 0) when absent.
bool     ArchiveGetIdRange (CArchive * archive, uint32_t fileId, uint32_t * lowest, uint32_t * highest);
// Commit after every change (the default) or only here and when a commit completes.
// Commits at once when changes are pending and no commit runs.
void     ArchiveSetAutoCommit (CArchive * archive, bool autoCommit);
// Appends one record per stored stream, file by file, each file's in chain order.
void     ArchiveEnumFiles (CArchive * archive, TArray<ArchiveEnumRecord> * records);
// Asks for a check of every stream at the next open.
void     ArchiveMarkCorrupt (CArchive * archive);
// Completion of a queued write (with its tag), flush or marker; result 0 or the file
// error code.
void     ArchiveOnNotify (CArchive * archive, unsigned code, unsigned result, unsigned tag);

// For tests and diagnostics.
bool     ArchiveIsCommitted (const CArchive * archive);     // no change waits and no commit runs
uint32_t ArchiveGetCommitCounter (const CArchive * archive); // of the table in memory
unsigned ArchiveGetFileIdCount (const CArchive * archive);
