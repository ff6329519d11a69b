// The store's least form (see store.h).
#include "vd/ui/store/store.h"

uint32_t StoreProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}
