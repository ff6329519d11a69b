// The props' per-frame work over 20,000 props spread on a 96 x 64-chunk map, in the
// same run as its references:
// - PropsUpdate (the partition's visible cells near a walking camera) against a loop
//   that tests every prop against the visible cells and the distance;
// - the direct pass (animation, opacity and the render list) of the props found,
//   against the 16 ms of a 60 Hz frame.
//   tools/winerun build/win64/bench/bench_props.exe
#include <windows.h>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>
#include "engine/map/props/prlocal.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/model.h"
#include "engine/gr/ddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlocal.h"
#include "base/rtl/prop.h"
#include "benchtime.h"

namespace {

const unsigned PROP_COUNT    = 20000;
const float    MAP_RECT[4]       = { -48 * 3072, -32 * 3072, 48 * 3072, 32 * 3072 };
const double   FRAME_SECONDS = 1.0 / 60;
const unsigned ROW_WORDS     = ((MAP_CX >> PROPS_VIS_LEVEL) + 31) >> 5;

uint32_t TakeEverything (uint32_t, uint32_t, const void *) {
    return 0;
}

// A checkerboard of visible cells: half the map is hidden.
void Checkerboard () {
    const uint32_t * end = nullptr;
    uint32_t * grid = const_cast<uint32_t *>(MapVisGetLevel(MAP_VIS_DIRECT, PROPS_VIS_LEVEL, &end));
    for (uint32_t * w = grid; w < end; ++w)
        *w = ((w - grid) / ROW_WORDS) & 1 ? 0x55555555 : 0xAAAAAAAA;
}

// What PropsUpdate finds, the plain way: every prop's cell against the window's bits.
unsigned Reference (const std::vector<MathVec3> & positions, const MathVec3 & eye, float reach) {
    const uint32_t * grid = MapVisGetLevel(MAP_VIS_DIRECT, PROPS_VIS_LEVEL, nullptr);
    const float cell = PROPS_CELL_TILES * XY_DIST;
    const int eyeTileX = (int)floorf((eye.x - MAP_RECT[0]) / XY_DIST), eyeTileY = (int)floorf((MAP_RECT[3] - eye.y) / XY_DIST);
    const int originX = ((eyeTileX >> 5) - (int)MAP_VIS_CAMERA_CHUNK) * 2;
    const int originY = ((eyeTileY >> 5) - (int)MAP_VIS_CAMERA_CHUNK) * 2;
    unsigned found = 0;
    for (const MathVec3 & p : positions) {
        if (fabsf(p.x - eye.x) > reach || fabsf(p.y - eye.y) > reach)
            continue;
        const int cx = (int)((p.x - MAP_RECT[0]) / cell) - originX, cy = (int)((MAP_RECT[3] - p.y) / cell) - originY;
        if (cx < 0 || cy < 0 || cx >= (int)(MAP_CX >> PROPS_VIS_LEVEL) || cy >= (int)(MAP_CX >> PROPS_VIS_LEVEL))
            continue;
        found += grid[(unsigned)cy * ROW_WORDS + ((unsigned)cx >> 5)] >> (cx & 31) & 1;
    }
    return found;
}

} // namespace

int main () {
    IGrDeviceSetDriverEntry(DDI_INTERFACE_DX9, TakeEverything);
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    MapVisReset();
    Checkerboard();

    CProps * props = PropsCreate(MAP_RECT);
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> x(MAP_RECT[0], MAP_RECT[2]), y(MAP_RECT[1], MAP_RECT[3]);
    std::vector<MathVec3> positions;
    for (unsigned i = 0; i < PROP_COUNT; ++i) {
        const MathVec3 p = { x(rng), y(rng), 0 };
        positions.push_back(p);
        PropsAddProp(props, i & 1 ? L"bench_tree.mdl" : L"bench_rock.mdl", p, { 0, 0, -1 }, { 0, 1, 0 }, 1, 200, 0);
    }

    unsigned frame = 0;
    MathVec3 eye = {};
    const double update = BenchTime([&] {
        eye = { -20000 + 96.0f * (float)(frame++ % 400), 1000, -1400 };
        PropsUpdate(props, eye, { eye.x + 1000, eye.y + 500, 0 }, 1e9f);
    }, 1.0);
    frame = 0;
    unsigned sink = 0;   // printed below, so the reference loop is not optimised away
    const double loop = BenchTime([&] {
        eye = { -20000 + 96.0f * (float)(frame++ % 400), 1000, -1400 };
        sink += Reference(positions, eye, PropsGetMaxDistance(props));
    }, 1.0);

    const MathVec3 still = { 0, 0, -1400 };
    PropsUpdate(props, still, { 1000, 500, 0 }, 1e9f);
    const uint32_t * visible = nullptr;
    const unsigned found = PropsGetVisible(props, false, &visible);
    TArray<GrModelHandle *> list;
    uint32_t frameId = 0;
    const double pass = BenchTime([&] {
        list.SetCount(0);
        PropsRender(props, false, 1 / 60.0f, ++frameId, &list, nullptr);
    }, 1.0);

    printf("PropsUpdate              %8.3f ms   (%u props found of %u)\n", update * 1e3, found, PROP_COUNT);
    printf("every prop tested        %8.3f ms   (update / loop %.2f, %u found in all)\n", loop * 1e3, update / loop, sink);
    printf("direct pass              %8.3f ms   (%.1f %% of a 60 Hz frame)\n", pass * 1e3,
        100 * pass / FRAME_SECONDS);
    PropsDestroy(props);
    ModelShutdown();
    GrDeviceDestroy(device);
    return 0;
}
