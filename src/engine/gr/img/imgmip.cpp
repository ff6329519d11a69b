/*
 * Builds the smaller levels of a mip chain by halving each level into the next. ImgMipGenerate
 * walks down the chain, decides for each step whether both directions, only x or only y are
 * halved, and hands the work to the shrinker stored for the format in s_shrink. Plain formats go
 * through TMipPixels, which unpacks, averages and repacks two or four pixels; block formats go
 * through CMipBlocks, which decodes blocks, averages and encodes again. Both use the same
 * averaging rules. The shrinkers are static objects whose constructors fill s_shrink, so a format
 * can be looked up only after its constructor has run.
 */
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgbltlocal.h"
#include "engine/gr/img/imglocal.h"
#include <cstring>

namespace {

using namespace IImgBlt;

// Filled by the constructors during static initialisation; zero before any runs.
const CImgMipShrink * s_shrink[GR_FORMATS];

//===========================================================================
// Means over a pair (n = 2) or a quad (n = 4) of unpacked pixels: c[i][k] is channel k
// of pixel i, the alpha (if any) at index `alpha`.
//===========================================================================
const unsigned NO_ALPHA = 4;

inline unsigned Log2 (unsigned n) { return n == 4 ? 2 : 1; }

// The sum starts at half of n, so means round to nearest with halves going up: 1 and 2 give (1 + 1
// + 2) >> 1 = 2, while 0, 0, 0 and 1 give 3 >> 2 = 0. Entries of `out` from `channels` on are not
// written.
void MeanPlain (const uint32_t c[][4], unsigned n, unsigned channels, uint32_t out[4]) {
    for (unsigned k = 0; k < channels; ++k) {
        uint32_t sum = n / 2;
        for (unsigned i = 0; i < n; ++i)
            sum += c[i][k];
        out[k] = sum >> Log2(n);
    }
}

// Weights colours by alpha so that transparent pixels do not bleed in: colour 200 at alpha 255
// beside colour 100 at alpha 0 gives colour 200 at alpha 127. The division and the alpha shift
// truncate, unlike MeanPlain.
void MeanAlphaWeighted (const uint32_t c[][4], unsigned n, unsigned channels, unsigned alpha, uint32_t out[4]) {
    bool equal = true;
    uint32_t sumAlpha = 0;
    for (unsigned i = 0; i < n; ++i) {
        equal    &= c[i][alpha] == c[0][alpha];
        sumAlpha += c[i][alpha];
    }
    // With equal alphas the weights cancel out. This also catches the case where all are 0, in
    // which the division below would be by zero.
    if (equal) {
        MeanPlain(c, n, channels, out);
        out[alpha] = c[0][alpha];
        return;
    }
    // Alphas differ, so their sum is not 0.
    for (unsigned k = 0; k < channels; ++k) {
        if (k == alpha)
            continue;
        // Eight-bit channels reach at most 4 * 255 * 255 = 260100, well within 32 bits.
        uint32_t sum = 0;
        for (unsigned i = 0; i < n; ++i)
            sum += c[i][k] * c[i][alpha];
        out[k] = sum / sumAlpha;
    }
    out[alpha] = sumAlpha >> Log2(n);
}

// Alpha values are 0 or `full`.
void MeanOneBit (const uint32_t c[][4], unsigned n, unsigned channels, unsigned alpha, uint32_t full,
                 uint32_t out[4]) {
    unsigned set = 0;
    for (unsigned i = 0; i < n; ++i)
        set += c[i][alpha] != 0;
    // With no pixel set there is no colour to prefer, and dividing by `set` would be a division by
    // zero. Past this point `set` lies between 1 and n - 1.
    if (set == 0 || set == n) {
        MeanPlain(c, n, channels, out);
        out[alpha] = c[0][alpha];
        return;
    }
    // Colours come from the set pixels only; a quad keeps its alpha only when at least
    // half of it is set.
    for (unsigned k = 0; k < channels; ++k) {
        if (k == alpha)
            continue;
        uint32_t sum = 0;
        for (unsigned i = 0; i < n; ++i)
            if (c[i][alpha])
                sum += c[i][k];
        out[k] = sum / set;
    }
    // A pair with one set pixel stays set. A quad whose only set pixel has colour 30 becomes
    // colour 30 with alpha 0; with two set pixels of colours 10 and 21 it becomes 15 with full
    // alpha.
    out[alpha] = (n == 2 || set >= 2) ? full : 0;
}

enum EMean { MEAN_PLAIN, MEAN_ALPHA_WEIGHTED, MEAN_ONE_BIT };

// Reduces n unpacked pixels by the rule of a format.
template <EMean Mean, unsigned Channels, unsigned Alpha, uint32_t Full>
inline void Reduce (const uint32_t c[][4], unsigned n, uint32_t out[4]) {
    // Chosen at compile time, so NO_ALPHA, an index past the four channels, never reaches a
    // function that would use it as one.
    if constexpr (Mean == MEAN_PLAIN)
        MeanPlain(c, n, Channels, out);
    else if constexpr (Mean == MEAN_ALPHA_WEIGHTED)
        MeanAlphaWeighted(c, n, Channels, Alpha, out);
    else
        MeanOneBit(c, n, Channels, Alpha, Full, out);
}

inline void UnpackArgb (uint32_t p, uint32_t c[4]) {
    c[0] = B(p);
    c[1] = G(p);
    c[2] = R(p);
    c[3] = A(p);
}

inline uint32_t PackArgb (const uint32_t c[4]) { return Argb(c[3], c[2], c[1], c[0]); }

//===========================================================================
// Pixel formats: unpack into channels (alpha last), pack back
//===========================================================================
struct Fmt8888 {
    using T = uint32_t;
    static const unsigned CHANNELS = 4, ALPHA = 3;
    static const EMean MEAN = MEAN_ALPHA_WEIGHTED;
    static void Unpack (T p, uint32_t c[4]) { UnpackArgb(p, c); }
    static T Pack (const uint32_t c[4]) { return PackArgb(c); }
};

struct Fmt4444 {
    using T = uint16_t;
    static const unsigned CHANNELS = 4, ALPHA = 3;
    static const EMean MEAN = MEAN_ALPHA_WEIGHTED;
    // 0xF421 unpacks to 1, 2, 4 and 15. A mean never exceeds its largest input, so Pack needs no
    // masks.
    static void Unpack (T p, uint32_t c[4]) {
        for (unsigned k = 0; k < 4; ++k)
            c[k] = (p >> (4 * k)) & 0xF;
    }
    static T Pack (const uint32_t c[4]) { return (T)(c[0] | (c[1] << 4) | (c[2] << 8) | (c[3] << 12)); }
};

struct Fmt1555 {
    using T = uint16_t;
    static const unsigned CHANNELS = 4, ALPHA = 3;
    // Alpha unpacks to 0 or 1, which is why TMipPixels passes 1 as the full value to Reduce.
    static const EMean MEAN = MEAN_ONE_BIT;
    static void Unpack (T p, uint32_t c[4]) {
        c[0] = p & 0x1F;
        c[1] = (p >> 5) & 0x1F;
        c[2] = (p >> 10) & 0x1F;
        c[3] = p >> 15;
    }
    static T Pack (const uint32_t c[4]) { return (T)(c[0] | (c[1] << 5) | (c[2] << 10) | (c[3] << 15)); }
};

struct FmtRgb888 {
    using T = Rgb888;
    static const unsigned CHANNELS = 3, ALPHA = NO_ALPHA;
    static const EMean MEAN = MEAN_PLAIN;
    // c[3] stays unset; MeanPlain reads only the first CHANNELS entries.
    static void Unpack (T p, uint32_t c[4]) {
        c[0] = p.b;
        c[1] = p.g;
        c[2] = p.r;
    }
    static T Pack (const uint32_t c[4]) { return { (uint8_t)c[0], (uint8_t)c[1], (uint8_t)c[2] }; }
};

// RGB 565 and RGB 555 (whose unused top bit is written as 0).
template <unsigned GreenBits>
struct FmtRgb16 {
    using T = uint16_t;
    static const unsigned CHANNELS = 3, ALPHA = NO_ALPHA;
    static const EMean MEAN = MEAN_PLAIN;
    static void Unpack (T p, uint32_t c[4]) {
        c[0] = p & 0x1F;
        // With 6 green bits the mask is 63 and red starts at bit 11; with 5 the mask is 31 and red
        // starts at bit 10.
        c[1] = (p >> 5) & ((1u << GreenBits) - 1);
        c[2] = (p >> (5 + GreenBits)) & 0x1F;
    }
    static T Pack (const uint32_t c[4]) { return (T)(c[0] | (c[1] << 5) | (c[2] << (5 + GreenBits))); }
};

// AL 88 and AL 44: luminance in the low half, alpha in the high half.
template <class Pixel, unsigned Bits>
struct FmtAl {
    using T = Pixel;
    static const unsigned CHANNELS = 2, ALPHA = 1;
    static const EMean MEAN = MEAN_ALPHA_WEIGHTED;
    static void Unpack (T p, uint32_t c[4]) {
        c[0] = p & ((1u << Bits) - 1);
        c[1] = p >> Bits;
    }
    static T Pack (const uint32_t c[4]) { return (T)(c[0] | (c[1] << Bits)); }
};

// AL 8, L 8 and A 8: one byte, plain mean.
struct Fmt8 {
    using T = uint8_t;
    static const unsigned CHANNELS = 1, ALPHA = NO_ALPHA;
    static const EMean MEAN = MEAN_PLAIN;
    static void Unpack (T p, uint32_t c[4]) { c[0] = p; }
    static T Pack (const uint32_t c[4]) { return (T)c[0]; }
};

// F supplies the pixel type, its unpacking and packing, and the averaging rule; the loops are the
// same for every F. Rows are stepped in bytes by the pitch and only then read as T, so they may
// carry padding.
template <class F>
class TMipPixels : public CImgMipShrink {
    using T = typename F::T;

    static T Reduce2 (T p, T q) {
        uint32_t c[2][4], out[4];
        F::Unpack(p, c[0]);
        F::Unpack(q, c[1]);
        Reduce<F::MEAN, F::CHANNELS, F::ALPHA, 1>(c, 2, out);
        return F::Pack(out);
    }

    static T Reduce4 (T p, T q, T r, T s) {
        uint32_t c[4][4], out[4];
        F::Unpack(p, c[0]);
        F::Unpack(q, c[1]);
        F::Unpack(r, c[2]);
        F::Unpack(s, c[3]);
        Reduce<F::MEAN, F::CHANNELS, F::ALPHA, 1>(c, 4, out);
        return F::Pack(out);
    }

public:
    explicit TMipPixels (EGrFormat format) : CImgMipShrink(format) {}

    void ShrinkXY (void * dest, uint32_t destPitch, const Coord2u * next, const void * source,
                   uint32_t sourcePitch) const override {
        // A pitch of 0 means tightly packed rows. The source is taken to be exactly twice as wide
        // as the destination, which ImgMipGenerate asserts through its test for even sizes.
        if (!destPitch)   destPitch   = next->x * sizeof(T);
        if (!sourcePitch) sourcePitch = next->x * 2 * sizeof(T);
        for (uint32_t y = 0; y < next->y; ++y) {
            T * d = (T *)((uint8_t *)dest + (size_t)y * destPitch);
            const T * s0 = (const T *)((const uint8_t *)source + (size_t)2 * y * sourcePitch);
            const T * s1 = (const T *)((const uint8_t *)s0 + sourcePitch);
            for (uint32_t x = 0; x < next->x; ++x)
                d[x] = Reduce4(s0[2 * x], s0[2 * x + 1], s1[2 * x], s1[2 * x + 1]);
        }
    }

    void ShrinkX (void * dest, uint32_t destPitch, const Coord2u * next, const void * source,
                  uint32_t sourcePitch) const override {
        if (!destPitch)   destPitch   = next->x * sizeof(T);
        if (!sourcePitch) sourcePitch = next->x * 2 * sizeof(T);
        for (uint32_t y = 0; y < next->y; ++y) {
            T * d = (T *)((uint8_t *)dest + (size_t)y * destPitch);
            const T * s = (const T *)((const uint8_t *)source + (size_t)y * sourcePitch);
            for (uint32_t x = 0; x < next->x; ++x)
                d[x] = Reduce2(s[2 * x], s[2 * x + 1]);
        }
    }

    void ShrinkY (void * dest, uint32_t destPitch, const Coord2u * next, const void * source,
                  uint32_t sourcePitch) const override {
        if (!destPitch)   destPitch   = next->x * sizeof(T);
        // The width does not change here, so the packed source pitch is not doubled.
        if (!sourcePitch) sourcePitch = next->x * sizeof(T);
        for (uint32_t y = 0; y < next->y; ++y) {
            T * d = (T *)((uint8_t *)dest + (size_t)y * destPitch);
            const T * s0 = (const T *)((const uint8_t *)source + (size_t)2 * y * sourcePitch);
            const T * s1 = (const T *)((const uint8_t *)s0 + sourcePitch);
            for (uint32_t x = 0; x < next->x; ++x)
                d[x] = Reduce2(s0[x], s1[x]);
        }
    }
};

//===========================================================================
// Block formats: decode 4 x 4 blocks, reduce, encode
//===========================================================================
class CMipBlocks : public CImgMipShrink {
public:
    // Not explicit, because s_blocks builds its elements from brace lists.
    CMipBlocks (EGrFormat format, EMean mean)
        : CImgMipShrink(format), m_codings(DxtCodingsOf(format)), m_blockBytes(DxtBlockBytes(format)),
          m_mean(mean) {
        // Premultiplied colours are decoded as stored and divided here (truncating);
        // scaled colours (DXTL) are reduced as stored with their scale in the alpha.
        m_decodeColor = m_codings.color == DXT_COLOR_NONE ? DXT_COLOR_NONE : DXT_COLOR_PLAIN;
        m_encodeColor = m_codings.color == DXT_COLOR_SCALED ? DXT_COLOR_PLAIN : m_codings.color;
    }

    void ShrinkXY (void * dest, uint32_t destPitch, const Coord2u * next, const void * source,
                   uint32_t sourcePitch) const override {
        Shrink(dest, destPitch, *next, source, sourcePitch, 2, 2);
    }
    void ShrinkX (void * dest, uint32_t destPitch, const Coord2u * next, const void * source,
                  uint32_t sourcePitch) const override {
        Shrink(dest, destPitch, *next, source, sourcePitch, 2, 1);
    }
    void ShrinkY (void * dest, uint32_t destPitch, const Coord2u * next, const void * source,
                  uint32_t sourcePitch) const override {
        Shrink(dest, destPitch, *next, source, sourcePitch, 1, 2);
    }

private:
    void Decode (uint32_t pixels[], const uint8_t * bits) const {
        // Copied into whole words for the decoder. A block shorter than 16 bytes leaves the rest
        // of the array unset.
        uint32_t block[4];
        memcpy(block, bits, m_blockBytes);
        ImgDxtDecodeBlock(pixels, block, m_codings.alpha, m_decodeColor);
        // Has to happen before averaging: the weighted mean multiplies by alpha itself, so
        // premultiplied colours would be weighted twice.
        if (m_codings.color == DXT_COLOR_PREMULTIPLIED)
            for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
                pixels[i] = ImgMipUnpremultiply(pixels[i]);
    }

    uint32_t ReducePixels (const uint32_t * p[], unsigned n) const {
        if (m_mean == MEAN_ALPHA_WEIGHTED)
            return n == 4 ? ImgMipAverage4(*p[0], *p[1], *p[2], *p[3]) : ImgMipAverage2(*p[0], *p[1]);
        uint32_t c[4][4], out[4];
        for (unsigned i = 0; i < n; ++i)
            UnpackArgb(*p[i], c[i]);
        // Decoded alpha is 8 bits wide, so a set pixel is 255 here and not 1 as in TMipPixels.
        if (m_mean == MEAN_PLAIN)
            Reduce<MEAN_PLAIN, 4, 3, 255>(c, n, out);
        else
            Reduce<MEAN_ONE_BIT, 4, 3, 255>(c, n, out);
        return PackArgb(out);
    }

    // Each destination block takes sx x sy source blocks; each yields a (4 / sx) x (4 / sy)
    // part of it. A source block whose part starts outside nextDims is not read: the block
    // decoded last stands in, so the encoder sees the level's pixels repeated there.
    void Shrink (void * dest, uint32_t destPitch, Coord2u next, const void * source, uint32_t sourcePitch,
                 unsigned sx, unsigned sy) const {
        // Rounds up, so a level 1 or 2 pixels wide still gets a whole block, and 6 pixels get 2.
        const uint32_t columns = (next.x + DXT_BLOCK_CX - 1) / DXT_BLOCK_CX;
        const uint32_t rows    = (next.y + DXT_BLOCK_CY - 1) / DXT_BLOCK_CY;
        if (!destPitch)
            destPitch = columns * m_blockBytes;
        // Pitches count bytes per row of blocks, not per row of pixels. For next.x = 6 halved in
        // x, the source is (12 + 3) / 4 = 3 blocks wide.
        if (!sourcePitch)
            sourcePitch = (next.x * sx + DXT_BLOCK_CX - 1) / DXT_BLOCK_CX * m_blockBytes;
        const unsigned partX = DXT_BLOCK_CX / sx, partY = DXT_BLOCK_CY / sy;

        // Declared outside the loops because a skipped source block reuses what was decoded last.
        // The first block of a level always starts inside it, so these zeros are replaced before
        // use.
        uint32_t decoded[DXT_BLOCK_PIXELS] = {};
        for (uint32_t by = 0; by < rows; ++by) {
            uint8_t * d = (uint8_t *)dest + (size_t)by * destPitch;
            for (uint32_t bx = 0; bx < columns; ++bx, d += m_blockBytes) {
                uint32_t pixels[DXT_BLOCK_PIXELS];
                for (unsigned j = 0; j < sy; ++j) {
                    for (unsigned i = 0; i < sx; ++i) {
                        const uint32_t firstX = bx * DXT_BLOCK_CX + i * partX;
                        const uint32_t firstY = by * DXT_BLOCK_CY + j * partY;
                        // Keeps reads inside the source. For a 6-wide level made from 3 source
                        // blocks, destination column 1 asks for blocks 2 and 3; at i = 1, firstX
                        // is 4 + 2 = 6, so block 3, past the end of the row, is not read.
                        if (firstX < next.x && firstY < next.y) {
                            const uint8_t * s = (const uint8_t *)source
                                + (size_t)(by * sy + j) * sourcePitch + (size_t)(bx * sx + i) * m_blockBytes;
                            Decode(decoded, s);
                        }
                        for (unsigned py = 0; py < partY; ++py) {
                            for (unsigned px = 0; px < partX; ++px) {
                                const uint32_t * group[4];
                                unsigned n = 0;
                                // Collects the source pixels behind one result. When both
                                // directions halve, px = 0 and py = 1 gather decoded pixels 8, 9,
                                // 12 and 13, a 2 x 2 square in rows 2 and 3.
                                for (unsigned dy = 0; dy < sy; ++dy)
                                    for (unsigned dx = 0; dx < sx; ++dx)
                                        group[n++] = &decoded[(py * sy + dy) * DXT_BLOCK_CX + px * sx + dx];
                                pixels[(j * partY + py) * DXT_BLOCK_CX + i * partX + px] = ReducePixels(group, n);
                            }
                        }
                    }
                }
                // The encoder reports its output in 32-bit words, hence the factor 4 in the copy.
                uint32_t block[4];
                unsigned count;
                ImgDxtEncodeBlock(block, &count, pixels, m_codings.alpha, m_encodeColor);
                memcpy(d, block, count * 4);
            }
        }
    }

    DxtCodings m_codings;
    unsigned   m_blockBytes;
    EMean      m_mean;
    unsigned   m_decodeColor;
    unsigned   m_encodeColor;
};

//===========================================================================
// Registrations
//===========================================================================
TMipPixels<Fmt8888>   s_argb8888(GR_FORMAT_ARGB8888);
// When the fourth bytes are all equal, even all 0, the result is the plain rounded mean; when they
// differ, they weight the colours.
TMipPixels<Fmt8888>   s_xrgb8888(GR_FORMAT_XRGB8888);     // the unused byte takes part as alpha
TMipPixels<Fmt4444>   s_argb4444(GR_FORMAT_ARGB4444);
TMipPixels<Fmt1555>   s_argb1555(GR_FORMAT_ARGB1555);
TMipPixels<FmtRgb888> s_rgb888(GR_FORMAT_RGB888);
TMipPixels<FmtRgb16<6>> s_rgb565(GR_FORMAT_RGB565);
TMipPixels<FmtRgb16<5>> s_rgb555(GR_FORMAT_RGB555);
TMipPixels<FmtAl<uint16_t, 8>> s_al88(GR_FORMAT_AL88);
TMipPixels<FmtAl<uint8_t, 4>>  s_al44(GR_FORMAT_AL44);
TMipPixels<Fmt8>      s_al8(GR_FORMAT_AL8);
TMipPixels<Fmt8>      s_l8(GR_FORMAT_L8);
TMipPixels<Fmt8>      s_a8(GR_FORMAT_A8);

// The elements are constructed in place, so the address each constructor registers is the final
// one. DXT1 takes the one-bit rule because its pixels decode to either no alpha or full alpha.
CMipBlocks s_blocks[] = {
    { GR_FORMAT_DXT1, MEAN_ONE_BIT },
    { GR_FORMAT_DXT2, MEAN_ALPHA_WEIGHTED },
    { GR_FORMAT_DXT3, MEAN_ALPHA_WEIGHTED },
    { GR_FORMAT_DXT4, MEAN_ALPHA_WEIGHTED },
    { GR_FORMAT_DXT5, MEAN_ALPHA_WEIGHTED },
    { GR_FORMAT_DXTA, MEAN_PLAIN },             // decodes to black: only the alpha varies
    { GR_FORMAT_DXTL, MEAN_PLAIN },             // colour and scale averaged as stored
};

} // namespace

// Registers the object under its format, at most one for each. s_shrink keeps a bare pointer, so a
// shrinker must live as long as the table is used and must not be a temporary.
CImgMipShrink::CImgMipShrink (EGrFormat format) : m_format(format) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!s_shrink[format]);
    s_shrink[format] = this;
}

// Gives null for a value outside the table and for a format without a shrinker, so it can be used
// to ask whether ImgMipGenerate handles a format.
const CImgMipShrink * ImgMipFindShrink (EGrFormat format) {
    return format < GR_FORMATS ? s_shrink[format] : nullptr;
}

// 0xFF0000FF and 0x00FF0000 give 0x7F0000FF: the red pixel has alpha 0 and adds no colour, but it
// still halves the alpha.
uint32_t ImgMipAverage2 (uint32_t a, uint32_t b) {
    uint32_t c[2][4], out[4];
    UnpackArgb(a, c[0]);
    UnpackArgb(b, c[1]);
    MeanAlphaWeighted(c, 2, 4, 3, out);
    return PackArgb(out);
}

uint32_t ImgMipAverage4 (uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint32_t ch[4][4], out[4];
    UnpackArgb(a, ch[0]);
    UnpackArgb(b, ch[1]);
    UnpackArgb(c, ch[2]);
    UnpackArgb(d, ch[3]);
    MeanAlphaWeighted(ch, 4, 4, 3, out);
    return PackArgb(out);
}

// Colour 64 at alpha 128 becomes 64 * 255 / 128 = 127. With alpha 0 there is nothing to divide by,
// so the pixel is returned as it is.
uint32_t ImgMipUnpremultiply (uint32_t pixel) {
    const uint32_t a = A(pixel);
    if (!a)
        return pixel;
    uint32_t c[3] = { B(pixel), G(pixel), R(pixel) };
    for (uint32_t & v : c) {
        v = v * 255 / a;
        // A stored colour can be larger than its alpha: 200 at alpha 128 gives 398, which would
        // not fit the 8-bit channel.
        if (v > 255)
            v = 255;
    }
    return Argb(a, c[2], c[1], c[0]);
}

// Reads only the last provided level and after that its own results, so `bits` must be valid from
// levelsProvided - 1 to levelsRequested - 1. An 8x2 image goes to 4x1 through ShrinkXY, then to
// 2x1 and 1x1 through ShrinkX. Equal counts leave nothing to do.
void ImgMipGenerate (void * const bits[], EGrFormat format, Coord2u dims, const uint32_t pitches[],
                     unsigned levelsProvided, unsigned levelsRequested) {
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levelsProvided);
    ASSERT(levelsProvided <= levelsRequested);
    const CImgMipShrink * shrink = s_shrink[format];
    ASSERT(shrink);

    Coord2u prevDims = ImgLevelDims(dims, levelsProvided - 1);
    for (unsigned level = levelsProvided; level < levelsRequested; ++level) {
        // Halving an odd size above 1 would drop its last column or row. A width of 12 can go to 6
        // and 3 but no further.
        ASSERT((prevDims.x == 1) || !(prevDims.x & 1));
        ASSERT((prevDims.y == 1) || !(prevDims.y & 1));
        const Coord2u nextDims = { prevDims.x > 1 ? prevDims.x / 2 : 1, prevDims.y > 1 ? prevDims.y / 2 : 1 };
        // Without a pitch array, 0 makes the shrinkers assume packed rows.
        const uint32_t destPitch   = pitches ? pitches[level] : 0;
        const uint32_t sourcePitch = pitches ? pitches[level - 1] : 0;
        if (nextDims.x < prevDims.x) {
            if (nextDims.y < prevDims.y)
                shrink->ShrinkXY(bits[level], destPitch, &nextDims, bits[level - 1], sourcePitch);
            else
                shrink->ShrinkX(bits[level], destPitch, &nextDims, bits[level - 1], sourcePitch);
        }
        else {
            // Fails when both sizes are already 1, so callers must not request more levels than
            // the full chain has.
            ASSERT(prevDims.y > nextDims.y);
            shrink->ShrinkY(bits[level], destPitch, &nextDims, bits[level - 1], sourcePitch);
        }
        prevDims = nextDims;
    }
}
