// The chunk manager: one record per chunk of the view, kept for reuse when the view
// moves on, the chain nodes of the records' leaf lists, and the links between built
// neighbours.
#include <cstring>
#include "engine/map/terrain/trnlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "base/rtl/pool.h"

namespace ITerrain {

namespace {

const unsigned CHAIN_GROWTH = 65536;
// Nodes are named by 16-bit indexes and 0 means none, so the last index handed out is 65534.
const unsigned CHAIN_NODES_MAX = (1 << 16) - 1;
const unsigned CHAIN_VALUES = 16;

CPool    s_edgeRequestPool;
// Adds DIRECTIONS for each record alive, over all managers, because they share the one request
// pool; at 0 ChunkFree destroys it.
unsigned s_liveEdgeLists;

// A graphics handle of the record, closed and cleared.
template <class H>
void CloseHandleOf (H ** handle) {
    HandleCloseSafe((HHandle)*handle);
    *handle = nullptr;
}

template <class H>
H * Duplicate (H * handle) {
    return handle ? (H *)HandleDuplicate((HHandle)handle) : nullptr;
}

void ReleaseEdgeRequests (CChunk * chunk) {
    for (EdgeRequestList & list : chunk->m_edgeRequests) {
        while (EdgeRequest * request = list.first) {
            list.first = request->next;
            s_edgeRequestPool.Free(request);
        }
        list.count = 0;
    }
}

// Everything the record holds for its chunk; storage kept for reuse.
void ChunkRelease (CChunkMgr * mgr, CChunk * chunk) {
    CloseHandleOf(&chunk->m_texture);
    CloseHandleOf(&chunk->m_pendingGeoset);
    CloseHandleOf(&chunk->m_geoset);
    CloseHandleOf(&chunk->m_pendingMaterial);
    CloseHandleOf(&chunk->m_material);
    CloseHandleOf(&chunk->m_model);
    CloseHandleOf(&chunk->m_debugModel);
    MemFree(chunk->m_indexBuffer.indices);
    chunk->m_indexBuffer = {};
    for (CChunkBox & box : chunk->m_boxes) {
        ChainRelease(mgr, box.m_chain);
        box.m_chain = 0;
    }
    ReleaseEdgeRequests(chunk);
    chunk->FlagSet(CHUNK_FLAG_DESTROYED);
}

// Overwrites handles, lists and the index buffer without freeing them, so the record must be new
// or have been through ChunkRelease.
void ChunkReset (CChunkMgr * mgr, CChunk * chunk) {
    chunk->m_x = chunk->m_y = 0;
    chunk->m_worldX0 = chunk->m_worldY1 = 0;
    memset(chunk->m_neighbours, 0, sizeof(chunk->m_neighbours));
    chunk->m_lodDistance = 0;
    memset(chunk->m_corners, 0, sizeof(chunk->m_corners));
    chunk->m_indexBuffer = {};
    chunk->m_maxZ = chunk->m_minZ = 0;
    if (!chunk->m_peakField) {
        ASSERT(!chunk->m_errorField);
        // The peaks first, then the errors, in one block kept across reuse.
        chunk->m_peakField = (uint16_t *)MemAlloc(CHUNK_FIELD_BOXES * (sizeof(uint16_t) + 1), 0, __FILE__, __LINE__);
        // CHUNK_FIELD_BOXES peaks of 2 bytes come first, so the 16-bit part is aligned; the errors
        // are no allocation of their own and must not be freed.
        chunk->m_errorField = (uint8_t *)(chunk->m_peakField + CHUNK_FIELD_BOXES);
    }
    for (CChunkBox & box : chunk->m_boxes)
        box.Reset(mgr);
    chunk->m_boxInUse = &chunk->m_boxes[0];
    chunk->m_flags = CHUNK_FLAGS_FRESH;
    chunk->m_lodLevel = -1;
    chunk->m_textureLevel = -1;
    chunk->m_triangleCount = 0;
    memset(chunk->m_edgeRequests, 0, sizeof(chunk->m_edgeRequests));
    chunk->m_pendingEdges = 0;
    chunk->m_splitsToBeSent = 0;
    chunk->m_geoset = chunk->m_pendingGeoset = nullptr;
    chunk->m_material = chunk->m_pendingMaterial = nullptr;
    chunk->m_model = chunk->m_debugModel = nullptr;
    chunk->m_texture = nullptr;
}

void ChunkFree (CChunk * chunk) {
    ASSERT(chunk->m_peakField);
    MemFree(chunk->m_peakField);
    for (CChunkBox & box : chunk->m_boxes)
        box.Clear();
    // Requests must be back in the pool by now, as the last record to go destroys it; both kinds
    // of record that ~CChunkMgr frees reach this already released.
    s_liveEdgeLists -= DIRECTIONS;
    if (!s_liveEdgeLists)
        s_edgeRequestPool.Destroy();
    delete chunk;
}

} // namespace

//===========================================================================
// Chain nodes
//===========================================================================
uint16_t ChainAlloc (CChunkMgr * mgr, unsigned count) {
    uint16_t head = 0;
    // 40 values take (40 + 15) / 16 = 3 nodes; 0 values take none and return 0.
    for (unsigned nodes = (count + CHAIN_VALUES - 1) / CHAIN_VALUES; nodes--; ) {
        uint16_t index = mgr->m_freeNode;
        if (index)
            mgr->m_freeNode = mgr->m_chunkBuffer[index].next;
        else {
            ASSERT(mgr->m_chunkBuffer.Count() < CHAIN_NODES_MAX);
            index = (uint16_t)mgr->m_chunkBuffer.Count();
            mgr->m_chunkBuffer.New();
        }
        // New nodes go in front, so the node taken last is the head. Linking by index keeps the
        // chain valid if the array moves as it grows.
        mgr->m_chunkBuffer[index].next = head;
        head = index;
    }
    return head;
}

void ChainRelease (CChunkMgr * mgr, uint16_t head) {
    while (head) {
        ASSERT(head < mgr->m_chunkBuffer.Count());
        // Read before it is overwritten: the same field links the free list. A head of 0 releases
        // nothing.
        const uint16_t next = mgr->m_chunkBuffer[head].next;
        mgr->m_chunkBuffer[head].next = mgr->m_freeNode;
        mgr->m_freeNode = head;
        head = next;
    }
}

//===========================================================================
// The chunk manager
//===========================================================================
CChunkMgr::CChunkMgr () : m_chunkBuffer(CHAIN_GROWTH) {
    m_destroyed.SetLinkOffset(&CChunk::m_link);
}

void CChunkMgr::Create (uint32_t gridDimsX, uint32_t gridDimsY) {
    // Entry 0 is set aside so that index 0 can mean no node, both at the end of a chain and for an
    // empty free list.
    m_chunkBuffer.SetCount(1);
    memset(m_chunkBuffer.Ptr(), 0, sizeof(ChainNode));
    m_freeNode = 0;
    m_gridDims = { gridDimsX, gridDimsY };
    m_grid.SetCount(gridDimsX * gridDimsY);
    if (m_grid.Count())
        memset(m_grid.Ptr(), 0, m_grid.Bytes());
}

// Records still in the grid must be released before they are freed, which gives their chains back
// to m_chunkBuffer while it still exists. Those in m_destroyed were released by ChunkMgrDestroy.
CChunkMgr::~CChunkMgr () {
    for (unsigned i = 0; i < m_grid.Count(); ++i) {
        if (CChunk * chunk = m_grid[i]) {
            ChunkRelease(this, chunk);
            ChunkFree(chunk);
        }
    }
    while (CChunk * chunk = m_destroyed.Head()) {
        m_destroyed.Unlink(chunk);
        ChunkFree(chunk);
    }
}

// Null means that the cell has no record at present; the grid is stored row by row, so cell (3, 2)
// of a grid 10 wide is entry 23.
CChunk * ChunkMgrGet (CChunkMgr * mgr, uint32_t x, uint32_t y) {
    ASSERT(x < mgr->m_gridDims.x && "coord.x < m_gridDims.x");
    ASSERT(y < mgr->m_gridDims.y && "coord.y < m_gridDims.y");
    return mgr->m_grid[y * mgr->m_gridDims.x + x];
}

CChunk * ChunkMgrGetOrCreate (CChunkMgr * mgr, uint32_t x, uint32_t y) {
    if (CChunk * chunk = ChunkMgrGet(mgr, x, y))
        return chunk;
    // ChunkMgrDestroy links at the tail and this takes the head, so the record destroyed longest
    // ago is reused first.
    CChunk * chunk = mgr->m_destroyed.Head();
    if (chunk) {
        ASSERT(chunk->FlagTest(CHUNK_FLAG_DESTROYED));
        mgr->m_destroyed.Unlink(chunk);
    }
    else {
        chunk = new CChunk;
        for (CChunkBox & box : chunk->m_boxes)
            box.Create();
        s_liveEdgeLists += DIRECTIONS;
    }
    ChunkReset(mgr, chunk);
    mgr->m_grid[y * mgr->m_gridDims.x + x] = chunk;
    return chunk;
}

// Leaves the neighbours' pointers to this record alone. ChunkUnlinkNeighbours clears them by way
// of the record's own m_neighbours, which ChunkReset wipes, so it has to run before the record is
// reused.
void ChunkMgrDestroy (CChunkMgr * mgr, uint32_t x, uint32_t y) {
    CChunk * chunk = ChunkMgrGet(mgr, x, y);
    ASSERT(chunk);
    ChunkRelease(mgr, chunk);
    mgr->m_destroyed.LinkTail(chunk);
    mgr->m_grid[y * mgr->m_gridDims.x + x] = nullptr;
}

void ChunkMgrBeginRect (CChunkMgr * mgr, const MapTileRect & rect, CChunkIter * iter) {
    ASSERT(rect.x1 <= mgr->m_gridDims.x && rect.y1 <= mgr->m_gridDims.y);
    ASSERT(rect.x1 >= rect.x0 && rect.y1 >= rect.y0);
    iter->m_mgr = mgr;
    iter->m_rect = rect;
    iter->m_x = rect.x0;
    iter->m_y = rect.y0;
    iter->m_started = false;
}

// The rectangle is half-open and goes row by row: (2, 3) to (4, 5) yields (2, 3), (3, 3), (2, 4),
// (3, 4), then false. A cell without a record yields true with a null chunk, so callers must test
// it.
bool CChunkIter::Next (CChunk ** chunk) {
    ASSERT(m_mgr);
    if (m_started && ++m_x >= m_rect.x1) {
        m_x = m_rect.x0;
        ++m_y;
    }
    m_started = true;
    // A rectangle of no width has to be caught by itself: its m_x starts at x0, which is already
    // outside, while the row test still passes.
    if (m_rect.x0 == m_rect.x1 || m_y >= m_rect.y1)
        return false;
    *chunk = m_mgr->m_grid[m_y * m_mgr->m_gridDims.x + m_x];
    return true;
}

EdgeRequest * EdgeRequestAlloc () {
    EdgeRequest * request = (EdgeRequest *)s_edgeRequestPool.Alloc(sizeof(EdgeRequest), "ITerrain::EdgeRequest");
    request->next = nullptr;
    return request;
}

void EdgeRequestFree (EdgeRequest * request) {
    s_edgeRequestPool.Free(request);
}

unsigned TerrainEdgeListCount () {
    return s_liveEdgeLists;
}

//===========================================================================
// Records
//===========================================================================
void ChunkSetPosition (CChunk * chunk, uint32_t x, uint32_t y, const TerrainRect & mapRect) {
    ASSERT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED));
    chunk->m_x = x;
    chunk->m_y = y;
    chunk->m_worldX0 = mapRect.x0 + CHUNK_DIST * x;
    // World y runs against the rows: row 0 has its upper edge at y1 and each further row lies
    // CHUNK_DIST lower.
    chunk->m_worldY1 = mapRect.y1 - CHUNK_DIST * y;
}

void ChunkSetCorners (CChunk * chunk, const float corners[4]) {
    memcpy(chunk->m_corners, corners, sizeof(chunk->m_corners));
}

namespace {

// The record's own handle of what it is given in place of the one it held.
template <class H>
H * Keep (CChunk * chunk, H ** slot, H * handle) {
    ASSERT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED));
    // Duplicated before the old one is closed, because both may be the same handle and closing
    // first could drop its last reference. The caller keeps its own handle; null empties the slot.
    H * kept = Duplicate(handle);
    CloseHandleOf(slot);
    *slot = kept;
    return kept;
}

// Whether the pending geometry or material was made for full detail.
void MarkFull (CChunk * chunk, uint32_t flag) {
    // The detail flag may change after the resource is set, so its state is noted now; the clear
    // removes a mark left by the one before.
    if (chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL))
        chunk->FlagSet(flag);
    else
        chunk->FlagClear(flag);
}

} // namespace

void ChunkSetPendingGeoset (CChunk * chunk, GrGeosetHandle * geoset) {
    Keep(chunk, &chunk->m_pendingGeoset, geoset);
    MarkFull(chunk, CHUNK_FLAG_GEOSET_FULL);
}

void ChunkSetPendingMaterial (CChunk * chunk, GrMaterialHandle * material) {
    Keep(chunk, &chunk->m_pendingMaterial, material);
    MarkFull(chunk, CHUNK_FLAG_MATERIAL_FULL);
}

GrTextureHandle * ChunkSetTexture (CChunk * chunk, GrTextureHandle * texture) {
    return Keep(chunk, &chunk->m_texture, texture);
}

//===========================================================================
// Neighbours
//===========================================================================
namespace {

struct NeighbourRule {
    int        dx, dy;
    EDirection back;                            // the neighbour's side toward the chunk
};

// Indexed by the chunk's side. Rows count downward, hence dy = -1 for up; the back of a side is
// its opposite.
const NeighbourRule s_neighbourRules[] = {
    { -1,  0, DIRECTION_RIGHT },                // DIRECTION_LEFT
    {  1,  0, DIRECTION_LEFT },                 // DIRECTION_RIGHT
    {  0, -1, DIRECTION_DOWN },                 // DIRECTION_UP
    {  0,  1, DIRECTION_UP },                   // DIRECTION_DOWN
};
static_assert(ARRSIZE(s_neighbourRules) == DIRECTIONS, "s_neighbourRules out of step with EDirection");

} // namespace

void ChunkLinkNeighbours (CChunkMgr * mgr, uint32_t x, uint32_t y) {
    CChunk * chunk = ChunkMgrGet(mgr, x, y);
    ASSERT(chunk);
    for (unsigned side = 0; side < DIRECTIONS; ++side) {
        const NeighbourRule & rule = s_neighbourRules[side];
        // Signed 64-bit, so that x = 0 with dx = -1 gives -1 and fails the range test instead of
        // wrapping.
        const int64_t nx = (int64_t)x + rule.dx, ny = (int64_t)y + rule.dy;
        CChunk * neighbour = nullptr;
        if (nx >= 0 && ny >= 0 && nx < mgr->m_gridDims.x && ny < mgr->m_gridDims.y)
            neighbour = ChunkMgrGet(mgr, (uint32_t)nx, (uint32_t)ny);
        // A neighbour not yet built gets no link now. The pair is joined when the other chunk is
        // linked later, as that call writes both sides.
        if (!neighbour || !neighbour->IsBuilt()) {
            chunk->m_neighbours[side] = nullptr;
            continue;
        }
        chunk->m_neighbours[side] = neighbour;
        neighbour->m_neighbours[rule.back] = chunk;
        // Splits waiting along the shared edge, either way.
        if (chunk->m_edgeRequests[side].count)
            neighbour->m_pendingEdges |= (uint8_t)(1 << rule.back);
        // The bit goes to the chunk that has to take the splits, at its side of the edge: requests
        // on a neighbour's right side mark the chunk's left.
        if (neighbour->m_edgeRequests[rule.back].count)
            chunk->m_pendingEdges |= (uint8_t)(1 << side);
    }
}

void ChunkUnlinkNeighbours (CChunk * chunk) {
    for (unsigned side = 0; side < DIRECTIONS; ++side) {
        CChunk * neighbour = chunk->m_neighbours[side];
        if (!neighbour || !neighbour->IsBuilt())
            continue;
        const EDirection back = s_neighbourRules[side].back;
        neighbour->m_neighbours[back] = nullptr;
        // The bit stood for splits held by the chunk being unlinked. That chunk's own links and
        // bits stay as they are.
        neighbour->m_pendingEdges &= (uint8_t)~(1 << back);
    }
}

} // namespace ITerrain
