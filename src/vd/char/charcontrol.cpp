// The character object of every agent of definition 1 and the controlled character:
// the engine's notifications, the walk and facing ticks, walking along a path or in a
// key direction, turning, reporting the position, world actions, and the server's
// equipment, status and removal messages.
//
// The ticks run on the server-confirmed agent clock (AgentGetSyncTime). Server data that
// breaks what the protocol promises (an unknown agent, a slot past the last, a control
// change the local player cannot take) is logged and dropped.
#include <cmath>
#include <limits>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charlocal.h"
#include "vd/const/consteffect.h"
#include "vd/const/consthero.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/uimsg.h"

namespace {

const float    TURN_RATE           = 2.0943952f;    // rad/s: a third of a circle a second
const float    PI                  = 3.1415927f;
const uint32_t WALK_TICK_MS        = 250;
const uint32_t FACE_TICK_MS        = 100;
const uint32_t DIR_INPUT_MS        = 2000;          // facing ticks run this long after input
const uint32_t TIMER_WALK          = 0x1;
const uint32_t TIMER_FACE          = 0x2;
// Squared length of the change in direction, so no root is needed. For directions of unit length
// 0.0003 is a difference of about 0.017, or roughly one degree.
const float    STEER_CHANGE_SQ     = 0.0003f;
const float    MIN_STEER           = 0.33f;
// As the factor is twice the turning time in seconds, 0.1 means 0.05 s at full rate, or about 6
// degrees. WalkTick leaves smaller differences alone.
const float    MIN_TURN_FACTOR     = 0.1f;
const float    NEAR_DISTANCE       = 1.0f;
const float    PATH_SEARCH_LIMIT   = 10000;
// One more than the object stores: the first point is walked to at once, and the others fill
// m_path exactly.
const unsigned PATH_QUERY_POINTS   = CHAR_PATH_POINTS + 1;
const uint32_t CLASS_FLAG_ALLY     = 0x30;
const uint32_t CLASS_FLAG_NO_KEY   = 0x1000;
const uint32_t CHAR_FLAG_OUTPOST_KEEP = 0x08;       // the agent row outlives it in an outpost
const uint32_t CONTROL_SET         = 0x1;           // notification 2's bits
const uint32_t CONTROL_RESET       = 0x2;
const uint32_t APPEARANCE_SEX      = 6;
const uint32_t TEXT_ID_NOT_CHARACTER = 3;
// Index is the slot in the server's messages, value is the slot of the agent view. Message slot 4,
// for example, is shown in view slot 3. The costume tests in SetSlot use the view number, not the
// message's.
const uint32_t EQUIP_VIEW_SLOT[CHAR_EQUIP_SLOTS] = { 0, 1, 2, 5, 3, 6, 4, 7, 8 };
const uint32_t VIEW_SLOT_BODY_COSTUME = 7;
const uint32_t VIEW_SLOT_HAT_COSTUME  = 8;

// The agent messages' cap also bounds the ids the character messages may name.
bool IsAgentId (uint32_t agent) {
    // Id 0 means no agent and is refused along with ids past the cap.
    return agent && agent < AGENT_MAX_ID;
}

bool IsFinite (const MathVec2 & v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

bool IsZero (const MathVec2 & v) {
    return v.x == 0 && v.y == 0;
}

// Messages carry floats as words with the same bit pattern, so 1.0f is sent as 0x3F800000. Copying
// the bytes avoids reading a float through an integer pointer, which the language does not allow.
uint32_t Bits (float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// An infinite x marks an empty path entry. IsUsed looks at x alone, so a real point must have a
// finite x.
MapPoint NoPathPoint () {
    const float inf = std::numeric_limits<float>::infinity();
    return MapPoint { inf, inf, 0, 0 };
}

bool IsUsed (const MapPoint & point) {
    return !std::isinf(point.x);
}

void ClearPath (CharCliCharacter * character) {
    for (MapPoint & point : character->m_path)
        point = NoPathPoint();
}

// With infinity as the last position the difference to a real one is infinite, so the next
// CharCliReportPosition is sent however little the character has moved.
void ClearLastSentPos (CharCliContext * context) {
    const float inf = std::numeric_limits<float>::infinity();
    context->lastSentPos = CharCliPoint { inf, inf, 0, 0 };
}

uint32_t Now () {
    return AgentGetSyncTime();
}

MapPoint Position (const CharCliCharacter * character) {
    MapPoint position;
    AgentGetPosition(&position, character->m_agent);
    return position;
}

MathVec2 Velocity (const CharCliCharacter * character) {
    MathVec2 velocity;
    AgentGetVelocity(&velocity, character->m_agent);
    return velocity;
}

// Radians from -PI to PI. The difference of two such angles can reach a full circle, which is why
// WalkTick wraps it.
float FacingAngle (const CharCliCharacter * character) {
    MathVec2 direction;
    AgentGetDirection(&direction, character->m_agent);
    return atan2f(direction.y, direction.x);
}

bool IsDead (const CharCliCharacter * character) {
    return (character->m_status & CHAR_STATUS_DEAD) != 0;
}

bool IsControlled (const CharCliCharacter * character) {
    return (character->m_flags & CHAR_FLAG_CONTROLLED) != 0;
}

//============================================================================
// Ticks
//============================================================================
void Rearm (CharCliCharacter * character) {
    // One timer serves both ticks. The order of the times has to match the timer bits: TIMER_WALK
    // is bit 0 and its time comes first, TIMER_FACE is bit 1 and its time second.
    const uint32_t times[2] = { character->m_walkDueMs, character->m_faceDueMs };
    character->SetTargetEarliest(character->m_timerFlags, 2, times);
}

// Asks for a walk tick in 250 ms. A tick already pending keeps its time, so repeated requests
// cannot push it back. A request refused here is not remembered: whoever ends the death or the
// movement lock must ask again, as CharCliAgentSetStatus and CharCliCharacterMoveLocked do.
void ScheduleWalk (CharCliCharacter * character) {
    if (IsDead(character) || (character->m_flags & CHAR_FLAG_MOVE_LOCKED) || !IsControlled(character)
        || (character->m_timerFlags & TIMER_WALK))
        return;
    character->m_timerFlags |= TIMER_WALK;
    // Flag and due time are set before Rearm, which reads both.
    character->m_walkDueMs = Now() + WALK_TICK_MS;
    Rearm(character);
}

// A walk request or a stop also counts as direction input.
void ScheduleFace (CharCliCharacter * character, bool input) {
    // The input time is noted even when no tick can be scheduled below, or when one is already
    // pending. FaceTick measures its two seconds from here.
    if (input)
        character->m_dirInputMs = Now();
    if (!IsControlled(character) || IsDead(character) || (character->m_timerFlags & TIMER_FACE))
        return;
    character->m_timerFlags |= TIMER_FACE;
    character->m_faceDueMs = Now() + FACE_TICK_MS;
    Rearm(character);
}

// Sends the turn and remembers it. KeyTurn compares against the remembered pair so as not to send
// the same turn twice in a row.
void SendTurn (CharCliCharacter * character, float angle, float factor) {
    CCharMsgWriter(70).Word(Bits(angle)).Word(Bits(factor)).Send();
    character->m_sentTurn[0] = angle;
    character->m_sentTurn[1] = factor;
}

// Key walking of a standing character: first turn toward the walking direction.
void WalkTick (CharCliCharacter * character) {
    // These cases end the ticking: nothing is scheduled again until another request, such as
    // CharCliSetKeyWalk or CharCliFaceDirection, brings it back.
    if (!IsControlled(character) || (character->m_flags & CHAR_FLAG_NO_KEY_MOVE) || IsZero(character->m_moveDir)
        || !(character->m_flags & CHAR_FLAG_KEY_WALK))
        return;
    // A character that is turning by key or still moving is looked at again after another 250 ms.
    // For a dead or locked one ScheduleWalk refuses, and the tick returns when that state ends.
    if (IsDead(character) || (character->m_flags & CHAR_FLAG_MOVE_LOCKED) || character->m_turnInput != 0
        || !IsZero(Velocity(character))) {
        ScheduleWalk(character);
        return;
    }
    const float angle = atan2f(character->m_moveDir.y, character->m_moveDir.x);
    // Wrapped to take the short way round: walking direction 3.0 and facing -3.0 differ by 6.0,
    // which becomes about -0.28.
    float diff = angle - FacingAngle(character);
    if (diff > PI)
        diff -= 2 * PI;
    else if (diff < -PI)
        diff += 2 * PI;
    // The time the turn would need at full rate. Below half a second the rate is lowered so that
    // the turn takes half a second: 30 degrees need 0.25 s, the factor is 0.5, and the turn lasts
    // 0.5 s. From 60 degrees up the full rate is used.
    const float t = fabsf(diff) / TURN_RATE;
    const float factor = t >= 0.5f ? 1.0f : 2 * t;
    if (factor < MIN_TURN_FACTOR)
        return;
    // The local rotation and the message use the same angle and factor, so that the server is told
    // exactly what is shown here.
    AgentRotate(character->m_agent, angle, TURN_RATE * factor, 0);
    SendTurn(character, angle, factor);
}

// Keeps the walking direction in step with real movement while the character walks to a point,
// then keeps ticking until two seconds have passed without input or such movement.
void FaceTick (CharCliCharacter * character) {
    if (!IsControlled(character))
        return;
    const MathVec2 velocity = Velocity(character);
    // A facing of 1 is set by WalkTo, while WalkAlong sets 0. Only on a walk to a point is the
    // velocity copied, because the path may bend away from the direction WalkTo first stored.
    if (!IsDead(character) && character->m_facing == 1 && !IsZero(velocity)) {
        character->m_moveDir = velocity;
        ScheduleWalk(character);
        character->m_dirInputMs = Now();
    }
    // The unsigned difference stays right when the millisecond clock wraps. Fire has already
    // cleared TIMER_FACE, otherwise ScheduleFace would take the tick for pending and do nothing.
    if (Now() - character->m_dirInputMs < DIR_INPUT_MS)
        ScheduleFace(character, false);
}

//============================================================================
// Walking
//============================================================================
// Drops the leading points within reach of the start on its plane; the count left.
unsigned DropNearPoints (const MapPoint & start, MapPoint points[], unsigned count) {
    // Stops at the first point that is farther than 1.0 or on another plane, so later near points
    // stay. With distances 0.4, 0.9 and 5 the first two go, the third moves to index 0 and the
    // result is 1. A result of 0 means there is nothing to walk to, which the callers treat as
    // failure.
    unsigned first = 0;
    while (first < count && points[first].plane == start.plane
           && MapQueryPathDistance(start, points[first], 2 * NEAR_DISTANCE, false) <= NEAR_DISTANCE)
        ++first;
    for (unsigned i = first; i < count; ++i)
        points[i - first] = points[i];
    return count - first;
}

// The points after the first become the path still to walk.
void StorePath (CharCliCharacter * character, const MapPoint points[], unsigned count) {
    // The old path is emptied first, or the tail of a longer one would be walked after the new
    // points. Point 0 is left out because the caller has already started the step toward it.
    ClearPath(character);
    for (unsigned i = 1; i < count; ++i) {
        ASSERT(i - 1 < CHAR_PATH_POINTS && "index < arrsize(m_path)");
        character->m_path[i - 1] = points[i];
    }
}

// Not a number (a step onto the point where the agent stands) counts as low.
float Clamp (float value, float low, float high) {
    // The negated comparison is what catches not a number: a plain value < low is false for it and
    // would let it through.
    return !(value >= low) ? low : value > high ? high : value;
}

// How much of the way to the point runs along the steering direction.
float SteerDot (const CharCliCharacter * character, const MapPoint & from, const MapPoint & to) {
    // With a steering direction of unit length the result is about 1 straight ahead, 0 at a right
    // angle and negative when the point lies behind.
    MathVec2 d;
    MathVec2NormalizeFastTo(&d, MathVec2 { to.x - from.x, to.y - from.y });
    return d.x * character->m_steerDir.x + d.y * character->m_steerDir.y;
}

// Starts one leg under a new order number. The engine hands the number back when the leg ends, and
// OnStepDone uses it to tell the current leg from one that has been replaced.
void Step (CharCliCharacter * character, const MapPoint & target, float speed, uint32_t facing) {
    ++character->m_moveOrder;
    AgentMove(character->m_agent, target, speed, facing, character->m_moveOrder);
}

// Walks along a direction and returns false only if no point farther than the reach is left. A
// character that may not move is not a failure: only its correction is cleared and the result is
// true, so the callers do not go through Failed.
bool WalkAlong (CharCliCharacter * character, const MathVec2 & direction, float lengthFactor, uint32_t code) {
    CharCliContext * context = CharCliGetContext();
    if ((character->m_status & (CHAR_STATUS_NO_MOVE | CHAR_STATUS_DEAD))
        || (character->m_flags & CHAR_FLAG_MOVE_LOCKED))
        AgentClearCorrection(character->m_agent);
    else {
        const MapPoint start = Position(character);
        MapPoint points[PATH_QUERY_POINTS];
        unsigned count = 0;
        // The factor sets how far ahead the line is followed, while the unscaled direction is kept
        // for steering and facing.
        MapQueryPathLine(start, MathVec2 { direction.x * lengthFactor, direction.y * lengthFactor }, 0,
            PATH_QUERY_POINTS, &count, points);
        count = DropNearPoints(start, points, count);
        if (!count)
            return false;
        // Compared with the last direction given to the engine, not with that of the last call.
        // Small changes therefore add up until they pass the threshold, and a slow swing of the
        // direction is not lost.
        const float dx = direction.x - character->m_steerDir.x, dy = direction.y - character->m_steerDir.y;
        if (dx * dx + dy * dy >= STEER_CHANGE_SQ || code != character->m_moveKind) {
            character->m_steerDir = direction;
            character->m_moveKind = code;
            AgentSetFacing(character->m_agent, direction, code);
        }
        // Codes 1 to 3 go forward at full speed, 4 to 6 backward at 0.66, and 7 and 8 sideways at
        // 0.75. The table in CharCliWalkDirection assigns the codes, so the two must change
        // together.
        character->m_speedFactor = code <= 3 ? 1.0f : code <= 6 ? 0.66f : 0.75f;
        character->m_facing = 0;
        // Slows the character when the walkable way leads off the steering direction. If the first
        // point lies 60 degrees aside the dot is 0.5, giving 0.51 forward and about 0.34 backward.
        // The added 0.01 lets a dot of 0.99 reach full speed, and the floor of 0.33 keeps it
        // moving along an obstacle.
        const float speed = character->m_speedFactor
            * Clamp(SteerDot(character, start, points[0]) + 0.01f, MIN_STEER, 1.0f);
        Step(character, points[0], speed, 0);
        StorePath(character, points, count);
    }
    ASSERT(character == context->playerControlledChar);
    // After a new walk request the next position report must go out, even if the character ends up
    // where the last one was sent from.
    ClearLastSentPos(context);
    return true;
}

// Walks to a point by path search. False means that the search left no point beyond reach. Being
// there already, or not being allowed to move, counts as success.
bool WalkTo (CharCliCharacter * character, const MapPoint & point) {
    CharCliContext * context = CharCliGetContext();
    const MapPoint start = Position(character);
    // Standing exactly on the point gives no direction to normalize, so the old walking direction
    // stays.
    if (point.x != start.x || point.y != start.y) {
        MathVec2NormalizeTo(&character->m_moveDir, MathVec2 { point.x - start.x, point.y - start.y });
        ScheduleWalk(character);
    }
    ScheduleFace(character, true);
    if ((character->m_status & CHAR_STATUS_NO_MOVE) || (character->m_flags & CHAR_FLAG_MOVE_LOCKED))
        AgentClearCorrection(character->m_agent);
    else if (MapQueryPathDistance(point, start, 2 * NEAR_DISTANCE, false) > NEAR_DISTANCE) {
        // Reached only when the target is more than 1.0 away. For a nearer one no new step is
        // started and an earlier path stays in place.
        MapPoint points[PATH_QUERY_POINTS];
        unsigned count = 0;
        MapQueryPath(start, point, PATH_SEARCH_LIMIT, PATH_QUERY_POINTS, &count, points);
        count = DropNearPoints(start, points, count);
        if (!count)
            return false;
        // A zero steering direction tells OnStepDone not to slow the legs by direction. It also
        // makes the next WalkAlong with a real direction see a change and set the facing again.
        character->m_steerDir = MathVec2 { 0, 0 };
        character->m_speedFactor = 1.0f;
        // The facing value of 1 is what lets FaceTick take the walking direction from the
        // velocity.
        character->m_moveKind = character->m_facing = 1;
        Step(character, points[0], 1.0f, 1);
        StorePath(character, points, count);
    }
    ASSERT(character == context->playerControlledChar);
    ClearLastSentPos(context);
    return true;
}

// Ends the walk by dropping the remaining points: when the current leg ends, OnStepDone finds no
// next point. The interface is told only about the controlled character.
void Stop (CharCliCharacter * character) {
    AgentClearCorrection(character->m_agent);
    ClearPath(character);
    ScheduleFace(character, true);
    if (character == CharCliGetContext()->playerControlledChar)
        CharCliPost(CHAR_UI_MSG_STOPPED, nullptr);
}

// A failed walk stops; a character off the walkable area takes the server's world.
void Failed (CharCliCharacter * character) {
    // Stops first, so that no remaining points of the failed walk are followed after the resync.
    Stop(character);
    if (!MapIsOnPath(Position(character)))
        AgentResyncAll();
}

// Turns by key with a strength x from -1 to 1, its sign giving the side and 0 ending the turn.
void KeyTurn (CharCliCharacter * character, float x) {
    // The stored input is reset here, since WalkTick holds back for as long as it is not zero.
    if (IsDead(character) || (character->m_flags & CHAR_FLAG_MOVE_LOCKED) || !IsControlled(character)) {
        character->m_turnInput = 0;
        return;
    }
    if (character->m_flags & CHAR_FLAG_NO_KEY_MOVE)
        return;
    character->m_turnInput = x;
    float target, factor;
    if (x == 0) {
        // On release the current facing is sent as the target with factor 1, so the server gets
        // the angle at which the turn ended.
        target = FacingAngle(character);
        factor = 1;
        AgentStopRotation(character->m_agent, 0);
    }
    else {
        // A held key has no final angle, so the target is an infinity whose sign gives the side.
        target = x > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        factor = fabsf(x);
        AgentRotate(character->m_agent, target, factor * TURN_RATE, 0);
    }
    // Sent only while standing, and only if it differs from the last turn sent. Equal infinities
    // compare equal, so holding a key at strength 0.5 sends a single message, while a change to 1
    // sends another.
    if (IsZero(Velocity(character)) && (target != character->m_sentTurn[0] || factor != character->m_sentTurn[1]))
        SendTurn(character, target, factor);
}

// The controlled character when it may act (alive, unless dead ones may).
CharCliCharacter * Actor (bool evenDead) {
    CharCliCharacter * character = CharCliGetContext()->playerControlledChar;
    return character && (evenDead || !IsDead(character)) ? character : nullptr;
}

//============================================================================
// Notifications
//============================================================================
// Control of the local player: only a player class of the player's own team.
bool MayControl (const CharCliCharacter * character) {
    const CharCliContext * context = CharCliGetContext();
    // The kind is tested first, because the rest of the class word is a player number only under
    // the player base.
    if ((character->m_class & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_PLAYER_BASE) {
        LogMsg(2, "Control of agent %u dropped: class %#x is no player", character->m_agent, character->m_class);
        return false;
    }
    if (AgentGetTeamToken(character->m_agent) != context->playerTeamToken) {
        LogMsg(2, "Control of agent %u dropped: team token %#x is not the player's %#x", character->m_agent,
            AgentGetTeamToken(character->m_agent), context->playerTeamToken);
        return false;
    }
    return true;
}

void TakeControl (CharCliCharacter * character) {
    // The controlled flag and playerControlledChar have to change together: the ticks test the
    // flag, and the operations start from the pointer.
    CharCliContext * context = CharCliGetContext();
    // One controlled character: an earlier one stops walking by itself.
    if (CharCliCharacter * old = context->playerControlledChar; old && old != character) {
        old->m_flags &= ~CHAR_FLAG_CONTROLLED;
        // With both timer bits cleared, Rearm leaves the old character no tick to run.
        old->m_timerFlags = 0;
        Rearm(old);
    }
    character->m_flags |= CHAR_FLAG_CONTROLLED;
    context->playerControlledChar = character;
}

void OnCreate (CharCliCharacter * character) {
    CharCliContext * context = CharCliGetContext();
    // Starts the walking direction at the current facing, so that key walking does not turn a new
    // character before any input.
    AgentGetDirection(&character->m_moveDir, character->m_agent);
    const uint32_t base = character->m_class & CHAR_CLASS_BASE_MASK;
    // The class word holds a kind in the bits of the mask and an index in the rest, which is a
    // player number or a monster class depending on the kind.
    const uint32_t index = character->m_class & ~CHAR_CLASS_BASE_MASK;
    // Covers an agent created after the server has already named the player, so control is taken
    // without waiting for another notification. Player number 0 means none is known yet.
    if (base == CHAR_CLASS_PLAYER_BASE && context->playerId && index == context->playerId && MayControl(character))
        TakeControl(character);
    if (base == CHAR_CLASS_MONSTER_BASE) {
        // The class index comes from the server and is checked before it selects a row below.
        if (index >= context->monsterClasses.Count()) {
            LogMsg(2, "Agent %u of unknown monster class %#x gets no view", character->m_agent, character->m_class);
            return;
        }
        AvCreateCharView(character->m_agent, character->m_class);
        const bool displayed = MissionCliGetMap() == MISSION_CLI_MAP_GAME && CharCliDisplayFind(character->m_agent);
        const uint32_t g = context->monsterClasses[index].data.words[4];
        // Moves class flags to object flags. Bit 0x1000 goes down by 6 and then by 1 to become
        // 0x20, the flag that forbids key movement, and 0x30 goes down by 1 to 0x18. A class word
        // of 0x1010 gives 0x40 | 0x10 = 0x50, shifted to 0x28: no key movement plus
        // CHAR_FLAG_OUTPOST_KEEP.
        character->m_flags |= ((g >> 6 & CHAR_FLAG_DISPLAY) | (g & CLASS_FLAG_ALLY)) >> 1;
        if (displayed)
            character->m_flags |= CHAR_FLAG_DISPLAY;
    }
    else if (base == CHAR_CLASS_PLAYER_BASE)
        AvCreateCharViewFor(character->m_agent, character->m_class, index);
    else
        LogMsg(2, "Agent %u of class %#x (no character class) gets no view", character->m_agent, character->m_class);
    static_assert(CLASS_FLAG_NO_KEY >> 6 == CHAR_FLAG_DISPLAY && CHAR_FLAG_DISPLAY >> 1 == CHAR_FLAG_NO_KEY_MOVE,
        "class flag 0x1000 lands on bit 5");
}

void OnDestroy (CharCliCharacter * character) {
    CharCliContext * context = CharCliGetContext();
    // Copied because the agent number is still needed for the views while the object is on its way
    // out.
    const uint32_t agent = character->m_agent;
    // The context must let go of the object before the delete at the end, or later operations
    // would reach it through playerControlledChar.
    if (context->playerControlledChar == character) {
        ClearLastSentPos(context);
        context->playerControlledChar = nullptr;
    }
    const bool player = (character->m_class & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE;
    // The agent row is released for characters other than players, unless the agent is in the
    // display list or carries the keep flag in an outpost.
    if (!player && agent < context->agents.Count()
        && !((character->m_flags & CHAR_FLAG_OUTPOST_KEEP) && MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST)
        && !CharCliDisplayFind(agent)) {
        CharCliAgentInfo & row = context->agents[agent];
        // The row owns its name. Resetting the row after the free keeps the stale pointer from
        // being read or freed again.
        MemFree(row.name);
        row = CharCliAgentInfo {};
    }
    // Reported only for players whose team token differs from the local player's.
    if (player && AgentGetTeamToken(agent) != context->playerTeamToken)
        AvPlayerLeft(agent);
    AvDestroyView(agent);
    delete character;
}

// Handles the server's control bits: a reset clears what belonged to the previous state, a set
// hands over control, and one notification may carry both. State is changed first and the
// interface told afterward, so that the receivers find the new controlled character in place.
void OnControl (CharCliCharacter * character, uint32_t bits) {
    CharCliContext * context = CharCliGetContext();
    const uint32_t base = character->m_class & CHAR_CLASS_BASE_MASK;
    const uint32_t player = character->m_class & ~CHAR_CLASS_BASE_MASK;
    if (bits & CONTROL_RESET) {
        // The missions own their names, which have to be freed before Clear drops the entries.
        for (unsigned i = 0; i < context->questLogMissions.Count(); ++i)
            MemFree(context->questLogMissions[i].name);
        context->questLogMissions.Clear();
        ClearLastSentPos(context);
        // Uses the player number of this agent if it is a player, otherwise the one known so far.
        // This runs before playerId is replaced below.
        const uint32_t sexOf = base == CHAR_CLASS_PLAYER_BASE ? player : context->playerId;
        if (sexOf && sexOf < context->players.Count())
            TextSetFixupParam(CharCliAppearanceDecode(APPEARANCE_SEX, context->players[sexOf].data.words[3]));
    }
    // MayControl is asked only when the set bit is present, so a plain reset logs no refusal.
    const bool take = (bits & CONTROL_SET) && MayControl(character);
    if (take) {
        TakeControl(character);
        context->playerId = player;
    }
    if (bits & CONTROL_RESET)
        CharCliPost(UI_MSG_AGENT_INIT_REPORTING, nullptr);
    // The player number itself travels in the pointer argument, so the receiver must convert it
    // back and not dereference it.
    if (take)
        CharCliPost(CHAR_UI_MSG_CONTROLLED, (void *)(uintptr_t)player);
    // A reset moves the focus to this agent even when control was not asked for or was refused.
    if (take || (bits & CONTROL_RESET))
        AvSetFocusAgent(character->m_agent);
}

void OnStepDone (CharCliCharacter * character, uint32_t order) {
    // An order other than the latest, or an empty first entry, ends the path here. The walk tick
    // then gets its chance to turn the standing character for key walking.
    if (order != character->m_moveOrder || !IsUsed(character->m_path[0])) {
        ClearPath(character);
        ScheduleWalk(character);
        return;
    }
    float speed = character->m_speedFactor;
    // The leg is slowed by its own angle to the steering direction. After WalkTo that direction is
    // zero, and the stored factor is used as it is.
    if (!IsZero(character->m_steerDir))
        speed *= Clamp(SteerDot(character, Position(character), character->m_path[0]), MIN_STEER, 1.0f);
    // The path works as a queue. With A, B, C stored, the step goes to A, then B and C move down.
    // The step has to come before the shift, which overwrites A.
    Step(character, character->m_path[0], speed, character->m_facing);
    for (unsigned i = 1; i < CHAR_PATH_POINTS; ++i)
        character->m_path[i - 1] = character->m_path[i];
    // Without emptying the last entry a full path would keep a copy of its final point behind each
    // shift.
    character->m_path[CHAR_PATH_POINTS - 1] = NoPathPoint();
}

// The engine's single entry into the object. The object pointer is the one set by
// CharCliCharFactory, and the destroyed notification is where it is deleted.
void CharNotify (const AgentNotification * n) {
    CharCliCharacter * character = (CharCliCharacter *)n->object;
    if (!character)
        return;
    switch (n->code) {
        case AGENT_NOTIFY_CREATED:
            OnCreate(character);
            break;
        case AGENT_NOTIFY_DESTROYED:
            // A character context destroyed first has let go of its objects already.
            if (PropGet(PROP_SLOT_CHAR))
                OnDestroy(character);
            else
                delete character;
            break;
        case AGENT_NOTIFY_SERVER:
            OnControl(character, n->value);
            break;
        case AGENT_NOTIFY_TEAM_TOKEN:
            AvCharSetAllegiance(character->m_agent, CharCliAgentGetRelation(character->m_agent));
            break;
        case AGENT_NOTIFY_MOVE_STOPPED:
            // The engine has ended the movement, so the remaining points no longer apply. A walk
            // tick is requested so that key walking can go on.
            ClearPath(character);
            ScheduleWalk(character);
            break;
        case AGENT_NOTIFY_MOVE_ENDED:
            OnStepDone(character, n->value);
            break;
        default:
            break;              // rotations end without consequence
    }
}

//============================================================================
// Equipment
//============================================================================
uint32_t ItemType (uint32_t item) {
    // Item 0 and an item without data both count as no weapon.
    const ItemData * data = item ? ItemCliGetData(item) : nullptr;
    return data ? data->type : CHAR_WEAPON_TYPE_NONE;
}

// The aura of the costume set an item belongs to (body sets for view slot 7, hats for 8).
uint32_t CostumeAura (uint32_t item, uint32_t viewSlot) {
    const ItemData * data = item ? ItemCliGetData(item) : nullptr;
    if (!data)
        return CONST_COSTUME_NO_AURA;
    // The profession is part of the item's detail, which may not have come yet.
    const uint32_t profession = ItemCliIsDetailKnown(item) ? ItemCliGetProfession(item) : ITEM_PROFESSION_ANY;
    if (viewSlot == VIEW_SLOT_BODY_COSTUME) {
        // The searches return 0 when the item belongs to no set.
        const uint32_t set = ConstCostumeFindBody(data->fileId, profession);
        return set ? ConstCostumeGetBodyAura(set) : CONST_COSTUME_NO_AURA;
    }
    const uint32_t set = ConstCostumeFindHat(data->fileId, profession);
    return set ? ConstCostumeGetHatAura(set) : CONST_COSTUME_NO_AURA;
}

void SwitchCostume (uint32_t agent, uint32_t viewSlot, uint32_t oldItem, uint32_t newItem) {
    // The old aura goes off before the new one comes on. If both items share an aura, the other
    // order would leave it off.
    const uint32_t oldAura = CostumeAura(oldItem, viewSlot);
    if (oldAura < CONST_AURAS)
        AvCharSetAura(agent, oldAura, 0);
    const uint32_t newAura = CostumeAura(newItem, viewSlot);
    if (newAura < CONST_AURAS) {
        // An aura without a model file needs no preload. Otherwise the preload is requested before
        // the aura is switched on.
        if (const uint32_t file = ConstAuraGetRow(newAura).modelFileId) {
            wchar_t path[FILE_ID_MAX_PATH];
            FileIdToPath(file, path);
            ModelPreload(path);
        }
        AvCharSetAura(agent, newAura, 1);
    }
}

// Stores an item in one slot and passes it to the view. The slot is used as an index into two
// arrays without a check, so callers must keep it below CHAR_EQUIP_SLOTS.
void SetSlot (CharCliCharacter * character, unsigned slot, uint32_t item) {
    const uint32_t agent = character->m_agent;
    // The previous item is read before it is overwritten, since the bundle messages and the
    // costume switch both compare old with new.
    const uint32_t old = character->m_equipment[slot];
    character->m_equipment[slot] = item;
    if (slot == 0) {
        const uint32_t oldType = character->m_weaponType;
        // Slot 0 decides the weapon type. Going from one bundle to another posts only the taken
        // message, and the same item sent again refreshes the type without any message.
        character->m_weaponType = ItemType(item);
        if (old != item && character->m_weaponType == CHAR_ITEM_TYPE_BUNDLE) {
            CharCliBundleChange change = { agent, item };
            CharCliPost(CHAR_UI_MSG_BUNDLE_TAKEN, &change);
        }
        else if (old != item && oldType == CHAR_ITEM_TYPE_BUNDLE) {
            CharCliBundleChange change = { agent, 0 };
            CharCliPost(CHAR_UI_MSG_BUNDLE_DROPPED, &change);
        }
    }
    const uint32_t view = EQUIP_VIEW_SLOT[slot];
    if (view == VIEW_SLOT_BODY_COSTUME || view == VIEW_SLOT_HAT_COSTUME)
        SwitchCostume(agent, view, old, item);
    AvCharEquip(agent, view, item);
}

// The character object the server names in an equipment message; null (logged) else.
CharCliCharacter * EquipTarget (uint32_t messageId, uint32_t agent) {
    CharCliCharacter * character = IsAgentId(agent) ? CharCliCharacterFind(agent) : nullptr;
    if (!character)
        LogMsg(2, "Equipment message %u dropped: agent %u is no character", messageId, agent);
    return character;
}

//============================================================================
// Agent removal from the topics' records
//============================================================================
template <class T>
T * FindByAgent (TArray<T> * rows, uint32_t agent, unsigned * index) {
    // Needs the rows sorted by agent. RemoveByAgent shifts rows instead of swapping in the last
    // one to keep that order.
    return rows->FindSorted(agent, index);
}

// The active heroes are kept in hero order.
CharCliActiveHero * FindActiveHero (CharCliContext * context, uint32_t agent, unsigned * index) {
    // Searched one by one, because an order by hero does not help to find an agent.
    TArray<CharCliActiveHero> & active = context->heroes.active;
    for (unsigned i = 0; i < active.Count(); ++i) {
        if (active[i].agent == agent) {
            if (index)
                *index = i;
            return &active[i];
        }
    }
    return nullptr;
}

// Records that own arrays move down by assignment.
template <class T>
void RemoveByAgent (TArray<T> * rows, uint32_t agent) {
    unsigned index;
    if (!FindByAgent(rows, agent, &index))
        return;
    // Removing 5 from 3, 5, 9 gives 3, 9, 9, and Pop drops the second 9. For the last row the loop
    // does not run and Pop alone removes it.
    for (unsigned i = index; i + 1 < rows->Count(); ++i)
        (*rows)[i] = (*rows)[i + 1];
    rows->Pop();
}

} // namespace

//============================================================================
// The object
//============================================================================
CharCliCharacter::CharCliCharacter (uint32_t agent, uint32_t classWord) : m_agent(agent), m_class(classWord) {
    CharCliContext * context = CharCliGetContext();
    ClearPath(this);
    // Status may arrive before the agent does. CharCliAgentSetStatus has kept it in agentValues,
    // and the new object picks it up here.
    if (agent < context->agentValues.Count())
        m_status = context->agentValues[agent].flags;
    context->charList.LinkTail(this);
}

CharCliCharacter::~CharCliCharacter () {
    // The object has to leave both the character list and the timer queue, as either would
    // otherwise keep a pointer to freed memory.
    m_link.Unlink();
    if (m_queue)
        m_queue->Remove(m_heapIndex);
}

void CharCliCharacter::Fire () {
    // Ticks are judged by the time the timer was set for. The signed difference holds across a
    // wrap of the clock: target 0x10 and due time 0xFFFFFFF0 differ by 0x20, so the tick is due.
    // Both answers are taken before either tick runs, as a tick may set new due times.
    const uint32_t target = GetTargetMs();
    const bool walk = (m_timerFlags & TIMER_WALK) && (int32_t)(target - m_walkDueMs) >= 0;
    const bool face = (m_timerFlags & TIMER_FACE) && (int32_t)(target - m_faceDueMs) >= 0;
    if (walk) {
        // Cleared before the tick runs, so that the tick can schedule its own successor.
        // ScheduleWalk ignores a request while the bit is set.
        m_timerFlags &= ~TIMER_WALK;
        WalkTick(this);
    }
    if (face) {
        m_timerFlags &= ~TIMER_FACE;
        FaceTick(this);
    }
    // Always re-armed, so the timer leaves this time behind whatever ran.
    if (!walk && !face)
        m_timerFlags = 0;
    Rearm(this);
}

// Called to make the object for a new agent. It belongs to the agent from then on and is deleted
// by CharNotify when the agent is destroyed.
void CharCliCharFactory (AgentId agent, uint32_t classWord, uint32_t, AgentNotifyFunc * notify, void ** object,
    float[3], uint32_t[3]) {
    *notify = CharNotify;
    *object = new CharCliCharacter(agent, classWord);
}

// Quiets the characters but does not delete them: that happens when their agents are destroyed,
// where CharNotify deletes without touching the context once it is gone.
void CharCliCharacterReleaseAll (CharCliContext * context) {
    for (CharCliCharacter * character = context->charList.Head(); character;
         character = context->charList.Next(character)) {
        character->m_flags &= ~CHAR_FLAG_CONTROLLED;
        character->m_turnInput = 0;
        character->m_timerFlags = 0;
        Rearm(character);
    }
}

// Carries out the effects of a change of the lock but does not set CHAR_FLAG_MOVE_LOCKED itself.
// On unlocking the flag has to be cleared beforehand, or ScheduleWalk refuses the tick.
void CharCliCharacterMoveLocked (CharCliCharacter * character, bool locked) {
    if (locked) {
        character->m_turnInput = 0;
        if (IsControlled(character))
            AgentStopRotation(character->m_agent, 0);
    }
    else
        ScheduleWalk(character);
}

// Turns a character toward another agent at full rate. This is a local rotation: no message is
// sent and the remembered turn stays as it was.
void CharCliFaceAgent (CharCliCharacter * character, uint32_t source) {
    if (!IsAgentId(source) || !AgentIsValid(source) || (character->m_flags & CHAR_FLAG_NO_KEY_MOVE))
        return;
    MapPoint from, to;
    AgentGetPosition(&from, character->m_agent);
    AgentGetPosition(&to, source);
    // Two agents on the same spot give no direction to face.
    if (from.x == to.x && from.y == to.y)
        return;
    AgentRotate(character->m_agent, atan2f(to.y - from.y, to.x - from.x), TURN_RATE, 0);
}

//============================================================================
// The controlled character's operations
//============================================================================
bool CharCliWalkDirection (const MathVec2 & direction, float lengthFactor, int forward, int side, bool report) {
    CharCliCharacter * character = Actor(false);
    if (!character)
        return false;
    // The scaled vector is tested as well, because two finite numbers can multiply to infinity.
    if (!IsFinite(direction) || !IsFinite(MathVec2 { direction.x * lengthFactor, direction.y * lengthFactor })) {
        LogMsg(2, "Walk in a direction dropped: not a number");
        return false;
    }
    static const uint32_t CODES[3][3] = { { 5, 4, 6 }, { 7, 1, 8 }, { 2, 1, 3 } };
    // The sign of each input picks the row and column: forward 1 with side -1 is row 2, column 0,
    // which is code 2. With both at 0 the code is 1, the plain forward walk.
    const uint32_t code = CODES[(forward > 0) - (forward < 0) + 1][(side > 0) - (side < 0) + 1];
    const bool walked = WalkAlong(character, direction, lengthFactor, code);
    if (!walked)
        Failed(character);
    if (report) {
        // Read after the walk was tried, and reported whether or not it succeeded.
        const MapPoint position = Position(character);
        CCharMsgWriter(67).Vec2(position.x, position.y).Word(position.plane).Vec2(direction.x, direction.y)
            .Word(code).Send();
    }
    return walked;
}

bool CharCliWalkToPoint (const MapPoint & point) {
    CharCliCharacter * character = Actor(false);
    if (!character || !MapIsCreated())
        return false;
    float rect[4];
    MapGetRect(rect);
    // The lower edges belong to the map and the upper ones do not. Written as a negated whole, the
    // test also refuses coordinates that are not a number.
    if (!(rect[0] <= point.x && point.x < rect[2] && rect[1] <= point.y && point.y < rect[3]))
        return false;
    const bool walked = WalkTo(character, point);
    if (!walked)
        Failed(character);
    // The server is told the target even if no local path was found, so it can still decide on the
    // walk itself.
    CCharMsgWriter(68).Vec2(point.x, point.y).Word(point.plane).Send();
    return walked;
}

void CharCliTurn (float rotation) {
    // The negated range refuses not a number too, which a test for values outside the range would
    // let pass.
    if (!(rotation >= -1 && rotation <= 1)) {
        LogMsg(2, "Turn dropped: input %f outside -1..1", (double)rotation);
        return;
    }
    if (CharCliCharacter * character = Actor(false))
        KeyTurn(character, rotation);
}

void CharCliFaceDirection (const MathVec2 & direction) {
    CharCliCharacter * character = Actor(false);
    if (!character || !IsFinite(direction))
        return;
    // Sets only the wanted direction. The turn comes from WalkTick, at the earliest 250 ms later,
    // and only while key walking is on and the character stands.
    character->m_moveDir = direction;
    ScheduleWalk(character);
}

void CharCliReportPosition () {
    CharCliCharacter * character = Actor(false);
    if (!character)
        return;
    CharCliContext * context = CharCliGetContext();
    const MapPoint position = Position(character);
    const CharCliPoint & sent = context->lastSentPos;
    // Tested per axis, so 0.9 on both counts as unmoved although the distance is about 1.27. A
    // change of plane is reported even on the same spot.
    if (fabsf(position.x - sent.x) < NEAR_DISTANCE && fabsf(position.y - sent.y) < NEAR_DISTANCE
        && position.plane == sent.plane)
        return;
    context->lastSentPos = CharCliPoint { position.x, position.y, position.plane, 0 };
    AgentStop(character->m_agent, 0);
    CCharMsgWriter(77).Vec2(position.x, position.y).Word(position.plane).Send();
}

void CharCliSetKeyWalk (bool on) {
    // A dead character may switch too, so the flag matches the key when it is revived and
    // CharCliAgentSetStatus schedules the walk.
    CharCliCharacter * character = Actor(true);
    if (!character)
        return;
    if (!on) {
        // A pending tick need not be cancelled, as WalkTick does nothing without the flag.
        character->m_flags &= ~CHAR_FLAG_KEY_WALK;
        return;
    }
    character->m_flags |= CHAR_FLAG_KEY_WALK;
    if (!AvIsCinematic())
        ScheduleWalk(character);
}

void CharCliStop () {
    if (CharCliCharacter * character = Actor(true))
        Stop(character);
}

void CharCliWorldAction (uint32_t action, uint32_t target, uint32_t value) {
    ASSERT(action < CHAR_WORLD_ACTIONS);
    // Action 4 stays with the interface.
    if (action == 4)
        return;
    // Action 0 is the one open to a dead character.
    CharCliCharacter * character = Actor(action == 0);
    if (!character)
        return;
    // The walk ends before the request goes out, and for action 0 it ends even on a map where
    // nothing is sent.
    Stop(character);
    switch (action) {
        case 0:
            if (MissionCliGetMap() == MISSION_CLI_MAP_GAME)
                CCharMsgWriter(44).Word(target).Word(value).Send();
            break;
        case 1:
            CCharMsgWriter(57).Word(target).Send();
            break;
        case 2:
            CCharMsgWriter(63).Word(target).Word(value).Send();
            break;
        case 3:
            CCharMsgWriter(69).Word(target).Word(value).Send();
            break;
        case 5:
            CCharMsgWriter(87).Word(target).Word(value).Send();
            break;
        default:
            // Reached if CHAR_WORLD_ACTIONS grows without a case being added here.
            ErrAssert("No valid case for switch variable 'action'", __FILE__, __LINE__);
    }
}

void CharCliWorldActionAgent (uint32_t target, uint32_t value) {
    if (CharCliCharacter * character = Actor(false)) {
        Stop(character);
        CCharMsgWriter(88).Word(target).Word(value).Send();
    }
}

void CharCliWorldActionItem (uint32_t item) {
    if (CharCliCharacter * character = Actor(false)) {
        Stop(character);
        CCharMsgWriter(79).Word(item).Send();
    }
}

//============================================================================
// Names
//============================================================================
const wchar_t * CharCliAgentGetName (uint32_t agent) {
    // Looks from the most specific name to the most general: override, agent row, active hero,
    // then class. The result may be null, and a name from an agent row is freed when that row is
    // released, so callers should not hold on to the pointer.
    CharCliContext * context = CharCliGetContext();
    const CharCliCharacter * controlled = context->playerControlledChar;
    if (controlled && controlled->m_agent == agent && context->displayNameOverride)
        return context->displayNameOverride;
    // An empty name counts as none and the search goes on.
    if (agent < context->agents.Count() && context->agents[agent].name && context->agents[agent].name[0])
        return context->agents[agent].name;
    if (const CharCliActiveHero * hero = FindActiveHero(context, agent, nullptr)) {
        // Id 0 or one past the table is logged, and the name is then sought through the class.
        if (hero->hero && hero->hero < CONST_HEROES)
            return TextFromId(ConstHeroGetClientData(hero->hero).nameText);
        LogMsg(2, "Active hero of agent %u has no hero id", agent);
    }
    const CharCliCharacter * character = CharCliCharacterFind(agent);
    if (!character)
        return TextFromId(TEXT_ID_NOT_CHARACTER);
    const uint32_t index2 = character->m_class & ~CHAR_CLASS_BASE_MASK;
    switch (character->m_class & CHAR_CLASS_BASE_MASK) {
        case CHAR_CLASS_MONSTER_BASE:
            return index2 < context->monsterClasses.Count() ? context->monsterClasses[index2].name : nullptr;
        case CHAR_CLASS_PLAYER_BASE:
            return index2 < context->players.Count() ? context->players[index2].charNameCoded : nullptr;
        default:
            return nullptr;
    }
    return nullptr;
}

//============================================================================
// Server messages
//============================================================================
void CharCliAgentSetEquipment2 (const CCharMsg & msg) {
    if (CharCliCharacter * character = EquipTarget(109, msg.U(1))) {
        // Word 1 is the agent and the items follow from word 2, so slot 0 is word 2 and slot 1 is
        // word 3.
        for (unsigned slot = 0; slot < 2; ++slot)
            SetSlot(character, slot, msg.U(2 + slot));
    }
}

void CharCliAgentSetEquipment9 (const CCharMsg & msg) {
    if (CharCliCharacter * character = EquipTarget(110, msg.U(1))) {
        for (unsigned slot = 0; slot < CHAR_EQUIP_SLOTS; ++slot)
            SetSlot(character, slot, msg.U(2 + slot));
    }
}

void CharCliAgentSetEquipmentSlot (const CCharMsg & msg) {
    const uint32_t prop = msg.U(2);
    // Checked here because SetSlot uses the number as an index without testing it.
    if (prop >= CHAR_EQUIP_SLOTS) {
        LogMsg(2, "Equipment message 111 dropped: slot %u of agent %u", prop, msg.U(1));
        return;
    }
    if (CharCliCharacter * character = EquipTarget(111, msg.U(1)))
        SetSlot(character, prop, msg.U(3));
}

void CharCliAgentSetStatus (const CCharMsg & msg) {
    const uint32_t agent = msg.U(1);
    const uint32_t bits = msg.U(2);
    uint32_t def = 0;
    // Stays null while the agent does not exist. The status is then stored and shown to the view,
    // but the object part below is skipped.
    void * object = nullptr;
    const bool exists = IsAgentId(agent) && AgentGetDefObject(agent, &def, &object);
    // Status may come before its agent; an agent of another kind has none.
    if (!IsAgentId(agent) || (exists && def != VD_AGENTDEF_CHAR)) {
        LogMsg(2, "Status message %u dropped: agent %u is no character", msg.Id(), agent);
        return;
    }
    if (!CharCliAgentValuesSetStatus(agent, bits))
        return;
    // Message 241 uses the regular status call of the view, and other ids that arrive here use the
    // silent one.
    if (msg.Id() == 241)
        AvCharSetStatus(agent, bits);
    else
        AvCharSetStatusSilent(agent, bits);
    CharCliCharacter * character = (CharCliCharacter *)object;
    if (!character)
        return;
    const uint32_t old = character->m_status;
    // Must run while m_status still holds the old value: KeyTurn returns early for a dead
    // character and would not stop the rotation or report its end.
    if ((bits & CHAR_STATUS_DEAD) && !(old & CHAR_STATUS_DEAD)) {
        AgentStop(agent, 0);
        KeyTurn(character, 0);
    }
    // Acts only on the change to set, so repeated status messages do not stop the agent again.
    if ((bits & CHAR_STATUS_NO_MOVE) && !(old & CHAR_STATUS_NO_MOVE))
        AgentStop(agent, 0);
    character->m_status = bits;
    // Comes after the new status is stored, since ScheduleWalk refuses while the character still
    // counts as dead.
    if (!(bits & CHAR_STATUS_DEAD) && (old & CHAR_STATUS_DEAD))
        ScheduleWalk(character);
}

// Drops the records kept by agent number in the context. It does not touch the character object,
// which lives until the engine's own destroyed notification.
void CharCliAgentRemove (uint32_t agent) {
    CharCliContext * context = CharCliGetContext();
    RemoveByAgent(&context->attribStates, agent);
    RemoveByAgent(&context->buffStates, agent);
    CharCliHeroOnAgentRemove(agent);
    RemoveByAgent(&context->professions, agent);
    RemoveByAgent(&context->hotKeyStates, agent);
    TArray<CharCliAgentWord> & words = context->agentWords;
    for (unsigned i = 0; i < words.Count(); ++i) {
        if (words[i].key == agent) {
            // The last entry fills the gap, so the order of this list is not kept. The search ends
            // at the first match.
            words[i] = words.Last();
            words.Pop();
            break;
        }
    }
}

void CharCliOnAgentRemove (const CCharMsg & msg) {
    CharCliAgentRemove(msg.U(1));
}
