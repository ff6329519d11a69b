// The loading screen's least form (see uiloading.h).
#include "vd/ui/loading/uiloading.h"
#include "engine/frame/frameservice.h"

namespace {

const uint32_t BACKGROUND = 0xFF000000;

} // namespace

uint32_t UiLoadingProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & content = *(const FrameMsgContent *)data;
            if (content.selector)
                break;
            FrameContentAddColor(FrameContentColor { hdr.frameId, content.rect, 0, BACKGROUND, content.layer,
                content.out });
            return 0;
        }
        case UI_LOADING_MSG_DONE:
            FrameFade(hdr.frameId, 1, 0, UI_LOADING_FADE_SECONDS, FRAME_FADE_FLAG_DESTROY);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
