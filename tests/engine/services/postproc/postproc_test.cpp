#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>
#include "engine/services/postproc/postproclocal.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmodel.h"
#include "base/rtl/handle.h"
#include "support/ddirecorder.h"
#include "support/loglines.h"

namespace {

// The default device on the recording driver, in windowed mode.
class PostProcTest : public testing::Test {
protected:
    void SetUp () override {
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        m_deviceId = GrIdFromHandle((HHandle)m_device, HANDLE_KEY_GR_DEVICE, DDI_TYPE_DEVICE)->GetId();
        PostProcReset();
    }
    void TearDown () override {
        PostProcShutdown();
        GrDeviceDestroy(m_device);
    }
    void Metric (uint32_t metric, uint32_t value) {
        m_driver.ReportMetric(m_deviceId, GR_MODE_WINDOWED, metric, value);
    }
    PostProcEffective Effective () {
        PostProcEffective e;
        IPostProcGetEffective(&e);
        return e;
    }
    // Updates until the fade is at rest (and the effects with it).
    void Settle () {
        for (int i = 0; i < 600; ++i)
            PostProcUpdate(0.05f);
    }

    ddirec::CRecorder m_driver;
    HGrDevice         m_device = nullptr;
    uint32_t          m_deviceId = 0;
};

} // namespace

TEST_F(PostProcTest, CapabilityTest) {
    struct Case { uint32_t caps, memory; bool supported; } cases[] = {
        { 0x84000, 0x2000000, true },
        { 0x84000 | 0x1, 0x4000000, true },
        { 0x84200, 0x4000000, false },      // bit 0x200 set
        { 0x04000, 0x4000000, false },      // no render-target textures
        { 0x84000, 0x1FFFFFF, false },      // below 32 MiB
    };
    for (const Case & c : cases) {
        Metric(GR_METRIC_CAPS, c.caps);
        Metric(GR_METRIC_VIDEO_MEMORY, c.memory);
        PostProcInit();
        EXPECT_TRUE(PostProcIsInitialized());
        EXPECT_EQ(c.supported, Effective().supported) << std::hex << c.caps;
        EXPECT_EQ(c.supported ? 0xFFFFFFFFu : 0u, Effective().enabledMask);
        PostProcShutdown();
        EXPECT_FALSE(PostProcIsInitialized());
    }
    EXPECT_EQ(nullptr, PostProcGetRenderTarget(0));
    EXPECT_EQ(nullptr, PostProcGetRenderTarget(3));
}

TEST_F(PostProcTest, FadeFollowersAndActiveMask) {
    // Set while faded out: the next update returns to the bases and clears the settings.
    PostProcSetMotionBlur(0.5f, 2);
    EXPECT_EQ(POSTPROC_SET_MOTION_BLUR, Effective().settings);
    PostProcUpdate(0.1f);
    EXPECT_EQ(0u, Effective().settings);
    EXPECT_EQ(0u, Effective().activeMask);

    // Faded in, the effects reach their targets.
    PostProcFadeIn(0.2f);
    PostProcSetMotionBlur(0.5f, 2);
    PostProcSetBloom(0.5f, false);
    PostProcSetBloomTarget(2);
    const uint32_t red = 0xFFFF0000;
    PostProcSetTint(0.7f, &red, 0.5f);
    Settle();
    PostProcEffective e = Effective();
    EXPECT_NEAR(1, e.fade, 1e-3);
    EXPECT_NEAR(2, e.bloom, 1e-3);
    EXPECT_NEAR(0.5f, e.motionBlurAmount, 1e-3);
    EXPECT_NEAR(2, e.motionBlurZoom, 1e-3);
    EXPECT_NEAR(0.7f, e.tintAmount, 1e-3);
    EXPECT_NEAR(0.5f, e.saturation, 1e-3);
    EXPECT_NEAR(1, e.color[0], 1e-3);
    EXPECT_NEAR(0, e.color[1], 1e-3);
    EXPECT_EQ(POSTPROC_BLOOM | POSTPROC_MOTION_BLUR | POSTPROC_TINT, e.activeMask);

    // Exactly at the thresholds nothing is active.
    PostProcFadeOut(0);
    PostProcUpdate(0.1f);
    PostProcSetTintBase(0, &red, 0.98f);
    PostProcSetBloom(0, false);
    PostProcUpdate(0.1f);
    EXPECT_EQ(0u, Effective().activeMask);
    const uint32_t white = 0xFFFFFFFF;
    PostProcSetTintBase(1.0f / 512, &white, 1);
    PostProcUpdate(0.1f);
    EXPECT_EQ(0u, Effective().activeMask);
    PostProcSetTintBase(0, &white, 0.97f);
    PostProcUpdate(0.1f);
    EXPECT_EQ(POSTPROC_TINT, Effective().activeMask);
}

TEST_F(PostProcTest, CombineChoice) {
    PostProcFadeIn(0.1f);
    Settle();
    EXPECT_EQ(POSTPROC_COMBINE_BLOOM, IPostProcChooseCombine(POSTPROC_BLOOM));
    PostProcSetBloom(1, true);
    EXPECT_EQ(POSTPROC_COMBINE_ADD_SMOOTH, IPostProcChooseCombine(POSTPROC_BLOOM));
    // Add-smooth with only the saturation moving takes the saturation combine, logged
    // once.
    CLogLines log;
    const uint32_t white = 0xFFFFFFFF;
    PostProcSetTint(0, &white, 0.5f);
    Settle();
    EXPECT_EQ(POSTPROC_COMBINE_SATURATION, IPostProcChooseCombine(POSTPROC_BLOOM | POSTPROC_TINT));
    EXPECT_TRUE(log.Saw(L"add-smooth"));
    PostProcSetTint(0.5f, &white, 0.5f);
    Settle();
    EXPECT_EQ(POSTPROC_COMBINE_TINT, IPostProcChooseCombine(POSTPROC_TINT));
    PostProcSetDistortion(1, 2, 3);
    EXPECT_EQ(POSTPROC_COMBINE_DISTORTION, IPostProcChooseCombine(POSTPROC_TINT));
}

TEST_F(PostProcTest, FallbackGreyIsClamped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float bloom; bool addSmooth; uint32_t grey; } cases[] = {
        { 1, false, 191 }, { 1, true, 159 }, { 3, false, 255 }, { 0, false, 128 },
        { 1e30f, false, 255 }, { -1e30f, false, 0 }, { -1, false, 64 }, { nan, false, 128 },
    };
    for (const Case & c : cases) {
        PostProcSetBloom(c.bloom, c.addSmooth);
        PostProcUpdate(0.1f);
        EXPECT_EQ(c.grey, IPostProcFallbackGrey()) << c.bloom;
    }
}

TEST_F(PostProcTest, DirectPathDrawsTheSceneWithTheFallbackQuad) {
    Metric(GR_METRIC_CAPS, 0);
    PostProcInit();
    PostProcSetBloom(1, false);
    PostProcUpdate(0.1f);
    TArray<HGrModel> scene;
    const uint32_t clear = 0xFF102030;
    PostProcRender(&scene, nullptr, true, &clear);
    EXPECT_EQ(1u, scene.Count());           // the quad

    // Without the full-clear flag only the depth is cleared.
    TArray<HGrModel> other;
    PostProcRender(&other, nullptr, false, &clear);
    GrDeviceFlush(m_device);
    std::vector<DdiCmdClear> clears;
    for (const ddirec::Record & record : m_driver.Records()) {
        if (record.command == DDI_CMD_CLEAR)
            clears.push_back(record.As<DdiCmdClear>());
    }
    ASSERT_EQ(2u, clears.size());
    EXPECT_EQ(GR_CLEAR_COLOR | GR_CLEAR_DEPTH, clears[0].flags);
    EXPECT_EQ(clear, clears[0].color);
    EXPECT_EQ(GR_CLEAR_DEPTH, clears[1].flags);

    // Debug drawing: no quad.
    GrDeviceSetDebugMode(m_device, 2);
    TArray<HGrModel> debug;
    PostProcRender(&debug, nullptr, false, &clear);
    EXPECT_EQ(0u, debug.Count());
    GrDeviceSetDebugMode(m_device, 0);
}
