// The game view's key commands.
//
// Least form until the command table exists: walking's commands and the camera's zoom
// keys; a running cinematic takes every key.
#include <initializer_list>
#include "base/rtl/err.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmviewlocal.h"
#include "vd/ui/game/gmwalk.h"

void GmViewRegisterKeys (FrameId view) {
    if (!GmViewIsObserving())
        GmWalkRegisterKeys(view);
    for (uint32_t key : { GM_KEY_ZOOM_IN, GM_KEY_ZOOM_OUT })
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
        default:
            break;
    }
}

void GmViewOnKeyUp (FrameId, const FrameKeyMsg & msg) {
    if (GmViewIsObserving())
        return;
    bool handled = false;
    GmWalkOnKeyUp(msg.key, &handled);
}
