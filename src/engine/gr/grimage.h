// Image reading and writing: the graphics core's face of the image library. Every part
// of the client that loads, saves, converts or scales an image comes through here.
//
// An image is a level table in one heap block (engine/gr/img/imgmem.h) with the level-0
// dimensions and a format beside it; the caller owns every image these return and frees
// it with GrImageFree. Reading goes by content: the detectors are tried in a fixed order
// (ATEX first) and the first that accepts reads the file, into an image allocated for
// the whole chain whatever number of levels the file holds. Writing goes by the
// extension of a file name. Paletted files read without a palette output come back as
// ARGB 8888 or RGB 888; conversions and scaling of formats other than ARGB 8888 run
// through an ARGB 8888 copy, and a conversion without a direct blitter is traced
// (GrPerfTraceNoBlitter).
//
// No state between calls: any thread, on images no other thread changes meanwhile.
// Data comes from files and the network: a file that no detector accepts, or whose
// header names an image beyond the limits of engine/gr/img/imgfile.h, is refused
// (result 0, every output cleared); the preconditions quoted below are the program's
// own errors and assert.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"

template <class T> class TArray;
struct AtexBloatParams;

// The growth step that the writers' output arrays get.
const unsigned GR_IMAGE_WRITE_GROWTH = 65536;

// Levels 0 = the whole chain down to 1 x 1. *palette (optional) receives the palette of a
// paletted format, else null. Null (logged) for an image too large to allocate.
void **  GrImageAlloc (EGrFormat format, const Coord2u & dims, unsigned levels, uint32_t ** palette);
void     GrImageFree (void ** bits);                                   // null allowed
unsigned GrImageCalcLevelCount (const Coord2u & dims);

// Converts the first maxLevels levels (0: the whole chain) between two images of the
// same dimensions. Asserts "destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)"
// and the same of the source.
void GrImageBlt (void * const destBits[], const uint32_t * destPalette, EGrFormat destFormat,
    const void * const sourceBits[], const uint32_t * sourcePalette, EGrFormat sourceFormat, const Coord2u & dims,
    unsigned maxLevels, uint32_t bltFlags);
// Converts sourceRect of every level into the destination at destPos (ImgBltRect), over
// the levels both chains have, at most maxLevels (0: no limit). Dimensions are powers of
// two and the rectangle lies on the destination's blocks.
void GrImageBltRect (void * const destBits[], const uint32_t * destPalette, EGrFormat destFormat,
    const Coord2u & destPos, const Coord2u & destDims, const void * const sourceBits[],
    const uint32_t * sourcePalette, EGrFormat sourceFormat, const Rect2u & sourceRect,
    const Coord2u & sourceDims, unsigned maxLevels, uint32_t bltFlags);

// Makes levels levelsProvided .. levelsWanted - 1 (0: the whole chain) by scaling each
// from the one above with the given sharpness. The table must hold those levels.
void GrImageBuildMips (void * const bits[], const uint32_t * palette, EGrFormat format, Coord2u dims,
    unsigned levelsProvided, unsigned levelsWanted, float sharpness);
// Scales one level into another of any dimensions (none zero).
void GrImageScale (void * destBits, const uint32_t * destPalette, EGrFormat destFormat, const Coord2u & destDims,
    const void * sourceBits, const uint32_t * sourcePalette, EGrFormat sourceFormat, const Coord2u & sourceDims,
    float sharpness);

// Recognises and reads an image file in memory. Every output is optional (a palette
// output needs a table output: "bits || !palette"); the level count is the file's.
bool GrImageRead (unsigned bytes, const void * data, void *** bits, uint32_t ** palette, EGrFormat * format,
    Coord2u * dims, unsigned * levels);
// The same for a path (an archive file id path opens that file of the default archive);
// a file that cannot be opened reads as no data.
bool GrImageReadFile (const wchar_t path[], void *** bits, uint32_t ** palette, EGrFormat * format,
    Coord2u * dims, unsigned * levels);
// A DDS cube map with all six faces present; the faces are one block (ImgAllocCube).
bool GrImageReadCube (unsigned bytes, const void * data, void **** faces, EGrFormat * format, Coord2u * dims,
    unsigned * levels);

// Writes the file for the extension of `name` (the text after its last '.', or the whole
// name: "tga", ".tga" and "shot.Tga" alike) into fileData, emptied first, of the first
// maxLevels levels (0: all). False for an unknown extension (fileData untouched) or a
// format the writer cannot store. Asserts "fileData" and
// "palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED)".
bool GrImageWrite (TArray<uint8_t> * fileData, const wchar_t name[], const void * const bits[],
    const uint32_t * palette, EGrFormat format, const Coord2u & dims, unsigned maxLevels);
// Encodes as GrImageWrite by the path's extension and, only when that succeeds, replaces
// the file's content. False when encoding, opening or writing fails.
bool GrImageWriteFile (const wchar_t path[], const void * const bits[], const uint32_t * palette,
    EGrFormat format, const Coord2u & dims, unsigned maxLevels);

// Completes the mip chain of a downloaded ATEX file (ImgAtexBloat, one step per call
// with a state pointer); 0 unless the data begins with "ATEX".
unsigned GrImageBloatAtex (unsigned bytes, const void * data, TArray<uint8_t> * out, AtexBloatParams ** state);
