// Grid walks, 2-D bit arrays, polygon helpers and visibility windows of the map plane.
// The walks and the containment tests are compared with reference cases computed
// exactly (walks) and by shapely (containment), in VD_SPATIAL_CASES.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>
#include "engine/services/bitarray2d.h"
#include "engine/services/gridwalk.h"
#include "engine/services/partition.h"
#include "engine/services/polygon.h"

namespace {

std::vector<std::string> CaseLines () {
    std::vector<std::string> lines;
    const char * path = getenv("VD_SPATIAL_CASES");
    FILE * file = path ? fopen(path, "r") : nullptr;
    if (!file)
        return lines;
    std::string line;
    for (int c; (c = fgetc(file)) != EOF; ) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        }
        else
            line += (char)c;
    }
    fclose(file);
    return lines;
}

typedef std::vector<std::pair<unsigned, unsigned>> Cells;

Cells Walk (CGridWalk & walk, bool begun) {
    Cells cells;
    for (bool more = begun; more && cells.size() < 1000; more = walk.Next())
        cells.push_back({ walk.GetCol(), walk.GetRow() });
    return cells;
}

std::string Show (const Cells & cells) {
    std::string text;
    for (const auto & cell : cells)
        text += " " + std::to_string(cell.first) + "," + std::to_string(cell.second);
    return text.empty() ? " (none)" : text;
}

} // namespace

TEST(GridWalk, CellsEqualExactTraversal) {
    const std::vector<std::string> lines = CaseLines();
    ASSERT_FALSE(lines.empty()) << "no reference cases in VD_SPATIAL_CASES";
    unsigned walks = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].compare(0, 5, "walk "))
            continue;
        std::istringstream in(lines[i].substr(5)), expected(lines[i + 1].substr(5));
        PartitionRect rect;
        unsigned cols, rows;
        MathVec2 start, target;
        in >> rect.x0 >> rect.y0 >> rect.x1 >> rect.y1 >> cols >> rows >> start.x >> start.y >> target.x >> target.y;
        Cells want;
        for (unsigned c, r; expected >> c >> r; )
            want.push_back({ c, r });
        CGridWalk walk;
        walk.Init(rect, cols, rows);
        const bool begun = walk.Begin(start, target);
        EXPECT_EQ(!want.empty(), begun) << lines[i];
        EXPECT_EQ(Show(want), Show(Walk(walk, begun))) << lines[i];
        ++walks;
    }
    EXPECT_GT(walks, 100u);
}

TEST(GridWalk, EdgeCases) {
    CGridWalk walk;
    walk.Init({ 0, 0, 400, 300 }, 4, 3);       // cells of 100 x 100, row 0 at the top

    // From the left of the grid: enters the first column at the border.
    ASSERT_TRUE(walk.Begin({ -10, 150 }, { 250, 150 }));
    EXPECT_EQ(0u, walk.GetCol());
    EXPECT_EQ(1u, walk.GetRow());
    EXPECT_FLOAT_EQ(0, walk.GetPoint().x);
    EXPECT_EQ(" 0,1 1,1 2,1", Show(Walk(walk, true)));

    // A target inside the start cell: the walk ends at the first Next.
    ASSERT_TRUE(walk.Begin({ 120, 120 }, { 180, 180 }));
    EXPECT_FALSE(walk.Next());
    // Equal points inside: the start cell only; outside: nothing.
    EXPECT_TRUE(walk.Begin({ 50, 50 }, { 50, 50 }));
    EXPECT_FALSE(walk.Begin({ -50, 50 }, { -50, 50 }));
    // Missing the grid, and pointing away from it.
    EXPECT_FALSE(walk.Begin({ -50, 350 }, { 500, 350 }));
    EXPECT_FALSE(walk.Begin({ -50, 50 }, { -500, 50 }));
    // A point on the top border belongs to no row; y1 itself is outside.
    EXPECT_EQ(" 0,0 1,0", Show(Walk(walk, walk.Begin({ 50, 300 }, { 150, 250 }))));

    // A cell's rectangle.
    ASSERT_TRUE(walk.Begin({ 250, 50 }, { 260, 50 }));
    const PartitionRect cell = walk.GetCellRect();
    EXPECT_EQ(200, cell.x0);
    EXPECT_EQ(0, cell.y0);
    EXPECT_EQ(300, cell.x1);
    EXPECT_EQ(100, cell.y1);

    // Clipped walks run without end but stay in the cells the clip rectangle touches.
    ASSERT_TRUE(walk.BeginClipped({ 10, 150 }, { 1, 0 }, { 0, 0, 250, 300 }));
    EXPECT_EQ(" 0,1 1,1 2,1", Show(Walk(walk, true)));
    EXPECT_FALSE(walk.BeginClipped({ 350, 150 }, { -1, 0 }, { 0, 0, 250, 300 }));
    ASSERT_TRUE(walk.BeginClipped({ 150, -40 }, { 0, 1 }, { 0, 0, 400, 300 }));
    EXPECT_EQ(" 1,2 1,1 1,0", Show(Walk(walk, true)));
    // A NaN in the clip rectangle stands for the grid's own border.
    EXPECT_EQ(" 1,1 1,0", Show(Walk(walk, walk.BeginClipped({ 150, 150 }, { 0, 1 }, { NAN, 0, 400, NAN }))));
}

TEST(Polygon, ContainmentAgreesWithShapely) {
    const std::vector<std::string> lines = CaseLines();
    ASSERT_FALSE(lines.empty()) << "no reference cases in VD_SPATIAL_CASES";
    unsigned points = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].compare(0, 8, "polygon "))
            continue;
        std::istringstream in(lines[i].substr(8)), cases(lines[i + 1].substr(6));
        unsigned count;
        in >> count;
        std::vector<MathVec2> polygon(count);
        for (MathVec2 & p : polygon)
            in >> p.x >> p.y;
        MathVec2 p;
        for (int inside; cases >> p.x >> p.y >> inside; ++points)
            EXPECT_EQ(inside != 0, PolygonContainsPoint(p, polygon.data(), count)) << lines[i] << " at " << p.x << " " << p.y;
    }
    EXPECT_GT(points, 1000u);
}

TEST(Polygon, TruncatedCrossProductsAndBounds) {
    // A tall thin rectangle: a point half a unit left of its long right edge is inside
    // by the other edges, but the right edge's truncated cross product is 0 there, so
    // the point counts as outside; a point two units left is inside.
    const MathVec2 tall[] = { { 0, 0 }, { 1, 0 }, { 1, 1000 }, { 0, 1000 } };
    EXPECT_FALSE(PolygonContainsPoint({ 0.5f, 500 }, tall, 4));
    const MathVec2 wide[] = { { 0, 0 }, { 10, 0 }, { 10, 1000 }, { 0, 1000 } };
    EXPECT_TRUE(PolygonContainsPoint({ 8, 500 }, wide, 4));
    EXPECT_FALSE(PolygonContainsPoint({ 9.5f, 500 }, wide, 4));
    // Either winding direction, and a single point (no area).
    const MathVec2 reversed[] = { { 0, 1000 }, { 10, 1000 }, { 10, 0 }, { 0, 0 } };
    EXPECT_TRUE(PolygonContainsPoint({ 5, 500 }, reversed, 4));
    EXPECT_FALSE(PolygonContainsPoint({ 5, 500 }, reversed, 1));
    // Coordinates far beyond any map (damaged data): the edge from (3e9, -3e9) to
    // (6e9, 3e9) alone winds around the origin, and its products must not overflow.
    const MathVec2 huge[] = { { 3e9f, -3e9f }, { 6e9f, 3e9f }, { -6e9f, 0 } };
    EXPECT_TRUE(PolygonContainsPoint({ 0, 0 }, huge, 3));

    MathVec2 centre;
    float radiusSq;
    PolygonBounds(wide, 4, &centre, &radiusSq);
    EXPECT_FLOAT_EQ(5, centre.x);
    EXPECT_FLOAT_EQ(500, centre.y);
    EXPECT_FLOAT_EQ(25 + 250000, radiusSq);
    PolygonBounds(wide, 0, &centre, &radiusSq);
    EXPECT_EQ(0, centre.x);
    EXPECT_EQ(0, radiusSq);
}

TEST(BitArray2d, RowsGrowTogether) {
    CBitArray2d bits;
    EXPECT_EQ(1u, bits.GetRowCount());
    EXPECT_EQ(0u, bits.GetWordCount());
    bits.Grow(2);
    bits.GetRow(0)[2] = 0xF00D;
    bits.EnsureRows(3);
    ASSERT_EQ(3u, bits.GetRowCount());
    for (unsigned row = 1; row < 3; ++row) {
        for (unsigned w = 0; w < 3; ++w)
            EXPECT_EQ(0u, bits.GetRow(row)[w]) << row << " " << w;
    }
    bits.GetRow(2)[1] = 7;
    bits.Grow(9);
    EXPECT_EQ(10u, bits.GetWordCount());
    EXPECT_EQ(0xF00Du, bits.GetRow(0)[2]);
    EXPECT_EQ(7u, bits.GetRow(2)[1]);
    EXPECT_EQ(0u, bits.GetRow(2)[9]);
    bits.EnsureRows(2);                         // never shrinks
    EXPECT_EQ(3u, bits.GetRowCount());
}

TEST(Partition, RectToWindow) {
    struct Case {
        PartitionCellRect rect;
        int               ox, oy;
        unsigned          level;
        PartitionCellRect window;
    };
    const Case cases[] = {
        // Level 4: one cell a chunk, so the window starts 12 chunks before the origin.
        { { 20, 30, 23, 31 }, 20, 30, 4, { 12, 12, 15, 13 } },
        { { 5, 5, 7, 6 }, 20, 20, 4, { 0, 0, 2, 1 } },                   // before the window: 0, extent kept
        // Level 0: 16 cells a chunk; the cell within its chunk is kept.
        { { 16 * 20 + 3, 16 * 30 + 15, 16 * 21, 16 * 31 + 1 }, 20, 30, 0, { 16 * 12 + 3, 16 * 12 + 15, 16 * 13, 16 * 13 + 1 } },
        { { 4 * 9 + 1, 4 * 10, 4 * 9 + 3, 4 * 10 + 2 }, 10, 10, 2, { 4 * 11 + 1, 4 * 12, 4 * 11 + 3, 4 * 12 + 2 } },
    };
    for (const Case & c : cases) {
        const PartitionCellRect out = PartitionRectToWindow(c.rect, c.ox, c.oy, c.level);
        EXPECT_EQ(c.window.x0, out.x0) << c.rect.x0 << " level " << c.level;
        EXPECT_EQ(c.window.y0, out.y0) << c.rect.y0 << " level " << c.level;
        EXPECT_EQ(c.window.x1, out.x1) << c.rect.x1 << " level " << c.level;
        EXPECT_EQ(c.window.y1, out.y1) << c.rect.y1 << " level " << c.level;
    }
}
