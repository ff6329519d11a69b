// The line query: the polyline that the drawn surface traces under a segment, triangle
// edge by triangle edge through the chunks of the view.
#include <cmath>
#include "engine/map/terrain/trnlocal.h"
#include "engine/services/gridwalk.h"
#include "base/rtl/err.h"

namespace ITerrain {

namespace {

// Applied to each axis separately when TerrainQueryLine thins out its points.
const float    DUPLICATE_DISTANCE = 0.1f;
const float    STEP_PUSH = 1;                   // past a crossed edge into the next triangle
// A squared length: the walk stops with less than about 3.2 units to go.
const float    STEP_REMAINING_MIN_SQ = 10;
const unsigned STEPS_MAX = 1000;
// Serves as the sine of an angle when deciding that two lines are parallel, and as a distance in
// world units when deciding that they coincide.
const float    COLLINEAR = 0.0001f;

// WalkChunk appends here and TerrainQueryLine filters the result into the caller's array. It is
// shared, so one line query must finish before the next starts.
TArray<MathVec3> s_linePoints;

float Cross2 (float ax, float ay, float bx, float by) {
    return ax * by - ay * bx;
}

struct Locus {
    unsigned box, node;
    MathVec3 v[3];                              // world vertices
};

// How far inside triangle v the point lies (negative outside), whatever its turn.
float InsideScore (const MathVec3 v[3], float x, float y) {
    // The sign of the triangle's area makes the score positive inside for either turn.
    const float turn = Cross2(v[1].x - v[0].x, v[1].y - v[0].y, v[2].x - v[0].x, v[2].y - v[0].y) < 0 ? -1.0f : 1.0f;
    float score = INFINITY;
    for (unsigned k = 0; k < 3; ++k) {
        const MathVec3 & a = v[k], & b = v[(k + 1) % 3];
        // Each term is the distance to an edge times that edge's length, so scores are comparable
        // between triangles of the same size, such as the two halves that Locate weighs up.
        score = MathMinFloat(turn * Cross2(b.x - a.x, b.y - a.y, x - a.x, y - a.y), score);
    }
    return score;
}

// The leaf box and unsplit node holding a point of the chunk (edges count for both
// sides: where rounding puts the point outside them all, the nearest wins).
Locus Locate (const CTerrain * terrain, uint32_t cx, uint32_t cy, const CChunkBox & state, float x, float y) {
    const TerrainTables & t = g_terrainTables;
    const TerrainRect & rect = terrain->mapRect;
    // Position in tiles from the chunk's top left corner, clamped so that a point which rounding
    // puts just outside the chunk still finds a box.
    const float lx = MathMinFloat(MathMaxFloat(x - (rect.x0 + CHUNK_DIST * cx), 0.0f), CHUNK_DIST) / XY_DIST;
    const float ly = MathMinFloat(MathMaxFloat((rect.y1 - CHUNK_DIST * cy) - y, 0.0f), CHUNK_DIST) / XY_DIST;
    Locus locus;
    locus.box = 0;
    while (state.BoxIsSplit(locus.box)) {
        unsigned found = 4 * locus.box + 1;
        for (unsigned k = 4; k; --k) {
            const unsigned child = 4 * locus.box + k;
            // The limits are inclusive, so a point on a shared edge matches several children; the
            // search runs downwards from 4 and takes the highest. Should none match, the first
            // child stands in, and the descent goes on.
            if (lx >= t.boxX[child] && lx <= t.boxX[child] + t.boxSize[child] && ly >= t.boxY[child]
                && ly <= t.boxY[child] + t.boxSize[child]) {
                found = child;
                break;
            }
        }
        locus.box = found;
    }
    const unsigned size = t.boxSize[locus.box];
    // The two root triangles of the box. Every later round replaces them with the two halves of
    // the chosen node.
    unsigned candidates[2] = { 1, 0 };
    for (;;) {
        MathVec3 v[2][3];
        NodeWorldVertices(terrain, cx, cy, locus.box, candidates[0], v[0]);
        NodeWorldVertices(terrain, cx, cy, locus.box, candidates[1], v[1]);
        // A tie, as on the shared edge, goes to the first candidate, so the same point leads to
        // the same triangle each time.
        const unsigned pick = InsideScore(v[0], x, y) >= InsideScore(v[1], x, y) ? 0 : 1;
        locus.node = candidates[pick];
        for (unsigned k = 0; k < 3; ++k)
            locus.v[k] = v[pick][k];
        if (!TriNodeCanSplit(size, locus.node) || !state.TriIsSplit(locus.box, locus.node))
            return locus;
        candidates[0] = 2 * locus.node + 3;
        candidates[1] = 2 * locus.node + 2;
    }
}

struct Crossing {
    float s;                                    // along the remaining segment
    float z;
};

// Where c + s r crosses the edge a -> b for s in [0, 1]: up to two (a collinear edge
// gives the ends of the overlap).
unsigned CrossEdge (const MathVec2 & c, const MathVec2 & r, const MathVec3 & a, const MathVec3 & b, Crossing out[2]) {
    const float ex = b.x - a.x, ey = b.y - a.y;
    const float ax = a.x - c.x, ay = a.y - c.y;
    // Solves c + s r = a + t (b - a) with cross products; the denominator approaches zero as the
    // two become parallel.
    const float denom = Cross2(r.x, r.y, ex, ey);
    const float rLength2 = r.x * r.x + r.y * r.y;
    // Compared with the product of both lengths, so the test depends on the angle and not on how
    // long the edge or the segment is.
    if (denom == 0 || fabsf(denom) < COLLINEAR * sqrtf(rLength2 * (ex * ex + ey * ey))) {
        const float rLength = sqrtf(rLength2);
        // Parallel lines that are apart do not meet. A remaining segment of zero length also
        // leaves here, before the divisions by its length.
        if (!(rLength > 0) || fabsf(Cross2(ax, ay, r.x, r.y)) / rLength > COLLINEAR)
            return 0;
        // The edge's ends projected onto the segment. For r = (10, 0) and an edge from x = 4 to x
        // = 14 relative to c, sa = 0.4 and sb = 1.4, and the overlap is 0.4 to 1.
        const float sa = (ax * r.x + ay * r.y) / rLength2;
        const float sb = ((b.x - c.x) * r.x + (b.y - c.y) * r.y) / rLength2;
        const float lo = MathMaxFloat(MathMinFloat(sa, sb), 0.0f), hi = MathMinFloat(MathMaxFloat(sa, sb), 1.0f);
        if (!(lo <= hi))
            return 0;
        const float span = sb - sa;
        const auto zAt = [&] (float s) {
            // An edge with no extent along the segment has a span of zero and takes the height of
            // its first end.
            const float t = span != 0 ? (s - sa) / span : 0;
            return a.z + t * (b.z - a.z);
        };
        out[0] = { lo, zAt(lo) };
        out[1] = { hi, zAt(hi) };
        return 2;
    }
    // With c = (0, 0), r = (10, 0) and an edge from (5, -5) to (5, 5), denom is 100 and both s and
    // t are 50 / 100 = 0.5.
    const float s = Cross2(ax, ay, ex, ey) / denom, t = Cross2(ax, ay, r.x, r.y) / denom;
    if (!(s >= 0 && s <= 1 && t >= 0 && t <= 1))
        return 0;
    out[0] = { s, a.z + t * (b.z - a.z) };
    return 1;
}

float PlaneHeight (const MathVec3 v[3], float x, float y) {
    MathPlane plane;
    MathPlaneFromTriangle(&plane, v[0], v[1], v[2]);
    // Solves the plane's equation for z. A triangle that is vertical or has no area gives nz = 0
    // and cannot be solved, so its first height is used.
    return plane.nz != 0 ? -(plane.nx * x + plane.ny * y + plane.d) / plane.nz : v[0].z;
}

// Follows the segment from triangle to triangle until it ends or leaves the chunk, appending the
// points where it crosses edges. point is where the segment enters the chunk, and remaining runs
// from there to the end of the whole segment, possibly far beyond the chunk.
void WalkChunk (const CTerrain * terrain, uint32_t cx, uint32_t cy, const CChunkBox & state, MathVec2 point,
    MathVec2 remaining) {
    const TerrainRect & rect = terrain->mapRect;
    const float x0 = rect.x0 + CHUNK_DIST * cx, y1 = rect.y1 - CHUNK_DIST * cy;
    Locus locus = Locate(terrain, cx, cy, state, point.x, point.y);
    // A straight segment crosses each triangle once: the bound only stops a walk that
    // rounding would keep in place.
    for (unsigned step = 0; step < STEPS_MAX; ++step) {
        if (remaining.x * remaining.x + remaining.y * remaining.y < STEP_REMAINING_MIN_SQ)
            return;
        // Infinite starting values let the first crossing replace both; the three edges then
        // narrow down the earliest and the latest.
        Crossing entry = { INFINITY, 0 }, exit = { -INFINITY, 0 };
        for (unsigned k = 0; k < 3; ++k) {
            Crossing crossings[2];
            const unsigned count = CrossEdge(point, remaining, locus.v[k], locus.v[(k + 1) % 3], crossings);
            for (unsigned i = 0; i < count; ++i) {
                if (crossings[i].s < entry.s)
                    entry = crossings[i];
                if (crossings[i].s > exit.s)
                    exit = crossings[i];
            }
        }
        // No edge is crossed, so the segment ends inside this triangle and its end is the last
        // point, at the height of the triangle's plane.
        if (!(entry.s < INFINITY)) {
            const MathVec2 end = { point.x + remaining.x, point.y + remaining.y };
            s_linePoints.Add({ end.x, end.y, PlaneHeight(locus.v, end.x, end.y) });
            return;
        }
        // After a push the point lies inside its triangle, so normally a single crossing is found.
        // It is entry and exit at once, and one point is added.
        s_linePoints.Add({ point.x + entry.s * remaining.x, point.y + entry.s * remaining.y, entry.z });
        // Where the walk starts on this triangle's edge (a chunk's entry point) the
        // entry is that point, and the exit is a vertex of the line as well: it would
        // otherwise be lost, the line cutting across the triangle's neighbour.
        if (exit.s > entry.s)
            s_linePoints.Add({ point.x + exit.s * remaining.x, point.y + exit.s * remaining.y, exit.z });
        // Moves to the exit and shortens the rest to match: 100 units with an exit at 0.25 leave
        // 75.
        point = { point.x + exit.s * remaining.x, point.y + exit.s * remaining.y };
        remaining = { remaining.x * (1 - exit.s), remaining.y * (1 - exit.s) };
        const float length = sqrtf(remaining.x * remaining.x + remaining.y * remaining.y);
        if (length > 0) {
            // One unit as a share of what is left, 1 / 75 in that case, or all of it if less than
            // a unit remains, so the push cannot overshoot the end. Without it Locate could pick
            // the triangle just left.
            const float push = MathMinFloat(STEP_PUSH, length) / length;
            point = { point.x + remaining.x * push, point.y + remaining.y * push };
            remaining = { remaining.x * (1 - push), remaining.y * (1 - push) };
        }
        // Outside this chunk the caller's grid walk takes over, entering the next chunk at its own
        // point.
        if (!(point.x >= x0 && point.x <= x0 + CHUNK_DIST && point.y >= y1 - CHUNK_DIST && point.y <= y1))
            return;
        const Locus next = Locate(terrain, cx, cy, state, point.x, point.y);
        // Landing in the same triangle again would find the same crossing again, so the walk
        // through this chunk ends.
        if ((next.box == locus.box && next.node == locus.node) || exit.s < 0) {
            point = { point.x + remaining.x, point.y + remaining.y };
            remaining = {};
            return;
        }
        locus = next;
    }
}

} // namespace

void TerrainLineReleaseScratch () {
    s_linePoints.Clear();
}

} // namespace ITerrain

using namespace ITerrain;

// Returns whether the segment met the map. Points are appended to out, which is not emptied first,
// so entries already there count in the two-point test at the end.
bool TerrainQueryLine (CTerrain * terrain, const MathVec3 & start, const MathVec3 & end, TArray<MathVec3> * out) {
    TerrainCheck(terrain);
    ASSERT(out && "lineVertices");
    const TerrainRect & rect = terrain->mapRect;
    bool ran = false;
    // The heights of start and end are not checked because they are not used.
    if (std::isfinite(start.x) && std::isfinite(start.y) && std::isfinite(end.x) && std::isfinite(end.y)) {
        CGridWalk walk;
        walk.Init({ rect.x0, rect.y0, rect.x1, rect.y1 }, terrain->gridDims.x, terrain->gridDims.y);
        ran = walk.Begin({ start.x, start.y }, { end.x, end.y });
        if (ran) {
            s_linePoints.SetCount(0);
            const MathVec2 first = walk.GetPoint();
            float z = 0;
            // The line opens where the segment first meets the map, at the altitude of the surface
            // there.
            TerrainQueryAltitudeLod(terrain, { first.x, first.y, 0 }, &z);
            s_linePoints.Add({ first.x, first.y, z });
            do {
                const uint32_t cx = walk.GetCol(), cy = walk.GetRow();
                // Here continue jumps to walk.Next(), so a chunk that is absent or has no
                // triangulation is passed over, and the line runs straight from the last point
                // before it to the next one after.
                if (!ChunkMgrGet(&terrain->m_mgr, cx, cy))
                    continue;
                const CChunkBox * state = ChunkReadyTriangulation(terrain, cx, cy);
                if (!state)
                    continue;
                const MathVec2 point = walk.GetPoint();
                // Measured afresh from this chunk's entry point, since the previous chunk's walk
                // does not report where it stopped.
                WalkChunk(terrain, cx, cy, *state, point, { end.x - point.x, end.y - point.y });
            } while (walk.Next());
            const unsigned count = s_linePoints.Count();
            for (unsigned k = 0; k < count; ++k) {
                const MathVec3 & p = s_linePoints[k];
                // The last point has no successor to compare with and is kept; a line of one or
                // two points is copied unfiltered.
                if (count <= 2 || k + 1 == count) {
                    out->Add(p);
                    continue;
                }
                const MathVec3 & q = s_linePoints[k + 1];
                // A point goes if the next one is within 0.1 on all three axes, so the later of a
                // close pair survives. This removes the doubles that arise where one triangle's or
                // chunk's exit is the next one's entry.
                if (fabsf(p.x - q.x) > DUPLICATE_DISTANCE || fabsf(p.y - q.y) > DUPLICATE_DISTANCE
                    || fabsf(p.z - q.z) > DUPLICATE_DISTANCE)
                    out->Add(p);
            }
        }
    }
    // Guarantees the caller at least two points: with fewer, the line becomes a straight one at
    // height 0 between the given ends. This can happen even when the result is true, for instance
    // if the chunks crossed had no triangulation.
    if (out->Count() < 2) {
        out->SetCount(0);
        out->Add({ start.x, start.y, 0 });
        out->Add({ end.x, end.y, 0 });
    }
    return ran;
}
