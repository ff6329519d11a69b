// The scene camera and the death orbit (see gmcamlocal.h).
#include <cmath>
#include "base/rtl/log.h"
#include "vd/agentview/agentview.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/ui/game/gmcamlocal.h"

namespace {

const float    INF               = INFINITY;
const float    PI                = 3.14159265f;
// Rate of the look-at point's approach in a moving scene; the eyes go through ApproachOrbit
// instead.
const float    BLEND_RATE        = 10;
// The death orbit.
const float    DEATH_TENSION     = 0.2f;
// At this speed a full turn takes about 157 seconds.
const float    DEATH_TURN_SPEED  = 0.04f;         // radians a second
const float    DEATH_LIFT_SPEED  = 100;           // units a second
const float    DEATH_NEAR        = 150;
const float    DEATH_FAR         = 700;
const float    DEATH_NEAR_PITCH  = 0.2617994f;    // 15 degrees
const float    DEATH_FAR_PITCH   = 0.7853982f;    // 45 degrees
const float    DETACH_MIN        = 25;
const float    FOCUS_HEIGHT      = 0.92f;
const uint32_t HEALTH_DEAD       = 0x10;

bool SceneCamera (float step, MathVec3 * eye, MathVec3 * lookAt, float * fov, uint32_t * flags) {
    // The map's change ends a scene without its end message: the view then stays.
    if (!CinematicIsRunning())
        return false;
    CinematicUpdateCamera(step, eye, lookAt, fov, flags);
    return true;
}

// Never null: the test hook puts SceneCamera back when it is given a null source, so Update calls
// this without a check.
CamCinematicSource s_source = SceneCamera;

} // namespace

#if defined(VD_TEST_BUILD)
void CamSetCinematicSourceForTests (CamCinematicSource source) {
    s_source = source ? source : SceneCamera;
}
#endif

//===========================================================================
// CCamCinematic
//===========================================================================
bool CCamCinematic::Update (CCamState & state, float step, AgentId) {
    MathVec3 eye, lookAt;
    float fov = 0;
    uint32_t flags = 0;
    // A false return comes before any write to the state, so the last view stays as it was.
    if (!s_source(step, &eye, &lookAt, &fov, &flags))
        return false;
    // The scene's camera comes from a server's script: a field of view that is no angle
    // keeps the last one.
    if (fov == 0 || !std::isfinite(fov)) {
        // The flag belongs to the controller and is never cleared here, so a scene that sends a
        // bad value every frame logs it once.
        if (!m_badFovLogged)
            LogMsg(2, "Camera: the scene's field of view %f is kept at %f", (double)fov, (double)state.m_fov.goal);
        m_badFovLogged = true;
        fov = state.m_fov.goal;
    }
    // The eye mirrored through the look-at point in the ground plane, with its height kept. An eye
    // at (0, 0, -100) looking at (300, 0, 0) gives (600, 0, -100).
    const MathVec3 opposite = { 2 * lookAt.x - eye.x, 2 * lookAt.y - eye.y, eye.z };
    // Without the moving flag this is a cut: both members of each pair get the same value, so no
    // blend from the earlier view is left over.
    if (!(flags & CINEMATIC_CAMERA_MOVING)) {
        state.m_eye = { eye, eye };
        state.m_oppositeEye = { opposite, opposite };
        state.m_lookAt = { lookAt, lookAt };
        state.m_fov = { fov, fov };
    }
    else {
        // Both eyes approach around the same look-at point, which keeps the reverse view in step
        // with the forward one.
        state.m_eye.ApproachOrbit(step, eye, lookAt);
        state.m_oppositeEye.ApproachOrbit(step, opposite, lookAt);
        state.m_lookAt.Approach(step, INF, BLEND_RATE, lookAt, true);
        state.m_fov.Approach(step, fov);
    }
    // The end is noted after the view has been applied, and the update still succeeds, so the
    // scene's last camera is shown.
    if (flags & CINEMATIC_CAMERA_ENDED)
        m_ended = true;
    return true;
}

//===========================================================================
// CCamDeathOrbit
//===========================================================================
CCamDeathOrbit::CCamDeathOrbit (CCamState & state, AgentId focus) {
    const float a = CamViewYaw(state);
    MathVec2 facing;
    AvGetDirection(&facing, focus);
    const float b = std::atan2(facing.y, facing.x);
    // The short way toward the facing, and on that way for good.
    m_turnDirection = ((a < b) != (std::fabs(b - a) < PI)) ? -1.0f : 1.0f;
    state.m_minDistance = DEATH_NEAR;
    // CamBeginFollow raises this again and reloads yaw and distance from the persistent values, so
    // a later follow camera does not start from what is asked for below.
    state.m_flags &= ~CAM_FLAG_PERSISTENT;
    state.m_nearPitch = DEATH_NEAR_PITCH;
    state.m_farPitch = DEATH_FAR_PITCH;
    state.m_pitchMode = 0;
    state.m_nearDistance = DEATH_NEAR;
    state.m_farDistance = DEATH_FAR;
    state.m_askedLift = 0;
    // Asking for the yaw the view already has starts the orbit without a swing.
    state.m_askedYaw = a;
    state.m_askedDistance = DEATH_FAR;
    state.WrapCurrentYaw();
}

bool CCamDeathOrbit::Update (CCamState & state, float step, AgentId agent) {
    MathVec3 p;
    MathVec2 dir;
    float h;
    if (!CamAgentPlace(agent, &p, &dir, &h, &m_badLogged))
        return false;
    if (m_orbiting != 0)
        state.AddYaw(step * DEATH_TURN_SPEED * m_turnDirection, false);
    // Zeroed first, so a record that is not filled in counts as alive.
    AvStatRecord health = {};
    AvGetCharHealth(agent, &health);
    // Negative is up, since z grows downwards: a living agent 100 units tall gives -92, a dead one
    // 0.
    const float goal = (health.status & HEALTH_DEAD) ? 0 : -FOCUS_HEIGHT * h;
    // From chest height down to the body on the ground, at a steady speed.
    const float most = DEATH_LIFT_SPEED * step;
    // Each frame moves by at most 100 * step and stops exactly on the goal, so a drop from -92 to
    // 0 takes 0.92 seconds. The same limit applies on the way back up.
    if (goal > m_lift)
        m_lift = goal - m_lift > most ? m_lift + most : goal;
    else
        m_lift = m_lift - goal > most ? m_lift - most : goal;
    state.m_askedLift = m_lift;
    state.Solve(step, DEATH_TENSION, p, dir, CamGetFov());
    return true;
}

void CCamDeathOrbit::Detach (CCamState & state) {
    // Only the near limit is restored here; the orbit's pitch and distance settings stay in the
    // state.
    state.m_minDistance = DETACH_MIN;
}

void CCamDeathOrbit::OnDrag (CCamState & state, uint32_t dragFlags, const MathVec2 & delta) {
    // The first drag or wheel step ends the automatic turn for the rest of this controller's life;
    // the yaw reached so far stays and the lift goes on.
    m_orbiting = 0;
    CamPitchByHand(state);
    CCamController::OnDrag(state, dragFlags, delta);
}

void CCamDeathOrbit::OnWheel (CCamState & state, int steps) {
    m_orbiting = 0;
    CamPitchByHand(state);
    CCamController::OnWheel(state, steps);
}
