// PCX files held in memory (one level: RGB 888 in three planes, L 8, or P 8 with its
// 769-byte palette footer) and DCX files, a table of PCX pages that holds a mip chain:
// page n is level n.
//
// No state between calls: any thread, on buffers that the caller owns. Data comes from
// files: the queries accept only pages and tables that the data holds, and the readers
// never read outside them (a short coded stream reads as zeros).
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

template <class T> class TArray;

const uint32_t DCX_MAGIC     = 0x3ADE68B1;
const unsigned DCX_MAX_PAGES = 1024;

bool ImgPcxQuery (const void * data, unsigned bytes, EGrFormat * format, Coord2u * dims, unsigned * levels);
// Fills level 0 and, for P 8 when given, the palette.
void ImgPcxRead (const void * data, unsigned bytes, EGrFormat format, Coord2u dims, unsigned levels,
    void * const bits[], uint32_t * palette);
// Appends the file of one level of RGB 888, L 8 or P 8; false for other formats, level
// counts and widths above 65536.
bool ImgPcxWrite (const void * const bits[], const uint32_t * palette, EGrFormat format, Coord2u dims,
    unsigned levels, TArray<uint8_t> * out);

// Recognises a file whose pages halve from one to the next; the level count is the
// page count, at most the full chain.
bool ImgDcxQuery (const void * data, unsigned bytes, EGrFormat * format, Coord2u * dims, unsigned * levels);
// Level n from page n; a paletted image gets the palette of its last page read.
void ImgDcxRead (const void * data, unsigned bytes, EGrFormat format, Coord2u dims, unsigned levels,
    void * const bits[], uint32_t * palette);
// Appends a file of one page per level (1 to 1024 levels); false, with `out`
// unchanged, when a page cannot be written.
bool ImgDcxWrite (const void * const bits[], const uint32_t * palette, EGrFormat format, Coord2u dims,
    unsigned levels, TArray<uint8_t> * out);
