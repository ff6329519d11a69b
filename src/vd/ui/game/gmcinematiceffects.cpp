// The cinematic effects in their least form (see gmcinematiceffects.h).
#include "vd/ui/game/gmcinematiceffects.h"

uint32_t GmCinematicEffectsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}
