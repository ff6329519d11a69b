// Blitters that work block by block between block images: blends of DXT2 to DXT5 over
// their own and neighbouring formats, DXT5 from ARGB 4444, and DXT3 and DXT5 from DXT1.
// Fully opaque and fully transparent source blocks are copied or skipped without
// decoding; only mixed blocks are decoded, blended and encoded again.
#include "engine/gr/img/imgbltlocal.h"
#include "engine/gr/img/imgdxtlocal.h"

namespace {

using namespace IImgBlt;

const uint64_t CODES_ALL_1 = 0x249249249249ull;   // every 3-bit code 1
// An interpolated alpha block holds sixteen 3-bit codes, 48 bits in all.
const uint64_t CODES_ALL_7 = 0xFFFFFFFFFFFFull;

// ALPHA_MIXED is the fallback and suits any block. The other two are claims about all sixteen
// pixels, and BlendBlock skips the decoding on the strength of them.
enum EAlphaState { ALPHA_MIXED, ALPHA_OPAQUE, ALPHA_TRANSPARENT };

// Classifies a block from its stored alpha half, the first two words, without decoding it.
// Explicit alpha has 4 bits per pixel, so all bits set or all bits clear settles the matter.
EAlphaState AlphaState (const uint32_t alpha[2], bool explicitAlpha) {
    if (explicitAlpha) {
        if (alpha[0] == 0xFFFFFFFF && alpha[1] == 0xFFFFFFFF)
            return ALPHA_OPAQUE;
        if (!alpha[0] && !alpha[1])
            return ALPHA_TRANSPARENT;
        return ALPHA_MIXED;
    }
    // The two endpoints are the low bytes of the first word; the codes start at bit 16 and run on
    // through the second word.
    const unsigned a0 = alpha[0] & 0xFF, a1 = (alpha[0] >> 8) & 0xFF;
    const uint64_t codes = ((uint64_t)alpha[1] << 16) | (alpha[0] >> 16);
    // Code 0 selects the first endpoint, so all zeros with a first endpoint of 255 is opaque. When
    // the first endpoint is not greater than the second, code 7 stands for the constant 255.
    if ((a0 == 255 && !codes) || (a0 <= a1 && codes == CODES_ALL_7))
        return ALPHA_OPAQUE;
    // Code 1 selects the second endpoint, code 0 the first; either may be the one that holds 0.
    if ((a1 == 0 && codes == CODES_ALL_1) || (a0 == 0 && !codes))
        return ALPHA_TRANSPARENT;
    // Some uniform blocks end here too: endpoints 255 and 255 with codes 0 and 1 mixed are opaque
    // but are not recognised. They only take the slower path.
    return ALPHA_MIXED;
}

// What an opaque source block does before (or instead of) the general path.
enum EOpaque {
    OPAQUE_WHOLE,              // the source block replaces the destination block
    OPAQUE_COLOR,              // the source colour half replaces the destination's
    OPAQUE_ALPHA,              // the source alpha half replaces the destination's
    OPAQUE_COLOR_AS_DXT1,      // the source colour half becomes the DXT1 block
    OPAQUE_COLOR_AS_DXT1_FOUR, // the same, only over a four-colour destination block
};

class CBltBlendBlocks : public CImgBlitter {
public:
    // The opaque action has to suit the formats and flags it is registered with, because
    // BlendBlock carries it out without checking them. OPAQUE_WHOLE, for example, writes 16 bytes.
    CBltBlendBlocks (EGrFormat dest, EGrFormat source, uint32_t flags, EOpaque opaque)
        : CImgBlitter(dest, source, flags), m_opaque(opaque),
          m_dest(DxtCodingsOf(dest)), m_source(DxtCodingsOf(source)),
          m_destBytes(DxtBlockBytes(dest)), m_sourceBytes(DxtBlockBytes(source)),
          m_keepAlpha((flags & GR_BLT_PRESERVE_DEST_ALPHA) != 0),
          m_keepColor((flags & GR_BLT_PRESERVE_DEST_RGB) != 0) {}

    void Blt (void * destBits, const uint32_t *, const uint8_t *, uint32_t destPitch,
              const void * sourceBits, const uint32_t *, uint32_t sourcePitch, Coord2u extent) const override {
        // The block position is ignored: a block that the extent cuts through is still blended as
        // a whole.
        ImgDxtWalkBlocks(destBits, destPitch, m_destBytes, sourceBits, sourcePitch, m_sourceBytes, extent,
            [this] (uint8_t * dest, const uint8_t * source, unsigned, unsigned) { BlendBlock(dest, source); });
    }

private:
    void BlendBlock (uint8_t * destBlock, const uint8_t * sourceBlock) const {
        uint32_t source[4], dest[4];
        // Sizes are passed in 32-bit words: 4 for a 16-byte block, 2 for DXT1.
        ImgDxtRead(source, sourceBlock, m_sourceBytes / 4);
        ImgDxtRead(dest, destBlock, m_destBytes / 4);
        const bool explicitAlpha = m_source.alpha == DXT_ALPHA_EXPLICIT;
        const EAlphaState state = AlphaState(source, explicitAlpha);
        // Alpha 0 adds nothing to the colour and cannot raise the destination alpha. Returning
        // here also spares the destination a lossy decode and encode.
        if (state == ALPHA_TRANSPARENT)
            return;
        if (state == ALPHA_OPAQUE) {
            // Only meaningful for a DXT1 destination, whose first word holds the two colour
            // endpoints. A first endpoint greater than the second means four colours and no
            // transparent pixel.
            const bool destFour = (dest[0] & 0xFFFF) > (dest[0] >> 16);
            switch (m_opaque) {
                // This also serves DXT2 over DXT3: at full alpha, premultiplied and plain colours
                // are the same.
                case OPAQUE_WHOLE:        return ImgDxtWrite(destBlock, source, 4);
                case OPAQUE_COLOR:        return ImgDxtWrite(destBlock + 8, source + 2, 2);
                // The larger of 255 and any destination alpha is 255, so the opaque source half is
                // already the result.
                case OPAQUE_ALPHA:        return ImgDxtWrite(destBlock, source, 2);
                case OPAQUE_COLOR_AS_DXT1: return ImgDxtWrite(destBlock, source + 2, 2);
                case OPAQUE_COLOR_AS_DXT1_FOUR:
                    if (destFour)
                        return ImgDxtWrite(destBlock, source + 2, 2);
                    // A three-colour destination may hold transparent pixels, and their alpha has
                    // to be preserved, so the block goes through the general path.
                    break;
                default: ASSERT_SWITCH(m_opaque);
            }
        }

        // Destination pixels un-premultiplied by the decoder; the source as stored.
        uint32_t destPixels[DXT_BLOCK_PIXELS], sourcePixels[DXT_BLOCK_PIXELS];
        ImgDxtDecodeBlock(destPixels, dest, m_dest.alpha, m_dest.color);
        ImgDxtDecodeBlock(sourcePixels, source, m_source.alpha, DXT_COLOR_PLAIN);
        // Premultiplied source colours already contain their alpha, so they must not be scaled a
        // second time below.
        const bool premultipliedSource = m_source.color == DXT_COLOR_PREMULTIPLIED;
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            const uint32_t d = destPixels[i], s = sourcePixels[i];
            const uint32_t alpha = m_keepAlpha ? A(d) : Max(A(s), A(d));
            if (m_keepColor) {
                destPixels[i] = (d & 0x00FFFFFF) | (alpha << 24);
                continue;
            }
            // An explicit alpha is its own blend level (nibble x 17 gives it back).
            const uint32_t k = explicitAlpha ? A(s) / 17 : ImgBlendLevel(A(s));
            uint32_t c[3];
            for (unsigned ch = 0; ch < 3; ++ch) {
                const uint32_t sv = (s >> (8 * ch)) & 0xFF, dv = (d >> (8 * ch)) & 0xFF;
                // The weights k and 15 - k add up to 15. An explicit alpha nibble of 8 decodes to
                // 136, 136 / 17 gives level 8, and the destination is scaled by level 7.
                const uint32_t v = (premultipliedSource ? sv : g_alphaBlendTable[k][sv]) + g_alphaBlendTable[15 - k][dv];
                // A stored premultiplied colour can be larger than its alpha allows, since block
                // compression is lossy; without the limit the sum could spill into the next
                // channel.
                c[ch] = v > 255 ? 255 : v;
            }
            // Channel 0 is blue and channel 2 red, so the array is handed over in reverse.
            destPixels[i] = Argb(alpha, c[2], c[1], c[0]);
        }
        unsigned count;
        ImgDxtEncodeBlock(dest, &count, destPixels, m_dest.alpha, m_dest.color);
        ImgDxtWrite(destBlock, dest, count);
    }

    EOpaque    m_opaque;
    DxtCodings m_dest;
    DxtCodings m_source;
    unsigned   m_destBytes;
    unsigned   m_sourceBytes;
    bool       m_keepAlpha;
    bool       m_keepColor;
};

//===========================================================================
// DXT5 from ARGB 4444
//===========================================================================
inline uint32_t Widen4444 (uint16_t p) {
    return Argb(ImgUp4(p >> 12), ImgUp4((p >> 8) & 0xF), ImgUp4((p >> 4) & 0xF), ImgUp4(p & 0xF));
}

class CBltDxt5From4444 : public CImgBlitter {
public:
    explicit CBltDxt5From4444 (uint32_t flags) : CImgBlitter(GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, flags) {}

    void Blt (void * destBits, const uint32_t *, const uint8_t *, uint32_t destPitch,
              const void * sourceBits, const uint32_t *, uint32_t sourcePitch, Coord2u extent) const override {
        const bool blend = (BltFlags() & GR_BLT_BLEND) != 0;
        // The uncompressed source is walked as if it had blocks: four pixel rows make one block
        // row, and four 2-byte pixels make an 8-byte step.
        ImgDxtWalkBlocks(destBits, destPitch, 16, sourceBits, sourcePitch * DXT_BLOCK_CY, DXT_BLOCK_CX * 2, extent,
            [=] (uint8_t * dest, const uint8_t * source, unsigned bx, unsigned by) {
                uint32_t pixels[DXT_BLOCK_PIXELS], block[4];
                if (blend) {
                    // The old block is needed only for blending; otherwise the loop below sets all
                    // sixteen pixels.
                    ImgDxtRead(block, dest, 4);
                    ImgDxtDecodeBlock(pixels, block, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN);
                }
                uint32_t last = 0;
                for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
                    const unsigned x = i % 4, y = i / 4;
                    // With a width of 6, the second block covers columns 4 to 7, and only its
                    // first two columns are inside.
                    const bool inside = bx * 4 + x < extent.x && by * 4 + y < extent.y;
                    if (inside) {
                        const uint16_t * row = (const uint16_t *)(source + (size_t)y * sourcePitch);
                        last = Widen4444(row[x]);
                    }
                    if (blend) {
                        // Pixels outside the extent keep their decoded destination value.
                        if (inside)
                            pixels[i] = BlendArgb(pixels[i], last);
                    }
                    else
                        pixels[i] = last;             // outside the extent: the last pixel again
                }
                unsigned count;
                ImgDxtEncodeBlock(block, &count, pixels, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN);
                ImgDxtWrite(dest, block, count);
            });
    }
};

//===========================================================================
// DXT3 and DXT5 from DXT1: the colour block copied, its transparency as the alpha block
//===========================================================================
void Dxt3FromDxt1 (uint8_t * dest, const uint8_t * source) {
    // Alpha starts fully opaque, and transparent pixels are cut out of it below.
    uint32_t colour[2], alpha[2] = { 0xFFFFFFFF, 0xFFFFFFFF };
    ImgDxtRead(colour, source, 2);
    // In DXT1 a first endpoint not greater than the second selects three-colour mode, where code 3
    // means transparent. In four-colour mode code 3 is an ordinary colour.
    if ((colour[0] & 0xFFFF) <= (colour[0] >> 16)) {
        // Each pixel has a 2-bit colour code and a 4-bit alpha, eight alphas to a word. Pixel 9 is
        // cleared in alpha[1] with the mask 0xF0.
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
            if (((colour[1] >> (2 * i)) & 3) == 3)
                alpha[i / 8] &= ~(0xFu << (4 * (i % 8)));
    }
    ImgDxtWrite(dest, alpha, 2);
    ImgDxtWrite(dest + 8, colour, 2);
}

void Dxt5FromDxt1 (uint8_t * dest, const uint8_t * source) {
    // As an interpolated block, all bits set means endpoints 255 and 255 with every code 7, which
    // reads as opaque, so a four-colour block needs no encoding.
    uint32_t colour[2], alpha[2] = { 0xFFFFFFFF, 0xFFFFFFFF };
    ImgDxtRead(colour, source, 2);
    if ((colour[0] & 0xFFFF) <= (colour[0] >> 16)) {
        uint32_t pixels[DXT_BLOCK_PIXELS];
        // Only the alpha byte matters here; the colours come from the copied block.
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
            pixels[i] = ((colour[1] >> (2 * i)) & 3) == 3 ? 0 : 0xFF000000;
        ImgDxtEncodeAlpha8(alpha, pixels);
    }
    ImgDxtWrite(dest, alpha, 2);
    ImgDxtWrite(dest + 8, colour, 2);
}

//===========================================================================
// Registrations
//===========================================================================
const uint32_t BLEND    = GR_BLT_BLEND;
const uint32_t BLEND_PA = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA;
const uint32_t BLEND_PC = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB;

// The last column must agree with the flags: entries that keep the destination alpha may replace
// only colour, and the one that keeps colour may replace only alpha.
CBltBlendBlocks s_blends[] = {
    { GR_FORMAT_DXT2, GR_FORMAT_DXT2, BLEND,    OPAQUE_WHOLE },
    { GR_FORMAT_DXT2, GR_FORMAT_DXT2, BLEND_PA, OPAQUE_COLOR },
    { GR_FORMAT_DXT3, GR_FORMAT_DXT3, BLEND,    OPAQUE_WHOLE },
    { GR_FORMAT_DXT3, GR_FORMAT_DXT3, BLEND_PA, OPAQUE_COLOR },
    { GR_FORMAT_DXT4, GR_FORMAT_DXT4, BLEND,    OPAQUE_WHOLE },
    { GR_FORMAT_DXT4, GR_FORMAT_DXT4, BLEND_PA, OPAQUE_COLOR },
    { GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND,    OPAQUE_WHOLE },
    { GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND_PA, OPAQUE_COLOR },
    { GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND_PC, OPAQUE_ALPHA },
    { GR_FORMAT_DXT3, GR_FORMAT_DXT2, BLEND,    OPAQUE_WHOLE },
    { GR_FORMAT_DXT3, GR_FORMAT_DXT2, BLEND_PA, OPAQUE_COLOR },
    { GR_FORMAT_DXT1, GR_FORMAT_DXT2, BLEND,    OPAQUE_COLOR_AS_DXT1 },
    { GR_FORMAT_DXT1, GR_FORMAT_DXT3, BLEND,    OPAQUE_COLOR_AS_DXT1 },
    { GR_FORMAT_DXT1, GR_FORMAT_DXT5, BLEND_PA, OPAQUE_COLOR_AS_DXT1_FOUR },
};

// One class serves both keys; Blt reads the blend flag back from the key it was registered under.
CBltDxt5From4444 s_dxt5From4444(0);
CBltDxt5From4444 s_dxt5Blend4444(GR_BLT_BLEND);

CImgDxtBlockBlitter s_dxt3FromDxt1(GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0, Dxt3FromDxt1);
CImgDxtBlockBlitter s_dxt5FromDxt1(GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0, Dxt5FromDxt1);

} // namespace
