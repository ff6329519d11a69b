// The game edit box (see gmctledit.h).
#include "vd/ui/game/controls/gmctledit.h"
#include "engine/controls/ctledit.h"
#include "vd/ui/controls/uictlsmall.h"

// Lies over the shell's edit box and watches its notifications, turning each of the three keys
// into its keep flag.
uint32_t GmCtlEditProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = UiCtlEditBoxProc;
            return 0;
        case FRAME_MSG_NOTIFY: {
            uint32_t keep = 0;
            switch (((const FrameNotifyMsg *)data)->notifyId) {
                case CTL_EDIT_NOTIFY_ENTER:  keep = GM_CTL_EDIT_KEEP_ON_ENTER;  break;
                case CTL_EDIT_NOTIFY_ESCAPE: keep = GM_CTL_EDIT_KEEP_ON_ESCAPE; break;
                case CTL_EDIT_NOTIFY_TAB:    keep = GM_CTL_EDIT_KEEP_ON_TAB;    break;
                default: break;
            }
            // Zero is any other notification, which leaves the focus alone. With class flags 0x1,
            // enter keeps the focus while escape and tab drop it.
            if (keep && !(hdr.classFlags & keep))
                FrameSetFocus(0);
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
