// Geometry of the game camera: the three-point spline of the smooth shake (and the
// agents' streaks), the swept sphere that keeps the eye out of the terrain with its two
// triangle routines, and a guard against values that are not numbers.
//
// Pure functions: no state, no allocation, any thread.
#pragma once
#include "base/rtl/mathutil.h"

// The point at t of the spline through the chain P0, P1, P2: P1 at t = 0, P2 at t = 1,
// P0 shaping the tangent at the start, so that a chain shifted by one point at each
// whole t runs on without a kink. The weights sum to 1.
MathVec3 MathSplineEval3 (float t, const MathVec3 & p0, const MathVec3 & p1, const MathVec3 & p2);

// Whether a sphere (centre x, y, z and radius w of `origin`) moving along the unit
// direction meets the triangle P, Q, R within length; *outT the distance travelled to
// the first contact. Only the side the normal (R - Q) x (P - Q) faces counts, and a
// sphere that starts within its radius of the plane, or behind it, never meets it.
bool MathSweptSphereTriangle (const MathVec4 & origin, const MathVec3 & dir, float length, const MathVec3 & p,
    const MathVec3 & q, const MathVec3 & r, float * outT);

// The weights of Q (u) and R (v) of a point in the triangle's plane (P's is 1 - u - v).
// The triangle must not be degenerate.
void MathTriangleBarycentric (const MathVec3 & p, const MathVec3 & q, const MathVec3 & r, const MathVec3 & point,
    float * outU, float * outV);

// The point of the triangle's edges nearest to the point; of equal distances the later
// edge in the order PQ, QR, RP.
MathVec3 * MathClosestPointOnTriangleEdges (MathVec3 * out, const MathVec3 & point, const MathVec3 & p,
    const MathVec3 & q, const MathVec3 & r);

// Every component that is not a number becomes value (infinities stay).
void MathVec3ReplaceNaN (MathVec3 * v, float value);
