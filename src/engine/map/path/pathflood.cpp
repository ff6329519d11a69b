// The walls of the path planes: the ground's by a flood over the terrain's triangles,
// the props' and the collision layer's from their polylines.
#include "engine/map/path/pathbuild.h"
#include <cmath>
#include <deque>
#include <unordered_map>
#include <vector>
#include "engine/gr/grtrans.h"
#include "engine/map/collision/collision.h"
#include "engine/map/maplocal.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/terrain.h"
#include "engine/services/gridwalk.h"
#include "base/rtl/err.h"
#include "base/rtl/random.h"

namespace IPath {
namespace {

//===========================================================================
// The flood grid
//===========================================================================
const uint32_t CLASS_BLOCKED  = 0x01;
const uint32_t CLASS_STEEP    = 0x02;
const uint32_t CLASS_REACHED  = 0x04;
// MarkTile puts this on both triangles of a tile, under portal lines and under seeds alike, so
// straightened outlines are kept off seed tiles as well.
const uint32_t CLASS_PORTAL   = 0x10;
const uint32_t CLASS_NEAR     = 0x20;
const uint32_t CLASS_LOOP_END = 0x40;   // on traced points only

const float DEGREES = 3.14159265358979f / 180;

// Slope limits in radians. A triangle above steep but not above blocked is entered only from a
// neighbour whose angle differs by less than change. With the second row, a 43 degree slope is
// entered from one of 35 degrees (difference 8) but not from one of 30 (difference 13).
struct Profile {
    float steep, blocked, change;
};
const Profile s_profiles[] = {
    { 30 * DEGREES, 35 * DEGREES, 15 * DEGREES },     // revisions 0 and 1
    { 40 * DEGREES, 45 * DEGREES, 10 * DEGREES },     // revision 2 and later
};

struct Triangle {
    float    angle;
    uint32_t cls;
};

struct TracedPoint {
    double   x, y;
    uint32_t flags;
};

// Two triangles per terrain tile in one array, with a ring of one extra tile all round. A tile is
// split from its top right to its bottom left corner; the upper half has the even index, the lower
// half the odd one after it. The order of use matters: Classify, then MarkTile, then Flood, then
// tracing. Classify and MarkTile overwrite classes, so running either after a flood would erase
// CLASS_REACHED.
class CFloodGrid {
public:
    CFloodGrid (const float mapRect[4], const FloodTerrain & terrain)
        : m_cols(terrain.width + 2), m_rows(terrain.height + 2), m_x0(mapRect[0] - FLOOD_TILE),
          m_y1(mapRect[3] + FLOOD_TILE), m_triangles((size_t)m_cols * m_rows * 2) {}

    unsigned  Width () const { return m_cols * 2; }    // triangles per row
    size_t    Count () const { return m_triangles.size(); }
    Triangle & At (size_t t) { return m_triangles[t]; }
    // With 10 columns, tile (3, 2) has its upper triangle at (2 * 10 + 3) * 2 = 46 and its lower
    // one at 47.
    size_t    Index (unsigned col, unsigned row, bool lower) const { return ((size_t)row * m_cols + col) * 2 + lower; }
    bool      IsRing (unsigned col, unsigned row) const {
        return !col || !row || col == m_cols - 1 || row == m_rows - 1;
    }
    // Takes a signed index because the tracer computes neighbours by adding offsets. An index
    // outside the array counts as unreached, which makes that side a boundary.
    bool      Reached (long long t) const {
        return t >= 0 && (size_t)t < m_triangles.size() && (m_triangles[(size_t)t].cls & CLASS_REACHED);
    }

    void Classify (const Profile & profile, uint32_t mapFlags, const FloodTerrain & terrain) {
        const unsigned w = terrain.width, h = terrain.height;
        for (unsigned row = 0; row < m_rows; ++row) {
            for (unsigned col = 0; col < m_cols; ++col) {
                // With fewer than two samples along an axis there is no slope to measure, and the
                // c - 1 or r - 1 below would wrap around, so the whole grid starts out blocked.
                if (IsRing(col, row) || w < 2 || h < 2) {
                    At(Index(col, row, false)) = { 90 * DEGREES, CLASS_BLOCKED };
                    At(Index(col, row, true)) = { 90 * DEGREES, CLASS_BLOCKED };
                    continue;
                }
                // Tile (col, row) stands on samples col - 1 .. col and row - 1 .. row; the
                // tile after the last copies its neighbour.
                const unsigned c = std::min(col, w - 1), r = std::min(row, h - 1);
                const float h00 = terrain.heights[(size_t)(r - 1) * w + c - 1];
                const float h10 = terrain.heights[(size_t)(r - 1) * w + c];
                const float h01 = terrain.heights[(size_t)r * w + c - 1];
                const float h11 = terrain.heights[(size_t)r * w + c];
                // Corners are relative to the tile; the lower samples stand at -FLOOD_TILE because
                // y falls as rows grow. Both calls below pass their corners in the same winding,
                // so one sign convention for the normal serves both halves.
                const MathVec3 tl = { 0, 0, h00 }, tr = { FLOOD_TILE, 0, h10 }, bl = { 0, -FLOOD_TILE, h01 },
                               br = { FLOOD_TILE, -FLOOD_TILE, h11 };
                At(Index(col, row, false)) = Classified(profile, tl, tr, bl, (mapFlags & 1) && h00 >= 0);
                At(Index(col, row, true)) = Classified(profile, tr, br, bl, (mapFlags & 1) && h10 >= 0);
            }
        }
    }

    // A crossed tile: its neighbours within two tiles are near, and the tile itself is
    // walkable for the flood (the ring stays blocked: nothing lies beyond it).
    void MarkTile (unsigned col, unsigned row) {
        for (int dr = -2; dr <= 2; ++dr) {
            for (int dc = -2; dc <= 2; ++dc) {
                const long long c = (long long)col + dc, r = (long long)row + dr;
                if (c < 0 || r < 0 || c >= m_cols || r >= m_rows)
                    continue;
                At(Index((unsigned)c, (unsigned)r, false)).cls |= CLASS_NEAR;
                At(Index((unsigned)c, (unsigned)r, true)).cls |= CLASS_NEAR;
            }
        }
        if (IsRing(col, row))
            return;
        // Assigning instead of adding a bit is what removes CLASS_BLOCKED and CLASS_STEEP. The
        // angle stays as measured, so it still counts when the flood steps from here onto a steep
        // neighbour.
        At(Index(col, row, false)).cls = CLASS_PORTAL | CLASS_NEAR;
        At(Index(col, row, true)).cls = CLASS_PORTAL | CLASS_NEAR;
    }

    PartitionRect Rect () const {
        return { m_x0, m_y1 - FLOOD_TILE * m_rows, m_x0 + FLOOD_TILE * m_cols, m_y1 };
    }

    // The interior tile holding a point (clamped into it).
    void TileOf (double x, double y, unsigned * col, unsigned * row, double * fx, double * fy) const {
        // Rows are counted down from the maximum y. The fractions are taken before the column and
        // row are clamped, so for a point outside the interior they describe its own tile, not the
        // one returned.
        const double cx = (x - m_x0) / FLOOD_TILE, ry = (m_y1 - y) / FLOOD_TILE;
        const double c = std::floor(cx), r = std::floor(ry);
        *fx = cx - c;
        *fy = ry - r;
        *col = (unsigned)std::max(1.0, std::min(c, (double)m_cols - 2));
        *row = (unsigned)std::max(1.0, std::min(r, (double)m_rows - 2));
    }

    unsigned m_cols, m_rows;
    float    m_x0, m_y1;

private:
    static Triangle Classified (const Profile & profile, const MathVec3 & a, const MathVec3 & b, const MathVec3 & c,
        bool seaFloor) {
        MathPlane plane;
        MathPlaneFromPoints(&plane, a, b, c);
        // The negation makes nz = -1 an angle of 0 and nz = 0 an angle of 90 degrees. This relies
        // on the corner order turning the normal of flat ground toward minus z; swapping two
        // corners would make level ground look upside down and block it.
        const float angle = (float)std::acos(-plane.nz);
        uint32_t cls = 0;
        // Height blocks a triangle only when all three corners exceed the limit; one corner at or
        // below it leaves the decision to the slope.
        if (angle > profile.blocked || (a.z > FLOOD_HEIGHT_BLOCKED && b.z > FLOOD_HEIGHT_BLOCKED
            && c.z > FLOOD_HEIGHT_BLOCKED))
            cls = CLASS_BLOCKED;
        else if (angle > profile.steep)
            cls = CLASS_STEEP;
        // Comes last so that it overrides both the slope and the height test. The caller decides
        // it from the first corner alone: the top left sample for the upper half, the top right
        // one for the lower half.
        if (seaFloor)
            cls = 0;
        return { angle, cls };
    }

    std::vector<Triangle> m_triangles;
};

//===========================================================================
// Flood
//===========================================================================
void Flood (CFloodGrid * grid, const Profile & profile, size_t start) {
    // A start in a tile that MarkTile opened passes this test; a tile of the ring stays blocked
    // and ends the flood here.
    if (grid->At(start).cls & CLASS_BLOCKED)
        return;
    const long long w = grid->Width();
    std::deque<size_t> queue;
    queue.push_back(start);
    while (!queue.empty()) {
        const size_t t = queue.front();
        queue.pop_front();
        Triangle & current = grid->At(t);
        // CLASS_REACHED is set when a triangle leaves the queue, not when it enters, so one
        // triangle can be queued by several neighbours. The later copies end here, as does a seed
        // that lies in an area an earlier seed has flooded.
        if (current.cls & CLASS_REACHED)
            continue;
        current.cls |= CLASS_REACHED;
        const bool lower = t & 1;
        // In order: the other half of the same tile, the half across the vertical side, the half
        // across the horizontal side. With 10 columns w is 20, so upper triangle 46 of tile (3, 2)
        // has neighbours 47, 45 in tile (2, 2) and 27 in tile (3, 1).
        const long long neighbours[3] = { lower ? (long long)t - 1 : (long long)t + 1,
            lower ? (long long)t + 1 : (long long)t - 1, lower ? (long long)t + w - 1 : (long long)t - w + 1 };
        for (long long n : neighbours) {
            // The blocked ring keeps every neighbour of a walkable triangle in the grid.
            if (n < 0 || (size_t)n >= grid->Count())
                continue;
            const Triangle & next = grid->At((size_t)n);
            if (next.cls & (CLASS_BLOCKED | CLASS_REACHED))
                continue;
            // A refusal holds only for this approach. The triangle is left unmarked, so another
            // neighbour of closer angle may still let it in; the reached set therefore does not
            // depend on the order of the queue.
            if ((next.cls & CLASS_STEEP) && std::fabs(next.angle - current.angle) >= profile.change)
                continue;
            queue.push_back((size_t)n);
        }
    }
}

//===========================================================================
// Trace
//===========================================================================
struct TraceEdge {
    // Vertex (column, row) is the top left corner of the tile with those numbers. Kinds by
    // direction: 0 right, 1 left, 2 up, 3 down, 4 up and right, 5 down and left. Kinds 0, 2 and 5
    // are sides of upper triangles, 1, 3 and 4 of lower ones. The kind picks the row of
    // s_candidates, so the two numberings must agree.
    int      x0, y0, x1, y1;                // grid vertices (column, row)
    unsigned kind;
    size_t   triangle;
    bool     taken;
};

// Packs 16 bits per coordinate, so vertex numbers must stay below 65536 to keep keys distinct. The
// direction is part of the key, and a directed edge has one possible owner, the triangle on its
// right.
uint64_t EdgeKey (int x0, int y0, int x1, int y1) {
    return (uint64_t)(uint16_t)x0 | (uint64_t)(uint16_t)y0 << 16 | (uint64_t)(uint16_t)x1 << 32
        | (uint64_t)(uint16_t)y1 << 48;
}

// One way to turn at an edge's end: dx, dy is the step to the next vertex, and test is an offset
// from the edge's triangle to the one that must be unreached for this way to be the boundary. An
// offset { 3, -1 } with w = 20 means 3 - 20 = -17.
struct Candidate {
    unsigned kind;
    int      dx, dy;
    int      move[2];                       // a + b w triangles
    int      test[2];
};

// Per edge kind, the five ways the boundary may go on from its end, in order.
const Candidate s_candidates[6][5] = {
    { { 5, -1, 1, { 0, 0 }, { 1, 0 } }, { 3, 0, 1, { 1, 0 }, { 2, 0 } }, { 0, 1, 0, { 2, 0 }, { 3, -1 } },
      { 4, 1, -1, { 3, -1 }, { 2, -1 } }, { 2, 0, -1, { 2, -1 }, { 1, -1 } } },
    { { 4, 1, -1, { 0, 0 }, { -1, 0 } }, { 2, 0, -1, { -1, 0 }, { -2, 0 } }, { 1, -1, 0, { -2, 0 }, { -3, 1 } },
      { 5, -1, 1, { -3, 1 }, { -2, 1 } }, { 3, 0, 1, { -2, 1 }, { -1, 1 } } },
    { { 0, 1, 0, { 0, 0 }, { 1, -1 } }, { 4, 1, -1, { 1, -1 }, { 0, -1 } }, { 2, 0, -1, { 0, -1 }, { -1, -1 } },
      { 1, -1, 0, { -1, -1 }, { -2, 0 } }, { 5, -1, 1, { -2, 0 }, { -1, 0 } } },
    { { 1, -1, 0, { 0, 0 }, { -1, 1 } }, { 5, -1, 1, { -1, 1 }, { 0, 1 } }, { 3, 0, 1, { 0, 1 }, { 1, 1 } },
      { 0, 1, 0, { 1, 1 }, { 2, 0 } }, { 4, 1, -1, { 2, 0 }, { 1, 0 } } },
    { { 3, 0, 1, { 0, 0 }, { 1, 0 } }, { 0, 1, 0, { 1, 0 }, { 2, -1 } }, { 4, 1, -1, { 2, -1 }, { 1, -1 } },
      { 2, 0, -1, { 1, -1 }, { 0, -1 } }, { 1, -1, 0, { 0, -1 }, { -1, 0 } } },
    { { 2, 0, -1, { 0, 0 }, { -1, 0 } }, { 1, -1, 0, { -1, 0 }, { -2, 1 } }, { 5, -1, 1, { -2, 1 }, { -1, 1 } },
      { 3, 0, 1, { -1, 1 }, { 0, 1 } }, { 0, 1, 0, { 0, 1 }, { 1, 0 } } },
};

// The boundary of the reached area as directed edges, the area on the right of each
// (rows grow downward): per reached triangle its sides toward unreached ones.
void TraceEdges (CFloodGrid * grid, std::vector<TraceEdge> * edges) {
    const long long w = grid->Width();
    for (unsigned row = 0; row < grid->m_rows; ++row) {
        for (unsigned col = 0; col < grid->m_cols; ++col) {
            const int c = (int)col, r = (int)row;
            const size_t upper = grid->Index(col, row, false), lower = upper + 1;
            if (grid->Reached((long long)upper)) {
                // The tests mirror the three neighbour offsets in Flood. A side between two
                // reached triangles yields no edge, and one between a reached and an unreached
                // triangle yields exactly one, from the reached side.
                if (!grid->Reached((long long)upper - w + 1))
                    edges->push_back({ c, r, c + 1, r, 0, upper, false });
                if (!grid->Reached((long long)upper - 1))
                    edges->push_back({ c, r + 1, c, r, 2, upper, false });
                if (!grid->Reached((long long)lower))
                    edges->push_back({ c + 1, r, c, r + 1, 5, upper, false });
            }
            if (grid->Reached((long long)lower)) {
                if (!grid->Reached((long long)lower + w - 1))
                    edges->push_back({ c + 1, r + 1, c, r + 1, 1, lower, false });
                if (!grid->Reached((long long)lower + 1))
                    edges->push_back({ c + 1, r, c + 1, r + 1, 3, lower, false });
                if (!grid->Reached((long long)upper))
                    edges->push_back({ c, r + 1, c + 1, r, 4, lower, false });
            }
        }
    }
}

// Joins the edges into closed loops by looking up each edge's successor by its end points. A lone
// upper triangle in tile (3, 2) gives (3, 2), (4, 2), (3, 3), (3, 2): the first point is repeated
// at the end, which Simplify expects. On failure, loops finished earlier remain in the output.
bool ChainLoops (CFloodGrid * grid, std::vector<TraceEdge> & edges, std::vector<std::vector<TracedPoint>> * loops) {
    std::unordered_map<uint64_t, size_t> table;
    table.reserve(edges.size() * 2);
    for (size_t i = 0; i < edges.size(); ++i)
        table.emplace(EdgeKey(edges[i].x0, edges[i].y0, edges[i].x1, edges[i].y1), i);
    const long long w = grid->Width();
    auto pointOf = [&](int x, int y, size_t triangle) -> TracedPoint {
        return { (double)x * FLOOD_TILE + grid->m_x0, (double)grid->m_y1 - (double)y * FLOOD_TILE,
            grid->At(triangle).cls };
    };
    for (size_t first = 0; first < edges.size(); ++first) {
        if (edges[first].taken)
            continue;
        edges[first].taken = true;
        std::vector<TracedPoint> loop;
        loop.push_back(pointOf(edges[first].x0, edges[first].y0, edges[first].triangle));
        size_t current = first;
        for (size_t steps = 0; ; ++steps) {
            const TraceEdge & e = edges[current];
            loop.push_back(pointOf(e.x1, e.y1, e.triangle));
            // Bounds the walk by the number of edges, so it ends even if the closing test below is
            // never met.
            if (steps > edges.size()) {
                MapLogMsg(2, "PathConvert: the walkable boundary does not close");
                return false;
            }
            const Candidate * found = nullptr;
            // The candidates turn round the end vertex, starting with the sharpest right turn and
            // passing from triangle to triangle until an unreached one appears. So a loop stays
            // with triangles joined by their sides, and two areas that touch at one vertex get
            // separate turns there. The fifth candidate tests the triangle across the edge just
            // walked.
            for (const Candidate & c : s_candidates[e.kind]) {
                if (!grid->Reached((long long)e.triangle + c.test[0] + c.test[1] * w)) {
                    found = &c;
                    break;
                }
            }
            if (!found) {
                MapLogMsg(2, "PathConvert: no adjacent edge at (%d, %d)", e.x1, e.y1);
                return false;
            }
            const int nx = e.x1 + found->dx, ny = e.y1 + found->dy;
            const TraceEdge & head = edges[first];
            // Being back at the first vertex is not enough, since a boundary can pass through one
            // vertex twice; the next step must also be the first edge again.
            if (e.x1 == head.x0 && e.y1 == head.y0 && nx == head.x1 && ny == head.y1)
                break;
            const auto next = table.find(EdgeKey(e.x1, e.y1, nx, ny));
            if (next == table.end() || edges[next->second].taken) {
                MapLogMsg(2, "PathConvert: the walkable boundary breaks at (%d, %d)", e.x1, e.y1);
                return false;
            }
            edges[next->second].taken = true;
            current = next->second;
        }
        loops->push_back(std::move(loop));
    }
    return true;
}

//===========================================================================
// Simplification
//===========================================================================
const double STRAIGHT_DISTANCE_SQ = 18496;      // 136 units
// Limit on the summed distances of all points dropped by one straight line. Two points 136 units
// off pass with 272, a third one at that distance makes 408 and fails.
const double STRAIGHT_DISTANCE_SUM = 300;
const unsigned STRAIGHT_FAILURES = 7;

// Twice the signed area of the triangle a, e, m: positive when m is left of the line from a to e,
// zero on it. For a = (0, 0), e = (10, 0), m = (5, 3) it is 30.
double Cross (const TracedPoint & a, const TracedPoint & e, const TracedPoint & m) {
    return (e.x - a.x) * (m.y - a.y) - (e.y - a.y) * (m.x - a.x);
}

bool CrossesPortal (CFloodGrid * grid, const TracedPoint & a, const TracedPoint & e) {
    CGridWalk walk;
    walk.Init(grid->Rect(), grid->m_cols, grid->m_rows);
    if (!walk.Begin({ (float)a.x, (float)a.y }, { (float)e.x, (float)e.y }))
        return false;
    do {
        // The upper half is enough, because MarkTile gives CLASS_PORTAL to both halves of a tile
        // together.
        if (grid->At(grid->Index(walk.GetCol(), walk.GetRow(), false)).cls & CLASS_PORTAL)
            return true;
    } while (walk.Next());
    return false;
}

// Whether the straight line from anchor to end may replace the points between them. With no points
// between, it accepts, so Simplify can always advance by one.
bool Acceptable (CFloodGrid * grid, const std::vector<TracedPoint> & loop, size_t anchor, size_t end) {
    const TracedPoint & a = loop[anchor], & e = loop[end];
    const double vx = e.x - a.x, vy = e.y - a.y;
    const double lengthSq = vx * vx + vy * vy;
    // Anchor and end coincide when a line spans the whole loop. The zero then makes t zero, and
    // distances are measured from the anchor, so a loop small enough to meet both limits collapses
    // to a point.
    const double inverse = lengthSq > 0 ? (double)MathRecip((float)lengthSq) : 0;
    double sum = 0;
    bool near = false;
    for (size_t i = anchor + 1; i < end; ++i) {
        const TracedPoint & m = loop[i];
        // Walkable ground is on the right of the boundary, so a dropped point must not lie right
        // of the line. Straightening thus cuts walkable ground away and does not add unreached
        // ground.
        if (Cross(a, e, m) < 0)
            return false;
        double t = ((m.x - a.x) * vx + (m.y - a.y) * vy) * inverse;
        t = std::max(0.0, std::min(1.0, t));
        const double dx = m.x - (a.x + t * vx), dy = m.y - (a.y + t * vy);
        const double distanceSq = dx * dx + dy * dy;
        if (distanceSq > STRAIGHT_DISTANCE_SQ)
            return false;
        sum += std::sqrt(distanceSq);
        if (sum > STRAIGHT_DISTANCE_SUM)
            return false;
        near = near || (m.flags & CLASS_NEAR);
    }
    // The walk over the grid is made only when a dropped point belonged to a triangle near a
    // marked tile, which spares it for the rest of the outline.
    return !near || !CrossesPortal(grid, a, e);
}

void Keep (std::vector<TracedPoint> * kept, const TracedPoint & p) {
    if (!kept->empty() && kept->back().x == p.x && kept->back().y == p.y)
        return;
    // Exactly collinear points extend the last line instead of adding a corner. The first point is
    // never replaced, so it stays even in the middle of a straight stretch.
    if (kept->size() >= 2 && Cross((*kept)[kept->size() - 2], kept->back(), p) == 0)
        kept->back() = p;
    else
        kept->push_back(p);
}

// Blunts sharp corners by moving the corner to the foot of the perpendicular from the shorter
// side's far end onto the longer side. It works in place, so each corner sees its predecessor as
// already moved.
void SmoothSpikes (std::vector<TracedPoint> * points) {
    std::vector<TracedPoint> & p = *points;
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const TracedPoint & a = p[(i + n - 1) % n], & b = p[(i + 1) % n];
        const double ux = a.x - p[i].x, uy = a.y - p[i].y, vx = b.x - p[i].x, vy = b.y - p[i].y;
        const double g = ux * vx + uy * vy;
        const double uu = ux * ux + uy * uy, vv = vx * vx + vy * vy;
        if (g <= 0 || uu == 0 || vv == 0)
            continue;
        // The squared cosine of the corner's angle, which avoids a root. Above 0.75 the angle is
        // under 30 degrees; above 0.5 it is under 45, which counts only if one side is at most 136
        // units long. The test for g <= 0 has already excluded angles of 90 degrees and more.
        const double ratio = g * g / (uu * vv);
        if (!(ratio > 0.75 || (ratio > 0.5 && (uu <= STRAIGHT_DISTANCE_SQ || vv <= STRAIGHT_DISTANCE_SQ))))
            continue;
        // For a corner at (0, 0) with neighbours (400, 0) and (100, 50), g is 40000 and the ratio
        // 0.8, so k = 40000 / 160000 = 0.25 and the corner moves to (100, 0).
        const double k = vv < uu ? g / uu : g / vv;
        const double mx = vv < uu ? ux : vx, my = vv < uu ? uy : vy;
        p[i].x = MathRoundToInt((float)(p[i].x + k * mx));
        p[i].y = MathRoundToInt((float)(p[i].y + k * my));
    }
}

// The loop without its repeated last point, simplified; empty when too little is left.
std::vector<TracedPoint> Simplify (CFloodGrid * grid, const std::vector<TracedPoint> & loop) {
    std::vector<TracedPoint> kept;
    if (loop.size() <= 2)
        return kept;
    size_t anchor = 0;
    kept.push_back(loop[0]);
    while (anchor + 1 < loop.size()) {
        size_t best = anchor + 1;
        unsigned failures = 0;
        // Searches past failures, because a line that fails at one end may fit again farther on.
        // If ends 1 to 3 fit, 4 to 6 fail and 7 fits, best becomes 7 and the count restarts; seven
        // failures in a row end the search.
        for (size_t end = anchor + 1; end < loop.size() && failures < STRAIGHT_FAILURES; ++end) {
            if (Acceptable(grid, loop, anchor, end)) {
                best = end;
                failures = 0;
            }
            else
                ++failures;
        }
        Keep(&kept, loop[best]);
        anchor = best;
    }
    // The loop closes on its first point.
    while (kept.size() > 1 && kept.back().x == kept.front().x && kept.back().y == kept.front().y)
        kept.pop_back();
    if (kept.size() > 3)
        SmoothSpikes(&kept);
    std::vector<TracedPoint> out;
    // Smoothing moves and rounds corners, so neighbours can now coincide; the repeats go before
    // corners are counted.
    for (const TracedPoint & p : kept) {
        if (out.empty() || out.back().x != p.x || out.back().y != p.y)
            out.push_back(p);
    }
    while (out.size() > 1 && out.back().x == out.front().x && out.back().y == out.front().y)
        out.pop_back();
    // Triangles are dropped too: an outline needs at least four corners to survive.
    if (out.size() <= 3)
        out.clear();
    return out;
}

//===========================================================================
// Segments
//===========================================================================
// From p to n, the upper end first; false for a segment of no length.
bool MakeSegment (double px, double py, double nx, double ny, uint16_t plane, Segment * out, bool * reversed) {
    *reversed = ny > py || (ny == py && nx >= px);
    // The start is the end with the greater y, or the greater x on a horizontal segment, so dy is
    // never positive. From (0, 0) to (10, 0) the result starts at (10, 0) with dx = -10 and
    // reversed set, which lets the caller swap what depends on direction.
    const double sx = *reversed ? nx : px, sy = *reversed ? ny : py, ex = *reversed ? px : nx,
                 ey = *reversed ? py : ny;
    if (sx == ex && sy == ey)
        return false;
    *out = { sx, sy, ex, ey, ex - sx, ey - sy, plane, -1 };
    return true;
}

bool GroundSegments (unsigned slopeProfile, const float mapRect[4], uint32_t mapFlags, const FloodTerrain & terrain,
    const MathVec2 seeds[], unsigned seedCount, const MathVec2 portalPoints[], unsigned portalPointCount,
    TArray<Segment> * segments) {
    if (portalPointCount % 2) {
        MapLogMsg(2, "PathConvert: an odd number of portal points (%u)", portalPointCount);
        return false;
    }
    const Profile & profile = s_profiles[slopeProfile >= 2 ? 1 : 0];
    CFloodGrid grid(mapRect, terrain);
    grid.Classify(profile, mapFlags, terrain);
    CGridWalk walk;
    for (unsigned i = 0; i < portalPointCount; i += 2) {
        walk.Init(grid.Rect(), grid.m_cols, grid.m_rows);
        if (!walk.Begin(portalPoints[i], portalPoints[i + 1]))
            continue;
        do
            grid.MarkTile(walk.GetCol(), walk.GetRow());
        while (walk.Next());
    }
    // All seeds are marked before the first flood. Marking opens a seed's tile even on blocked
    // ground, and marking one after a flood would wipe CLASS_REACHED from its tile.
    for (unsigned i = 0; i < seedCount; ++i) {
        unsigned col, row;
        double fx, fy;
        grid.TileOf(seeds[i].x, seeds[i].y, &col, &row, &fx, &fy);
        grid.MarkTile(col, row);
    }
    for (unsigned i = 0; i < seedCount; ++i) {
        unsigned col, row;
        double fx, fy;
        grid.TileOf(seeds[i].x, seeds[i].y, &col, &row, &fx, &fy);
        // The split runs from the top right to the bottom left corner, where fx + fy = 1.
        // Fractions 0.7 and 0.6 add up to 1.3 and select the lower half.
        Flood(&grid, profile, grid.Index(col, row, fx + fy > 1));
    }
    std::vector<TraceEdge> edges;
    TraceEdges(&grid, &edges);
    std::vector<std::vector<TracedPoint>> loops;
    if (!ChainLoops(&grid, edges, &loops))
        return false;
    const unsigned first = segments->Count();
    for (const std::vector<TracedPoint> & loop : loops) {
        const std::vector<TracedPoint> points = Simplify(&grid, loop);
        for (size_t i = 0; i < points.size(); ++i) {
            const TracedPoint & p = points[i], & n = points[(i + 1) % points.size()];
            Segment segment;
            bool reversed;
            if (MakeSegment(p.x, p.y, n.x, n.y, 0, &segment, &reversed))
                segments->Add(segment);
        }
    }
    const unsigned count = segments->Count() - first;
    // The fixed seed makes the order repeatable: equal input gives equal output. Only the segments
    // added by this call are shuffled; those of the other planes are appended later in the order
    // of their vertices.
    CRandom random(0);
    for (unsigned i = count; i-- > 0; ) {
        const unsigned j = random.Get() % count;
        const Segment swap = (*segments)[first + i];
        (*segments)[first + i] = (*segments)[first + j];
        (*segments)[first + j] = swap;
    }
    return true;
}

} // namespace

// Fills out with the ground's segments and seeds first, then those of the vertex list. It appends
// and does not clear, so out should come in empty; after a failure it may hold part of the result.
bool ExtractOutlines (unsigned slopeProfile, const float mapRect[4], uint32_t mapFlags, const FloodTerrain & terrain,
    const MathVec2 groundSeeds[], unsigned groundSeedCount, const PolyVertex vertices[], unsigned vertexCount,
    const MathVec2 portalPoints[], unsigned portalPointCount, Outlines * out) {
    ASSERT(out);
    if (!GroundSegments(slopeProfile, mapRect, mapFlags, terrain, groundSeeds, groundSeedCount, portalPoints,
        portalPointCount, &out->segments))
        return false;
    if (!out->segments.Count()) {
        MapLogMsg(2, "PathConvert: the ground has no walkable outline");
        return false;
    }
    for (unsigned i = 0; i < groundSeedCount; ++i) {
        const MathVec2 & s = groundSeeds[i];
        // Written as a negated comparison so that NaN fails as well, before the conversion to
        // integers.
        if (!(std::fabs(s.x) < SEED_COORD_LIMIT && std::fabs(s.y) < SEED_COORD_LIMIT)) {
            MapLogMsg(2, "PathConvert: seed point (%g, %g) lies off the map", s.x, s.y);
            return false;
        }
        // Whole multiples of 4, toward zero.
        const int x = MathRoundToInt(s.x) / 4 * 4, y = MathRoundToInt(s.y) / 4 * 4;
        // For example 10.6 rounds to 11 and becomes 8, and -7 becomes -4.
        out->seeds.Add({ (double)x, (double)y, 0 });
    }
    unsigned planePortals = 0;
    for (unsigned i = 0; i < vertexCount; ++i) {
        const PolyVertex & p = vertices[i];
        const uint16_t plane = (uint16_t)p.plane;
        // Portals are numbered from 0 within each plane, so the base moves when the plane changes.
        // The vertices of one plane must be contiguous, or its numbering would start again.
        if (!i || plane != (uint16_t)vertices[i - 1].plane)
            planePortals = out->portals.Count();
        // A seed vertex adds a point and no segment, and its coordinates are kept as given,
        // without the rounding applied to ground seeds.
        if (p.flags & POLY_SEED) {
            out->seeds.Add({ p.x, p.y, plane });
            continue;
        }
        if (p.flags & POLY_NO_SEGMENT)
            continue;
        // The last vertex has no successor to join to. This is logged and the outline stays open;
        // it is not a failure.
        if (i + 1 == vertexCount) {
            MapLogMsg(2, "PathConvert: the last outline is not ended");
            break;
        }
        const PolyVertex & n = vertices[i + 1];
        Segment segment;
        bool reversed;
        if (!MakeSegment(p.x, p.y, n.x, n.y, plane, &segment, &reversed)) {
            MapLogMsg(0, "Degenerate pathing segment at (%g, %g)", p.x, p.y);
            continue;
        }
        if (p.flags & POLY_PORTAL) {
            // A segment names its portal by a signed 16-bit index, -1 being a wall.
            if (out->portals.Count() - planePortals >= PORTALS_PER_PLANE_MAX) {
                MapLogMsg(2, "PathConvert: plane %u has more than %u portals", (unsigned)plane,
                    PORTALS_PER_PLANE_MAX);
                return false;
            }
            uint8_t side = 0;
            // The flags refer to the direction from p to n. When MakeSegment has swapped the ends,
            // first and second change places too; a portal with both flags keeps both sides either
            // way.
            if (p.flags & POLY_PORTAL_FIRST)
                side |= reversed ? PORTAL_SIDE_SECOND : PORTAL_SIDE_FIRST;
            if (p.flags & POLY_PORTAL_SECOND)
                side |= reversed ? PORTAL_SIDE_FIRST : PORTAL_SIDE_SECOND;
            segment.portal = (int16_t)(out->portals.Count() - planePortals);
            out->portals.Add({ plane, p.pairPlane, p.pairId, side });
        }
        out->segments.Add(segment);
    }
    return true;
}

// Collects the inputs of ExtractOutlines from the loaded layers. Terrain and props are required,
// collision is optional. Collision vertices come before those of the props, and that order carries
// through to segments and portal numbers.
bool ExtractOutlinesFromLayers (unsigned slopeProfile, const MapConvertState & state, uint32_t mapFlags,
    const MathVec2 groundSeeds[], unsigned groundSeedCount, Outlines * out) {
    ASSERT(state.terrain && state.props && out);
    uint32_t dims[2] = { 0, 0 };
    TArray<float> heights;
    TerrainCopyHeights(state.terrain, dims, &heights);
    TArray<PolyVertex> vertices(1024);
    TArray<MathVec2> points(64);
    if (state.collision) {
        TArray<CollisionEdgeVertex> edges;
        CollisionExportEdges(state.collision, &edges, &points);
        for (unsigned i = 0; i < edges.Count(); ++i) {
            const CollisionEdgeVertex & e = edges[i];
            vertices.Add({ e.x, e.y, e.z, e.plane, e.flags, e.pairId, e.pairPlane });
        }
    }
    TArray<PropCollisionVertex> propVertices;
    PropsGetCollision(state.props, &propVertices, &points);
    for (unsigned i = 0; i < propVertices.Count(); ++i) {
        const PropCollisionVertex & v = propVertices[i];
        vertices.Add({ v.x, v.y, v.z, v.layer, v.flags, v.portal, v.secondPortal });
    }
    const float rect[4] = { state.params.x0, state.params.y0, state.params.x1, state.params.y1 };
    // Holds a bare pointer into heights, which must stay alive and unchanged until ExtractOutlines
    // returns.
    const FloodTerrain terrain = { heights.Ptr(), dims[0], dims[1] };
    if (!ExtractOutlines(slopeProfile, rect, mapFlags, terrain, groundSeeds, groundSeedCount, vertices.Ptr(),
        vertices.Count(), points.Ptr(), points.Count(), out))
        return false;
    unsigned count = 0;
    const uint16_t * table = PropsGetLayerTable(state.props, &count);
    out->propPlanes.Assign(table, count);
    return true;
}

} // namespace IPath
