// The cinematic effects in their least form (see gmcinematiceffects.h).
#include "vd/ui/game/gmcinematiceffects.h"

uint32_t GmCinematicEffectsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // A layer over the whole view: clicks, moves and the wheel go through to the view.
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSetMouseFlags(hdr.frameId, 0, FRAME_MOUSE_ALL);
    return FrameDefProc(hdr, data, result);
}
