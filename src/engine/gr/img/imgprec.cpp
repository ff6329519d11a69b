/*
 * Builds the channel-width and alpha tables at compile time and publishes them through the
 * references declared in the header. Constexpr constructors fill one flat array with the twelve
 * width conversions, placed by the header's offsets, and two arrays for 16-level alpha. A static
 * object then recomputes every entry with asserts before main. Nothing writes to the tables
 * afterwards, so readers need no locking.
 */
#include "engine/gr/img/imgprec.h"
#include "base/rtl/err.h"

namespace {

struct PrecTable {
    uint32_t e[IMG_PREC_ENTRIES];

    // One table per rule, indexed by the n-bit input.
    constexpr void Fill (unsigned offset, unsigned m, unsigned n) {
        // m and n must differ, since EQ_DN shifts by n - m - 1. Widening 0xA from 4 to 8 bits
        // gives 0xAA; narrowing 200 from 8 to 5 gives (200 - 6 + 4) >> 3 = 24.
        for (uint32_t a = 0; a < (1u << n); ++a)
            e[offset + a] = m > n ? EQ_UP(m, n, a) : EQ_DN(m, n, a);
    }
    constexpr PrecTable () : e() {
        Fill(IMG_PREC_UP_5_4, 5, 4);
        Fill(IMG_PREC_UP_6_4, 6, 4);
        Fill(IMG_PREC_UP_8_4, 8, 4);
        Fill(IMG_PREC_DN_4_5, 4, 5);
        Fill(IMG_PREC_UP_6_5, 6, 5);
        Fill(IMG_PREC_UP_8_5, 8, 5);
        Fill(IMG_PREC_DN_4_6, 4, 6);
        Fill(IMG_PREC_DN_5_6, 5, 6);
        Fill(IMG_PREC_UP_8_6, 8, 6);
        Fill(IMG_PREC_DN_4_8, 4, 8);
        Fill(IMG_PREC_DN_5_8, 5, 8);
        Fill(IMG_PREC_DN_6_8, 6, 8);
    }
};

struct AlphaTables {
    uint32_t blend[16][256];
    uint32_t expand[16];

    constexpr AlphaTables () : blend(), expand() {
        for (uint32_t alpha = 0; alpha < 8; ++alpha) {
            for (uint32_t value = 0; value < 256; ++value) {
                // Computes the lower half with rounding and takes the upper half by subtraction,
                // so each pair adds up exactly: value 100 gives 508 / 15 = 33 at level 5 and 67 at
                // level 10.
                blend[alpha][value]      = (value * alpha + 8) / 15;
                blend[15 - alpha][value] = value - blend[alpha][value];
            }
        }
        // Multiplying by 0x11 repeats the 4 bits: level 9 becomes 0x99 in the top byte, and 15
        // becomes 0xFF.
        for (uint32_t alpha = 0; alpha < 16; ++alpha)
            expand[alpha] = 0x11000000 * alpha;
    }
};

constexpr PrecTable   s_prec;
constexpr AlphaTables s_alpha;

// Both checks run before main, as the tables are read by every conversion.
struct CheckAtStartUp {
    CheckAtStartUp () { ImgPrecCheck(); ImgAlphaCheck(); }
} s_checkAtStartUp;

} // namespace

// These references are constant-initialised, so the start-up check may use them although its
// object is defined above them.
const uint32_t (& g_imgPrecTable)[IMG_PREC_ENTRIES] = s_prec.e;
const uint32_t (& g_alphaBlendTable)[16][256]       = s_alpha.blend;
const uint32_t (& g_alphaExpandTable)[16]           = s_alpha.expand;

void ImgPrecCheck () {
    // The running offset ignores the named ones, so this also proves that the tables lie back to
    // back in this order. A new table needs its Fill, its offset and its loop in the same place.
    unsigned offset = 0;
    for (uint32_t a = 0; a < 16; ++a, ++offset)  ASSERT(g_imgPrecTable[offset] == EQ_UP(5, 4, a));
    for (uint32_t a = 0; a < 16; ++a, ++offset)  ASSERT(g_imgPrecTable[offset] == EQ_UP(6, 4, a));
    for (uint32_t a = 0; a < 16; ++a, ++offset)  ASSERT(g_imgPrecTable[offset] == EQ_UP(8, 4, a));
    for (uint32_t a = 0; a < 32; ++a, ++offset)  ASSERT(g_imgPrecTable[offset] == EQ_DN(4, 5, a));
    for (uint32_t a = 0; a < 32; ++a, ++offset)  ASSERT(g_imgPrecTable[offset] == EQ_UP(6, 5, a));
    for (uint32_t a = 0; a < 32; ++a, ++offset)  ASSERT(g_imgPrecTable[offset] == EQ_UP(8, 5, a));
    for (uint32_t a = 0; a < 64; ++a, ++offset)  ASSERT(g_imgPrecTable[offset] == EQ_DN(4, 6, a));
    for (uint32_t a = 0; a < 64; ++a, ++offset)  ASSERT(g_imgPrecTable[offset] == EQ_DN(5, 6, a));
    for (uint32_t a = 0; a < 64; ++a, ++offset)  ASSERT(g_imgPrecTable[offset] == EQ_UP(8, 6, a));
    for (uint32_t a = 0; a < 256; ++a, ++offset) ASSERT(g_imgPrecTable[offset] == EQ_DN(4, 8, a));
    for (uint32_t a = 0; a < 256; ++a, ++offset) ASSERT(g_imgPrecTable[offset] == EQ_DN(5, 8, a));
    for (uint32_t a = 0; a < 256; ++a, ++offset) ASSERT(g_imgPrecTable[offset] == EQ_DN(6, 8, a));
    ASSERT(offset == IMG_PREC_ENTRIES);
}

void ImgAlphaCheck () {
    for (uint32_t alpha = 0; alpha < 8; ++alpha) {
        for (uint32_t value = 0; value < 256; ++value) {
            ASSERT(g_alphaBlendTable[alpha][value] == (value * alpha + 0x8) / 0xf);
            ASSERT(g_alphaBlendTable[0xf - alpha][value] == value - g_alphaBlendTable[alpha][value]);
        }
    }
    for (uint32_t alpha = 0; alpha < 16; ++alpha)
        ASSERT(g_alphaExpandTable[alpha] == 0x11000000 * alpha);
}
