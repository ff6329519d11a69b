// The map's lights (chunk kind 15): omni point lights placed in the map, each handed to
// the graphics core as a light of the default zone while the map lives.
//
// Game thread, with the graphics core up when a chunk holds lights.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"

struct CMap;
class MsProgress;
struct GrLightHandle;

const uint32_t MAP_LIGHT_MAGIC   = 0x4554494C;      // "LITE"
const uint32_t MAP_LIGHT_VERSION = 2;

struct MapLightRecord {
    MathVec3 position;
    uint32_t colour;                        // 0x00RRGGBB as the file's three bytes
    float    intensity;
    float    nearDistance, farDistance;
};

class CMapLight {
public:
    TArray<MapLightRecord>  lights = TArray<MapLightRecord>(9);
    TArray<GrLightHandle *> handles = TArray<GrLightHandle *>(64);
};

CMapLight * MapLightCreate ();
void        MapLightDestroy (CMapLight * light);             // closes every light handle
// False, nothing added, when the header or version differs or the records do not fit.
bool        MapLightLoad (CMapLight * light, unsigned bytes, const void * data);

// The map's routines of chunk kind 15.
void MapLightChunkCreate (const MathVec2 & dims, unsigned mapType, unsigned stage, MsProgress * progress, CMap * map);
void MapLightChunkDestroy (unsigned stage, CMap * map);
int  MapLightChunkLoad (unsigned stage, const wchar_t fileName[], unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MsProgress * progress, CMap * map);
