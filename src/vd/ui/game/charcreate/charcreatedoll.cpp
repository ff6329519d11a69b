// The creation preview, its download indicator and the camera help (see charcreatedoll.h).
#include "vd/ui/game/charcreate/charcreatedoll.h"

uint32_t CharCreateDollProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

uint32_t CharCreateDownloadProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

uint32_t CharCreateCameraHelpProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

bool CharCreateItemFilesReady (FrameId, uint32_t) {
    return true;
}

bool CharCreateFileReady (uint32_t, bool) {
    return true;
}

uint32_t CharCreateDollGetMissing (FrameId) {
    return 0;
}

unsigned CharCreateDownloadGetSlots (FrameId, uint32_t[], unsigned) {
    return 0;
}

unsigned CharCreateFileCacheCount () {
    return 0;
}
