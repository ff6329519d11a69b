/*
 * Answers questions about pixel formats from two constant tables indexed by the format value, one
 * of class flags and one of names, bit counts and channel widths. Channel masks are not stored but
 * built from the widths, and the search by masks and the pixel conversion rest on the same widths,
 * so a change to a row reaches all of them. Conversion goes through four 8-bit channels in the
 * order blue, green, red, alpha, with luminance carried in the red place.
 */
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgprec.h"
#include "base/rtl/err.h"

namespace {

struct FormatInfo {
    const wchar_t * name;
    // An average for block formats: a DXT1 block of 8 bytes covers 16 pixels, which gives 4.
    uint32_t bits;            // per pixel
    uint8_t  width[4];        // channel bits: blue, green, red, alpha (0 = absent)
    // Kept apart from width[3] because the two can differ: XRGB 8888 has no alpha field but
    // reports 8 here.
    uint32_t alphaBits;
};

// Rows must follow the order of EGrFormat; the assertion below checks only their number, so two
// exchanged rows would go unnoticed. Each value is a sum of class flags: 0x0B2 is full alpha
// 0x080, alpha 0x020, colour 0x010 and packed colour 0x002.
const uint32_t s_flags[] = {
    0x0B2,  // GR_FORMAT_ARGB8888
    0x012,  // GR_FORMAT_XRGB8888
    0x0B2,  // GR_FORMAT_ARGB4444
    0x072,  // GR_FORMAT_ARGB1555
    0x012,  // GR_FORMAT_RGB888
    0x012,  // GR_FORMAT_RGB565
    0x012,  // GR_FORMAT_RGB555
    0x100,  // GR_FORMAT_R32F
    0x1A4,  // GR_FORMAT_AL88
    0x1A4,  // GR_FORMAT_AL44
    0x1A4,  // GR_FORMAT_AL8
    0x104,  // GR_FORMAT_L8
    0x0A2,  // GR_FORMAT_A8
    0x078,  // GR_FORMAT_P8
    0x400,  // GR_FORMAT_VU88
    0x071,  // GR_FORMAT_DXT1
    0x0B1,  // GR_FORMAT_DXT2
    0x0B1,  // GR_FORMAT_DXT3
    0x0B1,  // GR_FORMAT_DXT4
    0x0B1,  // GR_FORMAT_DXT5
    0x0A1,  // GR_FORMAT_DXTA
    0x011,  // GR_FORMAT_DXTL
    0x201,  // GR_FORMAT_DXTN
};
static_assert(ARRSIZE(s_flags) == GR_FORMATS, "s_flags out of step with EGrFormat");

const FormatInfo s_info[] = {
    { L"ARGB 8888", 32, { 8, 8, 8, 8 }, 8 },  // GR_FORMAT_ARGB8888
    { L"XRGB 8888", 32, { 8, 8, 8, 0 }, 8 },  // GR_FORMAT_XRGB8888
    { L"ARGB 4444", 16, { 4, 4, 4, 4 }, 4 },  // GR_FORMAT_ARGB4444
    { L"ARGB 1555", 16, { 5, 5, 5, 1 }, 1 },  // GR_FORMAT_ARGB1555
    { L"RGB 888",   24, { 8, 8, 8, 0 }, 0 },  // GR_FORMAT_RGB888
    { L"RGB 565",   16, { 5, 6, 5, 0 }, 0 },  // GR_FORMAT_RGB565
    { L"RGB 555",   16, { 5, 5, 5, 0 }, 0 },  // GR_FORMAT_RGB555
    { L"R 32F",     32, { 0, 0, 32, 0 }, 0 }, // GR_FORMAT_R32F
    { L"AL 88",     16, { 0, 0, 8, 8 }, 8 },  // GR_FORMAT_AL88
    { L"AL 44",      8, { 0, 0, 4, 4 }, 4 },  // GR_FORMAT_AL44
    { L"AL 8",       8, { 0, 0, 8, 0 }, 8 },  // GR_FORMAT_AL8
    { L"L 8",        8, { 0, 0, 8, 0 }, 0 },  // GR_FORMAT_L8
    { L"A 8",        8, { 0, 0, 0, 8 }, 8 },  // GR_FORMAT_A8
    { L"P 8",        8, { 0, 0, 0, 0 }, 1 },  // GR_FORMAT_P8
    { L"VU 88",     16, { 0, 0, 0, 0 }, 0 },  // GR_FORMAT_VU88
    { L"DXT1",       4, { 0, 0, 0, 0 }, 1 },  // GR_FORMAT_DXT1
    { L"DXT2",       8, { 0, 0, 0, 0 }, 4 },  // GR_FORMAT_DXT2
    { L"DXT3",       8, { 0, 0, 0, 0 }, 4 },  // GR_FORMAT_DXT3
    { L"DXT4",       8, { 0, 0, 0, 0 }, 4 },  // GR_FORMAT_DXT4
    { L"DXT5",       8, { 0, 0, 0, 0 }, 4 },  // GR_FORMAT_DXT5
    { L"DXTA",       4, { 0, 0, 0, 0 }, 4 },  // GR_FORMAT_DXTA
    { L"DXTL",       8, { 0, 0, 0, 0 }, 0 },  // GR_FORMAT_DXTL
    { L"DXTN",       8, { 0, 0, 0, 0 }, 0 },  // GR_FORMAT_DXTN
};
static_assert(ARRSIZE(s_info) == GR_FORMATS, "s_info out of step with EGrFormat");

const uint32_t PACKED = IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE;

// Reading an absent channel as 255 makes formats without alpha opaque and turns the colour of A 8
// white.
uint32_t WidenChannel (uint32_t value, unsigned width) {
    switch (width) {
        case 0: return 255;                    // an absent channel reads as full
        case 1: return value ? 255 : 0;
        case 4: return ImgUp4(value);
        case 5: return ImgUp5(value);
        case 6: return ImgUp6(value);
        case 8: return value;
        default: ASSERT_SWITCH(width);
    }
}

uint32_t NarrowChannel (uint32_t value, unsigned width) {
    switch (width) {
        case 0: return 0;
        // One bit keeps the upper half of the range: 127 gives 0 and 128 gives 1.
        case 1: return value >> 7;
        case 4: return ImgDn4(value);
        case 5: return ImgDn5(value);
        case 6: return ImgDn6(value);
        case 8: return value;
        default: ASSERT_SWITCH(width);
    }
}

} // namespace

uint32_t ImgFmtClassify (EGrFormat format) {
    // GR_FORMATS doubles as "no image", so callers have to sort that value out before asking; it
    // would index past the table.
    ASSERT(format < GR_FORMATS);
    return s_flags[format];
}

uint32_t ImgFmtGetBitCount (EGrFormat format) {
    ASSERT(format < GR_FORMATS);
    return s_info[format].bits;
}

uint32_t ImgFmtGetAlphaBits (EGrFormat format) {
    ASSERT(format < GR_FORMATS);
    return s_info[format].alphaBits;
}

void ImgFmtGetBlockSize (Coord2u * blockSize, EGrFormat format) {
    ASSERT(format < GR_FORMATS);
    const bool compressed = (s_flags[format] & IMG_FMT_COMPRESSED) != 0;
    blockSize->x = compressed ? DXT_BLOCK_CX : 1;
    blockSize->y = compressed ? DXT_BLOCK_CY : 1;
}

const wchar_t * ImgFmtGetName (EGrFormat format) {
    ASSERT(format < GR_FORMATS);
    return s_info[format].name;
}

void ImgFmtGetMasks (uint32_t masks[4], EGrFormat format) {
    ASSERT(format < GR_FORMATS);
    if (format == GR_FORMAT_AL8) {             // one byte that is luminance and alpha
        masks[0] = masks[1] = 0;
        masks[2] = masks[3] = 0xFF;
        return;
    }
    // VU 88 is in neither packed class, so its masks must be given before the class test below.
    // For the same reason ImgFmtFindByMasks does not return it.
    if (format == GR_FORMAT_VU88) {
        masks[0] = 0;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
        masks[3] = 0;
        return;
    }
    // This also keeps R 32F away from the loop, where shifting by its width of 32 would be
    // undefined.
    if (!(s_flags[format] & PACKED)) {
        masks[0] = masks[1] = masks[2] = masks[3] = 0;
        return;
    }
    unsigned shift = 0;
    // Fields are stacked upwards from bit 0. RGB 565 has widths 5, 6, 5, 0 and gives 0x001F,
    // 0x07E0, 0xF800 and 0.
    for (unsigned c = 0; c < 4; ++c) {
        const unsigned width = s_info[format].width[c];
        masks[c] = ((1u << width) - 1) << shift;
        shift += width;
    }
}

EGrFormat ImgFmtFindByMasks (const uint32_t masks[4], bool luminance) {
    const uint32_t wanted = luminance ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
    // Table order decides between equal masks: XRGB 8888 and RGB 888 have the same four, and the
    // search returns XRGB 8888, so a caller with 24-bit pixels must tell them apart by bit count.
    for (uint32_t f = 0; f < GR_FORMATS; ++f) {
        if (!(s_flags[f] & wanted))
            continue;
        uint32_t own[4];
        ImgFmtGetMasks(own, (EGrFormat)f);
        if (own[0] == masks[0] && own[1] == masks[1] && own[2] == masks[2] && own[3] == masks[3])
            return (EGrFormat)f;
    }
    return GR_FORMATS;
}

uint32_t ImgFmtConvertPixel (EGrFormat destFormat, EGrFormat sourceFormat, uint32_t value) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    ASSERT(s_flags[destFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE));
    ASSERT(s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE));

    // Unpack into blue, green, red, alpha of 8 bits each.
    uint32_t ch[4];
    // The single field of AL 8 has to feed alpha as well, which the width table cannot express.
    if (sourceFormat == GR_FORMAT_AL8) {
        ch[0] = ch[1] = ch[2] = ch[3] = value & 0xFF;
    }
    else {
        unsigned shift = 0;
        for (unsigned c = 0; c < 4; ++c) {
            const unsigned width = s_info[sourceFormat].width[c];
            ch[c] = WidenChannel((value >> shift) & ((1u << width) - 1), width);
            shift += width;
        }
    }

    const bool sourceGrey = (s_flags[sourceFormat] & IMG_FMT_PACKED_LUMINANCE) != 0;
    const bool destGrey   = (s_flags[destFormat] & IMG_FMT_PACKED_LUMINANCE) != 0;
    // Grey to colour copies the red place: L 8 value 0x40 becomes ARGB 8888 0xFF404040. Colour to
    // grey takes the plain average: 0xFF6432C8 has 200, 50 and 100, so L 8 gets 350 / 3 = 116.
    if (sourceGrey && !destGrey)
        ch[0] = ch[1] = ch[2];
    else if (destGrey && !sourceGrey)
        ch[0] = ch[1] = ch[2] = (ch[0] + ch[1] + ch[2]) / 3;

    uint32_t result = 0;
    unsigned shift  = 0;
    for (unsigned c = 0; c < 4; ++c) {
        const unsigned width = s_info[destFormat].width[c];
        // Channels the destination lacks add nothing. AL 8 as destination has only the red place,
        // so it stores the luminance and drops the alpha.
        result |= NarrowChannel(ch[c], width) << shift;
        shift  += width;
    }
    return result;
}
