// The network wait dialog (see dialog.h).
#include "vd/ui/dialog/dialog.h"
#include "base/rtl/err.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/param/param.h"
#include "vd/ui/controls/uictl.h"

namespace {

// Hidden, Cancel alone, kept open until its creator destroys it.
const uint32_t STYLES_ADDED   = FRAME_STYLE_HIDDEN | DLG_MSG_STYLE_BUTTON2 | DLG_MSG_STYLE_KEEP_OPEN;
const uint32_t TIMER_SHOW     = 0;

} // namespace

// Creates the wait box hidden and lets a timer reveal it, so a wait that ends before the delay,
// with the box destroyed by its creator, shows nothing. Messages handled here also go on to the
// base message dialog through FrameDefProc.
uint32_t DlgNetCancelProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS: {
            FrameMsgBaseClass * base = (FrameMsgBaseClass *)data;
            base->baseProc = UiCtlMsgDlgProc;
            *base->styles |= STYLES_ADDED;
            break;
        }
        case FRAME_MSG_CREATE:
            FrameSendMsg(hdr.frameId, DLG_MSG_MSG_LABEL2, (void *)TextFromId(DLG_NET_CANCEL_BUTTON_TEXT), nullptr);
            FrameSendMsg(hdr.frameId, DLG_MSG_MSG_SET_TEXT, (void *)TextFromId(DLG_NET_CANCEL_TEXT), nullptr);
            // With the flag set the delay is 0, but the box is still shown through the timer
            // message, so there is one path that reveals it.
            FrameTimerSet(hdr.frameId, TIMER_SHOW, ParamGetFlag(PARAM_FLAG_WAIT_AT_ONCE) ? 0 : DLG_NET_CANCEL_DELAY_S);
            FrameAddClass(hdr.frameId, UiCtlDlgProc, 0);
            break;
        case FRAME_MSG_TIMER: {
            const void * msg = data;
            ASSERT(((FrameMsgTimer const *)msg)->code == 0);
            FrameShow(hdr.frameId, true);
            // The focus is taken only now, so a hidden box does not draw input away from the
            // screen behind it.
            FrameSetFocus(hdr.frameId);
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
