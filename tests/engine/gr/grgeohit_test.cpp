#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <vector>
#include "engine/gr/grgeo.h"
#include "engine/gr/grgeometry.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/handle.h"
#include "grtest.h"

namespace {

using grtest::INF;

struct D3 {
    double x, y, z;
};

D3 Sub (const D3 & a, const D3 & b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
double Dot (const D3 & a, const D3 & b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 Cross (const D3 & a, const D3 & b) { return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x }; }
D3 Unit (const D3 & v) {
    const double l = sqrt(Dot(v, v));
    return { v.x / l, v.y / l, v.z / l };
}

// Position-only triangles, three vertices of their own each.
struct Mesh {
    std::vector<float>    floats;
    std::vector<uint16_t> indices;

    uint32_t VertexCount () const { return (uint32_t)(floats.size() / 3); }
    void Add (const D3 & a, const D3 & b, const D3 & c) {
        for (const D3 & p : { a, b, c }) {
            indices.push_back((uint16_t)VertexCount());
            floats.insert(floats.end(), { (float)p.x, (float)p.y, (float)p.z });
        }
    }
    D3 Corner (size_t triangle, unsigned k) const {
        const float * p = &floats[(triangle * 3 + k) * 3];
        return { p[0], p[1], p[2] };
    }
    HGrGeoset Create () const {
        return GrGeosetCreate(VertexCount(), 0x0001, floats.data(), (uint32_t)indices.size(), indices.data(), 0);
    }
};

// Where the nearest hit may lie given rounding: at least `low`, at most `high`.
struct Bounds {
    double low = INFINITY;
    double high = INFINITY;
};

// The ray's frame in double precision: right-handed, z along the direction.
struct RayFrame {
    D3 origin, x, y, z;

    RayFrame (const D3 & o, const D3 & d) : origin(o), z(d) {
        const D3 up = fabs(d.y) > fabs(d.x) ? D3{ 1, 0, 0 } : D3{ 0, 1, 0 };
        x = Unit(Cross(up, d));
        y = Cross(d, x);
    }
    D3 ToRay (const D3 & p) const {
        const D3 v = Sub(p, origin);
        return { Dot(v, x), Dot(v, y), Dot(v, z) };
    }
};

enum EShape { RAY, CYLINDER, CONE };

// Brute force over one triangle in ray space. The facing and the inside tests get a
// margin `tol` (in units of length); a triangle seen nearly edge-on may give any
// depth within its corners'. Returns whether the triangle may be hit (`outer`) and
// must be hit (`inner`), with the depths that allows.
struct TriangleTruth {
    bool   outer = false;
    bool   inner = false;
    double low = INFINITY;      // least possible depth when outer
    double high = INFINITY;     // greatest possible depth when inner
};

double Side (const D3 & s, const D3 & e, double qx, double qy) {
    const double ex = e.x - s.x, ey = e.y - s.y;
    return (ex * (qy - s.y) - ey * (qx - s.x)) / sqrt(ex * ex + ey * ey + 1e-300);
}

TriangleTruth Truth (const D3 p[3], EShape shape, double size, double tol) {
    TriangleTruth truth;
    const double minZ = fmin(p[0].z, fmin(p[1].z, p[2].z));
    const double maxZ = fmax(p[0].z, fmax(p[1].z, p[2].z));
    const bool behind = shape == CONE ? maxZ <= 0 : maxZ < 0;
    if (behind)
        return truth;
    // Facing: the normal's z over its length. A steep plane's depth is ill-conditioned
    // (its error grows as 1 / facing); near 0 the triangle is seen edge-on, either
    // side may win, and any depth near its corners' may come out.
    const D3 n = Cross(Sub(p[2], p[1]), Sub(p[0], p[1]));
    const double facing = n.z / sqrt(Dot(n, n) + 1e-300);
    const bool edgeOn = fabs(facing) < 0.05;
    const double slack = tol / fmax(fabs(facing), 0.05);
    if (facing > 0 && !edgeOn)
        return truth;

    if (shape == RAY) {
        const double s0 = Side(p[0], p[1], 0, 0), s1 = Side(p[1], p[2], 0, 0), s2 = Side(p[2], p[0], 0, 0);
        const double worst = fmax(s0, fmax(s1, s2));
        truth.outer = worst <= tol;
        truth.inner = worst <= -tol && !edgeOn;
        if (!truth.outer)
            return truth;
        if (edgeOn) {
            truth.low = minZ;
            truth.high = maxZ;
            return truth;
        }
        // Moller-Trumbore along the whole line (the ray runs from the origin along z,
        // and depths behind the origin count).
        const D3 direction = { 0, 0, 1 };
        const D3 e1 = Sub(p[1], p[0]), e2 = Sub(p[2], p[0]);
        const D3 pvec = Cross(direction, e2);
        const double det = Dot(e1, pvec);
        const D3 tvec = Sub({ 0, 0, 0 }, p[0]);
        const D3 qvec = Cross(tvec, e1);
        const double z = Dot(e2, qvec) / det;
        truth.low = fmax(minZ, z - slack);
        truth.high = fmin(maxZ, z + slack);
        return truth;
    }

    // Wide shapes: sample the triangle densely.
    const unsigned N = 128;
    double longest = 0;
    for (unsigned k = 0; k < 3; ++k) {
        const D3 e = Sub(p[(k + 1) % 3], p[k]);
        longest = fmax(longest, sqrt(Dot(e, e)));
    }
    const double h = longest / N;
    for (unsigned i = 0; i <= N; ++i) {
        for (unsigned j = 0; i + j <= N; ++j) {
            const double a = (double)i / N, b = (double)j / N, c = 1 - a - b;
            const D3 q = { c * p[0].x + a * p[1].x + b * p[2].x, c * p[0].y + a * p[1].y + b * p[2].y,
                c * p[0].z + a * p[1].z + b * p[2].z };
            const double radius = shape == CYLINDER ? size : size * fabs(q.z);
            const double margin = h * (1 + size) + 0.005 * radius + tol;
            const double off = sqrt(q.x * q.x + q.y * q.y);
            if (off <= radius + margin) {
                truth.outer = true;
                truth.low = fmin(truth.low, q.z - h - slack);
            }
            if (off <= radius - margin && !edgeOn) {
                truth.inner = true;
                truth.high = fmin(truth.high, q.z + slack);
            }
        }
    }
    // Depths within 0.1 below the nearest corner pass as they come.
    truth.low = fmax(truth.low, minZ - 0.1 - tol);
    if (edgeOn)
        truth.low = minZ - 0.1 - tol;
    return truth;
}

// A float direction of unit length and its double twin.
D3 RandomDirection (std::mt19937 & rng, float * out) {
    std::normal_distribution<float> normal;
    float d[3];
    float length;
    do {
        for (float & c : d)
            c = normal(rng);
        length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    } while (length < 0.1f);
    for (unsigned i = 0; i < 3; ++i)
        out[i] = d[i] / length;
    return { out[0], out[1], out[2] };
}

// Random triangles around `center` within `spread`; some nearly parallel to `d`.
Mesh RandomMesh (std::mt19937 & rng, const D3 & center, double spread, const D3 & d, unsigned count) {
    std::uniform_real_distribution<double> unit(-1, 1);
    Mesh mesh;
    for (unsigned t = 0; t < count; ++t) {
        const D3 a = { center.x + spread * unit(rng), center.y + spread * unit(rng), center.z + spread * unit(rng) };
        const double size = spread * (0.1 + 0.4 * (unit(rng) + 1));
        D3 b = { a.x + size * unit(rng), a.y + size * unit(rng), a.z + size * unit(rng) };
        D3 c = { a.x + size * unit(rng), a.y + size * unit(rng), a.z + size * unit(rng) };
        if (t % 7 == 0) {
            // Nearly edge-on: c lies close to the plane through a, b along the ray.
            const double along = size * unit(rng);
            const D3 n = Unit(Cross(Sub(b, a), d));
            const double tilt = size * 1e-3 * unit(rng);
            c = { a.x + along * d.x + tilt * n.x, a.y + along * d.y + tilt * n.y, a.z + along * d.z + tilt * n.z };
        }
        mesh.Add(a, b, c);
    }
    return mesh;
}

// Checks one hit test against the brute force over every triangle.
void CheckAgainstTruth (const Mesh & mesh, const RayFrame & frame, EShape shape, double size, double tol,
                        bool hit, float distance, const char * what, unsigned trial) {
    Bounds bounds;
    for (size_t t = 0; t < mesh.indices.size() / 3; ++t) {
        const D3 p[3] = { frame.ToRay(mesh.Corner(t, 0)), frame.ToRay(mesh.Corner(t, 1)),
            frame.ToRay(mesh.Corner(t, 2)) };
        const TriangleTruth truth = Truth(p, shape, size, tol);
        if (truth.outer)
            bounds.low = fmin(bounds.low, truth.low);
        if (truth.inner)
            bounds.high = fmin(bounds.high, truth.high);
    }
    if (std::isinf(bounds.low)) {
        EXPECT_FALSE(hit) << what << " trial " << trial << ": a hit at " << distance << " where nothing can be hit";
        return;
    }
    if (!std::isinf(bounds.high)) {
        EXPECT_TRUE(hit) << what << " trial " << trial << ": no hit, expected one by " << bounds.high;
    }
    if (hit) {
        EXPECT_GE(distance, bounds.low - tol) << what << " trial " << trial;
        EXPECT_LE(distance, bounds.high + tol) << what << " trial " << trial;
    }
}

} // namespace

//===========================================================================
// Against brute force
//===========================================================================
TEST(GeosetHit, RandomMeshesAgreeWithBruteForce) {
    std::mt19937 rng(120);
    for (unsigned trial = 0; trial < 24; ++trial) {
        // Every third trial far from the origin, where floats are coarse.
        const bool distant = trial % 3 == 2;
        const D3 center = distant ? D3{ 30000, -20000, 4000 } : D3{ 1, 2, -1 };
        float d[3];
        const D3 direction = RandomDirection(rng, d);
        Mesh mesh = RandomMesh(rng, center, 10, direction, 160);
        // The ray starts in the middle of the mesh (thin ray: hits behind the origin
        // count) or well before it (cone).
        const D3 inside = { center.x + (rng() % 5) - 2.0, center.y + (rng() % 5) - 2.0, center.z };
        const D3 before = { inside.x - 40 * direction.x, inside.y - 40 * direction.y, inside.z - 40 * direction.z };
        const double tol = distant ? 0.05 : 2e-4;
        HGrGeoset geoset = mesh.Create();
        ASSERT_TRUE(geoset);

        // A world transform that only moves, applied to the mesh for the brute force.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, { 0.5f, -0.25f, 0.125f });
        Mesh moved = mesh;
        for (size_t i = 0; i < moved.floats.size(); i += 3) {
            moved.floats[i] += 0.5f;
            moved.floats[i + 1] -= 0.25f;
            moved.floats[i + 2] += 0.125f;
        }

        const MathVec3 dir = { d[0], d[1], d[2] };
        const MathVec3 o1 = { (float)inside.x, (float)inside.y, (float)inside.z };
        const MathVec3 o2 = { (float)before.x, (float)before.y, (float)before.z };
        float distance = INF;
        bool hit = GrGeosetIntersectCylinder(geoset, o1, dir, 0, &distance);
        CheckAgainstTruth(moved, RayFrame({ o1.x, o1.y, o1.z }, direction), RAY, 0, tol, hit, distance, "ray", trial);

        const float radius = 0.2f + 0.1f * (float)(rng() % 10);
        distance = INF;
        hit = GrGeosetIntersectCylinder(geoset, o1, dir, radius, &distance);
        CheckAgainstTruth(moved, RayFrame({ o1.x, o1.y, o1.z }, direction), CYLINDER, radius, tol, hit, distance,
            "cylinder", trial);

        const float slope = 0.005f + 0.05f * (float)(rng() % 10);
        distance = INF;
        hit = GrGeosetIntersectCone(geoset, o2, dir, slope, &distance);
        CheckAgainstTruth(moved, RayFrame({ o2.x, o2.y, o2.z }, direction), CONE, slope, tol, hit, distance, "cone",
            trial);
        HandleClose((HHandle)geoset);
    }
    GrTransformIdentity(GR_TRANSFORM_WORLD);
}

TEST(GeosetHit, CollectionFindsTheTrianglesBruteForceFinds) {
    std::mt19937 rng(121);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    for (unsigned trial = 0; trial < 12; ++trial) {
        float d[3];
        const D3 direction = RandomDirection(rng, d);
        const Mesh mesh = RandomMesh(rng, { 0, 0, 0 }, 8, direction, 120);
        HGrGeoset geoset = mesh.Create();
        ASSERT_TRUE(geoset);
        const float radius = trial % 2 ? 0.0f : 0.5f;
        const MathVec3 origin = { (float)(rng() % 3) - 1.0f, 0.5f, 0 };
        TArray<MathVec3> found;
        GrGeosetCollectTriangles(geoset, origin, { d[0], d[1], d[2] }, radius, &found);
        ASSERT_EQ(0u, found.Count() % 3);
        // Triangles are told apart by their first corner; in index order.
        std::vector<size_t> collected;
        for (unsigned i = 0; i < found.Count(); i += 3) {
            for (size_t t = 0; t < mesh.indices.size() / 3; ++t) {
                const D3 c = mesh.Corner(t, 0);
                if (c.x == found[i].x && c.y == found[i].y && c.z == found[i].z) {
                    collected.push_back(t);
                    const D3 last = mesh.Corner(t, 2);
                    EXPECT_EQ((float)last.z, found[i + 2].z);
                }
            }
        }
        EXPECT_TRUE(std::is_sorted(collected.begin(), collected.end()));
        const std::set<size_t> set(collected.begin(), collected.end());
        const RayFrame frame({ origin.x, origin.y, origin.z }, direction);
        for (size_t t = 0; t < mesh.indices.size() / 3; ++t) {
            const D3 p[3] = { frame.ToRay(mesh.Corner(t, 0)), frame.ToRay(mesh.Corner(t, 1)),
                frame.ToRay(mesh.Corner(t, 2)) };
            const TriangleTruth truth = Truth(p, radius ? CYLINDER : RAY, radius, 2e-4);
            if (truth.inner) {
                EXPECT_EQ(1u, set.count(t)) << "trial " << trial << " triangle " << t << " missed";
            }
            if (!truth.outer) {
                EXPECT_EQ(0u, set.count(t)) << "trial " << trial << " triangle " << t << " collected";
            }
        }
        HandleClose((HHandle)geoset);
    }
}

//===========================================================================
// Cases
//===========================================================================
namespace {

// One front-facing triangle across the z axis at depth z, seen from the origin
// along +z (the axis through (ax, ay)).
Mesh Facing (double z, double ax = 0, double ay = 0, double size = 1) {
    Mesh mesh;
    mesh.Add({ ax + size, ay - size, z }, { ax - size, ay - size, z }, { ax, ay + size, z });
    return mesh;
}

const MathVec3 ORIGIN = { 0, 0, 0 };
const MathVec3 ALONG_Z = { 0, 0, 1 };

} // namespace

TEST(GeosetHit, Cases) {
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    float distance;

    // The triangle faces the ray: hit at its depth; from behind, never.
    Mesh mesh = Facing(5);
    HGrGeoset geoset = mesh.Create();
    distance = INF;
    EXPECT_TRUE(GrGeosetIntersectCylinder(geoset, ORIGIN, ALONG_Z, 0, &distance));
    EXPECT_FLOAT_EQ(5, distance);
    distance = 4;
    EXPECT_FALSE(GrGeosetIntersectCylinder(geoset, ORIGIN, ALONG_Z, 0, &distance)) << "beyond the distance";
    EXPECT_EQ(4, distance);
    distance = INF;
    EXPECT_FALSE(GrGeosetIntersectCylinder(geoset, { 0, 0, 10 }, { 0, 0, -1 }, 0, &distance));
    EXPECT_FALSE(GrGeosetIntersectCone(geoset, { 0, 0, 10 }, { 0, 0, -1 }, 0.5f, &distance));
    EXPECT_EQ(INF, distance);
    HandleClose((HHandle)geoset);

    // A tilted triangle reaching behind the origin: the thin ray's depth is negative.
    Mesh tilted;
    tilted.Add({ 1, -1, -4 }, { -1, -1, -4 }, { 0, 2, 2 });
    geoset = tilted.Create();
    distance = INF;
    EXPECT_TRUE(GrGeosetIntersectCylinder(geoset, ORIGIN, ALONG_Z, 0, &distance));
    EXPECT_NEAR(-2, distance, 1e-5);
    HandleClose((HHandle)geoset);

    // Off the axis by 0.3: the thin ray and a radius of 0.1 miss; a radius of 0.6
    // holds every corner and takes the nearest; a tiny radius is a cylinder all the
    // same, meeting an edge the axis only grazes.
    Mesh small;
    small.Add({ 0.4, 0.3, 7 }, { 0.3, 0.3, 6 }, { 0.3, 0.4, 6.5 });
    geoset = small.Create();
    distance = INF;
    EXPECT_FALSE(GrGeosetIntersectCylinder(geoset, ORIGIN, ALONG_Z, 0.1f, &distance));
    EXPECT_TRUE(GrGeosetIntersectCylinder(geoset, ORIGIN, ALONG_Z, 0.6f, &distance));
    EXPECT_FLOAT_EQ(6, distance);
    HandleClose((HHandle)geoset);
    Mesh grazed = Facing(3, 0.50001, 0);       // its left edge passes the axis by 1e-5
    geoset = grazed.Create();
    distance = INF;
    EXPECT_FALSE(GrGeosetIntersectCylinder(geoset, ORIGIN, ALONG_Z, 0, &distance));
    EXPECT_TRUE(GrGeosetIntersectCylinder(geoset, ORIGIN, ALONG_Z, 0.001f, &distance));
    EXPECT_NEAR(3, distance, 1e-5);
    HandleClose((HHandle)geoset);

    // The plane's first contact lies outside the triangle: the nearest depth is where
    // the cylinder first meets an edge, walked here from its near end.
    Mesh edge;
    edge.Add({ 3, 0.5, 4 }, { -3, 0.5, 10 }, { 0, 5, 12 });
    geoset = edge.Create();
    distance = INF;
    EXPECT_TRUE(GrGeosetIntersectCylinder(geoset, ORIGIN, ALONG_Z, 1, &distance));
    EXPECT_NEAR(7 - sqrt(0.75), distance, 0.01);   // the ray frame is normalised within 0.4 %
    HandleClose((HHandle)geoset);

    // Fewer than three indices: nothing; a trailing one or two are ignored.
    Mesh two = Facing(5);
    two.Add({ 1, -1, 2 }, { -1, -1, 2 }, { 0, 1, 2 });
    HGrGeoset none = GrGeosetCreate(two.VertexCount(), 1, two.floats.data(), 2, two.indices.data(), 0);
    HGrGeoset trailing = GrGeosetCreate(two.VertexCount(), 1, two.floats.data(), 5, two.indices.data(), 0);
    distance = INF;
    EXPECT_FALSE(GrGeosetIntersectCylinder(none, ORIGIN, ALONG_Z, 0, &distance));
    TArray<MathVec3> found;
    GrGeosetCollectTriangles(none, ORIGIN, ALONG_Z, 1, &found);
    EXPECT_EQ(0u, found.Count());
    EXPECT_TRUE(GrGeosetIntersectCylinder(trailing, ORIGIN, ALONG_Z, 0, &distance));
    EXPECT_FLOAT_EQ(5, distance);

    // Triangles naming vertices at or past the draw count are skipped.
    HGrGeoset drawn = GrGeosetCreate(two.VertexCount(), 1, two.floats.data(), 6, two.indices.data(), 0);
    distance = INF;
    EXPECT_TRUE(GrGeosetIntersectCylinder(drawn, ORIGIN, ALONG_Z, 0, &distance));
    EXPECT_FLOAT_EQ(2, distance);
    EXPECT_TRUE(GrGeosetSetIndices(drawn, 6, two.indices.data(), 5, 0));
    distance = INF;
    EXPECT_TRUE(GrGeosetIntersectCylinder(drawn, ORIGIN, ALONG_Z, 0, &distance));
    EXPECT_FLOAT_EQ(5, distance);
    EXPECT_TRUE(GrGeosetSetIndices(drawn, 6, two.indices.data(), 2, 0));
    distance = INF;
    EXPECT_FALSE(GrGeosetIntersectCylinder(drawn, ORIGIN, ALONG_Z, 0, &distance));
    HandleClose((HHandle)none);
    HandleClose((HHandle)trailing);
    HandleClose((HHandle)drawn);
}

TEST(GeosetHit, ConeMeetsAnEdgeSteeperThanItsSide) {
    // Only the first corner lies inside the cone; the edge from the nearest corner to
    // it is steeper than the cone's side, so the cone holds it from where it crosses
    // the surface on. The nearest corner itself is outside and no hit.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    Mesh mesh;
    mesh.Add({ 4.09138, -6.02694, 27.9685 }, { 7.8487, -6.83839, 32.1876 }, { 5.26754, -8.73376, 17.8009 });
    HGrGeoset geoset = mesh.Create();
    float distance = INF;
    EXPECT_TRUE(GrGeosetIntersectCone(geoset, ORIGIN, ALONG_Z, 0.305f, &distance));
    EXPECT_GT(distance, 25.3f);
    EXPECT_LT(distance, 27.97f);

    HandleClose((HHandle)geoset);
}

TEST(GeosetHit, EachGroupUnderItsOwnTransform) {
    // Two groups of one triangle each at depth 5; group 1 is moved 10 along x.
    std::vector<float> floats;
    std::vector<uint16_t> indices;
    const Mesh facing = Facing(5);
    for (uint32_t group = 0; group < 2; ++group) {
        for (unsigned k = 0; k < 3; ++k) {
            floats.insert(floats.end(), facing.floats.begin() + 3 * k, facing.floats.begin() + 3 * k + 3);
            float word;
            memcpy(&word, &group, 4);
            floats.push_back(word);
            indices.push_back((uint16_t)(group * 3 + k));
        }
    }
    CIGrGeoset * geoset = IGrGeosetCreate(6, 0x0003, floats.data(), 6, indices.data(), 2, nullptr, 0, nullptr, 0);
    ASSERT_TRUE(geoset);
    GrMatrix transforms[2];
    GrMatrixIdentity(&transforms[0]);
    GrMatrixIdentity(&transforms[1]);
    transforms[0].m[2][3] = 3;                  // group 0 at depth 8
    transforms[1].m[0][3] = 10;
    transforms[1].m[2][3] = -1;                 // group 1 at depth 4, around x = 10
    float distance = INF;
    EXPECT_TRUE(IGrGeosetIntersect(geoset, transforms, ORIGIN, ALONG_Z, 0, &distance));
    EXPECT_FLOAT_EQ(8, distance);
    distance = INF;
    EXPECT_TRUE(IGrGeosetIntersect(geoset, transforms, { 10, 0, 0 }, ALONG_Z, 0, &distance));
    EXPECT_FLOAT_EQ(4, distance);
    distance = INF;
    EXPECT_TRUE(IGrGeosetIntersect(geoset, transforms, { 10, 0, -20 }, ALONG_Z, 0.1f, &distance));
    EXPECT_NEAR(24, distance, 1e-4);
    geoset->Release();
}
