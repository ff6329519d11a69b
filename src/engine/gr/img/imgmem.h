// Image memory: a mip chain in one heap block. The block starts with a table of level
// pointers (its address is the image), then the palette of a paletted image, then the
// levels smallest first, each padded to a multiple of 4 bytes. Free with operator delete
// (or MemFree) on the table pointer; a cube block on its array of six face tables.
//
// A level count of 0 means the full chain; larger counts are capped to it.
// Sizes are checked against the allocator's limit: an image too large for one block is
// refused (logged, null returned) rather than allocated short. Dimensions may come from
// files, so callers check the result.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

const unsigned IMG_PALETTE_ENTRIES = 256;
const unsigned IMG_PALETTE_BYTES   = IMG_PALETTE_ENTRIES * 4;
const unsigned IMG_CUBE_FACES      = 6;

// *palette (when given) receives the reserved palette of a paletted format, else null.
void **  ImgAlloc (EGrFormat format, Coord2u dims, unsigned levels, uint32_t ** palette);
// The palette area is reserved exactly when `palette` is given.
void **  ImgAllocBits (unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned levels, uint32_t ** palette);
// Six faces of the same format, dimensions and levels; not paletted.
void *** ImgAllocCube (EGrFormat format, Coord2u dims, unsigned levels);
void *** ImgAllocCubeBits (unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned levels);

// New level count for new level-0 dimensions, keeping the levels both chains share
// (levels are added or removed at the large end). Returns the same block when it could
// be resized in place, else a new one and the old is freed. Returns null (the old block
// untouched) when the new image is too large. Not for paletted formats.
void **  ImgResizeLevels (void ** table, EGrFormat format, Coord2u dims, unsigned levels);

// Whether a caller's block is laid out exactly as ImgAlloc lays out this image (with up
// to 4096 bytes of slack at its end). Never asserts on the contents; null gives false.
bool     ImgIsAllocBlock (void ** table, EGrFormat format, Coord2u dims, unsigned levels, const uint32_t * palette);
bool     ImgIsCubeAllocBlock (void *** faces, EGrFormat format, Coord2u dims, unsigned levels);
