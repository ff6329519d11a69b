// The score chart's line: one rebuild of the visible window (at most floor(width)
// samples from the first visible one) of a three-hour series (5400 samples, one per two
// seconds) at width 512, at scroll offsets across the match, against building every
// sample's ribbon into a std::vector.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>
#include "benchtime.h"
#include "vd/ui/game/score/scorehistory.h"

int main () {
    const uint32_t SAMPLES = 5400;
    const float WIDTH = 512, HEIGHT = 256;
    std::vector<uint32_t> samples(SAMPLES);
    for (uint32_t i = 0; i < SAMPLES; ++i)
        samples[i] = (uint32_t)(127.5 + 120 * std::sin(i * 0.013) + 7 * std::sin(i * 0.37));
    const uint32_t extent = ScoreHistoryExtent(SAMPLES, WIDTH);
    uint32_t vertexCount = 0, indexCount = 0;
    ScoreHistoryBudget(SAMPLES, 0, WIDTH, &vertexCount, &indexCount);
    std::vector<ScoreHistoryVertex> vertices(vertexCount);
    std::vector<uint16_t> indices(indexCount);
    uint32_t step = 0;
    const double window = BenchTime([&] {
        const uint32_t offset = (step++ * 1234u) % (extent + 1) & ~1u;
        uint32_t v, n;
        ScoreHistoryBudget(SAMPLES, ScoreHistoryFirstSample(offset), WIDTH, &v, &n);
        if (n)
            ScoreHistoryBuildRibbon(samples.data(), SAMPLES, offset, WIDTH, HEIGHT, vertices.data(), indices.data());
    });
    uint32_t allVertices = 0, allIndices = 0;
    ScoreHistoryBudget(SAMPLES, 0, (float)SAMPLES, &allVertices, &allIndices);
    const double whole = BenchTime([&] {
        std::vector<ScoreHistoryVertex> v(allVertices);
        std::vector<uint16_t> n(allIndices);
        ScoreHistoryBuildRibbon(samples.data(), SAMPLES, 0, (float)SAMPLES, HEIGHT, v.data(), n.data());
    });
    std::vector<ScoreHistoryVertex> keptVertices(allVertices);
    std::vector<uint16_t> keptIndices(allIndices);
    const double wholeKept = BenchTime([&] {
        ScoreHistoryBuildRibbon(samples.data(), SAMPLES, 0, (float)SAMPLES, HEIGHT, keptVertices.data(),
            keptIndices.data());
    });
    printf("%u samples, width %g: the window %u vertices, the whole %u\n", SAMPLES, (double)WIDTH, vertexCount,
        allVertices);
    printf("window rebuild           %8.2f us\n", window * 1e6);
    printf("every sample's ribbon    %8.2f us\n", whole * 1e6);
    printf("  into kept arrays       %8.2f us\n", wholeKept * 1e6);
    printf("ratio                    %8.1f\n", whole / window);
    return 0;
}
