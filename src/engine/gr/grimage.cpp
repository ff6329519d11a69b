// Image reading and writing in memory: the detector order, the extension table,
// depalettising, mip chains by the scaler and conversions through ARGB 8888.
#include "engine/gr/grimage.h"
#include <cstring>
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgjpeg.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgpcx.h"
#include "engine/gr/img/imgpsd.h"
#include "engine/gr/img/imgscale.h"
#include "engine/gr/img/imgtga.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace {

// ImgBlt converts at most this many levels at a time; a 4096 chain has 13.
const unsigned BLT_LEVEL_GROUP = MAX_LEVEL_COUNT - 1;

// Adapts ImgDdsQuery to the query signature of the table. The kind it reports is dropped here, so
// GrImageReadCube calls ImgDdsQuery itself to tell a cube from other files.
bool DdsQuery (const void * data, unsigned bytes, EGrFormat * format, Coord2u * dims, unsigned * levels) {
    unsigned kind;
    return ImgDdsQuery(data, bytes, format, dims, levels, &kind);
}

// Readers by content, tried in this order.
struct ImageReader {
    // A query that returns true has filled in the format, the dimensions and the level count;
    // GrImageRead hands the same values on to the read procedure.
    ImgFileQueryProc query;
    ImgFileReadProc  read;
};
const ImageReader s_readers[] = {
    { ImgAtexQuery, ImgAtexRead },      // ATEX and ATTX: first, every texture is one
    { DdsQuery,     ImgDdsRead },
    { ImgBmpQuery,  ImgBmpRead },
    { ImgDcxQuery,  ImgDcxRead },       // before PCX: its pages are PCX files
    { ImgPcxQuery,  ImgPcxRead },
    { ImgPsdQuery,  ImgPsdRead },
    { ImgTgaQuery,  ImgTgaRead },       // last: its header has no magic
};

// Writers by extension (compared ignoring ASCII case).
struct ImageWriter {
    // Stored without the dot, as Extension() returns it.
    const wchar_t *  extension;
    ImgFileWriteProc write;
};
const ImageWriter s_writers[] = {
    { L"atex", ImgAtexWriteAtex },
    { L"attx", ImgAtexWriteAttx },
    { L"bmp",  ImgBmpWriteBmp },
    { L"dcx",  ImgDcxWrite },
    { L"dds",  ImgDdsWrite },
    { L"jpg",  ImgJpegWrite },
    { L"pcx",  ImgPcxWrite },
    { L"psd",  ImgPsdWrite },
    { L"raw",  ImgRawWrite },
    { L"rle",  ImgBmpWriteRle },        // run-length encoded BMP
    { L"tga",  ImgTgaWrite },
};

// Halves both sides per level and stops each at 1, so the long side of an oblong image goes on
// shrinking alone: 16 x 4 at level 3 gives 2 x 0, which becomes 2 x 1.
Coord2u LevelDims (const Coord2u & dims, unsigned level) {
    Coord2u result = { dims.x >> level, dims.y >> level };
    if (!result.x)
        result.x = 1;
    if (!result.y)
        result.y = 1;
    return result;
}

// Turns a caller's limit into a real count: 0 means no limit and a limit beyond the chain is cut.
// For 256 x 256 (9 levels) a limit of 4 gives 4, while 0 and 20 both give 9.
unsigned LimitLevels (const Coord2u & dims, unsigned maxLevels) {
    const unsigned levels = ImgCalcLevelCount(dims);
    return (maxLevels && maxLevels < levels) ? maxLevels : levels;
}

// Converts `levels` levels with packed rows, in groups that ImgBlt takes; true when any
// group had no direct blitter.
bool ConvertLevels (void * const destBits[], const uint32_t * destPalette, EGrFormat destFormat,
                    const void * const sourceBits[], const uint32_t * sourcePalette, EGrFormat sourceFormat,
                    const Coord2u & dims, unsigned levels, uint32_t bltFlags) {
    bool twoPass = false;
    for (unsigned first = 0; first < levels; first += BLT_LEVEL_GROUP) {
        // The last group takes what is left, so no entry past `levels` is read from either table.
        const unsigned count = levels - first < BLT_LEVEL_GROUP ? levels - first : BLT_LEVEL_GROUP;
        unsigned result = IMG_BLT_DIRECT;
        // ImgBlt takes the first entries it is given as level 0, so the tables and the dimensions
        // must advance together: a group that starts at level n passes LevelDims(dims, n). The
        // null pitches stand for packed rows.
        ImgBlt(destBits + first, destPalette, destFormat, nullptr, sourceBits + first, sourcePalette, sourceFormat,
            nullptr, LevelDims(dims, first), count, bltFlags, &result);
        // Collected over the groups, since a later direct group must not hide an earlier one that
        // took two passes.
        twoPass |= result == IMG_BLT_TWO_PASS;
    }
    return twoPass;
}

// The text after the last '.' of the file-name part, else the whole file-name part.
const wchar_t * Extension (const wchar_t name[]) {
    // Finding the file part first keeps a dot in a directory name out of the search: "a.b/shot"
    // gives "shot", not "b/shot". A bare "tga" has neither separator nor dot and comes back whole.
    const wchar_t * file = name;
    for (const wchar_t * p = name; *p; ++p)
        if (*p == L'\\' || *p == L'/' || *p == L':')
            file = p + 1;
    const wchar_t * dot = nullptr;
    // The last dot wins, so "shot.old.tga" gives "tga"; a name that ends in a dot gives an empty
    // text, which matches no writer.
    for (const wchar_t * p = file; *p; ++p)
        if (*p == L'.')
            dot = p;
    return dot ? dot + 1 : file;
}

} // namespace

//===========================================================================
void ** GrImageAlloc (EGrFormat format, const Coord2u & dims, unsigned levels, uint32_t ** palette) {
    return ImgAlloc(format, dims, levels, palette);
}

void GrImageFree (void ** bits) {
    MemFree(bits);
}

unsigned GrImageCalcLevelCount (const Coord2u & dims) {
    return ImgCalcLevelCount(dims);
}

//===========================================================================
void GrImageBlt (void * const destBits[], const uint32_t * destPalette, EGrFormat destFormat,
                 const void * const sourceBits[], const uint32_t * sourcePalette, EGrFormat sourceFormat,
                 const Coord2u & dims, unsigned maxLevels, uint32_t bltFlags) {
    // A paletted side cannot be converted without its palette, so both sides are checked before a
    // pixel is touched.
    ASSERT(destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED));
    ASSERT(sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED));
    // The conversion is complete whichever way it went; a true result only means that some levels
    // took the slower two-pass way, which is traced and is no failure.
    if (ConvertLevels(destBits, destPalette, destFormat, sourceBits, sourcePalette, sourceFormat, dims,
            LimitLevels(dims, maxLevels), bltFlags))
        GrPerfTraceNoBlitter(__FILE__, __LINE__, "GrImageBlt()", destFormat, sourceFormat, bltFlags);
}

// Works in two parts: ImgBltRect converts the rectangle for the first group of levels, then any
// levels below that group are rebuilt in the destination from the levels already there.
void GrImageBltRect (void * const destBits[], const uint32_t * destPalette, EGrFormat destFormat,
                     const Coord2u & destPos, const Coord2u & destDims, const void * const sourceBits[],
                     const uint32_t * sourcePalette, EGrFormat sourceFormat, const Rect2u & sourceRect,
                     const Coord2u & sourceDims, unsigned maxLevels, uint32_t bltFlags) {
    Coord2u destBlock;
    ImgFmtGetBlockSize(&destBlock, destFormat);
    ASSERT(destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED));
    ASSERT(sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED));
    // Block sides are powers of two, so side - 1 masks the offset inside a block, and the OR tests
    // both values at once. With blocks 4 wide, position 8 and width 64 give 72 & 3 = 0, while
    // position 6 gives 70 & 3 = 2 and asserts.
    ASSERT(!((destPos.x | destDims.x) & (destBlock.x - 1)));
    ASSERT(!((destPos.y | destDims.y) & (destBlock.y - 1)));
    // The source rectangle is held to the destination's blocks, not to those of its own format,
    // because whole destination blocks are written.
    ASSERT(!((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & (destBlock.x - 1)));
    ASSERT(!((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & (destBlock.y - 1)));
    ASSERT(MathIsPow2(destDims.x));
    ASSERT(MathIsPow2(destDims.y));
    ASSERT(MathIsPow2(sourceDims.x));
    ASSERT(MathIsPow2(sourceDims.y));
    const unsigned destLevels   = ImgCalcLevelCount(destDims);
    const unsigned sourceLevels = ImgCalcLevelCount(sourceDims);
    // Only levels that both images have can be copied: a 256 x 256 destination (9 levels) and a 64
    // x 64 source (7 levels) share 7.
    unsigned levels = destLevels < sourceLevels ? destLevels : sourceLevels;
    if (maxLevels && maxLevels < levels)
        levels = maxLevels;
    // The blitter takes at most a group of levels; an image of 8192 (a size files may
    // hold) has more. The levels past the group are small: they are rebuilt whole from
    // the level above, as the blitter itself does with levels that leave the blocks.
    const unsigned blitLevels = levels < BLT_LEVEL_GROUP ? levels : BLT_LEVEL_GROUP;
    unsigned result = IMG_BLT_DIRECT;
    ImgBltRect(destBits, destPalette, destFormat, destPos, destDims, nullptr, sourceBits, sourcePalette, sourceFormat,
        sourceRect, sourceDims, nullptr, blitLevels, bltFlags, &result);
    if (result == IMG_BLT_TWO_PASS)
        GrPerfTraceNoBlitter(__FILE__, __LINE__, "GrImageBlt()", destFormat, sourceFormat, bltFlags);
    if (levels > blitLevels) {
        // Room for the longest chain that 32-bit dimensions can give.
        uint32_t pitches[32];
        ASSERT(levels <= ARRSIZE(pitches));
        ImgCalcLevelPitches(destFormat, destDims.x, levels, pitches);
        // Multiplied out before the division by 8, so that formats with less than a byte per pixel
        // come out right: a 4 x 4 block at 4 bits is 16 * 4 / 8 = 8 bytes, a single pixel at 32
        // bits is 4.
        const uint32_t bytesPerBlock = destBlock.x * destBlock.y * ImgFmtGetBitCount(destFormat) / 8;
        // Must run downwards through the chain, since each level is made from the one just above
        // it.
        for (unsigned level = blitLevels; level < levels; ++level) {
            const uint32_t w = destDims.x >> level ? destDims.x >> level : 1;
            const uint32_t h = destDims.y >> level ? destDims.y >> level : 1;
            // The rectangle is counted in blocks, not pixels, and rounded up so that a level
            // smaller than a block still has one: a width of 2 with blocks 4 wide gives (2 + 3) /
            // 4 = 1.
            const Rect2u whole = { 0, 0, (w + destBlock.x - 1) / destBlock.x, (h + destBlock.y - 1) / destBlock.y };
            ImgBltRebuildRect(destBits, destFormat, destDims, pitches, destBlock, bytesPerBlock, whole, level);
        }
    }
}

//===========================================================================
void GrImageBuildMips (void * const bits[], const uint32_t * palette, EGrFormat format, Coord2u dims,
                       unsigned levelsProvided, unsigned levelsWanted, float sharpness) {
    ASSERT(format < GR_FORMATS);
    ASSERT(levelsProvided);
    const unsigned chain = ImgCalcLevelCount(dims);
    // From here on levelsWanted is a true count between 1 and the chain's length, so the loops
    // below stay inside a table that holds the whole chain.
    if (!levelsWanted || levelsWanted > chain)
        levelsWanted = chain;
    if (levelsProvided >= levelsWanted)
        return;

    // The table that the scaler works on: the caller's own levels when they are ARGB 8888, else
    // the temporary copy.
    void * const * work = bits;
    void ** copy = nullptr;
    if (format != GR_FORMAT_ARGB8888) {
        // The copy has room for the new levels as well as the provided ones. If it cannot be
        // allocated, the function returns with the caller's levels unchanged.
        copy = ImgAlloc(GR_FORMAT_ARGB8888, dims, levelsWanted, nullptr);
        if (!copy)
            return;
        ConvertLevels(copy, nullptr, GR_FORMAT_ARGB8888, bits, palette, format, dims, levelsProvided, 0);
        work = copy;
    }
    // Ascending order matters: level n reads level n - 1, which for n above levelsProvided was
    // made in the step before. With one 16 x 16 level provided, the first step makes 8 x 8 from it
    // and the next makes 4 x 4 from that.
    for (unsigned n = levelsProvided; n < levelsWanted; ++n)
        ImgScale((uint32_t *)work[n], LevelDims(dims, n), (const uint32_t *)work[n - 1], LevelDims(dims, n - 1),
            sharpness);
    if (copy) {
        // Only the new levels go back. Rewriting the provided ones could lose quality in a
        // compressed or paletted format. Both tables start at the first new level, so its
        // dimensions are passed as the base.
        ConvertLevels(bits + levelsProvided, palette, format, copy + levelsProvided, nullptr, GR_FORMAT_ARGB8888,
            LevelDims(dims, levelsProvided), levelsWanted - levelsProvided, 0);
        MemFree(copy);
    }
}

// ImgScale reads and writes ARGB 8888 only. Each side in another format gets a temporary one-level
// image, so scaling between two ARGB 8888 images allocates nothing.
void GrImageScale (void * destBits, const uint32_t * destPalette, EGrFormat destFormat, const Coord2u & destDims,
                   const void * sourceBits, const uint32_t * sourcePalette, EGrFormat sourceFormat,
                   const Coord2u & sourceDims, float sharpness) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    ASSERT(destDims.x);
    ASSERT(destDims.y);
    ASSERT(sourceDims.x);
    ASSERT(sourceDims.y);
    void ** sourceCopy = nullptr;
    void ** destScratch = nullptr;
    const void * source = sourceBits;
    void * dest = destBits;
    if (sourceFormat != GR_FORMAT_ARGB8888) {
        if (!(sourceCopy = ImgAlloc(GR_FORMAT_ARGB8888, sourceDims, 1, nullptr)))
            return;
        // ConvertLevels takes level tables, so the single level is wrapped in a table of one
        // entry; the same is done for the destination below.
        const void * const sourceTable[1] = { sourceBits };
        ConvertLevels(sourceCopy, nullptr, GR_FORMAT_ARGB8888, sourceTable, sourcePalette, sourceFormat, sourceDims, 1, 0);
        source = sourceCopy[0];
    }
    if (destFormat != GR_FORMAT_ARGB8888) {
        if (!(destScratch = ImgAlloc(GR_FORMAT_ARGB8888, destDims, 1, nullptr))) {
            // Null when the source was ARGB 8888 already, which MemFree accepts. The destination
            // has not been written yet.
            MemFree(sourceCopy);
            return;
        }
        dest = destScratch[0];
    }
    ImgScale((uint32_t *)dest, destDims, (const uint32_t *)source, sourceDims, sharpness);
    // The source copy is not needed once the scaler has run, so it is gone before the conversion
    // back starts.
    MemFree(sourceCopy);
    if (destScratch) {
        void * const destTable[1] = { destBits };
        ConvertLevels(destTable, destPalette, destFormat, destScratch, nullptr, GR_FORMAT_ARGB8888, destDims, 1, 0);
        MemFree(destScratch);
    }
}

//===========================================================================
bool GrImageRead (unsigned bytes, const void * data, void *** bits, uint32_t ** palette, EGrFormat * format,
                  Coord2u * dims, unsigned * levels) {
    ASSERT(bits || !palette);
    // Every output is cleared before the first way out, so a caller sees null, GR_FORMATS and
    // zeros after a refusal and never a half-filled result. GR_FORMATS stands for no format.
    if (bits)
        *bits = nullptr;
    if (palette)
        *palette = nullptr;
    if (format)
        *format = GR_FORMATS;
    if (dims)
        *dims = Coord2u{ 0, 0 };
    if (levels)
        *levels = 0;
    if (!bytes || !data)
        return false;

    const ImageReader * reader = nullptr;
    EGrFormat fileFormat = GR_FORMATS;
    Coord2u   fileDims = {};
    unsigned  fileLevels = 0;
    // The first query that accepts decides, so a reader with a loose test must stand behind the
    // strict ones. The file values are used only after a query has returned true.
    for (const ImageReader & r : s_readers) {
        if (r.query(data, bytes, &fileFormat, &fileDims, &fileLevels)) {
            reader = &r;
            break;
        }
    }
    if (!reader)
        return false;

    // A caller without a palette gets a true-colour image, whose format depends on the
    // palette: a paletted file is decoded even for its format alone.
    const bool paletted = (ImgFmtClassify(fileFormat) & IMG_FMT_PALETTED) != 0;
    EGrFormat resultFormat = fileFormat;
    void ** image = nullptr;
    uint32_t * imagePalette = nullptr;
    // A caller that asks only for dimensions or levels, or for the format of a file without a
    // palette, is served from the header with no allocation.
    if (bits || (format && paletted)) {
        // Level count 0 allocates the whole chain, even when the file holds fewer levels; this
        // leaves the room that GrImageBuildMips needs to add the rest.
        if (!(image = ImgAlloc(fileFormat, fileDims, 0, paletted ? &imagePalette : nullptr)))
            return false;
        reader->read(data, bytes, fileFormat, fileDims, fileLevels, image, imagePalette);
        if (paletted && !palette) {
            // The palette alone decides between the two formats, so a caller that asks for the
            // format without pixels gets the same answer as one that reads the image.
            resultFormat = ImgPalHasAlpha(imagePalette) ? GR_FORMAT_ARGB8888 : GR_FORMAT_RGB888;
            void ** trueColor = nullptr;
            if (bits) {
                if (!(trueColor = ImgAlloc(resultFormat, fileDims, 0, nullptr))) {
                    MemFree(image);
                    return false;
                }
                // Converts the levels that the file holds; the remaining levels of the chain are
                // allocated but not filled. The source format is given as P8, so this path counts
                // on paletted files being read as P8.
                if (ConvertLevels(trueColor, nullptr, resultFormat, image, imagePalette, GR_FORMAT_P8, fileDims,
                        fileLevels, 0))
                    GrPerfTraceNoBlitter(__FILE__, __LINE__, "Depalettize()", resultFormat, GR_FORMAT_P8, 0);
            }
            MemFree(image);
            image = trueColor;
            // The palette lies in the block just freed, so the pointer must not outlive it.
            imagePalette = nullptr;
        }
        if (!bits) {
            MemFree(image);
            image = nullptr;
            imagePalette = nullptr;
        }
    }

    // Outputs are set only here, after everything that can fail. Ownership of the image passes to
    // the caller, and a null palette tells it that the image has none.
    if (bits)
        *bits = image;
    if (palette)
        *palette = imagePalette;
    if (format)
        *format = resultFormat;
    if (dims)
        *dims = fileDims;
    if (levels)
        *levels = fileLevels;
    return true;
}

// Reads no pixels when faces is null, and then serves as a check that also gives the format,
// dimensions and level count. The faces stay in the file's own format.
bool GrImageReadCube (unsigned bytes, const void * data, void **** faces, EGrFormat * format, Coord2u * dims,
                      unsigned * levels) {
    if (faces)
        *faces = nullptr;
    if (format)
        *format = GR_FORMATS;
    if (dims)
        *dims = Coord2u{ 0, 0 };
    if (levels)
        *levels = 0;
    if (!bytes || !data)
        return false;

    EGrFormat fileFormat;
    Coord2u   fileDims;
    unsigned  fileLevels, kind;
    // The query vouches for one face only: the six must be in the data before a block
    // is allocated for them.
    if (!ImgDdsQuery(data, bytes, &fileFormat, &fileDims, &fileLevels, &kind) || kind != IMG_DDS_CUBE
        || !ImgDdsReadCube(data, bytes, fileFormat, fileDims, fileLevels, nullptr))
        return false;
    void *** cube = nullptr;
    if (faces) {
        if (!(cube = ImgAllocCube(fileFormat, fileDims, 0)))
            return false;
        // The same call with a null table has just accepted this data, so the result is not looked
        // at again.
        ImgDdsReadCube(data, bytes, fileFormat, fileDims, fileLevels, cube);
    }

    if (faces)
        *faces = cube;
    if (format)
        *format = fileFormat;
    if (dims)
        *dims = fileDims;
    if (levels)
        *levels = fileLevels;
    return true;
}

//===========================================================================
bool GrImageWrite (TArray<uint8_t> * fileData, const wchar_t name[], const void * const bits[],
                   const uint32_t * palette, EGrFormat format, const Coord2u & dims, unsigned maxLevels) {
    ASSERT(fileData);
    ASSERT(palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    const unsigned levels = LimitLevels(dims, maxLevels);
    const wchar_t * extension = Extension(name);
    for (const ImageWriter & writer : s_writers) {
        if (!StrCmpI(extension, writer.extension)) {
            // Done only after a writer is found. If that writer then refuses the format, the
            // array's former content is gone already.
            fileData->SetCount(0);
            fileData->SetGrowth(GR_IMAGE_WRITE_GROWTH);
            return writer.write(bits, palette, format, dims, levels, fileData);
        }
    }
    return false;
}

//===========================================================================
unsigned GrImageBloatAtex (unsigned bytes, const void * data, TArray<uint8_t> * out, AtexBloatParams ** state) {
    uint32_t magic;
    // The size is checked before the magic is read, so data shorter than four bytes is refused and
    // not read past its end.
    if (bytes < sizeof(magic) || !data)
        return 0;
    // Copied, not read through a cast pointer, because the data may start at any address.
    memcpy(&magic, data, sizeof(magic));
    if (magic != ATEX_MAGIC)
        return 0;
    return ImgAtexBloat(bytes, data, out, state);
}
