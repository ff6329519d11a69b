// The model controls: the draggable model's layer and mouse, the 3-D view's light,
// model, sequences and drawing in the render cache's custom pass (on the recording
// driver), and the view's model on Wine's Direct3D 9 device under Xvfb, written beside
// the test program as "model-view.bmp" for a person to look at.
#include <windows.h>
#include <algorithm>
#include <string>
#include <vector>
#include "inputtest.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlmodel.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grcombiner.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grmodellocal.h"
#include "engine/gr/grtrans.h"
#include "engine/model/model.h"
#include "support/framesys.h"
#include "support/modelfiles.h"
#include "support/screenshot.h"

using namespace ctlinput;

namespace {

// The model writer's box, two units wide around the origin, orange and lit.
const std::wstring CUBE = modelfiles::Path(L"Cube.mdl");

const CtlModel3dLight LIGHT = { { 60, 60, 70 }, 1.0f, { -1, 2, 1.5f }, { 255, 240, 220 }, 1.0f };

// Counts the custom draws that reach it, then passes them on to the view.
unsigned s_customDraws;

uint32_t DrawCountProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CUSTOM_DRAW)
        ++s_customDraws;
    return FrameDefProc(hdr, data, result);
}

class ModelTest : public CtlInputTest {
protected:
    FrameId View () {
        const FrameId view = FrameCreate(0, FRAME_STYLE_CLIP_CHILDREN, 1, CtlModel3dProc, nullptr, nullptr);
        FrameAddClass(view, DrawCountProc, 0);
        FrameSetRect(view, { 100, 100 }, { 200, 200 });
        CtlModel3dSetEye(view, 6, -9, -4.5f);
        CtlModel3dSetTarget(view, 0, 0, 0);
        return view;
    }
};

TEST_F(ModelTest, DraggableModelShowsAfterARenderWithLayer5AndTakesNoMouse) {
    HModel instance = ModelCreate(CUBE.c_str(), { 0, 0, 0 }, 50, nullptr);
    TArray<HGrModel> posed;
    ModelAnimate(instance, 0, &posed, 0);
    HGrModel model = posed[0];
    const FrameId drag = FrameCreate(0, 0, 1, CtlDragModelProc, &model, nullptr);
    FrameSetRect(drag, { 100, 100 }, { 50, 50 });
    HandleClose((HHandle)instance);     // the frame keeps its own handle on the graphics model
    EXPECT_EQ(0u, LayerCount(drag, 4));
    Turn();
    EXPECT_EQ(1u, LayerCount(drag, 4));
    // The mouse goes through it.
    Move(125, 125, false);
    Turn();
    EXPECT_NE(drag, FrameGetMouseFrame());
    CtlDragModelSetModel(drag, nullptr);
    Turn();
    EXPECT_EQ(0u, LayerCount(drag, 4));
}

TEST_F(ModelTest, RepeatedLightsLeaveOneLightAndZone) {
    const unsigned zones = IGrLightGetZoneCount();
    const FrameId view = View();
    for (int i = 0; i < 5; ++i)
        CtlModel3dSetLight(view, LIGHT);
    // A light holds its zone: a light left behind would keep its zone alive too.
    EXPECT_EQ(zones + 1, IGrLightGetZoneCount());
    CtlModel3dLight dark = LIGHT;
    dark.ambientIntensity = dark.lightIntensity = 0;
    CtlModel3dSetLight(view, dark);
    EXPECT_EQ(zones, IGrLightGetZoneCount());
    CtlModel3dSetLight(view, LIGHT);
    FrameDestroy(view);
    EXPECT_EQ(zones, IGrLightGetZoneCount());
}

TEST_F(ModelTest, DrawingKeepsTheTransformStacksBalanced) {
    const FrameId view = View();
    CtlModel3dSetLight(view, LIGHT);
    CtlModel3dSetModel(view, CUBE.c_str());
    const GrMatrix * tops[3] = { GrTransformGetTop(GR_TRANSFORM_PROJECTION), GrTransformGetTop(GR_TRANSFORM_VIEW),
        GrTransformGetTop(GR_TRANSFORM_WORLD) };
    s_customDraws = 0;
    Turns(3);
    EXPECT_EQ(3u, s_customDraws);
    EXPECT_EQ(tops[0], GrTransformGetTop(GR_TRANSFORM_PROJECTION));
    EXPECT_EQ(tops[1], GrTransformGetTop(GR_TRANSFORM_VIEW));
    EXPECT_EQ(tops[2], GrTransformGetTop(GR_TRANSFORM_WORLD));

    // A dark view draws nothing and asserts nothing.
    CtlModel3dLight dark = LIGHT;
    dark.ambientIntensity = dark.lightIntensity = 0;
    CtlModel3dSetLight(view, dark);
    Turns(2);
    EXPECT_EQ(tops[0], GrTransformGetTop(GR_TRANSFORM_PROJECTION));
}

TEST_F(ModelTest, SequencesReachTheModel) {
    // The arm's root moves 10 along x over its first sequence (id 10): the second (20)
    // is that sequence's first half, the third (30) holds at its end.
    HModel model = ModelCreate(modelfiles::Path(L"Arm.mdl").c_str(), { 0, 0, 0 }, 50, nullptr);
    static const struct { uint32_t sequence; float seconds, x; } s_cases[] = {
        { 10, 0.25f, 2.5f }, { 20, 0.375f, 3.75f }, { 30, 0.5f, 10 }, { 7, 0.5f, 5 },
    };
    for (const auto & c : s_cases) {
        ModelPlaySequence(model, c.sequence, 2);
        TArray<HGrModel> posed;
        ModelAnimate(model, c.seconds, &posed, 0);
        ASSERT_EQ(1u, posed.Count());
        TArray<GrMatrix> slots;
        IGrCombinerSaveTransforms(&IGrModelFromHandle(posed[0])->m_combiner, &slots);
        ASSERT_TRUE(slots.Count());
        EXPECT_NEAR(c.x, slots[0].m[0][3], 1e-4) << "sequence " << c.sequence;
    }
    HandleClose((HHandle)model);

    const FrameId view = View();
    CtlModel3dSetModel(view, CUBE.c_str());
    CtlModel3dPlaySequence(view, 3, 1);     // asserts nothing with a model
}

// On Wine's device: the lit cube inside the view's rectangle, nothing outside it.
TEST(ModelViewDevice, TheModelShowsOnTheScreen) {
    const uint32_t W = 800, H = 600;
    FrameIdReclaim();
    FrameFontSetScale(0);
    FrameFontRegistryClear();
    FrameFontRegister(0, 0, 0, 0, 21, 21, 0, nullptr, nullptr);
    framesys::CFrameSystem sys;
    sys.Start(EVENT_CONTEXT_FLAG_INTERACTIVE);
    GrDeviceSetMode(sys.m_device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(sys.m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, W);
    GrDeviceSetModeMetric(sys.m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, H);
    ASSERT_TRUE(GrDeviceValidate(sys.m_device));
    sys.Resize(W, H);

    static std::vector<uint32_t> s_pixels;
    static HGrDevice s_device;
    s_pixels.assign((size_t)W * H, 0);
    s_device = sys.m_device;
    struct Reader {
        static uint32_t Proc (const FrameMsgHdr & hdr, void *, void *) {
            if (hdr.msgId == FRAME_MSG_AFTER_DRAW)
                GrDeviceCaptureScreen(s_device, GR_FORMAT_ARGB8888, { 800, 600 }, s_pixels.data());
            return 0;
        }
    };
    FrameSubscribeMsg(FrameCreate(0, 0, 0, Reader::Proc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);

    // The screen shows the interface at 0.9 pixels a unit: the view spans pixels 180..540.
    const FrameId view = FrameCreate(0, FRAME_STYLE_CLIP_CHILDREN, 1, CtlModel3dProc, nullptr, nullptr);
    FrameSetRect(view, { 200, 100 }, { 400, 400 });
    CtlModel3dSetEye(view, 6, -9, -4.5f);
    CtlModel3dSetTarget(view, 0, 0, 0);
    CtlModel3dSetLight(view, LIGHT);
    CtlModel3dSetModel(view, CUBE.c_str());
    for (int i = 0; i < 2; ++i) {
        sys.Turn(16);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }

    screenshot::WriteBesideProgram(L"model-view.bmp", s_pixels.data(), W, H);

    // Lit pixels of the cube's colour around the view's centre, none outside the view,
    // and faces of different brightness.
    unsigned inside = 0, outside = 0;
    uint32_t darkest = 0xFF, brightest = 0;
    for (uint32_t py = 0; py < H; ++py) {
        for (uint32_t px = 0; px < W; ++px) {
            const uint32_t pixel = s_pixels[(size_t)(H - 1 - py) * W + px];
            const uint32_t red = pixel >> 16 & 0xFF;
            if (!(pixel & 0xFFFFFF))
                continue;
            const bool in = px >= 180 && px < 540 && py >= 90 && py < 450;
            inside += in;
            outside += !in;
            if (in) {
                darkest = std::min(darkest, red);
                brightest = std::max(brightest, red);
            }
        }
    }
    EXPECT_GT(inside, 2000u);
    EXPECT_EQ(0u, outside);
    EXPECT_GT(brightest, darkest + 30);
    const uint32_t centre = s_pixels[(size_t)(H - 1 - 270) * W + 360];
    EXPECT_GT(centre >> 16 & 0xFF, centre & 0xFF) << std::hex << centre << ": the cube is orange";

    FrameDestroy(view);
    sys.Stop();
    FrameIdReclaim();
    FrameFontRegistryClear();
}

} // namespace
