// Vertex and index buffers of a device: one allocator hands out ranges of Direct3D
// buffers ("blocks"). Records of released allocations are kept for reuse, so that a
// record read after its release shows the released guard rather than freed memory.
#include <cstring>
#include "engine/gr/dx9/dxlocal.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grperf.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

// Packs small vertex and index allocations into shared blocks, gives large ones a block of their
// own, and prepares the buffers that a draw item needs. The prepare methods allocate, lock, write
// and unlock, then hand the result over in a DxPrepared. A release only queues a record;
// DxBufferFrameEnd frees the queue, rewinds or destroys blocks and advances the frame counter that
// lock flags and idle checks compare with. A block can go while a geoset still owns a record in
// it: the record's block turns null, and the next DxGeosetPrepare builds the data again.
const unsigned BLOCK_KINDS = 4;      // index shared, index dedicated, vertex shared, vertex dedicated

// One Direct3D buffer, filled from the front. A release only lowers liveBytes; the space can be
// handed out again once frame end sets writePos back to 0 for the whole block.
struct DxBufferBlock {
    // A created block has one of index and vertex set and the other null; the code tells the two
    // types apart by testing vertex.
    IDirect3DIndexBuffer9 *  index;
    IDirect3DVertexBuffer9 * vertex;
    uint32_t                 writePos;
    // Sum of the sizes of allocations not yet freed, alignment padding included. A low value
    // beside a high writePos marks a block worth emptying.
    uint32_t                 liveBytes;
    // An allocation goes only into a block with the same setting: dynamic blocks are rewound at
    // each frame end, which would overwrite data meant to last.
    bool                     dynamic;
    TLink<DxBufferBlock>     recencyLink;
    TLink<DxBufferBlock>     kindLink;
    uint32_t                 frameUsed;
    // Frame of the last successful lock. It separates the first lock of a dynamic block in a
    // frame, which discards the old contents, from later ones, which must keep them.
    uint32_t                 frameLocked;
    uint32_t                 capacity;
    TList<DxBufferAlloc>     allocList;
};

struct DxBufferAllocator {
    // Records handed out and not yet freed, those queued for release included. It shares allocLink
    // with spareList, so a record is on one list or the other.
    TList<DxBufferAlloc> allocList;
    TList<DxBufferBlock> blockList;            // least recently used first
    TList<DxBufferBlock> kindList[BLOCK_KINDS];
    TList<DxBufferAlloc> releaseList;
    TList<DxBufferAlloc> spareList;            // released records, for reuse
    // Starts at 1 because DxBufferFrame returns 0 when there is no allocator.
    uint32_t             frame = 1;

    DxBufferAllocator () {
        allocList.SetLinkOffset(&DxBufferAlloc::allocLink);
        blockList.SetLinkOffset(&DxBufferBlock::recencyLink);
        for (TList<DxBufferBlock> & kind : kindList)
            kind.SetLinkOffset(&DxBufferBlock::kindLink);
        releaseList.SetLinkOffset(&DxBufferAlloc::releaseLink);
        spareList.SetLinkOffset(&DxBufferAlloc::allocLink);
    }
};

namespace {

// Creates the allocator on first use. BlockCreate, DxBufferRelease and DxBufferLock read
// context->bufferAllocator without a check, so this must have run before them.
DxBufferAllocator * AllocatorGet (DxContext * context) {
    if (!context->bufferAllocator)
        context->bufferAllocator = new DxBufferAllocator;
    return context->bufferAllocator;
}

// For example, shared vertices give 2 + 0 = 2 and dedicated indices 0 + 1 = 1. DxBufferAllocate
// looks for room only in the shared lists.
unsigned KindOf (bool indices, bool shared) {
    return (indices ? 0 : 2) + (shared ? 0 : 1);
}

// The records outlive the block: their guard stays valid and only the block pointer is cleared,
// which is how an owner learns that its data is gone.
void BlockDetachAll (DxBufferBlock * block) {
    while (DxBufferAlloc * alloc = block->allocList.Head()) {
        alloc->block = nullptr;
        alloc->blockLink.Unlink();
    }
}

void BlockDestroy (DxContext * context, DxBufferBlock * block) {
    if (block->vertex)
        block->vertex->Release();
    if (block->index)
        block->index->Release();
    // The bound pointers are a cache of what the device was last given. A stale one could equal
    // the address of a buffer created later, and the bind would then be skipped.
    if (context->boundVertexBuffer && context->boundVertexBuffer == block->vertex)
        context->boundVertexBuffer = nullptr;
    if (context->boundIndexBuffer && context->boundIndexBuffer == block->index)
        context->boundIndexBuffer = nullptr;
    // Must come before the delete, as the records are linked into the block's own list and point
    // back to it.
    BlockDetachAll(block);
    block->recencyLink.Unlink();
    block->kindLink.Unlink();
    delete block;
}

// Three tries: as asked, after evicting managed resources, then in system memory. An
// internal driver error ends them at once and asks for a rebuild.
DxBufferBlock * BlockCreate (DxContext * context, bool indices, uint32_t bytes, bool dynamic, bool shared) {
    IDirect3DDevice9 * device = context->device;
    DxBufferBlock *    block  = new DxBufferBlock{};
    block->allocList.SetLinkOffset(&DxBufferAlloc::blockLink);
    // D3DUSAGE_DYNAMIC is set for static blocks too, because Direct3D accepts the discard and
    // no-overwrite lock flags only on buffers created with it.
    const DWORD usage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC |
        (context->softwareVertexProcessing ? D3DUSAGE_SOFTWAREPROCESSING : 0);
    D3DPOOL pool   = D3DPOOL_DEFAULT;
    HRESULT result = E_FAIL;
    for (unsigned attempt = 0; attempt < 3; ++attempt) {
        if (attempt == 2)
            pool = D3DPOOL_SYSTEMMEM;
        if (indices)
            result = device->CreateIndexBuffer(bytes, usage, D3DFMT_INDEX16, pool, &block->index, nullptr);
        else
            result = device->CreateVertexBuffer(bytes, usage, 0, pool, &block->vertex, nullptr);
        if (SUCCEEDED(result) || result == D3DERR_DRIVERINTERNALERROR)
            break;
        if (attempt == 0)
            device->EvictManagedResources();
    }
    if (FAILED(result)) {
        delete block;
        if (result == D3DERR_DRIVERINTERNALERROR)
            context->rebuildRequested = true;
        else if (result == E_OUTOFMEMORY)
            MemOutOfMemory(__FILE__, __LINE__);
        else
            LogMsg(2, "Buffer of %u bytes not created: 0x%08x", bytes, (unsigned)result);
        return nullptr;
    }
    DxBufferAllocator * allocator = context->bufferAllocator;
    block->dynamic     = dynamic;
    block->capacity    = bytes;
    block->frameUsed   = allocator->frame;
    // The frame before the current one, so that the first lock of a new dynamic block counts as
    // the first of this frame and discards.
    block->frameLocked = allocator->frame - 1;
    allocator->blockList.LinkTail(block);
    allocator->kindList[KindOf(indices, shared)].LinkTail(block);
    return block;
}

// Here size is what the block is charged, padding included, while alloc->used holds the bytes of
// data and must be set beforehand. The next free byte is therefore offset + used, not offset +
// size.
void Place (DxBufferBlock * block, DxBufferAlloc * alloc, uint32_t offset, uint32_t size) {
    alloc->block  = block;
    alloc->offset = offset;
    alloc->size   = size;
    block->allocList.LinkTail(alloc);
    block->liveBytes += size;
    block->writePos   = offset + alloc->used;
}

// Unlinks the record from its block and from the release queue; linking allocLink into spareList
// takes it out of allocList. The memory is kept until DxBufferReleaseAll, so the released guard
// stays readable until the record is reused.
void RecordFree (DxBufferAllocator * allocator, DxBufferAlloc * alloc) {
    alloc->guardValue = BUFFER_GUARD_RELEASED;
    alloc->blockLink.Unlink();
    alloc->releaseLink.Unlink();
    alloc->block = nullptr;
    allocator->spareList.LinkTail(alloc);
}

} // namespace

DxBufferAlloc * DxBufferAllocate (DxContext * context, bool indices, uint32_t stride, uint32_t count, bool dynamic) {
    ASSERT(stride);
    // Keeps stride * count within 32 bits. With a stride of 32 the largest count is 134217727; one
    // more would make 2^32 bytes and wrap to 0.
    if (count > UINT32_MAX / stride) {
        LogMsg(2, "Buffer of %u elements of %u bytes not made: too large", count, stride);
        return nullptr;
    }
    DxBufferAllocator * allocator = AllocatorGet(context);
    const uint32_t      bytes     = stride * count;
    // A spare record still holds its former values, so the fields are set again below. Linking it
    // into allocList also takes it off spareList.
    DxBufferAlloc *     alloc     = allocator->spareList.Head();
    if (!alloc)
        alloc = new DxBufferAlloc{};
    alloc->block      = nullptr;
    alloc->fvf        = 0;
    alloc->guardValue = BUFFER_GUARD_VALUE;
    alloc->offset     = 0;
    alloc->size       = 0;
    alloc->stride     = stride;
    alloc->used       = bytes;
    allocator->allocList.LinkTail(alloc);
    // Dynamic allocations are queued for release at birth and last until the next
    // DxBufferFrameEnd. Their users must not release them.
    if (dynamic)
        allocator->releaseList.LinkTail(alloc);

    const bool shared = bytes < DX_BUFFER_SHARED_LIMIT;
    if (shared) {
        TList<DxBufferBlock> & kind = allocator->kindList[KindOf(indices, true)];
        for (DxBufferBlock * block = kind.Head(); block; block = kind.Next(block)) {
            if (block->dynamic != dynamic)
                continue;
            // Pads the start to a multiple of stride, so that DxBufferGetRange can give it as a
            // whole element number. With writePos 100 and stride 32, rest is 4 and pad 28, so the
            // data starts at 128, element 4. Ten vertices take 320 bytes, are charged 348 and
            // leave writePos at 448.
            const uint32_t rest = block->writePos % stride;
            const uint32_t pad  = rest ? stride - rest : 0;
            if (bytes + pad <= block->capacity - block->writePos) {
                Place(block, alloc, block->writePos + pad, bytes + pad);
                return alloc;
            }
        }
    }
    // A dedicated block is made exactly as large as the request. DxBufferFrameEnd relies on this:
    // an allocation whose size equals the capacity takes its block with it.
    DxBufferBlock * block = BlockCreate(context, indices, shared ? DX_BUFFER_BLOCK_BYTES : bytes, dynamic, shared);
    if (!block) {
        // Also takes a dynamic record off the release queue, which would otherwise free it a
        // second time at frame end.
        RecordFree(allocator, alloc);
        alloc->guardValue = 0;
        return nullptr;
    }
    Place(block, alloc, 0, bytes);
    return alloc;
}

// Only queues the record. Its block and data stay in place until DxBufferFrameEnd, so draws made
// earlier in the frame can still use them.
void DxBufferRelease (DxContext * context, DxBufferAlloc * alloc) {
    ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
    context->bufferAllocator->releaseList.LinkTail(alloc);
}

// A discarding lock gets fresh storage from the driver, so it may happen only once a frame, before
// anything of that frame is written. No-overwrite promises to leave alone what the GPU may be
// reading, which holds because blocks are filled front to back. Without hints, a plain lock may
// wait for the GPU.
DWORD DxBufferLockFlags (bool dynamic, bool lockedThisFrame, uint32_t compatFlags) {
    if (compatFlags & COMPAT_NO_LOCK_HINTS)
        return 0;
    if (dynamic && !lockedThisFrame)
        return D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
    return D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
}

void * DxBufferLock (DxContext * context, DxBufferAlloc * alloc) {
    ASSERT(alloc);
    DxBufferBlock * buffer = alloc->block;
    ASSERT(buffer);
    const uint32_t frame = context->bufferAllocator->frame;
    const DWORD    flags = DxBufferLockFlags(buffer->dynamic, buffer->frameLocked == frame,
        context->adapter.compatFlags);
    void *  data   = nullptr;
    DxStat(GR_STAT_LOCKS, 1);
    // Locks the data bytes only, not the padding before them. A failed lock leaves frameLocked
    // unchanged, so the next lock of a dynamic block in this frame still discards.
    HRESULT result = buffer->vertex ? buffer->vertex->Lock(alloc->offset, alloc->used, &data, flags)
                                    : buffer->index->Lock(alloc->offset, alloc->used, &data, flags);
    if (FAILED(result)) {
        if (result == D3DERR_DRIVERINTERNALERROR)
            context->rebuildRequested = true;
        return nullptr;
    }
    buffer->frameLocked = frame;
    return data;
}

void DxBufferUnlock (DxBufferAlloc * alloc) {
    DxBufferBlock * buffer = alloc->block;
    ASSERT(buffer);
    if (buffer->vertex)
        buffer->vertex->Unlock();
    else
        buffer->index->Unlock();
}

// Turns byte positions into element numbers for a draw call. DxBufferBindVertices sets the stream
// at offset 0 of the block, so first is what leads to this allocation's data.
void DxBufferGetRange (const DxBufferAlloc * alloc, uint32_t * first, uint32_t * count) {
    ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
    ASSERT((alloc->offset % alloc->stride) == 0);
    ASSERT((alloc->used % alloc->stride) == 0);
    *first = alloc->offset / alloc->stride;
    *count = alloc->used / alloc->stride;
}

namespace {

// Linking at the tail moves the block to the most recently used end of blockList.
void BlockMarkUsed (DxContext * context, DxBufferBlock * block) {
    DxBufferAllocator * allocator = context->bufferAllocator;
    block->frameUsed = allocator->frame;
    allocator->blockList.LinkTail(block);
}

} // namespace

void DxBufferBindVertices (DxContext * context, DxBufferAlloc * alloc) {
    ASSERT(context->bufferAllocator);
    DxBufferBlock * vertexBuffer = alloc->block;
    ASSERT(vertexBuffer);
    ASSERT(vertexBuffer->vertex);
    ASSERT(alloc->fvf);
    // Done even when the buffer is already bound: a block drawn from in each frame without a
    // rebind would otherwise age and be destroyed as idle.
    BlockMarkUsed(context, vertexBuffer);
    // Allocations of different strides can share a block, so the same buffer must be set again
    // when only the stride changes.
    if (context->boundVertexBuffer != vertexBuffer->vertex || context->boundStride != alloc->stride) {
        DX_CHECK(context->device->SetStreamSource(0, vertexBuffer->vertex, 0, alloc->stride));
        context->boundVertexBuffer = vertexBuffer->vertex;
        context->boundStride       = alloc->stride;
    }
}

void DxBufferBindIndices (DxContext * context, DxBufferAlloc * indexAlloc) {
    ASSERT(context->bufferAllocator);
    ASSERT(indexAlloc->guardValue == BUFFER_GUARD_VALUE);
    DxBufferBlock * indexBuffer = indexAlloc->block;
    ASSERT(indexBuffer);
    BlockMarkUsed(context, indexBuffer);
    if (context->boundIndexBuffer != indexBuffer->index) {
        DX_CHECK(context->device->SetIndices(indexBuffer->index));
        context->boundIndexBuffer = indexBuffer->index;
    }
}

uint32_t DxBufferFrame (const DxContext * context) {
    return context->bufferAllocator ? context->bufferAllocator->frame : 0;
}

// Ends the frame in a fixed order: queued records are freed first, then blocks are examined, and
// the counter moves on last. Rewinding a dynamic block needs the first step, as its allocations
// have been in the queue since they were made.
void DxBufferFrameEnd (DxContext * context) {
    DxBufferAllocator * allocator = context->bufferAllocator;
    if (!allocator)
        return;
    while (DxBufferAlloc * alloc = allocator->releaseList.Head()) {
        ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
        // A null block means that it was destroyed or emptied earlier, with its byte counts, so
        // there is nothing left to subtract.
        if (DxBufferBlock * block = alloc->block) {
            if (alloc->size == block->capacity)
                BlockDestroy(context, block);
            else
                block->liveBytes -= alloc->size;
        }
        RecordFree(allocator, alloc);
    }

    DxBufferBlock * next = nullptr;
    for (DxBufferBlock * block = allocator->blockList.Head(); block; block = next) {
        // Read in advance because BlockDestroy deletes the block and its links.
        next = allocator->blockList.Next(block);
        // Static data that goes unused is dropped too; its geosets find a null block and rebuild.
        // The subtraction is unsigned, so it stays small when the counter wraps: 1 - 0xFFFFFFFF is
        // 2.
        if (allocator->frame - block->frameUsed >= DX_BUFFER_IDLE_FRAMES) {
            BlockDestroy(context, block);
        }
        else if (block->dynamic) {
            block->writePos = block->liveBytes = 0;
        }
        else if (block->liveBytes < block->capacity / 4 && block->writePos > block->capacity / 4 * 3) {
            // Mostly free: its geosets make their buffers again from the start.
            BlockDetachAll(block);
            // Later locks of a static block use no-overwrite, yet would now write from offset 0
            // over data the GPU may still read. Locking the whole buffer once with discard gets
            // new storage first.
            block->writePos = block->liveBytes = 0;
            void * data = nullptr;
            const HRESULT result = block->vertex
                ? block->vertex->Lock(0, 0, &data, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK)
                : block->index->Lock(0, 0, &data, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK);
            if (SUCCEEDED(result)) {
                if (block->vertex)
                    block->vertex->Unlock();
                else
                    block->index->Unlock();
            }
        }
    }
    // Skips 0 on wrapping, since DxBufferFrame uses that value for a missing allocator.
    allocator->frame = allocator->frame == 0xFFFFFFFF ? 1 : allocator->frame + 1;
}

// Frees blocks, records and the allocator at once, without waiting for frame end, so it must not
// run inside a batch. A record the caller still holds is dangling afterwards. The next prepare
// starts over with a new allocator.
void DxBufferReleaseAll (DxContext * context) {
    ASSERT(!context->drawInBatch);
    if (DxBufferAllocator * allocator = context->bufferAllocator) {
        while (DxBufferBlock * block = allocator->blockList.Head())
            BlockDestroy(context, block);
        while (DxBufferAlloc * alloc = allocator->allocList.Head()) {
            // A record can be on the release queue as well as on allocList, and must leave both
            // before it is deleted.
            alloc->releaseLink.Unlink();
            alloc->allocLink.Unlink();
            delete alloc;
        }
        while (DxBufferAlloc * alloc = allocator->spareList.Head()) {
            alloc->allocLink.Unlink();
            delete alloc;
        }
        delete allocator;
        context->bufferAllocator = nullptr;
    }
    // The entries point to records deleted above. Once the arrays are empty, DxGeosetPrepare grows
    // them again and rebuilds each geoset.
    context->geosetIbArray.Clear();
    context->geosetVbArray.Clear();
    context->boundVertexBuffer = nullptr;
    context->boundStride       = 0;
    context->boundIndexBuffer  = nullptr;
}

// The entries are emptied but the arrays keep their length, as ids index them directly. An id that
// was never prepared here lies past the end or has empty entries, and is accepted.
uint32_t DxGeosetDestroy (DxContext * context, uint32_t id) {
    if (id < context->geosetIbArray.Count()) {
        DxGeosetIb & entry = context->geosetIbArray[id];
        if (entry.index)
            DxBufferRelease(context, entry.index);
        entry = DxGeosetIb{};
    }
    if (id < context->geosetVbArray.Count()) {
        DxGeosetVb & entry = context->geosetVbArray[id];
        if (entry.vertex)
            DxBufferRelease(context, entry.vertex);
        entry = DxGeosetVb{};
    }
    return DDI_RESULT_OK;
}

//===========================================================================
// Triangle sort
//===========================================================================
namespace {

// Process-wide scratch, reused by every sort on the driver thread.
TArray<DxSortTriangle> s_sortScratch;

// In-place quicksort, the first element as pivot, ranges on an explicit stack.
void Quicksort (DxSortTriangle items[], uint32_t count) {
    struct Range { uint32_t first, last; };
    Range    stack[64];
    unsigned depth = 0;
    if (count > 1)
        stack[depth++] = { 0, count - 1 };
    while (depth) {
        const Range range = stack[--depth];
        // Taking the pivot out leaves a hole at low, which is filled in turn from the high and the
        // low end until both meet; the pivot goes there. Keys 5, 9, 1: the high scan passes 1 and
        // stops at 9, which moves to the front, and 5 lands in the middle, giving 9, 5, 1.
        const DxSortTriangle pivot = items[range.first];
        uint32_t low  = range.first;
        uint32_t high = range.last;
        while (low < high) {
            while (low < high && !DxTriangleBefore(items[high], pivot))
                --high;
            items[low] = items[high];
            while (low < high && !DxTriangleBefore(pivot, items[low]))
                ++low;
            items[high] = items[low];
        }
        items[low] = pivot;
        // The larger side waits on the stack, so that it holds at most log2(count) ranges.
        const Range    left      = { range.first, low - 1 };
        const Range    right     = { low + 1, range.last };
        // When the pivot ends at position 0, low - 1 above wraps around. The sizes are computed
        // without it, and a side of fewer than two items is not pushed, so the wrapped range goes
        // unused.
        const uint32_t leftSize  = low - range.first;
        const uint32_t rightSize = range.last - low;
        const bool     leftFirst = leftSize >= rightSize;
        ASSERT(depth + 2 <= ARRSIZE(stack));
        if ((leftFirst ? leftSize : rightSize) > 1)
            stack[depth++] = leftFirst ? left : right;
        if ((leftFirst ? rightSize : leftSize) > 1)
            stack[depth++] = leftFirst ? right : left;
    }
}

} // namespace

// Farther first; equal keys by their indices: a total, repeatable order.
bool DxTriangleBefore (const DxSortTriangle & a, const DxSortTriangle & b) {
    if (a.key != b.key)
        return a.key > b.key;
    // Quicksort does not keep the order of equal items, so without this tie-break triangles of
    // equal depth could change places from frame to frame.
    for (unsigned k = 0; k < 3; ++k) {
        if (a.index[k] != b.index[k])
            return a.index[k] < b.index[k];
    }
    return false;
}

// Sorts whole triangles in place. The array depths is indexed by vertex number, so it must reach
// past the largest index. Fewer than two triangles need no sorting, and one or two indices beyond
// the last whole triangle stay where they are.
void DxTriangleSort (uint16_t indices[], uint32_t indexCount, const float depths[], uint32_t flags) {
    if (indexCount < 6)
        return;
    const uint32_t func = flags & DX_SORT_MASK;
    ASSERT(func);
    const uint32_t count = indexCount / 3;
    s_sortScratch.SetCount(count);
    DxSortTriangle * items = s_sortScratch.Ptr();
    for (uint32_t t = 0; t < count; ++t) {
        DxSortTriangle & item = items[t];
        memcpy(item.index, indices + 3 * t, sizeof(item.index));
        const float a = depths[item.index[0]], b = depths[item.index[1]], c = depths[item.index[2]];
        // Minimum is tested first, then sum, and the largest depth is the fallback. A triangle
        // with depths 2, 7 and 4 gets the key 2, 13 or 7.
        if (func & DX_SORT_MIN_DEPTH)
            item.key = a < b ? (a < c ? a : c) : (b < c ? b : c);
        else if (func & DX_SORT_SUM_DEPTH)
            item.key = a + b + c;
        else
            item.key = a > b ? (a > c ? a : c) : (b > c ? b : c);
    }
    Quicksort(items, count);
    for (uint32_t t = 0; t < count; ++t)
        memcpy(indices + 3 * t, items[t].index, sizeof(items[t].index));
}

//===========================================================================
// Draw items
//===========================================================================
namespace {

// Process-wide scratch of the sorted index lists and their vertices' depths.
TArray<uint16_t> s_sortIndices;
TArray<float>    s_sortDepths;

// The largest matrix index of the vertices (the low byte of each group word).
uint32_t MaxGroup (const void * vertices, uint32_t count, uint32_t grfvf) {
    if (!(grfvf & GR_FVF_POSITION) || !(grfvf & GR_FVF_GROUP))
        return 0;
    const uint32_t  stride = GrFvfGetVertexBytes(grfvf);
    // The position fills the first 12 bytes of a vertex and the group word follows, which is why
    // both format flags are required above.
    const uint8_t * group  = (const uint8_t *)vertices + 12;
    uint32_t        result = 0;
    for (uint32_t v = 0; v < count; ++v, group += stride) {
        if (*group > result)
            result = *group;
    }
    return result;
}

// Runs for each prepared geoset, reused buffers included, so the counters follow what is drawn
// rather than what is converted.
void CountVertices (const DxPrepared & prepared) {
    if (!prepared.vertices)
        return;
    const uint32_t counter = prepared.softwareTransformed ? GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM
                                                          : GR_COUNTER_VERTICES_HARDWARE_TRANSFORM;
    DxCallbacks().DdiPerfAddCounter(counter, prepared.vertices->used / prepared.vertices->stride);
}

// An allocation written by `write`, released again when it cannot be locked.
template <class Write>
DxBufferAlloc * AllocateWritten (DxContext * context, bool indices, uint32_t stride, uint32_t count, bool dynamic,
                                 Write write) {
    DxBufferAlloc * alloc = DxBufferAllocate(context, indices, stride, count, dynamic);
    if (!alloc)
        return nullptr;
    void * data = DxBufferLock(context, alloc);
    if (!data) {
        // A dynamic allocation is already in the release queue; a static one would stay allocated
        // with no owner.
        if (!dynamic)
            DxBufferRelease(context, alloc);
        return nullptr;
    }
    write(data);
    DxBufferUnlock(alloc);
    return alloc;
}

} // namespace

// Chooses the format that a geoset is converted to. Matrix indices run from 0, so with a limit of
// 30 a largest group of 29 still fits the hardware, while 30 sets software.
uint32_t DxGeosetFormat (uint32_t sourceFormat, uint32_t batchFlags, uint32_t compatFlags, uint32_t maxGroup,
                         uint32_t skinMatrixLimit, bool * software) {
    const uint32_t frameParts = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
    uint32_t dest = sourceFormat;
    if ((batchFlags & DX_BATCH_NORMALS_UNLESS_DIFFUSE) && !(sourceFormat & GR_FVF_DIFFUSE))
        dest |= GR_FVF_NORMAL;
    if (batchFlags & DX_BATCH_NORMALS)
        dest |= GR_FVF_NORMAL;
    // Taken when the source lacks the tangent frame or carries all three separate vectors; the
    // single tangent-frame element then replaces normal, tangent and bitangent.
    if ((batchFlags & DX_BATCH_TANGENT_FRAME) &&
        (!(sourceFormat & GR_FVF_TANGENT_FRAME) || (sourceFormat & frameParts) == frameParts))
        dest = (dest & ~frameParts) | GR_FVF_TANGENT_FRAME;
    // Direct3D counts texture sets up to the highest one present, so a set missing below
    // it is converted in as zeros: the core's layout then matches the code's stride.
    if (const uint32_t sets = dest & GR_FVF_TEXCOORD_MASK)
        dest |= GR_FVF_TEXCOORDS(MathHighBitPos(sets) - 7);
    // The largest group decides: the vertices' groups need not be sorted.
    *software = (dest & GR_FVF_GROUP) &&
        ((compatFlags & COMPAT_SOFTWARE_SKINNING) || maxGroup >= skinMatrixLimit);
    // DdiFvfConvert applies the matrices in this case, so the stored vertices no longer need a
    // group.
    if (*software)
        dest &= ~GR_FVF_GROUP;
    return dest;
}

// Both buffers are dynamic and filled anew on each call. On failure *prepared stays empty and
// nothing has to be released, as the allocations are already queued for frame end.
void DxDynasetPrepare (DxContext * context, const DxDrawItem & item, DxPrepared * prepared) {
    const DdiCallbacks & core = DxCallbacks();
    AllocatorGet(context);
    *prepared = DxPrepared{};
    const uint32_t format      = core.DdiDynasetGetFormat(item.objectId);
    const uint32_t vertexCount = core.DdiDynasetGetVertexCount(item.objectId);
    const uint32_t fvf         = DxFvfFromGr(format);
    if (!fvf || !vertexCount)
        return;
    // A dynaset writes its own layout; one with a texture set missing below its highest
    // is shorter than the Direct3D code reads.
    if (GrFvfGetVertexBytes(format) != DxFvfGetStride(fvf)) {
        LogMsg(2, "Vertex format 0x%x: texture sets with a gap cannot be drawn from a dynaset", format);
        return;
    }
    DxBufferAlloc * vertices = DxBufferAllocate(context, false, DxFvfGetStride(fvf), vertexCount, true);
    void *          vertexData = vertices ? DxBufferLock(context, vertices) : nullptr;
    const GrMatrix * transforms = nullptr;
    core.DdiModelGetWorldTransforms(item.modelId, item.submodel, &transforms);
    const uint32_t  indexCount = core.DdiDynasetGetIndexCount(item.objectId);
    DxBufferAlloc * indices    = indexCount ? DxBufferAllocate(context, true, 2, indexCount, true) : nullptr;
    void *          indexData  = indices ? DxBufferLock(context, indices) : nullptr;
    uint32_t        changed    = 0;
    // The core writes vertices and indices in one call, so both locks must have succeeded when
    // there are indices. Otherwise neither buffer is handed over, and whichever was locked is only
    // unlocked below.
    if (vertexData && (!indexCount || indexData)) {
        core.DdiDynasetFill(vertexCount, vertexData, format, indexCount, (uint16_t *)indexData, item.objectId,
            item.transformId, transforms, &changed, item.flags);
        // DxBufferBindVertices asserts that this is set.
        vertices->fvf                  = fvf;
        prepared->vertices             = vertices;
        prepared->fvf                  = fvf;
        prepared->softwareTransformed  = changed != 0;
        prepared->indices              = indices;
        prepared->vertexCount          = vertexCount;
    }
    if (vertexData)
        DxBufferUnlock(vertices);
    if (indexData)
        DxBufferUnlock(indices);
}

// Reuses the geoset's kept buffers where possible and rebuilds only the missing half. Unsorted
// indices and hardware-transformed vertices are kept across frames in the arrays; sorted indices
// and software-skinned vertices are made anew for each call.
void DxGeosetPrepare (DxContext * context, const DxDrawItem & item, uint32_t batchFlags, DxPrepared * prepared) {
    const DdiCallbacks & core = DxCallbacks();
    AllocatorGet(context);
    *prepared = DxPrepared{};
    const uint32_t id = item.objectId;
    for (unsigned count = context->geosetIbArray.Count(); count <= id; ++count)
        context->geosetIbArray.Add(DxGeosetIb{});
    for (unsigned count = context->geosetVbArray.Count(); count <= id; ++count)
        context->geosetVbArray.Add(DxGeosetVb{});
    // Taken only after both arrays have grown, because Add may move the elements.
    DxGeosetIb * geosetIb = context->geosetIbArray.At(id);
    DxGeosetVb * geosetVb = context->geosetVbArray.At(id);

    const uint32_t sort = item.flags & DX_SORT_MASK;
    bool rebuildVertices = true, rebuildIndices = true;
    if (DxBufferAlloc * vbAlloc = geosetVb->vertex) {
        ASSERT(vbAlloc->guardValue == BUFFER_GUARD_VALUE);
        ASSERT(vbAlloc->fvf != 0);
        // A null block means that the data went with an idle or emptied block. The old record is
        // released and the vertices are converted again below.
        if (vbAlloc->block) {
            rebuildVertices = false;
            prepared->vertices            = vbAlloc;
            prepared->fvf                 = geosetVb->fvf;
            prepared->softwareTransformed = geosetVb->softwareTransformed;
        }
        else {
            DxBufferRelease(context, vbAlloc);
            *geosetVb = DxGeosetVb{};
        }
    }
    if (DxBufferAlloc * ibAlloc = geosetIb->index) {
        ASSERT(ibAlloc->guardValue == BUFFER_GUARD_VALUE);
        ASSERT(ibAlloc->fvf == 0);
        // A sorted draw cannot use the kept indices, whose order is fixed. They are released here,
        // so the entry is empty when the sorted list is built.
        if (ibAlloc->block && !sort) {
            rebuildIndices = false;
            prepared->indices     = ibAlloc;
            prepared->vertexCount = geosetIb->drawVertexCount;
        }
        else {
            DxBufferRelease(context, ibAlloc);
            *geosetIb = DxGeosetIb{};
        }
    }
    if (!rebuildVertices && !rebuildIndices) {
        CountVertices(*prepared);
        return;
    }

    uint32_t         indexCount = 0, drawVertexCount = 0, vertexCount = 0, sourceFormat = 0;
    const uint16_t * sourceIndices = nullptr;
    const void *     sourceVertices = nullptr;
    core.DdiGeosetGetIndices(id, &indexCount, &sourceIndices, &drawVertexCount);
    core.DdiGeosetGetVertices(id, &vertexCount, &sourceVertices, &sourceFormat);
    prepared->vertexCount = drawVertexCount;
    bool stored = false;

    if (rebuildVertices) {
        bool software = false;
        const uint32_t dest = DxGeosetFormat(sourceFormat, batchFlags, context->adapter.compatFlags,
            MaxGroup(sourceVertices, vertexCount, sourceFormat), context->skinMatrixLimit, &software);
        // Software-skinned vertices hold the pose of this call's transforms and cannot be kept.
        // Only the vertices that the indices draw are converted then, while a kept buffer takes
        // all of them.
        const bool       dynamicVertices = software;
        const GrMatrix * transforms      = nullptr;
        if (dynamicVertices)
            core.DdiModelGetWorldTransforms(item.modelId, item.submodel, &transforms);
        const uint32_t fvf   = DxFvfFromGr(dest);
        const uint32_t count = dynamicVertices ? drawVertexCount : vertexCount;
        DxBufferAlloc * vertices = nullptr;
        if (fvf && count) {
            vertices = AllocateWritten(context, false, DxFvfGetStride(fvf), count, dynamicVertices,
                [&] (void * data) { core.DdiFvfConvert(data, dest, sourceVertices, sourceFormat, count, transforms); });
        }
        prepared->vertices            = vertices;
        prepared->fvf                 = fvf;
        prepared->softwareTransformed = (sourceFormat & GR_FVF_GROUP) && !(dest & GR_FVF_GROUP);
        if (vertices) {
            vertices->fvf = fvf;
            if (!dynamicVertices) {
                *geosetVb = DxGeosetVb{ vertices, fvf, prepared->softwareTransformed };
                stored = true;
            }
        }
        if (!stored)
            ASSERT(!geosetVb->vertex);
    }

    if (rebuildIndices && indexCount) {
        const uint16_t * indices = sourceIndices;
        if (sort) {
            // Sorts a copy, as the source indices belong to the core and are read-only here.
            s_sortIndices.Assign(sourceIndices, indexCount);
            s_sortDepths.SetCount(drawVertexCount);
            const float * planes = nullptr;
            core.DdiModelGetDepthPlanes(item.transformId, item.modelId, item.submodel, &planes);
            core.DdiFvfPlaneDistances(s_sortDepths.Ptr(), sourceVertices, sourceFormat, drawVertexCount, planes);
            DxTriangleSort(s_sortIndices.Ptr(), indexCount, s_sortDepths.Ptr(), sort);
            indices = s_sortIndices.Ptr();
        }
        // A sorted list fits only the depth planes of this call, so it is dynamic and lasts one
        // frame.
        DxBufferAlloc * alloc = AllocateWritten(context, true, 2, indexCount, sort != 0,
            [&] (void * data) { memcpy(data, indices, indexCount * sizeof(uint16_t)); });
        prepared->indices = alloc;
        if (alloc && !sort) {
            *geosetIb = DxGeosetIb{ alloc, drawVertexCount };
            ASSERT(geosetIb->index->fvf == 0);
            stored = true;
        }
        else {
            ASSERT(!geosetIb->index);
        }
    }
    // Reported only when a buffer was put into the arrays, where it outlives the frame; dynamic
    // buffers go by themselves.
    if (stored)
        core.DdiIdSetHeld(context->ddiIndex, DDI_TYPE_GEOSET, id);
    CountVertices(*prepared);
}
