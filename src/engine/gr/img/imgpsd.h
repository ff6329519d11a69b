// PSD files held in memory: the merged image of 8-bit greyscale, indexed and RGB files,
// raw or PackBits-coded, read; simple uncompressed files written. Raw files (the bytes
// of level 0 and nothing else) are written, never read.
//
// No state between calls: any thread, on buffers that the caller owns. Data comes from
// files: the query walks the sections and accepts only planes and row tables that the
// data holds, and the reader never reads outside them.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

template <class T> class TArray;

const uint16_t PSD_COMP_RAW = 0;
const uint16_t PSD_COMP_RLE = 1;

// Recognises a file: L 8, P 8, RGB 888 or ARGB 8888.
bool ImgPsdQuery (const void * data, unsigned bytes, EGrFormat * format, Coord2u * dims, unsigned * levels);
// Fills level 0 from the first channels (1, 3 or 4) and, for P 8 when given, the
// palette. A coded row that yields too few pixels leaves the rest 0.
void ImgPsdRead (const void * data, unsigned bytes, EGrFormat format, Coord2u dims, unsigned levels,
    void * const bits[], uint32_t * palette);
// Appends the file of one level of ARGB 8888, RGB 888, L 8 or P 8; false for other
// formats and level counts.
bool ImgPsdWrite (const void * const bits[], const uint32_t * palette, EGrFormat format, Coord2u dims,
    unsigned levels, TArray<uint8_t> * out);

// Appends the bytes of level 0; false for a paletted format or a level count other
// than 1.
bool ImgRawWrite (const void * const bits[], const uint32_t * palette, EGrFormat format, Coord2u dims,
    unsigned levels, TArray<uint8_t> * out);
