// Handle records and reference-counted objects.
//
// Records are carved from chunks of 256 on a process-wide chunk list. Closed records
// go to one of two free lists while new ones come from the other, so a record that
// was just closed is not handed out again at once and a stale handle keeps asserting
// for as long as possible. Every chunk is released when the last handle closes.
#include <new>
#include "base/rtl/handle.h"
#include "base/rtl/err.h"
#include "base/rtl/list.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/os/win32/oscritsect.h"

#define marrsize(type, member) (sizeof(((type *)0)->member) / sizeof(((type *)0)->member[0]))

namespace {

const unsigned HANDLE_CHUNK_RECS = 256;

struct HandleChunk {
    HandleRec         rec[HANDLE_CHUNK_RECS];
    TLink<HandleChunk> link;
};

// Built on first use: other modules' static initialisers may create handles before
// this file's own static initialisers have run.
struct HandleState {
    CCritSect          lock;
    TList<HandleChunk> chunks;
    HandleState () { chunks.SetLinkOffset(&HandleChunk::link); }
};

HandleState & State () {
    static HandleState s_state;
    return s_state;
}

// Guarded by the handle lock.
unsigned    s_chunkCount;
unsigned    s_allocCount;
HandleRec * s_freeList[2];
unsigned    s_freeToggle;                      // the free list that receives closed records

HandleRec * PopFree (unsigned list) {
    HandleRec * rec = s_freeList[list];
    if (rec)
        s_freeList[list] = rec->nextFree;
    return rec;
}

void PushFree (unsigned list, HandleRec * rec) {
    rec->nextFree = s_freeList[list];
    s_freeList[list] = rec;
}

HandleRec * TakeRecord () {
    HandleState & state = State();
    state.lock.Enter();
    HandleRec * rec = PopFree(s_freeToggle ^ 1);
    if (!rec) {
        // Switch to the list that has been collecting closed records.
        s_freeToggle ^= 1;
        rec = PopFree(s_freeToggle ^ 1);
    }
    if (!rec) {
        ASSERT(s_allocCount == s_chunkCount * marrsize(HandleChunk, rec));
        ++s_chunkCount;
        HandleChunk * chunk = (HandleChunk *)MemAlloc(sizeof(HandleChunk), 0, "base/rtl/handle", __LINE__);
        new (&chunk->link) TLink<HandleChunk>();
        state.chunks.LinkTail(chunk);
        for (unsigned i = 1; i < HANDLE_CHUNK_RECS; ++i) {
            HandleRec * free = &chunk->rec[i];
            free->object = nullptr;
            free->accessKey = HANDLE_KEY_CLOSED;
            PushFree(s_freeToggle ^ 1, free);
        }
        rec = &chunk->rec[0];
    }
    ++s_allocCount;
    ASSERT(s_allocCount);
    state.lock.Leave();
    return rec;
}

void ReturnRecord (HandleRec * rec) {
    HandleState & state = State();
    state.lock.Enter();
    PushFree(s_freeToggle, rec);
    ASSERT(s_allocCount);
    if (!--s_allocCount) {
        s_chunkCount = 0;
        while (HandleChunk * chunk = state.chunks.Head()) {
            chunk->link.Unlink();
            MemFree(chunk);
        }
        s_freeList[0] = nullptr;
        s_freeList[1] = nullptr;
    }
    state.lock.Leave();
}

} // namespace

//===========================================================================
// CRefObject
//===========================================================================
CRefObject::~CRefObject () {
    ASSERT(!m_refCount);
}

void CRefObject::Release () {
    int32_t prevCount = m_refCount.fetch_sub(1);
    ASSERT(prevCount);
    if (prevCount == 1)
        delete this;
}

//===========================================================================
// Handles
//===========================================================================
HHandle HandleCreate (CRefObject * object, const char typeName[], uint32_t accessKey,
    HandleCloseProc closeProc, HandleDupProc dupProc) {
    ASSERT(object);
    object->AddRef();
    HandleRec * rec = TakeRecord();
    rec->object    = object;
    rec->typeName  = typeName;
    rec->accessKey = accessKey;
    rec->closeProc = closeProc;
    rec->dupProc   = dupProc;
    return rec;
}

void HandleBadAccess (const HandleRec * rec, uint32_t accessKey) {
    ASSERT(rec->object);
    char text[80];
    StrPrintfA(text, ARRSIZE(text), "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%x)",
        accessKey, rec->accessKey, (unsigned)(uintptr_t)rec->object);
    ErrAssert(text, __FILE__, __LINE__);
}

void HandleClose (HHandle handle) {
    ASSERT(handle);
    HandleRec * rec = handle;
    ASSERT(rec->object);
    rec->object->Release();
    rec->object = nullptr;
    rec->accessKey = HANDLE_KEY_CLOSED;
    if (rec->closeProc)
        rec->closeProc(handle);
    ReturnRecord(rec);
}

void HandleCloseSafe (HHandle handle) {
    if (handle)
        HandleClose(handle);
}

HHandle HandleDuplicate (HHandle handle) {
    ASSERT(handle);
    HandleRec * rec = handle;
    ASSERT(rec->object);
    HHandle dup = HandleCreate(rec->object, rec->typeName, rec->accessKey, rec->closeProc, rec->dupProc);
    if (rec->dupProc)
        rec->dupProc(handle, dup);
    return dup;
}

void HandleGetCounts (unsigned * chunkCount, unsigned * allocCount) {
    HandleState & state = State();
    state.lock.Enter();
    *chunkCount = s_chunkCount;
    *allocCount = s_allocCount;
    state.lock.Leave();
}
