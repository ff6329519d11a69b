// The blurb entry (see gmblurb.h).
#include "vd/ui/game/gmblurb.h"
#include "vd/ui/uiframequeue.h"

uint32_t GmBlurbProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // An entry that never finished would hold every queue of the HUD behind it.
    if (hdr.msgId == UI_QUEUE_ITEM_MSG_SHOWN)
        FrameNotifyParent(hdr.frameId, UI_QUEUE_NOTIFY_DONE, 0, 0);
    return FrameDefProc(hdr, data, result);
}
