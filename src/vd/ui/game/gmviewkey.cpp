// The game view's key commands.
//
// Least form until the command table exists: walking's commands, the camera's zoom keys,
// interacting with or following the target and holding actions back; a running
// cinematic takes every key.
#include <initializer_list>
#include "base/rtl/err.h"
#include "vd/agentview/agentview.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmviewlocal.h"
#include "vd/ui/game/gmwalk.h"

void GmViewRegisterKeys (FrameId view) {
    if (!GmViewIsObserving())
        GmWalkRegisterKeys(view);
    if (!GmViewIsObserving())
        FrameRegisterKey(view, GM_KEY_FOLLOW, FRAME_KEY_ANY_MODIFIERS);
    for (uint32_t key : { GM_KEY_INTERACT, GM_KEY_ZOOM_IN, GM_KEY_ZOOM_OUT, GM_KEY_HOLD_ACTIONS })
        FrameRegisterKey(view, key, FRAME_KEY_ANY_MODIFIERS);
}

void GmViewOnKeyCommand (FrameId view, const FrameKeyMsg & msg) {
    if (CinematicIsRunning())
        return;
    if (GmViewGetState().flags & GM_VIEW_FLAG_WORLD_MAP_SHOWN)
        return;
    if (!GmViewIsObserving() && !GmCamTestMode(GM_CAM_MODE_FREE)) {
        bool handled = false;
        GmWalkOnKeyDown(msg.key, &handled);
        if (handled) {
            GmViewCloseNpcDialogs(view);
            return;
        }
    }
    switch (msg.key) {
        case GM_KEY_ZOOM_IN:
            GmCamOnWheel(1);
            break;
        case GM_KEY_ZOOM_OUT:
            GmCamOnWheel(-1);
            break;
        case GM_KEY_INTERACT:
            GmViewSelect(AvGetTarget(), false, 0);
            break;
        case GM_KEY_FOLLOW:
            GmViewSelect(AvGetTarget(), true, 0);
            break;
        case GM_KEY_HOLD_ACTIONS:
            GmViewGetState().flags |= GM_VIEW_FLAG_NO_ACTIONS;
            break;
        default:
            break;
    }
}

void GmViewOnKeyUp (FrameId, const FrameKeyMsg & msg) {
    if (msg.key == GM_KEY_HOLD_ACTIONS)
        GmViewGetState().flags &= ~GM_VIEW_FLAG_NO_ACTIONS;
    if (GmViewIsObserving())
        return;
    bool handled = false;
    GmWalkOnKeyUp(msg.key, &handled);
}
