// Palettes: the inverse palette that maps colours to the nearest entry of a 256-entry
// ARGB 8888 palette, built once per conversion into a paletted image.
#pragma once
#include <cstdint>

const unsigned IMG_INVERSE_TRANSPARENT = 65536;           // index used for transparent pixels
const unsigned IMG_INVERSE_BYTES       = 65536 + 1;

// Byte c (an RGB 565 colour) is the nearest entry among those with alpha >= 128; byte
// IMG_INVERSE_TRANSPARENT is the entry of smallest alpha. A palette without any opaque
// entry maps every colour to that entry. Free with ImgPalFreeInverse.
uint8_t * ImgPalBuildInverse (const uint32_t palette[256]);
void      ImgPalFreeInverse (uint8_t * inverse);

// Whether any entry has an alpha other than 255.
bool      ImgPalHasAlpha (const uint32_t palette[256]);
