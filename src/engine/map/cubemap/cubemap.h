// Cube-map sample points of a map (chunk kind 19): points in the world, each with a
// cube texture of the surroundings seen from it; a model is lit by the texture of the
// sample nearest to it. The chunk keeps one-byte section tags without lengths in every
// stage. Cube images are DDS files; one that cannot be read is logged and shows solid
// white. Game thread.
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"

struct CMap;
class CCubeMap;
class MsProgress;
struct GrTextureCubeHandle;

const uint32_t CUBEMAP_MAGIC   = 0x45425543;     // "CUBE"
const uint32_t CUBEMAP_VERSION = 2;
const uint32_t CUBEMAP_FLAG_FIRST = 0x1;         // the first sample's texture is served by MapCubeMapGetFirst

CCubeMap * CubeMapCreate ();
// Null, logged by the caller, when the chunk cannot be read.
CCubeMap * CubeMapLoad (unsigned bytes, const void * data);
void       CubeMapDestroy (CCubeMap * cubeMap);        // closes every texture
unsigned   CubeMapGetCount (const CCubeMap * cubeMap);

// Of the current map: the texture of the sample nearest to point (the first of equals),
// or a grey default made once; the handle stays the layer's.
GrTextureCubeHandle * MapCubeMapFind (const MathVec3 & point);
// A new handle on the first sample's texture when which is 1 and that sample carries
// CUBEMAP_FLAG_FIRST; else, and without a map, null.
GrTextureCubeHandle * MapCubeMapGetFirst (unsigned which);

// The map's routines of chunk kind 19.
void CubeMapChunkCreate (const MathVec2 & dims, unsigned mapType, unsigned stage, MsProgress * progress, CMap * map);
void CubeMapChunkDestroy (unsigned stage, CMap * map);
int  CubeMapChunkLoad (unsigned stage, const wchar_t fileName[], unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MsProgress * progress, CMap * map);
