// Map visibility: so far without visibility grids, nothing to reset or release.
#include "engine/map/maplocal.h"

void MapVisReset () {
}

void MapVisDebugRelease () {
}
