// Pixel formats: the one definition of every format's class, bit counts, block size,
// channel masks and name, and the conversion of single packed pixels.
// Constant data and pure functions: any thread.
#pragma once
#include <cstdint>

enum EGrFormat : uint32_t {
    GR_FORMAT_ARGB8888,
    GR_FORMAT_XRGB8888,
    GR_FORMAT_ARGB4444,
    GR_FORMAT_ARGB1555,
    GR_FORMAT_RGB888,
    GR_FORMAT_RGB565,
    GR_FORMAT_RGB555,
    GR_FORMAT_R32F,
    GR_FORMAT_AL88,
    GR_FORMAT_AL44,
    GR_FORMAT_AL8,
    GR_FORMAT_L8,
    GR_FORMAT_A8,
    GR_FORMAT_P8,
    GR_FORMAT_VU88,
    GR_FORMAT_DXT1,
    GR_FORMAT_DXT2,
    GR_FORMAT_DXT3,
    GR_FORMAT_DXT4,
    GR_FORMAT_DXT5,
    GR_FORMAT_DXTA,
    GR_FORMAT_DXTL,
    GR_FORMAT_DXTN,
    GR_FORMATS                  // also "no image" where a format is reported
};

struct Coord2u {
    uint32_t x;
    uint32_t y;
};

// Class flags (ImgFmtClassify).
const uint32_t IMG_FMT_COMPRESSED       = 0x001;  // stored in 4 x 4 blocks
const uint32_t IMG_FMT_PACKED_COLOR     = 0x002;  // B, G, R, A bit fields from bit 0
const uint32_t IMG_FMT_PACKED_LUMINANCE = 0x004;  // luminance (red position) and alpha
const uint32_t IMG_FMT_PALETTED         = 0x008;  // 8-bit indices into 256 ARGB 8888 entries
const uint32_t IMG_FMT_COLOR            = 0x010;
const uint32_t IMG_FMT_ALPHA            = 0x020;
const uint32_t IMG_FMT_ALPHA_1BIT       = 0x040;
const uint32_t IMG_FMT_ALPHA_FULL       = 0x080;  // 4 or more alpha bits
const uint32_t IMG_FMT_LUMINANCE        = 0x100;
const uint32_t IMG_FMT_NORMALMAP        = 0x200;
const uint32_t IMG_FMT_SIGNED           = 0x400;

const uint32_t DXT_BLOCK_CX = 4;
const uint32_t DXT_BLOCK_CY = 4;

// Every function asserts "format < GR_FORMATS".
uint32_t        ImgFmtClassify (EGrFormat format);
uint32_t        ImgFmtGetBitCount (EGrFormat format);    // bits per pixel
uint32_t        ImgFmtGetAlphaBits (EGrFormat format);   // as written to TGA headers
void            ImgFmtGetBlockSize (Coord2u * blockSize, EGrFormat format);  // 4 x 4 or 1 x 1
const wchar_t * ImgFmtGetName (EGrFormat format);

// Bit masks in the order blue, green, red, alpha; zero for formats without bit fields.
void      ImgFmtGetMasks (uint32_t masks[4], EGrFormat format);
// First packed format (luminance or colour class) with exactly these masks, else GR_FORMATS.
EGrFormat ImgFmtFindByMasks (const uint32_t masks[4], bool luminance);

// Converts one pixel between two packed formats (colour or luminance classes).
uint32_t  ImgFmtConvertPixel (EGrFormat destFormat, EGrFormat sourceFormat, uint32_t value);
