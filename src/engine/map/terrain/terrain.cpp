// The terrain object: creation of an empty terrain, the members every terrain has,
// destruction, accessors and the scratch stacks of the queries.
#include <cstring>
#include "engine/map/terrain/trnlocal.h"
#include "base/rtl/err.h"
#include "base/services/space.h"

using namespace ITerrain;

namespace {

const unsigned DIMS_DEFAULT      = 64;          // tiles of a side of no size
const float    CREATE_HEIGHT     = -100;
const uint32_t TERRAIN_DESTROY_BUDGET = 5000;

// A null slot is free; the functions at the end of the file rely on this to catch wrong pairing.
void * s_stack[TERRAIN_STACKS];

uint32_t AdjustDims (float side) {
    // The side is rounded to the nearest tile first and only then up to whole chunks: 3200 / 96
    // gives 33 tiles, which becomes 64, while 3072 gives exactly 32. A side of 40 rounds to 0 and
    // takes the default. The mask works because CHUNK_SIZE is a power of two.
    uint32_t tiles = MathRoundToUnsigned(side / XY_DIST);
    if (!tiles)
        return DIMS_DEFAULT;
    return (tiles + CHUNK_SIZE - 1) & ~(CHUNK_SIZE - 1);
}

template <class T>
void FillFullBlocks (TBlockMap<T> * map, uint32_t dimsX, uint32_t dimsY, T value) {
    CTileCursor<T> cursor;
    cursor.Begin(map, { 0, 0, dimsX, dimsY });
    // The product is taken in 64 bits, and exactly dimsX * dimsY tiles are written, so the edge
    // storage is not touched.
    for (uint64_t n = (uint64_t)dimsX * dimsY; n--; cursor.Next())
        *cursor = value;
}

} // namespace

namespace ITerrain {

void TerrainMapInit (CTerrainMap * map, uint32_t dimsX, uint32_t dimsY) {
    map->dims = { dimsX, dimsY };
    map->heights.Create(dimsX, dimsY);
    map->tileIds.Create(dimsX, dimsY);
    map->intensity.Create(dimsX, dimsY);
    // Both sizes must be whole chunks, or the division would lose the last partial chunk.
    const uint32_t gridX = dimsX / CHUNK_SIZE, gridY = dimsY / CHUNK_SIZE;
    map->bounds.SetCount(gridX * gridY);
    if (map->bounds.Count())
        memset(map->bounds.Ptr(), 0, map->bounds.Bytes());
    // The tile tables start empty; the caller has to set them, as TerrainCreate does.
    map->tileValues.Clear();
    map->tileTypes.Clear();
    map->shadow.Create(gridX, gridY);
    map->variants.width = dimsX;
    map->variants.height = dimsY;
    // One byte serves four tiles of a row, so 64 x 64 tiles take 16 * 64 = 1024 bytes.
    map->variants.bytes.SetCount(dimsX / 4 * dimsY);
    if (map->variants.bytes.Count())
        memset(map->variants.bytes.Ptr(), 0, map->variants.bytes.Count());
    map->showChunkBorders = 0;
}

// Takes sizes already rounded to chunks and uses only the left and top edges of rect; the right
// and bottom follow from the sizes, so mapRect can be larger or smaller than what was asked for.
// Heights, tile tables and light are left to the caller, which owns the result.
CTerrain * TerrainAlloc (const TerrainRect & rect, uint32_t flags, uint32_t dimsX, uint32_t dimsY) {
    ASSERT(dimsX && dimsX % CHUNK_SIZE == 0 && dimsX <= TERRAIN_DIMS_MAX);
    ASSERT(dimsY && dimsY % CHUNK_SIZE == 0 && dimsY <= TERRAIN_DIMS_MAX);
    CTerrain * terrain = new CTerrain;
    terrain->type = TERRAIN_TYPE_CLIENT;
    terrain->dims = { dimsX, dimsY };
    terrain->gridDims = { dimsX / CHUNK_SIZE, dimsY / CHUNK_SIZE };
    terrain->flags = flags;
    // Anchored at the left and top edges.
    terrain->mapRect = { rect.x0, rect.y1 - XY_DIST * dimsY, rect.x0 + XY_DIST * dimsX, rect.y1 };
    TerrainMapInit(&terrain->mapMgr, dimsX, dimsY);
    terrain->m_mgr.Create(terrain->gridDims.x, terrain->gridDims.y);
    TerrainTexInit(&terrain->tex);
    TerrainTexSetQuality(&terrain->tex, TEX_QUALITY_DEFAULT);
    if (flags & TERRAIN_FLAG_MATERIAL_VARIANT)
        TerrainTexSetMaterialVariant(terrain, 1);
    return terrain;
}

} // namespace ITerrain

CTerrain * TerrainCreate (const TerrainRect & rect, uint32_t flags) {
    const float width = rect.x1 - rect.x0, height = rect.y1 - rect.y0;
    // The string is always true and is there only to show in the assert's text.
    ASSERT(width >= 0 && "mapRect.x1 - mapRect.x0 >= 0");
    ASSERT(height >= 0 && "mapRect.y1 - mapRect.y0 >= 0");
    const uint32_t dimsX = AdjustDims(width), dimsY = AdjustDims(height);
    // The limit applies to the rounded size; 4096 tiles are 393216 world units.
    ASSERT(dimsX <= TERRAIN_DIMS_MAX && "adjDims->x <= 4096");
    ASSERT(dimsY <= TERRAIN_DIMS_MAX && "adjDims->y <= 4096");
    CTerrain * terrain = TerrainAlloc(rect, flags, dimsX, dimsY);
    CTerrainMap & map = terrain->mapMgr;
    // The last row and column keep the block maps' zeroed edge storage.
    FillFullBlocks(&map.heights, dimsX, dimsY, CREATE_HEIGHT);
    FillFullBlocks(&map.tileIds, dimsX, dimsY, (uint8_t)0);
    // The bounds are derived from the heights, so this must follow the fill; TerrainMapInit left
    // them at zero.
    TerrainUpdateChunkHeightBounds(terrain, { 0, 0, terrain->gridDims.x, terrain->gridDims.y });
    const uint8_t type = 0;
    const uint32_t value = 0;
    // Every tile has id 0, so one entry in each table is enough.
    TerrainSetTileTypes(terrain, 1, &type);
    TerrainSetTileValues(terrain, 1, &value);
    const CTexMgr & tex = terrain->tex;
    // The new ground is level, so one value computed from the sun's z serves every tile instead of
    // a slope at each vertex. The cap keeps the result within a byte: ambient 0.4 plus diffuse 0.8
    // at z 1 gives 1.2, stored as 255.
    const float light = MathMinFloat(tex.ambient + tex.diffuse * tex.lightDir.z, 1.0f);
    ShadowDataReset(&map.shadow);
    FillFullBlocks(&map.intensity, dimsX, dimsY, (uint8_t)MathRoundToUnsigned(255 * light));
    TerrainTexSetTiles(terrain, 0, nullptr);
    const uint8_t black[3] = {};
    TerrainTexSetLightMapColour(terrain, black);
    return terrain;
}

void TerrainDestroy (CTerrain * terrain) {
    ASSERT(terrain);
    // Work still queued gets one pass with a limited budget while the terrain is whole; the
    // teardown below starts only afterwards.
    if (terrain->tasks.m_total)
        TerrainUpdatePass(terrain, TERRAIN_DESTROY_BUDGET);
    TerrainUpdateDestroy(terrain);
    TerrainTexDestroy(&terrain->tex);
    delete terrain;
    // These take no terrain: the scratch memory belongs to the queries as a whole, not to the
    // object just deleted.
    TerrainLodReleaseScratch();
    TerrainQueryReleaseScratch();
    TerrainLineReleaseScratch();
}

//===========================================================================
// Accessors
//===========================================================================
void TerrainGetDims (const CTerrain * terrain, uint32_t * dimsX, uint32_t * dimsY) {
    // The sizes are in tiles; the vertex grids have one more row and column.
    TerrainCheck(terrain);
    *dimsX = terrain->dims.x;
    *dimsY = terrain->dims.y;
}

void TerrainGetRect (const CTerrain * terrain, TerrainRect * rect) {
    *rect = TerrainCheck(terrain)->mapRect;
}

//===========================================================================
// Scratch stacks
//===========================================================================
void * TerrainStackAlloc (unsigned index) {
    ASSERT(index < ARRSIZE(s_stack));
    // A slot has one user at a time: taking it again before TerrainStackFree asserts, so nested
    // queries need different indices.
    ASSERT(!s_stack[index]);
    s_stack[index] = SpaceAlloc(TERRAIN_STACK_BYTES, false);
    return s_stack[index];
}

void * TerrainStackGet (unsigned index) {
    ASSERT(index < ARRSIZE(s_stack));
    // Nothing is allocated on demand; the slot must have been taken with TerrainStackAlloc first.
    ASSERT(s_stack[index]);
    return s_stack[index];
}

void TerrainStackFree (unsigned index) {
    ASSERT(index < ARRSIZE(s_stack));
    ASSERT(s_stack[index]);
    SpaceFree(s_stack[index]);
    // Clearing the slot is what lets TerrainStackAlloc hand it out again.
    s_stack[index] = nullptr;
}
