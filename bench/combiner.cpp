// Model transform combiner: updates of a skinned model (60 bone transforms set, then
// 120 vertex groups blending 1 to 4 of them combined and their bounds moved) against a
// plain loop that copies the same 60 matrices and averages each group's matrices into
// an array, in the same run. Prints updates per millisecond, the ratio, and the time
// of the combiner's two halves.
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>
#include "benchtime.h"
#include "engine/gr/grcombiner.h"
#include "engine/gr/grtrans.h"

namespace {

// Feeds one made-up skin to the engine's combiner and to a hand-written averaging loop. CSkin
// supplies the group layout to both: the combiner asks for it through the geometry interface, the
// plain loop reads the vectors directly. main prepares the bone matrices once and builds the
// combiner before any timing. It then times the whole update, its two halves separately, and last
// the plain loop.
const unsigned BONES  = 60;
const unsigned GROUPS = 120;

class CSkin : public CGrCombinerGeometry {
public:
    CSkin () {
        std::mt19937 rng(60);
        for (unsigned g = 0; g < GROUPS; ++g) {
            const unsigned n = 1 + g % 4;
            m_counts.push_back(n);
            // The fixed seed gives the same layout in every run. A group's indices lie at offsets
            // 0, 13, 26 and 39 plus 0 to 4, a spread of at most 43 before wrapping at 60, so no
            // bone occurs twice in a group.
            for (unsigned i = 0; i < n; ++i)
                m_indexes.push_back((g * 7 + i * 13 + rng() % 5) % BONES);
        }
    }
    bool     IsDynamic () const override { return false; }
    unsigned GetGroupCount () const override { return GROUPS; }
    unsigned GetTransformSlotCount () const override { return BONES; }
    // Hands out pointers into the skin's own vectors, so the skin must outlive their use. The
    // indices are one flat list, and the counts tell where each group ends.
    void     GetGroupTransforms (const uint32_t ** counts, const uint32_t ** indexes) const override {
        *counts = m_counts.data();
        *indexes = m_indexes.data();
    }
    void     CalcGroupBounds (GrBound bounds[]) const override {
        for (unsigned g = 0; g < GROUPS; ++g)
            bounds[g] = { { (float)g, 0, 0 }, 1, { 0.5f, 0.5f, 0.5f } };
    }
    void     GetCurrentBound (GrBound *) const override {}

    std::vector<uint32_t> m_counts;
    std::vector<uint32_t> m_indexes;
};

} // namespace

int main () {
    std::vector<GrMatrix> bones(BONES);
    for (unsigned k = 0; k < BONES; ++k) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, { (float)k, 1, 2 });
        GrTransformRotate(GR_TRANSFORM_WORLD, 0.01f * k, { 0, 0, 1 });
        // Copied out by value, because the next bone resets the same world transform.
        bones[k] = *GrTransformGetTop(GR_TRANSFORM_WORLD);
    }

    const CSkin skin;
    const CGrCombinerGeometry * geometry[] = { &skin };
    GrCombiner combiner;
    IGrCombinerBuild(&combiner, 1, geometry);
    GrBound worldBound;
    const double combined = BenchTime([&] {
        for (unsigned k = 0; k < BONES; ++k) {
            // The slot call below is given no matrix, so the bone's matrix has to be loaded as the
            // world transform first.
            GrTransformLoad(GR_TRANSFORM_WORLD, bones[k]);
            IGrCombinerSetTransform(&combiner, k, 0);
        }
        IGrCombinerUpdate(&combiner, 1, geometry, &worldBound, 0);
    });

    // The halves: setting the transforms, and the update (combining and bounds).
    const double setting = BenchTime([&] {
        for (unsigned k = 0; k < BONES; ++k) {
            GrTransformLoad(GR_TRANSFORM_WORLD, bones[k]);
            IGrCombinerSetTransform(&combiner, k, 0);
        }
    });
    const double updating = BenchTime([&] {
        // No transform is set in this half, so the dirty mark is raised by hand for each pass to
        // combine again.
        combiner.m_combinedDirty = 1;
        IGrCombinerUpdate(&combiner, 1, geometry, &worldBound, 0);
    });

    std::vector<GrMatrix> copies(BONES), averages(GROUPS);
    float checksum = 0;
    const double plain = BenchTime([&] {
        for (unsigned k = 0; k < BONES; ++k)
            copies[k] = bones[k];
        const uint32_t * indexes = skin.m_indexes.data();
        for (unsigned g = 0; g < GROUPS; ++g) {
            const unsigned n = skin.m_counts[g];
            GrMatrix & out = averages[g];
            // Starts from the group's first matrix, flags included, so the sum begins at the
            // second; a group of one is just copied and scaled by 1.
            out = copies[indexes[0]];
            for (unsigned i = 1; i < n; ++i) {
                const GrMatrix & next = copies[indexes[i]];
                for (unsigned r = 0; r < 3; ++r) {
                    for (unsigned c = 0; c < 4; ++c)
                        out.m[r][c] += next.m[r][c];
                }
                out.flags |= next.flags;
            }
            const float scale = 1.0f / n;
            for (unsigned r = 0; r < 3; ++r) {
                for (unsigned c = 0; c < 4; ++c)
                    out.m[r][c] *= scale;
            }
            indexes += n;
        }
        // Reads a result of every pass, so the averages are used; the printed sum grows with the
        // number of passes.
        checksum += averages[GROUPS - 1].m[0][3];
    });
    // The times are in seconds, so 1e-3 / time is updates per millisecond: 20 us gives 50. A ratio
    // above 1 means the combiner is faster.
    printf("skinned model, %u transforms, %u groups of 1 to 4: combiner %7.1f updates/ms, plain averages %7.1f "
        "updates/ms, ratio %.2f\n", BONES, GROUPS, 1e-3 / combined, 1e-3 / plain, plain / combined);
    printf("combiner halves: setting %.2f us, combining with bounds %.2f us (checksum %g)\n", setting * 1e6,
        updating * 1e6, (double)checksum);
    return 0;
}
