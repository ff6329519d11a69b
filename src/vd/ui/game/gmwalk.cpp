// Walking (see gmwalk.h).
#include "vd/ui/game/gmwalk.h"
#include <cmath>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmwalklocal.h"
#include "vd/ui/uitrace.h"

namespace {

const float    ORDER_DISTANCE     = 768;           // a direction order targets this far ahead
const float    RENEW_DISTANCE_SQ  = 256 * 256;     // renew within 256 of the target
const float    TURN_RATE          = 2.0943952f;    // rad/s: 120 degrees a second
const float    DOUBLE_TAP_SECONDS = 0.2f;
const float    ABOUT_FACE_STEP    = 2;
// Both limits are squared distances between two unit vectors, 2 - 2 * cos(angle): 0.268 is about
// 30 degrees and 0.0003 about 1 degree.
const float    TURNED_MUCH_SQ     = 0.268f;        // the wanted direction left the order's
const float    TURNED_LITTLE_SQ   = 0.0003f;
const uint32_t RENEW_SOON_MS      = 250;
const uint32_t RENEW_LATE_MS      = 500;
const uint32_t LOCAL_ORDER_MS     = 50;
const uint32_t STICK_ORDER_MS     = 16;
const uint32_t ABOUT_FACE_CAMERA_MS = 500;
const uint32_t MOUSE_WALK_MS      = 750;           // held this long, the button walks
const uint32_t MOUSE_STEER_MS     = 100;           // and renews this often while it steers
const float    MOUSE_MOVED_SQ     = 0.001f;
const uint32_t WALKER_DOUBLE_TAP  = 0x1;
const uint32_t WALKER_POINT_MOVE  = 0x2;           // keys and stick do not steer
const uint32_t BUTTON_ARMED       = 0x1;           // primary-button walking
const uint32_t BUTTON_1           = 0x2;
const uint32_t BUTTON_2           = 0x4;           // steering: with the primary it walks forward
const uint32_t BUTTONS            = 0x7;
const unsigned TAP_FORWARD        = 1;
const unsigned TAP_BACKWARD       = 2;
const uint32_t DIRECTION_PLANE    = 0xFFFFFFFF;    // the last target was a direction order
const float    PI                 = 3.14159265f;
// The turn ramp while moving: the share of the turn rate below each time.
const struct { float below, share; } s_turnRamp[] = { { 0.5f, 0.425f }, { 0.75f, 0.565f }, { 1.0f, 0.752f } };

// The last ordered destination, kept to drop repeated orders and to judge when a walk needs
// renewing. Infinite coordinates mean there is none, since no finite point compares equal to them.
struct Target {
    float    x, y;
    uint32_t plane;
    uint32_t reserved;
};

struct Walker {
    // 0 while walking is disabled; GmWalkUpdate then does nothing.
    uint32_t player;
    uint32_t flags;
    MathVec2 analog;
    Target   lastTarget;
    MathVec2 mousePoint;
    // A pending request, consumed by GmWalkUpdate when it reaches that branch. The time beside it
    // outlives the request and holds the walking camera; 0 means no hold.
    bool     aboutFace;
    uint32_t aboutFaceTime;
    // What the keys ask for now. Key handlers only set these; KeyWalk turns them into orders on
    // the next update.
    bool     autoRun, forward, backward, strafeMinus, strafePlus, turnPlus, turnMinus;
    // True while a first tap waits for its second, indexed by TAP_FORWARD and TAP_BACKWARD.
    bool     taps[GM_WALK_TAP_SLOTS];
    // Seconds spent turning while moving, or infinity after turning in place.
    float    turnRamp;
    bool     walkingCamera;
    bool     stickActive;
    // 0 lets the next stick movement order at once.
    uint32_t lastStickSend;
    float    lastTurnRate;
    uint32_t lastSendTime;
    // BUTTON_ARMED is kept by the walker's own click handlers; the other two bits are copied from
    // the mask given to GmWalkOnButtons.
    uint32_t buttons;
    bool     steering;
    // When the current hold, or the last steering renewal, began; 0 keeps the mouse branch of
    // GmWalkUpdate off.
    uint32_t mouseWalkTime;
    // The result of the last KeyWalk, compared with the present one to notice changes, including
    // the release of the last key.
    int32_t  lastForward, lastStrafe;
    float    lastTurn;
};

Walker s_walk = { 0, 0, {}, { INFINITY, INFINITY, 0, 0 }, {}, false, 0, false, false, false, false, false, false, false,
                  {}, 0, false, false, 0, 0, 0, 0, false, 0, 0, 0, 0 };

//===========================================================================
// The real services
//===========================================================================
void TapTimerHandler (const EventHandlerHdr &, const void * data) {
    // The timer's key is the tap slot that was passed when it was set.
    GmWalkOnTapTimer(((const EventTimerData *)data)->key);
}

// Unprojects the screen point at depths 0 and 1 to get a ray, then intersects it with the map. On
// false, with no map or no hit, the output is left untouched.
bool CastRay (const MathVec2 & screenPoint, MapPoint * hit) {
    MathVec3 nearPoint, farPoint;
    GrTransformUnproject(&nearPoint, screenPoint.x, screenPoint.y, 0);
    GrTransformUnproject(&farPoint, screenPoint.x, screenPoint.y, 1);
    MathVec3 dir = { farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z };
    MathVec3Normalize(&dir);
    MathVec3 point;
    unsigned plane = 0;
    if (!MapIsCreated() || !MapQueryIntersect(nearPoint, dir, &point, &plane))
        return false;
    *hit = { point.x, point.y, plane, 0 };
    return true;
}

// A command can have several keys bound, so one of them being down is enough.
bool IsCommandHeld (uint32_t keyCommand) {
    unsigned index = 0;
    uint32_t osKey;
    while (FrameKeyEnumOsKeys(keyCommand, &index, &osKey))
        if (FrameIsKeyDown(osKey))
            return true;
    return false;
}

// The entries are positional and must keep the order of the members of GmWalkServices; swapping
// two of the same signature would still compile.
const GmWalkServices s_real = {
    [] () -> uint32_t { return TimeGetMs(); },
    CharCliPlayerGetAgent,
    AvValidate,
    AvGetPosition,
    AvGetVelocity,
    CharCliControlledGetMoveDir,
    CharCliControlledIsMoveLocked,
    CharCliWalkDirection,
    CharCliWalkToPoint,
    CharCliTurn,
    CharCliFaceDirection,
    CharCliReportPosition,
    CastRay,
    AvShowTargetCursor,
    [] (MathVec3 * out) { GmCamGetLookVector(out, false); },
    GmCamIsFreeLook,
    GmCamSetMode,
    GmCamNoteWalkKeys,
    IsCommandHeld,
    [] (unsigned slot, float seconds) { EventTimerSet(seconds, TapTimerHandler, slot); },
    [] (unsigned slot) { EventTimerKill(TapTimerHandler, slot); },
};
const GmWalkServices * s_services = &s_real;

//===========================================================================
// Helpers
//===========================================================================
uint32_t Now () {
    // A clock reading of 0 is turned into 1, because the stored times use 0 for "not running".
    const uint32_t now = s_services->now();
    return now ? now : 1;       // 0 means "none"
}

bool IsZero (const MathVec2 & v) {
    return v.x == 0 && v.y == 0;
}

// A zero vector stays zero instead of dividing by zero, so callers may pass a direction without
// length.
MathVec2 Normalized (const MathVec2 & v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0 ? MathVec2 { v.x / length, v.y / length } : MathVec2 { 0, 0 };
}

// The camera's horizontal look direction, normalised.
MathVec2 LookDirection () {
    // The height is dropped before normalising, so looking up or down does not shorten the
    // direction.
    MathVec3 look;
    s_services->lookVector(&look);
    return Normalized({ look.x, look.y });
}

float LookAngle () {
    const MathVec2 look = LookDirection();
    return std::atan2(look.y, look.x);
}

// Passes on changes only: the mode is set when the held flag flips, and repeating the same state
// each frame costs no call.
void SetCamera (uint32_t mode, bool * held, bool on) {
    if (*held == on)
        return;
    *held = on;
    s_services->setCameraMode(mode, on);
}

void ReleaseCamera (uint32_t mode, bool * held) {
    SetCamera(mode, held, false);
}

void StopTapTimer (unsigned slot) {
    s_services->killTapTimer(slot);
}

void StartTapTimer (unsigned slot) {
    s_services->setTapTimer(slot, DOUBLE_TAP_SECONDS);
}

// False without a player, without an agent or with an invalid one. The output may have been
// written even then, so use it only on true.
bool PlayerAgent (uint32_t * agent) {
    if (!s_walk.player)
        return false;
    *agent = s_services->playerAgent(s_walk.player);
    return *agent && s_services->isValid(*agent);
}

//===========================================================================
// Orders
//===========================================================================
void PointMove (const MapPoint & point) {
    // Repeated clicks on the same spot order nothing. The target is remembered before the order is
    // given, and stays remembered whether or not the order is accepted.
    const Target & last = s_walk.lastTarget;
    if (point.x == last.x && point.y == last.y && point.plane == last.plane) {
#if defined(VD_TEST_BUILD)
        UiTraceEvent("walk-same-target");
#endif
        return;
    }
    s_walk.lastTarget = { point.x, point.y, point.plane, point.reserved };
    const bool walked = s_services->walkToPoint(point);
#if defined(VD_TEST_BUILD)
    UiTraceEvent(walked ? "walk-ordered" : "walk-refused");
#else
    (void)walked;
#endif
}

// Aims at a point ahead of the character: from (100, 0) towards (0, 5) at distance 768 the target
// is (100, 768). With send false the last target is kept, so KeyWalk goes on measuring its drift
// against the last order that was sent.
void DirectionOrder (const MathVec3 & position, const MathVec2 & direction, float distance, int forward, int strafe,
    bool send) {
    const MathVec2 unit = Normalized(direction);
    const Target target = { position.x + unit.x * distance, position.y + unit.y * distance, DIRECTION_PLANE, 0 };
    const Target & last = s_walk.lastTarget;
    // A character that has not moved and still heads the same way would get the same target again,
    // so that order is dropped.
    if (target.x == last.x && target.y == last.y && last.plane == DIRECTION_PLANE)
        return;
    if (send)
        s_walk.lastTarget = target;
    s_services->walkDirection(unit, distance, forward, strafe, send);
}

void Stop () {
    // Forgetting the target lets the same point or direction be ordered again after a stop.
    s_walk.lastTarget = { INFINITY, INFINITY, 0, 0 };
    s_services->reportPosition();
}

void TurnRate (float rate) {
    // The rate is sent only when it changes; KeyWalk relies on the remembered value to detect a
    // step of the ramp.
    if (rate == s_walk.lastTurnRate)
        return;
    s_walk.lastTurnRate = rate;
    s_services->turn(rate);
}

// Steering ends: the character faces where the camera looks and stops.
void EndSteering () {
    s_walk.steering = false;
    s_services->faceDirection(LookDirection());
    s_services->setCameraMode(GM_CAM_MODE_STEER, false);
    Stop();
}

// Reached by its own key or by a double tap backward, whose pending tap is used up first. With a
// walking or steering button held the request is dropped; otherwise GmWalkUpdate carries it out.
void AboutFace () {
    if (s_walk.taps[TAP_BACKWARD]) {
        s_walk.taps[TAP_BACKWARD] = false;
        StopTapTimer(TAP_BACKWARD);
    }
    if (!(s_walk.buttons & BUTTONS)) {
        s_walk.aboutFace = true;
        s_walk.aboutFaceTime = Now();
    }
}

//===========================================================================
// The tick's branches
//===========================================================================
void MouseWalk (const MathVec3 & position, uint32_t now) {
    if (!(s_walk.flags & WALKER_POINT_MOVE)) {
        MapPoint hit;
        // Where the ray meets no ground the previous order simply stands, and the steering state
        // below still advances.
        if (s_services->castRay(s_walk.mousePoint, &hit))
            DirectionOrder(position, { hit.x - position.x, hit.y - position.y }, ORDER_DISTANCE, 1, 0, true);
    }
    // The camera mode is set only on entry, so this test must come before the flag is raised.
    if (!s_walk.steering)
        s_services->setCameraMode(GM_CAM_MODE_STEER, true);
    s_walk.steering = true;
    // Restarts the hold: once steering, the next order follows after 100 ms instead of the first
    // 750.
    s_walk.mouseWalkTime = now;
}

void StickWalk (const MathVec3 & position, uint32_t now) {
    const bool moved = !IsZero(s_walk.analog);
    if (!(s_walk.flags & WALKER_POINT_MOVE) && moved
        && (!s_walk.lastStickSend || now - s_walk.lastStickSend >= STICK_ORDER_MS)) {
        // The stick's angle is taken relative to the camera. Pushed to (0, 1) it adds 90 degrees,
        // which cancels the subtraction and walks along the look; pushed to (1, 0) it walks 90
        // degrees clockwise from it.
        const float angle = LookAngle() - PI / 2 + std::atan2(s_walk.analog.y, s_walk.analog.x);
        DirectionOrder(position, { std::cos(angle), std::sin(angle) }, ORDER_DISTANCE, 1, 0, true);
        s_walk.lastStickSend = now;
    }
    if (!s_walk.stickActive) {
        s_services->setCameraMode(GM_CAM_MODE_STICK, true);
        s_walk.stickActive = true;
    }
    // stickActive keeps GmWalkUpdate coming here for one more update after the stick is centred,
    // so that this stop is carried out once.
    if (!moved) {
        s_services->faceDirection(LookDirection());
        s_services->setCameraMode(GM_CAM_MODE_STICK, false);
        Stop();
        s_walk.stickActive = false;
        s_walk.lastStickSend = 0;
    }
}

// The keys' walk; false when nothing moves now or moved on the last tick.
bool KeyWalk (uint32_t agent, const MathVec3 & position, MathVec2 facing, float seconds, uint32_t now, bool * follow) {
    const bool pointMove = (s_walk.flags & WALKER_POINT_MOVE) != 0;
    // While the second button steers with the camera, the turn keys become strafe keys.
    const bool steer = (s_walk.buttons & BUTTON_2) && !s_services->isFreeLook();
    int forward = (s_walk.autoRun || s_walk.forward || (s_walk.buttons & (BUTTON_ARMED | BUTTON_2)) == (BUTTON_ARMED | BUTTON_2))
        ? 1 : 0;
    // Backward overrides the other sources, auto-run and the two-button walk included.
    if (s_walk.backward)
        forward = -1;
    int strafe = (int)s_walk.strafePlus - (int)s_walk.strafeMinus;
    float turn = 0;
    if (steer)
        strafe += (int)s_walk.turnMinus - (int)s_walk.turnPlus;
    else {
        MathVec3 velocity;
        s_services->getVelocity(&velocity, agent);
        // Turning without walking is allowed only when the character stands still and is not
        // locked; a turn key alone does nothing while it is still being carried along.
        if (forward || strafe || (velocity.x == 0 && velocity.y == 0 && !s_services->isMoveLocked()))
            turn = (float)((int)s_walk.turnPlus - (int)s_walk.turnMinus);
    }
    // A strafe key and a turn key acting as strafe can add up to 2 or -2.
    strafe = strafe > 1 ? 1 : strafe < -1 ? -1 : strafe;
    // The last values keep this going for one update after the last release. That update finds the
    // change, sends the stop and clears them, and the next one returns here.
    if (!forward && !strafe && turn == 0 && !s_walk.lastForward && !s_walk.lastStrafe && s_walk.lastTurn == 0)
        return false;
    // Reported only when a turn starts, not while it lasts.
    if (turn != 0 && s_walk.lastTurn == 0)
        s_services->noteWalkKeys();
    const bool moving = forward || strafe || turn != 0;

    // Walking turns the character to where the camera looks, unless the camera follows it.
    if (!pointMove && (forward || strafe) && !s_walk.walkingCamera && !s_services->isFreeLook()) {
        facing = LookDirection();
        s_services->faceDirection(facing);
    }
    // Turning in place turns at once at the full rate; while moving the rate ramps up.
    if (turn == 0)
        s_walk.turnRamp = 0;
    else if (!forward && !strafe)
        s_walk.turnRamp = INFINITY;
    else {
        // The first row whose time is not yet passed applies: the rate is 51 degrees a second
        // below 0.5 s, about 68 below 0.75 s, about 90 below 1 s, and then the full 120.
        for (const auto & row : s_turnRamp)
            if (s_walk.turnRamp < row.below) {
                turn *= row.share;
                break;
            }
        s_walk.turnRamp += seconds;
    }
    if (!pointMove && turn != 0) {
        // Turns the facing locally by this update's share: a full turn over 0.05 s adds 6 degrees,
        // and one in the first ramp row 2.55.
        const float angle = std::atan2(facing.y, facing.x) + turn * seconds * TURN_RATE;
        facing = { std::cos(angle), std::sin(angle) };
        s_services->faceDirection(facing);
    }

    // Forward weighs twice the strafe; backward both alike.
    const MathVec2 f = { facing.x * (float)forward, facing.y * (float)forward };
    // The facing turned 90 degrees clockwise: facing (0, 1) with strafe 1 moves along (1, 0).
    const MathVec2 s = { facing.y * (float)strafe, -facing.x * (float)strafe };
    // Forward with strafe ends up about 27 degrees off the facing, backward with strafe 45 degrees
    // off the reverse.
    MathVec2 move = f;
    if (!forward)
        move = s;
    else if (strafe)
        move = forward < 0 ? Normalized({ f.x + s.x, f.y + s.y }) : Normalized({ 2 * f.x + s.x, 2 * f.y + s.y });

    const bool turnChange = !pointMove && turn != s_walk.lastTurnRate;
    const MathVec2 toTarget = Normalized({ s_walk.lastTarget.x - position.x, s_walk.lastTarget.y - position.y });
    // Compares the wanted direction with the one from here to the last target, as a squared
    // distance between unit vectors.
    const float driftSq = (move.x - toTarget.x) * (move.x - toTarget.x) + (move.y - toTarget.y) * (move.y - toTarget.y);
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const uint32_t sinceSend = now - s_walk.lastSendTime;
    bool renew = false, turnSent = false;
    if (!pointMove) {
        // The same keys as on the last update. A turn that has just ended is excluded so that it
        // falls to the renewal below, which sends the rate 0.
        if (forward == s_walk.lastForward && strafe == s_walk.lastStrafe && (s_walk.lastTurn == 0 || turn != 0)) {
            // Turning in place needs the new rate alone; a renewal here would call Stop as well.
            if (!forward && !strafe) {
                if (turnChange) {
                    TurnRate(turn);
                    turnSent = true;
                }
            }
            else {
                const float dx = s_walk.lastTarget.x - position.x, dy = s_walk.lastTarget.y - position.y;
                // The target lies 768 ahead, so a straight walk is renewed after about 512. Before
                // that, a change of turn rate renews at once, a drift over 30 degrees after 250
                // ms, and one over 1 degree after 500 ms.
                if (turnChange || dx * dx + dy * dy < RENEW_DISTANCE_SQ)
                    renew = true;
                else if (sinceSend >= RENEW_LATE_MS)
                    renew = driftSq > TURNED_LITTLE_SQ;
                else if (sinceSend >= RENEW_SOON_MS)
                    renew = driftSq > TURNED_MUCH_SQ;
            }
        }
        else
            renew = true;
    }
    if (renew) {
        // The rate goes out before the order or the stop, so a turn that ended is switched off
        // first.
        if (turnChange)
            TurnRate(turn);
        // Renewing with nothing to walk means the keys were released or a turn in place ended.
        if (!forward && !strafe)
            Stop();
        else
            DirectionOrder(position, move, ORDER_DISTANCE, forward, strafe, true);
    }
    else if (!pointMove && (forward || strafe) && sinceSend >= LOCAL_ORDER_MS && driftSq >= TURNED_LITTLE_SQ)
        DirectionOrder(position, move, ORDER_DISTANCE, forward, strafe, false);
    // Orders made with send false do not count, so they neither delay the next renewal nor reset
    // the 50 ms wait.
    if (turnChange || turnSent || renew)
        s_walk.lastSendTime = now;
    // Recorded under WALKER_POINT_MOVE too, although nothing was ordered.
    s_walk.lastForward = forward;
    s_walk.lastStrafe = strafe;
    s_walk.lastTurn = turn;
    *follow = moving;
    return true;
}

} // namespace

//===========================================================================
// Services
//===========================================================================
void GmWalkSetServices (const GmWalkServices * services) {
    // Null restores the real services. The pointer is kept, not the table, so the caller's table
    // must outlive its use here.
    s_services = services ? services : &s_real;
}

void GmWalkOnTapTimer (unsigned slot) {
    ASSERT(slot < GM_WALK_TAP_SLOTS && "evt.code < KEYSTATES");
    // The window for a second tap has closed. With double taps off the slots are already clear and
    // a late timer changes nothing.
    if (s_walk.flags & WALKER_DOUBLE_TAP)
        s_walk.taps[slot] = false;
}

//===========================================================================
// State
//===========================================================================
void GmWalkReset () {
    // Drops what keys, stick and mouse ask for, but not the player, the flags or the last walk.
    // Because lastForward and its companions survive, the next update can notice that a key walk
    // ended and stop it.
    s_walk.analog = {};
    s_walk.aboutFace = false;
    s_walk.aboutFaceTime = 0;
    s_walk.mousePoint = {};
    s_walk.buttons = 0;
    s_walk.mouseWalkTime = 0;
    s_walk.autoRun = s_walk.forward = s_walk.backward = false;
    s_walk.strafeMinus = s_walk.strafePlus = s_walk.turnPlus = s_walk.turnMinus = false;
    s_walk.lastStickSend = 0;
    // The camera modes are released only if this walker holds them.
    ReleaseCamera(GM_CAM_MODE_WALK, &s_walk.walkingCamera);
    ReleaseCamera(GM_CAM_MODE_STEER, &s_walk.steering);
    ReleaseCamera(GM_CAM_MODE_STICK, &s_walk.stickActive);
}

void GmWalkEnable (uint32_t playerId) {
    // Reset comes first so that no input from before carries over to the new player.
    GmWalkReset();
    s_walk.player = playerId;
}

void GmWalkDisable () {
    GmWalkReset();
    // This clears the double-tap setting as well, so it has to be set again after the walker is
    // enabled.
    s_walk.flags = 0;
    s_walk.player = 0;
    // The next view's walker starts from rest.
    s_walk.lastTarget = { INFINITY, INFINITY, 0, 0 };
    s_walk.lastForward = s_walk.lastStrafe = 0;
    s_walk.lastTurn = s_walk.lastTurnRate = s_walk.turnRamp = 0;
    s_walk.lastSendTime = 0;
}

void GmWalkSetDoubleTap (bool on) {
    if (on) {
        s_walk.flags |= WALKER_DOUBLE_TAP;
        return;
    }
    // Pending taps are cleared with the setting, so that a stale one cannot count as the first tap
    // when it is turned on again. Timers still running are ignored by GmWalkOnTapTimer.
    s_walk.flags &= ~WALKER_DOUBLE_TAP;
    for (bool & tap : s_walk.taps)
        tap = false;
}

void GmWalkRegisterKeys (FrameId view) {
    const uint32_t ANY_MODIFIERS = FRAME_KEY_ANY_MODIFIERS;
    // Registered for any modifiers, so that holding one does not keep a walking key from arriving.
    for (uint32_t key : { GM_WALK_KEY_STRAFE_MINUS, GM_WALK_KEY_STRAFE_PLUS, GM_WALK_KEY_TURN_PLUS,
                          GM_WALK_KEY_TURN_MINUS, GM_WALK_KEY_BACKWARD, GM_WALK_KEY_ABOUT_FACE, GM_WALK_KEY_FORWARD,
                          GM_WALK_KEY_AUTO_RUN })
        FrameRegisterKey(view, key, ANY_MODIFIERS);
}

//===========================================================================
// Keys
//===========================================================================
void GmWalkOnKeyDown (uint32_t keyCommand, bool * handled) {
    *handled = true;
    const bool doubleTap = (s_walk.flags & WALKER_DOUBLE_TAP) != 0;
    switch (keyCommand) {
        case GM_WALK_KEY_STRAFE_MINUS:
            // The later of two opposite keys wins. GmWalkOnKeyUp gives the direction back to the
            // other if it is still held.
            s_walk.strafeMinus = true;
            s_walk.strafePlus = false;
            break;
        case GM_WALK_KEY_STRAFE_PLUS:
            s_walk.strafePlus = true;
            s_walk.strafeMinus = false;
            break;
        case GM_WALK_KEY_TURN_PLUS:
            s_walk.turnPlus = true;
            s_walk.turnMinus = false;
            break;
        case GM_WALK_KEY_TURN_MINUS:
            s_walk.turnMinus = true;
            s_walk.turnPlus = false;
            break;
        case GM_WALK_KEY_BACKWARD:
            // The second press within the window turns about instead of walking back; backward is
            // not raised for it.
            if (doubleTap && s_walk.taps[TAP_BACKWARD]) {
                AboutFace();
                break;
            }
            if (doubleTap) {
                s_walk.taps[TAP_BACKWARD] = true;
                StartTapTimer(TAP_BACKWARD);
            }
            s_walk.backward = true;
            s_walk.autoRun = s_walk.forward = false;
            break;
        case GM_WALK_KEY_FORWARD:
            // With double taps on, the first press walks and opens a window of 0.2 s, and a second
            // press inside it switches to auto-run.
            if (!doubleTap) {
                s_walk.forward = true;
                s_walk.autoRun = false;
            }
            else if (s_walk.taps[TAP_FORWARD]) {
                StopTapTimer(TAP_FORWARD);
                s_walk.forward = false;
                s_walk.autoRun = true;
            }
            else {
                StartTapTimer(TAP_FORWARD);
                s_walk.forward = true;
                s_walk.autoRun = false;
            }
            s_walk.backward = false;
            // Flips the slot after both cases: the first press leaves it waiting, the second
            // clears it for a fresh pair.
            if (doubleTap)
                s_walk.taps[TAP_FORWARD] = !s_walk.taps[TAP_FORWARD];
            break;
        case GM_WALK_KEY_ABOUT_FACE:
            AboutFace();
            break;
        case GM_WALK_KEY_AUTO_RUN:
            // The directions are cleared even when the key switches auto-run off, so the character
            // then stops instead of resuming an earlier walk.
            s_walk.forward = s_walk.backward = false;
            s_walk.autoRun = !s_walk.autoRun;
            break;
        default:
            *handled = false;
            return;
    }
    // A walking key takes control back from a point move. Keys not handled here return before this
    // and leave the point move going.
    s_walk.flags &= ~WALKER_POINT_MOVE;
}

void GmWalkOnKeyUp (uint32_t keyCommand, bool * handled) {
    *handled = true;
    switch (keyCommand) {
        case GM_WALK_KEY_STRAFE_MINUS:
            s_walk.strafeMinus = false;
            // Asks the keyboard, because the press of the opposite key had cleared this flag
            // although the key may still be down.
            s_walk.strafePlus = s_services->isCommandHeld(GM_WALK_KEY_STRAFE_PLUS);
            break;
        case GM_WALK_KEY_STRAFE_PLUS:
            s_walk.strafePlus = false;
            s_walk.strafeMinus = s_services->isCommandHeld(GM_WALK_KEY_STRAFE_MINUS);
            break;
        case GM_WALK_KEY_TURN_PLUS:
            s_walk.turnPlus = false;
            s_walk.turnMinus = s_services->isCommandHeld(GM_WALK_KEY_TURN_MINUS);
            break;
        case GM_WALK_KEY_TURN_MINUS:
            s_walk.turnMinus = false;
            s_walk.turnPlus = s_services->isCommandHeld(GM_WALK_KEY_TURN_PLUS);
            break;
        case GM_WALK_KEY_BACKWARD:
            s_walk.backward = false;
            s_walk.forward = s_services->isCommandHeld(GM_WALK_KEY_FORWARD);
            break;
        case GM_WALK_KEY_FORWARD:
            // Auto-run is not touched, so letting go of the key after a double tap keeps the
            // character running.
            s_walk.forward = false;
            s_walk.backward = s_services->isCommandHeld(GM_WALK_KEY_BACKWARD);
            break;
        default:
            *handled = false;
            break;
    }
}

//===========================================================================
// Stick and mouse
//===========================================================================
void GmWalkOnAnalog (const MathVec2 & vector) {
    // Done for a centred stick too, so a report of no movement also ends the point-move state.
    s_walk.flags &= ~WALKER_POINT_MOVE;
    s_walk.analog = vector;
}

void GmWalkOnMouseMove (const MathVec2 & point) {
    const float dx = point.x - s_walk.mousePoint.x, dy = point.y - s_walk.mousePoint.y;
    // The stored point changes only on an accepted move, so slow movements add up until they pass
    // the limit, a distance of about 0.03.
    if (dx * dx + dy * dy < MOUSE_MOVED_SQ)
        return;
    s_walk.mousePoint = point;
    if (!(s_walk.buttons & BUTTON_ARMED))
        return;
    // Starts the hold when none is running, as after GmWalkBothButtons; a hold begun by a click
    // keeps its own start.
    if (!s_walk.mouseWalkTime)
        s_walk.mouseWalkTime = Now();
    s_walk.flags &= ~WALKER_POINT_MOVE;
    s_walk.autoRun = false;
}

void GmWalkOnButtons (uint32_t heldMask, bool isDown) {
    // The mask never sets or clears BUTTON_ARMED, which belongs to the click handlers.
    s_walk.buttons = (s_walk.buttons & BUTTON_ARMED) | (heldMask & (BUTTON_1 | BUTTON_2));
    if (!isDown && (s_walk.flags & WALKER_POINT_MOVE))
        return;
    if (isDown)
        s_walk.flags &= ~WALKER_POINT_MOVE;
    // Mouse steering works with the armed button alone, so another button joining it ends the
    // steering.
    if ((s_walk.buttons & (BUTTON_1 | BUTTON_2)) && s_walk.steering)
        EndSteering();
}

void GmWalkOnPrimaryUp () {
    s_walk.buttons &= ~BUTTON_ARMED;
    // The point is cleared with the hold; the next accepted move sets it afresh.
    s_walk.mousePoint = {};
    s_walk.mouseWalkTime = 0;
    if (!(s_walk.flags & WALKER_POINT_MOVE) && s_walk.steering)
        EndSteering();
}

void GmWalkBothButtons () {
    if (!s_walk.player)
        return;
    s_walk.flags &= ~WALKER_POINT_MOVE;
    s_walk.buttons |= BUTTON_ARMED;
    s_walk.mousePoint = {};
    // With no hold time GmWalkUpdate skips the mouse branch, and KeyWalk reads the armed bit
    // together with BUTTON_2 as walking forward.
    s_walk.mouseWalkTime = 0;
    s_walk.aboutFace = false;
    s_walk.autoRun = false;
}

void GmWalkClickToMove (const MathVec2 & screenPoint) {
    if (!s_walk.player) {
#if defined(VD_TEST_BUILD)
        UiTraceEvent("click-no-player");
#endif
        return;
    }
    // A click ends any key movement first.
    s_walk.flags |= WALKER_POINT_MOVE;
    s_walk.autoRun = false;
    GmWalkUpdate(0);
    s_walk.flags &= ~WALKER_POINT_MOVE;
    s_walk.buttons |= BUTTON_ARMED;
    s_walk.mousePoint = screenPoint;
    // The same press may become a steered walk: if the button stays down alone for 750 ms,
    // GmWalkUpdate passes it to MouseWalk.
    s_walk.mouseWalkTime = Now();
    s_walk.aboutFace = false;
    MapPoint hit;
    // Without ground under the click there is no order, but the button stays armed and a longer
    // hold can still steer.
    if (!s_services->castRay(screenPoint, &hit)) {
#if defined(VD_TEST_BUILD)
        UiTraceEvent("click-no-ground");
#endif
        return;
    }
    s_services->showTargetCursor(hit);
    PointMove(hit);
}

void GmWalkStop () {
    // The flag stays set after this call, so keys and stick already held order no movement until
    // new input clears it.
    s_walk.flags |= WALKER_POINT_MOVE;
    s_walk.autoRun = false;
    GmWalkUpdate(0);
}

void GmWalkAutoRunOff () {
    // Held direction keys keep their effect; only auto-run ends.
    s_walk.autoRun = false;
}

void GmWalkToAgentPosition (const MapPoint & point) {
    // Unlike a click, this leaves WALKER_POINT_MOVE set, so a key that is already held does not
    // override the walk to the point.
    GmWalkStop();
    PointMove(point);
}

//===========================================================================
// The frame's step
//===========================================================================
void GmWalkUpdate (float seconds) {
    uint32_t agent;
    if (!PlayerAgent(&agent))
        return;
    const uint32_t now = Now();
    MathVec3 position;
    s_services->getPosition(&position, agent);
    MathVec2 facing;
    s_services->getFacing(&facing);
    bool follow = false;

    // One source acts per update, in this order: mouse, about-face, stick, keys. The mouse takes
    // the update even before its hold is long enough, so keys wait while the button is held alone.
    if ((s_walk.buttons & BUTTONS) == BUTTON_ARMED && s_walk.mouseWalkTime) {
        const uint32_t held = now - s_walk.mouseWalkTime;
        if (held >= MOUSE_WALK_MS || (s_walk.steering && held >= MOUSE_STEER_MS))
            MouseWalk(position, now);
    }
    else if (s_walk.aboutFace) {
        s_walk.aboutFace = false;
        const MathVec2 look = LookDirection();
        // Backward is measured from the camera's look, not from the character's facing.
        const MathVec2 back = { -look.x, -look.y };
        TurnRate(0);
        // Any running turn is switched off first; the target is only 2 away, so the order turns
        // the character with hardly a step.
        DirectionOrder(position, back, ABOUT_FACE_STEP, 1, 0, true);
        s_services->faceDirection(back);
    }
    else if (s_walk.stickActive || !IsZero(s_walk.analog))
        StickWalk(position, now);
    else if (!KeyWalk(agent, position, facing, seconds, now, &follow))
        return;

    // An about-face keeps the walking camera for a while.
    if (s_walk.aboutFaceTime) {
        if (now - s_walk.aboutFaceTime < ABOUT_FACE_CAMERA_MS)
            follow = true;
        else
            s_walk.aboutFaceTime = 0;
    }
    // follow comes from a moving KeyWalk or a recent about-face, so mouse and stick walking
    // otherwise release the walking camera here.
    SetCamera(GM_CAM_MODE_WALK, &s_walk.walkingCamera, follow);
}
