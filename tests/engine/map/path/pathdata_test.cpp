// Path data: the model read from the writer's chunks (planes, running ids, portal
// partners, prop layers, sync), damaged chunks refused whole, plane lookups, the
// walkable-area tiles, the chunk row's conversion and the debug model.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "engine/map/map.h"
#include "engine/map/maplocal.h"
#include "engine/map/path/pathlocal.h"
#include "base/rtl/prop.h"
#include "support/loglines.h"
#include "pathtest.h"

using namespace pathtest;
using namespace IPath;

namespace {

// Lines holding text, each "severity:text".
std::vector<std::wstring> LinesWith (CLogLines & log, const wchar_t text[]) {
    std::vector<std::wstring> lines;
    for (const std::wstring & line : log.Take()) {
        if (line.find(text) != std::wstring::npos)
            lines.push_back(line);
    }
    return lines;
}

unsigned CountPartnered (const PathSubMap & plane) {
    unsigned count = 0;
    for (uint32_t i = 0; i < plane.portalCount; ++i) {
        const PathPortal & portal = plane.portals[i];
        if (!portal.pair)
            continue;
        ++count;
        EXPECT_EQ(&portal, portal.pair->pair);
        EXPECT_EQ(portal.pairPlane, portal.pair->plane);
        EXPECT_EQ(portal.plane, portal.pair->pairPlane);
    }
    return count;
}

} // namespace

TEST(PathData, PlanesIdsAndPartners) {
    ASSERT_FALSE(FilesDir().empty()) << "no writer files in VD_PATH_FILES";
    CPathMap * path = Import("bridge");
    ASSERT_NE(nullptr, path);
    const TArray<PathSubMap> & map = path->staticData->map;
    ASSERT_EQ(3u, map.Count());
    // Trapezoid ids run on across the planes; node ids likewise, from 1.
    uint32_t trapezoid = 0, node = 1;
    for (unsigned p = 0; p < map.Count(); ++p) {
        for (uint32_t i = 0; i < map[p].trapezoidCount; ++i)
            EXPECT_EQ(trapezoid++, map[p].trapezoids[i].id) << "plane " << p;
        for (uint32_t i = 0; i < map[p].xNodeCount; ++i)
            EXPECT_EQ(node++, map[p].xNodes[i].id);
        for (uint32_t i = 0; i < map[p].yNodeCount; ++i)
            EXPECT_EQ(node++, map[p].yNodes[i].id);
        for (uint32_t i = 0; i < map[p].sinkNodeCount; ++i)
            EXPECT_EQ(node++, map[p].sinkNodes[i].id);
    }
    EXPECT_EQ(trapezoid, path->staticData->trapezoidCount);
    // The ground's two bank portals and both halves of its door; the bridge's two ends.
    EXPECT_EQ(4u, CountPartnered(map[0]));
    EXPECT_EQ(2u, CountPartnered(map[1]));
    EXPECT_EQ(0u, map[2].portalCount);
    EXPECT_TRUE(PathIsInSync(path));
    PathDestroy(path);

    // Partners in planes 3 and 5, and a pair within plane 4 whose halves come in either
    // order, are linked.
    for (const char * name : { "pairs", "pairsreverse" }) {
        SCOPED_TRACE(name);
        path = Import(name);
        ASSERT_NE(nullptr, path);
        const TArray<PathSubMap> & planes = path->staticData->map;
        ASSERT_EQ(6u, planes.Count());
        EXPECT_EQ(1u, CountPartnered(planes[3]));
        EXPECT_EQ(1u, CountPartnered(planes[5]));
        EXPECT_EQ(planes[5].portals, planes[3].portals[0].pair);
        EXPECT_EQ(2u, CountPartnered(planes[4]));
        EXPECT_EQ(planes[4].portals + 1, planes[4].portals[0].pair);
        EXPECT_EQ(planes[1].trapezoids[0].id, planes[0].trapezoids[planes[0].trapezoidCount - 1].id + 1);
        PathDestroy(path);
    }
}

// Planes on props: a run of planes on one prop takes its layers in order; a prop whose
// entries are apart starts again at layer 0 (and the first plane with a pair is found).
TEST(PathData, PropLayersAndPlaneLookups) {
    CPathMap * path = Import("props");
    ASSERT_NE(nullptr, path);
    const struct { unsigned plane; int propIndex, propLayer; } props[] = {
        { 0, -1, -1 }, { 1, 7, 0 }, { 2, 7, 1 }, { 3, 9, 0 }, { 4, 7, 0 },
    };
    for (const auto & c : props) {
        int index = 12345, layer = 12345;
        PathGetProp(path, c.plane, &index, &layer);
        EXPECT_EQ(c.propIndex, index) << c.plane;
        EXPECT_EQ(c.propLayer, layer) << c.plane;
    }
    const struct { unsigned propIndex, propLayer, plane; } planes[] = {
        { 7, 0, 1 }, { 7, 1, 2 }, { 9, 0, 3 }, { 7, 2, 0 }, { 8, 0, 0 }, { 9, 1, 0 },
    };
    for (const auto & c : planes)
        EXPECT_EQ(c.plane, PathGetPlane(path, c.propIndex, c.propLayer)) << c.propIndex << "/" << c.propLayer;

    // A plane beyond the layer's is logged and leaves the outputs alone.
    CLogLines log;
    int index = 77, layer = 88;
    PathGetProp(path, 5, &index, &layer);
    EXPECT_EQ(77, index);
    EXPECT_EQ(88, layer);
    const std::vector<std::wstring> lines = LinesWith(log, L"PathGetProp");
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(L"1:PathGetProp: Map=5 (guid=000000a1-000000b2-000000c3-000000d4)", lines[0]);
    EXPECT_EQ(L"1:PathGetProp: mission=0 map=5", lines[1]);

    // Disabling and enabling a plane.
    PathDisablePlane(path, 3);
    EXPECT_EQ(PLANE_FLAG_DISABLED, path->planeFlags[3]);
    PathEnablePlane(path, 3);
    EXPECT_EQ(0u, path->planeFlags[3]);
    PathDestroy(path);
}

TEST(PathData, EmptyAndOutOfSyncLayers) {
    CPathMap * path = Import("empty");
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(0u, path->staticData->map.Count());
    const MapPoint start = { 10, 10, 0, 0 }, goal = { 500, 500, 0, 0 };
    MapPoint points[8];
    unsigned count = 99;
    PathSearch(path, start, goal, 10000, 8, &count, points);
    EXPECT_EQ(0u, count);
    count = 99;
    PathLineWalk(path, start, { 1, 0 }, 100, false, 8, &count, points);
    EXPECT_EQ(0u, count);
    EXPECT_FALSE(PathIsPointOnMap(path, start));
    EXPECT_EQ(0u, PathGetPlane(path, 0, 0));
    PathDestroy(path);

    path = Import("outofsync");
    ASSERT_NE(nullptr, path);
    EXPECT_FALSE(PathIsInSync(path));
    PathDestroy(path);
}

// Every fault the reader can meet refuses the whole chunk, without an assertion and
// without sizing anything by a count the chunk cannot hold.
TEST(PathData, DamagedChunksAreRefused) {
    CPathMap * sound = Import("bridge");
    ASSERT_NE(nullptr, sound) << "the undamaged chunk the damaged ones are made from";
    PathDestroy(sound);
    const char * const damaged[] = {
        "magic", "type", "fastsave",                        // header
        "roottype", "xchild", "ychild", "sinkchild",        // query graph
        "xvertex", "yvertex", "sink", "above", "below",     // indexes of nodes and trapezoids
        "portalleft", "portalright", "reference",
        "portalrun", "portalcount", "pairplane", "paired",  // portals
        "infinite", "upsidedown",                           // shapes no builder writes
        "props", "planecount", "hugeplanes", "hugecount", "countmismatch",
        "obstaclecell", "obstaclecut",
    };
    for (const char * name : damaged) {
        const std::vector<uint8_t> data = WriterFile(std::string("damaged-") + name + ".path");
        ASSERT_FALSE(data.empty()) << name;
        EXPECT_EQ(nullptr, PathImport(TEST_GUID, (unsigned)data.size(), data.data(), nullptr)) << name;
    }
    // Through the loader: the map fails with the chunk named.
    CLogLines log;
    const std::vector<uint8_t> file = WriterFile("damaged-roottype.map");
    MsProgress progress;
    EXPECT_EQ(nullptr, MapLoadFromMemory(MAP_TYPE_CLIENT, L"damaged", (unsigned)file.size(), file.data(), &progress));
    EXPECT_EQ(1u, LinesWith(log, L"2:Map 'damaged' corrupt chunk 'Path Bloated Data'").size());
}

// The reader's share of the progress: the planes 0.9 and the props' list 0.1 of it.
TEST(PathData, ImportProgress) {
    struct Seen {
        std::vector<float> values;
        static void Record (unsigned, void * data, float value) { ((Seen *)data)->values.push_back(value); }
    } seen;
    MsProgress progress;
    progress.Init(Seen::Record, &seen);
    const std::vector<uint8_t> data = WriterFile("bridge.path");
    CPathMap * path = PathImport(TEST_GUID, (unsigned)data.size(), data.data(), &progress);
    ASSERT_NE(nullptr, path);
    const std::vector<float> expected = { 0, 0, 0.9f, 1, 1, 1, 1 };
    ASSERT_EQ(expected.size(), seen.values.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(expected[i], seen.values[i]) << i;
    EXPECT_EQ(1u, progress.GetDepth());
    PathDestroy(path);
}

// One byte a 96-unit tile, rows from the top: 0 where a ground trapezoid reaches.
TEST(PathData, TileMaps) {
    struct Case {
        const char * map;
        unsigned     zeros;
        std::vector<std::pair<unsigned, unsigned>> walkable, open;  // (row, column)
    };
    const Case cases[] = {
        // 960 x 864 from (-2880, 960) down: rows 22..30 (while above the bottom), columns
        // 2..12 (a tile more than the width).
        { "tiles", 9 * 11, { { 22, 2 }, { 30, 12 }, { 26, 7 } }, { { 21, 2 }, { 31, 2 }, { 22, 1 }, { 22, 13 } } },
        // Its right side slants out by 48 a row: 6, 6, 7, 7 ... 10 tiles from column 32.
        { "tilesslant", 80, { { 32, 32 }, { 32, 37 }, { 41, 41 } }, { { 32, 38 }, { 41, 42 }, { 42, 32 } } },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.map);
        CMapScope scope(c.map);
        ASSERT_NE(nullptr, scope.Path());
        uint32_t dims[2];
        CByteArray tiles;
        PathBuildTileMap(scope.Path(), dims, &tiles);
        ASSERT_EQ(64u, dims[0]);
        ASSERT_EQ(64u, dims[1]);
        ASSERT_EQ(64u * 64, tiles.Count());
        unsigned zeros = 0;
        for (unsigned i = 0; i < tiles.Count(); ++i)
            zeros += tiles[i] == 0;
        EXPECT_EQ(c.zeros, zeros);
        for (const auto & t : c.walkable)
            EXPECT_EQ(0, tiles[t.first * 64 + t.second]) << t.first << ", " << t.second;
        for (const auto & t : c.open)
            EXPECT_EQ(1, tiles[t.first * 64 + t.second]) << t.first << ", " << t.second;
    }
    // The default map's layer has no planes: nothing walkable, and no assertion.
    ASSERT_TRUE(MapLoad(L"(null)", nullptr, nullptr));
    uint32_t dims[2];
    CByteArray tiles;
    PathBuildTileMap(MapGetCurrent()->path, dims, &tiles);
    MapUnload();
    ASSERT_EQ(64u * 64, tiles.Count());
    for (unsigned i = 0; i < tiles.Count(); ++i)
        ASSERT_EQ(1, tiles[i]) << i;
}

// Path data is built from the terrain and the props: without them the conversion fails,
// and the map's conversion with it.
TEST(PathData, ConversionNeedsTerrainAndProps) {
    CLogLines log;
    const uint8_t stripped[] = { 0x4C, 0x70, 0xFE, 0xEE, 12, 7, 0, 0, 0 };
    CByteArray out;
    MapConvertState state = {};
    EXPECT_FALSE(PathConvert(3, &state, 0, sizeof(stripped), stripped, nullptr, &out));
    EXPECT_EQ(0u, out.Count());

    const std::vector<uint8_t> file = WriterFile("stripped.map");
    ASSERT_FALSE(file.empty());
    MsProgress progress;
    EXPECT_FALSE(MapConvert(L"stripped", (unsigned)file.size(), file.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
        &progress, &out, nullptr, nullptr));
    EXPECT_EQ(1u, LinesWith(log, L"2:Map 'stripped' corrupt chunk 'Path Stripped Data'").size());
}

// The map's rows make an empty layer for a map without path data and load a chunk.
TEST(PathData, MapRows) {
    {
        CMapScope scope("room");
        ASSERT_NE(nullptr, scope.Path());
        EXPECT_EQ(1u, scope.Path()->staticData->map.Count());
        EXPECT_TRUE(PathIsInSync(scope.Path()));
    }
    ASSERT_TRUE(MapLoad(L"(null)", nullptr, nullptr));
    CPathMap * path = MapGetCurrent()->path;
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(0u, path->staticData->map.Count());
    ASSERT_EQ(1u, path->staticData->seeds.Count());
    EXPECT_EQ(0, path->staticData->seeds[0].x);
    MapUnload();
}

TEST(PathData, DebugModel) {
    PropContext * context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    {
        CMapScope scope("rooms0");
        CPathMap * path = scope.Path();
        ASSERT_NE(nullptr, path);
        TArray<HGrModel> models;
        PathAddDebugModel(path, &models);
        EXPECT_EQ(0u, models.Count());
        PathToggleDebugModel(path, 0xFF00FF00);
        ASSERT_NE(nullptr, path->debugModel);
        PathAddDebugModel(path, &models);
        ASSERT_EQ(1u, models.Count());
        EXPECT_EQ(path->debugModel, models[0]);
        PathToggleDebugModel(path, 0xFF00FF00);
        EXPECT_EQ(nullptr, path->debugModel);
        // Shown when the map goes: freed with the layer.
        PathToggleDebugModel(path, 0xFFFF0000);
        EXPECT_NE(nullptr, path->debugModel);
    }
    PropContextSet(nullptr);
    PropContextDestroy(context);
}
