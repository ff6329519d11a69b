// Map files: the loader over the writer's maps (with recording chunk rows), the default
// map, the stage converter, the re-bloat of a damaged stream 1, progress and messages.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "engine/map/map.h"
#include "engine/map/maplocal.h"
#include "engine/event/evt_local.h"
#include "engine/model/model.h"
#include "base/os/win32/exe/exe_local.h"
#include "base/os/win32/exe/exeio.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/prop.h"
#include "base/services/riff.h"
#include "maptest.h"
#include "support/loglines.h"

using namespace maptest;

namespace {

// The messages in order, each "severity:text", that hold "Map", "MapPath" or "map".
std::vector<std::wstring> MapLines (CLogLines & log) {
    std::vector<std::wstring> lines;
    for (const std::wstring & line : log.Take()) {
        if (line.find(L"Map") != std::wstring::npos || line.find(L"map") != std::wstring::npos)
            lines.push_back(line);
    }
    return lines;
}

std::wstring Join (const std::vector<std::wstring> & lines) {
    std::wstring text;
    for (const std::wstring & line : lines)
        text += line + L"\n";
    return text;
}

class MapFile : public ::testing::Test {
protected:
    void SetUp () override {
        ASSERT_FALSE(m_manifest.Empty()) << "no writer files in VD_MAP_FILES";
        ASSERT_TRUE(m_archive.Ok());
        m_log.Take();
    }
    void TearDown () override {
        MapUnload();
    }

    CMap * LoadBloated (const std::string & name) {
        m_data = WriterFile(name + ".bloated.map");
        EXPECT_FALSE(m_data.empty()) << name;
        MsProgress progress;
        return MapLoadFromMemory(MAP_TYPE_CLIENT, TestMapPath().c_str(), (unsigned)m_data.size(), m_data.data(),
            &progress);
    }
    void ExpectWriterRect (const char what[]) {
        float rect[4];
        MapGetRect(rect);
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(m_manifest.Float("client", "rect", i), rect[i]) << what << " " << i;
    }
    void ExpectDefaultRect (const char what[]) {
        float rect[4];
        MapGetRect(rect);
        EXPECT_EQ(-3072, rect[0]) << what;
        EXPECT_EQ(-3072, rect[1]) << what;
        EXPECT_EQ(3072, rect[2]) << what;
        EXPECT_EQ(3072, rect[3]) << what;
    }

    CManifest            m_manifest;
    CTestArchive         m_archive;
    CLogLines            m_log;
    std::vector<uint8_t> m_data;
};

// The writer's client maps carry every kind but Path, whose layer the loader makes.
const char * const CLIENT_LOADED = "Header, Map Parameters, Props, Zones, Collision, CubeMap, Terrain, Mission, Water, "
    "Environment, Locations, Light, Shore, Sight, Sound, VisData, Occluders, PathEngine";

// Every kind of a whole map is loaded in the client order, and destroyed in reverse.
TEST_F(MapFile, LoadsEveryKindInOrderAndDestroysInReverse) {
    CRecordingRows rows;
    CMap * map = LoadBloated("client");
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(CLIENT_LOADED, rows.Kinds("load"));
    EXPECT_EQ("Path", rows.Kinds("create"));
    EXPECT_EQ(m_manifest.Float("client", "rect", 2), map->params.x1);
    rows.calls.clear();
    MapDestroy(map);
    EXPECT_EQ("PathEngine, Occluders, VisData, Sound, Sight, Shore, Light, Locations, Environment, Path, Water, "
        "Mission, Terrain, CubeMap, Collision, Zones, Props, Map Parameters, Header", rows.Kinds("destroy"));
    EXPECT_TRUE(MapLines(m_log).empty());
}

// What becomes of maps with missing or damaged chunks: the kinds made in place of
// missing ones, the messages, and what was destroyed again.
TEST_F(MapFile, MissingAndDamagedChunks) {
    struct Case {
        const char * name;
        bool         loads;
        const char * created;
        const char * destroyed;             // of a failed load, in order
        std::vector<std::wstring> lines;    // the map messages, each a prefix
    };
    const Case cases[] = {
        { "lean", true, "Water, Path, Light, Sound", "", {} },
        { "noheader", false, "", "", { L"2:Map '0x004001' missing chunk 'Header Bloated Data'" } },
        // No layer can be sized without Map Parameters.
        { "noparams", false, "", "Header", { L"2:Map '0x004001' missing chunk 'Map Parameters Bloated Data'" } },
        { "header2", false, "", "", { L"2:Map incorrect header version (found 2, expected 3)",
            L"2:Map '0x004001' corrupt chunk 'Header Bloated Data'" } },
        { "badsignature", false, "", "Map Parameters, Header", {
            L"2:MapPath: Invalid signature (expected 29939830, found 12345678)",
            L"2:Map '0x004001' corrupt chunk 'Props Bloated Dependencies'" } },
        { "badversion", false, "", "Map Parameters, Header", { L"2:MapPath: Invalid version (found 2, expected 1)",
            L"2:Map '0x004001' corrupt chunk 'Props Bloated Dependencies'" } },
        { "emptyname", false, "", "Map Parameters, Header", { L"2:MapPath: Invalid filename ''",
            L"2:Map '0x004001' corrupt chunk 'Props Bloated Dependencies'" } },
        { "longname", false, "", "Map Parameters, Header", { L"2:MapPath: Invalid filename 'xxxxxxxx",
            L"2:Map '0x004001' corrupt chunk 'Props Bloated Dependencies'" } },
        // Names become file paths: only archive files are accepted.
        { "notanid", false, "", "Map Parameters, Header", { L"2:MapPath: Invalid filename 'props.dat'",
            L"2:Map '0x004001' corrupt chunk 'Props Bloated Dependencies'" } },
        { "unended", true, "Path", "", {} },
        // Without props data it has no Sight either: the sight build needs a props layer.
        { "depsonly", true, "Path, Sight", "", {} },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingRows rows;
        CMap * map = LoadBloated(c.name);
        EXPECT_EQ(c.loads, map != nullptr);
        EXPECT_EQ(c.created, rows.Kinds("create"));
        const std::vector<std::wstring> lines = MapLines(m_log);
        ASSERT_EQ(c.lines.size(), lines.size()) << Join(lines);
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(0u, lines[i].find(c.lines[i])) << Join(lines);
        if (!map) {
            EXPECT_EQ(c.destroyed, rows.Kinds("destroy"));
            continue;
        }
        for (const Call & call : rows.calls) {
            if (call.what == "create") {
                EXPECT_TRUE(call.dims.x == 15360 && call.dims.y == 9216) << call.dims.x << " x " << call.dims.y;
            }
        }
        MapDestroy(map);
    }
}

// A kind with a dependency list and no data is loaded with its names and no data; a
// last name without its NUL ends the list.
TEST_F(MapFile, DependencyNamesReachTheLoadRoutine) {
    wchar_t first[FILE_ID_MAX_PATH], second[FILE_ID_MAX_PATH];
    FileIdToPath(0x300101, first);
    FileIdStreamToPath(0x300201, 1, second);
    struct Case {
        const char *              name;
        bool                      data;
        std::vector<std::wstring> names;
    };
    const Case cases[] = {
        { "client", true, { first, second } },
        { "depsonly", false, { first, second } },
        { "unended", true, { first } },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingRows rows;
        CMap * map = LoadBloated(c.name);
        ASSERT_NE(nullptr, map);
        bool seen = false;
        for (const Call & call : rows.calls) {
            if (call.what != "load" || call.kind != MAP_CHUNK_PROPS)
                continue;
            seen = true;
            EXPECT_EQ(c.data, call.data);
            EXPECT_EQ(c.names, call.names);
        }
        EXPECT_TRUE(seen);
        MapDestroy(map);
    }
}

// A load that fails at the seventh kind destroys the six before it, last first, and
// leaves the current map as it was.
TEST_F(MapFile, FailureDestroysEarlierKindsAndKeepsTheCurrentMap) {
    ASSERT_TRUE(MapLoad(L"(null)", nullptr, nullptr));
    const CMap * current = MapGetCurrent();
    CRecordingRows rows;
    rows.failLoadKind = MAP_CHUNK_TERRAIN;
    EXPECT_EQ(nullptr, LoadBloated("client"));
    EXPECT_EQ("CubeMap, Collision, Zones, Props, Map Parameters, Header", rows.Kinds("destroy"));
    for (const Call & call : rows.calls)
        EXPECT_NE(current, call.map) << call.what;
    EXPECT_EQ(current, MapGetCurrent());
    ExpectDefaultRect("current map");
    const std::vector<std::wstring> lines = MapLines(m_log);
    ASSERT_EQ(1u, lines.size()) << Join(lines);
    EXPECT_EQ(L"2:Map '0x004001' corrupt chunk 'Terrain Bloated Data'", lines[0]);
}

// MapLoad destroys the previous map only once the new one is complete.
TEST_F(MapFile, LoadReplacesTheCurrentMapOnlyOnceTheNewOneIsComplete) {
    ASSERT_TRUE(m_archive.Write(TEST_MAP_FILE_ID, 1, WriterFile("client.bloated.map")));
    ASSERT_TRUE(MapLoad(L"(null)", nullptr, nullptr));
    const CMap * previous = MapGetCurrent();
    CRecordingRows rows;
    ASSERT_TRUE(MapLoad(TestMapPath().c_str(), nullptr, nullptr));
    EXPECT_NE(previous, MapGetCurrent());
    ExpectWriterRect("new map");
    std::string order;                          // "L" a load of the new map ("C" its Path made), "D" a destroy of the old
    for (const Call & call : rows.calls) {
        order += call.map == previous ? (call.what == "destroy" ? "D" : "?")
            : (call.what == "load" ? "L" : call.what == "create" && call.kind == MAP_CHUNK_PATH ? "C" : "?");
    }
    EXPECT_EQ(std::string(9, 'L') + "C" + std::string(9, 'L') + std::string(19, 'D'), order);
}

// The shadow record: the fixed defaults for the default environment (and no map); the
// writer's chunk gives its global light (light record 0: diffuse bytes 0x80, 0xFF, 0xFF
// of intensity 204 / 256, the sun at 40 x 2 pi / 256 over the horizon).
TEST_F(MapFile, TheShadowRecordComesFromTheChunksLight) {
    MapShadowParams record;
    MapUnload();
    MapGetShadowParams(MAP_SHADOW_PARAMS_BASE, &record);
    EXPECT_EQ(MAP_SHADOW_PARAMS_DEFAULT.colorB, record.colorB) << "no map";
    ASSERT_TRUE(MapLoad(L"(null)", nullptr, nullptr));
    MapGetShadowParams(MAP_SHADOW_PARAMS_CURRENT, &record);
    EXPECT_EQ(MAP_SHADOW_PARAMS_DEFAULT.scale, record.scale);
    EXPECT_EQ(MAP_SHADOW_PARAMS_DEFAULT.sunElevation, record.sunElevation);

    ASSERT_TRUE(m_archive.Write(TEST_MAP_FILE_ID, 1, WriterFile("client.bloated.map")));
    ASSERT_TRUE(MapLoad(TestMapPath().c_str(), nullptr, nullptr));
    MapGetShadowParams(MAP_SHADOW_PARAMS_BASE, &record);
    EXPECT_EQ(0xFFFFFF80u, record.colorB);
    EXPECT_FLOAT_EQ(204 / 256.0f, record.scale);
    EXPECT_FLOAT_EQ(40 * 6.2831853f / 256, record.sunElevation);
    EXPECT_EQ(MAP_SHADOW_PARAMS_DEFAULT.colorA, record.colorA);
    EXPECT_EQ(0.0f, record.offset);
}

// "(null)" is an empty map of 6144 x 6144 around the origin, made without a word.
TEST_F(MapFile, NullNameMakesTheDefaultMap) {
    CRecordingRows rows;
    ASSERT_TRUE(MapLoad(L"(null)", nullptr, nullptr));
    ExpectDefaultRect("(null)");
    EXPECT_EQ("Map Parameters, Props, Zones, Collision, CubeMap, Terrain, Mission, Water, Path, Environment, "
        "Locations, Light, Shore, Sight, Sound, VisData, Occluders, PathEngine", rows.Kinds("create"));
    EXPECT_EQ("", rows.Kinds("load"));
    MathVec3 eye, target;
    MapGetLoadingView(&eye, &target);
    EXPECT_EQ(-7000, eye.z);
    EXPECT_EQ(1, target.y);
    EXPECT_TRUE(MapLines(m_log).empty());
    EXPECT_EQ(1u, ModelGetMaterialMode());
}

// A stripped map converts to the writer's own idea of the bloated file, byte for byte:
// every kind at stage 2, dependency lists written again in the current form, and kinds
// that the loader makes when absent left absent.
TEST_F(MapFile, ConversionMatchesTheWriter) {
    for (const char * name : { "client", "lean", "depsonly", "unended", "rev0" }) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> stripped = WriterFile(std::string(name) + ".map");
        ASSERT_FALSE(stripped.empty());
        CRecordingRows rows;
        CByteArray out;
        MsProgress progress;
        ASSERT_TRUE(MapConvert(TestMapPath().c_str(), (unsigned)stripped.size(), stripped.data(), MAP_TYPE_CLIENT,
            MAP_STAGE_BLOAT, &progress, &out, nullptr, nullptr));
        EXPECT_EQ(WriterFile(std::string(name) + ".bloated.map"), std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count()));
        const bool sight = strcmp(name, "depsonly") != 0;
        EXPECT_EQ(sight ? "Map Parameters, Props, Zones, Collision, Terrain, Locations, Sight, PathEngine"
                        : "Map Parameters, Props, Zones, Collision, Terrain, Locations, PathEngine",
            rows.Kinds("convert"));
        EXPECT_EQ(3u, RiffGetType(out.Bytes(), out.Ptr()));
        // Every chunk at stage 2.
        const uint8_t * at = out.Ptr() + RIFF_HEADER_BYTES, * end = out.Ptr() + out.Bytes();
        for (ChunkHdr hdr; at + sizeof(hdr) <= end; at += sizeof(hdr) + hdr.bytes) {
            memcpy(&hdr, at, sizeof(hdr));
            EXPECT_EQ((unsigned)MAP_STAGE_BLOAT, hdr.id >> MAP_CHUNK_STAGE_SHIFT) << std::hex << hdr.id;
        }
        EXPECT_EQ(end, at);
    }
    EXPECT_TRUE(MapLines(m_log).empty()) << Join(MapLines(m_log));
}

// Dependency names go through the name map when one is given.
TEST_F(MapFile, ConversionMapsNames) {
    const std::vector<uint8_t> stripped = WriterFile("client.map");
    CByteArray out;
    MsProgress progress;
    auto next = [] (const wchar_t name[], unsigned, wchar_t scratch[], void * data) -> const wchar_t * {
        ++*(unsigned *)data;
        FileIdToPath(ExtractArchiveFileId(name, nullptr) + 1, scratch);
        return scratch;
    };
    unsigned mapped = 0;
    ASSERT_TRUE(MapConvert(TestMapPath().c_str(), (unsigned)stripped.size(), stripped.data(), MAP_TYPE_CLIENT,
        MAP_STAGE_BLOAT, &progress, &out, next, &mapped));
    EXPECT_EQ(43u, mapped);                     // Props 2, Zones 3, Terrain 3, Environment 2, Water 32, Shore 1
    HRiff riff = RiffOpen(0, out.Bytes(), out.Ptr());
    ASSERT_NE(nullptr, riff);
    const uint32_t id = MapChunkId(MAP_CHUNK_TERRAIN, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_BLOAT);
    unsigned bytes;
    const void * list = RiffChunkLockRead(riff, id, &bytes);
    ASSERT_NE(nullptr, list);
    TArray<wchar_t> names;
    ASSERT_TRUE(MapPath(bytes, list, &names));
    EXPECT_EQ(0x300302u, ExtractArchiveFileId(names.Ptr(), nullptr));
    uint32_t signature;
    memcpy(&signature, list, sizeof(signature));
    EXPECT_EQ(MAP_PATH_SIGNATURE, signature);   // the older signature is read, never written
    RiffChunkUnlockRead(riff, id);
    RiffClose(riff);
}

TEST_F(MapFile, ConversionFailures) {
    struct Case {
        std::vector<uint8_t> data;
        std::wstring         line;
    };
    const Case cases[] = {
        { WriterFile("noheader.map"), L"2:Map '0x004001' missing chunk 'Header Stripped Data'" },
        { WriterFile("notanid.map"), L"2:Map '0x004001' corrupt chunk 'Props Stripped Dependencies'" },
        { { 'f', 'f', 'v', 'r', 2 }, L"2:Map '0x004001' is not a valid riff type" },
    };
    for (const Case & c : cases) {
        CByteArray out;
        MsProgress progress;
        EXPECT_FALSE(MapConvert(TestMapPath().c_str(), (unsigned)c.data.size(), c.data.data(), MAP_TYPE_CLIENT,
            MAP_STAGE_BLOAT, &progress, &out, nullptr, nullptr));
        EXPECT_EQ(0u, out.Count());
        const std::vector<std::wstring> lines = MapLines(m_log);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(c.line, lines.back());
    }
}

// Stream 1 that fails to load is made again from stream 0, once; the map then loads.
TEST_F(MapFile, DamagedStreamOneIsRebloatedOnce) {
    const std::vector<uint8_t> stripped = WriterFile("client.map");
    const std::vector<uint8_t> bloated = WriterFile("client.bloated.map");
    // A container cut inside the Header (chunks cut away are dropped, and all but the
    // Header would be made empty), and one whose Header is damaged.
    const std::vector<uint8_t> cut(bloated.begin(), bloated.begin() + 20);
    std::vector<uint8_t> flipped = bloated;
    flipped[13] ^= 0x40;
    struct Case {
        const char *         what;
        std::vector<uint8_t> stream1;
    };
    const Case cases[] = {
        { "cut", cut },
        { "damaged header", flipped },
        { "stripped form", stripped },          // stage 1 chunks: Header missing at stage 2
        { "no container", { 1, 2, 3 } },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(m_archive.Write(TEST_MAP_FILE_ID, 0, stripped));
        ASSERT_TRUE(m_archive.Write(TEST_MAP_FILE_ID, 1, c.stream1));
        m_log.Take();
        ASSERT_TRUE(MapLoad(TestMapPath().c_str(), nullptr, nullptr));
        ExpectWriterRect(c.what);
        unsigned rebloats = 0;
        for (const std::wstring & line : MapLines(m_log))
            rebloats += line == L"1:Map file '0x004001' failed to load.  Attempting to re-bloat.";
        EXPECT_EQ(1u, rebloats);
        EXPECT_EQ(bloated, m_archive.Read(TEST_MAP_FILE_ID, 1));
    }
    // Now sound: loaded at once, and the bytes read go to an empty buffer.
    CByteArray buffer;
    MsProgress progress;
    CMap * map = MapLoadFile(TestMapPath().c_str(), MAP_TYPE_CLIENT, &buffer, &progress);
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(bloated, std::vector<uint8_t>(buffer.Ptr(), buffer.Ptr() + buffer.Count()));
    MapDestroy(map);
    EXPECT_TRUE(MapLines(m_log).empty());
}

// Both streams damaged: the default map, with every step said.
TEST_F(MapFile, BothStreamsDamagedGiveTheDefaultMap) {
    const std::vector<uint8_t> stripped = WriterFile("client.map");
    ASSERT_TRUE(m_archive.Write(TEST_MAP_FILE_ID, 0, std::vector<uint8_t>(stripped.begin(), stripped.begin() + 10)));
    ASSERT_TRUE(m_archive.Write(TEST_MAP_FILE_ID, 1, { 'x' }));
    ASSERT_TRUE(MapLoad(TestMapPath().c_str(), nullptr, nullptr));
    ExpectDefaultRect("default");
    const std::vector<std::wstring> lines = MapLines(m_log);
    const std::vector<std::wstring> expected = {
        L"2:Map '0x004001' is not a valid riff type",
        L"1:Map file '0x004001' failed to load.  Attempting to re-bloat.",
        L"2:Map '0x004001' missing chunk 'Header Stripped Data'",
        L"2:Map '0x004001' failed to load",
        L"2:Creating default map",
    };
    EXPECT_EQ(Join(expected), Join(lines));
}

// A failed bloat: the converted map could not be written.
TEST_F(MapFile, FailedWriteFailsTheBloat) {
    const std::vector<uint8_t> stripped = WriterFile("client.map");
    CByteArray out;
    // The new archive's own commit goes on on the workers, queueing writes as its flushes
    // complete: done before the failure is armed, it cannot take the failure meant for
    // the map's write.
    ExeArchiveWaitIdle(FileGetExeObject(m_archive.m_archive));
    W9xFileFailQueued(NOTIFY_FILE_WRITE, 1);
    const bool bloated = MapBloat(TEST_MAP_FILE_ID, (unsigned)stripped.size(), stripped.data(), &out, nullptr, nullptr);
    W9xFileFailQueued(NOTIFY_FILE_WRITE, 0);
    EXPECT_FALSE(bloated);
    const std::vector<std::wstring> lines = MapLines(m_log);
    ASSERT_EQ(1u, lines.size()) << Join(lines);
    EXPECT_EQ(L"2:Map '0x004001' could not be written", lines[0]);
    // Written on a second try, the bloated map is the writer's.
    ASSERT_TRUE(MapBloat(TEST_MAP_FILE_ID, (unsigned)stripped.size(), stripped.data(), nullptr, nullptr, nullptr));
    EXPECT_EQ(WriterFile("client.bloated.map"), m_archive.Read(TEST_MAP_FILE_ID, 1));
}

// Progress rises through nested spans: a load whose seventh kind fails on both tries
// makes the default map inside the failed kind's share.
TEST_F(MapFile, ProgressRisesThroughNestedSpans) {
    struct Seen {
        std::vector<float> values;
        static void Record (unsigned reserved, void * data, float value) {
            EXPECT_EQ(0u, reserved);
            ((Seen *)data)->values.push_back(value);
        }
    };
    ASSERT_TRUE(m_archive.Write(TEST_MAP_FILE_ID, 0, WriterFile("client.map")));
    ASSERT_TRUE(m_archive.Write(TEST_MAP_FILE_ID, 1, WriterFile("client.bloated.map")));
    Seen whole;
    ASSERT_TRUE(MapLoad(TestMapPath().c_str(), Seen::Record, &whole));
    // Every kind's end in order, the terrain's own steps within its share.
    ASSERT_EQ(19u + 11, whole.values.size());
    unsigned kinds = 0;
    for (size_t i = 0; i < whole.values.size(); ++i) {
        if (i) {
            EXPECT_LE(whole.values[i - 1], whole.values[i]) << i;
        }
        kinds += fabsf(whole.values[i] - (kinds + 1) / 19.0f) < 1e-5f;
    }
    EXPECT_EQ(19u, kinds);

    CRecordingRows rows;
    rows.failLoadKind = MAP_CHUNK_TERRAIN;
    Seen failed;
    ASSERT_TRUE(MapLoad(TestMapPath().c_str(), Seen::Record, &failed));
    ExpectDefaultRect("failed twice");
    // 6 kinds, 6 more inside the seventh's share on the second try, the restart of that
    // kind's share, and the default map's 19 kinds inside it.
    ASSERT_EQ(6u + 6 + 1 + 19, failed.values.size());
    for (size_t i = 1; i < failed.values.size(); ++i)
        EXPECT_LE(failed.values[i - 1], failed.values[i]) << i;
    EXPECT_NEAR(6 / 19.0f, failed.values[5], 1e-5f);
    EXPECT_NEAR(6 / 19.0f + 6 / 361.0f, failed.values[12], 1e-5f);
    EXPECT_NEAR(6 / 19.0f + 7 / 361.0f, failed.values.back(), 1e-5f);
}

// The material mode is the current map's: replacing a map keeps the new one's
// (destroying the old one resets it), and converting another map changes nothing.
TEST_F(MapFile, MaterialModeFollowsTheCurrentMap) {
    const uint32_t rev0File = TEST_MAP_FILE_ID + 1;
    ASSERT_TRUE(m_archive.Write(TEST_MAP_FILE_ID, 1, WriterFile("client.bloated.map")));
    ASSERT_TRUE(m_archive.Write(rev0File, 1, WriterFile("rev0.bloated.map")));
    wchar_t rev0Path[FILE_ID_MAX_PATH];
    FileIdToPath(rev0File, rev0Path);
    ASSERT_TRUE(MapLoad(TestMapPath().c_str(), nullptr, nullptr));
    EXPECT_EQ(1u, ModelGetMaterialMode());
    ASSERT_TRUE(MapLoad(TestMapPath().c_str(), nullptr, nullptr));
    EXPECT_EQ(1u, ModelGetMaterialMode());
    ASSERT_TRUE(MapLoad(rev0Path, nullptr, nullptr));
    EXPECT_EQ(0u, ModelGetMaterialMode());
    ASSERT_TRUE(MapLoad(TestMapPath().c_str(), nullptr, nullptr));
    EXPECT_EQ(1u, ModelGetMaterialMode());
    // Converting a downloaded map of revision 0 meanwhile leaves the mode alone.
    const std::vector<uint8_t> rev0 = WriterFile("rev0.map");
    ASSERT_TRUE(MapBloat(rev0File, (unsigned)rev0.size(), rev0.data(), nullptr, nullptr, nullptr));
    EXPECT_EQ(1u, ModelGetMaterialMode());
    MapUnload();
    EXPECT_EQ(0u, ModelGetMaterialMode());
    EXPECT_FALSE(MapIsCreated());
}

// While an event recording plays back the loader says nothing, whatever happens.
TEST_F(MapFile, SilentDuringPlayback) {
    ASSERT_TRUE(m_archive.Write(TEST_MAP_FILE_ID, 0, { 'f', 'f', 'v', 'r', 3 }));
    ASSERT_TRUE(m_archive.Write(TEST_MAP_FILE_ID, 1, { 'x' }));
    PropContext * context = PropContextCreate(PROP_CONTEXT_BARE);
    PropContextSet(context);
    EventContext playback;
    playback.flags = EVENT_CONTEXT_FLAG_PLAYBACK;
    PropSet(PROP_SLOT_EVENT, &playback);
    ASSERT_TRUE(EventContextIsPlayback());
    EXPECT_TRUE(MapLoad(TestMapPath().c_str(), nullptr, nullptr));
    ExpectDefaultRect("playback");
    const std::vector<uint8_t> noHeader = WriterFile("noheader.bloated.map");
    MsProgress progress;
    EXPECT_EQ(nullptr, MapLoadFromMemory(MAP_TYPE_CLIENT, L"x", (unsigned)noHeader.size(), noHeader.data(), &progress));
    MapUnload();
    PropSet(PROP_SLOT_EVENT, nullptr);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    EXPECT_TRUE(MapLines(m_log).empty()) << Join(MapLines(m_log));
}

// Each thread context has its own current map; its id and rectangle are the map's.
TEST_F(MapFile, CurrentMapPerContext) {
    EXPECT_FALSE(MapIsCreated());
    MapUnload();                                // nothing to unload: nothing happens
    ASSERT_TRUE(m_archive.Write(TEST_MAP_FILE_ID, 1, WriterFile("client.bloated.map")));
    ASSERT_TRUE(MapLoad(TestMapPath().c_str(), nullptr, nullptr));
    MapSetId(77);
    PropContext * context = PropContextCreate(PROP_CONTEXT_BARE);
    PropContextSet(context);
    EXPECT_FALSE(MapIsCreated());
    ASSERT_TRUE(MapLoad(L"(null)", nullptr, nullptr));
    EXPECT_EQ(0, MapGetId());
    MapUnload();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    EXPECT_EQ(77, MapGetId());
    ExpectWriterRect("default context");
}

} // namespace
