// Texture files ATEX and ATTX: the levels of a block-compressed image (the eight DXT
// formats) behind a 12-byte header ("ATEX" or "ATTX", the FourCC, u16 width and height),
// one record per level. A record codes runs of uniform blocks in a few bits (fully
// transparent DXT1 blocks, alpha halves of one alpha, colour halves of one common
// colour) and stores every other half raw; ATTX level 0 of a 256 x 256 DXT2/DXT3
// terrain image may omit the border blocks of its four tiles, rebuilt by mirroring.
//
// No state between calls: any thread, on buffers that the caller owns. Data comes from
// files: ImgAtexQuery accepts only records that fit the bytes, and ImgAtexRead reads
// nothing outside them (damaged contents give wrong pixels, never a fault).
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

template <class T> class TArray;

const uint32_t ATEX_MAGIC = 0x58455441;             // "ATEX"
const uint32_t ATTX_MAGIC = 0x58545441;             // "ATTX"

// Level record flags: the coding passes, in the order they run, and the terrain tiles.
const uint32_t ATEX_CODED_TRANSPARENT = 0x01;       // DXT1
const uint32_t ATEX_CODED_ALPHA4      = 0x02;       // DXT2, DXT3
const uint32_t ATEX_CODED_ALPHA8      = 0x04;       // DXT4, DXT5, DXTA, DXTL
const uint32_t ATEX_CODED_COLOR       = 0x08;       // every format with a colour half
const uint32_t ATEX_TERRAIN_TILES     = 0x10;       // DXT2, DXT3 at 256 x 256
const uint32_t ATEX_LEVEL_FLAGS       = 0x20;       // flags are below this

// Recognises a file: its format, level-0 dimensions and the level records present (the
// walk stops at the full chain, so bytes appended after it are ignored).
bool ImgAtexQuery (const void * data, unsigned bytes, EGrFormat * format, Coord2u * dims, unsigned * levels);

// Fills levels 0 .. levels - 1 from data that ImgAtexQuery accepted with the same byte
// count and at least that many levels. A palette is a caller error.
void ImgAtexRead (const void * data, unsigned bytes, EGrFormat format, Coord2u dims, unsigned levels,
    void * const bits[], uint32_t * palette);

// Appends the file of `levels` levels (at least 1, at most the full chain) with the
// given magic. False, with nothing written, for a format that is not block-compressed
// or a side of 65536 or more.
bool ImgAtexWrite (const void * const bits[], EGrFormat format, Coord2u dims, unsigned levels, uint32_t magic,
    TArray<uint8_t> * out);
// The writers of the "atex" and "attx" extensions (the palette is ignored).
bool ImgAtexWriteAtex (const void * const bits[], const uint32_t * palette, EGrFormat format, Coord2u dims,
    unsigned levels, TArray<uint8_t> * out);
bool ImgAtexWriteAttx (const void * const bits[], const uint32_t * palette, EGrFormat format, Coord2u dims,
    unsigned levels, TArray<uint8_t> * out);

// Completes the mip chain of an ATEX file: reads it, scales the missing levels from the
// last one present through ARGB 8888 and writes an ATEX file of the whole chain into
// `out` (emptied first). With a state pointer it does one step per call and returns 1
// while work remains, keeping its state there; the caller calls again with the same
// pointer until it comes back null, and the last call returns the write's result.
// Without one it does every step at once. Data that cannot be read gives 0 with
// everything released and the state pointer cleared.
struct AtexBloatParams;
unsigned ImgAtexBloat (unsigned bytes, const void * data, TArray<uint8_t> * out, AtexBloatParams ** state);
