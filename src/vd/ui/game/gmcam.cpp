// The game camera: the mode requests, the controller they choose, shakes, the fade of
// the focus character and the buffs that change the framing (see gmcam.h).
#include "vd/ui/game/gmcam.h"
#include <cmath>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/random.h"
#include "engine/map/map.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/game/gmcamlocal.h"
#include "vd/ui/game/gmcammath.h"

namespace {

// One camera object, s_camera, turns requests into a view in two stages. Mode requests set
// switches in s_mode, and the first honoured one picks a kind; a change of kind or focus deletes
// the controller and builds another over the same m_state. GmCamUpdate lets the controller move
// that state, then reads the view out of it, adds the shake and fades the focus character. Drags,
// wheel steps and buffs go to whichever controller is current. There is none until a first
// Rebuild, so the code tests for null before it uses one.
const float DEGREES_TO_RADIANS = 3.14159265f / 180.0f;
const float ROTATE_SPEED_MIN   = 0.001f;
// The fixed orbit view of a start point.
const float START_LOOK_HEIGHT  = 80;
const float START_DISTANCE     = 400;
const float START_PITCH        = 0.224f;
// Drags and the wheel.
const float DRAG_ANGLE         = 0.0013962634f;     // 0.08 degrees a unit
const float DRAG_ZOOM          = 750;
const float DRAG_ZOOM_NEAR     = 25;
const float DRAG_ZOOM_SPAN     = 375;
const float DRAG_ZOOM_SLOWEST  = 0.2f;
const float WHEEL_STEP         = 93.75f;
// A rate of 1 turns 1600 * 0.08 = 128 degrees a second at rotate speed 1.
const float RATE_TO_DRAG       = 1600;
// The fade of the focus character as the eye comes near it.
const float FADE_OPAQUE_SQ     = 65 * 65;
const float FADE_CLEAR_SQ      = 55 * 55;
const float FADE_NEAR          = 55;
const float FADE_SPAN          = 10;
const uint32_t OPAQUE          = 255;

// The game field of view and drag factor come before the camera: its orbit state reads
// the field of view when it is built, before the program's main routine.
float s_fov = 75 * DEGREES_TO_RADIANS;
float s_rotateSpeed = 1;
// 1 while a mode is asked for. Several can be on together; the table below settles which one
// counts.
uint32_t s_mode[GM_CAM_MODES];

// The mode requests in the order they are honoured, and the kind each chooses.
const struct { uint32_t mode, kind; } s_modeKinds[] = {
    { GM_CAM_MODE_FREE,          CAM_KIND_FREE },
    { GM_CAM_MODE_OBSERVER_AUTO, CAM_KIND_OBSERVER_AUTO },
    { GM_CAM_MODE_OBSERVER,      CAM_KIND_OBSERVER },
    { GM_CAM_MODE_CINEMATIC,     CAM_KIND_CINEMATIC },
    { GM_CAM_MODE_DEATH,         CAM_KIND_DEATH },
    { GM_CAM_MODE_PAIR,          CAM_KIND_PAIR },
    { GM_CAM_MODE_STEER,         CAM_KIND_FOLLOW_FACING },
    { GM_CAM_MODE_STICK,         CAM_KIND_FOLLOW_BEHIND },
    { GM_CAM_MODE_WALK,          CAM_KIND_FOLLOW_MOVE },
};

// A smooth shake is a spline over three random points: phase runs from 0 to 1 along it, and period
// is the time one run takes.
struct CCamShake {
    float    amplitude;
    float    period;
    float    phase;
    MathVec3 points[3];

    // The chain moves on by one random point.
    void Advance () {
        points[0] = points[1];
        points[1] = points[2];
        points[2] = { (RandFloat() - 0.5f) * amplitude, (RandFloat() - 0.5f) * amplitude,
                      (RandFloat() - 0.5f) * amplitude };
    }
};

struct CCamBuff {
    uint32_t buffId;
    uint32_t skill;
    uint32_t value;
};

bool IsPairSkill (uint32_t skill) {
    const uint32_t map = MissionCliGetMapId();
    if (map < 686 || map > 688)
        return false;
    return (skill >= 2310 && skill <= 2327) || (skill >= 2401 && skill <= 2408) || skill == 2410;
}

// Owns its controller, which is null after Reset and when an observer view finds nothing to watch.
class CCamera {
public:
    CCamera () : m_buffs(8) { Reset(); }
    ~CCamera () { delete m_controller; }

    void Reset ();
    void Rebuild ();
    void ReplayBuffs ();
    void Update (float step, MathVec3 * eye, MathVec3 * lookAt, float * fov);
    void GetView (bool honourLookBehind, MathVec3 * eye, MathVec3 * lookAt, float * fov);
    void Fade (const MathVec3 & eye, const MathVec3 & lookAt);
    bool HasBuff (uint32_t skill) const;

    AgentId          m_focusAgent = 0;
    // Outlives the controllers, so a new one starts from the values the last one left.
    CCamState        m_state;
    CCamController * m_controller = nullptr;
    MathVec2         m_rotationRate = {};
    // The agent Fade last acted on, with the opacity it asked for in the next field; a frame that
    // changes neither makes no calls.
    AgentId          m_fadedAgent = 0;
    uint32_t         m_fadeOpacity = OPAQUE;
    AgentId          m_lookAtAgent = 0;
    MathVec3         m_lastGoodEye = { 1, 1, 1 };
    MathVec3         m_lastGoodLookAt = {};
    uint32_t         m_focusMarker = 0;
    uint32_t         m_lookBehind = 0;
    float            m_shakeTime = 0;
    float            m_jitter = 0;
    // Non-zero while the shake is the smooth one; it holds that shake's period.
    float            m_smoothSwitch = 0;
    uint32_t         m_kind = CAM_KIND_FOLLOW;
    CCamShake        m_shake = {};
    // The controlled character's buffs, in the order they came.
    TArray<CCamBuff> m_buffs;
};

CCamera s_camera;

void CCamera::Reset () {
    if (m_controller) {
        m_controller->Detach(m_state);
        delete m_controller;
        m_controller = nullptr;
    }
    m_focusAgent = 0;
    m_buffs.Clear();
    m_state.Reset();
    m_rotationRate = {};
    m_fadedAgent = 0;
    m_fadeOpacity = OPAQUE;
    m_lookAtAgent = 0;
    m_lastGoodEye = { 1, 1, 1 };
    m_lastGoodLookAt = {};
    m_focusMarker = 0;
    m_lookBehind = 0;
    m_shakeTime = m_jitter = m_smoothSwitch = 0;
    m_kind = CAM_KIND_FOLLOW;
}

void CCamera::Rebuild () {
    if (m_controller) {
        m_controller->Detach(m_state);
        delete m_controller;
        // Nulled before the choice below, because the observer kinds can return without making a
        // new controller and the old pointer would dangle.
        m_controller = nullptr;
    }
    switch (m_kind) {
        case CAM_KIND_FREE:
            m_controller = new CCamFree(m_state);
            return;
        case CAM_KIND_OBSERVER:
        case CAM_KIND_OBSERVER_AUTO: {
            // Without anything to watch (or a marker nobody knows) the view stays.
            MathVec3 focus;
            if ((!m_focusAgent && !m_focusMarker) || !CCamObserver::FindFocus(m_focusAgent, m_focusMarker, &focus))
                return;
            if (m_kind == CAM_KIND_OBSERVER)
                m_controller = new CCamObserver(m_state, m_focusAgent, focus);
            else
                m_controller = new CCamObserverAuto(m_state, m_focusAgent, focus);
            return;
        }
        default:
            break;
    }
    // The free and observer kinds are already settled, as they need no live focus agent. The rest
    // fall back to the plain follow camera without one.
    if (!m_focusAgent || !AvValidate(m_focusAgent)) {
        m_controller = new CCamFollow(m_state, m_lookAtAgent);
        return;
    }
    switch (m_kind) {
        case CAM_KIND_FOLLOW_BEHIND:
            m_controller = new CCamFollowBehind(m_state, m_lookAtAgent);
            break;
        case CAM_KIND_FOLLOW_MOVE:
            m_controller = new CCamFollowMove(m_state);
            break;
        case CAM_KIND_FOLLOW_FACING:
            m_controller = new CCamFollowFacing(m_state);
            break;
        case CAM_KIND_CINEMATIC:
            m_controller = new CCamCinematic();
            return;
        case CAM_KIND_DEATH:
            m_controller = new CCamDeathOrbit(m_state, m_focusAgent);
            return;
        case CAM_KIND_PAIR:
            m_controller = new CCamPair(m_state);
            return;
        default:
            m_controller = new CCamFollow(m_state, m_lookAtAgent);
            break;
    }
    // Reached only by the four follow kinds. Their new controller knows none of the buffs already
    // held, so it is told them as if they had just come.
    ReplayBuffs();
}

void CCamera::ReplayBuffs () {
    ASSERT(m_controller);
    for (unsigned i = 0; i < m_buffs.Count(); ++i)
        m_controller->OnBuffAdded(m_buffs[i].skill);
}

bool CCamera::HasBuff (uint32_t skill) const {
    for (unsigned i = 0; i < m_buffs.Count(); ++i)
        if (m_buffs[i].skill == skill)
            return true;
    return false;
}

// Reads the view without moving the camera; of the camera's fields only the last good view
// changes. During a jitter shake each call draws a fresh offset, so two calls in one frame can
// differ.
void CCamera::GetView (bool honourLookBehind, MathVec3 * eye, MathVec3 * lookAt, float * fov) {
    *eye = honourLookBehind && m_lookBehind ? m_state.m_oppositeEye.current : m_state.m_eye.current;
    *lookAt = m_state.m_lookAt.current;
    *fov = m_state.m_fov.current;
    ASSERT(*fov != 0.0f);
    if (m_shakeTime != 0) {
        // The same offset goes to eye and target, so a shake moves the view without turning it.
        MathVec3 offset;
        if (m_smoothSwitch != 0)
            offset = MathSplineEval3(m_shake.phase, m_shake.points[0], m_shake.points[1], m_shake.points[2]);
        else
            offset = { (RandFloat() - 0.5f) * m_jitter, (RandFloat() - 0.5f) * m_jitter,
                       (RandFloat() - 0.5f) * m_jitter };
        *eye = { eye->x + offset.x, eye->y + offset.y, eye->z + offset.z };
        *lookAt = { lookAt->x + offset.x, lookAt->y + offset.y, lookAt->z + offset.z };
    }
    // Straight up or down has no view direction: the last good view stands in.
    if (lookAt->x == eye->x && lookAt->y == eye->y) {
        *eye = m_lastGoodEye;
        *lookAt = m_lastGoodLookAt;
    }
    else {
        m_lastGoodEye = *eye;
        m_lastGoodLookAt = *lookAt;
    }
}

// The distance is that between the eye and the look-at point. Up to 55 the character is invisible,
// from 65 on opaque, and in between the opacity is linear: at 60, (60 - 55) / 10 * 255 = 127.5,
// rounded to 128. Comparing squares spares the root outside that band.
void CCamera::Fade (const MathVec3 & eye, const MathVec3 & lookAt) {
    if (HasBuff(CAM_SKILL_HIGH_VIEW))
        return;
    const float dx = lookAt.x - eye.x, dy = lookAt.y - eye.y, dz = lookAt.z - eye.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    AgentId wanted = 0;
    uint32_t opacity = OPAQUE;
    if (d2 < FADE_OPAQUE_SQ) {
        wanted = AvGetFocusAgent();
        if (d2 <= FADE_CLEAR_SQ)
            opacity = 0;
        else {
            const float shade = std::round((std::sqrt(d2) - FADE_NEAR) / FADE_SPAN * OPAQUE);
            opacity = shade >= OPAQUE ? OPAQUE : (uint32_t)shade;
        }
    }
    if (wanted == m_fadedAgent && opacity == m_fadeOpacity)
        return;
    // The old agent is made opaque again when the focus changes or the eye moves away, before a
    // new one is faded.
    if (m_fadedAgent && m_fadedAgent != wanted && AvValidate(m_fadedAgent)) {
        AvSetMaxAlpha(m_fadedAgent, OPAQUE);
        CharCliSetKeyWalk(false);
    }
    if (wanted && AvValidate(wanted)) {
        AvSetMaxAlpha(wanted, opacity);
        CharCliSetKeyWalk(opacity == 0);
    }
    m_fadedAgent = wanted;
    m_fadeOpacity = opacity;
}

// Writes the three outputs only if there is a controller and its own update returns true;
// otherwise the caller's values stand. The shake clock runs either way.
void CCamera::Update (float step, MathVec3 * eye, MathVec3 * lookAt, float * fov) {
    if (m_shakeTime == 0 && m_smoothSwitch != 0) {
        m_smoothSwitch = 0;
        m_shake = {};
    }
    if (m_shakeTime != 0) {
        // Stops at exactly 0, which the other tests take as no shake: 0.05 left and a step of 0.1
        // give 0, not -0.05, which would shake on.
        m_shakeTime = m_shakeTime > step ? m_shakeTime - step : 0;
        if (m_smoothSwitch != 0) {
            m_shake.phase += step / m_shake.period;
            // A long step can pass several points: from phase 0, a period of 0.1 and a step of
            // 0.25 give 2.5, so the chain advances twice and 0.5 is left.
            while (m_shake.phase >= 1) {
                m_shake.Advance();
                m_shake.phase -= 1;
            }
        }
    }
    if (!m_controller)
        return;
    if (m_rotationRate.x != 0 || m_rotationRate.y != 0) {
        // A held rate acts as a new drag each step. It goes straight to the controller and not
        // through GmCamOnDrag, since GmCamSetRotateRate has already applied the Y inversion.
        m_controller->OnDrag(m_state, CAM_DRAG_TURN,
            { m_rotationRate.x * step * RATE_TO_DRAG, m_rotationRate.y * step * RATE_TO_DRAG });
        m_state.m_sinceCameraInput = 0;
    }
    if (!m_controller->Update(m_state, step, m_focusAgent))
        return;
    GetView(true, eye, lookAt, fov);
    Fade(*eye, *lookAt);
    // The scene reported its end: its camera goes once its last view is out.
    // (Without a focus agent the kind's controller is a follow camera.)
    const CCamCinematic * scene = dynamic_cast<const CCamCinematic *>(m_controller);
    // Has to stay last: GmCamSetMode can rebuild and so delete the controller that scene points
    // to.
    if (scene && scene->m_ended)
        GmCamSetMode(GM_CAM_MODE_CINEMATIC, false);
}

} // namespace

//===========================================================================
// Shared with the controllers and the tests
//===========================================================================
float CamGetFov () {
    return s_fov;
}

float CamGetRotateSpeed () {
    return s_rotateSpeed;
}

CCamState & CamGetState () {
    return s_camera.m_state;
}

CCamController * CamGetController () {
    return s_camera.m_controller;
}

void CamGetShake (float * seconds, float * jitter) {
    *seconds = s_camera.m_shakeTime;
    *jitter = s_camera.m_jitter;
}

uint32_t CamGetKind () {
    return s_camera.m_kind;
}

void CCamController::OnDrag (CCamState & state, uint32_t dragFlags, const MathVec2 & delta) {
    if (dragFlags & CAM_DRAG_TURN) {
        if (delta.x != 0)
            state.AddYaw(s_rotateSpeed * -delta.x * DRAG_ANGLE, true);
        if (delta.y != 0)
            state.AddPitch(s_rotateSpeed * -delta.y * DRAG_ANGLE, true);
    }
    else if ((dragFlags & CAM_DRAG_ZOOM) && delta.y != 0) {
        float k = 1;
        if (delta.y > 0) {
            // Zooming in slows as the camera nears: an asked distance of 400 or more gives 1,
            // 212.5 gives 0.5, and 100 or less gives 0.2, so the zoom does not stall. Zooming out
            // keeps full speed.
            k = (state.m_askedDistance - DRAG_ZOOM_NEAR) / DRAG_ZOOM_SPAN;
            k = k > 1 ? 1 : k;
            k = k < DRAG_ZOOM_SLOWEST ? DRAG_ZOOM_SLOWEST : k;
        }
        state.AddDistance(-delta.y * DRAG_ZOOM * k, true);
        state.m_sinceZoom = 0;
    }
}

void CCamController::OnWheel (CCamState & state, int steps) {
    if (!steps)
        return;
    // Two steps from 400 ask for 400 - 187.5 = 212.5. The limit is applied before the copy, so
    // m_distance takes the limited value.
    state.m_askedDistance -= (float)steps * WHEEL_STEP;
    state.LimitAskedDistance();
    state.m_distance = state.m_askedDistance;
    state.m_sinceZoom = 0;
}

//===========================================================================
// Fixed views and settings
//===========================================================================
void GmCamComputeStart (const UiStartPos & start, float facing, MathVec3 * eye, MathVec3 * target) {
    GmCamCalcOrbitView({ start.x, start.y }, facing, eye, target);
}

// Both heights are subtracted from z. With ground point 0, 0, altitude 0 and yaw 0 the target is
// (0, 0, -80) and the eye about (-390, 0, -169), 400 away. Without a map the altitude counts as 0.
void GmCamCalcOrbitView (const MathVec2 & ground, float yaw, MathVec3 * eye, MathVec3 * target) {
    ASSERT(eye && target);
    const float altitude = MapIsCreated() ? MapQueryTerrainAltitude(ground, 0) : 0;
    *target = { ground.x, ground.y, altitude - START_LOOK_HEIGHT };
    const float level = std::cos(START_PITCH);
    *eye = { target->x - START_DISTANCE * level * std::cos(yaw), target->y - START_DISTANCE * level * std::sin(yaw),
             target->z - START_DISTANCE * std::sin(START_PITCH) };
}

// Takes degrees, while GmCamGetFov returns radians: 75 reads back as about 1.309.
void GmCamSetFov (float degrees) {
    s_fov = degrees * DEGREES_TO_RADIANS;
}

float GmCamGetFov () {
    return s_fov;
}

void GmCamSetRotateSpeed (float factor) {
    // The floor keeps a factor of 0 or less from stopping or reversing the turn.
    s_rotateSpeed = factor < ROTATE_SPEED_MIN ? ROTATE_SPEED_MIN : factor;
}

float GmCamGetRotateSpeed () {
    return s_rotateSpeed;
}

//===========================================================================
// The frame and the view
//===========================================================================
void GmCamUpdate (float step, MathVec3 * eye, MathVec3 * lookAt, float * fov) {
    s_camera.Update(step, eye, lookAt, fov);
}

void GmCamGetView (MathVec3 * eye, MathVec3 * lookAt, float * fov) {
    ASSERT(eye && "position");
    ASSERT(lookAt && "target");
    ASSERT(fov && "fov");
    *eye = *lookAt = {};
    *fov = 0;
    s_camera.GetView(true, eye, lookAt, fov);
}

// The vector is not normalised: its length is the distance from eye to target. With
// honourLookBehind false the ordinary eye is used even while looking back.
void GmCamGetLookVector (MathVec3 * out, bool honourLookBehind) {
    MathVec3 eye, lookAt;
    float fov;
    s_camera.GetView(honourLookBehind, &eye, &lookAt, &fov);
    *out = { lookAt.x - eye.x, lookAt.y - eye.y, lookAt.z - eye.z };
}

//===========================================================================
// Focus and modes
//===========================================================================
void GmCamSetMode (uint32_t mode, bool on) {
    ASSERT(mode < ARRSIZE(s_mode) && "mode < arrsize(s_mode)");
    s_mode[mode] = on ? 1 : 0;
    uint32_t kind = CAM_KIND_FOLLOW;
    // The first row that is on wins: with only DEATH and STEER on the kind is death, and once
    // DEATH goes off it becomes follow facing.
    for (const auto & row : s_modeKinds) {
        if (s_mode[row.mode]) {
            kind = row.kind;
            break;
        }
    }
    // A switch that does not change the winner leaves the controller, and what it holds, alone.
    if (kind == s_camera.m_kind)
        return;
    s_camera.m_kind = kind;
    s_camera.Rebuild();
}

uint32_t GmCamGetMode (uint32_t mode) {
    ASSERT(mode < ARRSIZE(s_mode) && "mode < arrsize(s_mode)");
    return s_mode[mode];
}

uint32_t GmCamTestMode (uint32_t mode) {
    return GmCamGetMode(mode);
}

// Agent and marker exclude each other, so each setter zeroes the other's field. Rebuild runs even
// for the same agent, which then gets a fresh controller.
void GmCamSetAgent (uint32_t agent) {
    s_camera.m_focusAgent = agent;
    s_camera.m_focusMarker = 0;
    s_camera.Rebuild();
}

void GmCamSetMarker (uint32_t marker) {
    s_camera.m_focusAgent = 0;
    s_camera.m_focusMarker = marker;
    s_camera.Rebuild();
}

void GmCamOnAgentDestroyed (uint32_t agent) {
    if (!agent || agent != s_camera.m_focusAgent)
        return;
    s_camera.m_focusAgent = 0;
    // Rebuild without a focus agent would put a follow camera in place of the scene's controller,
    // so in the cinematic kind the controller is kept.
    if (s_camera.m_kind != CAM_KIND_CINEMATIC)
        s_camera.Rebuild();
}

void GmCamToggleLookAt (uint32_t agent) {
    // Naming the locked agent again, the focus agent or 0 clears the lock; with no lock to clear
    // nothing is rebuilt.
    if (agent && agent != s_camera.m_focusAgent && agent != s_camera.m_lookAtAgent)
        s_camera.m_lookAtAgent = agent;
    else if (s_camera.m_lookAtAgent)
        s_camera.m_lookAtAgent = 0;
    else
        return;
    s_camera.Rebuild();
}

void GmCamReset () {
    for (uint32_t & mode : s_mode)
        mode = 0;
    s_camera.Reset();
}

void GmCamSetLookBehind (bool on) {
    if (on && s_mode[GM_CAM_MODE_FREE])
        return;
    s_camera.m_lookBehind = on ? 1 : 0;
}

void GmCamSetFreeLook (bool on) {
    if (on)
        s_camera.m_state.m_flags |= CAM_FLAG_FREE_LOOK;
    else
        s_camera.m_state.m_flags &= ~CAM_FLAG_FREE_LOOK;
}

bool GmCamIsFreeLook () {
    return (s_camera.m_state.m_flags & CAM_FLAG_FREE_LOOK) != 0;
}

void GmCamSetInvertY (bool on) {
    if (on)
        s_camera.m_state.m_flags |= CAM_FLAG_INVERT_Y;
    else
        s_camera.m_state.m_flags &= ~CAM_FLAG_INVERT_Y;
}

//===========================================================================
// Input
//===========================================================================
void GmCamOnDrag (uint32_t dragFlags, const MathVec2 & delta) {
    if (s_camera.m_controller) {
        const float y = (s_camera.m_state.m_flags & CAM_FLAG_INVERT_Y) ? -delta.y : delta.y;
        s_camera.m_controller->OnDrag(s_camera.m_state, dragFlags, { delta.x, y });
    }
    s_camera.m_state.m_sinceCameraInput = 0;
}

void GmCamOnWheel (int steps) {
    if (s_camera.m_controller)
        s_camera.m_controller->OnWheel(s_camera.m_state, steps);
    s_camera.m_state.m_sinceCameraInput = 0;
}

void GmCamSetRotateRate (const MathVec2 & axes) {
    // Inverted when set, not when used, so a change of the Y setting takes effect with the next
    // rate.
    s_camera.m_rotationRate = { axes.x, (s_camera.m_state.m_flags & CAM_FLAG_INVERT_Y) ? -axes.y : axes.y };
}

void GmCamNoteWalkKeys () {
    s_camera.m_state.m_sinceTurnKeys = 0;
}

void GmCamNoteMoveOrder () {
    s_camera.m_state.m_sinceMoveOrder = 0;
}

void GmCamNoteInteract () {
    s_camera.m_state.m_sinceInteraction = 0;
}

//===========================================================================
// Buffs and shakes
//===========================================================================
void GmCamOnBuffAdded (const GmCamBuff & buff) {
    // Comes before the controller is told, because it may replace the controller. Rebuild replays
    // no buffs to a pair camera, so the new one learns of this buff only from the call below.
    if (IsPairSkill(buff.skill))
        GmCamSetMode(GM_CAM_MODE_PAIR, true);
    s_camera.m_buffs.Add({ buff.buffId, buff.skill, buff.value });
    if (s_camera.m_controller)
        s_camera.m_controller->OnBuffAdded(buff.skill);
}

void GmCamOnBuffRemoved (uint32_t buffId) {
    uint32_t skill = CAM_SKILL_NONE;
    TArray<CCamBuff> & buffs = s_camera.m_buffs;
    for (unsigned i = 0; i < buffs.Count(); ++i) {
        if (buffs[i].buffId != buffId)
            continue;
        skill = buffs[i].skill;
        if (s_camera.m_controller)
            s_camera.m_controller->OnBuffRemoved(skill);
        // Has to come before the mode change below, whose Rebuild may replay the list to a new
        // controller; a buff still in it would be added again.
        buffs.RemoveAt(i);
        break;
    }
    if (IsPairSkill(skill))
        GmCamSetMode(GM_CAM_MODE_PAIR, false);
}

void GmCamShake (float duration, float amplitude) {
    s_camera.m_shakeTime = duration;
    s_camera.m_jitter = amplitude;
}

void GmCamShakeSmooth (float amplitude, float period, float duration) {
    CCamShake & shake = s_camera.m_shake;
    shake.amplitude = amplitude;
    shake.period = period;
    shake.phase = 0;
    for (MathVec3 & point : shake.points)
        point = {};
    // Advance reads the amplitude, which is therefore set first. Three advances push the zero
    // points out, so the spline starts on random ones.
    for (int i = 0; i < 3; ++i)
        shake.Advance();
    s_camera.m_jitter = 0;
    s_camera.m_shakeTime = duration;
    // A period of 0 leaves the smooth path off, so Update does not divide by it; with m_jitter at
    // 0 the view then stays still.
    s_camera.m_smoothSwitch = period;
}
