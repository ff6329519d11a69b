// Image flips: mirrors every level of an image in place, horizontally, vertically or
// both. Uncompressed levels move whole pixels; block levels move whole blocks and
// permute the indices inside them without decoding. Only levels that are neither whole
// blocks nor one block go through ARGB 8888. The flipper registry is read-only after
// start-up; any thread may flip an image it owns.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

// Pixel kinds of block formats (uncompressed formats use their bit count: 8 .. 32).
const unsigned IMG_FLIP_BLOCK_DXT1     = 0;   // colour block
const unsigned IMG_FLIP_BLOCK_EXPLICIT = 1;   // explicit alpha, colour block (DXT2, DXT3)
const unsigned IMG_FLIP_BLOCK_INTERP   = 2;   // interpolated alpha, colour block (DXT4, DXT5, DXTL, DXTN)
const unsigned IMG_FLIP_BLOCK_ALPHA    = 3;   // interpolated alpha alone (DXTA)

class CImgFlipper {
public:
    // Registers the flipper under its key; one per key. Static initialisers only.
    CImgFlipper (unsigned pixelKind, bool flipX, bool flipY);
    virtual ~CImgFlipper () {}

    // Flips one level of `extent` pixels in place; pitch is the bytes between rows
    // (rows of blocks).
    virtual void Flip (void * bits, Coord2u extent, uint32_t pitch) const = 0;

private:
    friend const CImgFlipper * ImgFindFlipper (unsigned pixelKind, bool flipX, bool flipY);
    unsigned      m_pixelKind;
    bool          m_flipX;
    bool          m_flipY;
    CImgFlipper * m_next;
};

// The flipper registered for this key, or null (neither flip is never registered).
const CImgFlipper * ImgFindFlipper (unsigned pixelKind, bool flipX, bool flipY);

// Flips levels 0 .. levels - 1 of `bits` (a level table, unpadded) in place; returns at
// once when neither flip is asked. Not for paletted formats' palettes (indices move only).
void ImgFlip (void * const bits[], EGrFormat format, Coord2u dims, unsigned levels, bool flipX, bool flipY);
