// Affine matrices with their content flags.
#include <cmath>
#include <cstring>
#include "engine/gr/grmatrix.h"
#include "base/rtl/err.h"

namespace {

// Multiplies, inverts, builds and classifies 3 x 4 affine matrices. The products share one row
// routine and merge the operands' flags without looking at the elements, while GrMatrixFromRows
// and GrMatrixFrom2d measure the elements to set them. GrMatrixMaxScale takes its shorter paths
// from the flags alone, so code that writes elements directly must keep the flags in step. No
// state is shared between calls.
const float UNIT_TOLERANCE = 0.01f;     // squared row lengths this close to 1 count as unit
// A uniform scale of 0.003 (determinant 2.7e-8) still inverts; 0.002 (8e-9) does not.
const float MIN_DETERMINANT = 1e-8f;    // below it (mirrors included) a matrix has no inverse

// out = a x b for 3 x 4 affine matrices (the implied fourth row is 0, 0, 0, 1), each
// given by its rows: rows passed apart are read where they lie, not copied together
// first (skeletons multiply here once a bone).
void MultiplyRows (float out[3][4], const float * const a[3], const float * const b[3]) {
    // out is written while a and b are still being read, so it must not overlap either of them.
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 4; ++j)
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        // b's implied fourth row is 0, 0, 0, 1, so a's translation enters in the last column
        // alone.
        out[i][3] += a[i][3];
    }
}

void MultiplyRows (float out[3][4], const float a[3][4], const float b[3][4]) {
    const float * const ra[3] = { a[0], a[1], a[2] };
    const float * const rb[3] = { b[0], b[1], b[2] };
    MultiplyRows(out, ra, rb);
}

float LengthSq3 (const float row[4]) {
    return row[0] * row[0] + row[1] * row[1] + row[2] * row[2];
}

float Length (float lengthSq) {
    // A zero row gives 0, and a NaN fails the comparison and gives 0 too.
    return lengthSq > 0 ? MathSqrt(lengthSq) : 0;
}

// Scale flags from the squared lengths of the rows that carry the scale.
uint32_t ScaleFlags (const float lengthSq[], unsigned count) {
    bool scaled = false;
    // The tolerance applies to squares: length 1.004 (1.008) passes as unit, 1.01 (1.0201) counts
    // as scaled.
    for (unsigned i = 0; i < count; ++i)
        scaled = scaled || fabsf(lengthSq[i] - 1) > UNIT_TOLERANCE;
    if (!scaled)
        return 0;
    // Rows are compared with row 0, not with one another, so two later rows may differ by up to
    // twice the tolerance and still count as uniform.
    for (unsigned i = 1; i < count; ++i) {
        if (fabsf(lengthSq[0] - lengthSq[i]) > UNIT_TOLERANCE)
            return GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    }
    return GR_MATRIX_SCALE;
}

MathVec3 Cross (const MathVec3 & a, const MathVec3 & b) {
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

float Dot (const MathVec3 & a, const MathVec3 & b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

MathVec3 Normalized (const MathVec3 & v) {
    const float lengthSq = Dot(v, v);
    // A zero vector is returned as it came, which keeps it away from the reciprocal root.
    if (!(lengthSq > 0))
        return v;
    const float scale = MathRecipSqrt(lengthSq);
    return { v.x * scale, v.y * scale, v.z * scale };
}

void SetRow (float row[4], const MathVec3 & axis, const MathVec3 & eye) {
    row[0] = axis.x;
    row[1] = axis.y;
    row[2] = axis.z;
    // Chosen so that the eye maps to 0: axis (1, 0, 0) with eye (5, 2, 0) gives -5, and 5 - 5 = 0.
    row[3] = -Dot(axis, eye);
}

} // namespace

void GrMatrixIdentity (GrMatrix * m) {
    // This clears the translation and the flags as well.
    memset(m, 0, sizeof(*m));
    m->m[0][0] = m->m[1][1] = m->m[2][2] = 1;
}

void GrMatrixMultiply (GrMatrix * result, const GrMatrix & a, const GrMatrix & b) {
    ASSERT(result != &a && result != &b);
    MultiplyRows(result->m, a.m, b.m);
    // The union may overstate: a scale by 2 times a scale by 0.5 has unit rows but keeps
    // GR_MATRIX_SCALE.
    result->flags = a.flags | b.flags;
}

void GrMatrixMultiplyRows (GrMatrix * result, const GrMatrix & m, const float row0[4], const float row1[4],
                           const float row2[4], uint32_t flags) {
    ASSERT(result != &m);
    const float * const rows[3] = { row0, row1, row2 };
    const float * const left[3] = { m.m[0], m.m[1], m.m[2] };
    MultiplyRows(result->m, left, rows);
    // The flags for the three rows are the caller's word; nothing here measures them.
    result->flags = m.flags | flags;
}

void GrMatrixRowsMultiply (GrMatrix * result, const float row0[4], const float row1[4], const float row2[4],
                           uint32_t flags, const GrMatrix & m) {
    ASSERT(result != &m);
    const float * const rows[3] = { row0, row1, row2 };
    const float * const right[3] = { m.m[0], m.m[1], m.m[2] };
    MultiplyRows(result->m, rows, right);
    result->flags = m.flags | flags;
}

uint32_t GrMatrixScaleVectorFlags (const MathVec3 & s) {
    const float dxy = s.x - s.y;
    const float dyz = s.y - s.z;
    // Differences of neighbours are squared and summed: (1, 1, 1.005) gives 0.000025 and is
    // uniform, (1, 1, 1.02) gives 0.0004 and is not.
    return dxy * dxy + dyz * dyz < 0.0001f ? GR_MATRIX_SCALE : GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
}

void GrMatrixTranslate (GrMatrix * result, const GrMatrix & m, const MathVec3 & v) {
    *result = m;
    result->m[0][3] += v.x;
    result->m[1][3] += v.y;
    result->m[2][3] += v.z;
}

void GrMatrixPreTranslate (GrMatrix * result, const GrMatrix & m, const MathVec3 & v) {
    float column[3];
    for (unsigned i = 0; i < 3; ++i)
        column[i] = m.m[i][0] * v.x + m.m[i][1] * v.y + m.m[i][2] * v.z + m.m[i][3];
    if (result != &m)
        *result = m;
    for (unsigned i = 0; i < 3; ++i)
        result->m[i][3] = column[i];
}

void GrMatrixInvert (GrMatrix * m) {
    const float (* a)[4] = m->m;
    // Cofactors of the 3 x 3 part, transposed.
    float inv[3][3] = {
        { a[1][1] * a[2][2] - a[1][2] * a[2][1], a[0][2] * a[2][1] - a[0][1] * a[2][2], a[0][1] * a[1][2] - a[0][2] * a[1][1] },
        { a[1][2] * a[2][0] - a[1][0] * a[2][2], a[0][0] * a[2][2] - a[0][2] * a[2][0], a[0][2] * a[1][0] - a[0][0] * a[1][2] },
        { a[1][0] * a[2][1] - a[1][1] * a[2][0], a[0][1] * a[2][0] - a[0][0] * a[2][1], a[0][0] * a[1][1] - a[0][1] * a[1][0] },
    };
    // Expansion along the first row, reusing the first column of the transposed cofactors.
    const float det = a[0][0] * inv[0][0] + a[0][1] * inv[1][0] + a[0][2] * inv[2][0];
    // Written as a negation so that a NaN determinant also ends in the zero matrix. The flags are
    // left alone.
    if (!(det > MIN_DETERMINANT)) {
        memset(m->m, 0, sizeof(m->m));
        return;
    }
    const float scale = 1 / det;
    float out[3][4];
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 3; ++j)
            out[i][j] = inv[i][j] * scale;
        // The inverse translation is minus the inverted 3 x 3 part applied to the old one: x -> 2x
        // + 6 becomes y -> 0.5y - 3.
        out[i][3] = -(out[i][0] * a[0][3] + out[i][1] * a[1][3] + out[i][2] * a[2][3]);
    }
    memcpy(m->m, out, sizeof(out));
}

void GrMatrixInvertOrthogonal (GrMatrix * m) {
    const uint32_t flags = m->flags;
    ASSERT(!(flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR)));
    // Transposing R x s leaves the factor s in place, so dividing by s squared turns it into 1 /
    // s: for scale 2, 2 / 4 = 0.5. One row is enough because the scale is uniform.
    const float scale = 1 / LengthSq3(m->m[0]);
    float out[3][4];
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 3; ++j)
            out[i][j] = m->m[j][i] * scale;
        out[i][3] = -(out[i][0] * m->m[0][3] + out[i][1] * m->m[1][3] + out[i][2] * m->m[2][3]);
    }
    memcpy(m->m, out, sizeof(out));
}

float GrMatrixMaxScale (const GrMatrix & m) {
    // The flag decides, not the elements; GR_MATRIX_NON_UNIFORM_SCALE without GR_MATRIX_SCALE
    // therefore also answers 1.
    if (!(m.flags & GR_MATRIX_SCALE))
        return 1;
    if (!(m.flags & GR_MATRIX_NON_UNIFORM_SCALE))
        return Length(LengthSq3(m.m[0]));
    // Squares are compared so that one root at the end is enough.
    float largest = LengthSq3(m.m[0]);
    for (unsigned i = 1; i < 3; ++i)
        largest = MathMaxFloat(largest, LengthSq3(m.m[i]));
    return Length(largest);
}

void GrMatrixStrip (GrMatrix * m, uint32_t what) {
    if (what & GR_MATRIX_ROTATION) {
        for (unsigned i = 0; i < 3; ++i)
            m->m[i][3] = 0;
    }
    if (what & GR_MATRIX_SCALE) {
        float diagonal[3];
        // Lengths must be taken before the rows are overwritten. They carry no sign, so a row (-2,
        // 0, 0) becomes 2 on the diagonal.
        for (unsigned i = 0; i < 3; ++i)
            diagonal[i] = (what & GR_MATRIX_NON_UNIFORM_SCALE) ? 1 : Length(LengthSq3(m->m[i]));
        for (unsigned i = 0; i < 3; ++i) {
            for (unsigned j = 0; j < 3; ++j)
                m->m[i][j] = i == j ? diagonal[i] : 0;
        }
        m->flags &= ~GR_MATRIX_ROTATION;
    }
    else if (what & GR_MATRIX_NON_UNIFORM_SCALE) {
        for (unsigned i = 0; i < 3; ++i) {
            const float lengthSq = LengthSq3(m->m[i]);
            // A zero row has no direction to normalise and stays zero.
            if (!(lengthSq > 0))
                continue;
            const float scale = MathRecipSqrt(lengthSq);
            for (unsigned j = 0; j < 3; ++j)
                m->m[i][j] *= scale;
        }
    }
    if (what & GR_MATRIX_NON_UNIFORM_SCALE)
        m->flags &= ~(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
}

void GrMatrixFromRows (GrMatrix * m, const float row0[4], const float row1[4], const float row2[4]) {
    memcpy(m->m[0], row0, sizeof(m->m[0]));
    memcpy(m->m[1], row1, sizeof(m->m[1]));
    memcpy(m->m[2], row2, sizeof(m->m[2]));
    uint32_t flags = 0;
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 3; ++j) {
            // The comparison with 0 is exact, so the smallest residue counts as rotation, while a
            // half turn with diagonal (-1, -1, 1) does not.
            if (i != j && m->m[i][j] != 0)
                flags |= GR_MATRIX_ROTATION;
        }
    }
    const float lengthSq[] = { LengthSq3(m->m[0]), LengthSq3(m->m[1]), LengthSq3(m->m[2]) };
    m->flags = flags | ScaleFlags(lengthSq, 3);
}

void GrMatrixFrom2d (GrMatrix * m, const MathVec3 & u, const MathVec3 & v) {
    const float rows[3][4] = {
        { u.x, u.y, 0, u.z },
        { v.x, v.y, 0, v.z },
        { 0,   0,   1, 0   },
    };
    memcpy(m->m, rows, sizeof(rows));
    // The fixed third row is left out; with it, a plain doubling (4, 4) would be compared with 1
    // and marked non-uniform.
    const float lengthSq[] = { u.x * u.x + u.y * u.y, v.x * v.x + v.y * v.y };
    m->flags = ((u.y != 0 || v.x != 0) ? GR_MATRIX_ROTATION : 0) | ScaleFlags(lengthSq, 2);
}

void GrMatrixView (GrMatrix * m, const MathVec3 & eye, const MathVec3 & forward, const MathVec3 & up) {
    // up need not be perpendicular to forward: side is perpendicular to both, and trueUp is then
    // rebuilt from forward and side.
    const MathVec3 side   = Normalized(Cross(up, forward));
    const MathVec3 trueUp = Normalized(Cross(forward, side));
    SetRow(m->m[0], side, eye);
    SetRow(m->m[1], trueUp, eye);
    // A forward that is not of unit length scales this row, yet the flags below record no scale,
    // so callers should pass a unit vector.
    SetRow(m->m[2], forward, eye);
    m->flags = GR_MATRIX_ROTATION;
}

void GrMatrixRotateVector (MathVec3 * result, const GrMatrix & m, const MathVec3 & v) {
    // Collected in a local so that result may point at v.
    const MathVec3 out = {
        m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
        m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
        m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z,
    };
    *result = out;
}
