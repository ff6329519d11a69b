// The map's walking queries over the native path data of the writer's room (a walkable
// square 0..1000 on both axes): the distance's one-unit threshold, its order of the two
// points, and a straight walk handed back as the goal.
#include <gtest/gtest.h>
#include <cmath>
#include "engine/map/map.h"
#include "pathtest.h"

using namespace pathtest;

TEST(MapWalkQueries, DistanceSearchesOnlyBeyondOneUnit) {
    CMapScope scope("room");
    ASSERT_TRUE(scope.Path());
    const MapPoint inside = { 999.8f, 500, 0, 0 }, nearer = { 999.6f, 500, 0, 0 }, outside = { 1000.7f, 500, 0, 0 };
    // 0.9 apart: as the crow flies, although one end lies off the walkable floor.
    EXPECT_NEAR(0.9f, MapQueryPathDistance(inside, outside, 100, false), 1e-3f);
    // 1.1 apart: a search, whose walk ends on the floor's edge and so is not the
    // straight 1.1; asked straight, it is.
    EXPECT_GT(fabsf(MapQueryPathDistance(nearer, outside, 100, false) - 1.1f), 0.01f);
    EXPECT_NEAR(1.1f, MapQueryPathDistance(nearer, outside, 100, true), 1e-3f);
    // The point with the larger y starts the search whichever comes first.
    const MapPoint above = { 1000.7f, 500.5f, 0, 0 };
    EXPECT_EQ(MapQueryPathDistance(nearer, above, 100, false), MapQueryPathDistance(above, nearer, 100, false));

    // Across the open room either order gives the same walk, the straight line.
    static const MapPoint s_pairs[][2] = {
        { { 100, 100, 0, 0 }, { 900, 700, 0, 0 } },
        { { 500, 20, 0, 0 }, { 500, 980, 0, 0 } },
        { { 30, 900, 0, 0 }, { 970, 905, 0, 0 } },
    };
    for (const auto & pair : s_pairs) {
        const float straight = hypotf(pair[1].x - pair[0].x, pair[1].y - pair[0].y);
        const float ab = MapQueryPathDistance(pair[0], pair[1], 5000, false);
        EXPECT_EQ(ab, MapQueryPathDistance(pair[1], pair[0], 5000, false)) << pair[0].x << "," << pair[0].y;
        EXPECT_NEAR(straight, ab, 0.5f) << pair[0].x << "," << pair[0].y;
        EXPECT_LE(MapQueryPathDistance(pair[0], pair[1], 300, false), 301.0f) << "at most the limit + 1";
    }
}

TEST(MapWalkQueries, StraightWalkEndsOnTheGoal) {
    CMapScope scope("room");
    ASSERT_TRUE(scope.Path());
    const MapPoint start = { 100, 100, 0, 0 }, goal = { 800, 650, 0, 0 };
    MapPoint points[8];
    unsigned count = 0;
    MapQueryPath(start, goal, 5000, 8, &count, points);
    ASSERT_GE(count, 1u);
    EXPECT_EQ(goal.x, points[count - 1].x);
    EXPECT_EQ(goal.y, points[count - 1].y);
    for (unsigned i = 0; i + 1 < count; ++i)
        EXPECT_FALSE(points[i].x == goal.x && points[i].y == goal.y) << "merged into the last point";
}

// A walk of length 0 is the start itself, its fourth word carried along unread.
TEST(MapWalkQueries, EmptyWalkIsTheStart) {
    CMapScope scope("room");
    ASSERT_TRUE(scope.Path());
    const MapPoint start = { 300, 400, 0, 42 };
    MapPoint points[4] = {};
    unsigned count = 0;
    MapQueryPathLine(start, { 0, 0 }, 1, 4, &count, points);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(300, points[0].x);
    EXPECT_EQ(400, points[0].y);
    EXPECT_EQ(42u, points[0].reserved);
}
