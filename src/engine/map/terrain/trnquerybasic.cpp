// Small conversions between world positions, vertices and chunks, element sizes and
// the shadow test.
#include <cmath>
#include "engine/map/terrain/trnlocal.h"
#include "engine/gr/grtex.h"
#include "base/rtl/err.h"

using namespace ITerrain;

namespace {

// Half a tile, 48 units. Within this margin rounding still lands on vertex 0 or the last vertex,
// so TerrainPointToVertex accepts the point.
const float VERTEX_REACH = XY_DIST / 2;         // a point this far outside still has a border vertex
const float COORD_LIMIT = 1e7f;                 // beyond any map: keeps conversions in range

// Round to nearest of a value already within COORD_LIMIT.
int64_t RoundNear (float value) {
    // Halves go up, towards positive: 2.5 gives 3 and -2.5 gives -2. The cast is defined because
    // callers keep the value within the limit first.
    return (int64_t)floorf(value + 0.5f);
}

float ClampCoord (float value) {
    // A NaN fails the first comparison and comes out as -COORD_LIMIT, so the integer cast that
    // follows still gets a finite number.
    return value > -COORD_LIMIT ? (value < COORD_LIMIT ? value : COORD_LIMIT) : -COORD_LIMIT;
}

} // namespace

MathVec2 TerrainGetElementSize (unsigned element) {
    switch (element) {
        case 0: return { CHUNK_DIST, CHUNK_DIST };
        case 1: return { XY_DIST, XY_DIST };
        default: ErrAssert("No valid case for switch variable 'element'", __FILE__, __LINE__);
    }
    return {};
}

// The rectangle is half-open: a row of dims.x tiles has vertices 0 to dims.x, hence the exclusive
// end of dims.x + 1.
MapTileRect TerrainGetVertexRect (const CTerrain * terrain) {
    TerrainCheck(terrain);
    return { 0, 0, terrain->dims.x + 1, terrain->dims.y + 1 };
}

// Rectangles that don't overlap give an inverted result, with x0 > x1 or y0 > y1. Callers have to
// test for that before using it.
TerrainRect TerrainRectIntersect (const TerrainRect & a, const TerrainRect & b) {
    return { MathMaxFloat(a.x0, b.x0), MathMaxFloat(a.y0, b.y0), MathMinFloat(a.x1, b.x1), MathMinFloat(a.y1, b.y1) };
}

bool TerrainPointToVertex (const CTerrain * terrain, const MathVec2 & point, uint32_t coord[2]) {
    TerrainCheck(terrain);
    ASSERT(coord && "coord");
    const TerrainRect & rect = terrain->mapRect;
    // Vertex rows count downwards from the map's top edge while world y grows upwards, so dy is
    // measured from y1.
    const float dx = point.x - rect.x0, dy = rect.y1 - point.y;
    // Written as a negated conjunction so that a NaN coordinate, which fails each comparison, is
    // refused too.
    if (!(dx >= -VERTEX_REACH && dy >= -VERTEX_REACH && dx < XY_DIST * terrain->dims.x + VERTEX_REACH
        && dy < XY_DIST * terrain->dims.y + VERTEX_REACH))
        return false;
    const int64_t x = RoundNear(dx / XY_DIST), y = RoundNear(dy / XY_DIST);
    // The clamp catches float rounding at the far margin, which could otherwise give a vertex one
    // past dims.
    coord[0] = (uint32_t)(x > 0 ? (x < terrain->dims.x ? x : terrain->dims.x) : 0);
    coord[1] = (uint32_t)(y > 0 ? (y < terrain->dims.y ? y : terrain->dims.y) : 0);
    return true;
}

// Snaps the rectangle's centre to the vertex grid, keeps its half extents, clips the result to the
// map and converts it to a half-open vertex range. Snapping first keeps the range from changing
// size as a rectangle slides by less than a tile.
bool TerrainWorldRectToVertexRect (const CTerrain * terrain, const TerrainRect & worldRect, unsigned alignment,
    MapTileRect * vertexRect, uint32_t centre[2], uint32_t size[2]) {
    TerrainCheck(terrain);
    ASSERT(worldRect.x1 >= worldRect.x0 && "worldRect.x1 >= worldRect.x0");
    ASSERT(worldRect.y1 >= worldRect.y0 && "worldRect.y1 >= worldRect.y0");
    ASSERT(MathBitCount(alignment) == 1 && "MathBitCount(alignment) == 1");
    const TerrainRect & rect = terrain->mapRect;
    // The cap keeps an unbounded rectangle's extent finite for the integer conversions below.
    const float hx = MathMinFloat((worldRect.x1 - worldRect.x0) / 2, COORD_LIMIT);
    const float hy = MathMinFloat((worldRect.y1 - worldRect.y0) / 2, COORD_LIMIT);
    const float cx = XY_DIST * (float)RoundNear(ClampCoord(worldRect.x0 + hx) / XY_DIST);
    const float cy = XY_DIST * (float)RoundNear(ClampCoord(worldRect.y0 + hy) / XY_DIST);
    if (size) {
        // Taken before clipping, so the size does not shrink at the map's border. With hx = 200
        // the ends lie 2.08 tiles either side of the centre and round to 2 each: 2 + 2 + 1 = 5
        // vertices.
        size[0] = (uint32_t)(RoundNear((cx + hx) / XY_DIST) - RoundNear((cx - hx) / XY_DIST) + 1);
        size[1] = (uint32_t)(RoundNear((cy + hy) / XY_DIST) - RoundNear((cy - hy) / XY_DIST) + 1);
    }
    const float left = MathMaxFloat(cx - hx, rect.x0), right = MathMinFloat(cx + hx, rect.x1);
    const float bottom = MathMaxFloat(cy - hy, rect.y0), top = MathMinFloat(cy + hy, rect.y1);
    // The + 1 makes the end exclusive: edges 96 and 288 units into the map give x0 = 1 and x1 = 4,
    // vertices 1 to 3.
    int64_t x0 = RoundNear((left - rect.x0) / XY_DIST), x1 = RoundNear((right - rect.x0) / XY_DIST) + 1;
    int64_t y0 = RoundNear((rect.y1 - top) / XY_DIST), y1 = RoundNear((rect.y1 - bottom) / XY_DIST) + 1;
    if (alignment > 1) {
        const int64_t a = alignment;
        // Starts are rounded down and ends up, so alignment only widens the range: 1..6 at
        // alignment 4 becomes 0..8. Integer division truncates towards zero, so negative starts
        // need their own branch: -3 gives -(6 / 4 * 4) = -4.
        x0 = x0 >= 0 ? x0 / a * a : -((-x0 + a - 1) / a * a);
        y0 = y0 >= 0 ? y0 / a * a : -((-y0 + a - 1) / a * a);
        x1 = (x1 + a - 1) / a * a;
        y1 = (y1 + a - 1) / a * a;
        // Aligned ends stop at the tile count, whereas an unaligned end can reach dims.x + 1 and
        // take in the last vertex column.
        x1 = x1 < terrain->dims.x ? x1 : terrain->dims.x;
        y1 = y1 < terrain->dims.y ? y1 : terrain->dims.y;
    }
    if (centre) {
        // Written even when the function goes on to return false, and not clamped: a centre left
        // of or above the map wraps to a large unsigned value.
        centre[0] = (uint32_t)RoundNear((cx - rect.x0) / XY_DIST);
        centre[1] = (uint32_t)RoundNear((rect.y1 - cy) / XY_DIST);
    }
    // A rectangle off the map clips to nothing.
    if (x0 >= x1 || y0 >= y1 || x1 <= 0 || y1 <= 0) {
        *vertexRect = {};
        return false;
    }
    *vertexRect = { (uint32_t)(x0 > 0 ? x0 : 0), (uint32_t)(y0 > 0 ? y0 : 0), (uint32_t)x1, (uint32_t)y1 };
    return true;
}

// False also covers a point off the map, a NaN coordinate and a chunk without a light map, so it
// does not prove that the point is lit.
bool TerrainIsPointShadowed (const CTerrain * terrain, const MathVec2 & point) {
    TerrainCheck(terrain);
    const TerrainRect & rect = terrain->mapRect;
    if (!(point.x >= rect.x0 && point.x < rect.x1 && point.y >= rect.y0 && point.y < rect.y1))
        return false;
    // Position in chunks: the whole part selects the chunk, the fraction is the coordinate within
    // its light map.
    const float fx = (point.x - rect.x0) / CHUNK_DIST, fy = (rect.y1 - point.y) / CHUNK_DIST;
    // A point exactly on the bottom edge passes the test above and gives fy = gridDims.y; the
    // minimum puts it in the last row, with a fraction of 1.
    const uint32_t cx = MinU32((uint32_t)fx, terrain->gridDims.x - 1);
    const uint32_t cy = MinU32((uint32_t)fy, terrain->gridDims.y - 1);
    GrTextureHandle * texture;
    int32_t level;
    if (!TerrainGetChunkLightMap(terrain, CHUNK_SIZE * cx, CHUNK_SIZE * cy, &texture, &level))
        return false;
    // The light map's alpha is the darkness: 255 where no light reaches.
    const unsigned mip = level <= 1 ? (unsigned)(2 - level) : 0;
    // Level 0 samples mip 2, level 1 samples mip 1 and higher levels mip 0. The match is exact: an
    // alpha of 254 counts as lit.
    const bool dark = GrTextureSampleAlpha(texture, fx - (float)cx, fy - (float)cy, mip) == 255;
    GrTextureDestroy(texture);
    return dark;
}
