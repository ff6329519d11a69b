// The animation monitor in its least form (see gmanimmonitor.h).
#include "vd/ui/game/gmanimmonitor.h"

uint32_t GmAnimMonitorProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}
