// The terrain around a moving camera: a 1024 x 1024-tile map generated here, a camera
// walking over it (40 units a frame) and now and then jumping 20000 units, each frame a
// camera update with its pass of terrain work. Reported: the time of a walking frame at
// the frame budget (3000) and of a jump's frame (the jump allowance, 5000 budget units a
// thousand times over), against the 16 ms of a 60 Hz frame, with the frames over 16 ms
// from each jump to the next; and, as a reference measured
// in the same run, the same number of chunks' reduced vertices written straight from
// the heights (the least any build of them costs).
//   tools/winerun build/win64/bench/bench_terrain.exe
#include <windows.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>
#include "engine/map/terrain/terrain.h"
#include "benchtime.h"

namespace {

const unsigned TILES = 1024;
const float    SIDE = TILES * 96.0f;
const unsigned WALK_FRAMES = 900;
const unsigned JUMP_EVERY = 150;
const float    WALK_STEP = 40;
const float    JUMP = 20000;
const double   FRAME_SECONDS = 1.0 / 60;

float Height (unsigned x, unsigned y) {
    const float fx = (float)x, fy = (float)y;
    return 700 * sinf(fx * 0.031f) * cosf(fy * 0.027f) + 260 * sinf((fx + fy) * 0.093f)
        + 90 * sinf(fx * 0.71f) * sinf(fy * 0.57f) - 300;
}

struct Stats {
    double mean, p95, worst;
    unsigned count;
};

Stats Summarise (std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    double sum = 0;
    for (double s : samples)
        sum += s;
    const size_t n = samples.size();
    return { sum / n, samples[std::min(n - 1, n * 95 / 100)], samples[n - 1], (unsigned)n };
}

void Report (const char what[], const Stats & s) {
    printf("%-34s %4u frames  mean %7.3f ms  p95 %7.3f ms  worst %8.3f ms  (worst %5.1f%% of a 16 ms frame)\n", what,
        s.count, s.mean * 1e3, s.p95 * 1e3, s.worst * 1e3, s.worst / FRAME_SECONDS * 100);
}

// A walk over a fresh terrain at a budget (TerrainSetBudget's, or the creation's 3 when
// negative): the seconds of each walking and each jumping frame, and for each jump the
// frames over 16 ms from it to the next (its coarse view and then its detail).
void Walk (int budget, std::vector<double> * walking, std::vector<double> * jumps, std::vector<unsigned> * overs) {
    CTerrain * terrain = TerrainCreate({ 0, -SIDE, SIDE, 0 }, 0);
    CTileCursor<float> cursor;
    TerrainHeightCursorBegin(terrain, { 0, 0, TILES + 1, TILES + 1 }, &cursor);
    for (unsigned y = 0; y <= TILES; ++y) {
        for (unsigned x = 0; x <= TILES; ++x, cursor.Next())
            *cursor = Height(x, y);
    }
    TerrainUpdateChunkHeightBounds(terrain, { 0, 0, TILES / 32, TILES / 32 });
    if (budget >= 0)
        TerrainSetBudget(terrain, (unsigned)budget);
    float x = 0.2f * SIDE, y = -0.2f * SIDE;
    const auto ground = [&] (float px, float py) {
        float z = 0;
        TerrainQueryAltitude(terrain, { px, py, 1 }, &z, nullptr);
        return z - 900;
    };
    // The first view is built whole before the walk starts.
    TerrainUpdateCamera(terrain, { x, y, ground(x, y) }, { x + 1000, y, 0 }, true);
    TerrainDrainTasks(terrain);
    for (unsigned frame = 1; frame <= WALK_FRAMES; ++frame) {
        const bool jump = frame % JUMP_EVERY == 0;
        if (jump) {
            x = fmodf(x + JUMP, 0.8f * SIDE) + 0.1f * SIDE;
            y = -fmodf(-y + 0.5f * JUMP, 0.8f * SIDE) - 0.1f * SIDE;
        }
        else {
            // A slow curve across the map.
            const float heading = frame * 0.004f;
            x += WALK_STEP * cosf(heading);
            y -= WALK_STEP * sinf(heading);
        }
        const MathVec3 eye = { x, y, ground(x, y) };
        const double start = BenchSeconds();
        TerrainUpdateCamera(terrain, eye, { x + 1000, y, eye.z }, true);
        const double elapsed = BenchSeconds() - start;
        (jump ? jumps : walking)->push_back(elapsed);
        if (jump)
            overs->push_back(0);
        if (!overs->empty() && elapsed > FRAME_SECONDS)
            ++overs->back();
    }
    TerrainDestroy(terrain);
}

} // namespace

void ReportOvers (const std::vector<unsigned> & overs) {
    printf("%-34s", "  frames over 16 ms per jump:");
    for (unsigned n : overs)
        printf(" %u", n);
    printf("  (worst %u)\n", overs.empty() ? 0 : *std::max_element(overs.begin(), overs.end()));
}

int main () {
    std::vector<double> walking, jumps;
    std::vector<unsigned> overs;
    Walk(0, &walking, &jumps, &overs);
    Report("walking, budget 3000", Summarise(walking));
    Report("jumping 20000 units, allowance", Summarise(jumps));
    ReportOvers(overs);
    walking.clear();
    jumps.clear();
    overs.clear();
    Walk(-1, &walking, &jumps, &overs);
    Report("walking, the creation's budget 3", Summarise(walking));
    Report("jumping, the creation's budget 3", Summarise(jumps));
    ReportOvers(overs);

    // Reference: 289 chunks' reduced grids (a 17 x 17 view) written from the heights.
    CTerrain * terrain = TerrainCreate({ 0, -SIDE, SIDE, 0 }, 0);
    std::vector<float> grid(33 * 33 * 8);
    const double reference = BenchTime([&] {
        for (unsigned c = 0; c < 289; ++c) {
            const unsigned cx = c % 17 * 32, cy = c / 17 * 32;
            CTileCursor<float> rows;
            TerrainHeightCursorBegin(terrain, { cx, cy, cx + 33, cy + 33 }, &rows);
            for (unsigned v = 0; v < 33 * 33; ++v, rows.Next()) {
                float * out = &grid[v * 8];
                out[0] = cx * 96.0f + v % 33 * 96.0f;
                out[1] = -(cy * 96.0f + v / 33 * 96.0f);
                out[2] = *rows;
            }
        }
    });
    printf("%-34s             %7.3f ms for a whole view's vertices\n", "reference: plain vertex copies", reference * 1e3);
    TerrainDestroy(terrain);
    return 0;
}
