// The current map: loading it into the thread's property context, the default map in
// its place, unloading, identity; and the queries, which answer as for no map until
// the layers that answer them exist.
#include "engine/map/map.h"
#include "engine/map/maplocal.h"
#include "engine/map/mapvis.h"
#include "engine/map/sight/sight.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/zones/zones.h"
#include "engine/sound/snd.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/prop.h"

namespace {

const uint32_t UNLOAD_FADE_MS = 500;

CMap * Current () {
    CMap * map = MapGetCurrent();
    ASSERT(map);
    return map;
}

} // namespace

CMap * MapGetCurrent () {
    return (CMap *)PropGet(PROP_SLOT_MAP);
}

bool MapLoad (const wchar_t fileName[], MsProgressCallback callback, void * userData) {
    ASSERT(fileName);
    MapVisReset();
    MsProgress progress;
    progress.Init(callback, userData);
    CMap * map = MapLoadFile(fileName, MAP_TYPE_CLIENT, nullptr, &progress);
    if (!map) {
        MapLogMsg(2, "Creating default map");
        // A failed load leaves the failing kind's span pushed: the default map fills it.
        progress.RestartTopSpan();
        map = MapCreateDefault(MAP_TYPE_CLIENT, { MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS }, &progress);
        ASSERT(map);
    }
    // Old and new map live side by side until the new one is complete.
    if (CMap * previous = MapGetCurrent())
        MapDestroy(previous);
    // Zones load before the terrain they stand on.
    if (map->zones)
        ZonesSetTerrain(map->zones, map->terrain);
    // Destroying the old map cleared the material mode that the new one had set.
    MapParamsApplyMaterialMode(map->params);
    PropSet(PROP_SLOT_MAP, map);
    return true;
}

void MapUnload () {
    MapVisDebugRelease();
    SndStopAll(UNLOAD_FADE_MS);
    if (CMap * map = MapGetCurrent()) {
        PropSet(PROP_SLOT_MAP, nullptr);
        MapDestroy(map);
    }
}

bool MapIsCreated () {
    return MapGetCurrent() != nullptr;
}

// The sound hears the map's walls through these; it lies below the map and asks them
// from it this way.
static const bool s_soundQueries = (SndRegisterMapProcs(MapIsCreated, MapQueryLineOfSight), true);

void MapGetRect (float rect[4]) {
    const MapParams & params = Current()->params;
    rect[0] = params.x0;
    rect[1] = params.y0;
    rect[2] = params.x1;
    rect[3] = params.y1;
}

void MapSetId (int mapId) {
    Current()->mapId = mapId;
}

int MapGetId () {
    return Current()->mapId;
}

void MapTileCursorBegin (CTileCursor<float> * cursor, const MapTileRect & rect) {
    TerrainHeightCursorBegin(Current()->terrain, rect, cursor);
}

void MapTileIdCursorBegin (CTileCursor<uint8_t> * cursor, const MapTileRect & rect) {
    TerrainTileCursorBegin(Current()->terrain, rect, cursor);
}

bool MapBloat (uint32_t fileId, unsigned bytes, const void * data, CByteArray * outBuffer,
    MsProgressCallback callback, void * userData) {
    MsProgress progress;
    progress.Init(callback, userData);
    CByteArray scratch;
    scratch.SetGrowth(256);
    return MapWriteBloated(fileId, MAP_TYPE_CLIENT, bytes, data, outBuffer ? outBuffer : &scratch, &progress);
}

bool MapBloatTerrainTexture (unsigned bytes, const void * data, CByteArray * newData) {
    newData->Clear();
    return TerrainTexFileBuild(bytes, data, newData);
}

bool MapQueryLineOfSight (const float from[3], const float to[3], uint32_t flags, float * fraction, float radius) {
    ASSERT(from && to);
    float local;
    if (!fraction)
        fraction = &local;
    *fraction = 1;
    CMap * map = MapGetCurrent();
    if (!map || (from[0] == to[0] && from[1] == to[1] && from[2] == to[2]))
        return false;
    const MathVec3 a = { from[0], from[1], from[2] }, b = { to[0], to[1], to[2] };
    bool blocked = map->sight && SightQueryLine(map->sight, a, b, flags, fraction, radius);
    float ground;
    if ((flags & MAP_SIGHT_TERRAIN) && map->terrain && TerrainQuerySegment(map->terrain, a, b, &ground)
        && (!blocked || ground < *fraction)) {
        *fraction = ground;
        blocked = true;
    }
    return blocked;
}

void MapSightSet (int32_t key, uint32_t value) {
    CMap * map = MapGetCurrent();
    if (map && map->sight)
        SightSet(map->sight, key, value);
}
