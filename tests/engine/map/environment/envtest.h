// Shared by the environment tests that run without a map: the map's extent they
// initialise the environment over, and the direction the camera looks.
#pragma once
#include "engine/map/maplocal.h"

namespace envtest {

const MapParams PARAMS = { 0, 0, 4 * 3072, 4 * 3072, 0, {} };
const MathVec3  VIEW = { 0.6f, 0.8f, 0 };

} // namespace envtest
