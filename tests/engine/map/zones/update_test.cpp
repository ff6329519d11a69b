// The placement map around a moving camera, on the recording driver: recentring touches
// only the strips that enter or leave a level, cells re-entered or visited in another
// order hold what the independent scatter placed there, and the render pass culls,
// animates once per frame and fades what blocks the view. The models' files are not in
// the archive: each instance draws the model layer's placeholder, a cylinder of radius
// 36 from -72 to 0 about its position.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>
#include "engine/map/zones/znlocal.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/model.h"
#include "engine/map/maptest.h"
#include "engine/map/zones/zonestest.h"
#include "support/ddirecorder.h"
#include "support/loglines.h"
#include "support/scopeddevice.h"
#include "support/testclock.h"

using namespace maptest;
using namespace zonestest;

namespace {

void SetGrids (uint32_t direct, uint32_t reflection) {
    const uint32_t words[] = { direct, reflection };
    for (unsigned type = 0; type < MAP_VIS_TYPES; ++type) {
        for (unsigned level = 0; level < MAP_VIS_MIP_LEVELS; ++level) {
            const uint32_t * end = nullptr;
            uint32_t * grid = const_cast<uint32_t *>(MapVisGetLevel(type, level, &end));
            std::fill(grid, const_cast<uint32_t *>(end), words[type]);
        }
    }
}

typedef std::tuple<uint32_t, uint32_t, uint32_t> Key;       // x, y bits and the level

class ZonesUpdateTest : public ::testing::Test {
protected:
    void SetUp () override {
        ASSERT_TRUE(m_archive.Ok());
        ASSERT_TRUE(StoreModels(&m_archive));
        m_terrain = FlatTerrain();
        SetGrids(~0u, 0);
    }
    void TearDown () override {
        ZonesDestroy(m_zones);
        TerrainDestroy(m_terrain);
        ModelShutdown();
        SetGrids(0, 0);
    }
    CZones * Import () {
        return zonestest::Import(WriterFile("golden.bloated", FILES), "golden", m_terrain);
    }
    template <class Visit>
    void ForEachPlacement (Visit && visit) const {
        for (unsigned k = 1; k < ZONE_LEVEL_COUNT; ++k) {
            const ZoneLevel & lv = m_zones->levels[k];
            for (int32_t y = lv.active[1]; y < lv.active[3]; ++y) {
                for (int32_t x = lv.active[0]; x < lv.active[2]; ++x) {
                    const uint32_t slot = ZonesGetSlot(m_zones, k, x, y);
                    for (unsigned i = 0; i < slot >> 29; ++i)
                        visit(k, ZonesGetRecord(m_zones, slot, i));
                }
            }
        }
    }
    // Every placement of levels 1..4 in the active cells.
    std::set<Key> Populated () const {
        std::set<Key> out;
        ForEachPlacement([&] (unsigned k, const IZones::Placement * p) {
            EXPECT_EQ(k, p->level);
            EXPECT_NE(nullptr, p->model);
            out.insert(Key(Bits(p->position.x), Bits(p->position.y), k));
        });
        return out;
    }
    std::set<std::pair<uint32_t, uint32_t>> Golden () const {
        std::set<std::pair<uint32_t, uint32_t>> out;
        const std::vector<uint8_t> bytes = WriterFile("golden.placements", FILES);
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            unsigned name;
            uint32_t x, y;
            fields >> name >> std::hex >> x >> y;
            out.insert({ x, y });
        }
        return out;
    }
    void Move (float x, float y) {
        ZonesUpdate(m_zones, { x, y, -1000 }, { x, y + 1000, -100 });
    }

    CTestArchive      m_archive;            // before the clock's property context
    CTestClock        m_clock{ 1000 };
    ddirec::CRecorder m_driver;
    CScopedDevice     m_device{ GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr) };
    CLogLines         m_log;                // the placeholders' messages
    CTerrain *        m_terrain = nullptr;
    CZones *          m_zones = nullptr;
};

TEST_F(ZonesUpdateTest, FirstUpdateThenStepsTouchOnlyStrips) {
    m_zones = Import();
    ASSERT_NE(nullptr, m_zones);
    // The first eye lies off the map: every level moves, centred on the eye's cells.
    Move(48, 48);
    for (unsigned k = 0; k < ZONE_LEVEL_COUNT; ++k) {
        const ZoneLevel & lv = m_zones->levels[k];
        const int32_t h = (int32_t)ZoneLevelHalfCells(k, 1);
        EXPECT_EQ(std::max(-h, lv.bounds[0]), lv.active[0]) << k;
        EXPECT_EQ(std::min(h, lv.bounds[2]), lv.active[2]) << k;
        EXPECT_EQ(std::min(h, lv.bounds[3]), lv.active[3]) << k;
    }
    // One level-0 cell within the 4-cell block: nothing moves.
    static const struct Step { float x; unsigned cells; } s_steps[] = {
        { 48 + 96, 0 },
        { 48 + 2 * 96, 48 },                     // level 1 moves one column of 48
        { 48 + 4 * 96, 4 * 48 + 48 + 32 },       // level 0 by a block, levels 1 and 2 by a column (32: the map's height)
    };
    for (const Step & step : s_steps) {
        m_zones->stats = {};
        Move(step.x, 48);
        EXPECT_EQ(step.cells, m_zones->stats.cellsPopulated) << step.x;
        EXPECT_EQ(step.cells, m_zones->stats.cellsReleased) << step.x;
    }
    // A target change alone moves nothing.
    m_zones->stats = {};
    ZonesUpdate(m_zones, { 48 + 4 * 96, 48, -1000 }, { 0, 0, 0 });
    EXPECT_EQ(0u, m_zones->stats.cellsPopulated);
}

TEST_F(ZonesUpdateTest, CellsHoldTheSamePlacementsWhateverTheOrderOfVisits) {
    m_zones = Import();
    ASSERT_NE(nullptr, m_zones);
    const std::set<std::pair<uint32_t, uint32_t>> golden = Golden();
    Move(-500, 300);
    const std::set<Key> first = Populated();
    ASSERT_GT(first.size(), 50u);
    // Away by steps, a jump of more than 32 cells, back by another road.
    static const float s_road[][2] = { { -300, 300 }, { 200, 500 }, { 1400, 900 }, { 7000, -3000 }, { 5000, -5000 },
        { 2000, 100 }, { -900, 100 }, { -500, 300 } };
    for (const auto & p : s_road)
        Move(p[0], p[1]);
    const std::set<Key> back = Populated();
    EXPECT_EQ(first, back);
    // Everything placed, except what is never exported, is what the scatter placed.
    unsigned strangers = 0;
    for (const Key & key : back)
        strangers += golden.count({ std::get<0>(key), std::get<1>(key) }) == 0;
    unsigned unexported = 0;
    ForEachPlacement([&] (unsigned, const IZones::Placement * p) {
        unexported += (p->def->flags[p->layer->first + p->modelIndex] & ZONE_MODEL_NO_EXPORT) != 0;
    });
    EXPECT_EQ(unexported, strangers);
    // An export in between leaves the same cells populated, and asks for an update.
    TArray<ZonePlacementExport> exported;
    ZonesExportPlacements(m_zones, 2, false, &exported);
    EXPECT_TRUE(m_zones->propsInvalid);
    EXPECT_EQ(back, Populated());
}

TEST_F(ZonesUpdateTest, DetailFactorTwoWidensLevelZero) {
    ZonesSetDetailFactor(2);
    m_zones = ZonesCreate(MAP_RECT, 0);
    ZonesSetDetailFactor(0);                    // reads as 1
    EXPECT_EQ(2 * (7680 / 96 + 4), m_zones->levels[0].width);
    EXPECT_EQ(2 * (8832 / 192 + 1), m_zones->levels[1].width);
    CZones * normal = ZonesCreate(MAP_RECT, 0);
    EXPECT_EQ(48, normal->levels[0].width);
    ZonesDestroy(normal);
}

TEST_F(ZonesUpdateTest, RenderCullsAnimatesOnceAndFadesWhatBlocksTheView) {
    m_zones = Import();
    ASSERT_NE(nullptr, m_zones);
    Move(-500, 300);
    TArray<GrModelHandle *> direct, reflection;
    ZonesRender(m_zones, 0, 0.1f, 1, 1, &direct);
    ZonesRender(m_zones, 1, 0.1f, 1, 1, &reflection);
    EXPECT_GT(direct.Count(), 0u);
    EXPECT_EQ(0u, reflection.Count());          // nothing seen in the water
    // A level-2 placement of a model 100 units tall, within its fade distance.
    IZones::Placement * target = nullptr;
    for (IZones::Placement * p : std::vector<IZones::Placement *>(m_zones->visible[0].Ptr(),
        m_zones->visible[0].Ptr() + m_zones->visible[0].Count())) {
        const IZones::ModelInfo * info = (const IZones::ModelInfo *)p->def->info[p->layer->first + p->modelIndex];
        if (p->level == 2 && info && info->size > 36 && !info->noFade) {
            target = p;
            break;
        }
    }
    ASSERT_NE(nullptr, target);
    const MathVec3 at = target->position;
    // Records move when a pool grows: find the placement again after every update.
    auto frame = [&] (uint32_t id, float elapsed, float offsetY) -> IZones::Placement * {
        ZonesUpdate(m_zones, { at.x - 400, at.y + offsetY, at.z - 40 }, { at.x + 400, at.y + offsetY, at.z - 40 });
        TArray<GrModelHandle *> list;
        ZonesRender(m_zones, 0, elapsed, 1, id, &list);
        for (unsigned i = 0; i < m_zones->visible[0].Count(); ++i) {
            IZones::Placement * p = m_zones->visible[0][i];
            if (!memcmp(&p->position, &at, sizeof(at)))
                return p;
        }
        return nullptr;
    };
    // In cinematic mode nothing fades for blocking the view.
    ZonesSetCinematic(m_zones, false);
    uint32_t id = 10;
    for (int i = 0; i < 10; ++i) {
        IZones::Placement * p = frame(id++, 0.5f, 0);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(1.0f, p->opacity);
    }
    ZonesSetCinematic(m_zones, true);
    // 1.5 s in the way before fading, then down by 2 a second to 0.2.
    static const float s_opacity[] = { 1, 1, 1, 1, 1, 1, 0.5f, 0.2f, 0.2f };
    for (float expected : s_opacity) {
        IZones::Placement * p = frame(id++, 0.25f, 0);
        ASSERT_NE(nullptr, p);
        EXPECT_FLOAT_EQ(expected, p->opacity) << "frame " << id;
    }
    // Out of the way: 0.5 s, then back at 4 a second.
    static const float s_back[] = { 0.2f, 0.2f, 1 };
    for (float expected : s_back) {
        IZones::Placement * p = frame(id++, 0.25f, 300);
        ASSERT_NE(nullptr, p);
        EXPECT_FLOAT_EQ(expected, p->opacity) << "frame " << id;
    }
    EXPECT_EQ(1.5f, frame(id++, 0.25f, 300)->fadeTimer);
}

} // namespace
