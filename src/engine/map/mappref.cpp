// The map preferences (see map.h). They come from the user's profile, so a value out of
// range is logged and clamped here before it can reach the terrain's assertions.
#include "engine/map/maplocal.h"
#include "engine/map/environment/env.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/zones/zones.h"
#include "engine/model/model.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"

namespace {

// Keeps the visibility-debug, reflection and high-detail settings in file statics and leaves the
// texture quality with the terrain, which is asked for it on each read. Setting a preference
// bounds it first and then passes it to the subsystems it touches; the high-detail switch reaches
// fog, zones, props, terrain and models together. A repeated high-detail value is dropped before
// any of those calls.
const float    HIGH_DETAIL_FOG_SCALE = 1.55f;
const unsigned HIGH_DETAIL_FACTOR    = 2;
const float    HIGH_DETAIL_TERRAIN   = 10.0f;

uint32_t s_visDebug;
uint32_t s_reflections = 2;
uint32_t s_highDetail;

// term is one past the largest allowed value and must not be 0, since term - 1 would wrap. With a
// term of 2, a value of 7 becomes 1.
uint32_t Clamp (uint32_t pref, uint32_t value, uint32_t term) {
    if (value < term)
        return value;
    LogMsg(2, "MapPrefSet() pref %u value %u out of range, using %u", pref, value, term - 1);
    return term - 1;
}

} // namespace

uint32_t MapPrefGet (uint32_t pref) {
    switch (pref) {
        case MAP_PREF_VIS_DEBUG:   return s_visDebug;
        case MAP_PREF_REFLECTIONS: return s_reflections;
        case MAP_PREF_TEX_QUALITY: return TerrainPrefGet(TERRAIN_PREF_TEX_QUALITY);
        case MAP_PREF_HIGH_DETAIL: return s_highDetail;
        default: ASSERT_SWITCH(pref);
    }
    return 0;
}

void MapPrefSet (uint32_t pref, uint32_t value) {
    switch (pref) {
        case MAP_PREF_VIS_DEBUG:
            s_visDebug = Clamp(pref, value, 2);
            break;
        case MAP_PREF_REFLECTIONS:
            s_reflections = Clamp(pref, value, MAP_PREF_REFLECTIONS_TERM);
            TerrainPrefSet(TERRAIN_PREF_REFLECTIONS, s_reflections);
            break;
        case MAP_PREF_TEX_QUALITY:
            TerrainPrefSet(TERRAIN_PREF_TEX_QUALITY, Clamp(pref, value, MAP_PREF_TEX_QUALITY_TERM));
            break;
        case MAP_PREF_HIGH_DETAIL: {
            const uint32_t on = value ? 1 : 0;
            // s_highDetail starts at 0, so a first call with 0 sends nothing to the subsystems.
            if (on == s_highDetail)
                break;
            s_highDetail = on;
            // The switch may be set while no map is current; the terrain call then gets a null
            // terrain.
            CMap * map = MapGetCurrent();
            EnvSetFogScale(on ? HIGH_DETAIL_FOG_SCALE : 1.0f);
            ZonesSetDetailFactor(on ? HIGH_DETAIL_FACTOR : 1);
            PropsSetDetailFactor(on ? HIGH_DETAIL_FACTOR : 1);
            TerrainSetViewScale(on ? HIGH_DETAIL_FACTOR : 1);
            TerrainSetDetail(map ? map->terrain : nullptr, on ? HIGH_DETAIL_TERRAIN : 1.0f);
            ModelEnableFullDetail(on != 0);
            ModelEnableHiddenAnimation(on != 0);
            break;
        }
        default: ASSERT_SWITCH(pref);
    }
}
