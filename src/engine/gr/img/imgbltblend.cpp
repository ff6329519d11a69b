// Blending blitters that draw an ARGB 8888 image over every other format: pixel by
// pixel into the uncompressed formats, block by block (decode, blend, encode) into the
// block formats. Blends from any other source reach them through the ARGB 8888 buffer.
#include "engine/gr/img/imgbltlocal.h"
#include <cstring>

namespace {

using namespace IImgBlt;

//===========================================================================
// Pixel members: s is the source ARGB 8888 pixel, k the blend level of its alpha
//===========================================================================
// The three colour channels of s drawn over (r, g, b), in place.
inline void BlendRgb (uint32_t s, uint32_t & r, uint32_t & g, uint32_t & b) {
    // The level is looked up once and serves all three channels. Only the colour is changed here;
    // callers whose format stores alpha combine it themselves.
    const uint32_t k = ImgBlendLevel(A(s));
    r = ImgBlend(k, R(s), r);
    g = ImgBlend(k, G(s), g);
    b = ImgBlend(k, B(s), b);
}

// A grey destination stands for all three channels; the result is the luminance.
inline uint32_t BlendGrey (uint32_t s, uint32_t l) {
    // The grey is spread over three equal channels because the source may be coloured: each
    // channel blends on its own, and the weighted sum turns the three results back into one value.
    uint32_t r = l, g = l, b = l;
    BlendRgb(s, r, g, b);
    return Luminance(Argb(0, r, g, b));
}

void BlendXrgbFromArgb (uint32_t & d, uint32_t s, const Context &) { d = BlendArgb(d, s); }

// The destination is widened to 8 bits per channel, blended at the scale of the source and
// narrowed again. The other packed formats below take the same steps.
void Blend4444FromArgb (uint16_t & d, uint32_t s, const Context &) {
    uint32_t r = ImgUp4((d >> 8) & 0xF), g = ImgUp4((d >> 4) & 0xF), b = ImgUp4(d & 0xF);
    // Alpha takes the larger of the two values instead of a blend, so drawing over a pixel can
    // make it more opaque but not less.
    const uint32_t a = Max(ImgUp4(d >> 12), A(s));
    BlendRgb(s, r, g, b);
    d = (uint16_t)((ImgDn4(a) << 12) | (ImgDn4(r) << 8) | (ImgDn4(g) << 4) | ImgDn4(b));
}

void Blend1555FromArgb (uint16_t & d, uint32_t s, const Context &) {
    uint32_t r = ImgUp5((d >> 10) & 0x1F), g = ImgUp5((d >> 5) & 0x1F), b = ImgUp5(d & 0x1F);
    // The single alpha bit becomes 0 or 255 so that it can be compared with the source. Only bit 7
    // of the larger value is stored: over a clear bit, source alpha 128 sets it, while 100 leaves
    // it clear although the colour has still been blended.
    const uint32_t a = Max((d & 0x8000) ? 255 : 0, A(s));
    BlendRgb(s, r, g, b);
    d = (uint16_t)(((a & 0x80) << 8) | (ImgDn5(r) << 10) | (ImgDn5(g) << 5) | ImgDn5(b));
}

void BlendRgb888FromArgb (Rgb888 & d, uint32_t s, const Context &) {
    // The byte members are copied out because BlendRgb updates 32-bit values in place.
    uint32_t r = d.r, g = d.g, b = d.b;
    BlendRgb(s, r, g, b);
    d.r = (uint8_t)r;
    d.g = (uint8_t)g;
    d.b = (uint8_t)b;
}

void Blend565FromArgb (uint16_t & d, uint32_t s, const Context &) {
    // Green has 6 bits and the other two have 5, so green needs its own widening and narrowing
    // calls.
    uint32_t r = ImgUp5(d >> 11), g = ImgUp6((d >> 5) & 0x3F), b = ImgUp5(d & 0x1F);
    BlendRgb(s, r, g, b);
    d = (uint16_t)((ImgDn5(r) << 11) | (ImgDn6(g) << 5) | ImgDn5(b));
}

void Blend555FromArgb (uint16_t & d, uint32_t s, const Context &) {
    // Bit 15 is masked off on reading and written back as 0.
    uint32_t r = ImgUp5((d >> 10) & 0x1F), g = ImgUp5((d >> 5) & 0x1F), b = ImgUp5(d & 0x1F);
    BlendRgb(s, r, g, b);
    d = (uint16_t)((ImgDn5(r) << 10) | (ImgDn5(g) << 5) | ImgDn5(b));
}

void BlendAl88FromArgb (uint16_t & d, uint32_t s, const Context &) {
    // Both halves are computed from the old d before the assignment replaces it.
    d = (uint16_t)((Max(d >> 8, A(s)) << 8) | BlendGrey(s, d & 0xFF));
}

void BlendAl44FromArgb (uint8_t & d, uint32_t s, const Context &) {
    // Alpha is the high nibble and luminance the low one; both are widened before they meet 8-bit
    // source values.
    const uint32_t a = Max(ImgUp4(d >> 4), A(s));
    d = (uint8_t)((ImgDn4(a) << 4) | ImgDn4(BlendGrey(s, ImgUp4(d & 0xF))));
}

// AL 8 and L 8: the byte is not combined with the source alpha.
void BlendL8FromArgb (uint8_t & d, uint32_t s, const Context &) { d = (uint8_t)BlendGrey(s, d); }
void BlendA8FromArgb (uint8_t & d, uint32_t s, const Context &) { d = (uint8_t)Max(d, A(s)); }

void BlendP8FromArgb (uint8_t & d, uint32_t s, const Context & c) {
    // The stored byte is only an index, so the blend works on the colour that it selects.
    const uint32_t dest = c.destPalette[d];
    uint32_t r = R(dest), g = G(dest), b = B(dest);
    BlendRgb(s, r, g, b);
    // The blended colour need not be in the palette; the inverse table picks the entry to store,
    // and a later blend starts from that entry's colour.
    d = PaletteIndex(Argb(Max(A(dest), A(s)), r, g, b), c.inverse);
}

//===========================================================================
// Block members
//===========================================================================
// Decodes each destination block, blends the source pixels that fall inside the extent
// into it and encodes it again with the destination's codings.
class CBltBlendIntoBlocks : public CImgBlitter {
public:
    // Everything that depends on the format or flags is settled here. Blt is const and keeps its
    // work buffers on the stack, so one registered object can serve several threads.
    CBltBlendIntoBlocks (EGrFormat dest, uint32_t flags)
        : CImgBlitter(dest, GR_FORMAT_ARGB8888, flags), m_codings(DxtCodingsOf(dest)),
          m_blockBytes(DxtBlockBytes(dest)), m_keepAlpha((flags & GR_BLT_PRESERVE_DEST_ALPHA) != 0) {}

    void Blt (void * destBits, const uint32_t *, const uint8_t *, uint32_t destPitch,
              const void * sourceBits, const uint32_t *, uint32_t sourcePitch, Coord2u extent) const override {
        uint8_t * destRow         = (uint8_t *)destBits;
        const uint8_t * sourceRow = (const uint8_t *)sourceBits;
        for (uint32_t by = 0; by < extent.y; by += DXT_BLOCK_CY) {
            // Rows of this block inside the extent, 1 to 4: a height of 10 gives 4, 4 and 2.
            // Columns work the same way.
            const uint32_t rows = extent.y - by < DXT_BLOCK_CY ? extent.y - by : DXT_BLOCK_CY;
            uint8_t * dest = destRow;
            for (uint32_t bx = 0; bx < extent.x; bx += DXT_BLOCK_CX, dest += m_blockBytes) {
                const uint32_t columns = extent.x - bx < DXT_BLOCK_CX ? extent.x - bx : DXT_BLOCK_CX;
                uint32_t block[4];
                uint32_t pixels[DXT_BLOCK_PIXELS];
                // The copy gives the decoder aligned 32-bit words; an 8-byte format fills only the
                // first two.
                memcpy(block, dest, m_blockBytes);
                // The whole block is decoded even at a cut edge, because the pixels outside the
                // extent must be encoded again with their old values.
                ImgDxtDecodeBlock(pixels, block, m_codings.alpha, m_codings.color);
                for (uint32_t y = 0; y < rows; ++y) {
                    const uint32_t * source = (const uint32_t *)(sourceRow + (size_t)y * sourcePitch) + bx;
                    for (uint32_t x = 0; x < columns; ++x) {
                        uint32_t & p = pixels[y * DXT_BLOCK_CX + x];
                        const uint32_t blended = BlendArgb(p, source[x]);
                        // When the destination alpha is preserved, its byte is put back over
                        // whatever the blend produced.
                        p = m_keepAlpha ? (blended & 0x00FFFFFF) | (p & 0xFF000000) : blended;
                    }
                }
                unsigned count;
                ImgDxtEncodeBlock(block, &count, pixels, m_codings.alpha, m_codings.color);
                // The count is in 32-bit words, hence the factor of 4 to get bytes.
                memcpy(dest, block, count * 4);
            }
            destRow   += destPitch;
            // One destination row is a row of blocks, so the source moves on by four pixel rows.
            // The cast keeps the product from wrapping at 32 bits.
            sourceRow += (size_t)sourcePitch * DXT_BLOCK_CY;
        }
    }

private:
    DxtCodings m_codings;
    unsigned   m_blockBytes;
    bool       m_keepAlpha;
};

//===========================================================================
// Registrations
//===========================================================================
const EGrFormat ARGB     = GR_FORMAT_ARGB8888;
const uint32_t  BLEND    = GR_BLT_BLEND;
const uint32_t  BLEND_PA = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA;

// Defining an object is what registers it, through the base constructor, so these objects are
// needed although nothing here refers to them by name.
TBltPixels<uint32_t, uint32_t, BlendXrgbFromArgb>   s_xrgb(GR_FORMAT_XRGB8888, ARGB, BLEND);
TBltPixels<uint16_t, uint32_t, Blend4444FromArgb>   s_4444(GR_FORMAT_ARGB4444, ARGB, BLEND);
TBltPixels<uint16_t, uint32_t, Blend1555FromArgb>   s_1555(GR_FORMAT_ARGB1555, ARGB, BLEND);
TBltPixels<Rgb888,   uint32_t, BlendRgb888FromArgb> s_rgb888(GR_FORMAT_RGB888, ARGB, BLEND);
TBltPixels<uint16_t, uint32_t, Blend565FromArgb>    s_565(GR_FORMAT_RGB565, ARGB, BLEND);
TBltPixels<uint16_t, uint32_t, Blend555FromArgb>    s_555(GR_FORMAT_RGB555, ARGB, BLEND);
TBltPixels<uint16_t, uint32_t, BlendAl88FromArgb>   s_al88(GR_FORMAT_AL88, ARGB, BLEND);
TBltPixels<uint8_t,  uint32_t, BlendAl44FromArgb>   s_al44(GR_FORMAT_AL44, ARGB, BLEND);
// AL 8 and L 8 share one rule, since both store a single luminance byte.
TBltPixels<uint8_t,  uint32_t, BlendL8FromArgb>     s_al8(GR_FORMAT_AL8, ARGB, BLEND);
TBltPixels<uint8_t,  uint32_t, BlendL8FromArgb>     s_l8(GR_FORMAT_L8, ARGB, BLEND);
TBltPixels<uint8_t,  uint32_t, BlendA8FromArgb>     s_a8(GR_FORMAT_A8, ARGB, BLEND);
TBltPixels<uint8_t,  uint32_t, BlendP8FromArgb>     s_p8(GR_FORMAT_P8, ARGB, BLEND);

// Lookup matches the flags exactly, so each block format needs one object for plain blending and
// one that keeps the destination alpha.
CBltBlendIntoBlocks s_blocks[] = {
    { GR_FORMAT_DXT1, BLEND }, { GR_FORMAT_DXT1, BLEND_PA },
    { GR_FORMAT_DXT2, BLEND }, { GR_FORMAT_DXT2, BLEND_PA },
    { GR_FORMAT_DXT3, BLEND }, { GR_FORMAT_DXT3, BLEND_PA },
    { GR_FORMAT_DXT4, BLEND }, { GR_FORMAT_DXT4, BLEND_PA },
    { GR_FORMAT_DXT5, BLEND }, { GR_FORMAT_DXT5, BLEND_PA },
    { GR_FORMAT_DXTA, BLEND }, { GR_FORMAT_DXTA, BLEND_PA },
    { GR_FORMAT_DXTL, BLEND }, { GR_FORMAT_DXTL, BLEND_PA },
};

} // namespace
