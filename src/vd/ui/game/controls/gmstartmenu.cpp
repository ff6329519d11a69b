// The start menu (see gmstartmenu.h): least form.
#include "vd/ui/game/controls/gmstartmenu.h"

uint32_t GmStartMenuBarProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
    return FrameDefProc(hdr, data, result);
}

bool GmStartMenuIsItemShown (uint32_t) {
    return true;
}

bool GmStartMenuIsItemEnabled (uint32_t) {
    return true;
}

bool GmStartMenuIsItemAvailable (uint32_t) {
    return true;
}

uint32_t GmStartMenuFindItemForKey (uint32_t, unsigned *) {
    return START_MENU_ITEMS;
}

bool GmStartMenuIsIconPlaced (uint32_t) {
    return false;
}

void GmStartMenuCreateIcon (uint32_t, FrameId, uint32_t) {}

void GmStartMenuBarToggle (FrameId) {}
