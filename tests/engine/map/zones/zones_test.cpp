// The zones layer: definitions and model information, zone polygons against shapely,
// the chunk's conversion against the writer's, damaged chunks, and the placements of a
// whole map against an independent scatter (gen_zones_cases.py) over a flat terrain.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include "engine/map/zones/znlocal.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/model.h"
#include "engine/map/maptest.h"
#include "engine/map/zones/zonestest.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"

using namespace maptest;
using namespace zonestest;

namespace {

// Gives a file id the path form under which models are known to the zones layer, so that tests can
// look models up and match the names in an export.
std::wstring IdPath (uint32_t id) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(id, path);
    return path;
}

// Empty lines are dropped, so a trailing newline in a writer's file adds no record for the parsers
// below to trip over.
std::vector<std::string> Lines (const std::string & name) {
    const std::vector<uint8_t> bytes = WriterFile(name, FILES);
    std::vector<std::string> lines;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// Each test gets its own archive with the models stored and a flat terrain. m_zones stays null
// unless a test imports into it, so ZonesDestroy must accept null. The zones go before the terrain
// they were imported over.
class Zones : public ::testing::Test {
protected:
    void SetUp () override {
        ASSERT_TRUE(m_archive.Ok());
        ASSERT_TRUE(StoreModels(&m_archive));
        m_terrain = FlatTerrain();
    }
    void TearDown () override {
        ZonesDestroy(m_zones);
        TerrainDestroy(m_terrain);
    }
    CZones * Import (const std::vector<uint8_t> & chunk, const std::string & namesOf) {
        return zonestest::Import(chunk, namesOf, m_terrain);
    }

    CTestArchive m_archive;
    CTerrain *   m_terrain = nullptr;
    CZones *     m_zones = nullptr;
};

// The result only points at its tables. The shared ones are static for that reason, and the
// caller's arrays must live until the definition has been created. The shared tables have eight
// entries, ample for the one or two layers used here. Every test model gets the same neutral
// values, and only the arguments vary.
ZoneDefLayerArgs Args (const uint32_t * fc, const float * radii, const float * scales, const uint32_t * counts,
    const wchar_t * const * names) {
    static const float zeros[8] = {}, ones[8] = { 1, 1, 1, 1, 1, 1, 1, 1 };
    static const uint8_t patterns[8] = {};
    static const uint32_t flags[8] = {};
    return { fc, radii, zeros, ones, scales, patterns, counts, ones, flags, names };
}

//===========================================================================
// Definitions and model tables
//===========================================================================
TEST_F(Zones, DefinitionIdsAreReusedLastInFirstOut) {
    CZoneDefs defs;
    const uint32_t fc[] = { 0 }, counts[] = { 1 };
    const float radii[] = { 5 }, scales[] = { 0 };
    const wchar_t * names[] = { L"a" };
    const ZoneDefLayerArgs args = Args(fc, radii, scales, counts, names);
    // An id of 0 asks for the next free one, while a non-zero id is taken as given: 1 and 2 are
    // handed out, then 7 is claimed.
    IZones::ZoneDef * a = ZoneDefCreate(&defs, 0, nullptr, 1, args);
    IZones::ZoneDef * b = ZoneDefCreate(&defs, 0, L"Named", 1, args);
    IZones::ZoneDef * c = ZoneDefCreate(&defs, 7, nullptr, 1, args);
    EXPECT_EQ(1u, a->id);
    EXPECT_EQ(2u, b->id);
    EXPECT_EQ(7u, c->id);
    // As 0 means "choose one" at creation, it never finds a definition. An id beyond those in use
    // gives null too.
    EXPECT_EQ(nullptr, ZoneDefGet(&defs, 0));
    EXPECT_EQ(nullptr, ZoneDefGet(&defs, 99));
    // This reference is what carries b through the purge; a and c have none and are dropped.
    ZoneDefAddRef(b);
    ZoneDefPurge(&defs);                        // 1 and 7 go, in that order
    EXPECT_EQ(b, ZoneDefGet(&defs, 2));
    EXPECT_EQ(nullptr, ZoneDefGet(&defs, 1));
    // Id 7 was freed last and so returns first, then 1. With no freed id left, the next is one
    // above the highest ever used: 8, and not the unused 3.
    EXPECT_EQ(7u, ZoneDefCreate(&defs, 0, nullptr, 1, args)->id);
    EXPECT_EQ(1u, ZoneDefCreate(&defs, 0, nullptr, 1, args)->id);
    EXPECT_EQ(8u, ZoneDefCreate(&defs, 0, nullptr, 1, args)->id);
    EXPECT_EQ(8u, defs.changes);                // six creations and two purges
    ZoneDefRelease(&defs, b);
    ZoneDefDestroyAll(&defs);
}

TEST_F(Zones, LayerLevelAndFadeDistance) {
    // A layer's level follows from its radius, and a limit belongs to the upper level: 9.59 stays
    // on level 0, 9.6 is on level 1. The fade distance is the level's cull radius, scaled by the
    // detail factor, less 500, 1000 or 2000 for classes 0, 1 and 2. For radius 30 at detail 2,
    // that is level 2 and 2 * 7296 - 500.
    static const struct Case { float radius; uint32_t fadeClass; unsigned detail; unsigned level; float fade; } s_cases[] = {
        { 9.59f, 0, 1, 0, 0 },                  // level 0: the fade value is never used
        { 9.6f,  0, 1, 1, 4416 - 500 },
        { 19.2f, 1, 1, 2, 7296 - 1000 },
        { 76.7f, 2, 1, 3, 12288 - 2000 },
        { 76.8f, 2, 1, 4, 13360 },
        { 500,   7, 1, 4, 15360 - 1000 },       // classes from 3 on act as 1
        { 100,   2, 2, 4, 30720 - 2000 },
        { 30,    0, 2, 2, 14592 - 500 },
    };
    for (const Case & c : s_cases) {
        CZoneDefs defs;
        defs.detail = c.detail;
        const uint32_t fc[] = { c.fadeClass }, counts[] = { 1 };
        const float radii[] = { c.radius }, scales[] = { 0.5f };
        const wchar_t * names[] = { L"m" };
        const IZones::ZoneDef * def = ZoneDefCreate(&defs, 0, nullptr, 1, Args(fc, radii, scales, counts, names));
        EXPECT_EQ(c.level, def->layers[0].level) << "radius " << c.radius;
        if (c.level) {
            EXPECT_EQ(c.fade, def->layers[0].fadeDistance) << "radius " << c.radius << " detail " << c.detail;
        }
        ZoneDefDestroyAll(&defs);
    }
    // Detail 2 doubles level 0's reach from 3840, not from 1920.
    EXPECT_EQ(7680u, ZoneLevelReach(0, 2));
    // The cull radius is one cell short of the half width, so what is drawn stays within the
    // populated cells. Cells are 96 units wide on level 0 and double with each level: 23 * 96 =
    // 2208 on level 0, 10 * 1536 = 15360 on level 4.
    static const unsigned s_half[] = { 24, 24, 20, 17, 11 };
    static const float s_cull[] = { 2208, 4416, 7296, 12288, 15360 };
    for (unsigned k = 0; k < ZONE_LEVEL_COUNT; ++k) {
        EXPECT_EQ(s_half[k], ZoneLevelHalfCells(k, 1)) << k;
        EXPECT_EQ(s_cull[k], ZoneLevelCullRadius(k, 1)) << k;
    }
}

TEST_F(Zones, DefinitionWithoutModelsIsKeptAndLogged) {
    // The log has to be listening before the definitions are created, since the messages come from
    // ZoneDefCreate. An unnamed definition is reported by id, a named one by its name. The names
    // may be null here because the layer's model count is 0.
    CLogLines log;
    CZoneDefs defs;
    const uint32_t fc[] = { 0 }, counts[] = { 0 };
    const float radii[] = { 5 }, scales[] = { 0 };
    ZoneDefCreate(&defs, 3, nullptr, 1, Args(fc, radii, scales, counts, nullptr));
    ZoneDefCreate(&defs, 0, L"Meadow", 1, Args(fc, radii, scales, counts, nullptr));
    EXPECT_TRUE(log.Saw(L"Zones: Zone id #3 has zero models"));
    EXPECT_TRUE(log.Saw(L"Zones: Zone definition Meadow has zero models"));
    EXPECT_NE(nullptr, ZoneDefGet(&defs, 3));
    ZoneDefDestroyAll(&defs);
}

// The level-0 model names for the cluster atlas: distinct (whatever the case), in
// definition and layer order, of referenced definitions only when asked.
TEST_F(Zones, LevelZeroModelNamesAreCollectedOnce) {
    CZoneDefs defs;
    // The names form one flat list shared out by the counts: the first two belong to the layer of
    // radius 4, the third to the layer of radius 30. That second layer is on level 2, so neither
    // tree nor bush may be collected.
    const uint32_t fc[] = { 0, 0 }, counts[] = { 2, 1 };
    const float radii[] = { 4, 30 }, scales[] = { 0, 0 };
    const wchar_t * first[] = { L"grass", L"Flower", L"tree" };
    const wchar_t * second[] = { L"GRASS", L"stone", L"bush" };
    // Created first, so its spelling GRASS is the one kept when the other definition brings in
    // grass.
    IZones::ZoneDef * used = ZoneDefCreate(&defs, 0, nullptr, 2, Args(fc, radii, scales, counts, second));
    ZoneDefCreate(&defs, 0, nullptr, 2, Args(fc, radii, scales, counts, first));
    ZoneDefAddRef(used);
    std::vector<std::wstring> all, referenced;
    ZoneDefCollectModelNames(&defs, false, &all);
    ZoneDefCollectModelNames(&defs, true, &referenced);
    EXPECT_EQ((std::vector<std::wstring>{ L"GRASS", L"stone", L"Flower" }), all);
    EXPECT_EQ((std::vector<std::wstring>{ L"GRASS", L"stone" }), referenced);
    ZoneDefRelease(&defs, used);
    ZoneDefDestroyAll(&defs);
}

TEST_F(Zones, TileTableKeepsTheFirstSizeOfAName) {
    CZoneDefs defs;
    const wchar_t * names[] = { L"grass", L"flower", L"GRASS", L"stone" };
    const uint32_t sizes[][2] = { { 8, 8 }, { 16, 8 }, { 64, 64 }, { 32, 16 } };
    ZoneModelTilesSet(&defs, 4, names, sizes);
    const IZones::ModelTile * grass = ZoneModelTileFind(&defs, L"Grass");
    ASSERT_NE(nullptr, grass);
    // Indices start at 1. The repeated GRASS neither changes the 8 by 8 size nor uses up an index,
    // which is why stone, fourth in the list, has index 3.
    EXPECT_EQ(1u, grass->index);
    EXPECT_EQ(8u, grass->width);
    EXPECT_EQ(3u, ZoneModelTileFind(&defs, L"stone")->index);
    EXPECT_EQ(nullptr, ZoneModelTileFind(&defs, L"tree"));
    ZoneDefDestroyAll(&defs);
}

TEST_F(Zones, ModelInformationFromCollisionShapes) {
    // The fade distance is held between 3000 and 16000. The last column is the flag bit as stored,
    // 0x40, and not a plain 1.
    static const struct Case { uint32_t id; float radius, size, fade; uint32_t noFade; } s_cases[] = {
        { 0x6001, 20, 50, 3000, 0 },            // kind 1: radius and size
        { 0x6003, 0, 100, 3000, 0 },            // kind 0, extent 100: the formula's 679 is raised to 3000
        { 0x6004, 0, 3000, 16000, 0x40 },       // kind 0, extent 3000: capped; the file does not fade
        { 0x6005, 0, 0, 3000, 0 },              // no shapes
        { 0x6099, 0, 0, 3000, 0 },              // no file: the defaults
    };
    CZoneDefs defs;
    for (const Case & c : s_cases) {
        const std::wstring name = IdPath(c.id);
        const IZones::ModelInfo * info = ZoneModelInfoGet(&defs, name.c_str());
        EXPECT_EQ(c.radius, info->radius) << std::hex << c.id;
        EXPECT_EQ(c.size, info->size) << std::hex << c.id;
        EXPECT_EQ(c.fade, info->fadeDistance) << std::hex << c.id;
        EXPECT_EQ(c.noFade, info->noFade) << std::hex << c.id;
        // Compares pointers, not contents: a second request for a name must return the record
        // already held by defs.
        EXPECT_EQ(info, ZoneModelInfoGet(&defs, name.c_str()));
    }
    ZoneDefDestroyAll(&defs);
}

//===========================================================================
// Zone polygons
//===========================================================================
struct Shape {
    // One test polygon with its expected answers. A point's distance is measured to the border on
    // either side of it, so inside is needed to tell the sides apart. A cell's code is 0 outside
    // the zone, 3 inside throughout and 1 where the border matters.
    std::vector<MathVec2> vertices;
    struct Point { float x, y; bool inside; float distance; };
    std::vector<Point> points;
    struct Cell { int32_t x, y; unsigned code; };
    std::vector<Cell> cells;
};

// Point and cell lines belong to the latest shape line, so a shape line has to come first in the
// file.
std::vector<Shape> Shapes () {
    std::vector<Shape> shapes;
    for (const std::string & line : Lines("shapes.txt")) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "shape") {
            shapes.emplace_back();
            int n;
            in >> n;
            // The vertex count must be read before this loop, or it would be taken for the first
            // x. The pairs then run until the line is used up.
            for (float x, y; in >> x >> y;)
                shapes.back().vertices.push_back({ x, y });
        }
        else if (kind == "point") {
            Shape::Point p;
            int inside;
            in >> p.x >> p.y >> inside >> p.distance;
            p.inside = inside != 0;
            shapes.back().points.push_back(p);
        }
        else {
            Shape::Cell c;
            in >> c.x >> c.y >> c.code;
            shapes.back().cells.push_back(c);
        }
    }
    return shapes;
}

TEST_F(Zones, ContainmentAndCoverageAgreeWithShapely) {
    const std::vector<Shape> shapes = Shapes();
    ASSERT_EQ(2u, shapes.size());
    CZoneSet set;
    CZoneDefs defs;
    const float margin = 40;
    for (size_t s = 0; s < shapes.size(); ++s) {
        const Shape & shape = shapes[s];
        // An offset of ~0u with no rectangle means there is no stored grid, so ZoneCreate works
        // the grid out from the vertices.
        const IZones::Zone * zone = ZoneCreate(&set, nullptr, (unsigned)shape.vertices.size(), shape.vertices.data(),
            0, 0, ~0u, nullptr);
        // The order of shapes in the file matters: the first is the convex one and gets the strict
        // margin test.
        const bool convex = s == 0;
        for (const Shape::Point & p : shape.points) {
            // Points within half a unit of the border are skipped, as rounding may put them on
            // either side.
            if (p.distance < 0.5f)
                continue;
            EXPECT_EQ(p.inside, ZoneContainsPoint(&set, zone, { p.x, p.y })) << "shape " << s << " at " << p.x << ", " << p.y;
            // The same tolerance around the margin line: with a margin of 40, distances between
            // 39.5 and 40.5 decide nothing.
            if (fabsf(p.distance - margin) < 0.5f)
                continue;
            const bool got = ZoneContainsPointWithMargin(&set, zone, { p.x, p.y }, margin);
            // Convex: exactly inside and clear of the border. Otherwise the test may also
            // refuse a point near a splitting line, never accept one it should not.
            if (convex) {
                EXPECT_EQ(p.inside && p.distance > margin, got) << "shape " << s << " at " << p.x << ", " << p.y;
            }
            else if (got) {
                EXPECT_TRUE(p.inside && p.distance > margin) << "shape " << s << " at " << p.x << ", " << p.y;
            }
        }
        // Without cells the loop below would pass without having tested anything.
        ASSERT_FALSE(shape.cells.empty());
        for (const Shape::Cell & c : shape.cells)
            EXPECT_EQ(c.code, ZoneGridCode(&set, zone, c.x, c.y)) << "shape " << s << " cell " << c.x << ", " << c.y;
    }
    // Clearing the set takes the definitions as an argument, so it has to happen while they still
    // exist.
    ZoneSetClear(&set, &defs);
    ZoneDefDestroyAll(&defs);
}

TEST_F(Zones, GridAlignedSquareAndTinyZone) {
    CZoneSet set;
    CZoneDefs defs;
    // Clockwise: the interior lies right of each edge.
    const MathVec2 square[] = { { 0, 0 }, { 0, 768 }, { 768, 768 }, { 768, 0 } };
    const IZones::Zone * zone = ZoneCreate(&set, nullptr, 4, square, 0, 0, ~0u, nullptr);
    // The rectangle counts grid cells of 192 units, with its upper ends exclusive: 768 / 192 = 4,
    // so the cells run from 0 to 3.
    EXPECT_EQ(0, zone->grid[0]);
    EXPECT_EQ(4, zone->grid[2]);
    EXPECT_EQ(4, zone->grid[3]);
    // Border cells: a cell edge on an edge line counts as outside, and a piece that
    // starts on a line goes to its back: the left column and the bottom row read 0.
    static const struct Case { int32_t x, y; unsigned code; } s_cells[] = {
        { 1, 1, 3 }, { 2, 2, 3 }, { 0, 0, 0 }, { 0, 2, 0 }, { 2, 0, 0 }, { 3, 1, 1 }, { 1, 3, 1 }, { 3, 3, 1 },
    };
    for (const Case & c : s_cells)
        EXPECT_EQ(c.code, ZoneGridCode(&set, zone, c.x, c.y)) << c.x << ", " << c.y;
    EXPECT_FALSE(ZoneContainsPoint(&set, zone, { 0, 300 }));           // on an edge
    EXPECT_TRUE(ZoneContainsPoint(&set, zone, { 0.5f, 300 }));
    // At x = 30 the point is inside, but the left edge is nearer than the margin of 40; at x = 50
    // it is clear of it.
    EXPECT_FALSE(ZoneContainsPointWithMargin(&set, zone, { 30, 300 }, 40));
    EXPECT_TRUE(ZoneContainsPointWithMargin(&set, zone, { 50, 300 }, 40));
    // Overlap of cells of each level: clipped by the zone's rectangle, a 3 reads 1.
    // A stored grid of one row, inside throughout, for the clipping rule.
    const uint32_t offset = set.gridBytes.Add(0xFF);
    // Codes take two bits each, so the one byte 0xFF holds a 3 for each of the four cells in this
    // row.
    const int32_t strip[4] = { 0, 0, 4, 1 };
    const IZones::Zone * row = ZoneCreate(&set, nullptr, 4, square, 0, 0, offset, strip);
    // A level-1 cell is one grid cell, and four level-0 cells share one: level-0 cell 7, 7 reads
    // grid cell 3, 3 and gets 1. Coarser cells span several. On the stored row, level-2 cell 1, 0
    // spans columns 2 and 3 and rows 0 and 1; row 1 lies outside the rectangle, so the 3 found in
    // row 0 is lowered to 1.
    static const struct Overlap { bool stored; unsigned level; int32_t x, y; unsigned code; } s_overlaps[] = {
        { false, 0, 2, 2, 3 }, { false, 0, 3, 3, 3 }, { false, 0, 1, 1, 0 }, { false, 0, 7, 7, 1 },
        { false, 0, -1, 0, 0 }, { false, 1, 1, 1, 3 }, { false, 1, 3, 2, 1 }, { false, 2, 0, 0, 3 },
        { false, 3, 0, 0, 1 }, { false, 4, 5, 5, 0 }, { false, 1, 9, 9, 0 },
        { true, 1, 2, 0, 3 }, { true, 2, 1, 0, 1 }, { true, 0, 1, 1, 3 }, { true, 0, -2, 0, 0 },
        { true, 0, -1, 0, 0 },                  // left of the origin: grid cell -1, not 0
    };
    for (const Overlap & o : s_overlaps)
        EXPECT_EQ(o.code, ZoneOverlap(&set, o.stored ? row : zone, o.level, o.x, o.y))
            << (o.stored ? "stored " : "") << o.level << ": " << o.x << ", " << o.y;
    // A triangle inside one cell crosses no cell edge: nothing anywhere.
    const MathVec2 tiny[] = { { 20, 20 }, { 20, 100 }, { 100, 20 } };
    const IZones::Zone * small = ZoneCreate(&set, nullptr, 3, tiny, 0, 0, ~0u, nullptr);
    // A grid of one cell takes one byte, appended to the shared array, so its offset is that of
    // the last byte.
    ASSERT_EQ(small->gridOffset, set.gridBytes.Count() - 1);
    EXPECT_EQ(0u, ZoneGridCode(&set, small, 0, 0));
    EXPECT_EQ(0u, ZoneOverlap(&set, small, 1, 0, 0));
    // The same vertices give the same tree.
    const unsigned squareNodes = (unsigned)(row->bspRoot - zone->bspRoot);
    const IZones::Zone * again = ZoneCreate(&set, nullptr, 4, square, 0, 0, ~0u, nullptr);
    // The newest tree ends the array. This also guards the indexing in the loop below.
    ASSERT_EQ(set.nodes.Count(), (unsigned)again->bspRoot + squareNodes);
    for (unsigned i = 0; i < squareNodes; ++i) {
        const IZones::ZoneBspNode & a = set.nodes[(unsigned)zone->bspRoot + i];
        const IZones::ZoneBspNode & b = set.nodes[(unsigned)again->bspRoot + i];
        // Compares x and the three floats stored after it as raw bytes, so even a rounding
        // difference would fail.
        EXPECT_EQ(0, memcmp(&a.x, &b.x, 4 * sizeof(float))) << i;
        // Child indices are absolute, so each is taken relative to its own root before comparing.
        // A missing child is -1 in both trees and must not be shifted by the second root, hence
        // the separate branch, which makes both sides -1 - zone->bspRoot.
        EXPECT_EQ(a.front - zone->bspRoot, b.front < 0 ? -1 - zone->bspRoot : b.front - again->bspRoot) << i;
    }
    ZoneSetClear(&set, &defs);
    ZoneDefDestroyAll(&defs);
}

//===========================================================================
// The chunk
//===========================================================================
TEST_F(Zones, ConversionMatchesTheWriters) {
    // The stripped form is what ZonesBloat reads and the bloated form is what an import reads. The
    // two must agree byte for byte, padding and order included.
    const std::vector<uint8_t> stripped = WriterFile("golden.stripped", FILES);
    const std::vector<uint8_t> expected = WriterFile("golden.bloated", FILES);
    ASSERT_FALSE(stripped.empty());
    CByteArray out;
    ASSERT_TRUE(ZonesBloat((unsigned)stripped.size(), stripped.data(), &out));
    EXPECT_EQ(expected, std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count()));
}

TEST_F(Zones, DamagedChunksFailWhole) {
    // Declared outside the loop, so it gathers the messages of every chunk.
    CLogLines log;
    for (const std::string & line : Lines("faults.txt")) {
        std::istringstream in(line);
        std::string form, name;
        int loads;
        in >> form >> name >> loads;
        SCOPED_TRACE(name);
        const std::vector<uint8_t> chunk = WriterFile(name + ".chunk", FILES);
        // A damaged stripped chunk has to be refused by the conversion itself. One that converts
        // must also import, so damage may not slip through to the second stage.
        if (form == "stripped") {
            CByteArray out;
            const bool bloated = ZonesBloat((unsigned)chunk.size(), chunk.data(), &out);
            EXPECT_EQ(loads != 0, bloated);
            if (bloated) {
                CZones * zones = Import(std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count()), name);
                EXPECT_NE(nullptr, zones);
                ZonesDestroy(zones);
            }
            continue;
        }
        CZones * zones = Import(chunk, name);
        EXPECT_EQ(loads != 0, zones != nullptr);
        // A zone with too many vertices does not fail the chunk: the import succeeds with one zone
        // in the set and a line in the log.
        if (zones && name == "vertices100") {
            EXPECT_EQ(1u, zones->set.zones.Count());
            EXPECT_TRUE(log.Saw(L"Zone vertex count exceeded 100"));
        }
        ZonesDestroy(zones);
    }
}

TEST_F(Zones, FuzzedChunksLoadOrFailCleanly) {
    // There are no expectations on the results, since a mutated chunk may load or fail; the test
    // passes if nothing crashes. The seed is printed so that a failing run can be repeated.
    const unsigned seed = FuzzSeed();
    printf("fuzz seed %u\n", seed);
    std::mt19937 rng(seed);
    const std::vector<uint8_t> sources[] = { WriterFile("golden.stripped", FILES), WriterFile("golden.bloated", FILES) };
    const std::vector<wchar_t> names = Names("golden");
    for (unsigned round = 0; round < 300; ++round) {
        // Even rounds damage the stripped form, which goes through the conversion first; odd
        // rounds hand a damaged bloated chunk straight to the import.
        const bool bloated = round & 1;
        std::vector<uint8_t> data = sources[bloated];
        switch (rng() % 4) {
            // The new length is always below the old one and can be 0, so empty chunks are tried
            // as well.
            case 0: data.resize(rng() % data.size()); break;
            case 1: for (unsigned i = 0, n = 1 + rng() % 8; i < n; ++i) data[rng() % data.size()] ^= (uint8_t)(1 << (rng() % 8)); break;
            case 2: {                           // a huge count word somewhere early
                const size_t at = rng() % 64;
                // The value lies just below the signed 32-bit limit. It still looks positive as an
                // int, but multiplied by an element size of 4 it no longer fits 32 bits, which
                // tests the readers' length checks.
                const uint32_t v = 0x7FFFFFF0u + (rng() % 16);
                memcpy(&data[at], &v, 4);
                break;
            }
            default: {                          // a run of random bytes
                const size_t at = rng() % data.size();
                // The run is up to 12 bytes long and is cut off at the end of the chunk.
                for (size_t i = at; i < data.size() && i < at + 12; ++i)
                    data[i] = (uint8_t)rng();
                break;
            }
        }
        SCOPED_TRACE(round);
        if (!bloated) {
            CByteArray out;
            // A failed import gives null, which ZonesDestroy accepts, so neither branch has to
            // look at the result.
            if (ZonesBloat((unsigned)data.size(), data.data(), &out))
                ZonesDestroy(ZonesImport(MAP_RECT, 0, out.Count(), out.Ptr(), names.data()));
        }
        else
            ZonesDestroy(ZonesImport(MAP_RECT, 0, (unsigned)data.size(), data.data(), names.data()));
    }
}

//===========================================================================
// Population
//===========================================================================
struct Golden {
    // One placement as a model number and the bits of 11 floats: position at 0 to 2, forward at 3
    // to 5, up at 6 to 8, then size and scale.
    unsigned name;
    uint32_t bits[11];
    bool operator< (const Golden & o) const {
        // The byte order of the floats gives no numeric order, but both lists only need the same
        // one. Model and position are compared before the forward vector, so a rounding difference
        // there cannot reorder placements that differ in either.
        return name != o.name ? name < o.name : memcmp(bits, o.bits, sizeof(bits)) < 0;
    }
};

float FromBits (uint32_t bits) {
    float v;
    memcpy(&v, &bits, 4);
    return v;
}

std::vector<Golden> Expected () {
    std::vector<Golden> out;
    for (const std::string & line : Lines("golden.placements")) {
        std::istringstream in(line);
        Golden g;
        in >> g.name;
        // std::hex stays set on the stream, so the decimal model number has to be read before the
        // first of these.
        for (uint32_t & b : g.bits)
            in >> std::hex >> b;
        out.push_back(g);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Brings an export into the form of the golden file. The scatter visits placements in its own
// order, so both sides are sorted before they are compared.
std::vector<Golden> Exported (CZones * zones, unsigned minLevel) {
    TArray<ZonePlacementExport> placements;
    ZonesExportPlacements(zones, minLevel, false, &placements);
    std::vector<std::wstring> order;
    for (uint32_t id : MODEL_IDS)
        order.push_back(IdPath(id));
    // A model's number is its place among the sorted paths, so this sort must agree with the
    // numbering in the golden file.
    std::sort(order.begin(), order.end());
    std::vector<Golden> out;
    for (unsigned i = 0; i < placements.Count(); ++i) {
        const ZonePlacementExport & p = placements[i];
        Golden g;
        // A name not in the list gets the number one past its end, which no listed model has, so
        // it shows up as a mismatch.
        g.name = (unsigned)(std::find(order.begin(), order.end(), std::wstring(p.name)) - order.begin());
        const float values[11] = { p.position.x, p.position.y, p.position.z, p.forward.x, p.forward.y, p.forward.z,
            p.up.x, p.up.y, p.up.z, p.size, p.scale };
        for (unsigned k = 0; k < 11; ++k)
            g.bits[k] = Bits(values[k]);
        out.push_back(g);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Positions, sizes and scales bit for bit; the forward vector from sines and cosines
// within one f32 rounding.
void ExpectSame (const std::vector<Golden> & expected, const std::vector<Golden> & got) {
    // A fatal failure leaves only this function, but that is enough to keep the loop from indexing
    // past the shorter list.
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Golden & e = expected[i], & g = got[i];
        EXPECT_EQ(e.name, g.name) << i;
        for (unsigned k : { 0u, 1u, 2u, 5u, 6u, 7u, 8u, 9u, 10u })
            EXPECT_EQ(e.bits[k], g.bits[k]) << "placement " << i << " value " << k << " at " << FromBits(e.bits[0])
                << ", " << FromBits(e.bits[1]);
        // Only forward x and y get a tolerance. They are at most 1 in size, where neighbouring
        // floats are about 1.19e-7 apart.
        for (unsigned k : { 3u, 4u })
            EXPECT_NEAR(FromBits(e.bits[k]), FromBits(g.bits[k]), 1.2e-7f) << "placement " << i << " value " << k;
    }
}

TEST_F(Zones, ExportMatchesTheIndependentScatter) {
    m_zones = Import(WriterFile("golden.bloated", FILES), "golden");
    ASSERT_NE(nullptr, m_zones);
    const std::vector<Golden> expected = Expected();
    // Makes sure the comparison covers a real population and not two nearly empty lists.
    ASSERT_GT(expected.size(), 100u);
    ExpectSame(expected, Exported(m_zones, 1));
    // Again, and from a second import: nothing depends on what came before.
    ExpectSame(expected, Exported(m_zones, 1));
    // The first import is still alive here, so the two must not disturb each other through shared
    // state.
    CZones * second = Import(WriterFile("golden.bloated", FILES), "golden");
    ASSERT_NE(nullptr, second);
    ExpectSame(expected, Exported(second, 1));
    ZonesDestroy(second);
    // From level 4 only the coarsest placements.
    std::vector<Golden> level4;
    const std::vector<Golden> coarse = Exported(m_zones, 4);
    for (const Golden & g : expected) {
        // The search relies on Exported having sorted its result, and a match means all 11 values
        // are equal bit for bit.
        if (std::binary_search(coarse.begin(), coarse.end(), g))
            level4.push_back(g);
    }
    // Equal counts show that every coarse placement also occurs in the full set: raising the
    // minimum level leaves placements out but does not move any.
    EXPECT_EQ(coarse.size(), level4.size());
    EXPECT_LT(coarse.size(), expected.size());
}

// Tiles flagged 2 take only models allowed on them; models needing flag 0x40 stand only
// where every tile under them has it. The golden zones have neither kind of model.
TEST_F(Zones, TileFlagsKeepGroundCoverOff) {
    m_zones = Import(WriterFile("golden.bloated", FILES), "golden");
    ASSERT_NE(nullptr, m_zones);
    // 0x40 alone keeps nothing off. Flag 2 clears the map, and 0x42 shows that adding 0x40 does
    // not lift it.
    static const struct Case { uint32_t value; bool placed; } s_cases[] = { { 0x40, true }, { 2, false }, { 0x42, false } };
    for (const Case & c : s_cases) {
        // The zones are imported once and only the tile value changes, so the flags have to be
        // read anew at each export and not remembered from the import.
        TerrainSetTileValues(m_terrain, 1, &c.value);
        TArray<ZonePlacementExport> out;
        ZonesExportPlacements(m_zones, 1, false, &out);
        EXPECT_EQ(c.placed, out.Count() != 0) << std::hex << c.value;
    }
}

} // namespace
