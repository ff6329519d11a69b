/*
 * Adjusts the colours of an image in place, mip level by mip level, with a 3 x 4 matrix whose rows
 * and first three columns run blue, green, red and whose last column is an offset on the 0 to 255
 * scale. The matrix builders each compose one more operation onto the caller's matrix, which must
 * start as an identity or another valid matrix. ImgAdjustColor turns the result into 16.16 fixed
 * point and hands it to the adjuster registered for the format. Adjusters are static objects whose
 * constructors fill one table, so lookups work only after static initialization.
 */
#include "engine/gr/img/imgadj.h"
#include "engine/gr/img/imgbltlocal.h"
#include "engine/gr/img/imglocal.h"
#include <cmath>
#include <cstring>

namespace {

using namespace IImgBlt;

const CImgColorAdjuster * s_adjusters[GR_FORMATS];   // zero before any constructor runs

typedef const int32_t (* Fixed)[4];     // rows of the fixed-point matrix

//===========================================================================
// Matrices
//===========================================================================
void Multiply (const ImgColorMatrix & b, ImgColorMatrix * m) {
    // The product is b x m, so b acts after everything already in m. It is built in a local
    // because every entry of m is still being read while results are produced.
    ImgColorMatrix r;
    for (unsigned row = 0; row < 3; ++row) {
        for (unsigned col = 0; col < 4; ++col) {
            // Treats both matrices as 4 x 4 with a last row of 0, 0, 0, 1: b's own offset is added
            // to m's offset after b has transformed it.
            float v = col == 3 ? b.m[row][3] : 0.0f;
            for (unsigned k = 0; k < 3; ++k)
                v += b.m[row][k] * m->m[k][col];
            r.m[row][col] = v;
        }
    }
    *m = r;
}

// Orthonormal frame whose last row is the grey axis (columns blue, green, red).
const ImgColorMatrix s_frame = { {
    { 0.707107f, 0.0f, -0.707107f, 0.0f },
    { -0.408248f, 0.816497f, -0.408248f, 0.0f },
    { 0.57735f, 0.57735f, 0.57735f, 0.0f },
} };

// Serves as the inverse of an orthonormal matrix. The offset column is not carried over and stays
// zero, so it suits only matrices without one.
ImgColorMatrix Transposed (const ImgColorMatrix & a) {
    ImgColorMatrix t = {};
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            t.m[r][c] = a.m[c][r];
    return t;
}

//===========================================================================
// Applying
//===========================================================================
inline uint32_t Apply (Fixed f, unsigned row, uint32_t b, uint32_t g, uint32_t r) {
    // Coefficients are 16.16 and channels 0 to 255, so the sum needs 64 bits. Clamping before the
    // shift limits the result to 0 to 255: a coefficient of 1.5 is 98304, and 98304 * 200 =
    // 19660800 is cut to 0xFFFFFF, giving 255. Fractions are dropped, not rounded.
    int64_t v = (int64_t)f[row][0] * b + (int64_t)f[row][1] * g + (int64_t)f[row][2] * r + f[row][3];
    if (v < 0)
        v = 0;
    else if (v > 0xFFFFFF)
        v = 0xFFFFFF;
    return (uint32_t)(v >> 16);
}

// Blue, green, red through the matrix, in place.
inline void ApplyRgb (Fixed f, uint32_t & b, uint32_t & g, uint32_t & r) {
    // All three results are taken from the old channels before any is stored, since the arguments
    // are references and each row reads all of them.
    const uint32_t nb = Apply(f, 0, b, g, r), ng = Apply(f, 1, b, g, r), nr = Apply(f, 2, b, g, r);
    b = nb;
    g = ng;
    r = nr;
}

inline uint32_t ApplyArgb (Fixed f, uint32_t p) {
    uint32_t b = B(p), g = G(p), r = R(p);
    ApplyRgb(f, b, g, r);
    return (p & 0xFF000000) | (r << 16) | (g << 8) | b;
}

// A grey taken as (g, g, g), adjusted, and reduced to the grey of the result.
inline uint32_t ApplyGrey (Fixed f, uint32_t l) {
    uint32_t b = l, g = l, r = l;
    ApplyRgb(f, b, g, r);
    // The weights add up to 65793, not 65536, so that the truncating shift returns an unchanged
    // grey exactly: 65793 * 255 = 0xFFFFFF, which shifts down to 255.
    return (4701 * b + 46649 * g + 14443 * r) >> 16;
}

inline uint16_t Apply565 (Fixed f, uint32_t p) {
    // Red is not masked, so p must have nothing above its low 16 bits.
    uint32_t b = ImgUp5(p & 0x1F), g = ImgUp6((p >> 5) & 0x3F), r = ImgUp5(p >> 11);
    ApplyRgb(f, b, g, r);
    return (uint16_t)((ImgDn5(r) << 11) | (ImgDn6(g) << 5) | ImgDn5(b));
}

void Adjust8888 (uint32_t & p, Fixed f) { p = ApplyArgb(f, p); }

void Adjust4444 (uint16_t & p, Fixed f) {
    uint32_t b = ImgUp4(p & 0xF), g = ImgUp4((p >> 4) & 0xF), r = ImgUp4((p >> 8) & 0xF);
    ApplyRgb(f, b, g, r);
    p = (uint16_t)((p & 0xF000) | (ImgDn4(r) << 8) | (ImgDn4(g) << 4) | ImgDn4(b));
}

void Adjust1555 (uint16_t & p, Fixed f) {
    uint32_t b = ImgUp5(p & 0x1F), g = ImgUp5((p >> 5) & 0x1F), r = ImgUp5((p >> 10) & 0x1F);
    ApplyRgb(f, b, g, r);
    p = (uint16_t)((p & 0x8000) | (ImgDn5(r) << 10) | (ImgDn5(g) << 5) | ImgDn5(b));
}

void AdjustRgb888 (Rgb888 & p, Fixed f) {
    uint32_t b = p.b, g = p.g, r = p.r;
    ApplyRgb(f, b, g, r);
    p.b = (uint8_t)b;
    p.g = (uint8_t)g;
    p.r = (uint8_t)r;
}

void Adjust565 (uint16_t & p, Fixed f) { p = Apply565(f, p); }

// The unused top bit becomes 0.
void Adjust555 (uint16_t & p, Fixed f) {
    uint32_t b = ImgUp5(p & 0x1F), g = ImgUp5((p >> 5) & 0x1F), r = ImgUp5((p >> 10) & 0x1F);
    ApplyRgb(f, b, g, r);
    p = (uint16_t)((ImgDn5(r) << 10) | (ImgDn5(g) << 5) | ImgDn5(b));
}

void AdjustAl88 (uint16_t & p, Fixed f) { p = (uint16_t)((p & 0xFF00) | ApplyGrey(f, p & 0xFF)); }

void AdjustAl44 (uint8_t & p, Fixed f) {
    p = (uint8_t)((p & 0xF0) | ImgDn4(ApplyGrey(f, ImgUp4(p & 0xF))));
}

// AL 8 and L 8: for AL 8 this changes the alpha as well, the byte being both.
void AdjustL8 (uint8_t & p, Fixed f) { p = (uint8_t)ApplyGrey(f, p); }

// The per-pixel rule is a template argument, so one loop serves every uncompressed format and the
// rule can be inlined into it.
template <class T, void (* Rule) (T &, Fixed)>
class TAdjustPixels : public CImgColorAdjuster {
public:
    explicit TAdjustPixels (EGrFormat format) : CImgColorAdjuster(format) {}

    void Adjust (void * bits, Coord2u dims, const int32_t fixed[3][4]) const override {
        T * p = (T *)bits;
        // Pixels are taken as tightly packed, with no padding between rows. The cast comes first
        // so that the product is formed in size_t.
        const size_t count = (size_t)dims.x * dims.y;
        for (size_t i = 0; i < count; ++i)
            Rule(p[i], fixed);
    }
};

//===========================================================================
// Block formats
//===========================================================================
// Adjusts the two end colours of a colour block and keeps what its indices mean.
// `keepMode`: DXT1 keeps a three-colour block in three-colour mode (index 3 stays
// transparent); the formats with an alpha block are always left in four-colour mode.
void AdjustColorBlock (uint8_t * block, Fixed f, bool keepMode) {
    uint16_t c[2];
    uint32_t indices;
    memcpy(c, block, 4);
    memcpy(&indices, block + 4, 4);
    // Decided from the original end colours, because the matrix can reverse their order, as a
    // negative contrast does.
    const bool fourColour = !keepMode || c[0] > c[1];
    uint16_t n0 = Apply565(f, c[0]), n1 = Apply565(f, c[1]);
    // The order of the end colours selects the block's mode, so a reversed pair is swapped back
    // and the indices are remapped to match. If 0xFFFF and 0 become 0 and 0xFFFF in a four-colour
    // block, the swap puts the adjusted first colour in second place, and index 0 becomes 1 to
    // follow it. An equal three-colour pair needs no swap.
    if (fourColour ? n0 < n1 : n0 > n1) {
        const uint16_t t = n0;
        n0 = n1;
        n1 = t;
        if (fourColour)
            indices ^= 0x55555555;                    // 0 and 1, 2 and 3 trade places
        else
            indices ^= ~indices >> 1 & 0x55555555;    // only 0 and 1: 2 is the mean, 3 transparent
    }
    if (fourColour && n0 == n1)
        indices = 0;                                  // an equal pair reads as three-colour: no index 3
    c[0] = n0;
    c[1] = n1;
    memcpy(block, c, 4);
    memcpy(block + 4, &indices, 4);
}

class CAdjustDxt : public CImgColorAdjuster {
public:
    explicit CAdjustDxt (EGrFormat format)
        : CImgColorAdjuster(format), m_blockBytes(DxtBlockBytes(format)), m_format(format) {}

    void Adjust (void * bits, Coord2u dims, const int32_t fixed[3][4]) const override {
        // Partial blocks at the right and bottom edges count as whole ones: 5 x 5 pixels take 2 x
        // 2 blocks.
        const size_t blocks = (size_t)((dims.x + 3) / 4) * ((dims.y + 3) / 4);
        uint8_t * block = (uint8_t *)bits;
        for (size_t i = 0; i < blocks; ++i, block += m_blockBytes) {
            if (m_format == GR_FORMAT_DXT1)
                AdjustColorBlock(block, fixed, true);
            else if (m_format != GR_FORMAT_DXTL)
                AdjustColorBlock(block + 8, fixed, false);
            else
                AdjustDecoded(block, fixed);
        }
    }

private:
    // DXTL: each decoded pixel through the matrix (alpha kept), encoded again.
    static void AdjustDecoded (uint8_t * bits, Fixed f) {
        uint32_t block[4], pixels[DXT_BLOCK_PIXELS];
        unsigned count;
        memcpy(block, bits, 16);
        ImgDxtDecodeBlock(pixels, block, DXT_ALPHA_INTERPOLATED, DXT_COLOR_SCALED);
        for (uint32_t & p : pixels)
            p = ApplyArgb(f, p);
        ImgDxtEncodeBlock(block, &count, pixels, DXT_ALPHA_INTERPOLATED, DXT_COLOR_SCALED);
        // The encoder reports its output length in 32-bit words.
        memcpy(bits, block, count * 4);
    }

    unsigned  m_blockBytes;
    EGrFormat m_format;
};

//===========================================================================
// Registrations
//===========================================================================
TAdjustPixels<uint32_t, Adjust8888>   s_argb8888(GR_FORMAT_ARGB8888);
TAdjustPixels<uint32_t, Adjust8888>   s_xrgb8888(GR_FORMAT_XRGB8888);
TAdjustPixels<uint16_t, Adjust4444>   s_argb4444(GR_FORMAT_ARGB4444);
TAdjustPixels<uint16_t, Adjust1555>   s_argb1555(GR_FORMAT_ARGB1555);
TAdjustPixels<Rgb888,   AdjustRgb888> s_rgb888(GR_FORMAT_RGB888);
TAdjustPixels<uint16_t, Adjust565>    s_rgb565(GR_FORMAT_RGB565);
TAdjustPixels<uint16_t, Adjust555>    s_rgb555(GR_FORMAT_RGB555);
TAdjustPixels<uint16_t, AdjustAl88>   s_al88(GR_FORMAT_AL88);
TAdjustPixels<uint8_t,  AdjustAl44>   s_al44(GR_FORMAT_AL44);
TAdjustPixels<uint8_t,  AdjustL8>     s_al8(GR_FORMAT_AL8);
TAdjustPixels<uint8_t,  AdjustL8>     s_l8(GR_FORMAT_L8);
// The constructor registers `this`, so each element must be constructed directly in the array; a
// copy would leave the table pointing at a temporary.
CAdjustDxt s_dxt[] = {
    CAdjustDxt(GR_FORMAT_DXT1), CAdjustDxt(GR_FORMAT_DXT2), CAdjustDxt(GR_FORMAT_DXT3),
    CAdjustDxt(GR_FORMAT_DXT4), CAdjustDxt(GR_FORMAT_DXT5), CAdjustDxt(GR_FORMAT_DXTL),
};

} // namespace

// Runs before the derived part exists, so it only stores the pointer and must not call Adjust. A
// format takes one adjuster, and the object has to live as long as lookups are made.
CImgColorAdjuster::CImgColorAdjuster (EGrFormat format) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!s_adjusters[format]);
    s_adjusters[format] = this;
}

// Returns null for a format that is out of range or has no adjuster, so callers can test for
// support before ImgAdjustColor, which asserts instead.
const CImgColorAdjuster * ImgFindColorAdjuster (EGrFormat format) {
    return format < GR_FORMATS ? s_adjusters[format] : nullptr;
}

void ImgColorMatrixIdentity (ImgColorMatrix * m) {
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c)
            m->m[r][c] = r == c ? 1.0f : 0.0f;
}

void ImgColorMatrixConcat (const ImgColorMatrix & b, ImgColorMatrix * m) { Multiply(b, m); }

void ImgColorMatrixContrastRgb (ImgColorMatrix * m, float blue, float green, float red, float contrast) {
    const float brightness[3] = { blue, green, red };
    ImgColorMatrix b = {};
    for (unsigned r = 0; r < 3; ++r) {
        b.m[r][r] = contrast;
        // With brightness 0 the level 128 stays fixed: contrast 2 gives an offset of -128, so 64
        // goes to 0 and 192 to 256, clamped later to 255. Brightness moves the result by 256 per
        // unit.
        b.m[r][3] = (2 * brightness[r] + 1 - contrast) * 128;
    }
    Multiply(b, m);
}

void ImgColorMatrixBrightnessContrast (ImgColorMatrix * m, float brightness, float contrast) {
    ImgColorMatrixContrastRgb(m, brightness, brightness, brightness, contrast);
}

// Offsets already in the matrix are scaled too, so scaling after a brightness change differs from
// scaling before it.
void ImgColorMatrixScale (ImgColorMatrix * m, float blue, float green, float red) {
    ImgColorMatrix b = {};
    b.m[0][0] = blue;
    b.m[1][1] = green;
    b.m[2][2] = red;
    Multiply(b, m);
}

void ImgColorMatrixHsv (ImgColorMatrix * m, float hue, float saturation, float value) {
    // The hue is an angle in radians. Saturation multiplies the distance from the grey axis: 0
    // collapses a colour to the plain mean of its channels, 1 leaves it alone.
    const float s = saturation * std::sin(hue), c = saturation * std::cos(hue);
    const ImgColorMatrix rotate = { {
        { c, s, 0.0f, 0.0f },
        { -s, c, 0.0f, 0.0f },
        { 0.0f, 0.0f, value, 0.0f },
    } };
    // Goes into the frame, turns and scales there, and comes back by the transpose. Greys lie on
    // the frame's last axis, so hue and saturation do not move them; only value scales them.
    Multiply(s_frame, m);
    Multiply(rotate, m);
    Multiply(Transposed(s_frame), m);
}

void ImgAdjustColor (void * const bits[], EGrFormat format, Coord2u dims, unsigned levels,
                     const ImgColorMatrix * matrix) {
    ASSERT(ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE));
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levels);
    ASSERT(matrix);
    const CImgColorAdjuster * adj = s_adjusters[format];
    ASSERT(adj);

    // Converted once for all levels. Each entry, offsets included, must stay below 32768 in
    // magnitude to fit 16.16 in an int32_t.
    int32_t fixed[3][4];
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c)
            fixed[r][c] = (int32_t)(matrix->m[r][c] * 65536.0f);
    Coord2u extent = dims;
    // bits holds one pointer per level, largest first, and each extent is derived from the
    // previous one.
    for (unsigned level = 0; level < levels; ++level) {
        adj->Adjust(bits[level], extent, fixed);
        extent = ImgLevelDims(extent, 1);
    }
}
