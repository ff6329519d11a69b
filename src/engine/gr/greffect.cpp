// What the three effects share: random draws, range records, colour ramps, checks.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include "engine/gr/greffectlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"

namespace {

// Supplies the arithmetic and the parameter checks that the effects build on. The checks log a bad
// parameter and return false; the ramp and random functions do not report failure, so parameters
// have to be checked first. A colour ramp is sampled once into a table, and an age is later turned
// into a table position with the rate stored beside it. The draws share the one sequence of rand,
// so their number and order affect everything drawn afterwards. A box gathers points and then sets
// the bound of a geometry.
const float RAND_SCALE = 1.0f / 32767;
const float MAX_PARAMETER = 1e9f;

// The colour between two keys, each byte blended and truncated.
uint32_t BlendColor (uint32_t c0, uint32_t c1, float w) {
    uint32_t out = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        const float b0 = (float)((c0 >> shift) & 0xFF);
        const float b1 = (float)((c1 >> shift) & 0xFF);
        float b = b0 * (1 - w) + b1 * w;
        // Keeps a weight outside 0..1 from spilling into the neighbouring byte. Blending 0 and 255
        // at 0.5 gives 127.5, which is stored as 127.
        b = b < 0 ? 0 : (b > 255 ? 255 : b);
        out |= (uint32_t)b << shift;
    }
    return out;
}

uint32_t ColorAtAge (float age, uint32_t count, const float times[], const uint32_t colors[]) {
    uint32_t from, to;
    const float w = GrEffectRampKeys(age, count, times, &from, &to);
    return BlendColor(colors[from], colors[to], w);
}

} // namespace

// With key times 1, 2, 4 and age 3 the walk stops at the third key: from is 1, to is 2 and the
// weight (3 - 2) / (4 - 2) = 0.5. Before the first key both indices are 0, so the weight has no
// effect. The count must be above 0.
float GrEffectRampKeys (float age, uint32_t count, const float times[], uint32_t * from, uint32_t * to) {
    float t0 = 0;
    uint32_t key = 0;
    *from = 0;
    while (key + 1 < count && times[key] < age) {
        t0 = times[key];
        *from = key;
        ++key;
    }
    *to = key;
    // Past the last key the last value holds.
    if (key + 1 == count && times[key] < age) {
        *from = key;
        return 0;
    }
    const float t1 = times[key];
    // A first key at time 0 met at age 0 leaves a segment of no length, whose weight is 0.
    if (!(t1 > t0))
        return 0;
    return age < t1 ? (age - t0) / (t1 - t0) : 1;
}

float GrRandUnit () {
    return (float)rand() * RAND_SCALE;
}

float GrRandValue (const GrRange & range) {
    if (range.range == 0)
        return range.min;
    return range.min + (float)rand() * range.range * RAND_SCALE;
}

void GrRandVector (MathVec3 * out, const GrRange & range) {
    // With a minimum of 0 the points fill a ball evenly: candidates from the enclosing cube are
    // redrawn until one lies inside. The number of rand calls thus varies, three for each try.
    if (range.min == 0) {
        if (range.range == 0) {
            *out = { 0, 0, 0 };
            return;
        }
        const float scale = 2 * range.range * RAND_SCALE;
        const float limit = range.range * range.range;
        for (;;) {
            const float x = (float)rand() * scale - range.range;
            const float y = (float)rand() * scale - range.range;
            const float z = (float)rand() * scale - range.range;
            if (x * x + y * y + z * z <= limit) {
                *out = { x, y, z };
                return;
            }
        }
    }
    // Otherwise the direction and the length are drawn separately, so that the length is spread
    // evenly over the range instead of crowding towards its maximum.
    const float scale = 2 * RAND_SCALE;
    for (;;) {
        const float x = (float)rand() * scale - 1;
        const float y = (float)rand() * scale - 1;
        const float z = (float)rand() * scale - 1;
        const float s = x * x + y * y + z * z;
        // Zero is refused too, as the vector is divided by its length below.
        if (s > 0 && s <= 1) {
            const float length = GrRandValue(range) / MathSqrt(s);
            *out = { x * length, y * length, z * length };
            return;
        }
    }
}

void GrRandHemisphereVector (MathVec3 * out, const GrRange & range, const MathVec3 & normal) {
    // A vector on the far side is mirrored rather than redrawn, which keeps its length and costs
    // no further draw. The normal need not be of unit length, as only the sign counts.
    GrRandVector(out, range);
    if (out->x * normal.x + out->y * normal.y + out->z * normal.z < 0)
        *out = { -out->x, -out->y, -out->z };
}

bool GrEffectFinite (float value) {
    return std::isfinite(value) && std::fabs(value) <= MAX_PARAMETER;
}

bool GrEffectFinite3 (const MathVec3 & v) {
    return GrEffectFinite(v.x) && GrEffectFinite(v.y) && GrEffectFinite(v.z);
}

bool GrEffectMakeRange (GrRange * out, const char what[], float min, float max) {
    // Equal limits are accepted and give range 0. On refusal the record is left untouched.
    if (!GrEffectFinite(min) || !GrEffectFinite(max) || !(min <= max)) {
        LogMsg(2, "Effect refused: %s range %g..%g.\n", what, (double)min, (double)max);
        return false;
    }
    *out = { min, max - min };
    return true;
}

uint32_t GrEffectRampEntries (float longestAge, uint32_t cap) {
    const float entries = std::floor(longestAge * 60) + 1;
    // Negated so that a NaN also ends at the cap. Two seconds give 121 entries before the cap.
    if (!(entries < (float)cap))
        return cap;
    return entries < 1 ? 1 : (uint32_t)entries;
}

bool GrEffectCheckRampKeys (const char what[], uint32_t count, const float times[], const void * values,
                            const float floatValues[]) {
    const char * problem = nullptr;
    if (!count)
        problem = "no keys";
    else if (!times || !values)
        problem = "keys missing";
    else {
        // The order of the times is not checked; GrEffectRampKeys copes with times that do not
        // increase.
        for (uint32_t k = 0; k < count && !problem; ++k) {
            if (!GrEffectFinite(times[k]) || (floatValues && !GrEffectFinite(floatValues[k])))
                problem = "a key out of range";
        }
    }
    if (problem) {
        LogMsg(2, "Effect %s ramp refused: %s (%u keys).\n", what, problem, count);
        return false;
    }
    return true;
}

void GrEffectBuildColorRamp (TArray<uint32_t> * table, float * rate, uint32_t count, const float times[],
                             const uint32_t colors[], uint32_t cap, float longestAge) {
    // A constant ramp needs one entry, and rate 0 sends every age to it. colors[0] is read in any
    // case, so one colour must exist.
    if (count <= 1 || !(longestAge > 0)) {
        table->SetCount(1);
        (*table)[0] = colors[0];
        *rate = 0;
        return;
    }
    const uint32_t entries = GrEffectRampEntries(longestAge, cap);
    table->SetCount(entries);
    *rate = entries > 1 ? (float)(entries - 1) / longestAge : 0;
    float age = 0;
    // The entries span the whole age range, capped or not: 2 seconds in 31 entries give a rate of
    // 15 and a step of 1/15 second.
    const float step = *rate > 0 ? 1 / *rate : 0;
    for (uint32_t j = 0; j < entries; ++j) {
        (*table)[j] = ColorAtAge(age, count, times, colors);
        age += step;
    }
}

uint32_t GrEffectRampIndex (float age, float rate, uint32_t count) {
    const float scaled = age * rate;
    // Catches NaN as well as zero and negative ages, before the conversion to unsigned.
    if (!(scaled > 0))
        return 0;
    if (scaled >= (float)(count - 1))
        return count - 1;
    return MathRoundToUnsigned(scaled);
}

int64_t GrEffectRoundWide (double value) {
    // The limits lie just inside 2^62, so the sum of two results still fits in 64 bits. NaN
    // becomes 0.
    if (!(value > -4.6e18))
        return value != value ? 0 : INT64_MIN / 2;
    if (value > 4.6e18)
        return INT64_MAX / 2;
    return (int64_t)std::nearbyint(value);
}

void GrEffectLogOnce (bool * logged, const char format[], ...) {
    if (*logged)
        return;
    *logged = true;
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The finished text goes through %s so that a percent sign in it is not read as a format
    // again.
    LogMsg(2, "%s", text);
}

void IGrEffectLogWrongKind (const char what[]) {
    LogMsg(2, "%s call on a dynamic geometry of another kind.\n", what);
}

void GrEffectBox::Add (const MathVec3 & p) {
    // The corners hold nothing meaningful while the box is empty, so the first point sets both.
    if (empty) {
        minimum = maximum = p;
        empty = false;
        return;
    }
    minimum = { std::min(minimum.x, p.x), std::min(minimum.y, p.y), std::min(minimum.z, p.z) };
    maximum = { std::max(maximum.x, p.x), std::max(maximum.y, p.y), std::max(maximum.z, p.z) };
}

void GrEffectBox::Apply (CIGrDynamicGeometry * geometry, float margin) const {
    // Reads x, y and z as three consecutive floats, which relies on the layout of MathVec3.
    const float * lo = &minimum.x;
    const float * hi = &maximum.x;
    bool inside = !empty;
    for (unsigned axis = 0; axis < 3 && inside; ++axis)
        inside = std::fabs(lo[axis]) <= GR_EFFECT_MAX_COORD && std::fabs(hi[axis]) <= GR_EFFECT_MAX_COORD;
    if (!inside || !std::isfinite(margin)) {
        geometry->SetBoundEmpty();
        return;
    }
    // The widened box is checked again by SetBoundFromBox, so a large margin can still empty the
    // bound.
    geometry->SetBoundFromBox({ minimum.x - margin, minimum.y - margin, minimum.z - margin },
        { maximum.x + margin, maximum.y + margin, maximum.z + margin });
}
