// Blit dispatch: converts pixels between two images level by level. The work is done by
// blitter objects registered at start-up, one per (destination format, source format,
// flags); when no direct blitter exists the conversion runs in two passes through an
// ARGB 8888 buffer. The registry is read-only after start-up: any thread may convert
// images that it owns.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

const uint32_t GR_BLT_BLEND               = 1;  // draw the source over the destination by its alpha
const uint32_t GR_BLT_PRESERVE_DEST_ALPHA = 2;  // write colour only
const uint32_t GR_BLT_PRESERVE_DEST_RGB   = 4;  // write alpha only

// Result codes: callers warn about the slow path.
const unsigned IMG_BLT_DIRECT   = 1;
const unsigned IMG_BLT_TWO_PASS = 2;

class CImgBlitter {
public:
    // Registers the blitter under its key; one blitter per key. Static initialisers only.
    CImgBlitter (EGrFormat destFormat, EGrFormat sourceFormat, uint32_t bltFlags);
    virtual ~CImgBlitter () {}

    // Converts a rectangle. Bits address its top-left pixel (block); pitches are bytes
    // between rows (rows of blocks); extent is in pixels, at least 1 x 1. destPalette and
    // inverse (ImgPalBuildInverse of it) are given only for a paletted destination,
    // sourcePalette only for a paletted source. Source and destination do not overlap.
    virtual void Blt (void * destBits, const uint32_t * destPalette, const uint8_t * inverse, uint32_t destPitch,
                      const void * sourceBits, const uint32_t * sourcePalette, uint32_t sourcePitch,
                      Coord2u extent) const = 0;

    EGrFormat DestFormat () const   { return m_destFormat; }
    EGrFormat SourceFormat () const { return m_sourceFormat; }
    uint32_t  BltFlags () const     { return m_bltFlags; }

private:
    friend const CImgBlitter * ImgBltLookup (EGrFormat destFormat, EGrFormat sourceFormat, uint32_t bltFlags);
    EGrFormat     m_destFormat;
    EGrFormat     m_sourceFormat;
    uint32_t      m_bltFlags;
    CImgBlitter * m_next;               // registry slot chain
};

// The blitter registered for exactly this key, or null.
const CImgBlitter * ImgBltLookup (EGrFormat destFormat, EGrFormat sourceFormat, uint32_t bltFlags);

// Direct blitter (passTwo null), else source -> ARGB 8888 -> destination; a missing
// pass is a caller error (asserted).
void ImgFindBlitter (EGrFormat destFormat, EGrFormat sourceFormat, uint32_t bltFlags, bool palettesEqual,
                     const CImgBlitter ** passOne, const CImgBlitter ** passTwo);

// Converts levels 0 .. levels - 1 (at most 12) of images of the same dimensions.
// Bits are level tables; pitch tables are optional (null: unpadded rows). Palettes are
// required for paletted formats and ignored for others. *result (optional) receives
// IMG_BLT_DIRECT or IMG_BLT_TWO_PASS.
void ImgBlt (void * const destBits[], const uint32_t * destPalette, EGrFormat destFormat, const uint32_t destPitches[],
             const void * const sourceBits[], const uint32_t * sourcePalette, EGrFormat sourceFormat,
             const uint32_t sourcePitches[], Coord2u dims, unsigned levels, uint32_t bltFlags, unsigned * result);
