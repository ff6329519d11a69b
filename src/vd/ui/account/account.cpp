// The account screens' least forms (see account.h).
#include "vd/ui/account/account.h"

uint32_t AccountCreateProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

uint32_t AccountEditProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

uint32_t ConciseSkillOfferProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}
