// Point-in-polygon and polygon bounds.
#include <cmath>
#include <cstdint>
#include "engine/services/polygon.h"
#include "base/rtl/err.h"

namespace {

// 2^30: each product stays within 2^60 and the difference of two within 2^61, clear of
// the 64-bit limit whatever the coordinates.
const float DIFFERENCE_LIMIT = 1073741824.0f;

// A coordinate difference truncated toward zero; beyond the limit it saturates, and a
// NaN is 0.
int64_t Truncate (float value) {
    if (!(value > -DIFFERENCE_LIMIT))
        return value < 0 ? -(int64_t)DIFFERENCE_LIMIT : 0;
    return value < DIFFERENCE_LIMIT ? (int64_t)value : (int64_t)DIFFERENCE_LIMIT;
}

} // namespace

bool PolygonContainsPoint (const MathVec2 & p, const MathVec2 polygon[], unsigned count) {
    ASSERT(polygon && count);
    int winding = 0;
    for (unsigned i = 0; i < count; ++i) {
        const MathVec2 & a = polygon[i];
        const MathVec2 & b = polygon[i + 1 < count ? i + 1 : 0];
        const int64_t cross = Truncate(b.x - a.x) * Truncate(p.y - a.y) - Truncate(p.x - a.x) * Truncate(b.y - a.y);
        if (a.y <= p.y && p.y < b.y) {
            if (cross > 0)
                ++winding;
        }
        else if (b.y <= p.y && p.y < a.y) {
            if (cross < 0)
                --winding;
        }
    }
    return winding != 0;
}

void PolygonBounds (const MathVec2 polygon[], unsigned count, MathVec2 * centre, float * radiusSq) {
    MathVec2 sum = { 0, 0 };
    for (unsigned i = 0; i < count; ++i) {
        sum.x += polygon[i].x;
        sum.y += polygon[i].y;
    }
    *centre = count ? MathVec2{ sum.x / count, sum.y / count } : MathVec2{ 0, 0 };
    float largest = 0;
    for (unsigned i = 0; i < count; ++i) {
        const float dx = polygon[i].x - centre->x, dy = polygon[i].y - centre->y;
        largest = MathMaxFloat(largest, dx * dx + dy * dy);
    }
    *radiusSq = largest;
}
