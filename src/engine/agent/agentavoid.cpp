// Collision avoidance: instead of testing every frame, predict when a moving solid agent
// will touch a path obstacle or another solid agent, store that time as an event of its
// timer, and when it falls due try a sideways detour (at most six toward one target)
// or stop and report the agent blocked.
#include <cmath>
#include "engine/agent/agentlocal.h"
#include "engine/services/partition.h"

// Starting limit for contact times in seconds. AgentTimeToContact's INFINITY never passes the t <
// limit test in ContactTest, so an agent that is never met leaves no event.
static const float NEVER_SECONDS = (float)AGENT_EVENT_NEVER * 0.001f;

// Squared centre distance at which two agents touch, squared so that callers compare it with d2
// without a root. Radii 20 and 30 give 50 * 50 = 2500 for different definitions; with one
// definition and a spacing of 56 they give 106 * 106 = 11236.
float AgentCombinedRadiusSq (const AgentContext * context, const CAgent * a, const CAgent * b) {
    float r;
    if (a->m_agentDef == b->m_agentDef) {
        // Teammates may stand closer, at twice the smaller team radius, but not when one of them
        // is the other's target. Token 0 counts as no team.
        if (a->m_teamToken && a->m_teamToken == b->m_teamToken && a->m_targetAgent != b->m_agent
            && b->m_targetAgent != a->m_agent)
            r = 2 * fminf(a->m_teamRadius, b->m_teamRadius);
        else
            r = a->m_boundingRadius + b->m_boundingRadius + context->def[a->m_agentDef].spacing;
    }
    else
        r = a->m_boundingRadius + b->m_boundingRadius;
    return r * r;
}

// Solves |rel + relV * t|^2 = r2 for the earlier root, with d2 = |rel|^2, s2 = |relV|^2 and c =
// rel . relV. At distance 100, closing speed 50 and combined radius 50, c is -5000, disc is
// 6250000, and t = (5000 - 2500) / 2500 = 1 second.
float AgentTimeToContact (float d2, float s2, float c, float r2) {
    // Overlapping agents are never closing in: they get no contact time.
    if (s2 == 0 || d2 - r2 < 0)
        return INFINITY;
    // A negative value means the paths miss each other; a zero, where the circles only graze,
    // counts as a miss too.
    const float disc = c * c - s2 * (d2 - r2);
    if (disc <= 0)
        return INFINITY;
    // A negative root lies in the past: the agents are already moving apart.
    const float t = (-c - sqrtf(disc)) / s2;
    return t < 0 ? INFINITY : t;
}

static PartitionRect CellBox (const AgentCellRect & r) {
    return { r.x0 * AGENT_CELL_SIZE, r.y0 * AGENT_CELL_SIZE, r.x1 * AGENT_CELL_SIZE, r.y1 * AGENT_CELL_SIZE };
}

// Visits every other agent whose bit is set; the visitor returns true to restart the scan.
template <class Visit>
static void ForEachOther (CAgent * self, const AgentBitSet & set, Visit visit) {
    // A true result only ends this scan. Beginning another one is up to the caller, as ContactTest
    // does with its restart flag.
    for (unsigned w = 0; w < set.Count(); ++w) {
        // Each step clears the lowest set bit of a copy of the word, so ids come in ascending
        // order: bit 5 of word 2 is agent 69.
        for (uint32_t bits = set[w]; bits; bits &= bits - 1) {
            const AgentId id = w * 32 + (unsigned)__builtin_ctz(bits);
            if (id == self->m_agent)
                continue;
            CAgent * other = AgentFind(self->m_context, self->m_world, id);
            ASSERT(id);
            ASSERT(other);
            if (visit(other))
                return;
        }
    }
}

static float Dot (const MathVec2 & a, const MathVec2 & b) { return a.x * b.x + a.y * b.y; }
static float LenSq (const MathVec2 & a) { return Dot(a, a); }

// Whether b lies within 60 degrees of direction a (normalised dot above 0.5).
static bool InCone (const MathVec2 & a, const MathVec2 & b) {
    // A zero vector lies in no cone, which also keeps the division away from zero.
    const float la = LenSq(a), lb = LenSq(b);
    return la > 0 && lb > 0 && Dot(a, b) / sqrtf(la * lb) > 0.5f;
}

// Tests whether the agent could start along the segment now: first against agents it would already
// be touching at the start, then against path obstacles. FindDetour uses it to accept or refuse a
// detour.
bool CAgent::PathClear (const MapPoint & from, const MapPoint & to) {
    const MathVec2 dir = { to.x - from.x, to.y - from.y };
    // ContactTest is still walking m_neighbours when FindDetour leads here, so this scan needs a
    // set of its own.
    AgentBitSet & set = m_context->scratchA;
    m_context->world[m_world].grid.Gather(&set, 0, m_cellRect[0]);
    bool clear = true;
    const uint32_t now = Now();
    ForEachOther(this, set, [&] (CAgent * other) {
        ASSERT(!(other->m_flags & AGENT_FLAG_INVISIBLE));
        const MapPoint pb = other->GetPositionAt(now);
        const MathVec2 rel = { pb.x - from.x, pb.y - from.y };
        // Only an agent ahead and already within the combined radius blocks the path; one farther
        // along the segment does not.
        if (InCone(dir, rel) && LenSq(rel) <= AgentCombinedRadiusSq(m_context, this, other)) {
            clear = false;
            return true;
        }
        return false;
    });
    if (!clear)
        return false;
    const float length = sqrtf(LenSq(dir));
    if (length == 0)
        return true;
    // The segment is not under way yet, so its velocity is built from the ordered speed and not
    // taken from m_velocity.
    const float speed = m_moveSpeed * m_maxSpeed;
    const MathVec2 velocity = { dir.x / length * speed, dir.y / length * speed };
    MathVec2 center;
    float radius;
    const float t = MapQueryPathObstacle({ from.x, from.y }, velocity, m_boundingRadius, CellBox(m_cellRect[0]),
        &center, &radius);
    // Half a millisecond is where ObstacleTest's rounding turns from 0 ms to 1 ms. A shorter time
    // would count there as contact at once, and the new segment would be blocked as soon as it
    // began.
    return t >= 0.0005f;
}

// Finds a point beside the agent from which it can pass the obstacle centred on o, or returns the
// invalid position if there is none. Nothing is changed here; the caller starts the segment.
MapPoint CAgent::FindDetour (const MapPoint & point, const MathVec2 & o, float combinedRadiusSq) {
    ASSERT(!AgentIsInvalidPosition(m_targetPoint));
    const MapPoint & target = m_targetPoint;
    if (AgentSamePoint(target, point))
        return AgentInvalidPosition();
    // With the target inside the combined radius, no way round the obstacle could reach it.
    if (LenSq({ target.x - o.x, target.y - o.y }) < combinedRadiusSq)
        return AgentInvalidPosition();
    // Unit normal of the line from point to target. The sign of its product with the centre's
    // offset tells on which side of the line the obstacle lies.
    MathVec2 normal = { target.y - point.y, point.x - target.x };
    const float scale = MathRecipSqrt(LenSq(normal));
    normal = { normal.x * scale, normal.y * scale };
    const float distFromLine = Dot(normal, { o.x - point.x, o.y - point.y });
    // Moves just far enough to clear the obstacle by 10 units. With a combined radius of 50 and a
    // centre 20 off the line, the step is 50 + 10 - 20 = 40.
    const float step = sqrtf(combinedRadiusSq) + 10 - fabsf(distFromLine);
    // Turns a right angle from the current velocity, away from the side on which the obstacle
    // lies.
    const MathVec2 side = distFromLine < 0 ? MathVec2 { m_velocity.y, -m_velocity.x }
                                           : MathVec2 { -m_velocity.y, m_velocity.x };
    if (LenSq(side) == 0)
        return AgentInvalidPosition();
    const float sideScale = 1 / sqrtf(LenSq(side));
    MapPoint q = { point.x + side.x * sideScale * step, point.y + side.y * sideScale * step, point.plane, 0 };
    if (!AgentIsInWorldDims(m_context, q.x, q.y))
        return AgentInvalidPosition();
    if (!MapPathIsPointFree(q) || !PathClear(point, q))
        return AgentInvalidPosition();
    // The offset was worked out in x and y alone, so the line is walked on the map and refused if
    // it leaves the agent's plane.
    MapPoint walk[4];
    unsigned count = 0;
    MapQueryPathLine(point, { q.x - point.x, q.y - point.y }, 1, 4, &count, walk);
    for (unsigned i = 0; i < count; ++i) {
        if (walk[i].plane != point.plane)
            return AgentInvalidPosition();
    }
    return q;
}

// Stores the time of the next obstacle contact, 0 for none, and returns true if a contact was due
// at once. Each round either stores a future time and ends, or answers an immediate contact with a
// stop or a detour and tests again with the new velocity.
bool CAgent::ObstacleTest (uint32_t time, const MapPoint & point) {
    if ((m_velocity.x == 0 && m_velocity.y == 0) || !(m_flags & AGENT_FLAG_SOLID)) {
        m_timeObstacleEvent = 0;
        return false;
    }
    bool result = false;
    MapPoint p = point;
    for (;;) {
        if (m_velocity.x == 0 && m_velocity.y == 0) {
            m_timeObstacleEvent = 0;
            return result;
        }
        MathVec2 center;
        float radius;
        const float t = MapQueryPathObstacle({ p.x, p.y }, m_velocity, m_boundingRadius, CellBox(m_cellRect[0]),
            &center, &radius);
        ASSERT(t >= 0);
        // Huge and infinite times become "never" before the multiplication, so the conversion
        // stays in range. 0.25 s gives 250 ms, while 0.0004 s rounds to 0 and counts as contact
        // now.
        const uint32_t ms = t > 536870.9375f ? AGENT_EVENT_NEVER : (uint32_t)lroundf(t * 1000);
        if (ms) {
            // time + ms can wrap to exactly 0, which would read as "no event".
            m_timeObstacleEvent = ms == AGENT_EVENT_NEVER ? 0 : AgentTimeNonZero(time + ms);
            return result;
        }
        result = true;
        const float rc = m_boundingRadius + radius;
        if (!(m_flags & AGENT_FLAG_KEEP_DETOURING)
            && LenSq({ m_targetPoint.x - center.x, m_targetPoint.y - center.y }) < rc * rc) {
            // The target lies inside the obstacle: give up.
            QueueMoveNotify(AGENT_NOTIFY_MOVE_STOPPED, nullptr);
            StopAt(p);
            continue;
        }
        // Failed attempts count as well, so the loop cannot go on detouring for ever.
        if (m_detourCount++ < AGENT_MAX_DETOURS) {
            const MapPoint detour = FindDetour(p, center, rc * rc);
            if (!AgentIsInvalidPosition(detour)) {
                SetSegment(detour, true, false);
                // The new segment starts at m_point. The grid must follow before the next round,
                // because the obstacle query is bounded by m_cellRect[0] and the grid event
                // depends on the velocity.
                p = m_point;
                GridUpdate(time, p);
                continue;
            }
        }
        m_timeObstacleEvent = 0;
        return true;
    }
}

// Finds the earliest contact with another solid agent, and deals at once with one that is already
// touching. Returns true if that changed the movement. force also admits pairs that are moving
// apart.
bool CAgent::ContactTest (uint32_t time, const MapPoint & point, bool recalculate, bool force) {
    ASSERT(recalculate || !m_timeRadiusEvent || (int32_t)(m_timeRadiusEvent - time) > 0);
    uint32_t best = AGENT_EVENT_NEVER;
    float limit = (m_timeRadiusEvent && !recalculate) ? (float)(int32_t)(m_timeRadiusEvent - time) * 0.001f
                                                      : NEVER_SECONDS;
    bool result = false;
    MapPoint p = point;
    AgentBitSet & set = m_neighbours;
    // Looks up the link 0 cells of others with this agent's link 1 rectangle;
    // PropagateCollisionTimes makes the same lookup from the other side.
    m_context->world[m_world].grid.Gather(&set, 0, m_cellRect[1]);
    bool restart = true;
    while (restart) {
        restart = false;
        ForEachOther(this, set, [&] (CAgent * other) {
            ASSERT(!(other->m_flags & AGENT_FLAG_INVISIBLE));
            const MapPoint pb = other->GetPositionAt(time);
            const MathVec2 rel = { pb.x - p.x, pb.y - p.y };
            const MathVec2 relV = { other->m_velocity.x - m_velocity.x, other->m_velocity.y - m_velocity.y };
            const float d2 = LenSq(rel), s2 = LenSq(relV), c = Dot(rel, relV);
            const bool moving = m_velocity.x != 0 || m_velocity.y != 0;
            const bool solid = (m_flags & AGENT_FLAG_SOLID) && (other->m_flags & AGENT_FLAG_SOLID);
            // c is half the rate of change of d2, so c <= 0 means the distance is not growing.
            // Agents at the same point are passed over, as there is no direction between them.
            if (!((c <= 0 || force) && moving && solid && !AgentSamePoint(pb, p)))
                return false;
            if (!InCone(m_velocity, rel))
                return false;
            const float r2 = AgentCombinedRadiusSq(m_context, other, this);
            // Already touching. The target agent ends the move as reached; for another agent a
            // detour is tried while the target is still ahead and attempts remain, and otherwise
            // the move ends as stopped.
            if (r2 >= d2) {
                CAgent * met = nullptr;
                if (other->m_agent == m_targetAgent)
                    met = other;
                else if (!AgentSamePoint(m_point, m_targetPoint) && m_detourCount++ < AGENT_MAX_DETOURS) {
                    const MapPoint detour = FindDetour(p, { pb.x, pb.y }, r2);
                    if (!AgentIsInvalidPosition(detour)) {
                        SetSegment(detour, true, false);
                        p = m_point;
                        // The velocity has changed, so the obstacle and grid events are worked out
                        // anew, and the scan restarts to test the agents already visited against
                        // the new segment.
                        ObstacleTest(time, p);
                        GridUpdate(time, p);
                        result = restart = true;
                        return true;
                    }
                }
                QueueMoveNotify(met ? AGENT_NOTIFY_MOVE_ENDED : AGENT_NOTIFY_MOVE_STOPPED, met);
                StopAt(p);
                result = restart = true;
                return true;
            }
            const float t = AgentTimeToContact(d2, s2, c, r2);
            if (t < limit) {
                limit = t;
                // Rounded up so that the event does not fall due before the circles touch, and at
                // least 1 ms so that it lies in the future: 0.2503 s becomes 251 ms.
                const float ms = ceilf(fminf(t * 1000, (float)AGENT_EVENT_CAP_MS));
                best = ms < 1 ? 1 : (uint32_t)ms;
            }
            return false;
        });
    }
    m_timeRadiusEvent = best == AGENT_EVENT_NEVER ? 0 : AgentTimeNonZero(time + best);
    return result;
}

// The counterpart of ContactTest: when this agent changes, neighbours moving toward it may meet it
// sooner than they have stored. Their events are only brought forward here, never cleared or
// delayed.
void CAgent::PropagateCollisionTimes (uint32_t time, const MapPoint & point, bool recalculate, bool force) {
    if ((m_flags & AGENT_FLAG_INVISIBLE) && !recalculate)
        return;
    AgentBitSet & set = m_context->scratchB;
    m_context->world[m_world].grid.Gather(&set, 1, m_cellRect[0]);
    ForEachOther(this, set, [&] (CAgent * other) {
        const MapPoint pb = other->GetPositionAt(time);
        // Seen from the other agent, so the signs match those of its own ContactTest. There is no
        // cone test here, so an event may be set for a contact that ContactTest would pass over.
        const MathVec2 rel = { point.x - pb.x, point.y - pb.y };
        const MathVec2 relV = { m_velocity.x - other->m_velocity.x, m_velocity.y - other->m_velocity.y };
        const float c = Dot(rel, relV);
        const bool otherMoves = other->m_velocity.x != 0 || other->m_velocity.y != 0;
        const bool solid = (m_flags & AGENT_FLAG_SOLID) && (other->m_flags & AGENT_FLAG_SOLID);
        if (!((c <= 0 || force) && otherMoves && solid && !AgentSamePoint(point, pb)))
            return false;
        const float r2 = AgentCombinedRadiusSq(m_context, this, other);
        const float d2 = LenSq(rel);
        // Agents that already overlap get 0, which is stored below as 1 ms from now.
        const float n = r2 >= d2 ? 0 : AgentTimeToContact(d2, LenSq(relV), c, r2);
        // With an event 400 ms away, a contact in 0.25 s moves it to 250 ms. Without an event, any
        // finite time is taken.
        const bool sooner = other->m_timeRadiusEvent
            ? n < (float)(int32_t)(other->m_timeRadiusEvent - time) * 0.001f
            : std::isfinite(n);
        if (sooner) {
            const float ms = ceilf(fminf(n * 1000, (float)AGENT_EVENT_CAP_MS));
            other->m_timeRadiusEvent = AgentTimeNonZero(time + (ms < 1 ? 1 : (uint32_t)ms));
            // Storing the time does not move the timer in its queue, hence this call.
            other->Schedule(time);
        }
        return false;
    });
}
