// The credits in their least form (see credits.h).
#include "vd/ui/game/credits/credits.h"

uint32_t GmCreditsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_EX)
        FrameSetUserData(hdr.frameId, (uint32_t)(uintptr_t)data);
    return FrameDefProc(hdr, data, result);
}
