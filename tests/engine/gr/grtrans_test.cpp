/*
 * Checks the transform stacks: which slot and level an operation leaves on top, the matrices and
 * flags that the builders produce, the hidden inverse of the projection, the driver forms, and the
 * point, ray and field-of-view queries. The stacks are global and outlive a test, so tests reset
 * those they build on; the state at program start is copied by a test environment before the first
 * test can change it. Matrices hold three rows that act on column vectors, with a fourth row
 * implied, and a builder multiplies on the right, so the newest transform reaches a point first.
 * Expected values come from hand calculation, from products that must give the identity, or from
 * D3DX.
 */
#include <windows.h>
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include "engine/gr/grlocal.h"
#include "engine/gr/grtrans.h"
#include "grtest.h"

namespace {

const float PI = 3.14159265f;

// The query returns both indexes together; this keeps the slot of the top matrix and drops the
// level, which is the number of open pushes.
uint32_t Slot (uint32_t transform) {
    uint32_t slot, level;
    IGrTransformGetIndexes(transform, &slot, &level);
    return slot;
}

uint32_t Level (uint32_t transform) {
    uint32_t slot, level;
    IGrTransformGetIndexes(transform, &slot, &level);
    return level;
}

using grtest::Reset;

// Compares the twelve stored elements, translation column included, but not the flags. A tolerance
// of 0 demands exact values, as the rectangle maps do.
void ExpectRows (const float expected[3][4], const GrMatrix & actual, float tolerance, const char what[]) {
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 4; ++j)
            EXPECT_NEAR(expected[i][j], actual.m[i][j], tolerance) << what << " [" << i << "][" << j << "]";
    }
}

using grtest::ExpectVec;

MathVec3 Sub (const MathVec3 & a, const MathVec3 & b) {
    return { a.x - b.x, a.y - b.y, a.z - b.z };
}

// The vector must not have zero length, since the division is unguarded; callers pass differences
// of distinct points or an axis kept away from zero.
MathVec3 Normalized (const MathVec3 & v) {
    const float length = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    return { v.x / length, v.y / length, v.z / length };
}

// Largest deviation of a x b (the implied fourth rows included) from the identity,
// each element measured against the sizes of the terms that it sums: single precision
// loses about 1e-7 of them.
float IdentityError (const GrMatrix & a, const GrMatrix & b) {
    float worst = 0;
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 4; ++j) {
            // The implied fourth row of b is 0, 0, 0, 1, so it adds a's translation to column 3
            // and nothing to the others.
            float sum = j == 3 ? a.m[i][3] : 0;
            float size = fabsf(sum);
            for (unsigned k = 0; k < 3; ++k) {
                sum += a.m[i][k] * b.m[k][j];
                size += fabsf(a.m[i][k] * b.m[k][j]);
            }
            // The floor of 1 keeps small sums on an absolute scale. Large terms that cancel are
            // judged by their size: 100 - 100 leaving 1e-5 has size 200 and counts as 5e-8.
            worst = fmaxf(worst, fabsf(sum - (i == j ? 1.0f : 0.0f)) / fmaxf(size, 1));
        }
    }
    return worst;
}

// The outside reference: the matrix helpers of the system's D3DX library, whose
// matrices are row-vector matrices as the driver receives them.
class CD3dx {
public:
    struct Vec3 { float x, y, z; };
    // WINAPI must match the library's calling convention, because on 32-bit x86 a mismatch would
    // unbalance the stack. The vectors after the output are eye, target and up.
    typedef DdiMatrix4 * (WINAPI * LookAtProc) (DdiMatrix4 *, const Vec3 *, const Vec3 *, const Vec3 *);
    // After the output come left, right, bottom, top, near and far. A perspective call takes the
    // four sides at the near plane, not at the far distance.
    typedef DdiMatrix4 * (WINAPI * OffCenterProc) (DdiMatrix4 *, float, float, float, float, float, float);

    // The library is found at run time, so the tests build and the others run without it. If it is
    // absent the function pointers stay null and Loaded returns false.
    CD3dx () : m_dll(LoadLibraryW(L"d3dx9_43.dll")) {
        if (!m_dll)
            return;
        // GetProcAddress returns null for a name that the library lacks, and Loaded then reports
        // the whole set as unusable.
        lookAt = (LookAtProc)(void (*) ())GetProcAddress(m_dll, "D3DXMatrixLookAtLH");
        perspective = (OffCenterProc)(void (*) ())GetProcAddress(m_dll, "D3DXMatrixPerspectiveOffCenterLH");
        ortho = (OffCenterProc)(void (*) ())GetProcAddress(m_dll, "D3DXMatrixOrthoOffCenterLH");
    }
    // Unloading leaves the three function pointers dangling, so the object has to live as long as
    // calls are made through them.
    ~CD3dx () {
        if (m_dll)
            FreeLibrary(m_dll);
    }
    bool Loaded () const { return lookAt && perspective && ortho; }

    LookAtProc    lookAt = nullptr;
    OffCenterProc perspective = nullptr;
    OffCenterProc ortho = nullptr;

private:
    HMODULE m_dll;
};

void ExpectDriver (const DdiMatrix4 & expected, const DdiMatrix4 & actual, const char what[]) {
    for (unsigned r = 0; r < 4; ++r) {
        for (unsigned c = 0; c < 4; ++c) {
            // Relative for elements above 1 and absolute below: an expected 50 may differ by 1e-4,
            // an expected 0 by 2e-6.
            const float tolerance = 2e-6f * fmaxf(1.0f, fabsf(expected.m[r][c]));
            EXPECT_NEAR(expected.m[r][c], actual.m[r][c], tolerance) << what << " [" << r << "][" << c << "]";
        }
    }
}

// The row vector v x D.
MathVec4 RowTimes (const MathVec4 & v, const DdiMatrix4 & d) {
    float out[4];
    for (unsigned c = 0; c < 4; ++c)
        out[c] = v.x * d.m[0][c] + v.y * d.m[1][c] + v.z * d.m[2][c] + v.w * d.m[3][c];
    return { out[0], out[1], out[2], out[3] };
}

// The stacks as the program starts, noted before any test runs (a test of its own
// would meet them after earlier tests).
struct StartState {
    GrMatrix top[GR_TRANSFORMS];
    uint32_t slot[GR_TRANSFORMS];
    uint32_t level[GR_TRANSFORMS];
    GrMatrix inverse;
} s_start;

// Fills s_start. GoogleTest runs the SetUp of a registered environment before the first test and
// deletes the object itself, so nothing here frees it.
class CNoteStartState : public ::testing::Environment {
public:
    void SetUp () override {
        for (uint32_t transform = 0; transform < GR_TRANSFORMS; ++transform) {
            // The top is copied by value, because the pointer leads into the live stack that later
            // tests overwrite.
            s_start.top[transform] = *GrTransformGetTop(transform);
            IGrTransformGetIndexes(transform, &s_start.slot[transform], &s_start.level[transform]);
        }
        s_start.inverse = IGrTransformGetInverseProjection();
    }
};

::testing::Environment * const s_noteStartState = ::testing::AddGlobalTestEnvironment(new CNoteStartState);

// The flags count too: twelve zero elements with a flag set do not pass.
bool IsZero (const GrMatrix & m) {
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 4; ++j) {
            if (m.m[i][j] != 0)
                return false;
        }
    }
    return !m.flags;
}

} // namespace

//===========================================================================
// Stacks
//===========================================================================
TEST(GrTransformStack, StartsAsZeros) {
    // Looks at the copies in s_start, not at the live stacks, which earlier tests may have used.
    // The starting top is a zero matrix rather than an identity, so building on it without a reset
    // would give zeros.
    for (uint32_t transform = 0; transform < GR_TRANSFORMS; ++transform) {
        EXPECT_EQ(0u, s_start.slot[transform]) << transform;
        EXPECT_EQ(0u, s_start.level[transform]) << transform;
        EXPECT_TRUE(IsZero(s_start.top[transform])) << transform;
    }
    EXPECT_TRUE(IsZero(s_start.inverse));
}

// One script over the world stack: which slot each operation makes the top and how
// the matrices saved by pushes come back.
TEST(GrTransformStack, SlotsAndLevels) {
    const uint32_t W = GR_TRANSFORM_WORLD;
    Reset(W);
    enum Op { IDENTITY, SCALE, TRANSLATE, NORMALIZE, PUSH, POP, POP_PUSH, POP_INVERSE, LOAD };
    // The rows run in order on one stack, so an expectation depends on the rows before it and
    // inserting a row shifts the slots that follow. The general rule is that a builder moves to
    // the next slot, while translate and normalise reuse the top unless a push has saved that very
    // slot.
    static const struct Step {
        Op         op;
        // The number of levels for the pops, or the mask of parts to normalise; the other
        // operations ignore it.
        uint32_t   count;
        // The offset for TRANSLATE and LOAD. SCALE reads x alone, so its three components are
        // equal here.
        MathVec3   value;
        uint32_t   slot, level;
        // Shows the order of multiplication: after a scale of 2, translating by (1, 0, 0) gives
        // (2, 0, 0), because the offset passes through the scale.
        float      translation[3];  // of the top afterwards
        const char * what;
    } s_steps[] = {
        { IDENTITY,    0, {},          1, 0, { 0, 0, 0 }, "identity at level 0 writes slot 1" },
        { SCALE,       0, { 2, 2, 2 }, 2, 0, { 0, 0, 0 }, "a builder takes the next slot" },
        { TRANSLATE,   0, { 1, 0, 0 }, 2, 0, { 2, 0, 0 }, "translate works in place" },
        { PUSH,        0, {},          2, 1, { 2, 0, 0 }, "push saves slot 2" },
        { TRANSLATE,   0, { 0, 1, 0 }, 3, 1, { 2, 2, 0 }, "translate of the pushed matrix takes a slot" },
        { TRANSLATE,   0, { 0, 0, 1 }, 3, 1, { 2, 2, 2 }, "a second translate at the level is in place" },
        { NORMALIZE,   GR_NORMALIZE_SCALE, {}, 3, 1, { 2, 2, 2 }, "normalise is in place" },
        { PUSH,        0, {},          3, 2, { 2, 2, 2 }, "push saves slot 3" },
        { SCALE,       0, { 3, 3, 3 }, 4, 2, { 2, 2, 2 }, "builder after a push" },
        { NORMALIZE,   GR_NORMALIZE_TRANSLATION, {}, 4, 2, { 0, 0, 0 }, "normalise of a built top" },
        { PUSH,        0, {},          4, 3, { 0, 0, 0 }, "push saves slot 4" },
        { IDENTITY,    0, {},          5, 3, { 0, 0, 0 }, "identity writes the slot after the pushed one" },
        { POP,         2, {},          3, 1, { 2, 2, 2 }, "pop of 2 restores the slot of the second push" },
        { POP_PUSH,    1, {},          2, 1, { 2, 0, 0 }, "pop-push of 1 keeps the level" },
        { POP_PUSH,    0, {},          2, 2, { 2, 0, 0 }, "pop-push of 0 is a push" },
        { POP_INVERSE, 0, {},          3, 1, { 0, 0, 0 }, "pop-inverse-multiply: top^-1 x saved" },
        { LOAD,        0, { 5, 6, 7 }, 3, 1, { 5, 6, 7 }, "load writes the slot after the pushed one" },
        { POP,         1, {},          2, 0, { 2, 0, 0 }, "pop restores slot 2 unchanged" },
    };
    for (const Step & step : s_steps) {
        switch (step.op) {
            case IDENTITY:    GrTransformIdentity(W); break;
            case SCALE:       GrTransformScale(W, step.value.x); break;
            // Writing in place right after a push would spoil the matrix that the pop has to bring
            // back, so that case must take a new slot.
            case TRANSLATE:   GrTransformTranslate(W, step.value); break;
            case NORMALIZE:   GrTransformNormalize(W, step.count); break;
            case PUSH:        GrTransformPush(W); break;
            // From level 3 a pop of 2 lands on level 1 and on slot 3, the one saved by the second
            // push, skipping what the third push saved.
            case POP:         GrTransformPop(W, step.count); break;
            // Pops and then saves the restored matrix again: a count of 1 at level 1 goes to level
            // 0, slot 2, and back to level 1 with slot 2 still on top.
            case POP_PUSH:    GrTransformPopPush(W, step.count); break;
            // At this point the top and the saved matrix are both slot 2, so the product is the
            // identity and its translation is zero. It goes to slot 3, since slot 2 is still saved
            // by the push of level 1.
            case POP_INVERSE: GrTransformPopInverseMultiply(W); break;
            case LOAD: {
                GrMatrix m;
                GrMatrixIdentity(&m);
                GrMatrixTranslate(&m, m, step.value);
                // Loading replaces the top instead of multiplying into it, which is why the
                // expected translation is the plain (5, 6, 7) although the matrix before the push
                // was scaled.
                GrTransformLoad(W, m);
                break;
            }
        }
        EXPECT_EQ(step.slot, Slot(W)) << step.what;
        EXPECT_EQ(step.level, Level(W)) << step.what;
        const GrMatrix & top = *GrTransformGetTop(W);
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(step.translation[i], top.m[i][3]) << step.what << " translation " << i;
    }
    // The scale of slot 2 survived the normalisation of its copy in slot 3.
    EXPECT_FLOAT_EQ(2, GrTransformGetTop(W)->m[0][0]);
    EXPECT_EQ(GR_MATRIX_SCALE, GrTransformGetTop(W)->flags);
}

TEST(GrTransformStack, Limits) {
    const uint32_t W = GR_TRANSFORM_WORLD;
    Reset(W);
    // From level 0 the stack takes 29 pushes; the next one has to stop the program.
    for (unsigned i = 0; i < 29; ++i)
        GrTransformPush(W);
    EXPECT_EQ(29u, Level(W));
    // A death test runs its statement in a child process, so the stack here is still at level 29
    // afterwards. The pattern matches the text of the assertion, so rewording that assertion
    // breaks the test.
    EXPECT_DEATH(GrTransformPush(W), "m_pushIndex != PUSH_COUNT");
    GrTransformPop(W, 29);

    // Scaling by 1 changes no value but still uses up a slot: from slot 1 after the reset, 94
    // scales reach slot 95, the last one.
    for (unsigned i = 0; i < 94; ++i)
        GrTransformScale(W, 1);
    EXPECT_EQ(95u, Slot(W));
    EXPECT_DEATH(GrTransformScale(W, 1), "m_matrixIndex != MATRIX_COUNT");
    // An identity at level 0 returns to slot 1, which gives back the slots that the builders used
    // up.
    GrTransformIdentity(W);
    EXPECT_EQ(1u, Slot(W));

    // A pop must remove at least one level; a count of zero is rejected rather than ignored.
    EXPECT_DEATH(GrTransformPop(W, 0), "popCount");
    GrTransformPush(W);
    EXPECT_DEATH(GrTransformPop(W, 2), "m_pushIndex >= popCount");
    GrTransformPop(W, 1);
    // GR_TRANSFORMS is one past the last valid stack index, the smallest value that has to be
    // refused.
    EXPECT_DEATH(GrTransformIdentity(GR_TRANSFORMS), "transform < GR_TRANSFORMS");
}

//===========================================================================
// Builders
//===========================================================================
TEST(GrTransformBuild, ScaleChecksAndFlags) {
    for (uint32_t transform = 0; transform < GR_TRANSFORMS; ++transform) {
        // The view stack is left out because the scale builder refuses it, as the death test below
        // confirms.
        if (transform != GR_TRANSFORM_VIEW)
            Reset(transform);
    }
    // Accepted: the texture stack takes any uniform scale, the texture and bump stacks
    // mirrored per-axis scales, and the texture stack a mirrored scale-translate.
    GrTransformScale(GR_TRANSFORM_TEXTURE, 0);
    // The texture stack also accepts the two ends, 0 and 10000, that the projection and bump
    // stacks refuse below. Those checks are strict: greater than 0 and less than 10000.
    GrTransformScale(GR_TRANSFORM_TEXTURE, 10000);
    GrTransformScaleVector(GR_TRANSFORM_TEXTURE, { -1, 2, 3 });
    GrTransformScaleVector(GR_TRANSFORM_BUMP, { 1, -1, 1 });
    GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, { 1, 1, -2 }, { 1, 2, 3 });
    EXPECT_FLOAT_EQ(-1, GrTransformGetTop(GR_TRANSFORM_BUMP)->m[1][1]);

    EXPECT_DEATH(GrTransformScale(GR_TRANSFORM_PROJECTION, 0), "scale > 0");
    EXPECT_DEATH(GrTransformScale(GR_TRANSFORM_BUMP, 10000), "scale < 10000.0f");
    EXPECT_DEATH(GrTransformScale(GR_TRANSFORM_VIEW, 1), "transform != GR_TRANSFORM_VIEW");
    EXPECT_DEATH(GrTransformScaleVector(GR_TRANSFORM_WORLD, { 1, -1, 1 }), "scale.y > 0");
    // The bump stack took a mirrored per-axis scale above, but the combined scale and translation
    // is stricter there and wants positive factors.
    EXPECT_DEATH(GrTransformScaleTranslate(GR_TRANSFORM_BUMP, { 1, 1, -1 }, { 0, 0, 0 }), "scale.z > 0");

    // Pins down how far the axes may differ and still count as uniform: 1.005 passes, 1.02 does
    // not. A scale of exactly 1 still sets the scale flag, since the flags record the kind of
    // builder and not whether the values changed.
    static const struct FlagCase {
        MathVec3 scale;
        uint32_t flags;
    } s_scales[] = {
        { { 1, 1, 1.005f }, GR_MATRIX_SCALE },
        { { 1, 1, 1.02f }, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE },
        { { 2, 2, 2 }, GR_MATRIX_SCALE },
        { { 1, 1, 1 }, GR_MATRIX_SCALE },
    };
    for (const FlagCase & c : s_scales) {
        // Starting from the identity leaves this builder's flags alone in the top, with none
        // carried over from the case before.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformScaleVector(GR_TRANSFORM_WORLD, c.scale);
        EXPECT_EQ(c.flags, GrTransformGetTop(GR_TRANSFORM_WORLD)->flags) << c.scale.z;
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformScaleTranslate(GR_TRANSFORM_WORLD, c.scale, { 1, 2, 3 });
        EXPECT_EQ(c.flags, GrTransformGetTop(GR_TRANSFORM_WORLD)->flags) << c.scale.z;
    }

    // A frustum over an off-centre rectangle gets the shear flag, because its offset grows with
    // depth and sits in column 2. The same rectangle in an orthographic projection is moved by a
    // plain translation, which has no flag here. Even the centred square is non-uniform: x and y
    // scale by 1, z by 1/10.
    static const struct RectCase {
        GrRect   rect;
        bool     ortho;
        uint32_t flags;
    } s_rects[] = {
        { { -1, -1, 1, 1 }, false, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE },
        { { 0, -1, 2, 1 }, false, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR },
        { { -1, 0, 1, 3 }, false, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR },
        { { 0, -1, 2, 1 }, true, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_ORTHOGRAPHIC },
    };
    for (const RectCase & c : s_rects) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        if (c.ortho)
            GrTransformOrtho(GR_TRANSFORM_PROJECTION, c.rect, 10);
        else
            GrTransformFrustum(GR_TRANSFORM_PROJECTION, c.rect, 10);
        EXPECT_EQ(c.flags, GrTransformGetTop(GR_TRANSFORM_PROJECTION)->flags) << c.rect.x0 << " " << c.rect.y1;
    }
    // Clears the mirrored scales, so that they do not reach tests that run later.
    Reset(GR_TRANSFORM_TEXTURE);
    Reset(GR_TRANSFORM_BUMP);
}

TEST(GrTransformBuild, HandComputedMatrices) {
    const uint32_t W = GR_TRANSFORM_WORLD;
    Reset(W);
    // A quarter turn about z takes x to -y (the rows as given act on column vectors).
    GrTransformRotate(W, PI / 2, { 0, 0, 1 });
    const float quarter[3][4] = { { 0, 1, 0, 0 }, { -1, 0, 0, 0 }, { 0, 0, 1, 0 } };
    ExpectRows(quarter, *GrTransformGetTop(W), 1e-6f, "rotate");
    EXPECT_EQ(GR_MATRIX_ROTATION, GrTransformGetTop(W)->flags);
    // Then a translation applies first: the top's translation becomes R p.
    GrTransformTranslate(W, { 1, 2, 3 });
    // R applied to (1, 2, 3) gives 2, -1 and 3, which become the translation column; the rotation
    // part stays as it was.
    const float moved[3][4] = { { 0, 1, 0, 2 }, { -1, 0, 0, -1 }, { 0, 0, 1, 3 } };
    ExpectRows(moved, *GrTransformGetTop(W), 1e-6f, "rotate then translate");

    GrTransformIdentity(W);
    GrTransformFrustum(W, { -2, -1, 6, 3 }, 10);
    // The rectangle is 8 by 4 with its centre at (2, 1), so the scales are 2/8 and 2/4, and the
    // centre gives -2/(4 x 10) and -1/(2 x 10). Check with the corner (6, 3, 10): x becomes 1.5 -
    // 0.5 = 1 and z becomes 1, so x/z is 1.
    const float frustum[3][4] = { { 0.25f, 0, -0.05f, 0 }, { 0, 0.5f, -0.05f, 0 }, { 0, 0, 0.1f, 0 } };
    ExpectRows(frustum, *GrTransformGetTop(W), 1e-7f, "frustum");
    GrTransformIdentity(W);
    GrTransformOrtho(W, { -2, -1, 6, 3 }, 10);
    // The same scales, but the centre is now taken off in column 3 without regard to depth: -2/4
    // and -1/2.
    const float ortho[3][4] = { { 0.25f, 0, 0, -0.5f }, { 0, 0.5f, 0, -0.5f }, { 0, 0, 0.1f, 0 } };
    ExpectRows(ortho, *GrTransformGetTop(W), 1e-7f, "orthographic");

    // Rectangle map: (0, 0, 1, 1) onto (0, 0, 2, 4), moved by (0.5, 0).
    const GrRect unit = { 0, 0, 1, 1 };
    const GrRect dest = { 0, 0, 2, 4 };
    GrTransformIdentity(W);
    GrTransformRectMap(W, unit, dest, { 0.5f, 0 }, { 1, 1 }, 0);
    const float map[3][4] = { { 2, 0, 0, 1 }, { 0, 4, 0, 1.5f }, { 0, 0, 1, 0 } };
    ExpectRows(map, *GrTransformGetTop(W), 0, "rectangle map");
    EXPECT_EQ(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE, GrTransformGetTop(W)->flags);
    GrTransformIdentity(W);
    GrTransformRectMap(W, unit, dest, { 0.5f, 0 }, { 1, 1 }, 1);
    // With a last argument of 1 the same offsets move from column 3 to column 2, for coordinates
    // whose third component is 1. That is why the shear flag appears.
    const float mapUv[3][4] = { { 2, 0, 1, 0 }, { 0, 4, 1.5f, 0 }, { 0, 0, 1, 0 } };
    ExpectRows(mapUv, *GrTransformGetTop(W), 0, "homogeneous rectangle map");
    EXPECT_EQ(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR, GrTransformGetTop(W)->flags);
    GrTransformIdentity(W);
    GrTransformRectMap(W, dest, dest, { 0, 0 }, { 1, 1 }, 1);
    EXPECT_EQ(0u, GrTransformGetTop(W)->flags);
    GrTransformRectMap(W, unit, unit, { 0, 0 }, { 3, 3 }, 0);
    EXPECT_EQ(GR_MATRIX_SCALE, GrTransformGetTop(W)->flags);

    // Normalising away rotation keeps the row lengths as a scale.
    GrTransformIdentity(W);
    GrTransformScaleVector(W, { 2, 3, 4 });
    GrTransformRotate(W, 0.5f, { 1, 0, 0 });
    // The scale was built first, so the top is S x R, whose rows are the unit rows of the rotation
    // times 2, 3 and 4. Their lengths therefore give back the three scales.
    GrTransformNormalize(W, GR_NORMALIZE_ROTATION);
    const float lengths[3][4] = { { 2, 0, 0, 0 }, { 0, 3, 0, 0 }, { 0, 0, 4, 0 } };
    ExpectRows(lengths, *GrTransformGetTop(W), 0.02f, "normalise rotation");
    EXPECT_FALSE(GrTransformGetTop(W)->flags & GR_MATRIX_ROTATION);

    // The squared length of this axis is 1.04, which misses 1 by twice the allowed 0.02. The up
    // vector in the next check has length 1.02 against a limit of 0.01.
    EXPECT_DEATH(GrTransformRotate(W, 1, { 1, 0.2f, 0 }), "fabs\\(magSq - 1.0f\\) < 0.02f");
    EXPECT_DEATH(GrTransformLookAt(GR_TRANSFORM_VIEW, { 0, 0, 0 }, { 0, 0, 1 }, { 0, 1.02f, 0 }),
        "fabs\\(upMag - 1.0f\\) < 0.01f");
}

// After any sequence of operations on the projection stack its hidden inverse stays
// the inverse of the top, level for level. Products of many random scales and
// projections lose precision however they are formed, so each top is kept to a few
// factors (a projection counts as three): within that, H x P and P x H are the
// identity to 1e-4 of the sizes of the terms they sum (the worst seen is 1.5e-5).
TEST(GrTransformBuild, InverseOfTheProjectionOverRandomSequences) {
    const uint32_t P = GR_TRANSFORM_PROJECTION;
    const float TOLERANCE = 1e-4f;
    const unsigned FACTORS = 6;
    Reset(P);
    Reset(GR_TRANSFORM_VIEW);
    // Set once and left alone, since operation 15 multiplies by the inverse of this view.
    GrTransformLookAt(GR_TRANSFORM_VIEW, { 1, 2, 3 }, { -4, 0, 9 }, { 0, 1, 0 });
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> unit(-1, 1);
    // Maps -1..1 linearly onto lo..hi: a draw of 0 in range(2, 50) gives 26.
    auto range = [&] (float lo, float hi) { return lo + (hi - lo) * (unit(rng) + 1) * 0.5f; };
    // Adding 2 keeps z between 1 and 3, so the vector cannot have zero length before it is
    // normalised.
    auto axis = [&] () { return Normalized({ unit(rng), unit(rng), unit(rng) + 2 }); };
    // The factors that each open level's top is made of.
    unsigned factors[30] = {};
    float worst = 0;
    for (unsigned step = 0; step < 4000; ++step) {
        const unsigned op = rng() % 17;
        // Read before the operation, because pushes and pops change it and the bookkeeping below
        // needs the old level.
        const uint32_t level = Level(P);
        // The projections, the rectangle map and the loaded matrix cost three factors and the
        // other builders one; operations 0 to 4 cost nothing and adjust the counts themselves.
        const unsigned cost = op == 11 || op == 12 || op == 13 || op == 16 ? 3 : op >= 5 ? 1 : 0;
        // Stops short of the last slot, 95, and of the factor limit. A pop uncovers a lower level
        // whose count is still stored; at level 0 an identity starts afresh. The drawn operation
        // is dropped, and the inverse is not checked on such a step.
        if (Slot(P) > 90 || factors[level] + cost > FACTORS) {
            if (level)
                GrTransformPop(P, 1 + rng() % level);
            else {
                GrTransformIdentity(P);
                factors[0] = 0;
            }
            continue;
        }
        switch (op) {
            case 0:
                GrTransformIdentity(P);
                factors[level] = 0;
                break;
            case 1:
                // A 30th push would stop the program, so at level 29 the step does nothing but the
                // check.
                if (level < 29) {
                    GrTransformPush(P);
                    factors[level + 1] = factors[level];
                }
                break;
            case 2:
                // The count lies between 1 and the current level, the range that a pop accepts.
                if (level)
                    GrTransformPop(P, 1 + rng() % level);
                break;
            case 3: {
                const uint32_t count = rng() % (level + 1);
                GrTransformPopPush(P, count);
                // Popping count levels and pushing again leaves the top equal to the matrix one
                // level below. From level 5 a count of 2 ends at level 4 with the matrix of level
                // 3, so factors[4] takes factors[3].
                if (count)
                    factors[level + 1 - count] = factors[level - count];
                else
                    factors[level + 1] = factors[level];
                break;
            }
            case 4:
                // The product top^-1 x saved contains the factors of both levels, so their sum has
                // to fit the limit before the operation is allowed.
                if (level && factors[level] + factors[level - 1] <= FACTORS) {
                    GrTransformPopInverseMultiply(P);
                    factors[level - 1] += factors[level];
                }
                break;
            case 5: GrTransformTranslate(P, { range(-10, 10), range(-10, 10), range(-10, 10) }); break;
            case 6: GrTransformRotate(P, range(-PI, PI), axis()); break;
            case 7: GrTransformScale(P, range(0.5f, 2)); break;
            case 8: GrTransformScaleVector(P, { range(0.5f, 2), range(0.5f, 2), range(0.5f, 2) }); break;
            case 9: GrTransformScaleTranslate(P, { range(0.5f, 2), range(0.5f, 2), range(0.5f, 2) },
                { range(-5, 5), range(-5, 5), range(-5, 5) }); break;
            // The target lies at least 5 beyond the eye in z, so the view direction is neither
            // zero nor parallel to the up vector.
            case 10: GrTransformLookAt(P, { range(-5, 5), range(-5, 5), range(-5, 5) },
                { range(-5, 5), range(-5, 5), range(10, 20) }, { 0, 1, 0 }); break;
            case 11: {
                // The half-extents are at least 0.5, so the rectangle has a real area, while its
                // centre wanders to exercise the off-centre terms.
                const float x = range(0.5f, 4), y = range(0.5f, 4), cx = range(-1, 1), cy = range(-1, 1);
                GrTransformFrustum(P, { cx - x, cy - y, cx + x, cy + y }, range(2, 50));
                break;
            }
            case 12: {
                const float x = range(0.5f, 4), y = range(0.5f, 4), cx = range(-1, 1), cy = range(-1, 1);
                GrTransformOrtho(P, { cx - x, cy - y, cx + x, cy + y }, range(2, 50));
                break;
            }
            case 13: {
                // The lower sides are at most 0 and the upper ones at least 1, so neither
                // rectangle can be empty and no scale is divided by zero.
                const GrRect source = { range(-2, 0), range(-2, 0), range(1, 3), range(1, 3) };
                const GrRect dest = { range(-2, 0), range(-2, 0), range(1, 3), range(1, 3) };
                GrTransformRectMap(P, source, dest, { range(-1, 1), range(-1, 1) }, { range(0.5f, 2), range(0.5f, 2) },
                    rng() % 2);
                break;
            }
            case 14: {
                // A rotation and a translation given as rows.
                GrTransformIdentity(GR_TRANSFORM_WORLD);
                // The world stack serves as scratch space for making a valid rotation. The
                // identity before it keeps its slots from running out over the many steps.
                GrTransformRotate(GR_TRANSFORM_WORLD, range(-PI, PI), axis());
                // A reference into the world stack, good for as long as that stack is left alone;
                // the multiply below touches the projection stack.
                const GrMatrix & r = *GrTransformGetTop(GR_TRANSFORM_WORLD);
                const float row0[4] = { r.m[0][0], r.m[0][1], r.m[0][2], range(-5, 5) };
                const float row1[4] = { r.m[1][0], r.m[1][1], r.m[1][2], range(-5, 5) };
                const float row2[4] = { r.m[2][0], r.m[2][1], r.m[2][2], range(-5, 5) };
                GrTransformMultiply(P, row0, row1, row2);
                break;
            }
            case 15: GrTransformMultiplyInverseView(P); break;
            default: {
                // A loaded projection gets its inverse too.
                GrMatrix m;
                GrMatrixIdentity(&m);
                // Lower elements stay zero, so the determinant is the product of the diagonal,
                // none of which can be zero: the matrix can be inverted.
                m.m[0][0] = range(0.5f, 2);
                m.m[1][1] = range(0.5f, 2);
                m.m[2][2] = range(0.02f, 0.5f);
                m.m[0][2] = range(-0.1f, 0.1f);
                GrTransformLoad(P, m);
                // The load discards what the level held, so its count restarts at zero and becomes
                // 3 when the cost is added below.
                factors[level] = 0;
                break;
            }
        }
        // The level is read again, since the operation may have moved it; operations that do carry
        // a cost leave it unchanged.
        factors[Level(P)] += cost;
        const GrMatrix & top = *GrTransformGetTop(P);
        const GrMatrix & inverse = IGrTransformGetInverseProjection();
        // Both orders are measured, because rounding can make one product close to the identity
        // and the other less so.
        const float error = fmaxf(IdentityError(inverse, top), IdentityError(top, inverse));
        worst = fmaxf(worst, error);
        // Stops at the first bad step, as an error left in a level would be carried into the steps
        // after it. The step and operation identify the failing case.
        ASSERT_LT(error, TOLERANCE) << "step " << step << " operation " << op;
    }
    RecordProperty("worst", std::to_string(worst));
    Reset(P);
}

TEST(GrTransformBuild, InverseViewAndPopInverseOnOtherStacks) {
    Reset(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, { 3, -2, 5 }, { 0, 1, -4 }, { 0, 1, 0 });
    GrTransformScale(GR_TRANSFORM_WORLD, 1);        // a builder on another stack
    Reset(GR_TRANSFORM_WORLD);
    GrTransformMultiplyInverseView(GR_TRANSFORM_WORLD);
    // The world top was the identity before the multiply, so it now holds the inverse of the view,
    // and the view times it must be the identity.
    EXPECT_LT(IdentityError(*GrTransformGetTop(GR_TRANSFORM_VIEW), *GrTransformGetTop(GR_TRANSFORM_WORLD)), 1e-5f);

    // Push, build M (a non-uniform scale takes the general inverse), pop-inverse: M^-1.
    Reset(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, { 1, 2, 3 });
    // Copied by value before the push, since the later steps change the stack.
    const GrMatrix saved = *GrTransformGetTop(GR_TRANSFORM_WORLD);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformScaleTranslate(GR_TRANSFORM_WORLD, { 2, 3, 4 }, { -1, 5, 2 });
    GrTransformRotate(GR_TRANSFORM_WORLD, 0.7f, { 0, 1, 0 });
    GrMatrix built;
    GrMatrix savedInverse = saved;
    GrMatrixInvert(&savedInverse);
    // After the push the top is saved x M, so multiplying by the inverse of saved on the left
    // isolates M.
    GrMatrixMultiply(&built, savedInverse, *GrTransformGetTop(GR_TRANSFORM_WORLD));
    // Gives (saved x M)^-1 x saved = M^-1: the saved matrix cancels, whatever it was, and the
    // level drops back to 0.
    GrTransformPopInverseMultiply(GR_TRANSFORM_WORLD);
    EXPECT_EQ(0u, Level(GR_TRANSFORM_WORLD));
    EXPECT_LT(IdentityError(built, *GrTransformGetTop(GR_TRANSFORM_WORLD)), 1e-5f);
    Reset(GR_TRANSFORM_WORLD);
}

//===========================================================================
// Projections against the outside reference
//===========================================================================
TEST(GrTransformDriver, FormsEqualD3dx) {
    CD3dx d3dx;
    ASSERT_TRUE(d3dx.Loaded()) << "d3dx9_43.dll";

    // From no rotation at all to a general direction, an up along z and a tilted up vector. The up
    // vectors have unit length, which the look-at insists on: 0.36 + 0.64 = 1 in the last case.
    static const struct LookAtCase {
        MathVec3 eye, target, up;
    } s_lookAts[] = {
        { { 0, 0, 0 }, { 0, 0, 1 }, { 0, 1, 0 } },
        { { 1, 2, 3 }, { 4, -5, 6 }, { 0, 1, 0 } },
        { { -10, 5, 2 }, { 0, 0, 0 }, { 0, 0, 1 } },
        { { 7, 7, 7 }, { 7, 8, 7.5f }, { 0.6f, 0, 0.8f } },
    };
    for (const LookAtCase & c : s_lookAts) {
        Reset(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, c.eye, c.target, c.up);
        DdiMatrix4 ours, theirs;
        // Turns the three rows for column vectors into a full 4 x 4 for row vectors, the layout
        // that D3DX fills, so the two can be compared element by element.
        IGrMatrixToDriver(*GrTransformGetTop(GR_TRANSFORM_VIEW), &ours);
        const CD3dx::Vec3 eye = { c.eye.x, c.eye.y, c.eye.z };
        const CD3dx::Vec3 at = { c.target.x, c.target.y, c.target.z };
        const CD3dx::Vec3 up = { c.up.x, c.up.y, c.up.z };
        d3dx.lookAt(&theirs, &eye, &at, &up);
        ExpectDriver(theirs, ours, "look-at");
    }

    // Covers centred and off-centre rectangles at small and large distances, so that the scale
    // terms, the offsets and the depth terms are compared over a wide range of sizes.
    static const struct ProjectionCase {
        GrRect rect;
        float  distance;
    } s_projections[] = {
        { { -1, -1, 1, 1 }, 100 },
        { { -400, -300, 400, 300 }, 1000 },
        { { 0, -1, 2, 1 }, 50 },
        { { -2, -0.5f, 1, 1.5f }, 10 },
        { { -5000, -2500, 3000, 4000 }, 20000 },
    };
    for (const ProjectionCase & c : s_projections) {
        const GrRect & r = c.rect;
        const float F = c.distance;
        DdiMatrix4 ours, theirs;
        // The rectangle at the far distance scales to the near plane at F / 1024.
        Reset(GR_TRANSFORM_PROJECTION);
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, r, F);
        IGrProjectionToDriver(*GrTransformGetTop(GR_TRANSFORM_PROJECTION), &ours);
        // D3DX wants the sides at the near plane. For the rectangle of 400 by 300 half-extents at
        // 1000, near is 0.9765625 and the right side 400/1024 = 0.390625.
        d3dx.perspective(&theirs, r.x0 / 1024, r.x1 / 1024, r.y0 / 1024, r.y1 / 1024, F / 1024, F);
        ExpectDriver(theirs, ours, "perspective");

        // Depth 0 at F / 1024, 1 at F; the far rectangle's corners at +-1.
        const MathVec4 nearPoint = RowTimes({ 0, 0, F / 1024, 1 }, ours);
        const MathVec4 farCorner = RowTimes({ r.x1, r.y0, F, 1 }, ours);
        EXPECT_NEAR(0, nearPoint.z / nearPoint.w, 1e-5f);
        EXPECT_NEAR(1, farCorner.z / farCorner.w, 1e-5f);
        EXPECT_NEAR(1, farCorner.x / farCorner.w, 1e-5f);
        EXPECT_NEAR(-1, farCorner.y / farCorner.w, 1e-5f);
        // The clip-space form of view-space points is the same.
        MathVec4 clip[] = { { 0, 0, F / 1024, 1 }, { r.x1, r.y0, F, 1 } };
        // Converts the points in place with the projection now on top, so it has to run before the
        // reset that follows.
        GrTransformClipPlanes(2, clip);
        EXPECT_NEAR(0, clip[0].z / clip[0].w, 1e-5f);
        EXPECT_NEAR(1, clip[1].x / clip[1].w, 1e-5f);

        Reset(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, r, F);
        IGrProjectionToDriver(*GrTransformGetTop(GR_TRANSFORM_PROJECTION), &ours);
        // An orthographic rectangle has the same size at any depth, so the sides go in undivided,
        // and depth starts at 0 rather than at F / 1024.
        d3dx.ortho(&theirs, r.x0, r.x1, r.y0, r.y1, 0, F);
        ExpectDriver(theirs, ours, "orthographic");
    }

    // Row 2 of a perspective projection must be (0, 0, m22, 0), m22 not 0.
    Reset(GR_TRANSFORM_PROJECTION);
    GrMatrix bad;
    GrMatrixIdentity(&bad);
    bad.m[2][2] = 0;
    DdiMatrix4 out;
    EXPECT_DEATH(IGrPerspectiveToDriver(bad, &out), "m\\[2\\]\\[3\\]");
}

TEST(GrTransformPerspective, KindsAndFieldOfView) {
    const float a = 1.2f;
    const float t = tanf(a / 2);
    // The vertical share at an aspect of 1.777778, about 0.4903. Up to that aspect the fit kind
    // keeps the diagonal at tan(a / 2), as in 0.8 and 0.6 for 4:3; beyond it the height stays here
    // and the width grows, to about 0.9805 at 2:1.
    const float capped = 1 / sqrtf(1.777778f * 1.777778f + 1);
    static const struct Case {
        EGrPerspectiveType type;
        float              aspect;
        float              x, y;        // half-extents over the far distance, in tan(a / 2)
    } s_cases[] = {
        { GR_PERSPECTIVE_FIT, 4.0f / 3, 0.8f, 0.6f },
        { GR_PERSPECTIVE_FIT, 1, 0.70710678f, 0.70710678f },
        { GR_PERSPECTIVE_FIT, 2, 2 * capped, capped },             // wider than the cap: only wider
        { GR_PERSPECTIVE_HORIZONTAL, 2, 1, 0.5f },
        { GR_PERSPECTIVE_VERTICAL, 2, 2, 1 },
        { GR_PERSPECTIVE_VERTICAL, 0.5f, 0.5f, 1 },
    };
    for (const Case & c : s_cases) {
        Reset(GR_TRANSFORM_PROJECTION);
        // The distance of 300 has no part in the expected values: the rectangle grows with it, so
        // the tangents stay the same.
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, a, 300, c.aspect, c.type);
        MathVec2 tangents;
        GrTransformGetFieldOfViewTangents(&tangents);
        EXPECT_NEAR(c.x * t, tangents.x, 1e-5f) << c.type << " " << c.aspect;
        EXPECT_NEAR(c.y * t, tangents.y, 1e-5f) << c.type << " " << c.aspect;
        // The rectangle is centred on the axis, so there is no shear flag.
        EXPECT_EQ(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE, GrTransformGetTop(GR_TRANSFORM_PROJECTION)->flags);
    }

    // Conversions agree with the builder (below the cap) and round-trip.
    const float aspect = 1.6f;
    for (uint32_t from = 0; from < GR_PERSPECTIVE_TYPES; ++from) {
        for (uint32_t to = 0; to < GR_PERSPECTIVE_TYPES; ++to) {
            const EGrPerspectiveType kindFrom = (EGrPerspectiveType)from, kindTo = (EGrPerspectiveType)to;
            const float converted = GrTransformConvertFieldOfView(a, aspect, kindFrom, kindTo);
            if (from == to) {
                // Converting a kind to itself must return the angle bit for bit, without a trip
                // through tan and atan.
                EXPECT_EQ(a, converted);
            }
            EXPECT_NEAR(a, GrTransformConvertFieldOfView(converted, aspect, kindTo, kindFrom), 1e-5f) << from << to;
            MathVec2 expected, actual;
            // The builder multiplies into the top, so without this identity the projection of the
            // previous pass would be included in the tangents.
            GrTransformIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformPerspective(GR_TRANSFORM_PROJECTION, a, 10, aspect, kindFrom);
            GrTransformGetFieldOfViewTangents(&expected);
            GrTransformIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformPerspective(GR_TRANSFORM_PROJECTION, converted, 10, aspect, kindTo);
            GrTransformGetFieldOfViewTangents(&actual);
            EXPECT_NEAR(expected.x, actual.x, 1e-5f) << from << " to " << to;
            EXPECT_NEAR(expected.y, actual.y, 1e-5f) << from << " to " << to;
        }
    }
    // A vertical 90 degrees on a 2:1 screen spans 2 atan 2 horizontally.
    EXPECT_NEAR(2 * atanf(2), GrTransformConvertFieldOfView(PI / 2, 2, GR_PERSPECTIVE_VERTICAL,
        GR_PERSPECTIVE_HORIZONTAL), 1e-6f);
    // No device: the screen form takes an aspect of 1.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveScreen(GR_TRANSFORM_PROJECTION, a, 10, GR_PERSPECTIVE_HORIZONTAL);
    MathVec2 square;
    GrTransformGetFieldOfViewTangents(&square);
    EXPECT_NEAR(square.x, square.y, 1e-6f);

    EXPECT_DEATH(GrTransformPerspective(GR_TRANSFORM_PROJECTION, a, 10, 1, (EGrPerspectiveType)3),
        "No valid case for switch variable 'EGrPerspectiveType'");
    Reset(GR_TRANSFORM_PROJECTION);
}

//===========================================================================
// Points, rays and unprojection
//===========================================================================
TEST(GrTransformQuery, UnprojectAndScreenRay) {
    const float F = 200;
    Reset(GR_TRANSFORM_VIEW);
    Reset(GR_TRANSFORM_PROJECTION);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, { -150, -100, 150, 100 }, F);
    MathVec3 out;
    // Screen x and y run from -1 to 1 and depth from 0 to 1. Depth 0 lies on the near plane, at
    // 200/1024 = 0.1953125 in front of the camera.
    GrTransformUnproject(&out, 0, 0, 0);
    ExpectVec({ 0, 0, F / 1024 }, out, 1e-5f, "near point");
    GrTransformUnproject(&out, 0, 0, 1);
    ExpectVec({ 0, 0, F }, out, 1e-4f, "far point");
    GrTransformScreenRay(&out, 0, 0);
    ExpectVec({ 0, 0, 1 }, out, 0.005f, "ray");
    GrTransformUnproject(&out, 1, -1, 1);
    ExpectVec({ 150, -100, F }, out, 1e-3f, "far corner");

    // Under a camera: a world point projects to a screen point whose far point and ray
    // lead back to it.
    const MathVec3 eye = { 3, 4, 5 };
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, { 10, 2, -7 }, { 0, 1, 0 });
    const MathVec3 world = { 12, -3, -15 };
    MathVec3 screen = world;
    // The points are transformed in place, so the camera-space position is copied out before the
    // projection overwrites it.
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &screen);
    const MathVec3 camera = screen;
    GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, &screen);
    // The projection stores depth over F in z, and dividing by that z does the perspective: the
    // corner (150, -100, 200) becomes (1, -1, 1) and thus the screen point (1, -1).
    const float sx = screen.x / screen.z, sy = screen.y / screen.z;
    MathVec3 farPoint, ray;
    GrTransformUnproject(&farPoint, sx, sy, 1);
    GrTransformScreenRay(&ray, sx, sy);
    const MathVec3 toWorld = Normalized(Sub(world, eye));
    // The far point lies elsewhere on the ray than the world point, so directions from the eye are
    // compared instead of positions.
    ExpectVec(toWorld, Normalized(Sub(farPoint, eye)), 1e-4f, "far point on the ray");
    ExpectVec(toWorld, ray, 0.005f, "screen ray");
    MathVec3 farCamera = farPoint;
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &farCamera);
    // Far points lie on a plane at camera depth F, not on a sphere around the eye, so this holds
    // away from the screen centre too.
    EXPECT_NEAR(F, farCamera.z, 1e-2f);

    // The inverse forms undo the forward ones.
    MathVec3 back = screen;
    // Works on the projected point before its division by z; a divided point would come back at
    // another depth.
    GrTransformPoints(GR_TRANSFORM_PROJECTION, true, 1, &back);
    ExpectVec(camera, back, 1e-3f, "projection inverse");
    GrTransformPoints(GR_TRANSFORM_VIEW, true, 1, &back);
    ExpectVec(world, back, 1e-3f, "view inverse");
    MathVec3 direction = { 1, 2, 3 };
    // Directions take the rotation but not the eye position, and the inverse has to bring back the
    // same three numbers.
    GrTransformVectors(GR_TRANSFORM_VIEW, false, 1, &direction);
    GrTransformVectors(GR_TRANSFORM_VIEW, true, 1, &direction);
    ExpectVec({ 1, 2, 3 }, direction, 1e-5f, "directions");
    // A uniformly scaled world transform inverts by its column length.
    Reset(GR_TRANSFORM_WORLD);
    GrTransformScale(GR_TRANSFORM_WORLD, 2);
    GrTransformTranslate(GR_TRANSFORM_WORLD, { 1, 1, 1 });
    MathVec3 p = { 4, 5, 6 };
    GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, &p);
    // The translation applies first and the scale after it: (4 + 1) x 2 = 10, then 12 and 14.
    ExpectVec({ 10, 12, 14 }, p, 1e-5f, "scaled world");
    GrTransformPoints(GR_TRANSFORM_WORLD, true, 1, &p);
    ExpectVec({ 4, 5, 6 }, p, 1e-5f, "scaled world inverse");

    GrTransformScaleVector(GR_TRANSFORM_WORLD, { 1, 2, 3 });
    // One column length cannot undo three different scales, so the inverse form refuses a top with
    // the non-uniform flag.
    EXPECT_DEATH(GrTransformPoints(GR_TRANSFORM_WORLD, true, 1, &p), "!\\(flags & GR_MATRIX_NON_UNIFORM_SCALE\\)");
    Reset(GR_TRANSFORM_WORLD);
    Reset(GR_TRANSFORM_VIEW);
    Reset(GR_TRANSFORM_PROJECTION);
}
