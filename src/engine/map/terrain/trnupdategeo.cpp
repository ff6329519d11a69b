// Chunk geometry: the vertices of a chunk in its two forms (four per tile for full
// detail, the shared 33 x 33 grid otherwise), vertex normals and the peak field.
#include <cmath>
#include <cstring>
#include "engine/map/terrain/trnlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/services/space.h"

namespace ITerrain {

namespace {

// The x and y parts of a normal are height differences over two tiles divided by one tile length,
// so twice the slope. A z of -2 keeps the proportions right, and its sign shows that up is towards
// negative z.
const float    NORMAL_Z = -2.0f;                // unnormalised: z of a flat vertex's normal
const float    TEXCOORD_FIRST = 1.0f / 2048;
const float    TEXCOORD_LAST = 2047.0f / 2048;
const unsigned GRID = CHUNK_SIZE + 1;

// The grid's texture coordinates: half a texel of a 1024-texel map in from each edge.
float GridTexCoord (unsigned k) {
    // With a CHUNK_SIZE of 32, k = 0 gives 1/2048, k = 16 gives 0.5 and k = 32 gives 2047/2048.
    return TEXCOORD_FIRST + (float)k / CHUNK_SIZE * (TEXCOORD_LAST - TEXCOORD_FIRST);
}

} // namespace

float TerrainHeightAt (const CTerrain * terrain, uint32_t x, uint32_t y) {
    return *terrain->mapMgr.heights.At(x, y);
}

// Takes central differences of the four neighbouring heights. Vertex indices run from 0 to dims
// inclusive, and a neighbour beyond the map's edge counts as the vertex's own height, so no read
// leaves the height map. Rows run downwards in y, hence up - down against right - left. The result
// is not unit length.
MathVec3 TerrainVertexNormal (const CTerrain * terrain, uint32_t x, uint32_t y) {
    const float h = TerrainHeightAt(terrain, x, y);
    const float left = x > 0 ? TerrainHeightAt(terrain, x - 1, y) : h;
    const float right = x < terrain->dims.x ? TerrainHeightAt(terrain, x + 1, y) : h;
    const float up = y > 0 ? TerrainHeightAt(terrain, x, y - 1) : h;
    const float down = y < terrain->dims.y ? TerrainHeightAt(terrain, x, y + 1) : h;
    return { (right - left) / XY_DIST, (up - down) / XY_DIST, NORMAL_Z };
}

// Replaces the update's vertex array with four separate vertices per tile, because each tile has
// its own texture layers and cannot share corners with its neighbours. Heights and normals are
// worked out once per grid point first, since up to four tiles use the same point.
void ChunkBuildFullVertices (CUpdate * update, const CTerrain * terrain, uint32_t cx, uint32_t cy) {
    MemFree(update->fullVertices);
    update->fullVertices = (FullVertex *)MemAlloc(UPDATE_FULL_VERTICES * sizeof(FullVertex), 0, __FILE__, __LINE__);
    MathVec3 * normals = (MathVec3 *)SpaceAlloc(GRID * GRID * sizeof(MathVec3), false);
    float heights[GRID][GRID];
    for (unsigned j = 0; j < GRID; ++j) {
        for (unsigned i = 0; i < GRID; ++i) {
            heights[j][i] = TerrainHeightAt(terrain, CHUNK_SIZE * cx + i, CHUNK_SIZE * cy + j);
            normals[j * GRID + i] = TerrainVertexNormal(terrain, CHUNK_SIZE * cx + i, CHUNK_SIZE * cy + j);
        }
    }
    const TerrainRect & rect = terrain->mapRect;
    FullVertex * vertex = update->fullVertices;
    // The tile layers draw the same variants as the far chunks' blend of this chunk.
    CTexMgr & tex = const_cast<CTerrain *>(terrain)->tex;
    // Fills tex.cornerCodes for this chunk, which the tile loop below reads, so it has to run
    // before that loop. These calls change the terrain's texture state, which is why the const is
    // cast away.
    TerrainTexBuildCornerCodes(&tex, terrain, cx, cy);
    TerrainTexSeedChunk(&tex, cx, cy);
    uint8_t ids[LIGHT_GRID * LIGHT_GRID], variants[CHUNK_SIZE * CHUNK_SIZE];
    TerrainTexChunkSources(terrain, cx, cy, ids, variants);
    for (unsigned j = 0; j < CHUNK_SIZE; ++j) {
        for (unsigned i = 0; i < CHUNK_SIZE; ++i) {
            const uint8_t * corner = ids + j * LIGHT_GRID + i;
            // The ids lie in rows of LIGHT_GRID, so adding LIGHT_GRID steps to the same column one
            // row down. The order matches the corner order of the vertex loop.
            const uint8_t cornerIds[4] = { corner[0], corner[1], corner[LIGHT_GRID], corner[LIGHT_GRID + 1] };
            float layers[4][6];
            TerrainTexTileLayersHi(&tex, terrain, cornerIds, tex.cornerCodes[j * CHUNK_SIZE + i],
                variants[j * CHUNK_SIZE + i], layers);
            // Top-left, top-right, bottom-left, bottom-right.
            for (unsigned corner = 0; corner < 4; ++corner, ++vertex) {
                // Corner 2, for example, gives ci = i and cj = j + 1, the bottom-left point of the
                // tile.
                const unsigned ci = i + corner % 2, cj = j + corner / 2;
                vertex->x = rect.x0 + XY_DIST * (CHUNK_SIZE * cx + ci);
                vertex->y = rect.y1 - XY_DIST * (CHUNK_SIZE * cy + cj);
                vertex->z = heights[cj][ci];
                const MathVec3 & n = normals[cj * GRID + ci];
                vertex->nx = n.x;
                vertex->ny = n.y;
                vertex->nz = n.z;
                memcpy(vertex->layers, layers[corner], sizeof(vertex->layers));
                vertex->u = (float)ci / CHUNK_SIZE;
                vertex->v = (float)cj / CHUNK_SIZE;
            }
        }
    }
    SpaceFree(normals);
}

// Fills the shared grid unless the update already holds this chunk. The key is the chunk's
// coordinates alone, so after a change of heights the cached pair must be reset or the old
// vertices stay.
void ChunkBuildGridVertices (CUpdate * update, const CTerrain * terrain, uint32_t cx, uint32_t cy) {
    if (update->cachedX == (int32_t)cx && update->cachedY == (int32_t)cy)
        return;
    const TerrainTables & t = g_terrainTables;
    const TerrainRect & rect = terrain->mapRect;
    for (unsigned j = 0; j < GRID; ++j) {
        for (unsigned i = 0; i < GRID; ++i) {
            // The table sets the storage order. ChunkComputePeaks stores indices from the same
            // table, so a peak can be looked up directly in these vertices.
            GridVertex & vertex = update->gridVertices[t.vertexIndex[j][i]];
            const uint32_t x = CHUNK_SIZE * cx + i, y = CHUNK_SIZE * cy + j;
            vertex.x = rect.x0 + XY_DIST * x;
            vertex.y = rect.y1 - XY_DIST * y;
            vertex.z = TerrainHeightAt(terrain, x, y);
            const MathVec3 n = TerrainVertexNormal(terrain, x, y);
            vertex.nx = n.x;
            vertex.ny = n.y;
            vertex.nz = n.z;
            vertex.u = GridTexCoord(i);
            vertex.v = GridTexCoord(j);
        }
    }
    update->cachedX = (int32_t)cx;
    update->cachedY = (int32_t)cy;
}

// Finds, for each box of a quadtree over the chunk, the vertex with the smallest z, which is the
// highest point as up is negative. The smallest boxes are scanned vertex by vertex and the larger
// ones take the best of their four children.
void ChunkComputePeaks (CTerrain * terrain, uint32_t cx, uint32_t cy) {
    CChunk * chunk = ChunkMgrGet(&terrain->m_mgr, cx, cy);
    ASSERT(chunk);
    const TerrainTables & t = g_terrainTables;
    // Boxes are numbered level by level: 1 + 4 + 16 + 64 = 85 larger boxes come before the first
    // one two tiles wide.
    const unsigned FIRST_SIZE2 = 85;
    float lowest[TERRAIN_FIELD_BOXES];
    float maxZ = -INFINITY, minZ = INFINITY;
    for (unsigned box = FIRST_SIZE2; box < TERRAIN_FIELD_BOXES; ++box) {
        const unsigned ox = t.boxX[box], oy = t.boxY[box];
        float best = 0;
        uint16_t peak = 0;
        bool first = true;
        // A box two tiles wide has 3 x 3 vertices, so neighbouring boxes share their border
        // vertices. On equal heights the first one scanned is kept.
        for (unsigned j = oy; j <= oy + 2; ++j) {
            for (unsigned i = ox; i <= ox + 2; ++i) {
                const float h = TerrainHeightAt(terrain, CHUNK_SIZE * cx + i, CHUNK_SIZE * cy + j);
                maxZ = MathMaxFloat(h, maxZ);
                minZ = MathMinFloat(h, minZ);
                if (first || h < best) {
                    best = h;
                    peak = t.vertexIndex[j][i];
                    first = false;
                }
            }
        }
        chunk->m_peakField[box] = peak;
        lowest[box] = best;
    }
    // Counts down from 84 to 0 so that children are finished before their parent. The children of
    // box b are 4b + 1 to 4b + 4: box 0 has 1 to 4, box 84 has 337 to 340.
    for (unsigned box = FIRST_SIZE2; box--; ) {
        unsigned bestChild = 4 * box + 1;
        for (unsigned child = 4 * box + 2; child <= 4 * box + 4; ++child) {
            if (lowest[child] < lowest[bestChild])
                bestChild = child;
        }
        chunk->m_peakField[box] = chunk->m_peakField[bestChild];
        lowest[box] = lowest[bestChild];
    }
    chunk->m_maxZ = maxZ;
    chunk->m_minZ = minZ;
}

} // namespace ITerrain
