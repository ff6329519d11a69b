// The game camera's private parts: the orbit state that every controller steps once a
// frame, the controllers' base and the follow cameras, and the helpers they share.
// gmcam.h is the camera's public face.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"

typedef uint32_t AgentId;

// Orbit-state flags.
const uint32_t CAM_FLAG_FREE_LOOK        = 0x1;     // drags turn the camera, not the character
const uint32_t CAM_FLAG_INVERT_Y         = 0x2;
const uint32_t CAM_FLAG_NO_SIGHT         = 0x4;     // no wall test, no terrain lift
const uint32_t CAM_FLAG_GROUND_KEEP      = 0x8;     // no terrain pitch; eyes kept 100 above the ground
const uint32_t CAM_FLAG_FREE             = 0x10;    // no terrain pitch, no ground clamp
const uint32_t CAM_FLAG_PERSISTENT       = 0x20;    // asked values are remembered

// Controller kinds (CCamera's table of mode requests picks one).
const uint32_t CAM_KIND_FOLLOW           = 0;
const uint32_t CAM_KIND_CINEMATIC        = 1;
const uint32_t CAM_KIND_DEATH            = 2;
const uint32_t CAM_KIND_FREE             = 3;
const uint32_t CAM_KIND_FOLLOW_BEHIND    = 4;
const uint32_t CAM_KIND_FOLLOW_MOVE      = 5;
const uint32_t CAM_KIND_FOLLOW_FACING    = 6;
const uint32_t CAM_KIND_OBSERVER         = 7;
const uint32_t CAM_KIND_OBSERVER_AUTO    = 8;
const uint32_t CAM_KIND_PAIR             = 9;

// The skills whose buffs change the follow cameras' framing.
const uint32_t CAM_SKILL_HIGH_VIEW       = 2504;
const uint32_t CAM_SKILL_LIFTED_VIEW     = 3401;
const uint32_t CAM_SKILL_NONE            = 3422;

// The standard tension that the orbit state eases back to.
const float    CAM_TENSION_DEFAULT       = 6;

// A smoothed point: where it is shown and where it goes.
struct CCamPoint {
    MathVec3 current;
    MathVec3 goal;

    // Toward goal at rate (a share of the way a second) and at most maxSpeed units a
    // second; with jump, a goal 500 or more from the last one is taken at once.
    void Approach (float step, float maxSpeed, float rate, const MathVec3 & newGoal, bool jump);
    // Along the orbit about centre (distance, yaw and pitch each eased at rate 10).
    void ApproachOrbit (float step, const MathVec3 & newGoal, const MathVec3 & centre);
};

struct CCamFov {
    float current;
    float goal;
    void Approach (float step, float newGoal);
};

// The orbit about the focus point: yaw, pitch and distance shown, asked for and
// remembered across controllers; the distance limits and the pitch curve; the timers
// of the user's recent activity; the smoothed eye, opposite eye and look-at point.
// Angles in radians; z grows downward, so a positive pitch puts the eye above.
class CCamState {
public:
    CCamState ();

    // One frame: eases the shown values toward the asked ones, builds the eyes, keeps
    // them above the floor plane, out of walls and the terrain, and smooths the points.
    // facing is read only while the asked yaw is unset.
    void  Solve (float step, float tension, const MathVec3 & focus, const MathVec2 & facing, float fov);
    float PitchForDistance (float distance) const;
    void  AddYaw (float angle, bool setShown);
    void  AddPitch (float angle, bool setShown);
    void  AddDistance (float delta, bool setShown);
    void  SetYawFromDirection (const MathVec2 & dir);
    void  WrapCurrentYaw ();
    bool  IsAlignedWithFacing () const;
    bool  KeepsUserView () const;
    void  Reset ();
    float TerrainPitch (const MathVec2 & dir, float pitch, float distance, const MathVec3 & lookAt);
    // The slope (vertical offset per horizontal unit, negative up) of the line from the
    // look-at point to an eye at distance d that passes over the terrain.
    float TerrainSlope (const MathVec2 & dir, float slope, float d, const MathVec3 & lookAt);
    // Limits the asked distance to the maximum, then to the minimum.
    void  LimitAskedDistance ();
    // The place, facing and height of a valid agent whose numbers (they come from the
// server) are all finite; false otherwise, logged once through *logged.
bool CamAgentPlace (AgentId agent, MathVec3 * p, MathVec2 * dir, float * height, bool * logged);
// A drag or a wheel step takes the pitch from the user, no longer from the curve.
inline void CamPitchByHand (CCamState & state) {
    if (state.m_pitchMode == 0)
        state.m_pitchMode = 1;
}
// The direction from the current eye to the current look-at point (not a number:
    // minus infinity) as the asked, remembered and shown yaw.
    void  FreezeViewYaw ();

    uint32_t m_pitchMode;
    float    m_farPitch;
    float    m_nearPitch;
    float    m_farDistance;
    float    m_nearDistance;
    float    m_yaw;
    float    m_pitch;
    float    m_distance;
    float    m_lift;
    uint32_t m_flags;
    float    m_persistentAngle;
    float    m_persistentPitch;
    float    m_persistentDistance;
    float    m_tension;
    float    m_sinceTurnKeys;
    float    m_sinceCameraInput;
    float    m_sinceMoveOrder;
    float    m_sinceInteraction;
    float    m_sinceReset;
    float    m_sinceZoom;
    float    m_askedYaw;
    float    m_askedPitch;
    float    m_askedDistance;
    float    m_maxDistance;
    float    m_minDistance;
    float    m_askedLift;
    CCamPoint m_eye;
    CCamPoint m_oppositeEye;
    CCamPoint m_lookAt;
    CCamFov   m_fov;
    // Terrain vertices along one direction, reused by every terrain test.
    TArray<MathVec3> m_lineList;
};

// Shared angle and value easing.
float CamWrapPi (float angle);
float CamApproachAngle (float from, float to, float rate, float step, float * outDelta);
float CamApproachValue (float from, float to, float rate, float step);
// The point resting where a sphere of radius r, lowered from far above p, first touches
// the terrain grid; p itself when it is off the map or the sphere reaches it untouched.
MathVec3 CamLiftOutOfTerrain (const MathVec3 & p, float r);

//===========================================================================
// Controllers
//===========================================================================
class CCamController {
public:
    virtual ~CCamController () = default;
    // False: the view is not updated this frame.
    virtual bool Update (CCamState & state, float step, AgentId focus) = 0;
    virtual void OnBuffAdded (uint32_t /*skill*/) {}
    virtual void Detach (CCamState & /*state*/) {}
    // Bit 4 of dragFlags turns, bit 2 zooms.
    virtual void OnDrag (CCamState & state, uint32_t dragFlags, const MathVec2 & delta);
    virtual void OnWheel (CCamState & state, int steps);
    virtual void OnBuffRemoved (uint32_t /*skill*/) {}
};

const uint32_t CAM_DRAG_ZOOM = 0x2;
const uint32_t CAM_DRAG_TURN = 0x4;

// The follow cameras' buff flags and focus point.
class CCamFollowBase : public CCamController {
public:
    void OnBuffAdded (uint32_t skill) override { SetBuff(skill, true); }
    void OnBuffRemoved (uint32_t skill) override { SetBuff(skill, false); }
    // The default drag; without free look the character then faces where the camera looks.
    void OnDrag (CCamState & state, uint32_t dragFlags, const MathVec2 & delta) override;

    uint32_t m_buffHighView = 0;
    uint32_t m_buffLiftedView = 0;

protected:
    void SetBuff (uint32_t skill, bool on);
    // The focus point on the agent's upper body (heightFactor of its height), and its
    // facing; false (logged once a controller) when the agent's view gives no numbers.
    bool Focus (AgentId agent, float heightFactor, MathVec3 * focus, MathVec2 * dir);
    // Distance limits: first person, the high-view buff's, or the normal ones.
    void Limits (CCamState & state) const;
    void LimitsNoFirstPerson (CCamState & state) const;
    // Toward 275 at 5 a second after a minute without clicks, unless zoomed since built.
    static void IdlePullIn (CCamState & state, float step);

    bool m_badLogged = false;
};

// Kind 0: behind the character only while the keys turn it and the camera looks its way.
class CCamFollow : public CCamFollowBase {
public:
    CCamFollow (CCamState & state, AgentId lookAtAgent);
    bool Update (CCamState & state, float step, AgentId focus) override;
    void Detach (CCamState & state) override { LimitsNoFirstPerson(state); }
    void OnWheel (CCamState & state, int steps) override;

    // Three outward wheel steps within a short time leave the first-person view.
    void TickFirstPersonExit (CCamState & state, float step);

    AgentId  m_lookAtAgent;
    uint32_t m_aligned = 1;
};

// Kind 6: behind the focus character's shown facing.
class CCamFollowFacing : public CCamFollowBase {
public:
    explicit CCamFollowFacing (CCamState & state);
    bool Update (CCamState & state, float step, AgentId focus) override;
    void Detach (CCamState & state) override;
    void OnDrag (CCamState &, uint32_t, const MathVec2 &) override {}
    void OnWheel (CCamState &, int) override {}
};

// Kind 4: behind the character's facing unless the user steers the camera.
class CCamFollowBehind : public CCamFollowFacing {
public:
    CCamFollowBehind (CCamState & state, AgentId lookAtAgent);
    bool Update (CCamState & state, float step, AgentId focus) override;
    void OnDrag (CCamState & state, uint32_t dragFlags, const MathVec2 & delta) override;

    AgentId  m_lookAtAgent;
    uint32_t m_holding;
};

// Kind 5: behind the facing the character client holds.
class CCamFollowMove : public CCamFollowBase {
public:
    explicit CCamFollowMove (CCamState & state);
    bool Update (CCamState & state, float step, AgentId focus) override;
    void Detach (CCamState & state) override { LimitsNoFirstPerson(state); }
    void OnWheel (CCamState & state, int steps) override;
};

// The look toward a second agent: asked yaw and tension 3; false without both agents.
bool CamLookAtAgent (CCamState & state, AgentId agent, AgentId lookAtAgent, float * tension);
// A follow camera starts from the remembered view (flag 0x20 set, asked yaw and distance
// the remembered ones).
void CamBeginFollow (CCamState & state);
// The keys turn the character now: they were pressed after the last camera input and
// the last move order.
bool CamIsTurningByKeys (const CCamState & state);
// A quarter second has passed since camera input and since the reset.
bool CamIsSettled (const CCamState & state);
// The place, facing and height of a valid agent whose numbers (they come from the
// server) are all finite; false otherwise, logged once through *logged.
bool CamAgentPlace (AgentId agent, MathVec3 * p, MathVec2 * dir, float * height, bool * logged);
// A drag or a wheel step takes the pitch from the user, no longer from the curve.
inline void CamPitchByHand (CCamState & state) {
    if (state.m_pitchMode == 0)
        state.m_pitchMode = 1;
}
// The direction from the current eye to the current look-at point (minus infinity for
// what is not a number).
float CamViewYaw (const CCamState & state);

//===========================================================================
// The cameras beyond walking
//===========================================================================
// Kind 1: the running scene's camera: cuts, or swings about the look-at point.
class CCamCinematic : public CCamController {
public:
    bool Update (CCamState & state, float step, AgentId focus) override;
    void OnDrag (CCamState &, uint32_t, const MathVec2 &) override {}
    void OnWheel (CCamState &, int) override {}

    // The scene reported its end: the camera drops its mode after this update.
    bool m_ended = false;
    bool m_badFovLogged = false;
};

// Kind 2: circles slowly about the dead character, turning the short way toward its
// facing, until a drag or a wheel step stops it.
class CCamDeathOrbit : public CCamController {
public:
    CCamDeathOrbit (CCamState & state, AgentId focus);
    bool Update (CCamState & state, float step, AgentId focus) override;
    void Detach (CCamState & state) override;
    void OnDrag (CCamState & state, uint32_t dragFlags, const MathVec2 & delta) override;
    void OnWheel (CCamState & state, int steps) override;

    float m_turnDirection;
    float m_orbiting = 1;
    float m_lift = 0;
    bool  m_badLogged = false;
};

// Kind 7: an observer's view of an agent, or of a marker, from afar.
class CCamObserver : public CCamController {
public:
    // The point 100 above the agent, or above the ground at the marker; false for a
    // marker the character client does not know.
    static bool FindFocus (AgentId agent, uint32_t marker, MathVec3 * focus);
    CCamObserver (CCamState & state, AgentId agent, const MathVec3 & focus);
    bool Update (CCamState & state, float step, AgentId focus) override;
    void Detach (CCamState & state) override;

    AgentId   m_agent;
    CCamPoint m_focus;
    bool      m_badLogged = false;

    // The orbit state's limits and, coming from a follow camera, its pitch curve.
    struct Framing {
        float minDistance, maxDistance, nearPitch, farPitch, askedDistance;
    };

protected:
    CCamObserver (CCamState & state, AgentId agent, const MathVec3 & focus, const Framing & framing);
};

// Kind 8: the observer that finds the fighting by itself and turns and zooms toward it,
// unless the user moved the camera lately.
class CCamObserverAuto : public CCamObserver {
public:
    CCamObserverAuto (CCamState & state, AgentId agent, const MathVec3 & focus);
    bool Update (CCamState & state, float step, AgentId focus) override;
    // The average position of the non-player characters between inner and outer
    // (horizontally) from src, leaving out team's (0: none); src when there are none.
    MathVec3 AverageAgents (const MathVec3 & src, float inner, float outer, uint32_t team);

    float m_turnRamp = 1;
    float m_followRamp = 1;
    TArray<AgentId> m_reusableAgentArray;
};

// Kind 9: the controlled character framed with its partner of a pair skill.
class CCamPair : public CCamController {
public:
    explicit CCamPair (CCamState & state);
    bool Update (CCamState & state, float step, AgentId focus) override;
    void OnDrag (CCamState & state, uint32_t dragFlags, const MathVec2 & delta) override;
    void OnWheel (CCamState & state, int steps) override;
    // The partner: the first friendly non-player character of the pair team, else the
    // first hostile character; 0 for none.
    static AgentId FindPartner ();

    uint32_t m_aligned = 0;
    bool     m_badLogged = false;
};

// Kind 3: the developer's free camera, flown with the keys about a point of its own.
class CCamFree : public CCamController {
public:
    explicit CCamFree (CCamState & state);
    bool Update (CCamState & state, float step, AgentId focus) override;
    void Detach (CCamState & state) override;
    void OnDrag (CCamState & state, uint32_t dragFlags, const MathVec2 & delta) override;
    void OnWheel (CCamState & state, int steps) override;
    // The exact view as a line to chat channel 10.
    static void PostViewText (const CCamState & state);

    MathVec3 m_position;
    float    m_moveSpeed = 50;
    float    m_turnSpeed = 50;
    uint32_t m_textShown = 0;
};
// The free camera's held keys (CAM_FREE_KEY_*) and speed factor, for the whole process.
const uint32_t CAM_FREE_KEY_FORWARD  = 0x1;
const uint32_t CAM_FREE_KEY_BACK     = 0x2;
const uint32_t CAM_FREE_KEY_LEFT     = 0x4;
const uint32_t CAM_FREE_KEY_RIGHT    = 0x8;
const uint32_t CAM_FREE_KEY_UP       = 0x10;
const uint32_t CAM_FREE_KEY_DOWN     = 0x20;
const uint32_t CAM_FREE_KEY_SHOW     = 0x40;
const uint32_t CAM_FREE_KEY_YAW_UP   = 0x80;
const uint32_t CAM_FREE_KEY_YAW_DOWN = 0x100;
const uint32_t CAM_FREE_KEY_PITCH_UP = 0x200;
const uint32_t CAM_FREE_KEY_PITCH_DOWN = 0x400;
uint32_t & CamFreeKeys ();
float &    CamFreeSpeedScale ();

// Where the scene camera comes from: the cinematic client unless a test stands in.
typedef bool (* CamCinematicSource) (float step, MathVec3 * eye, MathVec3 * lookAt, float * fov, uint32_t * flags);
#if defined(VD_TEST_BUILD)
void CamSetCinematicSourceForTests (CamCinematicSource source);
#endif

// The first-person view outlives the controllers (and map changes).
struct CamFirstPerson {
    uint32_t on;
    float    exitCount;
};
CamFirstPerson & CamGetFirstPerson ();
// The game field of view and the drag rotation factor (gmcam.cpp).
float CamGetFov ();
float CamGetRotateSpeed ();
// The state the camera owns, for the tests.
CCamState & CamGetState ();
CCamController * CamGetController ();
uint32_t CamGetKind ();
// The shake in progress: seconds left and the random shake's amplitude (0 for a smooth one).
void CamGetShake (float * seconds, float * jitter);
