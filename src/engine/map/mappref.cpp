// The map preferences in their least form (see map.h).
#include "engine/map/map.h"
#include "base/rtl/err.h"

namespace {

const uint32_t MAP_PREF_REFLECTIONS_TERM = 4;
const uint32_t MAP_PREF_TEX_QUALITY_TERM = 5;

uint32_t s_reflections = 2;
uint32_t s_texQuality;
uint32_t s_lowDetail;

} // namespace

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
