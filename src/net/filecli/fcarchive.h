// The storing pipeline: verifies downloaded files (decompressing deltas against the
// retired version they were asked with), expands them and writes them into the local
// archive in priority order, on a background worker on the timer thread and, for files
// that must be expanded on the client thread, in the file client's update. Arrived data
// that cannot be stored now is kept in stream 255 of its file id, so that a later run
// stores it without fetching it again.
//
// Archive naming: the current version of a content file is stored under its file id,
// its base id a second name. A replaced version is retired under fileId |
// FILE_ID_RESERVED_BIT (its plain names deleted) and serves as the next delta base.
#pragma once
#include <cstdint>

class CExeArchive;
struct PropContext;

const uint32_t FILESTORE_LOCAL_ID_MAX = 0x1FFF;    // local files: never purged
const unsigned FILESTORE_SAVED_STREAM = 255;

enum EFileStoreThread {
    FILESTORE_THREAD_CLIENT,
    FILESTORE_THREAD_BG,
};

// The calling thread's event context stores what must be stored on the client thread;
// unbound at its quit event.
void FileStoreBindContext ();
void FileStoreStart (CExeArchive * archive, PropContext * context);
// Stores or saves everything pending; the client context must be unbound.
void FileStoreShutdown ();
// 1 when the file is present; otherwise its record is made (or its priority raised),
// *versionHeld is the retired version to request it against and *arrived tells whether
// its data is here already.
bool FileStoreQuery (unsigned priority, uint32_t fileId, uint32_t baseId, uint32_t * versionHeld, bool * arrived);
// A file whose request is still wanted (data from MemAlloc, owned here).
void FileStoreReceive (uint32_t fileId, uint32_t versionHeld, uint32_t crc, uint32_t outputBytes,
         uint32_t transferBytes, void * data);
void FileStoreSetMode (unsigned threshold, bool yield);
void FileStoreDemoteAll ();
// Retires stored versions that the loaded dependency list no longer names.
void FileStorePurgeStale ();
// A pass over one list: 0 nothing done (or, unless flushing, the other walk is running),
// 2 waiting, 3 a record finished.
unsigned FileStoreRun (unsigned thread, bool flush);
