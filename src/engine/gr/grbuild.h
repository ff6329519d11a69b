// Procedural geometry and solid surfaces: boxes, cylinders, discs and rectangles as
// geosets or one-submodel models, and 4 x 4 textures and materials of one colour.
//
// Geometry is in vertex format GR_BUILD_FVF (position, normal, one texture-coordinate
// set; eight floats a vertex) with 16-bit triangle-list indices; z is "up" for caps and
// rectangles. Colours are ARGB 8888 words (blue in the low byte). Model and material
// builders close their own geoset and texture handles, so the result holds the last
// reference. Bad shapes (a minimum above the maximum, fewer than three rings, a
// material that does not resolve) assert and build nothing.
//
// Threads: the rendering thread, in an interactive property context.
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"

const uint32_t GR_BUILD_FVF = 0x105;
// Texture layout 1 maps discs and rectangles into the unit square; any other value
// gives coordinates from -1 to 1.
const uint32_t GR_BUILD_LAYOUT_UNIT = 1;

HGrGeoset   GrBuildBox (const MathVec3 & minPoint, const MathVec3 & maxPoint);
HGrGeoset   GrBuildCylinder (float cx, float cy, float radius, float z0, float z1, uint32_t rings);
HGrModel    GrBuildCylinderModel (float cx, float cy, float radius, float z0, float z1, uint32_t rings,
    HGrMaterial material);
HGrModel    GrBuildDiscModel (const MathVec3 & centre, float radius, uint32_t rings, uint32_t layout,
    HGrMaterial material);
HGrGeoset   GrBuildRect (float x0, float y0, float x1, float y1, float z, uint32_t layout);
HGrModel    GrBuildRectModel (float x0, float y0, float x1, float y1, float z, uint32_t layout,
    HGrMaterial material);

// One 4 x 4 block of the colour: DXT1 transparent black for alpha 0, DXT5 for alpha
// 1 to 254, opaque DXT1 for 255. Writes two or four words and returns the format.
EGrFormat      GrBuildSolidBlock (uint32_t color, uint32_t block[4]);
// Three levels, every one the same block.
HGrTexture     GrBuildSolidTexture (uint32_t color);
HGrTexture     GrBuildSolidTextureEx (uint32_t color, uint32_t textureFlags);
HGrTextureCube GrBuildSolidTextureCube (uint32_t color, uint32_t textureFlags);
// One layer on the solid texture: load (op 0) when opaque, blended (op 7) otherwise.
HGrMaterial    GrBuildSolidMaterial (uint32_t color);
HGrMaterial    GrBuildSolidMaterialEx (uint32_t color, uint32_t materialFlags, uint32_t textureFlags);
// A stage-program material: stage 0 loads the texture, stage 1 modulates it by the lit
// colour, the frame replaced. The caller keeps its texture handle.
HGrMaterial    GrBuildLitMaterial (HGrTexture texture);
