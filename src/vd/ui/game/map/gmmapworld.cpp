// The world map in its least form (see map.h): a frame that draws nothing.
#include "vd/ui/game/map/map.h"

uint32_t GmMapWorldProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}
