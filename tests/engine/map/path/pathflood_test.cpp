// The walls of the path planes: the ground's flood over slopes and portal lines, its
// traced and simplified boundary, the ground seeds, and the segments and portals of
// the delivered polylines.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "engine/map/path/pathbuild.h"
#include "support/loglines.h"

using namespace IPath;

namespace {

const unsigned SIDE = 24;                   // height samples per side
const float    MAP_RECT[4] = { 0, 0, SIDE * 96.0f, SIDE * 96.0f };

// Heights from a function of the sample's column and row (row 0 at the map's top).
template <class Height>
std::vector<float> Terrain (Height height) {
    std::vector<float> heights(SIDE * SIDE);
    for (unsigned r = 0; r < SIDE; ++r) {
        for (unsigned c = 0; c < SIDE; ++c)
            heights[r * SIDE + c] = height(c, r);
    }
    return heights;
}

struct Extent {
    double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
};

Extent GroundExtent (const Outlines & out) {
    Extent e;
    for (unsigned i = 0; i < out.segments.Count(); ++i) {
        const Segment & s = out.segments[i];
        if (s.plane)
            continue;
        e.x0 = std::min({ e.x0, s.startX, s.endX });
        e.x1 = std::max({ e.x1, s.startX, s.endX });
        e.y0 = std::min({ e.y0, s.startY, s.endY });
        e.y1 = std::max({ e.y1, s.startY, s.endY });
    }
    return e;
}

// The length of the ground's walls.
double GroundLength (const Outlines & out) {
    double length = 0;
    for (unsigned i = 0; i < out.segments.Count(); ++i) {
        const Segment & s = out.segments[i];
        if (!s.plane)
            length += std::sqrt(s.vectorX * s.vectorX + s.vectorY * s.vectorY);
    }
    return length;
}

bool Extract (unsigned profile, uint32_t mapFlags, const std::vector<float> & heights,
    const std::vector<MathVec2> & seeds, Outlines * out, const std::vector<PolyVertex> & vertices = {},
    const std::vector<MathVec2> & portalPoints = {}) {
    const FloodTerrain terrain = { heights.data(), SIDE, SIDE };
    return ExtractOutlines(profile, MAP_RECT, mapFlags, terrain, seeds.data(), (unsigned)seeds.size(), vertices.data(),
        (unsigned)vertices.size(), portalPoints.data(), (unsigned)portalPoints.size(), out);
}

bool SameSegments (const Outlines & a, const Outlines & b) {
    if (a.segments.Count() != b.segments.Count())
        return false;
    for (unsigned i = 0; i < a.segments.Count(); ++i) {
        const Segment & s = a.segments[i], & t = b.segments[i];
        if (s.startX != t.startX || s.startY != t.startY || s.endX != t.endX || s.endY != t.endY
            || s.plane != t.plane || s.portal != t.portal)
            return false;
    }
    return true;
}

} // namespace

// Ground that rises by 36 degrees from column 8 to a plateau at column 12: walkable
// under the later slope profile only.
TEST(PathFlood, Slopes) {
    const float rise = 96 * std::tan(36 * 3.14159265f / 180);
    const std::vector<float> ramp = Terrain([&](unsigned c, unsigned) {
        return -rise * (float)std::min(std::max((int)c - 8, 0), 4);
    });
    // Corners all deeper than 40 are blocked, unless bit 0 of the map flags lets the
    // sea floor be walked.
    const std::vector<float> deep = Terrain([](unsigned c, unsigned) { return c >= 12 ? 60.0f : 0.0f; });
    const std::vector<float> wall = Terrain([](unsigned c, unsigned) { return c == 12 ? -400.0f : 0.0f; });
    struct Case {
        const char *               what;
        const std::vector<float> * heights;
        unsigned                   profile;
        uint32_t                   mapFlags;
        double                     reachedX1;
    };
    const double mapX1 = MAP_RECT[2], rampX = 96 * 8;
    const Case cases[] = {
        { "36 degrees, profile 0", &ramp, 0, 0, rampX },
        { "36 degrees, profile 1", &ramp, 1, 0, rampX },
        { "36 degrees, profile 2", &ramp, 2, 0, mapX1 },
        { "deep water", &deep, 2, 0, 96 * 12 },        // the tile down to it is a slope
        { "deep water, sea floor walkable", &deep, 2, 1, mapX1 },
        { "a wall", &wall, 2, 0, 96 * 11 },
    };
    for (const Case & c : cases) {
        Outlines out;
        ASSERT_TRUE(Extract(c.profile, c.mapFlags, *c.heights, { { 300, 1000 } }, &out)) << c.what;
        const Extent e = GroundExtent(out);
        EXPECT_EQ(0, e.x0) << c.what;
        EXPECT_EQ(c.reachedX1, e.x1) << c.what;
        EXPECT_EQ(0, e.y0) << c.what;
        EXPECT_EQ(MAP_RECT[3], e.y1) << c.what;
    }
}

TEST(PathFlood, FlatGroundIsOneRectangleTheSameEachTime) {
    const std::vector<float> flat = Terrain([](unsigned, unsigned) { return 0.0f; });
    Outlines one, again, twoSeeds;
    ASSERT_TRUE(Extract(0, 0, flat, { { 300, 1000 } }, &one));
    ASSERT_TRUE(Extract(0, 0, flat, { { 300, 1000 } }, &again));
    ASSERT_TRUE(Extract(0, 0, flat, { { 300, 1000 }, { 1500, 400 } }, &twoSeeds));
    // The boundary straightens into the map's four sides.
    EXPECT_EQ(4u, one.segments.Count());
    EXPECT_DOUBLE_EQ(4 * MAP_RECT[2], GroundLength(one));
    for (unsigned i = 0; i < one.segments.Count(); ++i) {
        const Segment & s = one.segments[i];
        EXPECT_TRUE(s.startY > s.endY || (s.startY == s.endY && s.startX > s.endX)) << i;
        EXPECT_EQ(-1, s.portal);
    }
    EXPECT_TRUE(SameSegments(one, again));
    // A second seed in the same region floods nothing more.
    EXPECT_TRUE(SameSegments(one, twoSeeds));
}

// A wall of steep ground splits the map; a portal line across it opens a way.
TEST(PathFlood, PortalLinesOpenTheirTiles) {
    const std::vector<float> wall = Terrain([](unsigned c, unsigned) { return c == 12 ? -400.0f : 0.0f; });
    Outlines closed, open;
    ASSERT_TRUE(Extract(2, 0, wall, { { 300, 1000 } }, &closed));
    ASSERT_TRUE(Extract(2, 0, wall, { { 300, 1000 } }, &open, {}, { { 1000, 1200 }, { 1300, 1200 } }));
    EXPECT_EQ(96 * 11, GroundExtent(closed).x1);
    EXPECT_EQ(MAP_RECT[2], GroundExtent(open).x1);
    EXPECT_GT(GroundLength(open), GroundLength(closed));
}

// Nothing lies beyond the grid's outer ring: portal lines through it and seeds on it
// open only the map's own tiles.
TEST(PathFlood, TheOuterRingStaysBlocked) {
    const std::vector<float> flat = Terrain([](unsigned, unsigned) { return 0.0f; });
    const float x1 = MAP_RECT[2], y1 = MAP_RECT[3];
    struct Case {
        const char *          what;
        std::vector<MathVec2> seeds, portalPoints;
    };
    const Case cases[] = {
        { "a seed on the ring", { { -50, -50 } }, {} },
        { "a seed far off the map", { { 5000, 9000 } }, {} },
        { "a portal line along the bottom", { { 300, 1000 } }, { { -200, -50 }, { x1 + 200, -50 } } },
        { "portal lines all round", { { 300, 1000 } },
            { { -50, -200 }, { -50, y1 + 200 }, { x1 + 50, -200 }, { x1 + 50, y1 + 200 },
              { -200, y1 + 50 }, { x1 + 200, y1 + 50 }, { -200, -50 }, { x1 + 200, -50 } } },
    };
    for (const Case & c : cases) {
        Outlines out;
        ASSERT_TRUE(Extract(0, 0, flat, c.seeds, &out, {}, c.portalPoints)) << c.what;
        const Extent e = GroundExtent(out);
        EXPECT_EQ(0, e.x0) << c.what;
        EXPECT_EQ(0, e.y0) << c.what;
        EXPECT_EQ(x1, e.x1) << c.what;
        EXPECT_EQ(y1, e.y1) << c.what;
    }
}

// Ground broken into many regions by random walls and slopes, flooded from many seeds:
// the boundary of every reached shape (pinches at single corners included) closes.
TEST(PathFlood, EveryReachedShapeTracesIntoClosedLoops) {
    uint32_t state = 12345;
    auto next = [&]() { state = state * 1103515245 + 12345; return (state >> 16) & 0x7FFF; };
    for (unsigned round = 0; round < 12; ++round) {
        std::vector<float> heights(SIDE * SIDE);
        for (float & h : heights)
            h = (next() % 3 == 0) ? -(float)(next() % 400) : 0.0f;
        std::vector<MathVec2> seeds;
        for (unsigned i = 0; i < 6; ++i)
            seeds.push_back({ (float)(next() % (SIDE * 96)), (float)(next() % (SIDE * 96)) });
        CLogLines log;
        Outlines out;
        const bool built = Extract(round % 3, 0, heights, seeds, &out);
        EXPECT_FALSE(log.Saw(L"boundary")) << round;
        EXPECT_FALSE(log.Saw(L"adjacent edge")) << round;
        if (!built) {
            EXPECT_TRUE(log.Saw(L"no walkable outline")) << round;
            continue;
        }
        // Every end of a wall is the end of another: the walls close.
        std::vector<std::pair<double, double>> ends;
        for (unsigned i = 0; i < out.segments.Count(); ++i) {
            ends.push_back({ out.segments[i].startX, out.segments[i].startY });
            ends.push_back({ out.segments[i].endX, out.segments[i].endY });
        }
        std::sort(ends.begin(), ends.end());
        for (size_t i = 0; i < ends.size(); ) {
            size_t j = i;
            while (j < ends.size() && ends[j] == ends[i])
                ++j;
            EXPECT_EQ(0u, (j - i) % 2) << round << " at " << ends[i].first << ", " << ends[i].second;
            i = j;
        }
    }
}

// A segment names its portal by a signed 16-bit index within its plane: a plane with
// more portals than that fails rather than give later ones a wall's or a wrong index.
TEST(PathFlood, PortalsPerPlane) {
    const std::vector<float> flat = Terrain([](unsigned, unsigned) { return 0.0f; });
    for (unsigned count : { PORTALS_PER_PLANE_MAX, PORTALS_PER_PLANE_MAX + 1 }) {
        std::vector<PolyVertex> vertices;
        // A plane of one portal before, so that the indexes count from the plane's first.
        vertices.push_back({ 0, 0, 0, 1, POLY_PORTAL, 1, 0 });
        vertices.push_back({ 0, 50, 0, 1, POLY_NO_SEGMENT, 0, 0 });
        for (unsigned i = 0; i <= count; ++i)
            vertices.push_back({ (float)i, (float)(i % 2), 0, 2, i < count ? POLY_PORTAL : POLY_NO_SEGMENT, 1, 0 });
        CLogLines log;
        Outlines out;
        const bool built = Extract(0, 0, flat, { { 300, 1000 } }, &out, vertices);
        if (count == PORTALS_PER_PLANE_MAX) {
            ASSERT_TRUE(built);
            EXPECT_EQ(count + 1, out.portals.Count());
            EXPECT_EQ((int16_t)(count - 1), out.segments[out.segments.Count() - 1].portal);
        }
        else {
            EXPECT_FALSE(built);
            EXPECT_TRUE(log.Saw(L"2:PathConvert: plane 2 has more than 32768 portals"));
        }
    }
}

// A polyline whose last vertex does not end it has no vertex to run to: the segment
// is left out and said so, the rest stands.
TEST(PathFlood, AnUnendedLastOutlineLosesOnlyItsOpenEnd) {
    const std::vector<float> flat = Terrain([](unsigned, unsigned) { return 0.0f; });
    const std::vector<PolyVertex> vertices = {
        { 400, 400, -50, 1, 0, 0, 0 },
        { 400, 600, -50, 1, 0, 0, 0 },
        { 600, 600, -50, 1, 0, 0, 0 },
    };
    CLogLines log;
    Outlines ground, out;
    ASSERT_TRUE(Extract(0, 0, flat, { { 300, 1000 } }, &ground));
    ASSERT_TRUE(Extract(0, 0, flat, { { 300, 1000 } }, &out, vertices));
    EXPECT_TRUE(log.Saw(L"2:PathConvert: the last outline is not ended"));
    ASSERT_EQ(ground.segments.Count() + 2, out.segments.Count());
    const Segment & last = out.segments[out.segments.Count() - 1];
    EXPECT_EQ(600, last.startX);
    EXPECT_EQ(400, last.endX);
    EXPECT_EQ(600, last.endY);
}

TEST(PathFlood, Failures) {
    const std::vector<float> flat = Terrain([](unsigned, unsigned) { return 0.0f; });
    struct Case {
        const char *          what;
        std::vector<MathVec2> seeds, portalPoints;
        const wchar_t *       message;
    };
    const Case cases[] = {
        { "no seed: no ground", {}, {}, L"no walkable outline" },
        { "a seed beyond the limit", { { 300, 1000 }, { 131071, 0 } }, {}, L"off the map" },
        { "an odd portal point", { { 300, 1000 } }, { { 0, 0 }, { 100, 0 }, { 5, 5 } }, L"odd number" },
    };
    for (const Case & c : cases) {
        CLogLines log;
        Outlines out;
        EXPECT_FALSE(Extract(0, 0, flat, c.seeds, &out, {}, c.portalPoints)) << c.what;
        EXPECT_TRUE(log.Saw(c.message)) << c.what;
    }
}

TEST(PathFlood, SeedsAndPolylines) {
    const std::vector<float> flat = Terrain([](unsigned, unsigned) { return 0.0f; });
    const uint32_t PORTAL = POLY_PORTAL;
    const std::vector<PolyVertex> vertices = {
        // Plane 1: a seed, then a portal upward (stored reversed: side 2), a wall, and a
        // portal downward crossable from both sides.
        { 500, 500, -50, 1, POLY_SEED, 0, 0 },
        { 400, 400, -50, 1, PORTAL | POLY_PORTAL_FIRST, 7, 0 },
        { 400, 600, -50, 1, 0, 0, 0 },
        { 600, 600, -50, 1, PORTAL | POLY_PORTAL_FIRST | POLY_PORTAL_SECOND, 8, 2 },
        { 600, 400, -50, 1, POLY_NO_SEGMENT, 0, 0 },
        // Plane 2: a degenerate segment, then a portal along y (same y, greater x first:
        // stored reversed), crossable from the second side, and the last vertex.
        { 10, 10, 0, 2, 0, 0, 0 },
        { 10, 10, 0, 2, PORTAL | POLY_PORTAL_SECOND, 8, 1 },
        { 90, 10, 0, 2, POLY_NO_SEGMENT, 0, 0 },
    };
    CLogLines log;
    Outlines out;
    ASSERT_TRUE(Extract(0, 0, flat, { { 10.6f, -9.4f }, { 301, 1003 } }, &out, vertices));
    EXPECT_TRUE(log.Saw(L"0:Degenerate pathing segment at (10, 10)"));
    // Ground seeds at whole multiples of 4 toward zero, then the planes' seeds.
    ASSERT_EQ(3u, out.seeds.Count());
    EXPECT_EQ(8, out.seeds[0].x);
    EXPECT_EQ(-8, out.seeds[0].y);
    EXPECT_EQ(300, out.seeds[1].x);
    EXPECT_EQ(1000, out.seeds[1].y);
    EXPECT_EQ(500, out.seeds[2].x);
    EXPECT_EQ(1u, out.seeds[2].plane);

    // After the ground's: plane 1's three segments, plane 2's one.
    ASSERT_GE(out.segments.Count(), 4u);
    const Segment * own = out.segments.Ptr() + out.segments.Count() - 4;
    struct Expect {
        double   sx, sy, ex, ey;
        uint16_t plane;
        int16_t  portal;
    };
    const Expect expect[] = {
        { 400, 600, 400, 400, 1, 0 }, { 600, 600, 400, 600, 1, -1 }, { 600, 600, 600, 400, 1, 1 },
        { 90, 10, 10, 10, 2, 0 },
    };
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(expect[i].sx, own[i].startX) << i;
        EXPECT_EQ(expect[i].sy, own[i].startY) << i;
        EXPECT_EQ(expect[i].ex, own[i].endX) << i;
        EXPECT_EQ(expect[i].ey, own[i].endY) << i;
        EXPECT_EQ(expect[i].ex - expect[i].sx, own[i].vectorX) << i;
        EXPECT_EQ(expect[i].plane, own[i].plane) << i;
        EXPECT_EQ(expect[i].portal, own[i].portal) << i;
    }
    // Portal indexes count from each plane's first portal.
    ASSERT_EQ(3u, out.portals.Count());
    struct Portal {
        uint16_t plane, pairPlane, pairId;
        uint8_t  side;
    };
    const Portal portals[] = { { 1, 0, 7, PORTAL_SIDE_SECOND }, { 1, 2, 8, PORTAL_SIDE_FIRST | PORTAL_SIDE_SECOND },
        { 2, 1, 8, PORTAL_SIDE_FIRST } };
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(portals[i].plane, out.portals[i].plane) << i;
        EXPECT_EQ(portals[i].pairPlane, out.portals[i].pairPlane) << i;
        EXPECT_EQ(portals[i].pairId, out.portals[i].pairId) << i;
        EXPECT_EQ(portals[i].side, out.portals[i].sideFlags) << i;
    }
}

// A polyline whose last vertex would start a segment has nothing to end it: the segment
// is dropped, logged, and the rest is kept.
TEST(PathFlood, UnendedOutlineDropsItsLastSegment) {
    const std::vector<float> flat = Terrain([](unsigned, unsigned) { return 0.0f; });
    const std::vector<PolyVertex> vertices = {
        { 400, 400, 0, 1, 0, 0, 0 },
        { 400, 600, 0, 1, 0, 0, 0 },
    };
    CLogLines log;
    Outlines out;
    ASSERT_TRUE(Extract(0, 0, flat, { { 300, 1000 } }, &out, vertices));
    EXPECT_TRUE(log.Saw(L"2:PathConvert: the last outline is not ended"));
    ASSERT_GE(out.segments.Count(), 1u);
    const Segment & last = out.segments[out.segments.Count() - 1];
    EXPECT_EQ(1u, last.plane);
    EXPECT_EQ(600, last.startY);
    EXPECT_EQ(400, last.endY);
    EXPECT_EQ(1u, std::count_if(out.segments.Ptr(), out.segments.Ptr() + out.segments.Count(),
        [](const Segment & s) { return s.plane == 1; }));
}
