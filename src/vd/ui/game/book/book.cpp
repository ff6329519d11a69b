// The book reader in its least form (see book.h).
#include "vd/ui/game/book/book.h"

uint32_t GmBookProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}
