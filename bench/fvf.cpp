// Vertex conversion: each of the 44 fast converters against the general path on the
// same vertices, in the same run, with a memcpy of the converter's output bytes as
// the ceiling. Prints million vertices per second and the fast/general ratio.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>
#include "benchtime.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grmatrix.h"

namespace {

// Times vertex converters on buffers of random vertices. Main builds one set of matrices, then for
// each table entry makes a source buffer in that entry's format and runs the fast routine, the
// general routine and a plain copy over it. Both conversions write the same destination buffer,
// which the copy then reads.
const uint32_t VERTICES = 4096;
// Also the size of the matrix array, so a group index written into a vertex must stay below it.
const unsigned GROUPS   = 8;

std::vector<uint8_t> RandomVertices (std::mt19937 & rng, uint32_t fvf) {
    const uint32_t stride = GrFvfGetVertexBytes(fvf);
    std::vector<uint8_t> bytes((size_t)stride * VERTICES);
    std::uniform_real_distribution<float> unit(-1, 1);
    for (uint32_t i = 0; i < VERTICES; ++i) {
        uint8_t * v = bytes.data() + (size_t)i * stride;
        // Writes a 4-byte float per step, so the stride must be a multiple of 4 or the last vertex
        // would be overrun.
        for (uint32_t offset = 0; offset < stride; offset += 4) {
            const float f = unit(rng);
            memcpy(v + offset, &f, 4);
        }
        if (fvf & GR_FVF_GROUP) {
            // Vertices 0 to 63 get group 0, vertex 130 gets 130 / 64 = 2, and vertex 512 wraps
            // back to 0.
            const uint32_t group = (i / 64) % GROUPS;    // runs of one group, as in models
            memcpy(v + 12, &group, 4);
        }
    }
    return bytes;
}

} // namespace

int main () {
    // The fixed seed repeats the same data each run; matrices and sources draw from this one
    // generator, so reordering the draws changes the data.
    std::mt19937 rng(44);
    std::vector<GrMatrix> matrices(GROUPS);
    std::uniform_real_distribution<float> unit(-1, 1);
    for (GrMatrix & m : matrices) {
        for (unsigned r = 0; r < 3; ++r) {
            for (unsigned c = 0; c < 4; ++c)
                m.m[r][c] = unit(rng);
        }
        m.flags = GR_MATRIX_ROTATION;
    }

    printf("%u vertices per run; million vertices per second\n", VERTICES);
    printf(" #   dest  source  transform      fast   general  fast/general    memcpy\n");
    const GrFvfConverter * converters = IGrFvfGetConverters();
    double fastSum = 0, generalSum = 0;
    for (unsigned i = 0; i < GR_FVF_FAST_CONVERTERS; ++i) {
        const GrFvfConverter & c = converters[i];
        const std::vector<uint8_t> source = RandomVertices(rng, c.sourceFvf);
        const size_t destBytes = (size_t)GrFvfGetVertexBytes(c.destFvf) * VERTICES;
        std::vector<uint8_t> dest(destBytes), copy(destBytes);
        const double fast = BenchTime([&] {
            c.convert(dest.data(), dest.data() + destBytes, source.data(), VERTICES, matrices.data());
        }, 0.05);
        const double general = BenchTime([&] {
            IGrFvfConvertGeneral(dest.data(), c.destFvf, source.data(), c.sourceFvf, VERTICES, matrices.data(),
                c.transform != 0);
        }, 0.05);
        const double ceiling = BenchTime([&] { memcpy(copy.data(), dest.data(), destBytes); }, 0.05);
        // Times are in seconds per run: 4096 vertices in 10 us print as 409.6. General time over
        // fast time is above 1 when the fast routine wins.
        printf("%2u 0x%04x 0x%04x %-9s %9.1f %9.1f %13.2f %9.1f\n", i + 1, c.destFvf, c.sourceFvf,
            c.transform ? "yes" : "no", VERTICES / fast * 1e-6, VERTICES / general * 1e-6, general / fast,
            VERTICES / ceiling * 1e-6);
        // Summing times weights the closing ratio toward the slower formats, unlike a mean of the
        // per-row ratios.
        fastSum += fast;
        generalSum += general;
    }
    printf("all 44: fast/general %.2f\n", generalSum / fastSum);
    return 0;
}
