// Entries, the operations on files and streams, and the commit.
//
// A commit writes the directory and the table to new extents, flushes, and only when
// every write of the commit and that flush have reported success does it write header
// bytes 16 to 31 naming the new table, flush again and queue a marker; when all three
// have reported success the extents that the commit stopped using are released. The
// platform reports completions after each operation's lock is left, so reports of one
// file may arrive in any order: each phase waits for all of its reports.
//
// A write or flush that fails makes the commit fail: the header is written back to
// the last good table with the repair bit set, and every extent the commit would have
// released stays pending, so nothing the last good table uses is ever reused. The
// changes stay dirty and go out with the next commit, which the next change starts.
#include <cstring>
#include "base/rtl/crc.h"
#include "base/rtl/exe/archive_local.h"
#include "base/rtl/log.h"

// Keeps the header, entry table and file directory in memory, changes them at once and queues the
// matching disk writes through the owner's procedures. The Archive functions at the end check
// their arguments and pass the work to CArchive. A write, delete or link marks the engine dirty
// and, when no commit runs and auto commit is on, starts one. From there only completion reports
// move things on: OnNotify lowers the count of the reported operation and Advance tests the counts
// against m_state. Changes made while a commit runs collect under the other write parity and wait
// for the next one.
CArchive::CArchive (const ArchiveIoProcs & procs, void * user, bool writable)
    : m_procs(procs), m_user(user), m_writable(writable), m_ioError(0),
      m_entryArray(10), m_unusedEntries(64),
      m_blockSize(ARCHIVE_BLOCK_SIZE), m_end(0), m_spareCount(0),
      m_records(32), m_emptySlots(64), m_mask(0), m_nodeBlocks(64), m_nodeCapacity(0), m_hashUnusedList(nullptr),
      m_mftArray(32), m_idCount(0),
      m_autoCommit(true), m_dirty(false), m_state(STATE_READY), m_curGen(0), m_runGen(0),
      m_headerWrites(0), m_flushes(0), m_markers(0), m_commitFailed(false),
      m_goodTableOffset(0), m_goodTableBytes(0), m_goodCounter(0) {
    memset(m_header, 0, sizeof(m_header));
    m_genWrites[0] = m_genWrites[1] = 0;
    m_genFailed[0] = m_genFailed[1] = false;
    // The lists link nodes through a member of the node itself, so each must know that member's
    // offset before anything else uses it.
    m_pendingFree.SetLinkOffset(&ArchiveExtentNode::link);
    m_toRelease.SetLinkOffset(&ArchiveExtentNode::link);
    m_spare.SetLinkOffset(&ArchiveExtentNode::link);
    SpaceClear();
}

CArchive::~CArchive () {
    SpaceClear();
    m_bySize.Destroy();
    m_byOffset.Destroy();
    // Hash nodes are freed by the block, never singly.
    for (unsigned i = 0; i < m_nodeBlocks.Count(); ++i)
        MemFree(m_nodeBlocks[i]);
}

//============================================================================
// Header and descriptor
//============================================================================

uint32_t CArchive::HeaderWord (unsigned offset) const {
    // offset counts bytes and may be at most 28, so that the four bytes stay inside the 32 of the
    // header. Copying avoids any demand on the alignment of the byte array.
    uint32_t value;
    memcpy(&value, m_header + offset, sizeof(value));
    return value;
}

// Changes the header in memory only; QueueHeaderWrite sends it to the file.
void CArchive::SetHeaderWord (unsigned offset, uint32_t value) {
    memcpy(m_header + offset, &value, sizeof(value));
}

uint64_t CArchive::HeaderTableOffset () const {
    uint64_t value;
    memcpy(&value, m_header + HEADER_OFS_TABLE_OFFSET, sizeof(value));
    return value;
}

void CArchive::SetHeaderTable (uint64_t offset, uint32_t bytes) {
    // Eight bytes go to 16 and four to 24, so the flags word at 28 keeps its value.
    memcpy(m_header + HEADER_OFS_TABLE_OFFSET, &offset, sizeof(offset));
    SetHeaderWord(HEADER_OFS_TABLE_BYTES, bytes);
}

uint32_t CArchive::Descriptor (unsigned word) const {
    uint32_t value;
    // word counts 4-byte units from the start of entry 0: DESC_COUNT, word 3, is bytes 12 to 15.
    // The array must already hold that entry.
    memcpy(&value, (const uint8_t *)m_entryArray.Ptr() + word * 4, sizeof(value));
    return value;
}

void CArchive::SetDescriptor (unsigned word, uint32_t value) {
    memcpy((uint8_t *)m_entryArray.Ptr() + word * 4, &value, sizeof(value));
}

// Entries 0 to 2, then 4 up: entry 3 holds the table's place and this CRC.
uint32_t ArchiveTableCrc (const ArchiveEntry * entries, unsigned count) {
    // With 16 entries this covers 72 bytes and then 12 * 24 = 288. count must be at least 4, or
    // the unsigned subtraction below wraps.
    uint32_t crc = CrcCompute(0, entries, INDEX_MFT * sizeof(ArchiveEntry));
    return CrcCompute(crc, entries + INDEX_MFT + 1, (count - INDEX_MFT - 1) * sizeof(ArchiveEntry));
}

//============================================================================
// Entries
//============================================================================

unsigned CArchive::EntryNew (unsigned first, unsigned stream) {
    // first is 0 for a new file, or the index of the file's first entry to add a stream to it.
    unsigned index;
    if (m_unusedEntries.Count()) {
        index = m_unusedEntries.Last();
        m_unusedEntries.Pop();
    }
    else {
        ASSERT(m_entryArray.Count() < ARCHIVE_MAX_ENTRIES);
        index = m_entryArray.Count();
        m_entryArray.New();
    }
    // Taken only after New, because a growing array may move its entries. For the same reason
    // callers hold indexes, not references, across this call.
    ArchiveEntry & entry = m_entryArray[index];
    memset(&entry, 0, sizeof(entry));
    entry.flags  = first ? FLAG_ENTRY_USED : FLAG_ENTRY_USED | FLAG_FIRST_STREAM;
    entry.stream = (uint8_t)stream;
    if (first) {
        ArchiveEntry & head = m_entryArray[first];
        // The new entry goes in right behind the first: 20 -> 22 becomes 20 -> 25 -> 22. The first
        // entry keeps its index, so every id that names the file stays valid.
        entry.nextStream = head.nextStream;
        head.nextStream  = index;
    }
    return index;
}

unsigned CArchive::EntryFindStream (unsigned first, unsigned stream) const {
    // Index 0 is the descriptor and never a stream, so it can both end the chain and mean "not
    // found".
    for (unsigned index = first; index; index = m_entryArray[index].nextStream)
        if (m_entryArray[index].stream == stream)
            return index;
    return 0;
}

// Leaves the directory alone: callers have already removed the ids that name this chain.
void CArchive::EntryDeleteChain (unsigned first) {
    ASSERT(first >= INDEX_FIRST_FILE);
    for (unsigned index = first; index; ) {
        ArchiveEntry & entry = m_entryArray[index];
        ASSERT(entry.flags & FLAG_ENTRY_USED);
        // Read before the entry is cleared, which would lose the rest of the chain.
        unsigned next = entry.nextStream;
        // An entry of size 0 owns no extent. The others are not free at once, since the table on
        // disk may still use them.
        if (entry.size)
            SpaceFreeLater(entry.offset, entry.size);
        memset(&entry, 0, sizeof(entry));
        // Dropping the last entry shortens the stored table. Only an entry in use is popped, so
        // the indexes in m_unusedEntries stay inside the array.
        if (index + 1 == m_entryArray.Count())
            m_entryArray.Pop();
        else
            m_unusedEntries.Add(index);
        index = next;
    }
}

void CArchive::DeleteFile (unsigned first) {
    DirRemoveAll(first);
    EntryDeleteChain(first);
}

//============================================================================
// Operations
//============================================================================

void CArchive::QueueWrite (uint64_t offset, const void * data, unsigned bytes, unsigned tag) {
    ASSERT(m_procs.asyncWrite);
    // Counted before the request goes out, so its report finds a count to lower. Writes tagged
    // TAG_FLAGS_HEADER are not counted, and no commit phase waits for them.
    if (tag < 2)
        ++m_genWrites[tag];
    else if (tag == TAG_COMMIT_HEADER)
        ++m_headerWrites;
    m_procs.asyncWrite(m_user, offset, data, bytes, tag);
}

void CArchive::QueueHeaderWrite (unsigned tag) {
    // Sends 32 - 16 = 16 bytes: table offset, table size and flags together. Bytes 0 to 15 are not
    // touched.
    QueueWrite(HEADER_OFS_TABLE_OFFSET, m_header + HEADER_OFS_TABLE_OFFSET,
        ARCHIVE_HEADER_BYTES - HEADER_OFS_TABLE_OFFSET, tag);
}

void CArchive::BeginModification () {
    ASSERT(m_writable);
    m_dirty = true;
    // While a commit runs the flag is already set. Writing the header then could also be too
    // early, because Commit has put the new table's place in memory before that table is flushed.
    if (m_state == STATE_READY) {
        uint32_t flags = HeaderWord(HEADER_OFS_FLAGS);
        ASSERT(!(flags & HEADER_FLAG_MODIFYING));
        SetHeaderWord(HEADER_OFS_FLAGS, flags | HEADER_FLAG_MODIFYING);
        QueueHeaderWrite(TAG_FLAGS_HEADER);
    }
}

void CArchive::AfterChange () {
    // With a commit running nothing starts here; Advance sees m_dirty when that commit ends.
    if (m_state == STATE_READY && m_autoCommit)
        Commit();
}

// Finds or creates the entry for the stream, gives it space and queues the data. An existing
// stream keeps its entry index and its place in the chain.
unsigned CArchive::WriteStream (uint32_t fileId, unsigned stream, const void * data, unsigned bytes,
    unsigned extraBytes) {
    // Id 0 marks an empty directory slot.
    ASSERT(fileId);
    ASSERT(stream <= 0xFF);
    ASSERT(extraBytes <= 0xFFFF && extraBytes <= bytes);
    ASSERT(data || !bytes);
    // Comes before the data write, so the header with the modifying flag is queued first.
    if (!m_dirty)
        BeginModification();
    unsigned index;
    if (ArchiveHashNode * node = DirFind(fileId)) {
        index = EntryFindStream(node->mftIndex, stream);
        if (!index)
            index = EntryNew(node->mftIndex, stream);
    }
    else {
        // The entry must exist before DirAdd can record its index.
        index = EntryNew(0, stream);
        DirAdd(fileId, index);
    }
    SpaceAllocate(index, bytes, extraBytes, CrcCompute(0, data, bytes));
    // The write carries m_curGen. If the engine is ready, the commit started below takes over that
    // parity and waits for this write; otherwise the write belongs to the commit after the running
    // one. An empty stream has an entry but no write.
    if (bytes)
        QueueWrite(m_entryArray[index].offset, data, bytes, m_curGen);
    AfterChange();
    return index;
}

bool CArchive::DeleteId (uint32_t fileId) {
    unsigned fileToDelete;
    // An absent id leaves before anything is marked dirty, so it causes no commit.
    if (!DirRemove(fileId, &fileToDelete))
        return false;
    // 0 here means that other ids still name the file, and its streams stay.
    if (fileToDelete)
        EntryDeleteChain(fileToDelete);
    if (!m_dirty)
        BeginModification();
    AfterChange();
    return true;
}

bool CArchive::LinkId (uint32_t linkFileId, uint32_t existingFileId) {
    ASSERT(linkFileId);
    ArchiveHashNode * existing = DirFind(existingFileId);
    if (!existing)
        return false;
    // Without this test the id would be removed below, and its file with it if that was the only
    // id.
    if (linkFileId == existingFileId)
        return true;
    // Copied because the directory changes before the value is used.
    unsigned mftIndex = existing->mftIndex;
    unsigned fileToDelete;
    // If linkFileId was the last id of another file, that file is deleted. If it already names the
    // same file, existingFileId still holds that file, so nothing is deleted and the id is simply
    // added again.
    if (DirRemove(linkFileId, &fileToDelete) && fileToDelete)
        EntryDeleteChain(fileToDelete);
    DirAdd(linkFileId, mftIndex);
    if (!m_dirty)
        BeginModification();
    AfterChange();
    return true;
}

void CArchive::MarkCorrupt () {
    ASSERT(m_writable);
    SetHeaderWord(HEADER_OFS_FLAGS, HeaderWord(HEADER_OFS_FLAGS) | HEADER_FLAG_REPAIR);
    // During a commit the header in memory may name a table not yet flushed, so it must not go out
    // here. The bit stays in memory and leaves with a later header write.
    if (m_state == STATE_READY)
        QueueHeaderWrite(TAG_FLAGS_HEADER);
}

void CArchive::SetAutoCommit (bool autoCommit) {
    m_autoCommit = autoCommit;
    // The new setting is not tested: switching auto commit off also commits what is pending.
    if (m_dirty && m_state == STATE_READY)
        Commit();
}

void CArchive::EnumFiles (TArray<ArchiveEnumRecord> * records) {
    records->SetCountGrow(records->Count() + 65536, records->Count());
    for (unsigned b = 0; b < m_buckets.Count(); ++b) {
        for (const ArchiveHashNode * node = m_buckets[b]; node; node = node->nextInBucket) {
            uint32_t lowest, highest;
            DirIdRange(node->mftIndex, &lowest, &highest);
            // A file with ids 5 and 9 is met twice in the buckets and listed only at 9. Files come
            // in bucket order, not in id order.
            if (node->fileId != highest)
                continue;   // each file once, at its highest id
            for (unsigned index = node->mftIndex; index; index = m_entryArray[index].nextStream) {
                const ArchiveEntry & entry = m_entryArray[index];
                ArchiveEnumRecord * record = records->New();
                record->offset    = entry.offset;
                // size already includes the trailer, so a stream of 100 stored bytes with a
                // trailer of 4 is listed with 104.
                record->bytes     = entry.size + entry.extraBytes;
                record->stream    = entry.stream;
                record->flags     = 0;
                record->reserved  = 0;
                record->lowestId  = lowest;
                record->highestId = highest;
            }
        }
    }
}

//============================================================================
// Commit
//============================================================================

void CArchive::Commit () {
    ASSERT(m_dirty);
    ASSERT(m_state == STATE_READY);
    ASSERT(HeaderWord(HEADER_OFS_FLAGS) & HEADER_FLAG_MODIFYING);
    // Cleared at the start, so a change made while this commit runs sets it again and is seen when
    // the commit ends.
    m_dirty = false;
    m_toRelease.LinkRange(&m_pendingFree, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);

    // The writes of the last change and of this commit report under one parity;
    // later changes use the other.
    m_runGen = m_curGen;
    // If the changes so far used parity 0, this commit waits on 0 and later writes count under 1.
    // Parity 1 is empty by now, because the commit before this one ended only after all its writes
    // had reported.
    m_curGen ^= 1;
    ASSERT(!m_genWrites[m_curGen] && !m_genFailed[m_curGen]);

    // Empty slots are stored too: 100 records make 800 bytes whether used or not.
    unsigned dirBytes = m_records.Count() * ARCHIVE_DIR_RECORD_BYTES;
    // The directory gets its place before the table is summed and written, since entry 2 is part
    // of both.
    SpaceAllocate(INDEX_DIRECTORY, dirBytes, 0, CrcCompute(0, m_records.Ptr(), dirBytes));
    if (dirBytes)
        QueueWrite(m_entryArray[INDEX_DIRECTORY].offset, m_records.Ptr(), dirBytes, m_runGen);

    ASSERT(Descriptor(DESC_SIGNATURE) == ARCHIVE_TABLE_SIGNATURE);
    uint32_t counter = Descriptor(DESC_COUNTER) + 1;
    // The counter skips 0 when it wraps: 0xFFFFFFFF is followed by 1.
    SetDescriptor(DESC_COUNTER, counter ? counter : 1);
    SetDescriptor(DESC_COUNT, m_entryArray.Count());

    unsigned tableBytes = m_entryArray.Count() * ARCHIVE_ENTRY_BYTES;
    // The sum is computed before the call places the table. Filling in entry 3 afterwards does not
    // spoil it, because the sum leaves that entry out.
    SpaceAllocate(INDEX_MFT, tableBytes, 0, ArchiveTableCrc(m_entryArray.Ptr(), m_entryArray.Count()));
    const ArchiveEntry & table = m_entryArray[INDEX_MFT];
    QueueWrite(table.offset, m_entryArray.Ptr(), tableBytes, m_runGen);

    // In memory only. Advance writes it once the table is known to be on disk.
    SetHeaderTable(table.offset, tableBytes);
    // The state and the count are set before the request, so its report meets the right phase.
    m_state = STATE_TABLE_WRITTEN;
    ++m_flushes;
    m_procs.flushRequest(m_user);
}

// Turns a failed commit back. It runs only after all reports of the failed phase are in, so no
// write of that phase can still land after the restored header.
void CArchive::FailCommit () {
    LogMsg(2, "Archive commit %u failed: the file stays at commit %u and is checked at the next open",
        Descriptor(DESC_COUNTER), m_goodCounter);
    // Nothing this commit stopped using may be reused: the header on disk may still
    // name a table that uses it.
    m_pendingFree.LinkRange(&m_toRelease, nullptr, nullptr, LIST_LINK_AFTER, nullptr);
    // Keeps the changes for another commit. The failure marks are cleared because they belong to
    // this commit, and its parity will be used again.
    m_dirty = true;
    m_commitFailed = false;
    m_genFailed[m_runGen] = false;
    SetHeaderTable(m_goodTableOffset, m_goodTableBytes);
    SetHeaderWord(HEADER_OFS_FLAGS, HeaderWord(HEADER_OFS_FLAGS) | HEADER_FLAG_MODIFYING | HEADER_FLAG_REPAIR);
    // Tagged as a commit header so that it is counted and STATE_FAILED waits for it.
    QueueHeaderWrite(TAG_COMMIT_HEADER);
    m_state = STATE_FAILED;
    ++m_flushes;
    m_procs.flushRequest(m_user);
    ++m_markers;
    m_procs.markerRequest(m_user);
}

// Moves the commit on once every report of its current phase is in.
void CArchive::Advance () {
    // Runs after each write, flush or marker report. An early return leaves the state as it is,
    // and the next report tests again.
    switch (m_state) {
        case STATE_READY:
            return;

        case STATE_TABLE_WRITTEN:
            if (m_flushes || m_genWrites[m_runGen])
                return;
            // A failed flush shows in m_commitFailed, a failed data, directory or table write in
            // m_genFailed of this commit's parity.
            if (m_commitFailed || m_genFailed[m_runGen]) {
                FailCommit();
                return;
            }
            // The first header write that names the new table.
            QueueHeaderWrite(TAG_COMMIT_HEADER);
            m_state = STATE_HEADER_WRITTEN;
            ++m_flushes;
            m_procs.flushRequest(m_user);
            ++m_markers;
            m_procs.markerRequest(m_user);
            return;

        case STATE_HEADER_WRITTEN:
            if (m_flushes || m_markers || m_headerWrites)
                return;
            if (m_commitFailed) {
                FailCommit();
                return;
            }
            // Only now is the old table out of use. Releasing earlier would let new data overwrite
            // extents that the header on disk still leads to.
            SpaceRelease();
            // Only Commit changes entry 3 and the counter, so changes made in the meantime have
            // not altered these values.
            m_goodTableOffset = m_entryArray[INDEX_MFT].offset;
            m_goodTableBytes  = m_entryArray[INDEX_MFT].size;
            m_goodCounter     = Descriptor(DESC_COUNTER);
            // Must come before the call below, since Commit asserts this state.
            m_state = STATE_READY;
            // Changes arrived during the commit, so the modifying flag stays set. With auto commit
            // off they wait for a call of SetAutoCommit.
            if (m_dirty) {
                if (m_autoCommit)
                    Commit();
            }
            else {
                SetHeaderWord(HEADER_OFS_FLAGS, HeaderWord(HEADER_OFS_FLAGS) & ~HEADER_FLAG_MODIFYING);
                QueueHeaderWrite(TAG_FLAGS_HEADER);
            }
            return;

        case STATE_FAILED:
            // Whether this header write worked or not, the header names a table whose
            // extents are all intact; the next change tries a new commit.
            if (m_flushes || m_markers || m_headerWrites)
                return;
            // A failure while restoring the header must not count against the next commit. m_dirty
            // is still set, but no commit starts here, so a failing disk is not retried in a loop.
            m_commitFailed = false;
            m_state = STATE_READY;
            return;

        default:
            ASSERT_SWITCH(m_state);
    }
}

void CArchive::OnNotify (unsigned code, unsigned result, unsigned tag) {
    switch (code) {
        case ARCHIVE_NOTIFY_WRITE:
            if (tag < 2) {
                ASSERT(m_genWrites[tag]);
                --m_genWrites[tag];
                if (result) {
                    LogMsg(2, "Archive write failed [%u]", result);
                    // Kept per parity: a failed write of a later change fails the commit that
                    // takes it up, not the one running now.
                    m_genFailed[tag] = true;
                }
            }
            else if (tag == TAG_COMMIT_HEADER) {
                ASSERT(m_headerWrites);
                --m_headerWrites;
                if (result) {
                    LogMsg(2, "Archive header write failed [%u]", result);
                    m_commitFailed = true;
                }
            }
            else {
                ASSERT(tag == TAG_FLAGS_HEADER);
                if (result)   // the header still names a good table
                    LogMsg(2, "Archive header write failed [%u]", result);
            }
            break;

        case ARCHIVE_NOTIFY_FLUSH:
            ASSERT(m_flushes);
            --m_flushes;
            if (result) {
                LogMsg(2, "Archive flush failed [%u]", result);
                // Both flushes of a commit report here; Advance looks at the flag once the phase's
                // counts are down to zero.
                m_commitFailed = true;
            }
            break;

        case ARCHIVE_NOTIFY_MARKER:
            ASSERT(m_markers);
            --m_markers;
            break;

        case ARCHIVE_NOTIFY_READ:
            // No phase counts reads, so there is nothing to advance.
            return;

        default:
            ASSERT_SWITCH(code);
    }
    Advance();
}

bool CArchive::IsReadyToClose () const {
    // m_dirty is not tested: changes that no commit has taken up do not hold back closing.
    return m_state == STATE_READY && !m_genWrites[0] && !m_genWrites[1] && !m_headerWrites && !m_flushes
        && !m_markers;
}

//============================================================================
// Interface
//============================================================================

CArchive * ArchiveOpen (uint64_t fileSize, bool writable, const ArchiveIoProcs & procs, void * user,
    ArchiveProgressProc progress, unsigned * ioError) {
    ASSERT(procs.syncRead && procs.asyncRead);
    ASSERT(!writable || (procs.syncWrite && procs.asyncWrite && procs.flushRequest && procs.markerRequest));
    CArchive * archive = new CArchive(procs, user, writable);
    int result = archive->Open(fileSize, progress);
    // Only 0, no archive found, leads to Create; -1, a failed read, goes on to the failure exit
    // below.
    if (!result && writable)
        result = archive->Create() ? 1 : -1;
    // Copied out before the engine may be deleted.
    if (ioError)
        *ioError = archive->m_ioError;
    if (result <= 0) {
        delete archive;
        return nullptr;
    }
    return archive;
}

uint64_t ArchiveClose (CArchive * archive) {
    ASSERT(archive);
    ASSERT(archive->IsReadyToClose());
    // Read before the delete, as the value lives in the engine.
    uint64_t end = archive->SpaceEnd();
    delete archive;
    return end;
}

bool ArchiveFindStream (CArchive * archive, uint32_t fileId, unsigned stream, unsigned * index) {
    ASSERT(archive);
    const ArchiveHashNode * node = archive->DirFind(fileId);
    unsigned found = node ? archive->EntryFindStream(node->mftIndex, stream) : 0;
    // Also set when nothing is found, to 0.
    if (index)
        *index = found;
    return found != 0;
}

bool ArchiveGetStreamInfo (CArchive * archive, uint32_t fileId, unsigned stream, unsigned * index,
    unsigned * bytes, unsigned * extraBytes) {
    unsigned found;
    // When the stream is absent, none of the caller's outputs is written.
    if (!ArchiveFindStream(archive, fileId, stream, &found))
        return false;
    const ArchiveEntry & entry = archive->m_entryArray[found];
    if (index)
        *index = found;
    if (bytes)
        *bytes = entry.size;
    if (extraBytes)
        *extraBytes = entry.extraBytes;
    return true;
}

uint32_t ArchiveReadStream (CArchive * archive, unsigned index, void * buffer) {
    ASSERT(archive);
    ASSERT(index >= INDEX_FIRST_FILE);
    const ArchiveEntry & entry = archive->m_entryArray[index];
    ASSERT(entry.flags & FLAG_ENTRY_USED);
    // An empty stream queues no read and leaves the buffer as it was. The value returned is the
    // sum over all stored bytes, trailer included, as WriteStream computed it.
    if (entry.size)
        archive->m_procs.asyncRead(archive->m_user, entry.offset, buffer, entry.size);
    return entry.crc;
}

unsigned ArchiveWriteStream (CArchive * archive, uint32_t fileId, unsigned stream, const void * data,
    unsigned bytes, unsigned extraBytes) {
    ASSERT(archive);
    return archive->WriteStream(fileId, stream, data, bytes, extraBytes);
}

bool ArchiveDeleteFile (CArchive * archive, uint32_t fileId) {
    ASSERT(archive);
    return archive->DeleteId(fileId);
}

bool ArchiveLinkFile (CArchive * archive, uint32_t linkFileId, uint32_t existingFileId) {
    ASSERT(archive);
    return archive->LinkId(linkFileId, existingFileId);
}

bool ArchiveGetIdRange (CArchive * archive, uint32_t fileId, uint32_t * lowest, uint32_t * highest) {
    ASSERT(archive);
    const ArchiveHashNode * node = archive->DirFind(fileId);
    // Unlike the optional outputs above, both pointers are required.
    if (!node) {
        *lowest = *highest = 0;
        return false;
    }
    archive->DirIdRange(node->mftIndex, lowest, highest);
    return true;
}

void ArchiveSetAutoCommit (CArchive * archive, bool autoCommit) {
    ASSERT(archive);
    archive->SetAutoCommit(autoCommit);
}

void ArchiveEnumFiles (CArchive * archive, TArray<ArchiveEnumRecord> * records) {
    ASSERT(archive);
    ASSERT(records);
    archive->EnumFiles(records);
}

void ArchiveMarkCorrupt (CArchive * archive) {
    ASSERT(archive);
    archive->MarkCorrupt();
}

// Advance may queue the next phase from here, so the owner's write, flush and marker procedures
// can be called before this returns.
void ArchiveOnNotify (CArchive * archive, unsigned code, unsigned result, unsigned tag) {
    ASSERT(archive);
    archive->OnNotify(code, result, tag);
}

bool ArchiveIsCommitted (const CArchive * archive) {
    ASSERT(archive);
    return archive->IsCommitted();
}

uint32_t ArchiveGetCommitCounter (const CArchive * archive) {
    ASSERT(archive);
    // Rises when a commit starts, so while one runs it is ahead of the table that the header on
    // disk names.
    return archive->Descriptor(DESC_COUNTER);
}

unsigned ArchiveGetFileIdCount (const CArchive * archive) {
    ASSERT(archive);
    return archive->DirIdCount();
}
