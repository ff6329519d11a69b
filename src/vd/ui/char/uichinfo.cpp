// The character info panel (see uichinfo.h).
#include "vd/ui/char/uichinfo.h"

uint32_t UiCharInfoProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}
