// The terrain map: cursors over heights and tile ids, the per-tile-id tables, copies
// of the heights, chunk boxes and height bounds, the box errors of level of detail,
// the shadow data and the variant map.
#include <cmath>
#include <cstring>
#include "engine/map/terrain/trnlocal.h"
#include "engine/map/terrain/trncodec.h"
#include "engine/map/terrain/trntable.h"
#include "base/rtl/err.h"

namespace ITerrain {

namespace {

// Ceiling of a stored box error, which has to fit in one byte.
const unsigned ERROR_MAX = 255;
// Box errors are stored in steps of a quarter, so that small deviations survive the rounding to
// whole numbers.
const float    ERROR_SCALE = 4;

// Shared bounds check of the cursor functions below. The rectangle is half-open and may end one
// past dims, because the row and column at index dims hold the far edge of the last tiles: the
// last chunk reads 33 heights, not 32.
template <class T>
void CursorBegin (const CTerrain * terrain, const TBlockMap<T> & map, const MapTileRect & rect, CTileCursor<T> * cursor) {
    ASSERT(terrain);
    ASSERT(rect.x1 <= terrain->dims.x + 1);
    ASSERT(rect.y1 <= terrain->dims.y + 1);
    ASSERT(rect.x0 <= rect.x1);
    ASSERT(rect.y0 <= rect.y1);
    cursor->Begin(&map, rect);
}

// Copied bytewise because a count word follows a stream of arbitrary length and so may be
// unaligned. The value is taken in the machine's own byte order.
uint32_t ReadU32 (const uint8_t * p) {
    uint32_t value;
    memcpy(&value, p, sizeof(value));
    return value;
}

} // namespace

//===========================================================================
// Shadow data
//===========================================================================
void CShadowData::Create (uint32_t gridDimsX, uint32_t gridDimsY) {
    // Must run before ShadowDataReset or ShadowDataRead, which take the number of chunks from
    // m_chunks. The mask pointers made here stay in use afterwards, so later code overwrites the
    // contents of m_masks in place and does not resize it.
    const unsigned count = gridDimsX * gridDimsY;
    m_gridDimsX = gridDimsX;
    m_shadowData.Clear();
    // Cleared: a chunk without shadow records of its own is wholly lit.
    m_masks.SetCount(count * SHADOW_MASK_BYTES);
    if (count)
        memset(m_masks.Ptr(), 0, m_masks.Count());
    m_chunks.SetCount(count);
    for (unsigned i = 0; i < count; ++i)
        m_chunks[i] = { 0, nullptr, m_masks.Ptr() + i * SHADOW_MASK_BYTES };
}

// Compresses a single all-zero map and points every chunk at that one stream. Streams can
// therefore be shared between chunks, while each chunk keeps a mask of its own.
void ShadowDataReset (CShadowData * shadow) {
    static const uint8_t s_unshadowed[SHADOW_MAP_BYTES] = {};
    uint8_t stream[SHADOW_MAP_BYTES];
    unsigned bytes = 0;
    const int result = ShadowCompress(s_unshadowed, SHADOW_MAP_BITS, SHADOW_MAP_STRIDE, SHADOW_MAP_BITS,
        sizeof(stream), stream, &bytes);
    ASSERT(result);
    // Assigned before the loop takes Ptr(), since filling the array can move its storage.
    shadow->m_shadowData.Assign(stream, bytes);
    if (shadow->m_masks.Count())
        memset(shadow->m_masks.Ptr(), 0, shadow->m_masks.Count());
    for (unsigned i = 0; i < shadow->m_chunks.Count(); ++i) {
        shadow->m_chunks[i].bytes = bytes;
        shadow->m_chunks[i].stream = shadow->m_shadowData.Ptr();
    }
}

// Parses all records into temporaries and commits them only after the last one has passed its
// checks. On false, both the shadow data and *at are as they were before the call.
bool ShadowDataRead (CShadowData * shadow, const uint8_t ** at, const uint8_t * end) {
    const unsigned count = shadow->m_chunks.Count();
    const uint8_t * p = *at;
    // Every record lies inside the section: its count word, its stream and its mask.
    TArray<uint32_t> offsets;
    offsets.SetCount(count);
    CByteArray streams;
    streams.SetGrowth(256);
    CByteArray masks;
    masks.SetCount(count * SHADOW_MASK_BYTES);
    for (unsigned i = 0; i < count; ++i) {
        if ((size_t)(end - p) < sizeof(uint32_t))
            return false;
        const uint32_t bytes = ReadU32(p);
        p += sizeof(uint32_t);
        // The mask size is tested first so that the unsigned subtraction after it cannot wrap
        // round to a huge limit. The stream may then use whatever remains once the mask is set
        // aside.
        if ((size_t)(end - p) < SHADOW_MASK_BYTES || bytes > (size_t)(end - p) - SHADOW_MASK_BYTES)
            return false;
        offsets[i] = streams.AddBytes(p, bytes);
        p += bytes;
        memcpy(masks.Ptr() + i * SHADOW_MASK_BYTES, p, SHADOW_MASK_BYTES);
        p += SHADOW_MASK_BYTES;
    }
    // Pointers are made only now: the stream array moved while it grew.
    shadow->m_shadowData.Assign(streams.Ptr(), streams.Count());
    // Copied into the existing array, because each chunk's mask pointer from Create still points
    // into it.
    if (count)
        memcpy(shadow->m_masks.Ptr(), masks.Ptr(), masks.Count());
    for (unsigned i = 0; i < count; ++i) {
        // A stream ends where the next one starts, and the last ends with the array. Offsets 0,
        // 40, 40 in 100 bytes give lengths 40, 0 and 60.
        const unsigned next = i + 1 < count ? offsets[i + 1] : streams.Count();
        shadow->m_chunks[i].bytes = next - offsets[i];
        shadow->m_chunks[i].stream = shadow->m_shadowData.Ptr() + offsets[i];
    }
    *at = p;
    return true;
}

// Appends records in the layout ShadowDataRead expects: byte count, stream, mask. There is no
// chunk count in front, so the reader must already have the same grid. Chunks sharing a stream
// each write a full copy of it.
void ShadowDataWrite (const CShadowData & shadow, CByteArray * out) {
    for (unsigned i = 0; i < shadow.m_chunks.Count(); ++i) {
        const ShadowChunk & chunk = shadow.m_chunks[i];
        out->AddBytes(&chunk.bytes, sizeof(chunk.bytes));
        if (chunk.bytes)
            out->AddBytes(chunk.stream, chunk.bytes);
        out->AddBytes(chunk.mask, SHADOW_MASK_BYTES);
    }
}

// Uses the same map size and stride as the compression in ShadowDataReset, so out needs room for
// SHADOW_MAP_BYTES.
bool ShadowDataDecompress (const CShadowData & shadow, uint32_t cx, uint32_t cy, uint8_t out[]) {
    const unsigned index = cy * shadow.m_gridDimsX + cx;
    ASSERT(index < shadow.m_chunks.Count() && "index < m_count");
    const ShadowChunk & chunk = shadow.m_chunks[index];
    return ShadowDecompress(chunk.bytes, chunk.stream, out, SHADOW_MAP_BITS, SHADOW_MAP_STRIDE, SHADOW_MAP_BITS);
}

//===========================================================================
// Variant map
//===========================================================================
bool TerrainReadVariantMap (VariantMap * map, const uint8_t ** at, const uint8_t * end) {
    // Four cells share a byte, two bits each. The source holds one 32 x 32 block after another,
    // while the map in memory runs in full rows, so each block row is moved separately. The caller
    // has sized map->bytes, and both dimensions are multiples of CHUNK_SIZE.
    const unsigned rowBytes = map->width / 4;
    const size_t bytes = (size_t)rowBytes * map->height;
    // Checked for the whole map up front, so a short section changes neither the map nor *at.
    if ((size_t)(end - *at) < bytes)
        return false;
    const unsigned BLOCK_ROW_BYTES = CHUNK_SIZE / 4;
    const uint8_t * source = *at;
    uint8_t * dest = map->bytes.Ptr();
    // Example for a width of 64, so 16 bytes per row: row 2 of block (1, 0) lies at source offset
    // 256 + 2 * 8 = 272 and goes to 2 * 16 + 8 = 40.
    for (uint32_t by = 0; by < map->height / CHUNK_SIZE; ++by) {
        for (uint32_t bx = 0; bx < map->width / CHUNK_SIZE; ++bx) {
            for (unsigned row = 0; row < CHUNK_SIZE; ++row, source += BLOCK_ROW_BYTES)
                memcpy(dest + (size_t)(by * CHUNK_SIZE + row) * rowBytes + bx * BLOCK_ROW_BYTES, source, BLOCK_ROW_BYTES);
        }
    }
    *at += bytes;
    return true;
}

} // namespace ITerrain

using namespace ITerrain;

//===========================================================================
// Cursors and tables
//===========================================================================
void TerrainHeightCursorBegin (const CTerrain * terrain, const MapTileRect & rect, CTileCursor<float> * cursor) {
    CursorBegin(terrain, terrain->mapMgr.heights, rect, cursor);
}

void TerrainTileCursorBegin (const CTerrain * terrain, const MapTileRect & rect, CTileCursor<uint8_t> * cursor) {
    CursorBegin(terrain, terrain->mapMgr.tileIds, rect, cursor);
}

void TerrainIntensityCursorBegin (const CTerrain * terrain, const MapTileRect & rect,
    CTileCursor<uint8_t> * cursor) {
    CursorBegin(terrain, terrain->mapMgr.intensity, rect, cursor);
}

// Goes through the tile's id to the per-id table, so tiles with the same id share one value.
// Coordinates equal to dims are allowed, as for the cursors.
uint32_t TerrainGetTileValue (const CTerrain * terrain, uint32_t x, uint32_t y) {
    ASSERT(terrain);
    ASSERT(x <= terrain->dims.x && y <= terrain->dims.y);
    const CTerrainMap & map = terrain->mapMgr;
    const uint8_t tileId = *map.tileIds.At(x, y);
    ASSERT(tileId < map.GetTileCount() && "tileId < terrain->mapMgr.GetTileCount()");
    return map.tileValues[tileId];
}

// Returns the terrain's own table, not a copy. Do not keep the pointer across
// TerrainSetTileValues, which refills that table.
const uint32_t * TerrainGetTileValues (const CTerrain * terrain, unsigned * count) {
    ASSERT(terrain);
    ASSERT(count);
    *count = terrain->mapMgr.GetTileCount();
    return terrain->mapMgr.tileValues.Ptr();
}

const uint8_t * TerrainGetTileTypes (const CTerrain * terrain, unsigned * count) {
    ASSERT(terrain);
    ASSERT(count);
    *count = terrain->mapMgr.GetTileCount();
    return terrain->mapMgr.tileTypes.Ptr();
}

// Replaces the whole table. It has to cover every id still present in the map, as
// TerrainGetTileValue indexes it by id.
void TerrainSetTileValues (CTerrain * terrain, unsigned count, const uint32_t values[]) {
    TerrainCheck(terrain)->mapMgr.tileValues.Assign(values, count);
}

void TerrainSetTileTypes (CTerrain * terrain, unsigned count, const uint8_t types[]) {
    TerrainCheck(terrain)->mapMgr.tileTypes.Assign(types, count);
}

// Copies dims.x * dims.y heights row by row, leaving out the extra row and column at index dims.
void TerrainCopyHeights (const CTerrain * terrain, uint32_t dims[2], TArray<float> * heights) {
    TerrainCheck(terrain);
    dims[0] = terrain->dims.x;
    dims[1] = terrain->dims.y;
    heights->SetAllocCount(dims[0] * dims[1], dims[0] * dims[1]);
    CTileCursor<float> cursor;
    TerrainHeightCursorBegin(terrain, { 0, 0, dims[0], dims[1] }, &cursor);
    float * out = heights->Ptr();
    for (unsigned n = dims[0] * dims[1]; n--; cursor.Next())
        *out++ = *cursor;
}

//===========================================================================
// Chunk boxes and bounds
//===========================================================================
TerrainChunkBox TerrainGetChunkBox (const TerrainChunkBounds bounds[], unsigned gridDimsX, const TerrainRect & rect,
    uint32_t cx, uint32_t cy) {
    // Chunk rows count downward from the top edge of the map, so a larger cy gives a smaller y.
    // Row 0 has its y1 at rect.y1, row 2 at rect.y1 - 2 * CHUNK_DIST.
    TerrainChunkBox box;
    box.x0 = rect.x0 + CHUNK_DIST * cx;
    box.x1 = box.x0 + CHUNK_DIST;
    box.y1 = rect.y1 - CHUNK_DIST * cy;
    box.y0 = box.y1 - CHUNK_DIST;
    const TerrainChunkBounds & b = bounds[cy * gridDimsX + cx];
    box.minZ = b.minZ;
    box.maxZ = b.maxZ;
    return box;
}

const TerrainChunkBounds * TerrainGetChunkBounds (const CTerrain * terrain) {
    return TerrainCheck(terrain)->mapMgr.bounds.Ptr();
}

// Rescans the heights of a half-open range of chunks. Neighbouring chunks share their edge
// vertices, so after a height changes every chunk touching it needs the update: vertex (32, 32)
// belongs to chunks (0, 0), (1, 0), (0, 1) and (1, 1).
void TerrainUpdateChunkHeightBounds (CTerrain * terrain, const MapTileRect & chunks) {
    TerrainCheck(terrain);
    ASSERT(chunks.x0 <= chunks.x1 && chunks.x1 <= terrain->gridDims.x);
    ASSERT(chunks.y0 <= chunks.y1 && chunks.y1 <= terrain->gridDims.y);
    for (uint32_t cy = chunks.y0; cy < chunks.y1; ++cy) {
        for (uint32_t cx = chunks.x0; cx < chunks.x1; ++cx) {
            float lowest = INFINITY, highest = -INFINITY;
            CTileCursor<float> cursor;
            // This rectangle counts vertices, whereas the parameter of the same type counts
            // chunks.
            const MapTileRect rect = { cx * CHUNK_SIZE, cy * CHUNK_SIZE, cx * CHUNK_SIZE + CHUNK_SIZE + 1,
                cy * CHUNK_SIZE + CHUNK_SIZE + 1 };
            TerrainHeightCursorBegin(terrain, rect, &cursor);
            for (unsigned n = (CHUNK_SIZE + 1) * (CHUNK_SIZE + 1); n--; cursor.Next()) {
                lowest = MathMinFloat(*cursor, lowest);
                highest = MathMaxFloat(*cursor, highest);
            }
            terrain->mapMgr.bounds[cy * terrain->gridDims.x + cx] = { lowest, highest };
        }
    }
}

void TerrainToggleChunkBorders (CTerrain * terrain) {
    uint32_t & shown = TerrainCheck(terrain)->mapMgr.showChunkBorders;
    shown = shown ? 0 : 1;
}

bool TerrainChunkBordersShown (const CTerrain * terrain) {
    return TerrainCheck(terrain)->mapMgr.showChunkBorders != 0;
}

//===========================================================================
// Box errors
//===========================================================================
namespace {

// The plane through three points, normalised by the table root.
MathPlane PlaneFromPoints (const MathVec3 & p0, const MathVec3 & p1, const MathVec3 & p2) {
    const MathVec3 a = { p1.x - p0.x, p1.y - p0.y, p1.z - p0.z };
    const MathVec3 b = { p2.x - p0.x, p2.y - p0.y, p2.z - p0.z };
    // For a box's corners the normal points to negative z. A flat box at height 5 gives about (0,
    // 0, -1) with distance term 5, so a vertex at height 7 evaluates to -2.
    MathVec3 n = { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
    const float lengthSq = n.x * n.x + n.y * n.y + n.z * n.z;
    const float scale = lengthSq > 0 && lengthSq < INFINITY ? MathRecipSqrt(lengthSq) : 0;
    n = { n.x * scale, n.y * scale, n.z * scale };
    return { n.x, n.y, n.z, -(n.x * p0.x + n.y * p0.y + n.z * p0.z) };
}

} // namespace

// Measures, for each box of the chunk, how far the full-resolution heights stray from the two
// triangles that would replace them, and stores the result as a byte. The chunk must already
// exist.
void TerrainComputeBoxErrors (CTerrain * terrain, uint32_t cx, uint32_t cy) {
    TerrainCheck(terrain);
    CChunk * chunk = ChunkMgrGet(&terrain->m_mgr, cx, cy);
    ASSERT(chunk);
    const TerrainTables & t = g_terrainTables;
    // The chunk's 33 x 33 heights, once.
    float h[CHUNK_SIZE + 1][CHUNK_SIZE + 1];
    CTileCursor<float> cursor;
    TerrainHeightCursorBegin(terrain, { cx * CHUNK_SIZE, cy * CHUNK_SIZE, cx * CHUNK_SIZE + CHUNK_SIZE + 1,
        cy * CHUNK_SIZE + CHUNK_SIZE + 1 }, &cursor);
    for (unsigned y = 0; y <= CHUNK_SIZE; ++y) {
        for (unsigned x = 0; x <= CHUNK_SIZE; ++x, cursor.Next())
            h[y][x] = *cursor;
    }
    for (unsigned box = 0; box < CHUNK_FIELD_BOXES; ++box) {
        const unsigned nx = t.boxX[box], ny = t.boxY[box], e = t.boxSize[box];
        const float size = XY_DIST * e;
        // Box-local: x right, y toward smaller rows; split from top-right to bottom-left.
        const MathVec3 p00 = { 0, 0, h[ny][nx] }, p10 = { size, 0, h[ny][nx + e] };
        const MathVec3 p01 = { 0, -size, h[ny + e][nx] }, p11 = { size, -size, h[ny + e][nx + e] };
        const MathPlane a = PlaneFromPoints(p00, p10, p01);
        const MathPlane b = PlaneFromPoints(p01, p10, p11);
        float sum = 0;
        for (unsigned j = 0; j <= e; ++j) {
            for (unsigned i = 0; i <= e; ++i) {
                // Vertices on the diagonal, where i + j equals e, lie on both planes, so either
                // would do. With e = 4, vertex (1, 3) uses the first plane and (2, 3) the second.
                const MathPlane & p = i + j > e ? b : a;
                // Distance of the vertex from its plane. The y term is subtracted because
                // box-local y is -XY_DIST * j.
                const float d = p.nx * XY_DIST * i - p.ny * XY_DIST * j + p.nz * h[ny + j][nx + i] + p.d;
                sum += d * d;
            }
        }
        // Huge heights saturate (an infinite or undefined sum fails the first test).
        float error = ERROR_MAX;
        // The root is divided by the full number of vertices, so this is not a root mean square. A
        // flat box with e = 2 whose centre is off by 9 gives 4 * 9 / 9, about 4.
        if (sum < INFINITY)
            error = sum > 0 ? ERROR_SCALE * MathSqrt(sum) * MathRecip((float)((e + 1) * (e + 1))) : 0;
        // Compared before the conversion, so a large error becomes 255 instead of wrapping in the
        // byte.
        chunk->m_errorField[box] = (uint8_t)(error < ERROR_MAX ? MathRoundToUnsigned(error) : ERROR_MAX);
    }
}
