// BMP files held in memory: one level, 8-bit paletted (uncompressed or RLE8), 16-, 24-
// and 32-bit uncompressed, and 16- or 32-bit files with bit-field masks. Rows are
// stored bottom-up, each padded to 4 bytes.
//
// No state between calls: any thread, on buffers that the caller owns. Data comes from
// files: the query accepts only rows that the data holds, and the RLE8 decoder never
// reads past the data nor writes past the level.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

template <class T> class TArray;

// Recognises a file: P 8, RGB 555, RGB 888 or a packed format named by the masks.
bool ImgBmpQuery (const void * data, unsigned bytes, EGrFormat * format, Coord2u * dims, unsigned * levels);

// Fills level 0 and, when given, all 256 palette entries (those the file lacks opaque
// black).
void ImgBmpRead (const void * data, unsigned bytes, EGrFormat format, Coord2u dims, unsigned levels,
    void * const bits[], uint32_t * palette);

// Decodes RLE8 commands from [data, end) into the one-byte pixels of an image whose
// bottom row starts at `bottomRow` (rows above it at lower addresses). Bytes past the
// end read as 0, so the rows the data lacks become 255.
void ImgBmpDecodeRle8 (uint8_t * bottomRow, const uint8_t * data, const uint8_t * end, Coord2u dims);

// Codes the rows from the bottom one (at `bottomRow`) upwards; returns the bytes
// written, which stop at `outEnd` (a stream cut there fills the output exactly).
unsigned ImgBmpEncodeRle8 (uint8_t * out, uint8_t * outEnd, const uint8_t * bottomRow, Coord2u dims);

// Appends the file of one level of XRGB 8888, RGB 888, RGB 565, RGB 555 or P 8; false
// for other formats and level counts. With RLE allowed a P 8 image is run-length coded
// when that makes the file smaller.
bool ImgBmpWrite (const void * const bits[], const uint32_t * palette, EGrFormat format, Coord2u dims,
    unsigned levels, bool rleAllowed, TArray<uint8_t> * out);
// The writers of the "bmp" and "rle" extensions.
bool ImgBmpWriteBmp (const void * const bits[], const uint32_t * palette, EGrFormat format, Coord2u dims,
    unsigned levels, TArray<uint8_t> * out);
bool ImgBmpWriteRle (const void * const bits[], const uint32_t * palette, EGrFormat format, Coord2u dims,
    unsigned levels, TArray<uint8_t> * out);
