// The event layer's device binding: one reference of its own, released when the
// interactive context ends.
#include <gtest/gtest.h>
#include "evttest.h"
#include "engine/gr/ddi.h"
#include "engine/gr/grdev.h"
#include "support/ddirecorder.h"

using namespace evttest;

TEST_F(EventTest, TheDeviceBindingHoldsTheDeviceUntilTheInteractiveContextEnds) {
    ddirec::CRecorder driver;
    EventContext * interactive = Create(EVENT_CONTEXT_FLAG_INTERACTIVE);
    Pass();
    {
        CUseContext use(interactive);
        HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(device);
        EventGrSetDevice(device);
        // The creator lets go; the binding keeps the device.
        GrDeviceDestroy(device);
        EXPECT_TRUE(GrDeviceExists());
        EventContextQuit();
    }
    s_platform.nowMs += 1;
    Pass();
    Pass();
    EXPECT_FALSE(GrDeviceExists());
}
