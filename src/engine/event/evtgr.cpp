// The event layer's binding to the graphics device: a handle of its own, so that the
// device outlives every frame drawn on it until the interactive context ends.
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/event/event.h"
#include "engine/gr/grdev.h"

static HGrDevice s_grDevice;

static void EventGrReleaseDevice () {
    ASSERT(s_grDevice);
    HandleClose((HHandle)s_grDevice);
    s_grDevice = nullptr;
}

void EventGrSetDevice (HGrDevice device) {
    ASSERT(device);
    ASSERT(!s_grDevice);
    s_grDevice = (HGrDevice)HandleDuplicate((HHandle)device);
    EventSetInteractiveEndProc(EventGrReleaseDevice);
    if (!GrDeviceValidate(s_grDevice))
        ASSERTMSG("Failed to validate Gr device");
}
