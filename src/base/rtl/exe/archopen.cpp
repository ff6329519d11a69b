// Opening an archive: the header, the table it names and the directory, each checked
// against the others and against the file's size; a scan of the whole file for the
// newest valid table when those cannot be used; a check of every stream's CRC when the
// archive asked for one or after a scan; and the creation of a new archive.
//
// The file is outside data: whatever it holds, a table that breaks a rule is refused
// like any damaged one and never reaches an assertion. A read that fails ends the
// open without writing anything, so that a passing disk error cannot make a writable
// open replace the archive with a new one.
#include <cstring>
#include <initializer_list>
#include "base/rtl/crc.h"
#include "base/rtl/exe/archive_local.h"
#include "base/rtl/log.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

const unsigned SCAN_BUFFER_BYTES = 1 << 20;
const unsigned FIXED_TABLE_BYTES = INDEX_FIRST_FILE * ARCHIVE_ENTRY_BYTES;   // entries 0 to 15

bool CArchive::Read (uint64_t offset, void * buffer, unsigned bytes) {
    unsigned error = m_procs.syncRead(m_user, offset, buffer, bytes);
    if (error && !m_ioError) {
        LogMsg(2, "Archive read failed [%u] at offset %llu", error, (unsigned long long)offset);
        m_ioError = error;
    }
    return !error;
}

static bool IsFixedWellFormed (const ArchiveEntry & entry) {
    return !entry.extraBytes && entry.flags == (FLAG_ENTRY_USED | FLAG_FIRST_STREAM) && !entry.stream
        && !entry.nextStream;
}

//============================================================================
// Table
//============================================================================

// The chains of the table, past the walk that every used entry's chain gets (within
// the file entries, no cycle): no entry is the next stream of two entries, a next
// stream is a used entry that starts no file, and a file's streams are distinct.
bool CArchive::CheckChains () {
    const unsigned count = m_entryArray.Count();
    const ArchiveEntry * entries = m_entryArray.Ptr();
    TArray<uint8_t> named;
    named.SetCount(count);
    memset(named.Ptr(), 0, count);
    for (unsigned i = INDEX_FIRST_FILE; i < count; ++i) {
        const ArchiveEntry & entry = entries[i];
        if (!(entry.flags & FLAG_ENTRY_USED)) {
            m_unusedEntries.Add(i);
            continue;
        }
        unsigned next = entry.nextStream;
        if (!next)
            continue;
        if (next < INDEX_FIRST_FILE || next >= count || named[next])
            return false;
        const ArchiveEntry & target = entries[next];
        if ((target.flags & (FLAG_ENTRY_USED | FLAG_FIRST_STREAM)) != FLAG_ENTRY_USED)
            return false;
        named[next] = 1;
    }

    // With one predecessor at most, a walk that outlasts the table has a cycle.
    for (unsigned i = INDEX_FIRST_FILE; i < count; ++i) {
        if (!(entries[i].flags & FLAG_ENTRY_USED) || named[i])
            continue;
        uint8_t streams[256 / 8] = {};
        const bool file = (entries[i].flags & FLAG_FIRST_STREAM) != 0;
        unsigned steps = 0;
        for (unsigned index = i; index; index = entries[index].nextStream) {
            if (++steps > count)
                return false;
            unsigned stream = entries[index].stream;
            if (file && (streams[stream / 8] & (1 << (stream % 8))))
                return false;
            streams[stream / 8] |= (uint8_t)(1 << (stream % 8));
        }
    }
    // Entries that are named but were never reached from a chain's start lie on a
    // cycle.
    unsigned reached = 0, namedCount = 0;
    for (unsigned i = INDEX_FIRST_FILE; i < count; ++i) {
        if (!(entries[i].flags & FLAG_ENTRY_USED) || named[i])
            continue;
        for (unsigned index = entries[i].nextStream; index; index = entries[index].nextStream)
            ++reached;
    }
    for (unsigned i = INDEX_FIRST_FILE; i < count; ++i)
        namedCount += named[i];
    return reached == namedCount;
}

bool CArchive::LoadTable (uint64_t offset, uint64_t bytes, uint64_t fileSize, uint32_t * counter) {
    if (bytes % ARCHIVE_ENTRY_BYTES || bytes < FIXED_TABLE_BYTES
        || bytes > (uint64_t)ARCHIVE_MAX_ENTRIES * ARCHIVE_ENTRY_BYTES || offset > fileSize
        || bytes > fileSize - offset)
        return false;
    const unsigned count = (unsigned)(bytes / ARCHIVE_ENTRY_BYTES);
    m_unusedEntries.Clear();
    m_entryArray.SetCount(INDEX_FIRST_FILE);
    if (!Read(offset, m_entryArray.Ptr(), FIXED_TABLE_BYTES))
        return false;
    if (Descriptor(DESC_SIGNATURE) != ARCHIVE_TABLE_SIGNATURE || Descriptor(DESC_ZERO)
        || Descriptor(DESC_COUNT) != count)
        return false;
    *counter = Descriptor(DESC_COUNTER);

    const ArchiveEntry & header = m_entryArray[INDEX_HEADER];
    const ArchiveEntry & table  = m_entryArray[INDEX_MFT];
    if (!IsFixedWellFormed(header) || !IsFixedWellFormed(m_entryArray[INDEX_DIRECTORY]) || !IsFixedWellFormed(table)
        || header.offset || header.size != ARCHIVE_HEADER_BYTES || header.crc
        || table.offset != offset || table.size != bytes)
        return false;

    m_entryArray.SetCount(count);
    if (count > INDEX_FIRST_FILE
        && !Read(offset + FIXED_TABLE_BYTES, m_entryArray.Ptr() + INDEX_FIRST_FILE, (unsigned)bytes - FIXED_TABLE_BYTES))
        return false;
    if (ArchiveTableCrc(m_entryArray.Ptr(), count) != m_entryArray[INDEX_MFT].crc)
        return false;

    for (unsigned i = INDEX_HEADER; i < count; ++i) {
        const ArchiveEntry & entry = m_entryArray[i];
        if (!entry.size)
            continue;
        if (entry.offset % m_blockSize || entry.offset > fileSize || entry.size > fileSize - entry.offset
            || entry.extraBytes > entry.size)
            return false;
    }
    return CheckChains() && SpaceBuild(fileSize);
}

//============================================================================
// Directory
//============================================================================

bool CArchive::LoadDirectory (uint64_t offset, uint32_t bytes, uint32_t crc) {
    DirClear();
    if (bytes % ARCHIVE_DIR_RECORD_BYTES || bytes / ARCHIVE_DIR_RECORD_BYTES > ARCHIVE_MAX_RECORDS)
        return false;
    const unsigned count = bytes / ARCHIVE_DIR_RECORD_BYTES;
    m_records.SetCount(count);
    if (count && !Read(offset, m_records.Ptr(), bytes))
        return false;
    if (CrcCompute(0, m_records.Ptr(), bytes) != crc)
        return false;

    // A record that names no file entry is dropped before anything is sized by it.
    const unsigned entries = m_entryArray.Count();
    unsigned greatest = 0;
    for (unsigned i = 0; i < count; ++i) {
        ArchiveDirRecord & record = m_records[i];
        if (!record.fileId)
            continue;
        if (record.mftIndex < INDEX_FIRST_FILE || record.mftIndex >= entries) {
            LogMsgW(2, L"Entry %u exists in directory but not mft", record.mftIndex);
            record.fileId = record.mftIndex = 0;
            continue;
        }
        if (record.mftIndex > greatest)
            greatest = record.mftIndex;
    }
    for (unsigned i = 0; i < count; ++i)
        if (!m_records[i].fileId)
            m_emptySlots.Add(i);
    DirSize();
    m_mftArray.SetCount(count ? greatest + 1 : 0);
    memset(m_mftArray.Ptr(), 0, m_mftArray.Count() * sizeof(ArchiveMftElem));

    // Add each id at its own record.
    for (unsigned i = 0; i < count; ++i) {
        ArchiveDirRecord record = m_records[i];
        if (!record.fileId)
            continue;
        if (DirFind(record.fileId))
            return false;
        DirInsert(record.fileId, i, record.mftIndex);
    }
    Reconcile();
    return true;
}

// Directory records and first-stream entries that do not match each other. Deleting
// a chain may shorten the table: ids that name entries past its new end are dropped
// like any other id that names no first stream.
void CArchive::Reconcile () {
    for (unsigned i = INDEX_FIRST_FILE; i < m_entryArray.Count() || i < m_mftArray.Count(); ++i) {
        const bool named = i < m_mftArray.Count() && m_mftArray[i].refCount;
        const bool first = i < m_entryArray.Count() && (m_entryArray[i].flags & FLAG_ENTRY_USED)
            && (m_entryArray[i].flags & FLAG_FIRST_STREAM);
        if (named && !first) {
            LogMsgW(2, L"Entry %u exists in directory but not mft", i);
            DirRemoveAll(i);
        }
        else if (first && !named) {
            LogMsgW(2, L"Entry %u exists in mft but not directory", i);
            EntryDeleteChain(i);
        }
    }
}

// The directory of a loaded table: read when any file entry is in use.
bool CArchive::LoadFileDirectory () {
    bool inUse = false;
    for (unsigned i = INDEX_FIRST_FILE; i < m_entryArray.Count() && !inUse; ++i)
        inUse = (m_entryArray[i].flags & FLAG_ENTRY_USED) != 0;
    if (!inUse) {
        DirClear();
        DirSize();
        return true;
    }
    const ArchiveEntry & dir = m_entryArray[INDEX_DIRECTORY];
    return dir.size && !dir.extraBytes && LoadDirectory(dir.offset, dir.size, dir.crc);
}

//============================================================================
// Repair
//============================================================================

bool CArchive::ScanForTables (uint64_t fileSize, uint8_t * buffer, unsigned * done, unsigned total,
    ArchiveProgressProc progress) {
    bool found = false;
    bool lastIsBest = false;
    uint64_t bestOffset = 0, bestBytes = 0;
    uint32_t bestCounter = 0;
    for (uint64_t chunk = 0; chunk < fileSize; chunk += SCAN_BUFFER_BYTES) {
        if (progress)
            progress(*done, total);
        ++*done;
        unsigned bytes = (unsigned)(fileSize - chunk < SCAN_BUFFER_BYTES ? fileSize - chunk : SCAN_BUFFER_BYTES);
        if (!Read(chunk, buffer, bytes))
            return false;
        for (unsigned pos = 0; pos + ARCHIVE_ENTRY_BYTES <= bytes; pos += m_blockSize) {
            const uint8_t * p = buffer + pos;
            uint32_t count = MemGetLe32(p + 12);
            if (MemGetLe32(p) != ARCHIVE_TABLE_SIGNATURE || MemGetLe32(p + 8) || count < INDEX_FIRST_FILE)
                continue;
            uint32_t counter;
            bool valid = LoadTable(chunk + pos, (uint64_t)count * ARCHIVE_ENTRY_BYTES, fileSize, &counter)
                && LoadFileDirectory();
            if (m_ioError)
                return false;
            lastIsBest = false;
            if (!valid)
                continue;
            if (!found || (int32_t)(counter - bestCounter) > 0) {
                found = lastIsBest = true;
                bestOffset  = chunk + pos;
                bestBytes   = (uint64_t)count * ARCHIVE_ENTRY_BYTES;
                bestCounter = counter;
            }
        }
    }
    if (!found)
        return false;
    if (!lastIsBest) {
        uint32_t counter;
        if (!LoadTable(bestOffset, bestBytes, fileSize, &counter) || !LoadFileDirectory()) {
            // The same bytes read again gave another answer: leave the file alone.
            if (!m_ioError)
                m_ioError = 1;
            return false;
        }
    }
    // The header in memory names the table found, so that the repair's first header
    // write leaves the file pointing at it even before the repair is committed.
    m_goodTableOffset = bestOffset;
    m_goodTableBytes  = (uint32_t)bestBytes;
    m_goodCounter     = bestCounter;
    SetHeaderTable(bestOffset, (uint32_t)bestBytes);
    return true;
}

void CArchive::CheckStreams (uint8_t * buffer, unsigned * done, unsigned total, unsigned checkTotal,
    ArchiveProgressProc progress) {
    const unsigned count = m_entryArray.Count();
    // The entry whose next stream each entry is (a checked table has one at most), so
    // that a bad stream finds its file's first entry without a search.
    TArray<unsigned> prev;
    prev.SetCount(count);
    memset(prev.Ptr(), 0, count * sizeof(unsigned));
    for (unsigned i = INDEX_FIRST_FILE; i < count; ++i)
        if ((m_entryArray[i].flags & FLAG_ENTRY_USED) && m_entryArray[i].nextStream)
            prev[m_entryArray[i].nextStream] = i;

    unsigned checked = 0;
    for (unsigned index = INDEX_FIRST_FILE; index < m_entryArray.Count(); ++index) {
        if (!(m_entryArray[index].flags & FLAG_ENTRY_USED))
            continue;
        while (checked < checkTotal
            && (uint64_t)index * 65536 / count >= (uint64_t)checked * 65536 / checkTotal) {
            if (progress)
                progress(*done, total);
            ++*done;
            ++checked;
        }

        const ArchiveEntry & entry = m_entryArray[index];
        uint32_t crc = 0;
        bool readable = true;
        for (uint32_t pos = 0; pos < entry.size && readable; ) {
            unsigned bytes = entry.size - pos < SCAN_BUFFER_BYTES ? entry.size - pos : SCAN_BUFFER_BYTES;
            // A stream that cannot be read is as bad as one that reads wrong.
            readable = !m_procs.syncRead(m_user, entry.offset + pos, buffer, bytes);
            crc = CrcCompute(crc, buffer, bytes);
            pos += bytes;
        }
        if (readable && crc == entry.crc)
            continue;

        unsigned first = index;
        while (!(m_entryArray[first].flags & FLAG_FIRST_STREAM) && prev[first])
            first = prev[first];
        if (m_entryArray[first].flags & FLAG_FIRST_STREAM) {
            DeleteFile(first);
            continue;
        }
        // No file reaches it: only its own extent goes, and its chain closes over it.
        unsigned next = entry.nextStream;
        if (prev[index])
            m_entryArray[prev[index]].nextStream = next;
        if (next)
            prev[next] = prev[index];
        m_entryArray[index].nextStream = 0;
        EntryDeleteChain(index);
    }
}

bool CArchive::Repair (uint64_t fileSize, bool fullRepair, ArchiveProgressProc progress) {
    LogMsg(1, "Repairing corrupt archive");
    ASSERT(!(SCAN_BUFFER_BYTES % m_blockSize));
    // One chunk of the file at most: every read below is within the file.
    uint8_t * buffer = (uint8_t *)MEMALLOC(fileSize < SCAN_BUFFER_BYTES ? (size_t)fileSize : SCAN_BUFFER_BYTES, 0);
    const unsigned chunks = (unsigned)((fileSize + SCAN_BUFFER_BYTES - 1) / SCAN_BUFFER_BYTES);
    const unsigned scanTotal = fullRepair ? chunks : 0;
    const unsigned checkTotal = chunks > 10 ? chunks : 10;
    const unsigned total = scanTotal + checkTotal;
    unsigned done = 0;

    if (fullRepair && !ScanForTables(fileSize, buffer, &done, total, progress)) {
        MemFree(buffer);
        return false;
    }
    CheckStreams(buffer, &done, total, checkTotal, progress);
    if (progress)
        progress(total, total);
    MemFree(buffer);
    if (m_writable) {
        // Until the repaired table is named, the header keeps asking for a check: a
        // stop before the commit completes must not leave the damage unchecked.
        SetHeaderWord(HEADER_OFS_FLAGS, HeaderWord(HEADER_OFS_FLAGS) | HEADER_FLAG_REPAIR);
        BeginModification();
        SetHeaderWord(HEADER_OFS_FLAGS, HeaderWord(HEADER_OFS_FLAGS) & ~HEADER_FLAG_REPAIR);
        Commit();
    }
    return true;
}

//============================================================================
// Open and create
//============================================================================

int CArchive::Open (uint64_t fileSize, ArchiveProgressProc progress) {
    if (fileSize < ARCHIVE_HEADER_BYTES)
        return 0;
    if (!Read(0, m_header, ARCHIVE_HEADER_BYTES))
        return -1;
    uint32_t blockSize = HeaderWord(HEADER_OFS_BLOCK_SIZE);
    if (HeaderWord(0) != ARCHIVE_SIGNATURE || HeaderWord(4) < ARCHIVE_HEADER_BYTES || !MathIsPow2(blockSize)
        || blockSize > ARCHIVE_MAX_BLOCK_SIZE || HeaderWord(HEADER_OFS_CRC) != CrcCompute(0, m_header, HEADER_OFS_CRC)) {
        m_blockSize = ARCHIVE_BLOCK_SIZE;
        return 0;
    }
    m_blockSize = blockSize;

    const uint64_t tableOffset = HeaderTableOffset();
    const uint32_t tableBytes  = HeaderWord(HEADER_OFS_TABLE_BYTES);
    const uint32_t flags       = HeaderWord(HEADER_OFS_FLAGS);
    bool repair = (flags & HEADER_FLAG_REPAIR) || tableOffset > fileSize || tableBytes > fileSize - tableOffset;
    SetHeaderWord(HEADER_OFS_FLAGS, flags & ~(HEADER_FLAG_MODIFYING | HEADER_FLAG_REPAIR));

    uint32_t counter = 0;
    bool loaded = tableBytes && LoadTable(tableOffset, tableBytes, fileSize, &counter) && LoadFileDirectory();
    if (m_ioError)
        return -1;
    if (loaded) {
        m_goodTableOffset = tableOffset;
        m_goodTableBytes  = tableBytes;
        m_goodCounter     = counter;
        if (!repair)
            return 1;
    }
    if (!Repair(fileSize, !loaded, progress))
        return m_ioError ? -1 : 0;
    return 1;
}

bool CArchive::Create () {
    m_ioError = 0;
    m_blockSize = ARCHIVE_BLOCK_SIZE;
    m_unusedEntries.Clear();
    m_entryArray.SetCount(INDEX_FIRST_FILE);
    memset(m_entryArray.Ptr(), 0, FIXED_TABLE_BYTES);
    SetDescriptor(DESC_SIGNATURE, ARCHIVE_TABLE_SIGNATURE);
    SetDescriptor(DESC_COUNTER, 0);
    SetDescriptor(DESC_COUNT, INDEX_FIRST_FILE);
    for (unsigned index : { INDEX_HEADER, INDEX_MFT, INDEX_DIRECTORY })
        m_entryArray[index].flags = FLAG_ENTRY_USED | FLAG_FIRST_STREAM;
    SpaceBuild(0);

    memset(m_header, 0, sizeof(m_header));
    SetHeaderWord(0, ARCHIVE_SIGNATURE);
    SetHeaderWord(4, ARCHIVE_HEADER_BYTES);
    SetHeaderWord(HEADER_OFS_BLOCK_SIZE, ARCHIVE_BLOCK_SIZE);
    SetHeaderWord(HEADER_OFS_CRC, CrcCompute(0, m_header, HEADER_OFS_CRC));
    SetHeaderWord(HEADER_OFS_FLAGS, HEADER_FLAG_MODIFYING);
    m_goodTableOffset = 0;
    m_goodTableBytes  = 0;
    m_goodCounter     = 0;

    SpaceAllocate(INDEX_HEADER, ARCHIVE_HEADER_BYTES, 0, 0);
    if (unsigned error = m_procs.syncWrite(m_user, 0, m_header, ARCHIVE_HEADER_BYTES)) {
        LogMsg(2, "Archive header write failed [%u]", error);
        m_ioError = error;
        return false;
    }
    DirClear();
    DirSize();
    m_dirty = true;
    Commit();
    return true;
}
