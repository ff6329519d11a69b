// Materials: how a submodel's pixels are made. A material joins a texture set, a
// shader (the texture stages of each pass, or compiled "AMAT" data) and its own flags
// and sort order. Four constructors: layered fixed-function (the stage compiler splits
// the layers into passes), multi-pass fixed-function (stage records given), pass
// programs (pixel and vertex programs per pass) and compiled data from memory or a
// material file (loaded in the background, validated on first use). Texture sets,
// shaders, materials, programs and compiled data are shared by content, so equal
// requests get one object and the driver keeps one resource per distinct content.
//
// Missing arguments, op values out of range, texture flags that break the stage rules
// and material flags not allowed with compiled data assert. Compiled data is outside
// data: whatever it holds, it is checked and a material on bad data is logged once and
// never drawn.
//
// Threads: the rendering thread only; handles are created only in an interactive
// property context and closed with GrMaterialDestroy and GrMaterialProgramDestroy.
#pragma once
#include <cstdint>
#include "engine/gr/grdev.h"

struct GrMaterialHandle;
typedef GrMaterialHandle * HGrMaterial;
struct GrMaterialProgramHandle;
typedef GrMaterialProgramHandle * HGrMaterialProgram;

// Texture operations: below 16 for layers; 16 .. 23 are effects of compiled stages.
const uint32_t GR_TEXOP_LOAD         = 0;
const uint32_t GR_TEXOP_FIRST_EFFECT = 16;
const uint32_t GR_TEXOPS             = 24;   // also "none"

// Texture flags of a layer or stage.
const uint32_t GR_TEXFLAG_OP_ARG_MASK       = 0x7;       // argument operation: one of 0x1, 0x2, 0x4
const uint32_t GR_TEXFLAG_MODULATE_2X_ARG   = 0x4;
const uint32_t GR_TEXFLAG_ARG_COLOR_MASK    = 0x28;      // 0x8 constant, 0x20 second kind
const uint32_t GR_TEXFLAG_ARG_ALPHA_MASK    = 0x50;      // 0x10 constant, 0x40 second kind
const uint32_t GR_TEXFLAG_TRANSFORM         = 0x800;     // the layer uses its texTransform
const uint32_t GR_TEXFLAG_NO_BLEND_ALPHA    = 0x40000;   // with ops 1, 2, 4, 5, 7, 8: not translucent
const uint32_t GR_TEXFLAG_CARRY             = 0x80000;   // carried to every later stage
const uint32_t GR_TEXFLAG_NEW_PASS          = 0x400000;  // starts a pass; carried to its end
const uint32_t GR_TEXFLAG_DXTL              = 0x100000;  // never with an argument operation
const uint32_t GR_TEXFLAG_TEXTURE_IDENTITY  = 0x200000;  // argument only: needs an argument operation

// Sort orders; 0 lets the material choose, and is never drawn.
const uint32_t GR_SORT_DEFAULT = 0;
const uint32_t GR_SORTS        = 17;

// Material programs.
const uint32_t GR_PROGRAM_PIXEL  = 0;
const uint32_t GR_PROGRAM_VERTEX = 1;

// Optional per-layer arrays may be null (all zeros). Null when an argument is missing.
HGrMaterial GrMaterialCreate (uint32_t layerCount, const HGrTexture texture[], const uint32_t texOp[],
    const uint32_t texFlags[], const int32_t texArray[], const int32_t texTransform[], uint32_t materialFlags,
    uint32_t sortOrder);
// Stages in pass order; a stage whose handle is null or has no texture samples none.
HGrMaterial GrMaterialCreateMultiPass (uint32_t passCount, const uint32_t bufferOp[], const uint32_t stageCount[],
    uint32_t stageTotalCount, const uint32_t argMask[], const HGrTexture texture[], const uint32_t texColorOp[],
    const uint32_t texAlphaOp[], const uint32_t texFlags[], const int32_t texArray[], const int32_t texTransform[],
    uint32_t materialFlags, uint32_t sortOrder);
// textureCount[pass] textures per pass, all passes' textures in one array.
HGrMaterial GrMaterialCreateProgrammable (uint32_t passCount, const HGrMaterialProgram pixelProgram[],
    const HGrMaterialProgram vertexProgram[], const uint32_t textureCount[], const HGrTexture texture[],
    const uint32_t texFlags[], const int32_t texArray[], const int32_t texTransform[], const uint32_t frameBlend[],
    uint32_t materialFlags, uint32_t sortOrder);
// Compiled "AMAT" data, copied; shared with earlier equal data.
HGrMaterial GrMaterialCreateFromData (uint32_t bytes, const void * data, uint32_t textureCount,
    const HGrTexture texture[], uint32_t texTransformCount, const uint32_t texTransform[], uint32_t materialFlags);
// A material file (a path or an archive file id path), read in the background; one
// read per name however many materials use it.
HGrMaterial GrMaterialCreateFromFile (const wchar_t filename[], uint32_t textureCount, const HGrTexture texture[],
    uint32_t texTransformCount, const uint32_t texTransform[], uint32_t materialFlags);
void        GrMaterialDestroy (HGrMaterial material);          // null is ignored
// Whether the material may be drawn now (valid, and with flag 0x2 its textures ready).
bool        GrMaterialIsReady (HGrMaterial material);

// Direct3D 9 shader byte code (passed to the driver unread) and the names of the
// constants it reads; shared by byte code and kind, the first names kept.
HGrMaterialProgram GrMaterialProgramCreate (uint32_t kind, uint32_t bytes, const void * code, uint32_t constantCount,
    const char * const constants[]);
void               GrMaterialProgramDestroy (HGrMaterialProgram program);   // null is ignored

// A GRSN layer flag word in the texture flags of the stage compiler.
uint32_t GrMaterialConvertLayerFlags (uint32_t flags);
