// Small numeric helpers: float-to-integer rounding by a magic constant, bit helpers,
// table-based roots, 2-D/3-D geometry and a critically damped spring.
#pragma once
#include <cstdint>

struct MathVec2 { float x, y; };
struct MathVec3 { float x, y, z; };
struct MathVec4 { float x, y, z, w; };
struct MathRect { float left, top, right, bottom; };
struct MathCircle { float x, y, radius; };
struct MathPlane { float nx, ny, nz, d; };     // n . p + d == 0 on the plane

// Critically damped spring: position follows target; velocity is its state.
struct MathSpring3 {
    float    smoothTime;    // seconds to settle, roughly
    MathVec3 position;
    MathVec3 target;
    MathVec3 velocity;
};

//===========================================================================
// Rounding in the current rounding mode (to nearest, ties to even). The integer
// forms take |x| <= 0x1FFFFF, the unsigned forms -0.5 <= x <= 0x3FFFFF (0 <= x for
// the floor); anything else, NaN included, asserts.
//===========================================================================
int      MathRoundToInt (float val);
int      MathCeilToInt (float val);
int      MathFloorToInt (float val);
float    MathRound (float val);
float    MathCeil (float val);
float    MathFloor (float val);
unsigned MathRoundToUnsigned (float val);
unsigned MathCeilToUnsigned (float val);
unsigned MathFloorToUnsigned (float val);

//===========================================================================
// Bits and integers
//===========================================================================
unsigned MathHighBitPos (uint32_t value);            // value must not be 0
unsigned MathLowBitPos (uint32_t value);             // value must not be 0
unsigned MathBitCount (uint32_t value);
unsigned MathBitMaskCreate (unsigned count);         // the low count bits, count <= 32
bool     MathIsPow2 (uint32_t value);                // 0 is not a power of two
unsigned MathNextMultiplePow2 (unsigned value, unsigned multiple);
unsigned MathLowBitValue (uint32_t value);
float    MathMinFloat (const float & a, const float & b);   // b unless a is strictly smaller
float    MathMaxFloat (const float & a, const float & b);   // b unless a is strictly larger

//===========================================================================
// Table approximations for positive finite arguments
//===========================================================================
float MathRecip (float x);          // 1 / x within 0.2 %
float MathRecipSqrt (float x);      // 1 / sqrt(x) within 0.4 %
float MathSqrt (float x);           // sqrt(x) within 0.4 %

//===========================================================================
// Vectors, segments, circles, planes, rectangles
//===========================================================================
void MathVec2Add (MathVec2 * out, const MathVec2 & a, const MathVec2 & b);
void MathVec2Sub (MathVec2 * out, const MathVec2 & a, const MathVec2 & b);    // a - b
void MathVec3Sub (MathVec3 * out, const MathVec3 & a, const MathVec3 & b);
void MathVec4Add (MathVec4 * out, const MathVec4 & a, const MathVec4 & b);
void MathVec2Lerp (MathVec2 * out, const MathVec2 & a, const MathVec2 & b, float t);
void MathVec3Lerp (MathVec3 * out, const MathVec3 & a, const MathVec3 & b, float t);
// v as a row times the rotation about the unit axis by angle (c = cos, s = sin):
// c I + (1 - c) axis axisT + s [axis]x, where [axis]x w = axis x w.
void MathVec3RotateAxis (MathVec3 * out, const MathVec3 & v, const MathVec3 & axis, float angle);
// A vector of length 0 stays as it is (the copies give zero): no division by zero.
void MathVec2Normalize (MathVec2 * v);
void MathVec3Normalize (MathVec3 * v);
void MathVec2NormalizeTo (MathVec2 * out, const MathVec2 & v);
void MathVec3NormalizeTo (MathVec3 * out, const MathVec3 & v);
// v * MathRecipSqrt(|v|^2): no test for zero.
void MathVec2NormalizeFastTo (MathVec2 * out, const MathVec2 & v);

// The point of segment ab closest to p.
void  MathClosestPointOnSegment (MathVec3 * out, const MathVec3 & p, const MathVec3 & a, const MathVec3 & b);
// Squared distance from p to segment ab; t receives the clamped parameter (0 for a
// segment of zero length, which measures to a).
float MathDistSqPointSegment2 (const MathVec2 & p, const MathVec2 & a, const MathVec2 & b);
float MathDistSqPointSegment2T (const MathVec2 & p, const MathVec2 & a, const MathVec2 & b, float * t);
// Lines a + ta u and b + tb v: 0 when parallel (ta, tb untouched), else 1.
int   MathLineIntersect2 (const MathVec2 & a, const MathVec2 & u, const MathVec2 & b, const MathVec2 & v, float * ta, float * tb);
// 1 when both line parameters lie in [0, 1].
int   MathSegmentsIntersect2 (const MathVec2 & a, const MathVec2 & u, const MathVec2 & b, const MathVec2 & v);
// p + t d meets the circle at t1 <= t2: 0 when d is zero or the line misses.
int   MathLineCircle2 (const MathCircle & circle, const MathVec2 & p, const MathVec2 & d, float * t1, float * t2);
// As above, 1 only when the segment t in [0, 1] touches or lies inside the circle.
int   MathSegmentCircle2 (const MathCircle & circle, const MathVec2 & p, const MathVec2 & d, float * t1, float * t2);
// n = normalised (p2 - p1) x (p0 - p1), d = -(n . p0).
void  MathPlaneFromTriangle (MathPlane * out, const MathVec3 & p0, const MathVec3 & p1, const MathVec3 & p2);

void  MathRectFromPosSize (MathRect * out, const MathVec2 & pos, const MathVec2 & size);
bool  MathRectIsValid (const MathRect & rect);     // right >= left and bottom >= top
void  MathRectGetSize (MathVec2 * out, const MathRect & rect);

// Advances the spring by dt seconds.
void  MathSmoothDamp3 (MathSpring3 * spring, float dt);
