// The notify text (see gmnotifytext.h).
#include "vd/ui/game/gmnotifytext.h"
#include "vd/ui/uiframequeue.h"

uint32_t GmNotifyTextProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == UI_QUEUE_ITEM_MSG_SHOWN)
        FrameNotifyParent(hdr.frameId, UI_QUEUE_NOTIFY_CANCEL, 0, 0);
    return FrameDefProc(hdr, data, result);
}
