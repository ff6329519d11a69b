// Blitters that decode DXT blocks into pixels and encode pixels into DXT blocks: one
// decoder per block format into ARGB 8888 and fused decoders into common 16- and 8-bit
// formats, one encoder per block format, encoders that keep the destination's colour or
// alpha, DXTA alpha moved into DXT3 and DXT5, and the DXT1 blends.
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgdxtlocal.h"
#include "engine/gr/img/imgprec.h"
#include "base/rtl/err.h"

namespace {

const EGrFormat ARGB = GR_FORMAT_ARGB8888;

inline unsigned BlockBytes (EGrFormat format) { return ImgFmtGetBitCount(format) * 2; }   // 4 x 4 pixels

// Pixels of block (bx, by) that lie inside the extent.
inline Coord2u BlockExtent (Coord2u extent, unsigned bx, unsigned by) {
    Coord2u size = { extent.x - bx * DXT_BLOCK_CX, extent.y - by * DXT_BLOCK_CY };
    if (size.x > DXT_BLOCK_CX) size.x = DXT_BLOCK_CX;
    if (size.y > DXT_BLOCK_CY) size.y = DXT_BLOCK_CY;
    return size;
}

//===========================================================================
// Decoders
//===========================================================================
typedef void (* DecodeProc) (uint32_t pixels[], const uint32_t block[]);

template <EGrFormat format>
void DecodeCoded (uint32_t pixels[], const uint32_t block[]) {
    unsigned alphaEnc, colorEnc;
    ImgDxtGetCoding(format, &alphaEnc, &colorEnc);
    ImgDxtDecodeBlock(pixels, block, alphaEnc, colorEnc);
}

// DXTA as a blitter source is white (the codec's own decoding is black).
void DecodeDxta (uint32_t pixels[], const uint32_t block[]) {
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
        pixels[i] = 0x00FFFFFF;
    ImgDxtDecodeAlpha8(pixels, block);
}

// DXTN: the alpha block holds the normal's X, which goes back into red.
void DecodeDxtn (uint32_t pixels[], const uint32_t block[]) {
    ImgDxtDecodeBlock(pixels, block, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN);
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
        pixels[i] = 0xFF000000 | ((pixels[i] >> 8) & 0xFF0000) | (pixels[i] & 0xFFFF);
}

// Decodes each block into 16 ARGB 8888 pixels and writes those inside the extent: as
// they are into ARGB 8888, or through the registered reduction from ARGB 8888, so a
// fused decoder gives exactly what decoding and then reducing would.
class CBltDxtDecode : public CImgBlitter {
public:
    CBltDxtDecode (EGrFormat dest, EGrFormat source, DecodeProc decode)
        : CImgBlitter(dest, source, 0), m_decode(decode) {}

    void Blt (void * destBits, const uint32_t *, const uint8_t *, uint32_t destPitch,
              const void * sourceBits, const uint32_t *, uint32_t sourcePitch, Coord2u extent) const override {
        const EGrFormat destFormat = DestFormat();
        const CImgBlitter * reduce = nullptr;
        if (destFormat != ARGB) {
            reduce = ImgBltLookup(destFormat, ARGB, 0);
            ASSERT(reduce);
        }
        const unsigned pixelBytes = ImgFmtGetBitCount(destFormat) / 8;
        const unsigned blockBytes = BlockBytes(SourceFormat());
        const DecodeProc decode = m_decode;
        ImgDxtWalkBlocks(destBits, destPitch * DXT_BLOCK_CY, pixelBytes * DXT_BLOCK_CX, sourceBits, sourcePitch, blockBytes, extent,
            [&] (uint8_t * dest, const uint8_t * source, unsigned bx, unsigned by) {
                uint32_t block[4], pixels[DXT_BLOCK_PIXELS];
                ImgDxtRead(block, source, blockBytes / 4);
                decode(pixels, block);
                const Coord2u size = BlockExtent(extent, bx, by);
                if (reduce) {
                    reduce->Blt(dest, nullptr, nullptr, destPitch, pixels, nullptr, DXT_BLOCK_CX * 4, size);
                    return;
                }
                for (unsigned row = 0; row < size.y; ++row, dest += destPitch)
                    memcpy(dest, pixels + row * DXT_BLOCK_CX, size.x * 4);
            });
    }

private:
    DecodeProc m_decode;
};

//===========================================================================
// Encoders
//===========================================================================
enum EEncodeMode {
    ENCODE_BLOCK,           // every word the codec writes
    ENCODE_NORMAL,          // DXTN: red into alpha, red 128
    ENCODE_ALPHA_ONLY,      // the alpha block; the destination's colour block stays
    ENCODE_KEEP_RGB,        // DXT1: destination colour with source alpha
    ENCODE_KEEP_ALPHA,      // DXT1: source colour with destination alpha
};

class CBltDxtEncode : public CImgBlitter {
public:
    CBltDxtEncode (EGrFormat dest, uint32_t flags, EEncodeMode mode)
        : CImgBlitter(dest, ARGB, flags), m_mode(mode) {}

    void Blt (void * destBits, const uint32_t *, const uint8_t *, uint32_t destPitch,
              const void * sourceBits, const uint32_t *, uint32_t sourcePitch, Coord2u extent) const override {
        unsigned alphaEnc, colorEnc;
        ImgDxtGetCoding(DestFormat(), &alphaEnc, &colorEnc);
        const EEncodeMode mode = m_mode;
        ImgDxtWalkBlocks(destBits, destPitch, BlockBytes(DestFormat()), sourceBits, sourcePitch * DXT_BLOCK_CY,
            DXT_BLOCK_CX * 4, extent,
            [&] (uint8_t * dest, const uint8_t * source, unsigned bx, unsigned by) {
                const Coord2u size = BlockExtent(extent, bx, by);
                uint32_t pixels[DXT_BLOCK_PIXELS];
                if (mode == ENCODE_KEEP_RGB || mode == ENCODE_KEEP_ALPHA)
                    GatherMerged(pixels, dest, source, sourcePitch, size, mode == ENCODE_KEEP_RGB);
                else
                    Gather(pixels, source, sourcePitch, size);
                if (mode == ENCODE_NORMAL) {
                    for (uint32_t & p : pixels)
                        p = ((p & 0xFF0000) << 8) | 0x800000 | (p & 0xFFFF);
                }

                uint32_t block[4];
                unsigned resultCount;
                ImgDxtEncodeBlock(block, &resultCount, pixels, alphaEnc, colorEnc);
                if (mode == ENCODE_ALPHA_ONLY) {
                    ASSERT(resultCount == 4);
                    ImgDxtWrite(dest, block, 2);
                }
                else {
                    if (mode != ENCODE_BLOCK && mode != ENCODE_NORMAL)
                        ASSERT(resultCount == 2);
                    ImgDxtWrite(dest, block, resultCount);
                }
            });
    }

private:
    // 16 pixels in pixel order; positions outside the extent repeat the last one gathered.
    static void Gather (uint32_t pixels[], const uint8_t * source, uint32_t pitch, Coord2u size) {
        uint32_t last = 0;
        for (unsigned row = 0; row < DXT_BLOCK_CY; ++row) {
            const uint8_t * line = source + row * pitch;
            for (unsigned col = 0; col < DXT_BLOCK_CX; ++col) {
                if (row < size.y && col < size.x)
                    memcpy(&last, line + col * 4, 4);
                pixels[row * DXT_BLOCK_CX + col] = last;
            }
        }
    }

    // As Gather, each pixel merged with the decoded destination block: its colour and the
    // source's alpha (keepRgb), or the source's colour and its alpha.
    static void GatherMerged (uint32_t pixels[], const uint8_t * dest, const uint8_t * source, uint32_t pitch,
                              Coord2u size, bool keepRgb) {
        uint32_t block[2], decoded[DXT_BLOCK_PIXELS];
        ImgDxtRead(block, dest, 2);
        ImgDxtDecodeBlock(decoded, block, DXT_ALPHA_BINARY, DXT_COLOR_PLAIN);
        const uint32_t rgbFromDest = keepRgb ? 0x00FFFFFF : 0xFF000000;
        uint32_t last = 0;
        for (unsigned row = 0; row < DXT_BLOCK_CY; ++row) {
            const uint8_t * line = source + row * pitch;
            for (unsigned col = 0; col < DXT_BLOCK_CX; ++col) {
                const unsigned i = row * DXT_BLOCK_CX + col;
                if (row < size.y && col < size.x) {
                    uint32_t p;
                    memcpy(&p, line + col * 4, 4);
                    last = (decoded[i] & rgbFromDest) | (p & ~rgbFromDest);
                }
                pixels[i] = last;
            }
        }
    }

    EEncodeMode m_mode;
};

//===========================================================================
// DXTA alpha into DXT3 and DXT5, DXT1 blends
//===========================================================================
// DXT5 from DXTA: the alpha block over an opaque white colour block.
void Dxt5FromDxta (uint8_t * dest, const uint8_t * source) {
    memcpy(dest, source, 8);
    const uint32_t white[2] = { 0xFFFF | (0xFFFEu << 16), 0 };
    ImgDxtWrite(dest + 8, white, 2);
}

void Dxt5AlphaFromDxta (uint8_t * dest, const uint8_t * source) {
    memcpy(dest, source, 8);
}

// DXT3 from DXTA: the interpolated alphas as nibbles; the colour block stays.
void Dxt3AlphaFromDxta (uint8_t * dest, const uint8_t * source) {
    uint32_t alpha[2];
    ImgDxtRead(alpha, source, 2);
    ImgDxtAlpha8ToAlpha4(alpha, alpha);
    ImgDxtWrite(dest, alpha, 2);
}

inline bool FourColour (uint32_t endpoints) { return (endpoints & 0xFFFF) > (endpoints >> 16); }

// DXT1 over DXT1. Empty source blocks are skipped. Blending copies opaque source blocks
// and shows the destination through the source's transparent pixels; keeping the
// destination's alpha takes only the source's colours, so its transparency mask survives.
void Dxt1BlendBlock (uint8_t * dest, const uint8_t * source, bool keepAlpha) {
    uint32_t src[2];
    ImgDxtRead(src, source, 2);
    const bool sourceFour = (src[0] & 0xFFFF) > (src[0] >> 16);
    if (sourceFour && !keepAlpha) {
        ImgDxtWrite(dest, src, 2);
        return;
    }
    if (!sourceFour && src[1] == 0xFFFFFFFF)
        return;
    uint32_t dst[2], palette[4], pixels[DXT_BLOCK_PIXELS];
    ImgDxtRead(dst, dest, 2);
    ImgDxtDecodeBlock(pixels, dst, DXT_ALPHA_BINARY, DXT_COLOR_PLAIN);
    ImgDxtColorPalette(palette, src[0], true);
    const uint32_t fromSource = keepAlpha ? 0x00FFFFFF : 0xFFFFFFFF;
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        const unsigned index = (src[1] >> (2 * i)) & 3;
        if (sourceFour || index != 3)
            pixels[i] = (pixels[i] & ~fromSource) | (palette[index] & fromSource);
    }
    ImgDxtEncodeColorOnly(dst, pixels, DXT_ALPHA_BINARY, DXT_COLOR_PLAIN);
    ImgDxtWrite(dest, dst, 2);
}

void Dxt1Blend (uint8_t * dest, const uint8_t * source)          { Dxt1BlendBlock(dest, source, false); }
void Dxt1BlendKeepAlpha (uint8_t * dest, const uint8_t * source) { Dxt1BlendBlock(dest, source, true); }

//===========================================================================
// Registrations
//===========================================================================
CBltDxtDecode s_argbFromDxt1(ARGB, GR_FORMAT_DXT1, DecodeCoded<GR_FORMAT_DXT1>);
CBltDxtDecode s_argbFromDxt2(ARGB, GR_FORMAT_DXT2, DecodeCoded<GR_FORMAT_DXT2>);
CBltDxtDecode s_argbFromDxt3(ARGB, GR_FORMAT_DXT3, DecodeCoded<GR_FORMAT_DXT3>);
CBltDxtDecode s_argbFromDxt4(ARGB, GR_FORMAT_DXT4, DecodeCoded<GR_FORMAT_DXT4>);
CBltDxtDecode s_argbFromDxt5(ARGB, GR_FORMAT_DXT5, DecodeCoded<GR_FORMAT_DXT5>);
CBltDxtDecode s_argbFromDxta(ARGB, GR_FORMAT_DXTA, DecodeDxta);
CBltDxtDecode s_argbFromDxtl(ARGB, GR_FORMAT_DXTL, DecodeCoded<GR_FORMAT_DXTL>);
CBltDxtDecode s_argbFromDxtn(ARGB, GR_FORMAT_DXTN, DecodeDxtn);

CBltDxtDecode s_rgb565FromDxt1(GR_FORMAT_RGB565, GR_FORMAT_DXT1, DecodeCoded<GR_FORMAT_DXT1>);
CBltDxtDecode s_l8FromDxt1(GR_FORMAT_L8, GR_FORMAT_DXT1, DecodeCoded<GR_FORMAT_DXT1>);
CBltDxtDecode s_a8FromDxt1(GR_FORMAT_A8, GR_FORMAT_DXT1, DecodeCoded<GR_FORMAT_DXT1>);
CBltDxtDecode s_argb1555FromDxt1(GR_FORMAT_ARGB1555, GR_FORMAT_DXT1, DecodeCoded<GR_FORMAT_DXT1>);
CBltDxtDecode s_argb4444FromDxt2(GR_FORMAT_ARGB4444, GR_FORMAT_DXT2, DecodeCoded<GR_FORMAT_DXT2>);
CBltDxtDecode s_argb4444FromDxt3(GR_FORMAT_ARGB4444, GR_FORMAT_DXT3, DecodeCoded<GR_FORMAT_DXT3>);
CBltDxtDecode s_argb4444FromDxt4(GR_FORMAT_ARGB4444, GR_FORMAT_DXT4, DecodeCoded<GR_FORMAT_DXT4>);
CBltDxtDecode s_argb4444FromDxt5(GR_FORMAT_ARGB4444, GR_FORMAT_DXT5, DecodeCoded<GR_FORMAT_DXT5>);
CBltDxtDecode s_argb4444FromDxta(GR_FORMAT_ARGB4444, GR_FORMAT_DXTA, DecodeDxta);
CBltDxtDecode s_rgb565FromDxtl(GR_FORMAT_RGB565, GR_FORMAT_DXTL, DecodeCoded<GR_FORMAT_DXTL>);

CBltDxtEncode s_dxt1FromArgb(GR_FORMAT_DXT1, 0, ENCODE_BLOCK);
CBltDxtEncode s_dxt2FromArgb(GR_FORMAT_DXT2, 0, ENCODE_BLOCK);
CBltDxtEncode s_dxt3FromArgb(GR_FORMAT_DXT3, 0, ENCODE_BLOCK);
CBltDxtEncode s_dxt4FromArgb(GR_FORMAT_DXT4, 0, ENCODE_BLOCK);
CBltDxtEncode s_dxt5FromArgb(GR_FORMAT_DXT5, 0, ENCODE_BLOCK);
CBltDxtEncode s_dxtaFromArgb(GR_FORMAT_DXTA, 0, ENCODE_BLOCK);
CBltDxtEncode s_dxtlFromArgb(GR_FORMAT_DXTL, 0, ENCODE_BLOCK);
CBltDxtEncode s_dxtnFromArgb(GR_FORMAT_DXTN, 0, ENCODE_NORMAL);
CBltDxtEncode s_dxt3AlphaFromArgb(GR_FORMAT_DXT3, GR_BLT_PRESERVE_DEST_RGB, ENCODE_ALPHA_ONLY);
CBltDxtEncode s_dxt5AlphaFromArgb(GR_FORMAT_DXT5, GR_BLT_PRESERVE_DEST_RGB, ENCODE_ALPHA_ONLY);
CBltDxtEncode s_dxt1AlphaFromArgb(GR_FORMAT_DXT1, GR_BLT_PRESERVE_DEST_RGB, ENCODE_KEEP_RGB);
CBltDxtEncode s_dxt1ColorFromArgb(GR_FORMAT_DXT1, GR_BLT_PRESERVE_DEST_ALPHA, ENCODE_KEEP_ALPHA);

CImgDxtBlockBlitter s_dxt5FromDxta(GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0, Dxt5FromDxta);
CImgDxtBlockBlitter s_dxt5AlphaFromDxta(GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB, Dxt5AlphaFromDxta);
CImgDxtBlockBlitter s_dxt3AlphaFromDxta(GR_FORMAT_DXT3, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB, Dxt3AlphaFromDxta);
CImgDxtBlockBlitter s_dxt1Blend(GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_BLEND, Dxt1Blend);
CImgDxtBlockBlitter s_dxt1BlendKeepAlpha(GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, Dxt1BlendKeepAlpha);

} // namespace
