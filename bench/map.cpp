// Map files and block maps, each against plain copies of the same bytes in the same run:
// - converting a stripped map of about 8 MiB to its loadable form in memory, and
//   loading the loadable form from the archive, each against a read of the stream it
//   starts from and a memcpy of its bytes into new memory;
// - a cursor walk over 4096 x 4096 heights in a block map against a memcpy of the same
//   number of floats.
//   tools/winerun build/win64/bench/bench_map.exe
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <vector>
#include "engine/map/map.h"
#include "engine/map/mapfile.h"
#include "engine/map/mapiter.h"
#include "engine/map/services/msprogress.h"
#include "base/rtl/file.h"
#include "base/services/riff.h"
#include "benchtime.h"

namespace {

const uint32_t MAP_FILE_ID = 0x4001;
const unsigned HEIGHT_DIMS = 4096;

// A stripped client map: the kinds with formats of their own but the terrain (the
// loader makes an empty one of the map's size) and the path data (which the client
// builds while converting, and cannot yet), and opaque chunks of about a real map's
// sizes for the rest.
std::vector<uint8_t> StrippedMap () {
    HRiff riff = RiffCreate(3);
    auto put = [&] (unsigned kind, const void * data, unsigned bytes) {
        const uint32_t id = MapChunkId(kind, MAP_CHUNK_DATA, MAP_STAGE_STRIP);
        RiffChunkLockWrite(riff, id)->AddBytes(data, bytes);
        RiffChunkUnlockWrite(riff, id);
    };
    const uint32_t header[] = { 0x39871124, 3 };
    put(MAP_CHUNK_HEADER, header, sizeof(header));
    uint8_t params[41] = { 0xEF, 0xEE, 0x43, 0x59, 2 };
    const float rect[] = { -6144, -6144, 6144, 6144 };
    const uint32_t flags = 3u << 24;
    memcpy(params + 5, rect, sizeof(rect));
    memcpy(params + 21, &flags, sizeof(flags));
    put(MAP_CHUNK_PARAMS, params, sizeof(params));
    uint8_t mission[35] = { 0x20, 0x00, 0x01, 0x40, 10 };
    put(MAP_CHUNK_MISSION, mission, sizeof(mission));
    const struct { unsigned kind, bytes; } opaque[] = {
        { MAP_CHUNK_PROPS, 7 << 20 },
        { MAP_CHUNK_ZONES, 512 << 10 }, { MAP_CHUNK_SIGHT, 512 << 10 }, { MAP_CHUNK_ENVIRONMENT, 16 << 10 },
        { MAP_CHUNK_WATER, 1 << 10 }, { MAP_CHUNK_SOUND, 4 << 10 },
    };
    for (const auto & chunk : opaque) {
        std::vector<uint8_t> bytes(chunk.bytes);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = (uint8_t)(i * 2654435761u >> 24);
        put(chunk.kind, bytes.data(), chunk.bytes);
    }
    CByteArray out;
    RiffSave(riff, &out);
    RiffClose(riff);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

std::vector<uint8_t> ReadStream (unsigned stream) {
    HFile file = FileOpenStream(nullptr, MAP_FILE_ID, stream, FILE_OPEN_READ, nullptr);
    unsigned bytes = 0;
    const void * data = FileLock(file, &bytes);
    std::vector<uint8_t> copy(bytes);
    memcpy(copy.data(), data, bytes);
    FileUnlock(file, data);
    FileClose(file);
    return copy;
}

} // namespace

int main () {
    wchar_t dir[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"mpb", 0, path);
    DeleteFileW(path);
    HArchive archive = FileOpenArchive(path, FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive) {
        printf("no archive\n");
        return 1;
    }
    FileSetDefaultArchive(archive);

    const std::vector<uint8_t> stripped = StrippedMap();
    HFile file = FileOpenStream(nullptr, MAP_FILE_ID, 0, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, stripped.data(), (unsigned)stripped.size());
    FileWaitWrites(file);
    FileClose(file);
    if (!MapBloat(MAP_FILE_ID, (unsigned)stripped.size(), stripped.data(), nullptr, nullptr, nullptr)) {
        printf("the map does not convert\n");
        return 1;
    }
    wchar_t mapPath[FILE_ID_MAX_PATH];
    FileIdToPath(MAP_FILE_ID, mapPath);

    CByteArray out;
    const double convert = BenchTime([&] {
        MsProgress progress;
        out.SetCount(0);
        MapConvert(mapPath, (unsigned)stripped.size(), stripped.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress,
            &out, nullptr, nullptr);
    });
    const double convertCopy = BenchTime([&] { ReadStream(0); });
    const double load = BenchTime([&] {
        MsProgress progress;
        MapDestroy(MapLoadFile(mapPath, MAP_TYPE_CLIENT, nullptr, &progress));
    });
    const double loadCopy = BenchTime([&] { ReadStream(1); });
    printf("map of %.1f MiB: convert %.2f ms (read + memcpy of stream 0 %.2f ms, x%.1f); "
        "load %.2f ms (read + memcpy of stream 1 %.2f ms, x%.1f)\n",
        stripped.size() / 1048576.0, convert * 1e3, convertCopy * 1e3, convert / convertCopy, load * 1e3,
        loadCopy * 1e3, load / loadCopy);

    TBlockMap<float> heights;
    heights.Create(HEIGHT_DIMS, HEIGHT_DIMS);
    const MapTileRect all = { 0, 0, HEIGHT_DIMS, HEIGHT_DIMS };
    CTileCursor<float> cursor;
    cursor.Begin(&heights, all);
    for (unsigned i = 0; i < HEIGHT_DIMS * HEIGHT_DIMS; ++i, cursor.Next())
        *cursor = (float)(i & 1023);
    std::vector<float> flat(HEIGHT_DIMS * HEIGHT_DIMS), target(HEIGHT_DIMS * HEIGHT_DIMS);
    const double walk = BenchTime([&] {
        CTileCursor<float> c;
        c.Begin(&heights, all);
        float * to = target.data();
        for (unsigned i = 0; i < HEIGHT_DIMS * HEIGHT_DIMS; ++i, c.Next())
            *to++ = *c;
    });
    const double walkCopy = BenchTime([&] { memcpy(target.data(), flat.data(), flat.size() * sizeof(float)); });
    printf("cursor walk of %u x %u heights: %.2f ms (memcpy %.2f ms, x%.1f)\n", HEIGHT_DIMS, HEIGHT_DIMS, walk * 1e3,
        walkCopy * 1e3, walk / walkCopy);

    FileSetDefaultArchive(nullptr);
    FileCloseArchive(archive);
    DeleteFileW(path);
    return 0;
}
