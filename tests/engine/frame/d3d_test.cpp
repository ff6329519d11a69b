// Frames on Wine's Direct3D 9 device after FrameInit: a windowed 800 x 600 back buffer
// (a screen that small draws the interface at nine tenths: 0.9 pixels a unit), read
// back at broadcast 68, before the frame's present. (The window must fit the display:
// a back buffer as large as the display is cut to the window that fits.)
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

const uint32_t W = 800;
const uint32_t H = 600;
const float    SCALE = 0.9f;        // pixels a unit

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
    uint32_t At (float x, float y) const {
        const unsigned px = (unsigned)(x * SCALE), py = (unsigned)(y * SCALE);
        return m_pixels[(size_t)(H - 1 - py) * W + px] | 0xFF000000;
    }

    framesys::CFrameSystem m_sys;
    std::vector<uint32_t>  m_pixels;
};

TEST_F(D3dFrameTest, BackgroundsClippingAndPopups) {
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
    EXPECT_EQ(BLACK, At(800, 600));
}

TEST_F(D3dFrameTest, ABackgroundCoversExactlyTheClientOfAFrameWithInsets) {
    // Insets 4 all round: the client is {104, 104, 396, 126}; the background (content
    // part 0) is asked for over it and drawn in the frame's own coordinates.
    Behave('A').react = [] (const FrameMsgHdr & hdr, void * data, void * result) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_INSETS)
            *(FrameRectF *)result = { 4, 4, 4, 4 };
        else if (hdr.msgId == FRAME_MSG_CONTENT && ((const FrameMsgContent *)data)->selector == 0) {
            const FrameMsgContent & request = *(const FrameMsgContent *)data;
            FrameContentAddColor({ hdr.frameId, request.rect, 0, RED, request.layer, nullptr });
        }
        return 0;
    };
    FrameSetRect(FrameCreate(0, 0, 0, Proc('A'), nullptr, nullptr), { 100, 100 }, { 300, 30 });
    Render();
    // Two units inside and outside each edge of the client: a pixel and more at 0.9.
    struct Probe { float x, y; uint32_t color; };
    const Probe probes[] = {
        { 106, 106, RED }, { 394, 106, RED }, { 106, 124, RED }, { 394, 124, RED },
        { 102, 115, BLACK }, { 398, 115, BLACK }, { 250, 102, BLACK }, { 250, 128, BLACK },
    };
    for (const Probe & probe : probes)
        EXPECT_EQ(probe.color, At(probe.x, probe.y)) << probe.x << "," << probe.y;
}

TEST_F(D3dFrameTest, AModalFrameDimsWhatLiesBehindIt) {
    Solid(0, 'A', WHITE, { 0, 0 }, { (float)W / SCALE, (float)H / SCALE });
    // Siblings of one layer share draw calls in no defined order: the modal frame goes
    // a layer up to draw above the white one.
    FrameSetLayer(Solid(0, 'B', RED, { 400, 300 }, { 100, 100 }, FRAME_STYLE_DIM), 1);
    // Steps this long pass the tick smoothing whole: the dim is 0.25 s old.
    Render(0.25f);
    const uint32_t behind = At(100, 100);
    EXPECT_EQ(204u, behind & 0xFF) << std::hex << behind;
    EXPECT_EQ(204u, behind >> 8 & 0xFF);
    EXPECT_EQ(RED, At(450, 350)) << "the modal frame itself is not dimmed";
}

TEST_F(D3dFrameTest, TextPixelsLieInsideTheirBox) {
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
    // Every pixel of the frame, with a pixel of slack around the bounds.
    unsigned inside = 0, outside = 0;
    for (unsigned py = (unsigned)(100 * SCALE); py < (unsigned)(200 * SCALE); ++py) {
        for (unsigned px = (unsigned)(100 * SCALE); px < (unsigned)(600 * SCALE); ++px) {
            const bool lit = (m_pixels[(size_t)(H - 1 - py) * W + px] & 0xFFFFFF) != 0;
            const float lx = (float)px / SCALE - 100, ly = (float)py / SCALE - 100, slack = 1 / SCALE;
            const bool in = lx >= bounds.x0 - slack && lx < bounds.x1 + slack && ly >= bounds.y0 - slack
                && ly < bounds.y1 + slack;
            inside += lit && in;
            outside += lit && !in;
        }
    }
    EXPECT_GT(inside, 50u);
    EXPECT_EQ(0u, outside);
}

// The device discards its back buffer at each present: what a frame drew must not stay
// on screen once it is hidden, nor a text's old glyphs once the text changed.
TEST_F(D3dFrameTest, NothingDrawnEarlierStaysWhereNoFrameDrawsNow) {
    const wchar_t * text = L"MMMMMMMMMMMMMMMM";
    Behave('A').react = [&] (const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_RENDER && (((const FrameRenderMsg *)data)->layers & 1u << 6))
            FrameContentAddText(hdr.frameId, text, FRAME_TEXT_ALL, { 0, 0, 400, 60 }, 0, FRAME_TEXT_STYLE_DEFAULT, 0,
                WHITE, nullptr, nullptr, 6);
        return 0;
    };
    const FrameId a = FrameCreate(0, 0, 0, Proc('A'), nullptr, nullptr);
    FrameSetRect(a, { 100, 100 }, { 500, 100 });
    const FrameId b = Solid(0, 'B', GREEN, { 100, 300 }, { 100, 100 });
    auto lit = [this] () {
        unsigned count = 0;
        for (uint32_t pixel : m_pixels)
            count += (pixel & 0xFFFFFF) == 0xFFFFFF;
        return count;
    };
    Render();
    const unsigned wide = lit();
    ASSERT_GT(wide, 100u);
    EXPECT_EQ(GREEN, At(150, 350));

    text = L"i";
    FrameInvalidateContent(a);
    Render();
    EXPECT_LT(lit() * 8, wide) << "the old text's glyphs are gone";

    FrameShow(a, false);
    FrameShow(b, false);
    Render();
    EXPECT_EQ(0u, lit()) << "a hidden frame's text";
    EXPECT_EQ(BLACK, At(150, 350)) << "a hidden frame's background";
}

} // namespace

