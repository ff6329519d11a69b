// The pre-game scene's orbit camera (see uipregamecamera.h).
#include "vd/ui/uipregamecamera.h"
#include <cmath>
#include <cstring>
#include "base/rtl/err.h"

namespace {

// Works out an orbit camera by plain arithmetic on one UiPregameCamera record that the caller
// owns. Mode changes and framing move the followers' targets, mouse turns and zooms write value
// and target together, and UiPregameCameraUpdate damps the values towards the targets. Framing is
// a sequence: BeginFrame sets a measuring offset, the caller computes the target camera and the
// span and may set the heights, then Frame writes the final offset.
const float PI_F            = 3.14159265f;
const float TWO_PI_F        = 6.28318531f;
const float FOV_WIDE        = 1.3089970f;     // 75 degrees
const float FOV_CLOSE       = 0.8726647f;     // 50 degrees
// The raised views' pitch and the creation step's distance, as bit patterns: the
// distance is the float just above 120.
const uint32_t PITCH_RAISED_BITS      = 0x3C9BB20D;     // 0.019005800
const uint32_t DISTANCE_CREATION_BITS = 0x42F00001;     // 120.00001
const float DISTANCE_LOGIN  = 100.0f;
const float DISTANCE_CLOSE  = 85.0f;
const float DISTANCE_MIN    = 85.0f;
const float DISTANCE_MAX    = 250.0f;
const float PITCH_MIN       = -0.24504423f;
const float PITCH_MAX       = 0.9424779f;
const float TURN_PER_UNIT   = 0.0013962634f;  // 0.08 degrees
const float ORBIT_RATE      = 0.01f;          // radians a second
const float WHEEL_STEP      = 13.75f;
const MathVec2 OFFSET_LOGIN = { -50.0f, 75.0f };
const MathVec2 OFFSET_MEASURE = { 0.0f, 35.0f };
const float CREATION_SPAN   = 0.8f;

// Copies the bytes, since reading a uint32_t through a float pointer would break the aliasing
// rules.
float FromBits (uint32_t bits) {
    float value;
    static_assert(sizeof(value) == sizeof(bits), "f32");
    memcpy(&value, &bits, sizeof(value));
    return value;
}

void SetBoth (SmoothFollower * follower, float value) {
    follower->value = follower->target = value;
}

// One turn at most is taken off or added, so the result lies in -pi..pi only for input within
// three pi of zero. From a wrapped yaw that allows a turn of 4500 units, 360 degrees at 0.08 each.
float WrapOnce (float angle) {
    if (angle > PI_F)
        return angle - TWO_PI_F;
    if (angle < -PI_F)
        return angle + TWO_PI_F;
    return angle;
}

float Clamp (float value, float lo, float hi) {
    return value < lo ? lo : value > hi ? hi : value;
}

} // namespace

// Value and target start equal, so the first updates have nothing to glide to.
void UiPregameCameraInit (UiPregameCamera * camera, const MathVec3 & anchor) {
    *camera = UiPregameCamera {};
    camera->pitch = { 1.0f, 0.0f, 0.0f, 0.0f };
    camera->offset = { 1.0f, OFFSET_LOGIN, OFFSET_LOGIN, { 0.0f, 0.0f } };
    camera->distance = { 1.0f, DISTANCE_LOGIN, DISTANCE_LOGIN, 0.0f };
    camera->fov = { 1.0f, FOV_WIDE, FOV_WIDE, 0.0f };
    camera->yaw = { 1.0f, 0.0f, 0.0f, 0.0f };
    camera->charHeight = camera->lowerHeight = camera->upperHeight = UI_PREGAME_CHAR_HEIGHT;
    camera->mode = UI_PREGAME_CAMERA_LOGIN;
    camera->anchor = anchor;
}

// The table is indexed by the mode, so its rows must stay in the enum's order; the static_assert
// catches only a wrong count.
uint32_t UiPregameCameraFlags (EUiPregameCameraMode mode) {
    static const uint32_t s_flags[] = {
        0,                                                                          // login
        UI_PREGAME_CAMERA_YAW,                                                      // creation
        UI_PREGAME_CAMERA_PITCH | UI_PREGAME_CAMERA_YAW | UI_PREGAME_CAMERA_ZOOM,  // close-up
        UI_PREGAME_CAMERA_PITCH | UI_PREGAME_CAMERA_YAW | UI_PREGAME_CAMERA_ZOOM,  // select
    };
    static_assert(ARRSIZE(s_flags) == UI_PREGAME_CAMERA_MODES, "s_flags out of step with EUiPregameCameraMode");
    ASSERT(mode < UI_PREGAME_CAMERA_MODES);
    return s_flags[mode];
}

// Writes targets only, so the view glides from where it is. The offset is left alone, which is why
// the caller has to frame again afterwards.
void UiPregameCameraSetMode (UiPregameCamera * camera, EUiPregameCameraMode mode) {
    const EUiPregameCameraMode previous = camera->mode;
    switch (mode) {
        case UI_PREGAME_CAMERA_LOGIN:
            camera->pitch.target = 0.0f;
            camera->distance.target = DISTANCE_LOGIN;
            camera->fov.target = FOV_WIDE;
            break;
        case UI_PREGAME_CAMERA_CREATION:
            camera->pitch.target = FromBits(PITCH_RAISED_BITS);
            camera->distance.target = FromBits(DISTANCE_CREATION_BITS);
            camera->fov.target = FOV_WIDE;
            break;
        case UI_PREGAME_CAMERA_CLOSE_UP:
            camera->pitch.target = FromBits(PITCH_RAISED_BITS);
            camera->distance.target = DISTANCE_CLOSE;
            camera->fov.target = FOV_CLOSE;
            // Yaw is wrapped into -pi..pi, so damping towards 0 turns the shorter way round.
            camera->yaw.target = 0.0f;
            break;
        case UI_PREGAME_CAMERA_SELECT:
            camera->fov.target = FOV_WIDE;
            // From a creation mode the present targets stay: leaving a close-up, the distance
            // remains 85 until the player zooms.
            if (previous == UI_PREGAME_CAMERA_LOGIN) {
                camera->pitch.target = FromBits(PITCH_RAISED_BITS);
                camera->distance.target = DISTANCE_LOGIN;
                camera->yaw.target = 0.0f;
            }
            break;
        default:
            ASSERT_SWITCH(mode);
    }
    camera->mode = mode;
}

// The eye is built on the finished look point, so the two outputs must be different objects. With
// the anchor at the origin, the login view at yaw 0 gives look (0, -50, -75) and eye (0, 50, -75).
void UiPregameCameraCompute (const UiPregameCamera & camera, bool target, MathVec3 * eye, MathVec3 * look) {
    const float p = target ? camera.pitch.target : camera.pitch.value;
    const float y = target ? camera.yaw.target : camera.yaw.value;
    const float d = target ? camera.distance.target : camera.distance.value;
    const MathVec2 offset = target ? camera.offset.target : camera.offset.value;
    const MathVec3 & a = camera.anchor;
    const float sinY = sinf(y), cosY = cosf(y), sinP = sinf(p), cosP = cosf(p);
    *look = { a.x + offset.x * sinY, a.y + offset.x * cosY, a.z - offset.y };
    *eye = { look->x + d * sinY * cosP, look->y + d * cosY * cosP, look->z - d * sinP };
}

void UiPregameCameraUpdate (UiPregameCamera * camera, float t) {
    if (camera->mode == UI_PREGAME_CAMERA_LOGIN) {
        camera->yaw.value += ORBIT_RATE * t;
        if (camera->yaw.value > PI_F)
            camera->yaw.value -= TWO_PI_F;
        // Without this the damping below would pull the yaw back towards its old target.
        camera->yaw.target = camera->yaw.value;
    }
    UiSmoothDamp(&camera->pitch, t);
    UiSmoothDamp2(&camera->offset, t);
    UiSmoothDamp(&camera->distance, t);
    UiSmoothDamp(&camera->fov, t);
    UiSmoothDamp(&camera->yaw, t);
}

// Starts from the value, not the target, so a turn during a glide ends that glide. A zero
// component is skipped, so a purely sideways move leaves a pitch glide running.
void UiPregameCameraTurn (UiPregameCamera * camera, float dx, float dy) {
    const uint32_t flags = UiPregameCameraFlags(camera->mode);
    if (dx != 0.0f && (flags & UI_PREGAME_CAMERA_YAW))
        SetBoth(&camera->yaw, WrapOnce(camera->yaw.value + dx * TURN_PER_UNIT));
    if (dy != 0.0f && (flags & UI_PREGAME_CAMERA_PITCH))
        SetBoth(&camera->pitch, Clamp(camera->pitch.value - dy * TURN_PER_UNIT, PITCH_MIN, PITCH_MAX));
}

void UiPregameCameraZoom (UiPregameCamera * camera, float z) {
    if (UiPregameCameraFlags(camera->mode) & UI_PREGAME_CAMERA_ZOOM)
        SetBoth(&camera->distance, Clamp(camera->distance.value + z, DISTANCE_MIN, DISTANCE_MAX));
}

// One notch forward (120) from distance 100 gives 86.25, and a second stops at 85. The creation
// mode passes this test but lacks the zoom flag, so the zoom drops it.
void UiPregameCameraWheel (UiPregameCamera * camera, int delta) {
    if (delta && camera->mode != UI_PREGAME_CAMERA_LOGIN)
        UiPregameCameraZoom(camera, -((float)delta / 120.0f) * WHEEL_STEP);
}

void UiPregameCameraSetHeights (UiPregameCamera * camera, float lower, float upper, float total) {
    if (lower == 0.0f && upper == 0.0f)
        lower = upper = total = UI_PREGAME_CHAR_HEIGHT;
    camera->lowerHeight = lower;
    camera->upperHeight = upper;
    camera->charHeight = total;
}

// The offset target must be set before the caller computes the target camera, which reads it.
bool UiPregameCameraBeginFrame (UiPregameCamera * camera) {
    if (camera->mode == UI_PREGAME_CAMERA_LOGIN) {
        camera->offset.target = OFFSET_LOGIN;
        return false;
    }
    camera->offset.target = OFFSET_MEASURE;
    return true;
}

// Puts the top of a tall character at the top edge: height 70 and span 50 give 70 - 25 = 45, and
// 45 + 25 is 70 again. With span 100 the look point is the middle, 35. Both branches agree where
// span and height are equal.
void UiPregameCameraFrame (UiPregameCamera * camera, float span) {
    ASSERT(camera->mode != UI_PREGAME_CAMERA_LOGIN);
    float height;
    if (camera->mode == UI_PREGAME_CAMERA_CREATION) {
        const float s = CREATION_SPAN * span;
        const float u = camera->upperHeight;
        height = s < u ? u - s / 2 : u / 2;
    }
    else {
        const float total = camera->charHeight;
        height = span < total ? total - span / 2 : total / 2;
    }
    camera->offset.target = { 0.0f, height };
}

// Follows both rays from the near plane by h, the horizontal distance of p0 from the anchor, and
// subtracts the heights reached; bottom minus top is positive as up is -z. With h 100, z of -34
// and -36 and slopes of 0.25 and -0.25: -9 - (-61) = 52.
float UiPregameCameraSpan (const UiPregameCamera & camera, const MathVec3 & eye, const MathVec3 & p0,
                           const MathVec3 & p1) {
    auto unit = [&eye] (const MathVec3 & p) {
        const MathVec3 d = { p.x - eye.x, p.y - eye.y, p.z - eye.z };
        const float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
        return length > 0 ? MathVec3{ d.x / length, d.y / length, d.z / length } : MathVec3{ 0, 0, 0 };
    };
    const MathVec3 d0 = unit(p0), d1 = unit(p1);
    const float hx = p0.x - camera.anchor.x, hy = p0.y - camera.anchor.y;
    const float h = sqrtf(hx * hx + hy * hy);
    return (h * d0.z + p0.z) - (h * d1.z + p1.z);
}
