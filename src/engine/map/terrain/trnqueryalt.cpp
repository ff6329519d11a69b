// Altitude queries: the highest point of the terrain under a disc, on the full-
// resolution surface (two triangles per tile, cut along the anti-diagonal) or on what
// is drawn (the chunks' current triangulations).
#include <cmath>
#include "engine/map/terrain/trnlocal.h"
#include "base/rtl/err.h"

namespace ITerrain {

namespace {

// Smaller discs are widened to this radius. With a radius of 0 the clipped range would be empty
// and no point would count as inside.
const float RADIUS_MIN = 1;
// Number of 16-bit entries one scratch buffer holds; the walk's asserts check pushes against it.
const unsigned STACK_NODES = TERRAIN_STACK_BYTES / sizeof(uint16_t);

// Half-open range of tiles. Rows count downward from the top edge of the map, against the
// direction of world y.
struct TileRange {
    uint32_t x0, y0, x1, y1;
};

// The tiles under a disc of radius r clipped to the map; false when none.
bool DiscToTiles (const CTerrain * terrain, float x, float y, float r, TileRange * tiles) {
    // Infinite or undefined values are turned away first, since converting them to unsigned would
    // be undefined.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(r))
        return false;
    const TerrainRect & rect = terrain->mapRect;
    const float left = MathMaxFloat(x - r, rect.x0), right = MathMinFloat(x + r, rect.x1);
    const float bottom = MathMaxFloat(y - r, rect.y0), top = MathMinFloat(y + r, rect.y1);
    // A disc that only touches the map's edge from outside leaves no width or height and counts as
    // a miss.
    if (!(left < right) || !(bottom < top))
        return false;
    const float dimsX = (float)terrain->dims.x, dimsY = (float)terrain->dims.y;
    // Starts round down and ends round up, so partly covered tiles are included: a disc from 2.5
    // to 4.2 tiles right of the edge gives columns 2 to 4, with x1 = 5. The cap at dims keeps
    // rounding from stepping off the map.
    tiles->x0 = (uint32_t)MathMinFloat(floorf((left - rect.x0) / XY_DIST), dimsX);
    tiles->y0 = (uint32_t)MathMinFloat(floorf((rect.y1 - top) / XY_DIST), dimsY);
    tiles->x1 = (uint32_t)MathMinFloat(ceilf((right - rect.x0) / XY_DIST), dimsX);
    tiles->y1 = (uint32_t)MathMinFloat(ceilf((rect.y1 - bottom) / XY_DIST), dimsY);
    return tiles->x0 < tiles->x1 && tiles->y0 < tiles->y1;
}

// Expects coordinates relative to the disc's centre. A point exactly on the circle is outside.
bool InsideCircle (const MathVec3 & v, float r2) {
    return v.x * v.x + v.y * v.y < r2;
}

// Not positive for a point on the inner side of the clockwise edge a -> b.
float EdgeSide (const MathVec3 & a, const MathVec3 & b, float px, float py) {
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// The corners must run clockwise seen with y up; in the opposite order, interior points would be
// rejected. Points on an edge count as inside.
bool InsideTriangle (const MathVec3 v[3], float px, float py) {
    return EdgeSide(v[0], v[1], px, py) <= 0 && EdgeSide(v[1], v[2], px, py) <= 0 && EdgeSide(v[2], v[0], px, py) <= 0;
}

// For clockwise corners the normal of level ground is (0, 0, -1), because smaller z is higher
// here. A triangle without area yields a zero vector instead of a division by zero.
MathVec3 UnitNormal (const MathVec3 v[3]) {
    const MathVec3 a = { v[2].x - v[1].x, v[2].y - v[1].y, v[2].z - v[1].z };
    const MathVec3 b = { v[0].x - v[1].x, v[0].y - v[1].y, v[0].z - v[1].z };
    MathVec3 n = { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
    const float length2 = n.x * n.x + n.y * n.y + n.z * n.z;
    const float scale = length2 > 0 ? MathRecipSqrt(length2) : 0;
    return { n.x * scale, n.y * scale, n.z * scale };
}

// The full-resolution triangles of tile (x, y) relative to (cx, cy).
void TileTriangles (const CTerrain * terrain, uint32_t x, uint32_t y, float cx, float cy, MathVec3 out[2][3]) {
    const TerrainRect & rect = terrain->mapRect;
    const float wx = rect.x0 + XY_DIST * x - cx, wy = rect.y1 - XY_DIST * y - cy;
    const MathVec3 tl = { wx, wy, TerrainHeightAt(terrain, x, y) };
    const MathVec3 tr = { wx + XY_DIST, wy, TerrainHeightAt(terrain, x + 1, y) };
    const MathVec3 bl = { wx, wy - XY_DIST, TerrainHeightAt(terrain, x, y + 1) };
    const MathVec3 br = { wx + XY_DIST, wy - XY_DIST, TerrainHeightAt(terrain, x + 1, y + 1) };
    // Both triangles are listed clockwise, as InsideTriangle requires, and share the edge from top
    // right to bottom left.
    out[0][0] = tl; out[0][1] = tr; out[0][2] = bl;
    out[1][0] = tr; out[1][1] = br; out[1][2] = bl;
}

// The zero floor of terrains that have it; the result.
bool ApplyZeroFloor (const CTerrain * terrain, bool found, bool wanted, float * altitude, MathVec3 * normal) {
    // Smaller z is higher, so a positive altitude lies below the floor: 35 becomes 0, while -12
    // stays. The INFINITY left by a search without a hit also lands here and is reported as a hit
    // on the floor.
    if ((terrain->flags & TERRAIN_FLAG_ZERO_FLOOR) && wanted && *altitude > 0) {
        *altitude = 0;
        if (normal)
            *normal = { 0, 0, -1 };
        return true;
    }
    if (!found || !(*altitude < INFINITY))
        *altitude = 0;
    return found;
}

// The LOD walk of one chunk's triangulation.
bool AltitudeLodChunk (CTerrain * terrain, uint32_t cx, uint32_t cy, const CChunkBox & state, const MathCircle & circle,
    float r, float * altitude) {
    // Walks the chunk's box tree with an explicit stack, then the triangle tree of each unsplit
    // box the disc may touch. Both stacks live in the shared scratch buffers 0 and 1, so nothing
    // called in between may claim those.
    const TerrainTables & t = g_terrainTables;
    const CChunk * chunk = ChunkMgrGet(&terrain->m_mgr, cx, cy);
    const float r2 = r * r;
    const float chunkX0 = terrain->mapRect.x0 + CHUNK_DIST * cx, chunkY1 = terrain->mapRect.y1 - CHUNK_DIST * cy;
    uint16_t * boxes = (uint16_t *)TerrainStackAlloc(0);
    uint16_t * nodes = (uint16_t *)TerrainStackAlloc(1);
    unsigned boxDepth = 0;
    // A split root goes straight to its children. They are pushed in reverse, so box 1 is popped
    // first.
    if (state.BoxIsSplit(0)) {
        for (unsigned k = 4; k; --k)
            boxes[boxDepth++] = (uint16_t)k;
    }
    else
        boxes[boxDepth++] = 0;
    bool found = false;
    while (boxDepth) {
        const unsigned box = boxes[--boxDepth];
        const unsigned size = t.boxSize[box];
        const uint32_t vx = CHUNK_SIZE * cx + t.boxX[box], vy = CHUNK_SIZE * cy + t.boxY[box];
        const float x0 = chunkX0 + XY_DIST * t.boxX[box] - circle.x, y1 = chunkY1 - XY_DIST * t.boxY[box] - circle.y;
        const float x1 = x0 + XY_DIST * size, y0 = y1 - XY_DIST * size;
        const MathVec3 corners[4] = { { x0, y1, 0 }, { x1, y1, 0 }, { x0, y0, 0 }, { x1, y0, 0 } };
        unsigned inside = 0;
        // A disc is convex, so four corners inside mean the whole box is inside.
        for (const MathVec3 & c : corners)
            inside += InsideCircle(c, r2) ? 1 : 0;
        // Every vertex of the box counts here, so its highest one suffices and no triangles are
        // visited. Boxes of size 1 compare their four corners directly; larger ones rely on
        // m_peakField being up to date.
        if (inside == 4) {
            float h;
            if (size == 1) {
                h = MathMinFloat(MathMinFloat(TerrainHeightAt(terrain, vx, vy), TerrainHeightAt(terrain, vx + 1, vy)),
                    MathMinFloat(TerrainHeightAt(terrain, vx, vy + 1), TerrainHeightAt(terrain, vx + 1, vy + 1)));
            }
            else {
                const uint16_t peak = chunk->m_peakField[box];
                h = TerrainHeightAt(terrain, CHUNK_SIZE * cx + t.vertexX[peak], CHUNK_SIZE * cy + t.vertexY[peak]);
            }
            *altitude = MathMinFloat(h, *altitude);
            continue;
        }
        // With no corner inside, the disc may still lie within the box or cut a side. This
        // compares only the disc's bounding square, and the triangle tests settle the rest.
        if (!inside && !(x0 < r && x1 > -r && y0 < r && y1 > -r))
            continue;
        if (state.BoxIsSplit(box)) {
            ASSERT(boxDepth + 4 <= STACK_NODES);
            // The children of box b are 4b + 1 to 4b + 4, so box 2 leads to 9 to 12.
            for (unsigned k = 4; k; --k)
                boxes[boxDepth++] = (uint16_t)(4 * box + k);
            continue;
        }
        unsigned nodeDepth = 0;
        // A box starts as two triangles, nodes 0 and 1. The children of node n are 2n + 2 and 2n +
        // 3: node 0 has 2 and 3, node 1 has 4 and 5.
        nodes[nodeDepth++] = 1;
        nodes[nodeDepth++] = 0;
        while (nodeDepth) {
            const unsigned node = nodes[--nodeDepth];
            MathVec3 v[3];
            NodeWorldVertices(terrain, cx, cy, box, node, v);
            for (MathVec3 & p : v) {
                p.x -= circle.x;
                p.y -= circle.y;
            }
            // A split triangle is not drawn itself, so it is tested with no outputs wanted and its
            // height is not used. If the disc misses it, its whole subtree is dropped, as the
            // children cover the same ground.
            if (TriNodeCanSplit(size, node) && state.TriIsSplit(box, node)) {
                if (TriangleTouchesDisc(v, r, 0, nullptr, nullptr)) {
                    ASSERT(nodeDepth + 2 <= STACK_NODES);
                    nodes[nodeDepth++] = (uint16_t)(2 * node + 3);
                    nodes[nodeDepth++] = (uint16_t)(2 * node + 2);
                }
                continue;
            }
            if (TriangleTouchesDisc(v, r, QUERY_WANT_ALTITUDE, altitude, nullptr))
                found = true;
        }
    }
    TerrainStackFree(1);
    TerrainStackFree(0);
    return found;
}

// Restricts the tile range to one chunk, which lets the level-of-detail query fall back to full
// resolution for single chunks.
bool AltitudeFullChunk (const CTerrain * terrain, uint32_t cx, uint32_t cy, const TileRange & tiles,
    const MathCircle & circle, float r, uint32_t want, float * altitude, MathVec3 * normal) {
    bool found = false;
    const uint32_t x0 = MaxU32(tiles.x0, CHUNK_SIZE * cx), x1 = MinU32(tiles.x1, CHUNK_SIZE * cx + CHUNK_SIZE);
    const uint32_t y0 = MaxU32(tiles.y0, CHUNK_SIZE * cy), y1 = MinU32(tiles.y1, CHUNK_SIZE * cy + CHUNK_SIZE);
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            MathVec3 triangles[2][3];
            TileTriangles(terrain, x, y, circle.x, circle.y, triangles);
            for (const auto & triangle : triangles) {
                if (TriangleTouchesDisc(triangle, r, want, altitude, normal))
                    found = true;
            }
        }
    }
    return found;
}

} // namespace

// Expects clockwise corners relative to the disc's centre. Results accumulate over calls: altitude
// keeps the smallest z and normal adds up, so the caller starts them at INFINITY and zero. Outputs
// not named in want are not touched and may be null.
bool TriangleTouchesDisc (const MathVec3 v[3], float radius, uint32_t want, float * altitude, MathVec3 * normal) {
    const float r2 = radius * radius;
    const bool inside[3] = { InsideCircle(v[0], r2), InsideCircle(v[1], r2), InsideCircle(v[2], r2) };
    float edgeHeight = INFINITY;
    bool touches = false;
    for (unsigned k = 0; k < 3; ++k) {
        const MathVec3 & a = v[k], & b = v[(k + 1) % 3];
        if (inside[k] && inside[(k + 1) % 3]) {
            edgeHeight = MathMinFloat(MathMinFloat(a.z, b.z), edgeHeight);
            touches = true;
            continue;
        }
        const float dx = b.x - a.x, dy = b.y - a.y;
        // Solves for the t at which the edge a + t * (b - a) meets the circle. From (-2, 0) to (2,
        // 0) with radius 1: qa = 16, qb = -16, qc = 3, disc = 64, so t is 0.25 and 0.75, the
        // points x = -1 and x = 1.
        const float qa = dx * dx + dy * dy, qb = 2 * (a.x * dx + a.y * dy), qc = a.x * a.x + a.y * a.y - r2;
        const float disc = qb * qb - 4 * qa * qc;
        // An edge without horizontal length would divide by zero below; a negative discriminant
        // means its line misses the circle.
        if (qa == 0 || disc < 0)
            continue;
        const float root = sqrtf(disc);
        const float ts[2] = { (-qb - root) / (2 * qa), (-qb + root) / (2 * qa) };
        for (float t : ts) {
            if (t >= 0 && t <= 1) {
                edgeHeight = MathMinFloat(a.z + t * (b.z - a.z), edgeHeight);
                touches = true;
            }
        }
    }
    bool covered = false;
    if (!touches) {
        // Geometrically, a corner inside implies an inner edge or a crossing. This branch catches
        // crossings lost to rounding.
        if (inside[0] || inside[1] || inside[2]) {
            if (want & QUERY_WANT_ALTITUDE)
                *altitude = MathMinFloat(MathMinFloat(MathMinFloat(v[0].z, v[1].z), v[2].z), *altitude);
            if (want & QUERY_WANT_NORMAL) {
                const MathVec3 n = UnitNormal(v);
                *normal = { normal->x + n.x, normal->y + n.y, normal->z + n.z };
            }
            return true;
        }
        // With no edge touched, the disc lies either wholly inside the triangle or wholly outside,
        // and its centre tells which.
        if (!InsideTriangle(v, 0, 0))
            return false;
        covered = true;
    }
    if (want & QUERY_WANT_ALTITUDE) {
        *altitude = MathMinFloat(edgeHeight, *altitude);
        const MathVec3 n = UnitNormal(v);
        if (n.z == 0) {
            // A vertical triangle has no plane height: its edges said it all.
        }
        else if (n.x == 0 && n.y == 0)
            *altitude = MathMinFloat(v[0].z, *altitude);
        else {
            // The plane's highest point on the circle: r along the steepest ascent.
            const float d = -(n.x * v[0].x + n.y * v[0].y + n.z * v[0].z);
            // Gradient of z over the plane. The highest point has the smallest z, so the step goes
            // against it. For z = 0.5x + 10 and radius 4, scale is 8, px is -4 and pz is 8.
            const float gx = -n.x / n.z, gy = -n.y / n.z;
            // Exact: the table root's 0.4 % would be a fraction of a unit per 100 of radius.
            const float scale = radius / sqrtf(gx * gx + gy * gy);
            const float px = -gx * scale, py = -gy * scale;
            const float pz = -(n.x * px + n.y * py + d) / n.z;
            // The point counts only where the triangle really exists. A covered disc skips the
            // test, as its whole circle lies within the triangle.
            if (covered || InsideTriangle(v, px, py))
                *altitude = MathMinFloat(pz, *altitude);
        }
    }
    if (want & QUERY_WANT_NORMAL) {
        // Unit normals are added, so each touched triangle weighs the same whatever its area. The
        // caller normalises the sum.
        const MathVec3 n = UnitNormal(v);
        *normal = { normal->x + n.x, normal->y + n.y, normal->z + n.z };
    }
    return true;
}

void NodeWorldVertices (const CTerrain * terrain, uint32_t cx, uint32_t cy, unsigned box, unsigned node,
    MathVec3 out[3]) {
    const TerrainTables & t = g_terrainTables;
    // The node table describes a box of full chunk size, and the shift shrinks it to this one. For
    // size 8 the shift is 5 - 3 = 2, so table vertex (32, 16) becomes (8, 4), counted from the
    // box's corner.
    const unsigned shift = CHUNK_SIZE_LOG2 - MathHighBitPos(t.boxSize[box]);
    const TerrainRect & rect = terrain->mapRect;
    for (unsigned k = 0; k < 3; ++k) {
        const uint16_t vertex = t.node[node][k];
        const uint32_t x = CHUNK_SIZE * cx + t.boxX[box] + (t.vertexX[vertex] >> shift);
        const uint32_t y = CHUNK_SIZE * cy + t.boxY[box] + (t.vertexY[vertex] >> shift);
        out[k] = { rect.x0 + XY_DIST * x, rect.y1 - XY_DIST * y, TerrainHeightAt(terrain, x, y) };
    }
}

// May run pending work on the chunk, up to QUERY_BUDGET, so the terrain is not const. Null means
// there is no usable triangulation yet, and the caller has to use full resolution. The result
// belongs to the chunk.
const CChunkBox * ChunkReadyTriangulation (CTerrain * terrain, uint32_t cx, uint32_t cy) {
    CChunk * chunk = ChunkMgrGet(&terrain->m_mgr, cx, cy);
    if (!chunk)
        return nullptr;
    TerrainRunUntilReady(terrain, chunk, QUERY_BUDGET);
    if (!chunk->IsBuilt() || chunk->FlagTest(CHUNK_FLAG_NEW))
        return nullptr;
    return chunk->m_boxInUse;
}

} // namespace ITerrain

using namespace ITerrain;

// Either output may be null. When the disc misses the map, altitude becomes 0, normal is not
// written and the zero floor is not applied.
bool TerrainQueryAltitude (const CTerrain * terrain, const MathCircle & circle, float * altitude, MathVec3 * normal) {
    ASSERT(terrain && "terrain");
    ASSERT(!(circle.radius < 0) && "circle.radius >= 0");
    const float r = MathMaxFloat(circle.radius, RADIUS_MIN);
    TileRange tiles;
    if (!DiscToTiles(terrain, circle.x, circle.y, r, &tiles)) {
        if (altitude)
            *altitude = 0;
        return false;
    }
    uint32_t want = 0;
    float lowest = INFINITY;
    MathVec3 sum = {};
    if (altitude)
        want |= QUERY_WANT_ALTITUDE;
    if (normal)
        want |= QUERY_WANT_NORMAL;
    bool found = false;
    // The end is rounded up to whole chunks: tiles 30 to 33 give chunks 0 and 1. The call stands
    // left of the || so that later chunks are still searched after a hit.
    for (uint32_t cy = tiles.y0 >> CHUNK_SIZE_LOG2; cy < (tiles.y1 + CHUNK_SIZE - 1) >> CHUNK_SIZE_LOG2; ++cy) {
        for (uint32_t cx = tiles.x0 >> CHUNK_SIZE_LOG2; cx < (tiles.x1 + CHUNK_SIZE - 1) >> CHUNK_SIZE_LOG2; ++cx)
            found = AltitudeFullChunk(terrain, cx, cy, tiles, circle, r, want, &lowest, &sum) || found;
    }
    if (normal) {
        if (found)
            MathVec3NormalizeTo(&sum, sum);
        else
            sum = {};
        *normal = sum;
    }
    // Runs after the normal is stored, because the floor may replace it.
    const bool result = ApplyZeroFloor(terrain, found, altitude != nullptr, &lowest, normal);
    if (altitude)
        *altitude = lowest;
    return result;
}

bool TerrainQueryAltitudeLod (CTerrain * terrain, const MathCircle & circle, float * altitude) {
    ASSERT(terrain && "terrain");
    ASSERT(!(circle.radius < 0) && "circle.radius >= 0");
    ASSERT(altitude);
    const float r = MathMaxFloat(circle.radius, RADIUS_MIN);
    TileRange tiles;
    if (!DiscToTiles(terrain, circle.x, circle.y, r, &tiles)) {
        *altitude = 0;
        return false;
    }
    float lowest = INFINITY;
    bool found = false;
    for (uint32_t cy = tiles.y0 >> CHUNK_SIZE_LOG2; cy < (tiles.y1 + CHUNK_SIZE - 1) >> CHUNK_SIZE_LOG2; ++cy) {
        for (uint32_t cx = tiles.x0 >> CHUNK_SIZE_LOG2; cx < (tiles.x1 + CHUNK_SIZE - 1) >> CHUNK_SIZE_LOG2; ++cx) {
            // Chosen per chunk, so one query can mix drawn triangles with full-resolution ones.
            if (const CChunkBox * state = ChunkReadyTriangulation(terrain, cx, cy))
                found = AltitudeLodChunk(terrain, cx, cy, *state, circle, r, &lowest) || found;
            else
                found = AltitudeFullChunk(terrain, cx, cy, tiles, circle, r, QUERY_WANT_ALTITUDE, &lowest, nullptr) || found;
        }
    }
    const bool result = ApplyZeroFloor(terrain, found, true, &lowest, nullptr);
    *altitude = lowest;
    return result;
}
