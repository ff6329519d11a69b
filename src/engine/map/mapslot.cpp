// The map slot in its least form: nothing loads yet (see map.h).
#include "engine/map/map.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"

namespace {

// Keeps a map id and three preferences in memory and answers the rest of the map interface with
// fixed results. Loading logs the file name and fails, unloading and applying the terrain
// preferences do nothing, and the rectangle is all zeros.
const uint32_t MAP_PREF_REFLECTIONS_TERM = 4;
const uint32_t MAP_PREF_TEX_QUALITY_TERM = 5;

int32_t  s_mapId;
uint32_t s_reflections = 2;
uint32_t s_texQuality;
uint32_t s_lowDetail;

} // namespace

bool MapLoad (const wchar_t fileName[], MapLoadCallback callback, void * userData) {
    // The callback is never called, so the false result is what the caller must act on.
    ASSERT(fileName);
    (void)callback;
    (void)userData;
    LogMsgW(2, L"Map '%s' failed to load: no map loader in this build", fileName);
    return false;
}

void MapUnload () {
}

void MapSetId (int32_t id) {
    s_mapId = id;
}

int32_t MapGetId () {
    return s_mapId;
}

void MapGetRect (float rect[4]) {
    ASSERT(rect);
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
}

uint32_t MapPrefGet (uint32_t pref) {
    switch (pref) {
        case MAP_PREF_REFLECTIONS: return s_reflections;
        case MAP_PREF_TEX_QUALITY: return s_texQuality;
        case MAP_PREF_LOW_DETAIL:  return s_lowDetail;
        default: ASSERT_SWITCH(pref);
    }
    return 0;
}

void MapPrefSet (uint32_t pref, uint32_t value) {
    switch (pref) {
        case MAP_PREF_REFLECTIONS:
            // A value out of range trips the assertion instead of being clamped, so callers must
            // bound it first.
            ASSERT(value < MAP_PREF_REFLECTIONS_TERM);
            s_reflections = value;
            break;
        case MAP_PREF_TEX_QUALITY:
            ASSERT(value < MAP_PREF_TEX_QUALITY_TERM);
            s_texQuality = value;
            break;
        case MAP_PREF_LOW_DETAIL:
            s_lowDetail = value ? 1 : 0;
            break;
        default: ASSERT_SWITCH(pref);
    }
}

void MapApplyTerrainPrefs () {
}
