// Character pools (see charpool.h).
#include "vd/char/charpool.h"
#include "base/rtl/err.h"

// A pool is one straight line: the value taken at timeMs plus rate times the seconds since. Reads
// extend that line and cap it at max, and the setters start a new line from now. The floor is 0
// for a positive value, else the value itself: 10 at rate -3 gives 0 after 5 s, while -5 stays -5.
float CharPool::GetValue (uint32_t now) const {
    const float v = value + rate * ((float)(now - timeMs) * 0.001f);
    if (v > max)
        return max;
    const float floor = value > 0.0f ? 0.0f : value;
    return v < floor ? floor : v;
}

float CharPool::Advance (uint32_t now) {
    value  = GetValue(now);
    timeMs = now;
    return value;
}

// The change applies to the caller's base, so the old value is neither advanced nor used. With
// clamp, base 20 and change -50 give 0, and base -5 with change -10 stays -5.
float CharPool::AddAt (uint32_t now, float base, float change, bool clamp) {
    timeMs = now;
    const float v = base + change;
    value = v;
    if (v > max) {
        value = max;
        return max;
    }
    if (!clamp)
        return v;
    const float floor = base > 0.0f ? 0.0f : base;
    if (v < floor) {
        value = floor;
        return floor;
    }
    return v;
}

void CharPool::SetFraction (uint32_t now, float fraction) {
    ASSERT(fraction <= 1.0f);
    timeMs = now;
    value  = fraction * max;
}

void CharPool::SetValue (uint32_t now, float newValue) {
    timeMs = now;
    value  = newValue < max ? newValue : max;
}

uint32_t CharPool::SetRange (uint32_t now, float range, bool keepGap) {
    ASSERT(range > 0);
    if (max == range)
        return 0;
    // The time up to now is settled under the old max, which also caps the value, before the new
    // max takes over.
    Advance(now);
    const float old = max;
    max = range;
    if (keepGap) {
        // The distance to the maximum stays the same: 80 of 100 becomes 100 of 120.
        const float d = range - old;
        value += d;
        if (d > 0.0f && value > max)
            value = max;
    }
    return 1;
}

uint32_t CharPool::SetRate (uint32_t now, float newRate) {
    if (rate == newRate)
        return 0;
    // GetValue applies one rate to the whole time since timeMs, so the time under the old rate has
    // to be settled first.
    Advance(now);
    rate = newRate;
    return 1;
}
