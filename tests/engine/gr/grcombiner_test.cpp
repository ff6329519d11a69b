/*
 * Checks how a combiner turns a model's world transforms into one matrix per group and one world
 * bound per submodel. A helper model owns the geometry and feeds matrices through the shared world
 * stack; a build assigns slots and instructions, sets fill the slots, and an update blends, clears
 * the dirty flag and writes the bounds. Blending overwrites slots that held inputs, so a blended
 * transform has to be set again before the next blend relies on it. Expected values come from
 * hand-worked layouts, plain averages over random layouts, captured log lines and assertion
 * deaths.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include "engine/gr/grcombiner.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grtrans.h"
#include "support/combinergeometry.h"
#include "support/loglines.h"
#include "grtest.h"

namespace {

typedef std::vector<uint32_t>              WordList;
// One inner list per matrix group, holding the world transform indexes it uses: { { 0 }, { 1, 2 }
// } is a group that takes transform 0 directly and one that averages 1 and 2.
typedef CombinerGroups                     Groups;
typedef std::vector<std::wstring>          Lines;

const uint32_t END = 0xFFFFFFFF;

// A model's worth of submodels and their world bounds.
struct Model {
    std::vector<CTestGeometry>               geometry;
    // Points into geometry, so that vector must not be resized after construction, and a whole
    // Model must not be copied: the copy would still point at the source's geometry. Copy the
    // combiner alone instead.
    std::vector<const CGrCombinerGeometry *> pointers;
    std::vector<GrBound>                     worldBounds;
    GrCombiner                               combiner;

    explicit Model (const std::vector<CTestGeometry> & submodels) : geometry(submodels) {
        for (const CTestGeometry & geo : geometry)
            pointers.push_back(&geo);
        worldBounds.resize(geometry.size());
        IGrCombinerBuild(&combiner, Count(), pointers.data());
    }
    unsigned Count () const { return (unsigned)geometry.size(); }
    // Needs a dirty combiner or some dynamic geometry, otherwise the update asserts. The id turns
    // up in log lines in hex.
    void Update (uint32_t debugId = 0x2A) {
        IGrCombinerUpdate(&combiner, Count(), pointers.data(), worldBounds.data(), debugId);
    }
    // The world stack's top becomes world transform `index`.
    void Set (uint32_t index, const GrMatrix & m, uint32_t debugId = 0x2A) {
        // The set call takes its matrix from the stack top, not from an argument, so the load has
        // to come first. Whatever was on top before is lost.
        GrTransformLoad(GR_TRANSFORM_WORLD, m);
        IGrCombinerSetTransform(&combiner, index, debugId);
    }
};

using grtest::Array;
using grtest::Translation;

// A rotation about an axis, a uniform scale and a translation, with their flags.
GrMatrix Placement (std::mt19937 & rng) {
    std::uniform_real_distribution<float> unit(-1, 1);
    // The top still holds what an earlier Set or Placement left there.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // About one placement in three is scaled, by a factor between 0.5 and 2.5, so never by zero or
    // a negative number.
    if (rng() % 3 == 0)
        GrTransformScale(GR_TRANSFORM_WORLD, 1.5f + unit(rng));
    GrTransformTranslate(GR_TRANSFORM_WORLD, { 10 * unit(rng), 10 * unit(rng), 10 * unit(rng) });
    if (rng() % 2) {
        // Adding 2 keeps z at 1 or more, so the axis has a length to normalize by.
        MathVec3 axis = { unit(rng), unit(rng), unit(rng) + 2 };
        MathVec3Normalize(&axis);
        GrTransformRotate(GR_TRANSFORM_WORLD, 3 * unit(rng), axis);
    }
    return *GrTransformGetTop(GR_TRANSFORM_WORLD);
}

} // namespace

//===========================================================================
// Slot choice and instructions
//===========================================================================
TEST(GrCombinerBuild, SlotsAndInstructions) {
    static const struct Case {
        std::vector<Groups> submodels;
        // Entry k is the slot that stores world transform k. For a single group naming transform 2
        // the list is { 2, 1, 0 }: the group's slot 0 goes to transform 2, then the extra slots go
        // out from the highest index left, slot 1 to transform 1 and slot 2 to transform 0.
        WordList            worldToCombined;
        // Four passes, for groups of four, three, two and one transforms, each closed by END even
        // when empty. An entry is a destination slot followed by its source slots, so 0, 0, 1 in
        // the third pass averages slots 0 and 1 into slot 0. A transform already in its lone
        // group's slot needs no entry.
        WordList            instructions;
        // One slot per group plus one per transform that owns no group's slot: 4 groups and the
        // extra for transform 3 make 5 in the last case.
        unsigned            slots;
        const char *        what;
    } s_cases[] = {
        { { { { 0 } }, { { 1 } }, { { 2 } } }, { 0, 1, 2 }, { END, END, END, END }, 3,
            "three direct placements" },
        { { { { 0 }, { 0 } } }, { 1 }, { END, END, END, 0, 1, END }, 2,
            "a shared transform goes to the later group; the earlier copies it" },
        { { { { 0, 1 } } }, { 0, 1 }, { END, END, 0, 0, 1, END, END }, 2,
            "a blend: the second transform gets the extra slot" },
        { { { { 2 } } }, { 2, 1, 0 }, { END, END, END, END }, 3,
            "transforms no group names get extra slots" },
        { { { { 0, 1, 2, 3 }, { 1, 2 } }, { { 2 }, { 3, 0, 1 } } },
            // 2 stands alone in group 2; 1 goes to group 1 (two transforms); 0 and 3 to
            // group 3 (three), where the lower, 0, keeps the slot and 3 gets slot 4.
            { 3, 1, 2, 4 }, { 0, 3, 1, 2, 4, END, 3, 4, 3, 1, END, 1, 1, 2, END, END }, 5,
            "blends of 4, 3 and 2 read slots before their owners overwrite them" },
    };
    for (const Case & c : s_cases) {
        std::vector<CTestGeometry> geometry;
        for (const Groups & groups : c.submodels)
            geometry.emplace_back(groups);
        Model model(geometry);
        EXPECT_EQ(c.worldToCombined, Array(model.combiner.m_worldToCombined)) << c.what;
        EXPECT_EQ(c.instructions, Array(model.combiner.m_instructions)) << c.what;
        EXPECT_EQ(c.slots, model.combiner.m_combinedTransform.Count()) << c.what;
        // A fresh build counts as dirty, so an update may follow at once.
        EXPECT_EQ(1u, model.combiner.m_combinedDirty) << c.what;
    }
}

TEST(GrCombinerUpdate, BlendsAndCopies) {
    // Transform 0 alone in two groups, and a blend of 1 and 2.
    Model model({ CTestGeometry(Groups{ { 0 } }), CTestGeometry(Groups{ { 0 } }), CTestGeometry(Groups{ { 1, 2 } }) });
    // Three groups and an extra slot for transform 2 make four slots. Transform 1, the lower of
    // the blended pair, sits in the blend's own slot and is overwritten by the average, while
    // transform 2 survives the update.
    model.Set(0, Translation(1, 2, 3));
    model.Set(1, Translation(4, 0, 0));
    GrMatrix rotation;
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformRotate(GR_TRANSFORM_WORLD, 0.5f, { 0, 0, 1 });
    rotation = *GrTransformGetTop(GR_TRANSFORM_WORLD);
    model.Set(2, rotation);
    model.Update();
    EXPECT_EQ(0u, model.combiner.m_combinedDirty);

    unsigned count;
    const GrMatrix * first;
    const GrMatrix * copied;
    IGrCombinerGetSubmodelTransforms(&model.combiner, 0, &count, &first);
    ASSERT_EQ(1u, count);
    IGrCombinerGetSubmodelTransforms(&model.combiner, 1, &count, &copied);
    EXPECT_EQ(1, first->m[0][3]);
    EXPECT_EQ(3, copied->m[2][3]);
    const GrMatrix * blend;
    IGrCombinerGetSubmodelTransforms(&model.combiner, 2, &count, &blend);
    ASSERT_EQ(1u, count);
    // The blend is an unweighted average of each element: an unrotated 1 with the rotation's
    // cosine here, and (4 + 0) / 2 = 2 for the x translation below.
    EXPECT_FLOAT_EQ((1 + rotation.m[0][0]) * 0.5f, blend->m[0][0]);
    EXPECT_FLOAT_EQ(rotation.m[0][1] * 0.5f, blend->m[0][1]);
    EXPECT_FLOAT_EQ(2, blend->m[0][3]);
    // Flags of the inputs are or'ed together, so one rotated input marks the blend as rotated.
    EXPECT_EQ(GR_MATRIX_ROTATION, blend->flags);

    // One static group: its box moves with it. A rotated blend: spheres around spheres.
    const GrBound & moved = model.worldBounds[1];
    EXPECT_FLOAT_EQ(1, moved.m_center.x);       // the bound at the origin moved by (1, 2, 3)
    EXPECT_FLOAT_EQ(2, moved.m_center.y);
    EXPECT_FLOAT_EQ(3, moved.m_center.z);
    EXPECT_FLOAT_EQ(model.geometry[1].m_bounds[0].m_boxExtent.z, moved.m_boxExtent.z);
    EXPECT_FLOAT_EQ(model.geometry[1].m_bounds[0].m_sphereRadius, moved.m_sphereRadius);
    const GrBound & blended = model.worldBounds[2];
    // The moved sphere gets a cube around it, and the bound's radius then reaches the cube's
    // corner, sqrt(3) times the half side.
    EXPECT_NEAR(sqrtf(3) * blended.m_boxExtent.x, blended.m_sphereRadius, 0.01f);     // a sphere's box

    // Saved transforms read the slots; a blended slot reads back as the average.
    TArray<GrMatrix> saved;
    IGrCombinerSaveTransforms(&model.combiner, &saved);
    ASSERT_EQ(3u, saved.Count());
    EXPECT_EQ(1, saved[0].m[0][3]);
    EXPECT_EQ(blend->m[0][0], saved[1].m[0][0]);
    EXPECT_EQ(rotation.m[0][1], saved[2].m[0][1]);
    // Building again zeroes the slots, so the save has to come first.
    IGrCombinerBuild(&model.combiner, model.Count(), model.pointers.data());
    IGrCombinerRestoreTransforms(&model.combiner, 2, saved.Ptr());
    EXPECT_EQ(1u, model.combiner.m_combinedDirty);
    IGrCombinerSaveTransforms(&model.combiner, &saved);
    EXPECT_EQ(1, saved[0].m[0][3]);
    EXPECT_EQ(0, saved[2].m[0][0]);             // beyond the restored count: still zero

    // The death statement runs in a child process, so the failed call does not change this model.
    EXPECT_DEATH(model.Set(3, rotation), "index < m_worldToCombined.Count\\(\\)");
    // Clears the dirty flag left by the restore. With no dynamic geometry here, the next update
    // has nothing to do and asserts.
    model.Update();
    EXPECT_DEATH(model.Update(), "m_combinedDirty \\|\\| m_dynasetToBound.Count\\(\\)");
}

TEST(GrCombinerUpdate, DynamicGeometryRefreshesItsBoundEveryUpdate) {
    Model model({ CTestGeometry(Groups{ { 0 } }), CTestGeometry(Groups{ { 0 } }, true) });
    EXPECT_EQ(1u, model.combiner.m_dynasetToBound.Count());
    model.Set(0, Translation(10, 0, 0));
    model.Update();
    EXPECT_FLOAT_EQ(10, model.worldBounds[1].m_center.x);
    // Changed in place, since Update reaches it through the stored pointer. The new centre (0, 5,
    // 0) is moved by the transform already in the slot, giving (10, 5, 0).
    model.geometry[1].m_current = { { 0, 5, 0 }, 2, { 1, 1, 1 } };
    model.Update();                             // not dirty
    EXPECT_FLOAT_EQ(10, model.worldBounds[1].m_center.x);
    EXPECT_FLOAT_EQ(5, model.worldBounds[1].m_center.y);
    EXPECT_FLOAT_EQ(2, model.worldBounds[1].m_sphereRadius);

    // A model's copy copies the combiner and updates with its own geometry, never
    // with the original's.
    Model copy({ CTestGeometry(Groups{ { 0 } }), CTestGeometry(Groups{ { 0 } }, true) });
    model.Set(0, Translation(0, 0, 20));
    // Clears the dirty flag before the combiner is copied, so the copy's update has only its
    // dynamic bound to refresh.
    model.Update();
    copy.combiner = model.combiner;
    model.geometry[1].m_current = { { 1, 1, 1 }, 9, { 3, 3, 3 } };
    copy.geometry[1].m_current = { { 0, 0, 3 }, 4, { 2, 2, 2 } };
    copy.Update();
    // 20 + 3, from the copy's own geometry; the original's would give 21 and a radius of 9.
    EXPECT_FLOAT_EQ(23, copy.worldBounds[1].m_center.z);
    EXPECT_FLOAT_EQ(4, copy.worldBounds[1].m_sphereRadius);
}

// Over random layouts: every group's matrix is the plain average of its transforms,
// and every submodel's world bound holds its groups' moved spheres.
TEST(GrCombinerUpdate, RandomLayoutsAgainstPlainAverages) {
    std::mt19937 rng(142);
    for (unsigned trial = 0; trial < 300; ++trial) {
        const unsigned transformCount = 1 + rng() % 10;
        std::vector<CTestGeometry> geometry;
        const unsigned submodels = 1 + rng() % 3;
        for (unsigned s = 0; s < submodels; ++s) {
            Groups groups(1 + rng() % 6);
            for (std::vector<uint32_t> & group : groups) {
                // At most four transforms, the combiner's limit, and no more than exist: the loop
                // below refuses duplicates and would never end if asked for more distinct indexes
                // than there are.
                const unsigned n = 1 + rng() % (transformCount < 4 ? transformCount : 4);
                while (group.size() < n) {
                    const uint32_t k = rng() % transformCount;
                    if (std::find(group.begin(), group.end(), k) == group.end())
                        group.push_back(k);
                }
            }
            geometry.emplace_back(groups, rng() % 5 == 0);
        }
        Model model(geometry);
        // This can be less than transformCount, and setting an index at or above it asserts.
        const unsigned slots = model.combiner.m_worldToCombined.Count();     // the largest index named, + 1
        for (unsigned round = 0; round < 3; ++round) {
            std::vector<GrMatrix> world(slots);
            // Each round sets every transform again, because the previous update left averages in
            // some of their slots.
            for (unsigned k = 0; k < slots; ++k) {
                world[k] = Placement(rng);
                model.Set(k, world[k]);
            }
            model.Update();
            for (unsigned s = 0; s < submodels; ++s) {
                unsigned count;
                const GrMatrix * combined;
                IGrCombinerGetSubmodelTransforms(&model.combiner, s, &count, &combined);
                const CTestGeometry & geo = model.geometry[s];
                ASSERT_EQ(geo.m_counts.size(), count);
                // The groups' indexes lie end to end and the pointer moves on by each group's
                // count: counts { 2, 1 } with indexes { 4, 0, 3 } mean a blend of 4 and 0, then 3
                // alone.
                const uint32_t * indexes = geo.m_indexes.data();
                const GrBound & bound = model.worldBounds[s];
                for (unsigned g = 0; g < count; ++g) {
                    const unsigned n = geo.m_counts[g];
                    uint32_t flags = 0;
                    for (unsigned i = 0; i < 3; ++i) {
                        for (unsigned j = 0; j < 4; ++j) {
                            double sum = 0;
                            for (unsigned t = 0; t < n; ++t)
                                sum += world[indexes[t]].m[i][j];
                            ASSERT_NEAR(sum / n, combined[g].m[i][j], 1e-5 * (1 + fabs(sum)))
                                << "trial " << trial << " submodel " << s << " group " << g;
                        }
                    }
                    for (unsigned t = 0; t < n; ++t)
                        flags |= world[indexes[t]].flags;
                    EXPECT_EQ(flags, combined[g].flags);
                    indexes += n;

                    // The group's sphere moved by its matrix, worked out plainly.
                    const GrMatrix & m = combined[g];
                    // Dynamic geometry has a single current bound, checked under each group's
                    // matrix; static geometry has one bound per group.
                    const GrBound local = geo.m_dynamic ? geo.m_current : geo.m_bounds[g];
                    double center[3], scale = 0;
                    for (unsigned i = 0; i < 3; ++i) {
                        center[i] = m.m[i][0] * local.m_center.x + m.m[i][1] * local.m_center.y
                            + m.m[i][2] * local.m_center.z + m.m[i][3];
                        // Without a scale flag the radius is used as it is. That still covers
                        // blended rotations, since averaging rows of length 1 cannot make them
                        // longer than 1.
                        scale = fmax(scale, sqrt(m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2]));
                    }
                    // The radius grows by the largest row length of a scaling matrix (by
                    // the first row's when the scale is uniform).
                    const double radius = local.m_sphereRadius * (!(m.flags & GR_MATRIX_SCALE) ? 1.0
                        : m.flags & GR_MATRIX_NON_UNIFORM_SCALE ? scale
                        : sqrt(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2]));
                    const double dx = center[0] - bound.m_center.x, dy = center[1] - bound.m_center.y,
                        dz = center[2] - bound.m_center.z;
                    // The bound's radius is a table root (within 0.4 %).
                    EXPECT_LE(sqrt(dx * dx + dy * dy + dz * dz) + radius, bound.m_sphereRadius * 1.005 + 1e-4)
                        << "trial " << trial << " submodel " << s << " group " << g;
                    // One group that only moves keeps its own box; several make a box of spheres.
                    if (count == 1 && !(m.flags & (GR_MATRIX_ROTATION | GR_MATRIX_SCALE)))
                        continue;
                    EXPECT_LE(fabs(dx) + radius, bound.m_boxExtent.x + 1e-3) << "trial " << trial;
                    EXPECT_LE(fabs(dy) + radius, bound.m_boxExtent.y + 1e-3) << "trial " << trial;
                    EXPECT_LE(fabs(dz) + radius, bound.m_boxExtent.z + 1e-3) << "trial " << trial;
                }
            }
        }
    }
}

//===========================================================================
// Repairs
//===========================================================================
TEST(GrCombinerUpdate, InvalidInstructionsAreLoggedAndRebuilt) {
    CLogLines log;
    // A short list is logged whole.
    Model copy({ CTestGeometry(Groups{ { 0 }, { 0 } }) });
    const WordList built = Array(copy.combiner.m_instructions);
    // Word 3 is the destination of the only copy, { 0, 1 }. There are just two slots, so 99 is out
    // of range; the log shows it as hex 63.
    copy.combiner.m_instructions[3] = 99;
    // Marker values: an update that finds a bad instruction rebuilds the list and stays dirty, but
    // must not write the bounds.
    const GrBound untouched = { { 7, 7, 7 }, 7, { 7, 7, 7 } };
    copy.worldBounds[0] = untouched;
    copy.Update(0x2A);
    EXPECT_EQ((Lines{
        L"2:GrCombiner: Invalid combine instruction at 3 of 6 for model 0x2a",
        L"2:GrCombiner: All instructions: ffffffff ffffffff ffffffff 00000063 00000001 ffffffff ",
    }), log.Take());
    EXPECT_EQ(built, Array(copy.combiner.m_instructions));
    EXPECT_EQ(1u, copy.combiner.m_combinedDirty);
    EXPECT_EQ(7, copy.worldBounds[0].m_center.x);
    copy.Update();
    EXPECT_TRUE(log.Take().empty());

    // A long one from the bad instruction: four blends of two, 16 words.
    Model blends({ CTestGeometry(Groups{ { 0, 1 }, { 2, 3 }, { 4, 5 }, { 6, 7 } }) });
    // Four end markers and four blends of three words each: 4 + 12 = 16.
    ASSERT_EQ(16u, blends.combiner.m_instructions.Count());
    // Words 5 to 7 are the second blend. The log names the instruction's first word, 5, not the
    // bad word 6, and prints eight words from there.
    blends.combiner.m_instructions[6] = 8;      // the second blend reads slot 8 of 8
    blends.Update(0x1234);
    EXPECT_EQ((Lines{
        L"2:GrCombiner: Invalid combine instruction at 5 of 16 for model 0x1234",
        L"2:GrCombiner: Instructions: 00000001 00000008 00000006 00000002 00000002 00000005 00000003 00000003 ",
    }), log.Take());
    // A lost end marker runs the last pass off the list: never read past its end.
    blends.combiner.m_instructions[15] = 0;
    blends.Update(0x1234);
    EXPECT_EQ((Lines{
        L"2:GrCombiner: Invalid combine instruction at 15 of 16 for model 0x1234",
        L"2:GrCombiner: Instructions: 00000000 ",
    }), log.Take());
    blends.Update();
    EXPECT_EQ(0u, blends.combiner.m_combinedDirty);
}

TEST(GrCombinerSet, BadTransformsBecomeTheIdentityAndTheFirstEightAreLogged) {
    CLogLines log;
    Model model({ CTestGeometry(Groups{ { 0 } }) });
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The limit itself is refused, as -1e6 shows. The fourth matrix has a good translation and
    // gets its infinity in the rotation part.
    GrMatrix bad[4] = { Translation(2e6f, 0, 0), Translation(0, -1e6f, 0), Translation(0, 0, nan), Translation(0, 0, 0) };
    bad[3].m[1][2] = inf;
    model.Set(0, bad[0], 0x77);
    EXPECT_EQ((Lines{
        L"2:Bad transform (index 0) set on model 0x77. (1.000000, 1.000000, 1.000000)",
        L"2:(1.000000, 0.000000, 0.000000, 2000000.000000)",
        L"2:(0.000000, 1.000000, 0.000000, 0.000000)",
        L"2:(0.000000, 0.000000, 1.000000, 0.000000)",
    }), log.Take());
    GrMatrix identity;
    GrMatrixIdentity(&identity);
    // Comparing the whole struct covers the flags as well as the elements.
    EXPECT_EQ(0, memcmp(&identity, model.combiner.m_combinedTransform.Ptr(), sizeof(identity)));
    // Just below a million is fine.
    model.Set(0, Translation(999999, -999999, 0));
    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ(999999, model.combiner.m_combinedTransform[0].m[0][3]);

    // Nine more bad matrices follow the one logged above, so seven still fall within the eight, at
    // four lines each: a heading and three rows. The count belongs to the process, so bad matrices
    // stored by an earlier test in the same run would lower it.
    for (unsigned i = 1; i < 10; ++i) {
        model.Set(0, bad[i % 4]);
        EXPECT_EQ(0, memcmp(&identity, model.combiner.m_combinedTransform.Ptr(), sizeof(identity))) << i;
    }
    EXPECT_EQ(7u * 4, log.Take().size());      // eight per process in all

    GrMatrix shear = identity;
    // The elements are still the identity, so the assertion depends on the flag alone.
    shear.flags = GR_MATRIX_SHEAR;
    EXPECT_DEATH(model.Set(0, shear), "!\\(m.flags & GR_MATRIX_SHEAR\\)");
    EXPECT_DEATH(Model({ CTestGeometry(Groups{ { 0, 1, 2, 3, 4 } }) }), "transformCount <= 4");
}

// Skeletons store their bones in runs: each matrix goes to its own slot, a bad one in
// the run becomes the identity alone, and a run past the last transform is refused.
TEST(GrCombinerSet, RunsStoreEachMatrixInItsSlot) {
    CLogLines log;
    Model model({ CTestGeometry(Groups{ { 0 }, { 1 } }), CTestGeometry(Groups{ { 2 }, { 3 } }) });
    GrMatrix run[3] = { Translation(1, 2, 3), Translation(0, 0, std::numeric_limits<float>::quiet_NaN()),
                        Translation(-4, 5, 6) };
    // Gives this matrix a flag of its own, so the comparison below also shows that flags are
    // stored with the elements.
    run[2].flags |= GR_MATRIX_ROTATION;
    // The run starts at transform 1, so run[0], run[1] and run[2] go to transforms 1, 2 and 3.
    IGrCombinerStoreTransforms(&model.combiner, 1, 3, run, 0x77);
    EXPECT_EQ(1u, model.combiner.m_combinedDirty);
    TArray<GrMatrix> saved;
    IGrCombinerSaveTransforms(&model.combiner, &saved);
    ASSERT_EQ(4u, saved.Count());
    GrMatrix identity, zero = {};
    GrMatrixIdentity(&identity);
    EXPECT_EQ(0, memcmp(&zero, &saved[0], sizeof(zero)));       // before the run: untouched
    EXPECT_EQ(0, memcmp(&run[0], &saved[1], sizeof(identity)));
    EXPECT_EQ(0, memcmp(&identity, &saved[2], sizeof(identity)));
    EXPECT_EQ(0, memcmp(&run[2], &saved[3], sizeof(identity)));
    // Dropped unchecked, because whether the bad matrix is logged depends on how many the process
    // has logged before.
    log.Take();
    // Three matrices from index 2 would need a transform 4, but the last is 3; the highest start
    // allowed is 4 - 3 = 1.
    EXPECT_DEATH(IGrCombinerStoreTransforms(&model.combiner, 2, 3, run, 0x77), "m_worldToCombined.Count\\(\\) - count");
}
