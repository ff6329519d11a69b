// The choice pages of character creation (see charcreatepages.h).
#include "vd/ui/game/charcreate/charcreatepages.h"

uint32_t CharCreateChapterProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

uint32_t CharCreateAdProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

uint32_t CharCreateProfessionProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

uint32_t CharCreateSexProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

uint32_t CharCreateNameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

bool CharCreateSexGetInfo (FrameId, CharCreateSexInfo *) {
    return false;
}

void CharCreateSexFailNextTarget () {
}
