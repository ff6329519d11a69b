// The panel art of an inventory pane (see uictlsmall.h).
#include "vd/ui/controls/uictlsmall.h"
#include "base/rtl/file.h"
#include "engine/frame/frameservice.h"

namespace {

// Adds one piece of scaled art to the pane's content when a render message asks for layer 0. The
// message still goes on to FrameDefProc, as every other one does, so the default handling runs
// too.
const uint32_t FILE_PANEL_ART  = 134698;
const unsigned PANEL_ART_LAYER = 0;

} // namespace

uint32_t UiCtlPanelArtProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_RENDER) {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (render.layers & 1u << PANEL_ART_LAYER) {
            wchar_t path[FILE_ID_MAX_PATH];
            FileIdToPath(FILE_PANEL_ART, path);
            FrameContentAddArtScaled(hdr.frameId, render.frame, path, { 32, 32 }, 7, 0, PANEL_ART_LAYER, nullptr);
        }
    }
    return FrameDefProc(hdr, data, result);
}
