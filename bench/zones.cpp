// The ground cover's per-frame work on a 32 x 32-chunk map covered by large zones of
// five layers (levels 0 to 4), in the same run as its references:
// - repopulation after a camera jump of more than 32 cells (every level recentred) and
//   after a one-cell step, against the 16 ms of a 60 Hz frame;
// - ZoneContainsPointWithMargin against the plain way: the distance from the point to
//   every edge of the polygon and an even-odd inside test.
//   tools/winerun build/win64/bench/bench_zones.exe
#include <windows.h>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>
#include "engine/map/zones/znlocal.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/model.h"
#include "engine/gr/ddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlocal.h"
#include "benchtime.h"

namespace {

const float    MAP_RECT[4]    = { -16 * 3072, -16 * 3072, 16 * 3072, 16 * 3072 };
const double   FRAME_SECONDS  = 1.0 / 60;
const unsigned RING_VERTICES  = 60;

uint32_t TakeEverything (uint32_t, uint32_t, const void *) {
    return 0;
}

// A clockwise ring of vertices with a wobbling radius (not convex).
std::vector<MathVec2> Ring (float cx, float cy, float radius) {
    std::vector<MathVec2> v;
    for (unsigned i = 0; i < RING_VERTICES; ++i) {
        const float a = -6.2831853f * (float)i / RING_VERTICES;
        const float r = radius * (1 + 0.15f * sinf(5 * a));
        v.push_back({ cx + r * cosf(a), cy + r * sinf(a) });
    }
    return v;
}

bool PlainInside (const std::vector<MathVec2> & v, const MathVec2 & p, float margin) {
    bool inside = false;
    float nearest = 1e30f;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        if ((v[i].y > p.y) != (v[j].y > p.y) && p.x < v[j].x + (p.y - v[j].y) * (v[i].x - v[j].x) / (v[i].y - v[j].y))
            inside = !inside;
        nearest = fminf(nearest, MathDistSqPointSegment2(p, v[j], v[i]));
    }
    return inside && nearest >= margin * margin;
}

} // namespace

int main () {
    IGrDeviceSetDriverEntry(DDI_INTERFACE_DX9, TakeEverything);
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    MapVisReset();
    MapVisSetAllVisible();
    CTerrain * terrain = TerrainCreate({ MAP_RECT[0], MAP_RECT[1], MAP_RECT[2], MAP_RECT[3] }, 0);
    const uint32_t values[] = { 0 };
    TerrainSetTileValues(terrain, 1, values);

    CZones * zones = ZonesCreate(MAP_RECT, 0);
    ZonesSetTerrain(zones, terrain);
    const uint32_t fadeClasses[] = { 0, 0, 0, 0, 0 }, counts[] = { 1, 1, 1, 1, 1 }, flags[] = { 0, 0, 0, 0, 0 };
    const float radii[] = { 4, 12, 25, 50, 100 }, clearances[] = { 0, 5, 10, 20, 40 };
    const float densities[] = { 1, 0.8f, 0.6f, 0.5f, 0.4f }, scales[] = { 0, 0.2f, 0.2f, 0.2f, 0.2f };
    const float cumulative[] = { 1, 1, 1, 1, 1 };
    const uint8_t patterns[] = { 0, 1, 2, 0, 3 };
    const wchar_t * names[] = { L"bench_grass.mdl", L"bench_bush.mdl", L"bench_shrub.mdl", L"bench_rock.mdl",
        L"bench_tree.mdl" };
    IZones::ZoneDef * def = ZoneDefCreate(&zones->defs, 1, nullptr, 5, { fadeClasses, radii, clearances, densities,
        scales, patterns, counts, cumulative, flags, names });
    std::vector<std::vector<MathVec2>> rings;
    for (int y = -2; y <= 2; ++y) {
        for (int x = -2; x <= 2; ++x)
            rings.push_back(Ring(x * 18000.5f, y * 18000.5f, 8000));
    }
    for (const std::vector<MathVec2> & ring : rings)
        ZoneLink(&zones->set, ZoneCreate(&zones->set, def, RING_VERTICES, ring.data(), 11, 0, ~0u, nullptr));

    // A jump of 40 cells back and forth: every level is recentred each time.
    unsigned flip = 0;
    const double jump = BenchTime([&] {
        const float x = (flip++ & 1) ? 3840.5f : 0.5f;
        ZonesUpdate(zones, { x, 100.5f, -1000 }, { x + 1000, 100.5f, 0 });
    }, 1.0);
    // A walk by one cell a frame.
    unsigned step = 0;
    const double walk = BenchTime([&] {
        const float x = -20000 + 96.0f * (float)(step++ % 400);
        ZonesUpdate(zones, { x, 100.5f, -1000 }, { x + 1000, 100.5f, 0 });
    }, 1.0);
    unsigned placed = 0;
    for (unsigned n = 1; n <= ZONES_SLOTS_PER_CELL; ++n)
        placed += zones->pools[n - 1].records.Count();

    // Containment at a margin over random points around one ring.
    const IZones::Zone * zone = zones->set.zones[12];
    const std::vector<MathVec2> & ring = rings[12];
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> coord(-10000, 10000);
    std::vector<MathVec2> points(4096);
    for (MathVec2 & p : points)
        p = { coord(rng), coord(rng) };
    unsigned agree = 0, bspInside = 0, plainInside = 0;
    for (const MathVec2 & p : points) {
        const bool a = ZoneContainsPointWithMargin(&zones->set, zone, p, 40), b = PlainInside(ring, p, 40);
        agree += !a || b;                       // the BSP may refuse more, never accept more
        bspInside += a;
        plainInside += b;
    }
    unsigned sink = 0;
    const double bsp = BenchTime([&] {
        for (const MathVec2 & p : points)
            sink += ZoneContainsPointWithMargin(&zones->set, zone, p, 40);
    }, 1.0);
    const double plain = BenchTime([&] {
        for (const MathVec2 & p : points)
            sink += PlainInside(ring, p, 40);
    }, 1.0);

    printf("jump over 32 cells        %8.3f ms   (%.1f %% of a 60 Hz frame)\n", jump * 1e3, 100 * jump / FRAME_SECONDS);
    printf("one-cell step             %8.3f ms   (%.1f %% of a 60 Hz frame; %u records in the pools)\n", walk * 1e3,
        100 * walk / FRAME_SECONDS, placed);
    printf("margin test, BSP          %8.3f us a point\n", bsp * 1e6 / points.size());
    printf("margin test, every edge   %8.3f us a point   (BSP / plain %.2f; inside %u and %u, %u of %u sound; %u)\n",
        plain * 1e6 / points.size(), bsp / plain, bspInside, plainInside, agree, (unsigned)points.size(), sink);
    ZonesDestroy(zones);
    TerrainDestroy(terrain);
    ModelShutdown();
    GrDeviceDestroy(device);
    return 0;
}
