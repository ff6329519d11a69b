// Numeric helpers. The float tricks rewrite bit patterns through memcpy; the sums that
// round go through a volatile float so that x87 code rounds them to float as SSE does.
#include <cmath>
#include <cstring>
#include "base/rtl/mathutil.h"
#include "base/rtl/err.h"

// A cast through a pointer would break the aliasing rules, so the bits are copied; BitsFloat below
// is the inverse.
static inline uint32_t FloatBits (float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}

static inline float BitsFloat (uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

//===========================================================================
// Rounding
//===========================================================================
// 1.75 * 2^23: for |x| <= 0x1FFFFF the sum lies in [2^23, 2^24), where one unit in the
// last place is 1, so the addition itself rounds; the low 22 bits minus 0x200000 are x.
static const float MATH_ROUND_MAGIC          = 14680064.0f;
// 1.5 * 2^23 for 0 <= x <= 0x3FFFFF: the low 22 bits are x.
static const float MATH_ROUND_MAGIC_UNSIGNED = 12582912.0f;

// Ties go to the even integer under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
// Outside the asserted range the sum leaves the octave and the low bits no longer hold the
// integer.
static inline int RoundBits (float val) {
    ASSERT(val >= -0x001FFFFF);
    ASSERT(val <= 0x001FFFFF);
    volatile float sum = val + MATH_ROUND_MAGIC;
    return (int)(FloatBits(sum) & 0x003FFFFF) - 0x00200000;
}

static inline unsigned RoundBitsUnsigned (float val) {
    // At -0.5 the tie still rounds to the even 12582912 and gives 0. Anything lower would round to
    // 12582911, whose low 22 bits read as 4194303.
    ASSERT(val >= -0.5f);
    ASSERT(val <= 0x003FFFFF);
    volatile float sum = val + MATH_ROUND_MAGIC_UNSIGNED;
    return FloatBits(sum) & 0x003FFFFF;
}

// Rounding to nearest lands at most one step off the ceiling or floor.
template <class T>
static inline T CeilFromRounded (T rounded, float val) { return (float)rounded < val ? rounded + 1 : rounded; }
// For 2.6 the rounded value 3 is above it, so the result is 2; 2.4 already rounded to 2 and is
// kept.
template <class T>
static inline T FloorFromRounded (T rounded, float val) { return (float)rounded > val ? rounded - 1 : rounded; }

int MathRoundToInt (float val) {
    return RoundBits(val);
}

int MathCeilToInt (float val) {
    return CeilFromRounded(RoundBits(val), val);
}

int MathFloorToInt (float val) {
    return FloorFromRounded(RoundBits(val), val);
}

// These three pass through an int, so they share its range limit, and a small negative such as
// -0.3 comes back from MathRound as plain 0.
float MathRound (float val) { return (float)MathRoundToInt(val); }
float MathCeil (float val)  { return (float)MathCeilToInt(val); }
float MathFloor (float val) { return (float)MathFloorToInt(val); }

unsigned MathRoundToUnsigned (float val) {
    return RoundBitsUnsigned(val);
}

// Accepts values down to -0.5, which give 0. The floor below needs val >= 0: stepping down from an
// unsigned 0 would wrap.
unsigned MathCeilToUnsigned (float val) {
    return CeilFromRounded(RoundBitsUnsigned(val), val);
}

unsigned MathFloorToUnsigned (float val) {
    ASSERT(val >= 0);
    return FloorFromRounded(RoundBitsUnsigned(val), val);
}

//===========================================================================
// Bits and integers
//===========================================================================
unsigned MathHighBitPos (uint32_t value) {
    // __builtin_clz and __builtin_ctz are undefined for 0, so both bit-position functions need a
    // set bit. For 0x50 the high position is 6 and the low one 4.
    ASSERT(value);
    return 31 - (unsigned)__builtin_clz(value);
}

unsigned MathLowBitPos (uint32_t value) {
    ASSERT(value);
    return (unsigned)__builtin_ctz(value);
}

// A group with bits a, b, c is worth 4a + 2b + c; taking away 2a + b and then a leaves a + b + c.
// For 7 that is 7 - 3 - 1 = 3. The top group has just two bits.
unsigned MathBitCount (uint32_t v) {
    // Counts in groups of three bits, then six, then adds the groups.
    v = v - ((v >> 1) & 0x5B6DB6DB) - ((v >> 2) & 0x09249249);
    // Neighbouring groups add up to at most 6, which still fits in three bits, so the mask can
    // drop the leftovers after the addition.
    v = (v + (v >> 3)) & 0xC71C71C7;
    v = v + (v >> 6);
    // The low six bits gather the whole count. The maximum of 32 fits in them, and the mask
    // removes the partial sums above.
    return (v + (v >> 12) + (v >> 24)) & 0x3F;
}

unsigned MathBitMaskCreate (unsigned count) {
    ASSERT(count <= 8 * sizeof(unsigned));
    // The shift is done in 64 bits because count may be 32, which is undefined for a 32-bit shift;
    // that case gives all ones, and 0 gives 0.
    return (unsigned)((1ull << count) - 1);
}

bool MathIsPow2 (uint32_t value) {
    // value & (value - 1) clears the lowest set bit, so it leaves 0 for a power of two, while 12
    // leaves 8. Zero has to be excluded separately.
    return value && !(value & (value - 1));
}

// With multiple 8, 13 becomes 20 & ~7 = 16, and 16 stays 16. A value above the last multiple that
// fits wraps to 0.
unsigned MathNextMultiplePow2 (unsigned value, unsigned multiple) {
    ASSERT(multiple);
    ASSERT(MathIsPow2(multiple));
    return (value + multiple - 1) & ~(multiple - 1);
}

// Negation keeps the lowest set bit and inverts everything above it: 12 gives 4, and 0 gives 0.
unsigned MathLowBitValue (uint32_t value) {
    return value & (0u - value);
}

// A comparison with NaN is false, so in both functions a NaN in either argument returns b.
float MathMinFloat (const float & a, const float & b) { return a < b ? a : b; }
float MathMaxFloat (const float & a, const float & b) { return a > b ? a : b; }

//===========================================================================
// Table approximations
//===========================================================================
namespace {

// Newton's iteration, usable in a constant expression. The start, the larger of x and 1, is never
// below the root: for 2 the steps run 2, 1.5, 1.4167 and on.
constexpr double ConstSqrt (double x) {
    double r = x > 1 ? x : 1;
    for (int i = 0; i < 64; ++i)
        r = 0.5 * (r + x / r);
    return r;
}

enum ERounding { ROUND_DOWN, ROUND_NEAREST, ROUND_UP };

// Bit pattern of a positive double as a float, the mantissa rounded as asked. The
// entries' rounding directions reproduce the tables this program has always used.
constexpr uint32_t ConstFloatBits (double x, ERounding rounding) {
    // 127 is the exponent bias; the loops scale x into [1, 2) and count the doublings and
    // halvings. x must be positive, as zero would never leave the second loop.
    int exponent = 127;
    while (x >= 2) {
        x *= 0.5;
        ++exponent;
    }
    while (x < 1) {
        x *= 2;
        --exponent;
    }
    double scaled = (x - 1) * (1 << 23);
    uint32_t mantissa = (uint32_t)scaled;
    if (rounding == ROUND_NEAREST && scaled - mantissa >= 0.5)
        ++mantissa;
    else if (rounding == ROUND_UP && scaled > mantissa)
        ++mantissa;
    // Added, not or-ed: a mantissa rounded up to 2^23 carries into the exponent and leaves a zero
    // mantissa, which is the correct next power of two.
    return ((uint32_t)exponent << 23) + mantissa;
}

// Entries are stored relative to exponent 126, so the lookups can add them to a computed exponent
// field. An entry of 1.0 or more carries an extra 1 << 23, as recipSqrt[0] does.
struct ApproxTables {
    uint32_t recip[256];       // by the top 8 mantissa bits, from the middle of each interval
    uint32_t recipSqrt[256];   // by the low exponent bit and the top 7 mantissa bits,
    uint32_t sqrt[256];        // from the upper end of each interval

    constexpr ApproxTables () : recip(), recipSqrt(), sqrt() {
        for (unsigned i = 0; i < 256; ++i)
            recip[i] = ConstFloatBits(1 / (1 + (i + 0.5) / 256), ROUND_NEAREST) - (126u << 23);
        for (unsigned j = 0; j < 256; ++j) {
            // Exponent 126 + the low bit: the reference octave pair [0.5, 2).
            double x = (j & 128 ? 1.0 : 0.5) * (1 + ((j & 127) + 1) / 128.0);
            recipSqrt[j] = ConstFloatBits(1 / ConstSqrt(x), ROUND_UP) - (126u << 23);
            sqrt[j]      = ConstFloatBits(ConstSqrt(x), ROUND_DOWN) - (126u << 23);
        }
    }
};

constexpr ApproxTables s_approx;
// The build fails if a change to the formulas or the rounding alters these first entries.
static_assert(s_approx.recip[0] == 0x7F8040 && s_approx.recip[1] == 0x7E823D, "reciprocal table");
static_assert(s_approx.recipSqrt[0] == 0xB450FD && s_approx.recipSqrt[1] == 0xB39F1A, "reciprocal root table");
static_assert(s_approx.sqrt[0] == 0x35B99D && s_approx.sqrt[1] == 0x366D95, "root table");

} // namespace

// Within about 0.2 percent in the middle of the float range: 1 gives roughly 0.998. Zero gives a
// large finite number, about 1.7e38, not infinity.
float MathRecip (float x) {
    uint32_t bits = FloatBits(x);
    // Subtracting the exponent from a constant negates it; the sign rides along.
    return BitsFloat(s_approx.recip[(bits >> 15) & 0xFF] - (bits & 0xFF800000) + 0x7E800001);
}

// x must not be negative, since the shift by 24 would take the sign as part of the exponent. That
// shift halves the exponent, and its dropped low bit selects the half of the table. Results run up
// to about 0.4 percent low; zero gives a finite value near 1.3e19.
float MathRecipSqrt (float x) {
    uint32_t bits = FloatBits(x);
    return BitsFloat(s_approx.recipSqrt[(bits >> 16) & 0xFF] - ((bits >> 24) << 23) + 0x5E800000);
}

// Uses the same index as MathRecipSqrt and also needs x >= 0. Results run slightly high, 4 giving
// about 2.008, and zero gives about 7.7e-20 instead of 0.
float MathSqrt (float x) {
    uint32_t bits = FloatBits(x);
    return BitsFloat(s_approx.sqrt[(bits >> 16) & 0xFF] + (((bits >> 24) + 63) << 23));
}

//===========================================================================
// Vectors
//===========================================================================
void MathVec2Add (MathVec2 * out, const MathVec2 & a, const MathVec2 & b) {
    out->x = a.x + b.x;
    out->y = a.y + b.y;
}

void MathVec2Sub (MathVec2 * out, const MathVec2 & a, const MathVec2 & b) {
    out->x = a.x - b.x;
    out->y = a.y - b.y;
}

void MathVec3Sub (MathVec3 * out, const MathVec3 & a, const MathVec3 & b) {
    out->x = a.x - b.x;
    out->y = a.y - b.y;
    out->z = a.z - b.z;
}

void MathVec4Add (MathVec4 * out, const MathVec4 & a, const MathVec4 & b) {
    out->x = a.x + b.x;
    out->y = a.y + b.y;
    out->z = a.z + b.z;
    out->w = a.w + b.w;
}

void MathVec2Lerp (MathVec2 * out, const MathVec2 & a, const MathVec2 & b, float t) {
    // t is not clamped, so values outside 0 to 1 extrapolate. At t = 1 rounding can miss b when a
    // is much larger.
    out->x = a.x + (b.x - a.x) * t;
    out->y = a.y + (b.y - a.y) * t;
}

void MathVec3Lerp (MathVec3 * out, const MathVec3 & a, const MathVec3 & b, float t) {
    out->x = a.x + (b.x - a.x) * t;
    out->y = a.y + (b.y - a.y) * t;
    out->z = a.z + (b.z - a.z) * t;
}

void MathVec3RotateAxis (MathVec3 * out, const MathVec3 & v, const MathVec3 & axis, float angle) {
    // The axis must have unit length; it is not normalised here, and another length would also
    // scale and skew the result.
    const float c = cosf(angle), s = sinf(angle), k = 1 - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    // Rows of the matrix; the cross-product matrix puts -z at (0, 1), y at (0, 2) and so on.
    const float m[3][3] = {
        { c + k * x * x,     k * x * y - s * z, k * x * z + s * y },
        { k * y * x + s * z, c + k * y * y,     k * y * z - s * x },
        { k * z * x - s * y, k * z * y + s * x, c + k * z * z     },
    };
    // Copied so that out may be the same vector as v.
    const MathVec3 in = v;
    // The vector multiplies from the left, as a row. With axis (0, 0, 1) and a quarter turn, (1,
    // 0, 0) goes to (0, -1, 0).
    out->x = in.x * m[0][0] + in.y * m[1][0] + in.z * m[2][0];
    out->y = in.x * m[0][1] + in.y * m[1][1] + in.z * m[2][1];
    out->z = in.x * m[0][2] + in.y * m[1][2] + in.z * m[2][2];
}

static inline float Dot2 (const MathVec2 & a, const MathVec2 & b) { return a.x * b.x + a.y * b.y; }
static inline float Dot3 (const MathVec3 & a, const MathVec3 & b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void MathVec2NormalizeTo (MathVec2 * out, const MathVec2 & v) {
    float lengthSq = Dot2(v, v);
    if (lengthSq == 0) {
        // Also covers vectors too short to square: they would divide by zero.
        out->x = out->y = 0;
        return;
    }
    float length = std::sqrt(lengthSq);
    out->x = v.x / length;
    out->y = v.y / length;
}

void MathVec3NormalizeTo (MathVec3 * out, const MathVec3 & v) {
    float lengthSq = Dot3(v, v);
    if (lengthSq == 0) {
        out->x = out->y = out->z = 0;
        return;
    }
    float length = std::sqrt(lengthSq);
    out->x = v.x / length;
    out->y = v.y / length;
    out->z = v.z / length;
}

// Unlike MathVec2NormalizeTo, a vector whose squared length is 0 is left as it was instead of
// being set to zero.
void MathVec2Normalize (MathVec2 * v) {
    if (Dot2(*v, *v) != 0)
        MathVec2NormalizeTo(v, *v);
}

void MathVec3Normalize (MathVec3 * v) {
    if (Dot3(*v, *v) != 0)
        MathVec3NormalizeTo(v, *v);
}

void MathVec2NormalizeFastTo (MathVec2 * out, const MathVec2 & v) {
    // No zero test is needed: the scale for 0 is finite, so a zero vector stays zero. Otherwise
    // the result is slightly short: (3, 4) comes out about 0.9975 long.
    float scale = MathRecipSqrt(Dot2(v, v));
    out->x = v.x * scale;
    out->y = v.y * scale;
}

//===========================================================================
// Segments, lines, circles
//===========================================================================
void MathClosestPointOnSegment (MathVec3 * out, const MathVec3 & p, const MathVec3 & a, const MathVec3 & b) {
    MathVec3 d, ap;
    MathVec3Sub(&d, b, a);
    MathVec3Sub(&ap, p, a);
    // The projection is kept multiplied by the squared length, so the end cases need no division.
    // When a equals b, s is 0 and the first branch returns a.
    float s = Dot3(ap, d);
    float lengthSq = Dot3(d, d);
    if (s <= 0) {
        *out = a;
    }
    else if (s >= lengthSq) {
        *out = b;
    }
    else {
        float t = s / lengthSq;
        out->x = a.x + d.x * t;
        out->y = a.y + d.y * t;
        out->z = a.z + d.z * t;
    }
}

float MathDistSqPointSegment2T (const MathVec2 & p, const MathVec2 & a, const MathVec2 & b, float * t) {
    MathVec2 d, ap;
    MathVec2Sub(&d, b, a);
    MathVec2Sub(&ap, p, a);
    float lengthSq = Dot2(d, d);
    // A segment of no length uses s = 0, which measures the distance to a.
    float s = lengthSq > 0 ? Dot2(ap, d) / lengthSq : 0;
    s = s < 0 ? 0 : s > 1 ? 1 : s;
    // From p to the nearest point. For a = (0, 0), b = (4, 0), p = (6, 3), s is 1.5 clamped to 1,
    // q is (-2, -3) and the result 13.
    MathVec2 q = { a.x + d.x * s - p.x, a.y + d.y * s - p.y };
    if (t)
        *t = s;
    return Dot2(q, q);
}

float MathDistSqPointSegment2 (const MathVec2 & p, const MathVec2 & a, const MathVec2 & b) {
    return MathDistSqPointSegment2T(p, a, b, nullptr);
}

// Solves a + ta * u = b + tb * v; u and v are directions, not end points. Parallel lines,
// coincident ones included, return 0 and leave ta and tb unwritten.
int MathLineIntersect2 (const MathVec2 & a, const MathVec2 & u, const MathVec2 & b, const MathVec2 & v, float * ta, float * tb) {
    float cross = u.x * v.y - u.y * v.x;
    if (cross == 0)
        return 0;
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    *ta = (v.x * dy - v.y * dx) / cross;
    *tb = (u.x * dy - u.y * dx) / cross;
    return 1;
}

int MathSegmentsIntersect2 (const MathVec2 & a, const MathVec2 & u, const MathVec2 & b, const MathVec2 & v) {
    float ta, tb;
    if (!MathLineIntersect2(a, u, b, v, &ta, &tb))
        return 0;
    // Touching at an end point counts. Overlapping segments on one line do not, because the line
    // test has already returned 0.
    return ta >= 0 && ta <= 1 && tb >= 0 && tb <= 1;
}

int MathLineCircle2 (const MathCircle & circle, const MathVec2 & p, const MathVec2 & d, float * t1, float * t2) {
    MathVec2 rel = { p.x - circle.x, p.y - circle.y };
    float c = Dot2(d, d);
    if (c == 0)
        return 0;
    // Putting p + t * d into the circle's equation gives c * t^2 + b * t + e = 0. For a unit
    // circle at the origin, p = (-2, 0) and d = (4, 0), disc is 64 and the roots are 0.25 and
    // 0.75.
    float b = 2 * Dot2(rel, d);
    float e = Dot2(rel, rel) - circle.radius * circle.radius;
    float disc = b * b - 4 * c * e;
    if (disc < 0)
        return 0;
    // c is positive here, so t1 <= t2, and a tangent line gives two equal roots.
    float root = std::sqrt(disc);
    *t1 = (-b - root) / (2 * c);
    *t2 = (-b + root) / (2 * c);
    return 1;
}

int MathSegmentCircle2 (const MathCircle & circle, const MathVec2 & p, const MathVec2 & d, float * t1, float * t2) {
    if (!MathLineCircle2(circle, p, d, t1, t2))
        return 0;
    bool t1In = *t1 >= 0 && *t1 <= 1;
    bool t2In = *t2 >= 0 && *t2 <= 1;
    // The last case is a segment wholly inside the circle, with roots such as -0.5 and 1.5. t1 and
    // t2 are also written when the line hits but the segment does not.
    return t1In || t2In || (*t1 < 0 && *t2 > 1);
}

void MathPlaneFromTriangle (MathPlane * out, const MathVec3 & p0, const MathVec3 & p1, const MathVec3 & p2) {
    MathVec3 e0, e1;
    MathVec3Sub(&e0, p2, p1);
    MathVec3Sub(&e1, p0, p1);
    MathVec3 n = {
        e0.y * e1.z - e0.z * e1.y,
        e0.z * e1.x - e0.x * e1.z,
        e0.x * e1.y - e0.y * e1.x,
    };
    // Must come before d is computed, so that d is in units of distance. If the cross product is
    // exactly zero, the normal stays zero and so does d.
    MathVec3Normalize(&n);
    out->nx = n.x;
    out->ny = n.y;
    out->nz = n.z;
    out->d = -Dot3(n, p0);
}

//===========================================================================
// Rectangles
//===========================================================================
void MathRectFromPosSize (MathRect * out, const MathVec2 & pos, const MathVec2 & size) {
    out->left = pos.x;
    out->top = pos.y;
    out->right = pos.x + size.x;
    out->bottom = pos.y + size.y;
}

// Zero width or height is valid; a NaN edge is not.
bool MathRectIsValid (const MathRect & rect) {
    return rect.right >= rect.left && rect.bottom >= rect.top;
}

void MathRectGetSize (MathVec2 * out, const MathRect & rect) {
    ASSERT(MathRectIsValid(rect));
    out->x = rect.right - rect.left;
    out->y = rect.bottom - rect.top;
}

//===========================================================================
// Spring
//===========================================================================
static inline void DampAxis (float * pos, float target, float * vel, float omega, float dt, float k) {
    // One step of a critically damped spring: the offset from the target becomes (c + m) * k, with
    // k standing for exp(-omega * dt).
    float c = *pos - target;
    // Taken before the position changes, because the new position and the new velocity both need
    // the old state.
    float m = (*vel + omega * c) * dt;
    *pos = target + (c + m) * k;
    *vel = (*vel - omega * m) * k;
}

void MathSmoothDamp3 (MathSpring3 * spring, float dt) {
    // smoothTime must not be 0. With 0.5 and dt = 0.1, omega is 4, x is 0.4 and k about 0.671; an
    // offset of 1 at rest shrinks to 1.4 * k, about 0.939. A dt of 0 changes nothing.
    float omega = 2 / spring->smoothTime;
    float x = omega * dt;
    // A series for exp(-x), good for the small steps of a frame.
    float k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    DampAxis(&spring->position.x, spring->target.x, &spring->velocity.x, omega, dt, k);
    DampAxis(&spring->position.y, spring->target.y, &spring->velocity.y, omega, dt, k);
    DampAxis(&spring->position.z, spring->target.z, &spring->velocity.z, omega, dt, k);
}
