// DXT block codec: 16 ARGB 8888 pixels (pixel i at row i / 4, column i % 4) to and
// from the blocks of the eight block formats. Blocks are little-endian 32-bit words:
// an 8-byte alpha block (explicit or interpolated) comes before the 8-byte colour block.
// Pure functions on caller-owned memory; any thread.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

// How a block codes alpha (`alphaEnc`).
enum EImgDxtAlpha : unsigned {
    DXT_ALPHA_NONE,          // no alpha block, every pixel opaque (encoding only)
    DXT_ALPHA_BINARY,        // no alpha block, alpha < 128 is index 3 of a three-colour block
    DXT_ALPHA_EXPLICIT,      // 4 bits per pixel
    DXT_ALPHA_INTERPOLATED,  // two 8-bit ends and 3-bit codes
    DXT_ALPHA_CODINGS
};

// How a block codes colour (`colorEnc`).
enum EImgDxtColor : unsigned {
    DXT_COLOR_PLAIN,
    DXT_COLOR_PREMULTIPLIED, // colour x alpha / 255 is stored
    DXT_COLOR_SCALED,        // alpha block holds max(R, G, B); colour stored x 255 / max
    DXT_COLOR_NONE,          // no colour block; decodes to black
    DXT_COLOR_CODINGS
};

const unsigned DXT_BLOCK_PIXELS = 16;

// The codings of a block format (DXT1 .. DXTN): DXTN codes like DXT5, its blitters move
// the normal's X between red and alpha.
void ImgDxtGetCoding (EGrFormat format, unsigned * alphaEnc, unsigned * colorEnc);

// Encodes 16 pixels (which may be modified) into `block` (up to 4 words) and sets
// `count` to the words written: 2 for one alpha or colour block, 4 for both.
void ImgDxtEncodeBlock (uint32_t block[], unsigned * count, uint32_t pixels[], unsigned alphaEnc, unsigned colorEnc);

// Decodes one block into 16 pixels. DXT_ALPHA_NONE is not a decodable coding.
void ImgDxtDecodeBlock (uint32_t pixels[], const uint32_t block[], unsigned alphaEnc, unsigned colorEnc);

// The colour block closest to one colour; `allowThreeColour` admits the three-colour
// mode (which is transparent at index 3 in DXT1, so pass it for DXT1 only).
void ImgDxtEncodeSolidColor (uint32_t block[], uint32_t color, bool allowThreeColour);

// An interpolated alpha block of one alpha (0 .. 255).
void ImgDxtSolidAlphaBlock (uint32_t block[], unsigned alpha);

// Alpha blocks from and into the alpha byte of 16 pixels (decoding leaves colour alone).
void ImgDxtEncodeAlpha4 (uint32_t block[], const uint32_t pixels[]);
void ImgDxtEncodeAlpha8 (uint32_t block[], const uint32_t pixels[]);
void ImgDxtDecodeAlpha4 (uint32_t pixels[], const uint32_t block[]);
void ImgDxtDecodeAlpha8 (uint32_t pixels[], const uint32_t block[]);

// Colour block of 16 pixels; pixels with alpha below `alphaThreshold` (0 or 128) are
// transparent and put the block into three-colour mode.
void ImgDxtEncodeColor (uint32_t block[], const uint32_t pixels[], unsigned alphaThreshold);

// The eight alphas that the 3-bit codes of an interpolated alpha block select.
void ImgDxtAlphaValues (uint8_t values[8], unsigned a0, unsigned a1);

// The four ARGB colours of a colour block (word 0 holds both end colours). With
// `binaryAlpha` entries are opaque and index 3 of a three-colour block is transparent;
// without it every entry has alpha 0, ready to take an alpha block's value.
void ImgDxtColorPalette (uint32_t palette[4], uint32_t endpoints, bool binaryAlpha);

// Luma/chroma back to RGB (each 0 .. 255), the inverse of the encoder's colour space.
void ImgDxtYccToRgb (unsigned rgb[3], uint32_t y, uint32_t cb, uint32_t cr);
