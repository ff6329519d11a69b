// The game view and the game interface's context in their least forms (see gm.h).
#include "vd/ui/game/gm.h"
#include <cmath>
#include "base/rtl/err.h"
#include "engine/frame/frameservice.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/uilocal.h"

namespace {

const float DEGREES_TO_RADIANS = 3.14159265f / 180.0f;
const float ROTATE_SPEED_MIN   = 0.001f;
// The fixed orbit view of a start point.
const float START_LOOK_HEIGHT  = 80;
const float START_DISTANCE     = 400;
const float START_PITCH        = 0.224f;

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

void GmViewOnDevKey (FrameId view, uint32_t devKey) {
    ASSERT(devKey == GM_DEV_KEY_SOUND || devKey == GM_DEV_KEY_TEXT);
    const bool sound = devKey == GM_DEV_KEY_SOUND;
    const uint32_t code = sound ? GM_VIEW_CHILD_DEV_SOUND : GM_VIEW_CHILD_DEV_TEXT;
    if (const FrameId open = FrameGetChild(view, code)) {
        FrameDestroy(open);
        return;
    }
    FrameCreate(view, 0, code, sound ? DlgDevSoundProc : DlgDevTextProc, nullptr, sound ? L"DlgDevSound" : L"DlgDevText");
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

void GmCamComputeStart (const UiStartPos & start, float facing, MathVec3 * eye, MathVec3 * target) {
    GmCamCalcOrbitView({ start.x, start.y }, facing, eye, target);
}

void GmCamCalcOrbitView (const MathVec2 & ground, float yaw, MathVec3 * eye, MathVec3 * target) {
    ASSERT(eye && target);
    *target = { ground.x, ground.y, -START_LOOK_HEIGHT };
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
