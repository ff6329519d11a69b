#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>
#include "engine/gr/grcloudlocal.h"
#include "engine/gr/grcull.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlightninglocal.h"
#include "engine/gr/grstreaklocal.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/handle.h"
#include "support/ddirecorder.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"

namespace {

struct Output {
    std::vector<GrEffectVertex> vertices;
    std::vector<uint16_t>       indices;
};

// What the driver would pull: the geometry's own counts, identity transforms.
Output Pull (CIGrDynamicGeometry * geometry, uint32_t outputFlags = 0, const GrMatrix * view = nullptr) {
    Output out;
    out.vertices.resize(geometry->GetVertexCount());
    out.indices.resize(geometry->GetIndexCount());
    GrMatrix identity;
    GrMatrixIdentity(&identity);
    uint32_t changed = 7;
    geometry->OutputVertices((uint32_t)out.vertices.size(), out.vertices.data(), GR_EFFECT_FVF,
        (uint32_t)out.indices.size(), out.indices.data(), view ? view : &identity, &identity, &changed, outputFlags);
    return out;
}

void ExpectVertex (const GrEffectVertex & v, float x, float y, float z, uint32_t color, float u, float vv) {
    EXPECT_FLOAT_EQ(x, v.x);
    EXPECT_FLOAT_EQ(y, v.y);
    EXPECT_FLOAT_EQ(z, v.z);
    EXPECT_EQ(color, v.diffuse);
    EXPECT_FLOAT_EQ(u, v.u);
    EXPECT_FLOAT_EQ(vv, v.v);
}

const MathVec3 ZERO = { 0, 0, 0 };

} // namespace

//===========================================================================
// Shared pieces
//===========================================================================
TEST(GrEffect, RandomSourceRangesAndRamps) {
    srand(1);
    EXPECT_EQ(41, rand());
    EXPECT_EQ(18467, rand());
    EXPECT_EQ(6334, rand());

    // A (2, 2) range always gives 2 and draws nothing; (0, 0) gives the zero vector.
    GrRange range;
    ASSERT_TRUE(GrEffectMakeRange(&range, "test", 2, 2));
    srand(1);
    EXPECT_EQ(2, GrRandValue(range));
    MathVec3 v;
    GrRandVector(&v, range);
    EXPECT_NEAR(2, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 0.02);
    ASSERT_TRUE(GrEffectMakeRange(&range, "test", 0, 0));
    GrRandVector(&v, range);
    EXPECT_EQ(0, v.x + v.y + v.z);
    // A ball of radius 3: three draws a try, x first. Seed 1's first try (41, 18467,
    // 6334) falls outside; the second is taken.
    ASSERT_TRUE(GrEffectMakeRange(&range, "test", 0, 3));
    srand(1);
    int draws[7];
    for (int & draw : draws)
        draw = rand();
    srand(1);
    GrRandVector(&v, range);
    EXPECT_FLOAT_EQ((float)draws[3] * (6.0f / 32767) - 3, v.x);
    EXPECT_FLOAT_EQ((float)draws[5] * (6.0f / 32767) - 3, v.z);
    EXPECT_LE(v.x * v.x + v.y * v.y + v.z * v.z, 9.0f);
    EXPECT_EQ(draws[6], rand());
    // The hemisphere flips toward the normal.
    for (int i = 0; i < 20; ++i) {
        GrRandHemisphereVector(&v, range, { 0, 0, 1 });
        EXPECT_GE(v.z, 0);
    }
    // A max below min, or no number, is refused (logged), not asserted.
    CLogLines log;
    EXPECT_FALSE(GrEffectMakeRange(&range, "test", 2, 1));
    EXPECT_FALSE(GrEffectMakeRange(&range, "test", std::nanf(""), 1));
    EXPECT_TRUE(log.Saw(L"range"));

    // Ramps: keys above age 0 start with the first colour; equal times switch.
    TArray<uint32_t> table;
    float rate = 0;
    const float times[2] = { 0.5f, 0.5f };
    const uint32_t colors[2] = { 0xFF000000, 0xFFFFFFFF };
    GrEffectBuildColorRamp(&table, &rate, 2, times, colors, 256, 1);
    ASSERT_EQ(61u, table.Count());
    EXPECT_FLOAT_EQ(60, rate);
    EXPECT_EQ(0xFF000000u, table[0]);
    EXPECT_EQ(0xFF000000u, table[29]);
    EXPECT_EQ(0xFFFFFFFFu, table[31]);
    const float blendTimes[2] = { 0, 1 };
    GrEffectBuildColorRamp(&table, &rate, 2, blendTimes, colors, 3, 1);
    ASSERT_EQ(3u, table.Count());
    EXPECT_EQ(0xFF7F7F7Fu, table[1]);
    GrEffectBuildColorRamp(&table, &rate, 1, blendTimes, colors, 256, 1);
    EXPECT_EQ(1u, table.Count());
    EXPECT_EQ(0, rate);
    EXPECT_EQ(0x7F7F7F7Fu, GrEffectOutputColor(0xFFFFFFFF, GR_EFFECT_HALVE_COLOR));
}

//===========================================================================
// Streaks
//===========================================================================
TEST(GrStreak, DropsLiveEndAndRibbon) {
    HGrStreak streak = GrStreakCreate(0);
    CIGrStreak * ptr = IGrStreakFromHandle(streak);
    ASSERT_EQ(0, GrStreakAddEmitter(streak, 1, 0.25f, 1, 0));
    const uint32_t color = 0xC0102030;
    GrStreakSetEmitterColor(streak, 0, color);

    // A first update shorter than the period gives only the live end.
    GrStreakUpdateEmitter(streak, 0, 0.1f, { 0, 0, 0 }, ZERO, { 0, 1, 0 }, ZERO);
    EXPECT_EQ(2u, ptr->GetVertexCount());
    EXPECT_EQ(0u, ptr->GetIndexCount());
    // Moving along x at 10 units a second: 0.2 s more passes one period (timer 0.3).
    GrStreakUpdateEmitter(streak, 0, 0.2f, { 2, 0, 0 }, ZERO, { 2, 1, 0 }, ZERO);
    GrStreakUpdateBounds(streak);
    Output out = Pull(ptr);
    ASSERT_EQ(6u, out.vertices.size());
    ASSERT_EQ(12u, out.indices.size());
    // Oldest first: the first live end aged 0.2 of its life, the drop at the period, the
    // new live end with u = 1.
    ExpectVertex(out.vertices[0], 0, 0, 0, 0x99102030, 1 + (0.1f - 0.3f), 0);
    EXPECT_EQ(0x99102030u, out.vertices[1].diffuse);
    // s = 0.75 on the blend (0, 0, 2): w = 0.31640625, (w + 0.375) x 2; life 0.95;
    // u = (0.25 - 0.3) + 1.
    EXPECT_FLOAT_EQ(1.3828125f, out.vertices[2].x);
    EXPECT_FLOAT_EQ(0.95f, out.vertices[2].u);
    EXPECT_EQ(0xB6102030u, out.vertices[2].diffuse);
    ExpectVertex(out.vertices[4], 2, 0, 0, color, 1, 0);
    ExpectVertex(out.vertices[5], 2, 1, 0, color, 1, 1);
    const uint16_t expected[12] = { 0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3 };
    for (unsigned i = 0; i < 12; ++i)
        EXPECT_EQ(expected[i], out.indices[i]) << i;
    EXPECT_FLOAT_EQ(1, ptr->GetBound().m_center.x);

    // Halved colours; an emitter index past the count is logged, not asserted.
    out = Pull(ptr, GR_EFFECT_HALVE_COLOR);
    EXPECT_EQ((color >> 1) & 0x7F7F7F7F, out.vertices[5].diffuse);
    CLogLines log;
    GrStreakUpdateEmitter(streak, 3, 0.1f, ZERO, ZERO, ZERO, ZERO);
    EXPECT_EQ(-1, GrStreakAddEmitter(streak, 0, 0.1f, 1, 0));
    EXPECT_EQ(-1, GrStreakAddEmitter(streak, 1, -1, 1, 0));
    EXPECT_TRUE(log.Saw(L"Streak emitter refused"));
    HandleClose((HHandle)streak);
}

TEST(GrStreak, DistanceStepsLongStepsAndTheIndexLimit) {
    HGrStreak streak = GrStreakCreate(0);
    CIGrStreak * ptr = IGrStreakFromHandle(streak);
    ASSERT_EQ(0, GrStreakAddEmitter(streak, 1, 0.1f, 1, GR_STREAK_BY_DISTANCE | GR_STREAK_OPAQUE));
    // Points at rest: no drops however long the step; the first live end stays behind
    // the new one.
    for (int i = 0; i < 5; ++i) {
        GrStreakUpdateEmitter(streak, 0, 100, { 1, 1, 1 }, ZERO, { 1, 2, 1 }, ZERO);
        EXPECT_EQ(i ? 4u : 2u, ptr->GetVertexCount());
    }
    EXPECT_EQ(0xFF000000u, Pull(ptr).vertices[0].diffuse & 0xFF000000u);

    // A step longer than the life emits no drop that would already be dead.
    ASSERT_EQ(1, GrStreakAddEmitter(streak, 1, 0.1f, 1, 0));
    GrStreakUpdateEmitter(streak, 1, 0.01f, ZERO, ZERO, ZERO, ZERO);
    GrStreakUpdateEmitter(streak, 1, 50, ZERO, ZERO, ZERO, ZERO);
    EXPECT_LE(ptr->m_emitters[1]->count, 13u);

    // A period far below the life: the ring stops where 16-bit indices end.
    CLogLines log;
    ASSERT_EQ(2, GrStreakAddEmitter(streak, 1000, 0.0001f, 1, 0));
    GrStreakUpdateEmitter(streak, 2, 0.001f, ZERO, ZERO, ZERO, ZERO);
    GrStreakUpdateEmitter(streak, 2, 100, ZERO, ZERO, { 0, 1, 0 }, ZERO);
    EXPECT_LE(ptr->GetVertexCount(), GR_EFFECT_MAX_VERTICES);
    EXPECT_GT(ptr->GetVertexCount(), GR_EFFECT_MAX_VERTICES - 8);
    EXPECT_TRUE(log.Saw(L"16-bit"));
    Output out = Pull(ptr);
    for (uint16_t index : out.indices)
        ASSERT_LT(index, out.vertices.size());
    HandleClose((HHandle)streak);
}

//===========================================================================
// Lightning
//===========================================================================
TEST(GrLightning, StraightBoltExactly) {
    // No jaggedness and point ends: one straight bolt along x, seen from the origin.
    HGrLightning effect = GrLightningCreate(0, 2, 2, 0, 2, 0, 1, 0.5f, 0, 0);
    CIGrLightning * ptr = IGrLightningFromHandle(effect);
    srand(1);
    ASSERT_EQ(0, GrLightningAddSource(effect, GR_LIGHTNING_SHAPE_SPHERE, 0.5f, 0, 0, { 0, 0, -5 }, 1));
    ASSERT_EQ(0, GrLightningAddTarget(effect, GR_LIGHTNING_SHAPE_SPHERE, 0, 0, { 3, 0, -5 }));
    // The timer started at 41 / 32767 of the period; one update of a period fires once.
    EXPECT_EQ(1u, GrLightningUpdate(effect, 0.5f, ~0u, ~0u));
    ASSERT_EQ(1u, ptr->m_bolts.Count());
    Output out = Pull(ptr);
    ASSERT_EQ(6u, out.vertices.size());
    ASSERT_EQ(12u, out.indices.size());
    // Side = (camera - start) x dir = (0, 0, 5) x (1, 0, 0) = (0, 5, 0), unit (0, 1, 0).
    const float sway = 0;
    ExpectVertex(out.vertices[0], 0, 0, -5, 0xFFFFFFFF, sway, 0.5f);
    EXPECT_FLOAT_EQ(1, out.vertices[1].x);
    EXPECT_NEAR(0.5f, out.vertices[1].y, 0.003);
    EXPECT_NEAR(-0.5f, out.vertices[2].y, 0.003);
    EXPECT_FLOAT_EQ(1, out.vertices[1].u);             // one texture repeat a segment
    EXPECT_FLOAT_EQ(1, out.vertices[2].v);
    ExpectVertex(out.vertices[5], 3, 0, -5, 0xFFFFFFFF, 3, 0.5f);
    const uint16_t expected[12] = { 0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5 };
    for (unsigned i = 0; i < 12; ++i)
        EXPECT_EQ(expected[i], out.indices[i]) << i;

    // Moving the source moves the bolt's start; the end stays.
    GrLightningSetSource(effect, 0, GR_LIGHTNING_SHAPE_SPHERE, 0.5f, 0, 0, { 1, 0, -5 }, 1);
    EXPECT_EQ(1, ptr->m_bolts[0].start.x);
    EXPECT_EQ(3, ptr->m_bolts[0].end.x);
    // A step above a second counts as one: the bolt of life 2 lives on.
    GrLightningUpdate(effect, 100, 0, 0);
    EXPECT_EQ(1.0f, ptr->m_bolts[0].age - 0);
    HandleClose((HHandle)effect);
}

TEST(GrLightning, TargetsMasksAndRefusals) {
    HGrLightning effect = GrLightningCreate(0, 0.05f, 0.05f, 10, 3, 1, 2, 0.1f, 0.3f, GR_LIGHTNING_PHASE);
    CIGrLightning * ptr = IGrLightningFromHandle(effect);
    ASSERT_EQ(0, GrLightningAddSource(effect, GR_LIGHTNING_SHAPE_DISC, 0.001f, 0, 1, ZERO, ~0u));
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(i, GrLightningAddTarget(effect, i % 3, 0, 1, { (float)i, 10, 0 }));
    CLogLines log;
    EXPECT_EQ(-1, GrLightningAddTarget(effect, 0, 0, 1, ZERO));          // a 33rd
    EXPECT_EQ(-1, GrLightningAddSource(effect, 7, 1, 0, 1, ZERO, 1));    // no such shape
    EXPECT_EQ(nullptr, GrLightningCreate(0, 1, 1, 0, 0, 0, 1, 1, 1, 0));  // no segments
    EXPECT_EQ(nullptr, GrLightningCreate(0, 1, 1, 0, 2, 0, 0, 1, 1, 0));  // texture length 0
    EXPECT_EQ(nullptr, GrLightningCreate(0, 2, 1, 0, 2, 0, 1, 1, 1, 0));  // max below min
    EXPECT_TRUE(log.Saw(L"Lightning"));

    // All 32 targets get struck; one allowed target gets every bolt.
    srand(5);
    uint32_t struck = 0;
    for (int i = 0; i < 100; ++i) {
        GrLightningUpdate(effect, 0.1f, 1, ~0u);       // ten bolts (period 0.01)
        for (unsigned b = 0; b < ptr->m_bolts.Count(); ++b)
            struck |= 1u << ptr->m_bolts[b].target;
    }
    EXPECT_EQ(0xFFFFFFFFu, struck);
    GrLightningUpdate(effect, 1, 0, 0);
    EXPECT_EQ(0u, ptr->m_bolts.Count());
    GrLightningUpdate(effect, 0.02f, 1, 1u << 7);
    ASSERT_GT(ptr->m_bolts.Count(), 0u);
    for (unsigned b = 0; b < ptr->m_bolts.Count(); ++b)
        EXPECT_EQ(7u, ptr->m_bolts[b].target);
    // Masks sharing no bit never fire.
    GrLightningUpdate(effect, 1, 0, 0);
    GrLightningSetSource(effect, 0, 0, 0.001f, 0, 1, ZERO, 1);
    EXPECT_EQ(0u, GrLightningUpdate(effect, 0.02f, 1, 2));

    // Bolts stop where 16-bit indices end (8 vertices a bolt here).
    GrLightningSetSource(effect, 0, 0, 0.001f, 0, 1, ZERO, ~0u);
    HGrLightning wide = GrLightningCreate(0, 5, 5, 0, 3000, 0, 1, 1, 1, 0);
    CIGrLightning * widePtr = IGrLightningFromHandle(wide);
    GrLightningAddSource(wide, 0, 0.01f, 0, 0, ZERO, 1);
    GrLightningAddTarget(wide, 0, 0, 0, { 1, 0, 0 });
    GrLightningUpdate(wide, 1, 1, 1);
    EXPECT_EQ(10u, widePtr->m_bolts.Count());      // 6002 vertices each
    EXPECT_TRUE(log.Saw(L"bolts skipped"));
    HandleClose((HHandle)wide);
    HandleClose((HHandle)effect);
}

TEST(GrLightning, BoltWhoseEndsMeetIsAPoint) {
    HGrLightning effect = GrLightningCreate(0, 1, 1, 0, 2, 0, 1, 1, 1, 0);
    CIGrLightning * ptr = IGrLightningFromHandle(effect);
    GrLightningAddSource(effect, 2, 0.1f, 0, 0, { 4, 4, 4 }, 1);
    GrLightningAddTarget(effect, 2, 0, 0, { 4, 4, 4 });
    GrLightningUpdate(effect, 0.2f, 1, 1);
    ASSERT_GT(ptr->m_bolts.Count(), 0u);
    Output out = Pull(ptr);
    for (const GrEffectVertex & v : out.vertices)
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.u));
    EXPECT_EQ(4, out.vertices[0].x);
    EXPECT_EQ(4, out.vertices[5].y);
    EXPECT_EQ(0, out.vertices[5].u);
    HandleClose((HHandle)effect);
}

//===========================================================================
// Particle clouds
//===========================================================================
TEST(GrCloud, EmitsIntegratesAndOutputsSprites) {
    HGrCloud cloud = GrCloudCreate(0, 2, ZERO, { 0, 0, -10 }, 0, 1, 1, 0, nullptr, GR_CLOUD_QUAD_GEOMETRY);
    ASSERT_TRUE(cloud);
    CIGrCloud * ptr = IGrCloudFromHandle(cloud);
    ASSERT_EQ(0, GrCloudAddEmitter(cloud, GR_CLOUD_SHAPE_SPHERE, 0.5f, 0, 0, { 0, 0, 4 }, 0, 0, 0, 0, 0, 0, 1, 1));
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrCloudSetEmitterTransform(cloud, 0);
    const uint32_t on = 1;
    // A step of 0 changes nothing; the first step above 0 emits (the timer starts full).
    EXPECT_EQ(0u, GrCloudUpdate(cloud, 0, nullptr, 1, &on));
    srand(1);
    EXPECT_EQ(1u, GrCloudUpdate(cloud, 0.25f, nullptr, 1, &on));
    ASSERT_EQ(1u, ptr->m_particles.Count());
    const GrCloudParticle & p = ptr->m_particles[0];
    // Born at s = 0.5 of the step with 0.25 s left: z = 4 x 0.25 - 5 x 0.0625.
    EXPECT_FLOAT_EQ(0.6875f, p.position.z);
    EXPECT_FLOAT_EQ(1.5f, p.velocity.z);
    EXPECT_EQ(41u & 15, p.rotation);

    Output out = Pull(ptr);
    ASSERT_EQ(4u, out.vertices.size());
    ASSERT_EQ(6u, out.indices.size());
    ExpectVertex(out.vertices[0], -1, 1, 0.6875f, 0xFFFFFFFF, 0, 0);
    ExpectVertex(out.vertices[2], 1, -1, 0.6875f, 0xFFFFFFFF, 1, 1);
    const uint16_t expected[6] = { 0, 1, 3, 3, 1, 2 };
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], out.indices[i]);
    EXPECT_FLOAT_EQ(0.6875f, ptr->GetBound().m_center.z);

    // Flipbook: 2 x 2 cells from cell 1, 4 a second; at age 0.25 entry (1 + 1) mod 3.
    GrCloudSetFlipbook(cloud, 2, 2, 1, 3, 4);
    out = Pull(ptr);
    EXPECT_FLOAT_EQ(0.5f, out.vertices[0].u);
    EXPECT_FLOAT_EQ(0.5f, out.vertices[0].v);

    // A kill plane at z = 0 removes it; a step past the life drops whole periods.
    const float plane[4] = { 0, 0, 1, 0 };
    const uint32_t kill = GR_CLOUD_OBSTACLE_KILL;
    const float damping = 0;
    GrCloudSetObstacles(cloud, 1, plane, &kill, &damping);
    GrCloudStopEmitters(cloud);
    EXPECT_EQ(0u, GrCloudUpdate(cloud, 0.6f, nullptr, 0, nullptr));      // z -0.2125 at age 0.85
    ASSERT_EQ(0, GrCloudAddEmitter(cloud, GR_CLOUD_SHAPE_RING, 0.1f, 0, 0, ZERO, 0, 0, 0, 0, 0, 0, 1, 1));
    GrCloudSetObstacles(cloud, 0, nullptr, nullptr, nullptr);
    GrCloudUpdate(cloud, 100, nullptr, 1, &on);
    EXPECT_LE(ptr->m_particles.Count(), 11u);
    HandleClose((HHandle)cloud);
}

TEST(GrCloud, StickPlaneSortAndRefusals) {
    HGrCloud cloud = GrCloudCreate(0, 1, ZERO, { 0, 0, -10 }, 0, 5, 5, 0, nullptr, 0);
    CIGrCloud * ptr = IGrCloudFromHandle(cloud);
    ASSERT_EQ(0, GrCloudAddEmitter(cloud, GR_CLOUD_SHAPE_LINE, 0.1f, 0, 0, ZERO, 0, 0, 0, 0, 0, 0, 1, 1));
    const float plane[4] = { 0, 0, 1, 1 };     // z = -1
    const uint32_t stick = GR_CLOUD_OBSTACLE_STICK;
    const float damping = 0;
    GrCloudSetObstacles(cloud, 1, plane, &stick, &damping);
    const uint32_t on = 1;
    GrCloudUpdate(cloud, 0.05f, nullptr, 1, &on);
    for (int i = 0; i < 20; ++i)
        GrCloudUpdate(cloud, 0.1f, nullptr, 0, nullptr);
    ASSERT_EQ(1u, ptr->m_particles.Count());
    EXPECT_NEAR(-1, ptr->m_particles[0].position.z, 1e-4);
    EXPECT_EQ(0, ptr->m_particles[0].velocity.z);
    // Triangles: three vertices, no indices.
    EXPECT_EQ(3u, ptr->GetVertexCount());
    EXPECT_EQ(0u, ptr->GetIndexCount());

    CLogLines log;
    EXPECT_EQ(nullptr, GrCloudCreate(0, 1, ZERO, ZERO, 0, 0, 1, 0, nullptr, 0));      // lifetime min 0
    EXPECT_EQ(nullptr, GrCloudCreate(0, 1, ZERO, ZERO, 0, 1, 1, 0.5f, nullptr, 0));   // no rebirth cloud
    EXPECT_EQ(-1, GrCloudAddEmitter(cloud, 9, 1, 0, 0, ZERO, 0, 0, 0, 0, 0, 0, 1, 1));
    EXPECT_EQ(-1, GrCloudAddEmitter(cloud, 0, 0, 0, 0, ZERO, 0, 0, 0, 0, 0, 0, 1, 1));
    EXPECT_EQ(-1, GrCloudAddEmitter(cloud, 0, 1, 0, 0, ZERO, 0, 0, 0, 0, 0, 0, 0, 1));
    const uint32_t badType = 9;
    GrCloudSetObstacles(cloud, 1, plane, &badType, &damping);
    EXPECT_EQ(1u, ptr->m_obstacles.Count());
    GrCloudSetFlipbook(cloud, 0, 1, 0, 1, 1);
    EXPECT_EQ(0u, ptr->m_flipbook.Count());
    EXPECT_TRUE(log.Saw(L"refused"));
    HandleClose((HHandle)cloud);

    // Sorted farthest first along the view's depth row.
    cloud = GrCloudCreate(0, 1, ZERO, ZERO, 0, 5, 5, 0, nullptr, GR_CLOUD_QUAD_GEOMETRY);
    ptr = IGrCloudFromHandle(cloud);
    for (float z : { 3.0f, -2.0f, 7.0f, 0.0f })
        ptr->m_particles.Add({ { 0, 0, z }, ZERO, ZERO, 1, 0, 5, 0 });
    GrMatrix view;
    GrMatrixIdentity(&view);
    Output out = Pull(ptr, 0x20000, &view);
    EXPECT_EQ(7, out.vertices[0].z);
    EXPECT_EQ(3, out.vertices[4].z);
    EXPECT_EQ(-2, out.vertices[12].z);
    HandleClose((HHandle)cloud);
}

TEST(GrCloud, EmissionStopsAtTheIndexLimit) {
    HGrCloud cloud = GrCloudCreate(0, 1, ZERO, ZERO, 0, 1000, 1000, 0, nullptr, GR_CLOUD_QUAD_GEOMETRY);
    CIGrCloud * ptr = IGrCloudFromHandle(cloud);
    ASSERT_EQ(0, GrCloudAddEmitter(cloud, 0, 1e-6f, 0, 0, ZERO, 0, 0, 0, 0, 0, 0, 1, 1));
    CLogLines log;
    const uint32_t on = 1;
    GrCloudUpdate(cloud, 1, nullptr, 1, &on);
    EXPECT_EQ(GR_EFFECT_MAX_VERTICES / 4, ptr->m_particles.Count());
    EXPECT_TRUE(log.Saw(L"16-bit"));
    HandleClose((HHandle)cloud);

    // Particles that a kill plane takes at birth never fill the cloud: a step of a
    // million periods still emits no more than could be drawn (one draw each, the
    // rotation).
    cloud = GrCloudCreate(0, 1, ZERO, ZERO, 0, 1, 1, 0, nullptr, 0);
    ptr = IGrCloudFromHandle(cloud);
    ASSERT_EQ(0, GrCloudAddEmitter(cloud, 0, 1e-8f, 0, 0, { 0, 0, -1e6f }, 0, 0, 0, 0, 0, 0, 1, 1));
    const float plane[4] = { 0, 0, 1, 1e-3f };
    const uint32_t kill = GR_CLOUD_OBSTACLE_KILL;
    const float damping = 0;
    GrCloudSetObstacles(cloud, 1, plane, &kill, &damping);
    srand(5);
    GrCloudUpdate(cloud, 0.01f, nullptr, 1, &on);
    EXPECT_LE(ptr->m_particles.Count(), 2u);
    int after[4];
    for (int & value : after)
        value = rand();
    srand(5);
    std::vector<int> sequence;
    for (uint32_t i = 0; i < 4 * ptr->MaxParticles(); ++i)
        sequence.push_back(rand());
    uint32_t emitted = 0;
    while (emitted + 4 <= sequence.size() && !std::equal(after, after + 4, sequence.begin() + emitted))
        ++emitted;
    EXPECT_EQ(ptr->MaxParticles(), emitted);
    HandleClose((HHandle)cloud);
}

//===========================================================================
// Bad parameters
//===========================================================================
TEST(GrEffect, FuzzedParametersNeitherFaultNorAssert) {
    const unsigned seed = FuzzSeed();
    printf("fuzz seed %u\n", seed);
    std::mt19937 random(seed);
    const float specials[] = { 0, -1, 1, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(), 1e-30f, 0.01f, 3 };
    auto value = [&] () {
        return random() % 3 ? specials[random() % 10] : (float)(random() % 2001) / 100 - 10;
    };
    auto vec = [&] () { return MathVec3{ value(), value(), value() }; };
    auto count = [&] () { return (uint32_t)(random() % 4 ? random() % 6 : random()); };
    srand(seed);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    for (int round = 0; round < 60; ++round) {
        HGrCloud cloud = GrCloudCreate(0, value(), vec(), vec(), value(), value(), value(), 0, nullptr,
            random() % 4);
        if (cloud) {
            for (int e = 0; e < 3; ++e) {
                GrCloudAddEmitter(cloud, random() % 6, value(), value(), value(), vec(), value(), value(), value(),
                    value(), value(), value(), value(), value());
            }
            GrCloudSetEmitterTransform(cloud, 0);
            const float times[3] = { value(), value(), value() };
            const uint32_t colors[3] = { (uint32_t)random(), (uint32_t)random(), (uint32_t)random() };
            const float scales[3] = { value(), value(), value() };
            GrCloudSetColorRamp(cloud, random() % 4, times, colors);
            GrCloudSetScaleRamp(cloud, random() % 4, times, scales);
            GrCloudSetFlipbook(cloud, count(), count(), count(), count(), value());
            const float planes[4] = { value(), value(), value(), value() };
            const uint32_t types[1] = { (uint32_t)(random() % 5) };
            const float dampings[1] = { value() };
            GrCloudSetObstacles(cloud, random() % 2, planes, types, dampings);
            const uint32_t on[3] = { 1, 1, 1 };
            for (int step = 0; step < 3; ++step) {
                GrCloudUpdate(cloud, value(), nullptr, 3, on);
                Pull(IGrCloudFromHandle(cloud), random() % 2 ? 0x22000 : 0);
            }
            GrCloudStopEmitters(cloud);
            HandleClose((HHandle)cloud);
        }
        HGrLightning effect = GrLightningCreate(0, value(), value(), value(), count(), value(), value(), value(),
            value(), random());
        if (effect) {
            GrLightningAddSource(effect, random() % 4, value(), value(), value(), vec(), random());
            GrLightningAddTarget(effect, random() % 4, value(), value(), vec());
            GrLightningAddTarget(effect, random() % 4, value(), value(), vec());
            const float times[2] = { value(), value() };
            const uint32_t colors[2] = { (uint32_t)random(), (uint32_t)random() };
            GrLightningSetColorRamp(effect, random() % 3, times, colors);
            for (int step = 0; step < 3; ++step) {
                GrLightningUpdate(effect, value(), random(), random());
                GrLightningSetSource(effect, random() % 2, random() % 4, value(), value(), value(), vec(), random());
                Pull(IGrLightningFromHandle(effect), random() % 2 ? 0x2000 : 0);
            }
            HandleClose((HHandle)effect);
        }
        HGrStreak streak = GrStreakCreate(0);
        GrStreakAddEmitter(streak, value(), value(), value(), random() % 8);
        for (int step = 0; step < 3; ++step) {
            GrStreakUpdateEmitter(streak, random() % 2, value(), vec(), vec(), vec(), vec());
            GrStreakUpdateBounds(streak);
            Pull(IGrStreakFromHandle(streak), 0);
        }
        HandleClose((HHandle)streak);
    }
}

//===========================================================================
// Horizon culling
//===========================================================================
class GrCull : public ::testing::Test {
protected:
    void SetUp () override {
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
    }
    // Also after a failed assertion: a device left behind is the default device of the
    // tests that run after this one in the program.
    void TearDown () override {
        if (m_device)
            GrDeviceDestroy(m_device);
    }
    void ExpectSpansCover (float yaw, float pitch, const MathVec3 & eye);

    static constexpr MathVec2 STEP = { 192, 192 };
    static constexpr GrCullRange RANGE = { -40, 40 };
    ddirec::CRecorder m_driver;
    HGrDevice         m_device = nullptr;
};

// Samples the frustum's volume densely: each sample's cell must lie in its row's span
// and in the bounds. A sample on a cell border lies in the cells on both sides, and
// either may hold it: a footprint that reaches a row only along its border covers
// nothing of that row.
void GrCull::ExpectSpansCover (float yaw, float pitch, const MathVec3 & eye) {
    SCOPED_TRACE(testing::Message() << "yaw " << yaw << " pitch " << pitch << " eye " << eye.x << ' ' << eye.y
                                    << ' ' << eye.z);
    const MathVec3 target = { eye.x + std::cos(yaw), eye.y + std::sin(yaw), eye.z - std::tan(pitch) };
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, { -400, -300, 400, 300 }, 3000);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, { 0, 0, 1 });
    std::vector<GrCullSpan> rows(RANGE.max - RANGE.min);
    GrCullBounds bounds;
    GrCullHorzLines(STEP, RANGE, rows.data(), &bounds);

    const float BORDER = 0.01f;     // well above the samples' rounding, far below a cell
    auto cells = [&] (float v, float step, int * lo, int * hi) {
        *lo = (int)std::floor((v - BORDER) / step);
        *hi = (int)std::floor((v + BORDER) / step);
    };
    const MathPlane * planes;
    const MathVec3 * p;
    GrFrustumGetPlanes(GrTransformGetFrustum(), &planes, &p);
    for (int i = 0; i <= 24; ++i) {
        for (int j = 0; j <= 24; ++j) {
            for (int k = 1; k <= 24; ++k) {
                const float u = (float)i / 24, v = (float)j / 24, s = (float)k / 24;
                const float w[4] = { (1 - u) * (1 - v), u * (1 - v), u * v, (1 - u) * v };
                MathVec3 edge = { 0, 0, 0 };
                for (int c = 0; c < 4; ++c)
                    edge = { edge.x + w[c] * p[1 + c].x, edge.y + w[c] * p[1 + c].y, edge.z + w[c] * p[1 + c].z };
                const float x = p[0].x + s * (edge.x - p[0].x);
                const float y = p[0].y + s * (edge.y - p[0].y);
                int row0, row1, cell0, cell1;
                cells(y, STEP.y, &row0, &row1);
                cells(x, STEP.x, &cell0, &cell1);
                ASSERT_GE(row1, bounds.y0) << "y " << y;
                ASSERT_LT(row0, bounds.y1) << "y " << y;
                ASSERT_GE(cell1, bounds.x0) << "x " << x;
                ASSERT_LE(cell0, bounds.x1) << "x " << x;
                if (row0 < RANGE.min || row1 >= RANGE.max)
                    continue;
                bool covered = false;
                for (int row = std::max(row0, bounds.y0); row <= row1 && row < bounds.y1 && !covered; ++row) {
                    const GrCullSpan & span = rows[row - RANGE.min];
                    covered = span.x0 <= cell1 && span.x1 >= cell0;
                }
                ASSERT_TRUE(covered) << "x " << x << " y " << y << " row " << row0 << " span " << rows[row0 - RANGE.min].x0
                                     << ".." << rows[row0 - RANGE.min].x1;
            }
        }
    }
    // Rows the footprint misses are {0, 0}.
    for (int r = RANGE.min; r < RANGE.max; ++r) {
        if (r < bounds.y0 || r >= bounds.y1) {
            EXPECT_EQ(0, rows[r - RANGE.min].x0) << "row " << r;
            EXPECT_EQ(0, rows[r - RANGE.min].x1) << "row " << r;
        }
    }
}

TEST_F(GrCull, SpansCoverTheFrustumForAnyYaw) {
    // Looking along -x, the far corners lie at y = 176 +- 400: the footprint's top edge is
    // the border of rows 2 and 3 exactly.
    ExpectSpansCover(2 * 1.5707964f, 0.963f, { 543, 176, 277 });
    if (HasFatalFailure())
        return;

    const unsigned seed = FuzzSeed();
    printf("camera seed %u\n", seed);
    std::mt19937 random(seed);
    for (int trial = 0; trial < 24 && !HasFatalFailure(); ++trial) {
        // Yaws 0, 90, 180 and 270 degrees first, then random ones.
        const float yaw = trial < 4 ? (float)trial * 1.5707964f : (float)(random() % 6283) / 1000;
        const float pitch = 0.3f + (float)(random() % 900) / 1000;
        const MathVec3 eye = { (float)(random() % 2000) - 1000.0f, (float)(random() % 2000) - 1000.0f,
                               200 + (float)(random() % 600) };
        ExpectSpansCover(yaw, pitch, eye);
    }
    // An empty range needs no rows.
    GrCullBounds bounds;
    GrCullHorzLines(STEP, { 3, 3 }, nullptr, &bounds);
    EXPECT_LE(bounds.y0, bounds.y1);
}
