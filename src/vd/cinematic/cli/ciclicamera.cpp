// The capture of the game camera: where the scene's camera starts from.
#include <cmath>
#include "base/rtl/log.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/cinematic/cli/cicliscript.h"
#include "vd/ui/uimsg.h"

void ScriptCaptureCamera (CineScript * script) {
    MathVec3 position = { HUGE_VALF, HUGE_VALF, HUGE_VALF };
    MathVec3 lookAt = { HUGE_VALF, HUGE_VALF, HUGE_VALF };
    float fov = HUGE_VALF;
    UiMsgCameraView query = { &position, &lookAt, &fov };
    CineBroadcast(UI_MSG_CAMERA_VIEW, &query);
    // Without a game view (or with a camera straight above its target) the scene keeps
    // the camera it had.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z) ||
            !std::isfinite(lookAt.x) || !std::isfinite(lookAt.y) || !std::isfinite(lookAt.z)) {
        LogMsg(2, "Cinematic: no game camera to start from; the scene's own start is kept");
        return;
    }
    const MathVec3 v = { position.x - lookAt.x, position.y - lookAt.y, position.z - lookAt.z };
    if (!v.x && !v.y) {
        LogMsg(2, "Cinematic: the game camera looks straight down; the scene's own start is kept");
        return;
    }
    const float distance = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    CineAngle & a = script->startAngle;
    a.distance = distance;
    a.pitch = CineWrapAngle(std::asin(-v.z / distance));
    a.yaw = CineWrapAngle(std::atan2(v.y / distance, v.x / distance));
    a.motion = 0;
    script->startLookAt = lookAt;
    // The scene's own field of view, not the game's.
    script->startFov = CINE_DEFAULT_FOV;
    script->angle = script->startAngle;
    script->fov = script->startFov;
    script->lookAt = script->startLookAt;
}
