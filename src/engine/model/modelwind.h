// The global wind of cloth animation, which the map's environment sets each frame the
// wind changes. Least form until model animation reads it: the vector is kept.
#pragma once
#include "base/rtl/mathutil.h"

void     ModelSetWind (const MathVec3 & wind);
MathVec3 ModelGetWind ();
