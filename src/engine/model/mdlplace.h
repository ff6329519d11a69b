// Placing a model instance in the world, and the two look switches the map's props
// choose per visibility mode. Companion of model.h; same contract.
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"

struct ModelHandle;

// forward and up are unit vectors within 0.01; others are logged and the model keeps
// its default axes (forward (0, 1, 0), up (0, 0, -1)).
void ModelSetPosition (ModelHandle * model, const MathVec3 & position, const MathVec3 & forward, const MathVec3 & up);
void ModelSetScale (ModelHandle * model, float scale);              // 0 < scale < 10000
// The props' draw modes (0, 1, 2, 3, 9, 10) select the model's effect model; the
// display option its material kind.
void ModelSetDrawMode (ModelHandle * model, uint32_t mode);
void ModelSetDisplayOption (ModelHandle * model, uint32_t option);
