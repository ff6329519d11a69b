// The frontier's trace of a world of 168 maps of two factions (world 2's count, spread as
// the realm's world 2 is wide) against the same grid sampled without the distance cull:
// every source's influence and slope computed at every grid point (the trace's sampling
// with nothing skipped, and without its intercepts and chains), in the same run.
//   tools/winerun build/win64/bench/bench_map_frontier.exe
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>
#include "benchtime.h"
#include "vd/ui/game/map/gmmaplocal.h"

namespace {

struct Source { uint32_t faction; float x, y; };

// The reference: the field's value at every grid point with every source summed.
float SampleAll (const std::vector<Source> & sources, const float box[4], const uint32_t counts[2]) {
    const float a = 20, start = 500, end = 1000, m = (1 / (start / a + 1)) / (end - start);
    float checksum = 0;
    for (uint32_t j = 1; j <= counts[1]; ++j)
        for (uint32_t i = 1; i <= counts[0]; ++i) {
            const float x = box[0] + (float)i * 25, y = box[1] + (float)j * 25;
            float own = 0, other = 0, g[2][2] = {};
            for (const Source & s : sources) {
                const float d = std::sqrt((x - s.x) * (x - s.x) + (y - s.y) * (y - s.y));
                const float q = d / a + 1;
                const float f = d >= end ? 0 : d < start ? 1 / q : (end - d) * m;
                const float slope = d >= end ? 0 : d < start ? -1 / a / (q * q) : -m;
                const unsigned k = s.faction == 0 ? 0 : 1;
                (k ? other : own) += f;
                if (d > 0) {
                    g[k][0] += slope * (x - s.x) / d;
                    g[k][1] += slope * (y - s.y) / d;
                }
            }
            const float wo = 1 / ((own + 1) * (own + 1)), wx = 1 / ((other + 1) * (other + 1));
            checksum += (1 - 1 / (own + 1)) - (1 - 1 / (other + 1)) + wo * g[0][0] - wx * g[1][0]
                + wo * g[0][1] - wx * g[1][1];
        }
    return checksum;
}

} // namespace

int main () {
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> x(0, 5000), y(-4000, 0);
    std::vector<Source> sources;
    CMapFrontier frontier;
    frontier.SetFalloff(20, 500, 1000, 0);
    frontier.SetGrid(25);
    frontier.SetAlpha(0.17f, 0.18f);
    for (uint32_t map = 0; map < 168; ++map) {
        // The factions hold the two halves of the world, with a ragged border.
        Source s = { 0, x(rng), y(rng) };
        s.faction = s.x + (float)(rng() % 800) < 2900 ? 0 : 1;
        sources.push_back(s);
        frontier.SetSource(map, s.faction, s.x, s.y);
    }
    float box[4];
    uint32_t counts[2];
    frontier.Grid(box, counts);
    TArray<CMapFrontierChain> chains(16);
    const double trace = BenchTime([&] { frontier.Trace(0, &chains); });
    // The samples' sum is printed, so that the sampling is not optimised away.
    double sum = 0;
    const double all = BenchTime([&] { sum += SampleAll(sources, box, counts); });
    printf("grid %u x %u, %u intercepts in %u chains\n", counts[0], counts[1], frontier.Nodes().Count(),
        chains.Count());
    printf("trace with the cull %8.2f ms\nsampling without it %8.2f ms (sum %g)\nratio %.2f\n", trace * 1000,
        all * 1000, sum, trace / all);
    return 0;
}
