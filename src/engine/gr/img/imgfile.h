// Image files: the limits that every detector applies to a header before an image is
// allocated for it, and the calling shapes of the detectors, readers and writers that
// the graphics core dispatches to (engine/gr/grimage).
//
// Headers come from files: a detector refuses a side of 0 or above IMG_FILE_MAX_SIDE and
// an image whose whole mip chain, in the format a read returns, exceeds
// IMG_FILE_MAX_BYTES, which a 32-bit process can always allocate. Readers trust only
// what their detector accepted for the same bytes, and never read outside them.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

template <class T> class TArray;

const uint32_t IMG_FILE_MAX_SIDE  = 8192;
const uint64_t IMG_FILE_MAX_BYTES = 128u << 20;

// Whether an image of these dimensions passes the limits, with its full chain in
// `format` (a paletted format counts as ARGB 8888, what a read without a palette
// returns). A refusal is logged, naming the file kind.
bool ImgFileCheckImage (const char kind[], EGrFormat format, Coord2u dims);

// Appends `bytes` zero bytes to a writer's output and returns them; null, with `out`
// unchanged, when the output would reach the allocator's limit.
uint8_t * ImgFileAppend (TArray<uint8_t> * out, uint64_t bytes);

// A detector looks at the bytes alone: on acceptance it yields the format, the level-0
// dimensions and the number of levels the file holds (at least 1, at most the full
// chain).
typedef bool (* ImgFileQueryProc) (const void * data, unsigned bytes, EGrFormat * format, Coord2u * dims,
    unsigned * levels);
// A reader fills `levels` levels (and the palette of a paletted format) of an image
// allocated for what its detector reported on the same bytes.
typedef void (* ImgFileReadProc) (const void * data, unsigned bytes, EGrFormat format, Coord2u dims,
    unsigned levels, void * const bits[], uint32_t * palette);
// A writer appends the file of the first `levels` levels to `out` (whose growth step
// the caller has set); false when it cannot store the image, with `out` unchanged.
typedef bool (* ImgFileWriteProc) (const void * const bits[], const uint32_t * palette, EGrFormat format,
    Coord2u dims, unsigned levels, TArray<uint8_t> * out);
