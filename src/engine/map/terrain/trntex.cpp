// The terrain texture manager: its settings (display mode, overlay, shine, the light
// that intensity and light maps are made with, the light-map colour), the tile texture
// store with its atlas, the corner codes and near-chunk texture coordinates, and the
// texture task that builds a chunk's light map and colour texture in budgeted phases and
// gives the chunk its material.
#include <cmath>
#include <cstring>
#include "engine/map/terrain/trnlocal.h"
#include "engine/map/terrain/trntexlocal.h"
#include "engine/map/terrain/trncodec.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grtex.h"
#include "engine/map/cubemap/cubemap.h"
#include "engine/map/maplocal.h"

namespace ITerrain {

namespace {

const float    LIGHT_MAP_BRIGHTEST = 0.15f;     // of full scale, the brightest channel at most
const uint32_t LAYER_FLAGS_LOW     = 384;
const uint32_t LAYER_FLAGS_HIGH    = 8576;      // texture quality 3 and above
const uint32_t LAYER_FLAGS_COLOUR  = 0x62;      // added by fixed-function colour layers
const uint32_t LAYER_FLAG_OVERLAY  = 2432;
const uint32_t LAYER_FLAG_MARK     = 0x400180;
const uint32_t ATLAS_FLAGS         = 848;
const unsigned ATLAS_LEVELS        = 6;
const uint16_t FILL_COLOUR         = 0x8410;
const uint32_t TEXOP_LOAD = 0, TEXOP_OVERLAY = 3, TEXOP_BLEND = 7, TEXOP_MARK = 13;
const uint32_t REQUEST_REBUILD = 0x1, REQUEST_RELIGHT = 0x2;

// Capability bits of the device.
const uint32_t CAP_PROGRAMS  = 0x200;
const uint32_t CAP_SHADERS   = 0x8000;
const uint32_t CAP_PROGRAM_MATERIALS = 0x400000;
const uint32_t CAP_SHINE     = 0x800000;

// Texture task phases and costs.
const uint32_t PHASE_START = 0, PHASE_SHADOW = 1, PHASE_LIGHT = 2, PHASE_BLEND = 3, PHASE_BLEND_MIPS = 4,
    PHASE_MATERIAL = 5;
const unsigned COST_SHADOW = 300, COST_BLEND_MIPS = 265, COST_FINISH_HIGH = 500;
// Light steps below this value number the bands of rows still to be computed; reaching it means
// that the bands are done and the image is to be packed.
const uint32_t STEP_PACK = 0x10000;

uint32_t s_layerFlags = LAYER_FLAGS_LOW;        // one value for the process, by the quality

// Here levels is the highest code, 31 or 63, and adding 128 before the division rounds to the
// nearest one: channel 100 in 63 levels gives 6428 / 255 = 25.
unsigned To565 (unsigned channel, unsigned levels) {
    return (channel * levels + 128) / 255;
}

template <class H>
void Close (H ** handle) {
    HandleCloseSafe((HHandle)*handle);
    *handle = nullptr;
}

// Queues work only for the area in update.view. The settings below store their new value first, so
// that the tasks queued here are made with it.
void Requeue (CTerrain * terrain, uint32_t flags) {
    TerrainRefreshRect(terrain, terrain->update.view, flags);
}

//===========================================================================
// Tile texture store and atlas
//===========================================================================
void FreeTiles (CTexMgr * tex) {
    for (unsigned i = 0; i < tex->tileOwned.Count(); ++i) {
        TileTextureFreeImages(tex->tileOwned[i]);
        delete tex->tileOwned[i];
    }
    tex->tileOwned.Clear();
    tex->tiles.Clear();
    tex->tileColours.Clear();
    Close(&tex->atlas);
}

// Starts an empty atlas and puts the fill cell into cell 0. The next position is left on that
// cell, so the caller must call AtlasAdvance once before adding tiles. The cell sizes are set even
// when the program is not interactive and no atlas texture is made, so texture coordinates can
// still be computed.
void BuildAtlas (CTexMgr * tex, unsigned count) {
    Close(&tex->atlas);
    TerrainTexAtlasGrid(count, &tex->atlasColumns, &tex->atlasRows);
    const float U = 1.0f / tex->atlasColumns, V = 1.0f / tex->atlasRows;
    tex->cellU = U;
    tex->cellV = V;
    tex->nextCellX = tex->nextCellY = 0;
    tex->nextU = tex->nextV = 0;
    // The fill cell: transparent grey, what a quad samples where it has no layer.
    tex->fillCentreU = 0.5f * U;
    tex->fillCentreV = 0.5f * V;
    if (!PropIsInteractive())
        return;
    tex->atlas = GrTextureCreateBlank(GR_FORMAT_DXT3, { HTILE_TEXEL_CX * tex->atlasColumns,
        HTILE_TEXEL_CY * tex->atlasRows }, ATLAS_LEVELS, ATLAS_FLAGS);
    void ** fill = GrImageAlloc(GR_FORMAT_DXT3, { HTILE_TEXEL_CX, HTILE_TEXEL_CY }, HTILE_LEVELS, nullptr);
    ASSERT(fill);
    // A DXT3 block is 8 bytes of alpha, two 565 end colours and the texel indices. Zero alpha
    // makes it transparent, and equal end colours give the same grey whatever the indices select.
    uint8_t block[DXT3_BLOCK_BYTES] = {};
    memcpy(block + 8, &FILL_COLOUR, 2);
    memcpy(block + 10, &FILL_COLOUR, 2);
    for (unsigned k = 0; k < HTILE_LEVELS; ++k) {
        // Blocks along one side of the level; a level smaller than 4 texels still takes one whole
        // block. The same number serves for both directions, so the cell has to be square.
        const unsigned across = (HTILE_TEXEL_CX >> k) >= 4 ? (HTILE_TEXEL_CX >> k) / 4 : 1;
        for (unsigned i = 0; i < across * across; ++i)
            memcpy((uint8_t *)fill[k] + i * DXT3_BLOCK_BYTES, block, DXT3_BLOCK_BYTES);
    }
    // The texture takes over the images in fill, which is why they are not freed here.
    HGrTexture texture = GrTextureCreate(fill, GR_FORMAT_DXT3, { HTILE_TEXEL_CX, HTILE_TEXEL_CY }, HTILE_LEVELS,
        GR_TEXTURE_TRANSFER_OWNERSHIP);
    if (tex->atlas && texture)
        GrTextureCopy(tex->atlas, { 0, 0 }, texture, 0);
    GrTextureDestroy(texture);
}

// Moves to the next cell, row by row: with 4 columns, cell (3, 0) is followed by (0, 1). U is set
// back to 0 rather than reduced, so rounding does not build up from row to row.
void AtlasAdvance (CTexMgr * tex) {
    if (++tex->nextCellX == tex->atlasColumns) {
        tex->nextCellX = 0;
        tex->nextU = 0;
        ++tex->nextCellY;
        tex->nextV += tex->cellV;
    } else {
        tex->nextU += tex->cellU;
    }
}

// Gives the tile the next cell and uses up its image. With an atlas the image passes to a
// temporary texture that is copied in and destroyed; without one it is freed below. Either way
// htile ends null, while u and v are set in both cases.
void AtlasAdd (CTexMgr * tex, TileTexture * tile) {
    ASSERT(tex->nextCellX < tex->atlasColumns && "m_advTilePos.x < m_tileDims.x");
    ASSERT(tex->nextCellY < tex->atlasRows && "m_advTilePos.y < m_tileDims.y");
    tile->u = tex->nextU;
    tile->v = tex->nextV;
    if (tex->atlas && tile->htile) {
        HGrTexture texture = GrTextureCreate(tile->htile, GR_FORMAT_DXT3, { HTILE_TEXEL_CX, HTILE_TEXEL_CY },
            HTILE_LEVELS, GR_TEXTURE_TRANSFER_OWNERSHIP);
        tile->htile = nullptr;
        if (texture)
            GrTextureCopy(tex->atlas, { HTILE_TEXEL_CX * tex->nextCellX, HTILE_TEXEL_CY * tex->nextCellY }, texture, 0);
        GrTextureDestroy(texture);
    }
    GrImageFree(tile->htile);
    tile->htile = nullptr;
    AtlasAdvance(tex);
}

// Searches the owned textures, so a name used by several tile ids is loaded once and takes one
// atlas cell.
TileTexture * FindTile (CTexMgr * tex, const wchar_t name[]) {
    for (unsigned i = 0; i < tex->tileOwned.Count(); ++i) {
        TileTexture * tile = tex->tileOwned[i];
        if (tile->name.Count() && !StrCmpI(tile->name.Ptr(), name))
            return tile;
    }
    return nullptr;
}

//===========================================================================
// Materials
//===========================================================================
HGrMaterial Layers (unsigned count, const HGrTexture textures[], const uint32_t ops[], const uint32_t flags[],
    const int32_t sets[]) {
    uint32_t converted[4];
    // Callers pass flags in the file's own form and the conversion is done here, for at most the
    // four layers that converted has room for.
    for (unsigned i = 0; i < count; ++i)
        converted[i] = GrMaterialConvertLayerFlags(flags[i]);
    return GrMaterialCreate(count, textures, ops, converted, sets, nullptr, 0, 0);
}

// The material of the atlas layers alone, with a fourth layer or none.
HGrMaterial AtlasLayers (const CTexMgr & tex, HGrTexture fourth, uint32_t fourthOp, uint32_t fourthFlags,
    uint32_t layerFlags) {
    const HGrTexture textures[] = { tex.atlas, tex.atlas, tex.atlas, fourth };
    const uint32_t ops[] = { TEXOP_LOAD, TEXOP_BLEND, TEXOP_BLEND, fourthOp };
    const uint32_t flags[] = { layerFlags, layerFlags, layerFlags, fourthFlags };
    const int32_t sets[] = { 0, 1, 2, 3 };
    // Without a fourth texture the layer count drops to 3, so the fourth operation and its flags
    // are ignored.
    return Layers(fourth ? 4 : 3, textures, ops, flags, sets);
}

HGrMaterial ColourLayers (HGrTexture colour, HGrTexture second, uint32_t secondOp, uint32_t secondFlags,
    uint32_t colourFlags) {
    const HGrTexture textures[] = { colour, second };
    const uint32_t ops[] = { TEXOP_LOAD, secondOp };
    const uint32_t flags[] = { colourFlags, secondFlags };
    const int32_t sets[] = { 0, 1 };
    return Layers(second ? 2 : 1, textures, ops, flags, sets);
}

// The four fixed stages of the near chunks: the atlas three times, then one without a
// texture.
HGrMaterial AtlasStages (const CTexMgr & tex) {
    const uint32_t bufferOp[] = { 0 };
    const uint32_t stageCount[] = { 4 };
    const uint32_t argMask[] = { 0x3, 0x3, 0x3, 0x10 };
    const HGrTexture textures[] = { tex.atlas, tex.atlas, tex.atlas, nullptr };
    const uint32_t colourOp[] = { TEXOP_LOAD, TEXOP_BLEND, TEXOP_BLEND, TEXOP_MARK };
    const uint32_t alphaOp[] = { TEXOP_LOAD, TEXOP_BLEND, TEXOP_BLEND, 16 };
    const uint32_t flags[] = { 0, 0, 0, 0 };
    const int32_t sets[] = { 0, 1, 2, 0 };
    return GrMaterialCreateMultiPass(1, bufferOp, stageCount, 4, argMask, textures, colourOp, alphaOp, flags, sets,
        nullptr, 0, 0);
}

// A path whose material the driver must accept once: state bit 0 pending, bit 1
// accepted; a refusal clears the state for the manager's life.
HGrMaterial Validated (uint32_t * state, HGrMaterial material) {
    // A material is returned unasked once its path was accepted. While no device exists the
    // pending bit stays set, so the question is put later. A null material also leaves the state
    // alone, and the path is tried again for the next chunk.
    if (!material || !(*state & 1) || !GrDeviceExists())    // without a device nothing can be asked yet
        return material;
    *state &= ~1u;
    if (GrDeviceValidateMaterial(nullptr, material)) {
        *state |= 2;
        return material;
    }
    // The refused material is destroyed here, so callers get null and go on to their next path.
    // The state is then 0, which the callers test before building another material of this kind.
    GrMaterialDestroy(material);
    *state &= ~2u;
    return nullptr;
}

// Without a device the result is 0, which sends the plain materials to their compiled role and
// rules out the shine.
uint32_t Caps () {
    return GrDeviceExists() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
}

// By the sign used here z grows downwards, so -m_maxZ is the height of the chunk's lowest ground.
// With m_maxZ = -100 and a shine height of 50 that ground is at 100, above the limit, and the
// chunk does not shine.
bool Shines (const CTexMgr & tex, const CChunk * chunk) {
    return tex.shineStrength != 0 && !(tex.shineHeight < -chunk->m_maxZ);
}

enum EMaterialRole {                            // in ETexBlob order
    ROLE_HIGH_PLAIN,
    ROLE_HIGH_SHINE_FULL,
    ROLE_HIGH_SHINE_REDUCED,
    ROLE_HIGH_ALTERNATE,
    ROLE_LOW_PLAIN,
    ROLE_LOW_SHINE_FULL,
    ROLE_LOW_SHINE_REDUCED,
    ROLE_LOW_ALTERNATE,
};
// A role is passed unchanged to TerrainTexGetBlob and indexes builtInState, so the two enums must
// run in step.
static_assert(ROLE_LOW_ALTERNATE + 1 == TEX_BLOBS, "EMaterialRole out of step with ETexBlob");

const uint32_t FRAME_LOAD = 0, FRAME_ADD = 3;   // the lit pass covers the frame, the shine pass adds

bool IsHigh (unsigned role) {
    return role < ROLE_LOW_PLAIN;
}

// The compiled material of a role, asked of the driver once; a refused one is never
// made again.
HGrMaterial BuiltInMaterial (CTexMgr * tex, unsigned role, const HGrTexture textures[], unsigned count) {
    // A state of 0 means that the driver refused this role earlier; returning here avoids making a
    // material just to destroy it.
    if (!tex->builtInState[role])
        return nullptr;
    const TexCode & code = TerrainTexGetBlob(role);
    return Validated(&tex->builtInState[role],
        GrMaterialCreateFromData(code.words * 4, code.tokens, count, textures, 0, nullptr, 0));
}

// The pass programs, made on first use: only devices that run them come here.
HGrMaterialProgram Program (CTexMgr * tex, uint32_t program) {
    if (!tex->programs[program] && PropIsInteractive()) {
        const TexCode & code = TerrainTexGetProgram(program);
        const bool vertex = program == TEX_PROGRAM_VS_SHINE_REDUCED || program == TEX_PROGRAM_VS_SHINE_FULL;
        tex->programs[program] = GrMaterialProgramCreate(vertex ? GR_PROGRAM_VERTEX : GR_PROGRAM_PIXEL, code.words * 4,
            code.tokens, code.constantCount, code.constants);
    }
    return tex->programs[program];
}

// The lit pass (the atlas layers carrying the layer flags), then for the shiny roles
// the shine pass over the remaining textures.
HGrMaterial ProgramMaterial (CTexMgr * tex, unsigned role, const HGrTexture textures[], unsigned count) {
    const bool high = IsHigh(role);
    // The number of textures the lit pass uses: three times the atlas and the light map for near
    // chunks, the colour texture and the light map for far ones. Whatever follows them in textures
    // belongs to the shine pass.
    const uint32_t lit = high ? 4 : 2;
    HGrMaterialProgram pixel[2] = { Program(tex, high ? TEX_PROGRAM_PS_HIGH : TEX_PROGRAM_PS_LOW), nullptr };
    HGrMaterialProgram vertex[2] = {};
    // The low roles repeat the order of the high ones four places later, so the remainder gives
    // the kind of shine for both: ROLE_LOW_SHINE_FULL is 5, and 5 % 4 = 1 is ROLE_HIGH_SHINE_FULL.
    const unsigned shine = role % ROLE_LOW_PLAIN;
    if (shine == ROLE_HIGH_SHINE_FULL) {
        pixel[1] = Program(tex, TEX_PROGRAM_PS_SHINE_FULL);
        vertex[1] = Program(tex, TEX_PROGRAM_VS_SHINE_FULL);
    } else if (shine == ROLE_HIGH_SHINE_REDUCED) {
        pixel[1] = Program(tex, TEX_PROGRAM_PS_SHINE_REDUCED);
        vertex[1] = Program(tex, TEX_PROGRAM_VS_SHINE_REDUCED);
    }
    const uint32_t passes = pixel[1] ? 2 : 1;
    if (!pixel[0] || (passes == 2 && !vertex[1]) || count < lit)
        return nullptr;
    const uint32_t counts[2] = { lit, count - lit };
    uint32_t flags[6] = {};
    int32_t sets[6] = {};
    ASSERT(count <= ARRSIZE(flags));
    // Only the high roles fill this in. The three atlas layers get the layer flags and coordinate
    // sets 0 to 2, the light map gets set 3 without flags, and the other entries stay 0.
    for (unsigned i = 0; high && i < lit; ++i) {
        flags[i] = i < 3 ? s_layerFlags : 0;
        sets[i] = (int32_t)i;
    }
    const uint32_t frameBlend[2] = { FRAME_LOAD, FRAME_ADD };
    return GrMaterialCreateProgrammable(passes, pixel, vertex, counts, textures, flags, sets, nullptr, frameBlend, 0,
        0);
}

// Tries the paths from best to simplest: the compiled material on devices without CAP_PROGRAMS or
// the program material on those with it, then the fixed stages, then plain atlas layers. The last
// two do not use the light map. The final path is not validated, so a refusal by the driver always
// leaves something to try.
HGrMaterial HighPlain (CTexMgr * tex, HGrTexture lightMap) {
    const uint32_t caps = Caps();
    const HGrTexture textures[] = { tex->atlas, tex->atlas, tex->atlas, lightMap };
    if (!(caps & CAP_PROGRAMS)) {
        if (HGrMaterial material = BuiltInMaterial(tex, ROLE_HIGH_PLAIN, textures, 4))
            return material;
    } else if (tex->pathState[0] && (caps & CAP_SHADERS) && (caps & CAP_PROGRAM_MATERIALS)) {
        if (HGrMaterial material = Validated(&tex->pathState[0], ProgramMaterial(tex, ROLE_HIGH_PLAIN, textures, 4)))
            return material;
    }
    if (tex->pathState[1]) {
        if (HGrMaterial material = Validated(&tex->pathState[1], AtlasStages(*tex)))
            return material;
    }
    return AtlasLayers(*tex, nullptr, 0, 0, s_layerFlags | LAYER_FLAGS_COLOUR);
}

// The cube map nearest to the chunk's lowest ground; a grey one of the manager's own
// while no map with cube maps is current.
HGrTextureCube ShineCube (CTexMgr * tex, const CChunk * chunk) {
    // The map's cube map is looked up by one corner of the chunk at its lowest ground. The grey
    // cube is made on first need, kept for later chunks and closed in TerrainTexDestroy.
    const CMap * map = MapGetCurrent();
    if (map && map->cubeMap)
        return MapCubeMapFind({ chunk->m_worldX0, chunk->m_worldY1, chunk->m_maxZ });
    if (!tex->greyCube && PropIsInteractive())
        tex->greyCube = GrBuildSolidTextureCube(0xFF808080, 0);
    return tex->greyCube;
}

// The shine over the lit textures: the shine texture (full shine only) and the cube map
// nearest to the chunk's lowest ground.
HGrMaterial Shiny (CTexMgr * tex, const CChunk * chunk, bool high, const HGrTexture litTextures[],
    unsigned litCount) {
    // Returns null when the device lacks what the shine needs or both attempts fail; the callers
    // then use the plain material.
    const uint32_t caps = Caps();
    if (!(caps & CAP_SHADERS) || !(caps & CAP_SHINE))
        return nullptr;
    const bool programs = (caps & CAP_PROGRAMS) != 0;
    HGrTexture textures[6];
    memcpy(textures, litTextures, litCount * sizeof(textures[0]));
    const HGrTexture cube = (HGrTexture)ShineCube(tex, chunk);
    // Reads textures when it is called, not when it is defined, so the entries after the lit ones
    // must be filled in before each call.
    auto make = [&] (unsigned role, unsigned count) {
        return programs ? ProgramMaterial(tex, role, textures, count) : BuiltInMaterial(tex, role, textures, count);
    };
    HGrMaterial material = nullptr;
    // Full shine needs quality 3 or more and two extra textures, the shine texture and then the
    // cube. That makes 4 + 2 = 6 for a near chunk, the size of the array.
    if (tex->quality > 2) {
        if (!tex->shineTexture && PropIsInteractive())
            tex->shineTexture = GrBuildSolidTexture(high ? 0xFF0000FF : 0xFF8080FF);
        textures[litCount] = tex->shineTexture;
        textures[litCount + 1] = cube;
        material = make(high ? ROLE_HIGH_SHINE_FULL : ROLE_LOW_SHINE_FULL, litCount + 2);
    }
    // Reached at lower quality or when full shine failed. The cube moves into the first extra
    // place, overwriting the shine texture, because the reduced roles take one extra texture.
    if (!material) {
        textures[litCount] = cube;
        material = make(high ? ROLE_HIGH_SHINE_REDUCED : ROLE_LOW_SHINE_REDUCED, litCount + 1);
    }
    return material;
}

// Same ladder as HighPlain with one step less: after the compiled or program material comes the
// colour texture alone, without the light map. pathState[2] belongs to this path, so a refusal
// here does not affect the near chunks.
HGrMaterial LowPlain (CTexMgr * tex, HGrTexture colour, HGrTexture lightMap) {
    const uint32_t caps = Caps();
    const HGrTexture textures[] = { colour, lightMap };
    if (!(caps & CAP_PROGRAMS)) {
        if (HGrMaterial material = BuiltInMaterial(tex, ROLE_LOW_PLAIN, textures, 2))
            return material;
    } else if (tex->pathState[2] && (caps & CAP_SHADERS) && (caps & CAP_PROGRAM_MATERIALS)) {
        if (HGrMaterial material = Validated(&tex->pathState[2], ProgramMaterial(tex, ROLE_LOW_PLAIN, textures, 2)))
            return material;
    }
    return ColourLayers(colour, nullptr, 0, 0, s_layerFlags | LAYER_FLAGS_COLOUR);
}

HGrMaterial HighMaterial (CTexMgr * tex, const CChunk * chunk, HGrTexture lightMap) {
    const HGrTexture textures[] = { tex->atlas, tex->atlas, tex->atlas, lightMap };
    // Mode 0 is the normal look, with shine where the chunk qualifies. Mode 1 lays the overlay
    // over the tiles and needs a texture from TerrainTexSetOverlay. Mode 2 marks the chunks that
    // would shine and draws the rest plainly, while mode 3 marks them all. Mode 4 uses the
    // alternate compiled role, or the plain material if that is refused.
    switch (tex->displayMode) {
        case 0:
            if (Shines(*tex, chunk)) {
                if (HGrMaterial material = Shiny(tex, chunk, true, textures, 4))
                    return material;
            }
            return HighPlain(tex, lightMap);
        case 1:
            ASSERT(tex->overlayTexture && "m_overlayTexture");
            return AtlasLayers(*tex, tex->overlayTexture, TEXOP_OVERLAY, LAYER_FLAG_OVERLAY, s_layerFlags);
        case 2:
            if (!Shines(*tex, chunk))
                return HighPlain(tex, lightMap);
            [[fallthrough]];
        case 3:
            return AtlasLayers(*tex, tex->solidTexture, TEXOP_MARK, LAYER_FLAG_MARK, s_layerFlags);
        case 4:
            if (HGrMaterial material = BuiltInMaterial(tex, ROLE_HIGH_ALTERNATE, textures, 4))
                return material;
            return HighPlain(tex, lightMap);
        default:
            ErrAssert("No valid case for switch variable 'm_displayMode'", __FILE__, __LINE__);
    }
    return nullptr;
}

HGrMaterial LowMaterial (CTexMgr * tex, const CChunk * chunk, HGrTexture colour, HGrTexture lightMap) {
    const HGrTexture textures[] = { colour, lightMap };
    // The modes mean the same as in HighMaterial and must be changed together with it, or near and
    // far chunks would look different in one view.
    switch (tex->displayMode) {
        case 0:
            if (Shines(*tex, chunk)) {
                if (HGrMaterial material = Shiny(tex, chunk, false, textures, 2))
                    return material;
            }
            return LowPlain(tex, colour, lightMap);
        case 1:
            ASSERT(tex->overlayTexture && "m_overlayTexture");
            return ColourLayers(colour, tex->overlayTexture, TEXOP_OVERLAY, s_layerFlags | LAYER_FLAG_OVERLAY, 0);
        case 2:
            if (!Shines(*tex, chunk))
                return LowPlain(tex, colour, lightMap);
            [[fallthrough]];
        case 3:
            return ColourLayers(colour, tex->solidTexture, TEXOP_MARK, LAYER_FLAG_MARK, 0);
        case 4:
            if (HGrMaterial material = BuiltInMaterial(tex, ROLE_LOW_ALTERNATE, textures, 2))
                return material;
            return LowPlain(tex, colour, lightMap);
        default:
            ErrAssert("No valid case for switch variable 'm_displayMode'", __FILE__, __LINE__);
    }
    return nullptr;
}

//===========================================================================
// Texture task
//===========================================================================
void ChunkVertices (const CTerrain * terrain, const TBlockMap<uint8_t> & map, uint32_t cx, uint32_t cy,
    uint8_t out[LIGHT_GRID * LIGHT_GRID]) {
    // Values belong to tile corners, so a chunk needs one more than its tiles in each direction.
    // Corners past the map's edge repeat the last one: with dims.x = 80, corner 20 of chunk column
    // 2 would be 84 and reads 80.
    for (unsigned j = 0; j < LIGHT_GRID; ++j)
        for (unsigned i = 0; i < LIGHT_GRID; ++i)
            out[j * LIGHT_GRID + i] = *map.At(MinU32(CHUNK_SIZE * cx + i, terrain->dims.x),
                MinU32(CHUNK_SIZE * cy + j, terrain->dims.y));
}

void ChunkVariants (const CTerrain * terrain, uint32_t cx, uint32_t cy, uint8_t out[CHUNK_SIZE * CHUNK_SIZE]) {
    const VariantMap & variants = terrain->mapMgr.variants;
    for (unsigned y = 0; y < CHUNK_SIZE; ++y) {
        for (unsigned x = 0; x < CHUNK_SIZE; ++x) {
            const uint32_t tx = CHUNK_SIZE * cx + x, ty = CHUNK_SIZE * cy + y;
            uint8_t v = 0;
            // Four tiles share a byte, two bits each with the first tile lowest: tx = 6 is read
            // from byte 1 of its row, shifted right by 4. Tiles outside the variant map get
            // variant 0.
            if (tx < variants.width && ty < variants.height)
                v = variants.bytes[ty * (variants.width / 4) + tx / 4] >> (2 * (tx % 4)) & 3;
            out[y * CHUNK_SIZE + x] = v;
        }
    }
}

// The chunk keeps its own handles of the light map and material; the manager's close.
void FinishChunk (CTerrain * terrain, CChunk * chunk, HGrTexture lightMap, HGrMaterial material) {
    // The handles are closed only after the chunk has been given them. A chunk that is no longer
    // built keeps its pending material but is not put on the update list.
    ChunkSetTexture(chunk, lightMap);
    ChunkSetPendingMaterial(chunk, material);
    Close(&material);
    Close(&lightMap);
    if (chunk->IsBuilt())
        UpdateListAdd(terrain, chunk, CHUNK_FLAG_AWAITING_INSTALL);
}

// Takes the image over in every case, as a texture or by freeing it, and clears the caller's
// pointer. The asserts that lightMap and loRes are null when the next chunk starts depend on that.
HGrTexture TakeImage (void *** image, EGrFormat format, unsigned side) {
    HGrTexture texture = nullptr;
    if (PropIsInteractive())
        texture = GrTextureCreate(*image, format, { side, side }, GrImageCalcLevelCount({ side, side }),
            GR_TEXTURE_TRANSFER_OWNERSHIP);
    else
        GrImageFree(*image);
    *image = nullptr;
    return texture;
}

} // namespace

//===========================================================================
// Settings
//===========================================================================
void TerrainTexInit (CTexMgr * tex) {
    *tex = CTexMgr();
    // The light direction is derived from the angle and must be renewed with it, as
    // TerrainTexSetLightAngle does.
    tex->lightDir = { cosf(tex->lightAngle), 0, sinf(tex->lightAngle) };
    tex->random.Seed(0);
    if (PropIsInteractive()) {
        tex->solidTexture = GrBuildSolidTexture(0);
        TerrainTexSetQuality(tex, tex->quality);
        // The work buffer exists only in an interactive program. The light phase tests it and
        // otherwise runs through its steps without computing or packing anything.
        tex->work = (uint8_t *)MemAlloc(LIGHT_WORK_BYTES, 0, __FILE__, __LINE__);
    }
}

void TerrainTexDestroy (CTexMgr * tex) {
    Close(&tex->overlayTexture);
    Close(&tex->solidTexture);
    Close(&tex->shineTexture);
    Close(&tex->greyCube);
    for (HGrMaterialProgram & program : tex->programs) {
        GrMaterialProgramDestroy(program);
        program = nullptr;
    }
    MemFree(tex->work);
    tex->work = nullptr;
    TerrainTexFreeImages(tex);
    // Closes the atlas as well as the tiles.
    FreeTiles(tex);
    tex->shineName.Clear();
}

// These images outlive a single call of the texture task: they are held between the phase that
// makes them and the material phase that takes them. Freeing them here covers a chunk that was
// left half done.
void TerrainTexFreeImages (CTexMgr * tex) {
    GrImageFree(tex->lightMap);
    GrImageFree(tex->loRes);
    tex->lightMap = tex->loRes = nullptr;
}

void TerrainTexSetQuality (CTexMgr * tex, unsigned quality) {
    tex->quality = quality;
    // The flags go into a material when it is made, so this changes materials built from now on.
    // The value is shared by all terrains in the process: the last call decides.
    s_layerFlags = quality < 3 ? LAYER_FLAGS_LOW : LAYER_FLAGS_HIGH;
}

uint32_t TerrainTexLayerFlags () {
    return s_layerFlags;
}

void TerrainTexSetDisplayMode (CTerrain * terrain, uint32_t mode) {
    CTexMgr & tex = TerrainCheck(terrain)->tex;
    if (tex.displayMode == mode)
        return;
    // Tasks already queued are finished under the old mode first. The second drain below completes
    // the rebuild, so on return the chunks in view have materials of the new mode.
    TerrainDrainTasks(terrain);
    tex.displayMode = mode;
    Requeue(terrain, REQUEST_REBUILD);
    TerrainDrainTasks(terrain);
}

void TerrainTexSetMaterialVariant (CTerrain * terrain, uint32_t value) {
    CTexMgr & tex = TerrainCheck(terrain)->tex;
    if (tex.materialVariant == value)
        return;
    TerrainDrainTasks(terrain);
    tex.materialVariant = value;
    Requeue(terrain, REQUEST_REBUILD);
    TerrainDrainTasks(terrain);
}

void TerrainTexSetOverlay (CTerrain * terrain, GrTextureHandle * texture) {
    CTexMgr & tex = TerrainCheck(terrain)->tex;
    Close(&tex.overlayTexture);
    // The manager holds its own duplicate, so the caller may close its handle. Null removes the
    // overlay, which display mode 1 cannot do without.
    tex.overlayTexture = texture ? (HGrTexture)HandleDuplicate((HHandle)texture) : nullptr;
    Requeue(terrain, REQUEST_REBUILD);
}

void TerrainTexSetAmbient (CTerrain * terrain, float ambient) {
    TerrainCheck(terrain)->tex.ambient = ambient;
    Requeue(terrain, REQUEST_RELIGHT);
}

void TerrainTexSetDiffuse (CTerrain * terrain, float diffuse) {
    TerrainCheck(terrain)->tex.diffuse = diffuse;
    Requeue(terrain, REQUEST_RELIGHT);
}

void TerrainTexSetLightAngle (CTerrain * terrain, float radians) {
    CTexMgr & tex = TerrainCheck(terrain)->tex;
    tex.lightAngle = radians;
    tex.lightDir = { cosf(radians), 0, sinf(radians) };
    Requeue(terrain, REQUEST_RELIGHT);
}

uint16_t TerrainTexLightMapColour565 (const uint8_t bgr[3]) {
    // The colour arrives as blue, green, red and is turned round here.
    float channel[3] = { (float)bgr[2], (float)bgr[1], (float)bgr[0] };     // red, green, blue
    const float brightest = MathMaxFloat(channel[0], MathMaxFloat(channel[1], channel[2])) / 255;
    // Scales all three channels by one factor, which keeps the hue. White has a brightest value of
    // 1, so 255 becomes 38; that gives 5, 9 and 5 in 565, or 0x2925. Darker colours pass
    // unchanged, and black never reaches the division.
    if (brightest > LIGHT_MAP_BRIGHTEST) {
        for (float & c : channel)
            c = (float)MathRoundToUnsigned(c * LIGHT_MAP_BRIGHTEST / brightest);
    }
    return (uint16_t)(To565((unsigned)channel[0], 31) << 11 | To565((unsigned)channel[1], 63) << 5
        | To565((unsigned)channel[2], 31));
}

void TerrainTexSetLightMapColour (CTerrain * terrain, const uint8_t bgr[3]) {
    TerrainTexSetLightMapColour565(terrain, TerrainTexLightMapColour565(bgr));
}

void TerrainTexSetLightMapColour565 (CTerrain * terrain, uint16_t colour) {
    // The 565 colour is put in both halves of the word, like two equal end colours of a DXT colour
    // block.
    TerrainCheck(terrain)->tex.lightMapColour = (uint32_t)colour << 16 | colour;
    Requeue(terrain, REQUEST_RELIGHT);
}

void TerrainTexSetShine (CTexMgr * tex, const wchar_t name[], float strength, float scale, float normalScale,
    float height) {
    // The old texture goes even when name is null. Shiny then makes a solid one when full shine
    // first needs it. Nothing is requeued here, so chunks that already have a material keep it
    // until something else rebuilds them.
    Close(&tex->shineTexture);
    tex->shineName.Clear();
    if (name) {
        tex->shineName.AddRange(name, StrLen(name) + 1);
        if (PropIsInteractive())
            tex->shineTexture = GrTextureCreateFromFile(name, 0);
    }
    tex->shineStrength = strength;
    tex->shineScale = scale;
    tex->shineNormalScale = normalScale;
    tex->shineHeight = height;
    // Without a device the values are only stored; the constants are not sent later by this
    // function, so it has to be called again once a device exists.
    if (!GrDeviceExists())
        return;
    // A scale of 0 is sent as 0 instead of being divided by.
    const float s = scale != 0 ? 1 / scale : 0;
    const struct { const char * name; float value[4]; } constants[] = {
        { "trnShinyScale", { s, s, s, s } },
        { "trnShinyStrength", { strength, strength, strength, strength } },
        { "trnShinyHeight", { -1 / (2 * height), 0, 0, 0 } },
        { "trnNScale", { normalScale, 0, 0, 0 } },
        { "trnConst0", { 1, 0, 0, 0 } },
        { "trnShinyStep", { -0.472f, 17.857141f, -2, 3 } },
    };
    for (const auto & c : constants)
        GrDeviceSetMaterialConstant(nullptr, GrMatConstGetId(c.name), c.value);
}

void TerrainTexLightingValues (const uint8_t diffuse[3], float diffuseIntensity, const uint8_t ambient[3],
    float ambientIntensity, const MathVec3 & sunDir, float outAmbient[4], float outLit[4]) {
    // Colour bytes are blue, green, red.
    for (unsigned c = 0; c < 3; ++c) {
        // Index 2 - c turns blue, green, red into red, green, blue. Level ground gets the ambient
        // light plus the sun's z share: ambient byte 51 at intensity 1 is 0.2, and diffuse 255 at
        // 0.5 with sunDir.z = 0.8 adds 0.4, giving 0.6. Only the lit sum is limited to 1, not the
        // ambient part.
        const float a = ambient[2 - c] / 255.0f * ambientIntensity;
        outAmbient[c] = a;
        outLit[c] = MathMinFloat(1, a + sunDir.z * diffuseIntensity * diffuse[2 - c] / 255.0f);
    }
    outAmbient[3] = outLit[3] = 1;
}

void TerrainTexSetLighting (CTerrain * terrain, const uint8_t diffuse[3], float diffuseIntensity,
    const uint8_t ambient[3], float ambientIntensity, const MathVec3 & sunDir) {
    TerrainCheck(terrain);
    static uint32_t s_ambientId, s_litId;
    // The ids are looked up once for the process. These are device constants and not part of the
    // light maps, so no chunk has to be relit.
    if (!s_ambientId) {
        s_ambientId = GrMatConstGetId("lightAmbient");
        s_litId = GrMatConstGetId("lightDiffusePlusAmbient");
    }
    float a[4], lit[4];
    TerrainTexLightingValues(diffuse, diffuseIntensity, ambient, ambientIntensity, sunDir, a, lit);
    if (GrDeviceExists()) {
        GrDeviceSetMaterialConstant(nullptr, s_ambientId, a);
        GrDeviceSetMaterialConstant(nullptr, s_litId, lit);
    }
}

//===========================================================================
// Tile textures
//===========================================================================
void TerrainTexSetTiles (CTerrain * terrain, unsigned count, const wchar_t names[]) {
    CTexMgr & tex = TerrainCheck(terrain)->tex;
    FreeTiles(&tex);
    // Marks the cached corner codes as belonging to no chunk, so the next chunk computes them
    // afresh.
    tex.codesX = tex.codesY = -1;
    // An empty list still gets one slot, which the white tile fills, so tile id 0 always has a
    // texture.
    const unsigned slots = count ? count : 1;
    BuildAtlas(&tex, slots);
    tex.tiles.SetCount(slots);
    tex.tileColours.SetCount(slots);
    if (!count) {
        TileTexture * white = new TileTexture;
        static const wchar_t s_whiteName[] = L"SolidWhite";
        white->name.AddRange(s_whiteName, StrLen(s_whiteName) + 1);
        TerrainTexSolidWhite(white);
        tex.tileOwned.Add(white);
        AtlasAdvance(&tex);                     // cell 0 is the fill cell
        AtlasAdd(&tex, white);
        tex.tiles[0] = white;
        tex.tileColours[0] = white->colour;
        return;
    }
    AtlasAdvance(&tex);
    // names holds count strings one after another, each ending in a zero; the loop steps over each
    // terminator.
    const wchar_t * name = names;
    for (unsigned i = 0; i < count; ++i, name += StrLen(name) + 1) {
        TileTexture * tile = FindTile(&tex, name);
        if (!tile) {
            tile = new TileTexture;
            tile->name.AddRange(name, StrLen(name) + 1);
            tex.tileOwned.Add(tile);
            // Names come from map data: only archive files are opened for writing (and
            // rewritten once converted); a disk file is read as it stands.
            const bool archived = ExtractArchiveFileId(name, nullptr) != 0;
            HFile file = nullptr;
            if (!archived || FileHasDefaultArchive())
                file = FileOpen(name, FILE_OPEN_READ, nullptr);
            if (file && archived) {
                // Opening for writing would create a missing file: only one that exists.
                if (HFile writable = FileOpen(name, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr)) {
                    // The reading handle is given up only once the writable one is open, so a file
                    // that cannot be written is still read.
                    FileClose(file);
                    file = writable;
                }
            }
            // file may be null here. A failed tile stays in the store and still takes its cell, so
            // later uses of the same name find it and neither try the load nor log the failure
            // again.
            if (!TerrainTexFileRead(tile, file, name)) {
                wchar_t * shown = FileDisplayName(name);
                LogMsg(2, "Terrain texture '%S' failed to load.Solid texture substituted.", shown);
                MemFree(shown);
            }
            if (file)
                FileClose(file);
            AtlasAdd(&tex, tile);
        }
        tex.tiles[i] = tile;
        tex.tileColours[i] = tile->colour;
    }
}

unsigned TerrainTexTileCount (const CTerrain * terrain) {
    return TerrainCheck(terrain)->tex.tiles.Count();
}

const uint16_t * TerrainTexGetTileColours (CTerrain * terrain, unsigned * count) {
    CTexMgr & tex = TerrainCheck(terrain)->tex;
    *count = tex.tileColours.Count();
    // The pointer leads into the manager's own array and is good only until the tiles are next
    // set.
    return tex.tileColours.Ptr();
}

void TerrainTexBuildCornerCodes (CTexMgr * tex, const CTerrain * terrain, uint32_t cx, uint32_t cy) {
    // The codes of one chunk are kept, so repeated calls for it cost nothing. Whoever changes tile
    // ids or types under that chunk must forget them through TerrainTexForgetCornerCodes, or the
    // old codes are used again.
    if (tex->codesX == (int32_t)cx && tex->codesY == (int32_t)cy)
        return;
    const CTerrainMap & map = terrain->mapMgr;
    ASSERT(map.tileTypes.Count() && "tileTypes");
    uint8_t ids[LIGHT_GRID * LIGHT_GRID];
    ChunkVertices(terrain, map.tileIds, cx, cy, ids);
    for (unsigned y = 0; y < CHUNK_SIZE; ++y) {
        for (unsigned x = 0; x < CHUNK_SIZE; ++x) {
            uint8_t types[4];
            for (unsigned c = 0; c < 4; ++c) {
                // Corners run top-left, top-right, bottom-left, bottom-right: corner 3 of tile (2,
                // 3) is column 3 of row 4. An id without a type entry counts as type 0.
                const unsigned id = ids[(y + c / 2) * LIGHT_GRID + x + c % 2];
                types[c] = id < map.tileTypes.Count() ? map.tileTypes[id] : 0;
            }
            tex->cornerCodes[y * CHUNK_SIZE + x] = TerrainTexCornerCode(types);
        }
    }
    tex->codesX = (int32_t)cx;
    tex->codesY = (int32_t)cy;
}

void TerrainTexForgetCornerCodes (CTexMgr * tex, const MapTileRect & chunks) {
    // The rectangle is in chunks and excludes x1 and y1. The -1 of an empty cache matches no
    // rectangle.
    if (tex->codesX >= (int32_t)chunks.x0 && tex->codesX < (int32_t)chunks.x1 && tex->codesY >= (int32_t)chunks.y0
        && tex->codesY < (int32_t)chunks.y1)
        tex->codesX = tex->codesY = -1;
}

void TerrainTexSeedChunk (CTexMgr * tex, uint32_t cx, uint32_t cy) {
    // The seed depends on the chunk's position alone, so its random choices come out the same at
    // every rebuild. Chunk (2, 3) gives 0x20003.
    tex->random.Seed(cx << 16 ^ cy);
}

void TerrainTexPieceCoords (const CTexMgr & tex, float u, float v, unsigned piece, float out[4][2]) {
    const float U = tex.cellU, V = tex.cellV, tu = U / HTILE_TEXEL_CX, tv = V / HTILE_TEXEL_CY;
    if (piece == TILE_PIECE_NONE) {
        // Unused layers sample a patch one texel wide and high at the middle of the transparent
        // fill cell, well away from the neighbouring cells.
        const float cu = tex.fillCentreU, cv = tex.fillCentreV;
        const float none[4][2] = { { cu, cv }, { cu + tu, cv }, { cu, cv + tv }, { cu + tu, cv + tv } };
        memcpy(out, none, sizeof(none));
        return;
    }
    const unsigned q = piece & ~TILE_PIECE_ROTATED;
    // A cell holds four quadrants, and 8.5 texels are left out on every side of each, so that
    // filtering does not reach the next one. Quadrant 1 starts at half the cell plus 8.5 texels
    // and is half a cell less 17 texels wide, ending 8.5 texels before the cell's right edge.
    const float su = 0.5f * U - 17 * tu, sv = 0.5f * V - 17 * tv;
    // Bit 0 of the piece selects the right column and bit 1 the lower row.
    const float ou = u + (q & 1 ? 0.5f * U : 0) + 8.5f * tu, ov = v + (q & 2 ? 0.5f * V : 0) + 8.5f * tv;
    if (piece & TILE_PIECE_ROTATED) {
        // A half turn: the four corners are listed in reverse order.
        const float turned[4][2] = { { ou + su, ov + sv }, { ou, ov + sv }, { ou + su, ov }, { ou, ov } };
        memcpy(out, turned, sizeof(turned));
    } else {
        const float upright[4][2] = { { ou, ov }, { ou + su, ov }, { ou, ov + sv }, { ou + su, ov + sv } };
        memcpy(out, upright, sizeof(upright));
    }
}

void TerrainTexTileLayersHi (CTexMgr * tex, const CTerrain * terrain, const uint8_t cornerIds[4], uint8_t code,
    unsigned forced, float out[4][6]) {
    const CTerrainMap & map = terrain->mapMgr;
    uint8_t types[4];
    for (unsigned c = 0; c < 4; ++c)
        types[c] = cornerIds[c] < map.tileTypes.Count() ? map.tileTypes[cornerIds[c]] : 0;
    unsigned variant;
    TileLayer layers[TILE_LAYERS_MAX];
    bool dropped = false;
    // Draws on the manager's random numbers, so the variant depends on how many quads came before.
    // For repeatable results a chunk is seeded with TerrainTexSeedChunk and its quads are visited
    // in a fixed order.
    const unsigned count = TerrainTexQuadLayers(code, types, forced, &tex->random, &variant, layers, &dropped);
    // Entries: the base's quadrant, then one per piece of each overlay's mask row.
    struct { const TileTexture * tile; unsigned piece; } entries[TILE_LAYERS_MAX];
    unsigned used = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned id = cornerIds[layers[i].corner];
        ASSERT(id < tex->tiles.Count());           // the import refuses ids beyond the textures
        const TileTexture * tile = tex->tiles[id];
        // The base layer comes first; its entry is one quadrant, chosen by the variant.
        if (!i) {
            entries[used++] = { tile, variant };
            continue;
        }
        for (unsigned p = 0; p < 2; ++p) {
            const unsigned piece = g_tileMaskPieces[layers[i].mask][p];
            if (piece == TILE_PIECE_NONE)
                continue;
            // An overlay may need two pieces, so layers can run out before count does: a base and
            // an overlay of two pieces fill all three, and a further overlay is dropped.
            if (used == TILE_LAYERS_MAX) {
                dropped = true;
                break;
            }
            entries[used++] = { tile, piece };
        }
    }
    // Logged once for the manager, as the same map would repeat the message for many quads. The
    // blend phase of the texture task shares this flag.
    if (dropped && !tex->layersLogged) {
        tex->layersLogged = true;
        LogMsg(2, "Terrain: a quad needs more than three texture layers; the first three are drawn");
    }
    for (unsigned i = 0; i < TILE_LAYERS_MAX; ++i) {
        float coords[4][2];
        if (i < used)
            TerrainTexPieceCoords(*tex, entries[i].tile->u, entries[i].tile->v, entries[i].piece, coords);
        else
            TerrainTexPieceCoords(*tex, 0, 0, TILE_PIECE_NONE, coords);
        for (unsigned c = 0; c < 4; ++c) {
            // Each corner's row holds u and v for layer 0, then layer 1, then layer 2.
            out[c][2 * i] = coords[c][0];
            out[c][2 * i + 1] = coords[c][1];
        }
    }
}

void TerrainTexChunkSources (const CTerrain * terrain, uint32_t cx, uint32_t cy, uint8_t ids[LIGHT_GRID * LIGHT_GRID],
    uint8_t variants[CHUNK_SIZE * CHUNK_SIZE]) {
    ChunkVertices(terrain, terrain->mapMgr.tileIds, cx, cy, ids);
    ChunkVariants(terrain, cx, cy, variants);
}

//===========================================================================
// The texture task
//===========================================================================
bool TerrainTexRunTask (CTerrain * terrain, TextureTask * task, int64_t * allowance) {
    // Does one step of the task at the head of the queue. True means that a step was done and the
    // caller may go on; false means that the allowance does not cover the next step, and nothing
    // has changed so that it can be repeated later. The half-made images live in the manager, so
    // one chunk must be finished before another is started.
    ASSERT(task && "task");
    CTexMgr & tex = terrain->tex;
    CChunk * chunk = ChunkMgrGet(&terrain->m_mgr, task->x, task->y);
    switch (task->phase) {
        case PHASE_START:
            // The chunk may have gone or lost its geometry since the task was queued; the task is
            // then dropped without cost.
            if (!chunk || !chunk->IsBuilt()) {
                if (chunk)
                    chunk->FlagClear(CHUNK_FLAG_QUEUED_TEXTURE);
                TaskPopHead(&terrain->tasks, TASK_TEXTURE);
                return true;
            }
            // The level is fixed for the whole task. The image sizes in the later phases follow
            // from it, so a change of m_lodLevel in between must not reach them.
            chunk->m_textureLevel = chunk->m_lodLevel;
            chunk->FlagClear(CHUNK_FLAG_QUEUED_TEXTURE);
            chunk->FlagSet(CHUNK_FLAG_TEXTURING);
            TerrainTexBuildCornerCodes(&tex, terrain, task->x, task->y);
            task->phase = PHASE_SHADOW;
            task->step = 0;
            return true;

        case PHASE_SHADOW:
            ASSERT(chunk && "chunk");
            if (!TerrainAfford(allowance, COST_SHADOW))
                return false;
            if (!ShadowDataDecompress(terrain->mapMgr.shadow, task->x, task->y, tex.shadowMap)) {
                // A chunk whose shadow cannot be unpacked is lit from an all-zero shadow map
                // rather than holding up the queue.
                memset(tex.shadowMap, 0, sizeof(tex.shadowMap));
                LogMsg(2, "Shadow decompression failure");
            }
            task->phase = PHASE_LIGHT;
            task->step = 0;
            return true;

        case PHASE_LIGHT: {
            ASSERT(chunk && "chunk");
            const unsigned level = (unsigned)chunk->m_textureLevel;
            if (task->step < STEP_PACK) {
                if (!TerrainAfford(allowance, TerrainLightCost(level, false)))
                    return false;
                unsigned rows;
                const unsigned steps = TerrainLightSteps(level, &rows);
                uint8_t intensity[LIGHT_GRID * LIGHT_GRID];
                ChunkVertices(terrain, terrain->mapMgr.intensity, task->x, task->y, intensity);
                const ShadowChunk & shadow = terrain->mapMgr.shadow.Chunk(task->y * terrain->gridDims.x + task->x);
                const LightSource source = { tex.shadowMap, shadow.mask, intensity };
                if (tex.work)
                    TerrainLightRows(source, level, task->step * rows, rows, tex.work);
                // With 4 bands the step runs 0, 1, 2, 3 and then jumps to STEP_PACK, so the pack
                // gets a call and a cost of its own.
                task->step = task->step + 1 < steps ? task->step + 1 : STEP_PACK;
                return true;
            }
            if (task->step > 0x1FFFF)
                ErrAssert("No valid case for switch variable 'task->step'", __FILE__, __LINE__);
            if (!TerrainAfford(allowance, TerrainLightCost(level, true)))
                return false;
            ASSERT(!tex.lightMap && "!m_lightMap");
            if (tex.work)
                tex.lightMap = TerrainLightPack(level, tex.lightMapColour, tex.work);
            // Full-detail chunks sample the atlas directly and need no colour texture, so they
            // skip both blend phases.
            task->phase = chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL) ? PHASE_MATERIAL : PHASE_BLEND;
            task->step = 0;
            return true;
        }

        case PHASE_BLEND: {
            ASSERT(chunk && "chunk");
            // The step holds two counters: the upper 16 bits count the texture levels done and the
            // lower 16 are the tile row. For a chunk at level 1, step 0x10008 means row 8 of tile
            // level 2.
            const unsigned level = (unsigned)chunk->m_textureLevel, b = level + (task->step >> 16);
            const unsigned row = task->step & 0xFFFF;
            if (!TerrainAfford(allowance, TerrainBlendLoCost(b)))
                return false;
            // The corner codes are shared, and another chunk may have replaced them since the last
            // step; if not, this returns at once.
            TerrainTexBuildCornerCodes(&tex, terrain, task->x, task->y);
            if (!task->step) {
                TerrainTexSeedChunk(&tex, task->x, task->y);
                ASSERT(!tex.loRes && "!m_loResBuffer");
                // A chunk is 32 tiles wide, so 1024 texels give 32 per tile at level 0 and half as
                // many at each further level.
                tex.loRes = GrImageAlloc(GR_FORMAT_DXT1, { 1024u >> level, 1024u >> level }, 0, nullptr);
                ASSERT(tex.loRes);
            }
            uint8_t ids[LIGHT_GRID * LIGHT_GRID], variants[CHUNK_SIZE * CHUNK_SIZE];
            TerrainTexChunkSources(terrain, task->x, task->y, ids, variants);
            const BlendSource source = { tex.cornerCodes, ids, variants, terrain->mapMgr.tileTypes.Ptr(),
                terrain->mapMgr.tileTypes.Count(), tex.tiles.Ptr(), tex.tiles.Count() };
            const unsigned rows = TerrainBlendLoRowsPerStep(b);
            // The blend stands first in the condition because it does the work; with the two sides
            // swapped, no rows would be drawn once the message had been logged.
            if (TerrainBlendLoRows(source, &tex.random, b, level, row, rows, tex.loRes) && !tex.layersLogged) {
                tex.layersLogged = true;
                LogMsg(2, "Terrain: a quad needs more than three texture layers; the first three are drawn");
            }
            if (row + rows < CHUNK_SIZE) {
                task->step += rows;
            } else {
                // Every tile level starts again from the same random sequence, so that a tile can
                // get the same variant at each level of the texture.
                TerrainTexSeedChunk(&tex, task->x, task->y);
                if (b + 1 < TILE_LEVELS) {
                    task->step = ((task->step >> 16) + 1) << 16;
                } else {
                    task->phase = PHASE_BLEND_MIPS;
                    task->step = 0;
                }
            }
            return true;
        }

        case PHASE_BLEND_MIPS:
            ASSERT(chunk && "chunk");
            if (!TerrainAfford(allowance, COST_BLEND_MIPS))
                return false;
            TerrainBlendLoMips(tex.loRes, (unsigned)chunk->m_textureLevel);
            task->phase = PHASE_MATERIAL;
            return true;

        case PHASE_MATERIAL: {
            ASSERT(chunk && "chunk");
            const unsigned level = (unsigned)chunk->m_textureLevel;
            const bool high = chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL);
            static const unsigned s_lowCost[TILE_LEVELS] = { 1300, 900, 90, 50 };
            // The cost is capped at 1000: level 0 counts as 1000 instead of 1300, the others as
            // listed.
            const unsigned cost = high ? COST_FINISH_HIGH : MinU32(1000, s_lowCost[level]);
            if (!TerrainAfford(allowance, cost))
                return false;
            HGrTexture lightMap = tex.lightMap ? TakeImage(&tex.lightMap, GR_FORMAT_DXT5, 256 >> level) : nullptr;
            HGrMaterial material = nullptr;
            if (high) {
                ASSERT(level == 0 && "level == 0");
                if (PropIsInteractive())
                    material = HighMaterial(&tex, chunk, lightMap);
            } else {
                HGrTexture colour = tex.loRes ? TakeImage(&tex.loRes, GR_FORMAT_DXT1, 1024 >> level) : nullptr;
                if (PropIsInteractive())
                    material = LowMaterial(&tex, chunk, colour, lightMap);
                // The chunk is not given the colour texture; only the material received it, so the
                // manager's handle ends here.
                Close(&colour);
            }
            FinishChunk(terrain, chunk, lightMap, material);
            chunk->FlagClear(CHUNK_FLAG_TEXTURING);
            // This frees the task, so it has to come last; task must not be touched afterwards.
            TaskPopHead(&terrain->tasks, TASK_TEXTURE);
            return true;
        }

        default:
            ErrAssert("No valid case for switch variable 'task->phase'", __FILE__, __LINE__);
    }
    return false;
}

bool TerrainGetChunkLightMap (const CTerrain * terrain, uint32_t x, uint32_t y, GrTextureHandle ** texture,
    int32_t * level) {
    TerrainCheck(terrain);
    *texture = nullptr;
    if (level)
        *level = 0;
    ASSERT(x < terrain->dims.x && y < terrain->dims.y && "coord.x < terrainPtr->dims.x && coord.y < terrainPtr->dims.y");
    // x and y are tiles and are reduced to the chunk that holds them.
    CChunk * chunk = ChunkMgrGet(const_cast<CChunkMgr *>(&terrain->m_mgr), x / CHUNK_SIZE, y / CHUNK_SIZE);
    if (!chunk || !chunk->m_texture)
        return false;
    *texture = (GrTextureHandle *)HandleDuplicate((HHandle)chunk->m_texture);
    if (level)
        *level = chunk->m_textureLevel;
    return true;
}

} // namespace ITerrain

void TerrainSetLighting (CTerrain * terrain, const uint8_t diffuse[3], float diffuseIntensity,
    const uint8_t ambient[3], float ambientIntensity, const MathVec3 & sunDir) {
    ITerrain::TerrainTexSetLighting(terrain, diffuse, diffuseIntensity, ambient, ambientIntensity, sunDir);
}

GrTextureHandle * TerrainGetLightMap (const CTerrain * terrain, uint32_t x, uint32_t y) {
    GrTextureHandle * texture = nullptr;
    uint32_t dimsX, dimsY;
    TerrainGetDims(terrain, &dimsX, &dimsY);
    // Outside the map the result is null, which also keeps the assert in TerrainGetChunkLightMap
    // from being reached. A returned handle belongs to the caller.
    if (x < dimsX && y < dimsY)
        ITerrain::TerrainGetChunkLightMap(terrain, x, y, &texture, nullptr);
    return texture;
}

const uint16_t * TerrainGetTileColours (CTerrain * terrain, unsigned * count) {
    return ITerrain::TerrainTexGetTileColours(terrain, count);
}
