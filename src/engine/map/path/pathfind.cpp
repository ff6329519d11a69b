// Path search: locating points through a plane's query graph, the best-first search
// over trapezoids (each entered at one point of its boundary) and the funnel walk that
// turns the chain of entered trapezoids into corner points.
//
// The search's costs and estimates use the base library's table roots and reciprocals:
// routes are compared, not measured, and the table values keep the search cheap.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>
#include "engine/map/path/pathlocal.h"
#include "base/rtl/err.h"

using namespace IPath;

namespace {

const float LOCATE_SHRINK   = 0.01f;        // a moved point stays this far inside the corners
// Applied twice in FunnelCross: first to the raw cross product, then to the cross product of unit
// vectors, where it bounds the sine of the angle.
const float CROSS_NEAR_ZERO = 0.01f;
const float CROSS_CHECK_UNIT = 1;           // below this the cross product is judged on unit vectors
// Compared with the fraction u along a crossing, so it is a share of the crossing's length and not
// a distance.
const float CROSSING_MARGIN = 0.01f;
const float ESTIMATE_INSIDE_BONUS = 0.01f;
const float SIDE_SHARE_START = 0.9f;        // a crossing point without a course to the goal

// Copies the raw bits so that the step-limit log in CFunnel::Run gives the exact coordinates, with
// nothing lost to decimal rounding.
uint32_t FloatBits (float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The upper bound is applied last, so if low exceeds high the result is high.
float Clamp (float value, float low, float high) {
    return MathMinFloat(MathMaxFloat(value, low), high);
}

float TableLength (float dx, float dy) {
    const float lengthSq = dx * dx + dy * dy;
    return lengthSq > 0 ? MathSqrt(lengthSq) : 0;
}

// Squared distance from (x, y) to the horizontal segment at y0 from xa to xb, and the
// point of it nearest.
float DistSqToHorizontal (float x, float y, float y0, float xa, float xb, MathVec2 * nearest) {
    // The ends may come in either order, hence the min and max before clamping.
    nearest->x = Clamp(x, MathMinFloat(xa, xb), MathMaxFloat(xa, xb));
    nearest->y = y0;
    const float dx = x - nearest->x, dy = y - y0;
    return dx * dx + dy * dy;
}

// The point of segment a..b nearest p, through the table reciprocal.
float DistSqToSegmentFast (const MathVec2 & p, const MathVec2 & a, const MathVec2 & b, MathVec2 * nearest) {
    const MathVec2 d = { b.x - a.x, b.y - a.y };
    const float lengthSq = d.x * d.x + d.y * d.y;
    float t = 0;
    // With a and b at the same place t stays 0, so the nearest point is a and no reciprocal of
    // zero is taken.
    if (lengthSq > 0)
        t = Clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) * MathRecip(lengthSq), 0, 1);
    nearest->x = a.x + t * d.x;
    nearest->y = a.y + t * d.y;
    const float dx = p.x - nearest->x, dy = p.y - nearest->y;
    return dx * dx + dy * dy;
}

// Starts a new visit pass without clearing the marks: a node counts as visited only when its entry
// equals the current nodeVisit. When the counter wraps to 0 the old marks could match again, so
// the array is cleared and counting restarts at 1, which keeps 0 meaning "not visited".
void MarkVisitBegin (CPathMap * path) {
    if (!++path->nodeVisit) {
        memset(path->nodeVisits.Ptr(), 0, path->nodeVisits.Bytes());
        path->nodeVisit = 1;
    }
}

//===========================================================================
// The search
//===========================================================================
class CSearch {
public:
    // One object serves one search. AddStart seeds the queue, Run expands it, and the nodes then
    // stay alive in the map's nodeTable so that PathFind can walk them. The working storage
    // belongs to the CPathMap and there is no destructor to release it, so Cleanup has to be
    // called after the route is built and before another search starts.
    CSearch (CPathMap * path, const PathPoint & goal, float maxDistance)
        : m_path(path), m_goal(goal), m_maxDistance(maxDistance) {}

    void       AddStart (const PathPoint & start);
    PathNode * Run (const PathTrapezoid * goalTrapezoid);
    // The nearest trapezoid reached when the goal was not.
    const PathTrapezoid * Nearest () const { return m_nearest; }
    uint32_t              NearestPlane () const { return m_nearestPlane; }
    // There is at most one node per trapezoid, indexed by trapezoid id; null means this search has
    // not reached the trapezoid yet.
    PathNode *            NodeOf (const PathTrapezoid * trapezoid) const { return m_path->nodeTable[trapezoid->id]; }
    void                  Cleanup ();

private:
    // Open means unreached or still waiting in the queue. Both Expand methods test this before
    // calling Offer, because Offer clears the closed flag and would otherwise put a finished
    // trapezoid back in the queue.
    bool IsOpen (const PathTrapezoid * trapezoid) const {
        const PathNode * node = NodeOf(trapezoid);
        return !node || !node->closed;
    }
    void ExpandSide (PathNode * from, const PathTrapezoid * to, bool above);
    void ExpandPortal (PathNode * from, uint16_t portalIndex, bool leftSide);
    void Offer (PathNode * from, float x, float y, uint32_t plane, const PathTrapezoid * to);
    float Estimate (const PathTrapezoid & t) const;
    PathNode * NewNode ();

    CPathMap *            m_path;
    PathPoint             m_goal;
    float                 m_maxDistance;
    // Infinite so that the first node expanded, the start, becomes the nearest one.
    float                 m_nearestDistSq = INFINITY;
    const PathTrapezoid * m_nearest = nullptr;
    uint32_t              m_nearestPlane = 0;
};

// Nodes come from the pool by placement new and are listed in searchNodes, from which Cleanup
// destroys them by hand. The caller must set node->trapezoid, since Cleanup reads its id to clear
// the table entry.
PathNode * CSearch::NewNode () {
    void * block = m_path->nodePool.Alloc(sizeof(PathNode), "IPath::PathNode");
    PathNode * node = new (block) PathNode;
    m_path->searchNodes.Add(node);
    return node;
}

// The start is alone in the queue, so its order of 0 needs no estimate. Its null parent is what
// ends ReverseChain.
void CSearch::AddStart (const PathPoint & start) {
    PathNode * node = NewNode();
    node->closed = 0;
    node->cost = 0;
    node->order = 0;
    node->x = start.x;
    node->y = start.y;
    node->plane = start.plane;
    node->trapezoid = start.trapezoid;
    node->parent = nullptr;
    m_path->nodeTable[start.trapezoid->id] = node;
    m_path->queue.Add(node);
}

// Measures from the goal to the nearer of the trapezoid's bottom and top sides; the slanted sides
// are not considered. For a trapezoid from y 0 to 10 with the goal inside at y 3, the distances
// are 3 and 7, and the estimate is 3 - 0.01 = 2.99. The nearest point is filled in only because
// the helper returns it.
float CSearch::Estimate (const PathTrapezoid & t) const {
    MathVec2 nearest;
    const float bottom = DistSqToHorizontal(m_goal.x, m_goal.y, t.yBottom, t.xLeftBottom, t.xRightBottom, &nearest);
    const float top = DistSqToHorizontal(m_goal.x, m_goal.y, t.yTop, t.xLeftTop, t.xRightTop, &nearest);
    const float distSq = MathMinFloat(bottom, top);
    float estimate = distSq > 0 ? MathSqrt(distSq) : 0;
    // A small preference for trapezoids at the goal's height when estimates are otherwise equal.
    // It can take the estimate just below zero, for instance to -0.01 with the goal on the top
    // side.
    if (t.yBottom <= m_goal.y && m_goal.y <= t.yTop)
        estimate -= ESTIMATE_INSIDE_BONUS;
    return estimate;
}

// Proposes entering `to` at (x, y) from `from`. The cost is the sum of straight pieces between
// entry points, and passing a portal adds nothing of its own. A trapezoid already queued keeps its
// single node, which is overwritten when the new order is no worse.
void CSearch::Offer (PathNode * from, float x, float y, uint32_t plane, const PathTrapezoid * to) {
    const float cost = from->cost + TableLength(x - from->x, y - from->y);
    // Written as a negated "less than" so that a cost equal to the limit, or one that is not a
    // number, is turned away too.
    if (!(cost < m_maxDistance))
        return;
    const float order = cost + Estimate(*to);
    PathNode * node = NodeOf(to);
    if (node) {
        // Both orders contain the same estimate for this trapezoid, so this in effect compares
        // costs. On a tie the newer offer wins.
        if (order > node->order)
            return;
        // The node must leave the queue before its order changes, since the heap's arrangement
        // depends on that value; it is added again below with the new one.
        if (node->IsLinked())
            m_path->queue.Remove(node->Index());
    }
    else {
        node = NewNode();
        m_path->nodeTable[to->id] = node;
    }
    node->closed = 0;
    node->cost = cost;
    node->order = order;
    node->parent = from;
    node->x = x;
    node->y = y;
    node->plane = plane;
    node->trapezoid = to;
    m_path->queue.Add(node);
}

// Tries a neighbour across the top or bottom side in the same plane. The way through is the x
// range both sides share: the larger of the two left ends to the smaller of the two right ends.
void CSearch::ExpandSide (PathNode * from, const PathTrapezoid * to, bool above) {
    if (!to || !IsOpen(to))
        return;
    const PathTrapezoid & n = *from->trapezoid;
    float y, left, right;
    if (above) {
        y = to->yBottom;
        left = MathMaxFloat(n.xLeftTop, to->xLeftBottom);
        right = MathMinFloat(n.xRightTop, to->xRightBottom);
    }
    else {
        y = to->yTop;
        left = MathMaxFloat(n.xLeftBottom, to->xLeftTop);
        right = MathMinFloat(n.xRightBottom, to->xRightTop);
    }
    // Where the course toward the goal crosses the side, or near the entry point.
    float x;
    // t is the fraction of the line from the entry point to the goal at which it meets the side's
    // height. From (2, 0) to a goal at (10, 20) with the side at y 5, t is 0.25 and x is 4; if the
    // shared part runs from 5 to 9, x is clamped to 5. A level course gives -1 and takes the
    // branch for sides the course does not meet.
    const float t = from->y != m_goal.y ? (y - from->y) * MathRecip(m_goal.y - from->y) : -1;
    if (t >= 0)
        x = Clamp(from->x + t * (m_goal.x - from->x), left, right);
    else
        x = SIDE_SHARE_START * Clamp(from->x, left, right) + (1 - SIDE_SHARE_START) * Clamp(m_goal.x, left, right);
    Offer(from, x, y, from->plane, to);
}

void CSearch::ExpandPortal (PathNode * from, uint16_t portalIndex, bool leftSide) {
    if (portalIndex == NO_PORTAL)
        return;
    // The one-way flag is read on the portal being left, not on its partner: it stops the search
    // from going out through this portal.
    const PathPortal & portal = GetPlane(m_path, from->plane)->portals[portalIndex];
    if (portal.flags & PORTAL_FLAG_ONE_WAY)
        return;
    const PathPortal * partner = UsablePortal(m_path, from->plane, portalIndex);
    if (!partner)
        return;
    const PathTrapezoid & n = *from->trapezoid;
    // The partner may border several trapezoids, and each one whose height range meets this one's
    // is offered separately. Touching at a single height is enough, because only bottom > top is
    // skipped.
    for (uint32_t i = 0; i < partner->trapezoidCount; ++i) {
        const PathTrapezoid * t = partner->trapezoids[i];
        if (!IsOpen(t))
            continue;
        const float top = MathMinFloat(n.yTop, t->yTop);
        const float bottom = MathMaxFloat(n.yBottom, t->yBottom);
        if (bottom > top)
            continue;
        // The shared part of the two sides, from the corners of whichever reaches less far.
        MathVec2 a, b;
        a.y = top;
        b.y = bottom;
        // Leaving by the left side means entering by the other trapezoid's right side, so corners
        // are taken from opposite sides. With heights 0 to 10 here and 4 to 14 there, the shared
        // part is 4 to 10: its top is this trapezoid's corner and its bottom is the other's.
        if (leftSide) {
            a.x = n.yTop < t->yTop ? n.xLeftTop : t->xRightTop;
            b.x = n.yBottom > t->yBottom ? n.xLeftBottom : t->xRightBottom;
        }
        else {
            a.x = n.yTop < t->yTop ? n.xRightTop : t->xLeftTop;
            b.x = n.yBottom > t->yBottom ? n.xRightBottom : t->xLeftBottom;
        }
        const MathVec2 ab = { b.x - a.x, b.y - a.y };
        const MathVec2 p = { from->x, from->y };
        const MathVec2 toGoal = { m_goal.x - from->x, m_goal.y - from->y };
        float s, u;
        float w;
        if (MathLineIntersect2(p, toGoal, a, ab, &s, &u) && u >= 0) {
            w = MathMinFloat(u, 1);
        }
        else {
            // With no usable crossing, the entry point and the goal are each projected onto the
            // shared part and mixed nine to one: projections of 0.5 and 1 give 0.45 + 0.1 = 0.55.
            // A shared part of no length gets a reciprocal of 0, so w is 0 and the point is a.
            const float lengthSq = ab.x * ab.x + ab.y * ab.y;
            const float recip = lengthSq > 0 ? MathRecip(lengthSq) : 0;
            const float uP = Clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) * recip, 0, 1);
            const float uG = Clamp(((m_goal.x - a.x) * ab.x + (m_goal.y - a.y) * ab.y) * recip, 0, 1);
            w = SIDE_SHARE_START * uP + (1 - SIDE_SHARE_START) * uG;
        }
        // The only place where the search changes plane: the new node carries the plane on the
        // portal's far side, while ExpandSide passes on the plane it came from.
        Offer(from, a.x + w * ab.x, a.y + w * ab.y, portal.pairPlane, t);
    }
}

// Takes nodes from the head of the queue until the goal's trapezoid comes up or nothing within the
// distance limit is left. A null goalTrapezoid never matches, so the whole reachable area is
// expanded and Nearest holds the best substitute.
PathNode * CSearch::Run (const PathTrapezoid * goalTrapezoid) {
    TPriQueue<PathNode> & queue = m_path->queue;
    m_path->searchExpanded = 0;
    while (PathNode * node = queue.Head()) {
        queue.Remove(0);
        node->closed = 1;
        ++m_path->searchExpanded;
        const PathTrapezoid & t = *node->trapezoid;
        // Tested when the node is taken out, not when it is offered, so a better way into the
        // goal's trapezoid can still replace an earlier one while it waits.
        if (&t == goalTrapezoid)
            return node;
        // Only x and y count here. A trapezoid lying over or under the goal on another plane
        // therefore gets distance 0, which PathSearch uses when the goal itself was not reached.
        const float distSq = DistSqToTrapezoid(t, m_goal.x, m_goal.y);
        // Strictly less, so among equally near trapezoids the one expanded first is kept.
        if (distSq < m_nearestDistSq) {
            m_nearestDistSq = distSq;
            m_nearest = &t;
            m_nearestPlane = node->plane;
        }
        ExpandSide(node, t.above[0], true);
        ExpandSide(node, t.above[1], true);
        ExpandSide(node, t.below[0], false);
        ExpandSide(node, t.below[1], false);
        ExpandPortal(node, t.portalLeft, true);
        ExpandPortal(node, t.portalRight, false);
    }
    return nullptr;
}

void CSearch::Cleanup () {
    // From the back: nothing sifts, and the heap keeps its storage for the next search.
    TPriQueue<PathNode> & queue = m_path->queue;
    while (queue.Count())
        queue.Remove(queue.Count() - 1);
    // The nodes go only after the queue has let go of them. Each table entry is cleared while
    // node->trapezoid can still be read; an entry left behind would make the next search's NodeOf
    // return a freed node.
    TArray<PathNode *> & nodes = m_path->searchNodes;
    for (unsigned i = 0; i < nodes.Count(); ++i) {
        PathNode * node = nodes[i];
        m_path->nodeTable[node->trapezoid->id] = nullptr;
        node->~PathNode();
        m_path->nodePool.Free(node);
    }
    nodes.SetCount(0);
}

// Turns the parent links from node back to the start into links toward node.
void ReverseChain (PathNode * node) {
    // For a chain A, B, C with C reached last, C's parent led to B and B's to A; afterwards A
    // leads to B, B to C, and C's parent is null, which CFunnel::Run takes as the end. Nodes off
    // this chain keep their old links.
    PathNode * next = nullptr;
    while (node) {
        PathNode * parent = node->parent;
        node->parent = next;
        next = node;
        node = parent;
    }
}

//===========================================================================
// The funnel
//===========================================================================
struct FunnelPoint {
    float                 x, y;
    uint32_t              plane;
    const PathTrapezoid * trapezoid;
    uint32_t              crossings;        // portal crossings recorded when it was set
};

// Pulls the chain of trapezoids tight. From the apex, the last corner fixed, two vectors bound the
// directions that still pass through every edge seen since. Run walks the nodes, FindEdge gives
// the edge into the next trapezoid, and Step narrows the bounds with it. When they cross, one
// side's point becomes a corner and the new apex, and the walk goes on from there. The output
// count is never reset, so each route needs a new object.
class CFunnel {
public:
    CFunnel (CPathMap * path, unsigned maxCount, MapPoint out[]) : m_path(path), m_out(out), m_max(maxCount) {}
    unsigned Run (const PathPoint & start, const PathPoint & goal);

private:
    bool FindEdge (const PathNode * from, const PathTrapezoid * to, MathVec2 * left, MathVec2 * right);
    // The funnel narrowed by the edge into `to`; false when it closed (node then is where
    // the walk goes on).
    void Step (const MathVec2 & left, const MathVec2 & right, const PathTrapezoid * to, PathNode ** node,
        PathNode * next);
    void Restart (const FunnelPoint & corner);
    void EmitCorner (const FunnelPoint & corner);
    void Write (float x, float y, uint32_t plane, const PathTrapezoid * trapezoid);
    // Called after FindEdge, so the crossing count already includes the portal through which
    // `trapezoid` was entered.
    FunnelPoint Point (const MathVec2 & at, const PathTrapezoid * trapezoid) const {
        return { at.x, at.y, m_plane, trapezoid, m_path->crossings.Count() };
    }
    MathVec2 FromApex (const FunnelPoint & point) const { return { point.x - m_apex.x, point.y - m_apex.y }; }

    CPathMap *  m_path;
    MapPoint *  m_out;
    unsigned    m_max;
    unsigned    m_count = 0;
    FunnelPoint m_apex = {}, m_left = {}, m_right = {};
    // Zero vectors mean that no edge has been taken since the apex was set. FunnelCross then gives
    // 0, so Step accepts both ends of the next edge.
    MathVec2    m_leftVector = {}, m_rightVector = {};
    // The plane of the trapezoid being entered; FindEdge changes it at a portal and Restart sets
    // it back to the corner's.
    uint32_t    m_plane = 0;
    // Values no real point has, so the first Write is not mistaken for a repeat.
    float       m_lastX = INFINITY, m_lastY = INFINITY;
    uint32_t    m_lastPlane = (uint32_t)-1;
};

// Reported as 0 when either vector is zero or the two are as good as parallel.
float FunnelCross (const MathVec2 & a, const MathVec2 & b) {
    if ((a.x == 0 && a.y == 0) || (b.x == 0 && b.y == 0))
        return 0;
    // Positive when b lies counterclockwise of a. Small values need the second look because length
    // scales the product: (1, 0) and (10, 0.05) give 0.05, but divided by the lengths that is
    // about 0.005, so they count as parallel.
    const float cross = a.x * b.y - b.x * a.y;
    if (fabsf(cross) < CROSS_NEAR_ZERO)
        return 0;
    if (fabsf(cross) < CROSS_CHECK_UNIT) {
        const float la = sqrtf(a.x * a.x + a.y * a.y), lb = sqrtf(b.x * b.x + b.y * b.y);
        if (fabsf(cross / (la * lb)) <= CROSS_NEAR_ZERO)
            return 0;
    }
    return cross;
}

bool IsSet (const MathVec2 & v) {
    return v.x != 0 || v.y != 0;
}

void CFunnel::Write (float x, float y, uint32_t plane, const PathTrapezoid * trapezoid) {
    // An exact repeat is dropped, which happens when a corner lies on the portal crossing just
    // written.
    if (x == m_lastX && y == m_lastY && plane == m_lastPlane)
        return;
    m_lastX = x;
    m_lastY = y;
    m_lastPlane = plane;
    MapPoint point = { x, y, plane, trapezoid->id };
    // The same place on another plane replaces the point before it.
    if (m_count && m_out[m_count - 1].x == x && m_out[m_count - 1].y == y)
        m_out[m_count - 1] = point;
    else if (m_count < m_max)
        m_out[m_count++] = point;
}

// Writes one leg of the route: the portal crossings between apex and corner in the order they were
// met, then the corner.
void CFunnel::EmitCorner (const FunnelPoint & corner) {
    TArray<PathPortalCrossing> & crossings = m_path->crossings;
    // The walk may have looked past the corner before the funnel closed. Crossings recorded after
    // the corner was set do not belong to this leg and are cut off.
    if (corner.crossings < crossings.Count())
        crossings.SetCount(corner.crossings);
    // Where the leg toward the corner passes each portal it crosses.
    const MathVec2 apex = { m_apex.x, m_apex.y };
    const MathVec2 leg = FromApex(corner);
    for (unsigned i = 0; i < crossings.Count(); ++i) {
        const PathPortalCrossing & c = crossings[i];
        const MathVec2 first = { c.x, c.y }, along = { c.dx, c.dy };
        MathVec2 at = first;
        float t, u;
        // u is the place on the crossing where the leg passes, 0 at its first end and 1 at the
        // other. With u 0.5 the middle is used, with 1.5 the far end, and with -0.5 the first end,
        // which is also used when the lines do not meet.
        if (IsSet(along) && MathLineIntersect2(apex, leg, first, along, &t, &u)) {
            if (u > 1 + CROSSING_MARGIN)
                at = { c.x + c.dx, c.y + c.dy };
            else if (u >= -CROSSING_MARGIN)
                at = { c.x + u * c.dx, c.y + u * c.dy };
        }
        Write(at.x, at.y, c.plane, c.trapezoid);
    }
    Write(corner.x, corner.y, corner.plane, corner.trapezoid);
    crossings.SetCount(0);
}

void CFunnel::Restart (const FunnelPoint & corner) {
    // Must come before the apex moves, because EmitCorner measures the leg from the old one.
    EmitCorner(corner);
    m_apex = m_left = m_right = corner;
    m_leftVector = m_rightVector = {};
    // FindEdge may already have moved m_plane on to a plane beyond the corner, so it goes back to
    // the corner's own.
    m_plane = corner.plane;
}

// Gives the two ends of the edge from `from` into `to`, named as someone walking through it sees
// them. A portal also has effects: it records a crossing and switches m_plane, so it must run
// before Step builds its points. False means the two trapezoids do not adjoin.
bool CFunnel::FindEdge (const PathNode * from, const PathTrapezoid * to, MathVec2 * left, MathVec2 * right) {
    const PathTrapezoid & o = *from->trapezoid;
    if (to == o.above[0] || to == o.above[1]) {
        const float y = o.yTop;
        *left = { MathMaxFloat(o.xLeftTop, to->xLeftBottom), y };
        *right = { MathMinFloat(o.xRightTop, to->xRightBottom), y };
        return true;
    }
    if (to == o.below[0] || to == o.below[1]) {
        // Heading down, the walker's left is the larger x, so the ends swap: a shared part from 2
        // to 8 gives left 8 and right 2.
        const float y = o.yBottom;
        *right = { MathMaxFloat(o.xLeftBottom, to->xLeftTop), y };
        *left = { MathMinFloat(o.xRightBottom, to->xRightTop), y };
        return true;
    }
    for (bool rightSide : { true, false }) {
        const uint16_t index = rightSide ? o.portalRight : o.portalLeft;
        if (index == NO_PORTAL)
            continue;
        const PathPortal * partner = GetPlane(m_path, from->plane)->portals[index].pair;
        if (!partner)
            continue;
        for (uint32_t i = 0; i < partner->trapezoidCount; ++i) {
            if (partner->trapezoids[i] != to)
                continue;
            // The same choice of corners as in ExpandPortal: each end comes from whichever
            // trapezoid reaches less far in that direction.
            const MathVec2 top = { rightSide ? (o.yTop < to->yTop ? o.xRightTop : to->xLeftTop)
                                             : (o.yTop < to->yTop ? o.xLeftTop : to->xRightTop),
                                   MathMinFloat(o.yTop, to->yTop) };
            const MathVec2 bottom = { rightSide ? (o.yBottom > to->yBottom ? o.xRightBottom : to->xLeftBottom)
                                                : (o.yBottom > to->yBottom ? o.xLeftBottom : to->xRightBottom),
                                      MathMaxFloat(o.yBottom, to->yBottom) };
            // Kept as a start and an offset, top to bottom, so that EmitCorner can place the point
            // by a fraction once the leg's direction is known.
            m_path->crossings.Add({ top.x, top.y, bottom.x - top.x, bottom.y - top.y, partner->plane, to });
            m_plane = partner->plane;
            // Going right the traveller's left is up; going left it is down.
            *left = rightSide ? top : bottom;
            *right = rightSide ? bottom : top;
            return true;
        }
    }
    return false;
}

// Each end replaces its side only if it does not widen the funnel. With apex (0, 0), left (-2, 4)
// and right (2, 4), an edge from (3, 8) to (6, 8) moves the left side and leaves the right one;
// the cross product of (3, 8) and (2, 4) is -4, so it is still open. An edge from (5, 8) to (7, 8)
// gives 4: the funnel has closed and (2, 4) becomes a corner.
void CFunnel::Step (const MathVec2 & left, const MathVec2 & right, const PathTrapezoid * to, PathNode ** node,
    PathNode * next) {
    const MathVec2 leftVector = { left.x - m_apex.x, left.y - m_apex.y };
    const MathVec2 rightVector = { right.x - m_apex.x, right.y - m_apex.y };
    const bool leftChanged = FunnelCross(leftVector, m_leftVector) >= 0;
    const bool rightChanged = FunnelCross(rightVector, m_rightVector) <= 0;
    const FunnelPoint candidateLeft = leftChanged ? Point(left, to) : m_left;
    const FunnelPoint candidateRight = rightChanged ? Point(right, to) : m_right;
    // The left vector is unset just after a restart, and then there is no funnel yet that could
    // close.
    if (IsSet(m_leftVector) && FunnelCross(FromApex(candidateLeft), FromApex(candidateRight)) > 0) {
        // The funnel closed: its nearer side's point is a corner of the route.
        FunnelPoint corner;
        // The side that stayed put is the one the other swept past, so its point is the corner.
        // The walk returns to that point's trapezoid, since the edges after it have to be judged
        // again from the new apex.
        if (!leftChanged) {
            corner = m_left;
            *node = m_path->nodeTable[corner.trapezoid->id];
        }
        else if (!rightChanged) {
            corner = m_right;
            *node = m_path->nodeTable[corner.trapezoid->id];
        }
        else {
            // Both ends moved and passed each other. The nearer new end decides which old side is
            // the corner: right (3, 4) and left (0, 6) have squares 25 and 36, so the old right
            // point is taken. *node is left alone, so the same edge is tried again from the new
            // apex.
            const MathVec2 l = FromApex(candidateLeft), r = FromApex(candidateRight);
            corner = r.x * r.x + r.y * r.y <= l.x * l.x + l.y * l.y ? m_right : m_left;
        }
        Restart(corner);
        return;
    }
    m_left = candidateLeft;
    m_right = candidateRight;
    m_leftVector = FromApex(m_left);
    m_rightVector = FromApex(m_right);
    *node = next;
}

// Needs the parent links to lead from start to goal already, and the nodes of both trapezoids to
// be in nodeTable. Nothing is written for the start itself; the output holds corners, portal
// crossings and finally the goal.
unsigned CFunnel::Run (const PathPoint & start, const PathPoint & goal) {
    m_apex = m_left = m_right = { start.x, start.y, start.plane, start.trapezoid, 0 };
    m_plane = start.plane;
    m_path->crossings.SetCount(0);
    PathNode * node = m_path->nodeTable[start.trapezoid->id];
    const PathNode * goalNode = m_path->nodeTable[goal.trapezoid->id];
    for (unsigned steps = 1; node; ++steps) {
        // Restarts can send the walk back, so its length is not bound by the chain's. At the limit
        // it logs and keeps the points written so far.
        if (steps >= FIND_STEP_LIMIT) {
            MapLogMsg(1, "PathFind: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x,%d)", PathMapId(), FloatBits(start.x),
                FloatBits(start.y), (int)start.plane, FloatBits(goal.x), FloatBits(goal.y), (int)goal.plane);
            break;
        }
        PathNode * next = node->parent;
        // In the last trapezoid the goal takes the place of an edge. If it lies outside the
        // funnel, that side's point is a corner first and the walk resumes there: with left vector
        // (-1, 4) and the goal at (-4, 4) from the apex, the cross product is -12, so the left
        // point is emitted. Within the funnel the goal ends the route.
        if (!next || node == goalNode) {
            const MathVec2 toGoal = { goal.x - m_apex.x, goal.y - m_apex.y };
            if (FunnelCross(toGoal, m_leftVector) < 0) {
                const FunnelPoint corner = m_left;
                Restart(corner);
                node = m_path->nodeTable[corner.trapezoid->id];
                continue;
            }
            if (FunnelCross(toGoal, m_rightVector) > 0) {
                const FunnelPoint corner = m_right;
                Restart(corner);
                node = m_path->nodeTable[corner.trapezoid->id];
                continue;
            }
            // Passing the full count keeps every crossing still recorded for this last leg.
            EmitCorner({ goal.x, goal.y, goal.plane, goal.trapezoid, m_path->crossings.Count() });
            break;
        }
        MathVec2 left, right;
        if (!FindEdge(node, next->trapezoid, &left, &right)) {
            MapLogMsg(1, "Next pathing trapezoid not found");
            break;
        }
        Step(left, right, next->trapezoid, &node, next);
    }
    m_path->crossings.SetCount(0);
    return m_count;
}

} // namespace

//===========================================================================
// Points in trapezoids
//===========================================================================
const PathPortal * IPath::UsablePortal (const CPathMap * path, uint32_t plane, uint16_t portalIndex) {
    const PathSubMap * map = GetPlane(path, plane);
    if (!map || portalIndex == NO_PORTAL || portalIndex >= map->portalCount)
        return nullptr;
    const PathPortal * partner = map->portals[portalIndex].pair;
    // A partner on a disabled plane is reported as null, so callers treat a closed plane like a
    // portal that leads nowhere.
    return partner && !IsPlaneDisabled(path, partner->plane) ? partner : nullptr;
}

// Points on the top or bottom side are outside, while points on the slanted sides are inside. The
// side tests multiply instead of dividing: for a left side from (0, 0) to (4, 10) and the point
// (3, 5), the side is at x 2 there and the result is 1 times the height, 10.
bool IPath::IsInTrapezoid (const PathTrapezoid & t, float x, float y) {
    if (!(t.yBottom < y && y < t.yTop))
        return false;
    const float left = (y - t.yTop) * (t.xLeftBottom - t.xLeftTop) - (t.yBottom - t.yTop) * (x - t.xLeftTop);
    const float right = (y - t.yTop) * (t.xRightBottom - t.xRightTop) - (t.yBottom - t.yTop) * (x - t.xRightTop);
    return left >= 0 && right <= 0;
}

float IPath::DistSqToTrapezoid (const PathTrapezoid & t, float x, float y) {
    // Points on the top or bottom fail this strict test but still get 0 from the segment distances
    // below.
    if (IsInTrapezoid(t, x, y))
        return 0;
    const MathVec2 p = { x, y };
    const MathVec2 lt = { t.xLeftTop, t.yTop }, rt = { t.xRightTop, t.yTop };
    const MathVec2 lb = { t.xLeftBottom, t.yBottom }, rb = { t.xRightBottom, t.yBottom };
    float best = MathDistSqPointSegment2(p, lt, rt);
    best = MathMinFloat(best, MathDistSqPointSegment2(p, rt, rb));
    best = MathMinFloat(best, MathDistSqPointSegment2(p, rb, lb));
    return MathMinFloat(best, MathDistSqPointSegment2(p, lb, lt));
}

const PathTrapezoid * IPath::FindTrapezoid (CPathMap * path, float x, float y, uint32_t planeIndex) {
    const PathSubMap * plane = GetPlane(path, planeIndex);
    if (!plane)
        return nullptr;
    // The stack belongs to the path map and is shared with FindBufferTrapezoid, so each starts by
    // emptying it.
    TArray<const QueryNode *> & stack = path->nodeStack;
    stack.SetCount(0);
    const QueryNode * node = plane->root;
    for (unsigned steps = 0; ; ++steps) {
        // No child is a region outside the walkable area (the builder writes them): on
        // to the side a tie left for later, if any.
        while (!node) {
            if (!stack.Count())
                return nullptr;
            node = stack.Last();
            stack.Pop();
        }
        if (steps >= QUERY_STEP_LIMIT) {
            MapLogMsg(1, "Path: FindTrapezoid loop count exceeded");
            stack.SetCount(0);
            return nullptr;
        }
        switch (node->type) {
            case SINK_NODE:
                stack.SetCount(0);
                return static_cast<const SinkNode *>(node)->trapezoid;
            case Y_NODE: {
                const YNode * n = static_cast<const YNode *>(node);
                // Vertices are ordered by y and then by x. At vertex (5, 3), the point (7, 3) goes
                // above and (2, 3) below, although both are level with it.
                if (y > n->y || (y == n->y && x > n->x))
                    node = n->above;
                else if (y < n->y || x < n->x)
                    node = n->below;
                else {
                    // On the vertex itself: both sides, the above first.
                    stack.Add(n->below);
                    node = n->above;
                }
                break;
            }
            case X_NODE: {
                const XNode * n = static_cast<const XNode *>(node);
                // The sign tells the side of the wall's line. With direction (0, -1) a point 2 to
                // the right gives c = 2 and goes to n->right.
                const float c = (y - n->y) * n->dx - (x - n->x) * n->dy;
                if (c > 0)
                    node = n->right;
                else if (c < 0)
                    node = n->left;
                else {
                    stack.Add(n->left);
                    node = n->right;
                }
                break;
            }
            default:
                ASSERT_SWITCH(node->type);
        }
    }
}

// Walks the query graph like FindTrapezoid, but follows both children wherever the point is within
// BUFFER_DISTANCE of the dividing line, and returns the nearest trapezoid strictly closer than
// that distance, or null.
const PathTrapezoid * IPath::FindBufferTrapezoid (CPathMap * path, float x, float y, uint32_t planeIndex) {
    const PathSubMap * plane = GetPlane(path, planeIndex);
    if (!plane)
        return nullptr;
    MarkVisitBegin(path);
    TArray<const QueryNode *> & stack = path->nodeStack;
    stack.SetCount(0);
    stack.Add(plane->root);
    const PathTrapezoid * best = nullptr;
    float bestDistSq = BUFFER_DISTANCE * BUFFER_DISTANCE;
    for (unsigned steps = 0; stack.Count(); ++steps) {
        if (steps >= QUERY_STEP_LIMIT) {
            MapLogMsg(1, "Path: FindBufferTrapezoid loop count exceeded");
            stack.SetCount(0);
            return nullptr;
        }
        const QueryNode * node = stack.Last();
        stack.Pop();
        // Several parents can lead to the same node, so the visit mark keeps it from being
        // expanded twice. Null children are simply passed over.
        if (!node || path->nodeVisits[node->id] == path->nodeVisit)
            continue;
        path->nodeVisits[node->id] = path->nodeVisit;
        switch (node->type) {
            case SINK_NODE: {
                const PathTrapezoid * t = static_cast<const SinkNode *>(node)->trapezoid;
                const float distSq = DistSqToTrapezoid(*t, x, y);
                if (distSq == 0) {
                    stack.SetCount(0);
                    return t;
                }
                if (distSq < bestDistSq) {
                    bestDistSq = distSq;
                    best = t;
                }
                break;
            }
            case Y_NODE: {
                const YNode * n = static_cast<const YNode *>(node);
                const float d = y - n->y;
                if (d <= BUFFER_DISTANCE)
                    stack.Add(n->below);
                if (d >= -BUFFER_DISTANCE)
                    stack.Add(n->above);
                break;
            }
            case X_NODE: {
                const XNode * n = static_cast<const XNode *>(node);
                const float lengthSq = n->dx * n->dx + n->dy * n->dy;
                // c divided by the wall's length is the signed distance from its line, in the same
                // units as BUFFER_DISTANCE.
                const float c = (y - n->y) * n->dx - (x - n->x) * n->dy;
                // A wall of no length decides nothing: both sides.
                const float d = lengthSq > 0 ? c * MathRecipSqrt(lengthSq) : 0;
                if (d <= BUFFER_DISTANCE)
                    stack.Add(n->left);
                if (d >= -BUFFER_DISTANCE)
                    stack.Add(n->right);
                break;
            }
            default:
                ASSERT_SWITCH(node->type);
        }
    }
    return best;
}

const PathTrapezoid * PathLocate (CPathMap * path, const MapPoint & point, PathPoint * located) {
    ASSERT(located);
    *located = { point.x, point.y, point.plane, nullptr };
    // A point already within a trapezoid keeps its exact coordinates. On failure `located` still
    // holds the given ones with a null trapezoid, and PathSearch goes on to steer by them.
    if (const PathTrapezoid * t = FindTrapezoid(path, point.x, point.y, point.plane)) {
        located->trapezoid = t;
        return t;
    }
    const PathTrapezoid * t = FindBufferTrapezoid(path, point.x, point.y, point.plane);
    if (!t)
        return nullptr;
    // Onto the nearest side: the top or bottom, else a side between corners drawn in a
    // little, so that the point names the trapezoid and not its neighbour.
    MathVec2 best, candidate;
    float bestDistSq = DistSqToHorizontal(point.x, point.y, t->yTop, t->xLeftTop, t->xRightTop, &best);
    const float bottomDistSq = DistSqToHorizontal(point.x, point.y, t->yBottom, t->xLeftBottom, t->xRightBottom,
        &candidate);
    if (bottomDistSq < bestDistSq) {
        bestDistSq = bottomDistSq;
        best = candidate;
    }
    // Corners are drawn in only if the side is at least 0.02 wide; on one 0.015 wide, moving both
    // by 0.01 would make them pass each other.
    const float topShrink = t->xRightTop - t->xLeftTop >= 2 * LOCATE_SHRINK ? LOCATE_SHRINK : 0;
    const float bottomShrink = t->xRightBottom - t->xLeftBottom >= 2 * LOCATE_SHRINK ? LOCATE_SHRINK : 0;
    const MathVec2 p = { point.x, point.y };
    const MathVec2 sides[2][2] = {
        { { t->xRightTop - topShrink, t->yTop }, { t->xRightBottom - bottomShrink, t->yBottom } },
        { { t->xLeftTop + topShrink, t->yTop }, { t->xLeftBottom + bottomShrink, t->yBottom } },
    };
    for (const auto & side : sides) {
        const float distSq = DistSqToSegmentFast(p, side[0], side[1], &candidate);
        // Strictly less, so on a tie the point on the top or bottom side stays.
        if (distSq < bestDistSq) {
            bestDistSq = distSq;
            best = candidate;
        }
    }
    located->x = best.x;
    located->y = best.y;
    located->trapezoid = t;
    return t;
}

//===========================================================================
// Routes
//===========================================================================
void PathFind (CPathMap * path, const PathPoint & start, const PathPoint & goal, unsigned maxCount,
    unsigned * pathCount, MapPoint pathArray[]) {
    // The chain must have been turned by ReverseChain, and its nodes must still be in nodeTable,
    // so this runs before the search's Cleanup.
    CFunnel funnel(path, maxCount, pathArray);
    *pathCount = funnel.Run(start, goal);
}

// Locates both ends, searches the trapezoids between them and writes the route's points. A start
// with no trapezoid in reach leaves the count at 0. When the goal's trapezoid cannot be reached,
// the route ends at the same place on a reachable plane, or else PathDir takes over.
void PathSearch (CPathMap * path, const MapPoint & start, const MapPoint & goal, float maxDistance,
    unsigned maxCount, unsigned * pathCount, MapPoint pathArray[]) {
    ASSERT(path);
    ASSERT(pathCount);
    ASSERT(pathArray);
    // At least one slot is needed: the route within a single trapezoid writes pathArray[0] without
    // looking at maxCount.
    ASSERT(maxCount);
    *pathCount = 0;
    const PathTrapezoid * startTrapezoid = FindBufferTrapezoid(path, start.x, start.y, start.plane);
    if (!startTrapezoid)
        return;
    PathPoint located;
    const PathTrapezoid * goalTrapezoid = PathLocate(path, goal, &located);
    // startTrapezoid is not null here, so a goal that could not be located never passes this test
    // and goes on to the search.
    if (startTrapezoid == goalTrapezoid) {
        pathArray[0] = { located.x, located.y, located.plane, goalTrapezoid->id };
        *pathCount = 1;
        return;
    }
    // The start keeps its given coordinates even if it lies a little outside the trapezoid,
    // whereas the goal may have been moved onto its boundary by PathLocate.
    const PathPoint from = { start.x, start.y, start.plane, startTrapezoid };
    CSearch search(path, located, maxDistance);
    search.AddStart(from);
    if (PathNode * reached = search.Run(goalTrapezoid)) {
        ReverseChain(reached);
        PathFind(path, from, located, maxCount, pathCount, pathArray);
    }
    else if (search.Nearest() && IsInTrapezoid(*search.Nearest(), located.x, located.y)) {
        // The goal's place on a plane the route can reach.
        ReverseChain(search.NodeOf(search.Nearest()));
        // The target is the nearest trapezoid with its own plane, not the goal's, because the
        // funnel looks up its last node by that trapezoid's id.
        const PathPoint there = { located.x, located.y, search.NearestPlane(), search.Nearest() };
        PathFind(path, from, there, maxCount, pathCount, pathArray);
    }
    else {
        MathVec2 direction;
        // Heads for the goal as the caller gave it, not for the point PathLocate may have moved.
        MathVec2NormalizeTo(&direction, { goal.x - start.x, goal.y - start.y });
        PathDir(path, start, direction, maxDistance, true, maxCount, pathCount, pathArray);
    }
    // Every branch above ends here, after the last use of the nodes. An early return added after
    // AddStart would have to clean up as well.
    search.Cleanup();
}
