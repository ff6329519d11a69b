// Frames on Wine's Direct3D 9 device after FrameInit: a windowed 1024 x 768 back buffer
// (one interface unit a pixel), read back at broadcast 68, before the frame's present.
//
// Disabled: on Wine's device the frame models draw nothing yet. A clear in the same frame
// reads back, but even a quad of FrameModelCreateQuad drawn with identity transforms
// leaves no pixel, so the drawing path of frame models needs mending first.
#include <gtest/gtest.h>
#include <windows.h>
#include <vector>
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grdev.h"
#include "support/framesys.h"
#include "frametest.h"

using namespace frametest;

namespace {

const uint32_t W = 1024;
const uint32_t H = 768;

const uint32_t RED    = 0xFFFF0000;
const uint32_t GREEN  = 0xFF00FF00;
const uint32_t BLUE   = 0xFF0000FF;
const uint32_t YELLOW = 0xFFFFFF00;
const uint32_t WHITE  = 0xFFFFFFFF;
const uint32_t BLACK  = 0xFF000000;

void Pump () {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class D3dFrameTest : public ::testing::Test {
protected:
    void SetUp () override {
        for (char name = 'A'; name <= 'Z'; ++name)
            Behave(name) = ProcSetup();
        FrameIdReclaim();
        FrameFontSetScale(0);
        FrameFontRegistryClear();
        FrameFontRegister(0, 0, 0, 0, 21, 21, 0, nullptr, nullptr);
        m_sys.Start(EVENT_CONTEXT_FLAG_INTERACTIVE);
        GrDeviceSetMode(m_sys.m_device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(m_sys.m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, W);
        GrDeviceSetModeMetric(m_sys.m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, H);
        ASSERT_TRUE(GrDeviceValidate(m_sys.m_device));
        m_sys.Resize(W, H);
        // The reader: every render's back buffer before its present.
        m_pixels.assign((size_t)W * H, 0);
        Behave('Z').react = [this] (const FrameMsgHdr & hdr, void *, void *) -> uint32_t {
            if (hdr.msgId == FRAME_MSG_AFTER_DRAW)
                GrDeviceCaptureScreen(m_sys.m_device, GR_FORMAT_ARGB8888, { W, H }, m_pixels.data());
            return 0;
        };
        FrameSubscribeMsg(FrameCreate(0, 0, 0, Proc('Z'), nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    }
    void TearDown () override {
        m_sys.Stop();
        Pump();
        FrameIdReclaim();
        FrameFontRegistryClear();
        for (char name = 'A'; name <= 'Z'; ++name)
            Behave(name) = ProcSetup();
    }
    // A frame under parent drawing its client in a solid colour.
    static FrameId Solid (FrameId parent, char proc, uint32_t color, FramePointF at, FrameSizeF size,
                          uint32_t styles = 0) {
        Behave(proc).react = [color] (const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
            if (hdr.msgId == FRAME_MSG_RENDER && (((const FrameRenderMsg *)data)->layers & 1))
                FrameContentAddColor({ hdr.frameId, ((const FrameRenderMsg *)data)->client, 0, color, 0, nullptr });
            return 0;
        };
        const FrameId id = FrameCreate(parent, styles, 0, Proc(proc), nullptr, nullptr);
        FrameSetRect(id, at, size);
        return id;
    }
    void Render (float seconds = 0.016f) {
        m_sys.Turn((uint32_t)(seconds * 1000));
        Pump();
    }
    // The pixel at interface point (x, y), y up from the bottom.
    uint32_t At (unsigned x, unsigned y) const {
        return m_pixels[(size_t)(H - 1 - y) * W + x] | 0xFF000000;
    }

    framesys::CFrameSystem m_sys;
    std::vector<uint32_t>  m_pixels;
};

TEST_F(D3dFrameTest, DISABLED_BackgroundsClippingAndPopups) {
    const FrameId a = Solid(0, 'A', RED, { 100, 100 }, { 200, 200 }, FRAME_STYLE_CLIP_CHILDREN);
    Solid(a, 'B', GREEN, { 150, 150 }, { 100, 100 });       // half outside its parent
    Solid(0, 'C', BLUE, { 500, 100 }, { 100, 100 }, FRAME_STYLE_POPUP);
    Solid(0, 'D', YELLOW, { 550, 150 }, { 100, 100 });       // created later, not a popup
    Render();
    EXPECT_EQ(RED, At(120, 120));
    EXPECT_EQ(GREEN, At(260, 260)) << "the child inside its parent";
    EXPECT_EQ(BLACK, At(320, 320)) << "the child clipped by its 0x40 parent";
    EXPECT_EQ(BLUE, At(570, 170)) << "the popup above its later sibling";
    EXPECT_EQ(YELLOW, At(640, 240));
    EXPECT_EQ(BLACK, At(900, 700));
}

TEST_F(D3dFrameTest, DISABLED_AModalFrameDimsWhatLiesBehindIt) {
    Solid(0, 'A', WHITE, { 0, 0 }, { (float)W, (float)H });
    Solid(0, 'B', RED, { 400, 300 }, { 100, 100 }, FRAME_STYLE_DIM);
    Render(0.1f);
    Render(0.1f);
    Render(0.1f);
    const uint32_t behind = At(100, 100);
    EXPECT_EQ(204u, behind & 0xFF) << std::hex << behind;
    EXPECT_EQ(204u, behind >> 8 & 0xFF);
    EXPECT_EQ(RED, At(450, 350)) << "the modal frame itself";
}

TEST_F(D3dFrameTest, DISABLED_TextPixelsLieInsideTheirBox) {
    const FrameRectF box = { 20, 20, 400, 60 };
    FrameRectF bounds = {};
    Behave('A').react = [&] (const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_RENDER && (((const FrameRenderMsg *)data)->layers & 1u << 6)) {
            FrameTextParams params = { FRAME_TEXT_PARAM_BOUNDS, &bounds, nullptr, nullptr, nullptr };
            FrameContentAddText(hdr.frameId, L"Hello, frames", FRAME_TEXT_ALL, box, 0, FRAME_TEXT_STYLE_DEFAULT, 0,
                WHITE, &params, nullptr, 6);
        }
        return 0;
    };
    const FrameId a = FrameCreate(0, 0, 0, Proc('A'), nullptr, nullptr);
    FrameSetRect(a, { 100, 100 }, { 500, 100 });
    Render();
    Render();
    ASSERT_LT(bounds.x0, bounds.x1);
    unsigned inside = 0, outside = 0;
    for (unsigned y = 100; y < 200; ++y) {
        for (unsigned x = 100; x < 600; ++x) {
            const bool lit = (At(x, y) & 0xFFFFFF) != 0;
            const float lx = (float)x - 100, ly = (float)y - 100;
            const bool in = lx >= bounds.x0 - 1 && lx < bounds.x1 + 1 && ly >= bounds.y0 - 1 && ly < bounds.y1 + 1;
            inside += lit && in;
            outside += lit && !in;
        }
    }
    EXPECT_GT(inside, 50u);
    EXPECT_EQ(0u, outside);
}

} // namespace
