// Bounds: a bounding sphere and box with one common centre, and the tests that models,
// lights and picking use. Single precision; square roots are the table approximations
// of the math helpers, so a bound's sphere is allowed a tolerance of 1 against its box.
//
// Threads: any (pure functions).
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"

// The empty bound is all zeros.
struct GrBound {
    MathVec3 m_center;
    float    m_sphereRadius;
    MathVec3 m_boxExtent;       // half sizes
};

void GrBoundSetEmpty (GrBound * bound);
// A box, a strided array of points or a set of spheres (x, y, z, r). Bounds come from
// model and map files: input that is not finite, or overflows, gives the empty bound.
void GrBoundFromBox (GrBound * bound, const MathVec3 & minimum, const MathVec3 & maximum);
// The radius is the farthest point's distance from the box's centre. No points: empty.
void GrBoundFromPoints (GrBound * bound, unsigned count, const MathVec3 * first, unsigned stride);
void GrBoundFromSpheres (GrBound * bound, unsigned count, const MathVec4 spheres[]);   // count > 0

// Whether the bound's box and the given box overlap strictly on every axis.
bool  GrBoundOverlapsBox (const GrBound & bound, const MathVec3 & minimum, const MathVec3 & maximum);
// Whether a ray from origin along the unit direction, whose tolerance grows by spread
// per unit of distance, meets the sphere.
bool  GrBoundHitsCone (const GrBound & bound, const MathVec3 & origin, const MathVec3 & direction, float spread);
// Distance along the ray at which it enters the sphere: 0 from inside, +infinity when
// it misses.
float GrBoundRayEntry (const GrBound & bound, const MathVec3 & origin, const MathVec3 & direction);
float GrPlaneDistance (const MathVec3 & point, const MathPlane & plane);   // n . p + d

// Frustum culling. Planes point outwards (positive distance outside): 0/2 and 1/3 are
// opposite sides and plane 4 bounds the depth (the far plane of a view frustum, the
// depth range measured inwards from it). Occluder planes come in groups of five; a
// sphere wholly inside every plane of a group is hidden. When visible, *depth receives
// the bound's nearest depth scaled into 1/1024 .. 1.
bool GrBoundCullFrustum (const GrBound & bound, const MathPlane planes[5], float depthRange,
    unsigned occluderPlaneCount, const MathPlane occluderPlanes[], float * depth);
