// The weapon bar (see gmweaponbar.h): least form.
#include "vd/ui/game/controls/gmweaponbar.h"

uint32_t GmWeaponBarProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
    return FrameDefProc(hdr, data, result);
}
