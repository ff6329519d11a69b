// The game's control classes in their least form (see uictl.h).
#include "vd/ui/ctl/uictl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlslider.h"

namespace {

// Each control class here answers the base-class query by naming the engine procedure beneath it,
// which OverBase writes into the message, and hands its other messages to FrameDefProc.
uint32_t OverBase (FrameProc base, const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ((FrameMsgBaseClass *)data)->baseProc = base;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

} // namespace

uint32_t UiCtlDropListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return OverBase(CtlDropListProc, hdr, data, result);
}

uint32_t UiCtlSliderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return OverBase(CtlSliderProc, hdr, data, result);
}

uint32_t UiCtlBtnProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return OverBase(CtlBtnProc, hdr, data, result);
}

uint32_t UiCtlDlgProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // No base is named here, unlike the classes above: this one goes on top of a dialog that
    // already has its own, so the base-class query passes on too.
    return FrameDefProc(hdr, data, result);
}
