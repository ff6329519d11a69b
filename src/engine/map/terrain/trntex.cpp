// The terrain texture manager's settings: the light that the intensity map and the
// light maps are made with, the light-map colour, the shine values and the tile
// texture names. They are stored here; the texturing that uses them comes later.
#include <cmath>
#include <cstring>
#include "engine/map/terrain/trnlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "base/rtl/handle.h"

namespace ITerrain {

namespace {

const float LIGHT_MAP_BRIGHTEST = 0.15f;        // of full scale, the brightest channel at most
const uint32_t SOLID_GROUND_COLOUR = 0xFF6E8C4A;

unsigned To565 (unsigned channel, unsigned levels) {
    return (channel * levels + 128) / 255;
}

} // namespace

void TerrainTexInit (CTexMgr * tex) {
    *tex = CTexMgr();
    tex->lightDir = { cosf(tex->lightAngle), 0, sinf(tex->lightAngle) };
}

void TerrainTexDestroy (CTexMgr * tex) {
    HandleCloseSafe((HHandle)tex->solidMaterial);
    tex->solidMaterial = nullptr;
    tex->shineName.Clear();
    tex->tileNames.Clear();
    tex->tileCount = 0;
}

void TerrainTexSetQuality (CTexMgr * tex, unsigned quality) {
    tex->quality = quality;
}

void TerrainTexSetMaterialVariant (CTerrain * terrain, uint32_t value) {
    TerrainCheck(terrain)->tex.materialVariant = value;
}

void TerrainTexSetAmbient (CTerrain * terrain, float ambient) {
    TerrainCheck(terrain)->tex.ambient = ambient;
}

void TerrainTexSetDiffuse (CTerrain * terrain, float diffuse) {
    TerrainCheck(terrain)->tex.diffuse = diffuse;
}

void TerrainTexSetLightAngle (CTerrain * terrain, float radians) {
    CTexMgr & tex = TerrainCheck(terrain)->tex;
    tex.lightAngle = radians;
    tex.lightDir = { cosf(radians), 0, sinf(radians) };
}

void TerrainTexSetLightMapColour (CTerrain * terrain, const uint8_t bgr[3]) {
    float channel[3] = { (float)bgr[2], (float)bgr[1], (float)bgr[0] };     // red, green, blue
    const float brightest = MathMaxFloat(channel[0], MathMaxFloat(channel[1], channel[2])) / 255;
    if (brightest > LIGHT_MAP_BRIGHTEST) {
        for (float & c : channel)
            c = (float)MathRoundToUnsigned(c * LIGHT_MAP_BRIGHTEST / brightest);
    }
    const unsigned colour = To565((unsigned)channel[0], 31) << 11 | To565((unsigned)channel[1], 63) << 5
        | To565((unsigned)channel[2], 31);
    TerrainTexSetLightMapColour565(terrain, (uint16_t)colour);
}

void TerrainTexSetLightMapColour565 (CTerrain * terrain, uint16_t colour) {
    TerrainCheck(terrain)->tex.lightMapColour = (uint32_t)colour << 16 | colour;
}

void TerrainTexSetShine (CTexMgr * tex, const wchar_t name[], float strength, float scale, float normalScale,
    float height) {
    tex->shineName.Clear();
    if (name)
        tex->shineName.AddRange(name, StrLen(name) + 1);
    tex->shineStrength = strength;
    tex->shineScale = scale;
    tex->shineNormalScale = normalScale;
    tex->shineHeight = height;
}

void TerrainTexSetTiles (CTerrain * terrain, unsigned count, const wchar_t names[]) {
    CTexMgr & tex = TerrainCheck(terrain)->tex;
    tex.tileNames.Clear();
    tex.tileCount = count;
    const wchar_t * name = names;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned chars = StrLen(name) + 1;
        tex.tileNames.AddRange(name, chars);
        name += chars;
    }
}

//===========================================================================
// What the build steps take from texturing until it is built
//===========================================================================
void TerrainTexTileLayersHi (float out[4][6]) {
    memset(out, 0, 4 * 6 * sizeof(float));
}

bool TerrainGetChunkLightMap (const CTerrain *, uint32_t, uint32_t, GrTextureHandle ** texture, int32_t * level) {
    *texture = nullptr;
    *level = 0;
    return false;
}

GrMaterialHandle * TerrainTexChunkMaterial (CTerrain * terrain, const CChunk *) {
    // One material for every chunk: each chunk keeps a handle of its own.
    CTexMgr & tex = terrain->tex;
    if (!tex.solidMaterial)
        tex.solidMaterial = GrBuildSolidMaterial(SOLID_GROUND_COLOUR);
    return tex.solidMaterial ? (GrMaterialHandle *)HandleDuplicate((HHandle)tex.solidMaterial) : nullptr;
}

} // namespace ITerrain
