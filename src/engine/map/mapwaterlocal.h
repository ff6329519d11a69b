// Inside the water: the built-in materials and programs, the textures it computes and
// the sizes it chooses, for the water's own files and its tests.
#pragma once
#include <cstdint>
#include "engine/map/mapwater.h"
#include "engine/gr/img/imgblt.h"

struct GrTextureHandle;

// The compiled materials, one "AMAT" blob per technique (techniques 3 and 4 for devices
// without programmable materials).
enum EMapWaterBlob : uint32_t {
    MAP_WATER_BLOB_PATTERN,                 // technique 0
    MAP_WATER_BLOB_NOISE,                   // 1: one material per noise layer
    MAP_WATER_BLOB_PERTURB,                 // 2
    MAP_WATER_BLOB_FRESNEL,                 // 3
    MAP_WATER_BLOB_SPECULAR,                // 4
    MAP_WATER_BLOBS
};

struct MapWaterBlob {
    uint32_t     bytes;
    const void * data;
};

// The pass programs of techniques 3 and 4 on devices with programmable materials.
enum EMapWaterProgram : uint32_t {
    MAP_WATER_PROGRAM_VS_FRESNEL,
    MAP_WATER_PROGRAM_PS_FRESNEL,
    MAP_WATER_PROGRAM_VS_SPECULAR,
    MAP_WATER_PROGRAM_PS_SPECULAR,
    MAP_WATER_PROGRAMS
};

struct MapWaterProgram {
    uint32_t             kind;              // GR_PROGRAM_PIXEL or GR_PROGRAM_VERTEX
    uint32_t             words;
    const uint32_t *     tokens;
    uint32_t             constantCount;
    const char * const * constants;
};

const MapWaterBlob *    IMapWaterGetBlob (uint32_t role);
const MapWaterProgram & IMapWaterGetProgram (uint32_t program);

// Texture stages of the materials, in the order of the textures each takes.
const uint32_t MAP_WATER_STAGE_PATTERN    = 0;
const uint32_t MAP_WATER_STAGE_REFLECTION = 1;
const uint32_t MAP_WATER_STAGE_PERTURB    = 2;
const uint32_t MAP_WATER_STAGE_SPECULAR   = 3;
const uint32_t MAP_WATER_STAGE_STRENGTH   = 4;

// Sides of the procedural textures.
const unsigned MAP_WATER_FRESNEL_CX  = 256, MAP_WATER_FRESNEL_CY = 4;
const unsigned MAP_WATER_PERTURB_CX  = 256, MAP_WATER_PERTURB_CY = 256;
const unsigned MAP_WATER_SPECULAR_CX = 256, MAP_WATER_SPECULAR_CY = 256;

// One level of a procedural texture (width x height texels, row-major): fresnel 8-bit
// alpha, perturbation two signed bytes (channel 1 then 2), specular 8-bit luminance.
void IMapWaterFresnelLevel (unsigned width, unsigned height, uint8_t out[]);
void IMapWaterPerturbLevel (unsigned level, unsigned width, unsigned height, int8_t out[]);
void IMapWaterSpecularLevel (unsigned width, unsigned height, uint8_t out[]);

// The reflection target's size for a back buffer (0 x 0 below 2 a side).
Coord2u IMapWaterReflectionSize (uint32_t width, uint32_t height, uint32_t highQuality);

struct MapWaterInspect {
    uint32_t          reflectQuality;
    uint32_t          available[MAP_WATER_TECHNIQUES];
    Coord2u           reflectionDims;
    GrTextureHandle * reflection;
    GrModelHandle *   model;
    uint32_t          draw;
    uint32_t          absorption;           // ARGB
    unsigned          noiseNames;           // names kept (0 or 32)
    unsigned          textures;             // textures held
};
void IMapWaterInspect (const CMapWater * water, MapWaterInspect * out);
// The wave phases, scroll offsets and noise layer start afresh (module state).
void IMapWaterResetPhases ();
