// Character creation's least form (see charcreate.h).
#include "vd/ui/game/charcreate/charcreate.h"

uint32_t CharCreateProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}
