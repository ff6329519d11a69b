// The party redirect until the party interface builds it (see gmnotice.h).
#include "vd/ui/game/gmnotice.h"

uint32_t GmPartyRedirectProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}
