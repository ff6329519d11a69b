// The water of a map (chunk kind 6): a horizontal disc at a height that the
// environment gives and that rises and falls with a slow sum of sine waves, drawn with
// one of five techniques chosen from the environment's water parameters and what the
// device can do, and mirroring the scene through a reflection render target. Every map
// has water; a map without the chunk gets the defaults.
//
// Heights are z values that grow downward; the water's normal is (0, 0, -1).
//
// The environment drives it each frame (MapWaterUpdate); the map draws it and runs the
// reflection pass. Anything that changes its look (quality, radius, technique, texture
// names) drops the model, and the next update builds the whole set again. Game thread,
// with a graphics device.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"

struct CMap;
class CMapWater;
class MsProgress;
struct GrModelHandle;

const unsigned MAP_WATER_NOISE_LAYERS  = 32;
const unsigned MAP_WATER_TECHNIQUES    = 5;
const uint32_t MAP_WATER_TECHNIQUE_NONE = 5;     // nothing built yet
const float    MAP_WATER_RADIUS_DEFAULT = 28072;

// What the environment hands over each frame. Colours are bytes B, G, R, A.
struct MapWaterState {
    float   baseHeight;                     // height = wave sum x 2 x amplitude - base height
    float   radius;                         // of the disc
    float   param[9];                       // parameters 1..9 at [0]..[8]:
                                            //   1 wave amplitude, 2 noise and perturbation scale,
                                            //   3 perturbation strength, 4 perturbation scroll,
                                            //   5 pattern scale, 6 pattern scroll,
                                            //   7 fresnel strength, 8 specular strength,
                                            //   9 specular spot size
    float   windX, windY;                   // scroll direction
    uint8_t colorA[4];                      // absorption; alpha 0 hides the water unless B's alpha is set
    uint8_t colorB[4];                      // the surface's colour
};

CMapWater * MapWaterCreate ();
// Reads the chunk {u32 version, u8 high reflection quality} and its 32 noise-layer
// names (null or a list of NUL-ended names ended by an empty one). Never fails: a chunk
// without bytes means high quality, another version low; a list without 32 names gives
// grey noise layers.
CMapWater * MapWaterLoad (unsigned bytes, const void * data, const wchar_t names[]);
void        MapWaterDestroy (CMapWater * water);

float    MapWaterGetHeight (const CMapWater * water);
uint32_t MapWaterGetTechnique (const CMapWater * water);   // 0..4, MAP_WATER_TECHNIQUE_NONE before the first update

// Each frame: waves, technique, animation. focus: the point the camera looks at;
// sunDirection: unit; lightColor: ARGB of the sun. reflectionWanted: the technique
// mirrors the scene and the water shows (colour A's alpha non-zero, colour B's not 255).
void MapWaterUpdate (CMapWater * water, float elapsed, const MathVec3 & focus, const MathVec3 & sunDirection,
    uint32_t lightColor, const MapWaterState & state, bool * reflectionWanted);
// New texture names from the environment (null or empty: none); the next update
// rebuilds everything.
void MapWaterSetPatternFile (CMapWater * water, const wchar_t name[]);
void MapWaterSetPerturbationFile (CMapWater * water, const wchar_t name[]);
// Appends the water model when it is to be drawn.
void MapWaterAddToRenderList (CMapWater * water, TArray<GrModelHandle *> * models);
// Draws the models into the reflection target, clipping what lies more than one unit
// below the surface.
void MapWaterRenderReflection (CMapWater * water, uint32_t count, GrModelHandle * const models[]);

// The map's routines of chunk kind 6.
void MapWaterChunkCreate (const MathVec2 & dims, unsigned mapType, unsigned stage, MsProgress * progress, CMap * map);
void MapWaterChunkDestroy (unsigned stage, CMap * map);
int  MapWaterChunkLoad (unsigned stage, const wchar_t fileName[], unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MsProgress * progress, CMap * map);
