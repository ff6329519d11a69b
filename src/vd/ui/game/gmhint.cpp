// The hint entry (see gmhint.h).
#include "vd/ui/game/gmhint.h"
#include "vd/ui/uiframequeue.h"

uint32_t GmHintProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == UI_QUEUE_ITEM_MSG_SHOWN)
        FrameNotifyParent(hdr.frameId, UI_QUEUE_NOTIFY_CANCEL, 0, 0);
    return FrameDefProc(hdr, data, result);
}
