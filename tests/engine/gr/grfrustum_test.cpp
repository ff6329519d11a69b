/*
 * Tests the frustum objects that are built from the tops of the projection and view stacks: their
 * planes and corner points, culling, occluder planes, reference counting and reuse, and the
 * matrices that the driver reads back. Most tests set the stacks, take the current object from
 * GrTransformGetFrustum and read it through GrFrustumGetPlanes or the GetCullData helper. The
 * stacks are shared by the tests, so the fixture resets view and projection before each one, and
 * the tests that change the world stack put it back to the identity. A live device is needed for a
 * frustum object, and the recording driver has to exist before the device does. Culling is judged
 * against a separate double-precision model of the view volume, not against the planes under test.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <vector>
#include "engine/gr/grbound.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/handle.h"
#include "support/ddirecorder.h"
#include "grtest.h"

using ddirec::CRecorder;
using ddirec::Record;
using ddirec::Words;

namespace {

using grtest::ExpectVec;
using grtest::Reset;

// Signed distance, in true units only while the normal has unit length. Frustum planes point
// outwards, so a negative result means the inner side.
float Distance (const MathPlane & plane, const MathVec3 & p) {
    return plane.nx * p.x + plane.ny * p.y + plane.nz * p.z + plane.d;
}

// Compares component by component, so a plane with a flipped or unnormalised normal fails although
// it describes the same surface. The one tolerance also covers d, which grows with the scene, so
// callers with a large d pass a wider one.
void ExpectPlane (const MathPlane & expected, const MathPlane & actual, float tolerance, const char what[]) {
    EXPECT_NEAR(expected.nx, actual.nx, tolerance) << what;
    EXPECT_NEAR(expected.ny, actual.ny, tolerance) << what;
    EXPECT_NEAR(expected.nz, actual.nz, tolerance) << what;
    EXPECT_NEAR(expected.d, actual.d, tolerance) << what;
}

// A view of one frustum's culling inputs. The pointers are borrowed, not owned: a test that needs
// the planes after the occluders change copies them first, and occluderCount counts planes, not
// quads.
struct CullData {
    uint32_t          id;
    const MathPlane * planes;
    float             depth;
    unsigned          occluderCount;
    const MathPlane * occluders;
};

CullData GetCullData (const CIGrFrustum * frustum) {
    CullData data;
    GrFrustumGetCullData(frustum, &data.id, &data.planes, &data.depth, &data.occluderCount, &data.occluders);
    return data;
}

// The id is what the driver and GrIdIsLive know the object by. It is separate from the address,
// and a reused object may come back with a different id.
uint32_t FrustumId (const CIGrFrustum * frustum) {
    return GetCullData(frustum).id;
}

// A device on the recording driver (frustum objects need one) and stacks at the
// identity.
class FrustumTest : public ::testing::Test {
protected:
    // The device comes first because frustum objects need one. Its driver-side id is kept for the
    // recorder calls that name a device, and the resets stop one test's view or projection from
    // reaching the next.
    void SetUp () override {
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        m_deviceId = GrIdFromHandle((HHandle)m_device, HANDLE_KEY_GR_DEVICE, DDI_TYPE_DEVICE)->GetId();
        Reset(GR_TRANSFORM_VIEW);
        Reset(GR_TRANSFORM_PROJECTION);
    }
    void TearDown () override {
        GrDeviceDestroy(m_device);
    }

    // Constructed before SetUp makes the device and destroyed after TearDown has destroyed it, so
    // the recorder covers the device's whole life.
    CRecorder m_driver;
    HGrDevice m_device = nullptr;
    uint32_t  m_deviceId = 0;
};

//===========================================================================
// A double-precision reference for culling
//===========================================================================
struct Vec3d {
    // ToCamera and ToWorld fill these through a pointer to x as if they were an array, so the
    // three must stay adjacent and in this order.
    double x, y, z;
};

// The view volume in camera space: x0 s <= x <= x1 s, y0 s <= y <= y1 s and near <= z
// <= far, where s = z / far for a perspective projection and 1 for an orthographic one.
struct Volume {
    // The rectangle is measured at the far plane. With x1 = 50 and farZ = 100, a perspective
    // volume reaches x = 25 at z = 50, while an orthographic one still reaches 50.
    double x0, y0, x1, y1, nearZ, farZ;
    bool   ortho;

    // How far inside the point is (positive), in camera-space units.
    double Inside (const Vec3d & p) const {
        // The result is the smallest of six margins, so one violated limit makes it negative. The
        // side margins run along x or y instead of perpendicular to the slanted planes, which is
        // enough for a test against a small threshold.
        const double s = ortho ? 1 : p.z / farZ;
        double margin = p.z - nearZ;
        margin = fmin(margin, farZ - p.z);
        margin = fmin(margin, p.x - x0 * s);
        margin = fmin(margin, x1 * s - p.x);
        margin = fmin(margin, p.y - y0 * s);
        margin = fmin(margin, y1 * s - p.y);
        return margin;
    }
    // How far the sphere lies wholly outside one of the side or far planes (positive);
    // the planes are normalised here in double precision.
    double Outside (const Vec3d & c, double radius) const {
        // Takes the largest distance over the far and side planes, so one plane with the whole
        // sphere beyond it is enough for a positive result. The near plane is not considered.
        double worst = c.z - farZ - radius;
        const double sides[4][3] = {   // normals (n.x, n.y, n.z) of x = x0 s, y = y0 s, x = x1 s, y = y1 s
            { -1, 0, ortho ? 0 : x0 / farZ }, { 0, -1, ortho ? 0 : y0 / farZ },
            { 1, 0, ortho ? 0 : -x1 / farZ }, { 0, 1, ortho ? 0 : -y1 / farZ },
        };
        // Perspective side planes pass through the camera and have no offset. Orthographic ones
        // lie at the rectangle's edges: for x0 = -10 the left plane is -x - 10, positive once x is
        // below -10.
        const double offsets[4] = { ortho ? x0 : 0, ortho ? y0 : 0, ortho ? -x1 : 0, ortho ? -y1 : 0 };
        for (unsigned i = 0; i < 4; ++i) {
            const double * n = sides[i];
            // Slanted normals are longer than one. With x1 = 50 and farZ = 100 the right normal is
            // (1, 0, -0.5), length 1.118, so the point (60, 0, 100) gives 10 / 1.118 = 8.94, and a
            // sphere of radius 5 there lies 3.94 outside.
            const double length = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            const double d = (n[0] * c.x + n[1] * c.y + n[2] * c.z + offsets[i]) / length;
            worst = fmax(worst, d - radius);
        }
        return worst;
    }
};

// Camera space from world space for a rigid view.
Vec3d ToCamera (const GrMatrix & view, const Vec3d & p) {
    // Rows hold the rotation, with the translation in the fourth column.
    Vec3d out;
    double * o = &out.x;
    for (unsigned i = 0; i < 3; ++i)
        o[i] = view.m[i][0] * p.x + view.m[i][1] * p.y + view.m[i][2] * p.z + view.m[i][3];
    return out;
}

// The inverse of ToCamera: takes the translation off, then multiplies by the transposed rotation.
// The transpose is the inverse only for a rigid view, so a scaled view would give wrong points.
Vec3d ToWorld (const GrMatrix & view, const Vec3d & c) {
    const double q[3] = { c.x - view.m[0][3], c.y - view.m[1][3], c.z - view.m[2][3] };
    Vec3d out;
    double * o = &out.x;
    for (unsigned j = 0; j < 3; ++j)
        o[j] = view.m[0][j] * q[0] + view.m[1][j] * q[1] + view.m[2][j] * q[2];
    return out;
}

//===========================================================================
// Planes, points and depth
//===========================================================================
TEST_F(FrustumTest, PerspectivePlanesPointsAndDepth) {
    // The rectangle is given at this distance, so the side slopes are 50 / 100 = 0.5 and 40 / 100
    // = 0.4.
    const float F = 100;
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, { -50, -40, 50, 40 }, F);
    const CIGrFrustum * frustum = GrTransformGetFrustum();
    const MathPlane * planes;
    const MathVec3 * points;
    GrFrustumGetPlanes(frustum, &planes, &points);

    ExpectVec({ 0, 0, 0 }, points[0], 1e-5f, "camera");
    ExpectVec({ -50, -40, F }, points[1], 1e-3f, "far corner (-1, -1)");
    ExpectVec({ 50, -40, F }, points[2], 1e-3f, "far corner (1, -1)");
    ExpectVec({ 50, 40, F }, points[3], 1e-3f, "far corner (1, 1)");
    ExpectVec({ -50, 40, F }, points[4], 1e-3f, "far corner (-1, 1)");
    // Lengths of the unnormalised normals: the right plane x = 0.5 z has normal (1, 0, -0.5) of
    // length sqrt(1.25), and the top plane y = 0.4 z gives sqrt(1.16).
    const float sx = 1 / sqrtf(1.25f), sy = 1 / sqrtf(1.16f);
    ExpectPlane({ -sx, 0, -0.5f * sx, 0 }, planes[0], 1e-5f, "left");
    ExpectPlane({ 0, -sy, -0.4f * sy, 0 }, planes[1], 1e-5f, "bottom");
    ExpectPlane({ sx, 0, -0.5f * sx, 0 }, planes[2], 1e-5f, "right");
    ExpectPlane({ 0, sy, -0.4f * sy, 0 }, planes[3], 1e-5f, "top");
    ExpectPlane({ 0, 0, 1, -F }, planes[4], 1e-4f, "far");
    // Outward normals make an inside point negative for all five planes, which catches a plane
    // with its sign turned round.
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_LT(Distance(planes[i], { 0, 0, F / 2 }), 0) << "axis point, plane " << i;
    // Only the four side planes meet at the camera; the far plane is left out.
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_NEAR(0, Distance(planes[i], { 0, 0, 0 }), 1e-5f) << "camera, plane " << i;

    const CullData cull = GetCullData(frustum);
    EXPECT_TRUE(GrIdIsLive(DDI_TYPE_FRUSTUM, cull.id));
    // Both getters must hand out the same array, not two copies with equal values.
    EXPECT_EQ(planes, cull.planes);
    // The depth is the range between near and far, with near at far / 1024: 100 - 0.0977 =
    // 99.9023.
    EXPECT_NEAR(F - F / 1024, cull.depth, 1e-4f);
    EXPECT_EQ(0u, cull.occluderCount);

    // Under a camera the same volume moves into world space.
    const MathVec3 eye = { 10, 20, 30 };
    // Camera z now runs along world -z while y stays up, so camera x runs along world -x. The
    // corner at camera x = -50 therefore lands at world x = 10 + 50.
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, { 10, 20, 0 }, { 0, 1, 0 });     // looking down -z
    frustum = GrTransformGetFrustum();
    GrFrustumGetPlanes(frustum, &planes, &points);
    ExpectVec(eye, points[0], 1e-4f, "camera in the world");
    ExpectVec({ 10 + 50, 20 - 40, 30 - F }, points[1], 1e-3f, "far corner in the world");
    // The far plane lies at z = 30 - 100 = -70, so a point at -69 is inside and one at -71 is
    // outside.
    EXPECT_LT(Distance(planes[4], { 10, 20, 30 - F + 1 }), 0);
    EXPECT_GT(Distance(planes[4], { 10, 20, 30 - F - 1 }), 0);
    EXPECT_EQ(GrTransformGetTop(GR_TRANSFORM_VIEW)->m[2][3], GrFrustumGetViewMatrix(frustum)->m[2][3]);
}

TEST_F(FrustumTest, OrthographicPlanesPointsAndDepth) {
    const float D = 50;
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, { -10, -5, 30, 5 }, D);
    const CIGrFrustum * frustum = GrTransformGetFrustum();
    const MathPlane * planes;
    const MathVec3 * points;
    GrFrustumGetPlanes(frustum, &planes, &points);
    // An orthographic view has no single eye point, so the first point is the middle of the
    // rectangle at z = 0: x = (-10 + 30) / 2 = 10 and y = (-5 + 5) / 2 = 0.
    ExpectVec({ 10, 0, 0 }, points[0], 1e-5f, "near face centre");
    ExpectVec({ -10, -5, D }, points[1], 1e-4f, "far corner (-1, -1)");
    ExpectVec({ 30, 5, D }, points[3], 1e-4f, "far corner (1, 1)");
    ExpectPlane({ -1, 0, 0, -10 }, planes[0], 1e-5f, "left");
    ExpectPlane({ 0, -1, 0, -5 }, planes[1], 1e-5f, "bottom");
    ExpectPlane({ 1, 0, 0, -30 }, planes[2], 1e-5f, "right");
    ExpectPlane({ 0, 1, 0, -5 }, planes[3], 1e-5f, "top");
    // The far plane's normal comes from the table root (within 0.4 %).
    ExpectPlane({ 0, 0, 1, -D }, planes[4], 0.005f * D, "far");
    // The axis point is taken at x = 10, since this volume is off centre.
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_LT(Distance(planes[i], { 10, 0, D / 2 }), 0) << "axis point, plane " << i;
    EXPECT_NEAR(D - D / 1024, GetCullData(frustum).depth, 1e-4f);
}

// GrBoundCullFrustum over a frustum object's planes never culls a bound that meets
// the view volume (sampled in double precision) and culls every bound that lies
// wholly outside a side or the far plane, for perspective and orthographic views.
TEST_F(FrustumTest, CullingAgreesWithTheVolume) {
    // The near distance is not passed to the library; it is written here as far / 1024, the value
    // the projection implies, so that the reference volume matches.
    static const Volume s_volumes[] = {
        { -50, -40, 50, 40, 100.0 / 1024, 100, false },
        { -30, -20, 90, 10, 400.0 / 1024, 400, false },       // off centre
        { -10, -5, 30, 5, 50.0 / 1024, 50, true },
    };
    // A fixed seed, so the trial number in a failure message identifies the same bound on the next
    // run with the same standard library.
    std::mt19937 rng(141);
    std::uniform_real_distribution<double> unit(0, 1);
    GrTransformLookAt(GR_TRANSFORM_VIEW, { 3, -7, 11 }, { 20, 5, -40 }, { 0, 1, 0 });
    // Copied by value, so the reference keeps its own matrix whatever happens to the stack.
    const GrMatrix view = *GrTransformGetTop(GR_TRANSFORM_VIEW);
    for (const Volume & volume : s_volumes) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        const GrRect rect = { (float)volume.x0, (float)volume.y0, (float)volume.x1, (float)volume.y1 };
        if (volume.ortho)
            GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, (float)volume.farZ);
        else
            GrTransformFrustum(GR_TRANSFORM_PROJECTION, rect, (float)volume.farZ);
        // Fetched once for each volume. The trial loop must not touch the view or projection
        // stack, because a change there drops the object that owns these planes.
        const CullData cull = GetCullData(GrTransformGetFrustum());

        unsigned meeting = 0, outside = 0;
        for (unsigned trial = 0; trial < 3000; ++trial) {
            // Centres around the volume, radii from small to large.
            const double z = volume.farZ * (unit(rng) * 1.4 - 0.2);
            // Clamped at zero behind the camera, where the perspective cross-section would
            // otherwise turn inside out. The spans below keep at least a tenth of the far size, so
            // centres close to the camera still spread out.
            const double s = volume.ortho ? 1 : fmax(z, 0.0) / volume.farZ;
            const double spanX = (volume.x1 - volume.x0) * fmax(s, 0.1);
            const double spanY = (volume.y1 - volume.y0) * fmax(s, 0.1);
            // Centres reach 30 % of the span past each side. For x from -50 to 50 at half the far
            // distance, the volume covers -25 to 25 and the centres -40 to 40.
            const Vec3d center = { volume.x0 * s + spanX * (unit(rng) * 1.6 - 0.3),
                volume.y0 * s + spanY * (unit(rng) * 1.6 - 0.3), z };
            // The product of two random numbers favours small radii; the range is 0.2 % to 20.2 %
            // of the far distance.
            const double radius = volume.farZ * (0.002 + 0.2 * unit(rng) * unit(rng));
            // Each extent is at least 0.58 of the radius, just above 1 / sqrt(3), so the box's
            // corners reach the sphere or pass it. Neither shape contains the other as a rule,
            // which exercises both parts of the bound.
            const double extent[3] = { radius * (0.58 + 0.42 * unit(rng)), radius * (0.58 + 0.42 * unit(rng)),
                radius * (0.58 + 0.42 * unit(rng)) };
            const Vec3d world = ToWorld(view, center);
            // The box is axis-aligned in the world: its extents are world extents.
            const GrBound bound = { { (float)world.x, (float)world.y, (float)world.z }, (float)radius,
                { (float)extent[0], (float)extent[1], (float)extent[2] } };
            float nearest = -1;
            const bool visible = GrBoundCullFrustum(bound, cull.planes, cull.depth, 0, nullptr, &nearest);

            // Points of the sphere and box together (shrunk by a hair for the table
            // root of the orthographic far plane) that lie inside the volume.
            bool meets = false;
            // Sampling can miss a thin overlap. That only skips the check for this trial and
            // cannot raise a false failure. The first sample is the centre itself.
            for (unsigned sample = 0; sample < 200 && !meets; ++sample) {
                Vec3d offset = { unit(rng) * 2 - 1, unit(rng) * 2 - 1, unit(rng) * 2 - 1 };
                if (sample == 0)
                    offset = { 0, 0, 0 };
                const Vec3d p = { world.x + offset.x * extent[0] * 0.995, world.y + offset.y * extent[1] * 0.995,
                    world.z + offset.z * extent[2] * 0.995 };
                const double dx = p.x - world.x, dy = p.y - world.y, dz = p.z - world.z;
                // Points of the box beyond the sphere do not count, since the bound stands for
                // what both shapes share.
                if (dx * dx + dy * dy + dz * dz > radius * radius * 0.99)
                    continue;
                // The small margin leaves out touching cases, where single-precision planes may
                // round either way.
                meets = volume.Inside(ToCamera(view, p)) > volume.farZ * 1e-4;
            }
            if (meets) {
                ++meeting;
                EXPECT_TRUE(visible) << "culled a bound that meets the volume: trial " << trial << " centre ("
                    << center.x << ", " << center.y << ", " << center.z << ") radius " << radius;
            }
            // A bound can miss the volume near a corner and still cross every single plane;
            // neither check applies then, and culling may decide either way. Centres behind the
            // camera are judged only by the check above.
            if (center.z > 0 && volume.Outside(center, radius) > volume.farZ * 1e-4) {
                ++outside;
                EXPECT_FALSE(visible) << "kept a bound wholly outside a plane: trial " << trial << " centre ("
                    << center.x << ", " << center.y << ", " << center.z << ") radius " << radius;
            }
            if (visible) {
                EXPECT_LE(nearest, 1.0f + 1e-6f);     // below 1/1024 when it pokes through the near plane
            }
        }
        // Both kinds occur often enough to mean something.
        EXPECT_GT(meeting, 500u);
        // Without these two counts the loop could pass without having tested anything.
        EXPECT_GT(outside, 500u);
    }
}

//===========================================================================
// Occluders
//===========================================================================
TEST_F(FrustumTest, OccludersHideWhatLiesBehindThem) {
    // The slope is 1, so the volume is wide enough to hold the quad, its shadow and the bounds
    // used below.
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, { -100, -100, 100, 100 }, 100);
    const MathVec3 quad[4] = { { -1, -1, 10 }, { 1, -1, 10 }, { 1, 1, 10 }, { -1, 1, 10 } };
    const MathVec3 reversed[4] = { quad[3], quad[2], quad[1], quad[0] };
    GrTransformSetOccluders(1, quad);
    CIGrFrustum * frustum = GrTransformGetFrustum();
    CullData cull = GetCullData(frustum);
    ASSERT_EQ(5u, cull.occluderCount);
    // Copied because the occluders are replaced below and the result is compared with these
    // planes. Plane 0 is the quad's own; the other four run through the camera and an edge.
    const std::vector<MathPlane> forward(cull.occluders, cull.occluders + 5);

    // A hidden point is on the negative side of all five planes. The quad's half width of 1 at z =
    // 10 grows to 2 at z = 20 and 5 at z = 50, so both points lie in its shadow.
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_LT(Distance(forward[i], { 0, 0, 20 }), 0) << "a point behind the quad, plane " << i;
        EXPECT_LT(Distance(forward[i], { 0.5f, -0.5f, 50 }), 0) << "a point behind the quad, plane " << i;
    }
    EXPECT_GT(Distance(forward[0], { 0, 0, 0 }), 0) << "the camera sees the quad's front";
    EXPECT_GT(Distance(forward[0], { 0, 0, 5 }), 0) << "a point before the quad";
    // At z = 20 the shadow ends at x = 2, so x = 3 must be outside at least one edge plane; which
    // one depends on the edge order, hence the search.
    bool outsideAnEdge = false;
    for (unsigned i = 1; i < 5; ++i)
        outsideAnEdge = outsideAnEdge || Distance(forward[i], { 3, 0, 20 }) > 0;
    EXPECT_TRUE(outsideAnEdge) << "a point behind but beside the quad";

    // The other winding gives the same planes, the edges in another order.
    GrTransformSetOccluders(1, reversed);
    // The same object is read again: setting occluders updates the current frustum in place,
    // unlike a change of view or projection.
    cull = GetCullData(frustum);
    ASSERT_EQ(5u, cull.occluderCount);
    const MathPlane * occluders = cull.occluders;
    ExpectPlane(forward[0], occluders[0], 1e-6f, "quad plane");
    for (unsigned i = 1; i < 5; ++i) {
        bool found = false;
        for (unsigned j = 1; j < 5; ++j) {
            found = found || (fabsf(forward[j].nx - occluders[i].nx) < 1e-6f && fabsf(forward[j].ny - occluders[i].ny) < 1e-6f
                && fabsf(forward[j].nz - occluders[i].nz) < 1e-6f && fabsf(forward[j].d - occluders[i].d) < 1e-6f);
        }
        EXPECT_TRUE(found) << "edge plane " << i;
    }

    // Culling: hidden behind the quad, or in front of it.
    float nearest;
    // At z = 40 the shadow's half width is 4, so a sphere of radius 1 on the axis fits well inside
    // it.
    const GrBound behind = { { 0, 0, 40 }, 1, { 0.6f, 0.6f, 0.6f } };
    const GrBound before = { { 0, 0, 5 }, 0.5f, { 0.3f, 0.3f, 0.3f } };
    EXPECT_FALSE(GrBoundCullFrustum(behind, cull.planes, cull.depth, cull.occluderCount, occluders, &nearest));
    EXPECT_TRUE(GrBoundCullFrustum(before, cull.planes, cull.depth, cull.occluderCount, occluders, &nearest));
    // The same bound without occluders is visible, which shows that the quad hid it and not the
    // frustum planes.
    EXPECT_TRUE(GrBoundCullFrustum(behind, cull.planes, cull.depth, 0, nullptr, &nearest));

    // Two quads make ten planes; a new frustum object starts without occluders.
    const MathVec3 two[8] = { quad[0], quad[1], quad[2], quad[3], reversed[0], reversed[1], reversed[2], reversed[3] };
    GrTransformSetOccluders(2, two);
    EXPECT_EQ(10u, GetCullData(frustum).occluderCount);
    GrTransformTranslate(GR_TRANSFORM_VIEW, { 0, 0, 1 });
    EXPECT_EQ(0u, GetCullData(GrTransformGetFrustum()).occluderCount);
}

//===========================================================================
// The current object, references and the pool
//===========================================================================
TEST_F(FrustumTest, ChangesDropTheCurrentObjectAndThePoolReusesObjectsAndIds) {
    CIGrFrustum * first = GrTransformGetFrustum();
    const uint32_t firstId = FrustumId(first);
    EXPECT_EQ(first, GrTransformGetFrustum());          // built once
    // Read now, because it is compared after the view has changed.
    const float firstView = GrFrustumGetViewMatrix(first)->m[0][3];

    // A holder keeps the old snapshot through a change of the view.
    IGrFrustumAddRef(first);
    // Without the reference taken above, this change would release the last one and send the
    // object back to the pool.
    GrTransformTranslate(GR_TRANSFORM_VIEW, { 5, 0, 0 });
    CIGrFrustum * second = GrTransformGetFrustum();
    EXPECT_NE(first, second);
    EXPECT_NE(firstId, FrustumId(second));
    EXPECT_EQ(firstView, GrFrustumGetViewMatrix(first)->m[0][3]);
    EXPECT_EQ(firstView + 5, GrFrustumGetViewMatrix(second)->m[0][3]);
    EXPECT_TRUE(GrIdIsLive(DDI_TYPE_FRUSTUM, firstId));

    // The last release gives the id back and tells the device that held it.
    m_driver.SetHeld(m_deviceId, DDI_TYPE_FRUSTUM, firstId);
    // Cleared so that the first record after the release is the destroy command.
    m_driver.Clear();
    GrFrustumRelease(first);
    EXPECT_FALSE(GrIdIsLive(DDI_TYPE_FRUSTUM, firstId));
    EXPECT_TRUE(GrDeviceFlush(m_device));
    const std::vector<Record> records = m_driver.Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(Words({ 16, DDI_CMD_DESTROY, DDI_TYPE_FRUSTUM, firstId }), records[0].bytes);

    // Every change of the projection or the view drops the current object, loads
    // included; the next one comes from the pool, oldest first, with a recycled id.
    const uint32_t secondId = FrustumId(second);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    // The push drops the second object, which nobody else holds, so the pool has the first and
    // then the second. The first is taken again but gets the second's id, the one freed most
    // recently.
    CIGrFrustum * third = GrTransformGetFrustum();
    EXPECT_EQ(first, third);
    EXPECT_EQ(secondId, FrustumId(third));
    // Loading a copy of the matrix already on top still drops the object: a load counts as a
    // change even when the values are equal.
    GrMatrix view = *GrTransformGetTop(GR_TRANSFORM_VIEW);
    GrTransformLoad(GR_TRANSFORM_VIEW, view);
    EXPECT_EQ(second, GrTransformGetFrustum());
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    EXPECT_EQ(first, GrTransformGetFrustum());
    // Other stacks and queries leave it alone.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformScale(GR_TRANSFORM_WORLD, 2);
    MathVec3 ray;
    GrTransformScreenRay(&ray, 0, 0);
    EXPECT_EQ(first, GrTransformGetFrustum());
    // SetUp does not reset the world stack, so the scale of 2 would otherwise stay for later
    // tests.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
}

TEST_F(FrustumTest, ScreenPerspectiveTakesTheCurrentModesAspect) {
    // The aspect comes from the metrics that the driver reports for the current mode, so the mode
    // and both sizes must be in place before the projection is built.
    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    m_driver.ReportMetric(m_deviceId, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 1600);
    m_driver.ReportMetric(m_deviceId, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 900);
    GrTransformPerspectiveScreen(GR_TRANSFORM_PROJECTION, 1, 100, GR_PERSPECTIVE_VERTICAL);
    MathVec2 tangents;
    GrTransformGetFieldOfViewTangents(&tangents);
    // The angle of 1 radian is the full vertical one, so the half angle gives tan(0.5) = 0.546,
    // and 1600 / 900 widens it to 0.971 across.
    EXPECT_NEAR(tanf(0.5f), tangents.y, 1e-6f);
    EXPECT_NEAR(tanf(0.5f) * 16 / 9, tangents.x, 1e-6f);
}

// Uses no fixture, because the test destroys the device itself halfway through. Destroying the
// last device also frees the current frustum, although nobody released it.
TEST(GrFrustum, NeedsADeviceAndIsFreedWithTheLast) {
    CRecorder driver;
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(device);
    Reset(GR_TRANSFORM_VIEW);
    Reset(GR_TRANSFORM_PROJECTION);
    const uint32_t id = FrustumId(GrTransformGetFrustum());
    GrDeviceDestroy(device);
    EXPECT_FALSE(GrIdIsLive(DDI_TYPE_FRUSTUM, id));
    // The failing call runs in a child process, so the stacks of this one are still usable for the
    // lines after it.
    EXPECT_DEATH(GrTransformGetFrustum(), "IGrDeviceGetCount\\(\\)");
    // The stacks themselves need no device.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1, 100, 1.5f, GR_PERSPECTIVE_FIT);
    Reset(GR_TRANSFORM_PROJECTION);
}

//===========================================================================
// Driver call-backs
//===========================================================================
TEST_F(FrustumTest, DriverReadsTheFrustumTransforms) {
    const MathVec3 eye = { 4, -3, 12 };
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, { 0, 0, 0 }, { 0, 1, 0 });
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, { -8, -6, 8, 6 }, 500);
    CIGrFrustum * frustum = GrTransformGetFrustum();
    IGrFrustumAddRef(frustum);                      // as a model drawn under it does
    const uint32_t id = FrustumId(frustum);
    DdiMatrix4 expectedView, expectedProjection, view, projection;
    // The expected matrices are taken before the view is changed; afterwards the stack no longer
    // matches the snapshot.
    IGrMatrixToDriver(*GrTransformGetTop(GR_TRANSFORM_VIEW), &expectedView);
    IGrPerspectiveToDriver(*GrTransformGetTop(GR_TRANSFORM_PROJECTION), &expectedProjection);
    // A later change does not reach the snapshot.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    float camera[3];
    m_driver.Callbacks().DdiFrustumGetTransforms(id, &view, &projection, camera);
    // Compared bit for bit, which works because the expected values go through the same conversion
    // as the driver's.
    EXPECT_EQ(0, memcmp(&expectedView, &view, sizeof(view)));
    EXPECT_EQ(0, memcmp(&expectedProjection, &projection, sizeof(projection)));
    ExpectVec(eye, { camera[0], camera[1], camera[2] }, 1e-5f, "camera position");
    GrFrustumRelease(frustum);

    // Depth planes: the projection's w in each world transform's model space.
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, { 0, 0, 0 }, { 0, 1, 0 });
    const uint32_t current = FrustumId(GrTransformGetFrustum());
    GrMatrix world[2];
    GrMatrixIdentity(&world[0]);
    GrMatrixTranslate(&world[0], world[0], { 1, 2, 3 });
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformRotate(GR_TRANSFORM_WORLD, 0.8f, { 0, 0.6f, 0.8f });
    GrTransformScale(GR_TRANSFORM_WORLD, 1.5f);
    GrTransformTranslate(GR_TRANSFORM_WORLD, { -2, 0, 5 });
    // Built on the world stack from a rotation, a scale and a translation, then copied out, so
    // that the planes are tried on more than a plain translation.
    world[1] = *GrTransformGetTop(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    const float * planes;
    IGrTransformDepthPlanes(current, 2, world, &planes);
    const GrMatrix & v = *GrTransformGetTop(GR_TRANSFORM_VIEW);
    const GrMatrix & p = *GrTransformGetTop(GR_TRANSFORM_PROJECTION);
    for (unsigned t = 0; t < 2; ++t) {
        for (const MathVec3 & point : { MathVec3 { 0, 0, 0 }, MathVec3 { 3, -1, 2 }, MathVec3 { -5, 4, 1 } }) {
            // Two vectors take turns, model to world in c and then world to camera back in w, so
            // no component is overwritten before it has been read.
            MathVec3 w = point, c;
            for (unsigned i = 0; i < 3; ++i)
                (&c.x)[i] = world[t].m[i][0] * w.x + world[t].m[i][1] * w.y + world[t].m[i][2] * w.z + world[t].m[i][3];
            for (unsigned i = 0; i < 3; ++i)
                (&w.x)[i] = v.m[i][0] * c.x + v.m[i][1] * c.y + v.m[i][2] * c.z + v.m[i][3];
            // The projection's third row applied to the camera-space point. The plane must give
            // the same number straight from the model-space point; at the origin this tests its
            // constant term alone.
            const float expected = p.m[2][0] * w.x + p.m[2][1] * w.y + p.m[2][2] * w.z + p.m[2][3];
            const float * plane = planes + 4 * t;
            EXPECT_NEAR(expected, plane[0] * point.x + plane[1] * point.y + plane[2] * point.z + plane[3], 1e-6f)
                << "transform " << t;
        }
    }
}

// The arithmetic of the call-backs that read a model's transforms, over plain arrays.
TEST(GrTransformCallbacks, ModelMatrixForms) {
    // Every element encodes its own place as 100 * transform + 10 * row + column, so 213 is
    // transform 2, row 1, column 3, and a mix-up shows in the value.
    GrMatrix transforms[3];
    for (unsigned t = 0; t < 3; ++t) {
        for (unsigned i = 0; i < 3; ++i) {
            for (unsigned j = 0; j < 4; ++j)
                transforms[t].m[i][j] = (float)(100 * t + 10 * i + j);
        }
        transforms[t].flags = t;
    }
    const DdiMatrix4 * driver;
    // The driver's form is the transpose, filled up with a fourth column of 0, 0, 0, 1.
    IGrTransformWorldMatrices(3, transforms, &driver);
    for (unsigned t = 0; t < 3; ++t) {
        for (unsigned c = 0; c < 4; ++c) {
            for (unsigned r = 0; r < 3; ++r)
                EXPECT_EQ(transforms[t].m[r][c], driver[t].m[c][r]);
            EXPECT_EQ(c == 3 ? 1.0f : 0.0f, driver[t].m[c][3]);
        }
    }
    const float * rows;
    IGrTransformWorldMatrices3x4(3, transforms, &rows);
    EXPECT_EQ(0, memcmp(rows, transforms[0].m, sizeof(transforms[0].m)));
    // Each transform takes 12 floats here, so the third one starts at 24.
    EXPECT_EQ(0, memcmp(rows + 24, transforms[2].m, sizeof(transforms[2].m)));

    // Bump: (m00, m10, m01, m11) of the transform that the low byte selects; -1 keeps
    // the record of the last call.
    const float * bump;
    // The low byte of 0x100 is 0, so the second entry selects transform 0.
    const int32_t first[] = { 2, 0x100 };
    IGrTransformBumpMatrices(2, first, 3, transforms, &bump);
    const float bumpExpected[] = { 200, 210, 201, 211, 0, 10, 1, 11 };
    EXPECT_EQ(std::vector<float>(bumpExpected, bumpExpected + 8), std::vector<float>(bump, bump + 8));
    // Relies on the call before it: -1 leaves the first record with transform 2's values, while
    // the second changes to transform 1.
    const int32_t second[] = { -1, 1 };
    IGrTransformBumpMatrices(2, second, 3, transforms, &bump);
    const float bumpKept[] = { 200, 210, 201, 211, 100, 110, 101, 111 };
    EXPECT_EQ(std::vector<float>(bumpKept, bumpKept + 8), std::vector<float>(bump, bump + 8));

    // Texture: the plain form for 3-D coordinates, else (u, v, 1) with the
    // translation in the third row.
    const DdiMatrix4 * texture;
    // Both entries use transform 1, so the results differ only through the 3-D flag.
    const int32_t indexes[] = { 1, 1 };
    const int32_t threeD[] = { 1, 0 };
    IGrTransformTextureMatrices(2, indexes, threeD, 3, transforms, &texture);
    DdiMatrix4 plain;
    IGrMatrixToDriver(transforms[1], &plain);
    EXPECT_EQ(0, memcmp(&plain, &texture[0], sizeof(plain)));
    // With (u, v, 1) as a row vector, the first result is 100 u + 101 v + 103; the translation has
    // moved from the fourth column of the source to the third row.
    const DdiMatrix4 flat = { { { 100, 110, 0, 0 }, { 101, 111, 0, 0 }, { 103, 113, 1, 0 }, { 0, 0, 0, 1 } } };
    EXPECT_EQ(0, memcmp(&flat, &texture[1], sizeof(flat)));
    const int32_t keep[] = { -1, 0 };
    IGrTransformTextureMatrices(2, keep, threeD, 3, transforms, &texture);
    EXPECT_EQ(0, memcmp(&plain, &texture[0], sizeof(plain)));

    // The first index past the end of three transforms must already be refused.
    const int32_t beyond[] = { 3 };
    EXPECT_DEATH(IGrTransformBumpMatrices(1, beyond, 3, transforms, &bump), "index < transformCount");
}

} // namespace
