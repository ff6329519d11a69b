// The map's global facts: Map Parameters (rectangle checks, revision, guid), Header and
// Mission chunks, the default map's parameters.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "engine/map/map.h"
#include "engine/map/maplocal.h"
#include "engine/model/model.h"
#include "base/services/riff.h"
#include "maptest.h"
#include "support/loglines.h"

using namespace maptest;

namespace {

// Little-endian, these are the bytes EF EE 43 59, which the "four bytes" case below spells out by
// hand.
const uint32_t PARAMS_MAGIC = 0x5943EEEF;

// Appends the value's own bytes with no padding. Fields after the one-byte version fall on odd
// offsets, so the bytes go in through memcpy rather than through a typed pointer.
template <class T>
void Put (std::vector<uint8_t> * out, T value) {
    const size_t at = out->size();
    out->resize(at + sizeof(value));
    memcpy(out->data() + at, &value, sizeof(value));
}

// Builds a complete chunk of 41 bytes: magic at 0, version at 4, the four floats at 5, 9, 13 and
// 17, flags at 21, guid at 25. The tests below cut, overwrite and index the chunk by these
// offsets, so a change of order or width here must be carried over to them.
std::vector<uint8_t> ParamsChunk (float x0, float y0, float x1, float y1, uint32_t flags) {
    std::vector<uint8_t> out;
    Put(&out, PARAMS_MAGIC);
    // The type is spelled out because a plain 2 would be deduced as int and take four bytes,
    // shifting every later field by three.
    Put<uint8_t>(&out, 2);
    for (float v : { x0, y0, x1, y1 })
        Put(&out, v);
    // The revision is the top byte of the flags, so it lands at offset 24, where the tests read it
    // back.
    Put(&out, flags);
    for (uint32_t g : { 1u, 2u, 3u, 4u })
        Put(&out, g);
    return out;
}

// A chunk of a container the writer made, as bytes.
std::vector<uint8_t> Chunk (const std::vector<uint8_t> & file, uint32_t id) {
    // Stays empty when the container does not open or has no such chunk; callers check the size
    // before they use the bytes.
    std::vector<uint8_t> out;
    HRiff riff = RiffOpen(0, (unsigned)file.size(), file.data());
    if (!riff)
        return out;
    unsigned bytes;
    if (const uint8_t * data = (const uint8_t *)RiffChunkLockRead(riff, id, &bytes)) {
        // Copied while the chunk is locked, so the result does not depend on the riff, which is
        // closed before returning.
        out.assign(data, data + bytes);
        RiffChunkUnlockRead(riff, id);
    }
    RiffClose(riff);
    return out;
}

const float INF = std::numeric_limits<float>::infinity();

} // namespace

// Each row gives a chunk and whether it loads; an accepted one is then loaded a second time
// through the chunk handler, to see its effect on the material mode.
TEST(MapParams, ChunksAndRectangles) {
    struct Case {
        const char *         what;
        std::vector<uint8_t> chunk;
        bool                 accepted;
        uint32_t             flags;             // as loaded
    };
    std::vector<uint8_t> sixteen = ParamsChunk(0, 0, 3072, 3072, 3u << 24);
    // Bytes 0 to 15 hold the magic, version, x0 and y0 but only three of the four bytes of x1.
    sixteen.resize(16);
    std::vector<uint8_t> short40 = ParamsChunk(0, 0, 3072, 3072, 3u << 24);
    // One byte short of the full 41, so only the last guid word is incomplete.
    short40.resize(40);
    std::vector<uint8_t> longer = ParamsChunk(0, 0, 3072, 3072, 3u << 24);
    // The 19 extra bytes are filled with 0xAB; the row expects the same flags as for the exact
    // length.
    longer.resize(60, 0xAB);
    std::vector<uint8_t> badMagic = ParamsChunk(0, 0, 3072, 3072, 3u << 24);
    badMagic[0] ^= 1;
    std::vector<uint8_t> badVersion = ParamsChunk(0, 0, 3072, 3072, 3u << 24);
    badVersion[4] = 1;
    // Revisions 3 and 4 gain bit 5 (0x20) on loading, while 0 and 2 do not. A side must be 1 to
    // 127 whole chunks of 3072, measured as a difference: 0.5 to 3072.5 is one chunk and -100 to
    // 6044 is two, so the origin itself need not be aligned. At 1e30 adding 3072 is lost in float
    // precision, which leaves a width of zero.
    const Case cases[] = {
        { "revision 3: bit 5",             ParamsChunk(-3072, -3072, 3072, 3072, 0x03000000), true, 0x03000020 },
        { "revision 0 reads as 1",         ParamsChunk(-3072, -3072, 3072, 3072, 0x00000041), true, 0x01000041 },
        { "revision 2",                    ParamsChunk(-3072, -3072, 3072, 3072, 0x02000001), true, 0x02000001 },
        { "revision 4",                    ParamsChunk(-3072, -3072, 3072, 3072, 0x04000000), true, 0x04000020 },
        { "longer chunk",                  longer,                                            true, 0x03000020 },
        { "unaligned origin",              ParamsChunk(0.5f, -100, 3072.5f, 6044, 0x03000000), true, 0x03000020 },
        { "127 chunks a side",             ParamsChunk(0, 0, 127 * 3072.0f, 3072, 0x03000000), true, 0x03000020 },
        { "exactly 16 bytes",              sixteen,                                           false, 0 },
        { "cut body",                      short40,                                           false, 0 },
        { "four bytes",                    { 0xEF, 0xEE, 0x43, 0x59 },                        false, 0 },
        { "magic",                         badMagic,                                          false, 0 },
        { "version",                       badVersion,                                        false, 0 },
        { "128 chunks a side",             ParamsChunk(0, 0, 3072, 128 * 3072.0f, 0x03000000), false, 0 },
        { "not whole chunks",              ParamsChunk(0, 0, 3000, 3072, 0x03000000),         false, 0 },
        { "empty",                         ParamsChunk(3072, 0, 3072, 3072, 0x03000000),      false, 0 },
        { "reversed",                      ParamsChunk(0, 3072, 3072, 0, 0x03000000),         false, 0 },
        { "NaN",                           ParamsChunk(0, 0, NAN, 3072, 0x03000000),          false, 0 },
        { "infinite",                      ParamsChunk(-INF, 0, 3072, 3072, 0x03000000),      false, 0 },
        { "lost in rounding",              ParamsChunk(1e30f, 0, 1e30f + 3072, 3072, 0x03000000), false, 0 },
    };
    for (const Case & c : cases) {
        MapParams params;
        // A recognisable fill, so that a refused load that wrote even one field would show up in
        // the byte comparison with the copy.
        memset(&params, 0xCD, sizeof(params));
        const MapParams before = params;
        // No row has revision 99, so an accepted load that left this unset would fail the
        // comparison below.
        unsigned stored = 99;
        const bool accepted = MapParamsLoad(L"name", (unsigned)c.chunk.size(), c.chunk.data(), &params, &stored);
        EXPECT_EQ(c.accepted, accepted) << c.what;
        if (!accepted) {
            EXPECT_EQ(0, memcmp(&before, &params, sizeof(params))) << c.what << ": a refused chunk changes nothing";
            // Refused chunks must stop here: some are shorter than 25 bytes, and the checks below
            // read byte 24.
            continue;
        }
        EXPECT_EQ(c.flags, params.flags) << c.what;
        // The revision is reported as it stands in the chunk: a stored 0 gives 0 here, although
        // the loaded flags say 1.
        EXPECT_EQ(c.chunk[24], stored) << c.what;
        // Loaded into a map, revision 0 also selects the older material mode at once.
        CMap map(MAP_TYPE_CLIENT);
        // The mode is global, so it is set to 1 for every row; otherwise the 0 left by the
        // revision 0 row would carry over into the next.
        ModelSetMaterialMode(1);
        EXPECT_EQ(1, MapParamsChunkLoad(MAP_STAGE_BLOAT, L"name", MAP_TYPE_CLIENT, (unsigned)c.chunk.size(),
            c.chunk.data(), nullptr, nullptr, &map)) << c.what;
        EXPECT_EQ(c.chunk[24] == 0 ? 0u : 1u, ModelGetMaterialMode()) << c.what;
    }
}

// The guid is stored combined with the name the file is loaded under: the writer's is
// recovered under that name, not under another.
TEST(MapParams, GuidRecoveredUnderTheFilesName) {
    CManifest manifest;
    ASSERT_FALSE(manifest.Empty());
    const std::vector<uint8_t> chunk = Chunk(WriterFile("client.bloated.map"),
        MapChunkId(MAP_CHUNK_PARAMS, MAP_CHUNK_DATA, MAP_STAGE_BLOAT));
    // The writer's chunk has the same 41-byte length that ParamsChunk builds.
    ASSERT_EQ(41u, chunk.size());
    MapParams params;
    ASSERT_TRUE(MapParamsLoad(TestMapPath().c_str(), (unsigned)chunk.size(), chunk.data(), &params, nullptr));
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(manifest.U32("client", "guid", i), params.guid[i]) << i;
    EXPECT_EQ(manifest.U32("client", "flags", 0), params.flags);
    EXPECT_EQ(manifest.Float("client", "rect", 0), params.x0);
    EXPECT_EQ(manifest.Float("client", "rect", 3), params.y1);

    MapParams other;
    wchar_t otherPath[FILE_ID_MAX_PATH];
    // The neighbouring file id gives a valid path that differs from the right one. The load still
    // succeeds, since a wrong name shows only in the guid.
    FileIdToPath(TEST_MAP_FILE_ID + 1, otherPath);
    ASSERT_TRUE(MapParamsLoad(otherPath, (unsigned)chunk.size(), chunk.data(), &other, nullptr));
    EXPECT_NE(0, memcmp(params.guid, other.guid, sizeof(params.guid)));
}

// A Map Parameters chunk no map can have fails the conversion, before a later kind's
// conversion reads its rectangle.
TEST(MapParams, ConversionRefusesABadRectangle) {
    std::vector<uint8_t> file = WriterFile("client.map");
    ASSERT_FALSE(file.empty());
    const uint32_t id = MapChunkId(MAP_CHUNK_PARAMS, MAP_CHUNK_DATA, MAP_STAGE_STRIP);
    // Steps from header to header, adding each chunk's data size, until the id matches. With no
    // match it runs to the end of the file, which the assertion after the loop catches before
    // anything is written.
    size_t at = RIFF_HEADER_BYTES;
    for (ChunkHdr hdr; at + sizeof(hdr) <= file.size(); at += sizeof(hdr) + hdr.bytes) {
        memcpy(&hdr, file.data() + at, sizeof(hdr));
        if (hdr.id == id)
            break;
    }
    ASSERT_LT(at, file.size());
    const float nan = NAN;
    // 13 is the magic (4), the version (1) and two floats (8), the same offset as in the bloated
    // chunk.
    memcpy(file.data() + at + sizeof(ChunkHdr) + 13, &nan, sizeof(nan));     // x1
    CLogLines log;
    CByteArray out;
    MsProgress progress;
    EXPECT_FALSE(MapConvert(TestMapPath().c_str(), (unsigned)file.size(), file.data(), MAP_TYPE_CLIENT,
        MAP_STAGE_BLOAT, &progress, &out, nullptr, nullptr));
    EXPECT_TRUE(log.Saw(L"2:Map '0x004001' corrupt chunk 'Map Parameters Stripped Data'"));
}

// The chunks are split around the origin with the odd one on the positive side: 15360 is five
// chunks, two below zero (-6144) and three above (9216). A single chunk starts at 0.
TEST(MapParams, DefaultRectangles) {
    struct Case {
        MathVec2 dims;
        float    rect[4];
    };
    const Case cases[] = {
        { { 6144, 6144 }, { -3072, -3072, 3072, 3072 } },
        { { 9216, 3072 }, { -3072, 0, 6144, 3072 } },
        { { 3072, 15360 }, { 0, -6144, 3072, 9216 } },
    };
    for (const Case & c : cases) {
        MapParams params;
        MapParamsCreateDefault(c.dims, &params);
        EXPECT_EQ(c.rect[0], params.x0) << c.dims.x;
        EXPECT_EQ(c.rect[1], params.y0) << c.dims.y;
        EXPECT_EQ(c.rect[2], params.x1) << c.dims.x;
        EXPECT_EQ(c.rect[3], params.y1) << c.dims.y;
        EXPECT_EQ(0x03000020u, params.flags);
        // The OR of the four words is zero only if each of them is.
        EXPECT_EQ(0u, params.guid[0] | params.guid[1] | params.guid[2] | params.guid[3]);
    }
}

// The chunk is a four-byte magic followed by a 32-bit version, and bytes after those eight are
// accepted. Only a wrong version is reported; a short chunk or another magic fails without a
// message.
TEST(MapHeader, VersionThreeOnly) {
    struct Case {
        std::vector<uint8_t> chunk;
        int                  result;
        bool                 logged;
    };
    const Case cases[] = {
        { { 0x24, 0x11, 0x87, 0x39, 3, 0, 0, 0 }, 1, false },
        { { 0x24, 0x11, 0x87, 0x39, 3, 0, 0, 0, 9, 9 }, 1, false },
        { { 0x24, 0x11, 0x87, 0x39, 4, 0, 0, 0 }, 0, true },
        { { 0x24, 0x11, 0x87, 0x39, 3, 0, 0 }, 0, false },                   // cut: silently
        { { 0x25, 0x11, 0x87, 0x39, 3, 0, 0, 0 }, 0, false },                // another magic: silently
    };
    for (const Case & c : cases) {
        CLogLines log;
        EXPECT_EQ(c.result, MapHeaderLoad(MAP_STAGE_BLOAT, L"x", MAP_TYPE_CLIENT, (unsigned)c.chunk.size(),
            c.chunk.data(), nullptr, nullptr, nullptr)) << c.chunk.size() << " bytes";
        // Compared in both directions, so the silent rows also prove that this message is absent.
        EXPECT_EQ(c.logged, log.Saw(L"2:Map incorrect header version (found 4, expected 3)"));
    }
}

// The writer's loading view and start lists, and lists that do not fit.
TEST(MapMission, LoadingViewAndStarts) {
    CManifest manifest;
    CTestArchive archive;
    ASSERT_TRUE(archive.Ok());
    ASSERT_TRUE(archive.Write(TEST_MAP_FILE_ID, 1, WriterFile("client.bloated.map")));
    ASSERT_TRUE(MapLoad(TestMapPath().c_str(), nullptr, nullptr));
    MathVec3 eye, target;
    MapGetLoadingView(&eye, &target);
    EXPECT_EQ(manifest.Float("client", "eye", 0), eye.x);
    EXPECT_EQ(manifest.Float("client", "eye", 2), eye.z);
    EXPECT_EQ(manifest.Float("client", "target", 1), target.y);
    // Lists 0 and 1 hold points and list 2 holds pairs, so the third is checked separately through
    // the other member.
    for (unsigned type = 0; type < 2; ++type) {
        const std::string list = "start" + std::to_string(type) + ".";
        const unsigned count = manifest.U32("client", "starts" + std::to_string(type), 0);
        ASSERT_EQ(count, MapMissionGetStartCount(type));
        for (unsigned i = 0; i < count; ++i) {
            const MapMissionStart * start = MapMissionGetStart(type, i);
            ASSERT_NE(nullptr, start);
            const std::string key = list + std::to_string(i);
            EXPECT_EQ(manifest.Float("client", key, 0), start->point.x) << key;
            EXPECT_EQ(manifest.Float("client", key, 1), start->point.y) << key;
            EXPECT_EQ(manifest.Float("client", key, 2), start->point.angle) << key;
            EXPECT_EQ(manifest.U32("client", key, 3), start->point.value) << key;
        }
        // An index equal to the count is one past the last start and must give null.
        EXPECT_EQ(nullptr, MapMissionGetStart(type, count));
    }
    ASSERT_EQ(manifest.U32("client", "starts2", 0), MapMissionGetStartCount(2));
    const MapMissionStart * pair = MapMissionGetStart(2, 1);
    ASSERT_NE(nullptr, pair);
    EXPECT_EQ(manifest.U32("client", "start2.1", 0), pair->pair.a);
    EXPECT_EQ(manifest.U32("client", "start2.1", 1), pair->pair.b);
    EXPECT_EQ(0u, pair->pair.reserved[0] | pair->pair.reserved[1]);
    MapUnload();

    // Cut inside the points: refused. Cut inside list 1: list 0 kept, the rest empty.
    const std::vector<uint8_t> chunk = Chunk(WriterFile("client.bloated.map"),
        MapChunkId(MAP_CHUNK_MISSION, MAP_CHUNK_DATA, MAP_STAGE_BLOAT));
    // 29 bytes come before the first list, then a two-byte count and three starts of 13 bytes,
    // which ends list 0 at 70. Four more bytes reach 74, past the count of list 1 and into its
    // first start. The chunk must be longer than that for the cut to be a real one.
    ASSERT_GT(chunk.size(), 29u + 2 + 3 * 13 + 4);
    CMap map(MAP_TYPE_CLIENT);
    // 28 is one byte less than the part before the lists, the only length here that makes the load
    // fail.
    EXPECT_EQ(0, MapMissionLoad(MAP_STAGE_BLOAT, L"x", MAP_TYPE_CLIENT, 28, chunk.data(), nullptr, nullptr, &map));
    // A list cut short is not an error: the load still returns 1.
    EXPECT_EQ(1, MapMissionLoad(MAP_STAGE_BLOAT, L"x", MAP_TYPE_CLIENT, 29 + 2 + 3 * 13 + 4, chunk.data(), nullptr,
        nullptr, &map));
    EXPECT_EQ(3u, map.mission.starts[0].Count());
    EXPECT_EQ(0u, map.mission.starts[1].Count());
    EXPECT_EQ(0u, map.mission.starts[2].Count());
    // A count far beyond the chunk reads nothing of that list.
    std::vector<uint8_t> huge = chunk;
    // Bytes 29 and 30 are the count of list 0, now 65535; at 13 bytes each that would need 851955
    // bytes.
    huge[29] = huge[30] = 0xFF;
    // A fresh map, because the first one already holds three starts in list 0 and could not show
    // that nothing was read.
    CMap other(MAP_TYPE_CLIENT);
    EXPECT_EQ(1, MapMissionLoad(MAP_STAGE_BLOAT, L"x", MAP_TYPE_CLIENT, (unsigned)huge.size(), huge.data(), nullptr,
        nullptr, &other));
    EXPECT_EQ(0u, other.mission.starts[0].Count());
}
