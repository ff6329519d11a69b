// The first hit of a ray or segment on the full-resolution surface: a walk over the
// chunks the segment crosses, and inside each chunk whose box it meets, over its tiles.
#include <cmath>
#include "engine/map/terrain/trnlocal.h"
#include "engine/services/gridwalk.h"
#include "base/rtl/err.h"

using namespace ITerrain;

namespace {

// Also makes an infinite distance usable, since the ray's end point has to be finite.
const float RAY_DISTANCE_MAX = 40000;

float Dot (const MathVec3 & a, const MathVec3 & b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The hit of segment p0 -> p1 on a plane facing against it, at a fraction >= 0.
bool PlaneHit (const MathPlane & plane, const MathVec3 & p0, const MathVec3 & p1, float * fraction) {
    const MathVec3 n = { plane.nx, plane.ny, plane.nz };
    const MathVec3 d = { p1.x - p0.x, p1.y - p0.y, p1.z - p0.z };
    // The segment runs along the normal and so meets the plane from behind. One parallel to the
    // plane goes on to the tests below.
    if (Dot(n, d) > 0)
        return false;
    // Scaled distances of the two ends from the plane; with both on the same side there is no
    // crossing.
    const float e0 = Dot(n, p0) + plane.d, e1 = Dot(n, p1) + plane.d;
    if ((e0 > 0 && e1 > 0) || (e0 < 0 && e1 < 0))
        return false;
    // With e0 = 6 and e1 = -2 the fraction is 6 / 8 = 0.75. Equal values can only both be zero
    // here, a segment lying in the plane, which hits at its start.
    const float f = e0 == e1 ? 0 : e0 / (e0 - e1);
    // Negated so that a NaN fraction is refused.
    if (!(f >= 0))
        return false;
    *fraction = f;
    return true;
}

bool Finite (const MathVec3 & v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The first tile hit inside chunk (cx, cy).
bool ChunkHit (const CTerrain * terrain, uint32_t cx, uint32_t cy, const MathVec3 & p0, const MathVec3 & p1,
    float * fraction) {
    const TerrainChunkBox box = TerrainGetChunkBox(terrain->mapMgr.bounds.Ptr(), terrain->gridDims.x,
        terrain->mapRect, cx, cy);
    const auto outside = [] (float a, float b, float lo, float hi) {
        return MathMaxFloat(a, b) < lo || MathMinFloat(a, b) > hi;
    };
    // Compares the segment's extent with the chunk's box on each axis. This is coarse, but it
    // spares most chunks that a segment passes high above the walk over their tiles.
    if (outside(p0.x, p1.x, box.x0, box.x1) || outside(p0.y, p1.y, box.y0, box.y1)
        || outside(p0.z, p1.z, box.minZ, box.maxZ))
        return false;
    CGridWalk walk;
    walk.Init({ box.x0, box.y0, box.x1, box.y1 }, CHUNK_SIZE, CHUNK_SIZE);
    if (!walk.Begin({ p0.x, p0.y }, { p1.x, p1.y }))
        return false;
    const MathVec3 d = { p1.x - p0.x, p1.y - p0.y, p1.z - p0.z };
    // The tiles are visited in order along the segment, so the first hit found is the nearest in
    // this chunk.
    do {
        // The walk counts tiles within the chunk; the heights are looked up by tile numbers of the
        // whole map.
        const uint32_t tx = CHUNK_SIZE * cx + walk.GetCol(), ty = CHUNK_SIZE * cy + walk.GetRow();
        const float x0 = terrain->mapRect.x0 + XY_DIST * tx, y1 = terrain->mapRect.y1 - XY_DIST * ty;
        const float x1 = x0 + XY_DIST, y0 = y1 - XY_DIST;
        const MathVec3 tl = { x0, y1, TerrainHeightAt(terrain, tx, ty) };
        const MathVec3 tr = { x1, y1, TerrainHeightAt(terrain, tx + 1, ty) };
        const MathVec3 bl = { x0, y0, TerrainHeightAt(terrain, tx, ty + 1) };
        const MathVec3 br = { x1, y0, TerrainHeightAt(terrain, tx + 1, ty + 1) };
        MathPlane plane;
        float f;
        // The upper left half. The hit on its plane counts if it lies right of the left edge,
        // below the top edge and on or above the diagonal from top right to bottom left.
        MathPlaneFromTriangle(&plane, tl, tr, bl);
        if (PlaneHit(plane, p0, p1, &f)) {
            const float X = p0.x + f * d.x, Y = p0.y + f * d.y;
            if (X >= x0 && Y <= y1 && (Y - y1) >= (X - x1)) {
                *fraction = f;
                return true;
            }
        }
        // The lower right half, listed clockwise like the first so that both planes face the same
        // way for PlaneHit. Both halves include the diagonal, so a segment through the seam does
        // not slip between them.
        MathPlaneFromTriangle(&plane, tr, br, bl);
        if (PlaneHit(plane, p0, p1, &f)) {
            const float X = p0.x + f * d.x, Y = p0.y + f * d.y;
            if (X <= x1 && Y >= y0 && (Y - y0) <= (X - x0)) {
                *fraction = f;
                return true;
            }
        }
    } while (walk.Next());
    return false;
}

} // namespace

// The fraction runs from 0 at start to 1 at end, and stays 0 when there is no hit.
bool TerrainQuerySegment (const CTerrain * terrain, const MathVec3 & start, const MathVec3 & end, float * fraction) {
    TerrainCheck(terrain);
    ASSERT(fraction);
    *fraction = 0;
    if (!Finite(start) || !Finite(end))
        return false;
    const TerrainRect & rect = terrain->mapRect;
    CGridWalk walk;
    walk.Init({ rect.x0, rect.y0, rect.x1, rect.y1 }, terrain->gridDims.x, terrain->gridDims.y);
    if (!walk.Begin({ start.x, start.y }, { end.x, end.y }))
        return false;
    // The floor is tested once, before the walk, as one plane limited to the map's rectangle. Its
    // hit cannot be returned yet, because terrain may be met earlier.
    bool floorHit = false;
    float floorFraction = 0;
    if (terrain->flags & TERRAIN_FLAG_ZERO_FLOOR) {
        // The zero plane faces up: only a segment coming down through it hits.
        float f;
        if (PlaneHit({ 0, 0, -1, 0 }, start, end, &f)) {
            const float x = start.x + f * (end.x - start.x), y = start.y + f * (end.y - start.y);
            if (x >= rect.x0 && x < rect.x1 && y >= rect.y0 && y < rect.y1) {
                floorHit = true;
                floorFraction = f;
            }
        }
    }
    do {
        float f;
        if (ChunkHit(terrain, walk.GetCol(), walk.GetRow(), start, end, &f)) {
            *fraction = floorHit ? MathMinFloat(floorFraction, f) : f;
            return true;
        }
    } while (walk.Next());
    if (floorHit)
        *fraction = floorFraction;
    return floorHit;
}

// On entry distance is the greatest length to search, on return the distance to the hit; a miss
// leaves it unchanged. It counts in lengths of direction, so direction must be a unit vector for
// world units. With 100 on entry and a hit at fraction 0.25 it becomes 25.
bool TerrainQueryIntersect (const CTerrain * terrain, const MathVec3 & origin, const MathVec3 & direction,
    float * distance) {
    TerrainCheck(terrain);
    ASSERT(distance);
    const float length = MathMinFloat(*distance, RAY_DISTANCE_MAX);
    // Refuses a negative or NaN length.
    if (!(length >= 0))
        return false;
    const MathVec3 end = { origin.x + direction.x * length, origin.y + direction.y * length,
        origin.z + direction.z * length };
    float fraction;
    if (!TerrainQuerySegment(terrain, origin, end, &fraction))
        return false;
    *distance = fraction * length;
    return true;
}
