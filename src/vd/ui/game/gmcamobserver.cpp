// The observer cameras (see gmcamlocal.h).
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "engine/map/map.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charquest.h"
#include "vd/ui/game/gmcamlocal.h"

namespace {

// Builds the view of a watched agent or a fixed place by steering the orbit values in CCamState
// and letting its Solve turn them into eyes and a look-at point. FindFocus gives the first focus,
// the constructor sets limits and flags in the shared state, and Update then moves the focus goal
// and eases toward it before solving. The automatic variant also chooses its own goal from the
// agents nearby and writes the asked yaw, pitch and distance, so these must be set before Solve.
// Detach puts back flags and limits. Heights grow downward: raising a point subtracts from z.
const float    INF                = INFINITY;
const float    PI                 = 3.14159265f;
const float    FOCUS_LIFT         = 100;
const float    FOCUS_RATE         = 2.5f;
const float    TENSION            = 6;
const MathVec2 NORTH              = { 0, 1 };
const float    DETACH_MIN         = 25, DETACH_MAX = 900;
const float    NEAR_PITCH         = 0.2617994f;     // 15 degrees
const float    FAR_PITCH          = 0.6283185f;     // 36 degrees
const float    AUTO_NEAR_PITCH    = 0.3926991f;     // 22.5 degrees
const float    AUTO_FAR_PITCH     = 0.7853982f;     // 45 degrees
// The automatic observer.
const uint32_t NPC_MASK           = 0x88;           // hostile and friendly non-player characters
const float    GROUP_RADIUS       = 168;
const float    OTHER_TEAM_INNER   = 1000, OTHER_TEAM_OUTER = 2000;
const float    LEAD               = 600;
const float    SNAP               = PI / 4;
const float    DEAD_ZONE          = 0.19634955f;    // 11.25 degrees
const float    FAR_JUMP           = 2000;
const float    NEAR_WANTED        = 500, FAR_WANTED = 2250;
const float    RAMP_MAX           = 2;
const float    STILL_SECONDS      = 2;              // no turning by itself after camera input
const float    FULL_SPEED_SECONDS = 7;
const float    SETTLE_PER_SECOND  = 0.2f;
const float    MAX_ASKED_PITCH    = 0.9424779f;
const float    FOLLOW_SPEED       = 300;
const float    FOLLOW_RATE        = 0.8f;
const float    FOLLOW_SPEED_CAP   = 6;

const CCamObserver::Framing s_observer = { 150, 1400, NEAR_PITCH, FAR_PITCH, 700 };
// The distance limits equal the two distances the automatic Update asks for, so LimitAskedDistance
// never cuts either of them short.
const CCamObserver::Framing s_auto = { NEAR_WANTED, FAR_WANTED, AUTO_NEAR_PITCH, AUTO_FAR_PITCH, NEAR_WANTED };

MathVec3 Lifted (const MathVec3 & p) {
    return { p.x, p.y, p.z - FOCUS_LIFT };
}

// Infinity marks a point that has not been placed yet, which is how CCamState starts and resets
// its points.
bool IsSet (const MathVec3 & p) {
    return !(std::isinf(p.x) || std::isinf(p.y) || std::isinf(p.z));
}

bool IsFinite (const MathVec3 & p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

float Ramp (float ramp, bool down, float step) {
    ramp += down ? -step : step;
    return ramp < 0 ? 0 : ramp > RAMP_MAX ? RAMP_MAX : ramp;
}

float Squared (float x, float y) {
    return x * x + y * y;
}

// Where a watched agent stands; false when it is gone or the server gave it no finite
// place (the view then stays).
bool AgentPlace (AgentId agent, MathVec3 * p, bool * logged) {
    if (!AvValidate(agent))
        return false;
    AvGetPosition(p, agent);
    if (IsFinite(*p))
        return true;
    // The flag belongs to the caller. Update passes a member, so a bad position is not logged
    // again each frame; FindFocus passes a local, so each call may log.
    if (!*logged)
        LogMsg(2, "Camera: agent %u has no finite position; the view stays", agent);
    *logged = true;
    return false;
}

} // namespace

//===========================================================================
// CCamObserver
//===========================================================================
bool CCamObserver::FindFocus (AgentId agent, uint32_t marker, MathVec3 * focus) {
    // An agent takes precedence and the marker is then ignored. The focus is written only on
    // success.
    if (agent) {
        MathVec3 p;
        bool logged = false;
        if (!AgentPlace(agent, &p, &logged))
            return false;
        *focus = Lifted(p);
        return true;
    }
    CharCliMarkerView view;
    if (!CharCliMarkerGet(marker, &view)) {
        LogMsg(2, "Camera: marker %u is not known; no observer camera", marker);
        return false;
    }
    // Without a map the ground counts as 0, which puts the focus at z = -100.
    const float ground = MapIsCreated() ? MapGetAltitude({ view.x, view.y, view.plane, 0 }, 0) : 0;
    *focus = Lifted({ view.x, view.y, ground });
    return true;
}

CCamObserver::CCamObserver (CCamState & state, AgentId agent, const MathVec3 & focus) :
    CCamObserver(state, agent, focus, s_observer) {}

// The no-sight flag makes Solve skip its wall and terrain tests for the eye, and the ground-keep
// flag replaces the terrain pitch by a plain minimum height.
CCamObserver::CCamObserver (CCamState & state, AgentId agent, const MathVec3 & focus, const Framing & framing) :
    m_agent(agent), m_focus { { INF, INF, INF }, { INF, INF, INF } } {
    state.m_minDistance = framing.minDistance;
    state.m_flags |= CAM_FLAG_NO_SIGHT | CAM_FLAG_GROUND_KEEP;
    state.m_maxDistance = framing.maxDistance;
    // Coming from a follow camera, the observer's own pitch curve and distance.
    if (state.m_flags & CAM_FLAG_PERSISTENT) {
        state.m_farPitch = framing.farPitch;
        state.m_nearPitch = framing.nearPitch;
        // Mode 0 lets Solve derive the asked pitch from the asked distance along the curve just
        // set.
        state.m_pitchMode = 0;
        state.m_nearDistance = framing.minDistance;
        // With the flag gone, later changes of yaw, pitch and distance are no longer copied to the
        // persistent values, which keep what the follow camera left there.
        state.m_flags &= ~CAM_FLAG_PERSISTENT;
        state.m_farDistance = framing.maxDistance;
        state.m_askedLift = 0;
        // The yaw is taken from the view now shown, so the observer starts without a turn. The
        // shown yaw must be wrapped after this, as it is wrapped relative to the asked one.
        state.m_askedYaw = CamViewYaw(state);
        state.m_askedDistance = framing.askedDistance;
        state.WrapCurrentYaw();
    }
    m_focus.goal = focus;
    // Starting at the shown look-at point makes the focus glide over. An unset point cannot be
    // used: easing from infinity gives no number, and Update asks for no jump that would replace
    // it.
    m_focus.current = IsSet(state.m_lookAt.current) ? state.m_lookAt.current : focus;
}

bool CCamObserver::Update (CCamState & state, float step, AgentId agent) {
    ASSERT(agent == m_agent);
    MathVec3 goal = m_focus.goal;
    if (agent) {
        MathVec3 p;
        // Returning before Solve leaves the whole view as it was. With agent 0 the goal given to
        // the constructor stays.
        if (!AgentPlace(agent, &p, &m_badLogged))
            return false;
        goal = Lifted(p);
    }
    // There is no speed limit, only the rate: a step of 0.1 closes a quarter of the gap, so 400
    // units shrink to 300.
    m_focus.Approach(step, INF, FOCUS_RATE, goal, false);
    state.Solve(step, TENSION, m_focus.current, NORTH, CamGetFov());
    return true;
}

// Only these flags and limits are put back; the pitch curve, the asked values and the persistent
// flag stay as they are.
void CCamObserver::Detach (CCamState & state) {
    state.m_flags &= ~(CAM_FLAG_NO_SIGHT | CAM_FLAG_GROUND_KEEP);
    state.m_minDistance = DETACH_MIN;
    state.m_maxDistance = DETACH_MAX;
}

//===========================================================================
// CCamObserverAuto
//===========================================================================
CCamObserverAuto::CCamObserverAuto (CCamState & state, AgentId agent, const MathVec3 & focus) :
    CCamObserver(state, agent, focus, s_auto), m_reusableAgentArray(64) {}

// Averages the agents in a ring around src; inner 0 makes it a full disc and team 0 excludes
// nobody. With no agent left it returns src itself, which the callers rely on. The member array
// must be empty on entry.
MathVec3 CCamObserverAuto::AverageAgents (const MathVec3 & src, float inner, float outer, uint32_t team) {
    ASSERT(!m_reusableAgentArray.Count());
    // The square encloses the outer circle, and the distance test drops its corners: with outer
    // 168, an offset of (150, 150) is inside the square but has 45000 against 28224.
    const float rect[4] = { src.x - outer, src.y - outer, src.x + outer, src.y + outer };
    AvEnumAgentsInRect(rect, NPC_MASK, &m_reusableAgentArray);
    MathVec3 sum = {};
    unsigned count = 0;
    for (unsigned i = 0; i < m_reusableAgentArray.Count(); ++i) {
        const AgentId agent = m_reusableAgentArray[i];
        if (team && AgentGetTeamToken(agent) == team)
            continue;
        MathVec3 p;
        AvGetPosition(&p, agent);
        // An agent without a finite place counts nowhere.
        const float d2 = Squared(p.x - src.x, p.y - src.y);
        // The finite test is needed by itself, since comparisons with a NaN distance are false and
        // would let the agent into the sum.
        if (!IsFinite(p) || d2 < inner * inner || d2 > outer * outer)
            continue;
        sum = { sum.x + p.x, sum.y + p.y, sum.z + p.z };
        ++count;
    }
    m_reusableAgentArray.SetCount(0);
    if (!count)
        return src;
    return { sum.x / (float)count, sum.y / (float)count, sum.z / (float)count };
}

bool CCamObserverAuto::Update (CCamState & state, float step, AgentId agent) {
    ASSERT(agent == m_agent);
    MathVec3 p = m_focus.goal;
    if (agent && !AgentPlace(agent, &p, &m_badLogged))
        return false;
    const MathVec3 e = state.m_eye.current;

    // Where the group is, and where the other side stands around it.
    MathVec3 q = AverageAgents(p, 0, GROUP_RADIUS, 0);
    // With no agent given and none nearby, q is the old goal, which is already lifted. Lifting it
    // again would raise the focus by 100 each frame.
    if (q.x != m_focus.goal.x || q.y != m_focus.goal.y || q.z != m_focus.goal.z)
        q.z -= FOCUS_LIFT;
    const uint32_t team = agent ? AgentGetTeamToken(agent) : 0;
    const MathVec3 g = AverageAgents(q, OTHER_TEAM_INNER, OTHER_TEAM_OUTER, team);
    MathVec3 lead = q;
    if (Squared(g.x - q.x, g.y - q.y) > OTHER_TEAM_INNER * OTHER_TEAM_INNER) {
        // The direction is rounded to eighths of a turn so that small shifts of the other side do
        // not swing the view: 50 degrees becomes 45, and the lead point lies 424 along both axes.
        const float s = std::round(std::atan2(g.y - q.y, g.x - q.x) / SNAP) * SNAP;
        lead = { q.x + LEAD * std::cos(s), q.y + LEAD * std::sin(s), q.z };
    }

    // What the view would want, and how far it is from it. Before the first view (no
    // eye, no asked yaw) there is nothing to turn from.
    const bool viewed = std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(state.m_askedYaw);
    const float dy = viewed ? CamWrapPi(std::atan2(lead.y - e.y, lead.x - e.x) - state.m_askedYaw) : 0;
    const MathVec3 c = m_focus.current;
    // The shown focus, not the old goal, is measured: from 2000 away the camera asks for the far
    // distance, otherwise for the near one.
    const float far = Squared(q.x - c.x, q.y - c.y) + (q.z - c.z) * (q.z - c.z);
    const float wanted = far >= FAR_JUMP * FAR_JUMP ? FAR_WANTED : NEAR_WANTED;
    const float dp = state.PitchForDistance(wanted) - state.m_askedPitch;
    const float dd = wanted - state.m_askedDistance;
    // Inside the dead zone the ramp runs down rather than stopping at once, so a turn fades out.
    m_turnRamp = Ramp(m_turnRamp, std::fabs(dy) <= DEAD_ZONE, step);

    // The user's own moves of the camera hold it still for a while.
    const float since = state.m_sinceCameraInput;
    // 3 seconds after input the factor is 0.2, at 7 it reaches 1, and before 2 it is held at 0. A
    // timer still at infinity takes the first branch.
    float k = since >= FULL_SPEED_SECONDS ? 1 : (since - STILL_SECONDS) * SETTLE_PER_SECOND;
    k = k < 0 ? 0 : k;
    // The share of the angle turned this frame; capped at 1 below so that a long frame cannot
    // overshoot.
    const float turn = m_turnRamp * k * step;
    if (viewed) {
        state.m_askedYaw = CamWrapPi(state.m_askedYaw + (turn < 1 ? turn : 1) * dy);
        if (state.m_flags & CAM_FLAG_PERSISTENT)
            state.m_persistentAngle = state.m_askedYaw;
        state.WrapCurrentYaw();
    }
    // Mode 1 keeps Solve from replacing the pitch eased here by the one of the curve.
    state.m_pitchMode = 1;
    const float a = k * step < 1 ? k * step : 1;
    float pitch = state.m_askedPitch + a * dp;
    pitch = pitch > MAX_ASKED_PITCH ? MAX_ASKED_PITCH : pitch < -MAX_ASKED_PITCH ? -MAX_ASKED_PITCH : pitch;
    state.m_askedPitch = pitch;
    if (state.m_flags & CAM_FLAG_PERSISTENT)
        state.m_persistentPitch = pitch;
    state.m_askedDistance += a * dd;
    state.LimitAskedDistance();

    // The focus follows the group, faster from afar.
    m_followRamp = Ramp(m_followRamp, Squared(c.x - q.x, c.y - q.y) + (c.z - q.z) * (c.z - q.z)
        <= GROUP_RADIUS * GROUP_RADIUS, step);
    // The allowed speed grows with the square of the distance: 300 per second at 500, and at 2250
    // the factor 20.25 is cut to 6, giving 1800.
    const float zoom = state.m_askedDistance / NEAR_WANTED;
    const float speed = (zoom * zoom < FOLLOW_SPEED_CAP ? zoom * zoom : FOLLOW_SPEED_CAP) * FOLLOW_SPEED;
    // The ramp runs down while the focus is within GROUP_RADIUS of the group, so the rate falls to
    // 0 and small movements of the group do not drag the view.
    m_focus.Approach(step, speed, m_followRamp * FOLLOW_RATE, q, false);
    state.Solve(step, TENSION, m_focus.current, NORTH, CamGetFov());
    return true;
}
