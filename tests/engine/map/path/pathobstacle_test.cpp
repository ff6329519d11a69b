// Path obstacles: the grid built from circles against the writer's, points against
// every circle, and the moving-circle ray.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "engine/map/path/pathlocal.h"
#include "engine/map/services/mschunk.h"
#include "pathtest.h"

using namespace pathtest;
using namespace IPath;

namespace {

std::vector<uint8_t> ObstacleSection (const std::vector<uint8_t> & chunk) {
    const uint8_t * at = chunk.data() + 12, * end = chunk.data() + chunk.size();
    unsigned tag, length;
    while (MsChunkReadAnyTag(MAP_STAGE_BLOAT, &at, end, &tag, &length)) {
        if (tag == 13)
            return std::vector<uint8_t>(at, at + length);
        at += length;
    }
    return {};
}

bool CellHolds (const PathObstacleGrid & grid, unsigned row, unsigned col, float x, float y) {
    const PathObstacleCell & cell = grid.cells[row * grid.width + col];
    for (uint32_t i = 0; i < cell.count; ++i) {
        if (grid.circles[cell.first + i].x == x && grid.circles[cell.first + i].y == y)
            return true;
    }
    return false;
}

} // namespace

// The grid built here from the writer's circles is the writer's, byte for byte: cells
// from the top-left, each circle in every cell its box grown by 100 touches, none of
// radius 0.
TEST(PathObstacle, GridMatchesTheWriter) {
    const Reference ref("rooms0");
    ASSERT_FALSE(ref.circles.empty());
    PathObstacleGrid grid;
    PathObstacleBuild(ref.rect, ref.circles.data(), (unsigned)ref.circles.size(), &grid);
    CByteArray written;
    ASSERT_TRUE(PathObstacleWrite(grid, &written));
    EXPECT_EQ(ObstacleSection(WriterFile("rooms0.path")), std::vector<uint8_t>(written.Ptr(), written.Ptr() + written.Count()));
    EXPECT_EQ(6u, grid.width);
    EXPECT_EQ(6u, grid.height);
    for (unsigned i = 0; i < grid.circles.Count(); ++i)
        EXPECT_NE(0, grid.circles[i].radius);
    // 50 units left of the border between columns 1 and 2: in both.
    EXPECT_TRUE(CellHolds(grid, 2, 1, -1074, 0));
    EXPECT_TRUE(CellHolds(grid, 2, 2, -1074, 0));
    EXPECT_FALSE(CellHolds(grid, 2, 3, -1074, 0));
}

// Placements come from map data: a negative or nonsense radius, or a circle off the map,
// blocks nothing; a grid too full for the format's 8-bit cell counts is not written.
TEST(PathObstacle, PlacementsNoGridCanHold) {
    const PartitionRect rect = { -3072, -3072, 3072, 3072 };
    const MathCircle odd[] = { { 0, 0, -5 }, { 0, 0, NAN }, { 9000, 0, 50 }, { INFINITY, 0, 5 }, { 100, 100, 10 } };
    PathObstacleGrid grid;
    PathObstacleBuild(rect, odd, ARRSIZE(odd), &grid);
    ASSERT_EQ(4u, grid.circles.Count());        // the one sound circle, in the four cells it reaches
    for (unsigned i = 0; i < grid.circles.Count(); ++i)
        EXPECT_EQ(100, grid.circles[i].x);

    std::vector<MathCircle> crowd(256, MathCircle{ 500, 500, 5 });
    PathObstacleBuild(rect, crowd.data(), (unsigned)crowd.size(), &grid);
    CByteArray written;
    EXPECT_FALSE(PathObstacleWrite(grid, &written));
    EXPECT_EQ(0u, written.Count());
    crowd.pop_back();
    PathObstacleBuild(rect, crowd.data(), (unsigned)crowd.size(), &grid);
    EXPECT_TRUE(PathObstacleWrite(grid, &written));
    PathObstacleGrid read;
    ASSERT_TRUE(PathObstacleRead(written.Ptr(), written.Count(), &read));
    EXPECT_EQ(255u, read.cells[2 * 6 + 3].count);
}

TEST(PathObstacle, PointsAgainstEveryCircle) {
    const Reference ref("rooms0");
    CPathMap * path = Import("rooms0");
    ASSERT_NE(nullptr, path);
    const PathObstacleGrid & grid = path->staticData->obstacles;
    ASSERT_GT(ref.obstacles.size(), 1000u);
    unsigned inside = 0;
    for (const ObstacleCase & c : ref.obstacles) {
        EXPECT_EQ(c.inside, PathObstacleTestPoint(grid, ref.rect, c.x, c.y)) << c.x << ", " << c.y;
        inside += c.inside;
    }
    EXPECT_GT(inside, 50u);
    // Inside the corner circle (-3000, 3000, 150) but on the map's own border, or out of it.
    EXPECT_FALSE(PathObstacleTestPoint(grid, ref.rect, -3072, 3000));
    EXPECT_FALSE(PathObstacleTestPoint(grid, ref.rect, -3000, 3072));
    EXPECT_TRUE(PathObstacleTestPoint(grid, ref.rect, -3071, 3000));
    PathDestroy(path);
}

TEST(PathObstacle, MovingCircle) {
    CPathMap * path = Import("rooms0");
    ASSERT_NE(nullptr, path);
    const PartitionRect rect = { -3072, -3072, 3072, 3072 };
    const struct Case {
        const char * what;
        MathVec2     origin, direction;
        float        radius;
        PartitionRect bounds;
        float        distance;
        MathCircle   hit;                   // the circle met; radius 0 for none
    } cases[] = {
        { "overlapping already", { 1120.5f, 1500.25f }, { 1, 0 }, 10, rect, 0, { 1200.5f, 1500.25f, 75 } },
        { "met ahead", { 1000, 1500.25f }, { 1, 0 }, 10, rect, 115.5f, { 1200.5f, 1500.25f, 75 } },
        { "met ahead, direction of length 2", { 1000, 1500.25f }, { 2, 0 }, 10, rect, 57.75f, { 1200.5f, 1500.25f, 75 } },
        { "moving away from every circle", { 1000, 1500.25f }, { -1, 0 }, 10, rect, INFINITY, { INFINITY, INFINITY, 0 } },
        { "no direction", { 1000, 1500.25f }, { 0, 0 }, 10, rect, INFINITY, { INFINITY, INFINITY, 0 } },
        { "beyond the bounds", { 1000, 1500.25f }, { 1, 0 }, 10, { -3072, -3072, 1000, 3072 }, INFINITY,
            { INFINITY, INFINITY, 0 } },
        { "passing beside", { 1000, 1600 }, { 1, 0 }, 10, rect, INFINITY, { INFINITY, INFINITY, 0 } },
    };
    for (const Case & c : cases) {
        MathVec2 centre = { 1, 1 };
        float radius = 1;
        const float distance = PathQueryObstacleHit(path, rect, c.origin, c.direction, c.radius, c.bounds, &centre,
            &radius);
        if (std::isinf(c.distance))
            EXPECT_TRUE(std::isinf(distance)) << c.what << ": " << distance;
        else
            EXPECT_NEAR(c.distance, distance, 1e-3) << c.what;
        EXPECT_EQ(c.hit.x, centre.x) << c.what;
        EXPECT_EQ(c.hit.y, centre.y) << c.what;
        EXPECT_EQ(c.hit.radius, radius) << c.what;
    }
    PathDestroy(path);
}
