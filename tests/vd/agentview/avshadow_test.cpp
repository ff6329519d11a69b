// Shadows on the recording driver, reporting render targets: the pool by quality and
// who gets its textures, large models always blobs, the projection's size, the fade by
// distance with its far limit, the quarter-second transition when the focus moves, and
// a quality change. The agent box's body has radius 30 (layer 1); layer 0 is 10 wide
// and 40 high, so a scale of 15 or 5 makes it large.
#include "avtest.h"
#include "engine/gr/grid.h"
#include "vd/pref/pref.h"

using namespace avtest;

namespace {

const uint32_t CAPS_RENDER_TARGETS = 0x80000;

class ShadowTest : public CAgentViewTest {
protected:
    void SetUp () override {
        CAgentViewTest::SetUp();
        PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, 3);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        const uint32_t id = GrIdFromHandle((HHandle)(HGrDevice)m_device, HANDLE_KEY_GR_DEVICE, DDI_TYPE_DEVICE)->GetId();
        m_driver.ReportMetric(id, GR_MODE_WINDOWED, GR_METRIC_CAPS, CAPS_RENDER_TARGETS);
        // Again, now that the device can render into textures.
        AvShadowsDestroy();
        AvShadowsCreate();
        m_box = ModelCreate(modelfiles::Path(L"AgentBox.mdl").c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
        ModelPlaySequence(m_box, 1, 0);
    }
    void TearDown () override {
        for (HShadow shadow : m_shadows)
            HandleClose((HHandle)shadow);
        HandleClose((HHandle)m_box);
        AvShadowSetQuality(3);
        PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, 3);
        CAgentViewTest::TearDown();
    }

    HShadow Shadow (const MathVec3 & at, uint32_t priority = 0, HModel model = nullptr) {
        m_shadows.push_back(AvShadowCreate(model ? model : m_box, at, priority));
        return m_shadows.back();
    }
    static AvShadowState State (HShadow shadow) {
        AvShadowState state;
        AvShadowGetState(shadow, &state);
        return state;
    }
    static bool Projected (HShadow shadow) { return State(shadow).group >= 0; }
    uint32_t Update (HShadow shadow, float seconds, float distance = 100, HModel model = nullptr) {
        uint32_t visible = 9;
        AvShadowUpdate(shadow, model ? model : m_box, { 0, 0, 0 }, 0, seconds, 1, distance, &visible);
        return visible;
    }

    HModel               m_box = nullptr;
    std::vector<HShadow> m_shadows;
};

// The pool by quality; a priority shadow (the focus character's) takes the nearest
// place whenever it comes, the others go by distance from it.
TEST_F(ShadowTest, TheNearestGetTheQualitysTexturesAndTheRestBlobs) {
    const struct {
        uint32_t quality;
        unsigned textures;
    } rows[] = { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 9 }, { 4, 32 } };
    for (const auto & row : rows) {
        AvShadowSetQuality(row.quality);
        EXPECT_EQ(row.textures, AvShadowGetPoolSize()) << row.quality;
        std::vector<HShadow> distant;
        for (unsigned i = 0; i < row.textures + 2; ++i)
            distant.push_back(Shadow({ 1000.0f + 10 * i, 0, 0 }));
        HShadow focus = Shadow({ 0, 0, 0 }, 1);
        EXPECT_EQ(row.textures > 0, Projected(focus)) << row.quality;
        unsigned projected = 0;
        for (unsigned i = 0; i < distant.size(); ++i) {
            projected += Projected(distant[i]);
            // The nearest after the focus hold the rest of the textures.
            EXPECT_EQ(row.textures > 0 && i + 1 < row.textures, Projected(distant[i])) << row.quality << " " << i;
        }
        EXPECT_EQ(row.textures ? row.textures - 1 : 0, projected) << row.quality;
        for (HShadow shadow : m_shadows)
            HandleClose((HHandle)shadow);
        m_shadows.clear();
    }
}

TEST_F(ShadowTest, ALargeModelAlwaysHasABlob) {
    for (float scale : { 15.0f, 5.0f, 4.9f }) {
        ModelSetScale(m_box, scale);
        HShadow shadow = Shadow({ 0, 0, 0 }, 1);
        const AvShadowState state = State(shadow);
        const bool large = scale >= 5;
        EXPECT_EQ(!large, state.listed) << scale;
        EXPECT_EQ(!large, state.group >= 0) << scale;
        HandleClose((HHandle)shadow);
        m_shadows.pop_back();
    }
    ModelSetScale(m_box, 1);
    // Without a device that renders into textures the pool stays empty.
    const uint32_t id = GrIdFromHandle((HHandle)(HGrDevice)m_device, HANDLE_KEY_GR_DEVICE, DDI_TYPE_DEVICE)->GetId();
    m_driver.ReportMetric(id, GR_MODE_WINDOWED, GR_METRIC_CAPS, 0);
    AvShadowsDestroy();
    AvShadowsCreate();
    EXPECT_EQ(0u, AvShadowGetPoolSize());
    EXPECT_FALSE(Projected(Shadow({ 0, 0, 0 }, 1)));
}

// A projected shadow is sized from the drawn box: it grows at once by 10 beyond what it
// needs, and shrinks to what the last 500 frames needed.
TEST_F(ShadowTest, TheProjectionGrowsAtOnceAndShrinksAfter500Frames) {
    HShadow shadow = Shadow({ 0, 0, 0 }, 1);
    ASSERT_TRUE(Projected(shadow));
    Update(shadow, 0.016f);
    const AvShadowState grown = State(shadow);
    EXPECT_GT(grown.width, 10.0f);
    EXPECT_GT(grown.height, 10.0f);
    ASSERT_NE(nullptr, grown.overlay);
    float rect[4];
    MapOverlayGetRect(grown.overlay, rect);
    EXPECT_EQ(-grown.width, rect[0]);
    EXPECT_GT(rect[2], grown.width) << "stretched away from the sun, toward +x";

    // The same box at half its size for 500 frames.
    HModel small = ModelCreate(modelfiles::Path(L"AgentBox.mdl").c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    ModelSetScale(small, 0.5f);
    ModelPlaySequence(small, 1, 0);
    // The window since the last resize (the shadow's making) still holds the full box:
    // the first shrink leaves only the margin.
    unsigned frames = 0;
    for (; frames < 500 && State(shadow).width == grown.width; ++frames)
        Update(shadow, 0.016f, 100, small);
    EXPECT_LE(frames, 500u);
    EXPECT_FLOAT_EQ(grown.width - 10, State(shadow).width);
    for (unsigned frame = 1; frame < 500; ++frame)
        Update(shadow, 0.016f, 100, small);
    EXPECT_FLOAT_EQ(grown.width - 10, State(shadow).width) << "not yet";
    Update(shadow, 0.016f, 100, small);
    const AvShadowState shrunk = State(shadow);
    EXPECT_LT(shrunk.width, grown.width - 10);
    EXPECT_LT(shrunk.height, grown.height - 10);
    Update(shadow, 0.016f);
    EXPECT_EQ(grown.width, State(shadow).width) << "grows again at once";
    HandleClose((HHandle)small);
}

// A projected shadow draws the box white into the shared target and copies it into its
// pooled texture: what the frame queued before goes to the back buffer first, and the
// frame draws to the back buffer again after it.
TEST_F(ShadowTest, AProjectedShadowGivesTheBackBufferBack) {
    HShadow shadow = Shadow({ 0, 0, 0 }, 1);
    ASSERT_TRUE(Projected(shadow));
    GrDeviceFlush(m_device);
    m_driver.Clear();
    GrDeviceClear(m_device, GR_CLEAR_COLOR, 0xFF000000);
    EXPECT_EQ(1u, Update(shadow, 0.016f));
    GrDeviceFlush(m_device);
    std::vector<std::pair<uint32_t, uint32_t>> targets;       // texture id, depth
    bool clearedFirst = false;
    for (const ddirec::Record & record : m_driver.Records()) {
        if (record.command == DDI_CMD_CLEAR && targets.empty())
            clearedFirst = true;
        if (record.command == DDI_CMD_RENDER_TARGET) {
            const DdiCmdRenderTarget target = record.As<DdiCmdRenderTarget>();
            targets.push_back({ target.textureId, target.useDepth });
        }
    }
    EXPECT_TRUE(clearedFirst);
    ASSERT_EQ(3u, targets.size());
    EXPECT_NE(DDI_INVALID_ID, targets[0].first);
    EXPECT_EQ(1u, targets[0].second) << "the silhouette, with depth";
    EXPECT_NE(DDI_INVALID_ID, targets[1].first);
    EXPECT_NE(targets[0].first, targets[1].first) << "the pooled texture";
    EXPECT_EQ(DDI_INVALID_ID, targets[2].first) << "the back buffer";
    EXPECT_EQ(1u, targets[2].second);
}

// A model that draws nothing this frame (faded to nothing) still has its silhouette
// target cleared and copied: its pooled texture holds no shadow, not what it held before
// (another holder's silhouette, or a new texture's undefined texels, read as a dark
// rectangle).
TEST_F(ShadowTest, AModelThatDrawsNothingLeavesAnEmptySilhouette) {
    HShadow shadow = Shadow({ 0, 0, 0 }, 1);
    ASSERT_TRUE(Projected(shadow));
    ModelSetAlpha(m_box, 0);
    TArray<HGrModel> drawn;
    ModelAnimate(m_box, 0, &drawn, 0);
    ASSERT_EQ(0u, drawn.Count()) << "the box draws nothing";
    GrDeviceFlush(m_device);
    m_driver.Clear();
    EXPECT_EQ(1u, Update(shadow, 0.016f));
    GrDeviceFlush(m_device);
    std::vector<uint32_t> targets;
    unsigned clears = 0, draws = 0;
    for (const ddirec::Record & record : m_driver.Records()) {
        if (record.command == DDI_CMD_RENDER_TARGET)
            targets.push_back(record.As<DdiCmdRenderTarget>().textureId);
        else if (record.command == DDI_CMD_CLEAR && targets.size() == 1)
            ++clears;
        else if (record.command == DDI_CMD_DRAW_BATCH && targets.size() == 2)
            ++draws;
    }
    ASSERT_EQ(3u, targets.size()) << "the silhouette, the pooled texture, the back buffer";
    EXPECT_EQ(1u, clears) << "the silhouette cleared";
    EXPECT_LT(0u, draws) << "and copied";
    ModelSetAlpha(m_box, 255);
}

// Shadows fade from 1000 to the far limit: 1500, or 2500 while the shadow preference is
// at its best. Their colour follows the environment's record: the default one's light of
// 0.75 gives a strength of 0.25, each channel p x (255 - 0.25 x 255).
TEST_F(ShadowTest, AShadowFadesOutByDistance) {
    HShadow shadow = Shadow({ 0, 0, 0 });
    const struct {
        int32_t  preference;
        float    distance;
        uint32_t visible;
        uint32_t channel;
    } rows[] = {
        { 3, 900, 1, 191 }, { 3, 1250, 1, 96 }, { 3, 1500, 0, 0 }, { 3, 3000, 0, 0 },
        { 4, 1750, 1, 96 }, { 4, 2500, 0, 0 },
    };
    for (const auto & row : rows) {
        PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, row.preference);
        EXPECT_EQ(row.preference == 4 ? 2500.0f : 1500.0f, AvShadowGetDistanceMax());
        EXPECT_EQ(row.visible, Update(shadow, 0.016f, row.distance)) << row.distance;
        EXPECT_EQ(0xFF000000 | row.channel * 0x010101, State(shadow).color) << row.distance;
    }
    // A fade set by its owner wins where it is lower.
    AvShadowSetFade(shadow, 1);
    Update(shadow, 0.5f, 900);
    EXPECT_EQ(0xFF000000 | 96 * 0x010101, State(shadow).color);
    Update(shadow, 0.6f, 900);
    EXPECT_EQ(0xFF000000u, State(shadow).color);
    EXPECT_EQ(0.0f, State(shadow).fadeRate) << "done";
}

// Moving the focus so that another model is the nearest: the holder and the newcomer
// fade out over a quarter second, the texture changes hands, and both fade in again.
TEST_F(ShadowTest, ANewNearestTakesTheTextureAfterAQuarterSecondFade) {
    AvShadowSetQuality(2);
    HShadow a = Shadow({ 0, 0, 0 });
    HShadow b = Shadow({ 2000, 0, 0 });
    ASSERT_TRUE(Projected(a));
    Add(7, { 1900, 0, 0 });
    AvShadowsUpdateFocus(7);
    EXPECT_TRUE(State(a).inTransition && State(b).inTransition);
    EXPECT_EQ(-1, State(a).pendingGroup);
    EXPECT_EQ(0, State(b).pendingGroup);
    AvShadowsUpdateFocus(7);                   // one transition at a time
    for (float step : { 0.125f, 0.125f }) {
        AvShadowsUpdate(step);
        EXPECT_TRUE(Projected(a)) << "still fading out";
        Update(a, step);
        Update(b, step);
    }
    EXPECT_EQ(0.0f, State(a).fade);
    AvShadowsUpdate(0.016f);
    EXPECT_FALSE(Projected(a));
    EXPECT_TRUE(Projected(b));
    EXPECT_EQ(-4.0f, State(b).fadeRate) << "fading in over a quarter second";
    for (int frame = 0; frame < 2; ++frame) {
        Update(a, 0.125f);
        Update(b, 0.125f);
    }
    EXPECT_EQ(1.0f, State(a).fade);
    EXPECT_EQ(1.0f, State(b).fade);
}

TEST_F(ShadowTest, QualityZeroMakesEveryShadowABlobAtOnce) {
    std::vector<HShadow> shadows;
    for (float x : { 0.0f, 100.0f, 200.0f })
        shadows.push_back(Shadow({ x, 0, 0 }));
    EXPECT_TRUE(Projected(shadows[0]));
    AvShadowSetQuality(0);
    for (HShadow shadow : shadows)
        EXPECT_FALSE(Projected(shadow));
    AvShadowSetQuality(4);
    HShadow focus = Shadow({ 0, 0, 0 }, 1);
    EXPECT_TRUE(Projected(focus)) << "the pool is back for the next reassignment";
}

} // namespace
