// The game view and the game interface's context in their least forms (see gm.h).
#include "vd/ui/game/gm.h"
#include "base/rtl/err.h"
#include "engine/frame/frameservice.h"
#include "vd/ui/uilocal.h"

namespace {

const float DEGREES_TO_RADIANS = 3.14159265f / 180.0f;
const float ROTATE_SPEED_MIN   = 0.001f;

bool  s_context;
float s_fov = 75 * DEGREES_TO_RADIANS;
float s_rotateSpeed = 1;

} // namespace

uint32_t GmViewProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            FrameSubscribeMsg(hdr.frameId, FRAME_MSG_RENDER_TICK);
            return 0;
        case FRAME_MSG_RENDER_TICK:
            UiRenderServices(((const FrameMsgRenderTick *)data)->raw);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

void GmContextCreate () {
    ASSERT(!s_context);
    s_context = true;
}

void GmContextDestroy () {
    ASSERT(s_context);
    s_context = false;
}

void GmContextReset () {
    ASSERT(s_context);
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
