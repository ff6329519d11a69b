// The global wind vector (game thread).
#include "engine/model/modelwind.h"

namespace {
MathVec3 s_wind = { 0, 0, 0 };
}

void ModelSetWind (const MathVec3 & wind) {
    s_wind = wind;
}

MathVec3 ModelGetWind () {
    return s_wind;
}
