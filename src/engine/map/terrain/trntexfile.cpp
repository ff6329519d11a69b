// Tile texture files: the 256 x 256 DXT3 tile image, then a container of what the
// terrain derives from it (the mask cells of the low-resolution blend and the tile's
// average colour), then a trailer that finds the container. Files delivered without the
// derived data are converted on first use.
#include <cstring>
#include "engine/map/terrain/trntexlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/services/riff.h"
#include "engine/gr/grimage.h"

namespace ITerrain {

// Quadrant q: bit 0 the right half, bit 1 the bottom half.
#define ROT(q) (uint16_t)((q) | TILE_PIECE_ROTATED)
// Indexed by corner mask. The first piece is copied and the second, if there is one, is blended
// over it, so the two columns can't be swapped. Row 6 lays quadrant 1 over its own turned copy.
const uint16_t g_tileMaskPieces[TILE_CELLS][2] = {
    { ROT(0), 0 },                  // 0
    { ROT(3), TILE_PIECE_NONE },    // 1
    { 1, TILE_PIECE_NONE },         // 2
    { ROT(0), TILE_PIECE_NONE },    // 3
    { ROT(1), TILE_PIECE_NONE },    // 4
    { 2, TILE_PIECE_NONE },         // 5
    { ROT(1), 1 },                  // 6
    { 2, 1 },                       // 7
    { 3, TILE_PIECE_NONE },         // 8
    { ROT(3), 3 },                  // 9
    { ROT(2), TILE_PIECE_NONE },    // 10
    { ROT(0), 3 },                  // 11
    { 0, TILE_PIECE_NONE },         // 12
    { 0, ROT(3) },                  // 13
    { 0, 1 },                       // 14
    { ROT(2), 2 },                  // 15
};
#undef ROT
// Indexed by variant: these are the cells made of one unturned quadrant, so variant 0 to 3 shows
// quadrant 0 to 3. A change to the rows 12, 2, 5 or 8 above changes the base layer too.
const uint8_t g_tileBaseCell[4] = { 12, 2, 5, 8 };

namespace {

const unsigned CELL_TEXELS     = 32;            // of a mask cell at level 0
const unsigned CELL_SOURCE_LEVEL = 2;           // the 64 x 64 level of the tile image
// A DXT3 block is 8 bytes of 4-bit alphas, then two RGB 565 colours and 4 bytes of 2-bit indices.
const unsigned BLOCK_BYTES     = 16;

// Owns bits and frees them when it goes out of scope. Pass it by reference, as a copy would free
// them twice, and clear bits when handing them on.
struct Image {
    void **   bits = nullptr;
    EGrFormat format = GR_FORMAT_DXT3;
    Coord2u   dims = {};
    unsigned  levels = 0;
    ~Image () { GrImageFree(bits); }
};

// Copied bytewise because the trailer follows data of any length, so p need not be aligned.
uint32_t ReadU32 (const uint8_t * p) {
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

void AppendU32 (CByteArray * out, uint32_t v) {
    out->AddBytes(&v, sizeof(v));
}

// Accepts whatever format and size the data holds; callers check those with IsTileImage.
bool ReadImage (unsigned bytes, const void * data, Image * image) {
    return GrImageRead(bytes, data, &image->bits, nullptr, &image->format, &image->dims, &image->levels);
}

// The block turned 180 degrees: alphas and indices in reverse texel order.
void RotateBlock (const uint8_t in[BLOCK_BYTES], uint8_t out[BLOCK_BYTES]) {
    // Reversing the bytes and swapping the nibbles of each reverses all 16 alphas: 0x21 in byte 7
    // becomes 0x12 in byte 0.
    for (unsigned i = 0; i < 8; ++i)
        out[i] = (uint8_t)(in[7 - i] >> 4 | in[7 - i] << 4);
    // The two end colours stay in place, since a turn only changes which texel uses which index.
    memcpy(out + 8, in + 8, 4);
    for (unsigned i = 0; i < 4; ++i) {
        const uint8_t b = in[15 - i];
        // Reverses the four 2-bit indices of a row: 0x1B (3, 2, 1, 0 from the low bits) becomes
        // 0xE4.
        out[12 + i] = (uint8_t)((b & 3) << 6 | (b >> 2 & 3) << 4 | (b >> 4 & 3) << 2 | b >> 6);
    }
}

// Level 2 of the tile image with each 32 x 32 quadrant turned in place.
void BuildRotatedCopy (const Image & image, Image * rotated) {
    const unsigned blocks = 64 / 4, quadBlocks = blocks / 2;
    rotated->dims = { 64, 64 };
    rotated->levels = GrImageCalcLevelCount(rotated->dims);
    rotated->bits = GrImageAlloc(GR_FORMAT_DXT3, rotated->dims, 0, nullptr);
    ASSERT(rotated->bits);
    const uint8_t * source = (const uint8_t *)image.bits[CELL_SOURCE_LEVEL];
    uint8_t * dest = (uint8_t *)rotated->bits[0];
    for (unsigned by = 0; by < blocks; ++by) {
        for (unsigned bx = 0; bx < blocks; ++bx) {
            // The block is mirrored within its own quadrant, and RotateBlock turns its texels;
            // both are needed for a true half turn. Block column 10 lies in the quadrant starting
            // at 8 and goes to 8 + 7 - 2 = 13.
            const unsigned qx = bx / quadBlocks * quadBlocks, qy = by / quadBlocks * quadBlocks;
            const unsigned tx = qx + quadBlocks - 1 - (bx - qx), ty = qy + quadBlocks - 1 - (by - qy);
            RotateBlock(source + (by * blocks + bx) * BLOCK_BYTES, dest + (ty * blocks + tx) * BLOCK_BYTES);
        }
    }
    // Only level 0 was filled above, so the smaller levels are reduced from it. BlitPiece reads
    // them beside the matching levels of the unturned image.
    GrImageBuildMips(rotated->bits, nullptr, GR_FORMAT_DXT3, rotated->dims, 1, 0, 0);
}

// Level k of a 128 x 128 image, cell by cell: each cell's block rows one after another.
void ToCellOrder (void * const bits[], unsigned levels) {
    // Holds exactly level 0, the largest: 128 / 4 = 32 blocks each way.
    uint8_t scratch[32 * 32 * BLOCK_BYTES];
    for (unsigned k = 0; k < levels; ++k) {
        // At k = 3 a cell is a single block, so levels can't exceed TILE_LEVELS: one more would
        // shift cellBlocks to zero.
        const unsigned rowBlocks = (LTILE_TEXEL_CX / 4) >> k, cellBlocks = (CELL_TEXELS / 4) >> k;
        const uint8_t * level = (const uint8_t *)bits[k];
        uint8_t * at = scratch;
        for (unsigned m = 0; m < TILE_CELLS; ++m) {
            for (unsigned r = 0; r < cellBlocks; ++r) {
                // Cells lie four to a row in the image. At k = 1 a cell is 4 blocks wide, so cell
                // 6 starts at block row 4, column 8.
                const unsigned row = m / 4 * cellBlocks + r, column = m % 4 * cellBlocks;
                memcpy(at, level + (row * rowBlocks + column) * BLOCK_BYTES, cellBlocks * BLOCK_BYTES);
                at += cellBlocks * BLOCK_BYTES;
            }
        }
        // Copied back only when the whole level is gathered, because the new order overwrites
        // blocks that later cells still have to read.
        memcpy(bits[k], scratch, (size_t)(at - scratch));
    }
}

// Puts one quadrant into a cell on all TILE_LEVELS levels. The caller has to filter out
// TILE_PIECE_NONE, which is not a quadrant.
void BlitPiece (void * const dest[], unsigned cell, unsigned piece, const Image & image, const Image & rotated,
    uint32_t flags) {
    const unsigned q = piece & ~TILE_PIECE_ROTATED;
    const bool turned = (piece & TILE_PIECE_ROTATED) != 0;
    // The turned copy begins at 64 x 64, so the plain image skips its two larger levels to make
    // both chains line up.
    void * const * source = turned ? rotated.bits : image.bits + CELL_SOURCE_LEVEL;
    // Quadrant 3 gives x = y = 32, the rectangle from 32 to 64 each way.
    const unsigned x = CELL_TEXELS * (q % 2), y = CELL_TEXELS * (q / 2);
    GrImageBltRect(dest, nullptr, GR_FORMAT_DXT3, { CELL_TEXELS * (cell % 4), CELL_TEXELS * (cell / 4) },
        { LTILE_TEXEL_CX, LTILE_TEXEL_CY }, source, nullptr, GR_FORMAT_DXT3,
        { x, y, x + CELL_TEXELS, y + CELL_TEXELS }, { 64, 64 }, TILE_LEVELS, flags);
}

// Reads levels 2 to 5 of the tile image, so its chain must be filled before the call.
bool BuildCells (const Image & image, CByteArray * dds) {
    Image rotated;
    BuildRotatedCopy(image, &rotated);
    Image cells;
    cells.dims = { LTILE_TEXEL_CX, LTILE_TEXEL_CY };
    cells.levels = TILE_LEVELS;
    cells.bits = GrImageAlloc(GR_FORMAT_DXT3, cells.dims, TILE_LEVELS, nullptr);
    ASSERT(cells.bits);
    for (unsigned m = 0; m < TILE_CELLS; ++m) {
        BlitPiece(cells.bits, m, g_tileMaskPieces[m][0], image, rotated, 0);
        if (g_tileMaskPieces[m][1] != TILE_PIECE_NONE)
            BlitPiece(cells.bits, m, g_tileMaskPieces[m][1], image, rotated, GR_BLT_BLEND);
    }
    // Comes after the last blit, since blits address cells by their place in the 128 x 128
    // picture. The saved image keeps those dimensions, but its blocks are in the order that
    // TerrainBlendLoRows indexes.
    ToCellOrder(cells.bits, TILE_LEVELS);
    return GrImageWrite(dds, L"dds", cells.bits, nullptr, GR_FORMAT_DXT3, cells.dims, TILE_LEVELS);
}

// Repeats the top bits in the low ones so that full scale stays full: with 5 bits, 31 becomes 248
// | 7 = 255 and 16 becomes 128 | 4 = 132. Works for 5 and 6 bits.
unsigned Expand (unsigned value, unsigned bits) {
    return value << (8 - bits) | value >> (2 * bits - 8);
}

// Texel 0's colour of the 1 x 1 level, rounded back to RGB 565.
uint16_t AverageColour (const Image & image) {
    // Takes the last level by image.levels, so that count has to end at the 1 x 1 level. The 8
    // bytes skipped are the alphas.
    const uint8_t * block = (const uint8_t *)image.bits[image.levels - 1] + 8;
    uint16_t word[2];
    memcpy(word, block, sizeof(word));
    unsigned c[2][3];
    for (unsigned i = 0; i < 2; ++i) {
        c[i][0] = Expand(word[i] >> 11, 5);
        c[i][1] = Expand(word[i] >> 5 & 63, 6);
        c[i][2] = Expand(word[i] & 31, 5);
    }
    unsigned rgb[3];
    for (unsigned ch = 0; ch < 3; ++ch) {
        // The lowest two bits are texel 0's index. DXT3 colour always has two blended entries, so
        // unlike DXT1 the order of the end colours doesn't matter.
        switch (block[4] & 3) {
            case 0: rgb[ch] = c[0][ch]; break;
            case 1: rgb[ch] = c[1][ch]; break;
            case 2: rgb[ch] = (2 * c[0][ch] + c[1][ch] + 1) / 3; break;
            default: rgb[ch] = (c[0][ch] + 2 * c[1][ch] + 1) / 3; break;
        }
    }
    // Undoes Expand with rounding. 255 gives (255 - 7 + 4) / 8 = 31; without the subtraction it
    // would give 32 and spill into the next field.
    const unsigned r = (rgb[0] - rgb[0] / 32 + 4) / 8, g = (rgb[1] - rgb[1] / 64 + 2) / 4;
    const unsigned b = (rgb[2] - rgb[2] / 32 + 4) / 8;
    return (uint16_t)(r << 11 | g << 5 | b);
}

bool IsTileImage (const Image & image, unsigned cx, unsigned cy) {
    return image.format == GR_FORMAT_DXT3 && image.dims.x == cx && image.dims.y == cy;
}

void ** WhiteImage (unsigned side, unsigned levels) {
    void ** bits = GrImageAlloc(GR_FORMAT_DXT3, { side, side }, levels, nullptr);
    ASSERT(bits);
    // Full alpha, both end colours 0xFFFF or 0 in that order, and indices 0, so each texel takes
    // the first, white colour.
    static const uint8_t s_white[BLOCK_BYTES] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0
    };
    for (unsigned k = 0; k < levels; ++k) {
        // A level smaller than 4 texels still takes one whole block.
        const unsigned across = (side >> k) > 4 ? (side >> k) / 4 : 1;
        const unsigned blocks = across * across;
        for (unsigned i = 0; i < blocks; ++i)
            memcpy((uint8_t *)bits[k] + i * BLOCK_BYTES, s_white, BLOCK_BYTES);
    }
    return bits;
}

} // namespace

// Clears the pointers as well, so that a later call or reload doesn't free the same images again.
void TileTextureFreeImages (TileTexture * tile) {
    GrImageFree(tile->ltile);
    GrImageFree(tile->htile);
    tile->ltile = tile->htile = nullptr;
}

// Leaves both images set, so the blend can index ltile without testing for a failed load.
void TerrainTexSolidWhite (TileTexture * tile) {
    TileTextureFreeImages(tile);
    tile->ltile = WhiteImage(LTILE_TEXEL_CX, TILE_LEVELS);      // uniform: already in cell order
    tile->htile = WhiteImage(HTILE_TEXEL_CX, HTILE_LEVELS);
    tile->colour = TILE_COLOUR_WHITE;
}

} // namespace ITerrain

// Writes the image, then the container, then a trailer of three words: the image's size, zero and
// the magic. TerrainTexFileParse reads these back from the end. On failure out is left as it was.
bool TerrainTexFileBuild (unsigned bytes, const void * data, CByteArray * out) {
    using namespace ITerrain;
    Image image;
    if (!ReadImage(bytes, data, &image) || !IsTileImage(image, HTILE_TEXEL_CX, HTILE_TEXEL_CY))
        return false;
    if (image.levels < HTILE_LEVELS)
        GrImageBuildMips(image.bits, nullptr, GR_FORMAT_DXT3, image.dims, image.levels, 0, 0);
    // Set even when the source has a longer chain: the writer is given this many levels, and
    // AverageColour finds its texel through it.
    image.levels = HTILE_LEVELS;

    CByteArray file;
    file.SetGrowth(GR_IMAGE_WRITE_GROWTH);
    if (!GrImageWrite(&file, L"attx", image.bits, nullptr, GR_FORMAT_DXT3, image.dims, HTILE_LEVELS))
        return false;
    // Taken before the container is appended, so it is both the image's size and the container's
    // offset.
    const uint32_t imageBytes = file.Bytes();

    HRiff riff = RiffCreate(TEXFILE_RIFF_TYPE);
    // The result is kept and not acted on at once, so that the chunk is unlocked and the container
    // closed on failure too.
    const bool cells = BuildCells(image, RiffChunkLockWrite(riff, TEXFILE_CHUNK_CELLS));
    RiffChunkUnlockWrite(riff, TEXFILE_CHUNK_CELLS);
    const uint16_t colour = AverageColour(image);
    RiffChunkLockWrite(riff, TEXFILE_CHUNK_COLOUR)->AddBytes(&colour, sizeof(colour));
    RiffChunkUnlockWrite(riff, TEXFILE_CHUNK_COLOUR);
    if (cells)
        RiffSave(riff, &file);
    RiffClose(riff);
    if (!cells)
        return false;
    // With an image of 1000 bytes and a container of 500, the trailer starts at 1500 and its first
    // word is 1000.
    AppendU32(&file, imageBytes);
    AppendU32(&file, 0);
    AppendU32(&file, TEXFILE_TRAILER_MAGIC);
    out->Clear();
    out->AddArray(file);
    return true;
}

namespace ITerrain {

// Changes the tile only when everything has been read. False with hasTrailer set means a converted
// file with bad contents, which TerrainTexFileRead does not convert again; false without it means
// there is no usable trailer.
bool TerrainTexFileParse (unsigned bytes, const void * data, TileTexture * tile, bool * hasTrailer) {
    const uint8_t * p = (const uint8_t *)data;
    *hasTrailer = false;
    // The length test comes first, as the reads after it count back from the end.
    if (bytes < TEXFILE_TRAILER_BYTES || ReadU32(p + bytes - 4) != TEXFILE_TRAILER_MAGIC
        || ReadU32(p + bytes - 8) != 0)
        return false;
    // An offset outside the file is no trailer: such a file is converted again.
    const uint32_t imageBytes = ReadU32(p + bytes - TEXFILE_TRAILER_BYTES);
    // The subtraction can't wrap, since the length was tested above.
    if (!imageBytes || imageBytes > bytes - TEXFILE_TRAILER_BYTES)
        return false;
    *hasTrailer = true;

    // The container is what lies between image and trailer: for 1512 bytes with an image of 1000,
    // 1512 - 12 - 1000 = 500.
    HRiff riff = RiffOpen(RIFF_OPEN_USE_BUFFER, bytes - TEXFILE_TRAILER_BYTES - imageBytes, p + imageBytes);
    if (!riff)
        return false;
    Image cells, full;
    uint16_t colour = 0;
    unsigned cellBytes = 0, colourBytes = 0;
    const void * cellData = RiffChunkLockRead(riff, TEXFILE_CHUNK_CELLS, &cellBytes);
    const void * colourData = RiffChunkLockRead(riff, TEXFILE_CHUNK_COLOUR, &colourBytes);
    // A short chain is refused and not filled in: the blend reads all TILE_LEVELS levels, and in
    // cell order neighbouring blocks are no longer neighbours in the picture.
    bool ok = cellData && ReadImage(cellBytes, cellData, &cells) && IsTileImage(cells, LTILE_TEXEL_CX, LTILE_TEXEL_CY)
        && cells.levels >= TILE_LEVELS;
    ok = ok && colourData && colourBytes == sizeof(colour);
    if (ok)
        memcpy(&colour, colourData, sizeof(colour));
    // Only a chunk that was found is unlocked. The colour has been copied out by now, so nothing
    // below reads from the container.
    if (cellData)
        RiffChunkUnlockRead(riff, TEXFILE_CHUNK_CELLS);
    if (colourData)
        RiffChunkUnlockRead(riff, TEXFILE_CHUNK_COLOUR);
    RiffClose(riff);
    ok = ok && ReadImage(imageBytes, p, &full) && IsTileImage(full, HTILE_TEXEL_CX, HTILE_TEXEL_CY);
    if (!ok)
        return false;
    if (full.levels < HTILE_LEVELS)
        GrImageBuildMips(full.bits, nullptr, GR_FORMAT_DXT3, full.dims, full.levels, 0, 0);
    // The old images go only now, when nothing can fail any more, so a bad file leaves the tile's
    // images alone.
    TileTextureFreeImages(tile);
    tile->ltile = cells.bits;
    tile->htile = full.bits;
    // The tile owns the images from here; without this the destructors would free them on return.
    cells.bits = full.bits = nullptr;
    tile->colour = colour;
    return true;
}

// Tries the file as it is, then converted, and otherwise makes the tile white. The tile thus has
// images whatever the result, which only tells whether they came from the file.
bool TerrainTexFileRead (TileTexture * tile, HFile file, const wchar_t path[]) {
    bool loaded = false;
    if (file) {
        unsigned bytes = 0;
        const void * data = FileLock(file, &bytes);
        bool hasTrailer = false;
        loaded = !FileLockFailed(file, data) && TerrainTexFileParse(bytes, data, tile, &hasTrailer);
        CByteArray converted;
        // A file with a trailer is not converted even if parsing failed. The lock is tested again
        // because a failed one also leaves both flags false.
        const bool convert = !loaded && !hasTrailer && !FileLockFailed(file, data);
        if (convert) {
            wchar_t * shown = FileDisplayName(path);
            LogMsg(1, "Bloating terrain texture: '%S'", shown);
            MemFree(shown);
            converted.SetGrowth(GR_IMAGE_WRITE_GROWTH);
            if (!TerrainTexFileBuild(bytes, data, &converted))
                converted.Clear();
        }
        // Not sooner, as the build reads the locked data; converted holds its own bytes, so it
        // outlives the lock.
        FileUnlock(file, data);
        if (converted.Bytes()) {
            // Read once from memory: a write that fails still leaves the tile loaded,
            // and the next run converts again. Only archive streams are rewritten.
            if (ExtractArchiveFileId(path, nullptr))
                FileWrite(file, converted.Ptr(), converted.Bytes());
            loaded = TerrainTexFileParse(converted.Bytes(), converted.Ptr(), tile, &hasTrailer);
        }
    }
    if (!loaded)
        TerrainTexSolidWhite(tile);
    return loaded;
}

} // namespace ITerrain
