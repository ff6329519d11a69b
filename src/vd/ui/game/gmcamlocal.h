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
