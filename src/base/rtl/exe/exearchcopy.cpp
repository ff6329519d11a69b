// Copying one local archive into another: the stored bytes of each stream move as they
// are (no expansion, no recompression), in the order they lie in the source, under a
// temporary id per file; a file's ids move to its copy once its last stream is in.
#include <algorithm>
#include "base/os/win32/oscritsect.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/exefile_local.h"
#include "base/rtl/log.h"

const uint8_t COPY_FLAG_COPY = 1;   // the stream is copied
const uint8_t COPY_FLAG_LAST = 2;   // the file's ids move once this stream is in

static bool ByFileAndStream (const ArchiveEnumRecord & a, const ArchiveEnumRecord & b) {
    return a.lowestId != b.lowestId ? a.lowestId < b.lowestId : a.stream < b.stream;
}

static bool ByOffset (const ArchiveEnumRecord & a, const ArchiveEnumRecord & b) {
    if (a.offset != b.offset)
        return a.offset < b.offset;
    return ByFileAndStream(a, b);
}

// Marks the streams to copy against the destination's, and each file's last stream;
// returns the bytes to copy. Both lists are sorted by file and stream.
static uint64_t MarkStreams (TArray<ArchiveEnumRecord> * files, const TArray<ArchiveEnumRecord> & dest) {
    const unsigned count = files->Count();
    unsigned d = 0;
    unsigned first = 0;                    // the current file's first record
    bool candidate = false;                // a stream of the file is copied since the last newer one
    for (unsigned i = 0; i <= count; ++i) {
        if (i == count || (*files)[i].highestId != (*files)[first].highestId) {
            // A file whose ids move to its copy takes every one of its streams there, so
            // that the destination's old version, which the move deletes, keeps nothing
            // that the copy lacks; the ids move after the last of them in file order.
            if (candidate) {
                unsigned last = first;
                for (unsigned k = first; k < i; ++k) {
                    (*files)[k].flags = COPY_FLAG_COPY;
                    if ((*files)[k].offset > (*files)[last].offset)
                        last = k;
                }
                (*files)[last].flags |= COPY_FLAG_LAST;
            }
            if (i == count)
                break;
            first = i;
            candidate = false;
        }
        ArchiveEnumRecord & record = (*files)[i];
        record.flags = COPY_FLAG_COPY;
        while (d < dest.Count() && ByFileAndStream(dest[d], record))
            ++d;
        if (d < dest.Count() && dest[d].lowestId == record.lowestId && dest[d].stream == record.stream) {
            record.flags = 0;
            // The destination holds a newer version: what the file had to move so far
            // is dropped, and its next stream starts again.
            if (dest[d].highestId > record.highestId)
                candidate = false;
            continue;
        }
        candidate = true;
    }

    uint64_t total = 0;
    for (unsigned i = 0; i < count; ++i) {
        if ((*files)[i].flags & COPY_FLAG_COPY)
            total += (*files)[i].bytes;
    }
    return total;
}

// Lock held once.
static void CopyStream (CExeArchive * source, CExeArchive * destination, uint32_t fileId, unsigned stream,
    uint32_t tempId) {
    ExeThrottle();
    CExeStream * record = ExeStreamOpenForReading(source, fileId, stream);
    if (!record)
        return;
    CExeBuffer * buffer = record->buffer;
    buffer->Lock();
    ExeWaitRead(buffer);
    if (buffer->corrupt)
        LogMsg(2, "File 0x%x stream 0x%x is corrupt", fileId, stream);
    else
        ExeFileWriteStored(destination, tempId, stream, buffer->Data(), buffer->m_totalBytes, buffer->extra);
    buffer->Unlock();
    ExeStreamRelease(record);
}

// The file's copy under tempId is complete: the destination's version of the file goes
// (with temporaries of its ids left by an earlier copy), and the copy takes the ids.
static void MoveIds (CExeArchive * destination, const ArchiveEnumRecord & record, uint32_t tempId) {
    CArchive * engine = destination->m_archiveMgr;
    uint32_t lowest, highest;
    if (!ArchiveGetIdRange(engine, tempId, &lowest, &highest)) {
        LogMsg(2, "Archive copy: file 0x%x has no copy, the destination keeps its own", record.highestId);
        return;
    }
    destination->modified = true;
    while (ArchiveGetIdRange(engine, record.lowestId, &lowest, &highest)) {
        ArchiveDeleteFile(engine, highest);
        if ((highest | FILE_ID_RESERVED_BIT) != tempId)
            ArchiveDeleteFile(engine, highest | FILE_ID_RESERVED_BIT);
        if (lowest == highest)
            break;
    }
    ArchiveLinkFile(engine, record.highestId, tempId);
    ArchiveLinkFile(engine, record.lowestId, tempId);
    ArchiveDeleteFile(engine, tempId);
}

void ExeArchiveCopy (CExeArchive * source, CExeArchive * destination, TArray<ArchiveEnumRecord> * files,
    ExeCopyProgressProc progress, void * context, bool * canceled) {
    ASSERT(source && destination && source != destination);
    ASSERT(files && files->Count());
    ASSERT(progress);
    ASSERT(canceled);

    TArray<ArchiveEnumRecord> dest;
    ExeFileEnum(destination, &dest);
    std::sort(dest.Ptr(), dest.Ptr() + dest.Count(), ByFileAndStream);
    std::sort(files->Ptr(), files->Ptr() + files->Count(), ByFileAndStream);
    const uint64_t total = MarkStreams(files, dest);
    std::sort(files->Ptr(), files->Ptr() + files->Count(), ByOffset);

    *canceled = false;
    ExeFileSetAutoCommit(destination, false);
    CCritSect & lock = ExeFileMgrLock();
    lock.Enter();
    ExeSetThrottleLimit(EXE_COPY_THROTTLE_BYTES);
    uint64_t copied = 0;
    uint64_t offset = 0;
    for (unsigned i = 0; i < files->Count(); ++i) {
        const ArchiveEnumRecord & record = (*files)[i];
        ASSERT(offset <= record.offset);
        offset = record.offset;
        if (!(record.flags & COPY_FLAG_COPY))
            continue;
        const uint32_t tempId = record.highestId | FILE_ID_RESERVED_BIT;
        CopyStream(source, destination, record.highestId, record.stream, tempId);
        copied += record.bytes;
        lock.Leave();
        const bool go = progress(context, copied, total) != 0;
        lock.Enter();
        if (!go) {
            *canceled = true;
            break;
        }
        if (record.flags & COPY_FLAG_LAST)
            MoveIds(destination, record, tempId);
    }
    ExeSetThrottleLimit(0);
    lock.Leave();
    ExeFileSetAutoCommit(destination, true);
}
