// The client shell's vector helper that the graphics core and the pre-game scene share.
//
// Threads: any (pure).
#pragma once
#include "base/rtl/mathutil.h"

// in scaled to unit length by the table reciprocal root of its squared length (within
// 0.4 %); returns out, which may be in.
MathVec3 * UiVec3NormalizeTo (MathVec3 * out, const MathVec3 & in);
