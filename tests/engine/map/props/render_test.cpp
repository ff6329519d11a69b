// The props' models on the recording driver: made on first sight (in either pass),
// animated once per frame id, and faded while they stand between the eye and the
// target. The files name no model the archive can read: each prop draws the model
// layer's placeholder, a cylinder of radius 36 from -72 to 0 about its position.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "engine/map/props/prlocal.h"
#include "engine/map/mapvis.h"
#include "engine/model/model.h"
#include "engine/model/model_local.h"
#include "base/rtl/handle.h"
#include "engine/map/maptest.h"
#include "propstest.h"
#include "support/ddirecorder.h"
#include "support/loglines.h"
#include "support/scopeddevice.h"
#include "support/testclock.h"

using namespace maptest;
using namespace propstest;

namespace {

std::vector<uint8_t> FullFile () {
    return WriterFile("main.bloated", FILES);
}

void SetGrids (uint32_t direct, uint32_t reflection) {
    const uint32_t words[] = { direct, reflection };
    for (unsigned type = 0; type < MAP_VIS_TYPES; ++type) {
        const uint32_t * end = nullptr;
        uint32_t * grid = const_cast<uint32_t *>(MapVisGetLevel(type, PROPS_VIS_LEVEL, &end));
        std::fill(grid, const_cast<uint32_t *>(end), words[type]);
    }
}

class PropsRenderTest : public ::testing::Test {
protected:
    void SetUp () override {
        ASSERT_TRUE(m_archive.Ok());
        const std::vector<uint8_t> full = FullFile();
        const std::vector<wchar_t> names = Names("main");
        ASSERT_FALSE(full.empty());
        m_props = PropsImport(MAP_RECT, (unsigned)full.size(), full.data(), names.data(), false);
        ASSERT_NE(nullptr, m_props);
        SetGrids(~0u, 0);
    }
    void TearDown () override {
        PropsDestroy(m_props);
        ModelShutdown();
        SetGrids(0, 0);
    }
    // One frame: the update from eye to target and the direct pass.
    void Frame (const MathVec3 & eye, const MathVec3 & target, float elapsed) {
        PropsUpdate(m_props, eye, target, 1e9f);
        TArray<GrModelHandle *> list;
        PropsRender(m_props, false, elapsed, ++m_frameId, &list, nullptr);
    }

    CTestArchive      m_archive;            // before the clock's property context
    CTestClock        m_clock{ 1000 };
    ddirec::CRecorder m_driver;
    CScopedDevice     m_device{ GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr) };
    CLogLines         m_log;                // the placeholders' messages
    CProps *          m_props = nullptr;
    uint32_t          m_frameId = 0;
};

// Prop 0 stands at (1000.5, 2000.25, -10): a line of sight along y at height -40 runs
// through its placeholder.
const MathVec3 EYE = { 1000.5f, 1000, -40 }, TARGET = { 1000.5f, 3000, -40 };
const MathVec3 CLEAR_EYE = { 1500, 1000, -40 }, CLEAR_TARGET = { 1500, 3000, -40 };

TEST_F(PropsRenderTest, APropInTheWayHoldsThenFadesAndComesBack) {
    const float t = 0.25f;                  // exact in binary: the hold ends on a frame
    std::vector<float> opacity;
    for (unsigned i = 0; i < 9; ++i) {
        Frame(EYE, TARGET, t);
        opacity.push_back(PropsGetOpacity(m_props, 0));
    }
    // Six frames of 0.25 s spend the 1.5 s hold (the first frame makes the model and
    // tests it at once), then 2 a second down to 0.2, where it stays.
    const std::vector<float> held = { 1, 1, 1, 1, 1, 1, 0.5f, 0.2f, 0.2f };
    EXPECT_EQ(held, opacity);
    opacity.clear();
    for (unsigned i = 0; i < 3; ++i) {
        Frame(CLEAR_EYE, CLEAR_TARGET, t);
        opacity.push_back(PropsGetOpacity(m_props, 0));
    }
    // Clear: 0.5 s of waiting, then 4 a second back to 1.
    EXPECT_EQ((std::vector<float>{ 0.2f, 0.2f, 1 }), opacity);
    EXPECT_EQ(1, PropsGetOpacity(m_props, 1)) << "props out of the way never fade";
}

TEST_F(PropsRenderTest, CinematicModeAndAnEyeOnItsTargetNeverFade) {
    PropsSetCinematic(m_props, false);
    for (unsigned i = 0; i < 12; ++i)
        Frame(EYE, TARGET, 0.25f);
    EXPECT_EQ(1, PropsGetOpacity(m_props, 0));
    PropsSetCinematic(m_props, true);
    for (unsigned i = 0; i < 12; ++i)
        Frame(EYE, EYE, 0.25f);
    EXPECT_EQ(1, PropsGetOpacity(m_props, 0));
}

TEST_F(PropsRenderTest, ModelsAreMadeOnFirstSightInEitherPass) {
    SetGrids(0, ~0u);
    PropsUpdate(m_props, EYE, TARGET, 1e9f);
    EXPECT_EQ(nullptr, PropsGetFileName(m_props, 0));
    TArray<GrModelHandle *> list;
    const unsigned reflected = PropsRender(m_props, true, 0.1f, 1, &list, nullptr);
    EXPECT_EQ(5u, reflected);
    EXPECT_EQ(5u, list.Count());
    EXPECT_NE(nullptr, PropsGetFileName(m_props, 0)) << "the reflection pass made the model";
    // The direct pass of the same frame id draws nothing new of the hidden cells but the
    // always-visible prop (a placeholder keeps no animation time to show that it is not
    // advanced twice).
    TArray<GrModelHandle *> direct, second;
    EXPECT_EQ(1u, PropsRender(m_props, false, 0.1f, 1, &direct, &second));
    ASSERT_EQ(1u, direct.Count());
    EXPECT_EQ(0u, second.Count()) << "only props with flag 0x40 go to the second list";
    HModel model = PropsGetModel(m_props, 3);
    ASSERT_NE(nullptr, model);
    HandleClose((HHandle)model);
    // A prop drawn this frame can be hit; one drawn earlier cannot.
    float distance = 1e6f;
    EXPECT_FALSE(PropsIntersectModels(m_props, 0, EYE, { 0, 1, 0 }, &distance)) << "not in the direct pass";
}

// The visibility modes choose each model's draw mode; mode 5 shows the debug display
// option, and leaving it puts the option back.
TEST_F(PropsRenderTest, VisModesReachTheModels) {
    Frame(EYE, TARGET, 0.1f);
    HModel model = PropsGetModel(m_props, 0);
    ASSERT_NE(nullptr, model);
    const IModel::CModel * m = IModel::ModelFromHandle(model);
    const uint32_t drawModes[] = { 2, 1, 3, 9, 10, 0, 0 };  // prop 0 has neither debug flag
    for (unsigned mode = 0; mode < 7; ++mode) {
        PropsCycleVisMode(m_props);
        ASSERT_EQ(mode, PropsGetVisMode(m_props));
        EXPECT_EQ(drawModes[mode], m->m_effectModelKind) << mode;
        EXPECT_EQ(mode == 5 ? 2u : 0u, m->m_materialKind) << mode;
    }
    HandleClose((HHandle)model);
}

} // namespace
