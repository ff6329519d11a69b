// The options class's least form (see dialog.h).
#include "vd/ui/dialog/dialog.h"

uint32_t UiOptionsClassProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}
