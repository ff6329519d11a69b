#include <gtest/gtest.h>
#include <windows.h>
#include <vector>
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxlocal.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "base/rtl/handle.h"
#include "base/os/win32/osinput.h"

namespace {

void Pump () {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

uint32_t DeviceId (HGrDevice device) {
    return GrIdFromHandle((HHandle)device, HANDLE_KEY_GR_DEVICE, DDI_TYPE_DEVICE)->GetId();
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp () override {
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 320);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 240);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        m_context = DxContextGet(DeviceId(m_device));
        ASSERT_TRUE(m_context);
        Pump();
    }
    void TearDown () override {
        if (m_device)
            GrDeviceDestroy(m_device);
        Pump();
    }

    // Clears a frame, reads it back and presents it.
    std::vector<uint32_t> Frame (uint32_t color) {
        GrDeviceClear(m_device, GR_CLEAR_COLOR, color);
        const Coord2u dims = { GrDeviceGetMetric(m_device, GR_METRIC_WIDTH), GrDeviceGetMetric(m_device, GR_METRIC_HEIGHT) };
        std::vector<uint32_t> pixels(dims.x * dims.y, 0x12345678);
        GrDeviceCaptureScreen(m_device, GR_FORMAT_ARGB8888, dims, pixels.data());
        GrDeviceEndFrame(m_device);
        Pump();
        return pixels;
    }

    HGrDevice   m_device = nullptr;
    DxContext * m_context = nullptr;
};

} // namespace

TEST_F(DeviceTest, ClearedFrameReadsBack) {
    EXPECT_EQ(320u, GrDeviceGetMetric(m_device, GR_METRIC_WIDTH));
    EXPECT_EQ(240u, GrDeviceGetMetric(m_device, GR_METRIC_HEIGHT));
    const std::vector<uint32_t> pixels = Frame(0xFF2040C0);
    ASSERT_EQ(320u * 240u, pixels.size());
    unsigned wrong = 0;
    for (uint32_t pixel : pixels)
        wrong += (pixel | 0xFF000000) != 0xFF2040C0;
    EXPECT_EQ(0u, wrong) << std::hex << pixels[0];
}
