// The id of the current frustum object under identity projection and view, which the
// driver passes with every dynamic-geometry fill. Header only, for test programs.
#pragma once
#include <cstdint>
#include "engine/gr/grtrans.h"

inline uint32_t CurrentFrustumId () {
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    uint32_t id;
    const MathPlane * planes;
    const MathPlane * occluders;
    float depth;
    unsigned occluderCount;
    GrFrustumGetCullData(GrTransformGetFrustum(), &id, &planes, &depth, &occluderCount, &occluders);
    return id;
}
