// The character creation frame (see charcreate.h).
#include "vd/ui/game/charcreate/charcreate.h"

uint32_t CharCreateProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

uint32_t CharCreateStateBarProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

uint32_t CharCreateStateItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}
