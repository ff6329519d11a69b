// The agent protocol on game channel 0: the server's messages 31..48 that create, move,
// turn and remove agents and keep the agent clock in step, and the client's 12 and 13
// that report a silence of that clock. Every message is checked against what the worlds
// can take before it touches them; one they cannot take is logged and dropped, so both
// copies of an agent always exist together and the server can never end the client.
#include <cmath>
#include <cstring>
#include "base/rtl/log.h"
#include "engine/agent/agentlocal.h"
#include "net/msg/msg.h"

namespace {

// Description words of the fields.
const uint32_t W_INT4  = 0x404;
const uint32_t W_INT2  = 0x204;
const uint32_t W_INT1  = 0x104;
const uint32_t W_REAL  = 0x21;
const uint32_t W_REAL1 = 0x1;
const uint32_t W_POS   = 0x12;
const uint32_t W_VEC   = 0x2;

const unsigned AGENT_CHANNEL = 0;

// A received record: the id, then one 4-byte slot per scalar field, two per pair.
class CRecord {
public:
    // Keeps only the pointer, so a CRecord may not outlive the message buffer its handler was
    // given.
    explicit CRecord (const void * msg) : m_words((const uint32_t *)msg) {}
    uint32_t U (unsigned slot) const { return m_words[slot]; }
    // Copies the raw bits, so any pattern can come out, NaN and infinity included. Handlers
    // therefore have to test a float before passing it to an agent.
    float    F (unsigned slot) const { float f; memcpy(&f, m_words + slot, sizeof(f)); return f; }
private:
    const uint32_t * m_words;
};

// Always returns false, so a bool check can return it directly. The int handlers use it as the
// left side of a comma and still return 1 for a dropped message.
bool Drop (uint32_t messageId, AgentId agent, const char why[]) {
    LogMsg(2, "Agent message %u for agent %u dropped: %s", messageId, agent, why);
    return false;
}

bool Finite (float v) { return std::isfinite(v); }

// The finite tests come first, so the bounds test is never asked about a NaN or an infinity.
bool InWorld (const AgentContext * context, float x, float y) {
    return Finite(x) && Finite(y) && AgentIsInWorldDims(context, x, y);
}

// Both copies of a live agent, or false (logged) for an id the worlds do not hold.
bool FindLive (AgentContext * context, uint32_t messageId, AgentId agent, CAgent ** sync, CAgent ** async) {
    *sync = AgentFind(context, WORLD_SYNC, agent);
    *async = AgentFind(context, WORLD_ASYNC, agent);
    // The out pointers are written even on failure and may then be null, so callers may use them
    // only after a true result. An agent marked as destroying counts as gone although its object
    // still exists; the mark is read from the server-confirmed copy alone.
    if (!*sync || !*async || ((*sync)->m_flags & INTERNAL_FLAG_DESTROYING))
        return Drop(messageId, agent, "no such agent");
    return true;
}

// The predicted copy follows facing and rotation messages only while the player does
// not drive it.
bool PredictedFollowsServer (const AgentContext * context, AgentId agent) {
    // Both tests must pass: an agent the client no longer controls still ignores the server here
    // while it is recorded as the last one controlled.
    return !AgentTrackIsClientControlled(context, agent) && context->tracker.lastClientControlled != agent;
}

// Common exit of the handlers that may have queued notifications: they are delivered once the
// handler has finished with both copies. A delivery can free agents, so no agent pointer may be
// used after this call.
int Done (AgentContext * context) {
    AgentNotifyDeliver(context);
    return 1;
}

//============================================================================
// Clock
//============================================================================
int MsgTime (const void * msg, void *) {
    const CRecord r(msg);
    AgentContext * context = AgentGetContext();
    const uint32_t time = r.U(1);
    // The value is a step in milliseconds, not an absolute time. A step with the top bit set is
    // refused before either clock moves.
    if ((int32_t)time < 0)
        return Drop(31, 0, "time step out of range"), 1;
    context->world[WORLD_SYNC].timerQueue.Advance(time);
    context->silence = 0;
    // Positive when the server-confirmed clock is ahead of the predicted one. The signed
    // difference stays right when the counters wrap: 0x10 minus 0xFFFFFFF0 gives 32.
    int32_t lag = (int32_t)(context->world[WORLD_SYNC].timerQueue.GetTime()
        - context->world[WORLD_ASYNC].timerQueue.GetTime());
    if (lag < -10000) {
        context->world[WORLD_ASYNC].timerQueue.Advance(0x7FFFFFFF);
        lag = 0;
    }
    else if (lag > 1000) {
        // Closes a large gap in one go by firing the predicted timers due within it. With clocks
        // at 51500 and 50000 the lag is 1500, so the predicted world advances by 1500. A lag of
        // exactly 1000 is still kept as lag.
        context->world[WORLD_ASYNC].timerQueue.Advance((uint32_t)lag);
        lag = 0;
    }
    context->lag = lag;
    return Done(context);
}

int MsgTimeSet (const void * msg, void *) {
    const CRecord r(msg);
    AgentContext * context = AgentGetContext();
    // A callback may queue further notifications while it runs, so one delivery need not empty the
    // queues. The count of four keeps callbacks that go on queuing from holding the loop forever.
    for (int i = 0; i < 4 && !context->notify.IsEmpty(); ++i)
        AgentNotifyDeliver(context);
    // The clocks are not reset while notifications are still waiting; the message is dropped and
    // both clocks keep their time.
    if (!context->notify.IsEmpty())
        return Drop(32, 0, "notifications pending"), 1;
    context->lag = 0;
    context->silence = 0;
    // Both worlds get the same absolute time, which is what makes the lag of 0 set above true.
    context->world[WORLD_ASYNC].timerQueue.SetTime(r.U(1));
    context->world[WORLD_SYNC].timerQueue.SetTime(r.U(1));
    return 1;
}

//============================================================================
// Creation and removal
//============================================================================
// Slots of message 33.
enum {
    // A pair takes two slots, so the name after each pair is set by hand to the pair's slot plus
    // 2. C_POS is 5, so C_PLANE is 7 and C_DIR is 8. A field added here must also be added at the
    // same place in s_recv33.
    C_AGENT = 1, C_DATA, C_DEF, C_FLAGS, C_POS, C_PLANE = C_POS + 2, C_DIR, C_FACING = C_DIR + 2, C_MAX_SPEED,
    C_MOVE_SPEED, C_RADIUS, C_TEAM, C_TEAM_RADIUS, C_STOP, C_ROTATION_END, C_REFERENCE, C_DETOURS, C_VELOCITY,
    C_TARGET = C_VELOCITY + 2, C_TARGET_PLANE = C_TARGET + 2, C_TARGET_AGENT, C_SEGMENT,
    C_SEGMENT_PLANE = C_SEGMENT + 2,
    C_SLOTS
};
// The 23 fields described in s_recv33 include five pairs, which makes 23 + 5 = 28 slots; the id in
// slot 0 brings C_SLOTS to 29.
static_assert(C_SLOTS == 29, "message 33 is the id and 28 slots");

// Validates a creation in full before anything is built. On false, p may be untouched or half
// filled and must not be used.
bool ReadCreate (AgentContext * context, const CRecord & r, AgentCreateParams * p) {
    const AgentId id = r.U(C_AGENT);
    if (!id || id >= AGENT_MAX_ID)
        return Drop(33, id, "id out of range");
    // Copies removed by a clear-all wait for their destroyed notification; delivering it
    // frees them, so the id can be taken again at once.
    const CAgent * old = AgentFind(context, WORLD_SYNC, id);
    // The delivery may free the object that old points to, so old is not used again and the check
    // below looks the id up afresh.
    if (old && (old->m_flags & INTERNAL_FLAG_DESTROYING))
        AgentNotifyDeliver(context);
    if (AgentFind(context, WORLD_SYNC, id) || AgentFind(context, WORLD_ASYNC, id))
        return Drop(33, id, "agent exists");
    const uint32_t def = r.U(C_DEF);
    // Definition 0 is refused like one past the end, and a slot without a class factory counts as
    // undefined.
    if (!def || def >= AGENT_MAX_DEF_COUNT || !context->def[def].classFactoryFunc)
        return Drop(33, id, "no such definition");
    *p = {};
    p->agent = id;
    p->dataWord = r.U(C_DATA);
    p->agentDef = def;
    p->flags = r.U(C_FLAGS);
    p->position = { r.F(C_POS), r.F(C_POS + 1), r.U(C_PLANE), 0 };
    p->direction = { r.F(C_DIR), r.F(C_DIR + 1) };
    p->facing = r.U(C_FACING);
    p->maxSpeed = r.F(C_MAX_SPEED);
    p->moveSpeed = r.F(C_MOVE_SPEED);
    p->boundingRadius = r.F(C_RADIUS);
    p->teamToken = r.U(C_TEAM);
    p->teamRadius = r.F(C_TEAM_RADIUS);
    p->stopTime = r.U(C_STOP);
    p->rotationEnd = r.U(C_ROTATION_END);
    p->referenceTime = r.U(C_REFERENCE);
    if (!InWorld(context, p->position.x, p->position.y))
        return Drop(33, id, "position off the world");
    if (!Finite(p->direction.x) || !Finite(p->direction.y) || p->facing > AGENT_FACING_MASK)
        return Drop(33, id, "bad facing");
    // The comparisons are negated so that a NaN, for which every comparison is false, is refused
    // too. The move speed has limits on both sides, which already shut out infinities; the maximum
    // speed has no upper limit and needs the finite test.
    if (!(p->maxSpeed >= 0) || !Finite(p->maxSpeed) || !(p->moveSpeed >= AGENT_MIN_MOVE_SPEED)
        || !(p->moveSpeed <= AGENT_MAX_MOVE_SPEED))
        return Drop(33, id, "bad speed");
    // The team radius may not exceed the bounding radius. As that one is finite, the team radius
    // needs no finite test of its own.
    if (!(p->boundingRadius >= 0) || !Finite(p->boundingRadius) || !(p->teamRadius >= 0)
        || !(p->teamRadius <= p->boundingRadius))
        return Drop(33, id, "bad radius");
    const uint32_t now = context->world[WORLD_SYNC].timerQueue.GetTime();
    // A stop time of 0 means the agent stands still. The movement slots are then neither read nor
    // checked, and their fields keep the zeros set above.
    if (p->stopTime) {
        p->detourCount = r.U(C_DETOURS);
        p->velocity = { r.F(C_VELOCITY), r.F(C_VELOCITY + 1) };
        p->target = { r.F(C_TARGET), r.F(C_TARGET + 1), r.U(C_TARGET_PLANE), 0 };
        p->targetAgent = r.U(C_TARGET_AGENT);
        p->segment = { r.F(C_SEGMENT), r.F(C_SEGMENT + 1), r.U(C_SEGMENT_PLANE), 0 };
        if (!Finite(p->velocity.x) || !Finite(p->velocity.y) || !InWorld(context, p->target.x, p->target.y)
            || !InWorld(context, p->segment.x, p->segment.y))
            return Drop(33, id, "bad movement");
        // The signed difference lets a stop time already in the past through and limits only how
        // far ahead it may lie: 0x3FFFFF ms, about 70 minutes.
        if ((int32_t)(p->stopTime - now) > (int32_t)AGENT_MAX_DURATION_MS)
            return Drop(33, id, "movement ends too late");
    }
    // This limit is the "no event" delay, far above the longest finite rotation, so a rotation end
    // that distant is still accepted.
    if (p->rotationEnd && (int32_t)(p->rotationEnd - now) > (int32_t)AGENT_EVENT_NEVER)
        return Drop(33, id, "rotation ends too late");
    return true;
}

int MsgCreate (const void * msg, void *) {
    AgentContext * context = AgentGetContext();
    AgentCreateParams params;
    // params is uninitialised until ReadCreate clears it, so it is read only after a true result.
    // The notifications are delivered below even when the creation is refused.
    if (ReadCreate(context, CRecord(msg), &params))
        AgentCreateBoth(context, params);
    return Done(context);
}

int MsgDestroy (const void * msg, void *) {
    AgentContext * context = AgentGetContext();
    CAgent * sync, * async;
    if (FindLive(context, 34, CRecord(msg).U(1), &sync, &async)) {
        // Both copies are removed in the same message, so neither world holds an agent the other
        // has lost. The objects are freed once the destroyed notification is delivered.
        sync->Remove();
        async->Remove();
    }
    return Done(context);
}

int MsgNotify (const void * msg, void *) {
    const CRecord r(msg);
    AgentContext * context = AgentGetContext();
    const AgentId id = r.U(1);
    // Id 0 addresses all agents and clears them. There is no delivery on this path, which is why
    // ReadCreate may still find removed copies waiting under an id.
    if (!id) {
        AgentClearAll(false);
        return 1;
    }
    CAgent * sync = AgentFind(context, WORLD_SYNC, id);
    // Uses the plain lookup instead of FindLive: an unknown id is ignored without a log line, and
    // an agent already marked as destroying can still be notified.
    if (sync)
        AgentNotifyQueue(context, AGENT_NOTIFY_SERVER, sync, sync, r.U(2));
    return Done(context);
}

uint32_t Bits (float f) {
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

int MsgCheckPosition (const void * msg, void *) {
    const CRecord r(msg);
    AgentContext * context = AgentGetContext();
    CAgent * sync, * async;
    if (!FindLive(context, 36, r.U(1), &sync, &async))
        return 1;
    // Folds the exact bits of position, plane and velocity together, so the smallest rounding
    // difference shows. For a standing agent the velocity bits are 0 and only x, y and plane
    // count.
    const uint32_t checksum = Bits(sync->m_point.x) ^ Bits(sync->m_point.y) ^ sync->m_point.plane
        ^ Bits(sync->m_velocity.x) ^ Bits(sync->m_velocity.y);
    // A mismatch is only logged; neither copy is corrected here.
    if (checksum != r.U(2) && !context->suppressSyncWarning)
        LogMsg(2, "Agent %u position out of sync with server", r.U(1));
    return 1;
}

int MsgSetData (const void * msg, void *) {
    const CRecord r(msg);
    AgentContext * context = AgentGetContext();
    CAgent * sync, * async;
    if (FindLive(context, 37, r.U(1), &sync, &async)) {
        sync->SetDataWord(r.U(2));
        async->SetDataWord(r.U(2));
    }
    return Done(context);
}

//============================================================================
// Facing, flags and speeds
//============================================================================
int MsgSetFacing (const void * msg, void *) {
    const CRecord r(msg);
    AgentContext * context = AgentGetContext();
    CAgent * sync, * async;
    const MathVec2 direction = { r.F(2), r.F(3) };
    const uint32_t facing = r.U(4);
    if (!FindLive(context, 38, r.U(1), &sync, &async))
        return Done(context);
    if (!Finite(direction.x) || !Finite(direction.y) || facing > AGENT_FACING_MASK)
        return Drop(38, r.U(1), "bad facing"), Done(context);
    sync->SetFacing(direction, facing);
    // The server-confirmed copy always turns. The predicted copy is left alone while the player
    // drives the agent, so the message does not override the player's own facing.
    if (PredictedFollowsServer(context, r.U(1)))
        async->SetFacing(direction, facing);
    return Done(context);
}

int MsgSetFlags (const void * msg, void *) {
    const CRecord r(msg);
    AgentContext * context = AgentGetContext();
    CAgent * sync, * async;
    if (!FindLive(context, 39, r.U(1), &sync, &async))
        return Done(context);
    const uint32_t flags = r.U(2);
    // XOR leaves the bits that would change. Each copy is compared separately because their flags
    // may differ; one copy changing visibility is enough.
    const bool toggles = ((sync->m_flags ^ flags) | (async->m_flags ^ flags)) & AGENT_FLAG_INVISIBLE;
    // The whole message is dropped if either copy is moving, so its other flag bits are not
    // applied either.
    if (toggles && (sync->IsMoving() || async->IsMoving()))
        return Drop(39, r.U(1), "visibility of a moving agent"), Done(context);
    sync->SetFlags(flags);
    async->SetFlags(flags);
    return Done(context);
}

int MsgSetMaxSpeed (const void * msg, void *) {
    const CRecord r(msg);
    AgentContext * context = AgentGetContext();
    CAgent * sync, * async;
    if (!FindLive(context, 40, r.U(1), &sync, &async))
        return Done(context);
    const float maxSpeed = r.F(2);
    if (!(maxSpeed >= 0) || !Finite(maxSpeed))
        return Drop(40, r.U(1), "bad speed"), Done(context);
    sync->SetMaxSpeed(maxSpeed);
    async->SetMaxSpeed(maxSpeed);
    return Done(context);
}

int MsgSetSpeed (const void * msg, void *) {
    const CRecord r(msg);
    AgentContext * context = AgentGetContext();
    CAgent * sync, * async;
    if (!FindLive(context, 44, r.U(1), &sync, &async))
        return Done(context);
    const float speed = r.F(2);
    const uint32_t facing = r.U(3);
    if (!(speed >= AGENT_MIN_MOVE_SPEED) || !(speed <= AGENT_MAX_MOVE_SPEED) || facing > AGENT_FACING_MASK)
        return Drop(44, r.U(1), "bad speed"), Done(context);
    // Unlike the maximum speed above, this is applied only to the server-confirmed copy.
    sync->SetMoveSpeed(speed, facing);
    return Done(context);
}

//============================================================================
// Movement
//============================================================================
int MsgStop (const void * msg, void *) {
    AgentContext * context = AgentGetContext();
    CAgent * sync, * async;
    if (FindLive(context, 41, CRecord(msg).U(1), &sync, &async)) {
        sync->StopMovement();
        async->StopMovement();
    }
    return Done(context);
}

// Shared body of messages 42 and 43, whose records are alike up to slot 5.
int Move (const void * msg, uint32_t messageId, bool withTarget) {
    const CRecord r(msg);
    AgentContext * context = AgentGetContext();
    CAgent * sync, * async;
    if (!FindLive(context, messageId, r.U(1), &sync, &async))
        return Done(context);
    const MapPoint target = { r.F(2), r.F(3), r.U(4), 0 };
    if (!InWorld(context, target.x, target.y))
        return Drop(messageId, r.U(1), "target off the world"), Done(context);
    // Slot 6 exists only in message 43, so it is read only when withTarget is set; for message 42
    // the target agent is 0.
    sync->MoveTo(target, withTarget ? r.U(6) : 0, (int)r.U(5));
    return Done(context);
}

int MsgMove (const void * msg, void *) {
    return Move(msg, 42, false);
}

int MsgMoveEx (const void * msg, void *) {
    return Move(msg, 43, true);
}

int MsgSetPosition (const void * msg, void *) {
    const CRecord r(msg);
    AgentContext * context = AgentGetContext();
    CAgent * sync, * async;
    if (!FindLive(context, 45, r.U(1), &sync, &async))
        return Done(context);
    const MapPoint position = { r.F(2), r.F(3), r.U(4), 0 };
    if (!InWorld(context, position.x, position.y))
        return Drop(45, r.U(1), "position off the world"), Done(context);
    // Client control ends before either copy is placed, so both take the server's position with
    // the agent no longer driven by the player.
    AgentTrackEndControl(context, r.U(1));
    sync->SetPosition(position);
    async->SetPosition(position);
    return Done(context);
}

//============================================================================
// Rotation and team
//============================================================================
int MsgStopRotation (const void * msg, void *) {
    const CRecord r(msg);
    AgentContext * context = AgentGetContext();
    CAgent * sync, * async;
    if (FindLive(context, 46, r.U(1), &sync, &async)) {
        sync->StopRotation();
        if (PredictedFollowsServer(context, r.U(1)))
            async->StopRotation();
    }
    return Done(context);
}

int MsgRotate (const void * msg, void *) {
    const CRecord r(msg);
    AgentContext * context = AgentGetContext();
    CAgent * sync, * async;
    if (!FindLive(context, 47, r.U(1), &sync, &async))
        return Done(context);
    const float angle = r.F(2), rate = r.F(3);
    // A finite turn of up to half a circle must end within the longest duration.
    const float slowest = std::isinf(angle) ? 0 : AGENT_PI * 1000 / (float)AGENT_MAX_DURATION_MS;
    // An infinite angle is accepted and skips the range test; a finite one must lie within half a
    // circle either way.
    if (std::isnan(angle) || (!std::isinf(angle) && !(angle >= -AGENT_PI && angle <= AGENT_PI)))
        return Drop(47, r.U(1), "bad angle"), Done(context);
    // The limit assumes the full half circle whatever the angle, about 0.00075 radians per second.
    // At 0.001 half a circle takes 3141593 ms, under the longest 4194303; at 0.0005 it would take
    // 6283185, so that rate is refused even for a small turn.
    if (!Finite(rate) || !(rate > 0) || rate < slowest)
        return Drop(47, r.U(1), "bad rate"), Done(context);
    sync->Rotate(angle, rate);
    if (PredictedFollowsServer(context, r.U(1)))
        async->Rotate(angle, rate);
    return Done(context);
}

int MsgSetTeamToken (const void * msg, void *) {
    const CRecord r(msg);
    AgentContext * context = AgentGetContext();
    CAgent * sync, * async;
    if (FindLive(context, 48, r.U(1), &sync, &async)) {
        sync->SetTeamToken(r.U(2));
        async->SetTeamToken(r.U(2));
    }
    return Done(context);
}

//============================================================================
// Tables
//============================================================================
const uint32_t s_send12[] = { AGENT_MSG_SILENT };
const uint32_t s_send13[] = { AGENT_MSG_RESUMED };

// The first word of each row is the message id and the others describe one field each. The
// handlers read by fixed slot number, so a changed row needs its handler changed with it.
const uint32_t s_recv31[] = { 31, W_INT4 };
const uint32_t s_recv32[] = { 32, W_INT4 };
const uint32_t s_recv33[] = { 33, W_INT4, W_INT4, W_INT1, W_INT1, W_POS, W_INT2, W_VEC, W_INT1, W_REAL, W_REAL1,
    W_INT4, W_INT4, W_INT4, W_INT4, W_INT4, W_INT4, W_INT4, W_VEC, W_POS, W_INT2, W_INT4, W_POS, W_INT2 };
const uint32_t s_recv34[] = { 34, W_INT4 };
const uint32_t s_recv35[] = { 35, W_INT4, W_INT4 };
const uint32_t s_recv36[] = { 36, W_INT4, W_INT4 };
const uint32_t s_recv37[] = { 37, W_INT4, W_INT4 };
const uint32_t s_recv38[] = { 38, W_INT4, W_VEC, W_INT1 };
const uint32_t s_recv39[] = { 39, W_INT4, W_INT1 };
const uint32_t s_recv40[] = { 40, W_INT4, W_REAL };
const uint32_t s_recv41[] = { 41, W_INT4 };
const uint32_t s_recv42[] = { 42, W_INT4, W_POS, W_INT2, W_INT2 };
const uint32_t s_recv43[] = { 43, W_INT4, W_POS, W_INT2, W_INT2, W_INT4 };
const uint32_t s_recv44[] = { 44, W_INT4, W_REAL1, W_INT1 };
const uint32_t s_recv45[] = { 45, W_INT4, W_POS, W_INT2 };
const uint32_t s_recv46[] = { 46, W_INT4 };
// Angle and rate are described with the integer word, yet MsgRotate reads both slots as floats.
const uint32_t s_recv47[] = { 47, W_INT4, W_INT4, W_INT4 };
const uint32_t s_recv48[] = { 48, W_INT4, W_INT4 };
static_assert(ARRSIZE(s_recv33) == 24, "message 33 has 24 description words");

// ARRSIZE needs the array itself, so a row must name a table directly and not a pointer to one.
#define AGENT_ROW(cmds, handler) { cmds, ARRSIZE(cmds), handler }
const MsgDef s_sendDefs[] = {
    AGENT_ROW(s_send12, nullptr),
    AGENT_ROW(s_send13, nullptr),
};
const MsgDef s_recvDefs[] = {
    AGENT_ROW(s_recv31, MsgTime),
    AGENT_ROW(s_recv32, MsgTimeSet),
    AGENT_ROW(s_recv33, MsgCreate),
    AGENT_ROW(s_recv34, MsgDestroy),
    AGENT_ROW(s_recv35, MsgNotify),
    AGENT_ROW(s_recv36, MsgCheckPosition),
    AGENT_ROW(s_recv37, MsgSetData),
    AGENT_ROW(s_recv38, MsgSetFacing),
    AGENT_ROW(s_recv39, MsgSetFlags),
    AGENT_ROW(s_recv40, MsgSetMaxSpeed),
    AGENT_ROW(s_recv41, MsgStop),
    AGENT_ROW(s_recv42, MsgMove),
    AGENT_ROW(s_recv43, MsgMoveEx),
    AGENT_ROW(s_recv44, MsgSetSpeed),
    AGENT_ROW(s_recv45, MsgSetPosition),
    AGENT_ROW(s_recv46, MsgStopRotation),
    AGENT_ROW(s_recv47, MsgRotate),
    AGENT_ROW(s_recv48, MsgSetTeamToken),
};
#undef AGENT_ROW

// Static initialisation: the channel holds no agent rows yet, and registering is the one
// call of the message layer that is safe this early.
struct Registration {
    // The constructor runs during static initialisation. The object is defined after the tables in
    // the same source, so they are ready when it runs.
    Registration () {
        MsgChannelRegister(AGENT_CHANNEL, nullptr, s_sendDefs, ARRSIZE(s_sendDefs), s_recvDefs, ARRSIZE(s_recvDefs));
    }
} s_registration;

} // namespace

// Makes sure the rows are registered, and may be called when they already are: it registers only
// if the channel lacks them.
void AgentMsgRegister () {
    unsigned maxBytes;
    MsgChannel * channel = MsgChannelAcquire(AGENT_CHANNEL, nullptr, &maxBytes);
    // The rows are registered as one block, so message 31 stands for the whole table. A channel
    // that cannot be acquired counts as not registered.
    const bool registered = channel && MsgChannelGetRecvDef(channel, 31);
    // The channel is released before any registration below, so the reference is not held across
    // that call.
    if (channel)
        MsgChannelRelease(channel);
    if (!registered)
        MsgChannelRegister(AGENT_CHANNEL, nullptr, s_sendDefs, ARRSIZE(s_sendDefs), s_recvDefs, ARRSIZE(s_recvDefs));
}
