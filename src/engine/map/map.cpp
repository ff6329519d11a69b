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

int MapCheckFile (uint32_t fileId, unsigned bytes, const void * data, void * a, void * b, void * c) {
    (void)fileId;
    (void)bytes;
    (void)data;
    (void)a;
    (void)b;
    (void)c;
    return 1;
}

void MapAttxBloat (unsigned bytes, const void * data, CByteArray * newData) {
    (void)bytes;
    (void)data;
    (void)newData;
}
