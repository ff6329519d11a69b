// Pieces shared by the blitter files: the per-pixel blitter template, channel helpers
// of ARGB 8888 pixels and the codings of the block formats.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgprec.h"
#include "base/rtl/err.h"

namespace IImgBlt {

struct Rgb888 {
    uint8_t b, g, r;
};
static_assert(sizeof(Rgb888) == 3, "RGB 888 pixels are 3 bytes");

struct Context {
    const uint32_t * destPalette;
    const uint8_t *  inverse;
    const uint32_t * sourcePalette;
};

// Applies Rule to every pixel: Rule(dest pixel, source pixel, palettes). Blending rules
// read the destination pixel before writing it.
template <class D, class S, void (* Rule) (D &, S, const Context &)>
class TBltPixels : public CImgBlitter {
public:
    TBltPixels (EGrFormat dest, EGrFormat source, uint32_t flags) : CImgBlitter(dest, source, flags) {}

    void Blt (void * destBits, const uint32_t * destPalette, const uint8_t * inverse, uint32_t destPitch,
              const void * sourceBits, const uint32_t * sourcePalette, uint32_t sourcePitch,
              Coord2u extent) const override {
        const Context context = { destPalette, inverse, sourcePalette };
        uint8_t * destRow         = (uint8_t *)destBits;
        const uint8_t * sourceRow = (const uint8_t *)sourceBits;
        for (uint32_t y = 0; y < extent.y; ++y, destRow += destPitch, sourceRow += sourcePitch) {
            D * dest         = (D *)destRow;
            const S * source = (const S *)sourceRow;
            for (uint32_t x = 0; x < extent.x; ++x)
                Rule(dest[x], source[x], context);
        }
    }
};

//===========================================================================
// Channel helpers
//===========================================================================
inline uint32_t A (uint32_t c) { return c >> 24; }
inline uint32_t R (uint32_t c) { return (c >> 16) & 0xFF; }
inline uint32_t G (uint32_t c) { return (c >> 8) & 0xFF; }
inline uint32_t B (uint32_t c) { return c & 0xFF; }
inline uint32_t Argb (uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
inline uint32_t Grey (uint32_t a, uint32_t l) { return Argb(a, l, l, l); }

// Weighted luminance; the weights sum to 65,793, so a grey keeps its value.
inline uint32_t Luminance (uint32_t c) {
    return (14443 * R(c) + 46649 * G(c) + 4701 * B(c)) >> 16;
}

inline uint32_t Max (uint32_t a, uint32_t b) { return a > b ? a : b; }

inline uint8_t PaletteIndex (uint32_t c, const uint8_t * inverse) {
    if (A(c) < 128)
        return inverse[IMG_INVERSE_TRANSPARENT];
    return inverse[(ImgDn5(R(c)) << 11) | (ImgDn6(G(c)) << 5) | ImgDn5(B(c))];
}

// The colour of `source` drawn over `dest` by the source alpha; the alpha is the larger.
inline uint32_t BlendArgb (uint32_t dest, uint32_t source) {
    const uint32_t k = ImgBlendLevel(A(source));
    return Argb(Max(A(source), A(dest)), ImgBlend(k, R(source), R(dest)), ImgBlend(k, G(source), G(dest)),
        ImgBlend(k, B(source), B(dest)));
}

//===========================================================================
// Block formats
//===========================================================================
struct DxtCodings {
    unsigned alpha;     // EImgDxtAlpha
    unsigned color;     // EImgDxtColor
};

inline DxtCodings DxtCodingsOf (EGrFormat format) {
    DxtCodings codings;
    ImgDxtGetCoding(format, &codings.alpha, &codings.color);
    return codings;
}

// Bytes of one block: 8 for DXT1 and DXTA, 16 for the others.
inline unsigned DxtBlockBytes (EGrFormat format) { return ImgFmtGetBitCount(format) * 2; }

} // namespace IImgBlt
