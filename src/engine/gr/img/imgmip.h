// Mip-level generation: fills the missing levels of an image in place, each from the
// level above by a 2:1 reduction in every direction that can still shrink. One filter
// object per pixel format works on that format's own pixels (block formats are decoded,
// reduced and encoded again block by block). The registry is read-only after start-up.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

class CImgMipShrink {
public:
    // Registers the filter for its format; one per format. Static initialisers only.
    explicit CImgMipShrink (EGrFormat format);
    virtual ~CImgMipShrink () {}

    // Each produces a level of nextDims from the level above it. A pitch of 0 means
    // packed rows (rows of blocks): the destination at nextDims.x, the source at the
    // width of the level above.
    virtual void ShrinkXY (void * dest, uint32_t destPitch, const Coord2u * nextDims,
                           const void * source, uint32_t sourcePitch) const = 0;   // both halved
    virtual void ShrinkX (void * dest, uint32_t destPitch, const Coord2u * nextDims,
                          const void * source, uint32_t sourcePitch) const = 0;    // width only
    virtual void ShrinkY (void * dest, uint32_t destPitch, const Coord2u * nextDims,
                          const void * source, uint32_t sourcePitch) const = 0;    // height only

    EGrFormat Format () const { return m_format; }

private:
    EGrFormat m_format;
};

// The filter registered for a format, or null (R 32F, P 8, VU 88, DXTN).
const CImgMipShrink * ImgMipFindShrink (EGrFormat format);

// Overwrites levels levelsProvided .. levelsRequested - 1 of `bits` (a level table),
// each from the one above. pitches is optional (null, or 0 for a level: packed rows).
// Caller errors (asserted): a paletted format or one without a filter, no level
// provided, more levels provided than requested, odd sides, a step from 1 x 1.
void ImgMipGenerate (void * const bits[], EGrFormat format, Coord2u dims, const uint32_t pitches[],
                     unsigned levelsProvided, unsigned levelsRequested);

// Alpha-weighted means of ARGB 8888 pixels: with equal alphas the rounded mean of each
// colour and the alpha kept; otherwise colours weighted by alpha and the alpha the
// truncated mean.
uint32_t ImgMipAverage2 (uint32_t a, uint32_t b);
uint32_t ImgMipAverage4 (uint32_t a, uint32_t b, uint32_t c, uint32_t d);

// Divides the colour of a premultiplied pixel by its alpha (truncated, at most 255);
// alpha 0 is left as it is.
uint32_t ImgMipUnpremultiply (uint32_t pixel);
