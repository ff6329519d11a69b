// Private to the graphics core and its tests: what particle clouds, lightning and
// streaks share. One vertex layout, the random source with its range records and
// random vectors, colour ramps over age, and the checks every effect makes of the
// parameters it is given (they come from model files: bad values are logged and
// refused, never asserted).
//
// Random numbers come from the C library's rand, never seeded here: the order of the
// draws is part of each effect's behaviour, so tests seed it themselves.
#pragma once
#include <cstdint>
#include "engine/gr/grgeometry.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/mathutil.h"

const uint32_t GR_EFFECT_FVF          = 0x0109;    // position, diffuse, one texture set
const uint32_t GR_EFFECT_HALVE_COLOR  = 0x2000;    // output flag: every colour byte halved
// 16-bit indices address this many vertices; no effect outputs more.
const uint32_t GR_EFFECT_MAX_VERTICES = 0x10000;
const float    GR_EFFECT_MAX_COORD    = 1000000;   // boxes past this leave the bounds empty

struct GrEffectVertex {
    float    x, y, z;
    uint32_t diffuse;       // ARGB
    float    u, v;
};
static_assert(sizeof(GrEffectVertex) == 24, "format 0x0109");

// {min, max - min}; a value is min + rand x range / 32767.
struct GrRange {
    float min;
    float range;
};

// Random draws; each effect makes them in a fixed order.
float    GrRandUnit ();                                             // rand / 32767
float    GrRandValue (const GrRange & range);                       // no draw when range is 0
void     GrRandVector (MathVec3 * out, const GrRange & range);
void     GrRandHemisphereVector (MathVec3 * out, const GrRange & range, const MathVec3 & normal);

// A value fit for a simulation: finite and no larger in magnitude than 1e9 (larger
// values overflow the sums a step makes). Positions and velocities of the caller's
// objects are taken as they are; only parameters go through these checks.
bool     GrEffectFinite (float value);
bool     GrEffectFinite3 (const MathVec3 & v);
// A range record from (min, max), or false with a log line naming what, for values
// that are not finite or a max below min.
bool     GrEffectMakeRange (GrRange * out, const char what[], float min, float max);

// The keys around an age: walking while the next key's time is below it, from the
// previous key (before the first: age 0 and the first key) to the current one; the
// weight of *to, 0 when their times do not increase.
float    GrEffectRampKeys (float age, uint32_t count, const float times[], uint32_t * from, uint32_t * to);
// Colour table from count keys (times in seconds of age, ARGB colours) covering ages
// 0..longestAge, at most cap entries; *rate entries per second (0 for one entry).
void     GrEffectBuildColorRamp (TArray<uint32_t> * table, float * rate, uint32_t count, const float times[],
    const uint32_t colors[], uint32_t cap, float longestAge);
// The table's entry count at 60 a second for longestAge seconds, at most cap.
uint32_t GrEffectRampEntries (float longestAge, uint32_t cap);
// Ramp keys fit for a table: count above 0, arrays given, times and values finite.
bool     GrEffectCheckRampKeys (const char what[], uint32_t count, const float times[], const void * values,
    const float floatValues[]);
// age x rate to the nearest entry, clamped to the last of count (count above 0).
uint32_t GrEffectRampIndex (float age, float rate, uint32_t count);

inline uint32_t GrEffectOutputColor (uint32_t color, uint32_t outputFlags) {
    return (outputFlags & GR_EFFECT_HALVE_COLOR) ? (color >> 1) & 0x7F7F7F7F : color;
}

// The nearest integer of a value that may be large; values past +-2^62 clamp.
int64_t  GrEffectRoundWide (double value);

// A log line the first time a given flag is raised, for limits hit every frame.
void     GrEffectLogOnce (bool * logged, const char format[], ...);

// The effect object behind a handle of the 'grgm' tag, or null (logged) when it is
// another kind of dynamic geometry.
void     IGrEffectLogWrongKind (const char what[]);
template <class T>
T * IGrEffectFromHandle (void * handle, const char what[]) {
    GrIdObject * object = GrIdFromHandle((HHandle)handle, HANDLE_KEY_GR_GEOM, DDI_TYPE_DYNASET);
    T * ptr = dynamic_cast<T *>(static_cast<CIGrDynamicGeometry *>(object));
    if (!ptr)
        IGrEffectLogWrongKind(what);
    return ptr;
}

// The effect box: empty until the first point.
struct GrEffectBox {
    MathVec3 minimum;
    MathVec3 maximum;
    bool     empty = true;

    void Clear () { empty = true; }
    void Add (const MathVec3 & p);
    // The bounds of geometry from the box widened by margin; empty for an empty box or
    // one reaching past a million units.
    void Apply (CIGrDynamicGeometry * geometry, float margin) const;
};
