// Free space: every free extent below the end of allocated space, in one tree by size
// (best fit) and one by offset (merging). An extent that a change frees is not reused
// until the commit that stops referring to it has reached the disk: it waits in the
// pending list, then in the to-release list of the commit that took it up.
#include <algorithm>
#include <initializer_list>
#include "base/rtl/exe/archive_local.h"

const unsigned SPARE_EXTENT_NODES = 16;

static int Order (uint64_t a, uint64_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

static int CompareBySize (const void * a, const void * b, void *) {
    const ArchiveExtent * x = (const ArchiveExtent *)a;
    const ArchiveExtent * y = (const ArchiveExtent *)b;
    int order = Order(x->size, y->size);
    return order ? order : Order(x->offset, y->offset);
}

static int CompareByOffset (const void * a, const void * b, void *) {
    const ArchiveExtent * x = (const ArchiveExtent *)a;
    const ArchiveExtent * y = (const ArchiveExtent *)b;
    int order = Order(x->offset, y->offset);
    return order ? order : Order(x->size, y->size);
}

// Key: an offset; finds the free extent that starts there.
static int CompareStart (const void * key, const void * item, void *) {
    return Order(*(const uint64_t *)key, ((const ArchiveExtent *)item)->offset);
}

// Key: an offset; finds the free extent that ends there (free extents do not overlap,
// so their ends are in the same order as their starts).
static int CompareEnd (const void * key, const void * item, void *) {
    const ArchiveExtent * x = (const ArchiveExtent *)item;
    return Order(*(const uint64_t *)key, x->offset + x->size);
}

void CArchive::SpaceClear () {
    m_bySize.Init(CompareBySize, sizeof(ArchiveExtent));
    m_byOffset.Init(CompareByOffset, sizeof(ArchiveExtent));
    for (TList<ArchiveExtentNode> * list : { &m_pendingFree, &m_toRelease, &m_spare })
        while (ArchiveExtentNode * node = list->Head())
            delete node;
    m_spareCount = 0;
    m_end = 0;
}

static void InsertFree (CBTree * bySize, CBTree * byOffset, uint64_t offset, uint64_t size) {
    ArchiveExtent extent = { offset, size };
    bySize->Insert(&extent);
    byOffset->Insert(&extent);
}

static void RemoveFree (CBTree * bySize, CBTree * byOffset, const ArchiveExtent & extent) {
    ArchiveExtent copy = extent;   // the item itself goes back to the tree's pool
    bySize->Remove(&copy);
    byOffset->Remove(&copy);
}

void CArchive::SpaceAllocate (unsigned index, unsigned bytes, unsigned extraBytes, uint32_t crc) {
    ArchiveEntry & entry = m_entryArray[index];
    if (entry.size)
        SpaceFreeLater(entry.offset, entry.size);
    uint64_t offset = 0;
    if (bytes) {
        uint64_t size = ArchiveRoundUp(bytes, m_blockSize);
        ArchiveExtent key = { 0, size };
        const ArchiveExtent * found = (const ArchiveExtent *)m_bySize.FindAtLeast(&key, CompareBySize, nullptr);
        if (!found) {
            offset = m_end;
            m_end += size;
        }
        else {
            ArchiveExtent free = *found;
            RemoveFree(&m_bySize, &m_byOffset, free);
            offset = free.offset;
            if (free.size > size)
                InsertFree(&m_bySize, &m_byOffset, free.offset + size, free.size - size);
        }
    }
    entry.offset     = offset;
    entry.size       = bytes;
    entry.extraBytes = (uint16_t)extraBytes;
    entry.crc        = crc;
    if (index == INDEX_HEADER) {
        ASSERT(!entry.offset);
        ASSERT(!entry.crc);
    }
}

void CArchive::SpaceFreeLater (uint64_t offset, uint64_t bytes) {
    ArchiveExtentNode * node = m_spare.Head();
    if (node) {
        m_spare.Unlink(node);
        --m_spareCount;
    }
    else {
        node = new ArchiveExtentNode;
    }
    node->offset = offset;
    node->size   = ArchiveRoundUp(bytes, m_blockSize);
    ASSERT(node->size);
    m_pendingFree.LinkTail(node);
}

// Releases the to-release list.
void CArchive::SpaceRelease () {
    while (ArchiveExtentNode * node = m_toRelease.Head()) {
        m_toRelease.Unlink(node);
        uint64_t end = node->offset + node->size;
        if (end >= m_end) {
            // The highest extent: the end comes down, and with it a free extent
            // that then touches it.
            m_end = node->offset;
            CBTreeIter iter;
            const ArchiveExtent * last = (const ArchiveExtent *)iter.Last(&m_byOffset);
            ArchiveExtent top = last ? *last : ArchiveExtent{ 0, 0 };
            iter.Release();
            if (last && top.offset + top.size == m_end) {
                m_end = top.offset;
                RemoveFree(&m_bySize, &m_byOffset, top);
            }
        }
        else {
            uint64_t offset = node->offset;
            uint64_t size = node->size;
            if (const ArchiveExtent * before = (const ArchiveExtent *)m_byOffset.Find(&offset, CompareEnd, nullptr)) {
                ArchiveExtent prev = *before;
                RemoveFree(&m_bySize, &m_byOffset, prev);
                offset = prev.offset;
                size += prev.size;
            }
            if (const ArchiveExtent * after = (const ArchiveExtent *)m_byOffset.Find(&end, CompareStart, nullptr)) {
                ArchiveExtent next = *after;
                RemoveFree(&m_bySize, &m_byOffset, next);
                size += next.size;
            }
            InsertFree(&m_bySize, &m_byOffset, offset, size);
        }
        if (m_spareCount < SPARE_EXTENT_NODES) {
            m_spare.LinkTail(node);
            ++m_spareCount;
        }
        else {
            delete node;
        }
    }
}

bool CArchive::SpaceBuild (uint64_t fileSize) {
    SpaceClear();
    TArray<unsigned> order;
    for (unsigned i = 1; i < m_entryArray.Count(); ++i)
        if (m_entryArray[i].size)
            order.Add(i);
    const ArchiveEntry * entries = m_entryArray.Ptr();
    std::sort(order.Ptr(), order.Ptr() + order.Count(), [entries](unsigned a, unsigned b) {
        return entries[a].offset < entries[b].offset;
    });
    for (unsigned i = 0; i < order.Count(); ++i) {
        const ArchiveEntry & entry = entries[order[i]];
        if (entry.offset < m_end || entry.offset + entry.size > fileSize)
            return false;
        if (entry.offset > m_end)
            InsertFree(&m_bySize, &m_byOffset, m_end, entry.offset - m_end);
        m_end = entry.offset + ArchiveRoundUp(entry.size, m_blockSize);
    }
    return true;
}
