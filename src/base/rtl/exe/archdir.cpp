// The directory index: the stored records, a hash of file ids over nodes that are
// allocated in blocks and never freed before the engine, and per entry index the list
// of ids that name it (links).
#include "base/rtl/exe/archive_local.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/mem.h"

// Must stay a power of two, because DirSize rounds with it as a mask.
const unsigned HASH_NODE_STEP = 512;

// The per-file lists are dropped without unlinking, since the buckets alone reach every node in
// use. Node blocks and buckets are kept for the next fill.
void CArchive::DirClear () {
    m_records.Clear();
    m_emptySlots.Clear();
    m_mftArray.Clear();
    m_idCount = 0;
    // Every node in use goes back to the unused list.
    for (unsigned i = 0; i < m_buckets.Count(); ++i) {
        while (ArchiveHashNode * node = m_buckets[i]) {
            m_buckets[i] = node->nextInBucket;
            node->nextInBucket = m_hashUnusedList;
            m_hashUnusedList = node;
        }
    }
}

// The bucket count must be a power of two for m_mask to select a bucket. Nodes are relinked, not
// copied, so the pointers held by the per-file lists stay valid.
void CArchive::DirRehash (unsigned buckets) {
    TArray<ArchiveHashNode *> old;
    old.Assign(m_buckets.Ptr(), m_buckets.Count());
    m_buckets.SetCount(buckets);
    memset(m_buckets.Ptr(), 0, buckets * sizeof(ArchiveHashNode *));
    m_mask = buckets - 1;
    for (unsigned i = 0; i < old.Count(); ++i) {
        while (ArchiveHashNode * node = old[i]) {
            old[i] = node->nextInBucket;
            ArchiveHashNode ** head = &m_buckets[node->fileId & m_mask];
            node->nextInBucket = *head;
            *head = node;
        }
    }
}

// Makes room for the current records plus at least 256 more nodes. Neither the nodes nor the
// buckets ever shrink here.
void CArchive::DirSize () {
    unsigned records = m_records.Count();
    unsigned sum = records + 512;
    unsigned buckets = sum ? 1u << MathHighBitPos(sum) : 16;
    // Rounds down to a multiple of 512 after adding 767: with 0 records and 512 buckets, 1279
    // becomes 1024.
    unsigned target = ((records > buckets ? records : buckets) + HASH_NODE_STEP + 255) & ~(HASH_NODE_STEP - 1);
    if (target > m_nodeCapacity) {
        unsigned count = target - m_nodeCapacity;
        ArchiveHashNode * block = (ArchiveHashNode *)MEMALLOC(count * sizeof(ArchiveHashNode), 0);
        m_nodeBlocks.Add(block);
        // Pushed from the back, so that the block's first node is handed out first.
        for (unsigned i = count; i--; ) {
            block[i].nextInBucket = m_hashUnusedList;
            m_hashUnusedList = block + i;
        }
        m_nodeCapacity = target;
    }
    if (buckets > m_buckets.Count())
        DirRehash(buckets);
}

// Before the first DirSize there are no buckets to index, so nothing is found.
ArchiveHashNode * CArchive::DirFind (uint32_t fileId) const {
    if (!m_buckets.Count())
        return nullptr;
    for (ArchiveHashNode * node = m_buckets[fileId & m_mask]; node; node = node->nextInBucket)
        if (node->fileId == fileId)
            return node;
    return nullptr;
}

// The id must be non-zero, as 0 marks an empty record slot, and must not be present yet.
void CArchive::DirAdd (uint32_t fileId, unsigned mftIndex) {
    ASSERT(fileId);
    ASSERT(!DirFind(fileId));
    // On a fresh directory the unused list is empty too, so this call also creates the buckets
    // that DirInsert indexes.
    if (!m_hashUnusedList)
        DirSize();
    ASSERT(m_records.Count() < ARCHIVE_MAX_RECORDS);

    unsigned recordIndex;
    // Holes left by DirRemove are refilled before the record array grows, the latest hole first.
    if (m_emptySlots.Count()) {
        recordIndex = m_emptySlots.Last();
        m_emptySlots.Pop();
    }
    else {
        recordIndex = m_records.Count();
        m_records.New();
    }
    m_records[recordIndex].fileId   = fileId;
    m_records[recordIndex].mftIndex = mftIndex;

    DirInsert(fileId, recordIndex, mftIndex);
}

// Takes a node for the id: into its bucket and at the head of its file's list.
void CArchive::DirInsert (uint32_t fileId, unsigned recordIndex, unsigned mftIndex) {
    ArchiveHashNode * node = m_hashUnusedList;
    ASSERT(node);
    m_hashUnusedList = node->nextInBucket;
    node->fileId      = fileId;
    node->recordIndex = recordIndex;
    node->mftIndex    = mftIndex;
    ArchiveHashNode ** head = &m_buckets[fileId & m_mask];
    node->nextInBucket = *head;
    *head = node;

    // The new elements are zeroed, so a file not named before starts with an empty list and a
    // count of 0.
    if (mftIndex >= m_mftArray.Count()) {
        unsigned old = m_mftArray.Count();
        m_mftArray.SetCount(mftIndex + 1);
        memset(m_mftArray.Ptr() + old, 0, (mftIndex + 1 - old) * sizeof(ArchiveMftElem));
    }
    ArchiveMftElem & elem = m_mftArray[mftIndex];
    node->prevInMft = nullptr;
    node->nextInMft = elem.head;
    if (elem.head)
        elem.head->prevInMft = node;
    elem.head = node;
    ++elem.refCount;
    ++m_idCount;
}

// Returns false for an unknown id. *fileToDelete receives the entry index only when the last id
// naming it goes; while other ids remain it stays 0.
bool CArchive::DirRemove (uint32_t fileId, unsigned * fileToDelete) {
    *fileToDelete = 0;
    if (!m_buckets.Count())
        return false;
    ArchiveHashNode ** link = &m_buckets[fileId & m_mask];
    while (*link && (*link)->fileId != fileId)
        link = &(*link)->nextInBucket;
    ArchiveHashNode * node = *link;
    if (!node)
        return false;
    *link = node->nextInBucket;
    node->nextInBucket = m_hashUnusedList;
    // The node is still read below: only its nextInBucket has changed, and nothing takes a node
    // from the list before the return.
    m_hashUnusedList = node;

    m_records[node->recordIndex].fileId   = 0;
    m_records[node->recordIndex].mftIndex = 0;
    // Other nodes hold record indices, so records never move: only the last slot can be cut off,
    // and any other becomes a hole. Removing slot 5 of 0 to 6 and then 6 leaves six slots, with 5
    // still listed as empty and within range.
    if (node->recordIndex + 1 == m_records.Count())
        m_records.Pop();
    else
        m_emptySlots.Add(node->recordIndex);

    ArchiveMftElem & elem = m_mftArray[node->mftIndex];
    if (node->prevInMft)
        node->prevInMft->nextInMft = node->nextInMft;
    else
        elem.head = node->nextInMft;
    if (node->nextInMft)
        node->nextInMft->prevInMft = node->prevInMft;
    ASSERT(elem.refCount);
    if (!--elem.refCount)
        *fileToDelete = node->mftIndex;
    --m_idCount;
    return true;
}

void CArchive::DirRemoveAll (unsigned mftIndex) {
    if (mftIndex >= m_mftArray.Count())
        return;
    unsigned unused;
    // DirRemove unlinks the head and recycles its node, so the head is read afresh each time
    // instead of following nextInMft.
    while (ArchiveHashNode * node = m_mftArray[mftIndex].head)
        DirRemove(node->fileId, &unused);
}

// mftIndex must lie within m_mftArray. A file without ids gives lowest 0xFFFFFFFF and highest 0,
// an inverted range by which a caller can tell it is empty.
void CArchive::DirIdRange (unsigned mftIndex, uint32_t * lowest, uint32_t * highest) const {
    *lowest = 0xFFFFFFFF;
    *highest = 0;
    for (const ArchiveHashNode * node = m_mftArray[mftIndex].head; node; node = node->nextInMft) {
        if (node->fileId < *lowest)
            *lowest = node->fileId;
        if (node->fileId > *highest)
            *highest = node->fileId;
    }
}
