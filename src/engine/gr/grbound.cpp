// Bounding spheres and boxes.
#include <cmath>
#include <cstring>
#include "engine/gr/grbound.h"
#include "base/rtl/err.h"

namespace {

// Square roots are table approximations (within 0.4 %): a sphere may fall short of
// its box by this much.
const float TOLERANCE = 1;

// No length check or normalising here: a result is a true distance only when one of the two
// vectors is a unit vector.
float Dot (const MathVec3 & a, const MathVec3 & b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The table root is for positive arguments; an empty extent must give exactly 0.
float Sqrt (float x) {
    // Zero, negative and NaN arguments all fail the test and give 0, so a caller that must notice
    // NaN checks the squared value itself.
    return x > 0 ? MathSqrt(x) : 0;
}

bool IsFinite (const MathVec3 & v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Copies the bytes out instead of casting the pointer, so a point may sit at any alignment inside
// a strided vertex array.
MathVec3 ReadPoint (const uint8_t * bytes) {
    MathVec3 point;
    memcpy(&point, bytes, sizeof(point));
    return point;
}

// Centre and extent from a box, the radius given. Values that overflowed the float
// range empty the bound; what remains must keep the sphere around the box.
void SetFromBox (GrBound * bound, const MathVec3 & minimum, const MathVec3 & maximum, const float * radius) {
    // Two finite corners can still overflow when added, as 3e38 + 3e38 does; the check below then
    // empties the bound.
    bound->m_center = { (minimum.x + maximum.x) * 0.5f, (minimum.y + maximum.y) * 0.5f, (minimum.z + maximum.z) * 0.5f };
    bound->m_boxExtent = { (maximum.x - minimum.x) * 0.5f, (maximum.y - minimum.y) * 0.5f,
        (maximum.z - minimum.z) * 0.5f };
    // Squaring can overflow where the half size itself is finite: 2e19 squares to 4e38, past the
    // float limit of about 3.4e38. The square is therefore checked even when the caller supplies
    // the radius. It also exposes an infinite or NaN half size, so the extent needs no check of
    // its own.
    const float extentSq = Dot(bound->m_boxExtent, bound->m_boxExtent);
    // Without a given radius the sphere passes through the box's corners: half sizes 1, 2 and 2
    // give a squared length of 9 and a radius of about 3.
    bound->m_sphereRadius = radius ? *radius : Sqrt(extentSq);
    if (!IsFinite(bound->m_center) || !std::isfinite(extentSq) || !std::isfinite(bound->m_sphereRadius)) {
        GrBoundSetEmpty(bound);
        return;
    }
    ASSERT((bound->m_sphereRadius + TOLERANCE >= bound->m_boxExtent.x)
        || (bound->m_sphereRadius + TOLERANCE >= bound->m_boxExtent.y)
        || (bound->m_sphereRadius + TOLERANCE >= bound->m_boxExtent.z));
}

// Grows the running box in place; a single point is passed as both low and high. A NaN component
// fails its comparisons and leaves the box as it was, so callers have to look for values that are
// not finite themselves.
void Extend (MathVec3 * minimum, MathVec3 * maximum, const MathVec3 & low, const MathVec3 & high) {
    if (low.x < minimum->x) minimum->x = low.x;
    if (low.y < minimum->y) minimum->y = low.y;
    if (low.z < minimum->z) minimum->z = low.z;
    if (high.x > maximum->x) maximum->x = high.x;
    if (high.y > maximum->y) maximum->y = high.y;
    if (high.z > maximum->z) maximum->z = high.z;
}

} // namespace

void GrBoundSetEmpty (GrBound * bound) {
    memset(bound, 0, sizeof(*bound));
}

// The order of the corners is the caller's duty: a minimum above the maximum would come out as a
// negative half size.
void GrBoundFromBox (GrBound * bound, const MathVec3 & minimum, const MathVec3 & maximum) {
    if (!IsFinite(minimum) || !IsFinite(maximum)) {
        GrBoundSetEmpty(bound);
        return;
    }
    SetFromBox(bound, minimum, maximum, nullptr);
}

// Works in two passes, because the centre is known only after the whole box is. The stride is in
// bytes from one point to the next, so positions can be read straight out of larger vertices.
void GrBoundFromPoints (GrBound * bound, unsigned count, const MathVec3 * first, unsigned stride) {
    if (!count) {
        GrBoundSetEmpty(bound);
        return;
    }
    ASSERT(first);
    const uint8_t * bytes = (const uint8_t *)first;
    // The count is at least 1 here, so the first point can seed both corners and no artificial
    // start values are needed.
    MathVec3 minimum = ReadPoint(bytes);
    MathVec3 maximum = minimum;
    for (unsigned i = 0; i < count; ++i) {
        // The index is widened before the multiplication, so the byte offset does not wrap at 32
        // bits on a 64-bit build.
        const MathVec3 point = ReadPoint(bytes + (size_t)i * stride);
        if (!IsFinite(point)) {
            GrBoundSetEmpty(bound);
            return;
        }
        Extend(&minimum, &maximum, point, point);
    }
    // The farthest point from the box's centre: tighter than the box's corner.
    const MathVec3 center = { (minimum.x + maximum.x) * 0.5f, (minimum.y + maximum.y) * 0.5f,
        (minimum.z + maximum.z) * 0.5f };
    // Squares are compared so that one root at the end is enough. Four points at distance 1 along
    // +x, -x, +y and -y give a radius of 1, where the box's corner would give about 1.41.
    float farthestSq = 0;
    for (unsigned i = 0; i < count; ++i) {
        MathVec3 offset;
        MathVec3Sub(&offset, ReadPoint(bytes + (size_t)i * stride), center);
        const float distSq = Dot(offset, offset);
        if (distSq > farthestSq)
            farthestSq = distSq;
    }
    // An overflowed square goes on as infinity instead of into the table root, and SetFromBox then
    // empties the bound.
    const float radius = std::isfinite(farthestSq) ? Sqrt(farthestSq) : INFINITY;
    SetFromBox(bound, minimum, maximum, &radius);
}

// Boxes each sphere and takes the union, so the result encloses whole spheres and not just their
// centres. Radius 1 at x = 0 and at x = 4 gives x from -1 to 5: centre 2, half size 3.
void GrBoundFromSpheres (GrBound * bound, unsigned count, const MathVec4 spheres[]) {
    ASSERT(count);
    MathVec3 minimum = { spheres[0].x, spheres[0].y, spheres[0].z };
    MathVec3 maximum = minimum;
    bool finite = true;
    for (unsigned i = 0; i < count; ++i) {
        const MathVec4 & s = spheres[i];
        finite = finite && std::isfinite(s.w);
        const MathVec3 low  = { s.x - s.w, s.y - s.w, s.z - s.w };
        const MathVec3 high = { s.x + s.w, s.y + s.w, s.z + s.w };
        // A finite centre and radius can overflow when added, so the sums are tested too. The loop
        // runs on after a bad sphere, but its box is then thrown away.
        finite = finite && IsFinite(low) && IsFinite(high);
        Extend(&minimum, &maximum, low, high);
    }
    if (!finite) {
        GrBoundSetEmpty(bound);
        return;
    }
    SetFromBox(bound, minimum, maximum, nullptr);
}

bool GrBoundOverlapsBox (const GrBound & bound, const MathVec3 & minimum, const MathVec3 & maximum) {
    const float center[] = { bound.m_center.x, bound.m_center.y, bound.m_center.z };
    const float extent[] = { bound.m_boxExtent.x, bound.m_boxExtent.y, bound.m_boxExtent.z };
    const float low[]    = { minimum.x, minimum.y, minimum.z };
    const float high[]   = { maximum.x, maximum.y, maximum.z };
    // Intersects the two intervals on each axis. Boxes that only touch have lower equal to upper
    // and do not overlap; for the same reason a bound with no thickness on some axis, the empty
    // one included, overlaps nothing.
    for (unsigned axis = 0; axis < 3; ++axis) {
        const float lower = MathMaxFloat(center[axis] - extent[axis], low[axis]);
        const float upper = MathMinFloat(center[axis] + extent[axis], high[axis]);
        if (!(lower < upper))
            return false;
    }
    return true;
}

// The ray's parameter at the point closest to the centre (0 when behind the origin)
// and the squared distance of the centre from that point.
static float ClosestApproach (const GrBound & bound, const MathVec3 & origin, const MathVec3 & direction,
                              float * distSq) {
    MathVec3 offset;
    MathVec3Sub(&offset, bound.m_center, origin);
    // The dot product is a distance only because the direction has unit length; both callers below
    // depend on that.
    float t = Dot(offset, direction);
    if (t <= 0)
        t = 0;
    // What is left of the offset once its part along the ray is removed. With t held at 0 this is
    // the whole offset, so a centre behind the origin is measured from the origin itself.
    const MathVec3 miss = { offset.x - t * direction.x, offset.y - t * direction.y, offset.z - t * direction.z };
    *distSq = Dot(miss, miss);
    return t;
}

bool GrBoundHitsCone (const GrBound & bound, const MathVec3 & origin, const MathVec3 & direction, float spread) {
    float distSq;
    const float t = ClosestApproach(bound, origin, direction, &distSq);
    // The allowed miss grows with distance: at t = 100 with spread 0.01 and radius 2, the centre
    // may lie up to 3 from the ray. Behind the origin t is 0 and the radius alone counts.
    return t * spread + bound.m_sphereRadius >= Sqrt(distSq);
}

float GrBoundRayEntry (const GrBound & bound, const MathVec3 & origin, const MathVec3 & direction) {
    float distSq;
    const float t = ClosestApproach(bound, origin, direction, &distSq);
    const float radiusSq = bound.m_sphereRadius * bound.m_sphereRadius;
    // A miss must return here, or the root below would get a negative argument and count as 0.
    if (radiusSq < distSq)
        return INFINITY;
    // Half the chord lies before the closest point: centre 10 ahead, 3 off the ray and radius 5
    // give 10 - sqrt(25 - 9) = 6. An origin inside the sphere makes this negative, which becomes
    // 0.
    const float entry = t - Sqrt(radiusSq - distSq);
    return entry > 0 ? entry : 0;
}

float GrPlaneDistance (const MathVec3 & point, const MathPlane & plane) {
    return plane.nx * point.x + plane.ny * point.y + plane.nz * point.z + plane.d;
}

// Returns false for a bound that is culled and then leaves *depth unwritten. Plane normals must be
// of unit length, since plane distances are compared directly with the radius and half sizes.
bool GrBoundCullFrustum (const GrBound & bound, const MathPlane planes[5], float depthRange,
                         unsigned occluderPlaneCount, const MathPlane occluderPlanes[], float * depth) {
    const float radius = bound.m_sphereRadius;
    const float minBoxDist = MathMinFloat(MathMinFloat(bound.m_boxExtent.x, bound.m_boxExtent.y), bound.m_boxExtent.z);
    if (!(minBoxDist <= radius))
        ErrAssert("minBoxDist <= m_sphereRadius", __FILE__, __LINE__);

    // Depth first: most culled bounds lie beyond the depth range or behind plane 4.
    bool boxTest[5] = {};
    const float depthDist = GrPlaneDistance(bound.m_center, planes[4]);
    if (depthDist > radius || depthDist < -radius - depthRange)
        return false;
    // The box reaches towards the plane by at least its smallest half size, whatever the normal's
    // direction. A centre no farther outside than that means the box touches the inside, so the
    // corner test could not reject it and is skipped.
    boxTest[4] = minBoxDist < depthDist;
    // Depth of the centre less the radius. With a range of 1000, a centre 600 inside plane 4 and
    // radius 100, this is 300, which the last step scales to 0.3 * 1023/1024 + 1/1024, about
    // 0.3007.
    const float nearest = depthDist + depthRange - radius;

    // The sides in opposite pairs: a sphere well inside one side of a pair is tested
    // against the other; one that straddles a side needs only that side's box test.
    for (unsigned side = 0; side < 2; ++side) {
        const float d = GrPlaneDistance(bound.m_center, planes[side]);
        if (d > radius)
            return false;
        if (d < -radius) {
            const float opposite = GrPlaneDistance(bound.m_center, planes[side + 2]);
            if (opposite > radius)
                return false;
            boxTest[side + 2] = opposite > minBoxDist;
        }
        else {
            boxTest[side] = minBoxDist < d;
        }
    }

    // The sphere pokes out of a marked plane: test the box's corner farthest inside it.
    for (unsigned i = 0; i < 5; ++i) {
        if (!boxTest[i])
            continue;
        const MathPlane & plane = planes[i];
        // Each component steps against the normal's sign, which gives the lowest plane distance of
        // the eight corners. If even that one is outside, the whole box is.
        const MathVec3 corner = {
            bound.m_center.x + (plane.nx >= 0 ? -bound.m_boxExtent.x : bound.m_boxExtent.x),
            bound.m_center.y + (plane.ny >= 0 ? -bound.m_boxExtent.y : bound.m_boxExtent.y),
            bound.m_center.z + (plane.nz >= 0 ? -bound.m_boxExtent.z : bound.m_boxExtent.z),
        };
        if (GrPlaneDistance(corner, plane) > 0)
            return false;
    }

    // The loop below reads five planes at a time, so a count that is no multiple of five would run
    // past the array.
    ASSERT(!(occluderPlaneCount % 5));
    for (unsigned group = 0; group < occluderPlaneCount; group += 5) {
        unsigned inside = 0;
        // Counts planes until the first one the sphere is not wholly behind; only a full five
        // hides the bound. One group must hide it alone, as partial cover from two groups is not
        // combined.
        while (inside < 5 && GrPlaneDistance(bound.m_center, occluderPlanes[group + inside]) <= -radius)
            ++inside;
        if (inside == 5)
            return false;
    }

    *depth = nearest * 0.9990234375f / depthRange + 0.0009765625f;
    return true;
}
