// Footprints on the recording driver over the empty map (its ground is flat): which steps
// leave prints, on which ground, the tile's ring when it is full, the 257th tile, the
// tiles drawn around the camera; prints cut along the terrain's cells against shapely
// (gen_print_cuts.py); and the explored-map grid.
#include <cstdio>
#include <fstream>
#include <sstream>
#include "avtest.h"
#include "base/rtl/mem.h"
#include "engine/map/maplocal.h"
#include "engine/map/terrain/terrain.h"

using namespace avtest;

namespace {

const float PRINT_TILE = 3072;
const float EXPLORE_CELL = 1152;

class FootprintTest : public CAgentViewTest {
protected:
    // Steps facing +x from a point on the ground; each far enough from the last.
    static void Step (float x, float y, uint32_t plane = 0, float size = 1, uint32_t foot = 0) {
        AvFootprintAdd({ x, y, plane, 0 }, { x, y, -1 }, { 1, 0 }, size, foot);
    }
    static AvPrintTileState Tile (float x, float y) {
        AvPrintTileState state = {};
        EXPECT_TRUE(AvFootprintGetTile((int32_t)floorf(x / PRINT_TILE), (int32_t)floorf(y / PRINT_TILE), &state));
        return state;
    }
    static unsigned Prints (float x, float y) {
        AvPrintTileState state = {};
        if (!AvFootprintGetTile((int32_t)floorf(x / PRINT_TILE), (int32_t)floorf(y / PRINT_TILE), &state))
            return 0;
        return state.prints;
    }
};

TEST_F(FootprintTest, StepsCloserThanThreeOnPropsOrOffTheMapLeaveNoPrint) {
    ASSERT_FALSE(AvFootprintsLit()) << "the recording driver reports no shaders: the plain material";
    const struct {
        float    x, y;
        uint32_t plane;
        float    size;
        unsigned prints;            // in the tile after the step
    } rows[] = {
        { 100, 100, 0, 1, 1 },
        { 102.9f, 100, 0, 1, 1 },                   // under 3 from the last: none
        { 103.1f, 100, 0, 1, 2 },
        { 200, 100, 5, 1, 2 },                      // on a prop's plane
        { 205, 100, 0, 1, 3 },                      // 5 from the prop step, which counted as the last
        { m_rect[2] - 6, 100, 0, 1, 3 },            // the print's square would leave the map
        { m_rect[2] - 8, 100, 0, 1, 4 },
    };
    for (const auto & row : rows) {
        Step(row.x, row.y, row.plane, row.size);
        EXPECT_EQ(row.prints, Prints(row.x, row.y)) << row.x << " " << row.plane;
    }
    // A print is laid one unit above the ground, its tile's heights widened by 7.
    const AvPrintTileState tile = Tile(100, 100);
    EXPECT_EQ(-8.0f, tile.zLow);
    EXPECT_EQ(6.0f, tile.zHigh);
    EXPECT_NE(nullptr, tile.model);
}

// The ground's kind is its terrain tile's footstep bits (0x3C of the tile value, 4 when
// none): water and the other kinds 8, 12, 28 and 40 take no prints, every other kind does.
TEST_F(FootprintTest, ExcludedGroundTakesNoPrints) {
    CTerrain * terrain = MapGetCurrent()->terrain;
    ASSERT_NE(nullptr, terrain);
    const struct {
        uint32_t tileValue;
        bool     printed;
    } rows[] = {
        { 8, false }, { 12, false }, { 28, false }, { 40, false }, { 8 | 0x40, false },
        { 0, true }, { 24, true }, { 44, true }, { 48, true }, { 52, true },
    };
    float x = 100;
    for (const auto & row : rows) {
        TerrainSetTileValues(terrain, 1, &row.tileValue);
        const uint32_t kind = (row.tileValue & 0x3C) ? row.tileValue & 0x3C : 4;
        ASSERT_EQ(kind, MapQuerySurfaceType({ x, 300, 0, 0 })) << row.tileValue;
        const unsigned before = Prints(x, 300);
        Step(x, 300);
        EXPECT_EQ(before + row.printed, Prints(x, 300)) << row.tileValue;
        x += 10;
    }
    const uint32_t plain = 0;
    TerrainSetTileValues(terrain, 1, &plain);
}

// The ring takes prints until 512 vertices, then the oldest give way: the index list
// always holds exactly the queued prints' triangles, all within the ring.
TEST_F(FootprintTest, AFullRingDropsTheOldestPrintsAndKeepsItsIndicesWhole) {
    unsigned before = 0;
    bool dropped = false;
    for (int i = 0; i < 400; ++i) {
        // Sizes and places that cut the prints into one to six pieces.
        Step(100 + 4.0f * (float)(i % 300), 150 + 37.0f * (float)(i % 7), 0, 1 + (float)(i % 3), (uint32_t)i % 4);
        const AvPrintTileState t = Tile(100, 150);
        ASSERT_LE(t.vertexCount, 512u);
        ASSERT_EQ(t.printIndices, t.indexCount) << i;
        ASSERT_EQ(0u, t.indexCount % 3);
        for (unsigned k = 0; k < t.indexCount; ++k)
            ASSERT_LT(t.indices[k], t.vertexCount) << i << " " << k;
        ASSERT_EQ(t.vertexCount, t.printVertices + t.freed) << "every ring vertex is a print's or free";
        dropped = dropped || t.prints < before;
        before = t.prints;
    }
    EXPECT_TRUE(dropped);
    EXPECT_GT(Tile(100, 150).vertexCount, 480u) << "the ring filled up";
}

// Once a tile's ring and lists have grown, a print is laid in place: nothing allocated.
TEST_F(FootprintTest, APrintInAFullTileAllocatesNothing) {
    const auto walk = [] (int from, int to) {
        for (int i = from; i < to; ++i)
            Step(100 + 4.0f * (float)(i % 300), 150 + 37.0f * (float)(i % 7), 0, 1 + (float)(i % 3), (uint32_t)i % 4);
    };
    walk(0, 300);
    ASSERT_GT(Tile(100, 150).vertexCount, 480u);
    const unsigned before = MemGetAllocCount();
    walk(300, 600);
    EXPECT_EQ(before, MemGetAllocCount());
}

// Creating the 257th tile drops the one drawn least recently; drawing moves the 3 x 3
// tiles around the camera to the recent end.
TEST_F(FootprintTest, The257thTileDropsTheLeastRecentlyDrawn) {
    for (int32_t i = 0; i < 256; ++i)
        AvFootprintTouchTile(i % 16, i / 16);
    EXPECT_EQ(256u, AvFootprintGetTileCount());
    Look({ 1.5f * PRINT_TILE, 0.5f * PRINT_TILE, EYE_Z }, { 2 * PRINT_TILE, 0.5f * PRINT_TILE, EYE_Z });
    TArray<HGrModel> models;
    AvFootprintsCollect(&models);
    EXPECT_EQ(6u, models.Count()) << "tiles 0..2 of rows 0 and 1 (row -1 has none)";
    AvFootprintTouchTile(100, 100);
    EXPECT_EQ(256u, AvFootprintGetTileCount());
    AvPrintTileState state;
    EXPECT_FALSE(AvFootprintGetTile(3, 0, &state)) << "the oldest not drawn";
    EXPECT_TRUE(AvFootprintGetTile(0, 0, &state)) << "drawn: kept";
    EXPECT_TRUE(AvFootprintGetTile(100, 100, &state));
}

// Cuts: each case of gen_print_cuts.py laid on the flat ground, against shapely's pieces.
TEST_F(FootprintTest, PrintsAreCutAlongCellsAndDiagonalsAsShapelyCutsThem) {
    const char * path = getenv("VD_PRINT_CUTS");
    ASSERT_TRUE(path) << "VD_PRINT_CUTS names the cases";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    struct Expected {
        float u, v;
        bool  seen;
    };
    const float ground = MapGetAltitude({ 0, 0, 0, 0 }, 0);
    std::string line;
    std::getline(in, line);
    unsigned cases = 0;
    while (in && line.compare(0, 5, "case ") == 0) {
        std::istringstream head(line.substr(5));
        float fx, fy, gx, gy, sx, sy, size, uv[4];
        head >> fx >> fy >> gx >> gy >> sx >> sy >> size >> uv[0] >> uv[1] >> uv[2] >> uv[3];
        unsigned pieces = 0;
        double area = 0;
        std::getline(in, line);
        std::istringstream(line.substr(7)) >> pieces >> area;
        std::vector<std::pair<MathVec2, Expected>> vertices;
        while (std::getline(in, line) && line.compare(0, 7, "vertex ") == 0) {
            float x, y, u, v;
            std::istringstream(line.substr(7)) >> x >> y >> u >> v;
            vertices.push_back({ { x, y }, { u, v, false } });
        }
        ++cases;
        TArray<AvPrintVertex> out;
        TArray<uint32_t> counts;
        AvFootprintProject({ fx, fy, -1 }, { gx, gy, 0 }, { sx, sy, 0 }, size, uv, &out, &counts);
        EXPECT_EQ(pieces, counts.Count()) << "case " << cases;
        double total = 0;
        unsigned first = 0;
        for (unsigned p = 0; p < counts.Count(); ++p) {
            for (unsigned i = 0; i < counts[p]; ++i) {
                const AvPrintVertex & a = out[first + i];
                const AvPrintVertex & b = out[first + (i + 1) % counts[p]];
                total += 0.5 * ((double)a.position.x * b.position.y - (double)b.position.x * a.position.y);
                EXPECT_EQ(ground - 1, a.position.z) << "one unit above the flat ground";
                bool matched = false;
                for (auto & expected : vertices) {
                    if (fabsf(expected.first.x - a.position.x) < 2e-3f && fabsf(expected.first.y - a.position.y) < 2e-3f) {
                        EXPECT_NEAR(expected.second.u, a.u, 1e-4f) << "case " << cases;
                        EXPECT_NEAR(expected.second.v, a.v, 1e-4f) << "case " << cases;
                        expected.second.seen = matched = true;
                    }
                }
                EXPECT_TRUE(matched) << "case " << cases << ": a corner at " << a.position.x << ", " << a.position.y
                    << " that no shapely piece has";
            }
            first += counts[p];
        }
        EXPECT_NEAR(area, fabs(total), 1e-3 * area + 1e-3) << "case " << cases;
        for (const auto & expected : vertices)
            EXPECT_TRUE(expected.second.seen) << "case " << cases << ": no corner at " << expected.first.x << ", "
                << expected.first.y;
    }
    EXPECT_EQ(80u, cases);
}

// The grid over the empty map: one cell per 1152 units, each holding its marked point
// in 63rds; a point within 1152 of a marked point of a neighbouring cell marks nothing.
TEST_F(FootprintTest, TheExploredGridMarksAboutOneCellPer1152Units) {
    uint32_t width = 0, height = 0;
    const uint16_t * grid = AvGetExploredGrid(&width, &height);
    ASSERT_NE(nullptr, grid);
    EXPECT_EQ((uint32_t)floorf((m_rect[2] - m_rect[0]) / EXPLORE_CELL) + 1, width);
    EXPECT_EQ((uint32_t)floorf((m_rect[3] - m_rect[1]) / EXPLORE_CELL) + 1, height);

    const float y = m_rect[1] + 0.5f * EXPLORE_CELL;
    for (float x = m_rect[0] + 1; x < m_rect[2]; x += 16)
        AvExploreMark(x, y);
    unsigned marked = 0;
    float last = -INFINITY;
    for (uint32_t cx = 0; cx < width; ++cx) {
        const uint16_t value = grid[cx];
        if (!value)
            continue;
        ++marked;
        EXPECT_EQ(0x8000, value & 0x8000);
        EXPECT_EQ(31, value >> 6 & 0x3F) << "half way up its cell";
        const float px = m_rect[0] + ((float)cx + (float)(value & 0x3F) / 63) * EXPLORE_CELL;
        EXPECT_GE(px - last, EXPLORE_CELL - EXPLORE_CELL / 63) << cx;
        last = px;
    }
    const float length = m_rect[2] - m_rect[0];
    EXPECT_GE(marked, (unsigned)(length / EXPLORE_CELL) - 1);
    EXPECT_LE(marked, (unsigned)(length / EXPLORE_CELL) + 1);

    // Row 1 (a neighbour of row 0): a point 1151 above the first marked point marks
    // nothing, one 1153 away marks its cell.
    unsigned first = 0;
    while (!grid[first])
        ++first;
    const float px = m_rect[0] + ((float)first + (float)(grid[first] & 0x3F) / 63) * EXPLORE_CELL;
    const float py = m_rect[1] + (float)(grid[first] >> 6 & 0x3F) / 63 * EXPLORE_CELL;
    AvExploreMark(px, py + 1151);
    EXPECT_EQ(0, grid[width + first]);
    AvExploreMark(px, py + 1153);
    EXPECT_NE(0, grid[width + first]);
    // Off the map nothing.
    AvExploreMark(m_rect[2], y);
    AvExploreMark(m_rect[0] - 1, y);
}

} // namespace
