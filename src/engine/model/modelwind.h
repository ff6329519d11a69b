// The global wind that clouds and cloths feel (game thread); ModelSetWind is model.h's.
#pragma once
#include "engine/model/model.h"

MathVec3 ModelGetWind ();
