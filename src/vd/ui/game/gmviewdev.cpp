// The game view's developer keys (see gmviewlocal.h).
//
// Least form until the developer keys exist: none is registered or handled.
#include "vd/ui/game/gmviewlocal.h"

void GmViewRegisterDevKeys (FrameId) {}

bool GmViewOnDevKey (FrameId, uint32_t, uint32_t) {
    return false;
}

void GmViewOnDevKeyUp (FrameId, uint32_t, uint32_t) {}
