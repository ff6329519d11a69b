/*
 * Runs a cloth simulation on small grids and inspects both its internal state and its drawn
 * output. Grid builds a mesh with unit constraints, Attach puts it on a model, SetRoot moves that
 * model and Step advances the cloth, so attaching comes before stepping. The tests then read
 * positions and previous positions from the cloth's levels, or call Draw, which fetches vertices
 * through the device call-backs. The last tests hand in broken and random data, which must be
 * refused or survived.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include "engine/gr/grclothlocal.h"
#include "engine/gr/grmodellocal.h"
#include "engine/gr/grtrans.h"
#include "support/frustumid.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "support/materialdevice.h"
#include "grtest.h"

namespace {

using grtest::Translation;

float Distance (const MathVec3 & a, const MathVec3 & b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return sqrtf(x * x + y * y + z * z);
}

// Bitwise equality: even the smallest movement counts as a change, which is how the tests detect
// that a step ran.
bool Same (const MathVec3 & a, const MathVec3 & b) {
    return memcmp(&a, &b, sizeof(MathVec3)) == 0;
}

// A hanging grid of w x h vertices one unit apart in x and -z, its top row locked,
// on a one-submodel model whose world transform 0 the tests move.
class GrClothTest : public CMaterialDeviceTest {
protected:
    void SetUp () override {
        CMaterialDeviceTest::SetUp();
        const uint32_t op = 0;
        m_material = GrMaterialCreate(1, m_tex, &op, nullptr, nullptr, nullptr, 0, 12);
        // The switch belongs to no single cloth, so each test starts by setting it.
        GrClothSetEnabled(1);
    }
    void TearDown () override {
        // Models are built from the cloths and the material, so they are closed first.
        for (HGrModel model : m_models)
            HandleClose((HHandle)model);
        for (HGrCloth cloth : m_cloths)
            HandleClose((HHandle)cloth);
        GrMaterialDestroy(m_material);
        // Restored for later tests, whatever state this one left it in.
        GrClothSetEnabled(1);
        CMaterialDeviceTest::TearDown();
    }

    // locked counts vertices from the start of the array, so locked = w fixes the top row. A 3 x 3
    // grid gets 12 constraints and 8 triangles.
    HGrCloth Grid (unsigned w, unsigned h, uint32_t flags, uint32_t locked, uint32_t sets = 1) {
        std::vector<float> vertices;
        for (unsigned y = 0; y < h; ++y) {
            for (unsigned x = 0; x < w; ++x) {
                vertices.insert(vertices.end(), { (float)x, 0, -(float)y });
                // Each set shifts u by its own number, so that mixed-up sets would show.
                for (unsigned s = 0; s < sets; ++s)
                    vertices.insert(vertices.end(), { (float)x / w + s, (float)y / h });
            }
        }
        std::vector<uint16_t> indices;
        std::vector<uint16_t> pairs;
        // Constraints run along rows and columns only, without diagonals; a pair is added from its
        // left or upper vertex, so none occurs twice.
        for (unsigned y = 0; y < h; ++y) {
            for (unsigned x = 0; x < w; ++x) {
                const uint16_t i = (uint16_t)(y * w + x);
                if (x + 1 < w)
                    pairs.insert(pairs.end(), { i, (uint16_t)(i + 1) });
                if (y + 1 < h)
                    pairs.insert(pairs.end(), { i, (uint16_t)(i + w) });
                // Each cell is split along the diagonal from i + 1 to i + w, and both halves wind
                // the same way, so their normals agree.
                if (x + 1 < w && y + 1 < h)
                    indices.insert(indices.end(), { i, (uint16_t)(i + w), (uint16_t)(i + 1), (uint16_t)(i + 1),
                        (uint16_t)(i + w), (uint16_t)(i + w + 1) });
            }
        }
        HGrCloth cloth = GrClothCreate(sets, w * h, vertices.data(), (uint32_t)indices.size(), indices.data(), locked,
            nullptr, 1, nullptr, 1, nullptr, flags);
        EXPECT_TRUE(cloth);
        // Equal to the grid spacing, so the untouched grid is free of strain.
        const std::vector<float> lengths(pairs.size() / 2, 1.f);
        EXPECT_TRUE(GrClothSetConstraints(cloth, 0, (uint32_t)lengths.size(), pairs.data(), lengths.data()));
        m_cloths.push_back(cloth);
        return cloth;
    }
    HGrModel Attach (HGrCloth cloth) {
        // A cloth handle serves directly as the model's drawn geometry.
        GrGeosetHandle * geometry = (GrGeosetHandle *)cloth;
        HGrModel model = GrModelCreate(1, &geometry, &m_material, nullptr, nullptr);
        EXPECT_TRUE(model);
        m_models.push_back(model);
        // Gives the model a combined transform before the first step reads one.
        SetRoot(model, Translation(0, 0, 0));
        return model;
    }
    static void SetRoot (HGrModel model, const GrMatrix & root, uint32_t index = 0) {
        // GrModelSetTransform takes no matrix: it picks up the current world transform, which must
        // be loaded first.
        GrTransformLoad(GR_TRANSFORM_WORLD, root);
        GrModelSetTransform(model, index);
        uint32_t count;
        const MathVec4 * spheres;
        IGrModelGetGroupSpheres(IGrModelFromHandle(model), &count, &spheres);    // combines the transforms
    }
    // Asked for anew at each draw, so that the transforms passed on belong to the latest SetRoot.
    static const GrMatrix * Transforms (HGrModel model) {
        uint32_t count;
        const GrMatrix * transforms;
        IGrModelGetSubmodelTransforms(IGrModelFromHandle(model), 0, &count, &transforms);
        return transforms;
    }
    // The default of one second is far above the fixed step of 1/30 s, so a call advances the
    // cloth by exactly one step whatever time was left over. Gravity acts along -z, the direction
    // in which the grid hangs.
    static void Step (HGrCloth cloth, HGrModel model, float dt = 1, uint32_t iterations = 4,
                      MathVec3 gravity = { 0, 0, -10 }) {
        GrClothUpdate(cloth, dt, iterations, model, 0, gravity, 1);
    }
    // The drawn vertices (position, normal, sets) and indices, through the call-backs.
    std::vector<float> Draw (HGrCloth cloth, HGrModel model, std::vector<uint16_t> * indices = nullptr) {
        // The counts depend on the current level, the two-sided flag and the global switch, so
        // they are queried right before the buffers are sized.
        CIGrCloth * ptr = IGrClothFromHandle(cloth);
        const uint32_t id = ptr->GetId();
        const uint32_t fvf = Cb().DdiDynasetGetFormat(id);
        const uint32_t count = Cb().DdiDynasetGetVertexCount(id);
        const uint32_t indexCount = Cb().DdiDynasetGetIndexCount(id);
        // m_vertexSize is in bytes, hence the division by 4. The extra element keeps data() usable
        // when the count is 0 and is removed again after the fill.
        std::vector<float> out(count * ptr->m_vertexSize / 4 + 1);
        std::vector<uint16_t> ix(indexCount + 1);
        uint32_t changed = 0;
        Cb().DdiDynasetFill(count, out.data(), fvf, indexCount, ix.data(), id, CurrentFrustumId(), Transforms(model),
            &changed, 0);
        EXPECT_EQ(1u, changed);
        out.pop_back();
        ix.pop_back();
        if (indices)
            *indices = ix;
        return out;
    }

    HGrMaterial             m_material = nullptr;
    std::vector<HGrCloth>   m_cloths;
    std::vector<HGrModel>   m_models;
};

TEST_F(GrClothTest, FixedStepsOfAThirtiethOfASecond) {
    HGrCloth cloth = Grid(3, 3, 0, 3);
    HGrModel model = Attach(cloth);
    CIGrCloth * ptr = IGrClothFromHandle(cloth);
    // This clears m_firstStep, so the cases below meet the ordinary timing rules.
    Step(cloth, model, 0.01f);      // the first step runs whatever the time
    EXPECT_EQ(0u, ptr->m_firstStep);
    struct Case { std::vector<float> dts; unsigned steps; };
    const Case cases[] = {
        { { 0.01f, 0.01f }, 0 },                // with the first call's 0.01, below 1/30 s
        { { 0.01f, 0.01f, 0.01f, 0.01f }, 1 },
        { { 1 }, 1 },                           // lost time is dropped
        { { 1, 1 }, 2 },
        { { 0 }, 0 },                           // below 1e-8
    };
    for (const Case & c : cases) {
        // The accumulator holds the time left until the next step. From 0.0333 - 0.01 = 0.0233,
        // two calls of 0.01 leave 0.0033 and no step runs; the third call crosses zero and steps,
        // and the fourth only eats into the new interval.
        ptr->m_accumulator = GR_CLOTH_STEP - 0.01f;
        unsigned steps = 0;
        for (float dt : c.dts) {
            // Vertex 4 is the middle of the grid, below the locked row and free to move under
            // gravity.
            const MathVec3 before = ptr->m_cps[0].positions[4];
            Step(cloth, model, dt);
            steps += Same(before, ptr->m_cps[0].positions[4]) ? 0 : 1;
        }
        EXPECT_EQ(c.steps, steps) << c.dts.size() << " calls from " << c.dts[0];
        // The one second would be worth 30 steps. Only one runs and the rest is not carried over,
        // so a long frame causes no burst of steps afterwards.
        if (c.dts[0] == 1) {
            EXPECT_EQ(0.f, ptr->m_accumulator);
        }
    }
}

TEST_F(GrClothTest, TeleportScaleAndInertia) {
    HGrCloth cloth = Grid(3, 3, 0, 3);
    HGrModel model = Attach(cloth);
    CIGrCloth * ptr = IGrClothFromHandle(cloth);
    // Lets the cloth come to rest without gravity, so later movement stems from the root alone.
    for (unsigned i = 0; i < 10; ++i)
        Step(cloth, model, 1, 4, { 0, 0, 0 });
    const GrClothLevel & L = ptr->m_cps[0];
    // L refers to the live level and changes with each step, so the rest positions have to be
    // copied.
    const std::vector<MathVec3> rest(L.positions.Ptr(), L.positions.Ptr() + 9);

    // 41 units: the whole cloth moves rigidly and keeps no velocity.
    SetRoot(model, Translation(41, 0, 0));
    // The distance limit for a rigid move lies between the 39 and 41 units tried here.
    Step(cloth, model, 1, 4, { 0, 0, 0 });
    for (unsigned i = 0; i < 9; ++i) {
        EXPECT_NEAR(rest[i].x + 41, L.positions[i].x, 1e-4) << i;
        EXPECT_NEAR(rest[i].z, L.positions[i].z, 1e-4) << i;
        // Velocity is the difference between current and previous position, so equal bits mean
        // none is left.
        EXPECT_TRUE(Same(L.positions[i], L.previous[i])) << i;
    }
    // 39 units: the locked row jumps, the rest lags and swings.
    SetRoot(model, Translation(80, 0, 0));
    // The root goes from 41 to 80, just 39 units, so this is simulated as ordinary motion.
    Step(cloth, model, 1, 4, { 0, 0, 0 });
    EXPECT_EQ(80.f, L.positions[0].x);
    // At rest vertex 8 would be at 80 + 2 = 82. It has to trail by more than 1.
    EXPECT_LT(L.positions[8].x, 80 + 2 - 1) << "dragged behind";
    EXPECT_FALSE(Same(L.positions[8], L.previous[8]));

    // Scale 2 (measured by the table root) doubles every rest length once; back to 1
    // halves them.
    SetRoot(model, Translation(80, 0, 0, 2));
    // The rest lengths are stored scaled, so they must change once when the scale changes and not
    // again at each step.
    Step(cloth, model);
    // Compared with a loose tolerance against 2; after that the value itself is the reference for
    // exact equality.
    const float doubled = L.constraints[0].restLength;
    EXPECT_NEAR(2, doubled, 0.02f);
    for (unsigned i = 0; i < L.constraints.Count(); ++i)
        EXPECT_EQ(doubled, L.constraints[i].restLength);
    // A second step at the same scale must leave the length alone; applying the factor again would
    // give 4.
    Step(cloth, model);
    EXPECT_EQ(doubled, L.constraints[0].restLength);
    SetRoot(model, Translation(80, 0, 0, 1));
    Step(cloth, model);
    EXPECT_NEAR(1, L.constraints[0].restLength, 1e-6);

    // A root scaled to nothing and back leaves the rest lengths as they were.
    SetRoot(model, Translation(80, 0, 0, 0));
    // A zero scale must not reach the lengths: multiplied by 0 they could not be recovered, and
    // the way back to 1 would divide by 0.
    Step(cloth, model);
    SetRoot(model, Translation(80, 0, 0, 1));
    Step(cloth, model);
    EXPECT_NEAR(1, L.constraints[0].restLength, 1e-6);
    // A division by zero on the way would remain in the positions as NaN or infinity.
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_TRUE(std::isfinite(L.positions[i].x) && std::isfinite(L.positions[i].z)) << i;
}

TEST_F(GrClothTest, CollidersIterationsAndLockedVertices) {
    struct Case {
        uint32_t type;
        MathVec3 point, axis;
        float    radius;
        // Collisions are resolved inside the constraint iterations, so with 0 of them a collider
        // has no effect.
        uint32_t iterations;
        bool     pushed;
        const char * what;
    };
    // Vertex 4 of the 3 x 3 grid sits at (1, 0, -1).
    const Case cases[] = {
        { GR_CLOTH_COLLIDE_SPHERE, { 1, 0.1f, -1 }, { 0, 0, 1 }, 0.5f, 4, true, "sphere" },
        { GR_CLOTH_COLLIDE_SPHERE, { 1, 0.1f, -1 }, { 0, 0, 1 }, 0.5f, 0, false, "no iterations" },
        { GR_CLOTH_COLLIDE_CYLINDER, { 1, 0.1f, -1.5f }, { 0, 0, 1 }, 0.5f, 4, true, "cylinder" },
        { GR_CLOTH_COLLIDE_CYLINDER, { 1, 0.1f, -0.5f }, { 0, 0, 1 }, 0.5f, 4, false, "behind the cylinder" },
        { GR_CLOTH_COLLIDE_PLANE, { 0, 1, 0 }, { 0, 1, 0 }, 0, 4, true, "plane" },
    };
    // The sphere's centre is 0.1 from vertex 4, well inside the radius 0.5. The cylinder works
    // only forwards along its axis: from z = -1.5 the vertex lies 0.5 ahead and is pushed, from z
    // = -0.5 it lies 0.5 behind and is left alone. The plane y = 1 has the whole grid beneath it,
    // locked row included, yet only free vertices may move.
    for (const Case & c : cases) {
        HGrCloth cloth = Grid(3, 3, 0, 3);
        HGrModel model = Attach(cloth);
        ASSERT_TRUE(GrClothAddCollider(cloth, c.type, 0, c.point, c.axis, c.radius));
        CIGrCloth * ptr = IGrClothFromHandle(cloth);
        // Removes all constraints, for which null arrays are fine, so no neighbour pulls on vertex
        // 4 and a change can only come from the collider.
        GrClothSetConstraints(cloth, 0, 0, nullptr, nullptr);
        // Without gravity an unpushed vertex keeps its exact starting bits, which the comparison
        // below relies on.
        Step(cloth, model, 1, c.iterations, { 0, 0, 0 });
        const MathVec3 p = ptr->m_cps[0].positions[4];
        EXPECT_EQ(c.pushed, !Same(p, MathVec3{ 1, 0, -1 })) << c.what;
        // The vertex is lifted from y = 0 just onto the plane.
        if (c.type == GR_CLOTH_COLLIDE_PLANE && c.pushed) {
            EXPECT_NEAR(1, p.y, 1e-6) << c.what;
        }
        // The vertex ends on the surface, one radius from the centre.
        if (c.type == GR_CLOTH_COLLIDE_SPHERE && c.pushed) {
            EXPECT_NEAR(0.5f, Distance(p, c.point), 0.01f) << c.what;
        }
        // Locked vertices stay where the animation puts them, colliders or not.
        for (unsigned j = 0; j < 3; ++j)
            EXPECT_TRUE(Same(MathVec3{ (float)j, 0, 0 }, ptr->m_cps[0].positions[j])) << c.what;
    }
}

TEST_F(GrClothTest, LevelsOfDetail) {
    HGrCloth cloth = Grid(3, 3, 0, 3);
    HGrModel model = Attach(cloth);
    CIGrCloth * ptr = IGrClothFromHandle(cloth);
    // Level 1 keeps the top two rows; the bottom row comes back from the middle row.
    const uint16_t indices[] = { 0, 3, 1, 1, 3, 4 };
    // Three weights for each vertex the level leaves out, 9 - 6 = 3 of them, matched by three
    // source indexes each in rebuild. Vertex 6 becomes 1 * vertex 3 plus twice nothing.
    const float weights[] = { 1, 0, 0, 1, 0, 0, 1, 0, 0 };
    const uint16_t rebuild[] = { 3, 3, 3, 4, 4, 4, 5, 5, 5 };
    ASSERT_TRUE(GrClothAddLod(cloth, 6, 6, indices, weights, rebuild));
    EXPECT_FALSE(GrClothAddLod(cloth, 6, 6, indices, weights, rebuild)) << "one extra level only";
    Step(cloth, model);
    // Two levels exist, so 7 becomes level 1.
    GrClothSetLod(cloth, 7);        // clamped
    EXPECT_EQ(1u, ptr->m_lodLevel);
    // A change of level discards the time left, so the next update steps at once.
    EXPECT_EQ(0.f, ptr->m_accumulator);
    EXPECT_EQ(6u, Cb().DdiDynasetGetVertexCount(ptr->GetId()));
    Step(cloth, model);
    Step(cloth, model);
    // A marker value: if setting the current level again did any work, it would be reset to 0.
    ptr->m_accumulator = 0.01f;
    GrClothSetLod(cloth, 1);        // the current level: nothing changes
    EXPECT_EQ(0.01f, ptr->m_accumulator);
    // Taken before the switch back, from the level that has been simulating; level 0 has stood
    // still meanwhile and must receive both position and velocity from it.
    const MathVec3 velocity = { ptr->m_cps[1].positions[4].x - ptr->m_cps[1].previous[4].x,
        ptr->m_cps[1].positions[4].y - ptr->m_cps[1].previous[4].y,
        ptr->m_cps[1].positions[4].z - ptr->m_cps[1].previous[4].z };
    GrClothSetLod(cloth, 0);
    const GrClothLevel & L = ptr->m_cps[0];
    EXPECT_TRUE(Same(ptr->m_cps[1].positions[4], L.positions[4]));
    EXPECT_NEAR(velocity.z, L.positions[4].z - L.previous[4].z, 1e-6) << "shared vertices keep their velocity";
    for (unsigned i = 6; i < 9; ++i) {
        // A rebuilt vertex copies the one a row above, three indexes lower.
        EXPECT_TRUE(Same(ptr->m_cps[1].positions[i - 3], L.positions[i])) << i;
        // It has no motion of its own in level 1, so it starts without velocity instead of being
        // flung from its old place.
        EXPECT_TRUE(Same(L.positions[i], L.previous[i])) << "rebuilt at rest";
    }
}

TEST_F(GrClothTest, SwitchedOffClothNeitherStepsNorDraws) {
    HGrCloth cloth = Grid(3, 3, 0, 3);
    HGrModel model = Attach(cloth);
    CIGrCloth * ptr = IGrClothFromHandle(cloth);
    GrClothSetEnabled(0);
    Step(cloth, model);
    // The update returned before touching any state, so the first step is still due.
    EXPECT_EQ(1u, ptr->m_firstStep);
    // With both counts at 0 the device has nothing to draw, though the cloth is still attached to
    // the model.
    EXPECT_EQ(0u, Cb().DdiDynasetGetVertexCount(ptr->GetId()));
    EXPECT_EQ(0u, Cb().DdiDynasetGetIndexCount(ptr->GetId()));
    GrClothSetEnabled(1);
    // Switching back on is enough; the cloth need not be created or attached again.
    Step(cloth, model);
    EXPECT_EQ(0u, ptr->m_firstStep);
    EXPECT_EQ(9u, Cb().DdiDynasetGetVertexCount(ptr->GetId()));
}

TEST_F(GrClothTest, OutputBlendsTheLastTwoSteps) {
    HGrCloth cloth = Grid(3, 3, 0, 3);
    HGrModel model = Attach(cloth);
    CIGrCloth * ptr = IGrClothFromHandle(cloth);
    // Several steps under gravity, so that previous and current positions differ and blending is
    // visible.
    for (unsigned i = 0; i < 3; ++i)
        Step(cloth, model);
    const GrClothLevel & L = ptr->m_cps[0];
    // Floats per vertex: position 3, normal 3 and one texture set 2.
    const unsigned stride = 8;
    struct Case { float accumulator; float t; };
    // The blend factor is 1 - accumulator / GR_CLOTH_STEP. Right after a step the full interval is
    // left and the older state is drawn; at 0 the newest is drawn in full. Output therefore trails
    // the simulation by up to one step but moves smoothly between frames.
    for (const Case & c : { Case{ GR_CLOTH_STEP, 0 }, Case{ 0, 1 }, Case{ GR_CLOTH_STEP / 2, 0.5f } }) {
        ptr->m_accumulator = c.accumulator;
        const std::vector<float> out = Draw(cloth, model);
        ASSERT_EQ(9u * stride, out.size());
        // Starts after the locked row, which follows the animation and not the simulation.
        for (unsigned i = 3; i < 9; ++i) {
            const float z = L.previous[i].z + c.t * (L.positions[i].z - L.previous[i].z);
            EXPECT_NEAR(z, out[i * stride + 2], 1e-5) << i << " at t " << c.t;
            // The blended normal is not brought back to unit length, since the grid was made
            // without GR_CLOTH_NORMALIZE.
            const float nz = ptr->m_normalsPrev[i].z + c.t * (ptr->m_normals[i].z - ptr->m_normalsPrev[i].z);
            EXPECT_NEAR(nz, out[i * stride + 5], 1e-5) << i << " at t " << c.t;
        }
    }
    // Soft lock: weight 1 follows the animation (the rest pose here), 0 simulates.
    std::vector<float> weights(6, 0.f);
    // Weights cover only the free vertices, so entry 5 belongs to vertex 3 + 5.
    weights[5] = 1;      // vertex 8
    ASSERT_TRUE(GrClothSetSoftLock(cloth, 6, weights.data()));
    // Draws the newest positions unblended, so they can be compared directly.
    ptr->m_accumulator = 0;
    const std::vector<float> out = Draw(cloth, model);
    // The rest place of vertex 8 is (2, 0, -2), although gravity has moved its simulated position.
    EXPECT_NEAR(2, out[8 * stride], 1e-5);
    EXPECT_NEAR(-2, out[8 * stride + 2], 1e-5);
    // Vertex 7 has weight 0 and shows that the lock does not spread to its neighbours.
    EXPECT_NEAR(L.positions[7].z, out[7 * stride + 2], 1e-5);
}

TEST_F(GrClothTest, TwoSidedOutputAndAreaWeightedNormals) {
    HGrCloth cloth = Grid(5, 2, GR_CLOTH_TWO_SIDED, 0, 2);
    HGrModel model = Attach(cloth);
    CIGrCloth * ptr = IGrClothFromHandle(cloth);
    // With no iterations and no gravity the grid stays flat, so its normals have exact values.
    Step(cloth, model, 1, 0, { 0, 0, 0 });
    std::vector<uint16_t> indices;
    const std::vector<float> out = Draw(cloth, model, &indices);
    const unsigned stride = 10;                 // two sets
    // The 10 vertices are written twice, front then back. The 4 cells give 24 indices, which
    // double to 48.
    ASSERT_EQ(20u * stride, out.size());
    ASSERT_EQ(48u, indices.size());
    for (unsigned i = 0; i < 10; ++i) {
        for (unsigned c = 0; c < 3; ++c) {
            // The back has the same positions and opposite normals.
            EXPECT_EQ(out[i * stride + c], out[(10 + i) * stride + c]);
            EXPECT_EQ(0 - out[i * stride + 3 + c], out[(10 + i) * stride + 3 + c]);
        }
        // Both texture sets are copied to the back unchanged.
        for (unsigned c = 6; c < 10; ++c)
            EXPECT_EQ(out[i * stride + c], out[(10 + i) * stride + c]);
    }
    // Back triangles use the second half of the vertices, hence + 10, and exchange their first and
    // last index, which reverses the winding so that they face the other way.
    for (unsigned i = 0; i < 24; i += 3) {
        EXPECT_EQ(indices[i] + 10, indices[24 + i + 2]);
        EXPECT_EQ(indices[i + 2] + 10, indices[24 + i]);
    }
    // Unnormalised: sums of (p1 - p0) x (p2 - p0). Vertex 1 touches three unit
    // triangles of area 1/2 each, all facing -y: 3 x (2 x 1/2); vertex 0 one.
    EXPECT_EQ(-3.f, ptr->m_normals[1].y);
    EXPECT_EQ(-1.f, ptr->m_normals[0].y);
}

// Compares bits, so another way of computing the inverse square root can fail here even when its
// result is as good a unit vector.
TEST_F(GrClothTest, NormaliseRecipeMatchesAFloat32Reference) {
    // Expected bits from an independent f32 evaluation.
    struct Case { MathVec3 n; uint32_t bits[3]; };
    const Case cases[] = {
        { { 1, 0, 0 }, { 0x3F800000u, 0x00000000u, 0x00000000u } },
        { { 3, 4, 0 }, { 0x3F190FBEu, 0x3F4C14FEu, 0x00000000u } },
        { { 0.25f, -0.5f, 2 }, { 0x3DF6B40Bu, 0xBE76B40Bu, 0x3F76B40Bu } },
        { { 100, -7.5f, 0.125f }, { 0x3F7DDC4Au, 0xBD9850F9u, 0x3AA27881u } },
        { { 0.001f, 0.002f, -0.003f }, { 0x3E88DFF8u, 0x3F08DFF8u, 0xBF4D4FF4u } },
    };
    for (const Case & c : cases) {
        MathVec3 n = c.n;
        IGrClothNormalize(&n);
        uint32_t bits[3];
        memcpy(bits, &n, sizeof(bits));
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_EQ(c.bits[k], bits[k]) << c.n.x << " component " << k;
    }
}

TEST_F(GrClothTest, RandomClothsSettleAndStayOutOfASphere) {
    const unsigned seed = FuzzSeed();
    // Printed so that a failing run can be repeated with the same seed.
    printf("seed %u\n", seed);
    std::mt19937 random(seed);
    for (unsigned round = 0; round < 4; ++round) {
        // Between 3 and 8 vertices each way.
        const unsigned w = 3 + random() % 6, h = 3 + random() % 6;
        HGrCloth cloth = Grid(w, h, GR_CLOTH_NORMALIZE, w);
        HGrModel model = Attach(cloth);
        // The centre is only 0.5 off the plane y = 0 of the sheet and the radius is at least 1, so
        // the sphere cuts into the cloth from the start.
        const MathVec3 centre = { (w - 1) / 2.f + (float)(random() % 100) / 100, 0.5f, -(float)h / 2 };
        const float radius = 1 + (float)(random() % 100) / 100;
        ASSERT_TRUE(GrClothAddCollider(cloth, GR_CLOTH_COLLIDE_SPHERE, 0, centre, { 0, 0, 1 }, radius));
        // 150 fixed steps are 5 simulated seconds, with twice the usual iterations so that
        // stretching stays small.
        for (unsigned i = 0; i < 150; ++i)
            Step(cloth, model, 1, 8);
        CIGrCloth * ptr = IGrClothFromHandle(cloth);
        const GrClothLevel & L = ptr->m_cps[0];
        // Largest departure from the rest length of 1, allowed to reach 5 percent.
        double worst = 0;
        for (unsigned i = 0; i < L.constraints.Count(); ++i) {
            const GrClothConstraint & c = L.constraints[i];
            worst = std::max(worst, fabs(Distance(L.positions[c.index0], L.positions[c.index1]) - 1.0));
        }
        EXPECT_LT(worst, 0.05) << "seed " << seed << " round " << round;
        // Skips the locked row, which is never pushed and may lie inside the sphere. The small
        // allowance covers the constraints pulling vertices slightly inwards.
        for (unsigned i = w; i < L.count; ++i)
            EXPECT_GT(Distance(L.positions[i], centre), radius - 0.05f) << "seed " << seed << " vertex " << i;
    }
}

TEST_F(GrClothTest, BadClothDataIsRefusedAndLogged) {
    CLogLines log;
    // Three vertices of five floats: position, then one texture set.
    const float v[] = { 0, 0, 0, 0, 0,  1, 0, 0, 1, 0,  0, 0, -1, 0, 1 };
    const uint16_t tri[] = { 0, 1, 2 };
    const uint16_t bad[] = { 0, 1, 3 };
    const uint32_t groups[] = { 0, 5 };
    const uint32_t counts[] = { 5 };
    float nan[15];
    memcpy(nan, v, sizeof(v));
    // Float 7 is the z of vertex 1.
    nan[7] = NAN;
    // Each call spoils one argument of an otherwise valid set: too few or too many texture sets,
    // an index equal to the vertex count, an index count that is no multiple of 3, more locked
    // vertices than exist, a group number beyond the group count, a wrong transform count and a
    // NaN position.
    EXPECT_FALSE(GrClothCreate(0, 3, v, 3, tri, 1, nullptr, 1, nullptr, 1, nullptr, 0));
    EXPECT_FALSE(GrClothCreate(5, 3, v, 3, tri, 1, nullptr, 1, nullptr, 1, nullptr, 0));
    EXPECT_FALSE(GrClothCreate(1, 3, v, 3, bad, 1, nullptr, 1, nullptr, 1, nullptr, 0));
    EXPECT_FALSE(GrClothCreate(1, 3, v, 2, tri, 1, nullptr, 1, nullptr, 1, nullptr, 0));
    EXPECT_FALSE(GrClothCreate(1, 3, v, 3, tri, 4, nullptr, 1, nullptr, 1, nullptr, 0));
    EXPECT_FALSE(GrClothCreate(1, 3, v, 3, tri, 2, groups, 1, nullptr, 1, nullptr, 0));
    EXPECT_FALSE(GrClothCreate(1, 3, v, 3, tri, 1, nullptr, 1, counts, 1, nullptr, 0));
    EXPECT_FALSE(GrClothCreate(1, 3, nan, 3, tri, 1, nullptr, 1, nullptr, 1, nullptr, 0));
    // Two-sided output doubles 40000 to 80000 vertices, more than 16-bit indices can address. The
    // array holds just three, so the refusal has to come before the vertices are read.
    EXPECT_FALSE(GrClothCreate(1, 40000, v, 3, tri, 1, nullptr, 1, nullptr, 1, nullptr, GR_CLOTH_TWO_SIDED));
    // Transform indexes size the model's tables: far ones are refused, not allocated.
    const uint32_t farIndex[] = { 0x7FFFFFFF };
    EXPECT_FALSE(GrClothCreate(1, 3, v, 3, tri, 1, nullptr, 1, nullptr, 1, farIndex, 0));
    // Here the number of transforms is absurd rather than an index.
    EXPECT_FALSE(GrClothCreate(1, 3, v, 3, tri, 1, nullptr, 1, nullptr, 0x7FFFFFFF, nullptr, 0));
    EXPECT_TRUE(log.Saw(L"Cloth refused: transform index 2147483647 at 0"));
    EXPECT_TRUE(log.Saw(L"Cloth refused: bad vertex groups"));

    HGrCloth cloth = GrClothCreate(1, 3, v, 3, tri, 1, nullptr, 1, nullptr, 1, nullptr, 0);
    ASSERT_TRUE(cloth);
    m_cloths.push_back(cloth);
    const uint16_t pairs[] = { 0, 3 };
    const float lengths[] = { 1 };
    const float zero[] = { 0 };
    // Refused in turn for a vertex past the end, a level that has not been added and a rest length
    // of 0.
    EXPECT_FALSE(GrClothSetConstraints(cloth, 0, 1, pairs, lengths));
    EXPECT_FALSE(GrClothSetConstraints(cloth, 1, 1, tri, lengths));
    EXPECT_FALSE(GrClothSetConstraints(cloth, 0, 1, tri, zero));
    // Refused in turn for an unknown type, an axis without direction and a point that is not
    // finite.
    EXPECT_FALSE(GrClothAddCollider(cloth, 3, 0, { 0, 0, 0 }, { 0, 0, 1 }, 1));
    EXPECT_FALSE(GrClothAddCollider(cloth, 0, 0, { 0, 0, 0 }, { 0, 0, 0 }, 1));
    EXPECT_FALSE(GrClothAddCollider(cloth, 2, 0, { NAN, 0, 0 }, { 0, 0, 1 }, 1));
    const float w[] = { 1, 0, 0, 1, 0, 0 };
    const uint16_t rb[] = { 0, 0, 5 };
    // A level needs at least one vertex.
    EXPECT_FALSE(GrClothAddLod(cloth, 0, 0, nullptr, w, rb));
    // Two vertices are kept and one is rebuilt, but its third source index, 5, is outside the
    // level.
    EXPECT_FALSE(GrClothAddLod(cloth, 2, 0, nullptr, w, rb));
    // One of three vertices is locked, so two weights are needed and one is given.
    EXPECT_FALSE(GrClothSetSoftLock(cloth, 1, w));
    EXPECT_TRUE(log.Saw(L"Cloth level refused: bad rebuild records"));
    EXPECT_TRUE(log.Saw(L"Cloth collider refused: bad type"));

    // A collider past the model's transforms uses transform 0 and says so once.
    ASSERT_TRUE(GrClothAddCollider(cloth, 2, 9, { 0, 0, 0 }, { 0, 0, 1 }, 0.1f));
    HGrModel model = Attach(cloth);
    Step(cloth, model);
    Step(cloth, model);
    EXPECT_TRUE(log.Saw(L"transform 9 past the model's"));
}

// Checks no results: the test passes if none of the calls crashes. Each round creates a cloth from
// mostly sound data, then changes, steps and draws it with arbitrary values.
TEST_F(GrClothTest, FuzzedParametersAreRefusedWithoutFault) {
    const unsigned seed = FuzzSeed();
    printf("seed %u\n", seed);
    std::mt19937 random(seed);
    // One value in six is NaN, one infinite and one zero; the others lie between -10 and 10.
    auto value = [&] () -> float {
        switch (random() % 6) {
        case 0: return NAN;
        case 1: return INFINITY;
        case 2: return 0;
        default: return (float)((int)(random() % 2001) - 1000) / 100;
        }
    };
    unsigned created = 0;
    for (unsigned round = 0; round < 200; ++round) {
        // Sound data with, half the time, one field made bad.
        uint32_t sets = 1 + random() % 4;
        uint32_t n = 3 + random() % 10;
        // Sized from the sound vertex count, before the switch may raise n to 70000, so such a
        // count must be refused without reading the array.
        std::vector<float> vertices((size_t)(n + 1) * (3 + 2 * 5));
        for (float & f : vertices)
            f = (float)(random() % 100) / 10;
        std::vector<uint16_t> indices(3 * (random() % 5));
        for (uint16_t & i : indices)
            i = (uint16_t)(random() % n);
        uint32_t locked = random() % (n + 1);
        std::vector<uint32_t> groups(n + 1, 0);
        uint32_t groupCount = 1;
        uint32_t counts[2] = { 1, 1 };
        uint32_t indexes[8] = { random() % 4, random() % 4, random() % 4, random() % 4 };
        // Nine of the sixteen outcomes spoil one field; the others leave the data alone.
        switch (random() % 16) {
        case 0: sets = random() % 2 ? 0 : 5 + random() % 4; break;
        case 1: n = random() % 2 ? 0 : 70000; break;
        case 2: vertices[random() % vertices.size()] = value(); break;
        // The test for an empty list also keeps the modulo from dividing by zero.
        case 3: if (!indices.empty()) indices[random() % indices.size()] = (uint16_t)(n + random() % 3); break;
        case 4: indices.push_back(0); break;
        case 5: locked = n + 1 + random() % 3; break;
        case 6: groups[random() % n] = 1 + random() % 3; break;
        case 7: counts[0] = random() % 2 ? 0 : 5; break;
        case 8: indexes[random() % 4] = 0x10000 + random() % 0x7FFF0000; break;
        default: break;
        }
        const bool giveGroups = random() % 2;
        const bool giveCounts = random() % 2;
        HGrCloth cloth = GrClothCreate(sets, n, vertices.data(), (uint32_t)indices.size(), indices.data(),
            locked, giveGroups ? groups.data() : nullptr, groupCount, giveCounts ? counts : nullptr, random() % 5,
            random() % 2 ? indexes : nullptr, random() % 8);
        // A refusal is a proper outcome, even for unspoiled data, because the random transform
        // count may not match the groups.
        if (!cloth)
            continue;
        ++created;
        m_cloths.push_back(cloth);
        for (unsigned call = 0; call < 8; ++call) {
            std::vector<uint16_t> pairs(2 * (random() % 6));
            // May equal n, one past the last vertex, so that range checks are met at their edge.
            for (uint16_t & p : pairs)
                p = (uint16_t)(random() % (n + 1));
            std::vector<float> floats(3 * n + 8);
            for (float & f : floats)
                f = value();
            switch (random() % 5) {
            case 0: GrClothSetConstraints(cloth, random() % 3, (uint32_t)pairs.size() / 2, pairs.data(), floats.data()); break;
            case 1: GrClothAddCollider(cloth, random() % 4, random() % 4, { value(), value(), value() },
                        { value(), value(), value() }, value()); break;
            case 2: GrClothAddLod(cloth, random() % (n + 1), (uint32_t)pairs.size() / 2 * 0, nullptr, floats.data(),
                        pairs.data()); break;
            case 3: GrClothSetSoftLock(cloth, random() % (n + 1), floats.data()); break;
            default: GrClothSetLod(cloth, random() % 3); break;
            }
        }
        HGrModel model = Attach(cloth);
        // A few steps let bad values that were accepted spread through the positions before
        // drawing.
        for (unsigned step = 0; step < 3; ++step) {
            // Three calls in four use 0.04 s, longer than a fixed step, so the simulation really
            // runs; the rest try odd times.
            GrClothUpdate(cloth, random() % 4 ? 0.04f : value(), random() % 5, model, random() % 2,
                { value(), value(), value() }, value());
            if (IGrClothFromHandle(cloth)->m_setCount <= 4)
                Draw(cloth, model);
        }
    }
    // Nothing is asserted about this number; it shows whether enough cloths got past creation for
    // the later calls to mean something.
    printf("%u of 200 cloths created\n", created);
}

} // namespace
