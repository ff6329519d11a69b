// The window buttons (see uiart.h).
#include "vd/ui/uiart.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frameservice.h"

namespace {

const Coord2u  BUTTON_IMAGE_DIMS = { 21, 21 };
const Coord2u  BUTTON_ART_DIMS   = { 128, 32 };
const uint32_t BUTTON_IMAGES     = 6;
// The image list's layer: format, operation and argument.
const EGrFormat BUTTON_TEXTURE_FORMAT = GR_FORMAT_DXT3;
const uint32_t BUTTON_TEXTURE_OP = 7;
const uint32_t BUTTON_TEXTURE_ARG = 18;

HFrameImageList s_imageList;

} // namespace

uint32_t UiWindowButtonImage (uint32_t styles, bool pushed) {
    const uint32_t b = (styles & UI_WINDOW_BUTTON_STYLE_MIN) ? 5 : (styles & UI_WINDOW_BUTTON_STYLE_RESTORE) ? 3 : 1;
    return pushed ? b : b - 1;
}

uint32_t UiWindowButtonProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlBtnProc;
            return 0;
        case FRAME_MSG_CLASS_REGISTER: {
            ASSERT(!s_imageList);
            wchar_t path[FILE_ID_MAX_PATH];
            FileIdToPath(UI_FILE_WINDOW_BUTTONS, path);
            s_imageList = FrameImageListCreate(BUTTON_TEXTURE_FORMAT, BUTTON_TEXTURE_OP, BUTTON_TEXTURE_ARG,
                BUTTON_IMAGE_DIMS, BUTTON_ART_DIMS, path, BUTTON_IMAGES);
            return 0;
        }
        case FRAME_MSG_CLASS_SHUTDOWN:
            if (s_imageList)
                FrameImageListDestroy(s_imageList);
            s_imageList = nullptr;
            return 0;
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & content = *(const FrameMsgContent *)data;
            if (content.selector || !s_imageList)
                break;
            uint32_t pushed = 0;
            FrameSendMsg(hdr.frameId, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
            FrameContentAddImage(hdr.frameId, s_imageList, UiWindowButtonImage(hdr.styles, pushed != 0), content.rect,
                content.layer, content.out);
            return 0;
        }
        case FRAME_MSG_INSETS:
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
