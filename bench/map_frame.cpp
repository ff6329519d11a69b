// A frame of the tests' client map (every layer, flat terrain, ground cover, water,
// shore), written by tests/realm/mapwriter.py into maps/ beside this program, on a
// graphics core whose driver takes every command: MapUpdate with a camera circling the
// middle, the reflection pass and the main pass, against the 16 ms of a 60 Hz frame.
// And the queries the game asks most, against brute force in the same run:
// MapQueryAltitude and MapQueryIntersect against testing every terrain triangle.
//   tools/winerun build/win64/bench/bench_map_frame.exe
#include <windows.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include "engine/map/maplocal.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/mapiter.h"
#include "engine/gr/ddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/file.h"
#include "base/rtl/path.h"
#include "benchmap.h"
#include "benchtime.h"

namespace {

const double   FRAME_SECONDS = 1.0 / 60;
const MathVec3 UP = { 0, 0, -1 };

void Look (const MathVec3 & eye, const MathVec3 & target) {
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 30000, 1.6f, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, UP);
}

// The first hit of a ray on every terrain triangle, tested one by one.
float BruteIntersect (const std::vector<float> & heights, uint32_t w, uint32_t h, const float rect[4],
    const MathVec3 & o, const MathVec3 & d) {
    float best = INFINITY;
    auto vertex = [&] (uint32_t x, uint32_t y) {
        return MathVec3{ rect[0] + 96.0f * x, rect[3] - 96.0f * y, heights[y * (w + 1) + x] };
    };
    auto triangle = [&] (const MathVec3 & a, const MathVec3 & b, const MathVec3 & c) {
        const MathVec3 e1 = { b.x - a.x, b.y - a.y, b.z - a.z }, e2 = { c.x - a.x, c.y - a.y, c.z - a.z };
        const MathVec3 p = { d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x };
        const float det = e1.x * p.x + e1.y * p.y + e1.z * p.z;
        if (fabsf(det) < 1e-9f)
            return;
        const MathVec3 t = { o.x - a.x, o.y - a.y, o.z - a.z };
        const float u = (t.x * p.x + t.y * p.y + t.z * p.z) / det;
        const MathVec3 q = { t.y * e1.z - t.z * e1.y, t.z * e1.x - t.x * e1.z, t.x * e1.y - t.y * e1.x };
        const float v = (d.x * q.x + d.y * q.y + d.z * q.z) / det;
        const float s = (e2.x * q.x + e2.y * q.y + e2.z * q.z) / det;
        if (u >= 0 && v >= 0 && u + v <= 1 && s >= 0 && s < best)
            best = s;
    };
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            triangle(vertex(x, y), vertex(x + 1, y), vertex(x, y + 1));
            triangle(vertex(x + 1, y), vertex(x + 1, y + 1), vertex(x, y + 1));
        }
    }
    return best;
}

} // namespace

int main () {
    const CBenchMap loaded(L"maps\\client.bloated.map", L"bench_map_frame.dat");
    if (!loaded.Loaded())
        return 1;
    CMap * map = MapGetCurrent();
    float rect[4];
    MapGetRect(rect);
    const MathVec3 middle = { (rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2, -200 };

    // Frames: the camera circles the middle 1500 units out, 1000 up.
    unsigned frame = 0;
    auto oneFrame = [&] {
        const float a = 0.01f * (float)frame++;
        const MathVec3 eye = { middle.x + 1500 * cosf(a), middle.y + 1500 * sinf(a), middle.z - 1000 };
        Look(eye, middle);
        MathVec3 direction;
        MapUpdate(FRAME_SECONDS, eye, middle, UP, &direction);
        MapRenderReflection((float)FRAME_SECONDS, 0, nullptr);
        TArray<GrModelHandle *> models;
        bool clear;
        uint32_t colour;
        MapRender((float)FRAME_SECONDS, &models, nullptr, &clear, &colour);
    };
    for (unsigned i = 0; i < 60; ++i)
        oneFrame();                         // the terrain around the first views is built
    const double frameTime = BenchTime(oneFrame, 1.0);
    printf("map frame (update, both passes) %8.3f ms   (%5.1f%% of a 16 ms frame)\n", frameTime * 1e3,
        frameTime / FRAME_SECONDS * 100);

    // Queries at points over the map, against every triangle.
    uint32_t w = 0, h = 0;
    TerrainGetDims(map->terrain, &w, &h);
    std::vector<float> heights((w + 1) * (h + 1));
    CTileCursor<float> cursor;
    TerrainHeightCursorBegin(map->terrain, { 0, 0, w + 1, h + 1 }, &cursor);
    for (unsigned i = 0; i < heights.size(); ++i, cursor.Next())
        heights[i] = *cursor;
    unsigned q = 0;
    const double altitude = BenchTime([&] {
        const float f = (float)(q++ % 977) / 977;
        float z;
        MapQueryAltitude({ rect[0] + f * (rect[2] - rect[0]), rect[1] + (1 - f) * (rect[3] - rect[1]), 0, 0 }, 0, &z,
            nullptr);
    });
    const MathVec3 down = { 0.3f, 0.2f, 0.9327379f };
    double intersect = BenchTime([&] {
        const float f = (float)(q++ % 977) / 977;
        MathVec3 point;
        unsigned plane;
        MapQueryIntersect({ rect[0] + f * (rect[2] - rect[0]), middle.y, -3000 }, down, &point, &plane);
    });
    double sink = 0;                        // keeps the brute force from being dropped
    const double brute = BenchTime([&] {
        const float f = (float)(q++ % 977) / 977;
        const float hit = BruteIntersect(heights, w, h, rect, { rect[0] + f * (rect[2] - rect[0]), middle.y, -3000 },
            down);
        sink += std::isfinite(hit) ? hit : 0;
    });
    printf("MapQueryAltitude                %8.3f us\n", altitude * 1e6);
    printf("MapQueryIntersect               %8.3f us\n", intersect * 1e6);
    printf("every terrain triangle (%u)   %8.3f us   (brute / query %.0f)\n", w * h * 2, brute * 1e6,
        brute / intersect);
    printf("(sum of brute-force distances %.0f)\n", sink);
    return 0;
}
