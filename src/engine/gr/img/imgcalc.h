// Level geometry: level counts, level byte sizes and row pitches of unpadded images.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

const unsigned MAX_LEVEL_COUNT = 13;     // a level count must be below it

// Levels of a full mip chain: the larger side rounded to the nearer power of two
// (halfway upward), then one level per halving. Asserts non-zero dimensions.
unsigned ImgCalcLevelCount (Coord2u dims);

// Bytes of one level, whole blocks. Formed in 64 bits so that a caller can refuse a
// size the allocator cannot serve instead of working with a truncated one.
uint64_t ImgCalcLevelSize (unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned level);
uint64_t ImgCalcLevelSizeFmt (EGrFormat format, Coord2u dims, unsigned level);

// Bytes of the first `levels` levels, one after another without padding (the layout of
// image files), saturating at UINT64_MAX.
uint64_t ImgCalcImageSize (unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned levels);

// Row pitch (row of blocks for block formats) of the first `levels` levels.
// The image must exist, so every pitch fits 32 bits (asserted).
void ImgCalcLevelPitches (EGrFormat format, uint32_t width, unsigned levels, uint32_t pitches[]);
