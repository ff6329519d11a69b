// The selection highlight control, least form (see gmctlselection.h).
#include "vd/ui/game/gmctlselection.h"
#include "vd/ui/uiart.h"

namespace {

const unsigned SELECTION_LAYER = 0;

} // namespace

// The on state lives in the frame's user data: the control keeps no object.
uint32_t GmCtlSelectionProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            FrameSetMouseFlags(hdr.frameId, 0, FRAME_MOUSE_ALL);
            return 0;
        case GM_CTL_SELECTION_MSG_SET: {
            const uint32_t on = data ? 1 : 0;
            if (FrameGetUserData(hdr.frameId) != on) {
                FrameSetUserData(hdr.frameId, on);
                FrameInvalidateLayers(hdr.frameId, 1u << SELECTION_LAYER);
            }
            return 0;
        }
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            if ((render.layers & (1u << SELECTION_LAYER)) && FrameGetUserData(hdr.frameId))
                UiArtDrawHighlight(hdr.frameId, render.frame, SELECTION_LAYER, false, true, nullptr);
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, result);
    }
}
