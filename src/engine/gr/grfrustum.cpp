// Frustum objects: pooled snapshots of the view and projection with their culling
// planes and occluders, and the driver's call-backs that read transforms.
#include <cmath>
#include <cstring>
#include "engine/gr/grtrans.h"
#include "engine/gr/grid.h"
#include "engine/gr/grlocal.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/list.h"

const unsigned FRUSTUM_PLANES = 5;      // left, bottom, right, top, far: there is no near plane
const unsigned FRUSTUM_POINTS = 5;      // the camera, then the far corners

class CIGrFrustum : public GrIdObject {
public:
    // The creator holds the first reference.
    CIGrFrustum () : m_depth(0), m_occluders(16) { AddRef(); }

    int32_t GetRefCount () const { return RefCount(); }
    void    Build (const GrMatrix & view, const GrMatrix & projection, const GrMatrix & inverseProjection);

    float              m_depth;          // near face's centre to the far face's
    GrMatrix           m_view;
    GrMatrix           m_projection;
    MathPlane          m_planes[FRUSTUM_PLANES];
    MathVec3           m_points[FRUSTUM_POINTS];
    TArray<MathPlane>  m_occluders;      // five planes per quad
    TLink<CIGrFrustum> m_spareLink;
};

namespace {

const float NEAR_W = 0.0009765625f;     // 1/1024

// The current object (the module's reference) and the objects that nobody uses, kept
// with one reference each for reuse.
struct GrFrustumState {
    CIGrFrustum *       m_current;
    TList<CIGrFrustum>  m_spareList;

    GrFrustumState () : m_current(nullptr) { m_spareList.SetLinkOffset(&CIGrFrustum::m_spareLink); }
};

GrFrustumState * s_state;

float Dot (const MathVec3 & a, const MathVec3 & b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The world point under a point of the projection's inverse space: H (x, y, w) with
// its translation, then through the inverse view.
MathVec3 Unproject (const GrMatrix & view, const GrMatrix & inverseProjection, float x, float y, float w) {
    const float (* h)[4] = inverseProjection.m;
    const MathVec3 camera = {
        h[0][0] * x + h[0][1] * y + h[0][2] * w + h[0][3],
        h[1][0] * x + h[1][1] * y + h[1][2] * w + h[1][3],
        h[2][0] * x + h[2][1] * y + h[2][2] * w + h[2][3],
    };
    MathVec3 world;
    GrMatrixInverseTransformPoint(view, &world, camera.x, camera.y, camera.z);
    return world;
}

// The plane through a, b and c with the normal (c - b) x (a - b) of unit length,
// measured by a true root: culling compares distances with radii.
MathPlane PlaneThrough (const MathVec3 & a, const MathVec3 & b, const MathVec3 & c) {
    MathPlane plane;
    MathPlaneFromTriangle(&plane, a, b, c);
    return plane;
}

MathPlane Negated (const MathPlane & plane) {
    return { -plane.nx, -plane.ny, -plane.nz, -plane.d };
}

CIGrFrustum * FrustumFromId (uint32_t frustumId) {
    return static_cast<CIGrFrustum *>(GrIdDeref(DDI_TYPE_FRUSTUM, frustumId));
}

// A call-back's output array, grown to `count` elements; new ones are zero.
template <class T>
T * Output (TArray<T> * array, unsigned count) {
    const unsigned old = array->Count();
    if (count > old) {
        array->SetCount(count);
        memset(array->Ptr() + old, 0, (count - old) * sizeof(T));
    }
    return array->Ptr();
}

} // namespace

//===========================================================================
// CIGrFrustum
//===========================================================================
void CIGrFrustum::Build (const GrMatrix & view, const GrMatrix & projection, const GrMatrix & inverseProjection) {
    AssignId(DDI_TYPE_FRUSTUM);
    m_view = view;
    m_projection = projection;

    static const float s_screen[FRUSTUM_POINTS][3] = {
        { 0, 0, 0 }, { -1, -1, 1 }, { 1, -1, 1 }, { 1, 1, 1 }, { -1, 1, 1 },
    };
    for (unsigned i = 0; i < FRUSTUM_POINTS; ++i)
        m_points[i] = Unproject(view, inverseProjection, s_screen[i][0], s_screen[i][1], s_screen[i][2]);
    const MathVec3 * p = m_points;

    if (!(projection.flags & GR_MATRIX_ORTHOGRAPHIC)) {
        // The side planes meet at the camera.
        m_planes[0] = PlaneThrough(p[1], p[4], p[0]);
        m_planes[1] = PlaneThrough(p[2], p[1], p[0]);
        m_planes[2] = PlaneThrough(p[3], p[2], p[0]);
        m_planes[3] = PlaneThrough(p[4], p[3], p[0]);
        m_planes[4] = PlaneThrough(p[1], p[2], p[3]);
    }
    else {
        // The side planes run through the near face's corners.
        MathVec3 n[4];
        for (unsigned i = 0; i < 4; ++i)
            n[i] = Unproject(view, inverseProjection, s_screen[i + 1][0], s_screen[i + 1][1], 0);
        m_planes[0] = PlaneThrough(p[1], p[4], n[3]);
        m_planes[1] = PlaneThrough(p[2], p[1], n[0]);
        m_planes[2] = PlaneThrough(p[3], p[2], n[1]);
        m_planes[3] = PlaneThrough(p[4], p[3], n[2]);
        MathPlaneFromPoints(&m_planes[4], p[3], p[4], p[1]);
    }

    const MathVec3 nearCenter = Unproject(view, inverseProjection, 0, 0, NEAR_W);
    const MathVec3 farCenter = {
        (p[1].x + p[2].x + p[3].x + p[4].x) * 0.25f,
        (p[1].y + p[2].y + p[3].y + p[4].y) * 0.25f,
        (p[1].z + p[2].z + p[3].z + p[4].z) * 0.25f,
    };
    MathVec3 span;
    MathVec3Sub(&span, farCenter, nearCenter);
    m_depth = sqrtf(Dot(span, span));
}

//===========================================================================
// The current object and the pool
//===========================================================================
void IGrFrustumCreatePool () {
    s_state = new GrFrustumState;
}

void IGrFrustumFreePool () {
    // Pooled objects hold no id. A current one (a device outlived the program) is
    // left alone: the id managers are gone.
    if (!s_state->m_current) {
        while (CIGrFrustum * curr = s_state->m_spareList.Head())
            curr->Release();
        delete s_state;
    }
    s_state = nullptr;
}

CIGrFrustum * IGrFrustumGetCurrent () {
    CIGrFrustum *& m_current = s_state->m_current;
    if (m_current)
        return m_current;
    ASSERT(IGrDeviceGetCount());
    CIGrFrustum * frustum = s_state->m_spareList.Head();
    if (frustum)
        s_state->m_spareList.Unlink(frustum);
    else
        frustum = new CIGrFrustum;
    m_current = frustum;
    ASSERT(m_current->GetRefCount() == 1);
    m_current->Build(*GrTransformGetTop(GR_TRANSFORM_VIEW), *GrTransformGetTop(GR_TRANSFORM_PROJECTION),
        IGrTransformGetInverseProjection());
    return m_current;
}

void IGrFrustumInvalidate () {
    if (CIGrFrustum * current = s_state->m_current) {
        s_state->m_current = nullptr;
        GrFrustumRelease(current);
    }
}

void IGrFrustumAddRef (CIGrFrustum * frustum) {
    frustum->AddRef();
}

void IGrFrustumShutdown () {
    IGrFrustumInvalidate();
    TList<CIGrFrustum> & m_spareList = s_state->m_spareList;
    while (CIGrFrustum * curr = m_spareList.Head()) {
        ASSERT(curr->GetId() == DDI_INVALID_ID);
        ASSERT(curr->GetType() == DDI_IDS);
        ASSERT(curr->GetRefCount() == 1);
        curr->Release();                // its link leaves the list with it
        ASSERT(curr != m_spareList.Head());
    }
}

CIGrFrustum * GrTransformGetFrustum () {
    return IGrFrustumGetCurrent();
}

// The last reference returns the object to the pool and its id to the id manager,
// which tells the devices that hold a resource for it.
void GrFrustumRelease (CIGrFrustum * frustum) {
    if (frustum->GetRefCount() == 1) {
        frustum->ReleaseId();
        frustum->m_occluders.SetCount(0);
        s_state->m_spareList.LinkTail(frustum);
        return;
    }
    frustum->Release();
}

void GrFrustumGetPlanes (const CIGrFrustum * frustum, const MathPlane ** planes, const MathVec3 ** points) {
    *planes = frustum->m_planes;
    *points = frustum->m_points;
}

void GrFrustumGetCullData (const CIGrFrustum * frustum, uint32_t * id, const MathPlane ** planes, float * depth,
                           unsigned * occluderPlaneCount, const MathPlane ** occluderPlanes) {
    *id = frustum->GetId();
    *planes = frustum->m_planes;
    *depth = frustum->m_depth;
    *occluderPlaneCount = frustum->m_occluders.Count();
    *occluderPlanes = frustum->m_occluders.Ptr();
}

const GrMatrix * GrFrustumGetViewMatrix (const CIGrFrustum * frustum) {
    return &frustum->m_view;
}

const GrMatrix * IGrFrustumGetView (uint32_t frustumId) {
    return &FrustumFromId(frustumId)->m_view;
}

// Five planes per quad, all with the camera outside: the quad's own plane (turned to
// face the camera), then one through the camera and each edge. A point hidden behind
// the quad is inside all five; the winding of the quad does not matter.
void GrTransformSetOccluders (unsigned quadCount, const MathVec3 quads[]) {
    CIGrFrustum * frustum = IGrFrustumGetCurrent();
    MathVec3 eye;
    GrMatrixInverseTransformPoint(frustum->m_view, &eye, 0, 0, 0);
    frustum->m_occluders.SetCount(quadCount * 5);
    MathPlane * out = frustum->m_occluders.Ptr();
    for (unsigned quad = 0; quad < quadCount; ++quad) {
        const MathVec3 * q = quads + quad * 4;
        const MathPlane plane = PlaneThrough(q[0], q[1], q[2]);
        MathVec3 toEye;
        MathVec3Sub(&toEye, eye, q[0]);
        const bool flipped = plane.nx * toEye.x + plane.ny * toEye.y + plane.nz * toEye.z < 0;
        *out++ = flipped ? Negated(plane) : plane;
        for (unsigned i = 0; i < 4; ++i) {
            const MathPlane edge = PlaneThrough(eye, q[i], q[(i + 1) % 4]);
            *out++ = flipped ? Negated(edge) : edge;
        }
    }
}

//===========================================================================
// Driver call-backs
//===========================================================================
void DdiFrustumGetTransforms (uint32_t frustumId, DdiMatrix4 * view, DdiMatrix4 * projection, float eye[3]) {
    const CIGrFrustum * frustum = FrustumFromId(frustumId);
    IGrMatrixToDriver(frustum->m_view, view);
    IGrProjectionToDriver(frustum->m_projection, projection);
    MathVec3 camera;
    GrMatrixInverseTransformPoint(frustum->m_view, &camera, 0, 0, 0);
    eye[0] = camera.x;
    eye[1] = camera.y;
    eye[2] = camera.z;
}

// The projection's w as a world-space plane r, then r x W for each world transform W.
void IGrTransformDepthPlanes (uint32_t frustumId, unsigned count, const GrMatrix transforms[], const float ** planes) {
    static TArray<float> s_planes;
    const CIGrFrustum * frustum = FrustumFromId(frustumId);
    const float * p = frustum->m_projection.m[2];
    const float (* v)[4] = frustum->m_view.m;
    float r[4];
    for (unsigned j = 0; j < 4; ++j)
        r[j] = p[0] * v[0][j] + p[1] * v[1][j] + p[2] * v[2][j];
    r[3] += p[3];
    float * out = Output(&s_planes, count * 4);
    for (unsigned t = 0; t < count; ++t) {
        const float (* w)[4] = transforms[t].m;
        for (unsigned j = 0; j < 4; ++j)
            out[t * 4 + j] = r[0] * w[0][j] + r[1] * w[1][j] + r[2] * w[2][j];
        out[t * 4 + 3] += r[3];
    }
    *planes = s_planes.Ptr();
}

void IGrTransformWorldMatrices (unsigned count, const GrMatrix transforms[], const DdiMatrix4 ** matrices) {
    static TArray<DdiMatrix4> s_matrices;
    DdiMatrix4 * out = Output(&s_matrices, count);
    for (unsigned t = 0; t < count; ++t)
        IGrMatrixToDriver(transforms[t], &out[t]);
    *matrices = s_matrices.Ptr();
}

void IGrTransformWorldMatrices3x4 (unsigned count, const GrMatrix transforms[], const float ** matrices) {
    static TArray<float> s_matrices;
    float * out = Output(&s_matrices, count * 12);
    for (unsigned t = 0; t < count; ++t)
        memcpy(out + t * 12, transforms[t].m, 12 * sizeof(float));
    *matrices = s_matrices.Ptr();
}

void IGrTransformBumpMatrices (unsigned count, const int32_t indexes[], unsigned transformCount,
                               const GrMatrix transforms[], const float ** matrices) {
    static TArray<float> s_matrices;
    float * out = Output(&s_matrices, count * 4);
    for (unsigned i = 0; i < count; ++i) {
        if (indexes[i] == -1)
            continue;
        const unsigned index = (uint32_t)indexes[i] & 0xFF;
        ASSERT(index < transformCount);
        const float (* m)[4] = transforms[index].m;
        const float record[4] = { m[0][0], m[1][0], m[0][1], m[1][1] };
        memcpy(out + i * 4, record, sizeof(record));
    }
    *matrices = s_matrices.Ptr();
}

void IGrTransformTextureMatrices (unsigned count, const int32_t indexes[], const int32_t threeD[],
                                  unsigned transformCount, const GrMatrix transforms[], const DdiMatrix4 ** matrices) {
    static TArray<DdiMatrix4> s_matrices;
    DdiMatrix4 * out = Output(&s_matrices, count);
    for (unsigned i = 0; i < count; ++i) {
        if (indexes[i] == -1)
            continue;
        const unsigned index = (uint32_t)indexes[i] & 0xFF;
        ASSERT(index < transformCount);
        const GrMatrix & t = transforms[index];
        if (threeD[i]) {
            IGrMatrixToDriver(t, &out[i]);
            continue;
        }
        // (u, v) as (x, y) with the translation in the third row: 2-D texture
        // coordinates arrive as (u, v, 1).
        const DdiMatrix4 form = { {
            { t.m[0][0], t.m[1][0], 0, 0 },
            { t.m[0][1], t.m[1][1], 0, 0 },
            { t.m[0][3], t.m[1][3], 1, 0 },
            { 0, 0, 0, 1 },
        } };
        out[i] = form;
    }
    *matrices = s_matrices.Ptr();
}
