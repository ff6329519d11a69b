// Direct blitters between uncompressed formats: same-format copies (block formats
// included, as plain bytes), expansions to ARGB 8888, reductions from it, three direct
// pairs, and same-format blending.
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgprec.h"
#include "base/rtl/err.h"
#include <cmath>
#include <cstring>

namespace {

// One pixel as it lies in memory, blue first.
struct Rgb888 {
    uint8_t b, g, r;
};
// TBltPixels indexes rows as arrays of this type, so padding would displace every pixel after the
// first.
static_assert(sizeof(Rgb888) == 3, "RGB 888 pixels are 3 bytes");

// The palettes of one Blt call, handed to every rule. A rule may read only the members that its
// formats call for, because the others need not be given.
struct Context {
    const uint32_t * destPalette;
    const uint8_t *  inverse;
    const uint32_t * sourcePalette;
};

// Copies rows unchanged. For block formats a unit is one 4 x 4 block.
class CBltCopy : public CImgBlitter {
public:
    // A unit is unitPixels wide and equally high: 1 for pixel formats, 4 for block formats. The
    // same arithmetic then serves both.
    CBltCopy (EGrFormat dest, EGrFormat source, uint32_t flags, unsigned unitBytes, unsigned unitPixels)
        : CImgBlitter(dest, source, flags), m_unitBytes(unitBytes), m_unitPixels(unitPixels) {}

    void Blt (void * destBits, const uint32_t *, const uint8_t *, uint32_t destPitch,
              const void * sourceBits, const uint32_t *, uint32_t sourcePitch, Coord2u extent) const override {
        // Partial units count as whole ones: a DXT1 row 10 pixels wide is (10 + 3) / 4 = 3 blocks,
        // or 24 bytes.
        const size_t rowBytes = (size_t)((extent.x + m_unitPixels - 1) / m_unitPixels) * m_unitBytes;
        const uint32_t rows   = (extent.y + m_unitPixels - 1) / m_unitPixels;
        // One copy is possible only when neither image has padding between its rows.
        if (destPitch == rowBytes && sourcePitch == rowBytes) {
            memcpy(destBits, sourceBits, rowBytes * rows);
            return;
        }
        uint8_t * dest         = (uint8_t *)destBits;
        const uint8_t * source = (const uint8_t *)sourceBits;
        // Only rowBytes are written per row, so the destination's padding keeps its contents. This
        // matters when the rectangle is part of a wider image.
        for (uint32_t y = 0; y < rows; ++y, dest += destPitch, source += sourcePitch)
            memcpy(dest, source, rowBytes);
    }

private:
    unsigned m_unitBytes;
    unsigned m_unitPixels;
};

// Applies Rule to every pixel: Rule(dest pixel, source pixel, palettes). Blending rules
// read the destination pixel before writing it.
template <class D, class S, void (* Rule) (D &, S, const Context &)>
class TBltPixels : public CImgBlitter {
public:
    // The rule is a template argument, not a member, so the compiler can inline it into the pixel
    // loop; the only virtual call is the one to Blt.
    TBltPixels (EGrFormat dest, EGrFormat source, uint32_t flags) : CImgBlitter(dest, source, flags) {}

    void Blt (void * destBits, const uint32_t * destPalette, const uint8_t * inverse, uint32_t destPitch,
              const void * sourceBits, const uint32_t * sourcePalette, uint32_t sourcePitch,
              Coord2u extent) const override {
        const Context context = { destPalette, inverse, sourcePalette };
        uint8_t * destRow         = (uint8_t *)destBits;
        const uint8_t * sourceRow = (const uint8_t *)sourceBits;
        for (uint32_t y = 0; y < extent.y; ++y, destRow += destPitch, sourceRow += sourcePitch) {
            // Rows are stepped in bytes and then read as whole pixels, so start addresses and
            // pitches must suit the alignment of D and S.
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
// Red and green need the mask because other channels lie above them; alpha is the top byte and
// needs only the shift.
inline uint32_t R (uint32_t c) { return (c >> 16) & 0xFF; }
inline uint32_t G (uint32_t c) { return (c >> 8) & 0xFF; }
inline uint32_t B (uint32_t c) { return c & 0xFF; }
// Each argument must be 0 to 255. Nothing is masked here, so a larger value would run into the
// channel above.
inline uint32_t Argb (uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
inline uint32_t Grey (uint32_t a, uint32_t l) { return Argb(a, l, l, l); }

// Weighted luminance; the weights sum to 65,793, so a grey keeps its value.
inline uint32_t Luminance (uint32_t c) {
    // White gives 255 x 65,793 = 16,777,215, and the shift brings that to 255, so the result
    // always fits a byte. Alpha is not read.
    return (14443 * R(c) + 46649 * G(c) + 4701 * B(c)) >> 16;
}

inline uint32_t Max (uint32_t a, uint32_t b) { return a > b ? a : b; }

// The table is indexed by the colour reduced to 5, 6 and 5 bits, so colours that differ only in
// the dropped low bits get the same palette entry.
inline uint8_t PaletteIndex (uint32_t c, const uint8_t * inverse) {
    // Transparency is decided before colour: below alpha 128 the colour is ignored and a separate
    // table entry supplies the index.
    if (A(c) < 128)
        return inverse[IMG_INVERSE_TRANSPARENT];
    return inverse[(ImgDn5(R(c)) << 11) | (ImgDn6(G(c)) << 5) | ImgDn5(B(c))];
}

//===========================================================================
// Expansions to ARGB 8888
//===========================================================================
void ArgbFromXrgb (uint32_t & d, uint32_t s, const Context &) { d = s | 0xFF000000; }

void ArgbFrom4444 (uint32_t & d, uint16_t s, const Context &) {
    d = Argb(ImgUp4(s >> 12), ImgUp4((s >> 8) & 0xF), ImgUp4((s >> 4) & 0xF), ImgUp4(s & 0xF));
}

void ArgbFrom1555 (uint32_t & d, uint16_t s, const Context &) {
    // The single alpha bit becomes 0 or 255, with nothing in between.
    d = Argb((s & 0x8000) ? 255 : 0, ImgUp5((s >> 10) & 0x1F), ImgUp5((s >> 5) & 0x1F), ImgUp5(s & 0x1F));
}

void ArgbFromRgb888 (uint32_t & d, Rgb888 s, const Context &) { d = Argb(255, s.r, s.g, s.b); }

void ArgbFrom565 (uint32_t & d, uint16_t s, const Context &) {
    // Formats without alpha expand to alpha 255, so a later blend from the ARGB 8888 buffer treats
    // them as opaque.
    d = Argb(255, ImgUp5(s >> 11), ImgUp6((s >> 5) & 0x3F), ImgUp5(s & 0x1F));
}

void ArgbFrom555 (uint32_t & d, uint16_t s, const Context &) {
    // Bit 15 is not part of any channel and is masked off with red.
    d = Argb(255, ImgUp5((s >> 10) & 0x1F), ImgUp5((s >> 5) & 0x1F), ImgUp5(s & 0x1F));
}

// Values are meant to lie in 0..1: others are clamped (NaN reads as 0) rather than
// wrapped, so 1.004 stays white instead of turning black.
void ArgbFromR32f (uint32_t & d, float s, const Context &) {
    // The test below is written in the negative because every comparison with NaN is false, so NaN
    // also ends up as 0. The limits have to come before the integer conversion, which is undefined
    // for values out of range.
    float v = s * 255.0f;
    if (!(v > 0.0f))
        v = 0.0f;
    else if (v > 255.0f)
        v = 255.0f;
    // Fractions are dropped: 0.5 becomes 127.5 and is stored as 127.
    d = Grey(255, (uint32_t)std::floor(v));
}

// Alpha is the high byte and luminance the low one.
void ArgbFromAl88 (uint32_t & d, uint16_t s, const Context &) { d = Grey(s >> 8, s & 0xFF); }
void ArgbFromAl44 (uint32_t & d, uint8_t s, const Context &)  { d = Grey(ImgUp4(s >> 4), ImgUp4(s & 0xF)); }
// The one byte serves as both alpha and luminance.
void ArgbFromAl8 (uint32_t & d, uint8_t s, const Context &)   { d = Grey(s, s); }
void ArgbFromL8 (uint32_t & d, uint8_t s, const Context &)    { d = Grey(255, s); }
// An alpha-only pixel expands to white, so its colour is the same wherever it is drawn.
void ArgbFromA8 (uint32_t & d, uint8_t s, const Context &)    { d = Argb(s, 255, 255, 255); }
// The palette entry is taken whole, alpha included. The index is not checked, so the palette must
// cover every index used in the image.
void ArgbFromP8 (uint32_t & d, uint8_t s, const Context & c)  { d = c.sourcePalette[s]; }

void ArgbFromVu88 (uint32_t & d, uint16_t s, const Context &) {
    // The two components are signed bytes. Flipping the top bit moves -128..127 to 0..255, so a
    // zero component becomes 128. The low byte goes to red and the high byte to green.
    d = Argb(255, (s & 0xFF) ^ 0x80, (s >> 8) ^ 0x80, 255);
}

//===========================================================================
// Reductions from ARGB 8888
//===========================================================================
void To4444 (uint16_t & d, uint32_t s, const Context &) {
    // Each channel is reduced on its own and put back at the position ArgbFrom4444 reads it from.
    d = (uint16_t)((ImgDn4(A(s)) << 12) | (ImgDn4(R(s)) << 8) | (ImgDn4(G(s)) << 4) | ImgDn4(B(s)));
}

void To1555 (uint16_t & d, uint32_t s, const Context &) {
    // Bit 7 of alpha moves up to bit 15, so alpha 128 and above sets the bit and 127 clears it.
    d = (uint16_t)(((A(s) & 0x80) << 8) | (ImgDn5(R(s)) << 10) | (ImgDn5(G(s)) << 5) | ImgDn5(B(s)));
}

void ToRgb888 (Rgb888 & d, uint32_t s, const Context &) {
    d.b = (uint8_t)B(s);
    d.g = (uint8_t)G(s);
    d.r = (uint8_t)R(s);
}

void To565 (uint16_t & d, uint32_t s, const Context &) {
    d = (uint16_t)((ImgDn5(R(s)) << 11) | (ImgDn6(G(s)) << 5) | ImgDn5(B(s)));
}

void To555 (uint16_t & d, uint32_t s, const Context &) {
    // Red ends at bit 14, so the unused bit 15 is written as 0.
    d = (uint16_t)((ImgDn5(R(s)) << 10) | (ImgDn5(G(s)) << 5) | ImgDn5(B(s)));
}

// Luminance fits in 8 bits, so it can be joined to the alpha byte without a mask.
void ToAl88 (uint16_t & d, uint32_t s, const Context &) { d = (uint16_t)((A(s) << 8) | Luminance(s)); }
void ToAl44 (uint8_t & d, uint32_t s, const Context &)  { d = (uint8_t)((ImgDn4(A(s)) << 4) | ImgDn4(Luminance(s))); }
// The source alpha is not stored, for AL 8 either.
void ToL8 (uint8_t & d, uint32_t s, const Context &)    { d = (uint8_t)Luminance(s); }   // also AL 8
void ToA8 (uint8_t & d, uint32_t s, const Context &)    { d = (uint8_t)A(s); }
// Partly transparent pixels become either a palette colour or the transparent entry, split at
// alpha 128.
void ToP8 (uint8_t & d, uint32_t s, const Context & c)  { d = PaletteIndex(s, c.inverse); }

void ToVu88 (uint16_t & d, uint32_t s, const Context &) {
    // Flipping the top bits again undoes the bias of ArgbFromVu88, so components that went through
    // ARGB 8888 come back unchanged. Blue and alpha are dropped.
    d = (uint16_t)(((G(s) ^ 0x80) << 8) | (R(s) ^ 0x80));
}

//===========================================================================
// Direct pairs
//===========================================================================
void Rgb888FromP8 (Rgb888 & d, uint8_t s, const Context & c) { ToRgb888(d, c.sourcePalette[s], c); }
// The colour is white, as in ArgbFromA8, so the direct pair agrees with the way through ARGB 8888:
// alpha 255 gives 0xFFFF and alpha 0 gives 0x0FFF.
void A4444FromA8 (uint16_t & d, uint8_t s, const Context &)   { d = (uint16_t)((ImgDn4(s) << 12) | 0x0FFF); }
void Rgb565FromL8 (uint16_t & d, uint8_t s, const Context &)  {
    // The grey goes into all three channels, with one more bit for green.
    d = (uint16_t)((ImgDn5(s) << 11) | (ImgDn6(s) << 5) | ImgDn5(s));
}

//===========================================================================
// Same-format blending
//===========================================================================
void Blend8888 (uint32_t & d, uint32_t s, const Context &) {
    // The level comes from the source alone; the destination alpha affects only the stored alpha,
    // which is the larger of the two.
    const uint32_t k = ImgBlendLevel(A(s));
    d = Argb(Max(A(s), A(d)), ImgBlend(k, R(s), R(d)), ImgBlend(k, G(s), G(d)), ImgBlend(k, B(s), B(d)));
}

void Blend4444 (uint16_t & d, uint16_t s, const Context & c) {
    // Both pixels are widened first so that Blend8888 can do the work at 8 bits; d is overwritten
    // only in the last step, after it has been read.
    uint32_t wideSource, wideDest;
    ArgbFrom4444(wideSource, s, c);
    ArgbFrom4444(wideDest, d, c);
    Blend8888(wideDest, wideSource, c);
    To4444(d, wideDest, c);
}

// One alpha bit selects rather than blends.
void Select1555 (uint16_t & d, uint16_t s, const Context &) {
    // The pixel is taken whole, alpha bit included; with a clear source bit the destination keeps
    // its own colour and alpha.
    if (s & 0x8000)
        d = s;
}

void BlendAl88 (uint16_t & d, uint16_t s, const Context &) {
    // The high byte sets the weight and only the low byte is blended. The stored alpha is again
    // the larger one.
    const uint32_t k = ImgBlendLevel(s >> 8);
    d = (uint16_t)((Max(s >> 8, d >> 8) << 8) | ImgBlend(k, s & 0xFF, d & 0xFF));
}

void BlendAl44 (uint8_t & d, uint8_t s, const Context &) {
    // Nibbles are widened before blending because the level and the blend work on 8-bit values,
    // and the results are narrowed at the end.
    const uint32_t sa = ImgUp4(s >> 4), da = ImgUp4(d >> 4);
    const uint32_t k  = ImgBlendLevel(sa);
    const uint32_t l  = ImgBlend(k, ImgUp4(s & 0xF), ImgUp4(d & 0xF));
    d = (uint8_t)((ImgDn4(Max(sa, da)) << 4) | ImgDn4(l));
}

// The source byte is both its own weight and the value drawn, so dark pixels cover little and 0
// leaves the destination as it is.
void BlendAl8 (uint8_t & d, uint8_t s, const Context &) { d = (uint8_t)ImgBlend(ImgBlendLevel(s), s, d); }
// With no colour to blend, only the rule for alpha remains: the larger value stays.
void BlendA8 (uint8_t & d, uint8_t s, const Context &)  { d = (uint8_t)Max(s, d); }

void BlendP8 (uint8_t & d, uint8_t s, const Context & c) {
    const uint32_t source = c.sourcePalette[s];
    // Bit 31 is set from alpha 128 upwards, the same threshold as in PaletteIndex, so the source
    // replaces the destination or is skipped. Source and destination may have different palettes,
    // which is why a drawn pixel is mapped by colour instead of copying its index. A kept pixel is
    // mapped again too, so its index can change to another entry that the table gives for its
    // colour.
    d = PaletteIndex((source & 0x80000000) ? source : c.destPalette[d], c.inverse);
}

//===========================================================================
// Registrations
//===========================================================================
CBltCopy s_copies[] = {
    { GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, 0, 4, 1 },
    { GR_FORMAT_XRGB8888, GR_FORMAT_XRGB8888, 0, 4, 1 },
    { GR_FORMAT_R32F,     GR_FORMAT_R32F,     0, 4, 1 },
    { GR_FORMAT_ARGB4444, GR_FORMAT_ARGB4444, 0, 2, 1 },
    { GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555, 0, 2, 1 },
    { GR_FORMAT_RGB565,   GR_FORMAT_RGB565,   0, 2, 1 },
    { GR_FORMAT_RGB555,   GR_FORMAT_RGB555,   0, 2, 1 },
    { GR_FORMAT_AL88,     GR_FORMAT_AL88,     0, 2, 1 },
    { GR_FORMAT_VU88,     GR_FORMAT_VU88,     0, 2, 1 },
    { GR_FORMAT_RGB888,   GR_FORMAT_RGB888,   0, 3, 1 },
    { GR_FORMAT_AL44,     GR_FORMAT_AL44,     0, 1, 1 },
    { GR_FORMAT_AL8,      GR_FORMAT_AL8,      0, 1, 1 },
    { GR_FORMAT_L8,       GR_FORMAT_L8,       0, 1, 1 },
    { GR_FORMAT_A8,       GR_FORMAT_A8,       0, 1, 1 },
    { GR_FORMAT_P8,       GR_FORMAT_P8,       0, 1, 1 },
    { GR_FORMAT_DXT1,     GR_FORMAT_DXT1,     0, 8, 4 },
    { GR_FORMAT_DXTA,     GR_FORMAT_DXTA,     0, 8, 4 },
    { GR_FORMAT_DXT2,     GR_FORMAT_DXT2,     0, 16, 4 },
    { GR_FORMAT_DXT3,     GR_FORMAT_DXT3,     0, 16, 4 },
    { GR_FORMAT_DXT4,     GR_FORMAT_DXT4,     0, 16, 4 },
    { GR_FORMAT_DXT5,     GR_FORMAT_DXT5,     0, 16, 4 },
    { GR_FORMAT_DXTL,     GR_FORMAT_DXTL,     0, 16, 4 },
    { GR_FORMAT_DXTN,     GR_FORMAT_DXTN,     0, 16, 4 },
    // Formats without alpha: blending replaces the destination.
    { GR_FORMAT_RGB565,   GR_FORMAT_RGB565,   GR_BLT_BLEND, 2, 1 },
    { GR_FORMAT_RGB555,   GR_FORMAT_RGB555,   GR_BLT_BLEND, 2, 1 },
    { GR_FORMAT_VU88,     GR_FORMAT_VU88,     GR_BLT_BLEND, 2, 1 },
    { GR_FORMAT_RGB888,   GR_FORMAT_RGB888,   GR_BLT_BLEND, 3, 1 },
    { GR_FORMAT_L8,       GR_FORMAT_L8,       GR_BLT_BLEND, 1, 1 },
    { GR_FORMAT_DXTA,     GR_FORMAT_DXTA,     GR_BLT_BLEND, 8, 4 },
    { GR_FORMAT_DXTL,     GR_FORMAT_DXTL,     GR_BLT_BLEND, 16, 4 },
    // The alpha byte lands in the unused byte.
    { GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, 0, 4, 1 },
};

const EGrFormat ARGB = GR_FORMAT_ARGB8888;

// These expansions supply the first pass of a two-pass conversion. They are registered without
// flags, as any blending is left to the second pass.
TBltPixels<uint32_t, uint32_t, ArgbFromXrgb>   s_argbFromXrgb(ARGB, GR_FORMAT_XRGB8888, 0);
TBltPixels<uint32_t, uint16_t, ArgbFrom4444>   s_argbFrom4444(ARGB, GR_FORMAT_ARGB4444, 0);
TBltPixels<uint32_t, uint16_t, ArgbFrom1555>   s_argbFrom1555(ARGB, GR_FORMAT_ARGB1555, 0);
TBltPixels<uint32_t, Rgb888,   ArgbFromRgb888> s_argbFromRgb888(ARGB, GR_FORMAT_RGB888, 0);
TBltPixels<uint32_t, uint16_t, ArgbFrom565>    s_argbFrom565(ARGB, GR_FORMAT_RGB565, 0);
TBltPixels<uint32_t, uint16_t, ArgbFrom555>    s_argbFrom555(ARGB, GR_FORMAT_RGB555, 0);
TBltPixels<uint32_t, float,    ArgbFromR32f>   s_argbFromR32f(ARGB, GR_FORMAT_R32F, 0);
TBltPixels<uint32_t, uint16_t, ArgbFromAl88>   s_argbFromAl88(ARGB, GR_FORMAT_AL88, 0);
TBltPixels<uint32_t, uint8_t,  ArgbFromAl44>   s_argbFromAl44(ARGB, GR_FORMAT_AL44, 0);
TBltPixels<uint32_t, uint8_t,  ArgbFromAl8>    s_argbFromAl8(ARGB, GR_FORMAT_AL8, 0);
TBltPixels<uint32_t, uint8_t,  ArgbFromL8>     s_argbFromL8(ARGB, GR_FORMAT_L8, 0);
TBltPixels<uint32_t, uint8_t,  ArgbFromA8>     s_argbFromA8(ARGB, GR_FORMAT_A8, 0);
TBltPixels<uint32_t, uint8_t,  ArgbFromP8>     s_argbFromP8(ARGB, GR_FORMAT_P8, 0);
TBltPixels<uint32_t, uint16_t, ArgbFromVu88>   s_argbFromVu88(ARGB, GR_FORMAT_VU88, 0);

// These reductions supply the second pass when no flags are set. The source type is always
// uint32_t, the pixel of the ARGB 8888 buffer.
TBltPixels<uint16_t, uint32_t, To4444>   s_to4444(GR_FORMAT_ARGB4444, ARGB, 0);
TBltPixels<uint16_t, uint32_t, To1555>   s_to1555(GR_FORMAT_ARGB1555, ARGB, 0);
TBltPixels<Rgb888,   uint32_t, ToRgb888> s_toRgb888(GR_FORMAT_RGB888, ARGB, 0);
TBltPixels<uint16_t, uint32_t, To565>    s_to565(GR_FORMAT_RGB565, ARGB, 0);
TBltPixels<uint16_t, uint32_t, To555>    s_to555(GR_FORMAT_RGB555, ARGB, 0);
TBltPixels<uint16_t, uint32_t, ToAl88>   s_toAl88(GR_FORMAT_AL88, ARGB, 0);
TBltPixels<uint8_t,  uint32_t, ToAl44>   s_toAl44(GR_FORMAT_AL44, ARGB, 0);
// AL 8 and L 8 are separate keys with the same rule, so each needs an object of its own.
TBltPixels<uint8_t,  uint32_t, ToL8>     s_toAl8(GR_FORMAT_AL8, ARGB, 0);
TBltPixels<uint8_t,  uint32_t, ToL8>     s_toL8(GR_FORMAT_L8, ARGB, 0);
TBltPixels<uint8_t,  uint32_t, ToA8>     s_toA8(GR_FORMAT_A8, ARGB, 0);
TBltPixels<uint8_t,  uint32_t, ToP8>     s_toP8(GR_FORMAT_P8, ARGB, 0);
TBltPixels<uint16_t, uint32_t, ToVu88>   s_toVu88(GR_FORMAT_VU88, ARGB, 0);

// Pairs registered here are found by direct lookup and so avoid the intermediate buffer. Their
// rules should keep giving what the two passes would give.
TBltPixels<Rgb888,   uint8_t, Rgb888FromP8> s_rgb888FromP8(GR_FORMAT_RGB888, GR_FORMAT_P8, 0);
TBltPixels<uint16_t, uint8_t, A4444FromA8>  s_a4444FromA8(GR_FORMAT_ARGB4444, GR_FORMAT_A8, 0);
TBltPixels<uint16_t, uint8_t, Rgb565FromL8> s_rgb565FromL8(GR_FORMAT_RGB565, GR_FORMAT_L8, 0);

// In this group both formats of a key are the same, so each rule reads source and destination with
// one pixel layout.
TBltPixels<uint32_t, uint32_t, Blend8888>  s_blendArgb(ARGB, ARGB, GR_BLT_BLEND);
TBltPixels<uint32_t, uint32_t, Blend8888>  s_blendXrgb(GR_FORMAT_XRGB8888, GR_FORMAT_XRGB8888, GR_BLT_BLEND);
TBltPixels<uint16_t, uint16_t, Blend4444>  s_blend4444(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB4444, GR_BLT_BLEND);
TBltPixels<uint16_t, uint16_t, Select1555> s_blend1555(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555, GR_BLT_BLEND);
TBltPixels<uint16_t, uint16_t, BlendAl88>  s_blendAl88(GR_FORMAT_AL88, GR_FORMAT_AL88, GR_BLT_BLEND);
TBltPixels<uint8_t,  uint8_t,  BlendAl44>  s_blendAl44(GR_FORMAT_AL44, GR_FORMAT_AL44, GR_BLT_BLEND);
TBltPixels<uint8_t,  uint8_t,  BlendAl8>   s_blendAl8(GR_FORMAT_AL8, GR_FORMAT_AL8, GR_BLT_BLEND);
TBltPixels<uint8_t,  uint8_t,  BlendA8>    s_blendA8(GR_FORMAT_A8, GR_FORMAT_A8, GR_BLT_BLEND);
// This blitter needs both palettes and the inverse table of the destination palette.
TBltPixels<uint8_t,  uint8_t,  BlendP8>    s_blendP8(GR_FORMAT_P8, GR_FORMAT_P8, GR_BLT_BLEND);

} // namespace
