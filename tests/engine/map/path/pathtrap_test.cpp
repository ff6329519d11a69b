// The planes the converter builds: trapezoid maps of walls, portals and seeds written as
// section 8 and read back by PathImport, and the whole conversion of a stripped chunk
// with its checksum.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathlocal.h"
#include "engine/map/props/props.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/terrain/terrain.h"
#include "base/rtl/crc.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "support/pageend.h"

using namespace IPath;

namespace {

// Handed to PathImport for each layer loaded here; no check below depends on its value.
const uint32_t LAYER_GUID[4] = { 1, 2, 3, 4 };
// Opens the bloated and the stripped chunk alike.
const uint32_t PATH_MAGIC = 0xEEFE704C;

// Corners stay in doubles up to WritePlanes; the lookups in the loaded layer take floats.
struct P {
    double x, y;
};

// Puts the ends in one order whichever way they are given: the start is the higher one, or for a
// level wall the one with the greater x. So (0, 0)-(1000, 0) becomes a start at (1000, 0) with the
// vector (-1000, 0), and vectorY is never positive. Portal -1 marks a plain wall.
Segment Seg (P a, P b, uint16_t plane = 0, int16_t portal = -1) {
    if (b.y > a.y || (b.y == a.y && b.x > a.x))
        std::swap(a, b);
    return { a.x, a.y, b.x, b.y, b.x - a.x, b.y - a.y, plane, portal };
}

// Closes the loop with a wall from the last corner to the first. That wall is added last, which
// the deck in the Portals test relies on. The winding is lost, because Seg orders the ends of each
// wall.
void AddLoop (Outlines * o, const std::vector<P> & loop, uint16_t plane = 0) {
    for (size_t i = 0; i < loop.size(); ++i)
        o->segments.Add(Seg(loop[i], loop[(i + 1) % loop.size()], plane));
}

// Corners run from (x0, y0) by way of (x1, y0), so the closing wall that AddLoop adds is the side
// at x0.
std::vector<P> Square (double x0, double y0, double x1, double y1) {
    return { { x0, y0 }, { x1, y0 }, { x1, y1 }, { x0, y1 } };
}

// Appends the value as it lies in memory, without padding. The type sets the width written, which
// is why callers name it for plain literals.
template <class T>
void Put (std::vector<uint8_t> * out, T value) {
    const uint8_t * b = (const uint8_t *)&value;
    out->insert(out->end(), b, b + sizeof(value));
}

// A bloated section is a tag byte, a 32-bit body length and the body. With a null body and 0 bytes
// just the header is written.
void PutSection (std::vector<uint8_t> * out, unsigned tag, const void * body, unsigned bytes) {
    out->push_back((uint8_t)tag);
    Put<uint32_t>(out, bytes);
    out->insert(out->end(), (const uint8_t *)body, (const uint8_t *)body + bytes);
}

// A bloated chunk around the planes' section 8 body, without obstacles.
std::vector<uint8_t> Chunk (const CByteArray & planes, uint16_t propCount = 0) {
    // Three words make up the 12-byte header that readers of a bloated chunk step over before the
    // first tag.
    std::vector<uint8_t> out;
    Put(&out, PATH_MAGIC);
    Put<uint32_t>(&out, 12);
    Put<uint32_t>(&out, 5);
    // Section 7 holds a 16-bit count and then the seeds; the planes are built already, so there
    // are none.
    const uint16_t noSeeds = 0;
    PutSection(&out, 7, &noSeeds, 2);
    PutSection(&out, 8, planes.Ptr(), planes.Count());
    // The count comes first and then one zero word per prop: a propCount of 2 gives { 2, 0, 0 }, 6
    // bytes.
    std::vector<uint16_t> props(propCount + 1u, 0);
    props[0] = propCount;
    PutSection(&out, 12, props.data(), (unsigned)props.size() * 2);
    const uint16_t grid[3] = { 0, 0, 0 };
    PutSection(&out, 13, grid, sizeof(grid));
    // Four checksum bytes and a flag byte, which is 0 for a chunk in sync.
    const uint8_t sync[5] = {};
    PutSection(&out, 14, sync, sizeof(sync));
    PutSection(&out, 255, nullptr, 0);
    return out;
}

// Owns a layer, so that an ASSERT that leaves a test early still destroys it. Copying is barred
// because two owners would destroy the same layer.
struct CLayer {
    CPathMap * path = nullptr;
    CLayer () = default;
    CLayer (const CLayer &) = delete;
    CLayer & operator= (const CLayer &) = delete;
    ~CLayer () {
        if (path)
            PathDestroy(path);
    }
};

// Takes outlines the whole way: WritePlanes makes the section 8 body, Chunk wraps it and
// PathImport loads it. False means that either the build or the import failed. The layer must come
// in empty, since its path is overwritten without being destroyed. A caller that wants to look at
// the section 8 bytes passes planes.
bool Build (const Outlines & o, CLayer * layer, CByteArray * planes = nullptr) {
    CByteArray local;
    CByteArray & bytes = planes ? *planes : local;
    if (!WritePlanes(o, nullptr, &bytes))
        return false;
    const std::vector<uint8_t> chunk = Chunk(bytes);
    layer->path = PathImport(LAYER_GUID, (unsigned)chunk.size(), chunk.data(), nullptr);
    return layer->path != nullptr;
}

// Sums height times mean width over the trapezoids kept: one 100 high, 50 wide at the top and 30
// at the bottom adds 100 * (50 + 30) / 2 = 4000. Overlapping or missing trapezoids therefore show
// up as a wrong area.
double Area (const PathSubMap & plane) {
    double area = 0;
    for (unsigned i = 0; i < plane.trapezoidCount; ++i) {
        const PathTrapezoid & t = plane.trapezoids[i];
        area += (double)(t.yTop - t.yBottom) * ((t.xRightTop - t.xLeftTop) + (t.xRightBottom - t.xLeftBottom)) / 2;
    }
    return area;
}

// The eight counts of the first plane in a section 8 body.
void PlaneCounts (const CByteArray & planes, uint32_t counts[8]) {
    // Steps over the word that opens the body and the header of the plane's first inner section.
    // The bytes are copied because that offset need not be aligned for 32-bit reads.
    memcpy(counts, planes.Ptr() + 4 + MS_CHUNK_HEADER_FULL, 8 * sizeof(uint32_t));
}

// Shoelace formula: the cross products of neighbouring corners add up to twice the signed area,
// and fabs makes the winding irrelevant. It holds for outlines that do not cross themselves.
double PolygonArea (const std::vector<P> & loop) {
    double a = 0;
    for (size_t i = 0; i < loop.size(); ++i) {
        const P & p = loop[i], & q = loop[(i + 1) % loop.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return std::fabs(a) / 2;
}

// Even-odd test by a ray towards greater x. It works from the outline alone, so it can judge what
// FindTrapezoid answers from the built planes.
bool InPolygon (const std::vector<P> & loop, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
        const P & a = loop[i], & b = loop[j];
        // Level walls fail the first half and so never reach the division by b.y - a.y.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

// Distance to the nearest wall of the loop. Neighbouring corners must differ, or the division by
// the squared length would be 0 / 0.
double DistToLoop (const std::vector<P> & loop, double x, double y) {
    double best = 1e30;
    for (size_t i = 0; i < loop.size(); ++i) {
        const P & a = loop[i], & b = loop[(i + 1) % loop.size()];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        best = std::min(best, std::hypot(a.x + t * dx - x, a.y + t * dy - y));
    }
    return best;
}

// Narrows each character by itself, which is enough for showing log lines in a failure message.
std::string Lines (const std::vector<std::wstring> & lines) {
    std::string text;
    for (const std::wstring & line : lines)
        text += std::string(line.begin(), line.end()) + "\n";
    return text;
}

} // namespace

// Plain planes: what the seeds reach is kept, crossings become one vertex, repeated
// walls add nothing.
TEST(PathTrap, Planes) {
    struct Case {
        const char *                     what;
        std::vector<std::vector<P>>      loops;
        std::vector<std::pair<P, P>>     extra;
        std::vector<P>                   seeds;
        // Ground that the seeds reach, not all that the walls enclose: the second square of the
        // island case is missing from it.
        double                           area;
        // Counted over the whole plane, dropped ground included: 4 for the square without a seed,
        // 8 with the unseeded island. The X has 4 corners, 4 ends and the one vertex at (500, 500)
        // where its walls cross, 9 in all.
        uint32_t                         vertices;
        std::vector<P>                   inside, outside;
    };
    // The last case adds a gable to a 1000 by 600 block: 6e5 plus the triangle 1000 * 400 / 2 =
    // 2e5. Its slanted wall stands at y = 680 for x = 900, so (900, 900) is outside.
    const Case cases[] = {
        { "a square with a seed", { Square(0, 0, 1000, 1000) }, {}, { { 500, 500 } }, 1e6, 4,
          { { 500, 500 }, { 1, 999 } }, { { 1500, 500 }, { 500, -10 }, { -1e5, 3e5 } } },
        { "no seed keeps nothing", { Square(0, 0, 1000, 1000) }, {}, {}, 0, 4, {}, { { 500, 500 } } },
        { "an X inside is cut once", { Square(0, 0, 1000, 1000) },
          { { { 200, 200 }, { 800, 800 } }, { { 200, 800 }, { 800, 200 } } }, { { 100, 500 } }, 1e6, 9,
          { { 500, 700 }, { 500, 300 }, { 300, 500 } }, {} },
        { "a wall on a wall adds nothing", { Square(0, 0, 1000, 1000) }, { { { 1000, 800 }, { 1000, 200 } } },
          { { 500, 500 } }, 1e6, 4, { { 999, 500 } }, { { 1001, 500 } } },
        { "the unseeded island goes", { Square(0, 0, 1000, 1000), Square(2000, 0, 3000, 1000) }, {},
          { { 500, 500 } }, 1e6, 8, { { 500, 500 } }, { { 2500, 500 } } },
        { "a hole in the square", { Square(0, 0, 1000, 1000), Square(400, 400, 600, 600) }, {}, { { 100, 100 } },
          1e6 - 4e4, 8, { { 100, 900 }, { 700, 500 } }, { { 500, 500 } } },
        { "level and slanted walls", { { { 0, 0 }, { 1000, 0 }, { 1000, 600 }, { 500, 1000 }, { 0, 600 } } }, {},
          { { 500, 500 } }, 6e5 + 2e5, 5, { { 500, 990 }, { 10, 10 } }, { { 900, 900 } } },
    };
    for (const Case & c : cases) {
        Outlines o;
        for (const std::vector<P> & loop : c.loops)
            AddLoop(&o, loop);
        for (const auto & e : c.extra)
            o.segments.Add(Seg(e.first, e.second));
        for (const P & s : c.seeds)
            o.seeds.Add({ s.x, s.y, 0 });
        // Declared inside the loop, so each case's layer is destroyed before the next is built.
        CLayer layer;
        CByteArray planes;
        ASSERT_TRUE(Build(o, &layer, &planes)) << c.what;
        uint32_t counts[8];
        PlaneCounts(planes, counts);
        // Index 1 of the eight counts is the number of vertices.
        EXPECT_EQ(c.vertices, counts[1]) << c.what;
        const PathSubMap & plane = *layer.path->staticData->map.At(0);
        EXPECT_NEAR(c.area, Area(plane), 1e-3) << c.what;
        for (const P & p : c.inside)
            EXPECT_NE(nullptr, FindTrapezoid(layer.path, (float)p.x, (float)p.y, 0)) << c.what << " " << p.x << "," << p.y;
        for (const P & p : c.outside)
            EXPECT_EQ(nullptr, FindTrapezoid(layer.path, (float)p.x, (float)p.y, 0)) << c.what << " " << p.x << "," << p.y;
    }
}

// Random star-shaped outlines with a hole, their walls in random order: the kept
// trapezoids cover the outline's area and locate exactly the points inside it, and
// building again gives the same bytes. The seed lies inside every outline: the corners
// are 1500 or more from the centre and at most 1.8 / n of a turn apart (n >= 5), so a
// wall passes no nearer than 1500 * cos(64.8 degrees), some 640, to the centre; the seed
// is 500 from it, between the walls and the hole (one 1000 away fell outside some
// five-cornered outlines, whose walkable area was then the open outside).
TEST(PathTrap, RandomOutlinesCoverTheirArea) {
    const unsigned seed = FuzzSeed();
    RecordProperty("seed", std::to_string(seed));
    // Adds the seed to each failure in this test, so that the same outlines can be built again.
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    for (unsigned round = 0; round < 30; ++round) {
        // From 5 to 44 corners.
        const unsigned n = 5 + rng() % 40;
        std::vector<P> outer;
        for (unsigned i = 0; i < n; ++i) {
            // Each corner stays in the first 0.8 of its own slice of the turn, so the angles rise
            // and the outline cannot cross itself. Neighbours are at least 0.2 / n of a turn
            // apart: with 44 corners at radius 1500 that is still some 43 units, so rounding
            // cannot make two of them meet.
            const double a = 6.283185307179586 * (i + 0.8 * unit(rng)) / n, r = 1500 + 2500 * unit(rng);
            outer.push_back({ std::round(5000 + r * std::cos(a)), std::round(5000 + r * std::sin(a)) });
        }
        // Its farthest corner is about 283 from the centre, well short of the 640 that the outer
        // walls keep, so hole and outline never touch.
        const std::vector<P> hole = Square(4800, 4800, 5200, 5100);
        Outlines o;
        AddLoop(&o, outer);
        AddLoop(&o, hole);
        // Shuffled after both loops are in, so walls of the hole and of the outline mix and the
        // build cannot lean on neighbours coming one after the other.
        std::shuffle(o.segments.Ptr(), o.segments.Ptr() + o.segments.Count(), rng);
        o.seeds.Add({ 5000, 4500, 0 });
        CLayer layer, again;
        CByteArray bytes, bytesAgain;
        // Gathers the log so that a failed build can show its reason in the message below.
        CLogLines log;
        ASSERT_TRUE(Build(o, &layer, &bytes)) << round << ": " << Lines(log.Take());
        ASSERT_TRUE(Build(o, &again, &bytesAgain)) << round;
        // The sizes must agree before memcmp may read the same number of bytes from both.
        ASSERT_EQ(bytes.Count(), bytesAgain.Count());
        EXPECT_EQ(0, memcmp(bytes.Ptr(), bytesAgain.Ptr(), bytes.Count())) << round;
        const PathSubMap & plane = *layer.path->staticData->map.At(0);
        const double area = PolygonArea(outer) - PolygonArea(hole);
        // The tolerance grows with the area, about 200 for an area of 2e7, because coordinates in
        // the thousands are rounded along each slanted wall.
        EXPECT_NEAR(area, Area(plane), area * 1e-5) << round;
        for (unsigned i = 0; i < 400; ++i) {
            const double x = 10000 * unit(rng), y = 10000 * unit(rng);
            // This close to a wall, rounding may put a point on either side, so neither answer
            // would be wrong.
            if (DistToLoop(outer, x, y) < 1 || DistToLoop(hole, x, y) < 1)
                continue;
            const bool in = InPolygon(outer, x, y) && !InPolygon(hole, x, y);
            EXPECT_EQ(in, FindTrapezoid(layer.path, (float)x, (float)y, 0) != nullptr) << round << ": " << x << "," << y;
        }
    }
}

// Portals: one with walkable ground on both sides within its own plane becomes two, the
// side flag making one of them one-way; one between planes cuts the partner's side to
// its own run.
TEST(PathTrap, Portals) {
    struct Case {
        uint8_t sideFlags;
        uint8_t firstFlags, secondFlags;
    };
    // Side flag 3 leaves both portals at 3. With 1 the second portal gains the bit 4 (1 | 4 = 5),
    // and with 2 the first one does (2 | 4 = 6).
    const Case cases[] = { { 3, 3, 3 }, { 1, 1, 5 }, { 2, 6, 2 } };
    for (const Case & c : cases) {
        Outlines o;
        AddLoop(&o, Square(0, 0, 1000, 1000));
        // Splits the square into two halves at x = 500; the last argument ties the wall to portal
        // 0.
        o.segments.Add(Seg({ 500, 1000 }, { 500, 0 }, 0, 0));
        // The first two numbers are the portal's own plane and its partner's; both being 0 is what
        // makes a single wall stand for two portals.
        o.portals.Add({ 0, 0, 7, c.sideFlags });
        // One seed in each half, so that there is kept ground on both sides of the portal.
        o.seeds.Add({ 250, 500, 0 });
        o.seeds.Add({ 750, 500, 0 });
        CLayer layer;
        ASSERT_TRUE(Build(o, &layer));
        const PathSubMap & plane = *layer.path->staticData->map.At(0);
        ASSERT_EQ(2u, plane.portalCount) << (int)c.sideFlags;
        EXPECT_EQ(c.firstFlags, plane.portals[0].flags);
        EXPECT_EQ(c.secondFlags, plane.portals[1].flags);
        // Checks the link between the two loaded portals, from the first to the second.
        EXPECT_EQ(&plane.portals[1], plane.portals[0].pair);
        for (unsigned p = 0; p < 2; ++p) {
            ASSERT_GT(plane.portals[p].trapezoidCount, 0u);
            const PathTrapezoid * t = plane.portals[p].trapezoids[0];
            // Portal 0 belongs to the trapezoids left of the wall and is found on their right
            // edge, portal 1 to those right of it on their left edge. Both edges lie at x = 500.
            EXPECT_EQ(p ? t->portalLeft : t->portalRight, p);
            EXPECT_FLOAT_EQ(500, p ? t->xLeftTop : t->xRightTop);
        }
        // The portal cuts the square without losing any of its ground.
        EXPECT_NEAR(1e6, Area(plane), 1e-3);
    }

    // A deck beside the ground: the ground's portal is shorter than the deck's side.
    Outlines o;
    // The ground's square is walled piece by piece because its right side is in three parts, of
    // which just the middle one, from y = 200 to 800, is the portal.
    o.segments.Add(Seg({ 0, 0 }, { 1000, 0 }));
    o.segments.Add(Seg({ 1000, 0 }, { 1000, 200 }));
    o.segments.Add(Seg({ 1000, 200 }, { 1000, 800 }, 0, 0));
    o.segments.Add(Seg({ 1000, 800 }, { 1000, 1000 }));
    o.segments.Add(Seg({ 1000, 1000 }, { 0, 1000 }));
    o.segments.Add(Seg({ 0, 1000 }, { 0, 0 }));
    o.portals.Add({ 0, 1, 3, 3 });
    AddLoop(&o, Square(1000, 0, 2000, 1000), 1);
    // Replaces the wall that AddLoop added last, the deck's left side, with the same run as a
    // portal. It is 1000 long against the ground's 600.
    o.segments[o.segments.Count() - 1] = Seg({ 1000, 1000 }, { 1000, 0 }, 1, 0);
    o.portals.Add({ 1, 0, 3, 3 });
    o.seeds.Add({ 500, 500, 0 });
    o.seeds.Add({ 1500, 500, 1 });
    CLayer layer;
    ASSERT_TRUE(Build(o, &layer));
    const PathSubMap & ground = *layer.path->staticData->map.At(0);
    const PathSubMap & deck = *layer.path->staticData->map.At(1);
    ASSERT_EQ(1u, ground.portalCount);
    ASSERT_EQ(1u, deck.portalCount);
    EXPECT_EQ(&deck.portals[0], ground.portals[0].pair);
    // The trapezoids of a portal are listed from the top down, so the first one's top and the last
    // one's bottom give its run. On the deck that run must have shrunk from 0..1000 to the
    // ground's 200..800.
    for (const PathSubMap * plane : { &ground, &deck }) {
        const PathPortal & p = plane->portals[0];
        ASSERT_GT(p.trapezoidCount, 0u);
        EXPECT_FLOAT_EQ(800, p.trapezoids[0]->yTop);
        EXPECT_FLOAT_EQ(200, p.trapezoids[p.trapezoidCount - 1]->yBottom);
    }
    // Cutting the portal short must not drop the deck's ground beside the parts that became plain
    // wall.
    EXPECT_NEAR(1e6, Area(deck), 1e-3);
}

// Planes that cannot be built fail the section, logged.
TEST(PathTrap, Failures) {
    struct Case {
        const char *    what;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing.
        void (* make) (Outlines *);
        const wchar_t * message;
    };
    const Case cases[] = {
        { "an open outline", [](Outlines * o) {
              // The left side is left out, so the ground around the seed has no bound in that
              // direction.
              o->segments.Add(Seg({ 0, 0 }, { 1000, 0 }));
              o->segments.Add(Seg({ 1000, 0 }, { 1000, 1000 }));
              o->segments.Add(Seg({ 1000, 1000 }, { 0, 1000 }));
              o->seeds.Add({ 500, 500, 0 });
          }, L"Failure: Infinite trapezoid bounds" },
        { "a two-sided portal to another plane", [](Outlines * o) {
              AddLoop(o, Square(0, 0, 1000, 1000));
              // Both halves are seeded, so the portal has ground of its own plane on both sides,
              // although its partner is said to lie in plane 1.
              o->segments.Add(Seg({ 500, 1000 }, { 500, 0 }, 0, 0));
              o->portals.Add({ 0, 1, 7, 3 });
              o->seeds.Add({ 250, 500, 0 });
              o->seeds.Add({ 750, 500, 0 });
          }, L"Failure: Dual-sided portal singleton at (500.000000, " },
        { "walls crossing too often", [](Outlines * o) {
              AddLoop(o, Square(0, 0, 1000, 1000));
              // Four level and four upright walls, at 200, 400, 600 and 800, cross 16 times. Each
              // is cut into 5 pieces, which makes 44 pieces with the sides of the square out of 12
              // segments.
              for (double v = 200; v < 1000; v += 200) {
                  o->segments.Add(Seg({ 100, v }, { 900, v }));
                  o->segments.Add(Seg({ v, 100 }, { v, 900 }));
              }
              o->seeds.Add({ 50, 50, 0 });
          }, L"more pieces than the segments can make" },
        { "planes out of order", [](Outlines * o) {
              // All walls are in plane 1, so plane 0 has nothing to be built from.
              AddLoop(o, Square(0, 0, 1000, 1000), 1);
          }, L"Failed to build path map for map index 0" },
        { "fewer planes than props", [](Outlines * o) {
              AddLoop(o, Square(0, 0, 1000, 1000));
              o->seeds.Add({ 500, 500, 0 });
              // Three prop planes against the single plane that the walls give: the 3 and the 1 of
              // the message.
              const uint16_t props[] = { 0, 4, 9 };
              o->propPlanes.Assign(props, 3);
          }, L"This map has 3 pathable props but only 1 pathing maps were built." },
    };
    for (const Case & c : cases) {
        // Made anew for each case, so a message from an earlier case cannot satisfy a later one.
        CLogLines log;
        Outlines o;
        c.make(&o);
        CByteArray out;
        EXPECT_FALSE(WritePlanes(o, nullptr, &out)) << c.what;
        EXPECT_TRUE(log.Saw(c.message)) << c.what;
    }
}

// Ground over ridges and a wall, and two decks joined by a portal, from the flood to
// the loaded layer: the same bytes each time, the ground's trapezoids hold exactly the
// points that the traced walls enclose (an even count of walls crossed on the way out
// is outside), and the decks' portals find each other.
TEST(PathTrap, RidgesWallsAndDecks) {
    const unsigned side = 40;
    std::vector<float> heights(side * side);
    for (unsigned r = 0; r < side; ++r) {
        for (unsigned c = 0; c < side; ++c)
            heights[r * side + c] = c == 20 && r > 4 ? -500.0f               // a wall with a gap at the top
                : r >= 10 && r <= 13 && c >= 5 && c <= 14 ? 600.0f           // a raised block
                : 100 * std::sin(0.3f * c + 0.1f * r);                       // gentle ridges
    }
    // 40 cells of 96 units: the ground is 3840 units square.
    const float rect[4] = { 0, 0, side * 96.0f, side * 96.0f };
    const FloodTerrain terrain = { heights.data(), side, side };
    // One seed on each side of the wall in column 20, which lies near x = 1920.
    const MathVec2 seeds[] = { { 500, 2000 }, { 3000, 1500 } };
    const uint32_t portal = POLY_PORTAL | POLY_PORTAL_FIRST | POLY_PORTAL_SECOND;
    // Each deck is a seed vertex followed by its ring, whose last vertex repeats the first and
    // carries POLY_NO_SEGMENT so that no wall leaves it. A flagged vertex makes a portal of the
    // side that starts there. Both portal sides lie on x = 2000 and share the number 5, and the
    // last field names the partner's plane.
    const std::vector<PolyVertex> decks = {
        { 1500, 1500, 50, 1, POLY_SEED, 0, 0 },
        { 1000, 1000, 50, 1, 0, 0, 0 },
        { 2000, 1000, 50, 1, portal, 5, 2 },
        { 2000, 2000, 50, 1, 0, 0, 0 },
        { 1000, 2000, 50, 1, 0, 0, 0 },
        { 1000, 1000, 50, 1, POLY_NO_SEGMENT, 0, 0 },
        { 2500, 1500, 50, 2, POLY_SEED, 0, 0 },
        { 2000, 500, 50, 2, 0, 0, 0 },
        { 3000, 500, 50, 2, 0, 0, 0 },
        { 3000, 2500, 50, 2, 0, 0, 0 },
        { 2000, 2500, 50, 2, portal, 5, 1 },
        { 2000, 500, 50, 2, POLY_NO_SEGMENT, 0, 0 },
    };
    std::vector<uint8_t> first;
    // The first pass stores its bytes and the second compares with them; the checks on the layer
    // run in the second. The outlines are extracted afresh each time, so the flood must repeat
    // itself as well as the build.
    for (unsigned pass = 0; pass < 2; ++pass) {
        Outlines o;
        ASSERT_TRUE(ExtractOutlines(0, rect, 0, terrain, seeds, 2, decks.data(), (unsigned)decks.size(), nullptr, 0,
            &o));
        CLayer layer;
        CByteArray bytes;
        CLogLines log;
        ASSERT_TRUE(Build(o, &layer, &bytes)) << Lines(log.Take());
        if (!pass) {
            // Copied, because the array itself dies with the pass.
            first.assign(bytes.Ptr(), bytes.Ptr() + bytes.Count());
            continue;
        }
        ASSERT_EQ(first.size(), bytes.Count());
        EXPECT_EQ(0, memcmp(first.data(), bytes.Ptr(), first.size()));

        // The ground and the two decks.
        ASSERT_EQ(3u, layer.path->staticData->map.Count());
        // A fixed seed: the terrain does not vary, so the sample points need not either.
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> coord(0, side * 96.0);
        unsigned inside = 0;
        for (unsigned i = 0; i < 3000; ++i) {
            const double x = coord(rng), y = coord(rng);
            // Counts the walls that a ray from the point towards greater x crosses.
            unsigned crossings = 0;
            bool onWall = false;
            for (unsigned k = 0; k < o.segments.Count(); ++k) {
                const Segment & g = o.segments[k];
                // The decks' walls share the segment list but say nothing about the ground.
                if (g.plane)
                    continue;
                const double len = std::hypot(g.vectorX, g.vectorY);
                const double t = std::clamp(((x - g.startX) * g.vectorX + (y - g.startY) * g.vectorY) / (len * len), 0.0, 1.0);
                // Marks points less than a unit from a wall, where rounding could decide either
                // way.
                onWall |= std::hypot(g.startX + t * g.vectorX - x, g.startY + t * g.vectorY - y) < 1;
                // The ends being on different sides of y rules out a vectorY of 0, so the division
                // is sound.
                if ((g.startY > y) != (g.endY > y) && x < g.startX + (y - g.startY) * g.vectorX / g.vectorY)
                    ++crossings;
            }
            if (onWall)
                continue;
            // An odd count means that the point is enclosed.
            const bool in = crossings % 2;
            inside += in;
            EXPECT_EQ(in, FindTrapezoid(layer.path, (float)x, (float)y, 0) != nullptr) << x << "," << y;
        }
        // Guards against a ground so small that nearly every point would agree by being outside.
        EXPECT_GT(inside, 100u);
        const PathSubMap & deck1 = *layer.path->staticData->map.At(1);
        const PathSubMap & deck2 = *layer.path->staticData->map.At(2);
        // Deck 1 is 1000 by 1000 and deck 2 is 1000 by 2000; neither may lose ground to the
        // portal.
        EXPECT_NEAR(1e6, Area(deck1), 1e-3);
        EXPECT_NEAR(2e6, Area(deck2), 1e-3);
        ASSERT_EQ(1u, deck1.portalCount);
        ASSERT_EQ(1u, deck2.portalCount);
        EXPECT_EQ(&deck2.portals[0], deck1.portals[0].pair);
        // Deck 2's side runs from y = 500 to 2500, but the portal is cut to deck 1's side, which
        // starts at 1000.
        EXPECT_FLOAT_EQ(1000, deck2.portals[0].trapezoids[deck2.portals[0].trapezoidCount - 1]->yBottom);
        // Lies in deck 2 below the portal's run, on ground that must be kept all the same.
        EXPECT_NE(nullptr, FindTrapezoid(layer.path, 2500, 700, 2));
    }
}

namespace {

// A stripped chunk in the least form the conversion takes here: a 9-byte header, the seeds under
// tag 7, the checksum and a zero byte under tag 14, and the closing tag 255. Unlike bloated
// sections, these carry no length after the tag. The seed count is written in 16 bits.
std::vector<uint8_t> Stripped (const std::vector<P> & seeds, uint32_t checksum) {
    std::vector<uint8_t> out;
    Put(&out, PATH_MAGIC);
    out.push_back(12);
    Put<uint32_t>(&out, 9);
    out.push_back(7);
    Put<uint16_t>(&out, (uint16_t)seeds.size());
    for (const P & s : seeds) {
        Put(&out, (float)s.x);
        Put(&out, (float)s.y);
    }
    out.push_back(14);
    Put(&out, checksum);
    out.push_back(0);
    out.push_back(255);
    return out;
}

// The body of a top-level section of a bloated chunk.
std::vector<uint8_t> Body (const CByteArray & chunk, unsigned tag) {
    // Reading a tag leaves the cursor at the body, so adding the length leads to the next tag. A
    // missing section and an empty one both come back empty, which is why the callers check for
    // that first.
    const uint8_t * cursor = chunk.Ptr() + 12, * end = chunk.Ptr() + chunk.Count();
    unsigned found, length;
    while (MsChunkReadAnyTag(MAP_STAGE_BLOAT, &cursor, end, &found, &length)) {
        if (found == tag)
            return std::vector<uint8_t>(cursor, cursor + length);
        cursor += length;
    }
    return {};
}

// The props and terrain that PathConvert needs, on a square of 32 cells of 96 units, 3072 a side.
// They are destroyed with the state, also when an ASSERT leaves the test early.
struct CConvertState {
    MapConvertState state = {};
    CConvertState () {
        // Must be filled before PropsCreate, which is given the address of the rectangle's first
        // value.
        state.params = { 0, 0, 96 * 32, 96 * 32, 0, { 0, 0, 0, 0 } };
        state.props = PropsCreate(&state.params.x0);
        state.terrain = TerrainCreate({ 0, 0, 96 * 32, 96 * 32 }, 0);
    }
    ~CConvertState () {
        PropsDestroy(state.props);
        TerrainDestroy(state.terrain);
    }
};

} // namespace

// A stripped chunk converted twice gives the same bytes; the layer loads and is in sync
// only when the map's checksum is that of the client's own planes and obstacles.
TEST(PathConvert, ChecksumDecidesSync) {
    CConvertState c;
    // The checksum is arbitrary, so the first conversion is expected to come out as not in sync.
    const std::vector<uint8_t> stripped = Stripped({ { 1500, 1500 } }, 0x12345678);
    CByteArray out, again;
    ASSERT_TRUE(PathConvert(0, &c.state, 1, (unsigned)stripped.size(), stripped.data(), nullptr, &out));
    ASSERT_TRUE(PathConvert(0, &c.state, 1, (unsigned)stripped.size(), stripped.data(), nullptr, &again));
    ASSERT_EQ(out.Count(), again.Count());
    EXPECT_EQ(0, memcmp(out.Ptr(), again.Ptr(), out.Count()));
    const std::vector<uint8_t> planes = Body(out, 8), obstacles = Body(out, 13);
    ASSERT_FALSE(planes.empty());
    ASSERT_FALSE(obstacles.empty());
    // The same sum that the conversion compares with the map's: the CRC of the section 8 body
    // XORed with that of section 13, each started from 0.
    const uint32_t own = CrcCompute(0, planes.data(), planes.size()) ^ CrcCompute(0, obstacles.data(), obstacles.size());
    const std::vector<uint8_t> sync = Body(out, 14);
    ASSERT_EQ(5u, sync.size());
    // The fifth byte is the flag: 1 when the checksums differ.
    EXPECT_EQ(1, sync[4]);
    CPathMap * path = PathImport(LAYER_GUID, out.Count(), out.Ptr(), nullptr);
    ASSERT_NE(nullptr, path);
    // Being out of sync is reported but does not stop the layer from loading or locating points.
    EXPECT_FALSE(PathIsInSync(path));
    EXPECT_NE(nullptr, FindTrapezoid(path, 1500, 1500, 0));
    PathDestroy(path);

    // The same seed gives the same planes, so their sum, taken from the first conversion, is the
    // checksum that this chunk must carry to match.
    const std::vector<uint8_t> matching = Stripped({ { 1500, 1500 } }, own);
    CByteArray inSync;
    ASSERT_TRUE(PathConvert(0, &c.state, 1, (unsigned)matching.size(), matching.data(), nullptr, &inSync));
    // With equal checksums the flag is 0, and the loaded layer reports the same below.
    EXPECT_EQ(0, Body(inSync, 14)[4]);
    path = PathImport(LAYER_GUID, inSync.Count(), inSync.Ptr(), nullptr);
    ASSERT_NE(nullptr, path);
    EXPECT_TRUE(PathIsInSync(path));
    PathDestroy(path);
}

// Seeded damage of the stripped chunk: the conversion fails or its chunk loads.
TEST(PathConvert, DamagedStrippedChunksFailOrLoad) {
    const unsigned seed = FuzzSeed();
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 rng(seed);
    // One state serves every round, so a failed conversion must leave it fit for the next.
    CConvertState c;
    const std::vector<uint8_t> stripped = Stripped({ { 1500, 1500 }, { 600, 2000 } }, 0x12345678);
    // The stripped chunk with two seeds is 35 bytes long and damage never lengthens it, so 64 are
    // enough for each round.
    CPageEndBuffer buffer(64);
    unsigned built = 0;
    for (unsigned i = 0; i < 60; ++i) {
        std::vector<uint8_t> chunk = stripped;
        // Half of the rounds cut the chunk, to anything from 0 bytes to its full length.
        if (rng() % 2)
            chunk.resize(rng() % (chunk.size() + 1));
        // Flips one to three bits. The check for an empty chunk keeps the modulo below from
        // dividing by zero.
        for (unsigned n = 1 + rng() % 3; n-- && !chunk.empty(); )
            chunk[rng() % chunk.size()] ^= (uint8_t)(1 << (rng() % 8));
        CByteArray out;
        // A refusal is a proper answer to damage; what is not allowed is a success whose chunk
        // then fails to load.
        if (!PathConvert(0, &c.state, 1, (unsigned)chunk.size(), buffer.Place(chunk.data(), chunk.size()), nullptr,
            &out))
            continue;
        ++built;
        CPathMap * path = PathImport(LAYER_GUID, out.Count(), out.Ptr(), nullptr);
        EXPECT_NE(nullptr, path);
        if (path)
            PathDestroy(path);
    }
    // Without a single success the loop would have shown nothing about loading.
    EXPECT_GT(built, 0u);
}

// Straight walls arrive as runs of short collinear segments (the traced ground is cut
// into short pieces): the cutting tree keeps one copy of each, so a long straight side
// builds in a moment rather than doubling its copies with every piece.
TEST(PathTrap, LongStraightWalls) {
    // 48 pieces a side make 192 segments around a square of 4800.
    const unsigned pieces = 48;
    const double side = pieces * 100.0;
    std::vector<P> loop;
    // Each run starts at a corner and stops one piece short of the next, where the following run
    // begins, so no corner comes twice and no wall has zero length.
    for (unsigned i = 0; i < pieces; ++i)
        loop.push_back({ i * 100.0, 0 });
    for (unsigned i = 0; i < pieces; ++i)
        loop.push_back({ side, i * 100.0 });
    for (unsigned i = 0; i < pieces; ++i)
        loop.push_back({ side - i * 100.0, side });
    for (unsigned i = 0; i < pieces; ++i)
        loop.push_back({ 0, side - i * 100.0 });
    Outlines o;
    AddLoop(&o, loop);
    // Moved off the centre to (2407, 2403), so that the seed is not level with any vertex; the
    // next test covers that case.
    o.seeds.Add({ side / 2 + 7, side / 2 + 3, 0 });
    CLayer layer;
    ASSERT_TRUE(Build(o, &layer));
    EXPECT_NEAR(side * side, Area(*layer.path->staticData->map.At(0)), 1e-3 * side * side);
}

// A seed level with the vertices halfway up the sides (and below the one halfway along
// the bottom) still reaches the whole square.
TEST(PathTrap, SeedLevelWithVertices) {
    // In turn: level with the side vertices and in line with those at top and bottom, level alone,
    // in line alone, and just above the bottom vertex (100, 0).
    const P seeds[] = { { 100, 100 }, { 107, 100 }, { 100, 103 }, { 100, 0.004 } };
    for (const P & seed : seeds) {
        Outlines o;
        // A square of 200 with an extra vertex halfway along each side.
        AddLoop(&o, { { 0, 0 }, { 100, 0 }, { 200, 0 }, { 200, 100 }, { 200, 200 }, { 100, 200 }, { 0, 200 },
            { 0, 100 } });
        o.seeds.Add({ seed.x, seed.y, 0 });
        CLayer layer;
        ASSERT_TRUE(Build(o, &layer));
        // The full 200 by 200: a seed that reached one side of its level line alone would give
        // less.
        EXPECT_NEAR(40000, Area(*layer.path->staticData->map.At(0)), 1e-3) << seed.x << ", " << seed.y;
    }
}
