// The store's pages as the store frame creates them from its layout table. Until each
// page is built, its procedure is an empty frame: the store frame places, fades, enables
// and focuses it, sends it its messages and takes its notifications all the same.
#include "vd/ui/store/storelocal.h"

uint32_t StoreCheckoutProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

uint32_t StoreReceiptProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

uint32_t StoreLoginNameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

uint32_t StoreNewLoginProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

uint32_t StoreLinkProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

uint32_t StorePhonePageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

