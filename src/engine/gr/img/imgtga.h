// TGA files held in memory: one level, colour-mapped, true-colour or greyscale,
// uncompressed or run-length coded, in any row and column order, with or without the
// 26-byte footer. The writer stores the run-length form when it is smaller.
//
// No state between calls: any thread, on buffers that the caller owns. Data comes from
// files: the reader never reads past the pixel data (pixels of a cut RLE stream are 0).
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

template <class T> class TArray;

// Recognises a file: P 8, A 8, L 8, ARGB 1555, RGB 555, RGB 888 or ARGB 8888.
bool ImgTgaQuery (const void * data, unsigned bytes, EGrFormat * format, Coord2u * dims, unsigned * levels);

// Fills level 0 and, when given, the palette from the colour map.
void ImgTgaRead (const void * data, unsigned bytes, EGrFormat format, Coord2u dims, unsigned levels,
    void * const bits[], uint32_t * palette);

// All 256 entries from `length` colour-map entries of 15, 16, 24 or 32 bits placed from
// `first` (first + length at most 256); the others opaque black.
void ImgTgaReadColorMap (uint32_t palette[256], const uint8_t * map, unsigned first, unsigned length,
    unsigned entryBits);

// Codes the pixels from the bottom row (at `bottomRow`) upwards, rows joined, into at
// most [out, outEnd); returns the bytes written.
unsigned ImgTgaEncodeRle (uint8_t * out, uint8_t * outEnd, const uint8_t * bottomRow, unsigned pixelBytes,
    Coord2u dims);

// Appends the file of one level of ARGB 8888, ARGB 1555, RGB 888, RGB 555, L 8, A 8 or
// P 8; false for other formats and level counts.
bool ImgTgaWrite (const void * const bits[], const uint32_t * palette, EGrFormat format, Coord2u dims,
    unsigned levels, TArray<uint8_t> * out);
