// Inside the environment layer: the records, the blend, the clouds and sky, the light
// and the fireworks.
#pragma once
#include <cstdint>
#include "engine/map/environment/env.h"
#include "engine/map/maplocal.h"
#include "engine/map/mapwater.h"
#include "engine/services/partition.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"

//===========================================================================
// Records
//===========================================================================
// Component bits of an environment's mask; bit 4 is never set.
const uint32_t ENV_MASK_CLOUDS   = 0x1;
const uint32_t ENV_MASK_POSTPROC = 0x2;
const uint32_t ENV_MASK_FOG      = 0x4;
const uint32_t ENV_MASK_LIGHT    = 0x8;
const uint32_t ENV_MASK_NAME     = 0x20;
const uint32_t ENV_MASK_SKY      = 0x40;
const uint32_t ENV_MASK_WATER    = 0x80;
const uint32_t ENV_MASK_WIND     = 0x100;
const uint32_t ENV_MASK_ALL      = 0xFFFFFFFF;

const uint32_t ENV_WATER_TYPES   = 4;
const uint32_t ENV_WATER_FLAGS   = 0x7;
const unsigned ENV_WATER_PARAMS  = 9;
const int32_t  ENV_INDEX_GLOBAL  = -1;
const uint32_t ENV_TAG_NO_BLEND  = 0x1;         // takes no part in the position blend

// The leading part of an environment: copied as one block (template, area set-up,
// blended result, the saved global environment under fireworks). Names are interned
// (EnvNameIntern) and compare by pointer.
struct EnvRecordData {
    float            centreX, centreY;
    float            innerSq, outerSq;          // circle: full weight inside inner; polygon: fade distance
    uint32_t         mask;
    // Clouds.
    float            cloudOpacity, cloudThickness, cloudAltitude, cloudTexScale, cloudScroll;
    const wchar_t *  cloudTexture;
    // Post-processing.
    float            bloom, tint2, tint1;
    uint32_t         tintColor;
    // Fog and haze (the haze range is used negated).
    uint32_t         fogColor;
    float            fogStart, fogEnd, hazeStart, hazeEnd;
    // Light.
    uint32_t         ambientColor;
    float            ambientIntensity;
    uint32_t         diffuseColor;
    float            diffuseIntensity;
    float            sunAngle;
    const wchar_t *  nameSlot;                  // kept, never consumed
    // Sky.
    float            domeScale, hazeOffset, hazeDistance;
    const wchar_t *  rampTexture;
    const wchar_t *  skyCloudTexture;
    const wchar_t *  domeTexture;
    float            scroll1, scroll2, sunSize;
    const wchar_t *  sunTexture;
    // Water.
    uint32_t         waterType, waterFlags;
    float            waterHeight;
    float            waterParam[ENV_WATER_PARAMS];
    uint32_t         waterColorA, waterColorB;  // BGRA
    const wchar_t *  patternTexture;
    const wchar_t *  perturbTexture;
    // Wind.
    float            windHeading, windPitch, windGust, windSpeed;
};

struct EnvTag;

struct EnvRecord {
    EnvRecordData     data;
    int32_t           index = ENV_INDEX_GLOBAL; // in envArray, -1 for the global environment
    PartitionLink     link;
    EnvTag *          tag = nullptr;
    TArray<MathVec2>  polygon{ 32 };
};

struct EnvTag {
    uint32_t          tag;
    int32_t           index;                    // -1: the global environment
    uint32_t          flags;
    THashLink<EnvTag> hash;
};

// Names: interned case-insensitively, reference-counted.
const wchar_t * EnvNameIntern (const wchar_t name[]);   // null and "" give null
void            EnvNameAddRef (const wchar_t * name);   // an interned name or null
void            EnvNameRelease (const wchar_t * name);
unsigned        EnvNameGetCount ();                     // distinct live names
void EnvRecordAddRefNames (const EnvRecordData & data);
void EnvRecordReleaseNames (EnvRecordData * data);      // and clears them

extern const EnvRecordData s_envDefault;

// Closes a graphics handle, if any, and clears it.
template <class H>
void EnvCloseHandle (H * handle) {
    if (*handle)
        HandleClose((HHandle)*handle);
    *handle = nullptr;
}

// Whether the area environment covers p, and its weight there.
bool EnvRecordWeight (const EnvRecord & env, const MathVec2 & p, float * weight);

//===========================================================================
// Selections of the clouds and sky
//===========================================================================
struct EnvSelect {
    int32_t index;
    float   weight;
};
const int32_t ENV_SIGNATURE_FORCE = -2;

void    EnvSelectAdd (TArray<EnvSelect> * select, int32_t index, float weight);   // merges equal indexes
void    EnvSelectNormalize (TArray<EnvSelect> * select, float total);
// Sorted by weight, largest first, and cut to two renormalised entries.
void    EnvSelectKeepTwo (TArray<EnvSelect> * select);
int32_t EnvSelectSignature (const TArray<EnvSelect> & select);

//===========================================================================
// Clouds and sky
//===========================================================================
const unsigned ENV_CLOUD_ALPHA_TEXTURES = 5;
const unsigned ENV_CLOUD_DISC_VERTICES  = 169;
const unsigned ENV_CLOUD_DISC_INDICES   = 3 * (24 + 6 * 23 * 2);
const float    ENV_CLOUD_DISC_RADIUS    = 28072;
const float    ENV_CLOUD_TEXTURE_SPAN   = 56144;
const unsigned ENV_SKY_DOME_RINGS       = 11;
const unsigned ENV_SKY_RING_VERTICES    = 24;
const unsigned ENV_SKY_DOME_VERTICES    = ENV_SKY_DOME_RINGS * ENV_SKY_RING_VERTICES;
const unsigned ENV_SKY_DOME_INDICES     = 3 * 2 * 23 * (ENV_SKY_DOME_RINGS - 1);
const unsigned ENV_SKY_LAYERS_MAX       = 2;
const uint32_t ENV_VERTEX_FVF           = 0x109;   // position, colour, one coordinate pair
const uint32_t ENV_CAPS_SHADERS         = 0x808000;
const uint32_t ENV_CAPS_PROGRAMS        = 0x200;
const uint32_t ENV_DRAW_LAYER           = 4;

struct EnvVertex {
    float    x, y, z;
    uint32_t color;
    float    u, v;
};
static_assert(sizeof(EnvVertex) == 24, "vertex format 0x109 is 24 bytes");

// Geometry of the disc and the dome (distance F), built into the arrays given.
void EnvCloudsBuildDiscVertices (EnvVertex vertices[ENV_CLOUD_DISC_VERTICES], uint16_t indices[ENV_CLOUD_DISC_INDICES]);
void EnvSkyBuildDomeVertices (float distance, EnvVertex vertices[ENV_SKY_DOME_VERTICES],
    uint16_t indices[ENV_SKY_DOME_INDICES]);
// Alpha of a cloud layer above ground height g (up is -z: g = -z).
float EnvCloudsGroundAlpha (float altitude, float thickness, float g);

struct CEnvClouds {
    HGrTexture        alphaTexture[ENV_CLOUD_ALPHA_TEXTURES] = {};
    float             alphaKey[ENV_CLOUD_ALPHA_TEXTURES] = {};
    int32_t           signature = ENV_SIGNATURE_FORCE;
    MathVec2          scroll = {};
    CEnvironment *    env = nullptr;
    HGrGeoset         disc = nullptr;
    HGrModel          model[2] = {};
    TArray<EnvSelect> select{ 32 };
    bool              usesAlpha[2] = {};
    // Kept per model: its environment's altitude, the key of its alpha texture.
    int32_t           modelIndex[2] = { ENV_INDEX_GLOBAL, ENV_INDEX_GLOBAL };
};

// The dome programs of shader devices (envskyshader.cpp): pass programs for devices
// with programmable materials, stored compiled materials of the same arithmetic below.
enum EEnvSkyPixelProgram : uint32_t {
    ENV_SKY_PS_A1, ENV_SKY_PS_A2, ENV_SKY_PS_B1, ENV_SKY_PS_B2, ENV_SKY_PIXEL_PROGRAMS
};
enum EEnvSkyVertexProgram : uint32_t {
    ENV_SKY_VS_B, ENV_SKY_VS_A, ENV_SKY_VERTEX_PROGRAMS
};
enum EEnvSkyBlob : uint32_t {
    ENV_SKY_BLOB_A1, ENV_SKY_BLOB_A2, ENV_SKY_BLOB_B1, ENV_SKY_BLOB_B2, ENV_SKY_BLOBS
};
struct EnvSkyCode {
    uint32_t         words;
    const uint32_t * tokens;
};
const unsigned ENV_SKY_PROGRAM_CONSTANTS = 8;
extern const char * const ENV_SKY_CONSTANTS[ENV_SKY_PROGRAM_CONSTANTS];   // c0 .. c7 of the pass programs
const EnvSkyCode & IEnvSkyGetPixelProgram (uint32_t program);
const EnvSkyCode & IEnvSkyGetVertexProgram (uint32_t program);
const EnvSkyCode & IEnvSkyGetBlob (uint32_t blob);          // "AMAT" data, words

struct EnvSkyTexture {
    const wchar_t *          name;               // a copy, compared case-sensitively
    HGrTexture               texture;
    THashLink<EnvSkyTexture> hash;
    uint32_t                 key;
};

struct CEnvSky {
    uint32_t          blendWeights0Id = 0, blendWeights1Id = 0;
    int32_t           signature = ENV_SIGNATURE_FORCE;
    uint32_t          cloudScroll1Id = 0, cloudScroll2Id = 0;
    bool              secondDome = true;
    CEnvironment *    m_env = nullptr;
    float             domeDistance = 0;
    float             m_farDist = 0;
    uint32_t          hazeScaleId = 0;
    bool              created = false;
    HGrModel          domeA = nullptr;
    HGrModel          domeB = nullptr;
    HGrTexture        m_placeHolderTexture = nullptr;
    THash<EnvSkyTexture> cache;
    float             scroll1 = 0;
    float             scroll2 = 1.5707964f;
    TArray<EnvSelect> m_selectArray{ 32 };
    HGrModel          sun = nullptr;
    bool              m_useShaders = false;
    HGrGeoset         domeGeoset = nullptr;
    HGrMaterial       domeMaterial = nullptr;    // what dome A draws with
    bool              domeAShaded = false;       // ... and whether it is the shader form
    HGrMaterial       domeBMaterial = nullptr;
    HGrMaterialProgram pixelProgram[ENV_SKY_PIXEL_PROGRAMS] = {};
    HGrMaterialProgram vertexProgram[ENV_SKY_VERTEX_PROGRAMS] = {};
};

void EnvCloudsConstruct (CEnvClouds * clouds);
void EnvCloudsDestroy (CEnvClouds * clouds);
void EnvCloudsBuildAlphaTextures (CEnvClouds * clouds, const CTerrain * terrain);
void EnvCloudsUpdate (CEnvClouds * clouds, float elapsed, const MathVec3 & windBase);
void EnvCloudsRender (CEnvClouds * clouds, const MathVec3 & eye, TArray<GrModelHandle *> * models);
void EnvCloudsInvalidate (CEnvClouds * clouds);

void EnvSkyConstruct (CEnvSky * sky);
void EnvSkyDestroy (CEnvSky * sky);
void EnvSkyUpdate (CEnvSky * sky, float elapsed, CEnvironment * env, const EnvRecordData & blended);
void EnvSkyRender (CEnvSky * sky, const EnvRecordData & blended, TArray<GrModelHandle *> * models);
void EnvSkyPreloadTexture (CEnvSky * sky, const wchar_t name[]);
void EnvSkyInvalidate (CEnvSky * sky);
// Shader devices: programs and dome B at creation; the dome materials of the shader
// form (null when refused: dome A then takes the fixed-function form, dome B keeps its
// material).
void        EnvSkyShaderCreate (CEnvSky * sky);
void        EnvSkyShaderDestroy (CEnvSky * sky);
HGrMaterial EnvSkyShaderMaterialA (CEnvSky * sky, unsigned layers, const HGrTexture ramps[], const HGrTexture clouds[]);
HGrMaterial EnvSkyShaderMaterialB (CEnvSky * sky, unsigned layers, const HGrTexture domes[]);
// The fixed-function dome's blend colour of the first of two entries.
uint32_t EnvSkyBlendColor (float weight0);
// The shader haze constant's x for haze distance c.
float    EnvSkyHazeScale (float hazeDistance);

//===========================================================================
// Light and fireworks
//===========================================================================
struct CEnvLight {
    HGrLight     viewLight = nullptr;
    HGrLightZone zoneA = nullptr;
    HGrLight     sunLight = nullptr;
    MathVec3     direction = { 1, 0, 0 };
    HGrLight     zoneBLight = nullptr;
    HGrLightZone zoneB = nullptr;
};

void EnvLightCreate (CEnvLight * light, const MapParams & params, const EnvLightValues & values);
void EnvLightUpdate (CEnvLight * light, const MathVec3 & view, const EnvLightValues & previous,
    const EnvLightValues & now);
void EnvLightSelectZone (CEnvLight * light, uint32_t zone);
void EnvLightDestroy (CEnvLight * light);
// -view turned by pi / 3 about the horizontal axis across it (a fixed one when the view
// is vertical).
void EnvLightViewDirection (const MathVec3 & view, MathVec3 * out);
// The horizontal unit axis across a view direction; (0, 1, 0)-based when vertical.
void EnvHorizontalAcross (const MathVec3 & view, MathVec3 * out);

struct CEnvFireworks;
CEnvFireworks * EnvFireworksCreate (const wchar_t * const textures[4], const wchar_t sound[], uint32_t mode);
void EnvFireworksUpdate (CEnvFireworks * fireworks, float elapsed, const MathVec3 & focus, const MathVec3 & view);
void EnvFireworksRender (CEnvFireworks * fireworks, TArray<GrModelHandle *> * models);
void EnvFireworksDestroy (CEnvFireworks * fireworks);

//===========================================================================
// The environment
//===========================================================================
class CEnvironment {
public:
    CEnvironment ();
    ~CEnvironment ();
    CEnvironment (const CEnvironment &) = delete;
    CEnvironment & operator= (const CEnvironment &) = delete;

    CEnvClouds         clouds;
    CEnvFireworks *    fireworks = nullptr;
    CEnvLight          light;
    CEnvSky            sky;
    EnvRecordData      last = {};
    float              waterResult = 0;
    float              fogScale = 1;
    MathVec3           windBase = { 1, 0, 0 };
    EnvRecord          global;
    TArray<EnvRecord *> envArray{ 64 };
    EnvRecordData      saved = {};
    CPartition         partition;
    THash<EnvTag>      tags;
    MapParams          params = {};
    bool               fromChunk = false;       // read from the map's chunk, not the default
};

// Reads the chunk into a new environment (not yet initialised), or null.
CEnvironment * EnvImport (unsigned bytes, const void * data, const wchar_t names[]);
void EnvInit (CEnvironment * env, const MapParams & params, const CTerrain * terrain, CMapWater * water);
// The environment a record index names: -1 the global one.
const EnvRecord & EnvGetRecord (const CEnvironment * env, int32_t index);
EnvLightValues EnvRecordLight (const EnvRecordData & data);
// The 15 words the water layer gets from a blend.
void EnvWaterState (const CEnvironment * env, const EnvRecordData & blended, MapWaterState * state);
float EnvGetFogScaleSetting ();
