// DDS files held in memory: 2-D images with their mip levels, and cube maps of six faces.
// Block formats are named by FourCC ("DXT1" .. "DXT5" and the engine's "DXTA", "DXTL",
// "DXTN"), packed formats by their channel masks and bit count. Every format but P 8 is
// written; R 32F is written and never read.
//
// No state between calls: any thread, on buffers that the caller owns. Data comes from
// files: the query reports only levels that the data holds, and the readers never read
// outside it.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

template <class T> class TArray;

// What a file holds (ImgDdsQuery's kind).
const unsigned IMG_DDS_PLAIN  = 0;
const unsigned IMG_DDS_VOLUME = 1;
const unsigned IMG_DDS_CUBE   = 2;                  // all six faces named

// Recognises a file: format, level-0 dimensions, the levels that one face's data holds
// (at most the full chain) and the kind.
bool ImgDdsQuery (const void * data, unsigned bytes, EGrFormat * format, Coord2u * dims, unsigned * levels,
    unsigned * kind);

// Copies `levels` levels of the data's first face (of a cube, +X) into the image. A
// palette is a caller error.
void ImgDdsRead (const void * data, unsigned bytes, EGrFormat format, Coord2u dims, unsigned levels,
    void * const bits[], uint32_t * palette);

// Copies `levels` levels of each of the six faces (+X, -X, +Y, -Y, +Z, -Z) into the
// faces' level tables. False, with nothing copied, when the data holds fewer than six
// faces of that many levels. Null faces only check that the data holds them.
bool ImgDdsReadCube (const void * data, unsigned bytes, EGrFormat format, Coord2u dims, unsigned levels,
    void * const * const faces[]);

// Appends the file of `levels` levels; false for a paletted format.
bool ImgDdsWrite (const void * const bits[], const uint32_t * palette, EGrFormat format, Coord2u dims,
    unsigned levels, TArray<uint8_t> * out);
