// The shore (chunk kind 16): animated surf along the water's edge. Designers draw
// polylines (shore chains) along the shoreline; near the camera each chain becomes a
// textured strip, chunk by chunk of 3072 units, lying just under the water surface,
// whose texture slides in and out in two overlapping wave layers. Chunks within a
// 10 x 10-chunk window around the camera hold geometry; the map visibility's coarsest
// level decides which of them are drawn.
//
// Heights are z values that grow downward. Game thread, with a graphics device once
// the window is built (the first update).
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"

struct CMap;
class CShore;
class MsProgress;
struct GrModelHandle;

const uint32_t SHORE_MAGIC   = 0x53484F52;      // "ROHS"
const uint32_t SHORE_VERSION = 3;

// rect: the map rectangle x0, y0, x1, y1.
CShore * ShoreCreate (const float rect[4]);
// Null when the chunk cannot be read or holds a chain that cannot be drawn (fewer than
// two points, an opacity outside 0..1, a texture index past the names).
CShore * ShoreImport (const float rect[4], unsigned bytes, const void * data, const wchar_t names[]);
void     ShoreDestroy (CShore * shore);
unsigned ShoreGetChainCount (const CShore * shore);

// Each frame: the window follows the eye, then the waves move and the strips follow
// the water height.
void ShoreUpdate (CShore * shore, float elapsed, float waterHeight, const MathVec3 & eye);
// The environment's sun: colours as bytes B, G, R with their intensities.
void ShoreSetLighting (CShore * shore, const MathVec3 & lightDirection, const uint8_t diffuse[3], float diffuseIntensity,
    const uint8_t ambient[3], float ambientIntensity);
// Appends the models of the window's chunks that visibility shows.
void ShoreRender (CShore * shore, TArray<GrModelHandle *> * models);

// The map's routines of chunk kind 16.
void ShoreChunkCreate (const MathVec2 & dims, unsigned mapType, unsigned stage, MsProgress * progress, CMap * map);
void ShoreChunkDestroy (unsigned stage, CMap * map);
int  ShoreChunkLoad (unsigned stage, const wchar_t fileName[], unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MsProgress * progress, CMap * map);
