// The camera of the map's picture tests: a perspective view of a width x height picture
// looking from eye at target (up (0, 0, -1)), and where a world point lands in it.
// Header only, for test programs.
#pragma once
#include <cstdint>
#include "engine/gr/grtrans.h"

namespace mapview {

inline void View (const MathVec3 & eye, const MathVec3 & target, uint32_t width, uint32_t height) {
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 40000, (float)width / height, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, { 0, 0, -1 });
}

// The pixel of a world point in the current view; false behind the eye or within
// margin pixels of the border.
inline bool Project (const MathVec3 & world, uint32_t width, uint32_t height, int * x, int * y, int margin = 2) {
    MathVec3 v = world;
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &v);
    MathVec4 p = { v.x, v.y, v.z, 1 };
    GrTransformClipPlanes(1, &p);
    if (p.w <= 0)
        return false;
    *x = (int)((p.x / p.w * 0.5f + 0.5f) * width);
    *y = (int)((0.5f - p.y / p.w * 0.5f) * height);
    return *x >= margin && *x < (int)width - margin && *y >= margin && *y < (int)height - margin;
}

} // namespace mapview
