// One agent in one world: straight segments at a constant velocity, turns at a constant
// rate, and a timer that wakes it only when something is due (a segment or rotation
// ends, a grid cell is crossed, an obstacle or another agent is met). Positions and
// angles between events are computed from the reference time on demand.
#include <cmath>
#include "base/rtl/log.h"
#include "engine/agent/agentlocal.h"

// Infinity in both coordinates stands for "nowhere". The plane value carries no meaning here,
// since the test below looks at x and y alone.
MapPoint AgentInvalidPosition () {
    return { INFINITY, INFINITY, 0, 0 };
}

bool AgentIsInvalidPosition (const MapPoint & point) {
    return point.x == INFINITY && point.y == INFINITY;
}

// worldDims holds min x, min y, max x, max y. Sort out invalid points before calling this:
// infinity lies above the maximum, so it would come back as the far corner and pass for a real
// position.
void AgentClampToWorld (const AgentContext * context, MapPoint * point) {
    const float * d = context->worldDims;
    point->x = point->x < d[0] ? d[0] : point->x > d[2] ? d[2] : point->x;
    point->y = point->y < d[1] ? d[1] : point->y > d[3] ? d[3] : point->y;
}

// Points on the border count as inside, which agrees with AgentClampToWorld: a clamped point
// passes this test.
bool AgentIsInWorldDims (const AgentContext * context, float x, float y) {
    const float * d = context->worldDims;
    return x >= d[0] && y >= d[1] && x <= d[2] && y <= d[3];
}

// Null covers both an id past the end of the array and a slot whose agent has been deleted, so
// callers must be ready for it.
CAgent * AgentFind (AgentContext * context, unsigned world, AgentId agent) {
    const TArray<CAgent *> & agents = context->world[world].agentArray;
    return agent < agents.Count() ? agents[agent] : nullptr;
}

// One correction is enough while the input lies within three half-turns of zero, as the difference
// of two wrapped angles does. For example 3.0 - (-3.0) = 6.0 becomes about -0.283. An infinite
// input stays infinite and keeps its sign, which GetAngleAt relies on.
static float WrapPi (float d) {
    if (d > AGENT_PI)
        d -= AGENT_2PI;
    else if (d < -AGENT_PI)
        d += AGENT_2PI;
    return d;
}

//============================================================================
// Creation and destruction
//============================================================================
CAgent::CAgent (AgentContext * context, unsigned world, const AgentCreateParams & p)
    : m_context(context), m_agent(p.agent), m_dataWord(p.dataWord), m_agentDef(p.agentDef),
      m_flags(p.flags & AGENT_SERVER_FLAGS), m_world(world), m_time(p.referenceTime), m_maxSpeed(p.maxSpeed),
      m_moveSpeed(p.moveSpeed), m_point(AgentInvalidPosition()), m_segmentPoint(AgentInvalidPosition()),
      m_targetPoint(AgentInvalidPosition()), m_angle(INFINITY), m_direction(p.direction), m_facing(p.facing),
      m_boundingRadius(p.boundingRadius), m_teamToken(p.teamToken), m_teamRadius(p.teamRadius) {
    m_tieBreak = p.agent;
    ASSERT(m_teamRadius <= m_boundingRadius);
}

CAgent::~CAgent () {
    // Remove must have run first: it takes the agent out of the world and then sets the destroying
    // flag.
    ASSERT(m_flags & INTERNAL_FLAG_DESTROYING);
    ASSERT(!(m_flags & INTERNAL_FLAG_IN_WORLD));
    // The two copies share one registration, so the confirmed copy alone gives it up.
    if (m_world == WORLD_SYNC)
        AgentNotifyUnregister(m_context, m_agent);
    ASSERT(m_context->world[m_world].agentArray[m_agent] == this);
    m_context->world[m_world].agentArray[m_agent] = nullptr;
    // Pairs with the AgentTrackAdd made for this copy in AgentCreateBoth. The tracker frees its
    // history when the count of copies reaches zero.
    AgentTrackRemove(m_context, m_agent);
}

// Each world has its own timer queue and clock, so the two copies of an agent can disagree about
// the time.
uint32_t CAgent::Now () const {
    return m_context->world[m_world].timerQueue.GetTime();
}

// Places a new copy in its world as the creation message describes it.
static void Place (CAgent * agent, const AgentCreateParams & p) {
    AgentContext * context = agent->m_context;
    // An agent created without a position stays outside the world and gets no timer.
    if (AgentIsInvalidPosition(p.position))
        return;
    agent->m_flags |= INTERNAL_FLAG_IN_WORLD;
    agent->m_point = p.position;
    const uint32_t stop = AgentTranslateTime(context, agent->m_world, p.stopTime);
    // Zero means the agent stands still; velocity, segment and target then keep their constructor
    // values.
    if (stop) {
        agent->m_detourCount = p.detourCount;
        agent->m_velocity = p.velocity;
        agent->m_segmentPoint = p.segment;
        agent->m_targetPoint = p.target;
        agent->m_targetAgent = p.targetAgent;
        agent->m_timeStopMovement = stop;
        // When the segment ends somewhere other than the target, the flag tells Fire to start a
        // further segment there instead of ending the move.
        if (p.segment.x != p.target.x || p.segment.y != p.target.y || p.segment.plane != p.target.plane)
            agent->m_flags |= INTERNAL_FLAG_DETOUR_SEGMENT;
    }
    const uint32_t rotationEnd = AgentTranslateTime(context, agent->m_world, p.rotationEnd);
    if (rotationEnd)
        agent->m_timeStopRotation = rotationEnd;
    const uint32_t now = agent->Now();
    const MapPoint point = agent->GetPositionAt(now);
    agent->GridUpdate(now, point);
    // Both tests are marked as due at once, so the first Fire runs them. Zero would mean "no
    // event", hence the detour through AgentTimeNonZero.
    agent->m_timeObstacleEvent = agent->m_timeRadiusEvent = AgentTimeNonZero(now);
    agent->PropagateCollisionTimes(now, point, true, false);
    agent->Schedule(now);
}

// Builds the agent in both worlds. A refusal comes before either copy exists, so the agent arrays
// and the tracker are untouched when this returns false.
bool AgentCreateBoth (AgentContext * context, const AgentCreateParams & p) {
    // The class factory and the creation notification belong to the confirmed copy.
    AgentNotifyFunc notify = nullptr;
    void * object = nullptr;
    float radius[3] = {};
    uint32_t mask[3] = {};
    context->def[p.agentDef].classFactoryFunc(p.agent, p.dataWord, 0, &notify, &object, radius, mask);
    ASSERT(notify);
    if (radius[0] != 0) {
        LogMsg(2, "Agent %u of definition %u asks for a visibility radius; not created", p.agent, p.agentDef);
        return false;
    }
    CAgent * copies[WORLDS];
    for (unsigned world = 0; world < WORLDS; ++world) {
        CAgent * agent = new CAgent(context, world, p);
        TArray<CAgent *> & agents = context->world[world].agentArray;
        // The id is the index, so agent 7 needs eight slots. The slot must be empty: an id can be
        // used again only after AgentFree has cleared it.
        AgentGrowZeroed(&agents, p.agent + 1);
        ASSERT(!agents[p.agent]);
        agents[p.agent] = agent;
        AgentTrackAdd(context, p.agent);
        copies[world] = agent;
    }
    AgentNotifyRegister(context, p.agent, notify, object);
    AgentNotifyQueue(context, AGENT_NOTIFY_CREATED, copies[WORLD_SYNC], nullptr, 0);
    // Placement comes last, when both copies can be found by id, the handler is registered and the
    // creation notice is already queued ahead of anything placement may queue.
    for (CAgent * agent : copies)
        Place(agent, p);
    return true;
}

// Both copies must have been through Remove, as the destructor asserts. Each delete clears its own
// array slot.
void AgentFree (AgentContext * context, AgentId agent) {
    for (unsigned world = 0; world < WORLDS; ++world) {
        CAgent * copy = AgentFind(context, world, agent);
        ASSERT(copy);
        delete copy;
    }
}

//============================================================================
// Positions and angles
//============================================================================
MapPoint CAgent::GetPositionAt (uint32_t time) const {
    // From the stop time on, the exact end of the segment is returned. Durations are cut to whole
    // milliseconds, so extrapolating would miss it slightly.
    if (AgentTimeDue(m_timeStopMovement, time))
        return m_segmentPoint;
    ASSERT(!AgentIsInvalidPosition(m_point));
    // The signed difference survives a wrap of the clock and allows times before m_time. At 300
    // units/s, 500 ms add 300 * 0.001 * 500 = 150 units.
    const float dt = (float)(int32_t)(time - m_time);
    MapPoint point = { m_point.x + m_velocity.x * 0.001f * dt, m_point.y + m_velocity.y * 0.001f * dt,
        m_point.plane, 0 };
    AgentClampToWorld(m_context, &point);
    return point;
}

float CAgent::GetAngleAt (uint32_t time) {
    // Infinity marks the angle as out of date after a change of m_direction; it is worked out on
    // first use.
    if (m_angle == INFINITY)
        m_angle = atan2f(m_direction.y, m_direction.x);
    if (!m_timeStopRotation)
        return m_angle;
    // Turns the shorter way: from 3.0 to -3.0 the difference -6.0 wraps to about +0.283, so the
    // angle grows. For an endless turn the sign of the infinite target picks the direction.
    const float d = WrapPi(m_targetAngle - m_angle);
    const float step = (d < 0 ? -m_rotationRate : m_rotationRate) * 0.001f;
    // fmodf leaves less than one full turn either way, which a single WrapPi can handle.
    return WrapPi(fmodf(m_angle + (float)(int32_t)(time - m_time) * step, AGENT_2PI));
}

// Moves the reference time up to now and folds the progress so far into point and angle. Velocity
// must not change before this has run, or the new value would be applied back to the old m_time.
// m_time itself is set last because both calculations measure from it.
void CAgent::Commit () {
    const uint32_t now = Now();
    if (IsMoving() && !AgentIsInvalidPosition(m_point))
        m_point = GetPositionAt(now);
    if (m_timeStopRotation) {
        m_angle = GetAngleAt(now);
        m_direction = { cosf(m_angle), sinf(m_angle) };
    }
    m_time = now;
}

//============================================================================
// Movement
//============================================================================
void CAgent::QueueMoveNotify (uint32_t code, CAgent * other) {
    if (m_world != WORLD_ASYNC)
        return;
    const bool rotation = code == AGENT_NOTIFY_ROTATE_STOPPED || code == AGENT_NOTIFY_ROTATE_ENDED;
    uint32_t & order = rotation ? m_rotateOrder : m_moveOrder;
    AgentNotifyQueue(m_context, code, this, other, order);
    order = 0;
}

// Starts a straight walk from the current position. Returns false if the agent had to be stopped
// instead. It does not set the timer; callers must reach Schedule afterwards.
bool CAgent::SetSegment (const MapPoint & point, bool keepTarget, bool setFacing) {
    ASSERT(!AgentIsInvalidPosition(point));
    ASSERT(!AgentIsInvalidPosition(m_point));
    Commit();
    const uint32_t now = Now();
    // A new segment cancels a running turn unless the agent is flagged to keep turning while it
    // walks.
    if (!(m_flags & AGENT_FLAG_PERSISTENT_ROTATION)) {
        m_rotationRate = m_targetAngle = 0;
        m_timeStopRotation = 0;
    }
    if (keepTarget)
        m_flags |= INTERNAL_FLAG_DETOUR_SEGMENT;
    else {
        m_detourCount = 0;
        m_flags &= ~INTERNAL_FLAG_DETOUR_SEGMENT;
    }
    const float dx = point.x - m_point.x, dy = point.y - m_point.y;
    const float d2 = dx * dx + dy * dy;
    // Within one unit the agent is put on the point, which also avoids dividing by a zero length.
    // The stop time 1 ms ahead still lets Fire end the segment in the usual way.
    if (d2 <= 1) {
        m_point = point;
        m_segmentPoint = point;
        m_velocity = {};
        m_timeStopMovement = AgentTimeNonZero(now + 1);
        return true;
    }
    const float speed = m_moveSpeed * m_maxSpeed;
    const float length = sqrtf(d2);
    // 500 units at 250 units/s take 2000 ms. A speed of zero gives infinity, and the negated
    // comparison below also catches a result that is not a number.
    const float ms = floorf(length * 1000 / speed);
    if (!(ms <= (float)AGENT_MAX_DURATION_MS)) {
        // No speed, or a walk longer than a segment can last: stand where it is.
        LogMsg(2, "Agent %u cannot walk %.1f units at %.3f units/s; stopped", m_agent, (double)length,
            (double)speed);
        QueueMoveNotify(AGENT_NOTIFY_MOVE_STOPPED, nullptr);
        StopAt(m_point);
        return false;
    }
    m_segmentPoint = point;
    m_timeStopMovement = AgentTimeNonZero(now + (ms < 1 ? 1 : (uint32_t)ms));
    m_velocity = { dx / length * speed, dy / length * speed };
    if (setFacing)
        SetFacing({ dx / length, dy / length }, m_facing);
    // The tracker reads segment, stop time and velocity from the agent, so it is told after all of
    // them are set.
    AgentTrackMovementChange(this);
    return true;
}

// Ends the walk and forgets the target. The radius event is kept, since another agent may still
// walk up to this one. The caller must call Schedule, because the timer may still stand at a
// cancelled event.
void CAgent::StopAt (const MapPoint & point) {
    ASSERT(!AgentIsInvalidPosition(point));
    Commit();
    m_velocity = {};
    m_point = point;
    m_segmentPoint = m_targetPoint = AgentInvalidPosition();
    m_targetAgent = 0;
    m_timeGridEvent = m_timeObstacleEvent = m_timeStopMovement = 0;
    AgentTrackMovementChange(this);
}

// Puts the agent down at a point without walking; a walk in progress ends. Grid, contacts and
// collision times are then worked out again from the new place.
void CAgent::SetPosition (const MapPoint & point) {
    if (IsMoving())
        StopAt(point);
    else {
        m_point = point;
        AgentTrackMovementChange(this);
    }
    const uint32_t now = Now();
    GridUpdate(now, point);
    m_timeObstacleEvent = 0;
    ContactTest(now, point, true, true);
    PropagateCollisionTimes(now, point, true, true);
    Schedule(now);
}

void CAgent::MoveTo (const MapPoint & target, AgentId targetAgent, int plane) {
    ASSERT(m_flags & INTERNAL_FLAG_IN_WORLD);
    m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
    if (plane != -1)
        m_point.plane = (uint32_t)plane;
    // Set before SetSegment, which may end in StopAt; StopAt must have the last word, or a stopped
    // agent would keep a target.
    m_segmentPoint = m_targetPoint = target;
    m_targetAgent = targetAgent;
    SetSegment(target, false, true);
    const MapPoint point = m_point;
    // SetSegment has run Commit, so m_time is now and m_point the start of the walk. Schedule
    // comes last, after the tests that can set event times.
    GridUpdate(m_time, point);
    ObstacleTest(m_time, point);
    ContactTest(m_time, point, true, false);
    PropagateCollisionTimes(m_time, point, true, false);
    Schedule(m_time);
}

// Leaves the current velocity alone and marks the plan as stale. The next MoveTo uses the new
// speed; failing that, Fire plans again.
void CAgent::SetMoveSpeed (float moveSpeed, uint32_t facing) {
    ASSERT(moveSpeed >= AGENT_MIN_MOVE_SPEED);
    ASSERT(moveSpeed <= AGENT_MAX_MOVE_SPEED);
    ASSERT(!(facing & ~AGENT_FACING_MASK));
    ASSERT(m_flags & INTERNAL_FLAG_IN_WORLD);
    m_facing = facing;
    m_moveSpeed = moveSpeed;
    m_flags |= INTERNAL_FLAG_MOVEMENT_STALE;
}

void CAgent::SetMaxSpeed (float maxSpeed) {
    ASSERT(maxSpeed >= 0);
    Commit();
    m_maxSpeed = maxSpeed;
    // Planning again makes the new speed count at once. If it is zero and the target is more than
    // a unit away, the agent stops and loses its target, so raising the speed later does not
    // resume the walk.
    if (IsInWorld() && !AgentIsInvalidPosition(m_targetPoint))
        MoveTo(m_targetPoint, m_targetAgent, -1);
}

void CAgent::SetFlags (uint32_t flags) {
    ASSERT(IsInWorld());
    const uint32_t old = m_flags;
    // The server's bits are replaced as a set, while the internal state bits survive.
    m_flags = (flags & AGENT_SERVER_FLAGS) | (old & AGENT_INTERNAL_FLAGS);
    if ((old ^ m_flags) & AGENT_FLAG_INVISIBLE) {
        // SetPosition at the agent's own point refreshes grid and contacts for the new visibility.
        // While moving, m_point is just the start of the walk, so the agent would jump back.
        ASSERT(!IsMoving());
        SetPosition(m_point);
    }
}

// Turns the walking direction v, a unit vector, into a facing: 1 is along it, 4 against it, 7 and
// 8 a quarter turn either side. The others are mixtures: for v = (1, 0), code 2 gives (2, -1),
// scaled to about (0.894, -0.447).
void CAgent::SetFacing (const MathVec2 & v, uint32_t facing) {
    MathVec2 d;
    switch (facing) {
        case 1: d = v; break;
        case 2: d = { 2 * v.x + v.y, 2 * v.y - v.x }; break;
        case 3: d = { 2 * v.x - v.y, v.x + 2 * v.y }; break;
        case 4: d = { -v.x, -v.y }; break;
        case 5: d = { -v.x + v.y, -v.y - v.x }; break;
        case 6: d = { -v.x - v.y, -v.y + v.x }; break;
        case 7: d = { v.y, -v.x }; break;
        case 8: d = { -v.y, v.x }; break;
        default: return;                    // 0 and 9..15 keep the facing
    }
    if (facing == 2 || facing == 3 || facing == 5 || facing == 6) {
        const float scale = MathRecipSqrt(d.x * d.x + d.y * d.y);
        d = { d.x * scale, d.y * scale };
    }
    m_direction = d;
    m_angle = INFINITY;
}

void CAgent::Rotate (float angle, float rate) {
    ASSERT(IsInWorld());
    if (IsMoving() && !(m_flags & AGENT_FLAG_PERSISTENT_ROTATION))
        return;
    m_targetAngle = angle;
    m_rotationRate = rate;
    Commit();
    const uint32_t now = Now();
    // An infinite angle means turning without a target, so the end is put as far off as an event
    // may lie.
    if (std::isinf(angle))
        m_timeStopRotation = now + AGENT_EVENT_NEVER;
    else {
        if (m_angle == INFINITY)
            m_angle = atan2f(m_direction.y, m_direction.x);
        const float d = WrapPi(angle - m_angle);
        // From angle 0 to 1.5 at rate 3 takes 500 ms.
        const float ms = floorf(fabsf(d) * 1000 / rate);
        m_timeStopRotation = AgentTimeNonZero(now + (ms < 1 ? 1 : (uint32_t)ms));
    }
    Schedule(m_time);
}

void CAgent::StopRotation () {
    if (!IsInWorld())
        return;
    QueueMoveNotify(AGENT_NOTIFY_ROTATE_STOPPED, nullptr);
    // Commit first, while the rate still holds, so the angle reached is kept. The timer is left as
    // it is: if it fires early, Fire finds nothing due and schedules again.
    Commit();
    m_rotationRate = m_targetAngle = 0;
    m_timeStopRotation = 0;
}

void CAgent::StopMovement () {
    if (!IsInWorld())
        return;
    QueueMoveNotify(AGENT_NOTIFY_MOVE_STOPPED, nullptr);
    Commit();
    StopAt(m_point);
    ASSERT(m_time == Now());
    // Collision times that assumed this agent was walking no longer hold.
    PropagateCollisionTimes(m_time, m_point, true, false);
    Schedule(m_time);
}

void CAgent::SetTeamToken (uint32_t token) {
    m_teamToken = token;
    if (m_world == WORLD_ASYNC)
        AgentNotifyQueue(m_context, AGENT_NOTIFY_TEAM_TOKEN, this, nullptr, token);
}

void CAgent::Remove () {
    if (m_flags & INTERNAL_FLAG_DESTROYING)
        return;
    MapPoint point = m_point;
    if (!AgentIsInvalidPosition(m_point))
        point = GetPositionAt(Now());
    // Cleared before SetPosition, so the grid and contact steps see an agent that has already
    // left. A repeated Remove returns at the top.
    m_flags &= ~INTERNAL_FLAG_IN_WORLD;
    SetPosition(point);
    if (m_world == WORLD_SYNC)
        AgentNotifyQueue(m_context, AGENT_NOTIFY_DESTROYED, this, nullptr, 0);
    m_flags |= INTERNAL_FLAG_DESTROYING;
}

//============================================================================
// The timer
//============================================================================
void CAgent::Fire () {
    // Everything below is judged by the time the timer was set for, not by a fresh reading of the
    // clock.
    const uint32_t a = GetTargetMs();
    ASSERT(IsLinked());
    ASSERT(a);
    if (m_flags & INTERNAL_FLAG_MOVEMENT_STALE) {
        // The server changed the speed and sent no move before the timer fell due:
        // re-plan toward the target at the new speed.
        m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
        if (IsInWorld() && !AgentIsInvalidPosition(m_targetPoint) && IsMoving()) {
            MoveTo(m_targetPoint, m_targetAgent, -1);
            return;
        }
    }
    const uint32_t b = m_timeStopMovement;
    MapPoint point = AgentTimeDue(b, a) ? m_segmentPoint : GetPositionAt(a);
    // Due rather than equal: a stop time the server placed in the past ends at once.
    const bool segmentEnds = AgentTimeDue(b, a);
    if (segmentEnds) {
        ASSERT(!AgentIsInvalidPosition(point));
        ASSERT(!AgentIsInvalidPosition(m_segmentPoint));
        ASSERT(!AgentIsInvalidPosition(m_targetPoint));
        // The end of a detour leads on to the real target, with the facing left alone.
        if (m_flags & INTERNAL_FLAG_DETOUR_SEGMENT)
            SetSegment(m_targetPoint, false, false);
        else {
            const MapPoint target = m_targetPoint;
            const float dx = target.x - point.x, dy = target.y - point.y;
            ASSERT(dx * dx + dy * dy <= 1.0f);
            StopAt(target);
            QueueMoveNotify(AGENT_NOTIFY_MOVE_ENDED, nullptr);
        }
        point = m_point;
    }
    if (AgentTimeDue(m_timeStopRotation, a)) {
        // The exact target angle is used, free of rounding. An endless turn keeps the angle
        // reached, which must be read before the stop time is cleared.
        const float angle = std::isinf(m_targetAngle) ? GetAngleAt(a) : m_targetAngle;
        m_timeStopRotation = 0;
        Commit();
        m_angle = angle;
        m_direction = { cosf(angle), sinf(angle) };
        m_rotationRate = m_targetAngle = 0;
        QueueMoveNotify(AGENT_NOTIFY_ROTATE_ENDED, nullptr);
    }
    // The steps run in order, and a result forces the later ones: a new segment or cell calls for
    // an obstacle test, and that for a contact test.
    const bool grid = (AgentTimeDue(m_timeGridEvent, a) || segmentEnds) ? GridUpdate(a, point) : false;
    bool changed = (AgentTimeDue(m_timeObstacleEvent, a) || segmentEnds || grid) ? ObstacleTest(a, point) : false;
    if (AgentTimeDue(m_timeRadiusEvent, a) || segmentEnds || grid || changed) {
        // A mere cell crossing runs the contact test without recalculation.
        const bool recalc = AgentTimeDue(m_timeRadiusEvent, a) || segmentEnds || changed;
        changed |= ContactTest(a, point, recalc, false);
    }
    if (segmentEnds || grid || changed)
        PropagateCollisionTimes(a, point, segmentEnds || changed, false);
    Schedule(a);
}

// Sets the timer to the earliest pending event, where zero means none. It must run after any
// change to the event times.
void CAgent::Schedule (uint32_t now) {
    uint32_t delay = 0xFFFFFFFF;
    bool any = false;
    auto consider = [&] (uint32_t time, uint32_t limit) {
        if (!time)
            return;
        // A time already past (one the server sent so) falls due now.
        uint32_t d = (int32_t)(time - now) < 0 ? 0 : time - now;
        if (d > limit)
            d = limit;
        if (d < delay)
            delay = d;
        any = true;
    };
    consider(m_timeStopMovement, AGENT_EVENT_NEVER);
    consider(m_timeStopRotation, 0xFFFFFFFF);
    // Rounds up to the end of a 64 ms slot, so 1000 becomes 1023 and nearby events share one
    // wake-up. Zero is tested first because 0 | 63 would look like a real time.
    if (m_timeGridEvent)
        consider(m_timeGridEvent | 63, 0xFFFFFFFF);
    if (m_timeObstacleEvent)
        consider(m_timeObstacleEvent | 63, 0xFFFFFFFF);
    if (m_timeRadiusEvent)
        consider(m_timeRadiusEvent | 63, 0xFFFFFFFF);
    CAgentTimerQueue & queue = m_context->world[m_world].timerQueue;
    // With nothing pending the agent leaves the queue and sleeps until another call schedules it.
    if (!any) {
        if (IsLinked())
            m_queue->Remove(m_heapIndex);
        return;
    }
    queue.Move(this, now + delay);
}
