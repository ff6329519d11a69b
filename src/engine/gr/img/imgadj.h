// Colour adjustment: 3 x 4 colour matrices built from brightness, contrast, gains, hue,
// saturation and value, applied in place to every level of an image in its own pixel
// format (for DXT1 to DXT5 to the block end colours only). One adjuster per format is
// registered at start-up; the registry is read-only afterwards.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

// Rows give the new blue, green and red; columns weigh blue, green, red and add an
// offset, on the 0 .. 255 scale. Alpha is never changed (AL 8's byte is also its grey).
struct ImgColorMatrix {
    float m[3][4];
};

// The builders multiply their matrix B onto M from the left (M := B x M), so later calls
// act on the result of earlier ones.
void ImgColorMatrixIdentity (ImgColorMatrix * m);
// new c = contrast x (c - 128) + 128 + 256 x brightness; neutral 0, 1.
void ImgColorMatrixBrightnessContrast (ImgColorMatrix * m, float brightness, float contrast);
void ImgColorMatrixContrastRgb (ImgColorMatrix * m, float blue, float green, float red, float contrast);
void ImgColorMatrixScale (ImgColorMatrix * m, float blue, float green, float red);
// Rotates about the grey axis by hue (radians), scales the distance from it by saturation
// and the grey by value; neutral 0, 1, 1.
void ImgColorMatrixHsv (ImgColorMatrix * m, float hue, float saturation, float value);
void ImgColorMatrixConcat (const ImgColorMatrix & b, ImgColorMatrix * m);

class CImgColorAdjuster {
public:
    // Registers the adjuster for its format; one per format. Static initialisers only.
    explicit CImgColorAdjuster (EGrFormat format);
    virtual ~CImgColorAdjuster () {}

    // Applies the fixed-point matrix (each float x 65536, truncated; rows as the matrix)
    // to one unpadded level.
    virtual void Adjust (void * bits, Coord2u dims, const int32_t fixed[3][4]) const = 0;
};

// The adjuster of a format, or null (R 32F, A 8, P 8, VU 88, DXTA, DXTN).
const CImgColorAdjuster * ImgFindColorAdjuster (EGrFormat format);

// Applies the matrix to levels 0 .. levels - 1 of `bits` (a level table, unpadded).
// Caller errors (asserted): a format without colour or luminance, a paletted format, no
// levels, no matrix, a format without an adjuster.
void ImgAdjustColor (void * const bits[], EGrFormat format, Coord2u dims, unsigned levels,
                     const ImgColorMatrix * matrix);
