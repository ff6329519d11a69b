/*
 * Checks the bounding volume helpers, where one bound holds a centre, a sphere radius and box half
 * extents around that same centre. Bounds are first built from boxes, points and spheres, then
 * queried by box overlap, rays, cones and a frustum with an occluder. ExpectBound and IsEmpty
 * judge what the builders return, while Sphere fills a bound by hand for the queries. Expected
 * values are worked out in tables with one row per situation.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "engine/gr/grbound.h"
#include "grtest.h"

namespace {

using grtest::ROOT_TOLERANCE;

// The radius comes out of a square root, so it gets a relative tolerance, while centre and extents
// must agree to a few units in the last place. For an expected radius of 0 the tolerance is 0 as
// well and the match must be exact.
void ExpectBound (const GrBound & bound, MathVec3 center, float radius, MathVec3 extent, const char what[]) {
    EXPECT_FLOAT_EQ(center.x, bound.m_center.x) << what;
    EXPECT_FLOAT_EQ(center.y, bound.m_center.y) << what;
    EXPECT_FLOAT_EQ(center.z, bound.m_center.z) << what;
    EXPECT_FLOAT_EQ(extent.x, bound.m_boxExtent.x) << what;
    EXPECT_FLOAT_EQ(extent.y, bound.m_boxExtent.y) << what;
    EXPECT_FLOAT_EQ(extent.z, bound.m_boxExtent.z) << what;
    EXPECT_NEAR(radius, bound.m_sphereRadius, radius * ROOT_TOLERANCE) << what;
}

// Empty means all seven floats are zero, so a point at the origin counts too. A NaN in a field
// makes the result false, because !NaN is false.
bool IsEmpty (const GrBound & bound) {
    return !bound.m_center.x && !bound.m_center.y && !bound.m_center.z && !bound.m_sphereRadius
        && !bound.m_boxExtent.x && !bound.m_boxExtent.y && !bound.m_boxExtent.z;
}

// Radius and extent are independent here, so a test can make the sphere reach where the box does
// not and see which shape decides.
GrBound Sphere (MathVec3 center, float radius, float extent) {
    return { center, radius, { extent, extent, extent } };
}

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

} // namespace

TEST(GrBound, FromBoxPointsAndSpheres) {
    GrBound bound;
    GrBoundFromBox(&bound, { 1, 2, 3 }, { 1, 2, 3 });
    ExpectBound(bound, { 1, 2, 3 }, 0, { 0, 0, 0 }, "a point");
    EXPECT_EQ(0, bound.m_sphereRadius);
    GrBoundFromBox(&bound, { 0, 0, 0 }, { 2, 4, 4 });
    // The half extents (1, 2, 2) give the radius sqrt(1 + 4 + 4) = 3.
    ExpectBound(bound, { 1, 2, 2 }, 3, { 1, 2, 2 }, "a box");

    const MathVec3 line[] = { { 0, 0, 0 }, { 2, 0, 0 } };
    GrBoundFromPoints(&bound, 2, line, sizeof(MathVec3));
    ExpectBound(bound, { 1, 0, 0 }, 1, { 1, 0, 0 }, "two points");

    // Positions inside larger vertices: the radius reaches the farthest point, less than
    // the box's corner when the points do not fill the corners.
    struct Vertex { MathVec3 position; float u, v; };
    const Vertex corners[] = {
        { { -1, -1, -1 }, 0, 0 }, { { 1, 1, 1 }, 0, 0 }, { { 1, -1, 1 }, 0, 0 }, { { -1, 1, -1 }, 0, 0 },
    };
    // The stride is the whole vertex, so u and v are stepped over and never read as positions.
    GrBoundFromPoints(&bound, 4, &corners[0].position, sizeof(Vertex));
    ExpectBound(bound, { 0, 0, 0 }, std::sqrt(3.0f), { 1, 1, 1 }, "box corners");
    const Vertex diamond[] = { { { -2, 0, 0 }, 0, 0 }, { { 2, 0, 0 }, 0, 0 }, { { 0, -2, 0 }, 0, 0 }, { { 0, 2, 0 }, 0, 0 } };
    GrBoundFromPoints(&bound, 4, &diamond[0].position, sizeof(Vertex));
    // The box corner lies sqrt(4 + 4) = 2.83 from the centre, but the farthest point only 2.
    ExpectBound(bound, { 0, 0, 0 }, 2, { 2, 2, 0 }, "a diamond");
    // With a count of 0 the null pointer and zero stride are acceptable.
    GrBoundFromPoints(&bound, 0, nullptr, 0);
    EXPECT_TRUE(IsEmpty(bound));

    const MathVec4 spheres[] = { { 0, 0, 0, 1 }, { 4, 0, 0, 1 } };
    GrBoundFromSpheres(&bound, 2, spheres);
    // In x the spheres span -1 to 5, hence centre 2 and extent 3. The radius is that of the box
    // corner, sqrt(9 + 1 + 1) = 3.32, not the tighter 3 that would already hold both spheres.
    ExpectBound(bound, { 2, 0, 0 }, std::sqrt(11.0f), { 3, 1, 1 }, "two spheres");
}

// Vertex positions and bounds come from model files: values that are not finite, or
// overflow, give the empty bound instead of failing the bound's own check.
TEST(GrBound, NonFiniteInputGivesTheEmptyBound) {
    // The largest float is about 3.4e38. In the fourth row b.x - a.x is 6e38; in the last the half
    // extent 2e19 is finite but its square 4e38 is not.
    static const struct Case {
        MathVec3 a, b;
    } s_cases[] = {
        { { NaN, 0, 0 }, { 1, 1, 1 } },
        { { 0, 0, 0 }, { 1, Inf, 1 } },
        { { 0, -Inf, 0 }, { 1, 1, 1 } },
        { { -3e38f, 0, 0 }, { 3e38f, 1, 1 } },     // the extent overflows
        { { 0, 0, 0 }, { 1, 1, 4e19f } },          // the squared extent overflows
    };
    for (const Case & c : s_cases) {
        // A non-empty bound goes in before each call, so a builder that returned early without
        // writing its output would fail.
        GrBound bound = Sphere({ 5, 5, 5 }, 9, 1);
        GrBoundFromBox(&bound, c.a, c.b);
        EXPECT_TRUE(IsEmpty(bound)) << "box " << c.a.x << " " << c.a.y << " " << c.a.z << " / " << c.b.z;

        bound = Sphere({ 5, 5, 5 }, 9, 1);
        // A good point comes first, so the bad value turns up in the middle of the accumulation,
        // where a plain < or > against NaN would silently skip it.
        const MathVec3 points[] = { { 1, 1, 1 }, c.a, c.b };
        GrBoundFromPoints(&bound, 3, points, sizeof(MathVec3));
        EXPECT_TRUE(IsEmpty(bound)) << "points";

        bound = Sphere({ 5, 5, 5 }, 9, 1);
        const MathVec4 spheres[] = { { 1, 1, 1, 1 }, { c.a.x, c.a.y, c.a.z, 1 }, { c.b.x, c.b.y, c.b.z, 0 } };
        GrBoundFromSpheres(&bound, 3, spheres);
        EXPECT_TRUE(IsEmpty(bound)) << "spheres";
    }
    GrBound bound;
    // Here the centre is finite and only the radius is bad.
    const MathVec4 badRadius[] = { { 0, 0, 0, NaN } };
    GrBoundFromSpheres(&bound, 1, badRadius);
    EXPECT_TRUE(IsEmpty(bound));
}

TEST(GrBound, BoxOverlapIsStrict) {
    GrBound bound;
    GrBoundFromBox(&bound, { 0, 0, 0 }, { 2, 2, 2 });
    EXPECT_TRUE(GrBoundOverlapsBox(bound, { 1, 1, 1 }, { 5, 5, 5 }));
    EXPECT_TRUE(GrBoundOverlapsBox(bound, { -5, -5, -5 }, { 5, 5, 5 }));
    // The boxes share just the face x = 2, an overlap of zero width.
    EXPECT_FALSE(GrBoundOverlapsBox(bound, { 2, 0, 0 }, { 3, 2, 2 }));     // touching
    // Separation on one axis is enough: z ends at 2 and starts again at 3, while x and y coincide.
    EXPECT_FALSE(GrBoundOverlapsBox(bound, { 0, 0, 3 }, { 2, 2, 4 }));
}

TEST(GrBound, RaysAndCones) {
    // Radius 2 and extent 1 differ so that the entry distance tells them apart: the sphere is met
    // at 8, the box would be at 9.
    const GrBound bound = Sphere({ 10, 0, 0 }, 2, 1);
    static const struct Case {
        MathVec3 origin, direction;
        // Distance along the ray to the sphere, 0 when starting inside it and infinity for a miss.
        // With an offset of 1 the half chord is sqrt(4 - 1), so entry is at 10 - 1.73 = 8.27.
        float    entry;          // GrBoundRayEntry
        // The cone widens by the spread for each unit travelled. Passing 4 away from a sphere of
        // radius 2 leaves a gap of 2 at distance 10, so 2 / 10 = 0.2 closes it.
        float    spreadToHit;    // smallest spread at which the cone meets the sphere
    } s_cases[] = {
        { { 0, 0, 0 }, { 1, 0, 0 }, 8, 0 },
        { { 11, 0, 0 }, { 1, 0, 0 }, 0, 0 },                // from inside
        { { 0, 0, 0 }, { -1, 0, 0 }, Inf, Inf },             // away from it: behind the origin
        { { 0, 4, 0 }, { 1, 0, 0 }, Inf, 0.2f },             // passes 4 away at distance 10
        { { 0, 1, 0 }, { 1, 0, 0 }, 10 - std::sqrt(3.0f), 0 },
    };
    for (const Case & c : s_cases) {
        const float entry = GrBoundRayEntry(bound, c.origin, c.direction);
        // Infinity needs its own branch, since the difference of two infinities is NaN and lies
        // within no tolerance.
        if (std::isinf(c.entry))
            EXPECT_TRUE(std::isinf(entry)) << c.origin.y;
        else
            EXPECT_NEAR(c.entry, entry, 0.02f) << c.origin.y;
        // A cone of spread 0 is the ray itself, so both functions must agree on a hit.
        EXPECT_EQ(!std::isinf(c.entry), GrBoundHitsCone(bound, c.origin, c.direction, 0)) << c.origin.y;
        // Brackets the threshold: 0.19 must miss and 0.21 must hit.
        if (!std::isinf(c.spreadToHit) && c.spreadToHit > 0) {
            EXPECT_FALSE(GrBoundHitsCone(bound, c.origin, c.direction, c.spreadToHit - 0.01f));
            EXPECT_TRUE(GrBoundHitsCone(bound, c.origin, c.direction, c.spreadToHit + 0.01f));
        }
    }
    // The distance is the dot product plus the fourth component, 3 - 4.5; negative means the inner
    // side in the frustum planes below.
    EXPECT_FLOAT_EQ(-1.5f, GrPlaneDistance({ 1, 2, 3 }, { 0, 0, 1, -4.5f }));
}

TEST(GrBound, FrustumCulling) {
    // A box-shaped frustum: |x| <= 10, |y| <= 10, 0 <= z <= 100, plane 4 at z = 100 and
    // the depth range running 100 inwards from it.
    const MathPlane planes[5] = {
        { 1, 0, 0, -10 }, { 0, 1, 0, -10 }, { -1, 0, 0, -10 }, { 0, -1, 0, -10 }, { 0, 0, 1, -100 },
    };
    // An occluder's shadow: |x| <= 3, |y| <= 3 and z >= 75.
    const MathPlane occluder[5] = {
        { 1, 0, 0, -3 }, { -1, 0, 0, -3 }, { 0, 1, 0, -3 }, { 0, -1, 0, -3 }, { 0, 0, -1, 75 },
    };
    // A bound is out when its distance to a plane exceeds its reach. At x = 10.5 the 0.8 sphere
    // reaches in to 9.7 but the 0.4 box only to 10.1, so it is culled; an extent of 0.6 reaches
    // 9.9 and stays. The occluder hides only what it covers whole: at z = 75.5 the sphere starts
    // at 74.5, in front of 75.
    static const struct Case {
        GrBound bound;
        bool    visible;
        const char * what;
    } s_cases[] = {
        { Sphere({ 0, 0, 50 }, 1, 0.5f), true, "inside" },
        { Sphere({ 0, 0, 102 }, 1, 0.5f), false, "beyond plane 4" },
        { Sphere({ 5, 0, 100.5f }, 1, 0.5f), true, "straddling plane 4" },
        { Sphere({ 0, 0, -2 }, 1, 0.5f), false, "behind the depth range" },
        { Sphere({ 12, 0, 50 }, 1, 0.5f), false, "outside plane 0" },
        { Sphere({ -12, 0, 50 }, 1, 0.5f), false, "outside plane 2, found through plane 0" },
        { Sphere({ 0, -11.5f, 50 }, 1, 0.5f), false, "outside plane 3" },
        { Sphere({ 12, 0, 150 }, 1, 0.5f), false, "beyond plane 4 and outside plane 0" },
        // The sphere pokes in, the box does not.
        { Sphere({ 10.5f, 0, 50 }, 0.8f, 0.4f), false, "box outside plane 0" },
        { Sphere({ 10.5f, 0, 50 }, 1.1f, 0.6f), true, "box reaching in" },
        { Sphere({ 0, 0, 80 }, 1, 0.5f), false, "inside the occluder" },
        { Sphere({ 0, 0, 75.5f }, 1, 0.5f), true, "poking out of the occluder" },
    };
    for (const Case & c : s_cases) {
        // A value no visible bound produces, to show that a culled one leaves depth unwritten.
        float depth = -1;
        EXPECT_EQ(c.visible, GrBoundCullFrustum(c.bound, planes, 100, 5, occluder, &depth)) << c.what;
        if (c.visible) {
            // The sphere's near side, measured from the start of the depth range, is mapped from
            // 0..1 to 1/1024..1. For z = 50 and radius 1 that is 0.49 * 1023/1024 + 1/1024 =
            // 0.4905.
            const float expected = (c.bound.m_center.z - 100 + 100 - c.bound.m_sphereRadius) * 0.9990234375f / 100
                + 0.0009765625f;
            EXPECT_FLOAT_EQ(expected, depth) << c.what;
        }
        else {
            EXPECT_EQ(-1, depth) << c.what;
        }
    }
    float depth;
    // The bound hidden by the occluder above is visible once the plane count is 0, and the plane
    // pointer may then be null.
    EXPECT_TRUE(GrBoundCullFrustum(Sphere({ 0, 0, 80 }, 1, 0.5f), planes, 100, 0, nullptr, &depth));
}
