// The icon face of drop menus (uictlface.h).
#include "vd/ui/controls/uictlface.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grdev.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/uiart.h"

namespace {

// Draws an icon button from three image lists that belong to the frame class, and adapts the
// toggle base to it. Proc names the base class, loads and drops the lists, and answers creation,
// value, content and size messages. Content requests go to Paint, which asks the virtual
// FrameImage and IconImage which picture fits the toggle and enabled state. Current toggle and
// icon live in the base, not here, so one object can serve many frames.
UiArtImages FaceImages (const UiCtlFaceArt & art) {
    return { art.file, GR_FORMAT_ARGB8888, 7, 0, art.dims, art.artDims, art.count };
}

} // namespace

CUiCtlIconFace::CUiCtlIconFace (const UiCtlFaceArt & frame, const UiCtlFaceArt & icons, float side)
    : m_frameImages(FaceImages(frame)), m_iconImages(FaceImages(icons)),
      m_highlightImages(UI_ART_HIGHLIGHT_IMAGES), m_side(side) {
}

void CUiCtlIconFace::Paint (const FrameMsgHdr & hdr, const FrameMsgContent & content) const {
    // Counts a disabled ancestor too, so an entry inside a disabled menu also gets its disabled
    // look.
    const bool enabled = FrameIsEnabledInherited(hdr.frameId);
    switch (content.selector) {
        case UI_CTLBASE_PART_ON:
        case UI_CTLBASE_PART_OFF: {
            const uint32_t image = FrameImage(content.selector == UI_CTLBASE_PART_ON, enabled);
            FrameContentAddImage(hdr.frameId, m_frameImages, image, content.rect, content.layer, content.out);
            return;
        }
        case UI_CTLBASE_PART_HOT:
            FrameContentAddImage(hdr.frameId, m_highlightImages, 0, content.rect, content.layer, content.out);
            return;
        case UI_CTLBASE_PART_VALUE_ON:
        case UI_CTLBASE_PART_VALUE_OFF: {
            UiCtlFaceIcon shown = {};
            // On false nothing is added at all. The zeroed struct means an override that sets only
            // the image gets no dimming.
            if (!IconImage(content.value, content.selector == UI_CTLBASE_PART_VALUE_ON, enabled, &shown))
                return;
            FrameContentAddImage(hdr.frameId, m_iconImages, shown.image, content.rect, content.layer, content.out);
            // The dim colour is 0x80 alpha over black, so it darkens the icon by about half. It
            // uses the icon's own rectangle and layer and is added after it.
            if (shown.dimmed)
                FrameContentAddColor({ hdr.frameId, content.rect, 0, UI_CTLFACE_DIM_COLOR, content.layer, nullptr });
            return;
        }
        default:
            return;
    }
}

uint32_t CUiCtlIconFace::Proc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = UiCtlBaseProc;
            return 0;
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            UiArtClassImageListMsg(hdr, { &m_frameImages, &m_iconImages, &m_highlightImages });
            return 0;
        case FRAME_MSG_CREATE: {
            // {flags, icon}: the base takes the flags, the face the icon.
            const uint32_t * param = *(const uint32_t * const *)data;
            // This message comes back through Proc. A nonzero icon falls through to the base, but
            // icon 0 arrives as null data and is taken as the menu's "off" below.
            if (param)
                FrameSendMsg(hdr.frameId, UI_CTLBASE_MSG_VALUE, (void *)(uintptr_t)param[1], nullptr);
            return 0;
        }
        case UI_CTLBASE_MSG_VALUE:
            // The menu's "off" as its list closes: the icon stays and the toggle goes
            // off, so that the next click opens the list again.
            if (!data)
                return FrameSendMsg(hdr.frameId, UI_CTLBASE_MSG_ON, nullptr, nullptr);
            break;
        case FRAME_MSG_CONTENT:
            Paint(hdr, *(const FrameMsgContent *)data);
            return 0;
        case FRAME_MSG_ENABLED:
            // FrameImage and IconImage depend on the enabled state, so the parts must be asked for
            // again when it changes.
            FrameInvalidateContent(hdr.frameId);
            break;
        case FRAME_MSG_MEASURE:
            *((const FrameMsgMeasure *)data)->answer = { m_side, m_side };
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
