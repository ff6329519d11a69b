// The character cards (see uichselector.h).
#include "vd/ui/char/uichselector.h"

uint32_t UiCharSelectorProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}
uint32_t UiCharSelectorGetArt (uint32_t) { return 0; }
uint32_t UiCharSelectorGetCardArt (const NetCliCharacterInfo &) { return 0; }
unsigned UiCharSelectorGetCardCount (FrameId) { return 0; }
bool     UiCharSelectorHasCard (FrameId, unsigned) { return false; }
int      UiCharSelectorGetCardTarget (FrameId, unsigned) { return -1; }
bool     UiCharSelectorHasPortraits (FrameId) { return false; }
