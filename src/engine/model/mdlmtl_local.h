// The model materials' private calls: textures and material sets (mdlmtl.cpp), the
// recipes that make one graphics material of a material record (mdlrecipe.cpp), the
// built-in pixel programs (mdlrecipeblobs.cpp), the material effects file
// (mdleffectsfile.cpp) and the debug views (mdldebug.cpp). Game thread only.
#pragma once
#include "engine/model/model_local.h"

namespace IModel {

const uint32_t MDL_MAX_LAYERS = 16;            // layers of one material, effect layers included
const uint32_t MDL_TEX_PATH_MASK = 0x7F;
const uint32_t MDL_TEX_PATH_CUBE = 0x80;
const uint32_t MDL_TEX_ARG_SLOT_MASK = 0x1F;
const uint32_t MDL_TEX_ARG_ALTERNATE = 0x20;

// Special keys of material sets.
const uint32_t MDL_KEY_PLAIN   = 0;
const uint32_t MDL_KEY_FADED   = 1;
const uint32_t MDL_KEY_CAPTURE = 2;
const uint32_t MDL_KEY_COMPLEXITY = 0xFFFFFFFE;
const uint32_t MDL_KEY_MIP_VIEW   = 0xFFFFFFFF;

// Material flags the sets and recipes add.
const uint32_t MDL_MTL_FLAG_WAIT_TEXTURES = 0x2;
const uint32_t MDL_MTL_FLAG_CAPTURE       = 0x10;
const uint32_t MDL_MTL_FLAG_SOLID         = 0x80;
const uint32_t MDL_MTL_FLAG_MODE_REWRITE  = 0x2000;
const uint32_t MDL_MTL_FLAG_FILE_MODE0    = 0x4000;
const uint32_t MDL_MTL_FLAG_PROGRAM       = 0x1800000;

// Device capability bits of the recipes (GR_METRIC_CAPS).
const uint32_t MDL_CAPS_PIXEL_PROGRAMS = 0x8000;
const uint32_t MDL_CAPS_MODEL_PROGRAM  = 0x200;

// The solid textures of the module.
enum EMdlSolid : uint32_t {
    MDL_SOLID_CLEAR, MDL_SOLID_DARK_RED, MDL_SOLID_WHITE, MDL_SOLID_RED, MDL_SOLID_GREEN,
    MDL_SOLID_RED_60, MDL_SOLID_GREEN_60, MDL_SOLID_BLUE_60,
    MDL_SOLIDS
};

// The built-in materials of the debug views.
enum EMdlBuiltIn : uint32_t {
    MDL_BUILTIN_RED, MDL_BUILTIN_GREEN, MDL_BUILTIN_WHITE, MDL_BUILTIN_WHITE_LINE,
    MDL_BUILTIN_RED_60, MDL_BUILTIN_GREEN_60, MDL_BUILTIN_BLUE_60, MDL_BUILTIN_PLAIN_WHITE,
    MDL_BUILTINS
};

//===========================================================================
// Textures and sets (mdlmtl.cpp)
//===========================================================================
// The solid textures, built-in and fallback materials and the model program; asserts
// that the module is not initialised yet (MdlBuildMaterials initialises it at need).
void        MdlTexInitialize ();
HGrTexture  MdlSolidTexture (EMdlSolid solid);      // the module is initialised
HGrMaterial MdlBuiltInMaterial (EMdlBuiltIn material);
HGrMaterial MdlFallbackMaterial ();
HGrMaterial MdlNewHandle (HGrMaterial material);     // another handle of the same material
int32_t     MdlMaterialMode ();
// A texture path of a model file as it is opened: archive names as they stand, a
// relative name of a disk file in the file's folder, lower case. False when it does not fit.
bool        MdlResolvePath (const wchar_t modelPath[], const wchar_t path[], wchar_t out[], unsigned chars);
HGrTexture  MdlLoadTexture (const wchar_t modelPath[], const wchar_t texturePath[], bool cube, uint32_t texFlags);
HGrTexture  MdlPickTexture (const CGeometry * geometry, uint32_t texPathIndex, uint32_t texArg,
    const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS]);
// The texture-transform index of effect layers that use the projected transform.
uint32_t    MdlProjectionTransform (const CGeometry * geometry, uint32_t transformBase);
void        MdlApplyEffectConstants (CModel * model, const MtlSet * set);
HGrTexture  MdlCreateWhiteTexture (uint32_t texFlags);

//===========================================================================
// The effect tables (mdleffectsfile.cpp)
//===========================================================================
struct EffectTable {
    TArray<uint8_t>    bytes;
    const uint8_t *    header = nullptr;   // null while no file is loaded
    TArray<HGrTexture> textures;
    TArray<HGrTexture> colors;
};

// The arrays of one material's layers, up to MDL_MAX_LAYERS.
struct LayerRun {
    uint32_t   count;
    HGrTexture textures[MDL_MAX_LAYERS];
    uint32_t   ops[MDL_MAX_LAYERS];
    uint32_t   flags[MDL_MAX_LAYERS];
    int32_t    texArray[MDL_MAX_LAYERS];
    int32_t    transforms[MDL_MAX_LAYERS];
};

// The two tables: A serves archive models, B models read from disk.
EffectTable * MdlEffectTable (bool fromDisk);
void     MdlEffectsLoad (uint32_t fileId, const wchar_t diskPath[]);
bool     ModelEffectsInitialize (EffectTable * table, const wchar_t path[]);
bool     MdlEffectsRead (const wchar_t path[], TArray<uint8_t> * bytes, const uint8_t ** header);
// Every test of the file's data, as MdlEffectsRead makes them; reads only within size.
bool     MdlEffectsCheck (const uint8_t * data, uint64_t size);
void     MdlEffectsClear (EffectTable * table);
const wchar_t * MdlArtRoot ();
// Appends the key's layered record to run; null (run unchanged) when the table has none.
const uint8_t * MdlEffectAppendLayers (const EffectTable * table, uint32_t key, LayerRun * run,
    uint32_t projectionTransform, uint32_t * instanceFlags);
// Whether the key's layered record has effect flag 0x1.
bool     MdlEffectKeyGlows (const EffectTable * table, uint32_t key);
bool     MdlEffectRecordGlows (const uint8_t * record);
// The key's entry for a material file, or null (logged).
const uint8_t * MdlEffectFindBinary (const EffectTable * table, uint32_t key, const wchar_t materialPath[],
    const wchar_t modelPath[]);
// What an entry gives: its material file (resolved), its textures and constants.
bool     MdlEffectEntryFile (const EffectTable * table, const uint8_t * entry, wchar_t out[], unsigned chars);
uint32_t MdlEffectEntryTextureCount (const uint8_t * entry);
// Type and index of texture i of an entry (type 1 effect texture, 2 the material's layer).
void     MdlEffectEntryTexture (const uint8_t * entry, uint32_t i, uint32_t * type, uint32_t * index);
HGrTexture MdlEffectTexture (const EffectTable * table, uint32_t index);
uint32_t MdlEffectEntryConstantCount (const uint8_t * entry);
// Constant i: its type (3 fixed, 4 animated), value and, for type 3, name and values.
void     MdlEffectEntryConstant (const EffectTable * table, const uint8_t * entry, uint32_t i, uint32_t * type,
    uint32_t * value, const char ** name, float values[4]);

//===========================================================================
// The recipes (mdlrecipe.cpp)
//===========================================================================
HGrMaterial MdlCreateLayeredMaterial (const CGeometry * geometry, const LayeredMtl & mtl, uint32_t key,
    const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t transformBase, uint32_t added, uint32_t * setFlags);
HGrMaterial MdlCreateBinaryMaterial (const CGeometry * geometry, const BinaryMtl & mtl,
    const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t added, uint32_t key, const EffectTable * table,
    const uint8_t ** entry);
HGrMaterial MdlCreateFileMaterial (const wchar_t basePath[], const wchar_t materialPath[], uint32_t textureCount,
    const HGrTexture textures[], uint32_t transformCount, const uint32_t transforms[], uint32_t flags);
HGrMaterial MdlCreateFadedMaterial (const CGeometry * geometry, const LayeredMtl & mtl,
    const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t added);
HGrMaterial MdlCreateCaptureMaterial (const CGeometry * geometry, const LayeredMtl & mtl,
    const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t added);
uint32_t    MdlFadedSortOrder (uint32_t sortOrder, uint32_t firstOp);
HGrMaterial MdlMaterialCreate (const LayerRun & run, uint32_t flags, uint32_t sortOrder);
HGrMaterial MdlMaterialCreateShaded (const LayerRun & run, uint32_t flags, uint32_t sortOrder,
    const uint8_t * effectRecord, bool faded);
HGrMaterial MdlMaterialCreateFallback (const LayerRun & run, uint32_t flags, uint32_t sortOrder,
    const uint8_t * effectRecord, bool faded);
HGrMaterial MdlMaterialCreateFadedStages (const LayerRun & run, uint32_t flags, uint32_t sortOrder);
HGrMaterial MdlMaterialCreateFadedTint (const LayerRun & run, uint32_t flags, uint32_t sortOrder);
// The layers of a layered material as stored (or as bound to its skeleton).
void        MdlLayeredRun (const CGeometry * geometry, const LayeredMtl & mtl,
    const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], LayerRun * run);

//===========================================================================
// The built-in pixel programs (mdlrecipeblobs.cpp)
//===========================================================================
enum EMdlBlob : uint32_t {
    MDL_BLOB_PS_A0, MDL_BLOB_PS_A1,     // opaque, two layers: mode 0, non-zero mode
    MDL_BLOB_PS_B0, MDL_BLOB_PS_B1,     // translucent or faded, two layers
    MDL_BLOB_PS_C1,                     // three layers, the third operation 14, non-zero mode
    MDL_BLOBS
};
struct MdlCode {
    uint32_t         words;
    const uint32_t * tokens;
};
const MdlCode & IMdlGetBlob (uint32_t blob);
const MdlCode & IMdlGetModelProgram ();
const uint32_t  MDL_MODEL_PROGRAM_CONSTANTS = 12;
const char * const * IMdlModelProgramConstants ();
HGrMaterialProgram MdlModelProgram ();        // made on first use
void     MdlModelProgramDestroy ();

// Streams 1 and 12 of an archive model file from its stored container: 1 when written.
int      IMdlDecompUnpackUiImpostor (uint32_t fileId);

//===========================================================================
// The debug views (mdldebug.cpp)
//===========================================================================
// Fills the set's materials for the mip-view and complexity keys.
void     MdlFillDebugSet (CGeometry * geometry, MtlSet * set);
void     MdlReleaseDebugTextures (CGeometry * geometry);
// The complexity colour of a geometry (alpha 255).
uint32_t MdlComplexityColor (const CGeometry * geometry);
// The colour of a vertex whose group blends this many bones: 1 white, 2 red, 3 green, 4 blue.
uint32_t MdlBoneInfluenceColor (uint32_t bones);
// The mip-view texture of a texture file.
HGrTexture MdlTex (const wchar_t modelPath[], const wchar_t texturePath[]);
// Recolours the levels from 1 on of a DXT image as the mip view shows them.
void     MdlMipViewRecolor (EGrFormat format, Coord2u dims, uint32_t levels, void * const bits[]);
bool     MdlSetMaterialKind (CModel * model, uint32_t kind);
bool     MdlBuildEffectModel (CModel * model, uint32_t kind);
// The polygons of one collision layer: planes (nx, ny, nz, d), inside where n.p + d <= 0.
// Each polygon is a run of corners; counts[i] corners for plane i (0: none).
void     MdlClipCollisionPlanes (uint32_t planeCount, const float planes[][4], TArray<MathVec3> * corners,
    TArray<uint32_t> * counts);

} // namespace IModel
