// The terrain object and its data: creation sizes and contents, the chunk manager's
// records (reuse, flags, handles, neighbour links), the terrain map's services (tile
// values, height copies, bounds, box errors, cursors, shadow data) and intensity.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "engine/map/terrain/trnlocal.h"
#include "engine/map/terrain/trncodec.h"
#include "base/rtl/handle.h"
#include "support/death.h"
#include "trntest.h"

using namespace ITerrain;

namespace {

// A terrain destroyed with the scope; the module's settings are left as they are.
struct CTerrainOwner {
    explicit CTerrainOwner (CTerrain * t) : terrain(t) {}
    ~CTerrainOwner () { if (terrain) TerrainDestroy(terrain); }
    CTerrainOwner (const CTerrainOwner &) = delete;
    CTerrainOwner & operator= (const CTerrainOwner &) = delete;
    CTerrain * operator-> () const { return terrain; }
    CTerrain * terrain;
};

float Height (const CTerrain * terrain, uint32_t x, uint32_t y) {
    CTileCursor<float> cursor;
    TerrainHeightCursorBegin(terrain, { x, y, x + 1, y + 1 }, &cursor);
    return *cursor;
}

// Every vertex height from f(x, y) (vertex coordinates); the chunks' height bounds are
// left as they are.
void SetVertexHeights (CTerrain * terrain, float (* f) (uint32_t, uint32_t)) {
    CTileCursor<float> cursor;
    const uint32_t w = terrain->dims.x + 1, h = terrain->dims.y + 1;
    TerrainHeightCursorBegin(terrain, { 0, 0, w, h }, &cursor);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x, cursor.Next())
            *cursor = f(x, y);
    }
}

} // namespace

TEST(TerrainObject, CreationSizes) {
    struct Case {
        float    width, height;
        uint32_t dimsX, dimsY;
    };
    const Case cases[] = {
        { 6144, 6144, 64, 64 },
        { 100, 3072, 32, 32 },                  // 1.04 tiles round to 1, then up to 32
        { 0, 0, 64, 64 },
        { 3072 * 5 + 60, 96 * 33, 192, 64 },  // 160.6 tiles: 161, then 192
        { 96 * 4096, 96, 4096, 32 },
    };
    for (const Case & c : cases) {
        CTerrainOwner t(TerrainCreate({ -1000, -500, -1000 + c.width, -500 + c.height }, 0));
        EXPECT_EQ(c.dimsX, t->dims.x) << c.width;
        EXPECT_EQ(c.dimsY, t->dims.y) << c.height;
        EXPECT_EQ(c.dimsX / 32, t->gridDims.x);
        // Anchored at the left and top edges.
        EXPECT_EQ(-1000, t->mapRect.x0);
        EXPECT_EQ(-500 + c.height, t->mapRect.y1);
        EXPECT_EQ(-1000 + 96.0f * c.dimsX, t->mapRect.x1);
        EXPECT_EQ(-500 + c.height - 96.0f * c.dimsY, t->mapRect.y0);
    }
}

TEST(TerrainObject, CreationContents) {
    CTerrainOwner t(TerrainCreate({ -3072, -3072, 3072, 3072 }, TERRAIN_FLAG_MATERIAL_VARIANT));
    EXPECT_EQ(-100.0f, Height(t.terrain, 0, 0));
    EXPECT_EQ(-100.0f, Height(t.terrain, 63, 63));
    EXPECT_EQ(0.0f, Height(t.terrain, 64, 10));
    EXPECT_EQ(0.0f, Height(t.terrain, 10, 64));
    unsigned count = 0;
    const uint32_t * values = TerrainGetTileValues(t.terrain, &count);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(0u, values[0]);
    EXPECT_EQ(0u, TerrainGetTileValue(t.terrain, 64, 64));
    // min(1, 0.55 + 0.7 sin 40 degrees) of full light.
    CTileCursor<uint8_t> light;
    TerrainIntensityCursorBegin(t.terrain, { 5, 5, 6, 6 }, &light);
    EXPECT_EQ(255, *light);
    EXPECT_EQ(1u, t->tex.materialVariant);
    EXPECT_EQ(0u, t->tex.lightMapColour);
    EXPECT_EQ(8u, t->update.viewRadius);
    // Every chunk shares the default shadow stream, unshadowed, masks clear.
    uint8_t map[SHADOW_MAP_BYTES];
    const CShadowData & shadow = t->mapMgr.shadow;
    ASSERT_EQ(4u, shadow.ChunkCount());
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(shadow.Chunk(0).stream, shadow.Chunk(i).stream);
        EXPECT_EQ(544u, shadow.Chunk(i).bytes);
        memset(map, 0xAA, sizeof(map));
        ASSERT_TRUE(ShadowDataDecompress(shadow, i % 2, i / 2, map));
        EXPECT_EQ(std::vector<uint8_t>(sizeof(map), 0), std::vector<uint8_t>(map, map + sizeof(map)));
        EXPECT_EQ(std::vector<uint8_t>(128, 0), std::vector<uint8_t>(shadow.Chunk(i).mask, shadow.Chunk(i).mask + 128));
    }
}

TEST(TerrainObjectDeath, CreationLimitsAndStacks) {
    EXPECT_DEATH(TerrainCreate({ 0, 0, 400000, 3072 }, 0), "adjDims");
    EXPECT_DEATH(TerrainCreate({ 0, 0, -96, 3072 }, 0), "x0 >= 0");
    EXPECT_DEATH({ TerrainStackAlloc(1); TerrainStackAlloc(1); }, "s_stack");
    EXPECT_DEATH(TerrainStackAlloc(4), "index < ARRSIZE");
    EXPECT_DEATH(TerrainStackGet(2), "s_stack");
}

TEST(TerrainObject, StacksComeFromTheSpacePool) {
    void * a = TerrainStackAlloc(0);
    void * b = TerrainStackAlloc(3);
    ASSERT_NE(nullptr, a);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, TerrainStackGet(0));
    memset(a, 1, TERRAIN_STACK_BYTES);
    TerrainStackFree(0);
    TerrainStackFree(3);
}

//===========================================================================
// Chunk records
//===========================================================================
TEST(TerrainChunks, RecordsAreReusedFresh) {
    CTerrainOwner t(TerrainCreate({ 0, 0, 3072 * 3, 3072 * 2 }, 0));
    CChunkMgr * mgr = &t->m_mgr;
    const unsigned lists = TerrainEdgeListCount();
    EXPECT_EQ(nullptr, ChunkMgrGet(mgr, 2, 1));
    CChunk * chunk = ChunkMgrGetOrCreate(mgr, 2, 1);
    EXPECT_EQ(lists + 4, TerrainEdgeListCount());
    EXPECT_EQ(chunk, ChunkMgrGet(mgr, 2, 1));
    EXPECT_EQ(chunk, ChunkMgrGetOrCreate(mgr, 2, 1));
    EXPECT_EQ(0xA00u, chunk->m_flags);
    EXPECT_EQ(-1, chunk->m_lodLevel);
    EXPECT_EQ(-1, chunk->m_textureLevel);
    ASSERT_NE(nullptr, chunk->m_errorField);
    EXPECT_EQ((uint8_t *)(chunk->m_peakField + 341), chunk->m_errorField);
    ChunkSetPosition(chunk, 2, 1, t->mapRect);
    EXPECT_EQ(6144.0f, chunk->m_worldX0);
    EXPECT_EQ(3072.0f, chunk->m_worldY1);
    chunk->m_flags = CHUNK_FLAG_BUILT | CHUNK_FLAG_TEXTURING;
    chunk->m_lodLevel = 2;
    chunk->m_boxes[0].m_chain = ChainAlloc(mgr, 40);
    const uint8_t * field = chunk->m_errorField;
    ChunkMgrDestroy(mgr, 2, 1);
    EXPECT_EQ(nullptr, ChunkMgrGet(mgr, 2, 1));
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_DESTROYED));
    // Another coordinate takes the same record back, fresh, with its field kept; the
    // chain nodes went back to the free list.
    CChunk * again = ChunkMgrGetOrCreate(mgr, 0, 0);
    EXPECT_EQ(chunk, again);
    EXPECT_EQ(0xA00u, again->m_flags);
    EXPECT_EQ(-1, again->m_lodLevel);
    EXPECT_EQ(field, again->m_errorField);
    EXPECT_EQ(0, again->m_boxes[0].m_chain);
    EXPECT_EQ(lists + 4, TerrainEdgeListCount());
    const unsigned nodes = mgr->m_chunkBuffer.Count();
    EXPECT_EQ(4u, nodes);                        // node 0 and three for 40 values
    EXPECT_NE(0, ChainAlloc(mgr, 48));
    EXPECT_EQ(nodes, mgr->m_chunkBuffer.Count());
}

// The record keeps its own handle of what it is given, and closes it when released.
TEST(TerrainChunks, HandlesAreDuplicatedAndClosed) {
    struct CObject : CRefObject {};
    CObject * object = new CObject;
    HHandle handle = HandleCreate(object, "test object", HANDLE_KEY_NONE);
    CTerrainOwner t(TerrainCreate({ 0, 0, 3072, 3072 }, 0));
    CChunk * chunk = ChunkMgrGetOrCreate(&t->m_mgr, 0, 0);
    chunk->FlagSet(CHUNK_FLAG_FULL_DETAIL);
    ChunkSetPendingGeoset(chunk, (GrGeosetHandle *)handle);
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_GEOSET_FULL));
    chunk->FlagClear(CHUNK_FLAG_FULL_DETAIL);
    ChunkSetPendingMaterial(chunk, (GrMaterialHandle *)handle);
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_MATERIAL_FULL));
    GrTextureHandle * kept = ChunkSetTexture(chunk, (GrTextureHandle *)handle);
    EXPECT_NE((GrTextureHandle *)handle, kept);
    EXPECT_EQ(kept, chunk->m_texture);
    EXPECT_EQ(4, object->RefCount());
    ChunkSetTexture(chunk, (GrTextureHandle *)handle);          // the old one is closed
    EXPECT_EQ(4, object->RefCount());
    ChunkMgrDestroy(&t->m_mgr, 0, 0);
    EXPECT_EQ(nullptr, chunk->m_texture);
    EXPECT_EQ(nullptr, chunk->m_pendingGeoset);
    EXPECT_EQ(nullptr, chunk->m_pendingMaterial);
    EXPECT_EQ(1, object->RefCount());
    HandleClose(handle);
}

TEST(TerrainChunks, NeighboursLinkWhenBuilt) {
    CTerrainOwner t(TerrainCreate({ 0, 0, 3072 * 3, 3072 * 3 }, 0));
    CChunkMgr * mgr = &t->m_mgr;
    CChunk * centre = ChunkMgrGetOrCreate(mgr, 1, 1);
    CChunk * left = ChunkMgrGetOrCreate(mgr, 0, 1);
    CChunk * up = ChunkMgrGetOrCreate(mgr, 1, 0);
    CChunk * down = ChunkMgrGetOrCreate(mgr, 1, 2);
    up->FlagSet(CHUNK_FLAG_BUILT);
    down->FlagSet(CHUNK_FLAG_BUILT);
    // Waiting splits: the centre's up edge, and the lower neighbour's up edge.
    EdgeRequest request = { 3, nullptr };
    centre->m_edgeRequests[DIRECTION_UP] = { 1, &request };
    EdgeRequest other = { 5, nullptr };
    down->m_edgeRequests[DIRECTION_UP] = { 1, &other };
    ChunkLinkNeighbours(mgr, 1, 1);
    EXPECT_EQ(nullptr, centre->m_neighbours[DIRECTION_LEFT]);     // exists, not built
    EXPECT_EQ(nullptr, centre->m_neighbours[DIRECTION_RIGHT]);    // no record
    EXPECT_EQ(up, centre->m_neighbours[DIRECTION_UP]);
    EXPECT_EQ(centre, up->m_neighbours[DIRECTION_DOWN]);
    EXPECT_EQ(down, centre->m_neighbours[DIRECTION_DOWN]);
    EXPECT_EQ(1 << DIRECTION_DOWN, up->m_pendingEdges);
    EXPECT_EQ(1 << DIRECTION_DOWN, centre->m_pendingEdges);
    EXPECT_EQ(nullptr, left->m_neighbours[DIRECTION_RIGHT]);
    centre->FlagSet(CHUNK_FLAG_BUILT);
    ChunkUnlinkNeighbours(centre);
    EXPECT_EQ(nullptr, up->m_neighbours[DIRECTION_DOWN]);
    EXPECT_EQ(0, up->m_pendingEdges);
    centre->m_edgeRequests[DIRECTION_UP] = {};
    down->m_edgeRequests[DIRECTION_UP] = {};
    // Across the left edge once that neighbour is built: the centre's left list marks
    // the neighbour's right side (bit 1), the neighbour's right list the centre's left
    // (bit 0).
    left->FlagSet(CHUNK_FLAG_BUILT);
    centre->m_pendingEdges = up->m_pendingEdges = 0;
    centre->m_edgeRequests[DIRECTION_LEFT] = { 1, &request };
    left->m_edgeRequests[DIRECTION_RIGHT] = { 1, &other };
    ChunkLinkNeighbours(mgr, 1, 1);
    EXPECT_EQ(left, centre->m_neighbours[DIRECTION_LEFT]);
    EXPECT_EQ(centre, left->m_neighbours[DIRECTION_RIGHT]);
    EXPECT_EQ(1 << DIRECTION_RIGHT, left->m_pendingEdges);
    EXPECT_EQ(1 << DIRECTION_LEFT, centre->m_pendingEdges);
    ChunkUnlinkNeighbours(centre);
    EXPECT_EQ(nullptr, left->m_neighbours[DIRECTION_RIGHT]);
    EXPECT_EQ(0, left->m_pendingEdges);
    centre->m_edgeRequests[DIRECTION_LEFT] = {};
    left->m_edgeRequests[DIRECTION_RIGHT] = {};
    // An edge chunk has no neighbours past the grid.
    ChunkLinkNeighbours(mgr, 0, 1);
    EXPECT_EQ(nullptr, left->m_neighbours[DIRECTION_LEFT]);
}

TEST(TerrainChunks, RectangleIteration) {
    CTerrainOwner t(TerrainCreate({ 0, 0, 3072 * 4, 3072 * 3 }, 0));
    ChunkMgrGetOrCreate(&t->m_mgr, 2, 1);
    CChunkIter iter;
    ChunkMgrBeginRect(&t->m_mgr, { 1, 1, 3, 3 }, &iter);
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    unsigned records = 0;
    for (CChunk * chunk; iter.Next(&chunk); ) {
        seen.push_back({ iter.X(), iter.Y() });
        records += chunk != nullptr;
    }
    const std::vector<std::pair<uint32_t, uint32_t>> expected = { { 1, 1 }, { 2, 1 }, { 1, 2 }, { 2, 2 } };
    EXPECT_EQ(expected, seen);
    EXPECT_EQ(1u, records);
    ChunkMgrBeginRect(&t->m_mgr, { 2, 0, 2, 3 }, &iter);
    CChunk * chunk;
    EXPECT_FALSE(iter.Next(&chunk));
}

TEST(TerrainChunksDeath, GridAndRecordChecks) {
    CTerrain * terrain = TerrainCreate({ 0, 0, 3072 * 2, 3072 }, 0);
    EXPECT_DEATH(ChunkMgrGet(&terrain->m_mgr, 2, 0), "m_gridDims.x");
    EXPECT_DEATH(ChunkMgrDestroy(&terrain->m_mgr, 0, 0), "chunk");
    CChunkIter iter;
    EXPECT_DEATH(ChunkMgrBeginRect(&terrain->m_mgr, { 0, 0, 3, 1 }, &iter), "m_gridDims");
    EXPECT_DEATH(ChunkMgrBeginRect(&terrain->m_mgr, { 1, 0, 0, 1 }, &iter), "rect.x0");
    CChunk * chunk = ChunkMgrGetOrCreate(&terrain->m_mgr, 0, 0);
    ChunkMgrDestroy(&terrain->m_mgr, 0, 0);
    EXPECT_DEATH(ChunkSetPosition(chunk, 0, 0, terrain->mapRect), "CHUNK_FLAG_DESTROYED");
    TerrainDestroy(terrain);
}

//===========================================================================
// The terrain map's services
//===========================================================================
TEST(TerrainMap, CopiesBoundsAndCursors) {
    CTerrainOwner t(TerrainCreate({ 0, 0, 6144, 6144 }, 0));
    SetVertexHeights(t.terrain, [] (uint32_t x, uint32_t y) { return (float)(x * 1000 + y); });
    uint32_t dims[2];
    TArray<float> heights;
    TerrainCopyHeights(t.terrain, dims, &heights);
    EXPECT_EQ(64u, dims[0]);
    ASSERT_EQ(4096u, heights.Count());
    EXPECT_EQ(63 * 1000 + 63.0f, heights[4095]);
    EXPECT_EQ(1000 + 2.0f, heights[2 * 64 + 1]);
    TerrainUpdateChunkHeightBounds(t.terrain, { 0, 0, 2, 2 });
    const TerrainChunkBox box = TerrainGetChunkBox(TerrainGetChunkBounds(t.terrain), 2, t->mapRect, 1, 0);
    EXPECT_EQ(3072.0f, box.x0);
    EXPECT_EQ(6144.0f, box.x1);
    EXPECT_EQ(6144.0f, box.y1);
    EXPECT_EQ(3072.0f, box.y0);
    EXPECT_EQ(32 * 1000.0f, box.minZ);          // the shared column belongs to both chunks
    EXPECT_EQ(64 * 1000 + 32.0f, box.maxZ);
    CTileCursor<float> cursor;
    TerrainHeightCursorBegin(t.terrain, { 64, 64, 65, 65 }, &cursor);
    EXPECT_EQ(64 * 1000 + 64.0f, *cursor);
    TerrainToggleChunkBorders(t.terrain);
    EXPECT_TRUE(TerrainChunkBordersShown(t.terrain));
    TerrainToggleChunkBorders(t.terrain);
    EXPECT_FALSE(TerrainChunkBordersShown(t.terrain));
}

TEST(TerrainMapDeath, CursorRectangles) {
    CTerrain * terrain = TerrainCreate({ 0, 0, 6144, 6144 }, 0);
    CTileCursor<float> cursor;
    EXPECT_DEATH(TerrainHeightCursorBegin(terrain, { 0, 0, 66, 1 }, &cursor), "dims.x \\+ 1");
    EXPECT_DEATH(TerrainHeightCursorBegin(terrain, { 2, 0, 1, 1 }, &cursor), "rect.x0 <= rect.x1");
    EXPECT_DEATH(TerrainGetTileValues(terrain, nullptr), "count");
    TerrainDestroy(terrain);
}

// Box errors: zero on the boxes' own planes, saturated when rough, and each box's
// value the same as a direct sum over its samples.
TEST(TerrainMap, BoxErrors) {
    CTerrainOwner t(TerrainCreate({ 0, 0, 3072, 3072 }, 0));
    ChunkMgrGetOrCreate(&t->m_mgr, 0, 0);
    const uint8_t * errors = ChunkMgrGet(&t->m_mgr, 0, 0)->m_errorField;
    // A tilted plane: every box lies on its planes.
    SetVertexHeights(t.terrain, [] (uint32_t x, uint32_t y) { return 7.0f * x - 3.0f * y; });
    TerrainComputeBoxErrors(t.terrain, 0, 0);
    for (unsigned box = 0; box < 341; ++box)
        ASSERT_EQ(0, errors[box]) << box;
    SetVertexHeights(t.terrain, [] (uint32_t x, uint32_t y) { return (x + y) % 2 ? 5000.0f : -5000.0f; });
    TerrainComputeBoxErrors(t.terrain, 0, 0);
    EXPECT_EQ(255, errors[0]);
    EXPECT_EQ(255, errors[340]);
    // One raised vertex at the centre of the chunk: box 0 of 32 tiles sees it through
    // a plane at z = 0 (n = (0, 0, 1)): error = 4 x 960 / 33^2 = 3.53 -> 4; the 2-tile
    // boxes away from it see nothing.
    SetVertexHeights(t.terrain, [] (uint32_t x, uint32_t y) { return x == 16 && y == 16 ? 960.0f : 0.0f; });
    TerrainComputeBoxErrors(t.terrain, 0, 0);
    EXPECT_EQ(4, errors[0]);
    EXPECT_EQ(0, errors[85]);
    // Uneven ground: every box against a direct sum in double precision, box k's origin
    // from its parent's (child k of p at ((k - 1) % 2, (k - 1) / 2) of its size), each
    // sample measured from the upper-left plane or, past the diagonal from the top-right
    // to the bottom-left corner, from the lower-right one. Within 1 of the table roots.
    auto uneven = [] (uint32_t x, uint32_t y) { return (float)((x * 7919 + y * 104729 + x * y * 31) % 61) - 30; };
    SetVertexHeights(t.terrain, uneven);
    TerrainComputeBoxErrors(t.terrain, 0, 0);
    struct Box {
        unsigned x, y, size;
    };
    std::vector<Box> boxes = { { 0, 0, 32 } };
    for (unsigned p = 0; boxes.size() < 341; ++p) {
        const unsigned size = boxes[p].size / 2;
        for (unsigned k = 0; k < 4; ++k)
            boxes.push_back({ boxes[p].x + k % 2 * size, boxes[p].y + k / 2 * size, size });
    }
    struct Plane {
        double a, b, c, d;
    };
    auto plane = [] (const double p[3], const double q[3], const double r[3]) {
        const double u[3] = { q[0] - p[0], q[1] - p[1], q[2] - p[2] }, v[3] = { r[0] - p[0], r[1] - p[1], r[2] - p[2] };
        double n[3] = { u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0] };
        const double length = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (double & c : n)
            c /= length;
        return Plane { n[0], n[1], n[2], -(n[0] * p[0] + n[1] * p[1] + n[2] * p[2]) };
    };
    for (unsigned i = 0; i < 341; ++i) {
        const Box & b = boxes[i];
        const unsigned e = b.size;
        const double s = 96.0 * e;
        const double p00[3] = { 0, 0, uneven(b.x, b.y) }, p10[3] = { s, 0, uneven(b.x + e, b.y) };
        const double p01[3] = { 0, -s, uneven(b.x, b.y + e) }, p11[3] = { s, -s, uneven(b.x + e, b.y + e) };
        const Plane upperLeft = plane(p00, p10, p01), lowerRight = plane(p01, p10, p11);
        double sum = 0;
        for (unsigned j = 0; j <= e; ++j) {
            for (unsigned k = 0; k <= e; ++k) {
                const Plane & q = k + j > e ? lowerRight : upperLeft;
                const double d = q.a * 96.0 * k - q.b * 96.0 * j + q.c * uneven(b.x + k, b.y + j) + q.d;
                sum += d * d;
            }
        }
        const double expected = std::min(255.0, std::round(4 * sqrt(sum) / ((e + 1) * (e + 1))));
        ASSERT_LE(std::abs(expected - errors[i]), 1.0) << "box " << i << " at " << b.x << ", " << b.y;
    }
}

TEST(TerrainMap, VariantMapScattersBlocks) {
    VariantMap map;
    map.width = 64;
    map.height = 32;
    map.bytes.SetCount(16 * 32);
    std::vector<uint8_t> input(16 * 32);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (uint8_t)i;
    const uint8_t * at = input.data();
    EXPECT_FALSE(TerrainReadVariantMap(&map, &at, input.data() + input.size() - 1));
    EXPECT_EQ(input.data(), at);
    ASSERT_TRUE(TerrainReadVariantMap(&map, &at, input.data() + input.size()));
    EXPECT_EQ(input.data() + input.size(), at);
    // Row r of the map: row r of block 0 (bytes 8r..), then of block 1 (from 256 on).
    EXPECT_EQ(8, map.bytes[16]);
    EXPECT_EQ((uint8_t)256, map.bytes[8]);
    EXPECT_EQ((uint8_t)(256 + 8), map.bytes[24]);
}

// Shadow data written and read back gives every chunk its own copy of the same
// stream; records that run past the section are refused.
TEST(TerrainMap, ShadowDataRoundTripAndChecks) {
    CShadowData shadow;
    shadow.Create(2, 2);
    ShadowDataReset(&shadow);
    shadow.m_chunks[3].mask[5] = 0x81;
    CByteArray written;
    ShadowDataWrite(shadow, &written);
    EXPECT_EQ(4u * (4 + 544 + 128), written.Count());
    CShadowData back;
    back.Create(2, 2);
    const uint8_t * at = written.Ptr();
    ASSERT_TRUE(ShadowDataRead(&back, &at, written.Ptr() + written.Count()));
    EXPECT_EQ(written.Ptr() + written.Count(), at);
    EXPECT_NE(back.Chunk(0).stream, back.Chunk(1).stream);
    uint8_t map[SHADOW_MAP_BYTES];
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(0, memcmp(back.Chunk(i).stream, shadow.Chunk(0).stream, 544));
        ASSERT_TRUE(ShadowDataDecompress(back, i % 2, i / 2, map));
    }
    EXPECT_EQ(0x81, back.Chunk(3).mask[5]);
    CByteArray again;
    ShadowDataWrite(back, &again);
    EXPECT_EQ(std::vector<uint8_t>(written.Ptr(), written.Ptr() + written.Count()),
        std::vector<uint8_t>(again.Ptr(), again.Ptr() + again.Count()));
    // Every cut, and a count past the end, is refused and changes nothing.
    for (unsigned cut = 0; cut < written.Count(); cut += 37) {
        at = written.Ptr();
        ASSERT_FALSE(ShadowDataRead(&back, &at, written.Ptr() + cut)) << cut;
        EXPECT_EQ(written.Ptr(), at);
    }
    uint32_t huge = 0xFFFFFF00;
    memcpy(written.Ptr() + 4 + 544 + 128, &huge, 4);
    at = written.Ptr();
    EXPECT_FALSE(ShadowDataRead(&back, &at, written.Ptr() + written.Count()));
    EXPECT_EQ(0x81, back.Chunk(3).mask[5]);
}

//===========================================================================
// Intensity
//===========================================================================
TEST(TerrainIntensity, FlatSlopedAndChunkBorders) {
    CTerrainOwner t(TerrainCreate({ 0, 0, 6144, 3072 }, 0));
    // Flat at the default 40 degrees: 251, whatever the map's size.
    SetVertexHeights(t.terrain, [] (uint32_t, uint32_t) { return 50.0f; });
    TerrainComputeIntensity(t.terrain, { 0, 0, 65, 33 });
    CTileCursor<uint8_t> light;
    TerrainIntensityCursorBegin(t.terrain, { 0, 0, 65, 33 }, &light);
    for (unsigned n = 65 * 33; n--; light.Next())
        ASSERT_EQ(251, *light);
    // A slope facing the light (heights falling to the right, x of the light > 0) is
    // brighter, one facing away darker; recomputing one chunk gives its border the
    // neighbour's values.
    const MathVec3 light40 = { 0.7660444f, 0, 0.6427876f };
    EXPECT_GT(TerrainVertexIntensity(0, 48, -48, 0, 0, light40), 251);
    EXPECT_LT(TerrainVertexIntensity(0, -48, 48, 0, 0, light40), 251);
    SetVertexHeights(t.terrain, [] (uint32_t x, uint32_t y) { return (float)((x * x) % 97 * 7 + y * 13); });
    TerrainComputeIntensity(t.terrain, { 0, 0, 65, 33 });
    std::vector<uint8_t> whole;
    TerrainIntensityCursorBegin(t.terrain, { 0, 0, 65, 33 }, &light);
    for (unsigned n = 65 * 33; n--; light.Next())
        whole.push_back(*light);
    TerrainComputeIntensity(t.terrain, { 0, 0, 33, 33 });
    TerrainComputeIntensity(t.terrain, { 32, 0, 65, 33 });
    TerrainIntensityCursorBegin(t.terrain, { 0, 0, 65, 33 }, &light);
    for (unsigned i = 0; i < 65 * 33; ++i, light.Next())
        ASSERT_EQ(whole[i], *light) << i;
    // Out-of-map rectangles are clipped; huge heights give no light, never an assertion.
    TerrainComputeIntensity(t.terrain, { 60, 30, 100, 100 });
    SetVertexHeights(t.terrain, [] (uint32_t x, uint32_t) { return x % 2 ? 3e38f : -3e38f; });
    TerrainComputeIntensity(t.terrain, { 0, 0, 65, 33 });
    EXPECT_EQ(251, TerrainVertexIntensity(0, 0, 0, 0, 0, light40));
    EXPECT_EQ(255, TerrainVertexIntensity(0, 0, 0, 0, 0, { 0, 0, 1 }));
    EXPECT_EQ(0, TerrainVertexIntensity(0, 0, 0, 0, 0, { 1, 0, 0 }));
}
