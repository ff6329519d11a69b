// The pre-game scene's orbit camera: followers for pitch, yaw, distance, field of view
// and the look point's offset, the four camera modes with what the player may do in
// each, the orbit of the login view, mouse turns and zooms within their limits, and the
// height at which the framed character is looked at.
//
// Geometry: up is -z (heights are negative z). From pitch p, yaw y, distance D, offset
// (L, H) and the anchor A where characters stand:
//     look = (A.x + L sin y, A.y + L cos y, A.z - H)
//     eye  = look + D (sin y cos p, cos y cos p, -sin p)
// The current camera uses the followers' values, the target camera their targets.
//
// Threads: the game thread (plain records).
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"
#include "vd/ui/uismooth.h"

enum EUiPregameCameraMode : uint32_t {
    UI_PREGAME_CAMERA_LOGIN,            // orbits; the player can do nothing
    UI_PREGAME_CAMERA_CREATION,         // a creation step: yaw
    UI_PREGAME_CAMERA_CLOSE_UP,         // a close-up creation step: pitch, yaw and zoom
    UI_PREGAME_CAMERA_SELECT,           // character select: pitch, yaw and zoom
    UI_PREGAME_CAMERA_MODES
};

// What a mode lets the player do.
const uint32_t UI_PREGAME_CAMERA_PITCH = 1;
const uint32_t UI_PREGAME_CAMERA_YAW   = 2;
const uint32_t UI_PREGAME_CAMERA_ZOOM  = 4;

const float UI_PREGAME_CHAR_HEIGHT  = 70.0f;    // the height of a character not measured yet
const float UI_PREGAME_FAR          = 48000.0f;

struct UiPregameCamera {
    SmoothFollower       pitch;         // radians above the look point
    EUiPregameCameraMode mode;
    SmoothFollower2      offset;        // x: lateral L along the heading, y: height H above the anchor
    SmoothFollower       distance;
    SmoothFollower       fov;           // radians, as FrameSetCamera takes it
    float                charHeight;    // the framed character's height span
    float                lowerHeight;
    float                upperHeight;
    SmoothFollower       yaw;           // radians, kept within -pi..pi
    MathVec3             anchor;
};

// The login view: pitch 0, distance 100, 75 degrees, offset (-50, 75), heights 70.
void     UiPregameCameraInit (UiPregameCamera * camera, const MathVec3 & anchor);
uint32_t UiPregameCameraFlags (EUiPregameCameraMode mode);
// Enters the mode with its targets (message 81's table; select keeps pitch, distance and
// yaw unless it comes from the login view). Framing is the caller's.
void     UiPregameCameraSetMode (UiPregameCamera * camera, EUiPregameCameraMode mode);
// The eye and look point of the current (target false) or target camera.
void     UiPregameCameraCompute (const UiPregameCamera & camera, bool target, MathVec3 * eye, MathVec3 * look);
// A render turn of t seconds: the login view's orbit (0.01 rad/s, wrapping at pi, the
// target following), then every follower steps.
void     UiPregameCameraUpdate (UiPregameCamera * camera, float t);

// Mouse input as the mode allows it, the targets following the values: a turn by dx, dy
// (0.08 degrees a unit; pitch within -0.24504423..0.9424779, yaw wrapped into -pi..pi)
// and a zoom by z (distance within 85..250). A wheel delta zooms by -(delta / 120) 13.75
// outside the login view.
void     UiPregameCameraTurn (UiPregameCamera * camera, float dx, float dy);
void     UiPregameCameraZoom (UiPregameCamera * camera, float z);
void     UiPregameCameraWheel (UiPregameCamera * camera, int delta);

// Framing sets the offset's target. BeginFrame: in the login view (-50, 75), and false;
// otherwise (0, 35) for measuring, and true: the caller then takes the visible span S at
// the anchor from the target camera (UiPregameCameraSpan) and the framed character's
// heights, and Frame sets (0, H) with H = T - S/2 for a character taller than S (T its
// height; in the creation mode U, its upper height, and 0.8 S), else half its height.
// Heights measured as (0, 0) count as 70.
bool     UiPregameCameraBeginFrame (UiPregameCamera * camera);
void     UiPregameCameraSetHeights (UiPregameCamera * camera, float lower, float upper, float total);
void     UiPregameCameraFrame (UiPregameCamera * camera, float span);
// The visible span at the anchor from the eye and the near-plane points unprojected
// from the screen's bottom (p0) and top (p1) centre.
float    UiPregameCameraSpan (const UiPregameCamera & camera, const MathVec3 & eye, const MathVec3 & p0,
             const MathVec3 & p1);
