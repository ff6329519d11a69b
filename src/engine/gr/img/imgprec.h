// Channel-width conversion tables shared by every converter, and the alpha tables of
// 16-level blending. Constant data, verified once at start-up.
#pragma once
#include <cstdint>

// Widens the n-bit value a to m bits by bit replication.
constexpr uint32_t EQ_UP (unsigned m, unsigned n, uint32_t a) {
    return (a << (m - n)) | (a >> (2 * n - m));
}
// Narrows the n-bit value a to m bits, rounding so that EQ_DN(EQ_UP(v)) == v.
constexpr uint32_t EQ_DN (unsigned m, unsigned n, uint32_t a) {
    return (a - (a >> m) + (1u << (n - m - 1))) >> (n - m);
}

// Offsets of the twelve tables inside g_imgPrecTable, indexed by the input value.
const unsigned IMG_PREC_UP_5_4  = 0;     // EQ_UP(5, 4, a), 16 entries
const unsigned IMG_PREC_UP_6_4  = 16;    // EQ_UP(6, 4, a), 16
const unsigned IMG_PREC_UP_8_4  = 32;    // EQ_UP(8, 4, a), 16
const unsigned IMG_PREC_DN_4_5  = 48;    // EQ_DN(4, 5, a), 32
const unsigned IMG_PREC_UP_6_5  = 80;    // EQ_UP(6, 5, a), 32
const unsigned IMG_PREC_UP_8_5  = 112;   // EQ_UP(8, 5, a), 32
const unsigned IMG_PREC_DN_4_6  = 144;   // EQ_DN(4, 6, a), 64
const unsigned IMG_PREC_DN_5_6  = 208;   // EQ_DN(5, 6, a), 64
const unsigned IMG_PREC_UP_8_6  = 272;   // EQ_UP(8, 6, a), 64
const unsigned IMG_PREC_DN_4_8  = 336;   // EQ_DN(4, 8, a), 256
const unsigned IMG_PREC_DN_5_8  = 592;   // EQ_DN(5, 8, a), 256
const unsigned IMG_PREC_DN_6_8  = 848;   // EQ_DN(6, 8, a), 256
const unsigned IMG_PREC_ENTRIES = 1104;

extern const uint32_t (& g_imgPrecTable)[IMG_PREC_ENTRIES];

// Widening to and narrowing from 8 bits. They compute the table's rule in place of the
// lookup: the same values (ImgPrecCheck), and loops over pixels can then be vectorised.
inline uint32_t ImgUp4 (uint32_t v) { return EQ_UP(8, 4, v); }
inline uint32_t ImgUp5 (uint32_t v) { return EQ_UP(8, 5, v); }
inline uint32_t ImgUp6 (uint32_t v) { return EQ_UP(8, 6, v); }
inline uint32_t ImgDn4 (uint32_t v) { return EQ_DN(4, 8, v); }
inline uint32_t ImgDn5 (uint32_t v) { return EQ_DN(5, 8, v); }
inline uint32_t ImgDn6 (uint32_t v) { return EQ_DN(6, 8, v); }

// Verifies g_imgPrecTable against its rules (asserts on a mismatch). Run at start-up.
void ImgPrecCheck ();

// [alpha][value] for a 4-bit alpha: [a][v] + [15 - a][v] == v, so the two halves of a
// blend always sum to the value.
extern const uint32_t (& g_alphaBlendTable)[16][256];
// A 4-bit alpha widened to the top byte of an ARGB 8888 pixel.
extern const uint32_t (& g_alphaExpandTable)[16];

// Blend level 0..15 of an 8-bit alpha (not EQ_DN: differs for a few values).
inline uint32_t ImgBlendLevel (uint32_t alpha) { return (alpha * 15 + 128) / 255; }
// One channel of the source drawn over the destination at blend level k.
inline uint32_t ImgBlend (uint32_t k, uint32_t source, uint32_t dest) {
    return g_alphaBlendTable[k][source] + g_alphaBlendTable[15 - k][dest];
}

void ImgAlphaCheck ();
