// Path search: locating points against shapely's answers, the 50-unit buffer, routes
// against the shortest walks networkx finds on the writer's plans, and the search's
// own cases (one trapezoid, goals outside, walled-off goals, portals, one-way portals,
// disabled planes, a full output).
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include "engine/map/path/pathlocal.h"
#include "support/loglines.h"
#include "pathtest.h"

using namespace pathtest;
using namespace IPath;

namespace {

const char * const PLANS[] = { "rooms0", "rooms1", "rooms2" };
const unsigned MAX_POINTS = 64;
const double   RECIP_ERROR = 0.002;         // of MathRecip

double LongestSide (const PathTrapezoid & t) {
    return std::max({ (double)t.xRightTop - t.xLeftTop, (double)t.xRightBottom - t.xLeftBottom,
        std::hypot((double)t.xLeftTop - t.xLeftBottom, (double)t.yTop - t.yBottom),
        std::hypot((double)t.xRightTop - t.xRightBottom, (double)t.yTop - t.yBottom) });
}

MapPoint At (float x, float y, uint32_t plane = 0) {
    return { x, y, plane, 0 };
}

bool InCircle (const std::vector<MathCircle> & circles, float x, float y) {
    for (const MathCircle & c : circles) {
        if (c.radius * c.radius > (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y))
            return true;
    }
    return false;
}

struct Route {
    unsigned count = 0;
    MapPoint points[MAX_POINTS];

    Route (CPathMap * path, const MapPoint & start, const MapPoint & goal, unsigned maxCount = MAX_POINTS) {
        PathSearch(path, start, goal, 1e6f, maxCount, &count, points);
    }
    std::string Text () const { return Describe(points, count); }
};

} // namespace

TEST(PathFind, LocationAgreesWithShapely) {
    for (const char * name : PLANS) {
        SCOPED_TRACE(name);
        const Reference ref(name);
        ASSERT_FALSE(ref.points.empty());
        CPathMap * path = Import(name);
        ASSERT_NE(nullptr, path);
        ASSERT_EQ(ref.trapezoids, path->staticData->trapezoidCount);
        unsigned outside = 0, failures = 0;
        for (const PointCase & c : ref.points) {
            const PathTrapezoid * t = FindTrapezoid(path, c.x, c.y, 0);
            const int found = t ? (int)t->id : -1;
            outside += c.trapezoid < 0;
            if (found != c.trapezoid && ++failures <= 10)
                ADD_FAILURE() << "(" << c.x << ", " << c.y << "): got " << found << ", expected " << c.trapezoid;
        }
        EXPECT_EQ(0u, failures);
        EXPECT_GT(outside, 0u);
        EXPECT_EQ(nullptr, FindTrapezoid(path, 0, 0, 1));      // no such plane
        PathDestroy(path);
    }
}

// A point exactly on a node's vertex or wall line goes down both sides of the node, and
// either side may be no region at all (outside the walkable area): such a side is passed
// over. Any trapezoid found touches the point.
TEST(PathFind, PointsOnVerticesAndWallsGoDownBothSides) {
    for (const char * name : { "rooms0", "rooms1", "rooms2", "room", "bridge", "island" }) {
        SCOPED_TRACE(name);
        CPathMap * path = Import(name);
        ASSERT_NE(nullptr, path);
        for (uint32_t planeIndex = 0; planeIndex < path->staticData->map.Count(); ++planeIndex) {
            const PathSubMap & plane = path->staticData->map[planeIndex];
            std::vector<MathVec2> ties;
            for (unsigned i = 0; i < plane.xNodeCount; ++i) {
                const XNode & n = plane.xNodes[i];
                ties.push_back({ n.x, n.y });
                ties.push_back({ n.x + n.dx, n.y + n.dy });
                ties.push_back({ n.x + n.dx / 2, n.y + n.dy / 2 });
            }
            for (unsigned i = 0; i < plane.yNodeCount; ++i)
                ties.push_back({ plane.yNodes[i].x, plane.yNodes[i].y });
            for (const MathVec2 & p : ties) {
                if (const PathTrapezoid * t = FindTrapezoid(path, p.x, p.y, planeIndex)) {
                    EXPECT_LT(DistSqToTrapezoid(*t, p.x, p.y), 1e-2f) << planeIndex << ": " << p.x << ", " << p.y;
                }
            }
        }
        PathDestroy(path);
    }
    // A wall with nothing on either side: no trapezoid, on it or beside it.
    CPathMap * path = Import("xnull");
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(nullptr, FindTrapezoid(path, 500, 500, 0));
    EXPECT_EQ(nullptr, FindTrapezoid(path, 500, 1000, 0));
    EXPECT_EQ(nullptr, FindTrapezoid(path, 200, 500, 0));
    EXPECT_FALSE(PathIsPointOnMap(path, At(500, 500)));
    PathDestroy(path);
}

// Within 50 units of the walkable area a point is on the map, moved onto the nearest
// side of its trapezoid; it is free only where it needs no moving and no obstacle holds it.
TEST(PathFind, PointsNearTheWalkableArea) {
    for (const char * name : PLANS) {
        SCOPED_TRACE(name);
        const Reference ref(name);
        CPathMap * path = Import(name);
        ASSERT_NE(nullptr, path);
        unsigned checked = 0;
        for (const NearCase & c : ref.outside) {
            const MapPoint p = At(c.x, c.y);
            if (c.distance > 50.5) {
                EXPECT_FALSE(PathIsPointOnMap(path, p)) << c.x << ", " << c.y << " at " << c.distance;
                continue;
            }
            if (c.distance >= 49.5)
                continue;
            ++checked;
            EXPECT_TRUE(PathIsPointOnMap(path, p)) << c.x << ", " << c.y << " at " << c.distance;
            EXPECT_FALSE(PathIsPointFree(path, ref.rect, p)) << c.x << ", " << c.y;
            PathPoint located;
            const PathTrapezoid * t = PathLocate(path, p, &located);
            ASSERT_NE(nullptr, t);
            // Onto the trapezoid, and no nearer than the walkable area; projections onto
            // its sides go through the table reciprocal (0.2 % of the side).
            const double moved = std::hypot(located.x - c.x, located.y - c.y);
            EXPECT_GE(moved, c.distance - 0.05) << c.x << ", " << c.y;
            EXPECT_LE(moved, c.distance + RECIP_ERROR * LongestSide(*t) + 0.05) << c.x << ", " << c.y;
            EXPECT_LT(DistSqToTrapezoid(*t, located.x, located.y), 1e-4f);
        }
        EXPECT_GT(checked, 100u);
        for (const PointCase & c : ref.points) {
            if (c.trapezoid >= 0) {
                EXPECT_EQ(!InCircle(ref.circles, c.x, c.y), PathIsPointFree(path, ref.rect, At(c.x, c.y)))
                    << c.x << ", " << c.y;
            }
        }
        PathDestroy(path);
    }

    // Moved onto the nearest side, drawn in by 0.01 at the corners on the left and right
    // (along which the table reciprocal places it within 0.2 % of the side's 1000).
    CPathMap * room = Import("room");
    ASSERT_NE(nullptr, room);
    const struct { float x, y, movedX, movedY, along; } moves[] = {
        { 500, 1010, 500, 1000, 0 }, { 1030, 500, 999.99f, 500, 2 }, { -30, 200, 0.01f, 200, 2 },
        { 1030, 1030, 1000, 1000, 0 }, { 500, 500, 500, 500, 0 },
    };
    for (const auto & m : moves) {
        PathPoint located;
        ASSERT_NE(nullptr, PathLocate(room, At(m.x, m.y), &located)) << m.x << ", " << m.y;
        EXPECT_NEAR(m.movedX, located.x, 1e-3) << m.x << ", " << m.y;
        EXPECT_NEAR(m.movedY, located.y, 1e-3 + m.along) << m.x << ", " << m.y;
    }
    const PartitionRect rect = { -3072, -3072, 3072, 3072 };
    EXPECT_TRUE(PathIsPointOnMap(room, At(500, 1010)));
    EXPECT_FALSE(PathIsPointFree(room, rect, At(500, 1010)));
    EXPECT_TRUE(PathIsPointFree(room, rect, At(500, 990)));
    PathDestroy(room);
}

// Every route keeps to the walkable area and is no shorter than the shortest walk and
// at most a quarter longer.
TEST(PathFind, RoutesAgainstShortestWalks) {
    for (const char * name : PLANS) {
        SCOPED_TRACE(name);
        const Reference ref(name);
        ASSERT_FALSE(ref.searches.empty());
        CMapScope scope(name);
        CPathMap * path = scope.Path();
        ASSERT_NE(nullptr, path);
        double worst = 1;
        for (const SearchCase & c : ref.searches) {
            const MapPoint start = At(c.start.x, c.start.y), goal = At(c.goal.x, c.goal.y);
            const Route route(path, start, goal);
            ASSERT_GT(route.count, 0u) << c.start.x << ", " << c.start.y << " to " << c.goal.x << ", " << c.goal.y;
            const MapPoint & last = route.points[route.count - 1];
            EXPECT_EQ(goal.x, last.x);
            EXPECT_EQ(goal.y, last.y);
            MathVec2 from = c.start;
            double length = 0;
            for (unsigned i = 0; i < route.count; ++i) {
                const MathVec2 to = { route.points[i].x, route.points[i].y };
                EXPECT_TRUE(LegInWalkable(ref, from, to, 0.05)) << "leg " << i << route.Text();
                EXPECT_EQ(0u, route.points[i].plane);
                length += std::hypot((double)to.x - from.x, (double)to.y - from.y);
                from = to;
            }
            EXPECT_GE(length, c.length - 0.05) << route.Text();
            EXPECT_LE(length, 1.25 * c.length + 0.05) << route.Text();
            worst = std::max(worst, length / c.length);
        }
        RecordProperty(std::string(name) + "_worst_ratio", std::to_string(worst));
    }
}

TEST(PathFind, SearchCases) {
    {
        CMapScope scope("room");
        CPathMap * path = scope.Path();
        ASSERT_NE(nullptr, path);
        // One trapezoid: the goal alone, moved inside when it lay outside.
        const Route same(path, At(100, 100), At(900, 900));
        ASSERT_EQ(1u, same.count);
        EXPECT_EQ(900, same.points[0].x);
        EXPECT_EQ(900, same.points[0].y);
        const Route outside(path, At(100, 100), At(1030, 500));
        ASSERT_EQ(1u, outside.count);
        EXPECT_NEAR(999.99f, outside.points[0].x, 1e-3);
        EXPECT_NEAR(500, outside.points[0].y, 2);
        // A start that no trapezoid is near.
        EXPECT_EQ(0u, Route(path, At(2000, 2000), At(500, 500)).count);
    }
    {
        // The goal lies on an island no route reaches: the straight walk toward it, to
        // the first wall.
        CMapScope scope("island");
        const Route walled(scope.Path(), At(100, 500), At(500, 500));
        ASSERT_EQ(1u, walled.count) << walled.Text();
        EXPECT_NEAR(300, walled.points[0].x, 1e-3);
        EXPECT_NEAR(500.2f, walled.points[0].y, 1e-3);
    }
    CMapScope scope("bridge");
    CPathMap * path = scope.Path();
    ASSERT_NE(nullptr, path);
    // Through the door (a portal into the ground itself), over the bridge (plane 1) and
    // back to the ground: each crossing is a point of the plane entered.
    const Route over(path, At(200, 500), At(2800, 500));
    ASSERT_EQ(4u, over.count) << over.Text();
    const struct { float x; uint32_t plane; } crossings[] = { { 500, 0 }, { 1000, 1 }, { 2000, 0 }, { 2800, 0 } };
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(crossings[i].x, over.points[i].x) << i << over.Text();
        EXPECT_EQ(500, over.points[i].y) << i << over.Text();
        EXPECT_EQ(crossings[i].plane, over.points[i].plane) << i << over.Text();
    }
    // Room for one point: the first.
    const Route one(path, At(200, 500), At(2800, 500), 1);
    ASSERT_EQ(1u, one.count);
    EXPECT_EQ(500, one.points[0].x);

    // The door lets searches through from its left side only: from the right the route
    // goes round one of its ends.
    const Route back(path, At(700, 500), At(200, 500));
    ASSERT_GE(back.count, 2u) << back.Text();
    EXPECT_EQ(500, back.points[0].x) << back.Text();
    EXPECT_TRUE(back.points[0].y == 700 || back.points[0].y == 300) << back.Text();

    // A disabled plane is never entered: round the river by the strips of ground.
    PathDisablePlane(path, 1);
    const Route round(path, At(200, 500), At(2800, 500));
    PathEnablePlane(path, 1);
    ASSERT_GT(round.count, 1u);
    bool strip = false;
    for (unsigned i = 0; i < round.count; ++i) {
        EXPECT_EQ(0u, round.points[i].plane) << round.Text();
        strip = strip || round.points[i].y >= 950 || round.points[i].y <= 50;
    }
    EXPECT_TRUE(strip) << round.Text();
}

// Leftward over the bridge: through each bank's portal from its right side, the route
// keeps to the straight line; and a goal in the river, which no ground trapezoid holds,
// is reached on the bridge above it.
TEST(PathFind, LeftwardPortalsAndGoalsOnAnotherPlane) {
    CMapScope scope("bridge");
    CPathMap * path = scope.Path();
    ASSERT_NE(nullptr, path);
    const struct {
        MapPoint start, goal;
        std::vector<MapPoint> points;
    } cases[] = {
        { At(2800, 520), At(800, 480), { At(2000, 504, 1), At(1000, 484), At(800, 480) } },
        { At(2800, 500), At(1500, 500), { At(2000, 500, 1), At(1500, 500, 1) } },
        { At(1500, 500, 1), At(1500, 500), { At(1500, 500, 1) } },
    };
    for (const auto & c : cases) {
        const Route route(path, c.start, c.goal);
        SCOPED_TRACE(route.Text());
        ASSERT_EQ(c.points.size(), route.count);
        for (unsigned i = 0; i < route.count; ++i) {
            EXPECT_NEAR(c.points[i].x, route.points[i].x, 0.01) << i;
            EXPECT_NEAR(c.points[i].y, route.points[i].y, 0.01) << i;
            EXPECT_EQ(c.points[i].plane, route.points[i].plane) << i;
        }
    }
}

// A query graph that leads back to itself ends at the step cap, said once a walk.
TEST(PathFind, CyclicGraphStopsAtTheCap) {
    CPathMap * path = Import("cyclic");
    ASSERT_NE(nullptr, path);
    CLogLines log;
    EXPECT_EQ(nullptr, FindTrapezoid(path, 500, 500, 0));
    EXPECT_TRUE(log.Saw(L"1:Path: FindTrapezoid loop count exceeded"));
    EXPECT_FALSE(PathIsPointOnMap(path, At(500, 500)));
    EXPECT_EQ(0u, Route(path, At(500, 500), At(600, 600)).count);
    PathDestroy(path);
}
