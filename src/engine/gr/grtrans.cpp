// Transform stacks, their builders and the conversions between screen, camera and
// world space.
#include <cmath>
#include <cstring>
#include "engine/gr/grtrans.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlocal.h"
#include "base/rtl/err.h"

namespace {

const unsigned PUSH_COUNT   = 30;       // level 0 and 29 pushes
const unsigned MATRIX_COUNT = 96;

const float NEAR_W         = 0.0009765625f;    // 1/1024: w on the near plane
const float DEPTH_SCALE    = 1.0009775f;       // 1024/1023: the near plane's depth becomes 0
const float FIT_ASPECT_CAP = 1.777778f;        // wider screens keep this one's vertical extent

// One stack. Builders write the slot above the top; only pops give slots back.
struct GrTransformStack {
    uint32_t saved[PUSH_COUNT];          // the top's slot at each push; saved[0] stays 0
    uint32_t m_pushIndex;
    GrMatrix matrices[MATRIX_COUNT];
    uint32_t m_matrixIndex;

    GrMatrix & Top () { return matrices[m_matrixIndex]; }

    // The slot above the top becomes the top.
    GrMatrix * NewTop () {
        ++m_matrixIndex;
        ASSERT(m_matrixIndex != MATRIX_COUNT);
        return &matrices[m_matrixIndex];
    }
    // The slot right after the matrix saved by the last push becomes the top.
    GrMatrix * RestartTop () {
        // Everything built since the last push is dropped. With nothing pushed this is slot 1,
        // because saved[0] is 0, so slot 0 keeps its zeros.
        m_matrixIndex = saved[m_pushIndex] + 1;
        ASSERT(m_matrixIndex != MATRIX_COUNT);
        return &matrices[m_matrixIndex];
    }
    // The top, to change in place; the pushed matrix itself is copied first so that
    // the pop restores it unchanged.
    GrMatrix * WritableTop () {
        // The indexes are equal when nothing has been built on the pushed matrix. After a push at
        // slot 3, a translation copies slot 3 to slot 4 and changes that one; the pop goes back to
        // slot 3.
        if (m_matrixIndex == saved[m_pushIndex]) {
            const GrMatrix & pushed = matrices[m_matrixIndex];
            *NewTop() = pushed;
        }
        return &Top();
    }
    // No matrix is copied: the push only notes which slot is the top, and later builders write
    // above it.
    void Push () {
        ++m_pushIndex;
        ASSERT(m_pushIndex != PUSH_COUNT);
        saved[m_pushIndex] = m_matrixIndex;
    }
    void Pop (uint32_t popCount) {
        ASSERT(popCount);
        ASSERT(m_pushIndex >= popCount);
        m_pushIndex -= popCount;
        // The oldest push being closed holds the slot to go back to. With pushes saved at slots 2
        // and 5, popping two leaves m_pushIndex at 0 and reads saved[1], which is slot 2.
        m_matrixIndex = saved[m_pushIndex + 1];
    }
    void PopPush (uint32_t popCount) {
        // The result equals Pop(popCount) followed by Push: the matrix goes back and its level
        // stays open. The leading Push needs a spare level for a moment, even when the depth does
        // not grow in the end. A count of 0 is a plain push.
        Push();
        ASSERT(m_pushIndex >= popCount);
        m_pushIndex -= popCount;
        m_matrixIndex = saved[m_pushIndex];
    }
    // Closes one level; the top becomes the slot after the matrix that its push saved,
    // which is returned.
    const GrMatrix & PopToNext () {
        const uint32_t popCount = 1;
        ASSERT(m_pushIndex >= popCount);
        m_pushIndex -= popCount;
        const uint32_t savedIndex = saved[m_pushIndex + 1];
        m_matrixIndex = savedIndex + 1;
        ASSERT(m_matrixIndex != MATRIX_COUNT);
        return matrices[savedIndex];
    }
};

// The five public stacks, then the inverse of the projection stack, which mirrors
// every operation on stack 0 so that its top is always the inverse of stack 0's top.
GrTransformStack s_stacks[GR_TRANSFORMS + 1];
GrTransformStack & s_inverse = s_stacks[GR_TRANSFORMS];

// The upper three rows of an affine matrix, translation in column 3; the fourth row is taken as 0
// 0 0 1.
typedef float Rows[3][4];

GrTransformStack & Stack (uint32_t transform) {
    ASSERT(transform < GR_TRANSFORMS);
    return s_stacks[transform];
}

// Every change of the projection or the view makes the frustum object stale.
void Changed (uint32_t transform) {
    if (transform <= GR_TRANSFORM_VIEW)
        IGrFrustumInvalidate();
}

// top = top x M; on the projection, inverse = M^-1 x inverse.
void Build (uint32_t transform, const Rows & m, uint32_t flags, const Rows * inverse) {
    GrTransformStack & stack = Stack(transform);
    // The old top must be bound before NewTop moves the index; its slot lies below the new one and
    // is not overwritten. As M stands on the right, the step built last acts on a point first.
    const GrMatrix & top = stack.Top();
    GrMatrixMultiplyRows(stack.NewTop(), top, m[0], m[1], m[2], flags);
    if (transform == GR_TRANSFORM_PROJECTION) {
        ASSERT(inverse);
        const GrMatrix & inverseTop = s_inverse.Top();
        GrMatrixRowsMultiply(s_inverse.NewTop(), (*inverse)[0], (*inverse)[1], (*inverse)[2], flags, inverseTop);
    }
    Changed(transform);
}

// diag(sx, sy, sz) with the translation t, and its inverse.
void ScaleRows (Rows * m, Rows * inverse, const MathVec3 & s, const MathVec3 & t) {
    const Rows rows = { { s.x, 0, 0, t.x }, { 0, s.y, 0, t.y }, { 0, 0, s.z, t.z } };
    memcpy(*m, rows, sizeof(rows));
    // Stacks without an inverse leave here, so a zero scale on them is not divided by.
    if (!inverse)
        return;
    // Undoes x' = s x + t as x = x'/s - t/s: with s = 2 and t = 6, 1 goes to 8, and 8 x 0.5 - 3
    // gives 1 again.
    const Rows inv = {
        { 1 / s.x, 0, 0, -t.x / s.x },
        { 0, 1 / s.y, 0, -t.y / s.y },
        { 0, 0, 1 / s.z, -t.z / s.z },
    };
    memcpy(*inverse, inv, sizeof(inv));
}

// The view is refused outright. The projection needs non-zero factors in either mode because its
// inverse divides by them; rangeChecked further demands positive ones.
void CheckScaleVector (uint32_t transform, const MathVec3 & scale, bool rangeChecked) {
    if (rangeChecked) {
        ASSERT(scale.x > 0);
        ASSERT(scale.y > 0);
        ASSERT(scale.z > 0);
    }
    ASSERT(transform != GR_TRANSFORM_VIEW);
    if (transform == GR_TRANSFORM_PROJECTION) {
        ASSERT(scale.x);
        ASSERT(scale.y);
        ASSERT(scale.z);
    }
}

float Dot (const MathVec3 & a, const MathVec3 & b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

MathVec3 Cross (const MathVec3 & a, const MathVec3 & b) {
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

MathVec3 Unit (const MathVec3 & v) {
    const float length = sqrtf(Dot(v, v));
    return { v.x / length, v.y / length, v.z / length };
}

// p through the rows of m, with or without the translation.
MathVec3 Apply (const GrMatrix & m, const MathVec3 & p, float w) {
    // w is 1 for points and 0 for directions, which removes the translation.
    return {
        m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3] * w,
        m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3] * w,
        m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3] * w,
    };
}

// The transpose applied to p - t w, divided by the squared length of the first column
// when the matrix scales: the inverse of a rotation with a uniform scale.
MathVec3 ApplyInverse (const GrMatrix & m, const MathVec3 & p, float w) {
    const MathVec3 q = { p.x - m.m[0][3] * w, p.y - m.m[1][3] * w, p.z - m.m[2][3] * w };
    MathVec3 out = {
        m.m[0][0] * q.x + m.m[1][0] * q.y + m.m[2][0] * q.z,
        m.m[0][1] * q.x + m.m[1][1] * q.y + m.m[2][1] * q.z,
        m.m[0][2] * q.x + m.m[1][2] * q.y + m.m[2][2] * q.z,
    };
    const uint32_t flags = m.flags;
    // The transpose of a matrix with scale s gives s squared times the wanted result. With a plain
    // scale of 2, an x of 6 becomes 12 and then 12 / 4 = 3. The flag decides, not the numbers, so
    // the flags must describe the matrix truly.
    if (flags & GR_MATRIX_SCALE) {
        ASSERT(!(flags & GR_MATRIX_NON_UNIFORM_SCALE));
        const float scale = 1 / (m.m[0][0] * m.m[0][0] + m.m[1][0] * m.m[1][0] + m.m[2][0] * m.m[2][0]);
        out = { out.x * scale, out.y * scale, out.z * scale };
    }
    return out;
}

void TransformArray (uint32_t transform, bool inverse, unsigned count, MathVec3 values[], float w) {
    GrTransformStack & stack = Stack(transform);
    const GrMatrix & top = stack.Top();
    for (unsigned i = 0; i < count; ++i) {
        // The projection has an inverse kept ready because ApplyInverse cannot undo an uneven
        // scale. Results overwrite the input array.
        if (!inverse)
            values[i] = Apply(top, values[i], w);
        else if (transform == GR_TRANSFORM_PROJECTION)
            values[i] = Apply(s_inverse.Top(), values[i], w);
        else
            values[i] = ApplyInverse(top, values[i], w);
    }
}

// The inverse of an affine matrix by cofactors; a singular one gives zeros. Unlike
// GrMatrixInvert it has no determinant floor: projections have tiny determinants.
void InvertExact (GrMatrix * m) {
    const float (* a)[4] = m->m;
    // The cofactors are stored already transposed, so that dividing by det gives the inverse, and
    // row 0 of a times column 0 of inv gives det.
    const float inv[3][3] = {
        { a[1][1] * a[2][2] - a[1][2] * a[2][1], a[0][2] * a[2][1] - a[0][1] * a[2][2], a[0][1] * a[1][2] - a[0][2] * a[1][1] },
        { a[1][2] * a[2][0] - a[1][0] * a[2][2], a[0][0] * a[2][2] - a[0][2] * a[2][0], a[0][2] * a[1][0] - a[0][0] * a[1][2] },
        { a[1][0] * a[2][1] - a[1][1] * a[2][0], a[0][1] * a[2][0] - a[0][0] * a[2][1], a[0][0] * a[1][1] - a[0][1] * a[1][0] },
    };
    const float det = a[0][0] * inv[0][0] + a[0][1] * inv[1][0] + a[0][2] * inv[2][0];
    // A non-zero det can still be so small that 1 / det overflows to infinity; it counts as
    // singular as well.
    if (det == 0 || !std::isfinite(1 / det)) {
        memset(m->m, 0, sizeof(m->m));
        return;
    }
    float out[3][4];
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 3; ++j)
            out[i][j] = inv[i][j] / det;
        // The inverse translation is -(A^-1 t), which still reads column 3 of a; hence the result
        // is built in out and copied at the end.
        out[i][3] = -(out[i][0] * a[0][3] + out[i][1] * a[1][3] + out[i][2] * a[2][3]);
    }
    memcpy(m->m, out, sizeof(out));
}

} // namespace

// Every stack starts at slot 0, a matrix of twelve zeros that is never written, with
// nothing pushed: users load an identity (or a matrix) before they build on it.
void IGrTransformStartup () {
    memset(s_stacks, 0, sizeof(s_stacks));
    IGrFrustumCreatePool();
}

void IGrTransformShutdown () {
    IGrFrustumFreePool();
}

const GrMatrix & IGrTransformGetInverseProjection () {
    return s_inverse.Top();
}

void IGrTransformGetIndexes (uint32_t transform, uint32_t * matrixIndex, uint32_t * pushIndex) {
    const GrTransformStack & stack = Stack(transform);
    *matrixIndex = stack.m_matrixIndex;
    *pushIndex = stack.m_pushIndex;
}

//===========================================================================
// Stack operations
//===========================================================================
void GrTransformIdentity (uint32_t transform) {
    // Replaces whatever was built since the last push, so repeated calls reuse one slot instead of
    // climbing the stack.
    GrMatrixIdentity(Stack(transform).RestartTop());
    if (transform == GR_TRANSFORM_PROJECTION)
        GrMatrixIdentity(s_inverse.RestartTop());
    Changed(transform);
}

// Callers load world transforms. A projection or view loaded here still keeps the
// inverse stack and the frustum object true: the inverse is the loaded matrix's own
// (zeros when it has none), and the current frustum object is dropped.
void GrTransformLoad (uint32_t transform, const GrMatrix & matrix) {
    const GrMatrix copy = matrix;       // the matrix may live in the stack itself
    *Stack(transform).RestartTop() = copy;
    if (transform == GR_TRANSFORM_PROJECTION) {
        GrMatrix * inverse = s_inverse.RestartTop();
        *inverse = copy;
        InvertExact(inverse);
    }
    Changed(transform);
}

void GrTransformMultiply (uint32_t transform, const float row0[4], const float row1[4], const float row2[4]) {
    const Rows m = {
        { row0[0], row0[1], row0[2], row0[3] },
        { row1[0], row1[1], row1[2], row1[3] },
        { row2[0], row2[1], row2[2], row2[3] },
    };
    if (transform != GR_TRANSFORM_PROJECTION) {
        // Only the projection keeps an inverse: skeletons multiply here once a bone.
        Build(transform, m, GR_MATRIX_ROTATION, nullptr);
        return;
    }
    // Exact only for a rotation: the transpose with the translation taken back.
    Rows inverse;
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 3; ++j)
            inverse[i][j] = m[j][i];
        // The inverse of p' = R p + t is R^T p' - R^T t; this is the second term, column i of R
        // dotted with t.
        inverse[i][3] = -(m[0][i] * m[0][3] + m[1][i] * m[1][3] + m[2][i] * m[2][3]);
    }
    Build(transform, m, GR_MATRIX_ROTATION, &inverse);
}

void GrTransformTranslate (uint32_t transform, const MathVec3 & offset) {
    GrMatrix * top = Stack(transform).WritableTop();
    // Works in the top slot instead of a new one, so a run of translations after one build uses no
    // further slots. The inverse gets the negated offset from its other side, since the inverse of
    // top x T is T^-1 x inverse.
    GrMatrixPreTranslate(top, *top, offset);
    if (transform == GR_TRANSFORM_PROJECTION) {
        GrMatrix * inverse = s_inverse.WritableTop();
        GrMatrixTranslate(inverse, *inverse, { -offset.x, -offset.y, -offset.z });
    }
    Changed(transform);
}

void GrTransformRotate (uint32_t transform, float angle, const MathVec3 & unitAxis) {
    const float x = unitAxis.x, y = unitAxis.y, z = unitAxis.z;
    const float magSq = x * x + y * y + z * z;
    ASSERT(fabs(magSq - 1.0f) < 0.02f);
    const float c = cosf(angle);
    const float s = sinf(angle);
    const float t = 1 - c;
    // A quarter turn about z has c = 0, s = 1 and t = 1, which sends (1, 0, 0) to (0, -1, 0).
    const Rows m = {
        { c + t * x * x,     t * x * y + s * z, t * x * z - s * y, 0 },
        { t * x * y - s * z, c + t * y * y,     t * y * z + s * x, 0 },
        { t * x * z + s * y, t * y * z - s * x, c + t * z * z,     0 },
    };
    // A rotation is undone by its transpose. These rows are made for all stacks, though Build
    // reads them for the projection only.
    Rows inverse;
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 4; ++j)
            inverse[i][j] = j < 3 ? m[j][i] : 0;
    }
    Build(transform, m, GR_MATRIX_ROTATION, &inverse);
}

void GrTransformScale (uint32_t transform, float scale) {
    if (transform != GR_TRANSFORM_TEXTURE) {
        ASSERT(scale > 0);
        ASSERT(scale < 10000.0f);
    }
    ASSERT(transform != GR_TRANSFORM_VIEW);
    Rows m, inverse;
    const bool projection = transform == GR_TRANSFORM_PROJECTION;
    if (projection)
        ASSERT(scale);
    ScaleRows(&m, projection ? &inverse : nullptr, { scale, scale, scale }, { 0, 0, 0 });
    Build(transform, m, GR_MATRIX_SCALE, projection ? &inverse : nullptr);
}

void GrTransformScaleVector (uint32_t transform, const MathVec3 & scale) {
    CheckScaleVector(transform, scale, transform != GR_TRANSFORM_TEXTURE && transform != GR_TRANSFORM_BUMP);
    Rows m, inverse;
    const bool projection = transform == GR_TRANSFORM_PROJECTION;
    ScaleRows(&m, projection ? &inverse : nullptr, scale, { 0, 0, 0 });
    Build(transform, m, GrMatrixScaleVectorFlags(scale), projection ? &inverse : nullptr);
}

void GrTransformScaleTranslate (uint32_t transform, const MathVec3 & scale, const MathVec3 & offset) {
    CheckScaleVector(transform, scale, transform != GR_TRANSFORM_TEXTURE);
    Rows m, inverse;
    const bool projection = transform == GR_TRANSFORM_PROJECTION;
    ScaleRows(&m, projection ? &inverse : nullptr, scale, offset);
    Build(transform, m, GrMatrixScaleVectorFlags(scale), projection ? &inverse : nullptr);
}

void GrTransformLookAt (uint32_t transform, const MathVec3 & eye, const MathVec3 & target, const MathVec3 & unitUp) {
    const float upMag = sqrtf(Dot(unitUp, unitUp));
    ASSERT(fabs(upMag - 1.0f) < 0.01f);
    // Builds a camera basis with s as +x, u as +y and f as +z. With the eye at (0, 0, -5), the
    // target at the origin and up (0, 1, 0), s is (1, 0, 0), u is (0, 1, 0) and the origin lands
    // at z = 5. Eye and target must differ.
    const MathVec3 f = Unit({ target.x - eye.x, target.y - eye.y, target.z - eye.z });
    // The up vector need not be square to f, as u is worked out anew from f and s, but it must not
    // be parallel to f, which would make the cross product zero.
    const MathVec3 s = Unit(Cross(unitUp, f));
    const MathVec3 u = Unit(Cross(f, s));
    const Rows m = {
        { s.x, s.y, s.z, -Dot(s, eye) },
        { u.x, u.y, u.z, -Dot(u, eye) },
        { f.x, f.y, f.z, -Dot(f, eye) },
    };
    // The axes become columns and the eye the translation, so the camera's origin goes back to the
    // eye.
    const Rows inverse = {
        { s.x, u.x, f.x, eye.x },
        { s.y, u.y, f.y, eye.y },
        { s.z, u.z, f.z, eye.z },
    };
    Build(transform, m, GR_MATRIX_ROTATION, &inverse);
}

void GrTransformFrustum (uint32_t transform, const GrRect & rect, float farDistance) {
    ASSERT(transform != GR_TRANSFORM_VIEW);
    const float width = rect.x1 - rect.x0;
    const float height = rect.y1 - rect.y0;
    const float F = farDistance;
    // The rect is the view at farDistance, and row 2 gives z / F, which later serves as w. With x
    // from -10 to 10 and F = 100, the point x = 5, z = 50 gives 0.5 and 0.5, a ratio of 1: the
    // right edge.
    const Rows m = {
        { 2 / width, 0, -(rect.x1 + rect.x0) / (width * F), 0 },
        { 0, 2 / height, -(rect.y1 + rect.y0) / (height * F), 0 },
        { 0, 0, 1 / F, 0 },
    };
    const Rows inverse = {
        { width / 2, 0, (rect.x1 + rect.x0) / 2, 0 },
        { 0, height / 2, (rect.y1 + rect.y0) / 2, 0 },
        { 0, 0, F, 0 },
    };
    uint32_t flags = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    if (m[0][2] != 0 || m[1][2] != 0)
        flags |= GR_MATRIX_SHEAR;
    Build(transform, m, flags, &inverse);
}

void GrTransformOrtho (uint32_t transform, const GrRect & rect, float depth) {
    const float width = rect.x1 - rect.x0;
    const float height = rect.y1 - rect.y0;
    // The centre offset sits in column 3 here, so it does not grow with depth as in the frustum:
    // x0 goes to -1 and x1 to 1 at each z, and z from 0 to depth becomes 0 to 1.
    const Rows m = {
        { 2 / width, 0, 0, -(rect.x1 + rect.x0) / width },
        { 0, 2 / height, 0, -(rect.y1 + rect.y0) / height },
        { 0, 0, 1 / depth, 0 },
    };
    const Rows inverse = {
        { width / 2, 0, 0, (rect.x1 + rect.x0) / 2 },
        { 0, height / 2, 0, (rect.y1 + rect.y0) / 2 },
        { 0, 0, depth, 0 },
    };
    Build(transform, m, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_ORTHOGRAPHIC, &inverse);
}

void GrTransformPerspective (uint32_t transform, float fieldOfView, float farDistance, float aspect,
                             EGrPerspectiveType type) {
    const float extent = tanf(fieldOfView * 0.5f) * farDistance;
    float x, y;
    switch (type) {
        case GR_PERSPECTIVE_FIT: {
            // The field of view spans the diagonal: at aspect 4:3 the root is 5/3, so y is 0.6 and
            // x 0.8 of the extent. Past the cap y no longer shrinks and x alone grows with the
            // aspect.
            const float capped = MathMinFloat(aspect, FIT_ASPECT_CAP);
            y = extent / sqrtf(capped * capped + 1);
            x = y * aspect;
            break;
        }
        case GR_PERSPECTIVE_HORIZONTAL:
            x = extent;
            y = x / aspect;
            break;
        case GR_PERSPECTIVE_VERTICAL:
            y = extent;
            x = y * aspect;
            break;
        default:
            ASSERT_SWITCH(EGrPerspectiveType);
    }
    GrTransformFrustum(transform, { -x, -y, x, y }, farDistance);
}

void GrTransformPerspectiveScreen (uint32_t transform, float fieldOfView, float farDistance, EGrPerspectiveType type) {
    float aspect = 1;
    if (GrDeviceExists()) {
        const uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
        const uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
        // Aspect 1 remains when there is no device or a metric is zero, which would otherwise give
        // a zero or infinite aspect.
        if (width && height)
            aspect = (float)width / (float)height;
    }
    GrTransformPerspective(transform, fieldOfView, farDistance, aspect, type);
}

void GrTransformRectMap (uint32_t transform, const GrRect & source, const GrRect & dest, const MathVec2 & offset,
                         const MathVec2 & scale, int32_t homogeneous) {
    ASSERT(transform != GR_TRANSFORM_VIEW);
    // The source must have width and height, and neither scale nor dest may bring sx or sy to
    // zero, because the inverse divides by them.
    const float sx = scale.x * (dest.x1 - dest.x0) / (source.x1 - source.x0);
    const float sy = scale.y * (dest.y1 - dest.y0) / (source.y1 - source.y0);
    const float tx = offset.x + ((dest.x1 + dest.x0) - (source.x0 + source.x1)) / 2;
    const float ty = offset.y + ((dest.y0 + dest.y1) - (source.y0 + source.y1)) / 2;
    uint32_t flags = 0;
    if (sx != 1 || sy != 1)
        flags = sx == sy ? GR_MATRIX_SCALE : GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    // The translation goes into column 3, or column 2 for (u, v, 1) coordinates.
    const unsigned column = homogeneous ? 2 : 3;
    // In column 2 the offset multiplies the third coordinate, which is 1 for these inputs, so it
    // counts as shear rather than translation.
    if (homogeneous && (tx != 0 || ty != 0))
        flags |= GR_MATRIX_SHEAR;
    Rows m = { { sx, 0, 0, 0 }, { 0, sy, 0, 0 }, { 0, 0, 1, 0 } };
    Rows inverse = { { 1 / sx, 0, 0, 0 }, { 0, 1 / sy, 0, 0 }, { 0, 0, 1, 0 } };
    m[0][column] = tx;
    m[1][column] = ty;
    inverse[0][column] = -tx / sx;
    inverse[1][column] = -ty / sy;
    Build(transform, m, flags, &inverse);
}

void GrTransformNormalize (uint32_t transform, uint32_t flags) {
    GrMatrixStrip(Stack(transform).WritableTop(), flags);
    if (transform == GR_TRANSFORM_PROJECTION)
        GrMatrixStrip(s_inverse.WritableTop(), flags);
    Changed(transform);
}

void GrTransformMultiplyInverseView (uint32_t transform) {
    GrTransformStack & stack = Stack(transform);
    const GrMatrix view = s_stacks[GR_TRANSFORM_VIEW].Top();
    GrMatrix viewInverse = view;
    GrMatrixInvertOrthogonal(&viewInverse);
    const GrMatrix & top = stack.Top();
    GrMatrixMultiply(stack.NewTop(), top, viewInverse);
    if (transform == GR_TRANSFORM_PROJECTION) {
        const GrMatrix & inverseTop = s_inverse.Top();
        // The inverse of top x V^-1 is V x inverse, so the view itself goes in here, not inverted.
        GrMatrixMultiply(s_inverse.NewTop(), view, inverseTop);
    }
    Changed(transform);
}

void GrTransformPush (uint32_t transform) {
    Stack(transform).Push();
    // Both stacks take each step together, so their indexes stay equal and a pop brings back a
    // matching pair.
    if (transform == GR_TRANSFORM_PROJECTION)
        s_inverse.Push();
    Changed(transform);
}

void GrTransformPop (uint32_t transform, uint32_t count) {
    Stack(transform).Pop(count);
    if (transform == GR_TRANSFORM_PROJECTION)
        s_inverse.Pop(count);
    Changed(transform);
}

void GrTransformPopPush (uint32_t transform, uint32_t count) {
    Stack(transform).PopPush(count);
    if (transform == GR_TRANSFORM_PROJECTION)
        s_inverse.PopPush(count);
    Changed(transform);
}

void GrTransformPopInverseMultiply (uint32_t transform) {
    GrTransformStack & stack = Stack(transform);
    // Copied because the result may be written into this very slot: after a push at slot 3 and one
    // build the top is slot 4, and PopToNext makes slot 4 the new top.
    const GrMatrix top = stack.Top();
    GrMatrix inverse;
    if (transform == GR_TRANSFORM_PROJECTION) {
        // The inverse is at hand; the inverse stack's new top is S^-1 x (old top).
        inverse = s_inverse.Top();
        const GrMatrix & savedInverse = s_inverse.PopToNext();
        GrMatrixMultiply(&s_inverse.Top(), savedInverse, top);
    }
    else {
        inverse = top;
        // The quick inverse holds only for a rotation with at most a uniform scale, so the flags
        // pick the general one for the rest.
        if (top.flags & (GR_MATRIX_SHEAR | GR_MATRIX_NON_UNIFORM_SCALE))
            GrMatrixInvert(&inverse);
        else
            GrMatrixInvertOrthogonal(&inverse);
    }
    // Leaves top^-1 x saved as the new top, one slot above the saved matrix, with the level
    // closed.
    const GrMatrix & saved = stack.PopToNext();
    GrMatrixMultiply(&stack.Top(), inverse, saved);
    Changed(transform);
}

const GrMatrix * GrTransformGetTop (uint32_t transform) {
    return &Stack(transform).Top();
}

//===========================================================================
// Queries and conversions
//===========================================================================
void GrTransformPoints (uint32_t transform, bool inverse, unsigned count, MathVec3 points[]) {
    TransformArray(transform, inverse, count, points, 1);
}

void GrTransformVectors (uint32_t transform, bool inverse, unsigned count, MathVec3 directions[]) {
    TransformArray(transform, inverse, count, directions, 0);
}

void GrMatrixInverseTransformPoint (const GrMatrix & m, MathVec3 * out, float x, float y, float z) {
    *out = ApplyInverse(m, { x, y, z }, 1);
}

void GrMatrixInverseTransformVector (const GrMatrix & m, MathVec3 * out, float x, float y, float z) {
    *out = ApplyInverse(m, { x, y, z }, 0);
}

void GrTransformClipPlanes (unsigned count, MathVec4 vectors[]) {
    DdiMatrix4 d;
    IGrPerspectiveToDriver(s_stacks[GR_TRANSFORM_PROJECTION].Top(), &d);
    for (unsigned i = 0; i < count; ++i) {
        const float v[4] = { vectors[i].x, vectors[i].y, vectors[i].z, vectors[i].w };
        float out[4];
        // Driver matrices take row vectors, hence the vector multiplies from the left.
        for (unsigned c = 0; c < 4; ++c)
            out[c] = v[0] * d.m[0][c] + v[1] * d.m[1][c] + v[2] * d.m[2][c] + v[3] * d.m[3][c];
        vectors[i] = { out[0], out[1], out[2], out[3] };
    }
}

void GrTransformUnproject (MathVec3 * out, float x, float y, int32_t farPlane) {
    // A screen position stands for (x w, y w, w) in projected space, so w picks the depth. For a
    // frustum with farDistance 1024, w = 1/1024 gives camera z = 1 and w = 1 gives z = 1024.
    const float w = farPlane ? 1 : NEAR_W;
    const MathVec3 camera = Apply(s_inverse.Top(), { x * w, y * w, w }, 1);
    GrMatrixInverseTransformPoint(s_stacks[GR_TRANSFORM_VIEW].Top(), out, camera.x, camera.y, camera.z);
}

void GrTransformScreenRay (MathVec3 * out, float x, float y) {
    // The last argument 0 drops the translation here, and the view step below uses the vector
    // form, so only the direction from the eye remains.
    const MathVec3 camera = Apply(s_inverse.Top(), { x, y, 1 }, 0);
    MathVec3 world;
    GrMatrixInverseTransformVector(s_stacks[GR_TRANSFORM_VIEW].Top(), &world, camera.x, camera.y, camera.z);
    const float scale = MathRecipSqrt(Dot(world, world));
    *out = { world.x * scale, world.y * scale, world.z * scale };
}

void GrTransformGetFieldOfViewTangents (MathVec2 * out) {
    // For a frustum m22 is 1 / F and m00 is 2 / width, so the ratio is width / (2 F), the tangent
    // of half the horizontal angle: width 200 at F = 100 gives 1, a half angle of 45 degrees.
    const GrMatrix & p = s_stacks[GR_TRANSFORM_PROJECTION].Top();
    *out = { p.m[2][2] / p.m[0][0], p.m[2][2] / p.m[1][1] };
}

float GrTransformConvertFieldOfView (float fieldOfView, float aspect, EGrPerspectiveType from, EGrPerspectiveType to) {
    const float diagonal = sqrtf(aspect * aspect + 1);
    float b, c;
    switch (from + 3 * to) {
        case GR_PERSPECTIVE_FIT + 3 * GR_PERSPECTIVE_FIT:
        case GR_PERSPECTIVE_HORIZONTAL + 3 * GR_PERSPECTIVE_HORIZONTAL:
        case GR_PERSPECTIVE_VERTICAL + 3 * GR_PERSPECTIVE_VERTICAL:
            return fieldOfView;
        case GR_PERSPECTIVE_FIT + 3 * GR_PERSPECTIVE_HORIZONTAL:      b = diagonal; c = aspect;   break;
        case GR_PERSPECTIVE_FIT + 3 * GR_PERSPECTIVE_VERTICAL:        b = diagonal; c = 1;        break;
        case GR_PERSPECTIVE_HORIZONTAL + 3 * GR_PERSPECTIVE_FIT:      b = aspect;   c = diagonal; break;
        case GR_PERSPECTIVE_HORIZONTAL + 3 * GR_PERSPECTIVE_VERTICAL: b = aspect;   c = 1;        break;
        case GR_PERSPECTIVE_VERTICAL + 3 * GR_PERSPECTIVE_FIT:        b = 1;        c = diagonal; break;
        case GR_PERSPECTIVE_VERTICAL + 3 * GR_PERSPECTIVE_HORIZONTAL: b = 1;        c = aspect;   break;
        default:
            ASSERT_SWITCH(EGrPerspectiveType);
    }
    // Here b and c are the extents of the two kinds for a half height of 1. At aspect 4:3 a fit
    // angle with half tangent 0.5 becomes a vertical one with 0.5 / (5/3) = 0.3.
    return 2 * atan2f(c * tanf(fieldOfView * 0.5f), b);
}

void MathPlaneFromPoints (MathPlane * out, const MathVec3 & a, const MathVec3 & b, const MathVec3 & c) {
    // The order of the points sets the facing: (1, 0, 0), the origin and (0, 1, 0) give the normal
    // (0, 0, -1). The points must not lie on one line, as the normal would have no length.
    const MathVec3 n = Cross({ c.x - b.x, c.y - b.y, c.z - b.z }, { a.x - b.x, a.y - b.y, a.z - b.z });
    const float scale = MathRecipSqrt(Dot(n, n));
    const MathVec3 unit = { n.x * scale, n.y * scale, n.z * scale };
    *out = { unit.x, unit.y, unit.z, -Dot(unit, a) };
}

//===========================================================================
// Driver forms
//===========================================================================
void IGrMatrixToDriver (const GrMatrix & m, DdiMatrix4 * out) {
    // The driver form is the transpose: the translation goes to row 3, and the implied fourth row
    // 0 0 0 1 becomes the last column.
    for (unsigned c = 0; c < 4; ++c) {
        for (unsigned r = 0; r < 3; ++r)
            out->m[c][r] = m.m[r][c];
        out->m[c][3] = c == 3 ? 1.0f : 0.0f;
    }
}

void IGrProjectionToDriver (const GrMatrix & m, DdiMatrix4 * out) {
    if (m.flags & GR_MATRIX_ORTHOGRAPHIC)
        IGrMatrixToDriver(m, out);
    else
        IGrPerspectiveToDriver(m, out);
}

// x and y as they are, w from row 2, and z = (w - e) x 1024/1023 with e = 1/1024 in
// the translation, so that z / w is 0 at w = 1/1024 and 1 at w = 1; then everything
// over m22 so that w is the camera-space distance z.
void IGrPerspectiveToDriver (const GrMatrix & p, DdiMatrix4 * out) {
    float (* m)[4] = out->m;
    for (unsigned r = 0; r < 4; ++r) {
        const float e = r == 3 ? NEAR_W : 0.0f;
        m[r][0] = p.m[0][r];
        m[r][1] = p.m[1][r];
        m[r][2] = (p.m[2][r] - e) * DEPTH_SCALE;
        m[r][3] = p.m[2][r];
    }
    if (m[2][3] != 1) {
        ASSERT(m[2][3]);
        // Saved first, because the loop overwrites m[2][3] with 1 before row 3 is divided.
        // Dividing the whole matrix changes none of the ratios to w.
        const float m22 = m[2][3];
        for (unsigned r = 0; r < 4; ++r) {
            for (unsigned c = 0; c < 4; ++c)
                m[r][c] /= m22;
        }
        m[2][3] = 1;
    }
    // w must come from z alone, so a projection whose row 2 has an x, y or constant term is
    // refused.
    ASSERT(m[0][3] == 0);
    ASSERT(m[1][3] == 0);
    ASSERT(m[2][3] == 1);
    ASSERT(m[3][3] == 0);
}
