// Map visibility: the sweep against an independent reference over random terrains
// (gen_vis_cases.py), the published levels (the sweep within the frustum's footprint,
// then OR reductions), when a sweep runs, and the map's precomputed visibility data.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "engine/map/mapvislocal.h"
#include "engine/gr/grcull.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/handle.h"
#include "maptest.h"
#include "support/ddirecorder.h"
#include "support/loglines.h"

using namespace maptest;

namespace {

const unsigned WORDS = MAP_CX_DWORDS;

// vis.txt: "NAME eye X Y Z PLANE", "NAME working TYPE ROW WORDS..." and
// "levels.N LEVEL ROW WORDS...".
struct VisCases {
    struct Case {
        float eye[4];
        std::vector<uint32_t> working[MAP_VIS_TYPES];
    };
    std::map<std::string, Case> cases;
    std::map<std::string, std::vector<uint32_t>> levels[MAP_VIS_MIP_LEVELS];

    VisCases () {
        ForEachRecord("vis.txt", [this] (const std::string & name, const std::string & key,
                                         std::istringstream & words) {
            if (key == "eye") {
                Case & c = cases[name];
                for (float & value : c.eye)
                    words >> value;
            }
            else if (key == "working") {
                unsigned type, row;
                words >> type >> row;
                for (std::string word; words >> word; )
                    cases[name].working[type].push_back((uint32_t)strtoul(word.c_str(), nullptr, 16));
            }
            else {
                const unsigned level = (unsigned)atoi(key.c_str());
                unsigned row;
                words >> row;
                for (std::string word; words >> word; )
                    levels[level][name].push_back((uint32_t)strtoul(word.c_str(), nullptr, 16));
            }
        });
    }
};

std::wstring WriterPath (const std::string & name) {
    const std::string path = FilesDir() + "\\" + name;
    return std::wstring(path.begin(), path.end());
}

bool Bit (const uint32_t * grid, unsigned x, unsigned y) {
    return grid[y * WORDS + (x >> 5)] >> (x & 31) & 1;
}

// A device on the recording driver and a camera looking down at the eye's feet, so that
// the frustum's footprint is a part of the window.
class MapVisTest : public testing::Test {
protected:
    void SetUp () override {
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        MapVisReset();
    }
    void TearDown () override {
        MapUnload();
        GrDeviceDestroy(m_device);
    }
    void Load (const std::string & name) {
        ASSERT_TRUE(MapLoad(WriterPath(name).c_str(), nullptr, nullptr));
    }
    void Look (const MathVec3 & eye, const MathVec3 & target) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 20000, 1.5f, GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, { 0, 0, -1 });
    }
    bool Update (const MathVec3 & eye, float plane, bool * reflection = nullptr) {
        Look(eye, { eye.x + 3000, eye.y + 1000, 0 });
        bool changed = false, seen = false;
        MapVisUpdate(eye, plane, &changed, &seen);
        if (reflection)
            *reflection = seen;
        return changed;
    }

    ddirec::CRecorder m_driver;
    HGrDevice         m_device = nullptr;
};

// The sight lines mark the cells an independent sweep over the same heights marks,
// directly and in the mirror, with the camera inside the map, near its corners (the
// window reaching far past the edges) and at several heights and water planes.
TEST_F(MapVisTest, SweepMatchesTheReference) {
    const VisCases reference;
    ASSERT_GE(reference.cases.size(), 4u);
    for (const auto & entry : reference.cases) {
        const std::string map = "vis_" + entry.first.substr(0, entry.first.find('.')) + ".map";
        SCOPED_TRACE(entry.first);
        Load(map);
        const VisCases::Case & c = entry.second;
        EXPECT_TRUE(Update({ c.eye[0], c.eye[1], c.eye[2] }, c.eye[3]));
        for (unsigned type = 0; type < MAP_VIS_TYPES; ++type) {
            ASSERT_EQ(MAP_CY * WORDS, c.working[type].size());
            const uint32_t * working = IMapVisGetWorking(type);
            unsigned differing = 0, set = 0;
            for (unsigned y = 0; y < MAP_CY; ++y)
                for (unsigned x = 0; x < MAP_CX; ++x) {
                    const bool expected = Bit(c.working[type].data(), x, y);
                    set += expected;
                    if (Bit(working, x, y) != expected && differing++ < 5)
                        ADD_FAILURE() << "type " << type << " cell (" << x << ", " << y << "): got "
                                      << Bit(working, x, y) << " expected " << expected;
                }
            EXPECT_EQ(0u, differing) << "type " << type;
            EXPECT_GT(set, type == MAP_VIS_DIRECT ? 500u : 0u) << "type " << type;  // not a vacuous match
            for (unsigned y = 0; y < MAP_CY; ++y)
                EXPECT_EQ(0u, working[y * WORDS + WORDS - 1] >> (MAP_CX & 31)) << "bits past the row, row " << y;
        }
    }
}

// Off the map: cells stop every line, and those a line reaches are seen.
TEST_F(MapVisTest, OffMapCellsStopLinesAndShow) {
    Load("vis_corner.map");
    Update({ -18000, 15000, -400 }, 10);
    const MapVisWindow & w = IMapVisGetWindow();
    const MapVisCell * heights = IMapVisGetHeights();
    const uint32_t * direct = IMapVisGetWorking(MAP_VIS_DIRECT);
    unsigned offMap = 0, seenOffMap = 0;
    for (unsigned y = 1; y + 1 < MAP_CY; ++y)
        for (unsigned x = 1; x + 1 < MAP_CX; ++x) {
            const bool inside = x >= (w.x0 - w.originX) / 2 && x < (w.x1 - w.originX) / 2
                && y >= (w.y0 - w.originY) / 2 && y < (w.y1 - w.originY) / 2;
            const MapVisCell & cell = heights[y * MAP_VIS_GRID_COLUMNS + x];
            EXPECT_EQ(!inside, cell.lo == -FLT_MAX && cell.hi == -FLT_MAX) << x << ", " << y;
            if (!inside) {
                ++offMap;
                seenOffMap += Bit(direct, x, y);
            }
        }
    EXPECT_GT(offMap, 10000u);
    EXPECT_GT(seenOffMap, 50u);                 // the first off-map cell a line meets
    EXPECT_LT(seenOffMap, offMap / 4);          // nothing behind it
    EXPECT_EQ(-INFINITY, heights[0].lo);
    EXPECT_EQ(-INFINITY, heights[(MAP_CY - 1) * MAP_VIS_GRID_COLUMNS + 5].hi);
}

// A camera outside the map rectangle sees as one on its edge.
TEST_F(MapVisTest, CameraIsClampedToTheMap) {
    Load("vis_corner.map");
    float rect[4];
    MapGetRect(rect);
    Update({ rect[0] - 5000, rect[3] + 700, -900 }, 0);
    const MapVisWindow outside = IMapVisGetWindow();
    const std::vector<uint32_t> seen(IMapVisGetWorking(MAP_VIS_DIRECT), IMapVisGetWorking(MAP_VIS_DIRECT) + MAP_CY * WORDS);
    MapVisReset();
    Update({ rect[0], rect[3], -900 }, 0);
    const MapVisWindow & edge = IMapVisGetWindow();
    EXPECT_EQ(edge.originX, outside.originX);
    EXPECT_EQ(edge.originY, outside.originY);
    EXPECT_EQ(edge.cameraX, outside.cameraX);
    EXPECT_EQ(edge.cameraY, outside.cameraY);
    EXPECT_EQ(0, memcmp(seen.data(), IMapVisGetWorking(MAP_VIS_DIRECT), seen.size() * 4));
}

// The sweep runs again only when the camera's cell or the water plane changes or the eye
// rises by more than 50; the window is rebuilt when the camera enters another chunk or
// after a reset.
TEST_F(MapVisTest, SweepsOnlyWhenTheViewCanHaveChanged) {
    Load("vis_hills.map");
    const MathVec3 eye = { 100, 100, -1000 };
    EXPECT_TRUE(Update(eye, 0));
    EXPECT_FALSE(Update(eye, 0));
    const struct Step { MathVec3 eye; float plane; bool changed; const char * what; } steps[] = {
        { { 100, 100, -500 }, 0, false, "down by 500" },
        { { 100, 100, -550 }, 0, false, "back up by 50 from the lowest" },
        { { 100, 100, -1000 }, 0, false, "up by 50 from the last sweep" },
        { { 100, 100, -1050.5f }, 0, true, "up by 50.5" },
        { { 150, 120, -1050.5f }, 0, false, "within the same cell" },
        { { 150, 120, -1050.5f }, -20, true, "another water plane" },
        { { 300, 120, -1050.5f }, -20, true, "the next cell" },
        { { 300 + 3072, 120, -1050.5f }, -20, true, "another chunk" },
    };
    for (const Step & step : steps)
        EXPECT_EQ(step.changed, Update(step.eye, step.plane)) << step.what;
    MapVisReset();
    EXPECT_TRUE(Update(steps[7].eye, -20)) << "after a reset";
    MapToggleVisData();
    EXPECT_TRUE(Update(steps[7].eye, -20)) << "after the visibility data was switched";
    MapToggleVisData();
}

// Level 0 is the sweep within the frustum's footprint, row by row; a camera looking
// away from most of the window leaves most of it clear.
TEST_F(MapVisTest, LevelZeroIsTheSweepWithinTheFootprint) {
    Load("vis_hills.map");
    const MathVec3 eye = { 0, 0, -2600 };
    Update(eye, 0);
    float rect[4];
    MapGetRect(rect);
    const MapVisWindow & w = IMapVisGetWindow();
    const int32_t left = (int32_t)lroundf((rect[0] + w.originX * 96.0f) / 192);
    const int32_t top = (int32_t)lroundf((rect[3] - w.originY * 96.0f) / 192);
    GrCullSpan spans[MAP_CY];
    GrCullHorzLines({ 192, 192 }, { top - (int32_t)MAP_CY, top }, spans, nullptr);
    const uint32_t * working = IMapVisGetWorking(MAP_VIS_DIRECT);
    const uint32_t * level0 = MapVisGetLevel(MAP_VIS_DIRECT, 0, nullptr);
    unsigned inside = 0, outside = 0;
    for (unsigned y = 0; y < MAP_CY; ++y) {
        const GrCullSpan & span = spans[MAP_CY - 1 - y];
        for (unsigned x = 0; x < MAP_CX; ++x) {
            const int32_t column = left + (int32_t)x;
            const bool in = column >= span.x0 && column < span.x1;
            (in ? inside : outside) += 1;
            ASSERT_EQ(in && Bit(working, x, y), Bit(level0, x, y)) << x << ", " << y;
        }
    }
    EXPECT_GT(inside, 1000u);
    EXPECT_GT(outside, inside);
    const uint32_t * end = nullptr;
    EXPECT_EQ(level0 + MAP_CY * WORDS, (MapVisGetLevel(MAP_VIS_DIRECT, 0, &end), end));
}

// Levels 1-4 are OR reductions of level 0 over 2 x 2 (numpy's, on random grids).
TEST_F(MapVisTest, LevelsAreOrReductions) {
    const VisCases reference;
    ASSERT_EQ(2u, reference.levels[0].size());
    for (const auto & entry : reference.levels[0]) {
        SCOPED_TRACE(entry.first);
        for (unsigned type = 0; type < MAP_VIS_TYPES; ++type) {
            const uint32_t * end = nullptr;
            uint32_t * level0 = const_cast<uint32_t *>(MapVisGetLevel(type, 0, &end));
            ASSERT_EQ(entry.second.size(), (size_t)(end - level0));
            memcpy(level0, entry.second.data(), entry.second.size() * 4);
        }
        IMapVisReduce();
        for (unsigned level = 1; level < MAP_VIS_MIP_LEVELS; ++level) {
            const std::vector<uint32_t> & expected = reference.levels[level].at(entry.first);
            for (unsigned type = 0; type < MAP_VIS_TYPES; ++type) {
                const uint32_t * end = nullptr;
                const uint32_t * words = MapVisGetLevel(type, level, &end);
                EXPECT_EQ(expected, std::vector<uint32_t>(words, end)) << "level " << level;
            }
        }
    }
    MapVisSetAllVisible();
    for (unsigned level = 0; level < MAP_VIS_MIP_LEVELS; ++level) {
        const uint32_t * end = nullptr;
        for (const uint32_t * word = MapVisGetLevel(MAP_VIS_REFLECTION, level, &end); word < end; ++word)
            ASSERT_EQ(0xFFFFFFFFu, *word) << "level " << level;
    }
}

// The reflection is wanted exactly when a cell of the coarsest level shows in the mirror.
TEST_F(MapVisTest, ReflectionVisibleFollowsTheCoarsestLevel) {
    Load("vis_hills.map");
    bool reflection = false;
    Update({ 0, 0, -2600 }, 0, &reflection);
    const uint32_t * end = nullptr;
    bool any = false;
    for (const uint32_t * word = MapVisGetLevel(MAP_VIS_REFLECTION, 4, &end); word < end; ++word)
        any |= *word != 0;
    EXPECT_EQ(any, reflection);
    // A plane far below everything: no line ever dips under it.
    Update({ 0, 0, -2600 }, 1e9f, &reflection);
    EXPECT_FALSE(reflection);
}

//===========================================================================
// VisData
//===========================================================================
std::vector<uint8_t> VisChunk (uint32_t magic, uint32_t version, float margin, const std::vector<uint32_t> & table,
    const std::vector<uint8_t> & body, int nDelta = 0) {
    std::vector<uint8_t> data(table.size() * 4);
    memcpy(data.data(), table.data(), data.size());
    data.insert(data.end(), body.begin(), body.end());
    std::vector<uint8_t> out(16);
    const uint32_t n = (uint32_t)((int)data.size() + nDelta);
    memcpy(out.data(), &magic, 4);
    memcpy(out.data() + 4, &version, 4);
    memcpy(out.data() + 8, &margin, 4);
    memcpy(out.data() + 12, &n, 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> Entry (float base, float step, std::initializer_list<uint8_t> code) {
    std::vector<uint8_t> out(8);
    memcpy(out.data(), &base, 4);
    memcpy(out.data() + 4, &step, 4);
    out.insert(out.end(), code);
    return out;
}

const float ONE_CHUNK[4] = { 0, 0, 3072, 3072 };

// Codes against a chunk of cells whose highest point is 0: which cells each lowers, by
// which code.
TEST(MapVisData, RunLengthCodes) {
    typedef std::vector<std::pair<unsigned, unsigned>> Lowered;     // cell, code
    Lowered all;
    for (unsigned i = 0; i < 256; ++i)
        all.push_back({ i, 2 });
    const struct Case { std::vector<uint8_t> code; Lowered lowered; const char * what; } cases[] = {
        { { 5, 5, 0 }, { { 0, 5 }, { 1, 5 } }, "a repeat and no further cells" },
        { { 5, 5, 3 }, { { 0, 5 }, { 1, 5 }, { 2, 5 }, { 3, 5 }, { 4, 5 } }, "a repeat and three more" },
        { { 0, 0, 10, 7 }, { { 12, 7 } }, "twelve cells skipped" },
        { { 5, 5, 0, 5 }, { { 0, 5 }, { 1, 5 }, { 2, 5 } }, "repeats looked for afresh after a count" },
        { { 4, 6, 6, 1, 9 }, { { 0, 4 }, { 1, 6 }, { 2, 6 }, { 3, 6 }, { 4, 9 } }, "single bytes around a run" },
        { { 0, 0, 255, 3, 3, 255 }, {}, "a skip past the 256th cell ends the code" },
        { { 2, 2, 255 }, all, "a run past the 256th cell stops there" },
        { { 3 }, { { 0, 3 } }, "a code ending early" },
        { { 3, 3 }, { { 0, 3 }, { 1, 3 } }, "a repeat without its count" },
    };
    for (const Case & c : cases) {
        std::vector<uint8_t> body = Entry(-100, -2, {});
        body.insert(body.end(), c.code.begin(), c.code.end());
        const std::vector<uint8_t> chunk = VisChunk(MAP_VIS_DATA_MAGIC, 0, 240, { 4 }, body);
        CMapVisData * vis = MapVisDataLoad(ONE_CHUNK, (unsigned)chunk.size(), chunk.data());
        ASSERT_TRUE(vis) << c.what;
        MapVisCell cells[256];
        for (MapVisCell & cell : cells)
            cell = { 0, 10 };
        MapVisDataApply(vis, 0, 0, cells);
        Lowered lowered;
        for (unsigned i = 0; i < 256; ++i)
            if (cells[i].lo != 0)
                lowered.push_back({ i, (unsigned)lroundf((cells[i].lo + 100) / -2) });
        EXPECT_EQ(c.lowered, lowered) << c.what;
        MapVisDataDestroy(vis);
    }
}

// A code value lowers a cell only below its own highest point; entries of none and
// chunks past the data's counts leave cells alone.
TEST(MapVisData, LowersOnlyAndSkipsMissingEntries) {
    const float rect[4] = { 0, 0, 2 * 3072, 3072 };
    std::vector<uint8_t> body = Entry(-50, -10, { 1, 2 });
    const std::vector<uint8_t> chunk = VisChunk(MAP_VIS_DATA_MAGIC, 0, 100, { 8, MAP_VIS_DATA_NONE }, body);
    CMapVisData * vis = MapVisDataLoad(rect, (unsigned)chunk.size(), chunk.data());
    ASSERT_TRUE(vis);
    EXPECT_EQ(2u, vis->chunksX);
    EXPECT_EQ(1u, vis->chunksY);
    MapVisCell cells[256];
    for (MapVisCell & cell : cells)
        cell = { -65, 0 };
    MapVisDataApply(vis, 0, 0, cells);
    EXPECT_EQ(-65, cells[0].lo);            // -60 is lower ground than -65
    EXPECT_EQ(-70, cells[1].lo);
    for (const uint32_t chunk : { 1u, 2u }) {
        MapVisCell untouched[256];
        for (MapVisCell & cell : untouched)
            cell = { 5, 6 };
        MapVisDataApply(vis, chunk, 0, untouched);
        MapVisDataApply(vis, 0, chunk, untouched);
        for (const MapVisCell & cell : untouched)
            ASSERT_EQ(5, cell.lo);
    }
    MapVisDataDestroy(vis);
}

// The reader refuses what it cannot apply safely, and takes the margin of what it keeps.
TEST(MapVisData, RefusesWhatItCannotApply) {
    const std::vector<uint8_t> body = Entry(0, 1, { 1 });
    const struct Case { std::vector<uint8_t> chunk; bool kept; const char * what; } cases[] = {
        { VisChunk(MAP_VIS_DATA_MAGIC, 0, 300, { 4 }, body), true, "sound" },
        { VisChunk(MAP_VIS_DATA_MAGIC, 0, 300, { 4 }, body, 1), false, "n past the chunk" },
        { VisChunk(0x12345678, 0, 300, { 4 }, body), false, "another magic" },
        { VisChunk(MAP_VIS_DATA_MAGIC, 1, 300, { 4 }, body), false, "version 1" },
        { VisChunk(MAP_VIS_DATA_MAGIC, 0, 300, {}, { 1, 2, 3 }), false, "no room for the offset table" },
        { VisChunk(MAP_VIS_DATA_MAGIC, 0, 300, { 9 }, body), false, "an entry header past n" },
        { VisChunk(MAP_VIS_DATA_MAGIC, 0, 300, { 0xFFFFFFF8 }, body), false, "an offset that wraps" },
        { VisChunk(MAP_VIS_DATA_MAGIC, 0, NAN, { 4 }, body), false, "a NaN margin" },
        { VisChunk(MAP_VIS_DATA_MAGIC, 0, -1, { 4 }, body), false, "a negative margin" },
        { VisChunk(MAP_VIS_DATA_MAGIC, 0, 300, { MAP_VIS_DATA_NONE }, {}), true, "no entries" },
        { std::vector<uint8_t>(15, 0), false, "shorter than its header" },
    };
    for (const Case & c : cases) {
        MapVisReset();
        CLogLines log;
        CMapVisData * vis = MapVisDataLoad(ONE_CHUNK, (unsigned)c.chunk.size(), c.chunk.data());
        EXPECT_EQ(c.kept, vis != nullptr) << c.what;
        MapVisDataDestroy(vis);
    }
}

// A map's visibility data lowers the cells of its chunks in the window, unless switched off.
TEST_F(MapVisTest, MapDataLowersWindowCells) {
    Load("client.bloated.map");
    Update({ 0, 0, -1000 }, 0);
    const MapVisWindow & w = IMapVisGetWindow();
    // Chunk (0, 0) of the writer's data: 40 cells at -900 + 3 x 4.
    const unsigned row0 = (unsigned)(0 - w.originY) / 2, col0 = (unsigned)(0 - w.originX) / 2;
    const MapVisCell * cells = IMapVisGetHeights();
    EXPECT_EQ(-888.0f, cells[row0 * MAP_VIS_GRID_COLUMNS + col0].lo);
    EXPECT_EQ(-888.0f, cells[(row0 + 2) * MAP_VIS_GRID_COLUMNS + col0 + 7].lo);          // cell 39
    EXPECT_EQ(-200.0f - 240, cells[(row0 + 2) * MAP_VIS_GRID_COLUMNS + col0 + 8].lo);   // cell 40: the flat terrain
    MapToggleVisData();
    Update({ 0, 0, -1000 }, 0);
    EXPECT_EQ(-200.0f - 240, IMapVisGetHeights()[row0 * MAP_VIS_GRID_COLUMNS + col0].lo);
    MapToggleVisData();
}

//===========================================================================
// Debug display
//===========================================================================
TEST_F(MapVisTest, DebugPictureShowsTerrainAndDarkensHiddenCells) {
    Load("vis_corner.map");
    Update({ -18000, 15000, -400 }, 10);
    MapVisDebugUpdate();
    const uint16_t * image = IMapVisDebugGetImage();
    ASSERT_TRUE(image);
    const MapVisWindow & w = IMapVisGetWindow();
    const uint32_t * level0 = MapVisGetLevel(MAP_VIS_DIRECT, 0, nullptr);
    const uint32_t * level4 = MapVisGetLevel(MAP_VIS_DIRECT, 4, nullptr);
    // Off the map (left of the intersection): the background, darkened where hidden.
    const unsigned x = 3, y = 200;
    ASSERT_LT(x, (w.x0 - w.originX) / 2);
    uint16_t expected = MAP_VIS_DEBUG_BACKGROUND;
    if (!Bit(level0, x, y))
        expected = IMapVisDebugDarken(expected);
    if (!(level4[y >> 4] >> (x >> 4) & 1))
        expected = IMapVisDebugDarken(expected);
    EXPECT_EQ(expected, image[y * DEBUG_CX + x]);
    // The darkening of the 5-6-5 fields.
    const struct { uint16_t in, out; } darkened[] = {
        { 0xFFFF, (uint16_t)((((63 + 124 + 62) >> 4) & 31) << 11 | ((2 * (63 + 31 + 31) >> 3) & 63) << 5
                             | ((63 + 62 + 124) >> 4 & 31)) },
        { 0x0000, 0x0000 },
        { 0xF800, (uint16_t)((124 >> 4) << 11 | (62 >> 3) << 5 | (62 >> 4)) },
    };
    for (const auto & d : darkened)
        EXPECT_EQ(d.out, IMapVisDebugDarken(d.in)) << std::hex << d.in;
    TArray<GrModelHandle *> models;
    MapVisDebugAddOverlay(&models);
    MapVisDebugAddLines(&models);
    EXPECT_EQ(2u, models.Count());
    MapVisDebugRelease();
    EXPECT_EQ(nullptr, IMapVisDebugGetImage());
}

} // namespace
