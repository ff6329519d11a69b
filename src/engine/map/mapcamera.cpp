// The current map's camera, as its last update saw it (see map.h).
#include "engine/map/map.h"
#include "base/rtl/err.h"
#include "engine/map/maplocal.h"

void MapGetCamera (MathVec3 * eye, MathVec3 * target) {
    ASSERT(eye && target);
    const CMap * map = MapGetCurrent();
    *eye = map ? map->eye : MathVec3 {};
    *target = map ? map->target : MathVec3 {};
}
