// The map's environment (chunk kind 9): a global environment for the whole map and
// area environments, circles or polygons on the map plane, that take over near their
// place. Each is a bundle of clouds, post-processing, fog and haze, light, a name
// slot, sky, water look and wind. Once a frame the layer weighs the area environments
// at the focus point, blends them with the global one and hands the result to the
// device (fog, haze, only on change), post-processing, the model wind, the water, and
// its own clouds, sky and lights. Fireworks switch the global environment to a night
// look while they run.
//
// Colours are BGR in the low three bytes of a word (water colours BGRA). Heights grow
// downward. Game thread only, with a graphics device for drawing.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"

class CEnvironment;
class CMapWater;
class CTerrain;
class MsProgress;
struct CMap;
struct MapParams;
struct GrModelHandle;

const float ENV_FAR_DISTANCE = 33941;           // sky dome and water disc radius

// Ambient colour and intensity, diffuse colour and intensity, sun angle (radians).
struct EnvLightValues {
    uint32_t ambientColor;
    float    ambientIntensity;
    uint32_t diffuseColor;
    float    diffuseIntensity;
    float    sunAngle;
};

// The default environment over the map rectangle, no terrain, no water.
CEnvironment * EnvCreateDefault (const MapParams & params);
// The chunk's environment, or null (logged) when it cannot be read. names: null or the
// chunk's NUL-ended dependency names ended by an empty one.
CEnvironment * EnvLoad (const MapParams & params, unsigned bytes, const void * data, const wchar_t names[],
    const CTerrain * terrain, CMapWater * water);
// Also resets the device fog and haze and all post-processing. Null is ignored.
void EnvDestroy (CEnvironment * env);

// Each frame: evaluation at the focus point, then the device, wind, clouds, light,
// sky and water. viewDirection: the camera's, unit.
void EnvUpdate (CEnvironment * env, CMapWater * water, float elapsed, const MathVec3 & focus,
    const MathVec3 & viewDirection);
// Appends clouds, sky and fireworks, drawn eye-relative (the eye at the horizontal
// origin) at the eye's height.
void EnvRender (CEnvironment * env, const MathVec3 & eye, TArray<GrModelHandle *> * models);

// Values of the last blend.
float    EnvGetWaterBaseHeight (const CEnvironment * env);
uint32_t EnvGetWaterType (const CEnvironment * env);
uint32_t EnvGetWaterFlags (const CEnvironment * env);
float    EnvGetWaterResult (const CEnvironment * env);
uint32_t EnvGetFogColor (const CEnvironment * env);
// Fog end x fog scale (x (scale + 0.5) above a scale of 1).
float    EnvGetDrawDistance (const CEnvironment * env);
float    EnvGetWindFactor (const CEnvironment * env);       // wind speed / 800
void     EnvGetLight (const CEnvironment * env, EnvLightValues * values);
void     EnvGetGlobalLight (const CEnvironment * env, EnvLightValues * values);
void     EnvGetLightDirection (const CEnvironment * env, MathVec3 * direction);
// Whether the environment was read from the map's chunk (else it is the default one).
bool     EnvIsFromChunk (const CEnvironment * env);

// Process-wide fog distance scale, at least 0.1 (the detail switch sets 1.55 and 1).
void EnvSetFogScale (float scale);
// Copies the to-tag's environment over the from-tag's (the global one when from is
// unknown) at once; seconds is accepted for callers and not used. Unknown to-tag:
// logged, nothing changes.
void EnvFade (CEnvironment * env, uint32_t fromTag, uint32_t toTag, float seconds);
// Nothing while fireworks run. textures: four particle textures; sound may be null.
void EnvFireworksStart (CEnvironment * env, const wchar_t * const textures[4], const wchar_t skyTexture[],
    const wchar_t sound[], uint32_t mode);
void EnvFireworksStop (CEnvironment * env);
bool EnvFireworksRunning (const CEnvironment * env);
// 0 the default light zone, 1 the view-lit zone, 2 the sun's copy.
void EnvSetLightZone (CEnvironment * env, uint32_t zone);

// The map's routines of chunk kind 9.
void EnvChunkCreate (const MathVec2 & dims, unsigned mapType, unsigned stage, MsProgress * progress, CMap * map);
void EnvChunkDestroy (unsigned stage, CMap * map);
int  EnvChunkLoad (unsigned stage, const wchar_t fileName[], unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MsProgress * progress, CMap * map);
