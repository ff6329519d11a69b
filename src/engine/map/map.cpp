// No map is ever loaded yet: the queries answer as for no map.
#include "engine/map/map.h"

bool MapIsCreated () {
    return false;
}

bool MapQueryLineOfSight (const float *, const float *, uint32_t, float * fraction, float) {
    if (fraction)
        *fraction = 1.0f;
    return false;
}
