// Inside terrain texturing: the tile textures (their two images and their colour), the
// pieces their mask cells are made of, the file that carries them, and the pure rules
// of blending (corner codes, layers, atlas layout) and of light maps that the texture
// task runs. Game thread.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/file.h"

class CRandom;

namespace ITerrain {

//===========================================================================
// Tile textures
//===========================================================================
const unsigned MAP_TILE_MAX_COUNT = 63;         // tile textures a map may list
const unsigned TILE_LEVELS        = 4;          // levels of the low-resolution tile
const unsigned LTILE_TEXEL_CX     = 128;
const unsigned LTILE_TEXEL_CY     = 128;
const unsigned HTILE_TEXEL_CX     = 256;
const unsigned HTILE_TEXEL_CY     = 256;
const unsigned HTILE_LEVELS       = 9;
const unsigned TILE_CELLS         = 16;         // mask cells of a low-resolution tile
const unsigned TILE_PIECE_ROTATED = 0x8000;     // a piece: quadrant | this flag when turned 180 degrees
const unsigned TILE_PIECE_NONE    = 0xFFFF;
const uint16_t TILE_COLOUR_WHITE  = 0xFFFF;

// The pieces of mask row m (bit 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
// corner): the first, and the one drawn over it or TILE_PIECE_NONE.
extern const uint16_t g_tileMaskPieces[TILE_CELLS][2];
// The mask cells of the unrotated quadrants 0..3, the base variants.
extern const uint8_t g_tileBaseCell[4];

struct TileTexture {
    TArray<wchar_t> name;                       // NUL-ended; empty for the built-in white
    void **  ltile = nullptr;                   // 128 x 128 DXT3, 4 levels, cell order
    void **  htile = nullptr;                   // 256 x 256 DXT3, 9 levels, until copied into the atlas
    float    u = 0, v = 0;                      // atlas origin of its cell
    uint16_t colour = TILE_COLOUR_WHITE;        // RGB 565
};
void TileTextureFreeImages (TileTexture * tile);

//===========================================================================
// The tile texture file: an ATTX image, a container of type 7 (chunk 1 the mask cells as
// DDS in cell order, chunk 2 the RGB 565 colour) and a 12-byte trailer
//===========================================================================
const uint32_t TEXFILE_CHUNK_CELLS  = 1;
const uint32_t TEXFILE_CHUNK_COLOUR = 2;
const unsigned TEXFILE_RIFF_TYPE    = 7;
const unsigned TEXFILE_TRAILER_BYTES = 12;
const uint32_t TEXFILE_TRAILER_MAGIC = 0x41545458;    // the bytes 'X', 'T', 'T', 'A'

// The converted part of a file: the tile's images and colour; false, tile untouched,
// when the bytes carry no trailer that lies inside them or when a part is damaged.
// *hasTrailer tells a damaged converted file from an unconverted one.
bool TerrainTexFileParse (unsigned bytes, const void * data, TileTexture * tile, bool * hasTrailer);
// Fills the tile from an open file (null: the default at once), converting a file
// without its appended data once and writing the result back when path names an
// archive stream (never a disk file); the converted bytes are used even when the write
// fails. False, with the solid white default, when it cannot be read.
bool TerrainTexFileRead (TileTexture * tile, HFile file, const wchar_t path[]);
// The default contents: white images, colour 0xFFFF.
void TerrainTexSolidWhite (TileTexture * tile);

//===========================================================================
// Blending rules
//===========================================================================
// The code byte of a quad with corner types t[0..3] (top-left, top-right, bottom-left,
// bottom-right): the corner numbers in ascending type order, 2 bits each, first lowest.
uint8_t TerrainTexCornerCode (const uint8_t types[4]);

// A layer of a quad: the corner whose tile id gives the texture, and its corner mask
// (0 for the base layer, which takes a whole variant quadrant).
struct TileLayer {
    uint8_t corner;
    uint8_t mask;
};
const unsigned TILE_LAYERS_MAX = 3;
// The variant (forced 1..3, else the generator's next & 3; the generator advances in
// both cases) and the layers of a quad; returns the layer count, at most
// TILE_LAYERS_MAX. *dropped is set when runs beyond the room were left out.
unsigned TerrainTexQuadLayers (uint8_t code, const uint8_t types[4], unsigned forced, CRandom * random,
    unsigned * variant, TileLayer layers[TILE_LAYERS_MAX], bool * dropped);

// The atlas grid of count tile textures: cells = count + 1 rounded up to a power of
// two (cell 0 the fill cell), rows 2^(l div 2), columns 2^(l - l div 2).
void TerrainTexAtlasGrid (unsigned count, uint32_t * columns, uint32_t * rows);

//===========================================================================
// The low-resolution blend
//===========================================================================
struct BlendSource {
    const uint8_t *             codes;          // 1024 corner codes
    const uint8_t *             tileIds;        // 33 x 33 vertex tile ids, row-major
    const uint8_t *             variants;       // 32 x 32 forced variants, 0 random
    const uint8_t *             types;          // tile type by tile id
    unsigned                    typeCount;
    const TileTexture * const * tiles;          // by tile id
    unsigned                    tileCount;
};
// Per blend level b: tile rows a step and its budget cost.
unsigned TerrainBlendLoRowsPerStep (unsigned b);
unsigned TerrainBlendLoCost (unsigned b);
// Tile rows [firstRow, firstRow + rows) at blend level b into image level b - texLevel
// of the (1024 >> texLevel)^2 DXT1 image; true when a quad had more layers than room.
bool TerrainBlendLoRows (const BlendSource & source, CRandom * random, unsigned b, unsigned texLevel,
    unsigned firstRow, unsigned rows, void ** image);
// Image levels 4 - texLevel onward, each reduced from the one above.
void TerrainBlendLoMips (void ** image, unsigned texLevel);

//===========================================================================
// Light maps
//===========================================================================
const unsigned LIGHT_GRID = 33;                 // vertices of a chunk side
const unsigned LIGHT_WORK_BYTES = 256 * 256;

// What a chunk's light is made of.
struct LightSource {
    const uint8_t * shadow;                     // the 272 x 272-bit map
    const uint8_t * mask;                       // 128 bytes: tiles wholly in shadow
    const uint8_t * intensity;                  // 33 x 33 vertex intensities, row-major
};
// Per light level (0..3): the budget cost of a rows step or of packing; the number of
// rows steps and the tile rows of each.
unsigned TerrainLightCost (unsigned level, bool pack);
unsigned TerrainLightSteps (unsigned level, unsigned * rowsPerStep);
// The light of tile rows [firstRow, firstRow + rows) into the work buffer (pitch 256 >>
// level, (8 >> level) texels a tile side).
void     TerrainLightRows (const LightSource & source, unsigned level, unsigned firstRow, unsigned rows,
    uint8_t * work);
// The DXT5 light map of the buffer ((256 >> level)^2, every level), alpha 255 - light and
// both colours `colour`; the buffer is consumed (overwritten by its smaller levels).
void **  TerrainLightPack (unsigned level, uint32_t colour, uint8_t * work);

//===========================================================================
// Built-in programs and compiled materials (trntexblobs.cpp)
//===========================================================================
// The pass programs of devices with programmable materials.
enum ETexProgram : uint32_t {
    TEX_PROGRAM_PS_HIGH,                        // near chunks: three atlas layers, lit by the light map
    TEX_PROGRAM_PS_LOW,                         // far chunks: the colour texture, lit by the light map
    TEX_PROGRAM_VS_SHINE_REDUCED,
    TEX_PROGRAM_PS_SHINE_REDUCED,
    TEX_PROGRAM_VS_SHINE_FULL,
    TEX_PROGRAM_PS_SHINE_FULL,
    TEX_PROGRAMS
};
// The compiled materials of the other devices, one per material role (both material
// variants draw the same one).
enum ETexBlob : uint32_t {
    TEX_BLOB_HIGH_PLAIN,
    TEX_BLOB_HIGH_SHINE_FULL,
    TEX_BLOB_HIGH_SHINE_REDUCED,
    TEX_BLOB_HIGH_ALTERNATE,
    TEX_BLOB_LOW_PLAIN,
    TEX_BLOB_LOW_SHINE_FULL,
    TEX_BLOB_LOW_SHINE_REDUCED,
    TEX_BLOB_LOW_ALTERNATE,
    TEX_BLOBS
};
struct TexCode {
    uint32_t             words;
    const uint32_t *     tokens;
    uint32_t             constantCount;         // programs: the names of c0 on
    const char * const * constants;
};
const TexCode & TerrainTexGetProgram (uint32_t program);
const TexCode & TerrainTexGetBlob (uint32_t blob);

} // namespace ITerrain
