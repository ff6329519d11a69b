// Space pool: every block handed out is recorded by address; released blocks wait in
// a priority queue, largest first, and a request takes the largest one.
#include "base/services/space.h"
#include <cstdint>
#include <cstring>
#include "base/os/win32/oscritsect.h"
#include "base/rtl/err.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/mem.h"

namespace ISpace {

struct CSpaceRec : TPriority {
    uint64_t              address;    // key: the block's address
    THashLink<CSpaceRec>  hashLink;
    void *                block;
    unsigned              bytes;
};

class CSpacePool {
public:
    CSpacePool ();
    ~CSpacePool ();

    void * Alloc (unsigned bytes);
    void   Free (void * block);

private:
    void Enter (CSpaceRec * rec, void * block, unsigned bytes);

    CCritSect             m_critSect;
    THash<CSpaceRec>      m_table;    // every block out or released, by address
    TPriQueue<CSpaceRec>  m_queue;    // released blocks, largest on top
};

CSpacePool::CSpacePool () {
    m_table.Init(&CSpaceRec::hashLink, &CSpaceRec::address);
    m_queue.SetLinkOffset();
}

CSpacePool::~CSpacePool () {
    while (CSpaceRec * rec = m_table.Head()) {
        bool spaceReleased = rec->IsLinked();
        ASSERT(spaceReleased);
        MemFree(rec->block);
        delete rec;                   // leaves the table and the queue
    }
}

void CSpacePool::Enter (CSpaceRec * rec, void * block, unsigned bytes) {
    rec->block = block;
    rec->bytes = bytes;
    rec->address = (uint64_t)(uintptr_t)block;
    m_table.Add(rec, HashU64(rec->address));
}

void * CSpacePool::Alloc (unsigned bytes) {
    ASSERT(bytes > 0);
    m_critSect.Enter();
    void * block;
    CSpaceRec * rec = m_queue.Head();
    if (rec && bytes <= SPACE_POOL_MAX_BYTES) {
        m_queue.Remove(rec->Index());
        if (rec->bytes >= bytes) {
            block = rec->block;       // handed out whole; its recorded size stays
        }
        else {
            // Too small: grow it in place, else replace it, under its new address.
            m_table.Remove(rec);
            block = MEMREALLOC(rec->block, bytes, MEM_IN_PLACE);
            if (!block) {
                MemFree(rec->block);
                block = MEMALLOC(bytes, 0);
            }
            Enter(rec, block, bytes);
        }
    }
    else {
        block = MEMALLOC(bytes, 0);
        Enter(new CSpaceRec, block, bytes);
    }
    m_critSect.Leave();
    return block;
}

void CSpacePool::Free (void * block) {
    m_critSect.Enter();
    CSpaceRec * space = m_table.FindU64((uint64_t)(uintptr_t)block);
    ASSERT(space);
    ASSERT(!space->IsLinked());       // released twice
    if (space->bytes <= SPACE_POOL_MAX_BYTES) {
        space->SetPriority(-(int32_t)space->bytes);
        m_queue.Add(space);
    }
    else {
        MemFree(space->block);
        delete space;
    }
    m_critSect.Leave();
}

// Built on first use and destroyed at exit, after every static user is done.
static CSpacePool & Pool () {
    static CSpacePool s_pool;
    return s_pool;
}

} // namespace ISpace

void * SpaceAlloc (unsigned bytes, bool zeroFill) {
    void * block = ISpace::Pool().Alloc(bytes);
    if (zeroFill)
        memset(block, 0, bytes);      // outside the lock: the block is the caller's now
    return block;
}

void SpaceFree (void * block) {
    ASSERT(block);
    ISpace::Pool().Free(block);
}
