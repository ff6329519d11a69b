// Inside the world map core: the map record, the chunk kinds' rows and the conversion
// state. Layers of the map plug their chunk kind in through a row of four routines
// (MapChunkInfo); a kind without routines (the editor's and the obsolete ones) stores
// nothing and succeeds.
//
// Threads: the game thread; the current map lives in slot 5 of the thread's property
// context (PROP_SLOT_MAP).
#pragma once
#include <cstdint>
#include "engine/map/map.h"
#include "engine/map/mapfile.h"
#include "engine/map/mapvis.h"
#include "engine/map/services/msprogress.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/str.h"

// Layers, defined by their modules.
class CCollision;
class CCubeMap;
class CEnvironment;
class CLocations;
class CMapLight;
class CMapSound;
class CMapVisData;
class CMapWater;
class COccluders;
class CPathEngine;
class CPathMap;
class CProps;
class CShore;
class CSight;
class CTerrain;
class CZones;
class CMapOverlay;
struct GrModelHandle;
struct GrTextureHandle;

//===========================================================================
// Map Parameters, Header and Mission
//===========================================================================
const float    MAP_CHUNK_DIMS             = 3072;     // world units across a terrain chunk
const unsigned MAP_CHUNKS_PER_SIDE_MAX    = 127;      // partitions of 16 tiles stay below 256 tiles
const unsigned MAP_PARAMS_REVISION_SHIFT  = 24;
const uint32_t MAP_PARAMS_FLAG_REVISION_3 = 0x20;     // set when the revision is 3 or more
const unsigned MAP_PARAMS_REVISION_CURRENT = 3;

struct MapParams {
    float    x0, y0, x1, y1;                // map rectangle, world units
    uint32_t flags;                         // bits 24..31 the map revision
    uint32_t guid[4];
};

inline unsigned MapParamsGetRevision (const MapParams & params) {
    return params.flags >> MAP_PARAMS_REVISION_SHIFT;
}

struct MapMission {
    TArray<MapMissionStart> starts[MAP_MISSION_START_TYPES] = { TArray<MapMissionStart>(16),
        TArray<MapMissionStart>(16), TArray<MapMissionStart>(16) };
    MathVec3                loadingEye = {};
    MathVec3                loadingTarget = {};
};

// Map Parameters of an empty map of dims (whole chunks) centred on the origin, at the
// current revision.
void MapParamsCreateDefault (const MathVec2 & dims, MapParams * params);
// Reads a Map Parameters chunk; the guid is stored combined with the file name, and a
// stored revision of 0 (optional out) reads as 1. False, params unchanged, for a chunk
// that is cut, of another format or whose rectangle no map can have.
bool MapParamsLoad (const wchar_t fileName[], unsigned bytes, const void * data, MapParams * params,
    unsigned * storedRevision);
// Whether a rectangle can be a map's: finite, whole chunks, at most
// MAP_CHUNKS_PER_SIDE_MAX a side.
bool MapParamsIsValidRect (float x0, float y0, float x1, float y1);
// The model material mode of the map's revision; and back to 0 when a map goes.
void MapParamsApplyMaterialMode (const MapParams & params);
void MapParamsResetMaterialMode ();

//===========================================================================
// Ground overlays (mapoverlay.cpp): every overlay of the map, drawn in list order
//===========================================================================
struct MapOverlayLayer {
    MapOverlayLayer ();
    ~MapOverlayLayer ();                    // every overlay was released before
    MapOverlayLayer (const MapOverlayLayer &) = delete;
    MapOverlayLayer & operator= (const MapOverlayLayer &) = delete;

    TList<CMapOverlay> list;
    double             time = 0;            // seconds of animation
    bool               rebuildAll = false;  // the camera moved: drape every overlay again
};

// Appends the visible overlays' models, rebuilding and animating them first.
void MapOverlayLayerRender (MapOverlayLayer * layer, float elapsed, TArray<GrModelHandle *> * models);

//===========================================================================
// The map
//===========================================================================
const uint32_t MAP_UPDATE_FLAG_UPDATED      = 1;    // updated since MapRenderFrame's reset
const uint32_t MAP_UPDATE_FLAG_DEVICE_RESET = 2;    // the first update's device reset was done
const uint32_t MAP_RENDER_FLAG_OVERLAYS     = 1;
const uint32_t MAP_RENDER_FLAG_REFLECTION   = 2;    // rewritten by every update

struct CMap {
    explicit CMap (unsigned type) : mapType(type) {}
    CMap (const CMap &) = delete;
    CMap & operator= (const CMap &) = delete;

    unsigned       mapType;
    MapParams      params = {};
    CLocations *   locations = nullptr;
    MapMission     mission;
    CPathMap *     path = nullptr;
    CPathEngine *  pathEngine = nullptr;
    CProps *       props = nullptr;
    CSight *       sight = nullptr;
    CTerrain *     terrain = nullptr;
    CCollision *   collision = nullptr;
    int            mapId = 0;
    CCubeMap *     cubeMap = nullptr;
    CEnvironment * environment = nullptr;
    CMapLight *    light = nullptr;
    COccluders *   occluders = nullptr;
    CShore *       shore = nullptr;
    CMapSound *    sound = nullptr;
    CMapVisData *  visData = nullptr;
    CMapWater *    water = nullptr;
    CZones *       zones = nullptr;

    // The frame's state (mapframe.cpp).
    uint32_t                frameCounter = 0;
    MathVec3                eye = {}, target = {}, up = {};
    uint32_t                cinematic = 0;
    uint32_t                updateFlags = 0;
    uint32_t                pathDisplay = 0;
    GrTextureHandle *       pathTexture = nullptr;      // the walkable-area picture while shown
    MapOverlayLayer         overlays;
    uint32_t                renderFlags = ~0u;
    TArray<GrModelHandle *> renderModels = TArray<GrModelHandle *>(64);
    TArray<uint8_t>         propSightStates = TArray<uint8_t>(16);    // by prop index
};

// The thread's current map, or null.
CMap * MapGetCurrent ();
// What the frame keeps of a map that goes (mapframe.cpp).
void   MapFrameRelease (CMap * map);

//===========================================================================
// Chunk kinds and map types
//===========================================================================
// What the conversion of one file builds for the kinds converted after it.
struct MapConvertState {
    MapParams    params;
    CProps *     props;
    CZones *     zones;
    CTerrain *   terrain;
    CCollision * collision;
};

// The four routines of a kind, any of which may be absent. Names are null or a list of
// NUL-ended names ended by an empty one. load and convert return non-zero on success;
// a convert that succeeds and writes nothing has the source bytes copied.
typedef void (* MapChunkCreateProc) (const MathVec2 & dims, unsigned mapType, unsigned stage, MsProgress * progress,
    CMap * map);
typedef void (* MapChunkDestroyProc) (unsigned stage, CMap * map);
typedef int  (* MapChunkLoadProc) (unsigned stage, const wchar_t fileName[], unsigned mapType, unsigned bytes,
    const void * data, const wchar_t names[], MsProgress * progress, CMap * map);
typedef int  (* MapChunkConvertProc) (unsigned stage, unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MapConvertState * state, MsProgress * progress, CByteArray * dst);

struct MapChunkInfo {
    MapChunkCreateProc  create;
    MapChunkDestroyProc destroy;
    MapChunkLoadProc    load;
    MapChunkConvertProc convert;
    const char *        name;
};

const MapChunkInfo & MapChunkGetInfo (unsigned kind);
// For tests: a row of their own for a kind; null puts the built-in row back.
void MapChunkSetInfo (unsigned kind, const MapChunkInfo * info);

const uint32_t MAP_KIND_NO_DEPENDENCIES = 1;    // the converter neither reads nor writes the kind's list

struct MapKindEntry {
    uint32_t kind;
    uint32_t flags;
};

struct MapTypeInfo {
    const MapKindEntry * kinds;
    unsigned             count;
    unsigned             stage;
    unsigned             containerType;
};
const MapTypeInfo & MapTypeGetInfo (unsigned mapType);

// The routines of the kinds built here.
int  MapHeaderLoad (unsigned stage, const wchar_t fileName[], unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MsProgress * progress, CMap * map);
void MapParamsChunkCreate (const MathVec2 & dims, unsigned mapType, unsigned stage, MsProgress * progress, CMap * map);
int  MapParamsChunkLoad (unsigned stage, const wchar_t fileName[], unsigned mapType, unsigned bytes,
    const void * data, const wchar_t names[], MsProgress * progress, CMap * map);
int  MapParamsChunkConvert (unsigned stage, unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MapConvertState * state, MsProgress * progress, CByteArray * dst);
void MapMissionCreate (const MathVec2 & dims, unsigned mapType, unsigned stage, MsProgress * progress, CMap * map);
int  MapMissionLoad (unsigned stage, const wchar_t fileName[], unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MsProgress * progress, CMap * map);

//===========================================================================
// Shared by the loader's modules
//===========================================================================
// The loader's messages: none while an event recording plays back.
void MapLogMsg (int severity, const char format[], ...) STR_FORMAT_A(2, 3);
