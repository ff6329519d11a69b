// Zone polygons: the zone set that keeps every zone of a layer with its vertices, its
// BSP (for inside tests at a distance from the border) and its coverage grid (2 bits
// per 192-unit cell: outside, border or inside), and the partition that finds the
// zones near a cell.
#include <cmath>
#include <cstring>
#include "engine/map/zones/znlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/random.h"

namespace {

using IZones::Zone;
using IZones::ZoneBspNode;

// A cut closer than this fraction to either end of a segment is not made. Neighbouring edges share
// a vertex, so rounding can put a crossing a hair away from 0 or 1, and cutting there would fill
// the tree with pieces of almost no length.
const float SPLIT_MIN = 0.0001f;
const float SPLIT_MAX = 0.9999f;

// Two-bit values as they lie in the grid; ComputeGrid never writes a 2. ZoneOverlap hands out the
// same codes and Scatter tests for the inside one as a plain 3, so they must change together.
const unsigned CODE_OUTSIDE = 0;
const unsigned CODE_BORDER  = 1;
const unsigned CODE_INSIDE  = 3;

struct Segment {
    MathVec2 s, d;
};

// Cross product: positive when p lies to the right of the directed edge (y up), zero on its line.
// Front counts as inside, so an outline has to run clockwise. The value is the distance to the
// line times the edge's length, so only its sign can be used without dividing by that length.
float Side (const ZoneBspNode & node, const MathVec2 & p) {
    return (p.x - node.x) * node.dy - (p.y - node.y) * node.dx;
}

int32_t NewNode (CZoneSet * set, const Segment & seg) {
    // Both children start at -1. A missing front child stands for inside and a missing back child
    // for outside, so there are no leaf nodes.
    const int32_t index = (int32_t)set->nodes.Add({ seg.s.x, seg.s.y, seg.d.x, seg.d.y, -1, -1 });
    return index;
}

// Continues a piece at a node's child, or makes it that child.
void Descend (CZoneSet * set, int32_t nodeIndex, bool front, const Segment & piece, TArray<std::pair<int32_t, Segment>> * stack) {
    const int32_t child = front ? set->nodes[nodeIndex].front : set->nodes[nodeIndex].back;
    if (child >= 0) {
        stack->Add({ child, piece });
        return;
    }
    // NewNode can move the node array as it grows, so the parent is indexed again afterwards
    // rather than kept as a reference.
    const int32_t made = NewNode(set, piece);
    if (front)
        set->nodes[nodeIndex].front = made;
    else
        set->nodes[nodeIndex].back = made;
}

void Insert (CZoneSet * set, int32_t root, const Segment & segment) {
    TArray<std::pair<int32_t, Segment>> stack(12);
    stack.Add({ root, segment });
    while (stack.Count()) {
        const std::pair<int32_t, Segment> top = stack.Last();
        stack.Pop();
        // A copy, because Descend may add nodes and move the array while this node is still needed
        // for the second piece.
        const ZoneBspNode node = set->nodes[top.first];
        const Segment & seg = top.second;
        const float valueS = Side(node, seg.s);
        const float denom = seg.d.x * node.dy - seg.d.y * node.dx;
        if (denom != 0) {
            // Side changes linearly along the segment, from valueS by denom in all, so it reaches
            // zero at -valueS / denom. With a node at the origin pointing up, a segment from (-1,
            // 0) with d = (4, 0) gives valueS -1, denom 4 and e 0.25: the first quarter goes back,
            // the rest front.
            const float e = -valueS / denom;
            if (e > SPLIT_MIN && e < SPLIT_MAX) {
                const Segment first = { seg.s, { seg.d.x * e, seg.d.y * e } };
                const MathVec2 mid = { seg.s.x + first.d.x, seg.s.y + first.d.y };
                const Segment rest = { mid, { seg.s.x + seg.d.x - mid.x, seg.s.y + seg.d.y - mid.y } };
                const bool firstFront = !(valueS < 0);
                Descend(set, top.first, firstFront, first, &stack);
                Descend(set, top.first, !firstFront, rest, &stack);
                continue;
            }
        }
        // Parallel segments and those cut too near an end, or not at all, go down whole on the
        // side of their midpoint; an end point could lie on the line itself and decide nothing. A
        // segment lying along the line gives 0 and goes back.
        const MathVec2 mid = { seg.s.x + seg.d.x / 2, seg.s.y + seg.d.y / 2 };
        Descend(set, top.first, Side(node, mid) > 0, seg, &stack);
    }
}

void BuildBsp (CZoneSet * set, Zone * zone) {
    const unsigned n = zone->vertexCount;
    ASSERT(n > 2);
    // This pointer stays good through the whole build, since only the node array grows here and
    // not the vertices.
    const MathVec2 * v = set->vertices.At(zone->firstVertex);
    TArray<Segment> edges(n);
    for (unsigned i = 0; i + 1 < n; ++i)
        edges.Add({ v[i], { v[i + 1].x - v[i].x, v[i + 1].y - v[i].y } });
    // A fixed seed: the same polygon always gives the same tree.
    CRandom random(0);
    // The closing edge is not in the array yet, so it is neither moved nor able to become the
    // root. Any change to the draws or to this order gives a different tree with different cuts.
    for (unsigned i = 0; i + 1 < n; ++i) {
        const unsigned j = random.Get() % (n - 1);
        const Segment t = edges[i];
        edges[i] = edges[j];
        edges[j] = t;
    }
    edges.Add({ v[n - 1], { v[0].x - v[n - 1].x, v[0].y - v[n - 1].y } });
    zone->bspRoot = NewNode(set, edges[0]);
    for (unsigned i = 1; i < edges.Count(); ++i)
        Insert(set, zone->bspRoot, edges[i]);
}

// How much of a segment lies inside the zone.
void ClassifySegment (const CZoneSet * set, const Zone * zone, const Segment & segment, bool * partInside,
    bool * allInside) {
    *partInside = false;
    *allInside = true;
    // Both flags are settled only at missing children: a piece that ends in front sets partInside,
    // one that ends at the back clears allInside. A segment crossing the outline thus comes out as
    // part but not all.
    TArray<std::pair<int32_t, Segment>> stack(12);
    stack.Add({ zone->bspRoot, segment });
    while (stack.Count()) {
        const std::pair<int32_t, Segment> top = stack.Last();
        stack.Pop();
        const ZoneBspNode & node = set->nodes[top.first];
        const Segment & seg = top.second;
        const MathVec2 end = { seg.s.x + seg.d.x, seg.s.y + seg.d.y };
        const float a = Side(node, seg.s), b = Side(node, end);
        auto go = [&] (bool front, const Segment & piece) {
            const int32_t child = front ? node.front : node.back;
            if (child >= 0)
                stack.Add({ child, piece });
            else if (front)
                *partInside = true;
            else
                *allInside = false;
        };
        // The ends lie strictly on opposite sides, so a - b cannot be zero. With a = -1 and b = 3
        // the cut is at t = 0.25, and each piece follows the sign of its own outer end.
        if ((a < 0 && b > 0) || (a > 0 && b < 0)) {
            const float t = a / (a - b);
            const Segment first = { seg.s, { seg.d.x * t, seg.d.y * t } };
            const MathVec2 mid = { seg.s.x + first.d.x, seg.s.y + first.d.y };
            const Segment rest = { mid, { end.x - mid.x, end.y - mid.y } };
            go(a > 0, first);
            go(b > 0, rest);
        }
        else
            go(!(a <= 0), seg);
    }
}

void ComputeGrid (CZoneSet * set, Zone * zone) {
    ZoneGridRect(set->vertices.At(zone->firstVertex), zone->vertexCount, zone->grid);
    const int32_t x0 = zone->grid[0], y0 = zone->grid[1], x1 = zone->grid[2], y1 = zone->grid[3];
    // ZoneGridRect makes the width a multiple of four, so each row fills whole bytes and starts on
    // a byte of its own.
    const unsigned rowBytes = (unsigned)(x1 - x0) / 4;
    zone->gridOffset = set->gridBytes.Count();
    uint8_t * bytes = set->gridBytes.AddCount(rowBytes * (unsigned)(y1 - y0));
    // The codes are ORed in below, so the bytes must start at zero.
    memset(bytes, 0, rowBytes * (unsigned)(y1 - y0));
    for (int32_t cy = y0; cy < y1; ++cy) {
        for (int32_t cx = x0; cx < x1; ++cx) {
            const float X = (float)cx * ZONE_GRID_CELL, Y = (float)cy * ZONE_GRID_CELL;
            const float S = ZONE_GRID_CELL;
            const Segment edges[4] = {
                { { X, Y }, { S, 0 } },             // bottom
                { { X, Y + S }, { S, 0 } },         // top
                { { X, Y + S }, { 0, -S } },        // left
                { { X + S, Y + S }, { 0, -S } },    // right
            };
            unsigned code = CODE_OUTSIDE;
            bool border = false, all = true;
            // The cell is judged by its four edges: one edge that is partly in and partly out is
            // enough to make it a border cell, and the other edges need no test.
            for (const Segment & edge : edges) {
                bool part, whole;
                ClassifySegment(set, zone, edge, &part, &whole);
                if (part && !whole) {
                    border = true;
                    break;
                }
                all = all && whole;
            }
            if (border)
                code = CODE_BORDER;
            else if (all)
                code = CODE_INSIDE;
            else if (ZoneContainsPoint(set, zone, { X, Y }))
                code = CODE_BORDER;
            const unsigned at = (unsigned)(cy - y0) * rowBytes + (unsigned)(cx - x0) / 4;
            // The leftmost cell of four takes the top two bits. Column 5 goes to byte 1 with shift
            // 4. ZoneGridCode repeats this arithmetic, so the two have to stay in step.
            const unsigned shift = 6 - 2 * ((unsigned)(cx - x0) & 3);
            set->gridBytes[zone->gridOffset + at] |= (uint8_t)(code << shift);
        }
    }
}

} // namespace

void ZoneGridRect (const MathVec2 vertices[], unsigned vertexCount, int32_t grid[4]) {
    ASSERT(vertices && vertexCount);
    MathVec2 lo = vertices[0], hi = vertices[0];
    for (unsigned i = 1; i < vertexCount; ++i) {
        lo.x = fminf(lo.x, vertices[i].x);
        lo.y = fminf(lo.y, vertices[i].y);
        hi.x = fmaxf(hi.x, vertices[i].x);
        hi.y = fmaxf(hi.y, vertices[i].y);
    }
    grid[0] = (int32_t)floorf(lo.x / ZONE_GRID_CELL);
    grid[1] = (int32_t)floorf(lo.y / ZONE_GRID_CELL);
    const int32_t x1 = (int32_t)ceilf(hi.x / ZONE_GRID_CELL);
    // The first two bounds are inclusive, the last two exclusive, and only the width is padded to
    // a multiple of four. For x from -100 to 700 the cells run from -1 to 4, a width of 5 that
    // becomes 8, so grid[2] is 7.
    grid[2] = grid[0] + (x1 - grid[0] + 3) / 4 * 4;
    grid[3] = (int32_t)ceilf(hi.y / ZONE_GRID_CELL);
}

// Pass ~0u as gridOffset to have the grid computed; the grid argument is then not read. Otherwise
// the offset must point at codes in gridBytes laid out as ComputeGrid does, and grid is their
// rectangle. A null def is allowed. The zone is not in the partition until ZoneLink is called.
Zone * ZoneCreate (CZoneSet * set, IZones::ZoneDef * def, unsigned vertexCount, const MathVec2 vertices[],
    uint32_t seed, float waterLevel, uint32_t gridOffset, const int32_t grid[4]) {
    ASSERT(set);
    ASSERT(vertexCount > 2);
    Zone * zone = new Zone;
    zone->def = def;
    // ZonesPopulateCell never uses -1 as a stamp, so a new zone cannot pass for one already
    // visited.
    zone->queryStamp = -1;
    zone->seed = seed;
    zone->waterLevel = waterLevel;
    zone->vertexCount = vertexCount;
    zone->firstVertex = set->vertices.AddRange(vertices, vertexCount);
    // The tree comes before the grid, as ComputeGrid classifies its cell edges by walking it.
    BuildBsp(set, zone);
    if (gridOffset == ~0u)
        ComputeGrid(set, zone);
    else {
        zone->gridOffset = gridOffset;
        memcpy(zone->grid, grid, sizeof(zone->grid));
    }
    if (def)
        ZoneDefAddRef(def);
    set->zones.Add(zone);
    return zone;
}

// Files the zone under the bounding box of its vertices. The partition keeps the zone's address
// and ZonesPopulateCell reads it back from the tags, so the zone must be removed from there before
// it is deleted.
void ZoneLink (CZoneSet * set, Zone * zone) {
    ASSERT(set && zone);
    ASSERT(zone->vertexCount);
    const MathVec2 * v = set->vertices.At(zone->firstVertex);
    PartitionRect r = { v[0].x, v[0].y, v[0].x, v[0].y };
    for (unsigned i = 1; i < zone->vertexCount; ++i) {
        r.x0 = fminf(r.x0, v[i].x);
        r.y0 = fminf(r.y0, v[i].y);
        r.x1 = fmaxf(r.x1, v[i].x);
        r.y1 = fmaxf(r.y1, v[i].y);
    }
    set->partition.Update(zone, r);
}

void ZoneSetClear (CZoneSet * set, CZoneDefs * defs) {
    ASSERT(set && defs);
    ZoneDefPurge(defs);
    for (unsigned i = 0; i < set->zones.Count(); ++i) {
        Zone * zone = set->zones[i];
        if (zone->def)
            ZoneDefRelease(defs, zone->def);
        if (set->partition.IsCreated())
            set->partition.Remove(zone);
        delete zone;
    }
    set->zones.SetCount(0);
}

// Cuts the arrays down to what they hold. This can move them, so no pointer into nodes, vertices
// or grid bytes may be kept across the call.
void ZoneSetTrim (CZoneSet * set) {
    ASSERT(set);
    set->nodes.SetAllocCount(set->nodes.Count(), set->nodes.Count());
    set->gridBytes.SetAllocCount(set->gridBytes.Count(), set->gridBytes.Count());
    set->vertices.SetAllocCount(set->vertices.Count(), set->vertices.Count());
}

// The cell must lie within the zone's grid rectangle: a smaller coordinate would wrap to a huge
// unsigned index. ZoneOverlap clips before it calls.
unsigned ZoneGridCode (const CZoneSet * set, const Zone * zone, int32_t cx, int32_t cy) {
    const unsigned rowBytes = (unsigned)(zone->grid[2] - zone->grid[0]) / 4;
    const unsigned at = (unsigned)(cy - zone->grid[1]) * rowBytes + (unsigned)(cx - zone->grid[0]) / 4;
    const unsigned shift = 6 - 2 * ((unsigned)(cx - zone->grid[0]) & 3);
    return set->gridBytes[zone->gridOffset + at] >> shift & 3;
}

unsigned ZoneOverlap (const CZoneSet * set, const Zone * zone, unsigned level, int32_t x, int32_t y) {
    ASSERT(set && zone && level < ZONE_LEVEL_COUNT);
    int32_t x0, y0, side;
    if (level) {
        // A cell of level 1 is one grid cell, and each further level doubles the side: level 3
        // with x = -2 covers grid cells -8 to -5. A level 0 cell is half a grid cell wide and
        // takes the code of the one it lies in.
        side = 1 << (level - 1);
        x0 = x * side;
        y0 = y * side;
    }
    else {
        // Floor, not truncation: a cell left of or below the origin lies in the grid
        // cell left of or below it.
        side = 1;
        x0 = x >> 1;
        y0 = y >> 1;
    }
    const int32_t cx0 = x0 > zone->grid[0] ? x0 : zone->grid[0], cy0 = y0 > zone->grid[1] ? y0 : zone->grid[1];
    const int32_t cx1 = x0 + side < zone->grid[2] ? x0 + side : zone->grid[2];
    const int32_t cy1 = y0 + side < zone->grid[3] ? y0 + side : zone->grid[3];
    if (cx0 >= cx1 || cy0 >= cy1)
        return CODE_OUTSIDE;
    bool inside = false;
    for (int32_t cy = cy0; cy < cy1; ++cy) {
        for (int32_t cx = cx0; cx < cx1; ++cx) {
            const unsigned code = ZoneGridCode(set, zone, cx, cy);
            if (code == CODE_BORDER)
                return CODE_BORDER;
            inside = inside || code == CODE_INSIDE;
        }
    }
    if (!inside)
        return CODE_OUTSIDE;
    // What sticks out past the grid is outside the zone, so a cell that was clipped can be border
    // at best, even if the codes read were inside.
    const bool clipped = cx0 != x0 || cy0 != y0 || cx1 != x0 + side || cy1 != y0 + side;
    return clipped ? CODE_BORDER : CODE_INSIDE;
}

bool ZoneContainsPoint (const CZoneSet * set, const Zone * zone, const MathVec2 & p) {
    ASSERT(set && zone);
    int32_t index = zone->bspRoot;
    for (;;) {
        const ZoneBspNode & node = set->nodes[index];
        // A point exactly on a line counts as behind it, here and in the margin test below.
        if (Side(node, p) <= 0) {
            if (node.back < 0)
                return false;
            index = node.back;
        }
        else {
            if (node.front < 0)
                return true;
            index = node.front;
        }
    }
}

// True only if every branch the point could belong to, given the margin, ends inside. With a
// margin of 0 no line is ever too near, and the answer is that of ZoneContainsPoint.
bool ZoneContainsPointWithMargin (const CZoneSet * set, const Zone * zone, const MathVec2 & p, float margin) {
    ASSERT(set && zone);
    int32_t stackBuffer[64];
    TArray<int32_t> overflow(64);
    unsigned depth = 0;
    auto push = [&] (int32_t index) {
        // The first 64 entries live on the stack and deeper ones in the array. The array never
        // shrinks on a pop, so a slot left from an earlier, deeper moment is written over before a
        // new one is added.
        if (depth < ARRSIZE(stackBuffer))
            stackBuffer[depth] = index;
        else if (overflow.Count() > depth - ARRSIZE(stackBuffer))
            overflow[depth - ARRSIZE(stackBuffer)] = index;
        else
            overflow.Add(index);
        ++depth;
    };
    auto pop = [&] () {
        --depth;
        return depth < ARRSIZE(stackBuffer) ? stackBuffer[depth] : overflow[depth - ARRSIZE(stackBuffer)];
    };
    const float m2 = margin * margin;
    push(zone->bspRoot);
    while (depth) {
        int32_t index = pop();
        while (index >= 0) {
            const ZoneBspNode & node = set->nodes[index];
            const float value = Side(node, p);
            const float length2 = node.dx * node.dx + node.dy * node.dy;
            // Distance below margin, squared on both sides to spare the root and the division. An
            // edge (0, 10) with p 3 to its right gives value 30: 900 < 16 * 100 holds for a margin
            // of 4. The distance is to the endless line, not just to the piece of edge.
            if (value * value < m2 * length2) {
                // Too near this line to tell: both sides must agree.
                if (node.front < 0 || node.back < 0)
                    return false;
                push(node.front);
                push(node.back);
                break;
            }
            if (value <= 0) {
                if (node.back < 0)
                    return false;
                index = node.back;
            }
            else
                index = node.front;
        }
    }
    return true;
}
