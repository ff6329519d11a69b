// Path line walks: the limits on damaged data, walls met with and without the stop
// flag, slides around corners, walks along the axes, portals, and random walks on the
// writer's plans that must keep to the walkable area and to their distance.
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <string>
#include <vector>
#include "engine/map/path/pathlocal.h"
#include "support/child.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "pathtest.h"

using namespace pathtest;
using namespace IPath;

namespace {

const unsigned MAX_WALK_POINTS = 32;
const double   CORNER_CLIP = 0.001 * 4000 + 0.05;

struct Walk {
    unsigned count = 0;
    MapPoint points[MAX_WALK_POINTS];

    Walk (CPathMap * path, MapPoint start, MathVec2 direction, float distance, bool stop,
        unsigned maxCount = MAX_WALK_POINTS) {
        PathLineWalk(path, start, direction, distance, stop, maxCount, &count, points);
    }
    std::string Text () const { return Describe(points, count); }
};

struct Expected {
    float    x, y;
    uint32_t plane;
};

void ExpectPoints (const Walk & walk, const std::vector<Expected> & expected) {
    ASSERT_EQ(expected.size(), walk.count) << walk.Text();
    for (unsigned i = 0; i < walk.count; ++i) {
        EXPECT_NEAR(expected[i].x, walk.points[i].x, 1e-3) << i << walk.Text();
        EXPECT_NEAR(expected[i].y, walk.points[i].y, 1e-3) << i << walk.Text();
        EXPECT_EQ(expected[i].plane, walk.points[i].plane) << i << walk.Text();
    }
}

} // namespace

// Run in a process of its own by LimitsEndTheWalkAndAreSaidOnce: the limit message is
// said once in a process's life, and other tests of this program reach limits too.
TEST(PathDir, DISABLED_LimitsInAFreshProcess) {
    CMapScope scope("loop");
    ASSERT_NE(nullptr, scope.Path());
    CLogLines log;
    for (bool stop : { false, true, false }) {
        // Two trapezoids, each the other's neighbour above: the walk never leaves them.
        EXPECT_EQ(0u, Walk(scope.Path(), { 50, 50, 0, 0 }, { 0, 1 }, 1e5f, stop).count) << stop;
    }
    unsigned limits = 0, mismatches = 0;
    for (const std::wstring & line : log.Take()) {
        if (line.find(L"1:PathDir: map=0 (0x42480000,0x42480000,0) (0x3a83126f,0x3f7fffef)") != 0)
            continue;
        if (line.find(L"value < 500") != std::wstring::npos)
            ++limits;
        else
            ++mismatches;
    }
    EXPECT_EQ(1u, limits);
    EXPECT_EQ(3u, mismatches);              // the neighbours' heights disagree: once a walk
}

TEST(PathDir, LimitsEndTheWalkAndAreSaidOnce) {
    child::Process process = child::Start("PathDir.DISABLED_LimitsInAFreshProcess");
    EXPECT_EQ(0u, child::Wait(process));
}

TEST(PathDir, WallsCornersAndAxes) {
    CMapScope room("room");                 // 0..1000 square
    CPathMap * path = room.Path();
    ASSERT_NE(nullptr, path);
    // Up is walked as (0.001, 0.999999): the wall 30 units away is met 0.03 to the right.
    ExpectPoints(Walk(path, { 500, 970, 0, 0 }, { 0, 1 }, 100, true), { { 500.03f, 1000, 0 } });
    // Without the stop flag it slides the rest along the wall.
    ExpectPoints(Walk(path, { 500, 970, 0, 0 }, { 0, 1 }, 100, false),
        { { 500.03f, 1000, 0 }, { 570.03f, 1000, 0 } });
    // Into the corner: it stops there with distance left.
    ExpectPoints(Walk(path, { 900, 900, 0, 0 }, { 0.6f, 0.8f }, 500, false), { { 975, 1000, 0 }, { 1000, 1000, 0 } });
    // Along the x axis as (0.999999, 0.001).
    ExpectPoints(Walk(path, { 100, 500, 0, 0 }, { 1, 0 }, 300, false), { { 399.9997f, 500.3f, 0 } });
    ExpectPoints(Walk(path, { 100, 500, 0, 0 }, { -1, 0 }, 50, true), { { 50.00005f, 500.05f, 0 } });
    // Room for one point: the wall.
    ExpectPoints(Walk(path, { 500, 970, 0, 0 }, { 0, 1 }, 100, false, 1), { { 500.03f, 1000, 0 } });
    // A start no trapezoid is near.
    EXPECT_EQ(0u, Walk(path, { 2000, 2000, 0, 0 }, { 1, 0 }, 100, false).count);
}

// Up the side of a hole, round its corner where the wall turns away, and on.
TEST(PathDir, WallTurningAway) {
    CMapScope island("island");             // a hole 300..700 square in a 1000 room
    ExpectPoints(Walk(island.Path(), { 250, 600, 0, 0 }, { 0.8f, 0.6f }, 300, false),
        { { 300, 637.5f, 0 }, { 300, 700, 0 }, { 440, 805, 0 } });
}

TEST(PathDir, ThroughPortals) {
    CMapScope scope("bridge");
    CPathMap * path = scope.Path();
    ASSERT_NE(nullptr, path);
    // Onto the bridge: the crossing point carries the new plane though the course goes on.
    ExpectPoints(Walk(path, { 800, 500, 0, 0 }, { 1, 0 }, 400, false),
        { { 1000, 500.2f, 1 }, { 1199.9996f, 500.4f, 1 } });
    // Walks take the door either way: only searches keep to its one way.
    ExpectPoints(Walk(path, { 700, 500, 0, 0 }, { -1, 0 }, 300, true),
        { { 500, 500.2f, 0 }, { 400.0003f, 500.3f, 0 } });
    // With the bridge disabled the bank is a wall.
    PathDisablePlane(path, 1);
    ExpectPoints(Walk(path, { 800, 500, 0, 0 }, { 1, 0 }, 400, true), { { 1000, 500.2f, 0 } });
    PathEnablePlane(path, 1);
}

// A slide that reaches a side with a portal follows the boundary into the partner's
// plane: off the bridge at either end, up or down, the bank's wall turns away and the
// walk goes on straight on the ground.
TEST(PathDir, SlidesAcrossPortals) {
    CMapScope scope("bridge");
    CPathMap * path = scope.Path();
    ASSERT_NE(nullptr, path);
    const struct {
        MathVec2              direction;
        std::vector<Expected> points;
    } cases[] = {
        { { 0.6f, 0.8f }, { { 1575, 600, 1 }, { 2000, 600, 0 }, { 2300, 1000, 0 }, { 2750, 1000, 0 } } },
        { { -0.6f, 0.8f }, { { 1425, 600, 1 }, { 1000, 600, 0 }, { 700, 1000, 0 }, { 250, 1000, 0 } } },
        { { 0.6f, -0.8f }, { { 1575, 400, 1 }, { 2000, 400, 0 }, { 2300, 0, 0 }, { 2750, 0, 0 } } },
        { { -0.6f, -0.8f }, { { 1425, 400, 1 }, { 1000, 400, 0 }, { 700, 0, 0 }, { 250, 0, 0 } } },
    };
    for (const auto & c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction.x << ", " << c.direction.y);
        ExpectPoints(Walk(path, { 1500, 500, 1, 0 }, c.direction, 1500, false), c.points);
    }
}

// Random walks on the writer's plans: every point and every leg keeps to the walkable
// area, and the legs are no longer than the distance walked. A ray that passes within
// 0.1 % of an edge's length beyond its end still leaves through that edge, by the
// corner, so a leg may clip a corner by that much: 4 units on these plans' longest
// edges, which span the whole 4000 units.
TEST(PathDir, RandomWalksStayInside) {
    const unsigned seed = FuzzSeed();
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 rng(seed);
    CLogLines log;
    for (const char * name : { "rooms0", "rooms1", "rooms2" }) {
        SCOPED_TRACE(name);
        const Reference ref(name);
        CMapScope scope(name);
        CPathMap * path = scope.Path();
        ASSERT_NE(nullptr, path);
        std::vector<PointCase> inside;
        for (const PointCase & c : ref.points) {
            if (c.trapezoid >= 0)
                inside.push_back(c);
        }
        ASSERT_FALSE(inside.empty());
        std::uniform_real_distribution<float> angle(0, 6.2831853f), distance(0, 3000);
        for (unsigned i = 0; i < 1000; ++i) {
            const PointCase & c = inside[rng() % inside.size()];
            const float a = angle(rng), d = distance(rng);
            const bool stop = rng() % 4 == 0;
            const Walk walk(path, { c.x, c.y, 0, 0 }, { cosf(a), sinf(a) }, d, stop);
            const std::string what = "seed " + std::to_string(seed) + " from " + std::to_string(c.x) + ", "
                + std::to_string(c.y) + " angle " + std::to_string(a) + " distance " + std::to_string(d)
                + (stop ? " stop" : "") + ":" + walk.Text();
            ASSERT_GE(walk.count, 1u) << what;
            ASSERT_TRUE(!stop || walk.count == 1) << what;
            MathVec2 from = { c.x, c.y };
            double length = 0;
            for (unsigned k = 0; k < walk.count; ++k) {
                const MathVec2 to = { walk.points[k].x, walk.points[k].y };
                ASSERT_TRUE(LegInWalkable(ref, from, to, CORNER_CLIP)) << "leg " << k << " " << what;
                length += std::hypot((double)to.x - from.x, (double)to.y - from.y);
                from = to;
            }
            ASSERT_LE(length, d + 0.05) << what;
        }
    }
    for (const std::wstring & line : log.Take())
        EXPECT_EQ(std::wstring::npos, line.find(L"PathDir")) << std::string(line.begin(), line.end());
}
