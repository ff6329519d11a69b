// Path obstacles: circles that block movement (placed ground cover), kept in a grid of
// 1024-unit cells over the map rectangle beside the walkable planes. They are not cut
// out of the trapezoids; points and moving circles are tested against them instead.
#include <cmath>
#include <cstring>
#include "engine/map/path/pathlocal.h"
#include "engine/services/gridwalk.h"
#include "base/rtl/err.h"

using namespace IPath;

namespace {

// How far around a circle its cells reach: a moving circle up to this radius finds it
// in the cell its course enters it from.
const float    OBSTACLE_PADDING      = 100;
// The header is three 16-bit values in this order: width, height, number of circles.
const unsigned OBSTACLE_HEADER_BYTES = 3 * sizeof(uint16_t);
const unsigned OBSTACLE_CELL_BYTES   = 3;              // u8 count, u16 first circle
const unsigned OBSTACLE_CIRCLE_BYTES = 3 * sizeof(float);
const uint32_t OBSTACLE_CELL_MAX     = 0xFF;
const uint32_t OBSTACLE_INDEX_MAX    = 0xFFFF;

// Rounds up so that a partly covered last cell counts: an extent of 2500 gives 2.44 cells and so
// 3. An extent that is zero, negative or NaN gives 0.
unsigned GridSide (float extent) {
    const float cells = ceilf(extent / PATH_OBSTACLE_CELL);
    return cells > 0 ? (unsigned)cells : 0;
}

// The grid's own rectangle: whole cells from the map's minimum x and maximum y.
PartitionRect GridRect (const PathObstacleGrid & grid, const PartitionRect & mapRect) {
    // Rows count downward from y1, so the overhang of the last row lies below the map. For a map
    // 2500 high, 3 rows span 3072 and reach 572 past the minimum y.
    return { mapRect.x0, mapRect.y1 - grid.height * PATH_OBSTACLE_CELL,
        mapRect.x0 + grid.width * PATH_OBSTACLE_CELL, mapRect.y1 };
}

} // namespace

// Works as a counting sort: lists (cell, circle) pairs, counts them per cell, turns the counts
// into start offsets, then copies the circles into place. A circle is stored once for each cell
// its padded box touches, so a lookup reads one contiguous slice and never a neighbouring cell.
void PathObstacleBuild (const PartitionRect & mapRect, const MathCircle circles[], unsigned count,
    PathObstacleGrid * grid) {
    ASSERT(grid);
    ASSERT(circles || !count);
    grid->width = GridSide(mapRect.x1 - mapRect.x0);
    grid->height = GridSide(mapRect.y1 - mapRect.y0);
    const unsigned cellCount = grid->width * grid->height;
    // Each circle's cells in order, then the circles of each cell in that order.
    struct Entry {
        uint32_t cell;
        uint32_t circle;
    };
    TArray<Entry> entries;
    for (unsigned i = 0; i < count; ++i) {
        const MathCircle & c = circles[i];
        // Placements of no size block nothing; nonsense ones block nothing either.
        if (!(c.radius > 0) || !std::isfinite(c.radius) || !std::isfinite(c.x) || !std::isfinite(c.y))
            continue;
        const float reach = c.radius + OBSTACLE_PADDING;
        // Clamping to the map keeps the offsets below from going negative, which matters because
        // they are cast to unsigned.
        const float xMin = MathMaxFloat(c.x - reach, mapRect.x0);
        const float xMax = MathMinFloat(c.x + reach, mapRect.x1);
        const float yMin = MathMaxFloat(c.y - reach, mapRect.y0);
        const float yMax = MathMinFloat(c.y + reach, mapRect.y1);
        if (!(xMax > xMin && yMax > yMin))
            continue;                       // outside the map, or a box of no area
        // The ranges are half-open. With x0 at 0, a circle at x 1000 with radius 50 reaches 850 to
        // 1150, giving col0 = 0 and col1 = 2, so columns 0 and 1.
        const unsigned col0 = (unsigned)floorf((xMin - mapRect.x0) / PATH_OBSTACLE_CELL);
        const unsigned col1 = (unsigned)ceilf((xMax - mapRect.x0) / PATH_OBSTACLE_CELL);
        const unsigned row0 = (unsigned)floorf((mapRect.y1 - yMax) / PATH_OBSTACLE_CELL);
        const unsigned row1 = (unsigned)ceilf((mapRect.y1 - yMin) / PATH_OBSTACLE_CELL);
        for (unsigned row = row0; row < row1 && row < grid->height; ++row) {
            for (unsigned col = col0; col < col1 && col < grid->width; ++col)
                entries.Add({ row * grid->width + col, i });
        }
    }
    grid->cells.SetCount(cellCount);
    memset(grid->cells.Ptr(), 0, grid->cells.Bytes());
    for (unsigned i = 0; i < entries.Count(); ++i)
        ++grid->cells[entries[i].cell].count;
    // Running sum of the counts: cells holding 2, 0 and 3 circles start at 0, 2 and 2.
    uint32_t first = 0;
    for (unsigned i = 0; i < cellCount; ++i) {
        grid->cells[i].first = first;
        first += grid->cells[i].count;
    }
    grid->circles.SetCount(entries.Count());
    // How many circles each cell has received so far. Entries are taken in order, so the circles
    // of a cell keep their input order.
    TArray<uint32_t> filled;
    filled.SetCount(cellCount);
    memset(filled.Ptr(), 0, filled.Bytes());
    for (unsigned i = 0; i < entries.Count(); ++i) {
        const uint32_t cell = entries[i].cell;
        grid->circles[grid->cells[cell].first + filled[cell]++] = circles[entries[i].circle];
    }
}

// The limits are checked before the first byte is added, so a false return leaves the output as it
// was. The layout is header, cells, circles, which PathObstacleRead expects.
bool PathObstacleWrite (const PathObstacleGrid & grid, CByteArray * out) {
    ASSERT(out);
    // The format names cells and circles in 16 bits and counts a cell's circles in 8.
    if (grid.width > OBSTACLE_INDEX_MAX || grid.height > OBSTACLE_INDEX_MAX || grid.circles.Count() > OBSTACLE_INDEX_MAX)
        return false;
    for (unsigned i = 0; i < grid.cells.Count(); ++i) {
        if (grid.cells[i].count > OBSTACLE_CELL_MAX)
            return false;
    }
    const uint16_t header[] = { (uint16_t)grid.width, (uint16_t)grid.height, (uint16_t)grid.circles.Count() };
    out->AddBytes(header, sizeof(header));
    for (unsigned i = 0; i < grid.cells.Count(); ++i) {
        const uint16_t first = (uint16_t)grid.cells[i].first;
        out->AddByte((uint8_t)grid.cells[i].count);
        out->AddBytes(&first, sizeof(first));
    }
    for (unsigned i = 0; i < grid.circles.Count(); ++i) {
        const MathCircle & c = grid.circles[i];
        const float values[] = { c.x, c.y, c.radius };
        out->AddBytes(values, sizeof(values));
    }
    return true;
}

// Accepts only data whose length matches its header exactly. A false return after that check
// leaves the grid partly filled, so the caller must not use it then.
bool PathObstacleRead (const uint8_t * data, unsigned bytes, PathObstacleGrid * grid) {
    ASSERT(grid);
    if (bytes < OBSTACLE_HEADER_BYTES)
        return false;
    uint16_t header[3];
    memcpy(header, data, sizeof(header));
    const uint32_t width = header[0], height = header[1], circleCount = header[2];
    // 64 bits are needed: 65535 x 65535 cells of 3 bytes would overflow 32 bits and could match a
    // small length by accident.
    const uint64_t cellCount = (uint64_t)width * height;
    if (OBSTACLE_HEADER_BYTES + cellCount * OBSTACLE_CELL_BYTES + (uint64_t)circleCount * OBSTACLE_CIRCLE_BYTES != bytes)
        return false;
    const uint8_t * at = data + OBSTACLE_HEADER_BYTES;
    grid->width = width;
    grid->height = height;
    grid->cells.SetCount((unsigned)cellCount);
    for (unsigned i = 0; i < cellCount; ++i, at += OBSTACLE_CELL_BYTES) {
        PathObstacleCell & cell = grid->cells[i];
        uint16_t first;
        // Cells are 3 bytes long, so this value can sit at an odd address and is copied rather
        // than read through a pointer.
        memcpy(&first, at + 1, sizeof(first));
        cell.count = at[0];
        cell.first = first;
        // The point and ray tests index the circles without a check of their own, so the slice has
        // to lie within the array here.
        if (cell.first + cell.count > circleCount)
            return false;
    }
    grid->circles.SetCount(circleCount);
    for (unsigned i = 0; i < circleCount; ++i, at += OBSTACLE_CIRCLE_BYTES) {
        MathCircle & c = grid->circles[i];
        // Relies on MathCircle beginning with x, y and radius as consecutive floats, the order in
        // which they are written.
        memcpy(&c, at, OBSTACLE_CIRCLE_BYTES);
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.radius))
            return false;
    }
    return true;
}

// Looks at the one cell that holds the point. Points on the map's edge or outside it, NaN
// coordinates, and points exactly on a circle's rim are reported as free.
bool PathObstacleTestPoint (const PathObstacleGrid & grid, const PartitionRect & mapRect, float x, float y) {
    if (!(x > mapRect.x0 && x < mapRect.x1 && y > mapRect.y0 && y < mapRect.y1))
        return false;
    const float col = floorf((x - mapRect.x0) / PATH_OBSTACLE_CELL);
    const float row = floorf((mapRect.y1 - y) / PATH_OBSTACLE_CELL);
    // Compared as floats before the casts, so the index stays in the grid even when its size does
    // not fit the map rectangle.
    if (!(col >= 0 && col < (float)grid.width && row >= 0 && row < (float)grid.height))
        return false;
    const PathObstacleCell & cell = grid.cells[(unsigned)row * grid.width + (unsigned)col];
    for (uint32_t i = 0; i < cell.count; ++i) {
        const MathCircle & c = grid.circles[cell.first + i];
        const float dx = x - c.x, dy = y - c.y;
        if (c.radius * c.radius > dx * dx + dy * dy)
            return true;
    }
    return false;
}

// Returns how far the moving circle gets, as a multiple of direction: 0 when it already overlaps a
// circle it moves towards, INFINITY when nothing is hit. Without a hit, center stays infinite and
// circleRadius 0.
float PathObstacleTestRay (const PathObstacleGrid & grid, const PartitionRect & mapRect, const MathVec2 & origin,
    const MathVec2 & direction, float radius, const PartitionRect & bounds, MathVec2 * center, float * circleRadius) {
    ASSERT(center);
    ASSERT(circleRadius);
    center->x = center->y = INFINITY;
    *circleRadius = 0;
    const float lengthSq = direction.x * direction.x + direction.y * direction.y;
    if (lengthSq == 0 || !grid.width || !grid.height)
        return INFINITY;
    CGridWalk walk;
    walk.Init(GridRect(grid, mapRect), grid.width, grid.height);
    MathVec2 unit;
    // Only the walk uses the unit vector; the circle test keeps the raw direction, so t is in
    // multiples of its length.
    MathVec2NormalizeTo(&unit, direction);
    if (!walk.BeginClipped(origin, unit, bounds))
        return INFINITY;
    do {
        const PathObstacleCell & cell = grid.cells[walk.GetRow() * grid.width + walk.GetCol()];
        float nearest = INFINITY;
        for (uint32_t i = 0; i < cell.count; ++i) {
            const MathCircle & c = grid.circles[cell.first + i];
            const MathVec2 d = { origin.x - c.x, origin.y - c.y };
            // Solves |d + t * direction| = reach. From (0,0) along (10,0) with radius 10, towards
            // a circle of radius 20 at (100,0): m = -1000, reach = 30, disc = 90000, t = (1000 -
            // 300) / 100 = 7, a stop at x 70.
            const float m = d.x * direction.x + d.y * direction.y;
            if (m >= 0)
                continue;                   // moving away from it
            const float reach = radius + c.radius;
            const float distSq = d.x * d.x + d.y * d.y;
            if (reach * reach > distSq) {
                *center = { c.x, c.y };
                *circleRadius = c.radius;
                return 0;
            }
            const float disc = m * m - lengthSq * (distSq - reach * reach);
            // No real root, or a double one: the course misses the circle or just grazes it.
            if (disc <= 0)
                continue;
            const float t = (-m - sqrtf(disc)) / lengthSq;
            if (t < 0 || !(t < nearest))
                continue;
            nearest = t;
            *center = { c.x, c.y };
            *circleRadius = c.radius;
        }
        // The first cell on the course with a hit ends the walk; nearest is compared within that
        // cell only.
        if (nearest < INFINITY)
            return nearest;
    } while (walk.Next());
    return INFINITY;
}
