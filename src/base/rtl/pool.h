// Fixed-size block pools for records that are created and freed often. Blocks come
// from chunks that double in size as the pool grows; freed blocks are reused first,
// and chunks go back to the memory front only when the pool is destroyed.
#pragma once

class CPool {
public:
    CPool () : m_freeList(nullptr), m_chunks(nullptr), m_itemsPerChunk(0) {}
    CPool (const CPool &) = delete;
    CPool & operator= (const CPool &) = delete;
    ~CPool () { Destroy(); }

    // A block of blockSize bytes (at least a pointer), contents undefined. A pool is
    // only ever used with one size. New chunks are allocated under `name`, usually
    // the record type's name, for leak and out-of-memory reports.
    void *   Alloc (unsigned blockSize, const char name[]);
    void     Free (void * block);
    // Frees every chunk: blocks handed out earlier become invalid.
    void     Destroy ();
    unsigned ItemsPerChunk () const { return m_itemsPerChunk; }   // of the newest chunk

private:
    struct Chunk;
    void AddChunk (unsigned blockSize, const char name[]);

    void *   m_freeList;                       // each free block's first word links the next
    Chunk *  m_chunks;                         // newest first
    unsigned m_itemsPerChunk;
};
