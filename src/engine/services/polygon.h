// Small polygon helpers of the map plane (environment areas).
#pragma once
#include "base/rtl/mathutil.h"

// Whether the point lies inside the closed polygon (count >= 1 points), by winding
// number. The cross products are taken of coordinate differences truncated toward zero
// to whole units, and an edge counts only when its product is not 0: a point less than
// a unit beside a vertical edge does not see that edge.
bool PolygonContainsPoint (const MathVec2 & point, const MathVec2 polygon[], unsigned count);
// The mean of the points (0, 0 for none) and the largest squared distance of a point
// from it.
void PolygonBounds (const MathVec2 polygon[], unsigned count, MathVec2 * centre, float * radiusSq);
