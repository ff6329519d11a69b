// The game camera: once a frame it decides where the view of the world looks from and
// at, and with which field of view. One camera for the process; its controller (which
// follows the focus agent in one of several ways) is picked from the mode requests that
// walking, the game view and other panels raise and drop. The camera also shakes on
// request, fades the focus character out when it comes too close, and frames the
// controlled character differently under a few skills' buffs.
//
// The game view drives it: input, the per-frame update (GmCamUpdate), focus changes.
// GmCamComputeStart and GmCamCalcOrbitView are fixed orbit views of a point that leave
// the camera alone: the game view seeds its view with the first until the camera's
// first update.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"
#include "engine/frame/frame.h"
#include "vd/ui/uimsg.h"

// The mode requests, highest precedence first where they choose a controller: free
// camera, automatic observer, observer, cinematic, death orbit, pair skill, steering
// (the primary button), stick, walking after an about-face; none of these: the default
// follow. Mouse look and outpost are recorded but choose nothing.
const uint32_t GM_CAM_MODE_CINEMATIC    = 0;
const uint32_t GM_CAM_MODE_DEATH        = 1;
const uint32_t GM_CAM_MODE_FREE         = 2;
const uint32_t GM_CAM_MODE_STICK        = 3;
const uint32_t GM_CAM_MODE_WALK         = 4;
const uint32_t GM_CAM_MODE_MOUSE_LOOK   = 5;
const uint32_t GM_CAM_MODE_STEER        = 6;
const uint32_t GM_CAM_MODE_OBSERVER     = 7;
const uint32_t GM_CAM_MODE_OBSERVER_AUTO = 8;
const uint32_t GM_CAM_MODE_OUTPOST      = 9;
const uint32_t GM_CAM_MODE_PAIR         = 10;
const uint32_t GM_CAM_MODES             = 11;

// Drag flags of GmCamOnDrag (the held buttons of the relative mouse move).
const uint32_t GM_CAM_DRAG_ZOOM         = 0x2;
const uint32_t GM_CAM_DRAG_TURN         = 0x4;

// A buff of the controlled character: its skill, the buff message's second word, the
// buff's id.
struct GmCamBuff {
    uint32_t skill;
    uint32_t value;
    uint32_t buffId;
};

// The start view of a map, from the travel's start point and facing (radians): it looks
// at the point 80 units above the terrain at the start's x and y (the ground plane z = 0
// without a map; z grows downwards) from 400 units behind it along the facing, 0.224 rad
// above the horizon.
void     GmCamComputeStart (const UiStartPos & start, float facing, MathVec3 * eye, MathVec3 * target);
// The same orbit view of any ground point and yaw (radians), for the pre-game scene.
void     GmCamCalcOrbitView (const MathVec2 & ground, float yaw, MathVec3 * eye, MathVec3 * target);

// The frame's update by step seconds: the outputs keep their values on a frame without a
// controller, or whose controller cannot follow its focus.
void     GmCamUpdate (float step, MathVec3 * eye, MathVec3 * lookAt, float * fov);
// The current view (looking behind when asked to); all three pointers are required.
void     GmCamGetView (MathVec3 * eye, MathVec3 * lookAt, float * fov);
// Look-at point minus eye of the current view.
void     GmCamGetLookVector (MathVec3 * out, bool honourLookBehind);

// mode < GM_CAM_MODES (asserted).
void     GmCamSetMode (uint32_t mode, bool on);
uint32_t GmCamGetMode (uint32_t mode);
uint32_t GmCamTestMode (uint32_t mode);
void     GmCamSetAgent (uint32_t agent);
void     GmCamSetMarker (uint32_t marker);
void     GmCamOnAgentDestroyed (uint32_t agent);
void     GmCamToggleLookAt (uint32_t agent);
// Every mode request off, the controller gone, the view forgotten. The first-person
// view survives it.
void     GmCamReset ();
void     GmCamSetLookBehind (bool on);
// The developer free camera's keys (while mode GM_CAM_MODE_FREE is raised): registered
// with the view's keys; a key-down or key-up it takes sets *consumed (gmcamfree.cpp).
void     GmCamRegisterFreeKeys (FrameId frame);
void     GmCamOnFreeKeyDown (uint32_t key, bool * consumed);
void     GmCamOnFreeKeyUp (uint32_t key, bool * consumed);
void     GmCamSetFreeLook (bool on);
bool     GmCamIsFreeLook ();
void     GmCamSetInvertY (bool on);

// Input: a relative mouse move with its drag flags, wheel notches (in is positive), the
// stick's turning rate (per second, each axis -1..1).
void     GmCamOnDrag (uint32_t dragFlags, const MathVec2 & delta);
void     GmCamOnWheel (int steps);
void     GmCamSetRotateRate (const MathVec2 & axes);
// The user's recent activity, which the follow cameras weigh: a keyboard turn began, a
// move order was given, an agent was selected by a click.
void     GmCamNoteWalkKeys ();
void     GmCamNoteMoveOrder ();
void     GmCamNoteInteract ();

// Buffs of the controlled character.
void     GmCamOnBuffAdded (const GmCamBuff & buff);
void     GmCamOnBuffRemoved (uint32_t buffId);

// A random shake of duration seconds; a smooth one along a spline whose points move
// every period seconds.
void     GmCamShake (float duration, float amplitude);
void     GmCamShakeSmooth (float amplitude, float period, float duration);

// Field of view in degrees, mouse rotation factor (at least 0.001).
void     GmCamSetFov (float degrees);
float    GmCamGetFov ();                  // radians
void     GmCamSetRotateSpeed (float factor);
float    GmCamGetRotateSpeed ();
