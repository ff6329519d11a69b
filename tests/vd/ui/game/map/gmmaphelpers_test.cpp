// The map helpers: conversions between map points and world-map view units, and the
// explored-cell test the markers use.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "engine/map/map.h"
#include "vd/char/charlocal.h"
#include "vd/char/charquest.h"
#include "vd/const/constmission.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/map/map.h"

namespace {

class GmMapHelperTest : public testing::Test {
protected:
    void SetUp () override {
        ASSERT_TRUE(MapLoad(L"(null)", nullptr, nullptr));
        MapGetRect(m_r);
    }
    void TearDown () override {
        SetExplored(0, 0, {});
        ConstMissionStandInReset();
        missiontest::ResetContext();
        MapUnload();
    }
    // The explored grid of width x height cells (width a multiple of 32), the cells
    // given set.
    static void SetExplored (uint32_t width, uint32_t height, std::initializer_list<std::pair<unsigned, unsigned>> cells) {
        CharCliContext * c = CharCliGetContext();
        c->mapDims[0] = width;
        c->mapDims[1] = height;
        c->mapBits.SetCount(width / 32 * height);
        for (unsigned i = 0; i < c->mapBits.Count(); ++i)
            c->mapBits[i] = 0;
        for (auto cell : cells) {
            const unsigned bit = cell.first + cell.second * width;
            c->mapBits[bit / 32] |= 1u << (bit % 32);
        }
    }
    float m_r[4];
};

TEST_F(GmMapHelperTest, MapPointsAndViewUnitsConvertBothWays) {
    const uint32_t m[4] = { 100, 200, 164, 264 };
    struct Case { float x, y, vx, vy; };
    const Case cases[] = {
        { m_r[0], m_r[3], 100, 200 },                       // top-left corner of the map
        { m_r[0] + 960, m_r[3] - 96 * 3, 110, 203 },        // 96 map units a view unit, y down
        { m_r[0] + 48, m_r[3] - 48, 100.5f, 200.5f },
    };
    for (const Case & c : cases) {
        MapPoint p = {};
        p.x = c.x;
        p.y = c.y;
        float v[2];
        GmMapPointToView(v, m, p);
        EXPECT_FLOAT_EQ(c.vx, v[0]) << c.x;
        EXPECT_FLOAT_EQ(c.vy, v[1]) << c.y;
        MapPoint back;
        GmMapViewToPoint(&back, m, v);
        EXPECT_NEAR(c.x, back.x, 0.01f);
        EXPECT_NEAR(c.y, back.y, 0.01f);
        EXPECT_EQ(0u, back.plane);
    }
    // An empty rectangle (either axis) puts every point at its corner.
    const uint32_t empties[][4] = { { 30, 40, 30, 90 }, { 30, 40, 90, 40 }, { 50, 40, 30, 90 } };
    for (const auto & e : empties) {
        MapPoint p = {};
        p.x = m_r[0] + 5000;
        p.y = m_r[1] + 700;
        float v[2];
        GmMapPointToView(v, e, p);
        EXPECT_EQ((float)e[0], v[0]);
        EXPECT_EQ((float)e[1], v[1]);
    }
}

TEST_F(GmMapHelperTest, CellExploredByTheGridAndOutsideItUnexplored) {
    // No explored data: everything counts as explored.
    const float anywhere[2] = { 1e6f, 5 };
    EXPECT_TRUE(GmMapIsCellExplored(anywhere));

    SetExplored(64, 3, { { 0, 0 }, { 33, 1 }, { 63, 2 } });
    struct Case { float x, y; bool explored; };
    const Case cases[] = {
        { 0, 0, true }, { 31.9f, 31.9f, true }, { 32, 0, false },
        { 33 * 32 + 1, 32 + 5, true }, { 32 * 32, 32, false },
        { 63 * 32 + 31, 2 * 32 + 31, true },
        { 64 * 32, 2 * 32, false },            // one past the grid's width
        { 0, 3 * 32, false },                  // one past its height
        { -0.5f, 0, false }, { 0, -1, false },
        { NAN, 0, false },
    };
    for (const Case & c : cases) {
        const float v[2] = { c.x, c.y };
        EXPECT_EQ(c.explored, GmMapIsCellExplored(v)) << c.x << ", " << c.y;
    }
}

// A quest on another map points at that map's icon (a little above it), else at the
// centre of its rectangle; nowhere for a map of another world, for no map, or without a
// place of the player's own map to measure from.
TEST_F(GmMapHelperTest, QuestTargetsOnOtherMapsOfTheSameWorld) {
    const uint32_t HERE = 860, ICON = 861, RECT = 862, ELSEWHERE = 863, NOWHERE = 864;
    struct Row { uint32_t map, world; uint32_t position[2]; uint32_t rect[4]; };
    const Row rows[] = {
        { HERE,      1, { 0, 0 },     { 300, 200, 364, 264 } },
        { ICON,      1, { 500, 600 }, { 480, 580, 520, 620 } },
        { RECT,      1, { 0, 0 },     { 101, 201, 150, 260 } },
        { ELSEWHERE, 2, { 500, 600 }, { 480, 580, 520, 620 } },
        { NOWHERE,   1, { 0, 0 },     { 0, 0, 0, 0 } },
    };
    for (const Row & r : rows) {
        ConstMissionClientData row = ConstMissionEmptyRow();
        row.world = r.world;
        row.region = 9;                 // a region number that is no world's
        row.position[0] = r.position[0];
        row.position[1] = r.position[1];
        for (unsigned i = 0; i < 4; ++i)
            row.rect[0][i] = r.rect[i];
        ConstMissionStandIn(r.map, row);
    }
    missiontest::Context().mapId = HERE;
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    const uint32_t m[4] = { 300, 200, 364, 264 }, empty[4] = { 300, 200, 300, 264 };
    const float INF = std::numeric_limits<float>::infinity();
    struct Case { const char * what; const uint32_t * m; uint32_t map; float x, y; };
    const Case cases[] = {
        { "icon point", m, ICON, 500, 565 },
        { "rectangle's centre", m, RECT, 125, 230 },
        { "another world", m, ELSEWHERE, INF, INF },
        { "no place at all", m, NOWHERE, INF, INF },
        { "no map", m, GM_MAP_NONE, INF, INF },
        { "empty own rectangle", empty, ICON, INF, INF },
    };
    for (const Case & c : cases) {
        float out[2];
        GmMapGetQuestTarget(out, c.m, c.map);
        EXPECT_EQ(c.x, out[0]) << c.what;
        EXPECT_EQ(c.y, out[1]) << c.what;
    }
}

} // namespace
