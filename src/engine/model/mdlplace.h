// The two look switches the map's props choose per visibility mode; placing a model
// (ModelSetPosition, ModelSetScale) is model.h's. Companion of model.h; same contract.
#pragma once
#include <cstdint>
#include "engine/model/model.h"

// The props' draw modes (0, 1, 2, 3, 9, 10) select the model's effect model; the
// display option its material kind.
void ModelSetDrawMode (HModel model, uint32_t mode);
void ModelSetDisplayOption (HModel model, uint32_t option);
