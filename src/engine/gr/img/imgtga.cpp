// TGA files: an 18-byte little-endian header, the identification field, the colour map
// and the pixels, then perhaps the 26-byte footer that ends with its signature.
#include "engine/gr/img/imgtga.h"
#include <cstring>
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imglocal.h"
#include "engine/gr/img/imgmem.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"

namespace {

// Recognises, decodes and encodes TGA files held in memory. The query checks the header, colour
// map and footer against the byte count and picks the pixel format. The reader does not repeat
// those checks, so it must get only data, format and dimensions that the query accepted. It
// expands the colour map, then decodes pixels from the end of the map up to the footer or an
// earlier area that the footer points to. The writer tries the run-length coder directly in the
// output array and falls back to plain rows when that saves nothing.
const unsigned TGA_HEADER     = 18;
const unsigned TGA_FOOTER     = 26;
const char     TGA_SIGNATURE[] = "TRUEVISION-XFILE.";      // with its zero byte: 18 bytes
const unsigned TGA_SIGNATURE_BYTES = sizeof(TGA_SIGNATURE);

// Header field offsets.
const unsigned AT_ID_LENGTH  = 0;
const unsigned AT_MAP_TYPE   = 1;
const unsigned AT_TYPE       = 2;
const unsigned AT_MAP_FIRST  = 3;
const unsigned AT_MAP_LENGTH = 5;
const unsigned AT_MAP_BITS   = 7;
const unsigned AT_WIDTH      = 12;
const unsigned AT_HEIGHT     = 14;
const unsigned AT_BIT_COUNT  = 16;
const unsigned AT_DESCRIPTOR = 17;

const uint8_t TGA_TYPE_MAPPED    = 1;
const uint8_t TGA_TYPE_TRUECOLOR = 2;
const uint8_t TGA_TYPE_GREY      = 3;
// A flag on top of the three kinds above: 10 is run-length coded true-colour, and 10 & 7 gives
// back 2.
const uint8_t TGA_TYPE_RLE       = 8;

const uint8_t TGA_DESC_ALPHA_BITS   = 0x0F;
const uint8_t TGA_DESC_RIGHT_TO_LEFT = 0x10;
const uint8_t TGA_DESC_TOP_TO_BOTTOM = 0x20;

// A packet header keeps its pixel count minus 1 in seven bits, so 127 stands for 128 pixels.
const unsigned RLE_MAX_PACKET = 128;
const uint32_t TGA_MAX_SIDE   = 0xFFFF;             // the header's 16-bit fields

bool ValidMapBits (unsigned bits) {
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Size of the stored map, 0 without one. Entry widths round up to whole bytes: 256 entries of 15
// bits take 512. The first index does not matter here, because the entries below it are not in the
// file.
unsigned MapBytes (const uint8_t * p) {
    if (!(p[AT_MAP_TYPE] & 1))
        return 0;
    return ImgLoad16(p + AT_MAP_LENGTH) * ((p[AT_MAP_BITS] + 7u) / 8);
}

// Compares the last 18 bytes, the closing zero included, after raising the file's letters to upper
// case, so the signature constant must stay in upper case.
bool HasFooter (const uint8_t * p, unsigned bytes) {
    if (bytes <= TGA_FOOTER)
        return false;
    const uint8_t * signature = p + bytes - TGA_SIGNATURE_BYTES;
    for (unsigned i = 0; i < TGA_SIGNATURE_BYTES; ++i) {
        uint8_t c = signature[i];
        if (c >= 'a' && c <= 'z')
            c = (uint8_t)(c - 'a' + 'A');
        if (c != (uint8_t)TGA_SIGNATURE[i])
            return false;
    }
    return true;
}

// Repeats the top bits in the low ones so that the full range is reached: 31 gives 248 | 7 = 255,
// and 16 gives 128 | 4 = 132.
uint16_t Widen5 (unsigned v) {
    return (uint16_t)(v << 3 | v >> 2);
}

// A pixel in the bottom-up order of the encoder and the writer.
const uint8_t * BottomUpPixel (const uint8_t * bottomRow, unsigned pixelBytes, uint32_t width, uint64_t k) {
    // Row 0 is the bottom one and higher rows lie at lower addresses. With width 4, 3-byte pixels
    // and k = 5, y is 1 and the result is bottomRow - 12 + 3.
    const uint64_t y = k / width;
    return bottomRow - (ptrdiff_t)(y * width * pixelBytes) + (ptrdiff_t)((k - y * width) * pixelBytes);
}

} // namespace

//===========================================================================
bool ImgTgaQuery (const void * data, unsigned bytes, EGrFormat * format, Coord2u * dims, unsigned * levels) {
    const uint8_t * p = (const uint8_t *)data;
    if (bytes < TGA_HEADER)
        return false;
    const unsigned type = p[AT_TYPE] & 7;
    const unsigned bitCount = p[AT_BIT_COUNT];
    const bool hasMap = (p[AT_MAP_TYPE] & 1) != 0;
    switch (type) {
        case TGA_TYPE_MAPPED:
            if (!hasMap || bitCount != 8)
                return false;
            break;
        case TGA_TYPE_TRUECOLOR:
            if (bitCount != 8 && bitCount != 15 && bitCount != 16 && bitCount != 24 && bitCount != 32)
                return false;
            break;
        case TGA_TYPE_GREY:
            if (bitCount != 8)
                return false;
            break;
        default:
            return false;
    }
    // One alpha bit at most for 15, 16 and 24 bits, eight for the others. The count later
    // separates ARGB 1555 from RGB 555 and A 8 from L 8.
    const unsigned alphaBits = p[AT_DESCRIPTOR] & TGA_DESC_ALPHA_BITS;
    if (alphaBits > bitCount || alphaBits > 8 || ((bitCount == 15 || bitCount == 16 || bitCount == 24) && alphaBits > 1))
        return false;
    // Applies to a map in a true-colour or grey file too, since its size still moves the pixels.
    // The limit of 256 is what ImgTgaReadColorMap asserts.
    if (hasMap && (!ImgLoad16(p + AT_MAP_LENGTH) || ImgLoad16(p + AT_MAP_FIRST) + ImgLoad16(p + AT_MAP_LENGTH) > 256
        || !ValidMapBits(p[AT_MAP_BITS])))
        return false;

    EGrFormat fileFormat;
    if (type == TGA_TYPE_MAPPED)
        fileFormat = GR_FORMAT_P8;
    else if (bitCount == 32)
        fileFormat = GR_FORMAT_ARGB8888;
    else if (bitCount == 24)
        fileFormat = GR_FORMAT_RGB888;
    else if (bitCount == 16)
        fileFormat = alphaBits ? GR_FORMAT_ARGB1555 : GR_FORMAT_RGB555;
    else if (bitCount == 15)
        fileFormat = GR_FORMAT_RGB555;
    else
        fileFormat = alphaBits == 8 ? GR_FORMAT_A8 : GR_FORMAT_L8;
    const Coord2u size = { ImgLoad16(p + AT_WIDTH), ImgLoad16(p + AT_HEIGHT) };
    if (!ImgFileCheckImage("TGA", fileFormat, size))
        return false;

    // In 64 bits, because 65535 x 65535 pixels of 4 bytes overflow 32. A run-length stream has no
    // known length before decoding, so for it this is only where the pixels start.
    uint64_t pixelEnd = TGA_HEADER + (uint64_t)p[AT_ID_LENGTH] + MapBytes(p);
    if (!(p[AT_TYPE] & TGA_TYPE_RLE))
        pixelEnd += (uint64_t)size.x * size.y * ((bitCount + 7) / 8);
    if (pixelEnd > bytes)
        return false;
    // An offset of 0 means that the area is absent. Any other must lie at or after pixelEnd and
    // inside the file, because the reader ends the pixels there.
    if (HasFooter(p, bytes)) {
        const uint32_t extension = ImgLoad32(p + bytes - TGA_FOOTER);
        const uint32_t directory = ImgLoad32(p + bytes - TGA_FOOTER + 4);
        if (pixelEnd + TGA_FOOTER > bytes || extension >= bytes || directory >= bytes
            || (extension && extension < pixelEnd) || (directory && directory < pixelEnd))
            return false;
    }
    *format = fileFormat;
    *dims = size;
    *levels = 1;
    return true;
}

//===========================================================================
void ImgTgaReadColorMap (uint32_t palette[256], const uint8_t * map, unsigned first, unsigned length,
                         unsigned entryBits) {
    ASSERT(first + length <= IMG_PALETTE_ENTRIES);
    for (unsigned i = 0; i < IMG_PALETTE_ENTRIES; ++i)
        palette[i] = 0xFF000000u;
    const unsigned entryBytes = (entryBits + 7) / 8;
    for (unsigned i = 0; i < length; ++i) {
        const uint8_t * e = map + i * entryBytes;
        uint32_t & entry = palette[first + i];
        if (entryBits == 15 || entryBits == 16) {
            const unsigned v = ImgLoad16(e);
            // Only 16-bit entries carry alpha, in the top bit. 0x7C00 becomes 0xFFFF0000 with
            // 15-bit entries but 0x00FF0000 with 16-bit ones.
            const uint32_t alpha = entryBits == 16 && !(v & 0x8000) ? 0 : 0xFF000000u;
            entry = alpha | (uint32_t)Widen5(v >> 10 & 31) << 16 | (uint32_t)Widen5(v >> 5 & 31) << 8 | Widen5(v & 31);
        }
        else if (entryBits == 24) {
            entry = 0xFF000000u | e[2] << 16 | e[1] << 8 | e[0];
        }
        else {
            entry = ImgLoad32(e);
        }
    }
}

//===========================================================================
void ImgTgaRead (const void * data, unsigned bytes, EGrFormat format, Coord2u dims, unsigned levels,
                 void * const bits[], uint32_t * palette) {
    ASSERT(levels == 1);
    const uint8_t * p = (const uint8_t *)data;
    const uint8_t * map = p + TGA_HEADER + p[AT_ID_LENGTH];
    if (palette && format == GR_FORMAT_P8)               // only a colour-mapped file has the map
        ImgTgaReadColorMap(palette, map, ImgLoad16(p + AT_MAP_FIRST), ImgLoad16(p + AT_MAP_LENGTH), p[AT_MAP_BITS]);
    // The map is skipped even when no palette was asked for or the pixels do not use it.
    const uint8_t * at = map + MapBytes(p);
    const uint8_t * end = p + bytes;
    // Moves the end down to the earliest of the footer and its two areas, so that their bytes are
    // not decoded as pixels of a short stream.
    if (HasFooter(p, bytes)) {
        end -= TGA_FOOTER;
        for (unsigned k = 0; k < 2; ++k) {
            const uint32_t offset = ImgLoad32(p + bytes - TGA_FOOTER + 4 * k);
            if (offset && p + offset < end)
                end = p + offset;
        }
    }
    if (end < at)                                   // the query keeps the offsets after the pixels
        end = at;

    const unsigned pixelBytes = ImgFmtGetBitCount(format) / 8;
    const uint8_t descriptor = p[AT_DESCRIPTOR];
    const bool rle = (p[AT_TYPE] & TGA_TYPE_RLE) != 0;
    uint8_t * level = (uint8_t *)bits[0];
    // Past the end every byte reads as 0. A header of 0 is a raw packet of one pixel, itself 0, so
    // a cut stream still fills the level and the loops finish.
    auto next = [&] () -> uint32_t { return at < end ? *at++ : 0u; };
    // One stored pixel, little-endian as the level holds it.
    auto nextPixel = [&] () {
        uint32_t value = 0;
        for (unsigned b = 0; b < pixelBytes; ++b)
            value |= next() << 8 * b;
        return value;
    };
    // Packet state lives outside the row loop because a packet may run on into the next row.
    uint32_t pixel = 0;
    unsigned packetLeft = 0;
    bool repeat = false;
    for (uint32_t r = 0; r < dims.y; ++r) {
        // Without the flag the first stored row is the bottom one: at height 4, r = 0 goes to row
        // 3.
        const uint32_t y = (descriptor & TGA_DESC_TOP_TO_BOTTOM) ? r : dims.y - 1 - r;
        for (uint32_t c = 0; c < dims.x; ++c) {
            const uint32_t x = (descriptor & TGA_DESC_RIGHT_TO_LEFT) ? dims.x - 1 - c : c;
            // Header 0x83 repeats one pixel 4 times; 0x03 is followed by 4 separate pixels.
            if (rle && !packetLeft) {
                const uint32_t header = next();
                repeat = (header & 0x80) != 0;
                packetLeft = (header & 0x7F) + 1u;
                if (repeat)
                    pixel = nextPixel();
            }
            if (!rle || !repeat)
                pixel = nextPixel();
            if (rle)
                --packetLeft;
            // Copies the low bytes of the value, which relies on a little-endian machine.
            memcpy(level + ((size_t)y * dims.x + x) * pixelBytes, &pixel, pixelBytes);
        }
    }
}

//===========================================================================
unsigned ImgTgaEncodeRle (uint8_t * out, uint8_t * outEnd, const uint8_t * bottomRow, unsigned pixelBytes,
                          Coord2u dims) {
    uint8_t * at = out;
    // Drops what does not fit, so a full buffer shows only as a result equal to its size.
    auto put = [&] (const uint8_t * bytes, unsigned count) {
        for (unsigned i = 0; i < count && at < outEnd; ++i)
            *at++ = bytes[i];
    };
    const uint64_t total = (uint64_t)dims.x * dims.y;
    // Its count grows in place as pixels join. Pixels A A A B C give 0x82 A, then header 0 and B,
    // and C raises that header to 1.
    uint8_t * rawHeader = nullptr;                  // of the open raw packet
    for (uint64_t k = 0; k < total; ) {
        const uint8_t * pixel = BottomUpPixel(bottomRow, pixelBytes, dims.x, k);
        unsigned equal = 0;
        // Counts the further equal pixels, not the first, so the value goes into the header
        // unchanged. The bound on total is tested before the compare, which would otherwise read
        // above the top row.
        while (equal < RLE_MAX_PACKET - 1 && k + equal + 1 < total
            && !memcmp(BottomUpPixel(bottomRow, pixelBytes, dims.x, k + equal + 1), pixel, pixelBytes))
            ++equal;
        if (equal) {
            const uint8_t header = (uint8_t)(0x80 | equal);
            put(&header, 1);
            put(pixel, pixelBytes);
            // The repeat packet now lies after the raw one, so later pixels can no longer join it.
            rawHeader = nullptr;
            k += equal + 1;
            continue;
        }
        if (rawHeader && *rawHeader < RLE_MAX_PACKET - 1) {
            ++*rawHeader;
        }
        else {
            const uint8_t header = 0;
            // Null when the output is full, so that no count is raised beyond the buffer.
            rawHeader = at < outEnd ? at : nullptr;
            put(&header, 1);
        }
        put(pixel, pixelBytes);
        ++k;
    }
    return (unsigned)(at - out);
}

//===========================================================================
bool ImgTgaWrite (const void * const bits[], const uint32_t * palette, EGrFormat format, Coord2u dims,
                  unsigned levels, TArray<uint8_t> * out) {
    ASSERT(out);
    if (levels != 1 || dims.x > TGA_MAX_SIDE || dims.y > TGA_MAX_SIDE)
        return false;
    if (format != GR_FORMAT_ARGB8888 && format != GR_FORMAT_ARGB1555 && format != GR_FORMAT_RGB888
        && format != GR_FORMAT_RGB555 && format != GR_FORMAT_L8 && format != GR_FORMAT_A8 && format != GR_FORMAT_P8)
        return false;
    const bool paletted = format == GR_FORMAT_P8;
    ASSERT(palette || !paletted);
    // One entry that is not opaque makes the whole map 32-bit. Otherwise 24 bits lose nothing, as
    // the reader sets alpha to 0xFF for such entries.
    bool mapAlpha = false;
    if (paletted)
        for (unsigned i = 0; i < IMG_PALETTE_ENTRIES; ++i)
            mapAlpha |= palette[i] >> 24 != 0xFF;
    const unsigned mapEntryBytes = paletted ? (mapAlpha ? 4 : 3) : 0;
    const unsigned mapBytes = IMG_PALETTE_ENTRIES * mapEntryBytes;
    const unsigned bitCount = ImgFmtGetBitCount(format);
    const unsigned pixelBytes = bitCount / 8;
    const uint64_t pixelsBytes = (uint64_t)dims.x * dims.y * pixelBytes;
    const unsigned base = out->Count();
    // Reserves the uncompressed size, the largest that can be kept; the count is cut at the end.
    uint8_t * p = ImgFileAppend(out, TGA_HEADER + mapBytes + pixelsBytes + TGA_FOOTER);
    if (!p)
        return false;

    uint8_t type = paletted ? TGA_TYPE_MAPPED : bitCount == 8 ? TGA_TYPE_GREY : TGA_TYPE_TRUECOLOR;
    if (paletted) {
        p[AT_MAP_TYPE] = 1;
        ImgStore16(p + AT_MAP_LENGTH, IMG_PALETTE_ENTRIES);
        p[AT_MAP_BITS] = (uint8_t)(mapEntryBytes * 8);
        for (unsigned i = 0; i < IMG_PALETTE_ENTRIES; ++i) {
            uint32_t entry = palette[i];
            memcpy(p + TGA_HEADER + i * mapEntryBytes, &entry, mapEntryBytes);
        }
    }
    ImgStore16(p + AT_WIDTH, dims.x);
    ImgStore16(p + AT_HEIGHT, dims.y);
    p[AT_BIT_COUNT] = (uint8_t)bitCount;
    // Both direction flags stay clear, which declares the left-to-right, bottom-up order in which
    // the pixels are stored.
    p[AT_DESCRIPTOR] = (uint8_t)(paletted ? 8 : ImgFmtGetAlphaBits(format));

    const size_t rowBytes = (size_t)dims.x * pixelBytes;
    const uint8_t * bottomRow = (const uint8_t *)bits[0] + (dims.y - 1) * rowBytes;
    uint8_t * pixels = p + TGA_HEADER + mapBytes;
    // Into the space of the pixels and the footer: a stream cut there is never smaller.
    uint64_t coded = ImgTgaEncodeRle(pixels, pixels + pixelsBytes + TGA_FOOTER, bottomRow, pixelBytes, dims);
    if (coded < pixelsBytes) {
        type |= TGA_TYPE_RLE;
    }
    else {
        // Overwrites the failed attempt completely, copying rows from the bottom up.
        for (uint32_t r = 0; r < dims.y; ++r)
            memcpy(pixels + r * rowBytes, bottomRow - (ptrdiff_t)(r * rowBytes), rowBytes);
        coded = pixelsBytes;
    }
    p[AT_TYPE] = type;
    uint8_t * footer = pixels + coded;
    // The two offsets are cleared explicitly because the coding attempt may have written here.
    memset(footer, 0, 8);
    memcpy(footer + 8, TGA_SIGNATURE, TGA_SIGNATURE_BYTES);
    // Gives back the bytes saved by coding; base keeps whatever the array held before the call.
    out->SetCount(base + (unsigned)(TGA_HEADER + mapBytes + coded + TGA_FOOTER));
    return true;
}
