// Chunk boxes: the split state of a chunk's quadtree of boxes with the triangle trees of
// its leaves, and the leaf list kept in chain nodes of the chunk manager.
#include <cstring>
#include "engine/map/terrain/trnlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/services/space.h"

namespace ITerrain {

namespace {

const unsigned CHILDREN = 4;
const unsigned CHAIN_VALUES = 16;

// Bit 0 is the lowest bit of byte 0; bit 10 is bit 2 of byte 1.
bool MapBit (const uint8_t * map, unsigned bit) {
    return (map[bit / 8] >> (bit % 8) & 1) != 0;
}

} // namespace

void CChunkBox::Create () {
    // The box map and the triangle map share one allocation, the triangle map starting right after
    // the box map. That is why single memset and memcpy calls cover both, and why Clear frees
    // m_boxMap alone.
    m_boxMap = (uint8_t *)MemAlloc(CHUNK_BOX_MAP_BYTES + CHUNK_BOX_TRIANGLE_BYTES, 0, __FILE__, __LINE__);
    m_triMap = m_boxMap + CHUNK_BOX_MAP_BYTES;
    m_chain = 0;
    Reset(nullptr);
}

void CChunkBox::Reset (CChunkMgr * allocator) {
    ReleaseLeaves();
    m_allocator = allocator;
    memset(m_boxMap, 0, CHUNK_BOX_MAP_BYTES + CHUNK_BOX_TRIANGLE_BYTES);
    // Byte 0 stands for the root, which exists in every state, so no split has to set it. The
    // boxes from 1 on have their bits from byte 1, box b at bit b - 1.
    m_boxMap[0] = 255;
    m_leafCount = 1;
    m_signature = 0;
}

void CChunkBox::Clear () {
    ReleaseLeaves();
    MemFree(m_boxMap);
    m_boxMap = m_triMap = nullptr;
}

void CChunkBox::ReleaseLeaves () {
    if (m_allocator)
        ChainRelease(m_allocator, m_chain);
    m_chain = 0;
    m_listCount = 0;
    memset(m_leaves, 0, sizeof(m_leaves));
}

bool CChunkBox::BoxIsSplit (unsigned box) const {
    if (box >= TERRAIN_FIELD_BOXES)
        return false;
    // Children 4p + 1 .. 4p + 4 are bits 4p .. 4p + 3: one aligned nibble.
    return (m_boxMap[1 + box / 2] >> (box % 2 * 4) & 0xF) == 0xF;
}

void CChunkBox::BoxSplit (unsigned box) {
    ASSERT(BoxExists(box) && "m_boxMap[offset] & mask");
    ASSERT(box < TERRAIN_FIELD_BOXES && "index < (MathRaise4(CHUNK_SIZE_LOG2) - 1) / 3");
    m_boxMap[1 + box / 2] |= (uint8_t)(0xF << (box % 2 * 4));
    // One leaf gives way to four, so the count grows by 3. The box must not be split yet: the map
    // would stay the same, but the count and signature would move. The signature mixes in the
    // running count and so depends on the order of splits. From the cleared state, splitting box 0
    // gives 4 leaves and a signature of (0 ^ 4) | 0 = 4.
    m_leafCount += 3;
    m_signature += (box ^ m_leafCount) | (box << 16);
}

void CChunkBox::FullSplit () {
    memset(m_boxMap, 0xFF, CHUNK_BOX_MAP_BYTES + CHUNK_BOX_TRIANGLE_BYTES);
    m_leafCount = CHUNK_BOX_LEAVES_MAX;
    m_signature = (uint32_t)-1;
}

// Leaves the triangle bits alone, unlike Reset. ChunkBoxPass counts on that: when its new decision
// equals the previous state, the chunk is not triangulated again and the old triangles must still
// be there.
void CChunkBox::ClearBoxes () {
    memset(m_boxMap, 0, CHUNK_BOX_MAP_BYTES);
    m_boxMap[0] = 255;
    m_leafCount = 1;
    m_signature = 0;
}

// Climbs by (box - 1) / 4: box 22 leads to 5, then 1, then the root, which ends the search at the
// latest.
unsigned CChunkBox::NearestExisting (unsigned box) const {
    while (box > 0 && !BoxExists(box))
        box = (box - 1) / CHILDREN;
    return box;
}

void CChunkBox::CopyState (const CChunkBox & rhs) {
    ASSERT(&rhs != this && "rhs != this");
    m_leafCount = rhs.m_leafCount;
    m_signature = rhs.m_signature;
    memcpy(m_boxMap, rhs.m_boxMap, CHUNK_BOX_MAP_BYTES + CHUNK_BOX_TRIANGLE_BYTES);
}

void CChunkBox::MoveLeaves (CChunkBox * rhs) {
    ASSERT(rhs != this && "rhs != this");
    // Chain nodes are known by their index in the manager's buffer, so a chain can only change
    // hands between boxes of the same manager. The source is emptied below so that the nodes have
    // one owner and are released once.
    ASSERT(rhs->m_allocator == m_allocator && "rhs->m_allocator == m_allocator");
    ReleaseLeaves();
    memcpy(m_leaves, rhs->m_leaves, sizeof(m_leaves));
    m_chain = rhs->m_chain;
    m_listCount = rhs->m_listCount;
    rhs->m_chain = 0;
    rhs->m_listCount = 0;
    memset(rhs->m_leaves, 0, sizeof(rhs->m_leaves));
}

void CChunkBox::BuildLeafList () {
    const TerrainTables & t = g_terrainTables;
    ReleaseLeaves();
    uint16_t * stack = (uint16_t *)SpaceAlloc(TERRAIN_BOXES * sizeof(uint16_t), false);
    uint16_t leaves[CHUNK_BOX_LEAVES_MAX];
    unsigned depth = 0, count = 0;
    stack[depth++] = 0;
    while (depth) {
        const unsigned box = stack[--depth];
        if (!BoxIsSplit(box)) {
            ASSERT(count < CHUNK_BOX_LEAVES_MAX);
            leaves[count++] = (uint16_t)box;
            continue;
        }
        // Pushed last to first, so the order's first child is visited next.
        const uint8_t * order = t.orderChildren[t.boxOrder[box]];
        for (unsigned k = CHILDREN; k--; )
            stack[depth++] = (uint16_t)(CHILDREN * box + 1 + order[k]);
    }
    SpaceFree(stack);
    const unsigned inlineCount = count < CHUNK_BOX_INLINE_LEAVES ? count : CHUNK_BOX_INLINE_LEAVES;
    memcpy(m_leaves, leaves, inlineCount * sizeof(uint16_t));
    if (count > CHUNK_BOX_INLINE_LEAVES) {
        ASSERT(m_allocator);
        m_chain = ChainAlloc(m_allocator, count - CHUNK_BOX_INLINE_LEAVES);
        unsigned at = CHUNK_BOX_INLINE_LEAVES;
        // Node index 0 ends a chain. Each node takes up to 16 leaves: 40 that do not fit inline go
        // in as 16, 16 and 8.
        for (uint16_t node = m_chain; node; node = m_allocator->m_chunkBuffer[node].next) {
            ChainNode & chain = m_allocator->m_chunkBuffer[node];
            for (unsigned k = 0; k < CHAIN_VALUES && at < count; ++k)
                chain.value[k] = leaves[at++];
        }
    }
    m_listCount = (uint16_t)count;
}

unsigned CChunkBox::GetLeaves (uint16_t out[CHUNK_BOX_LEAVES_MAX]) const {
    const unsigned count = m_listCount;
    const unsigned inlineCount = count < CHUNK_BOX_INLINE_LEAVES ? count : CHUNK_BOX_INLINE_LEAVES;
    memcpy(out, m_leaves, inlineCount * sizeof(uint16_t));
    unsigned at = inlineCount;
    for (uint16_t node = m_chain; node && at < count; node = m_allocator->m_chunkBuffer[node].next) {
        const ChainNode & chain = m_allocator->m_chunkBuffer[node];
        for (unsigned k = 0; k < CHAIN_VALUES && at < count; ++k)
            out[at++] = chain.value[k];
    }
    return at;
}

bool CChunkBox::TriExists (unsigned box, unsigned node) const {
    return MapBit(m_triMap, g_terrainTables.boxTriOffset[box] + node);
}

void CChunkBox::TriSet (unsigned box, unsigned node) {
    const unsigned bit = g_terrainTables.boxTriOffset[box] + node;
    m_triMap[bit / 8] |= (uint8_t)(1 << (bit % 8));
}

void CChunkBox::TriClearBox (unsigned box) {
    // A box of side size has 2 + 4 + ... + 2 * size * size = 4 * size * size - 2 nodes, 14 for
    // size 2. Only the two halves are set again, so the box starts as two unsplit triangles.
    const unsigned size = g_terrainTables.boxSize[box];
    const unsigned first = g_terrainTables.boxTriOffset[box], count = 4 * size * size - 2;
    for (unsigned bit = first; bit < first + count; ++bit)
        m_triMap[bit / 8] &= (uint8_t)~(1 << (bit % 8));
    TriSet(box, 0);
    TriSet(box, 1);
}

} // namespace ITerrain
