// The developer free camera's keys (see gmcam.h).
//
// Least form until the free camera exists: no key is registered or taken.
#include "vd/ui/game/gmcam.h"

void GmCamRegisterFreeKeys (FrameId) {}

void GmCamOnFreeKeyDown (uint32_t, bool *) {}

void GmCamOnFreeKeyUp (uint32_t, bool *) {}
