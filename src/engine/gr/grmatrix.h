// The affine matrix of the transform stacks, models and vertex conversion: three rows
// of four floats acting on column vectors (the fourth column is the translation), and
// a flags word that records what the matrix holds so that callers can take cheaper
// paths. Results may not alias operands unless stated.
//
// Threads: any (pure functions).
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"

const uint32_t GR_MATRIX_ROTATION          = 0x01;   // non-zero elements off the diagonal
const uint32_t GR_MATRIX_SCALE             = 0x02;   // rows not of unit length
const uint32_t GR_MATRIX_NON_UNIFORM_SCALE = 0x04;   // row lengths differ (with 0x02)
const uint32_t GR_MATRIX_SHEAR             = 0x08;
const uint32_t GR_MATRIX_ORTHOGRAPHIC      = 0x10;   // projection part

struct GrMatrix {
    float    m[3][4];
    uint32_t flags;
};

void  GrMatrixIdentity (GrMatrix * m);                                  // flags 0
// result = a x b: points go through b, then a. Flags a | b.
void  GrMatrixMultiply (GrMatrix * result, const GrMatrix & a, const GrMatrix & b);
// result = m x R and result = R x m, R given as three rows; flags m | flags.
void  GrMatrixMultiplyRows (GrMatrix * result, const GrMatrix & m, const float row0[4], const float row1[4],
    const float row2[4], uint32_t flags);
void  GrMatrixRowsMultiply (GrMatrix * result, const float row0[4], const float row1[4], const float row2[4],
    uint32_t flags, const GrMatrix & m);
// The flags of diag(scale): GR_MATRIX_SCALE, with GR_MATRIX_NON_UNIFORM_SCALE unless
// the three are nearly equal.
uint32_t GrMatrixScaleVectorFlags (const MathVec3 & scale);
// m with v added to the translation; result may be m.
void  GrMatrixTranslate (GrMatrix * result, const GrMatrix & m, const MathVec3 & v);
// m x translation(v): the translation becomes m applied to v; result may be m.
void  GrMatrixPreTranslate (GrMatrix * result, const GrMatrix & m, const MathVec3 & v);
// In place. A determinant of at most 1e-8 (mirrors included) gives the zero matrix.
void  GrMatrixInvert (GrMatrix * m);
// In place, for a rotation times a uniform scale (no non-uniform scale, no shear).
void  GrMatrixInvertOrthogonal (GrMatrix * m);
float GrMatrixMaxScale (const GrMatrix & m);
// Removes parts in place: GR_MATRIX_ROTATION clears the translation; GR_MATRIX_SCALE
// keeps only the row lengths on the diagonal (ones with GR_MATRIX_NON_UNIFORM_SCALE
// too); GR_MATRIX_NON_UNIFORM_SCALE alone normalises each row.
void  GrMatrixStrip (GrMatrix * m, uint32_t what);
// Copies the rows and classifies them (rotation, scale, non-uniform scale).
void  GrMatrixFromRows (GrMatrix * m, const float row0[4], const float row1[4], const float row2[4]);
// A texture-coordinate transform: rows (u.x, u.y, 0, u.z), (v.x, v.y, 0, v.z), (0, 0, 1, 0).
void  GrMatrixFrom2d (GrMatrix * m, const MathVec3 & u, const MathVec3 & v);
// The view from eye looking along forward (not normalised) with up as a hint.
void  GrMatrixView (GrMatrix * m, const MathVec3 & eye, const MathVec3 & forward, const MathVec3 & up);
// The 3 x 3 part applied to v.
void  GrMatrixRotateVector (MathVec3 * result, const GrMatrix & m, const MathVec3 & v);
