// Inside the path converter: the trapezoid maps of the walkable planes. Each plane's
// segments are cut where they meet earlier ones and inserted piece by piece into a
// trapezoidal decomposition with its query graph (Y nodes split at vertices, X nodes
// along the pieces); zero-height trapezoids are dropped, only what the seed points reach
// is kept, and the portals get their runs of trapezoids. The bytes written are compared
// with the map's own checksum, so every order and tolerance here shapes the result: all
// geometry is f64, pools hand out records in creation order, and every list is walked
// in that order.
//
// Everything comes from a downloaded map, so a broken invariant (a neighbour link that
// is not there, a graph that does not locate a piece's end) fails the plane, logged.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathlocal.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msprogress.h"
#include "base/rtl/err.h"
#include "base/rtl/hash.h"

namespace IPath {

namespace {

const double   TRAP_EPSILON     = 0.01;     // heights and widths this close count as equal
const double   VERTEX_GRID      = 0.01;     // vertices are truncated to multiples of this
const double   LOCATE_FRACTION  = 0.1;      // how far into a piece its ends are located from
const unsigned STEP_LIMIT       = 1000000;  // neighbour and graph steps of one walk
const double   SEED_NUDGE       = 0.005;    // off a removed sliver, within the height tolerance
const unsigned OUTPUT_GROWTH    = 0x20000;
const double   INF              = HUGE_VAL;

// Also the index into BuildPortal::list; SIDES is the size of that array.
enum ESide { SIDE_LEFT, SIDE_RIGHT, SIDES };

struct Point {
    double x, y;
};
inline bool operator== (const Point & a, const Point & b) { return a.x == b.x && a.y == b.y; }
// Higher: greater y, or at equal y greater x (as a segment's start is its upper end).
inline bool Higher (const Point & a, const Point & b) { return a.y > b.y || (a.y == b.y && a.x > b.x); }

// The part of a segment between two neighbouring cuts. The start is the higher end, so dy is zero
// or negative. Trapezoids refer to their walls by pointer, and Thread compares those pointers to
// see whether two trapezoids share a wall, so a piece must keep its address.
struct Piece {
    Point   start, end;                     // upper, lower
    double  dx, dy;
    int     portal;                         // within the plane's portals, -1 a wall
};

struct QNode;

// A trapezoid between two walls and the heights of two vertices, top and bottom. A null wall means
// unbounded on that side. Where two neighbours lie above or below, index 0 is the left one and 1
// the right one; a single neighbour sits at index 0. Links are mutual: whoever changes one side
// must change the other, which is what Replace is for. The sink is the query node that leads here.
struct Trap {
    uint32_t      id;
    uint32_t      out;
    Trap *        above[2];
    Trap *        below[2];
    uint16_t      portalLeft, portalRight;
    const Piece * left;
    const Piece * right;
    double        xLeftTop, xRightTop;
    Point         top;
    double        xLeftBottom, xRightBottom;
    Point         bottom;
    QNode *       sink;
    bool          alive;
    bool          reached;
};

// KeepReached sets the first two, for nodes visited from the root and for nodes with no reached
// trapezoid below them. Write uses the third so that a node with several parents gets one number.
const uint8_t NODE_REACHED   = 0x01;
const uint8_t NODE_REMOVABLE = 0x02;
const uint8_t NODE_NUMBERED  = 0x08;

// A node of the query graph. It is a graph and not a tree, since Thread can let several X nodes
// share one sink. Sinks are turned into X or Y nodes in place, so the parents' pointers stay right
// without being searched for.
struct QNode {
    uint8_t       type;
    uint8_t       flags;
    uint32_t      out;
    const Piece * piece;                    // X
    Point         vertex;                   // Y
    QNode *       child[2];                 // X: left, right; Y: above, below
    Trap *        trap;                     // sink
    bool          alive;
};

// A binary partition of the plane by whole segments, apart from the query graph and used only to
// find the earlier segments that a new one meets. child[0] is the side where SideOf is negative,
// child[1] where it is positive.
struct TreeNode {
    Point      start, end;
    double     dx, dy;
    uint32_t   portal;
    TreeNode * child[2];
};

// A cut on a new segment: t runs from 0 at its start to 1 at its end. The flag is 0 when the cut
// falls on an end of an earlier segment, and then InsertSegment does not register a vertex for it.
struct SplitPoint {
    double t;
    int    flag;
};

// A stretch of a new segment, in the same t, that lies along an earlier one. It may begin below 0
// or end beyond 1.
struct Range {
    double low, high;
};

struct VertexKey {
    double x, y;
    bool operator== (const VertexKey & o) const { return x == o.x && y == o.y; }
};
struct VertexHash {
    size_t operator() (const VertexKey & k) const { return HashBytes(&k, sizeof(k)); }
};
// The hash runs over the raw bytes, so padding in the key would give equal keys different hashes.
static_assert(sizeof(VertexKey) == 16, "a vertex key is the two f64 values");

// Cuts towards zero, not down: 1.239 becomes 1.23 and -1.239 becomes -1.23.
double Truncate (double v) {
    return std::trunc(v / VERTEX_GRID) * VERTEX_GRID;
}

// The portal extents of one conversion, by pair id | plane << 16.
struct Extent {
    double topX, topY, bottomX, bottomY;
};
// Filled by Portals of one plane and read by Portals of a later one, so the planes have to be
// built in ascending order with one shared map. Pair id 5 on plane 2 has the key 5 | 2 << 16 =
// 131077.
typedef std::unordered_map<uint32_t, Extent> ExtentMap;

// list[SIDE_LEFT] holds the trapezoids to the left of the portal, whose right wall it is, and
// list[SIDE_RIGHT] those to its right. The run is the unbroken stretch taken from one of these
// lists, and it is what Write puts out.
struct BuildPortal {
    uint16_t             pairPlane, pairId;
    uint8_t              sideFlags;
    uint8_t              flags;
    std::vector<Trap *>  list[SIDES];
    std::vector<Trap *>  run;
};

// Builds one plane and is then spent: the state is not reset, so each plane needs its own object.
// Build drives the steps in a fixed order: insert the segments, prune slivers, keep what the seeds
// reach, assign portals, write. Each step relies on the links and the graph left by the one
// before.
class CPlaneBuilder {
public:
    CPlaneBuilder (unsigned plane, ExtentMap * extents) : m_plane(plane), m_extents(extents) {}
    bool Build (const Segment segments[], unsigned segmentCount, const PortalDef portals[], unsigned portalCount,
        const SeedPoint seeds[], unsigned seedCount, MsProgress * progress, CByteArray * out);

private:
    Trap *  NewTrap ();
    QNode * NewNode (uint8_t type);
    void    FreeTrap (Trap * t);
    bool    Fail (const char * what);

    // Segment tree
    bool InsertSegment (const Segment & s);
    void Cut (const Segment & s, std::vector<SplitPoint> * splits, std::vector<Range> * ranges,
        std::vector<TreeNode **> * hangs);
    // Decomposition
    Trap * Locate (const Point & p);
    bool   InsertPiece (const Piece * piece);
    Trap * SplitAt (Trap * t, const Point & v, Trap ** bottomPart);
    double WallX (const Piece * wall, double y, double vertexX, double infinity) const;
    bool   Replace (Trap * links[2], Trap * from, Trap * const to[], unsigned toCount);
    bool   Thread (const Piece * piece, std::vector<Trap *> & chain);
    // After the insertion
    bool PruneZeroHeight (bool * removed);
    bool KeepReached (const SeedPoint seeds[], unsigned seedCount);
    bool Portals (const PortalDef portals[], unsigned portalCount);
    bool SplitForExtent (Trap * t, bool leftWall, const Extent & e);
    bool Write (const SeedPoint seeds[], unsigned seedCount, CByteArray * out);
    uint32_t VertexIndex (const Point & p);

    unsigned             m_plane;
    ExtentMap *          m_extents;
    // Deques, because records point at each other and appending to a deque does not move its
    // elements. Records are never erased, only marked dead, so the order of creation stays the
    // order of every walk.
    std::deque<Trap>     m_traps;
    std::deque<QNode>    m_nodes;
    std::deque<Piece>    m_pieces;
    std::deque<TreeNode> m_tree;
    TreeNode *           m_treeRoot = nullptr;
    QNode *              m_root = nullptr;
    uint32_t             m_nextId = 1;
    unsigned             m_pieceLimit = 0;
    bool                 m_failed = false;
    std::unordered_map<VertexKey, uint32_t, VertexHash> m_vertexIndex;
    std::vector<VertexKey> m_vertices;
    std::vector<BuildPortal> m_portals;
};

// Logs the first failure only and latches m_failed, which Build checks between its steps. It
// returns false so that a caller can pass it straight on.
bool CPlaneBuilder::Fail (const char * what) {
    if (!m_failed)
        MapLogMsg(2, "PathConvert: plane %u: %s", m_plane, what);
    m_failed = true;
    return false;
}

Trap * CPlaneBuilder::NewTrap () {
    m_traps.emplace_back();
    Trap * t = &m_traps.back();
    memset(t, 0, sizeof(*t));
    // Ids start at 1 and are not reused, since dead trapezoids keep their records.
    t->id = m_nextId++;
    t->portalLeft = t->portalRight = NO_PORTAL;
    t->alive = true;
    return t;
}

QNode * CPlaneBuilder::NewNode (uint8_t type) {
    m_nodes.emplace_back();
    QNode * n = &m_nodes.back();
    memset(n, 0, sizeof(*n));
    n->type = type;
    n->alive = true;
    return n;
}

// Only marks the record. Its fields stay readable, and Thread still follows the sink of a crossed
// trapezoid after freeing it.
void CPlaneBuilder::FreeTrap (Trap * t) {
    t->alive = false;
}

//===========================================================================
// Cutting against the earlier segments
//===========================================================================
inline double SideOf (const TreeNode & r, const Point & q) {
    // The sign tells the side of r's line and zero means on it. For r from (0,10) down to (0,0),
    // dx = 0 and dy = -10, so a point at x 5 gives -50.
    return r.dy * (q.x - r.start.x) - r.dx * (q.y - r.start.y);
}

// Walks the segment tree with a stack of slots and compares the new segment with the earlier ones
// whose side it reaches. It gathers the cuts, the covered stretches and the empty slots where the
// segment is to be hung. The caller must have put the two ends into splits at index 0 and 1,
// because their flags are cleared by position.
void CPlaneBuilder::Cut (const Segment & s, std::vector<SplitPoint> * splits, std::vector<Range> * ranges,
    std::vector<TreeNode **> * hangs) {
    const Point ss = { s.startX, s.startY }, se = { s.endX, s.endY };
    std::vector<TreeNode **> stack = { &m_treeRoot };
    while (!stack.empty()) {
        TreeNode ** slot = stack.back();
        stack.pop_back();
        if (!*slot) {
            hangs->push_back(slot);
            continue;
        }
        const TreeNode & r = **slot;
        const double sideStart = SideOf(r, ss), sideEnd = SideOf(r, se);
        const double cross = s.vectorX * r.dy - s.vectorY * r.dx;
        // Parallel and starting on r's line, so both lie on one line and the question is how far
        // they overlap, not where they cross.
        if (cross == 0 && sideStart == 0) {
            if (ss == r.start || ss == r.end)
                (*splits)[0].flag = 0;
            if (se == r.start || se == r.end)
                (*splits)[1].flag = 0;
            // Measuring along the larger component avoids dividing by zero for level or upright
            // segments.
            const bool useX = std::fabs(s.vectorX) > std::fabs(s.vectorY);
            const double v = useX ? s.vectorX : s.vectorY;
            const double a = ((useX ? r.start.x : r.start.y) - (useX ? ss.x : ss.y)) / v;
            const double b = ((useX ? r.end.x : r.end.y) - (useX ? ss.x : ss.y)) / v;
            // For a new segment from y 10 to 0 and an earlier one from y 6 to -2, t1 = 0.4 and t2
            // = 1.2: one cut at 0.4 and the range 0.4 to 1.2.
            const double t1 = std::min(a, b), t2 = std::max(a, b);
            if (t1 > 0 && t1 < 1)
                splits->push_back({ t1, 0 });
            if (t2 > 0 && t2 < 1)
                splits->push_back({ t2, 0 });
            if (t2 > 0 && t1 < 1)
                ranges->push_back({ t1, t2 });
        } else if (cross != 0) {
            const double ox = r.start.x - ss.x, oy = r.start.y - ss.y;
            // w is the place of the crossing along the new segment, v along r. With the new one
            // from (0,10) to (0,0) and r from (5,6) to (-5,6), cross = -100, w = 0.4 and v = 0.5,
            // so there is a cut at 0.4.
            const double w = (ox * r.dy - oy * r.dx) / cross;
            const double v = (ox * s.vectorY - oy * s.vectorX) / cross;
            if (w > 0 && w < 1) {
                // At v 0 or 1 the cut lies on an end of r, hence flag 0; strictly inside r the
                // crossing is a vertex of its own. r itself is not cut, as it has already been
                // inserted.
                if (v == 0 || v == 1)
                    splits->push_back({ w, 0 });
                else if (v > 0 && v < 1)
                    splits->push_back({ w, 1 });
            } else if ((w == 0 || w == 1) && (v == 0 || v == 1)) {
                (*splits)[w == 0 ? 0 : 1].flag = 0;
            }
        }
        TreeNode * node = *slot;
        // A segment on R's own line goes to one side only: whatever meets it crosses or
        // touches that line and so searches both sides, while a copy on each side would
        // double with every further piece of a straight wall.
        if ((sideStart < 0 && sideEnd < 0) || (sideStart == 0 && sideEnd == 0))
            stack.push_back(&node->child[0]);
        else if (sideStart > 0 && sideEnd > 0)
            stack.push_back(&node->child[1]);
        else {
            // The segment reaches both sides and is not divided: it is compared on both and later
            // hung on both. child[0] is pushed last and so handled first, which fixes the order in
            // which cuts are found.
            stack.push_back(&node->child[1]);
            stack.push_back(&node->child[0]);
        }
    }
}

// Cuts the segment against the earlier ones, hangs it in the segment tree, and inserts the
// uncovered pieces from top to bottom. A segment wholly on earlier ones succeeds without leaving a
// trace. False comes only with a logged failure.
bool CPlaneBuilder::InsertSegment (const Segment & s) {
    std::vector<SplitPoint> splits = { { 0, 1 }, { 1, 1 } };
    std::vector<Range> ranges;
    std::vector<TreeNode **> hangs;
    Cut(s, &splits, &ranges, &hangs);
    std::sort(ranges.begin(), ranges.end(), [](const Range & a, const Range & b) { return a.low < b.low; });
    std::vector<Range> merged;
    // Ranges that overlap or merely touch are joined, so 0 to 0.5 and 0.5 to 1 together cover the
    // whole segment. This needs them sorted by their low end.
    for (const Range & r : ranges) {
        if (!merged.empty() && r.low <= merged.back().high)
            merged.back().high = std::max(merged.back().high, r.high);
        else
            merged.push_back(r);
    }
    for (const Range & r : merged) {
        if (r.low <= 0 && r.high >= 1)
            return true;                    // lies wholly on earlier segments
    }
    // Strictly inside only: the ends of a covered range remain cuts, since uncovered pieces begin
    // or end there.
    auto covered = [&merged](double t) {
        for (const Range & r : merged) {
            if (t > r.low && t < r.high)
                return true;
        }
        return false;
    };
    std::stable_sort(splits.begin(), splits.end(), [](const SplitPoint & a, const SplitPoint & b) { return a.t < b.t; });
    std::vector<SplitPoint> points;
    for (const SplitPoint & p : splits) {
        if (covered(p.t))
            continue;
        // Several cuts at one t become one, and a single flag of 0 is enough to clear the result.
        if (!points.empty() && points.back().t == p.t)
            points.back().flag &= p.flag;
        else
            points.push_back(p);
    }
    // One tree node per empty slot. The slots point into earlier nodes of m_tree, and those do not
    // move while it grows.
    for (TreeNode ** slot : hangs) {
        m_tree.push_back({ { s.startX, s.startY }, { s.endX, s.endY }, s.vectorX, s.vectorY,
            s.portal >= 0 ? 1u : 0u, { nullptr, nullptr } });
        *slot = &m_tree.back();
    }
    std::vector<Point> at;
    for (const SplitPoint & p : points) {
        // The ends are copied and not computed, because later steps compare points with exact
        // equality and rounding would part vertices that segments share.
        const Point q = p.t == 0 ? Point{ s.startX, s.startY } : p.t == 1 ? Point{ s.endX, s.endY }
            : Point{ s.startX + p.t * s.vectorX, s.startY + p.t * s.vectorY };
        at.push_back(q);
        // The first call for a point fixes its place in the written vertex list, so the order of
        // these calls is part of the output.
        if (p.flag)
            VertexIndex(q);
    }
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        // A piece along an earlier segment is that segment's already.
        if (covered((points[i].t + points[i + 1].t) / 2))
            continue;
        const Point u = at[i], l = at[i + 1];
        // Rounding can make two cuts fall on one point or swap their order. Such a piece is
        // dropped, because InsertPiece needs its start to be the higher end.
        if (u == l || !Higher(u, l))
            continue;
        if (m_pieces.size() >= m_pieceLimit)
            return Fail("more pieces than the segments can make");
        m_pieces.push_back({ u, l, l.x - u.x, l.y - u.y, s.portal });
        if (!InsertPiece(&m_pieces.back()))
            return false;
    }
    return true;
}

// Returns the index of a vertex and appends it when it is new. Points that agree after truncation
// share an index: (1.231, 2) and (1.239, 2) are both stored as (1.23, 2). The geometry keeps the
// full values; only the output uses these.
uint32_t CPlaneBuilder::VertexIndex (const Point & p) {
    const VertexKey key = { Truncate(p.x), Truncate(p.y) };
    auto found = m_vertexIndex.find(key);
    if (found != m_vertexIndex.end())
        return found->second;
    const uint32_t index = (uint32_t)m_vertices.size();
    m_vertices.push_back(key);
    m_vertexIndex.emplace(key, index);
    return index;
}

//===========================================================================
// The decomposition
//===========================================================================
Trap * CPlaneBuilder::Locate (const Point & p) {
    // Descends from the root by comparing the point with vertices and walls. The result is null
    // when the way leads into a child that pruning removed, when there is no root, or after
    // STEP_LIMIT steps, so callers have to check it.
    const QNode * node = m_root;
    for (unsigned steps = 0; node && steps < STEP_LIMIT; ++steps) {
        switch (node->type) {
            case SINK_NODE:
                return node->trap;
            case Y_NODE: {
                // The same order as Higher: at equal height the greater x counts as above, and the
                // vertex itself does too.
                const bool above = p.y > node->vertex.y || (p.y == node->vertex.y && node->vertex.x <= p.x);
                node = node->child[above ? 0 : 1];
                break;
            }
            default: {
                const Piece & s = *node->piece;
                // For a wall from (0,10) to (0,0), the point (-5,5) gives 0 - 50 = -50 and is
                // left. A point exactly on the wall counts as left.
                const bool left = (p.y - s.start.y) * s.dx - (p.x - s.start.x) * s.dy <= 0;
                node = node->child[left ? 0 : 1];
                break;
            }
        }
    }
    return nullptr;
}

// The x of a trapezoid's side at height y. A missing wall gives the infinity passed in. A nearly
// level wall has no single x at a height, and dividing by its dy would blow up, so the vertex's x
// stands in for it.
double CPlaneBuilder::WallX (const Piece * wall, double y, double vertexX, double infinity) const {
    if (!wall)
        return infinity;
    if (std::fabs(wall->dy) <= TRAP_EPSILON)
        return vertexX;
    return wall->start.x + (y - wall->start.y) * wall->dx / wall->dy;
}

// Replaces the link to `from` by the links to `to` (in order); false when they do not fit.
bool CPlaneBuilder::Replace (Trap * links[2], Trap * from, Trap * const to[], unsigned toCount) {
    // Four places, because both links may equal `from` and each may bring in two trapezoids. More
    // than two left over at the end is a failure.
    Trap * result[4];
    unsigned n = 0;
    bool found = false;
    for (unsigned i = 0; i < 2; ++i) {
        if (!links[i])
            continue;
        if (links[i] == from) {
            found = true;
            for (unsigned j = 0; j < toCount; ++j) {
                // Null entries are skipped and neighbouring repeats collapse: {T, null} with T
                // replaced by {L, R} becomes {L, R}, while {A, T} would become three and fail.
                if (to[j] && (!n || result[n - 1] != to[j]))
                    result[n++] = to[j];
            }
        } else if (!n || result[n - 1] != links[i]) {
            result[n++] = links[i];
        }
    }
    if (!found || n > 2) {
        return Fail("a neighbour link is broken");
    }
    links[0] = n > 0 ? result[0] : nullptr;
    links[1] = n > 1 ? result[1] : nullptr;
    return true;
}

// Cuts t at the height of v into two new trapezoids. Returns the top one and hands back the bottom
// one, or returns null after a failure. t is dead afterwards, so callers must go on with the
// parts. The parts inherit its walls and portal numbers.
Trap * CPlaneBuilder::SplitAt (Trap * t, const Point & v, Trap ** bottomPart) {
    Trap * top = NewTrap();
    Trap * bottom = NewTrap();
    const uint32_t topId = top->id, bottomId = bottom->id;
    const double xl = WallX(t->left, v.y, v.x, -INF), xr = WallX(t->right, v.y, v.x, INF);
    *top = *t;
    // The copy overwrote the new id, so it is put back; the same goes for the bottom part.
    top->id = topId;
    *bottom = *t;
    bottom->id = bottomId;
    top->bottom = v;
    top->xLeftBottom = xl;
    top->xRightBottom = xr;
    top->below[0] = bottom;
    top->below[1] = nullptr;
    bottom->top = v;
    bottom->xLeftTop = xl;
    bottom->xRightTop = xr;
    bottom->above[0] = top;
    bottom->above[1] = nullptr;
    // The outer neighbours still point at t. Those above must now see the top part and those below
    // the bottom part.
    for (Trap * a : t->above) {
        if (a && !Replace(a->below, t, &top, 1))
            return nullptr;
    }
    for (Trap * b : t->below) {
        if (b && !Replace(b->above, t, &bottom, 1))
            return nullptr;
    }
    // The old sink becomes the Y node itself, so whatever led to t now leads to the choice between
    // its parts.
    QNode * y = t->sink;
    y->type = Y_NODE;
    y->vertex = v;
    y->trap = nullptr;
    top->sink = NewNode(SINK_NODE);
    top->sink->trap = top;
    bottom->sink = NewNode(SINK_NODE);
    bottom->sink->trap = bottom;
    y->child[0] = top->sink;
    y->child[1] = bottom->sink;
    FreeTrap(t);
    *bottomPart = bottom;
    return top;
}

// Where a piece meets the height y (its upper end when it is level).
inline double PieceX (const Piece & p, double y) {
    if (std::fabs(p.dy) <= TRAP_EPSILON)
        return p.start.x;
    return p.start.x + (y - p.start.y) * p.dx / p.dy;
}

// Makes the trapezoids begin at the piece's upper end and finish at its lower end, splitting where
// needed, then collects the chain between the two and hands it to Thread. The second search comes
// after the first split, since that split may have replaced the trapezoid it would find.
bool CPlaneBuilder::InsertPiece (const Piece * piece) {
    const Point u = piece->start, l = piece->end;
    // The trapezoid below the upper end, split there unless it ends there.
    Trap * t = Locate({ u.x + LOCATE_FRACTION * piece->dx, u.y + LOCATE_FRACTION * piece->dy });
    // The search point lies a tenth into the piece, clear of the walls that meet at its end, so it
    // may fall in a lower trapezoid and the walk has to climb. With two neighbours above, the top
    // vertex divides them: an x left of it leads to above[0].
    for (unsigned steps = 0; t && Higher(u, t->top); ++steps) {
        const double x = PieceX(*piece, t->top.y);
        Trap * next = t->above[1] && !(x < t->top.x) ? t->above[1] : t->above[0];
        if (!next || steps >= STEP_LIMIT)
            return Fail("no trapezoid above a piece's upper end");
        t = next;
    }
    if (!t)
        return Fail("a piece's upper end lies in no trapezoid");
    // When the top is already this vertex, an earlier piece made the split.
    if (!(t->top == u)) {
        Trap * lower;
        if (!SplitAt(t, u, &lower))
            return false;
    }
    // The trapezoid above the lower end, split there likewise.
    t = Locate({ l.x - LOCATE_FRACTION * piece->dx, l.y - LOCATE_FRACTION * piece->dy });
    for (unsigned steps = 0; t && Higher(t->bottom, l); ++steps) {
        const double x = PieceX(*piece, t->bottom.y);
        Trap * next = t->below[1] && !(x < t->bottom.x) ? t->below[1] : t->below[0];
        if (!next || steps >= STEP_LIMIT)
            return Fail("no trapezoid below a piece's lower end");
        t = next;
    }
    if (!t)
        return Fail("a piece's lower end lies in no trapezoid");
    if (!(t->bottom == l)) {
        Trap * lower;
        // The top part is the one that ends at the lower end, so the chain starts from it.
        t = SplitAt(t, l, &lower);
        if (!t)
            return false;
    }
    // Up from there to the trapezoid that the upper end tops.
    std::vector<Trap *> chain = { t };
    while (!(chain.back()->top == u)) {
        Trap * c = chain.back();
        const double x = PieceX(*piece, c->top.y);
        Trap * next = c->above[1] && !(x < c->top.x) ? c->above[1] : c->above[0];
        // The upper end must still lie above the top about to be crossed; otherwise the climb has
        // passed it without meeting it.
        if (!next || chain.size() >= STEP_LIMIT || !Higher(u, c->top))
            return Fail("a piece leaves the trapezoids it crosses");
        chain.push_back(next);
    }
    std::reverse(chain.begin(), chain.end());
    return Thread(piece, chain);
}

// Splits the trapezoids a piece crosses (top first) into left and right ones and
// merges those stacked between the same walls.
bool CPlaneBuilder::Thread (const Piece * piece, std::vector<Trap *> & chain) {
    // The stages depend on their order. The halves are made first, then linked outward and to each
    // other using the old links of the chain, then the old sinks become X nodes, and only then are
    // stacked halves merged.
    const size_t n = chain.size();
    std::vector<Trap *> lefts(n), rights(n);
    for (size_t i = 0; i < n; ++i) {
        Trap * o = chain[i];
        Trap * lp = NewTrap();
        Trap * rp = NewTrap();
        const double xt = PieceX(*piece, o->top.y), xb = PieceX(*piece, o->bottom.y);
        // A level piece gives no x for a height, so the vertices of the trapezoid are used.
        const double xTop = std::fabs(piece->dy) <= TRAP_EPSILON ? o->top.x : xt;
        const double xBottom = std::fabs(piece->dy) <= TRAP_EPSILON ? o->bottom.x : xb;
        for (Trap * p : { lp, rp }) {
            p->top = o->top;
            p->bottom = o->bottom;
            p->sink = NewNode(SINK_NODE);
            p->sink->trap = p;
        }
        lp->left = o->left;
        lp->right = piece;
        lp->xLeftTop = o->xLeftTop;
        lp->xLeftBottom = o->xLeftBottom;
        lp->xRightTop = xTop;
        lp->xRightBottom = xBottom;
        rp->left = piece;
        rp->right = o->right;
        rp->xLeftTop = xTop;
        rp->xLeftBottom = xBottom;
        rp->xRightTop = o->xRightTop;
        rp->xRightBottom = o->xRightBottom;
        lefts[i] = lp;
        rights[i] = rp;
    }
    // Across the top of the highest and the bottom of the lowest crossed trapezoid.
    for (int end = 0; end < 2; ++end) {
        const size_t i = end ? n - 1 : 0;
        Trap * o = chain[i];
        Trap * lp = lefts[i], * rp = rights[i];
        Trap * const * outer = end ? o->below : o->above;
        // The width of each half along the outer edge. A half that narrows to a point there,
        // within the tolerance, gets no neighbour across that edge.
        const double wl = end ? lp->xRightBottom - lp->xLeftBottom : lp->xRightTop - lp->xLeftTop;
        const double wr = end ? rp->xRightBottom - rp->xLeftBottom : rp->xRightTop - rp->xLeftTop;
        const bool hasL = !(std::fabs(wl) <= TRAP_EPSILON), hasR = !(std::fabs(wr) <= TRAP_EPSILON);
        Trap * forL = nullptr, * forR = nullptr;
        // Two outer neighbours are shared out, the left one to the left half and the right one to
        // the right half. A single one serves both halves that have width.
        if (outer[0] && outer[1]) {
            forL = hasL ? outer[0] : nullptr;
            forR = hasR ? outer[1] : nullptr;
        } else if (outer[0]) {
            forL = hasL ? outer[0] : nullptr;
            forR = hasR ? outer[0] : nullptr;
        }
        Trap ** lLinks = end ? lp->below : lp->above;
        Trap ** rLinks = end ? rp->below : rp->above;
        lLinks[0] = forL;
        rLinks[0] = forR;
        for (Trap * a : { outer[0], outer[1] }) {
            if (!a)
                continue;
            // The neighbour's link to o is replaced by just those halves that link to it, which
            // keeps the links mutual.
            Trap * to[2] = { a == forL ? lp : nullptr, a == forR ? rp : nullptr };
            if (!Replace(end ? a->above : a->below, o, to, 2))
                return false;
        }
    }
    // Between consecutive crossed trapezoids.
    for (size_t i = 0; i + 1 < n; ++i) {
        Trap * up = chain[i], * down = chain[i + 1];
        if (!(up->below[0] == down || up->below[1] == down) || !(down->above[0] == up || down->above[1] == up))
            return Fail("crossed trapezoids are not neighbours");
        // The second neighbour at the shared level, if there is one, on either side of the vertex
        // between the two trapezoids.
        Trap * otherBelow = up->below[0] == down ? up->below[1] : up->below[0];
        Trap * otherAbove = down->above[0] == up ? down->above[1] : down->above[0];
        // Decides which half meets the other neighbours. With the piece at x 3 and the vertex at x
        // 7 they lie to the right, so the right halves take them and the left halves link only to
        // each other, which lets them merge below.
        const bool otherRight = up->bottom.x > PieceX(*piece, up->bottom.y);
        Trap * lu = lefts[i], * ru = rights[i], * ld = lefts[i + 1], * rd = rights[i + 1];
        if (otherRight) {
            lu->below[0] = ld;
            ru->below[0] = rd;
            ru->below[1] = otherBelow;
            ld->above[0] = lu;
            rd->above[0] = ru;
            rd->above[1] = otherAbove;
        } else {
            // On the left side the other neighbour comes first, because index 0 has to be the left
            // one.
            lu->below[0] = otherBelow ? otherBelow : ld;
            lu->below[1] = otherBelow ? ld : nullptr;
            ru->below[0] = rd;
            ld->above[0] = otherAbove ? otherAbove : lu;
            ld->above[1] = otherAbove ? lu : nullptr;
            rd->above[0] = ru;
        }
        Trap * toUp = otherRight ? ru : lu;
        Trap * toDown = otherRight ? rd : ld;
        if (otherBelow && !Replace(otherBelow->above, up, &toUp, 1))
            return false;
        if (otherAbove && !Replace(otherAbove->below, down, &toDown, 1))
            return false;
    }
    for (size_t i = 0; i < n; ++i) {
        // The old sink now asks on which side of the piece a point lies, and its parents need no
        // change.
        QNode * x = chain[i]->sink;
        x->type = X_NODE;
        x->piece = piece;
        x->trap = nullptr;
        x->child[0] = lefts[i]->sink;
        x->child[1] = rights[i]->sink;
        FreeTrap(chain[i]);
    }
    // Stacked pieces between the same walls become one: the lower keeps its sink.
    for (std::vector<Trap *> * side : { &lefts, &rights }) {
        std::vector<Trap *> & pieces = *side;
        size_t run = 0;                     // the first crossed trapezoid whose piece merged into this one
        for (size_t i = 0; i + 1 < n; ++i) {
            Trap * up = pieces[i], * down = pieces[i + 1];
            // Merging needs the same walls on both sides and each as the other's only neighbour at
            // the shared level. A side neighbour there means that the vertex still bounds
            // something, and a new run begins.
            if (up->left != down->left || up->right != down->right || up->below[0] != down || up->below[1]
                || down->above[0] != up || down->above[1]) {
                run = i + 1;
                continue;
            }
            // The lower one grows upward: it takes over the top, the upper links and the upper
            // corners.
            down->above[0] = up->above[0];
            down->above[1] = up->above[1];
            down->top = up->top;
            down->xLeftTop = up->xLeftTop;
            down->xRightTop = up->xRightTop;
            for (Trap * a : up->above) {
                if (a && !Replace(a->below, up, &down, 1))
                    return false;
            }
            // Goes back over the whole run, because earlier X nodes point at the sink that dies
            // now. With three halves merging, the second step redirects the nodes of both the
            // first and the second to the third's sink.
            for (size_t k = run; k <= i; ++k)
                chain[k]->sink->child[side == &lefts ? 0 : 1] = down->sink;
            up->sink->alive = false;
            FreeTrap(up);
        }
    }
    return true;
}

//===========================================================================
// Pruning
//===========================================================================
bool RemovableTrap (const Trap * t) {
    // Exactly zero height, at most one neighbour above and below, and no portal as a wall. With
    // two neighbours on a side, taking it out could leave a trapezoid with more links than it can
    // hold.
    return t->top.y == t->bottom.y && !t->above[1] && !t->below[1] && !(t->left && t->left->portal >= 0)
        && !(t->right && t->right->portal >= 0);
}

bool CPlaneBuilder::PruneZeroHeight (bool * removed) {
    *removed = false;
    // One pass over the slivers, listed beforehand because removal rewrites the links that
    // RemovableTrap looks at. The graph is redirected before the links are, as firstKept still
    // follows them.
    std::vector<Trap *> gone;
    for (Trap & t : m_traps) {
        if (t.alive && RemovableTrap(&t))
            gone.push_back(&t);
    }
    if (gone.empty())
        return true;
    auto firstKept = [](Trap * t, bool down) -> QNode * {
        // Follows the first link up or down past further slivers; the result is null when the
        // plane ends first.
        for (unsigned steps = 0; t && steps < STEP_LIMIT; ++steps) {
            t = down ? t->below[0] : t->above[0];
            if (t && !RemovableTrap(t))
                return t->sink;
        }
        return nullptr;
    };
    for (QNode & node : m_nodes) {
        if (!node.alive || node.type == SINK_NODE)
            continue;
        for (int c = 0; c < 2; ++c) {
            QNode * child = node.child[c];
            if (!child || child->type != SINK_NODE || !RemovableTrap(child->trap))
                continue;
            // Below a Y node, the upper child passes to the first kept trapezoid below the sliver
            // and the lower child to the first one above it. An X node just loses the child, so
            // Locate can return null there.
            node.child[c] = node.type == Y_NODE ? firstKept(child->trap, c == 0) : nullptr;
        }
    }
    if (m_root && m_root->type == SINK_NODE && RemovableTrap(m_root->trap))
        m_root = nullptr;
    // Joins the neighbours above and below directly. When one side has none, Replace gets a null
    // and the link is simply dropped.
    for (Trap * t : gone) {
        for (Trap * a : t->above) {
            if (a && !Replace(a->below, t, &t->below[0], 1))
                return false;
        }
        for (Trap * b : t->below) {
            if (b && !Replace(b->above, t, &t->above[0], 1))
                return false;
        }
        t->sink->alive = false;
        FreeTrap(t);
    }
    *removed = true;
    return true;
}

// Floods from the seeds through the neighbour links, then trims the query graph to what leads to a
// reached trapezoid. Whatever no seed reaches is marked dead, so with no seeds nothing is left.
bool CPlaneBuilder::KeepReached (const SeedPoint seeds[], unsigned seedCount) {
    std::vector<Trap *> stack;
    for (unsigned i = 0; i < seedCount; ++i) {
        // A seed level with a vertex can fall into a zero-height sliver that the pruning
        // took away; the ground just above or below it is the seed's own.
        Trap * t = Locate({ seeds[i].x, seeds[i].y });
        // Tried only while nothing is found, first 0.005 up and then 0.005 down.
        for (double nudge : { SEED_NUDGE, -SEED_NUDGE }) {
            if (!t)
                t = Locate({ seeds[i].x, seeds[i].y + nudge });
        }
        if (t && !t->reached) {
            t->reached = true;
            stack.push_back(t);
        }
    }
    while (!stack.empty()) {
        Trap * t = stack.back();
        stack.pop_back();
        for (Trap * n : { t->above[0], t->above[1], t->below[0], t->below[1] }) {
            if (n && !n->reached) {
                n->reached = true;
                stack.push_back(n);
            }
        }
    }
    // A node is kept when some sink below it is: children come before their parents in
    // creation order only loosely, so settle it by walking from every node.
    std::vector<QNode *> order;
    // The flag is false on the way down and true on the way back. A node is pushed again before
    // its children, so it is judged after them, when their marks are settled.
    std::vector<std::pair<QNode *, bool>> walk;
    if (m_root)
        walk.push_back({ m_root, false });
    for (QNode & n : m_nodes)
        n.flags = 0;
    while (!walk.empty()) {
        auto [n, done] = walk.back();
        walk.pop_back();
        if (done) {
            bool kept = n->type == SINK_NODE ? n->trap->reached : false;
            if (n->type != SINK_NODE) {
                // One child that is still wanted is enough to keep the node.
                for (QNode * c : n->child) {
                    if (c && !(c->flags & NODE_REMOVABLE))
                        kept = true;
                }
            }
            if (!kept)
                n->flags |= NODE_REMOVABLE;
            continue;
        }
        if (n->flags & NODE_REACHED)
            continue;
        n->flags |= NODE_REACHED;
        walk.push_back({ n, true });
        if (n->type != SINK_NODE) {
            for (QNode * c : n->child) {
                if (c && !(c->flags & NODE_REACHED))
                    walk.push_back({ c, false });
            }
        }
        if (walk.size() > STEP_LIMIT)
            return Fail("the query graph does not end");
    }
    for (QNode & n : m_nodes) {
        if (!n.alive)
            continue;
        // Nodes the root does not lead to go as well, such as sinks whose X nodes were redirected.
        // Links from kept nodes to dropped ones become null, and Write puts them out as NO_INDEX.
        if (!(n.flags & NODE_REACHED) || (n.flags & NODE_REMOVABLE)) {
            n.alive = false;
            continue;
        }
        if (n.type != SINK_NODE) {
            for (QNode *& c : n.child) {
                if (c && (c->flags & NODE_REMOVABLE))
                    c = nullptr;
            }
        }
    }
    if (m_root && !m_root->alive)
        m_root = nullptr;
    // A trapezoid also needs a living sink: one that is linked to its neighbours but not found
    // through the graph is dropped.
    for (Trap & t : m_traps) {
        if (t.alive && (!t.reached || !t.sink->alive))
            FreeTrap(&t);
    }
    return true;
}

//===========================================================================
// Portals
//===========================================================================
bool CPlaneBuilder::SplitForExtent (Trap * t, bool leftWall, const Extent & e) {
    // Limits a portal wall to the extent recorded by the plane on its other side. A trapezoid
    // wholly outside that extent loses the portal; one that sticks out is split, and the part
    // outside loses it. With an extent from y 100 to 40, a trapezoid from 120 to 20 keeps the
    // portal only between 100 and 40.
    uint16_t & mine = leftWall ? t->portalLeft : t->portalRight;
    if (t->bottom.y >= e.topY || t->top.y <= e.bottomY) {
        mine = NO_PORTAL;
        return true;
    }
    const Point top = { e.topX, e.topY }, bottom = { e.bottomX, e.bottomY };
    if (t->top.y > e.topY) {
        VertexIndex(top);
        Trap * lower;
        Trap * upper = SplitAt(t, top, &lower);
        if (!upper)
            return false;
        (leftWall ? upper->portalLeft : upper->portalRight) = NO_PORTAL;
        // The split killed t, so the test of the lower end goes on with the part below it.
        t = lower;
    }
    if (t->bottom.y < e.bottomY) {
        VertexIndex(bottom);
        Trap * lower;
        if (!SplitAt(t, bottom, &lower))
            return false;
        (leftWall ? lower->portalLeft : lower->portalRight) = NO_PORTAL;
    }
    return true;
}

bool CPlaneBuilder::Portals (const PortalDef defs[], unsigned defCount) {
    // The index here equals Piece::portal, which is how a wall finds its portal.
    for (unsigned i = 0; i < defCount; ++i)
        m_portals.push_back({ defs[i].pairPlane, defs[i].pairId, defs[i].sideFlags, defs[i].sideFlags, {}, {} });
    for (Trap & t : m_traps) {
        if (!t.alive)
            continue;
        t.portalLeft = t.left && t.left->portal >= 0 ? (uint16_t)t.left->portal : NO_PORTAL;
        t.portalRight = t.right && t.right->portal >= 0 ? (uint16_t)t.right->portal : NO_PORTAL;
    }
    // Plane 0 has no earlier plane whose extents it could match.
    if (m_plane) {
        // By index and with the size read anew, because the splits append parts that need a visit
        // too. When the left wall splits t, t is dead, so the check for the right wall skips it
        // and the parts are handled when their turn comes.
        for (size_t i = 0; i < m_traps.size(); ++i) {
            Trap * t = &m_traps[i];
            for (bool leftWall : { true, false }) {
                const uint16_t portal = leftWall ? t->portalLeft : t->portalRight;
                if (!t->alive || portal == NO_PORTAL || portal >= m_portals.size())
                    continue;
                const BuildPortal & p = m_portals[portal];
                auto found = m_extents->find((uint32_t)p.pairId | (uint32_t)p.pairPlane << 16);
                if (found != m_extents->end() && !SplitForExtent(t, leftWall, found->second))
                    return false;
            }
        }
    }
    for (Trap & t : m_traps) {
        if (!t.alive)
            continue;
        if (t.portalLeft != NO_PORTAL && t.portalLeft < m_portals.size())
            m_portals[t.portalLeft].list[SIDE_RIGHT].push_back(&t);
        if (t.portalRight != NO_PORTAL && t.portalRight < m_portals.size())
            m_portals[t.portalRight].list[SIDE_LEFT].push_back(&t);
    }
    // Taken before the loop, so the second halves added below are not looked at again.
    const size_t defined = m_portals.size();
    for (size_t i = 0; i < defined; ++i) {
        BuildPortal & p = m_portals[i];
        if (!p.list[SIDE_LEFT].empty() && !p.list[SIDE_RIGHT].empty()) {
            // A portal to another plane may have ground on one side here, as its other side
            // belongs to that plane. A portal within the plane with ground on both sides is made
            // into two, one for each side.
            if (p.pairPlane != m_plane) {
                const Trap * t = p.list[SIDE_RIGHT][0];
                MapLogMsg(2, "Failure: Dual-sided portal singleton at (%f, %f)", t->xLeftTop, t->top.y);
                return Fail("a portal has walkable ground on both sides");
            }
            BuildPortal second = { p.pairPlane, p.pairId, p.sideFlags, p.sideFlags, {}, {} };
            second.list[SIDE_RIGHT].swap(p.list[SIDE_RIGHT]);
            // The left side keeps the defined index and the right side moves to a new one, so its
            // trapezoids have to be renumbered.
            const uint16_t index = (uint16_t)m_portals.size();
            for (Trap * t : second.list[SIDE_RIGHT])
                t->portalLeft = index;
            // If only the first side flag is set, the new right-hand portal becomes one-way; if
            // only the second, the left-hand one. With both or neither, no portal is marked.
            const uint8_t sides = p.sideFlags & (PORTAL_SIDE_FIRST | PORTAL_SIDE_SECOND);
            if (sides == PORTAL_SIDE_FIRST)
                second.flags |= PORTAL_FLAG_ONE_WAY;
            else if (sides == PORTAL_SIDE_SECOND)
                p.flags |= PORTAL_FLAG_ONE_WAY;
            // This may move the whole vector, so `p` must not be used after it.
            m_portals.push_back(std::move(second));
        }
    }
    for (size_t i = 0; i < m_portals.size(); ++i) {
        BuildPortal & p = m_portals[i];
        // By now a portal has trapezoids on one side at most.
        const int side = p.list[SIDE_LEFT].empty() ? SIDE_RIGHT : SIDE_LEFT;
        std::vector<Trap *> & list = p.list[side];
        if (list.empty())
            continue;
        std::stable_sort(list.begin(), list.end(), [](const Trap * a, const Trap * b) {
            return a->top.y > b->top.y || (a->top.y == b->top.y && a->top.x > b->top.x);
        });
        p.run.push_back(list[0]);
        // Ends at the first gap over the tolerance: trapezoids from 100 to 80, 80 to 50 and 30 to
        // 10 give a run of the first two. This needs the sort from top to bottom above.
        for (size_t j = 1; j < list.size() && std::fabs(list[j]->top.y - p.run.back()->bottom.y) <= TRAP_EPSILON; ++j)
            p.run.push_back(list[j]);
        if (p.run.size() > PORTAL_RUN_MAX)
            return Fail("a portal runs along too many trapezoids");
        if (p.pairPlane != m_plane) {
            const Trap * first = p.run.front(), * last = p.run.back();
            const bool right = side == SIDE_RIGHT;
            // Stored under this plane's own number, which the partner portal on a later plane
            // names as its pairPlane. The ends are taken at the wall the portal lies on: the left
            // wall for trapezoids on its right.
            m_extents->insert_or_assign((uint32_t)p.pairId | (uint32_t)m_plane << 16,
                Extent{ right ? first->xLeftTop : first->xRightTop, first->top.y,
                    right ? last->xLeftBottom : last->xRightBottom, last->bottom.y });
        }
    }
    return true;
}

//===========================================================================
// Writing
//===========================================================================
template <class T>
void Put (CByteArray * out, T value) {
    out->AddBytes(&value, sizeof(value));
}

// Numbers the trapezoids and nodes and registers the remaining vertices before writing, because
// the counts come first and the records refer to each other by number. After a failure here
// nothing has been added for this plane.
bool CPlaneBuilder::Write (const SeedPoint seeds[], unsigned seedCount, CByteArray * out) {
    std::vector<Trap *> traps;
    for (Trap & t : m_traps) {
        if (!t.alive)
            continue;
        t.out = (uint32_t)traps.size();
        traps.push_back(&t);
    }
    // Node numbers: the second child pushed is numbered first.
    std::vector<QNode *> kinds[NODE_TYPES];
    std::vector<QNode *> stack;
    for (QNode & n : m_nodes)
        n.flags &= ~NODE_NUMBERED;
    if (m_root)
        stack.push_back(m_root);
    while (!stack.empty()) {
        QNode * n = stack.back();
        stack.pop_back();
        // A sink shared by several X nodes is met more than once but numbered the first time only.
        if (n->flags & NODE_NUMBERED)
            continue;
        n->flags |= NODE_NUMBERED;
        // The node types have separate index ranges, so a child's index also tells its type. The
        // type value picks the entry, so this order must match the type constants.
        const uint32_t base[NODE_TYPES] = { FIRST_X_NODE_INDEX, FIRST_Y_NODE_INDEX, FIRST_SINK_NODE_INDEX };
        n->out = base[n->type] + (uint32_t)kinds[n->type].size();
        kinds[n->type].push_back(n);
        if (n->type != SINK_NODE) {
            for (QNode * c : n->child) {
                if (c)
                    stack.push_back(c);
            }
        }
    }
    // A vertex added after the counts are written would make the vertex count wrong. From here on,
    // the calls to VertexIndex only look up.
    for (QNode * x : kinds[X_NODE]) {
        VertexIndex(x->piece->start);
        VertexIndex(x->piece->end);
    }
    for (QNode * y : kinds[Y_NODE])
        VertexIndex(y->vertex);
    uint32_t references = 0;
    for (const BuildPortal & p : m_portals)
        references += (uint32_t)p.run.size();
    for (const Trap * t : traps) {
        // An infinite side means that the seeds reach the unbounded ground around the walls.
        if (t->xLeftTop == -INF || t->xLeftBottom == -INF || t->xRightTop == INF || t->xRightBottom == INF
            || t->top.y == INF || t->bottom.y == -INF) {
            MapLogMsg(2, "Failure: Infinite trapezoid bounds");
            return Fail("the walkable area is not closed");
        }
    }

    out->SetGrowth(OUTPUT_GROWTH);
    unsigned length;
    MsChunkWriteTag(MAP_STAGE_BLOAT, 0, 0, &length, out);
    const uint32_t counts[] = { seedCount, (uint32_t)m_vertices.size(), (uint32_t)traps.size(),
        (uint32_t)kinds[X_NODE].size(), (uint32_t)kinds[Y_NODE].size(), (uint32_t)kinds[SINK_NODE].size(),
        (uint32_t)m_portals.size(), references };
    out->AddBytes(counts, sizeof(counts));
    MsChunkPatchLength(MAP_STAGE_BLOAT, length, out);

    MsChunkWriteTag(MAP_STAGE_BLOAT, 11, 0, &length, out);
    for (unsigned i = 0; i < seedCount; ++i) {
        Put(out, (float)seeds[i].x);
        Put(out, (float)seeds[i].y);
    }
    MsChunkPatchLength(MAP_STAGE_BLOAT, length, out);

    MsChunkWriteTag(MAP_STAGE_BLOAT, 1, 0, &length, out);
    for (const VertexKey & v : m_vertices) {
        Put(out, (float)v.x);
        Put(out, (float)v.y);
    }
    MsChunkPatchLength(MAP_STAGE_BLOAT, length, out);

    MsChunkWriteTag(MAP_STAGE_BLOAT, 2, 0, &length, out);
    for (const Trap * t : traps) {
        for (const Trap * n : { t->above[0], t->above[1], t->below[0], t->below[1] })
            Put<uint32_t>(out, n ? n->out : NO_INDEX);
        Put(out, t->portalLeft);
        Put(out, t->portalRight);
        // The right x is raised to the left one when rounding has let the sides cross, and the two
        // heights are put in order likewise.
        const double yTop = std::max(t->top.y, t->bottom.y), yBottom = std::min(t->top.y, t->bottom.y);
        const float values[] = { (float)yTop, (float)yBottom, (float)t->xLeftTop,
            (float)std::max(t->xLeftTop, t->xRightTop), (float)t->xLeftBottom,
            (float)std::max(t->xLeftBottom, t->xRightBottom) };
        out->AddBytes(values, sizeof(values));
    }
    MsChunkPatchLength(MAP_STAGE_BLOAT, length, out);

    MsChunkWriteTag(MAP_STAGE_BLOAT, 3, 0, &length, out);
    // An empty graph is written as a sink, since there is no node to take the type from.
    out->AddByte(m_root ? m_root->type : (uint8_t)SINK_NODE);
    MsChunkPatchLength(MAP_STAGE_BLOAT, length, out);

    auto childIndex = [](const QNode * c) { return c ? c->out : NO_INDEX; };
    MsChunkWriteTag(MAP_STAGE_BLOAT, 4, 0, &length, out);
    for (const QNode * x : kinds[X_NODE]) {
        Put(out, VertexIndex(x->piece->start));
        Put(out, VertexIndex(x->piece->end));
        Put(out, childIndex(x->child[0]));
        Put(out, childIndex(x->child[1]));
    }
    MsChunkPatchLength(MAP_STAGE_BLOAT, length, out);

    MsChunkWriteTag(MAP_STAGE_BLOAT, 5, 0, &length, out);
    for (const QNode * y : kinds[Y_NODE]) {
        Put(out, VertexIndex(y->vertex));
        Put(out, childIndex(y->child[0]));
        Put(out, childIndex(y->child[1]));
    }
    MsChunkPatchLength(MAP_STAGE_BLOAT, length, out);

    MsChunkWriteTag(MAP_STAGE_BLOAT, 6, 0, &length, out);
    for (const QNode * s : kinds[SINK_NODE])
        Put(out, s->trap->out);
    MsChunkPatchLength(MAP_STAGE_BLOAT, length, out);

    MsChunkWriteTag(MAP_STAGE_BLOAT, 10, 0, &length, out);
    for (const BuildPortal & p : m_portals) {
        for (const Trap * t : p.run)
            Put(out, t->out);
    }
    MsChunkPatchLength(MAP_STAGE_BLOAT, length, out);

    MsChunkWriteTag(MAP_STAGE_BLOAT, 9, 0, &length, out);
    // Start of each portal's run in the list of trapezoid numbers written just before. It relies
    // on both loops going through the portals in the same order: runs of 3, 1 and 2 start at 0, 3
    // and 4.
    uint32_t first = 0;
    for (const BuildPortal & p : m_portals) {
        Put(out, (uint16_t)p.run.size());
        Put(out, (uint16_t)first);
        Put(out, p.pairPlane);
        Put(out, p.pairId);
        out->AddByte(p.flags);
        first += (uint32_t)p.run.size();
    }
    MsChunkPatchLength(MAP_STAGE_BLOAT, length, out);
    return true;
}

bool CPlaneBuilder::Build (const Segment segments[], unsigned segmentCount, const PortalDef portals[],
    unsigned portalCount, const SeedPoint seeds[], unsigned seedCount, MsProgress * progress, CByteArray * out) {
    // The store of pieces holds twice the segments: walls that cross more often than that
    // make a plane no map should hold.
    m_pieceLimit = 2 * segmentCount;
    // One unbounded trapezoid covers the plane at first, so any finite point is located from the
    // beginning. Its top and bottom lie above and below any finite vertex in the order used by
    // Higher.
    Trap * start = NewTrap();
    start->xLeftTop = start->xLeftBottom = -INF;
    start->xRightTop = start->xRightBottom = INF;
    start->top = { INF, INF };
    start->bottom = { -INF, -INF };
    start->sink = NewNode(SINK_NODE);
    start->sink->trap = start;
    m_root = start->sink;

    if (progress)
        progress->Push(0.8f);
    // The result can be ignored, because a failure sets m_failed and that ends the loop.
    for (unsigned i = 0; i < segmentCount && !m_failed; ++i)
        InsertSegment(segments[i]);
    if (progress)
        progress->Pop();
    if (progress)
        progress->Push(0.1f);
    // Repeated until a pass removes nothing: when slivers go, two links of a neighbour can become
    // one, and that can make another trapezoid removable.
    for (bool removed = true; removed && !m_failed; ) {
        if (!PruneZeroHeight(&removed))
            break;
    }
    if (!m_failed)
        KeepReached(seeds, seedCount);
    if (progress)
        progress->Pop();
    if (progress)
        progress->Push(0.1f);
    if (!m_failed)
        Portals(portals, portalCount);
    if (progress)
        progress->Pop();
    return !m_failed && Write(seeds, seedCount, out);
}

} // namespace

// Writes the number of planes and then the planes in order. Walls must be grouped by plane,
// starting at 0 without a gap, and portals must follow the same order; seeds may come in any
// order. After a false return the output can hold a partial result, which the caller has to
// discard.
bool WritePlanes (const Outlines & outlines, MsProgress * progress, CByteArray * out) {
    ASSERT(out);
    const unsigned countAt = out->Count();
    Put<uint32_t>(out, 0);
    ExtentMap extents;
    const TArray<Segment> & segments = outlines.segments;
    const TArray<PortalDef> & portals = outlines.portals;
    const TArray<SeedPoint> & seeds = outlines.seeds;
    unsigned s = 0, p = 0, d = 0, planes = 0;
    std::vector<SeedPoint> planeSeeds;
    while (s < segments.Count()) {
        const unsigned plane = planes;
        // A plane without walls between two others ends up here, as does a plane whose walls are
        // not together.
        if (segments[s].plane != plane) {
            MapLogMsg(2, "PathConvert: the walls of plane %u follow those of plane %u", segments[s].plane, plane - 1);
            MapLogMsg(2, "Failed to build path map for map index %d", (int)plane);
            return false;
        }
        const unsigned s0 = s, p0 = p;
        while (s < segments.Count() && segments[s].plane == plane)
            ++s;
        while (p < portals.Count() && portals[p].plane == plane)
            ++p;
        planeSeeds.clear();
        for (d = 0; d < seeds.Count(); ++d) {
            if (seeds[d].plane == plane)
                planeSeeds.push_back(seeds[d]);
        }
        // Plane 0 gets the whole share of the progress and the later planes none.
        if (progress)
            progress->Push(plane ? 0.0f : 1.0f);
        // A fresh builder for each plane; only the portal extents carry over.
        CPlaneBuilder builder(plane, &extents);
        const bool built = builder.Build(segments.Ptr() + s0, s - s0, portals.Ptr() + p0, p - p0,
            planeSeeds.data(), (unsigned)planeSeeds.size(), progress, out);
        if (progress)
            progress->Pop();
        if (!built) {
            MapLogMsg(2, "Failed to build path map for map index %d", (int)plane);
            return false;
        }
        ++planes;
    }
    // Fills in the count reserved at the start. The address is worked out now from the offset,
    // since the array may have moved while growing.
    memcpy(out->Ptr() + countAt, &planes, sizeof(planes));
    if (planes < outlines.propPlanes.Count()) {
        MapLogMsg(2, "This map has %u pathable props but only %u pathing maps were built. This can happen when "
            "there are props that have nothing but degenerate pathing segments. Check for props that have been "
            "placed in ways that would invalidate their pathing.  For example a horizontal walkable plane that has "
            "been rotated making it vertical would cause this error.Check RirUvir.log for the locations of the "
            "degenerate pathing data.", outlines.propPlanes.Count(), planes);
        return false;
    }
    return true;
}

} // namespace IPath
