#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include "engine/services/postproc/postproclocal.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grtexlocal.h"
#include "engine/gr/grmodel.h"
#include "base/rtl/handle.h"
#include "support/ddirecorder.h"
#include "support/fuzzseed.h"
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

// Map data may give a fade no time, or values no follower can step: fades then act at
// once, followers clamp, and no effect is left holding a non-number afterwards.
TEST_F(PostProcTest, FadesWithoutTimeAndUnusableValuesLeaveFollowersSound) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float seconds : { 0.0f, -1.0f, nan, 1e-30f }) {
        PostProcFadeIn(seconds);
        PostProcUpdate(0.1f);
        EXPECT_EQ(1, Effective().fade) << seconds;
        PostProcFadeOut(seconds);
        PostProcUpdate(0.1f);
        EXPECT_EQ(0, Effective().fade) << seconds;
    }

    const uint32_t white = 0xFFFFFFFF;
    PostProcFadeIn(0.1f);
    PostProcSetBloomTarget(nan);
    PostProcSetMotionBlur(inf, -inf);
    PostProcSetTint(nan, &white, 3e38f);
    PostProcSetDistortion(nan, inf, 3e38f);
    Settle();
    PostProcEffective e = Effective();
    for (float value : { e.fade, e.bloom, e.motionBlurAmount, e.motionBlurZoom, e.tintAmount, e.saturation })
        EXPECT_TRUE(std::isfinite(value)) << value;
    // Faded out and set again, the effects follow their new targets.
    PostProcFadeOut(0);
    PostProcUpdate(0.1f);
    PostProcFadeIn(0.1f);
    PostProcSetBloomTarget(2);
    PostProcSetMotionBlur(0.5f, 2);
    PostProcSetTint(0.5f, &white, 0.5f);
    Settle();
    e = Effective();
    EXPECT_NEAR(2, e.bloom, 1e-3);
    EXPECT_NEAR(0.5f, e.motionBlurAmount, 1e-3);
    EXPECT_NEAR(0.5f, e.tintAmount, 1e-3);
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

void PutWord (std::vector<uint8_t> * out, uint32_t value) {
    for (unsigned shift = 0; shift < 32; shift += 8)
        out->push_back((uint8_t)(value >> shift));
}

// Material data the core accepts (its "GRMT" chunk: the role's texture count, sort
// code 0) with a driver chunk the recording driver never reads; one per role.
std::vector<uint8_t> StubBlob (uint32_t role) {
    const uint8_t textures = role >= POSTPROC_BLOB_COMBINE_BLOOM ? 2 : 1;
    std::vector<uint8_t> out = { 'A', 'M', 'A', 'T' };
    PutWord(&out, 4);
    out.insert(out.end(), { 'G', 'R', 'M', 'T' });
    PutWord(&out, 24);
    out.insert(out.end(), { 1, textures, 0, 0, 0, 0, 0, 0 });
    for (uint32_t v : { 0x11u, 0x22u, 0x33u, 0x44u })
        PutWord(&out, v);
    out.insert(out.end(), { 'D', 'X', '9', 'S' });
    PutWord(&out, 4);
    PutWord(&out, role);
    return out;
}

// A device that passes the capability test, with blobs of our own for every pass (the
// recording driver never reads them), and the frame's commands as a trace: C<flags>
// clear, T<target>[d] render target (B the back buffer, d with depth), K<target> copy
// of the back buffer, D a draw batch, R reset.
class PostProcPathTest : public PostProcTest {
protected:
    void SetUp () override {
        PostProcTest::SetUp();
        for (uint32_t role = 0; role < POSTPROC_BLOBS; ++role) {
            m_blobBytes[role] = StubBlob(role);
            m_blobs[role] = { (uint32_t)m_blobBytes[role].size(), m_blobBytes[role].data() };
            IPostProcSetBlob(role, &m_blobs[role]);
        }
        Metric(GR_METRIC_CAPS, 0x84000);
        Metric(GR_METRIC_VIDEO_MEMORY, 0x4000000);
        Metric(GR_METRIC_WIDTH, 640);
        Metric(GR_METRIC_HEIGHT, 480);
    }
    void TearDown () override {
        PostProcShutdown();
        for (uint32_t role = 0; role < POSTPROC_BLOBS; ++role)
            IPostProcSetBlob(role, nullptr);
        PostProcTest::TearDown();
    }
    std::string TargetName (uint32_t textureId) {
        if (textureId == DDI_INVALID_ID)
            return "B";
        for (uint32_t i = 1; i < 5; ++i) {
            HGrTexture texture = PostProcGetRenderTarget(i);
            if (texture && IGrTextureGetData(texture)->GetId() == textureId)
                return std::to_string(i);
        }
        return "?";
    }
    std::string Trace () {
        GrDeviceFlush(m_device);
        std::string trace;
        for (const ddirec::Record & record : m_driver.Records()) {
            switch (record.command) {
            case DDI_CMD_CLEAR:
                trace += "C" + std::to_string(record.As<DdiCmdClear>().flags) + " ";
                break;
            case DDI_CMD_RENDER_TARGET: {
                const DdiCmdRenderTarget cmd = record.As<DdiCmdRenderTarget>();
                trace += "T" + TargetName(cmd.textureId) + (cmd.useDepth ? "d " : " ");
                break;
            }
            case DDI_CMD_COPY_BACK_BUFFER:
                trace += "K" + TargetName(record.As<DdiCmdCopyBackBuffer>().textureId) + " ";
                break;
            case DDI_CMD_DRAW_BATCH:
                trace += "D ";
                break;
            case DDI_CMD_RESET:
                trace += "R ";
                break;
            default:
                break;
            }
        }
        m_driver.Clear();
        return trace;
    }
    std::string Frame (bool screenCopy = false) {
        TArray<HGrModel> scene;
        TArray<HGrModel> copies;
        if (screenCopy)
            copies.Add(m_copyModel);
        const uint32_t color = 0;
        Trace();
        PostProcRender(&scene, screenCopy ? &copies : nullptr, true, &color);
        return Trace();
    }

    std::vector<uint8_t> m_blobBytes[POSTPROC_BLOBS];
    PostProcBlob m_blobs[POSTPROC_BLOBS] = {};
    HGrModel     m_copyModel = nullptr;
};

TEST_F(PostProcPathTest, FrameTraces) {
    PostProcInit();
    PostProcUpdate(0.1f);
    ASSERT_TRUE(PostProcGetRenderTarget(3));
    EXPECT_TRUE(PostProcGetRenderTarget(1) && PostProcGetRenderTarget(2));
    EXPECT_EQ(nullptr, PostProcGetRenderTarget(4));
    EXPECT_EQ(nullptr, PostProcGetRenderTarget(0));

    // At rest: the scene goes straight to the back buffer.
    EXPECT_EQ("C3 ", Frame());

    // Bloom: the scene into target 3, bright pass to 1, blurs 1 -> 2 -> 1 twice, the
    // combine onto the back buffer.
    PostProcSetBloom(1, false);
    PostProcUpdate(0.1f);
    const std::string passes = "T1 D T2 D T1 D T2 D T1 D TBd D ";
    EXPECT_EQ("T3d C3 " + passes, Frame());

    // Multisampling: the scene on the back buffer, copied into target 3.
    Metric(GR_METRIC_ANTIALIAS, 2);
    EXPECT_EQ("C3 K3 " + passes, Frame());
    Metric(GR_METRIC_ANTIALIAS, 0);

    // Shader quality 0 or debug drawing: directly, with the fallback quad unless
    // debugging.
    Metric(GR_METRIC_MATERIAL_QUALITY, 0);
    EXPECT_EQ("C3 D ", Frame());
    Metric(GR_METRIC_MATERIAL_QUALITY, 3);

    // Motion blur: the previous frame in target 3 blended onto the back buffer first.
    PostProcSetBloom(0, false);
    PostProcFadeIn(0.01f);
    PostProcSetMotionBlur(0.5f, 1.5f);
    PostProcUpdate(0.1f);
    EXPECT_EQ("C3 D K3 ", Frame());

    // The screen copy alone: the copy pass, then the screen-copy models.
    PostProcFadeOut(0);
    PostProcUpdate(0.1f);
    HGrMaterial material = GrBuildSolidMaterial(0xFF808080);
    m_copyModel = GrBuildRectModel(0, 0, 1, 1, 0, 1, material);
    GrModelSetFrustum(m_copyModel);
    GrMaterialDestroy(material);
    EXPECT_EQ("T3d C3 TBd D ", Frame(true));    // the models draw only sort order 16

    // A new size rebuilds the targets (and resets the device); a reset alone validates.
    PostProcSetBloom(1, false);
    PostProcUpdate(0.1f);
    Metric(GR_METRIC_WIDTH, 800);
    const std::string validate = "T3 T1 T2 TBd ";
    EXPECT_EQ(validate + "R T3d C3 " + passes, Frame());
    m_driver.NotifyReset(m_deviceId);
    EXPECT_EQ(validate + "T3d C3 " + passes, Frame());
    EXPECT_EQ("T3d C3 " + passes, Frame());
    HandleClose((HHandle)m_copyModel);
}

TEST_F(PostProcPathTest, FailedTargetsStayOff) {
    Metric(GR_METRIC_CAPS, 0x84000);
    PostProcInit();
    PostProcSetBloom(1, false);
    PostProcUpdate(0.1f);
    Metric(GR_METRIC_WIDTH, 1024);
    m_driver.SetResult(DDI_CMD_RENDER_TARGET, 1);
    // The first target refuses: validation stops, the set is closed and the frame
    // drawn directly with the fallback quad; so are the frames after it.
    const std::string failed = Frame();
    EXPECT_EQ("TBd C3 D ", failed.substr(failed.find(' ') + 1));
    m_driver.SetResult(DDI_CMD_RENDER_TARGET, 0);
    EXPECT_EQ("C3 D ", Frame());
    EXPECT_EQ(nullptr, PostProcGetRenderTarget(3));
}

// Environment values from map data, seeded: random, zero, negative, huge, infinite and
// NaN values to every setter between updates and frames; no fault or assertion, and the
// effective values stay numbers.
TEST_F(PostProcPathTest, FuzzedValuesNeitherFaultNorAssert) {
    const unsigned seed = FuzzSeed();
    printf("fuzz seed %u\n", seed);
    std::mt19937 random(seed);
    const float specials[] = { 0, -1, 1, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               1e-30f, 0.5f };
    auto value = [&] () {
        return random() % 3 ? specials[random() % 10] : (float)(random() % 2001) / 100 - 10;
    };
    PostProcInit();
    HGrMaterial material = GrBuildSolidMaterial(0xFF808080);
    m_copyModel = GrBuildRectModel(0, 0, 1, 1, 0, 1, material);
    GrModelSetFrustum(m_copyModel);
    GrMaterialDestroy(material);
    for (int round = 0; round < 200; ++round) {
        const uint32_t color = (uint32_t)random();
        switch (random() % 9) {
        case 0: PostProcFadeIn(value()); break;
        case 1: PostProcFadeOut(value()); break;
        case 2: PostProcSetBloom(value(), random() % 2); break;
        case 3: PostProcSetBloomTarget(value()); break;
        case 4: PostProcSetDistortion(value(), value(), value()); break;
        case 5: PostProcSetMotionBlur(value(), value()); break;
        case 6: PostProcSetTint(value(), &color, value()); break;
        case 7: PostProcSetTintBase(value(), &color, value()); break;
        default: PostProcReset(); break;
        }
        PostProcUpdate((float)(random() % 100) / 200);
        ASSERT_TRUE(std::isfinite(Effective().fade)) << "round " << round;
        Frame(random() % 2 == 0);
    }
    HandleClose((HHandle)m_copyModel);
    // Whatever came before, sound values set afresh are followed.
    PostProcReset();
    PostProcUpdate(0.1f);
    PostProcFadeIn(0.1f);
    PostProcSetBloomTarget(1);
    PostProcSetDistortion(1, 1, 1);
    PostProcSetMotionBlur(0.5f, 1);
    const uint32_t white = 0xFFFFFFFF;
    PostProcSetTint(0.5f, &white, 1);
    Settle();
    const PostProcEffective e = Effective();
    EXPECT_NEAR(1, e.bloom, 1e-3);
    EXPECT_NEAR(0.5f, e.motionBlurAmount, 1e-3);
    EXPECT_NEAR(0.5f, e.tintAmount, 1e-3);
}

// The values each pass reads, as the driver finds them after the frame (640 x 480,
// quarter targets 160 x 120).
TEST_F(PostProcPathTest, PassConstants) {
    PostProcInit();
    const auto constant = [&] (const char name[]) {
        uint32_t count = 0;
        const float * values = nullptr;
        m_driver.Callbacks().DdiDeviceGetConstants(m_deviceId, &count, &values);
        const uint32_t id = GrMatConstGetId(name);
        EXPECT_LT(id, count) << name;
        return id < count ? std::vector<float>(values + 4 * id, values + 4 * id + 4) : std::vector<float>(4);
    };
    const auto expectNear = [] (const std::vector<float> & want, const std::vector<float> & got, const char name[]) {
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_NEAR(want[i], got[i], 1e-4) << name << "[" << i << "]";
    };
    const uint32_t red = 0xFFFF0000, white = 0xFFFFFFFF;
    PostProcSetBloom(0.5f, false);
    PostProcSetTintBase(0.25f, &red, 0.5f);
    PostProcUpdate(0.1f);
    Frame();
    expectNear({ 1.0f / 640, 1.0f / 480, 0, 0 }, constant("ScreenDimsInv"), "ScreenDimsInv");
    expectNear({ 1.0f / 160, 1.0f / 120, 0, 1 }, constant("BlurParams"), "BlurParams");
    expectNear({ 0.498f, 0.498f, 0.498f, 0.498f }, constant("BloomAmount"), "BloomAmount");
    expectNear({ 0.498f, 0.498f, 0.498f, 0.498f }, constant("PostProcSaturation"), "PostProcSaturation");
    expectNear({ 1, 0, 0, 0.25f }, constant("PostProcTintColor"), "PostProcTintColor");
    expectNear({ 0, 1, 1, 0.25f }, constant("PostProcTintColorComp"), "PostProcTintColorComp");

    // Distortion: the amplitude scaled by the fade, the frequency by pi, the phase.
    PostProcFadeIn(0);
    PostProcSetDistortion(0.1f, 2, 0);
    PostProcUpdate(0.1f);
    Frame();
    const std::vector<float> aft = constant("DistortAFT");
    EXPECT_GT(aft[0], 0);
    EXPECT_LT(aft[0], 0.1f);
    expectNear({ aft[0], 2 * 3.1415927f, 0, 0 }, aft, "DistortAFT");

    // Motion blur: ((zoom - 1) / 2, 2 - zoom, 0, amount).
    PostProcFadeOut(0);
    PostProcUpdate(0.1f);
    PostProcSetBloom(0, false);
    PostProcSetTintBase(0, &white, 1);
    PostProcFadeIn(0);
    PostProcSetMotionBlur(0.5f, 1.5f);
    PostProcUpdate(0.1f);
    Frame();
    expectNear({ 0.25f, 0.5f, 0, 0.5f }, constant("MotionBlur"), "MotionBlur");
}

} // namespace
