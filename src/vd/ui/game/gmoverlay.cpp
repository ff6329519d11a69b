// The screen flash (see gmnotifytext.h).
#include "vd/ui/game/gmnotifytext.h"

uint32_t GmOverlayProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}
