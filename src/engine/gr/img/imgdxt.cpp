// DXT block codec. The colour compressor works in a luma/chroma space with luma counted
// double: a least-squares line through the block gives the two end colours, which are
// then moved one 5- or 6-bit step at a time while the block's error falls.
#include "engine/gr/img/imgdxt.h"
#include <cstring>
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxtlocal.h"
#include "engine/gr/img/imgprec.h"
#include "base/rtl/err.h"

namespace {

inline unsigned Blue (uint32_t argb)  { return argb & 0xFF; }
inline unsigned Green (uint32_t argb) { return (argb >> 8) & 0xFF; }
inline unsigned Red (uint32_t argb)   { return (argb >> 16) & 0xFF; }
inline unsigned Alpha (uint32_t argb) { return argb >> 24; }

inline uint32_t Argb (unsigned a, unsigned r, unsigned g, unsigned b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// RGB 565 to an ARGB colour with alpha 0.
inline uint32_t Rgb565ToArgb (unsigned c) {
    return Argb(0, ImgUp5(c >> 11), ImgUp6((c >> 5) & 0x3F), ImgUp5(c & 0x1F));
}

// Luma/chroma with Rec. 709 weights, 255 mapping to about 2^24 (all three fit in 0 .. 2^24).
inline int LumaY (int r, int g, int b)  { return 13992 * r + 47053 * g + 4748 * b; }
inline int ChromaB (int r, int g, int b) { return 32897 * b - 7540 * r - 25356 * g + 0x7FFF80; }
inline int ChromaR (int r, int g, int b) { return 32897 * r - 29881 * g - 3015 * b + 0x7FFF80; }

inline int Abs (int v) { return v < 0 ? -v : v; }

inline unsigned Clamp255 (int64_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : (unsigned)v;
}

// The line fit computes in double precision; on an x87 unit every step is stored
// once so that the 32-bit product truncates like the SSE builds.
#if defined(__i386__) && !defined(__SSE2_MATH__)
inline double Dbl (double v) { volatile double stored = v; return stored; }
#else
inline double Dbl (double v) { return v; }
#endif

// Moves one field of an RGB 565 colour by one unit, wrapping within the field.
inline unsigned StepField (unsigned color, unsigned mask, unsigned unit, bool up) {
    const unsigned field = (up ? color + unit : color - unit) & mask;
    return (color & ~mask & 0xFFFF) | field;
}

const unsigned FIELD_MASK[3] = { 0x001F, 0x07E0, 0xF800 };   // blue, green, red
const unsigned FIELD_UNIT[3] = { 0x0001, 0x0020, 0x0800 };

// The 16 pixels of a block as the colour encoder sees them, channel by channel so that
// the palette search runs over plain arrays.
struct ColorBlock {
    unsigned n;                 // opaque pixels
    bool     transparent;       // n < 16: three-colour mode, index 3 for the rest
    int      opaque[16];        // -1 for an opaque pixel, 0 for a transparent one
    int      ycc[3][16];        // Y, Cb, Cr of every pixel
    int      rgbSum[3];         // blue, green and red summed over the opaque pixels
};

struct Evaluation {
    unsigned error;
    uint32_t indices;
    int      sum[3];            // pixel minus chosen colour over the opaque pixels: blue, green, red
};

void Evaluate (const ColorBlock & block, const unsigned pair[2], Evaluation * out) {
    const bool fourColour = pair[0] > pair[1];
    ASSERT((pair[0] == pair[1]) || (fourColour == !block.transparent));   // (endpoint[0] > endpoint[1]) == (!transparent)

    uint32_t palette[4];
    ImgDxtColorPalette(palette, pair[0] | (pair[1] << 16), false);
    int prgb[4][3], pY[4], pCb[4], pCr[4];
    for (unsigned e = 0; e < 4; ++e) {
        const int b = (int)(palette[e] & 0xFF), g = (int)((palette[e] >> 8) & 0xFF), r = (int)((palette[e] >> 16) & 0xFF);
        prgb[e][0] = b;
        prgb[e][1] = g;
        prgb[e][2] = r;
        pY[e] = LumaY(r, g, b);
        pCb[e] = ChromaB(r, g, b);
        pCr[e] = ChromaR(r, g, b);
    }
    // Without entry 3 (blocks with transparent pixels) its distance can never be smallest.
    const int noFourth = block.transparent ? 0x7FFFFFFF : 0;

    // Branch-free over plain arrays so that the compiler can run four pixels at once.
    int index[16], dist[16];
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        const int y = block.ycc[0][i], cb = block.ycc[1][i], cr = block.ycc[2][i];
        const int d0 = 2 * Abs(y - pY[0]) + Abs(cb - pCb[0]) + Abs(cr - pCr[0]);
        const int d1 = 2 * Abs(y - pY[1]) + Abs(cb - pCb[1]) + Abs(cr - pCr[1]);
        const int d2 = 2 * Abs(y - pY[2]) + Abs(cb - pCb[2]) + Abs(cr - pCr[2]);
        const int d3 = (2 * Abs(y - pY[3]) + Abs(cb - pCb[3]) + Abs(cr - pCr[3])) | noFourth;
        // The lowest index wins a tie.
        int best = d0, idx = 0, less;
        less = -(d1 < best);
        idx = (1 & less) | (idx & ~less);
        best = (d1 & less) | (best & ~less);
        less = -(d2 < best);
        idx = (2 & less) | (idx & ~less);
        best = (d2 & less) | (best & ~less);
        less = -(d3 < best);
        idx = (3 & less) | (idx & ~less);
        best = (d3 & less) | (best & ~less);
        const int opaque = block.opaque[i];
        dist[i] = best & opaque;
        index[i] = (idx & opaque) | (3 & ~opaque);
    }
    unsigned error = 0;
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
        error += (unsigned)dist[i];

    uint32_t indices = 0;
    int count[4] = { 0, 0, 0, 0 };
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        indices |= (uint32_t)index[i] << (2 * i);
        count[index[i]] -= block.opaque[i];
    }
    out->error = error;
    out->indices = indices;
    for (unsigned c = 0; c < 3; ++c)
        out->sum[c] = block.rgbSum[c] - count[0] * prgb[0][c] - count[1] * prgb[1][c] - count[2] * prgb[2][c] - count[3] * prgb[3][c];
}

// Three-colour mode exactly when the block has transparent pixels.
inline void OrderPair (unsigned pair[2], bool transparent) {
    if ((pair[0] < pair[1]) != transparent) {
        const unsigned t = pair[0];
        pair[0] = pair[1];
        pair[1] = t;
    }
}

// The initial end colours: the extremes of the principal channel and a least-squares
// line through the block for the other two.
void InitialPair (const ColorBlock & block, unsigned pair[2]) {
    int lo[3], hi[3];
    for (unsigned c = 0; c < 3; ++c) {
        // Transparent pixels count as the largest value for the minimum and 0 for the maximum.
        int l = 0x7FFFFFFF, h = 0;
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            const int opaque = block.opaque[i];
            const int v = block.ycc[c][i];
            const int vl = (v & opaque) | (0x7FFFFFFF & ~opaque);
            const int vh = v & opaque;
            l = vl < l ? vl : l;
            h = vh > h ? vh : h;
        }
        lo[c] = l;
        hi[c] = h;
    }

    const int rY = 2 * (hi[0] - lo[0]);
    const int rCb = hi[1] - lo[1];
    const int rCr = hi[2] - lo[2];
    unsigned k = rY < rCb ? 1 : 0;
    if (rCr > (rY > rCb ? rY : rCb))
        k = 2;

    uint32_t end[2][3];
    end[0][k] = (uint32_t)lo[k];
    end[1][k] = (uint32_t)hi[k];

    // Exact integer sums (values below 2^24, 16 of them), then the fit in double.
    const int64_t n = block.n;
    int64_t sumK = 0, sumKK = 0;
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        const int64_t v = block.ycc[k][i] & block.opaque[i];
        sumK += v;
        sumKK += v * v;
    }
    const double sxx = Dbl((double)(n * sumKK - sumK * sumK) / (double)n);
    for (unsigned j = 0; j < 3; ++j) {
        if (j == k)
            continue;
        int64_t sumJ = 0, sumKJ = 0;
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            const int64_t vj = block.ycc[j][i] & block.opaque[i];
            sumJ += vj;
            sumKJ += (int64_t)(block.ycc[k][i] & block.opaque[i]) * vj;
        }
        // Sxy = sum of (k - mean) j = sumKJ - sumK sumJ / n.
        double slope = 0;
        if (sxx >= 1) {
            const double sxy = Dbl((double)(n * sumKJ - sumK * sumJ) / (double)n);
            slope = Dbl(sxy / sxx);
            if (slope > 100 || slope < -100)
                slope = 0;
        }
        const double offset = Dbl(Dbl((double)sumJ - Dbl(slope * (double)sumK)) / (double)n);
        for (unsigned e = 0; e < 2; ++e) {
            const double v = Dbl(Dbl(slope * (double)(e ? hi[k] : lo[k])) + offset);
            end[e][j] = v <= 0 ? 0 : v >= 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)v;
        }
    }

    for (unsigned e = 0; e < 2; ++e) {
        unsigned rgb[3];
        ImgDxtYccToRgb(rgb, end[e][0], end[e][1], end[e][2]);
        const unsigned round = e ? 254 : 0;   // the low end rounds down, the high end up
        const unsigned r = (rgb[0] * 31 + round) / 255;
        const unsigned g = (rgb[1] * 63 + round) / 255;
        const unsigned b = (rgb[2] * 31 + round) / 255;
        pair[e] = (r << 11) | (g << 5) | b;
    }
    if (pair[0] == pair[1]) {
        if ((pair[1] & 0x1F) == 0x1F)
            --pair[0];
        else
            ++pair[1];
    }
    OrderPair(pair, block.transparent);
}

// Explicit-alpha nibble of an 8-bit alpha (the blend level, not EQ_DN).
inline unsigned Alpha4 (unsigned alpha) { return ImgBlendLevel(alpha); }

} // namespace

//===========================================================================
void ImgDxtGetCoding (EGrFormat format, unsigned * alphaEnc, unsigned * colorEnc) {
    static const uint8_t s_coding[][2] = {
        { DXT_ALPHA_BINARY,       DXT_COLOR_PLAIN },          // GR_FORMAT_DXT1
        { DXT_ALPHA_EXPLICIT,     DXT_COLOR_PREMULTIPLIED },  // GR_FORMAT_DXT2
        { DXT_ALPHA_EXPLICIT,     DXT_COLOR_PLAIN },          // GR_FORMAT_DXT3
        { DXT_ALPHA_INTERPOLATED, DXT_COLOR_PREMULTIPLIED },  // GR_FORMAT_DXT4
        { DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN },          // GR_FORMAT_DXT5
        { DXT_ALPHA_INTERPOLATED, DXT_COLOR_NONE },           // GR_FORMAT_DXTA
        { DXT_ALPHA_INTERPOLATED, DXT_COLOR_SCALED },         // GR_FORMAT_DXTL
        { DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN },          // GR_FORMAT_DXTN
    };
    static_assert(ARRSIZE(s_coding) == GR_FORMATS - GR_FORMAT_DXT1, "s_coding out of step with EGrFormat");
    ASSERT(format >= GR_FORMAT_DXT1 && format < GR_FORMATS);
    *alphaEnc = s_coding[format - GR_FORMAT_DXT1][0];
    *colorEnc = s_coding[format - GR_FORMAT_DXT1][1];
}

//===========================================================================
void ImgDxtYccToRgb (unsigned rgb[3], uint32_t y, uint32_t cb, uint32_t cr) {
    const int64_t y64 = (int64_t)y * 65536;
    const int64_t icb = cb, icr = cr;
    rgb[0] = Clamp255(((y64 + 103197 * icr + 0x71A00000LL) >> 32) - 202);
    rgb[1] = Clamp255(((y64 - 12272 * icb - 30688 * icr + 0xE8400000LL) >> 32) + 83);
    rgb[2] = Clamp255(((y64 + 121613 * icb + 0x79B00000LL) >> 32) - 238);
}

//===========================================================================
void ImgDxtColorPalette (uint32_t palette[4], uint32_t endpoints, bool binaryAlpha) {
    const unsigned c0 = endpoints & 0xFFFF;
    const unsigned c1 = endpoints >> 16;
    const uint32_t p0 = Rgb565ToArgb(c0);
    const uint32_t p1 = Rgb565ToArgb(c1);
    // All three channels at once, one 10-bit field each.
    const uint32_t w0 = (Red(p0) << 20) | (Green(p0) << 10) | Blue(p0);
    const uint32_t w1 = (Red(p1) << 20) | (Green(p1) << 10) | Blue(p1);
    const uint32_t opaque = binaryAlpha ? 0xFF000000u : 0;
    palette[0] = p0 | opaque;
    palette[1] = p1 | opaque;
    if (c0 > c1) {
        const uint32_t s2 = 2 * w0 + w1 + 0x100401;
        const uint32_t s3 = w0 + 2 * w1 + 0x100401;
        // x / 3 for x <= 766 as (x * 683) >> 11.
        palette[2] = opaque | Argb(0, ((s2 >> 20) * 683) >> 11, (((s2 >> 10) & 0x3FF) * 683) >> 11, ((s2 & 0x3FF) * 683) >> 11);
        palette[3] = opaque | Argb(0, ((s3 >> 20) * 683) >> 11, (((s3 >> 10) & 0x3FF) * 683) >> 11, ((s3 & 0x3FF) * 683) >> 11);
    }
    else {
        const uint32_t s2 = ((w0 + w1 + 0x100401) >> 1) & 0x0FF3FCFF;
        palette[2] = opaque | Argb(0, s2 >> 20, (s2 >> 10) & 0xFF, s2 & 0xFF);
        palette[3] = binaryAlpha ? palette[2] & 0x00FFFFFF : palette[2];
    }
}

//===========================================================================
void ImgDxtAlphaValues (uint8_t values[8], unsigned a0, unsigned a1) {
    values[0] = (uint8_t)a0;
    values[1] = (uint8_t)a1;
    if (a0 > a1) {
        for (unsigned k = 2; k < 8; ++k)
            values[k] = (uint8_t)(((8 - k) * a0 + (k - 1) * a1 + 3) / 7);
    }
    else {
        for (unsigned k = 2; k < 6; ++k)
            values[k] = (uint8_t)(((6 - k) * a0 + (k - 1) * a1 + 2) / 5);
        values[6] = 0;
        values[7] = 255;
    }
}

//===========================================================================
void ImgDxtEncodeAlpha4 (uint32_t block[], const uint32_t pixels[]) {
    for (unsigned w = 0; w < 2; ++w) {
        uint32_t word = 0;
        for (unsigned i = 0; i < 8; ++i)
            word |= Alpha4(Alpha(pixels[w * 8 + i])) << (4 * i);
        block[w] = word;
    }
}

//===========================================================================
void ImgDxtDecodeAlpha4 (uint32_t pixels[], const uint32_t block[]) {
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        const unsigned nibble = (block[i >> 3] >> (4 * (i & 7))) & 0xF;
        pixels[i] = (pixels[i] & 0x00FFFFFF) | g_alphaExpandTable[nibble];
    }
}

//===========================================================================
void ImgDxtEncodeAlpha8 (uint32_t block[], const uint32_t pixels[]) {
    unsigned lo = 255, hi = 0, loInner = 255, hiInner = 0;
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        const unsigned a = Alpha(pixels[i]);
        if (a < lo) lo = a;
        if (a > hi) hi = a;
        if (a && a < loInner) loInner = a;
        if (a != 255 && a > hiInner) hiInner = a;
    }

    uint64_t codes = 0;
    unsigned a0, a1;
    if (loInner < hiInner && (hi - lo) * 5 <= (hiInner - loInner) * 7) {
        // Eight interpolated values from hi down to lo.
        static const uint8_t remapTable[] = { 1, 7, 6, 5, 4, 3, 2, 0 };
        a0 = hi;
        a1 = lo;
        const unsigned range = hi - lo;
        const unsigned bias = range / 14;
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            const unsigned index = (bias + Alpha(pixels[i]) - lo) * 7 / range;
            ASSERT(index < ARRSIZE(remapTable));   // index < arrsize(remapTable)
            codes |= (uint64_t)remapTable[index] << (3 * i);
        }
    }
    else {
        // Six values between the inner extremes, plus 0 and 255.
        static const uint8_t remapTable[] = { 0, 2, 3, 4, 5, 1 };
        a0 = loInner < 254 ? loInner : 254;
        a1 = hiInner > a0 + 1 ? hiInner : a0 + 1;
        const unsigned range = a1 - a0;
        const unsigned bias = range / 10;
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            const unsigned a = Alpha(pixels[i]);
            unsigned code;
            if (a == 0)
                code = 6;
            else if (a == 255)
                code = 7;
            else {
                const unsigned index = (bias + a - a0) * 5 / range;
                ASSERT(index <= 5);
                code = remapTable[index];
            }
            codes |= (uint64_t)code << (3 * i);
        }
    }
    const uint64_t value = a0 | (a1 << 8) | (codes << 16);
    block[0] = (uint32_t)value;
    block[1] = (uint32_t)(value >> 32);
}

//===========================================================================
void ImgDxtDecodeAlpha8 (uint32_t pixels[], const uint32_t block[]) {
    uint8_t values[8];
    ImgDxtAlphaValues(values, block[0] & 0xFF, (block[0] >> 8) & 0xFF);
    const uint64_t codes = ((uint64_t)block[1] << 16) | (block[0] >> 16);
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
        pixels[i] = (pixels[i] & 0x00FFFFFF) | ((uint32_t)values[(codes >> (3 * i)) & 7] << 24);
}

//===========================================================================
void ImgDxtSolidAlphaBlock (uint32_t block[], unsigned alpha) {
    ASSERT(alpha <= 0xff);
    block[0] = alpha | (alpha << 8);
    block[1] = 0;
}

//===========================================================================
void ImgDxtEncodeColor (uint32_t block[], const uint32_t pixels[], unsigned alphaThreshold) {
    ColorBlock cb;
    cb.n = 0;
    cb.rgbSum[0] = cb.rgbSum[1] = cb.rgbSum[2] = 0;
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        const uint32_t p = pixels[i];
        const int r = (int)Red(p), g = (int)Green(p), b = (int)Blue(p);
        const int opaque = Alpha(p) >= alphaThreshold ? -1 : 0;
        cb.opaque[i] = opaque;
        cb.ycc[0][i] = LumaY(r, g, b);
        cb.ycc[1][i] = ChromaB(r, g, b);
        cb.ycc[2][i] = ChromaR(r, g, b);
        cb.rgbSum[0] += b & opaque;
        cb.rgbSum[1] += g & opaque;
        cb.rgbSum[2] += r & opaque;
        cb.n += opaque & 1;
    }
    cb.transparent = cb.n < DXT_BLOCK_PIXELS;

    if (!cb.n) {
        // Wholly transparent: three-colour mode with every index 3.
        const uint32_t p = pixels[0];
        const unsigned c = (ImgDn5(Red(p)) << 11) | (ImgDn6(Green(p)) << 5) | ImgDn5(Blue(p));
        block[0] = c ? (c - 1) | (c << 16) : 0x00010000;
        block[1] = 0xFFFFFFFF;
        return;
    }

    unsigned pair[2];
    InitialPair(cb, pair);

    Evaluation kept = {};
    unsigned keptPair[2] = { pair[0], pair[1] };
    unsigned best = 0xFFFFFFFF;
    const unsigned goodEnough = cb.n << 19;
    for (unsigned t = 0;;) {
        Evaluation eval;
        Evaluate(cb, pair, &eval);
        if (eval.error < best) {
            best = eval.error;
            kept = eval;
            keptPair[0] = pair[0];
            keptPair[1] = pair[1];
            if (best < goodEnough)
                break;
            if (t)
                --t;
        }
        // Step (channel, end) in the order blue 0, blue 1, green 0, green 1, red 0, red 1.
        const unsigned channel = t / 2;
        if (channel == 3)
            break;
        const unsigned end = t % 2;
        pair[0] = keptPair[0];
        pair[1] = keptPair[1];
        pair[end] = StepField(pair[end], FIELD_MASK[channel], FIELD_UNIT[channel], kept.sum[channel] >= 1);
        OrderPair(pair, cb.transparent);
        ++t;
    }
    block[0] = keptPair[0] | (keptPair[1] << 16);
    block[1] = kept.indices;
}

//===========================================================================
void ImgDxtEncodeBlock (uint32_t block[], unsigned * count, uint32_t pixels[], unsigned alphaEnc, unsigned colorEnc) {
    ASSERT(alphaEnc < DXT_ALPHA_CODINGS);
    ASSERT(colorEnc < DXT_COLOR_CODINGS);
    *count = 0;

    if (colorEnc == DXT_COLOR_SCALED) {
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            const uint32_t p = pixels[i];
            unsigned m = Red(p) > Green(p) ? Red(p) : Green(p);
            if (Blue(p) > m) m = Blue(p);
            pixels[i] = (p & 0x00FFFFFF) | (m << 24);
        }
    }

    if (alphaEnc == DXT_ALPHA_EXPLICIT) {
        ImgDxtEncodeAlpha4(block, pixels);
        *count = 2;
    }
    else if (alphaEnc == DXT_ALPHA_INTERPOLATED) {
        ImgDxtEncodeAlpha8(block, pixels);
        *count = 2;
    }

    if (colorEnc == DXT_COLOR_NONE)
        return;

    if (colorEnc == DXT_COLOR_PREMULTIPLIED || colorEnc == DXT_COLOR_SCALED) {
        // Compute the colour against the alpha the decoder will see.
        if (alphaEnc == DXT_ALPHA_EXPLICIT)
            ImgDxtDecodeAlpha4(pixels, block);
        else if (alphaEnc == DXT_ALPHA_INTERPOLATED)
            ImgDxtDecodeAlpha8(pixels, block);
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            const uint32_t p = pixels[i];
            const unsigned a = Alpha(p);
            unsigned c[3] = { Blue(p), Green(p), Red(p) };
            for (unsigned & v : c) {
                if (colorEnc == DXT_COLOR_PREMULTIPLIED)
                    v = (v * a + 128) / 255;
                else if (!a)
                    v = 0;
                else {
                    v = (v * 255 + a / 2) / a;
                    if (v > 255) v = 255;
                }
            }
            pixels[i] = Argb(a, c[2], c[1], c[0]);
        }
    }

    ImgDxtEncodeColor(block + *count, pixels, alphaEnc == DXT_ALPHA_BINARY ? 128 : 0);
    *count += 2;
}

//===========================================================================
void ImgDxtDecodeBlock (uint32_t pixels[], const uint32_t block[], unsigned alphaEnc, unsigned colorEnc) {
    ASSERT(colorEnc < DXT_COLOR_CODINGS);
    const uint32_t * colorBlock = block;
    switch (alphaEnc) {
        case DXT_ALPHA_BINARY:
            break;
        case DXT_ALPHA_EXPLICIT:
        case DXT_ALPHA_INTERPOLATED:
            colorBlock = block + 2;
            break;
        default:
            ASSERT_SWITCH(alphaEnc);
    }

    if (colorEnc == DXT_COLOR_NONE) {
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
            pixels[i] = 0;
    }
    else {
        uint32_t palette[4];
        ImgDxtColorPalette(palette, colorBlock[0], alphaEnc == DXT_ALPHA_BINARY);
        const uint32_t indices = colorBlock[1];
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
            pixels[i] = palette[(indices >> (2 * i)) & 3];
    }

    if (alphaEnc == DXT_ALPHA_EXPLICIT)
        ImgDxtDecodeAlpha4(pixels, block);
    else if (alphaEnc == DXT_ALPHA_INTERPOLATED)
        ImgDxtDecodeAlpha8(pixels, block);

    if (colorEnc == DXT_COLOR_PREMULTIPLIED) {
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            const uint32_t p = pixels[i];
            const unsigned a = Alpha(p);
            if (!a)
                continue;
            unsigned c[3] = { Blue(p), Green(p), Red(p) };
            for (unsigned & v : c) {
                v = (v * 255 + a / 2) / a;
                if (v > 255) v = 255;
            }
            pixels[i] = Argb(a, c[2], c[1], c[0]);
        }
    }
    else if (colorEnc == DXT_COLOR_SCALED) {
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            const uint32_t p = pixels[i];
            const unsigned a = Alpha(p);
            pixels[i] = Argb(255, (Red(p) * a + 128) / 255, (Green(p) * a + 128) / 255, (Blue(p) * a + 128) / 255);
        }
    }
}

//===========================================================================
void ImgDxtEncodeSolidColor (uint32_t block[], uint32_t color, bool allowThreeColour) {
    // Per channel (red, green, blue): the two nearest n-bit values and the colour's
    // position between them in twelfths.
    static const unsigned bits[3] = { 5, 6, 5 };
    const unsigned value[3] = { Red(color), Green(color), Blue(color) };
    unsigned first[3], second[3];
    unsigned sum = 0, m = 0;
    for (unsigned c = 0; c < 3; ++c) {
        const unsigned n = bits[c], v = value[c];
        const unsigned lo = (v - (v >> n)) >> (8 - n);
        const unsigned loW = EQ_UP(8, n, lo);
        const unsigned hiW = EQ_UP(8, n, lo + 1);
        const unsigned p = (v - loW) * 12 / (hiW - loW);
        if (p < 2)       { first[c] = lo;     second[c] = lo; }
        else if (p < 6)  { first[c] = lo;     second[c] = lo + 1; }
        else if (p <= 9) { first[c] = lo + 1; second[c] = lo; }
        else             { first[c] = lo + 1; second[c] = lo + 1; }
        if (first[c] != second[c]) {
            sum += first[c] == lo ? p : 12 - p;
            ++m;
        }
    }
    unsigned a = (first[0] << 11) | (first[1] << 5) | first[2];
    unsigned b = (second[0] << 11) | (second[1] << 5) | second[2];
    unsigned pos = m ? (sum + m / 2) / m : 0;

    const bool three = allowThreeColour && (pos == 5 || pos == 6 || !m);
    if (!m && !three) {
        // Separate the ends so that the block is in four-colour mode.
        if (b == 0xFFFF) {
            pos = 12;
            --a;
        }
        else {
            pos = 0;
            ++b;
        }
    }
    if ((a <= b) != three) {
        const unsigned t = a;
        a = b;
        b = t;
        pos = 12 - pos;
    }

    unsigned index;
    if (three)          index = 2;
    else if (pos < 2)   index = 0;
    else if (pos <= 5)  index = 2;
    else if (pos < 10)  index = 3;
    else                index = 1;
    block[0] = a | (b << 16);
    block[1] = index * 0x55555555u;
}


//===========================================================================
// Block-to-block blitters: each works on whole blocks of its rectangle.
//===========================================================================
namespace {

// DXT1 from DXT3: opaque and empty blocks keep their colour block; others are re-coded
// with binary alpha.
void Dxt1FromDxt3 (uint8_t * dest, const uint8_t * source) {
    uint32_t block[4];
    ImgDxtRead(block, source, 4);
    uint32_t out[2] = { block[2], block[3] };
    if (block[0] == 0xFFFFFFFF && block[1] == 0xFFFFFFFF) {
        // opaque: the colour block as it is
    }
    else if (!block[0] && !block[1]) {
        out[0] = (block[2] & 0xFFFF) * 0x10001;
        out[1] = 0xFFFFFFFF;
    }
    else {
        uint32_t pixels[DXT_BLOCK_PIXELS];
        ImgDxtDecodeBlock(pixels, block, DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN);
        ImgDxtEncodeColorOnly(out, pixels, DXT_ALPHA_BINARY, DXT_COLOR_PLAIN);
    }
    ImgDxtWrite(dest, out, 2);
}

// DXT3 from DXT5: the interpolated alphas re-coded as nibbles, the colour block copied.
void Dxt3FromDxt5 (uint8_t * dest, const uint8_t * source) {
    uint32_t block[4];
    ImgDxtRead(block, source, 4);
    ImgDxtAlpha8ToAlpha4(block, block);
    ImgDxtWrite(dest, block, 4);
}

// True when every code of an interpolated alpha block is `code`.
bool AllCodes (const uint32_t alpha[2], unsigned code) {
    const uint64_t codes = ((uint64_t)alpha[1] << 16) | (alpha[0] >> 16);
    return codes == code * 0x249249249249ull;   // 16 fields of 3 bits
}

// DXT1 from DXTL: full and zero scales are recognised; others multiply the colour by the
// scale and re-code it opaque.
void Dxt1FromDxtl (uint8_t * dest, const uint8_t * source) {
    uint32_t block[4];
    ImgDxtRead(block, source, 4);
    const unsigned a0 = block[0] & 0xFF, a1 = (block[0] >> 8) & 0xFF;
    uint32_t out[2] = { block[2], block[3] };
    if ((a0 == 255 && AllCodes(block, 0)) || (a1 >= a0 && AllCodes(block, 7))) {
        // every scale 255: the colour block as it is
    }
    else if ((a1 == 0 && AllCodes(block, 1)) || (a0 == 0 && AllCodes(block, 0))) {
        out[0] = 0x00000001;     // opaque black: colour 0 = 1, colour 1 = 0, all indices 1
        out[1] = 0x55555555;
    }
    else {
        uint32_t pixels[DXT_BLOCK_PIXELS];
        ImgDxtDecodeBlock(pixels, block, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN);
        ImgDxtEncodeColorOnly(out, pixels, DXT_ALPHA_NONE, DXT_COLOR_PREMULTIPLIED);
    }
    ImgDxtWrite(dest, out, 2);
}

// DXT1 alpha only: the source's transparency mask on the destination's colours.
void Dxt1AlphaFromDxt1 (uint8_t * dest, const uint8_t * source) {
    uint32_t src[2], dst[2];
    ImgDxtRead(src, source, 2);
    ImgDxtRead(dst, dest, 2);
    const unsigned s0 = src[0] & 0xFFFF, s1 = src[0] >> 16;
    const unsigned d0 = dst[0] & 0xFFFF, d1 = dst[0] >> 16;
    const bool sourceFour = s0 > s1, destFour = d0 > d1;
    if ((!sourceFour && src[1] == 0xFFFFFFFF && !destFour && dst[1] == src[1]) || (sourceFour && destFour))
        return;
    // Index 3 is transparent only in a three-colour block: a four-colour source is opaque.
    uint32_t indices = 0;
    if (!sourceFour) {
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
            if (((src[1] >> (2 * i)) & 3) == 3)
                indices |= 3u << (2 * i);
    }
    const uint32_t out[2] = { d0 < d1 ? d0 | (d1 << 16) : d1 | (d0 << 16), indices };
    ImgDxtWrite(dest, out, 2);
}

// DXT3 and DXT5 alpha only: the source's alpha block replaces the destination's.
void AlphaBlockFromSame (uint8_t * dest, const uint8_t * source) {
    memcpy(dest, source, 8);
}


CImgDxtBlockBlitter s_dxt1FromDxt3(GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0, Dxt1FromDxt3);
CImgDxtBlockBlitter s_dxt3FromDxt5(GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0, Dxt3FromDxt5);
CImgDxtBlockBlitter s_dxt1FromDxtl(GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0, Dxt1FromDxtl);
CImgDxtBlockBlitter s_dxt1AlphaFromDxt1(GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_PRESERVE_DEST_RGB, Dxt1AlphaFromDxt1);
CImgDxtBlockBlitter s_dxt3AlphaFromDxt3(GR_FORMAT_DXT3, GR_FORMAT_DXT3, GR_BLT_PRESERVE_DEST_RGB, AlphaBlockFromSame);
CImgDxtBlockBlitter s_dxt5AlphaFromDxt5(GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_PRESERVE_DEST_RGB, AlphaBlockFromSame);

} // namespace
