// The tracker: the predicted world replays the server's recorded movement of every agent
// the server drives, records the client's own prediction of the agents the player
// drives, and is resynchronised from the confirmed world when the server's movement of
// such an agent cannot be matched to that prediction. The lag governor stretches or
// shrinks predicted time while the server's clock runs late or early, and reports long
// silences of it to the server (messages 12 and 13).
#include <cmath>
#include "base/rtl/log.h"
#include "engine/agent/agentlocal.h"
#include "net/msg/msg.h"

// One state per agent id, shared by both copies. Null means the id lies past the end of the array.
static AgentTrackState * State (AgentContext * context, AgentId agent) {
    TArray<AgentTrackState> & states = context->tracker.states;
    return agent < states.Count() ? states.At(agent) : nullptr;
}

void AgentTrackAdd (AgentContext * context, AgentId agent) {
    AgentTracker & t = context->tracker;
    AgentGrowZeroed(&t.states, agent + 1);
    // Counts copies, not agents: AgentCreateBoth calls this once for each world, and each
    // destructor takes one off.
    ++t.m_agentCount;
    // The id is being used again, so its former holder's control must not pass to the new agent.
    // Zero means none; the loops over ids start at 1.
    if (t.lastClientControlled == agent)
        t.lastClientControlled = 0;
}

void AgentTrackDestroy (AgentContext * context) {
    AgentTracker & t = context->tracker;
    for (unsigned i = 0; i < t.blocks.Count(); ++i)
        delete t.blocks[i];
    t.blocks.Clear();
    // The states go together with the blocks, because their history pointers lead into them.
    t.states.Clear();
    t.rateRemainder = 0;
    t.lastClientControlled = 0;
    t.lastSilence = 0;
}

void AgentTrackRemove (AgentContext * context, AgentId agent) {
    AgentTracker & t = context->tracker;
    // The first of the two copies to go clears the shared state; doing it again for the second
    // changes nothing.
    if (AgentTrackState * s = State(context, agent))
        memset(s, 0, sizeof(*s));
    ASSERT(t.m_agentCount);
    if (!--t.m_agentCount)
        AgentTrackDestroy(context);
}

// A repeated call keeps the prediction recorded so far. Otherwise the history starts empty, since
// what it held was the server's movement and would be mistaken for the client's.
void AgentTrackBeginControl (AgentContext * context, AgentId agent) {
    AgentTrackState * s = State(context, agent);
    ASSERT(s);
    if (s->clientControlled)
        return;
    context->tracker.lastClientControlled = agent;
    s->clientControlled = 1;
    s->history = nullptr;
}

void AgentTrackEndControl (AgentContext * context, AgentId agent) {
    AgentTrackState * s = State(context, agent);
    if (s && s->clientControlled) {
        // The client's prediction is dropped with control; left in place, Replay would follow it
        // as if the server had sent it.
        s->clientControlled = 0;
        s->history = nullptr;
    }
}

// A client-controlled agent's history is the client's own prediction, which the server's
// moves are matched against: not a correction, so it stays.
void AgentTrackClearCorrection (AgentContext * context, AgentId agent) {
    AgentTrackState * s = State(context, agent);
    if (s && !s->clientControlled)
        s->history = nullptr;
}

bool AgentTrackIsClientControlled (const AgentContext * context, AgentId agent) {
    const TArray<AgentTrackState> & states = context->tracker.states;
    return agent < states.Count() && states[agent].clientControlled;
}

//============================================================================
// History
//============================================================================
static AgentHistoryNode * NewNode (AgentContext * context, uint32_t time) {
    // Nodes are handed out from blocks kept in order of use, with the oldest at index 0 and the
    // one being filled last. Blocks are freed together in AgentTrackDestroy, so a node has no
    // owner of its own.
    AgentTracker & t = context->tracker;
    if (!t.blocks.Count() || t.blocks.Last()->alloc == AGENT_HISTORY_BLOCK) {
        AgentHistoryBlock * oldest = t.blocks.Count() ? t.blocks[0] : nullptr;
        // The last node in the oldest block is its newest. Unless that one is more than
        // AGENT_BLOCK_REUSE_MS old, a new block is added.
        if (!oldest || oldest->alloc == 0
            || (int32_t)(time - oldest->history[oldest->alloc - 1].time) < (int32_t)AGENT_BLOCK_REUSE_MS + 1)
            t.blocks.Add(new AgentHistoryBlock);
        else {
            // Reuse the oldest block whole: nothing may point into it any more.
            AgentHistoryNode * begin = oldest->history, * end = oldest->history + AGENT_HISTORY_BLOCK;
            auto inside = [&] (const AgentHistoryNode * n) { return n >= begin && n < end; };
            // Histories run from new to old, so nodes in later blocks may link into this one.
            // Cutting the link shortens a history; leaving it would splice in another agent's
            // nodes once the block fills again.
            for (unsigned b = 1; b < t.blocks.Count(); ++b) {
                AgentHistoryBlock * block = t.blocks[b];
                for (unsigned i = 0; i < block->alloc; ++i) {
                    if (inside(block->history[i].older))
                        block->history[i].older = nullptr;
                }
            }
            // A state whose newest node lies in the block loses its history entirely.
            for (unsigned i = 0; i < t.states.Count(); ++i) {
                if (inside(t.states[i].history))
                    t.states[i].history = nullptr;
            }
            t.blocks.RemoveAt(0);
            oldest->alloc = 0;
            t.blocks.Add(oldest);
        }
    }
    AgentHistoryBlock * block = t.blocks.Last();
    ASSERT(block->alloc < AGENT_HISTORY_BLOCK);
    AgentHistoryNode * node = &block->history[block->alloc++];
    memset(node, 0, sizeof(*node));
    node->time = time;
    return node;
}

// Appends the agent's present movement to its history. A node holds where a stretch starts; where
// the newest one ends is kept in lastPoint and stopTime, and each older node ends where the next
// newer one starts.
static void RecordNode (CAgent * a, AgentTrackState * s) {
    if (AgentIsInvalidPosition(a->m_point))
        return;
    const uint32_t t = a->Now();
    const bool moving = a->IsMoving();
    const MapPoint seg = moving ? a->m_segmentPoint : a->m_point;
    const uint32_t stop = moving ? a->m_timeStopMovement : t;
    AgentHistoryNode * h = s->history;
    // Within the merge time, a record with the same end, velocity, speeds and facing adds nothing,
    // so no node is spent on it. For a standing agent the stop time still moves up to now.
    if (h && (int32_t)(t - h->time) <= (int32_t)AGENT_RECORD_MERGE_MS && AgentSamePoint(s->lastPoint, seg)
        && s->lastPoint.plane == seg.plane && h->velocity.x == a->m_velocity.x && h->velocity.y == a->m_velocity.y
        && h->maxSpeed == a->m_maxSpeed && h->moveSpeed == a->m_moveSpeed && h->facing == a->m_facing) {
        if (!moving) {
            s->lastPoint = seg;
            s->stopTime = stop;
        }
        return;
    }
    s->lastPoint = seg;
    s->stopTime = stop;
    AgentHistoryNode * node = NewNode(a->m_context, t);
    node->older = s->history;
    node->point = a->m_point;
    node->velocity = a->m_velocity;
    node->maxSpeed = a->m_maxSpeed;
    node->moveSpeed = a->m_moveSpeed;
    node->facing = a->m_facing;
    s->history = node;
}

static float DistSq (const MapPoint & a, const MapPoint & b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Whether the server's movement of a client-controlled agent keeps to the client's own
// prediction.
static bool MatchServerMove (CAgent * a, AgentTrackState * s) {
    ASSERT(s->clientControlled);
    ASSERT(a->GetWorld() == WORLD_SYNC);
    // A walk with facing 9 is accepted without comparing positions.
    if (a->IsMoving() && a->m_facing == 9)
        return true;
    const MapPoint p = a->m_point;
    if (AgentIsInvalidPosition(p))
        return true;
    // The oldest node that matches keeps the history from it on: the server, behind the
    // client, is still to walk what the client walked since.
    AgentHistoryNode * oldestMatch = nullptr;
    // Walks from new to old. Each node and the point after it form one stretch of the predicted
    // path, beginning with the end of the newest.
    MapPoint next = s->lastPoint;
    for (AgentHistoryNode * node = s->history; node; next = node->point, node = node->older) {
        if (AgentIsInvalidPosition(next))
            continue;
        const float dx = next.x - node->point.x, dy = next.y - node->point.y;
        const float len2 = dx * dx + dy * dy;
        MapPoint nearest;
        if (len2 == 0)
            nearest = node->point;
        else {
            // Projects the server's point onto the stretch. From (0, 0) to (100, 0), the point
            // (30, 4) gives u = 0.3 and nearest (30, 0), 4 units away. Clamping keeps the result
            // between the two ends.
            float u = ((p.x - node->point.x) * dx + (p.y - node->point.y) * dy) / len2;
            u = u < 0 ? 0 : u > 1 ? 1 : u;
            nearest = u >= 0.99f ? next
                                 : MapPoint { node->point.x + u * dx, node->point.y + u * dy, node->point.plane, 0 };
        }
        // The cheap straight-line test goes first; the path distance must agree, as two points can
        // be close and yet far apart to walk. Later matches overwrite earlier ones, which leaves
        // the oldest.
        if (DistSq(p, nearest) < AGENT_MATCH_TOLERANCE * AGENT_MATCH_TOLERANCE
            && MapQueryPathDistance(p, nearest, AGENT_MATCH_TOLERANCE, false) <= AGENT_MATCH_TOLERANCE)
            oldestMatch = node;
    }
    if (oldestMatch) {
        // What lies before the match has been confirmed and is cut off, so a later server move
        // cannot match it again.
        oldestMatch->older = nullptr;
        return true;
    }
    CAgent * predicted = AgentFind(a->m_context, WORLD_ASYNC, a->m_agent);
    if (!predicted || AgentIsInvalidPosition(predicted->m_point))
        return false;
    // No stretch matched, but the move still passes if both copies, each at its own time, are
    // close together and the first point of a path between them can be reached.
    const MapPoint server = a->GetPositionAt(a->Now());
    const MapPoint mine = predicted->GetPositionAt(predicted->Now());
    if (DistSq(server, mine) > AGENT_MATCH_DISTANCE * AGENT_MATCH_DISTANCE)
        return false;
    MapPoint path[4];
    unsigned count = 0;
    MapQueryPath(server, mine, AGENT_MATCH_DISTANCE, 4, &count, path);
    return count && a->PathClear(server, path[0]);
}

// Puts the predicted copy where the confirmed one will be at predicted time, then gives it the
// rest of the same walk and turn. With keepFacing, angle and rotation are left alone.
void AgentResync (AgentContext * context, CAgent * a, bool keepFacing) {
    CAgent * y = AgentFind(context, WORLD_SYNC, a->m_agent);
    ASSERT(y);
    const uint32_t tA = a->Now(), tY = y->Now();
    if (a->IsMoving())
        a->StopMovement();
    const MapPoint q = (y->IsMoving() && AgentTimeDue(y->m_timeStopMovement, tA)) ? y->m_segmentPoint
                                                                                    : y->GetPositionAt(tA);
    ASSERT(!AgentIsInvalidPosition(q));
    a->SetPosition(q);
    // The walk is taken over only if predicted time is not behind the confirmed clock and the walk
    // is not over by then; otherwise the agent stands at q.
    if (y->IsMoving() && (int32_t)(tA - tY) >= 0 && (int32_t)(y->m_timeStopMovement - tA) >= 0
        && a->IsInWorld()) {
        // Speed first: MoveTo plans with it and clears the stale mark it leaves.
        a->SetMoveSpeed(y->m_moveSpeed, y->m_facing);
        a->MoveTo(y->m_targetPoint, y->m_targetAgent, -1);
    }
    if (keepFacing)
        return;
    if (a->IsMoving() && a->IsInWorld() && a->m_timeStopRotation) {
        a->StopRotation();
    }
    // A turn that ends before predicted time is read at its end, so the angle does not run past
    // the target.
    const float angle = (y->m_timeStopRotation && AgentTimeDue(y->m_timeStopRotation, tA))
                      ? y->GetAngleAt(y->m_timeStopRotation) : y->GetAngleAt(tA);
    a->m_angle = angle;
    a->m_direction = { cosf(angle), sinf(angle) };
    if (y->m_timeStopRotation && (int32_t)(tA - tY) >= 0 && (int32_t)(y->m_timeStopRotation - tA) >= 0)
        a->Rotate(y->m_targetAngle, y->m_rotationRate);
}

static void ResyncEvery (AgentContext * context) {
    // The agent the player controlled last keeps its facing through the resync.
    const AgentId lastControlled = context->tracker.lastClientControlled;
    TArray<CAgent *> & agents = context->world[WORLD_ASYNC].agentArray;
    for (AgentId id = 1; id < agents.Count(); ++id) {
        CAgent * a = agents[id];
        if (!a || (a->m_flags & INTERNAL_FLAG_DESTROYING))
            continue;
        // Control must end first. Otherwise the moves AgentResync makes would be recorded as the
        // client's own prediction.
        AgentTrackEndControl(context, id);
        AgentResync(context, a, id == lastControlled);
    }
}

void AgentResyncAll () {
    ResyncEvery(AgentGetContext());
}

// Sorts each movement change by who drives the agent. Under client control, predicted moves are
// recorded and confirmed ones compared with them; otherwise confirmed moves are recorded for
// Replay. Predicted moves of other agents are ignored, since they come from following that record.
void AgentTrackMovementChange (CAgent * a) {
    AgentContext * context = a->m_context;
    AgentTrackState * s = State(context, a->m_agent);
    if (!s)
        return;
    if (s->clientControlled) {
        if (a->GetWorld() == WORLD_SYNC) {
            if (MatchServerMove(a, s))
                return;
            LogMsg(1, "Agent %u: the server's move does not match the client's; resynchronising", a->m_agent);
            // Ending control empties the history, the server's move then becomes its first node,
            // and the resync leaves that node in place because control is already off.
            AgentTrackEndControl(context, a->m_agent);
            RecordNode(a, s);
            ResyncEvery(context);
        }
        else
            RecordNode(a, s);
        return;
    }
    if (a->GetWorld() == WORLD_SYNC)
        RecordNode(a, s);
}

//============================================================================
// Replay
//============================================================================
struct HistoryMatch {
    // Null when the history was already over at the time asked for.
    AgentHistoryNode * node;
    // Where the agent should be; valid in each result, as Replay asserts.
    MapPoint           point;
    // Where to walk from there, or the invalid position to stay put.
    MapPoint           next;
};

// Finds the place in the server's history that best fits an agent at p, at time a, with velocity
// v. A stretch counts if the agent could have been there within AGENT_TOLERANCE_TIME of a, so a
// small difference in timing does not cause a jump.
static HistoryMatch MatchHistory (AgentTrackState * s, uint32_t a, const MapPoint & p, const MathVec2 & v) {
    ASSERT(s->history);
    HistoryMatch m = { nullptr, AgentInvalidPosition(), AgentInvalidPosition() };
    // The recorded movement ended more than the tolerance ago, so its end point is the answer.
    if ((int32_t)(a - s->stopTime) >= (int32_t)AGENT_TOLERANCE_TIME + 1) {
        m.point = AgentIsInvalidPosition(s->lastPoint) ? s->history->point : s->lastPoint;
        return m;
    }
    AgentHistoryNode * node = s->history;
    MapPoint nextPoint = s->lastPoint;
    uint32_t nextTime = s->stopTime;
    // Skips nodes that start too far ahead. If even the oldest does, the agent waits at its start.
    while ((int32_t)(node->time - a) > (int32_t)AGENT_TOLERANCE_TIME) {
        if (!node->older) {
            m.node = node;
            m.point = node->point;
            return m;
        }
        nextPoint = node->point;
        nextTime = node->time;
        node = node->older;
    }
    float best = AGENT_REPLAY_DISTANCE * AGENT_REPLAY_DISTANCE;
    const bool standing = v.x == 0 && v.y == 0;
    for (; node; nextPoint = node->point, nextTime = node->time, node = node->older) {
        // Limits time a to the span of this stretch.
        uint32_t c = (int32_t)(a - node->time) < 0 ? node->time : a;
        if ((int32_t)(c - nextTime) > 0)
            c = nextTime;
        const bool nodeMoves = node->velocity.x != 0 || node->velocity.y != 0;
        // Until something lies close enough to p, this keeps a fallback chosen by time alone. It
        // replaces an earlier one only while the stretch does not lie wholly before a.
        if (best == AGENT_REPLAY_DISTANCE * AGENT_REPLAY_DISTANCE && (!m.node || (int32_t)(c - a) >= 0)) {
            m.node = node;
            if (c == nextTime)
                m.point = nextPoint;
            else {
                const float dt = (float)(int32_t)(c - node->time) * 0.001f;
                m.point = { node->point.x + node->velocity.x * dt, node->point.y + node->velocity.y * dt,
                    node->point.plane, 0 };
            }
            m.next = nodeMoves ? nextPoint : AgentInvalidPosition();
        }
        if (nodeMoves && !AgentIsInvalidPosition(nextPoint)) {
            const float dx = nextPoint.x - node->point.x, dy = nextPoint.y - node->point.y;
            const float len2 = dx * dx + dy * dy;
            // Turns the nearest point on the stretch into a time. If it runs from 1000 to 2000 ms
            // and p is 30% along, that is 1300; with a = 1500, n is -200 before clamping to the
            // tolerance.
            float u = len2 < 1 ? 0 : ((p.x - node->point.x) * dx + (p.y - node->point.y) * dy) / len2;
            u = u < 0 ? 0 : u > 1 ? 1 : u;
            int32_t n = (int32_t)(node->time + (uint32_t)lroundf(u * (float)(int32_t)(nextTime - node->time)) - a);
            n = n < -(int32_t)AGENT_TOLERANCE_TIME ? -(int32_t)AGENT_TOLERANCE_TIME
              : n > (int32_t)AGENT_TOLERANCE_TIME ? (int32_t)AGENT_TOLERANCE_TIME : n;
            const uint32_t nt = a + (uint32_t)n;
            if ((int32_t)(nt - node->time) >= 0 && (int32_t)(nextTime - nt) >= 0) {
                const float dt = (float)(int32_t)(nt - node->time) * 0.001f;
                const MapPoint q = { node->point.x + node->velocity.x * dt, node->point.y + node->velocity.y * dt,
                    node->point.plane, 0 };
                const float d = DistSq(p, q);
                // On a tie the older stretch wins.
                if (d <= best) {
                    m = { node, q, nextPoint };
                    best = d;
                }
            }
        }
        else if (!nodeMoves) {
            const float d = DistSq(p, node->point);
            if (d <= best) {
                m = { node, node->point, AgentInvalidPosition() };
                best = d;
            }
        }
        // A standing agent settles for the first close match. For the rest, the search ends once a
        // node starts before the tolerance window, since older ones cannot reach into it.
        if ((standing && best < AGENT_REPLAY_DISTANCE * AGENT_REPLAY_DISTANCE)
            || (int32_t)(a - node->time) > (int32_t)AGENT_TOLERANCE_TIME)
            break;
    }
    if (m.node)
        m.node->older = nullptr;
    return m;
}

// Close to the record, the agent keeps its position and is merely sent to the next point, which
// avoids a visible jump. Further off, it is placed on the record first.
static void Replay (AgentContext * context, CAgent * a, AgentTrackState * s) {
    const uint32_t t = a->Now();
    const MapPoint p = a->GetPositionAt(t);
    const HistoryMatch m = MatchHistory(s, t, p, a->m_velocity);
    ASSERT(!AgentIsInvalidPosition(m.point));
    const bool hasNext = !AgentIsInvalidPosition(m.next);
    auto follow = [&] () {
        const float moveSpeed = m.node ? m.node->moveSpeed : a->m_moveSpeed;
        const uint32_t facing = m.node ? m.node->facing : a->m_facing;
        // SetMoveSpeed asserts this range, so a recorded speed outside it is passed over and the
        // agent keeps its own.
        if (moveSpeed >= AGENT_MIN_MOVE_SPEED && moveSpeed <= AGENT_MAX_MOVE_SPEED)
            a->SetMoveSpeed(moveSpeed, facing);
        a->MoveTo(m.next, 0, -1);
    };
    (void)context;
    if (MapQueryPathDistance(m.point, p, AGENT_REPLAY_DISTANCE, false) <= AGENT_REPLAY_DISTANCE) {
        // An agent already walking to that point is left alone; otherwise each update would start
        // the same move again.
        if (hasNext && !AgentSamePoint(m.next, p) && !AgentSamePoint(m.next, a->m_targetPoint))
            follow();
    }
    else {
        a->SetPosition(m.point);
        if (hasNext && !AgentSamePoint(m.next, m.point))
            follow();
    }
}

void AgentTrackUpdate (AgentContext * context) {
    AgentTracker & t = context->tracker;
    for (AgentId id = 1; id < t.states.Count(); ++id) {
        AgentTrackState * s = t.states.At(id);
        if (!s->history)
            continue;
        CAgent * predicted = AgentFind(context, WORLD_ASYNC, id);
        if (!predicted || (predicted->m_flags & INTERNAL_FLAG_DESTROYING))
            continue;
        if (!s->clientControlled && predicted->IsInWorld())
            Replay(context, predicted, s);
        if (!s->history)
            continue;
        // A long walk or stand brings no movement change, so a fresh node is recorded before the
        // newest gets too old. It comes from the copy whose movement this history holds.
        if ((int32_t)(predicted->Now() - s->history->time) > (int32_t)AGENT_HISTORY_REFRESH_MS) {
            CAgent * source = s->clientControlled ? predicted : AgentFind(context, WORLD_SYNC, id);
            ASSERT(source);
            RecordNode(source, s);
        }
    }
}

//============================================================================
// Lag governor
//============================================================================
uint32_t AgentLagGovernor (AgentContext * context, uint32_t e) {
    // Turns e real milliseconds into the milliseconds predicted time should advance. It must be
    // called once per step, as it adds e to the silence and carries a remainder over.
    AgentTracker & t = context->tracker;
    // Saturates rather than wraps: a silence never turns into fresh news.
    context->silence = context->silence + e < context->silence ? 0xFFFFFFFF : context->silence + e;
    const uint32_t silence = context->silence;
    uint32_t rate;
    if (silence >= AGENT_SILENCE_STOP_MS)
        rate = 0;
    else if (silence >= AGENT_SILENCE_SLOW_MS) {
        // Slows down step by step as the silence grows: at 2250 ms, (72000 - 40000) / 2000 takes
        // 16 off the rate. The stop limit is tested first, which keeps long silences out of this
        // subtraction.
        rate = AGENT_RATE_DENOM - (silence * 32 - 40000) / 2000;
        ASSERT(rate <= AGENT_RATE_DENOM + 1);
    }
    else
        rate = context->lag > 250 ? 33 : context->lag < -50 ? 31 : 32;
    // The product is 64 bits wide so that a large e cannot overflow it. With a denominator of 32,
    // steps of 10 ms at rate 33 yield 10, 10, 10 and then 11, because the remainder is carried.
    const uint64_t scaled = (uint64_t)e * rate + t.rateRemainder;
    t.rateRemainder = (uint32_t)(scaled % AGENT_RATE_DENOM);
    const uint32_t result = (uint32_t)(scaled / AGENT_RATE_DENOM);
    if (t.connection) {
        const uint32_t message[1] = { silence >= AGENT_SILENCE_SLOW_MS ? AGENT_MSG_SILENT : AGENT_MSG_RESUMED };
        // Sends one message when the silence crosses the limit in either direction, not one per
        // step.
        if ((silence >= AGENT_SILENCE_SLOW_MS) != (t.lastSilence >= AGENT_SILENCE_SLOW_MS))
            MsgConnSend(t.connection, sizeof(message), message);
    }
    // Updated even without a connection, so a crossing that happened meanwhile is not reported
    // later.
    t.lastSilence = silence;
    return result;
}

// The governor reads this pointer on each call, so set null before the connection goes away; null
// turns the messages off.
void AgentSetConnection (MsgConn * conn) {
    AgentGetContext()->tracker.connection = conn;
}

MsgConn * AgentGetConnection () {
    return AgentGetContext()->tracker.connection;
}
