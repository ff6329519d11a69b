// The pre-game camera: each mode's targets and what the player may do in it, the login
// view's orbit, the limits of turns and zooms, the look-at geometry with up -z, and the
// height at which a character is framed.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "vd/ui/uipregamecamera.h"

namespace {

// Copying the bits gives the exact float, so EXPECT_EQ can tell apart values that a rounded
// decimal literal might merge.
float Bits (uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

TEST(UiPregameCamera, EachModesTargetsAndFlags) {
    // About 0.019 rad, a little above level.
    const float raised = Bits(0x3C9BB20D);
    UiPregameCamera camera;
    UiPregameCameraInit(&camera, { 0, 0, 0 });
    // Odd starting targets, so the values checked next can only come from the mode change.
    camera.yaw.target = camera.pitch.target = 0.5f;
    camera.distance.target = 200;

    // Select from the login view raises the camera; from a creation step it keeps it.
    UiPregameCameraSetMode(&camera, UI_PREGAME_CAMERA_SELECT);
    EXPECT_EQ(raised, camera.pitch.target);
    EXPECT_EQ(100.0f, camera.distance.target);
    EXPECT_EQ(0.0f, camera.yaw.target);
    EXPECT_EQ(1.3089970f, camera.fov.target);

    UiPregameCameraSetMode(&camera, UI_PREGAME_CAMERA_CREATION);
    EXPECT_EQ(raised, camera.pitch.target);
    // One float step above 120 (0x42F00000), which is why the next check insists that it is not
    // 120.
    EXPECT_EQ(Bits(0x42F00001), camera.distance.target);
    EXPECT_NE(120.0f, camera.distance.target);

    UiPregameCameraSetMode(&camera, UI_PREGAME_CAMERA_CLOSE_UP);
    EXPECT_EQ(85.0f, camera.distance.target);
    EXPECT_EQ(0.8726647f, camera.fov.target);
    // Moved by hand as a player would: coming back to select from a close-up must keep this tilt
    // and distance and reset only the field of view.
    camera.pitch.target = 0.3f;
    camera.distance.target = 150;
    UiPregameCameraSetMode(&camera, UI_PREGAME_CAMERA_SELECT);
    EXPECT_EQ(0.3f, camera.pitch.target);
    EXPECT_EQ(150.0f, camera.distance.target);
    EXPECT_EQ(1.3089970f, camera.fov.target);

    UiPregameCameraSetMode(&camera, UI_PREGAME_CAMERA_LOGIN);
    EXPECT_EQ(0.0f, camera.pitch.target);
    EXPECT_EQ(100.0f, camera.distance.target);

    EXPECT_EQ(0u, UiPregameCameraFlags(UI_PREGAME_CAMERA_LOGIN));
    // Creation keeps just one of the three bits; the limits test below shows tilt and zoom refused
    // in that mode.
    EXPECT_EQ(2u, UiPregameCameraFlags(UI_PREGAME_CAMERA_CREATION));
    EXPECT_EQ(7u, UiPregameCameraFlags(UI_PREGAME_CAMERA_CLOSE_UP));
    EXPECT_EQ(7u, UiPregameCameraFlags(UI_PREGAME_CAMERA_SELECT));
}

TEST(UiPregameCamera, TheLoginViewOrbitsAndIgnoresTheMouse) {
    UiPregameCamera camera;
    UiPregameCameraInit(&camera, { 0, 0, 0 });
    // Ten seconds at 0.01 rad a second make 0.1.
    UiPregameCameraUpdate(&camera, 10.0f);
    EXPECT_NEAR(0.1f, camera.yaw.value, 1e-6);
    EXPECT_EQ(camera.yaw.value, camera.yaw.target) << "the target follows the orbit";
    // One more second gives 3.15, past pi, so a full turn comes off: about -3.133.
    camera.yaw.value = camera.yaw.target = 3.14f;
    UiPregameCameraUpdate(&camera, 1.0f);
    EXPECT_NEAR(3.15f - 6.28318531f, camera.yaw.value, 1e-5) << "wrapped to near -pi";

    const UiPregameCamera before = camera;
    UiPregameCameraTurn(&camera, 300, 300);
    UiPregameCameraZoom(&camera, 50);
    UiPregameCameraWheel(&camera, -120);
    EXPECT_EQ(before.yaw.value, camera.yaw.value);
    EXPECT_EQ(before.pitch.value, camera.pitch.value);
    EXPECT_EQ(before.distance.value, camera.distance.value);

    // Outside the login view nothing orbits.
    UiPregameCameraSetMode(&camera, UI_PREGAME_CAMERA_SELECT);
    // Value and target are equal, so easing towards the target has nothing to move and any change
    // would be an orbit.
    camera.yaw = { 1, 0.5f, 0.5f, 0 };
    UiPregameCameraUpdate(&camera, 1.0f);
    EXPECT_EQ(0.5f, camera.yaw.value);
}

TEST(UiPregameCamera, TurnsAndZoomsStopAtTheirLimits) {
    UiPregameCamera camera;
    UiPregameCameraInit(&camera, { 0, 0, 0 });
    UiPregameCameraSetMode(&camera, UI_PREGAME_CAMERA_SELECT);
    // Dragging up (negative dy) raises the pitch by about 0.0013963 rad a unit, so -100 gives
    // 0.1396. The limits are not symmetric: about 54 degrees one way and 14 the other.
    static const struct Case {
        float dy, pitch;
    } pitches[] = { { -10000, 0.9424779f }, { 10000, -0.24504423f }, { -100, 0.13962634f } };
    for (const Case & c : pitches) {
        // Each case starts level, or the clamped result of the one before would carry over.
        camera.pitch = { 1, 0, 0, 0 };
        UiPregameCameraTurn(&camera, 0, c.dy);
        EXPECT_NEAR(c.pitch, camera.pitch.value, 1e-6) << c.dy;
        EXPECT_EQ(camera.pitch.value, camera.pitch.target);
    }
    // Zoom adds z to the distance one for one, 100 + 20 = 120, and stops at 85 and 250.
    static const struct Zoom {
        float z, distance;
    } zooms[] = { { -1000, 85 }, { 1000, 250 }, { 20, 120 } };
    for (const Zoom & c : zooms) {
        camera.distance = { 1, 100, 100, 0 };
        UiPregameCameraZoom(&camera, c.z);
        EXPECT_EQ(c.distance, camera.distance.value) << c.z;
        EXPECT_EQ(c.distance, camera.distance.target);
    }
    camera.distance = { 1, 100, 100, 0 };
    // Each 120 of wheel movement is worth 13.75 units, and a positive delta moves closer: 100 -
    // 27.5 = 72.5, below the limit.
    UiPregameCameraWheel(&camera, 240);
    EXPECT_FLOAT_EQ(85.0f, camera.distance.value) << "72.5 stops at 85";
    // Counts from the clamped 85, not from 72.5: the overshoot is dropped, so the first step back
    // shows at once.
    UiPregameCameraWheel(&camera, -120);
    EXPECT_FLOAT_EQ(98.75f, camera.distance.value);

    // Yaw comes back within -pi..pi by one turn.
    camera.yaw = { 1, 3.1f, 3.1f, 0 };
    UiPregameCameraTurn(&camera, 100, 0);
    EXPECT_NEAR(3.1f + 0.13962634f - 6.28318531f, camera.yaw.value, 1e-5);

    // A creation step turns but neither tilts nor zooms.
    UiPregameCameraSetMode(&camera, UI_PREGAME_CAMERA_CREATION);
    // Both values lie well inside the limits, so staying put means the mode refused the input, not
    // that a clamp caught it.
    camera.pitch = { 1, 0, 0, 0 };
    camera.distance = { 1, 120, 120, 0 };
    UiPregameCameraTurn(&camera, 10, 10);
    UiPregameCameraZoom(&camera, 10);
    EXPECT_EQ(0.0f, camera.pitch.value);
    EXPECT_EQ(120.0f, camera.distance.value);
}

TEST(UiPregameCamera, GeometryWithUpMinusZ) {
    UiPregameCamera camera;
    UiPregameCameraInit(&camera, { 10, 20, 30 });
    camera.pitch.value = 0.5f;
    camera.yaw.value = 1.0f;
    camera.distance.value = 100;
    // The first component shifts the look point horizontally along the yaw direction, towards the
    // eye when positive; the second is its height above the anchor.
    camera.offset.value = { 4, 60 };
    MathVec3 eye, look;
    UiPregameCameraCompute(camera, false, &eye, &look);
    EXPECT_NEAR(10 + 4 * sin(1.0), look.x, 1e-4);
    EXPECT_NEAR(20 + 4 * cos(1.0), look.y, 1e-4);
    EXPECT_NEAR(30 - 60, look.z, 1e-4) << "heights are negative z";
    // The eye sits at the given distance from the look point, not from the anchor. In z that is
    // -30 - 100 * sin(0.5), about -77.9.
    EXPECT_NEAR(look.x + 100 * sin(1.0) * cos(0.5), eye.x, 1e-3);
    EXPECT_NEAR(look.y + 100 * cos(1.0) * cos(0.5), eye.y, 1e-3);
    EXPECT_NEAR(look.z - 100 * sin(0.5), eye.z, 1e-3) << "a raised eye is above: smaller z";

    // The target camera reads the targets.
    UiPregameCameraCompute(camera, true, &eye, &look);
    // Only values were changed above, so the targets still hold what Init set: yaw 0 and offset
    // (-50, 75). The negative offset puts the look point beyond the anchor as seen from the eye,
    // at (10, -30, -45).
    EXPECT_NEAR(10 - 50 * sin(0.0), look.x, 1e-4);
    EXPECT_NEAR(20 - 50, look.y, 1e-4);
    EXPECT_NEAR(30 - 75, look.z, 1e-4);
}

TEST(UiPregameCamera, FramingHeights) {
    UiPregameCamera camera;
    UiPregameCameraInit(&camera, { 0, 0, 0 });
    // The login view frames no character: the call returns false and leaves the offset as Init set
    // it.
    EXPECT_FALSE(UiPregameCameraBeginFrame(&camera));
    EXPECT_EQ(-50.0f, camera.offset.target.x);
    EXPECT_EQ(75.0f, camera.offset.target.y);

    // Worked through: 90 - 60 / 2 = 60 for a tall character in select, 70 / 2 = 35 for an
    // unmeasured one, and 80 - 0.8 * 60 / 2 = 56 in creation.
    static const struct Case {
        EUiPregameCameraMode mode;
        float lower, upper, total, span, height;
    } cases[] = {
        { UI_PREGAME_CAMERA_SELECT, 10, 80, 90, 60, 60 },         // taller than the span: T - S/2
        { UI_PREGAME_CAMERA_SELECT, 10, 80, 90, 100, 45 },        // shorter: T/2
        { UI_PREGAME_CAMERA_SELECT, 0, 0, 0, 100, 35 },           // unmeasured: 70 tall
        { UI_PREGAME_CAMERA_CREATION, 10, 80, 90, 60, 56 },       // U - 0.8 S / 2
        { UI_PREGAME_CAMERA_CREATION, 10, 80, 90, 200, 40 },      // U/2
        { UI_PREGAME_CAMERA_CLOSE_UP, 10, 80, 90, 120, 45 },
    };
    for (const Case & c : cases) {
        camera.mode = c.mode;
        // The order matters: BeginFrame first puts the look point at a fixed height for measuring,
        // SetHeights stores the measurements, and Frame then replaces that height using the span.
        ASSERT_TRUE(UiPregameCameraBeginFrame(&camera));
        EXPECT_EQ(35.0f, camera.offset.target.y) << "measured with the look point 35 up";
        UiPregameCameraSetHeights(&camera, c.lower, c.upper, c.total);
        UiPregameCameraFrame(&camera, c.span);
        EXPECT_EQ(0.0f, camera.offset.target.x);
        EXPECT_FLOAT_EQ(c.height, camera.offset.target.y) << c.mode << " span " << c.span;
    }

    // The span at the anchor: the two rays from the eye carried out to the anchor's
    // horizontal distance (h) from the bottom point.
    camera.anchor = { 0, 0, 0 };
    // With up as -z, p0 is the bottom point and p1 the top one; their rays leave the eye 45
    // degrees down and up.
    const MathVec3 eye = { 0, 10, -5 };
    const MathVec3 p0 = { 0, 9, -4 }, p1 = { 0, 9, -6 };
    const float h = 9;
    const float d = 1 / sqrtf(2.0f);
    // The distance h multiplies the unit ray's z and is added to each point's own z: -4 + 6.364 =
    // 2.364 at the bottom, -6 - 6.364 = -12.364 at the top, a span of about 14.73.
    EXPECT_NEAR((h * d + -4) - (h * -d + -6), UiPregameCameraSpan(camera, eye, p0, p1), 1e-4);
}

} // namespace
