// Fixed-size block pools.
#include <cstddef>
#include "base/rtl/pool.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

// The header is padded so that the blocks after it keep the allocator's alignment.
struct alignas(std::max_align_t) CPool::Chunk {
    Chunk * prev;
};

void CPool::AddChunk (unsigned blockSize, const char name[]) {
    // Chunks start near 256 bytes and double up to max(32768 / size, 512) blocks.
    unsigned n = 2 * m_itemsPerChunk;
    unsigned lower = 256 / blockSize;
    if (lower < 1)
        lower = 1;
    unsigned upper = 32768 / blockSize;
    if (upper < 512)
        upper = 512;
    if (n < lower)
        n = lower;
    else if (n > upper)
        n = upper;
    m_itemsPerChunk = n;

    Chunk * chunk = (Chunk *)MemAlloc(sizeof(Chunk) + (size_t)blockSize * n, 0, name, 0);
    chunk->prev = m_chunks;
    m_chunks = chunk;

    // Pushed first to last: the chunk's last block ends up at the head.
    char * block = (char *)(chunk + 1);
    for (unsigned i = 0; i < n; ++i, block += blockSize) {
        *(void **)block = m_freeList;
        m_freeList = block;
    }
}

void * CPool::Alloc (unsigned blockSize, const char name[]) {
    ASSERT(blockSize >= sizeof(void *));
    if (!m_freeList)
        AddChunk(blockSize, name);
    void * block = m_freeList;
    m_freeList = *(void **)block;
    return block;
}

void CPool::Free (void * block) {
    ASSERT(block);
    *(void **)block = m_freeList;
    m_freeList = block;
}

void CPool::Destroy () {
    while (Chunk * chunk = m_chunks) {
        m_chunks = chunk->prev;
        MemFree(chunk);
    }
    m_freeList = nullptr;
    m_itemsPerChunk = 0;
}
