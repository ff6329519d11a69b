/*
 * Checks the 3x4 matrix functions by comparing their results with hand-written rows or with points
 * carried through Apply, a plain reference product. Matrices are mostly built by FromRows, which
 * lets the engine derive the flags describing the 3x3 part. Several functions act on those flags
 * instead of the numbers, so the tests check flags and elements together. Tolerances follow
 * ROOT_TOLERANCE where a square root takes part.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "engine/gr/grmatrix.h"
#include "grtest.h"

namespace {

// Normalising uses the table roots.
using grtest::ROOT_TOLERANCE;

// Treats the point as a column and the fourth column as the translation. It ignores the flags, so
// it shows what the elements alone do.
MathVec3 Apply (const GrMatrix & m, const MathVec3 & p) {
    return {
        m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
        m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
        m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3],
    };
}

void ExpectPoint (const MathVec3 & expected, const MathVec3 & actual, float tolerance, const char what[]) {
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

void ExpectMatrix (const float expected[3][4], const GrMatrix & actual, float tolerance, const char what[]) {
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 4; ++j)
            EXPECT_NEAR(expected[i][j], actual.m[i][j], tolerance) << what << " [" << i << "][" << j << "]";
    }
}

GrMatrix FromRows (const float rows[3][4]) {
    GrMatrix m;
    GrMatrixFromRows(&m, rows[0], rows[1], rows[2]);
    return m;
}

const float c30 = std::cos(0.5235988f), s30 = std::sin(0.5235988f);
// A turn of 30 degrees about z, then a move by (1, 2, 3).
const float s_rotation[3][4] = { { c30, -s30, 0, 1 }, { s30, c30, 0, 2 }, { 0, 0, 1, 3 } };
const float s_identity[3][4] = { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 } };

} // namespace

TEST(GrMatrix, RowsAreClassified) {
    static const struct Case {
        float    rows[3][4];
        uint32_t flags;
    } s_cases[] = {
        { { { 1, 0, 0, 5 }, { 0, 1, 0, 6 }, { 0, 0, 1, 7 } }, 0 },
        { { { 2, 0, 0, 0 }, { 0, 2, 0, 0 }, { 0, 0, 2, 0 } }, GR_MATRIX_SCALE },
        { { { 2, 0, 0, 0 }, { 0, 2, 0, 0 }, { 0, 0, 3, 0 } }, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE },
        { { { 1.004f, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 0.996f, 0 } }, 0 },    // within 0.01 of unit
        { { { c30, -s30, 0, 0 }, { s30, c30, 0, 0 }, { 0, 0, 1, 0 } }, GR_MATRIX_ROTATION },
        { { { 2 * c30, -2 * s30, 0, 0 }, { 2 * s30, 2 * c30, 0, 0 }, { 0, 0, 2, 0 } },
            GR_MATRIX_ROTATION | GR_MATRIX_SCALE },
    };
    for (const Case & c : s_cases)
        EXPECT_EQ(c.flags, FromRows(c.rows).flags) << c.rows[0][0] << " " << c.rows[2][2];

    static const struct Case2d {
        MathVec3 u, v;
        uint32_t flags;
    } s_cases2d[] = {
        { { 1, 0, 0.5f }, { 0, 1, 0.25f }, 0 },
        { { 2, 0, 0 }, { 0, 2, 0 }, GR_MATRIX_SCALE },
        { { 2, 0, 0 }, { 0, 1, 0 }, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE },
        { { c30, s30, 0 }, { -s30, c30, 0 }, GR_MATRIX_ROTATION },
    };
    for (const Case2d & c : s_cases2d) {
        GrMatrix m;
        GrMatrixFrom2d(&m, c.u, c.v);
        EXPECT_EQ(c.flags, m.flags) << c.u.x << " " << c.v.y;
        const float expected[3][4] = { { c.u.x, c.u.y, 0, c.u.z }, { c.v.x, c.v.y, 0, c.v.z }, { 0, 0, 1, 0 } };
        ExpectMatrix(expected, m, 0, "From2d");
    }
}

TEST(GrMatrix, ProductsApplyTheRightOperandFirst) {
    const GrMatrix rotation = FromRows(s_rotation);
    // Applied to p = (1, -2, 0.5) this gives (2, -6, 3), and the rotation then gives about (5.73,
    // -2.20, 6). The unequal scales and the translations make the opposite order give a different
    // point.
    const float scaleRows[3][4] = { { 2, 0, 0, 0 }, { 0, 3, 0, 0 }, { 0, 0, 4, 1 } };
    const GrMatrix scale = FromRows(scaleRows);
    GrMatrix product;
    GrMatrixMultiply(&product, rotation, scale);
    // The product's flags are the union of its operands' flags.
    EXPECT_EQ(rotation.flags | scale.flags, product.flags);
    const MathVec3 p = { 1, -2, 0.5f };
    ExpectPoint(Apply(rotation, Apply(scale, p)), Apply(product, p), 1e-5f, "a x b");

    GrMatrix viaRows;
    // Bare rows carry no flags, so the caller passes them. The value 0x20 has to arrive unchanged
    // beside the matrix's own flags, which shows that the rows are not classified here.
    GrMatrixMultiplyRows(&viaRows, rotation, scaleRows[0], scaleRows[1], scaleRows[2], 0x20);
    ExpectMatrix(product.m, viaRows, 1e-6f, "m x rows");
    EXPECT_EQ(rotation.flags | 0x20, viaRows.flags);
    GrMatrix rowsFirst;
    GrMatrixRowsMultiply(&rowsFirst, scaleRows[0], scaleRows[1], scaleRows[2], 0x20, rotation);
    ExpectPoint(Apply(scale, Apply(rotation, p)), Apply(rowsFirst, p), 1e-5f, "rows x m");

    MathVec3 rotated;
    GrMatrixRotateVector(&rotated, rotation, { 1, 0, 0 });
    ExpectPoint({ c30, s30, 0 }, rotated, 1e-6f, "directions ignore the translation");
}

TEST(GrMatrix, TranslateAddsAndPreTranslateTransforms) {
    const GrMatrix rotation = FromRows(s_rotation);
    const MathVec3 v = { 10, 0, 0 };
    GrMatrix translated;
    GrMatrixTranslate(&translated, rotation, v);
    // The vector is added after the rotation, so only the x translation changes, from 1 to 11.
    const float added[3][4] = { { c30, -s30, 0, 11 }, { s30, c30, 0, 2 }, { 0, 0, 1, 3 } };
    ExpectMatrix(added, translated, 1e-6f, "translate");
    EXPECT_EQ(rotation.flags, translated.flags);

    GrMatrix pre = rotation;
    GrMatrixPreTranslate(&pre, pre, v);                         // in place
    // Here the vector is rotated first: 10 along x becomes about (8.66, 5, 0), and the translation
    // ends at about (9.66, 7, 3). Source and destination are the same matrix, so the old elements
    // must be read before they are overwritten.
    const float transformed[3][4] = { { c30, -s30, 0, 1 + 10 * c30 }, { s30, c30, 0, 2 + 10 * s30 }, { 0, 0, 1, 3 } };
    ExpectMatrix(transformed, pre, 1e-5f, "pre-translate");
    const MathVec3 p = { 1, 2, 3 };
    ExpectPoint(Apply(rotation, { p.x + v.x, p.y + v.y, p.z + v.z }), Apply(pre, p), 1e-5f, "m x translation(v)");
}

TEST(GrMatrix, Inverses) {
    // The determinant of the 3x3 part is 5, well clear of the cases refused below.
    const float rows[3][4] = { { 2, 1, 0, 3 }, { 0, 1, -1, 1 }, { 1, 0, 3, -2 } };
    GrMatrix m = FromRows(rows);
    const uint32_t flags = m.flags;
    GrMatrix inverse = m;
    GrMatrixInvert(&inverse);
    EXPECT_EQ(flags, inverse.flags);
    GrMatrix product;
    GrMatrixMultiply(&product, inverse, m);
    ExpectMatrix(s_identity, product, 1e-5f, "inverse x m");

    // No inverse: a zero row, a mirror (negative determinant), a tiny determinant.
    static const float s_singular[][3][4] = {
        { { 1, 2, 3, 4 }, { 0, 0, 0, 5 }, { 7, 8, 9, 6 } },
        { { -1, 0, 0, 4 }, { 0, 1, 0, 5 }, { 0, 0, 1, 6 } },
        { { 0.001f, 0, 0, 4 }, { 0, 0.001f, 0, 5 }, { 0, 0, 0.001f, 6 } },
    };
    static const float s_zero[3][4] = {};
    for (const auto & singular : s_singular) {
        GrMatrix s = FromRows(singular);
        GrMatrixInvert(&s);
        // The translation is cleared too, so a failed inverse is all zeros and not a partly
        // changed matrix.
        ExpectMatrix(s_zero, s, 0, "singular");
    }

    // A rotation with a uniform scale of 2 and a translation.
    const float scaled[3][4] = { { 2 * c30, -2 * s30, 0, 1 }, { 2 * s30, 2 * c30, 0, 2 }, { 0, 0, 2, 3 } };
    m = FromRows(scaled);
    inverse = m;
    GrMatrixInvertOrthogonal(&inverse);
    GrMatrixMultiply(&product, inverse, m);
    ExpectMatrix(s_identity, product, 1e-5f, "orthogonal inverse x m");
}

TEST(GrMatrix, ScalesAndStripping) {
    // The rows have lengths 2, 3 and 4, which makes it visible which scale each call reads.
    const float rows[3][4] = { { 2, 0, 0, 4 }, { 0, 0, 3, 5 }, { 0, -4, 0, 6 } };
    const GrMatrix m = FromRows(rows);
    EXPECT_EQ(GR_MATRIX_ROTATION | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE, m.flags);
    EXPECT_NEAR(4, GrMatrixMaxScale(m), 4 * ROOT_TOLERANCE);
    // The flags decide how much is measured. Marked as uniformly scaled, the same elements give 2
    // and not 4; with no flags the answer is exactly 1 without looking at them.
    GrMatrix uniform = m;
    uniform.flags = GR_MATRIX_SCALE;
    EXPECT_NEAR(2, GrMatrixMaxScale(uniform), 2 * ROOT_TOLERANCE);
    uniform.flags = 0;
    EXPECT_EQ(1, GrMatrixMaxScale(uniform));

    static const struct Case {
        uint32_t what;
        float    rows[3][4];
        uint32_t flags;
    } s_cases[] = {
        { GR_MATRIX_ROTATION, { { 2, 0, 0, 0 }, { 0, 0, 3, 0 }, { 0, -4, 0, 0 } }, m.flags },
        { GR_MATRIX_SCALE, { { 2, 0, 0, 4 }, { 0, 3, 0, 5 }, { 0, 0, 4, 6 } },
            GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE },
        { GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE, { { 1, 0, 0, 4 }, { 0, 1, 0, 5 }, { 0, 0, 1, 6 } }, 0 },
        { GR_MATRIX_NON_UNIFORM_SCALE, { { 1, 0, 0, 4 }, { 0, 0, 1, 5 }, { 0, -1, 0, 6 } }, GR_MATRIX_ROTATION },
    };
    for (const Case & c : s_cases) {
        GrMatrix stripped = m;
        GrMatrixStrip(&stripped, c.what);
        ExpectMatrix(c.rows, stripped, 4 * ROOT_TOLERANCE, "strip");
        EXPECT_EQ(c.flags, stripped.flags) << c.what;
    }
}

TEST(GrMatrix, ViewLooksAlongForward) {
    const MathVec3 eye = { 1, 2, 3 };
    GrMatrix view;
    // The forward vector is used at the length given: with length 2 the third row is (0, 0, 2) and
    // the eye's depth of 3 gives -6. The side axis is unit length all the same, and the flags
    // report rotation only.
    GrMatrixView(&view, eye, { 0, 0, 2 }, { 0, 1, 0 });
    EXPECT_EQ(GR_MATRIX_ROTATION, view.flags);
    const float expected[3][4] = { { 1, 0, 0, -1 }, { 0, 1, 0, -2 }, { 0, 0, 2, -6 } };
    ExpectMatrix(expected, view, ROOT_TOLERANCE * 6, "view");
    ExpectPoint({ 0, 0, 0 }, Apply(view, eye), ROOT_TOLERANCE * 6, "the eye");

    GrMatrix identity;
    GrMatrixIdentity(&identity);
    ExpectMatrix(s_identity, identity, 0, "identity");
    EXPECT_EQ(0u, identity.flags);
}
