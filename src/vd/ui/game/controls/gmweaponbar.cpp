// The weapon bar (see gmweaponbar.h): least form.
#include "vd/ui/game/controls/gmweaponbar.h"

uint32_t GmWeaponBarProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}
