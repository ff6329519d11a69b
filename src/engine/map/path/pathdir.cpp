// The path line walk: a point moved in a fixed direction through the trapezoids of the
// walkable area, across their tops and bottoms and through portals into other planes.
// At a wall it stops, or slides along the wall and around its corners, consuming the
// distance, until the wall turns away from the direction and it walks straight again.
//
// Walls are kept in the orientation of the trapezoid side they lie on: clockwise
// around the trapezoid, so the walkable side is always on the right of a wall's vector.
// A slide then travels along the vector (side 0) or against it (side 1), and keeps
// that sense from wall to wall along the boundary.
#include <atomic>
#include <cmath>
#include <cstring>
#include "engine/map/path/pathlocal.h"
#include "base/rtl/err.h"

using namespace IPath;

namespace {

const float DIRECTION_MINOR   = 0.001f;     // never parallel to an axis
const float DIRECTION_MAJOR   = 0.999999f;
const float EDGE_MARGIN       = 0.001f;     // of an edge's length, for the exit test
const float TIE_MARGIN        = 0.01f;
const float POINT_MARGIN      = 0.01f;      // world units: the same place
const float PORTAL_MARGIN     = 0.01f;      // of a side's length
const float SHORT_WALL_SQ     = 0.0001f;
const float MAP_RECT_MARGIN   = 1024;

enum { SLIDE_FORWARD, SLIDE_BACKWARD };

// The edge a trapezoid was entered by, for the exit edge of its neighbour.
const unsigned s_opposite[EDGES] = {
    EDGE_BOTTOM,    // EDGE_TOP
    EDGE_LEFT,      // EDGE_RIGHT
    EDGE_TOP,       // EDGE_BOTTOM
    EDGE_RIGHT,     // EDGE_LEFT
};

// The side to try after handing a slide over across a side: [side][slide side].
const unsigned s_handOver[EDGES][2] = {
    { EDGE_LEFT,   EDGE_RIGHT },    // EDGE_TOP
    { EDGE_TOP,    EDGE_BOTTOM },   // EDGE_RIGHT
    { EDGE_RIGHT,  EDGE_LEFT },     // EDGE_BOTTOM
    { EDGE_BOTTOM, EDGE_TOP },      // EDGE_LEFT
};

std::atomic<bool> s_limitLogged(false);

uint32_t FloatBits (float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

struct Edge {
    MathVec2 start;
    MathVec2 vector;
};

void GetEdges (const PathTrapezoid & t, Edge edges[EDGES]) {
    edges[EDGE_TOP]    = { { t.xLeftTop, t.yTop }, { t.xRightTop - t.xLeftTop, 0 } };
    edges[EDGE_RIGHT]  = { { t.xRightTop, t.yTop }, { t.xRightBottom - t.xRightTop, t.yBottom - t.yTop } };
    edges[EDGE_BOTTOM] = { { t.xRightBottom, t.yBottom }, { t.xLeftBottom - t.xRightBottom, 0 } };
    edges[EDGE_LEFT]   = { { t.xLeftBottom, t.yBottom }, { t.xLeftTop - t.xLeftBottom, t.yTop - t.yBottom } };
}

// Whether the position's projection onto side `edge` of t lies within the side (with
// the portal margin): the side of a partner's trapezoid that a walk passes into.
bool SideHolds (const PathTrapezoid & t, unsigned edge, const MathVec2 & p) {
    Edge sides[EDGES];
    GetEdges(t, sides);
    const Edge & side = sides[edge];
    const float lengthSq = side.vector.x * side.vector.x + side.vector.y * side.vector.y;
    if (!(lengthSq > 0))
        return false;
    const float u = ((p.x - side.start.x) * side.vector.x + (p.y - side.start.y) * side.vector.y) / lengthSq;
    return u >= -PORTAL_MARGIN && u <= 1 + PORTAL_MARGIN;
}

struct Wall {
    MathVec2              start;
    MathVec2              end;
    MathVec2              vector;
    unsigned              kind;             // EEdge of the side it lies on
    uint32_t              plane;
    const PathTrapezoid * trapezoid;        // null: the boundary could not be followed
    unsigned              side;             // SLIDE_FORWARD: along the vector
};

// The part of a top or bottom side that a neighbour across it shares.
struct SharedPart {
    float                 left, right;
    const PathTrapezoid * neighbour;
};

class CWalker {
public:
    CWalker (CPathMap * path, const MapPoint & start, const MathVec2 & direction, unsigned maxCount, MapPoint out[]);
    unsigned Run (float distance, bool stop);

private:
    bool Advance ();
    bool Slide ();
    unsigned ChooseExit (float params[EDGES][2]);
    // Parts of the side `edge` (top or bottom) of t shared with its neighbours, left first.
    unsigned SharedParts (const PathTrapezoid & t, unsigned edge, SharedPart parts[2]);
    // The wall along which a slide goes on from the position; false after too many tries.
    bool Continue (Wall * next);
    void SetWall (Wall * wall, const MathVec2 & start, const MathVec2 & end, unsigned kind,
        const PathTrapezoid * t, uint32_t plane) const;
    void Enter (const PathTrapezoid * t, uint32_t plane);
    void Write ();
    void LogLimit (unsigned limit) const;

    CPathMap *            m_path;
    MathVec2              m_pos;
    uint32_t              m_plane;
    const PathTrapezoid * m_trapezoid = nullptr;
    MathVec2              m_dir;
    float                 m_remaining = 0;
    unsigned              m_entry = EDGE_NONE;
    Edge                  m_edges[EDGES];
    Wall                  m_wall = {};
    MapPoint *            m_out;
    unsigned              m_count = 0;
    unsigned              m_max;
    MapPoint              m_start;
    PartitionRect         m_rect;
    bool                  m_mismatchLogged = false;
};

CWalker::CWalker (CPathMap * path, const MapPoint & start, const MathVec2 & direction, unsigned maxCount,
    MapPoint out[]) : m_path(path), m_pos(), m_plane(start.plane), m_dir(direction), m_out(out), m_max(maxCount),
    m_start(start) {
    // A walk along an axis would meet corners exactly; it is turned a little off it.
    if (fabsf(m_dir.y) < DIRECTION_MINOR)
        m_dir = { m_dir.x > 0 ? DIRECTION_MAJOR : -DIRECTION_MAJOR, DIRECTION_MINOR };
    else if (fabsf(m_dir.x) < DIRECTION_MINOR)
        m_dir = { DIRECTION_MINOR, m_dir.y > 0 ? DIRECTION_MAJOR : -DIRECTION_MAJOR };
    PathMapRect(&m_rect);
    m_rect = { m_rect.x0 - MAP_RECT_MARGIN, m_rect.y0 - MAP_RECT_MARGIN, m_rect.x1 + MAP_RECT_MARGIN,
        m_rect.y1 + MAP_RECT_MARGIN };
}

void CWalker::LogLimit (unsigned limit) const {
    if (s_limitLogged.exchange(true))
        return;
    MapLogMsg(1, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)  value < %u", PathMapId(), FloatBits(m_start.x),
        FloatBits(m_start.y), (int)m_start.plane, FloatBits(m_dir.x), FloatBits(m_dir.y), limit);
}

void CWalker::Write () {
    if (m_count && m_out[m_count - 1].x == m_pos.x && m_out[m_count - 1].y == m_pos.y) {
        if (m_out[m_count - 1].plane != m_plane)
            m_out[m_count - 1] = { m_pos.x, m_pos.y, m_plane, m_trapezoid->id };
        return;
    }
    if (m_count < m_max)
        m_out[m_count++] = { m_pos.x, m_pos.y, m_plane, m_trapezoid->id };
}

void CWalker::Enter (const PathTrapezoid * t, uint32_t plane) {
    m_trapezoid = t;
    m_plane = plane;
    GetEdges(*t, m_edges);
}

void CWalker::SetWall (Wall * wall, const MathVec2 & start, const MathVec2 & end, unsigned kind,
    const PathTrapezoid * t, uint32_t plane) const {
    wall->start = start;
    wall->end = end;
    wall->vector = { end.x - start.x, end.y - start.y };
    wall->kind = kind;
    wall->trapezoid = t;
    wall->plane = plane;
}

unsigned CWalker::SharedParts (const PathTrapezoid & t, unsigned edge, SharedPart parts[2]) {
    const bool top = edge == EDGE_TOP;
    const float y = top ? t.yTop : t.yBottom;
    const float left = top ? t.xLeftTop : t.xLeftBottom;
    const float right = top ? t.xRightTop : t.xRightBottom;
    unsigned count = 0;
    PathTrapezoid * const * neighbours = top ? t.above : t.below;
    for (unsigned i = 0; i < 2; ++i) {
        const PathTrapezoid * n = neighbours[i];
        if (!n)
            continue;
        const float ny = top ? n->yBottom : n->yTop;
        if (fabsf(ny - y) > POINT_MARGIN && !m_mismatchLogged) {
            m_mismatchLogged = true;        // once a walk: damaged data would repeat it
            MapLogMsg(1, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)", PathMapId(), FloatBits(m_start.x),
                FloatBits(m_start.y), (int)m_start.plane, FloatBits(m_dir.x), FloatBits(m_dir.y));
        }
        const SharedPart part = {
            MathMaxFloat(left, top ? n->xLeftBottom : n->xLeftTop),
            MathMinFloat(right, top ? n->xRightBottom : n->xRightTop),
            n,
        };
        if (part.left <= part.right)
            parts[count++] = part;
    }
    if (count == 2 && parts[1].left < parts[0].left) {
        const SharedPart first = parts[0];
        parts[0] = parts[1];
        parts[1] = first;
    }
    return count;
}

// The edge through which the walk leaves the current trapezoid; EDGE_NONE when none
// can be. params receives the ray and edge parameters of each edge tested.
unsigned CWalker::ChooseExit (float params[EDGES][2]) {
    const unsigned order[] = { m_dir.y > 0 ? (unsigned)EDGE_TOP : (unsigned)EDGE_BOTTOM, EDGE_LEFT, EDGE_RIGHT };
    const unsigned skip = m_entry == EDGE_NONE ? (unsigned)EDGE_NONE : s_opposite[m_entry];
    bool meets[EDGES] = {};
    bool counts[EDGES] = {};
    unsigned best = EDGE_NONE;
    for (unsigned e : order) {
        if (e == skip)
            continue;
        meets[e] = MathLineIntersect2(m_pos, m_dir, m_edges[e].start, m_edges[e].vector, &params[e][0], &params[e][1]);
        const float s = params[e][1];
        counts[e] = meets[e] && s >= -EDGE_MARGIN && s <= 1 + EDGE_MARGIN;
        if (counts[e] && (best == EDGE_NONE || params[e][0] > params[best][0]))
            best = e;
    }
    if (best == EDGE_NONE) {
        // No edge is met within its ends: the one met least far outside them.
        float leastExcess = INFINITY;
        for (unsigned e : order) {
            if (e == skip || !meets[e])
                continue;
            const float s = params[e][1];
            const float excess = MathMaxFloat(0, MathMaxFloat(-EDGE_MARGIN - s, s - 1 - EDGE_MARGIN));
            if (excess < leastExcess) {
                leastExcess = excess;
                best = e;
            }
        }
        return best;
    }
    unsigned ties[EDGES];
    unsigned tieCount = 0;
    for (unsigned e : order) {
        if (counts[e] && fabsf(params[e][0] - params[best][0]) <= TIE_MARGIN)
            ties[tieCount++] = e;
    }
    if (tieCount < 2)
        return best;
    // Out through a corner: the edge that leads away from the nearest corner most along
    // the direction.
    const PathTrapezoid & t = *m_trapezoid;
    const bool nearTop = fabsf(m_pos.y - t.yTop) <= fabsf(m_pos.y - t.yBottom);
    const float cornerY = nearTop ? t.yTop : t.yBottom;
    const float cornerLeft = nearTop ? t.xLeftTop : t.xLeftBottom;
    const float cornerRight = nearTop ? t.xRightTop : t.xRightBottom;
    const MathVec2 corner = { fabsf(m_pos.x - cornerLeft) <= fabsf(m_pos.x - cornerRight) ? cornerLeft : cornerRight,
        cornerY };
    float bestDot = -INFINITY;
    unsigned chosen = best;
    for (unsigned i = 0; i < tieCount; ++i) {
        const unsigned e = ties[i];
        if ((e == EDGE_LEFT || e == EDGE_RIGHT) && t.yTop == t.yBottom)
            continue;
        const Edge & edge = m_edges[e];
        const bool fromCorner = fabsf(edge.start.x - corner.x) <= POINT_MARGIN
            && fabsf(edge.start.y - corner.y) <= POINT_MARGIN;
        const MathVec2 away = fromCorner ? edge.vector : MathVec2{ -edge.vector.x, -edge.vector.y };
        const float lengthSq = away.x * away.x + away.y * away.y;
        if (!(lengthSq > 0))
            continue;
        const float dot = (away.x * m_dir.x + away.y * m_dir.y) * MathRecipSqrt(lengthSq);
        if (dot > bestDot) {
            bestDot = dot;
            chosen = e;
        }
    }
    return chosen;
}

bool CWalker::Advance () {
    m_entry = EDGE_NONE;
    for (unsigned entries = 0; ; ) {
        float params[EDGES][2];
        const unsigned exit = ChooseExit(params);
        if (exit == EDGE_NONE)
            return false;
        const PathTrapezoid & t = *m_trapezoid;
        const float rayT = params[exit][0];
        MathVec2 at = { m_pos.x + rayT * m_dir.x, m_pos.y + rayT * m_dir.y };
        bool moved = false;
        if (exit == EDGE_TOP || exit == EDGE_BOTTOM) {
            const bool top = exit == EDGE_TOP;
            const float x = MathMinFloat(MathMaxFloat(at.x, top ? t.xLeftTop : t.xLeftBottom),
                top ? t.xRightTop : t.xRightBottom);
            moved = x != at.x;
            at = { x, top ? t.yTop : t.yBottom };
        }
        else {
            const bool right = exit == EDGE_RIGHT;
            if (at.y > t.yTop) {
                at = { right ? t.xRightTop : t.xLeftTop, t.yTop };
                moved = true;
            }
            else if (at.y < t.yBottom) {
                at = { right ? t.xRightBottom : t.xLeftBottom, t.yBottom };
                moved = true;
            }
        }
        float distance = MathMaxFloat(rayT, 0);
        if (moved) {
            const float dx = at.x - m_pos.x, dy = at.y - m_pos.y;
            distance = sqrtf(dx * dx + dy * dy);
        }
        if (!(distance <= m_remaining)) {
            m_pos.x += m_remaining * m_dir.x;
            m_pos.y += m_remaining * m_dir.y;
            m_remaining = 0;
        }
        else {
            m_pos = at;
            m_remaining -= distance;
        }
        if (m_remaining == 0) {
            if (m_pos.x >= m_rect.x0 && m_pos.x < m_rect.x1 && m_pos.y >= m_rect.y0 && m_pos.y < m_rect.y1)
                Write();
            return true;
        }

        // Across the exit edge, or a wall there.
        const PathTrapezoid * next = nullptr;
        uint32_t nextPlane = m_plane;
        const bool top = exit == EDGE_TOP;
        if (top || exit == EDGE_BOTTOM) {
            const float y = top ? t.yTop : t.yBottom;
            float wallLeft = top ? t.xLeftTop : t.xLeftBottom;
            float wallRight = top ? t.xRightTop : t.xRightBottom;
            SharedPart parts[2];
            const unsigned count = SharedParts(t, exit, parts);
            const float x = m_pos.x;
            if (!count) {
                // the whole side
            }
            else if (x < parts[0].left) {
                wallRight = parts[0].left;
            }
            else if (x > parts[count - 1].right) {
                wallLeft = parts[count - 1].right;
            }
            else if (count == 2 && x == parts[0].right && x == parts[1].left) {
                next = parts[m_dir.x > 0 ? 1 : 0].neighbour;
            }
            else if (x <= parts[0].right) {
                next = parts[0].neighbour;
            }
            else if (x >= parts[1].left) {
                next = parts[1].neighbour;
            }
            else {
                wallLeft = parts[0].right;      // the gap between the two
                wallRight = parts[1].left;
            }
            if (!next) {
                const MathVec2 l = { wallLeft, y }, r = { wallRight, y };
                SetWall(&m_wall, top ? l : r, top ? r : l, exit, m_trapezoid, m_plane);
            }
        }
        else {
            const PathPortal * partner = UsablePortal(m_path, m_plane, exit == EDGE_RIGHT ? t.portalRight : t.portalLeft);
            for (uint32_t i = 0; partner && !next && i < partner->trapezoidCount; ++i) {
                if (SideHolds(*partner->trapezoids[i], s_opposite[exit], m_pos)) {
                    next = partner->trapezoids[i];
                    nextPlane = partner->plane;
                }
            }
            if (!next) {
                const Edge & side = m_edges[exit];
                const MathVec2 end = { side.start.x + side.vector.x, side.start.y + side.vector.y };
                SetWall(&m_wall, side.start, end, exit, m_trapezoid, m_plane);
            }
        }
        if (!next) {
            m_wall.side = m_wall.vector.x * m_dir.x + m_wall.vector.y * m_dir.y > 0 ? SLIDE_FORWARD : SLIDE_BACKWARD;
            Write();
            return true;
        }
        Enter(next, nextPlane);
        if (exit == EDGE_LEFT || exit == EDGE_RIGHT)
            Write();                        // through a portal: where the walk passes into the partner
        m_entry = exit;
        if (++entries >= WALK_ENTRY_LIMIT) {
            LogLimit(WALK_ENTRY_LIMIT);
            return false;
        }
    }
}

bool CWalker::Continue (Wall * next) {
    const PathTrapezoid * t = m_wall.trapezoid;
    const unsigned side = m_wall.side;
    const bool topReached = t->above[0] || t->above[1] || t->xRightTop != t->xLeftTop;
    const bool bottomReached = t->below[0] || t->below[1] || t->xRightBottom != t->xLeftBottom;
    // The side that follows the wall around its trapezoid in the sense of the slide.
    unsigned kind;
    switch (m_wall.kind) {
        case EDGE_TOP:    kind = side == SLIDE_FORWARD ? EDGE_RIGHT : EDGE_LEFT; break;
        case EDGE_BOTTOM: kind = side == SLIDE_FORWARD ? EDGE_LEFT : EDGE_RIGHT; break;
        case EDGE_RIGHT:
            if (side == SLIDE_FORWARD)
                kind = bottomReached ? EDGE_BOTTOM : EDGE_LEFT;
            else
                kind = topReached ? EDGE_TOP : EDGE_LEFT;
            break;
        case EDGE_LEFT:
            if (side == SLIDE_FORWARD)
                kind = topReached ? EDGE_TOP : EDGE_RIGHT;
            else
                kind = bottomReached ? EDGE_BOTTOM : EDGE_RIGHT;
            break;
        default:
            ASSERT_SWITCH(m_wall.kind);
    }
    uint32_t plane = m_wall.plane;
    const MathVec2 p = m_pos;
    next->side = side;
    for (unsigned tries = 0; tries < WALK_HANDOVER_LIMIT; ++tries) {
        Edge edges[EDGES];
        GetEdges(*t, edges);
        const unsigned handOver = s_handOver[kind][side];
        if (kind == EDGE_TOP || kind == EDGE_BOTTOM) {
            const bool top = kind == EDGE_TOP;
            const float y = top ? t->yTop : t->yBottom;
            const float left = top ? t->xLeftTop : t->xLeftBottom;
            const float right = top ? t->xRightTop : t->xRightBottom;
            if (fabsf(p.y - y) > POINT_MARGIN || p.x < left - POINT_MARGIN || p.x > right + POINT_MARGIN) {
                kind = handOver;            // the position is not on this side
                continue;
            }
            SharedPart parts[2];
            const unsigned count = SharedParts(*t, kind, parts);
            // Along the side in the sense of the slide: a top is travelled rightward forward.
            const bool rightward = top == (side == SLIDE_FORWARD);
            const PathTrapezoid * cover = nullptr;
            const PathTrapezoid * touch = nullptr;
            float stop = rightward ? right : left;
            for (unsigned i = 0; i < count; ++i) {
                const SharedPart & part = parts[i];
                if (part.left <= p.x + POINT_MARGIN && part.right >= p.x - POINT_MARGIN)
                    touch = part.neighbour;
                if (rightward) {
                    if (part.left <= p.x + POINT_MARGIN && part.right > p.x + POINT_MARGIN)
                        cover = part.neighbour;
                    else if (part.left > p.x + POINT_MARGIN)
                        stop = MathMinFloat(stop, part.left);
                }
                else {
                    if (part.right >= p.x - POINT_MARGIN && part.left < p.x - POINT_MARGIN)
                        cover = part.neighbour;
                    else if (part.right < p.x - POINT_MARGIN)
                        stop = MathMaxFloat(stop, part.right);
                }
            }
            const bool piece = rightward ? right > p.x + POINT_MARGIN : left < p.x - POINT_MARGIN;
            if (!cover && piece) {
                // A wall from the position to the next shared part or the side's end.
                const MathVec2 from = { p.x, y }, to = { stop, y };
                const MathVec2 l = rightward ? from : to, r = rightward ? to : from;
                SetWall(next, top ? l : r, top ? r : l, kind, t, plane);
                return true;
            }
            if (const PathTrapezoid * across = cover ? cover : touch) {
                t = across;
            }
            kind = handOver;
            continue;
        }
        // A left or right side.
        const Edge & edge = edges[kind];
        const MathVec2 end = { edge.start.x + edge.vector.x, edge.start.y + edge.vector.y };
        const float onSide = MathDistSqPointSegment2(p, edge.start, end);
        if (onSide > POINT_MARGIN * POINT_MARGIN) {
            kind = handOver;
            continue;
        }
        const bool atStart = fabsf(p.x - edge.start.x) <= POINT_MARGIN && fabsf(p.y - edge.start.y) <= POINT_MARGIN;
        const bool atEnd = fabsf(p.x - end.x) <= POINT_MARGIN && fabsf(p.y - end.y) <= POINT_MARGIN;
        const PathPortal * partner = UsablePortal(m_path, plane, kind == EDGE_RIGHT ? t->portalRight : t->portalLeft);
        if (partner) {
            // The partner's trapezoid whose side goes on at the position: of two meeting
            // there, the one whose side to try next lies at the position.
            const PathTrapezoid * chosen = nullptr;
            for (uint32_t i = 0; i < partner->trapezoidCount; ++i) {
                const PathTrapezoid * candidate = partner->trapezoids[i];
                if (candidate->yBottom > p.y + POINT_MARGIN || !SideHolds(*candidate, s_opposite[kind], p))
                    continue;
                chosen = candidate;
                if (handOver == EDGE_BOTTOM)
                    break;                  // the first, the upper one
            }
            if (!chosen) {
                next->trapezoid = nullptr;
                return true;
            }
            t = chosen;
            plane = partner->plane;
            kind = handOver;
            continue;
        }
        if (atStart || atEnd) {
            SetWall(next, edge.start, end, kind, t, plane);
            return true;
        }
        kind = handOver;
    }
    LogLimit(WALK_HANDOVER_LIMIT);
    return false;
}

bool CWalker::Slide () {
    for (unsigned steps = 0; ; ) {
        // Along the wall, in the sense of the slide.
        const bool forward = m_wall.side == SLIDE_FORWARD;
        const MathVec2 target = forward ? m_wall.end : m_wall.start;
        if (m_wall.kind == EDGE_TOP || m_wall.kind == EDGE_BOTTOM) {
            const float span = fabsf(target.x - m_pos.x);
            const float move = MathMinFloat(span, m_remaining);
            m_pos.x = move == span ? target.x : m_pos.x + (target.x > m_pos.x ? move : -move);
            m_remaining -= move;
        }
        else {
            const float dx = target.x - m_pos.x, dy = target.y - m_pos.y;
            const float span = sqrtf(dx * dx + dy * dy);
            const float move = MathMinFloat(span, m_remaining);
            if (move == span)
                m_pos = target;
            else {
                m_pos.x += dx * (move / span);
                m_pos.y += dy * (move / span);
            }
            m_remaining -= move;
        }
        if (m_remaining == 0) {
            Write();
            return true;
        }

        // The wall that the boundary goes on with.
        Wall next;
        unsigned zeroWalls = 0;
        for (;;) {
            if (!Continue(&next))
                return false;
            if (!next.trapezoid) {
                Write();
                m_remaining = 0;
                return true;
            }
            if (next.vector.x != 0 || next.vector.y != 0)
                break;
            m_wall = next;
            if (++zeroWalls >= WALK_PASS_LIMIT) {
                LogLimit(WALK_PASS_LIMIT);
                return false;
            }
        }
        const float lengthSq = next.vector.x * next.vector.x + next.vector.y * next.vector.y;
        if (lengthSq >= SHORT_WALL_SQ) {
            const float scale = MathRecipSqrt(lengthSq);
            const MathVec2 w = { next.vector.x * scale, next.vector.y * scale };
            if (w.x * m_dir.y - w.y * m_dir.x < 0) {
                // The wall turns away from the direction: walk on.
                Enter(next.trapezoid, next.plane);
                Write();
                return true;
            }
            const float along = (m_dir.x * w.x + m_dir.y * w.y) * (next.side == SLIDE_FORWARD ? 1 : -1);
            if (along < 0) {
                // Into a corner: the walk ends here.
                Write();
                m_remaining = 0;
                return true;
            }
            if (next.plane != m_plane) {
                Enter(next.trapezoid, next.plane);
                Write();
                return true;
            }
        }
        if (m_wall.vector.x * next.vector.y - m_wall.vector.y * next.vector.x != 0)
            Write();                        // a corner of the slide
        m_wall = next;
        m_trapezoid = next.trapezoid;
        m_plane = next.plane;
        if (++steps >= WALK_PASS_LIMIT) {
            LogLimit(WALK_PASS_LIMIT);
            return false;
        }
    }
}

unsigned CWalker::Run (float distance, bool stop) {
    PathPoint located;
    if (!PathLocate(m_path, m_start, &located))
        return 0;
    m_pos = { located.x, located.y };
    m_remaining = distance > 0 ? distance : 0;
    Enter(located.trapezoid, located.plane);
    if (!Advance())
        return 0;
    if (stop)
        return m_count;
    const PathTrapezoid * previous = nullptr;
    for (unsigned passes = 0; m_remaining != 0; ) {
        if (m_trapezoid == previous)
            break;                          // no progress since the last pass
        previous = m_trapezoid;
        if (!Slide())
            return 0;
        if (m_remaining == 0)
            break;
        if (++passes >= WALK_PASS_LIMIT) {
            LogLimit(WALK_PASS_LIMIT);
            return 0;
        }
        if (!Advance())
            return 0;
    }
    return m_count;
}

} // namespace

void PathDir (CPathMap * path, const MapPoint & start, const MathVec2 & direction, float distance, bool stop,
    unsigned maxCount, unsigned * pathCount, MapPoint pathArray[]) {
    ASSERT(path);
    ASSERT(pathCount);
    ASSERT(pathArray);
    CWalker walker(path, start, direction, maxCount, pathArray);
    *pathCount = walker.Run(distance, stop);
}
