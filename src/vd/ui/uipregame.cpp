// The pre-game frame's helpers.
#include "vd/ui/uipregame.h"

MathVec3 * UiVec3NormalizeTo (MathVec3 * out, const MathVec3 & in) {
    const float scale = MathRecipSqrt(in.x * in.x + in.y * in.y + in.z * in.z);
    const MathVec3 result = { in.x * scale, in.y * scale, in.z * scale };
    *out = result;
    return out;
}
