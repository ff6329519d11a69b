// The map helpers: conversions between map points and world-map view units, and the
// explored-cell test the markers use.
#include <gtest/gtest.h>
#include <cmath>
#include "engine/map/map.h"
#include "vd/char/charlocal.h"
#include "vd/char/charquest.h"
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

} // namespace
