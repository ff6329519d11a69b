// Screen labels (see gmlabel.h).
#include "vd/ui/game/gmlabel.h"

void GmLabelShow (FrameId, uint32_t, const GmLabelDesc &) {}

void GmLabelShowMapName (FrameId) {}

void GmLabelFadeOutAll () {}

uint32_t GmLabelProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}
