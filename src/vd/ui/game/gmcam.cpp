// The game camera in its least form (see gmcam.h).
#include "vd/ui/game/gmcam.h"
#include <cmath>
#include "base/rtl/err.h"
#include "engine/map/map.h"

namespace {

const float DEGREES_TO_RADIANS = 3.14159265f / 180.0f;
const float ROTATE_SPEED_MIN   = 0.001f;
// The fixed orbit view of a start point.
const float START_LOOK_HEIGHT  = 80;
const float START_DISTANCE     = 400;
const float START_PITCH        = 0.224f;

float s_fov = 75 * DEGREES_TO_RADIANS;
float s_rotateSpeed = 1;

} // namespace

void GmCamComputeStart (const UiStartPos & start, float facing, MathVec3 * eye, MathVec3 * target) {
    GmCamCalcOrbitView({ start.x, start.y }, facing, eye, target);
}

void GmCamCalcOrbitView (const MathVec2 & ground, float yaw, MathVec3 * eye, MathVec3 * target) {
    ASSERT(eye && target);
    const float altitude = MapIsCreated() ? MapQueryTerrainAltitude(ground, 0) : 0;
    *target = { ground.x, ground.y, altitude - START_LOOK_HEIGHT };
    const float level = std::cos(START_PITCH);
    *eye = { target->x - START_DISTANCE * level * std::cos(yaw), target->y - START_DISTANCE * level * std::sin(yaw),
             target->z - START_DISTANCE * std::sin(START_PITCH) };
}

void GmCamSetFov (float degrees) {
    s_fov = degrees * DEGREES_TO_RADIANS;
}

float GmCamGetFov () {
    return s_fov;
}

void GmCamSetRotateSpeed (float factor) {
    s_rotateSpeed = factor < ROTATE_SPEED_MIN ? ROTATE_SPEED_MIN : factor;
}

float GmCamGetRotateSpeed () {
    return s_rotateSpeed;
}
