// Map visibility against the frame it must fit in and a copy of what it publishes, in
// the same run:
// - MapVisUpdate with a sweep every frame (the camera moves to the next cell each time)
//   over a hilly 24 x 24-chunk map, against the 16 ms of a 60 Hz frame;
// - the per-frame part alone (level 0 within the frustum's footprint and the four
//   reductions, both types), against a memcpy of the two level-0 grids.
//   tools/winerun build/win64/bench/bench_mapvis.exe
#include <windows.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include "engine/map/mapvislocal.h"
#include "engine/map/mapiter.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/terrain.h"
#include "engine/gr/ddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/prop.h"
#include "benchtime.h"

namespace {

const float    MAP_SIDE = 24 * 3072;
const double   FRAME_SECONDS = 1.0 / 60;

uint32_t TakeEverything (uint32_t, uint32_t, const void *) {
    return 0;
}

// Hills and valleys over the whole terrain, through the height cursor.
void Hills (CMap * map) {
    uint32_t w = 0, h = 0;
    TerrainGetDims(map->terrain, &w, &h);
    CTileCursor<float> cursor;
    TerrainHeightCursorBegin(map->terrain, { 0, 0, w + 1, h + 1 }, &cursor);
    for (uint32_t y = 0; y <= h; ++y)
        for (uint32_t x = 0; x <= w; ++x, cursor.Next())
            *cursor = -900 * fabsf(sinf(x / 37.0f) * cosf(y / 23.0f)) + 200 * sinf((x + 3 * y) / 51.0f);
}

void Look (const MathVec3 & eye) {
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 30000, 1.6f, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, { eye.x + 4000, eye.y + 2000, 0 }, { 0, 0, -1 });
}

} // namespace

int main () {
    IGrDeviceSetDriverEntry(DDI_INTERFACE_DX9, TakeEverything);
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    MsProgress progress;
    progress.Init(nullptr, nullptr);
    MapVisReset();
    CMap * map = MapCreateDefault(MAP_TYPE_CLIENT, { MAP_SIDE, MAP_SIDE }, &progress);
    Hills(map);
    PropSet(PROP_SLOT_MAP, map);

    unsigned frame = 0;
    bool changed = false, reflection = false;
    const double sweep = BenchTime([&] {
        // The next cell along x every frame: a sweep each time.
        const MathVec3 eye = { -3000 + 192.0f * (float)(frame++ % 16), 1000, -1400 };
        Look(eye);
        MapVisUpdate(eye, 0, &changed, &reflection);
    }, 1.0);
    const MathVec3 still = { 500, 500, -1400 };
    Look(still);
    MapVisUpdate(still, 0, &changed, &reflection);
    const double levels = BenchTime([&] { MapVisUpdate(still, 0, &changed, &reflection); });
    std::vector<uint32_t> copy(2 * MAP_CY * MAP_CX_DWORDS);
    const double copyGrids = BenchTime([&] {
        memcpy(copy.data(), MapVisGetLevel(MAP_VIS_DIRECT, 0, nullptr), MAP_CY * MAP_CX_DWORDS * 4);
        memcpy(copy.data() + MAP_CY * MAP_CX_DWORDS, MapVisGetLevel(MAP_VIS_REFLECTION, 0, nullptr),
            MAP_CY * MAP_CX_DWORDS * 4);
    });

    printf("update with a sweep      %8.3f ms   (%.1f %% of a 60 Hz frame)\n", sweep * 1e3,
        100 * sweep / FRAME_SECONDS);
    printf("update without a sweep   %8.3f ms\n", levels * 1e3);
    printf("memcpy of level 0 (x2)   %8.3f ms   (update / memcpy %.1f)\n", copyGrids * 1e3, levels / copyGrids);
    PropSet(PROP_SLOT_MAP, nullptr);
    MapDestroy(map);
    GrDeviceDestroy(device);
    return 0;
}
