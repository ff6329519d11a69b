// Shared by the graphics core's tests: the tolerance of the table roots, a device's id,
// an array's elements as a vector, a translation matrix, a transform reset to the
// identity, and vectors compared within a tolerance.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <limits>
#include <vector>
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/mathutil.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grtrans.h"

namespace grtest {

// Roots are table approximations within 0.4 %.
const float ROOT_TOLERANCE = 0.005f;

const float INF = std::numeric_limits<float>::infinity();

inline uint32_t DeviceId (HGrDevice device) {
    return GrIdFromHandle((HHandle)device, HANDLE_KEY_GR_DEVICE, DDI_TYPE_DEVICE)->GetId();
}

template <class T>
std::vector<T> Array (const TArray<T> & array) {
    return std::vector<T>(array.Ptr(), array.Ptr() + array.Count());
}

// A translation, after a uniform scale unless scale is 1.
inline GrMatrix Translation (float x, float y, float z, float scale = 1) {
    GrMatrix m;
    GrMatrixIdentity(&m);
    for (unsigned r = 0; r < 3; ++r)
        m.m[r][r] = scale;
    m.m[0][3] = x;
    m.m[1][3] = y;
    m.m[2][3] = z;
    m.flags = scale == 1 ? 0 : GR_MATRIX_SCALE;
    return m;
}

// Closes every push level and loads the identity (slot 1).
inline void Reset (uint32_t transform) {
    uint32_t slot, level;
    IGrTransformGetIndexes(transform, &slot, &level);
    if (level)
        GrTransformPop(transform, level);
    GrTransformIdentity(transform);
}

inline void ExpectVec (const MathVec3 & expected, const MathVec3 & actual, float tolerance, const char what[]) {
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

} // namespace grtest
