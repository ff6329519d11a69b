// The game camera's frame on hilly ground: the orbit state's solve (terrain pitch toward
// both eyes, the line of sight, the eye lifted out of the terrain) with its focus
// circling over the terrain tests' ridges (hills.map, written beside this program by
// tests/vd/ui/game/gen_walk_maps.py), against the 16 ms of a 60 Hz frame; and the lift
// alone against a sphere swept down onto every cell of the map, in the same run.
//   tools/winerun build/win64/bench/bench_cam_solve.exe
#include <windows.h>
#include <cmath>
#include <cstdio>
#include <vector>
#include "engine/map/map.h"
#include "engine/map/maplocal.h"
#include "engine/map/mapiter.h"
#include "vd/ui/game/gmcamlocal.h"
#include "vd/ui/game/gmcammath.h"
#include "benchmap.h"
#include "benchtime.h"

namespace {

const double FRAME_SECONDS = 1.0 / 60;
const float  CELL          = 96;
const float  EYE_RADIUS    = 50;
const float  DROP          = 10000;

// The lift of the eye as a sphere swept down onto both triangles of every cell.
MathVec3 LiftOverEveryCell (const std::vector<float> & heights, uint32_t columns, uint32_t rows, const float rect[4],
    const MathVec3 & p) {
    const MathVec4 origin = { p.x, p.y, p.z - DROP, EYE_RADIUS };
    const MathVec3 down = { 0, 0, 1 };
    float best = INFINITY;
    for (uint32_t w = 0; w < rows; ++w) {
        for (uint32_t c = 0; c < columns; ++c) {
            const float * row = &heights[w * (columns + 1) + c];
            const float ax = rect[0] + CELL * c, bx = ax + CELL, ay = rect[3] - CELL * w, cy = ay - CELL;
            const MathVec3 a = { ax, ay, row[0] }, b = { bx, ay, row[1] };
            const MathVec3 cc = { ax, cy, row[columns + 1] }, dd = { bx, cy, row[columns + 2] };
            float t;
            if (MathSweptSphereTriangle(origin, down, DROP, a, b, cc, &t) && t < best)
                best = t;
            if (MathSweptSphereTriangle(origin, down, DROP, cc, b, dd, &t) && t < best)
                best = t;
        }
    }
    return std::isfinite(best) ? MathVec3 { p.x, p.y, p.z - DROP + best } : p;
}

} // namespace

int main () {
    const CBenchMap loaded(L"walkmaps\\hills.map", L"bench_cam_solve.dat");
    if (!loaded.Loaded())
        return 1;
    float rect[4];
    MapGetRect(rect);
    const float middleX = (rect[0] + rect[2]) / 2, middleY = (rect[1] + rect[3]) / 2;
    const float radius = 0.3f * (rect[2] - rect[0]);

    // The focus walks a circle over the ridges, 80 above the ground, facing along it;
    // the camera looks at it from its standard 400 at the standard pitch.
    CCamState state;
    state.m_flags |= CAM_FLAG_PERSISTENT;
    unsigned frame = 0;
    std::vector<MathVec3> eyes;
    auto oneFrame = [&] {
        const float a = 0.004f * (float)frame++;
        const MapPoint ground = { middleX + radius * cosf(a), middleY + radius * sinf(a), 0, 0 };
        const MathVec3 focus = { ground.x, ground.y, MapGetAltitude(ground, 0) - 80 };
        state.SetYawFromDirection({ -sinf(a), cosf(a) });
        state.Solve((float)FRAME_SECONDS, CAM_TENSION_DEFAULT, focus, { -sinf(a), cosf(a) }, 1.3f);
        if (eyes.size() < 977)
            eyes.push_back(state.m_eye.goal);
    };
    for (unsigned i = 0; i < 977; ++i)
        oneFrame();
    const double solve = BenchTime(oneFrame, 1.0);

    // The lift alone, at the eyes the solve reached, and over every cell.
    const MapTileRect vertices = MapGetVertexRect();
    const uint32_t columns = vertices.x1 - 1, rows = vertices.y1 - 1;
    std::vector<float> heights(vertices.x1 * vertices.y1);
    CTileCursor<float> cursor;
    MapTileCursorBegin(&cursor, { 0, 0, vertices.x1, vertices.y1 });
    for (unsigned i = 0; i < heights.size(); ++i, cursor.Next())
        heights[i] = *cursor;
    unsigned q = 0;
    double sink = 0;                        // keeps both from being dropped
    const double lift = BenchTime([&] { sink += CamLiftOutOfTerrain(eyes[q++ % eyes.size()], EYE_RADIUS).z; });
    const double brute = BenchTime([&] {
        sink += LiftOverEveryCell(heights, columns, rows, rect, eyes[q++ % eyes.size()]).z;
    });
    unsigned differ = 0;
    for (const MathVec3 & eye : eyes) {
        const MathVec3 close = CamLiftOutOfTerrain(eye, EYE_RADIUS);
        const MathVec3 every = LiftOverEveryCell(heights, columns, rows, rect, eye);
        differ += fabsf(close.z - every.z) > 0.01f;
    }

    printf("camera solve on %u x %u cells   %8.3f us   (%5.2f%% of a 16 ms frame)\n", columns, rows, solve * 1e6,
        solve / FRAME_SECONDS * 100);
    printf("eye lift, cells near the eye    %8.3f us\n", lift * 1e6);
    printf("eye lift, every cell (%u)     %8.3f us   (every / near %.0f)\n", columns * rows * 2, brute * 1e6,
        brute / lift);
    printf("(eyes where the two lifts differ: %u of %zu; sum %.0f)\n", differ, eyes.size(), sink);
    return differ ? 1 : 0;
}
