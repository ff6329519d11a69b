// The vector helper of the pre-game scene (see uivec.h).
#include "vd/ui/uivec.h"

MathVec3 * UiVec3NormalizeTo (MathVec3 * out, const MathVec3 & in) {
    const float scale = MathRecipSqrt(in.x * in.x + in.y * in.y + in.z * in.z);
    const MathVec3 result = { in.x * scale, in.y * scale, in.z * scale };
    *out = result;
    return out;
}
