// The chunk kinds of map files with their routines, and the map types' kind lists.
// A kind without routines creates and stores nothing, and its conversion copies the
// chunk as it is (as does a conversion that succeeds and writes nothing).
#include "engine/map/maplocal.h"
#include "engine/map/mapvislocal.h"
#include "engine/map/maplight.h"
#include "engine/map/mapwater.h"
#include "engine/map/collision/collision.h"
#include "engine/map/cubemap/cubemap.h"
#include "engine/map/environment/env.h"
#include "engine/map/locations/locations.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/path/path.h"
#include "engine/map/pathengine/pathengine.h"
#include "engine/map/props/props.h"
#include "engine/map/shore/shore.h"
#include "engine/map/sight/sight.h"
#include "engine/map/sound/mapsound.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/zones/zones.h"
#include "base/rtl/err.h"

namespace {

// Rows are looked up by chunk kind, so each must sit at the position of its EMapChunkKind value:
// MAP_CHUNK_PROPS is 4, and the fifth row is Props. A null create has a second effect: when a
// listed kind has neither data nor dependencies in a file, load and conversion both report it
// missing instead of going on.
const MapChunkInfo s_chunkInfo[] = {
    // create               destroy       load                convert                 name
    { nullptr,              nullptr,      MapHeaderLoad,      nullptr,                "Header" },
    { nullptr,              nullptr,      nullptr,            nullptr,                "Editor (old)" },
    { TerrainMapCreate,     TerrainMapDestroy, TerrainMapLoad, TerrainMapConvert,     "Terrain" },
    { ZonesChunkCreate,     ZonesChunkDestroy, ZonesChunkLoad, ZonesChunkConvert,     "Zones" },
    { PropsChunkCreate,     PropsChunkDestroy, PropsChunkLoad, PropsChunkConvert,     "Props" },
    { nullptr,              nullptr,      nullptr,            nullptr,                "Obsolete (1)" },
    { MapWaterChunkCreate,  MapWaterChunkDestroy, MapWaterChunkLoad, nullptr,         "Water" },
    { MapMissionCreate,     nullptr,      MapMissionLoad,     nullptr,                "Mission" },
    { PathChunkCreate,      PathChunkDestroy, PathChunkLoad,  PathChunkConvert,       "Path" },
    { EnvChunkCreate,       EnvChunkDestroy, EnvChunkLoad,    nullptr,                "Environment" },
    { LocationsChunkCreate, LocationsChunkDestroy, LocationsChunkLoad, LocationsChunkConvert, "Locations" },
    { nullptr,              nullptr,      nullptr,            nullptr,                "Obsolete (2)" },
    { MapParamsChunkCreate, nullptr,      MapParamsChunkLoad, MapParamsChunkConvert,  "Map Parameters" },
    { nullptr,              nullptr,      nullptr,            nullptr,                "Editor" },
    { CollisionChunkCreate, CollisionChunkDestroy, CollisionChunkLoad, CollisionChunkConvert, "Collision" },
    { MapLightChunkCreate,  MapLightChunkDestroy, MapLightChunkLoad, nullptr,         "Light" },
    { ShoreChunkCreate,     ShoreChunkDestroy, ShoreChunkLoad, nullptr,               "Shore" },
    { SightChunkCreate,     SightChunkDestroy, SightChunkLoad, SightChunkConvert,     "Sight" },
    { MapSoundChunkCreate,  MapSoundChunkDestroy, MapSoundChunkLoad, nullptr,         "Sound" },
    { CubeMapChunkCreate,   CubeMapChunkDestroy, CubeMapChunkLoad, nullptr,           "CubeMap" },
    { MapVisDataChunkCreate, MapVisDataChunkDestroy, MapVisDataChunkLoad, nullptr,    "VisData" },
    { OccludersChunkCreate, OccludersChunkDestroy, OccludersChunkLoad, nullptr,       "Occluders" },
    { PathEngineChunkCreate, PathEngineChunkDestroy, PathEngineChunkLoad, PathEngineChunkConvert, "PathEngine" },
};
// This catches a forgotten or extra row only. Two swapped rows still pass, so compare the order
// with the enum after an edit.
static_assert(ARRSIZE(s_chunkInfo) == MAP_CHUNK_KINDS, "s_chunkInfo out of step with EMapChunkKind");

// Static storage starts as nulls, and null selects the built-in row. Only the pointer is kept, so
// an installed row must outlive its use here.
const MapChunkInfo * s_override[MAP_CHUNK_KINDS];   // tests' rows

// The order is the load order, and maps are destroyed in reverse. Map Parameters must stay ahead
// of the layers, because MapLoadFromMemory sizes a layer it has to create from the rectangle in
// map->params.
const MapKindEntry s_clientKinds[] = {
    { MAP_CHUNK_HEADER, 0 }, { MAP_CHUNK_PARAMS, 0 }, { MAP_CHUNK_PROPS, 0 }, { MAP_CHUNK_ZONES, 0 },
    { MAP_CHUNK_COLLISION, 0 }, { MAP_CHUNK_CUBEMAP, 0 }, { MAP_CHUNK_TERRAIN, 0 }, { MAP_CHUNK_MISSION, 0 },
    { MAP_CHUNK_WATER, 0 }, { MAP_CHUNK_PATH, 0 }, { MAP_CHUNK_ENVIRONMENT, 0 }, { MAP_CHUNK_LOCATIONS, 0 },
    { MAP_CHUNK_LIGHT, 0 }, { MAP_CHUNK_SHORE, 0 }, { MAP_CHUNK_SIGHT, 0 }, { MAP_CHUNK_SOUND, 0 },
    { MAP_CHUNK_VISDATA, 0 }, { MAP_CHUNK_OCCLUDERS, 0 }, { MAP_CHUNK_PATHENGINE, 0 },
};
static_assert(ARRSIZE(s_clientKinds) == 19, "client maps have 19 kinds");

// The client kinds in the same order, with the old editor chunk added after Map Parameters and the
// editor chunk at the end. Neither addition has a create routine, so MapConvert refuses an edit
// source that lacks one of them.
const MapKindEntry s_editKinds[] = {
    { MAP_CHUNK_HEADER, 0 }, { MAP_CHUNK_PARAMS, 0 }, { MAP_CHUNK_EDITOR_OLD, 0 }, { MAP_CHUNK_PROPS, 0 },
    { MAP_CHUNK_ZONES, 0 }, { MAP_CHUNK_COLLISION, 0 }, { MAP_CHUNK_CUBEMAP, 0 }, { MAP_CHUNK_TERRAIN, 0 },
    { MAP_CHUNK_MISSION, 0 }, { MAP_CHUNK_WATER, 0 }, { MAP_CHUNK_PATH, 0 }, { MAP_CHUNK_ENVIRONMENT, 0 },
    { MAP_CHUNK_LOCATIONS, 0 }, { MAP_CHUNK_LIGHT, 0 }, { MAP_CHUNK_SHORE, 0 }, { MAP_CHUNK_SIGHT, 0 },
    { MAP_CHUNK_SOUND, 0 }, { MAP_CHUNK_VISDATA, 0 }, { MAP_CHUNK_OCCLUDERS, 0 }, { MAP_CHUNK_PATHENGINE, 0 },
    { MAP_CHUNK_EDITOR, 0 },
};
static_assert(ARRSIZE(s_editKinds) == 21, "edit maps have 21 kinds");

// MAP_KIND_NO_DEPENDENCIES makes MapConvert ignore the source's lists for Props and Terrain, so a
// converted server map carries no file names for them. The loader does not look at the flag; it
// reads a list whenever the container has one.
const MapKindEntry s_serverKinds[] = {
    { MAP_CHUNK_HEADER, 0 }, { MAP_CHUNK_PARAMS, 0 }, { MAP_CHUNK_PROPS, MAP_KIND_NO_DEPENDENCIES },
    { MAP_CHUNK_TERRAIN, MAP_KIND_NO_DEPENDENCIES }, { MAP_CHUNK_MISSION, 0 }, { MAP_CHUNK_PATH, 0 },
    { MAP_CHUNK_LOCATIONS, 0 }, { MAP_CHUNK_SIGHT, 0 }, { MAP_CHUNK_PATHENGINE, 0 },
};
static_assert(ARRSIZE(s_serverKinds) == 9, "server maps have 9 kinds");

// Indexed by EMapType. The third value is the stage whose chunks the loader asks for, and the
// fourth goes to RiffCreate when a container is written. Loading does not compare the container
// type with the map type: it takes 1 or 3 for either.
const MapTypeInfo s_typeInfo[] = {
    { s_clientKinds, ARRSIZE(s_clientKinds), MAP_STAGE_BLOAT, 3 },   // MAP_TYPE_CLIENT
    { s_editKinds,   ARRSIZE(s_editKinds),   MAP_STAGE_RAW,   1 },   // MAP_TYPE_EDIT
    { s_serverKinds, ARRSIZE(s_serverKinds), MAP_STAGE_BLOAT, 1 },   // MAP_TYPE_SERVER
    { s_editKinds,   ARRSIZE(s_editKinds),   MAP_STAGE_BLOAT, 1 },   // MAP_TYPE_EDIT_BLOATED
};
static_assert(ARRSIZE(s_typeInfo) == MAP_TYPES, "s_typeInfo out of step with EMapType");

} // namespace

// Loading, conversion and destruction all fetch their routines here, so an override changes all
// three. Swapping a row while a map exists would destroy its layer with routines other than those
// that built it.
const MapChunkInfo & MapChunkGetInfo (unsigned kind) {
    ASSERT(kind < ARRSIZE(s_chunkInfo));
    return s_override[kind] ? *s_override[kind] : s_chunkInfo[kind];
}

// Passing null brings the built-in row back.
void MapChunkSetInfo (unsigned kind, const MapChunkInfo * info) {
    ASSERT(kind < ARRSIZE(s_chunkInfo));
    s_override[kind] = info;
}

const MapTypeInfo & MapTypeGetInfo (unsigned mapType) {
    ASSERT(mapType < MAP_TYPES);
    return s_typeInfo[mapType];
}
