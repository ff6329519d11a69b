// Geometry of the game camera (see gmcammath.h).
#include "vd/ui/game/gmcammath.h"
#include <cmath>

namespace {

// Supplies curve and contact geometry on plain vectors, with no state kept between calls. The
// swept-sphere test is the main user of the rest: it finds where the sphere meets the triangle's
// plane, checks that point with the barycentric function, and falls back to the nearest edge point
// when it lies outside. The spline and the NaN replacement stand alone.
MathVec3 Sub (const MathVec3 & a, const MathVec3 & b) {
    return { a.x - b.x, a.y - b.y, a.z - b.z };
}

float Dot (const MathVec3 & a, const MathVec3 & b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

MathVec3 Cross (const MathVec3 & a, const MathVec3 & b) {
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

// A zero vector gives NaN components; the sweep below relies on its comparisons to reject them.
MathVec3 Normalized (const MathVec3 & v) {
    const float length = std::sqrt(Dot(v, v));
    return { v.x / length, v.y / length, v.z / length };
}

float DistanceSq (const MathVec3 & a, const MathVec3 & b) {
    const MathVec3 d = Sub(a, b);
    return Dot(d, d);
}

} // namespace

MathVec3 MathSplineEval3 (float t, const MathVec3 & p0, const MathVec3 & p1, const MathVec3 & p2) {
    const float t2 = t * t, t3 = t2 * t;
    // The weights sum to 1. The curve runs from p1 at t = 0 to p2 at t = 1, and p0 only shapes it:
    // at 0.5 they are -0.09375, 0.6875 and 0.40625.
    const float w0 = -t3 / 4 + 3 * t2 / 4 - t / 2;
    const float w1 = 1 + t3 / 2 - 3 * t2 / 2;
    const float w2 = -t3 / 4 + 3 * t2 / 4 + t / 2;
    return { w0 * p0.x + w1 * p1.x + w2 * p2.x, w0 * p0.y + w1 * p1.y + w2 * p2.y, w0 * p0.z + w1 * p1.z + w2 * p2.z };
}

void MathTriangleBarycentric (const MathVec3 & p, const MathVec3 & q, const MathVec3 & r, const MathVec3 & point,
    float * outU, float * outV) {
    const MathVec3 a = Sub(q, p), b = Sub(r, p), c = Sub(point, p);
    const float d00 = Dot(a, a), d11 = Dot(b, b), d01 = Dot(a, b), d20 = Dot(c, a), d21 = Dot(c, b);
    // u is the weight of q and v that of r, leaving 1 - u - v for p; point = q gives 1 and 0. The
    // triangle must have an area, or this divides by zero.
    const float k = 1 / (d00 * d11 - d01 * d01);
    *outU = k * (d11 * d20 - d01 * d21);
    *outV = k * (d00 * d21 - d01 * d20);
}

// out must not be the same object as point, which is read again after *out is written.
MathVec3 * MathClosestPointOnTriangleEdges (MathVec3 * out, const MathVec3 & point, const MathVec3 & p,
    const MathVec3 & q, const MathVec3 & r) {
    const MathVec3 * ends[3][2] = { { &p, &q }, { &q, &r }, { &r, &p } };
    float best = INFINITY;
    for (const auto & edge : ends) {
        MathVec3 c = point;
        MathClosestPointOnSegment(&c, point, *edge[0], *edge[1]);
        const float d = DistanceSq(c, point);
        if (d <= best) {
            best = d;
            *out = c;
        }
    }
    return out;
}

// origin.w is the radius. dir must have unit length, as the edge quadratic leaves out its square.
// The winding of p, q, r decides which side is the front.
bool MathSweptSphereTriangle (const MathVec4 & origin, const MathVec3 & dir, float length, const MathVec3 & p,
    const MathVec3 & q, const MathVec3 & r, float * outT) {
    const MathVec3 centre = { origin.x, origin.y, origin.z };
    const float radius = origin.w;
    // Exactly: the pre-game's table root is 0.4 % off, which moves a contact 1000 away by 4.
    const MathVec3 n = Normalized(Cross(Sub(r, q), Sub(p, q)));
    const float offset = -Dot(n, p);
    // Starting within the radius in front of the plane, or behind it: no contact.
    if (Dot(n, centre) + offset < radius)
        return false;
    const MathVec3 nearest = { centre.x - n.x * radius, centre.y - n.y * radius, centre.z - n.z * radius };
    const float e = Dot(n, nearest) + offset;
    const float approach = Dot(n, dir);
    // Can the sphere's nearest point reach the plane within length? With radius 2, centre 10 away
    // and a head-on path, e is 8: length 20 passes, 5 fails. Written negated so that the NaN
    // normal of a triangle without area fails too.
    if (!(e / length <= -approach))
        return false;
    float t = -e / approach;
    const MathVec3 x = { nearest.x + dir.x * t, nearest.y + dir.y * t, nearest.z + dir.z * t };
    float u, v;
    MathTriangleBarycentric(p, q, r, x, &u, &v);
    if (u < 0 || v < 0 || u + v > 1) {
        // The sphere meets an edge or a corner instead: the edge point nearest the plane
        // contact, against the sphere's path.
        MathVec3 c = x;
        MathClosestPointOnTriangleEdges(&c, x, p, q, r);
        const MathVec3 w = Sub(c, centre);
        // Solves for the distance at which c is exactly radius from the centre. For c 10 ahead and
        // 3 aside with radius 5: b = -10, s = 84, disc = 16, t = 10 - 4 = 6.
        const float b = -Dot(dir, w);
        const float s = Dot(w, w) - radius * radius;
        if (s > 0 && b > 0)
            return false;
        const float disc = b * b - s;
        if (disc < 0)
            return false;
        t = -b - std::sqrt(disc);
    }
    // Tested again because an edge is met no sooner than the plane. A contact at exactly length
    // does not count, and *outT is written only on a hit.
    if (!(t < length))
        return false;
    *outT = t;
    return true;
}

// Each component is replaced on its own; infinities stay.
void MathVec3ReplaceNaN (MathVec3 * v, float value) {
    if (std::isnan(v->x))
        v->x = value;
    if (std::isnan(v->y))
        v->y = value;
    if (std::isnan(v->z))
        v->z = value;
}
