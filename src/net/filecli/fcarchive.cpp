/*
 * Turns downloaded or previously saved bytes into finished archive files. FileStoreQuery makes one
 * record per wanted file id, FileStoreReceive attaches the data and queues the record, and Walk
 * takes records in list order and passes each to Step. Step resumes from whatever state the record
 * is in: load the saved copy, decompress and verify, expand, then write and link. s_storeLock
 * guards the records and lists but is released during a step, while s_running admits one walk at a
 * time across both threads. FileStoreStart has to run first, since without an archive queries
 * return false and received data is freed.
 */
#include <atomic>
#include <cstdlib>
#include <cstring>
#include "net/filecli/fcarchive.h"
#include "net/filecli/fcdep.h"
#include "net/filecli/fclocal.h"
#include "net/filecli/filecli.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exetimer.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/crc.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/compress/cmp.h"
#include "engine/event/event.h"

namespace {

const unsigned SAVED_TRAILER_BYTES = 12;    // u32 CRC, u32 uncompressed bytes, u32 transfer bytes
// All bits are set, so a plain test for any expansion flag succeeds on an unclassified record.
// Code that tests a flag must rule this value out first, as Walk does.
const unsigned BLOAT_UNCLASSIFIED  = ~0u;

// Tells Walk what to do with the record after a step: NOT_NOW moves on to the next record, or
// drops this one when flushing; FINISHED destroys it; WAIT ends the walk so that a later one
// resumes the same record; CLIENT_THREAD moves it to the client list.
enum EStepResult {
    STEP_NOT_NOW,
    STEP_FINISHED,
    STEP_WAIT,
    STEP_CLIENT_THREAD,
};

// One wanted file, from the query until it is stored, saved for later or dropped. It is in
// s_records all that time, but in a list only once data has arrived or was found on disk. The data
// is in memory, in the saved stream or in both: LoadSaved leaves savedDataOnDisk set, and Store
// clears it.
struct FileStoreRec {
    uint32_t               fileId;
    uint32_t               baseId;
    unsigned               priority;
    THashLink<FileStoreRec> workLink;
    unsigned               list;            // FILESTORE_THREAD_*, or LIST_NONE
    uint32_t               deltaBase;       // file id of the retired version, 0: none
    bool                   deltaFileOpened;
    bool                   savedFileOpened;
    bool                   savedDataOnDisk;
    // Set while Walk has released the lock to run a step on this record; FileStoreDemoteAll leaves
    // such a record's priority alone.
    bool                   stepping;
    uint32_t               crc;
    uint32_t               outputBytes;
    uint32_t               transferBytes;  // 0 once decompressed
    // State of an expansion spread over several walks. While it is set, Store skips its first-time
    // cleanup and a flush goes on to store the file instead of saving it. It must be null again
    // before Destroy.
    void *                 incrementalBloat;
    unsigned               bloatFlags;
    uint8_t *              data;
    unsigned               dataBytes;
};

// One past the valid indexes of s_lists (0 and 1), so it must be tested for before list is used as
// an index.
const unsigned LIST_NONE = 2;

} // namespace

static CCritSect                s_storeLock;
static THash<FileStoreRec>      s_records;
static TArray<FileStoreRec *>   s_lists[2];       // by priority (2 first), then arrival
static CExeArchive *            s_archive;
// While this is null, files that need the client thread are saved to disk instead of expanded.
static EventContext *           s_clientContext;
static ExeTimer *               s_worker;
// Set by the client thread, read by both walks.
static std::atomic<unsigned>    s_threshold;
static std::atomic<bool>        s_yield;
static std::atomic<bool>        s_running;
// The download layer's expansion, registered before any file is stored.
static std::atomic<const FileCliExpansion *> s_expansion;

static void WakeWorker () {
    if (s_worker)
        ExeTimerSet(s_worker, 0, EXE_TIMER_SET_EARLIER);
}

//============================================================================
// Records (storing lock held)
//============================================================================

static void ListRemove (FileStoreRec * rec) {
    if (rec->list == LIST_NONE)
        return;
    TArray<FileStoreRec *> & list = s_lists[rec->list];
    for (unsigned i = 0; i < list.Count(); ++i)
        if (list[i] == rec) {
            list.RemoveAt(i);
            break;
        }
    rec->list = LIST_NONE;
}

// Searches from the back and stops at the first equal or higher priority, so equals keep their
// order. With priorities 2, 1, 1, 0 in the list, a new 1 goes in at index 3, before the 0. Also
// serves to move a record, since it first leaves the list it is in.
static void ListInsert (FileStoreRec * rec, unsigned which) {
    ListRemove(rec);
    TArray<FileStoreRec *> & list = s_lists[which];
    unsigned at = list.Count();
    while (at && list[at - 1]->priority < rec->priority)
        --at;
    list.Insert(rec, at);
    rec->list = which;
}

static void CloseDelta (FileStoreRec * rec) {
    if (rec->deltaFileOpened)
        ExeFileClose(s_archive, rec->deltaBase | FILE_ID_RESERVED_BIT, 0, &rec->deltaFileOpened);
}

static void CloseSaved (FileStoreRec * rec) {
    if (rec->savedFileOpened)
        ExeFileClose(s_archive, rec->fileId, FILESTORE_SAVED_STREAM, &rec->savedFileOpened);
}

static void FreeData (FileStoreRec * rec) {
    MemFree(rec->data);
    rec->data      = nullptr;
    rec->dataBytes = 0;
}

// Called from Walk, and from FileStoreShutdown once the walks are over. That is why a record
// pointer stays valid while Walk has the lock released; a further caller would break this.
static void Destroy (FileStoreRec * rec) {
    CloseDelta(rec);
    CloseSaved(rec);
    FreeData(rec);
    ListRemove(rec);
    s_records.Remove(rec);
    ASSERT(!rec->incrementalBloat);
    delete rec;
}

// Arrived data goes to stream 255: the bytes, zeros to a multiple of 4, then the trailer.
static void SaveToDisk (FileStoreRec * rec) {
    ASSERT(rec->data);
    // Rounds up to a multiple of 4: 10 data bytes give 12, and with the trailer the stream is 24
    // bytes long. LoadSaved recovers the exact 10 from the trailer, not from the stream length.
    unsigned padded = (rec->dataBytes + 3) & ~3u;
    CByteArray saved;
    saved.SetCount(padded + SAVED_TRAILER_BYTES);
    memset(saved.Ptr(), 0, saved.Count());
    memcpy(saved.Ptr(), rec->data, rec->dataBytes);
    // If the data was already decompressed, transferBytes is 0 here; LoadSaved then takes
    // outputBytes as the length, and Step skips decompression.
    const uint32_t trailer[3] = { rec->crc, rec->outputBytes, rec->transferBytes };
    memcpy(saved.Ptr() + padded, trailer, sizeof(trailer));
    bool opened = false;
    ExeFileWrite(s_archive, rec->fileId, FILESTORE_SAVED_STREAM, saved.Ptr(), saved.Count(), EXE_WRITE_UNCOMPRESSED,
        &opened);
    ExeFileClose(s_archive, rec->fileId, FILESTORE_SAVED_STREAM, &opened);
    // The memory copy goes but the record keeps its place in its list; a later step reads the data
    // back through LoadSaved.
    FreeData(rec);
    rec->savedDataOnDisk = true;
}

//============================================================================
// Query
//============================================================================

// Makes (lowest or highest) name a retired name: linked to its reserved twin, then deleted.
static void Retire (uint32_t name) {
    uint32_t twin = name | FILE_ID_RESERVED_BIT;
    uint32_t lo, hi, tlo, thi;
    ExeFileGetIdRange(s_archive, name, &lo, &hi);
    // A twin with a different id range belongs to another file, so it is removed to free the name.
    // Equal ranges mean the twin already names this file.
    if (ExeFileGetIdRange(s_archive, twin, &tlo, &thi) && (tlo != lo || thi != hi))
        ExeFileDelete(s_archive, twin);
    // Linking before deleting keeps the file reachable under at least one name throughout.
    ExeFileLink(s_archive, twin, name);
    ExeFileDelete(s_archive, name);
}

// Tidies the base id's versions and finds the retired version to ask a delta against.
static uint32_t TidyVersions (uint32_t fileId, uint32_t baseId) {
    const uint32_t twinBase = baseId | FILE_ID_RESERVED_BIT;
    // The bound ends the loop when a delete fails and the same range keeps coming back; the file
    // is then requested without a delta base.
    for (unsigned guard = 0; guard < 64; ++guard) {
        uint32_t lo, hi, name;
        if (ExeFileGetIdRange(s_archive, baseId, &lo, &hi))
            name = baseId;
        else if (ExeFileGetIdRange(s_archive, twinBase, &lo, &hi))
            name = twinBase;
        else
            return 0;
        uint32_t bit = name & FILE_ID_RESERVED_BIT;
        // The range reaches below this base id, so the lowest name does not belong to this file's
        // versions.
        if ((lo & ~FILE_ID_RESERVED_BIT) < baseId) {
            ExeFileDelete(s_archive, lo);
            continue;
        }
        // A version newer than the requested one is dropped; only older ones can serve as delta
        // base.
        if ((hi & ~FILE_ID_RESERVED_BIT) > fileId) {
            ExeFileDelete(s_archive, hi);
            continue;
        }
        if (!bit) {
            // Plain names other than the requested id are retired; the twin carries on.
            if (hi == fileId)
                return 0;
            Retire(hi);
            if (lo != hi)
                Retire(lo);
            continue;
        }
        // The requested version itself was retired earlier. It cannot be its own delta base, so it
        // goes and the search continues.
        if ((hi & ~FILE_ID_RESERVED_BIT) == fileId) {
            ExeFileDelete(s_archive, hi);
            continue;
        }
        // A delta needs the content in stream 0; a name without it is useless and is deleted.
        if (ExeFileExists(s_archive, hi, 0))
            return hi & ~FILE_ID_RESERVED_BIT;
        ExeFileDelete(s_archive, hi);
    }
    return 0;
}

// Returns true only if the file is completely stored, and then makes no record. On false with no
// archive started, no record exists either and both outputs stay 0 and false.
bool FileStoreQuery (unsigned priority, uint32_t fileId, uint32_t baseId, uint32_t * versionHeld, bool * arrived) {
    ASSERT(priority < FILECLI_NUM_PRIORITY);
    ASSERT((int)fileId > 0);
    ASSERT((int)baseId > 0);
    *versionHeld = 0;
    *arrived     = false;
    s_storeLock.Enter();
    if (!s_archive) {
        s_storeLock.Leave();
        return false;
    }
    if (FileStoreRec * rec = s_records.FindU32(fileId)) {
        if (rec->priority < priority) {
            rec->priority = priority;
            // Reinserting moves the record up to its new priority, behind those already waiting
            // there. A record in no list has no data yet and is placed by FileStoreReceive.
            if (rec->list != LIST_NONE)
                ListInsert(rec, rec->list);
            WakeWorker();
        }
        *versionHeld = rec->deltaBase;
        *arrived     = rec->data || rec->savedDataOnDisk;
        s_storeLock.Leave();
        return false;
    }
    uint32_t lo, hi;
    // Content alone is not enough: the base id must be linked to it and no higher name may exist.
    // For base 0x5000 and file 0x5003 the range has to be exactly 0x5000 to 0x5003. If Store was
    // cut off before its link, lo is 0x5003 and the file counts as missing.
    if (ExeFileExists(s_archive, fileId, 0) && ExeFileGetIdRange(s_archive, fileId, &lo, &hi)
        && (lo == baseId || baseId == fileId) && hi == fileId) {
        s_storeLock.Leave();
        return true;
    }
    uint32_t held = TidyVersions(fileId, baseId);
    FileStoreRec * rec = new FileStoreRec;
    memset((void *)rec, 0, sizeof(*rec));
    // The memset also wiped the link member, so it is constructed again before s_records uses it.
    new (&rec->workLink) THashLink<FileStoreRec>;
    rec->fileId     = fileId;
    rec->baseId     = baseId;
    rec->priority   = priority;
    rec->deltaBase  = held;
    rec->list       = LIST_NONE;
    rec->bloatFlags = BLOAT_UNCLASSIFIED;
    s_records.Add(rec, HashU32(fileId));
    // An earlier run left this file's data in the saved stream, so it can be queued at once with
    // nothing to download.
    if (ExeFileExists(s_archive, fileId, FILESTORE_SAVED_STREAM)) {
        rec->savedDataOnDisk = true;
        ListInsert(rec, FILESTORE_THREAD_BG);
        if (priority >= s_threshold)
            WakeWorker();
    }
    *versionHeld = held;
    *arrived     = rec->savedDataOnDisk;
    s_storeLock.Leave();
    return false;
}

// Takes ownership of data in every case: it is either attached to the record or freed here.
void FileStoreReceive (uint32_t fileId, uint32_t versionHeld, uint32_t crc, uint32_t outputBytes,
    uint32_t transferBytes, void * data) {
    s_storeLock.Enter();
    FileStoreRec * rec = s_archive ? s_records.FindU32(fileId) : nullptr;
    // A record being stepped has no data only once its step asked for the file again
    // (Refetch): the new copy may arrive before that step has returned, and is kept.
    if (!rec || rec->data || rec->savedDataOnDisk) {
        // No archive, or a copy of a file already here: nothing to store.
        s_storeLock.Leave();
        MemFree(data);
        return;
    }
    ASSERT(!rec->savedFileOpened);
    ASSERT(!rec->incrementalBloat);
    // The data was made against another version than the record expected. The open delta file is
    // closed first, because CloseDelta derives the file id from deltaBase.
    if (versionHeld != rec->deltaBase) {
        CloseDelta(rec);
        rec->deltaBase = versionHeld;
    }
    rec->crc           = crc;
    rec->outputBytes   = outputBytes;
    rec->transferBytes = transferBytes;
    rec->data          = (uint8_t *)data;
    rec->dataBytes     = transferBytes;
    rec->bloatFlags    = BLOAT_UNCLASSIFIED;
    ListInsert(rec, FILESTORE_THREAD_BG);
    // Below the threshold no walk would take the record now, so its data goes to disk instead of
    // staying in memory. It remains listed and is loaded when the threshold drops or its priority
    // rises.
    if (rec->priority < s_threshold)
        SaveToDisk(rec);
    else
        WakeWorker();
    s_storeLock.Leave();
}

//============================================================================
// Steps (storing lock released; the record is marked as being stepped)
//============================================================================

// The file failed a check: forget its data and ask for it again.
static unsigned Refetch (FileStoreRec * rec, const char reason[]) {
    LogMsg(2, "File %#x:%#x %s; requesting it again", rec->fileId, rec->baseId, reason);
    s_storeLock.Enter();
    CloseSaved(rec);
    CloseDelta(rec);
    FreeData(rec);
    rec->savedDataOnDisk = false;
    rec->transferBytes   = 0;
    ListRemove(rec);
    s_storeLock.Leave();
    ExeFileDelete(s_archive, rec->fileId);
    FileCliRetryFile(rec->fileId, rec->baseId);
    return STEP_NOT_NOW;
}

// Reverses SaveToDisk. May return STEP_WAIT while the archive reads; savedFileOpened stays set, so
// the next walk continues with the ready test instead of opening again.
static unsigned LoadSaved (FileStoreRec * rec) {
    if (!rec->savedFileOpened) {
        ExeFileOpen(s_archive, rec->fileId, FILESTORE_SAVED_STREAM, FILE_OPEN_READ, &rec->savedFileOpened);
        if (!rec->savedFileOpened)
            return Refetch(rec, "lost its saved data");
    }
    if (!ExeFileIsReady(s_archive, rec->fileId, FILESTORE_SAVED_STREAM))
        return STEP_WAIT;
    unsigned bytes = 0;
    const uint8_t * saved = (const uint8_t *)ExeFileLock(s_archive, rec->fileId, FILESTORE_SAVED_STREAM, &bytes);
    bool valid = false;
    if (bytes > SAVED_TRAILER_BYTES) {
        uint32_t trailer[3];
        memcpy(trailer, saved + bytes - SAVED_TRAILER_BYTES, sizeof(trailer));
        // A zero transfer size marks data saved after decompression. Trailer sizes of 500 output
        // and 120 transfer mean 120 bytes follow as compressed data; 500 and 0 mean 500 plain
        // bytes.
        uint32_t length = trailer[2] ? trailer[2] : trailer[1];
        // The lengths come from disk, so they are checked against the cap and the actual stream
        // size before anything is copied.
        if (length && length <= FILECLI_FILE_MAX && ((length + 3) & ~3u) + SAVED_TRAILER_BYTES <= bytes) {
            rec->crc           = trailer[0];
            rec->outputBytes   = trailer[1];
            rec->transferBytes = trailer[2];
            rec->dataBytes     = length;
            rec->data          = (uint8_t *)MemDup(saved, length, 0, __FILE__, __LINE__);
            valid = true;
        }
    }
    ExeFileUnlock(saved);
    CloseSaved(rec);
    if (!valid)
        return Refetch(rec, "has damaged saved data");
    return STEP_FINISHED;
}

// Old and new dependency lists: every base id the new one dropped leaves the archive.
static void DeleteDroppedFiles (const void * oldData, unsigned oldBytes, const void * newData, unsigned newBytes) {
    TArray<FileDepPair> oldPairs, newPairs;
    if (FileDepParseSorted(oldBytes, oldData, &oldPairs) || FileDepParseSorted(newBytes, newData, &newPairs)) {
        LogMsg(2, "Dependency list does not parse: no files purged");
        return;
    }
    unsigned j = 0;
    // The last old entry is not treated as a file. The inner loop has no bounds test, so the new
    // list must end with an entry whose base id is not below any old id examined here.
    for (unsigned i = 0; i + 1 < oldPairs.Count(); ++i) {
        uint32_t baseId = oldPairs[i].baseId;
        while (newPairs[j].baseId < baseId)
            ++j;
        if (newPairs[j].baseId == baseId || baseId <= FILESTORE_LOCAL_ID_MAX)
            continue;
        uint32_t fileId = oldPairs[i].fileId;
        ExeFileDelete(s_archive, fileId);
        ExeFileDelete(s_archive, baseId);
        ExeFileDelete(s_archive, fileId | FILE_ID_RESERVED_BIT);
        ExeFileDelete(s_archive, baseId | FILE_ID_RESERVED_BIT);
    }
}

// Replaces the transferred bytes with the verified output. Can return STEP_WAIT while the delta
// base is being read, with the record unchanged apart from deltaFileOpened.
static unsigned Decompress (FileStoreRec * rec) {
    const void * old = nullptr;
    unsigned oldBytes = 0;
    uint32_t deltaId = rec->deltaBase | FILE_ID_RESERVED_BIT;
    if (rec->deltaBase) {
        if (!rec->deltaFileOpened) {
            ExeFileOpen(s_archive, deltaId, 0, FILE_OPEN_READ, &rec->deltaFileOpened);
            // The retired version is gone. Decompression is tried without it; if the data did
            // depend on it, the check fails and the file is requested again, this time with no
            // version held.
            if (!rec->deltaFileOpened)
                rec->deltaBase = 0;
        }
        if (rec->deltaFileOpened) {
            if (!ExeFileIsReady(s_archive, deltaId, 0))
                return STEP_WAIT;
            old = ExeFileLock(s_archive, deltaId, 0, &oldBytes);
        }
    }
    uint8_t * output = nullptr;
    // The sizes arrived with the file, so implausible ones are refused before memory is allocated
    // for them.
    bool ok = rec->transferBytes <= rec->outputBytes && rec->outputBytes <= FILECLI_FILE_MAX
        && rec->outputBytes <= CmpMaxDecompressedBytes(rec->transferBytes);
    if (ok) {
        output = (uint8_t *)MemAlloc(rec->outputBytes, 0, __FILE__, __LINE__);
        ok = CmpDecompress(output, rec->outputBytes, rec->data, rec->transferBytes, old, oldBytes) != 0;
    }
    if (ok) {
        uint32_t crc = CrcCompute(0, output, rec->outputBytes);
        // The checksum runs over the content and then the file id, so correct bytes delivered
        // under the wrong id fail as well.
        crc = CrcCompute(crc, &rec->fileId, sizeof(rec->fileId));
        ok = crc == rec->crc;
    }
    // This is the one moment when the old and new lists are both in memory. It has to come after
    // the checksum, since deletions follow from the new list, and before the old one is unlocked.
    if (ok && old && (rec->baseId == FILE_DEP_LIST_BASE_ID || rec->baseId == FILE_DEP_LIST_OLD_BASE_ID))
        DeleteDroppedFiles(old, oldBytes, output, rec->outputBytes);
    if (old)
        ExeFileUnlock(old);
    CloseDelta(rec);
    if (!ok) {
        MemFree(output);
        return Refetch(rec, "failed its check");
    }
    MemFree(rec->data);
    rec->data          = output;
    rec->dataBytes     = rec->outputBytes;
    // Marks data as plain, so a step that resumes this record after a wait or yield does not
    // decompress it twice.
    rec->transferBytes = 0;
    return STEP_FINISHED;
}

// Without an expansion registered, a file is stored as it came.
static unsigned ExpandFlags (unsigned bytes, const void * data) {
    const FileCliExpansion * expansion = s_expansion;
    return expansion ? expansion->flags(bytes, data) : 0;
}

static bool Expand (uint32_t fileId, unsigned bytes, const void * data, bool * failed, CByteArray * newData,
    void ** state) {
    if (const FileCliExpansion * expansion = s_expansion)
        return expansion->expand(fileId, bytes, data, failed, newData, state);
    *failed = false;
    if (state)
        *state = nullptr;
    return true;
}

// Expands the data and writes it under the file id, then makes the base id a second name for it.
// Returns STEP_WAIT while an incremental expansion is unfinished; the next walk calls it again
// with the state kept in the record.
static unsigned Store (FileStoreRec * rec, bool yieldNow, bool flush) {
    CByteArray newData;
    // Runs once per file, before expansion begins. The delete clears what is held under the file
    // id, so savedDataOnDisk has to be cleared with it; from here on the data exists only in
    // memory.
    if (!rec->incrementalBloat) {
        CloseDelta(rec);
        rec->deltaBase       = 0;
        rec->savedDataOnDisk = false;
        ExeFileDelete(s_archive, rec->fileId);
    }
    bool failed = false;
    // A state pointer allows the expansion to stop partway. It is passed when yielding or when
    // continuing a started expansion; a flush passes null because no later walk would finish the
    // work.
    bool done = Expand(rec->fileId, rec->dataBytes, rec->data, &failed, &newData,
        (yieldNow || rec->incrementalBloat) && !flush ? &rec->incrementalBloat : nullptr);
    if (failed) {
        rec->incrementalBloat = nullptr;
        return Refetch(rec, "could not be expanded");
    }
    if (!done)
        return STEP_WAIT;
    if (rec->baseId == FILE_DEP_LIST_BASE_ID) {
        // A list is kept as it came; the file client loads it (and handles its errors).
        ASSERT(!newData.Bytes());
    }
    else if (rec->baseId == FILE_DEP_LIST_OLD_BASE_ID)
        ASSERT_SWITCH(baseId);
    bool opened = false;
    if (newData.Bytes())
        ExeFileWrite(s_archive, rec->fileId, 0, newData.Ptr(), newData.Bytes(), 0, &opened);
    else
        ExeFileWrite(s_archive, rec->fileId, 0, rec->data, rec->dataBytes, 0, &opened);
    ExeFileClose(s_archive, rec->fileId, 0, &opened);
    // The retired version that served as delta base goes.
    uint32_t lo, hi;
    // A delete that fails would leave the range as it was: stop rather than spin.
    while (ExeFileGetIdRange(s_archive, rec->baseId | FILE_ID_RESERVED_BIT, &lo, &hi) && hi > rec->fileId) {
        if (!ExeFileDelete(s_archive, hi))
            break;
    }
    // The base id may still name an older version, so that name is removed before it is linked to
    // the new file. When both ids are equal the file already has its only name.
    if (rec->baseId != rec->fileId) {
        if (ExeFileGetIdRange(s_archive, rec->baseId, &lo, &hi))
            ExeFileDelete(s_archive, rec->baseId);
        bool result = ExeFileLink(s_archive, rec->baseId, rec->fileId);
        ASSERT(result);
    }
    // Done after the write and link, so the archive already holds the list when the file client
    // loads it.
    if (rec->baseId == FILE_DEP_LIST_BASE_ID)
        FileCliLoadDependencyFile(rec->fileId, rec->dataBytes, rec->data);
    return STEP_FINISHED;
}

// Runs the stages in order, each guarded by the record's state, so a record that waited picks up
// where it stopped. Any result other than STEP_FINISHED from a stage is passed straight to Walk.
static unsigned Step (FileStoreRec * rec, unsigned thread, bool yieldNow, bool flush) {
    // A flush does not start new work: data in memory is saved for a later run and the record
    // ends. A half-done expansion is carried through instead.
    if (flush && !rec->incrementalBloat) {
        if (rec->data) {
            s_storeLock.Enter();
            SaveToDisk(rec);
            s_storeLock.Leave();
        }
        return STEP_FINISHED;
    }
    if (rec->savedDataOnDisk && !rec->data) {
        unsigned result = LoadSaved(rec);
        if (result != STEP_FINISHED)
            return result;
    }
    if (rec->data && rec->transferBytes) {
        unsigned result = Decompress(rec);
        if (result != STEP_FINISHED)
            return result;
    }
    if (!rec->data)
        return STEP_NOT_NOW;
    if (rec->bloatFlags == BLOAT_UNCLASSIFIED)
        rec->bloatFlags = ExpandFlags(rec->dataBytes, rec->data);
    if (rec->bloatFlags & FILECLI_EXPAND_CLIENT_THREAD) {
        // With no client context nobody could expand this file, so it is saved, already
        // decompressed, for a later run.
        if (!s_clientContext) {
            s_storeLock.Enter();
            SaveToDisk(rec);
            s_storeLock.Leave();
            return STEP_FINISHED;
        }
        if (thread != FILESTORE_THREAD_CLIENT)
            return STEP_CLIENT_THREAD;
    }
    // The file stays in its list with its data; Walk stops at it until yielding is turned off.
    if (yieldNow && (rec->bloatFlags & FILECLI_EXPAND_MAY_YIELD))
        return STEP_NOT_NOW;
    return Store(rec, yieldNow, flush);
}

// Handles records from the front of one list until one finishes, one has to wait, or the rest are
// not due. Ending after each finished record makes the next walk start at the front again, where a
// more urgent file may have arrived.
static unsigned Walk (unsigned thread, bool flush) {
    s_storeLock.Enter();
    TArray<FileStoreRec *> & list = s_lists[thread];
    unsigned result = 0;
    for (unsigned i = 0; i < list.Count();) {
        FileStoreRec * rec = list[i];
        // The list is ordered by priority, so the first record below the threshold ends the walk.
        // The unclassified test matters because that value has every flag set and would look like
        // a file that may yield.
        if (!flush && (rec->priority < s_threshold || (s_yield && (rec->bloatFlags & FILECLI_EXPAND_MAY_YIELD)
            && rec->bloatFlags != BLOAT_UNCLASSIFIED)))
            break;
        if (!rec->data && !rec->savedDataOnDisk) {
            ++i;
            continue;
        }
        rec->stepping = true;
        s_storeLock.Leave();
        unsigned step = Step(rec, thread, s_yield && !flush, flush);
        s_storeLock.Enter();
        rec->stepping = false;
        // When flushing, a record that cannot go on now is dropped too; otherwise the flush would
        // leave it behind waiting for data.
        if (step == STEP_FINISHED || (flush && step == STEP_NOT_NOW)) {
            rec->incrementalBloat = nullptr;
            Destroy(rec);
            result = 3;
            break;
        }
        if (step == STEP_NOT_NOW) {
            // Waiting for data it was asked again for: the next record may go on.
            if (rec->list == thread && list[i] == rec)
                ++i;
            continue;
        }
        if (step == STEP_WAIT) {
            result = 2;
            break;
        }
        ASSERT(thread == FILESTORE_THREAD_BG);
        // The record leaves this list, so index i now names its successor.
        ListInsert(rec, FILESTORE_THREAD_CLIENT);
    }
    s_storeLock.Leave();
    return result;
}

// Only one walk at a time, whichever its list: a step may move a record from the
// background list to the client list while the other walk runs.
static bool WalkBegin () {
    bool expected = false;
    return s_running.compare_exchange_strong(expected, true);
}

unsigned FileStoreRun (unsigned thread, bool flush) {
    ASSERT(thread == FILESTORE_THREAD_CLIENT || thread == FILESTORE_THREAD_BG);
    // A pass that must finish waits for the worker's walk; any other gives way to it.
    while (!WalkBegin()) {
        if (!flush)
            return 0;
        ExeSleep(1);
    }
    unsigned result = Walk(thread, flush);
    s_running = false;
    return result;
}

//============================================================================
// Worker and modes
//============================================================================

static unsigned WorkerProc (void *) {
    if (!WalkBegin())
        return 1;
    unsigned result = Walk(FILESTORE_THREAD_BG, false);
    s_running = false;
    FileCliRefresh(result == 3);
    if (result == 3 || result == 2)
        return s_yield ? 1 : 0;
    return EXE_TIMER_STOPPED;
}

static void FinishOnClientThread (const EventHandlerHdr &, const void *) {
    // Each pass ends one record, so it repeats until none finishes. The context is cleared only
    // afterwards; from then on Step saves client-thread files to disk.
    while (FileStoreRun(FILESTORE_THREAD_CLIENT, true) == 3) {
    }
    s_storeLock.Enter();
    s_clientContext = nullptr;
    s_storeLock.Leave();
}

void FileStoreBindContext () {
    s_storeLock.Enter();
    s_clientContext = EventContextGetActive();
    s_storeLock.Leave();
    if (s_clientContext)
        EventRegisterHandler(EVENT_QUIT, FinishOnClientThread, 0);
}

void FileStoreStart (CExeArchive * archive, PropContext * context) {
    ASSERT(archive);
    s_storeLock.Enter();
    static bool s_hashReady;
    // The hash is set up once per process, so a start after a shutdown reuses it.
    if (!s_hashReady)
        s_records.Init(&FileStoreRec::workLink, &FileStoreRec::fileId);
    s_hashReady = true;
    s_archive   = archive;
    s_threshold = 0;
    s_yield     = false;
    s_storeLock.Leave();
    ExeTimerCreate(&s_worker, WorkerProc, EXE_TIMER_STOPPED, nullptr, context);
}

// The worker is destroyed first, and waited for, so no background walk competes with the flushes.
// These end every record that has data; the loop over s_records then frees those whose data never
// came. Clearing s_archive last makes later queries and arrivals do nothing.
void FileStoreShutdown () {
    s_storeLock.Enter();
    bool started = s_archive != nullptr;
    s_storeLock.Leave();
    if (!started)
        return;
    if (s_worker)
        ExeTimerDestroy(s_worker, EXE_TIMER_DESTROY_WAIT);
    s_worker = nullptr;
    while (FileStoreRun(FILESTORE_THREAD_BG, true) == 3) {
    }
    while (FileStoreRun(FILESTORE_THREAD_CLIENT, true) == 3) {
    }
    s_storeLock.Enter();
    while (FileStoreRec * rec = s_records.Head())
        Destroy(rec);
    s_archive = nullptr;
    s_storeLock.Leave();
}

void FileCliSetExpansion (const FileCliExpansion * expansion) {
    s_expansion = expansion;
}

void FileStoreSetMode (unsigned threshold, bool yield) {
    ASSERT(threshold < FILECLI_NUM_PRIORITY);
    s_storeLock.Enter();
    s_threshold = threshold;
    s_yield     = yield;
    // A lower threshold or the end of yielding can make waiting records due, and a stopped worker
    // would not notice by itself.
    WakeWorker();
    s_storeLock.Leave();
}

void FileStoreDemoteAll () {
    s_storeLock.Enter();
    for (FileStoreRec * rec = s_records.Head(); rec; rec = s_records.Next(rec))
        if (!rec->stepping)
            rec->priority = 0;
    s_storeLock.Leave();
}

//============================================================================
// Purge
//============================================================================

static int CompareLowest (const void * a, const void * b) {
    // Compares instead of subtracting, because the difference of two unsigned 32-bit ids can
    // overflow an int.
    uint32_t x = ((const ArchiveEnumRecord *)a)->lowestId, y = ((const ArchiveEnumRecord *)b)->lowestId;
    return x < y ? -1 : x > y;
}

void FileStorePurgeStale () {
    s_storeLock.Enter();
    CExeArchive * archive = s_archive;
    s_storeLock.Leave();
    if (!archive)
        return;
    TArray<ArchiveEnumRecord> files;
    ExeFileEnum(archive, &files);
    // Sorting puts entries with the same lowest id side by side, so the comparison with last
    // handles each file once.
    qsort(files.Ptr(), files.Count(), sizeof(ArchiveEnumRecord), CompareLowest);
    ExeFileSetAutoCommit(archive, false);
    uint32_t last = 0;
    for (unsigned i = 0; i < files.Count(); ++i) {
        uint32_t lo = files[i].lowestId, hi = files[i].highestId;
        // Skips local files, files left with only reserved names, and repeated entries.
        if (lo <= FILESTORE_LOCAL_ID_MAX || (lo & FILE_ID_RESERVED_BIT) || lo == last)
            continue;
        last = lo;
        uint32_t current = FileDepGetFileId(lo);
        // A base id the dependency list does not know (0) is left alone. With names 0x5000 and
        // 0x5001 stored and 0x5002 current, both are retired, and the old content can serve as
        // delta base for 0x5002.
        if (!current || current == hi)
            continue;
        LogMsg(0, "Retiring stale version %#x of %#x", hi, lo);
        s_storeLock.Enter();
        Retire(hi);
        if (lo != hi)
            Retire(lo);
        s_storeLock.Leave();
    }
    ExeFileSetAutoCommit(archive, true);
}
