// The follow cameras: the default one, and those walking asks for while the stick, the
// primary button or an about-face moves the character (see gmcamlocal.h).
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/ui/game/gmcamlocal.h"

namespace {

// Fraction of the agent's height at which the camera aims, measured up from its position.
const float    FOCUS_HEIGHT       = 0.92f;
const float    FOCUS_HEIGHT_LOW   = 0.33f;
const uint32_t CHAR_FLAG_LOW_IDLE = 0x2000;         // the character's idle posture is low
// Lifts are added to z, which grows downwards, so negative values raise the focus.
const float    HIGH_VIEW_LIFT     = -180;
const float    HIGH_VIEW_LEAD     = 150;
const float    LIFTED_VIEW_LIFT   = -80;
const float    HIGH_VIEW_MIN      = 400, HIGH_VIEW_MAX = 550;
const float    NORMAL_MIN         = 25, NORMAL_MAX = 900;
const float    FIRST_PERSON_MIN   = 1, FIRST_PERSON_MAX = 2;
// The count must go above 2, so two quick steps are not enough and three are. Two steps and a
// third one second later also leave: 2 - 0.5 + 1 = 2.5.
const float    FIRST_PERSON_EXIT  = 2;              // outward steps that must be exceeded
const float    FIRST_PERSON_DECAY = 0.5f;           // a second
const float    SETTLE_SECONDS     = 0.25f;
const float    IDLE_SECONDS       = 60;
const float    IDLE_DISTANCE      = 275;
const float    IDLE_SPEED         = 5;
// Radians per unit of mouse move at a rotation factor of 1: 100 units turn the view by about 0.14,
// or 8 degrees.
const float    DRAG_ANGLE         = 0.0013962634f;
const float    TENSION_LOOK_AT    = 3;
const float    TENSION_BEHIND     = 0.7f;
const float    TENSION_HOLD       = 8;
const float    TENSION_MOVE       = 8;
const float    TENSION_FACING     = 0.8f;

// Shared by all the follow controllers and not part of any of them, so the first-person view
// carries over when one replaces another.
CamFirstPerson s_firstPerson;

// The controlled character turns to where the camera looks.
void FaceCamera (const CCamState & state) {
    // Uses the yaw asked for, not the smoothed one, so the character does not wait for the camera
    // to catch up.
    CharCliFaceDirection({ std::cos(state.m_askedYaw), std::sin(state.m_askedYaw) });
}

bool Followable (AgentId agent) {
    return agent && AvValidate(agent);
}

MathVec2 ClientFacing () {
    MathVec2 facing;
    CharCliControlledGetMoveDir(&facing);
    return facing;
}

// Leaves the first-person view after enough outward steps; the count decays.
void TickExit (CCamController * controller, CCamState & state, float step) {
    if (!s_firstPerson.on)
        return;
    if (s_firstPerson.exitCount > FIRST_PERSON_EXIT) {
        // Cleared before OnWheel is called, because the controllers that use this only count steps
        // while it is set. The -1 then passes as an ordinary outward step.
        s_firstPerson.on = 0;
        s_firstPerson.exitCount = 0;
        controller->OnWheel(state, -1);
    }
    else if (s_firstPerson.exitCount > 0) {
        s_firstPerson.exitCount -= FIRST_PERSON_DECAY * step;
        if (s_firstPerson.exitCount < 0)
            s_firstPerson.exitCount = 0;
    }
}

// While in the first-person view, outward steps count toward leaving it.
void CountExit (int steps) {
    // Inward steps are ignored; they do not take anything off the count.
    if (steps < 0)
        s_firstPerson.exitCount += (float)-steps;
}

} // namespace

CamFirstPerson & CamGetFirstPerson () {
    return s_firstPerson;
}

// On false the outputs must not be used: they are untouched for an invalid agent but already
// written when a value is not finite. The caller owns *logged, which limits the message to one per
// controller.
bool CamAgentPlace (AgentId agent, MathVec3 * p, MathVec2 * dir, float * height, bool * logged) {
    if (!Followable(agent))
        return false;
    AvGetPosition(p, agent);
    AvGetDirection(dir, agent);
    *height = AvGetHeight(agent);
    // A camera never solves on what is not a number.
    if (std::isfinite(p->x) && std::isfinite(p->y) && std::isfinite(p->z) && std::isfinite(dir->x)
        && std::isfinite(dir->y) && std::isfinite(*height))
        return true;
    if (!*logged)
        LogMsg(2, "Camera: agent %u has no finite position or facing; the view stays", agent);
    *logged = true;
    return false;
}

bool CamIsSettled (const CCamState & state) {
    // True once a quarter of a second has passed since both the last camera input and the last
    // reset; until then the follow cameras do not pull the yaw to the facing.
    return state.m_sinceCameraInput >= SETTLE_SECONDS && state.m_sinceReset >= SETTLE_SECONDS;
}

bool CamIsTurningByKeys (const CCamState & state) {
    // Keyboard turning must be strictly the latest of the three activities. Equal times, two
    // infinite ones included, give false.
    return state.m_sinceTurnKeys < state.m_sinceCameraInput && state.m_sinceTurnKeys < state.m_sinceMoveOrder;
}

// Each follow controller starts here, dropping the yaw and distance its predecessor asked for in
// favour of the persistent ones.
void CamBeginFollow (CCamState & state) {
    state.m_flags |= CAM_FLAG_PERSISTENT;
    state.m_askedYaw = state.m_persistentAngle;
    state.m_askedDistance = state.m_persistentDistance;
    state.WrapCurrentYaw();
}

// Points the view from the agent toward the other one. False leaves both the state and *tension
// alone, so callers set their own tension first and use the result to choose between this and
// their normal yaw rules.
bool CamLookAtAgent (CCamState & state, AgentId agent, AgentId lookAtAgent, float * tension) {
    ASSERT(tension && "tension != NULL");
    if (!agent || !lookAtAgent)
        return false;
    MathVec3 from, to;
    AvGetPosition(&from, agent);
    AvGetPosition(&to, lookAtAgent);
    state.m_askedYaw = std::atan2(to.y - from.y, to.x - from.x);
    // Without this the next CamBeginFollow would turn the view back to the angle held before the
    // target was looked at.
    if (state.m_flags & CAM_FLAG_PERSISTENT)
        state.m_persistentAngle = state.m_askedYaw;
    state.WrapCurrentYaw();
    *tension = TENSION_LOOK_AT;
    return true;
}

//===========================================================================
// What the four share
//===========================================================================
void CCamFollowBase::SetBuff (uint32_t skill, bool on) {
    // The two buffs are kept apart, so losing one uncovers the other; while both are on, Focus
    // lets the high view win.
    if (skill == CAM_SKILL_HIGH_VIEW)
        m_buffHighView = on;
    else if (skill == CAM_SKILL_LIFTED_VIEW)
        m_buffLiftedView = on;
}

bool CCamFollowBase::Focus (AgentId agent, float heightFactor, MathVec3 * focus, MathVec2 * dir) {
    MathVec3 p;
    float h;
    if (!CamAgentPlace(agent, &p, dir, &h, &m_badLogged))
        return false;
    // Both buffs replace the height factor with a fixed lift. An agent at the origin facing (1, 0)
    // gives (150, 0, -180) here, against (0, 0, -92) in the normal case for a height of 100 and a
    // factor of 0.92.
    if (m_buffHighView)
        *focus = { p.x + HIGH_VIEW_LEAD * dir->x, p.y + HIGH_VIEW_LEAD * dir->y, p.z + HIGH_VIEW_LIFT };
    else if (m_buffLiftedView)
        *focus = { p.x, p.y, p.z + LIFTED_VIEW_LIFT };
    else
        *focus = { p.x, p.y, p.z - heightFactor * h };
    return true;
}

void CCamFollowBase::LimitsNoFirstPerson (CCamState & state) const {
    state.m_maxDistance = m_buffHighView ? HIGH_VIEW_MAX : NORMAL_MAX;
    state.m_minDistance = m_buffHighView ? HIGH_VIEW_MIN : NORMAL_MIN;
}

// The first-person range takes precedence over the high view's. The updates call this just before
// Solve, so a change of buff or view takes effect in the same frame.
void CCamFollowBase::Limits (CCamState & state) const {
    if (!s_firstPerson.on) {
        LimitsNoFirstPerson(state);
        return;
    }
    state.m_maxDistance = FIRST_PERSON_MAX;
    state.m_minDistance = FIRST_PERSON_MIN;
}

void CCamFollowBase::OnDrag (CCamState & state, uint32_t dragFlags, const MathVec2 & delta) {
    // The base class handles the drag first, because FaceCamera reads the yaw asked for. In free
    // look the character keeps its own facing.
    CCamController::OnDrag(state, dragFlags, delta);
    if (!(state.m_flags & CAM_FLAG_FREE_LOOK))
        FaceCamera(state);
}

void CCamFollowBase::IdlePullIn (CCamState & state, float step) {
    // The pull-in needs a minute without interaction and without a move order, and an infinite
    // time since the last zoom: a finite one, however long ago, rules it out.
    if (state.m_sinceInteraction < IDLE_SECONDS || state.m_sinceMoveOrder < IDLE_SECONDS
        || !std::isinf(state.m_sinceZoom) || state.m_askedDistance <= IDLE_DISTANCE)
        return;
    const float toIdle = IDLE_DISTANCE - state.m_askedDistance;
    const float stepIn = -IDLE_SPEED * step;
    // Both values are negative, so the larger is the shorter move and the distance never passes
    // 275. At 275.05 with a step of 0.02 the choice is between -0.1 and -0.05, and -0.05 wins.
    state.AddDistance(stepIn > toIdle ? stepIn : toIdle, false);
}

//===========================================================================
// CCamFollow
//===========================================================================
CCamFollow::CCamFollow (CCamState & state, AgentId lookAtAgent) : m_lookAtAgent(lookAtAgent) {
    CamBeginFollow(state);
    // Must follow CamBeginFollow, which would overwrite this yaw with the persistent one.
    if (CamIsSettled(state))
        state.SetYawFromDirection(ClientFacing());
}

void CCamFollow::TickFirstPersonExit (CCamState & state, float step) {
    TickExit(this, state, step);
}

bool CCamFollow::Update (CCamState & state, float step, AgentId agent) {
    if (!Followable(agent))
        return false;
    // Runs before Limits, so the frame that leaves the first-person view already solves with the
    // normal range.
    TickFirstPersonExit(state, step);
    const float factor = (AvGetCharFlags(agent) & CHAR_FLAG_LOW_IDLE) ? FOCUS_HEIGHT_LOW : FOCUS_HEIGHT;
    MathVec3 focus;
    MathVec2 dir;
    if (!Focus(agent, factor, &focus, &dir))
        return false;
    float tension = CAM_TENSION_DEFAULT;
    // With an agent to look at, that agent alone sets the yaw, and the keyboard alignment below is
    // skipped.
    if (!CamLookAtAgent(state, agent, m_lookAtAgent, &tension)) {
        const bool turningByKeys = CamIsTurningByKeys(state);
        // While the keys turn the character, alignment latches: once true it stays true, even if
        // the facing then runs ahead of the view. Otherwise it is measured afresh each frame.
        if (turningByKeys)
            m_aligned = m_aligned ? 1 : state.IsAlignedWithFacing();
        else
            m_aligned = state.IsAlignedWithFacing();
        if (turningByKeys && m_aligned) {
            CharCliFaceDirection(dir);
            // The character is given its facing in either case, but the view turns along only if
            // the character was pushed recently.
            if (CharCliControlledWasPushedRecently())
                state.SetYawFromDirection(dir);
        }
    }
    Limits(state);
    state.Solve(step, tension, focus, dir, CamGetFov());
    return true;
}

void CCamFollow::OnWheel (CCamState & state, int steps) {
    // In the first-person view the wheel no longer zooms; it only feeds the count that TickExit
    // checks on the next update.
    if (s_firstPerson.on) {
        CountExit(steps);
        return;
    }
    CCamController::OnWheel(state, steps);
    FaceCamera(state);
    // Reaching exactly 25 enters the first-person view, and the next update narrows the range to
    // 1..2 through Limits.
    if (state.m_askedDistance == NORMAL_MIN)
        s_firstPerson.on = 1;
}

//===========================================================================
// CCamFollowFacing and CCamFollowBehind
//===========================================================================
CCamFollowFacing::CCamFollowFacing (CCamState & state) {
    CamBeginFollow(state);
}

bool CCamFollowFacing::Update (CCamState & state, float step, AgentId agent) {
    if (!Followable(agent))
        return false;
    MathVec3 focus;
    MathVec2 dir;
    if (!Focus(agent, FOCUS_HEIGHT, &focus, &dir))
        return false;
    // The yaw tracks the agent's facing every frame until the user moves the camera, then resumes
    // after the quarter second.
    if (CamIsSettled(state))
        state.SetYawFromDirection(dir);
    IdlePullIn(state, step);
    Limits(state);
    state.Solve(step, TENSION_FACING, focus, dir, CamGetFov());
    return true;
}

void CCamFollowFacing::Detach (CCamState & state) {
    state.FreezeViewYaw();
    // Restores the normal or high-view range even while the first-person view is on.
    LimitsNoFirstPerson(state);
}

// The base constructor loads the persistent view before m_holding is sampled. A view the user
// already holds therefore starts as held, and the first update does not freeze it again.
CCamFollowBehind::CCamFollowBehind (CCamState & state, AgentId lookAtAgent) :
    CCamFollowFacing(state), m_lookAtAgent(lookAtAgent), m_holding(state.KeepsUserView()) {}

bool CCamFollowBehind::Update (CCamState & state, float step, AgentId agent) {
    if (!Followable(agent))
        return false;
    MathVec3 focus;
    MathVec2 dir;
    if (!Focus(agent, FOCUS_HEIGHT, &focus, &dir))
        return false;
    float tension = TENSION_BEHIND;
    if (!CamLookAtAgent(state, agent, m_lookAtAgent, &tension)) {
        const bool keeps = state.KeepsUserView();
        if (!keeps)
            state.SetYawFromDirection(dir);
        else {
            tension = TENSION_HOLD;
            // Freezes only on the change from following to holding; repeating it each frame would
            // keep replacing the yaw that the user's drags ask for.
            if (!m_holding)
                state.FreezeViewYaw();
        }
        m_holding = keeps;
    }
    Limits(state);
    state.Solve(step, tension, focus, dir, CamGetFov());
    return true;
}

void CCamFollowBehind::OnDrag (CCamState & state, uint32_t, const MathVec2 & delta) {
    // CamLookAtAgent sets the yaw anew each frame, so drags are dropped while there is an agent to
    // look at.
    if (m_lookAtAgent)
        return;
    // Unlike the base version this ignores the drag flags and does not turn the character, so the
    // view can swing round it.
    state.AddYaw(CamGetRotateSpeed() * -delta.x * DRAG_ANGLE, false);
    state.AddPitch(CamGetRotateSpeed() * -delta.y * DRAG_ANGLE, false);
}

//===========================================================================
// CCamFollowMove
//===========================================================================
CCamFollowMove::CCamFollowMove (CCamState & state) {
    CamBeginFollow(state);
}

bool CCamFollowMove::Update (CCamState & state, float step, AgentId agent) {
    if (!Followable(agent))
        return false;
    TickExit(this, state, step);
    MathVec3 focus;
    MathVec2 dir;
    if (!Focus(agent, FOCUS_HEIGHT, &focus, &dir))
        return false;
    // The yaw and Solve take the client's own move direction; the agent's displayed direction
    // serves only to place the focus.
    const MathVec2 facing = ClientFacing();
    // Free look stops the yaw from following the movement, so the character can run one way while
    // the view points another.
    if (CamIsSettled(state) && !(state.m_flags & CAM_FLAG_FREE_LOOK))
        state.SetYawFromDirection(facing);
    IdlePullIn(state, step);
    Limits(state);
    state.Solve(step, TENSION_MOVE, focus, facing, CamGetFov());
    return true;
}

// Can count toward leaving the first-person view but, unlike CCamFollow, never enters it, and
// zooming does not turn the character.
void CCamFollowMove::OnWheel (CCamState & state, int steps) {
    if (s_firstPerson.on)
        CountExit(steps);
    else
        CCamController::OnWheel(state, steps);
}
