// PCX files: a 128-byte little-endian header, then per row the RLE-coded line of each
// plane, then for 8-bit images the byte 12 and 256 red, green, blue entries. DCX files:
// the magic, a zero-ended table of page offsets, and the pages.
#include "engine/gr/img/imgpcx.h"
#include <cstring>
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imglocal.h"
#include "engine/gr/img/imgmem.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

namespace {

const unsigned PCX_HEADER        = 128;
// 1 mark byte plus 256 entries of 3 bytes: 1 + 768 = 769.
const unsigned PCX_FOOTER        = 769;
const uint8_t  PCX_MANUFACTURER  = 10;
const uint8_t  PCX_VERSION       = 5;
const uint8_t  PCX_ENCODING_RLE  = 1;
const uint8_t  PCX_FOOTER_MARK   = 12;
const uint8_t  PCX_RUN           = 0xC0;            // a count in the low 6 bits follows
// Also the mask that the reader applies to a run byte, so it must stay equal to the low 6 bits.
const unsigned PCX_MAX_RUN       = 63;
const uint16_t PCX_RESOLUTION    = 72;
const uint16_t PCX_PALETTE_COLOR = 1;
const uint16_t PCX_PALETTE_GREY  = 2;
const unsigned PCX_HEADER_COLORS = 16;              // footer entries 240 .. 255, in the header
const unsigned PCX_MAX_SIDE      = 65536;

// Header field offsets.
const unsigned AT_MANUFACTURER = 0;
const unsigned AT_VERSION      = 1;
const unsigned AT_ENCODING     = 2;
const unsigned AT_BITS         = 3;
const unsigned AT_XMIN         = 4;
const unsigned AT_YMIN         = 6;
const unsigned AT_XMAX         = 8;
const unsigned AT_YMAX         = 10;
const unsigned AT_HRES         = 12;
const unsigned AT_VRES         = 14;
const unsigned AT_COLORS       = 16;
const unsigned AT_RESERVED     = 64;
const unsigned AT_PLANES       = 65;
const unsigned AT_LINE_BYTES   = 66;
const unsigned AT_PALETTE_INFO = 68;

const unsigned DCX_TABLE = 4;

unsigned Planes (EGrFormat format) {
    return format == GR_FORMAT_RGB888 ? 3 : 1;
}

// The byte of a pixel that plane `plane` fills: red, green, blue go to bytes 2, 1, 0.
unsigned PlaneByte (EGrFormat format, unsigned plane) {
    return format == GR_FORMAT_RGB888 ? 2 - plane : 0;
}

// The offset of page n, or 0 past the table's end.
uint32_t PageOffset (const uint8_t * p, unsigned bytes, unsigned n) {
    // Computed in 64 bits so that a large n cannot wrap back into the data. A stored 0 and a
    // position past the end give the same result, so a caller that must tell them apart has to
    // compare the table's size with bytes itself, as ImgDcxQuery does.
    const uint64_t at = DCX_TABLE + 4ull * n;
    return n < DCX_MAX_PAGES && at + 4 <= bytes ? ImgLoad32(p + at) : 0;
}

} // namespace

//===========================================================================
bool ImgPcxQuery (const void * data, unsigned bytes, EGrFormat * format, Coord2u * dims, unsigned * levels) {
    const uint8_t * p = (const uint8_t *)data;
    // The whole header must be held before any field is read; the field loads below are not
    // checked one by one.
    if (bytes < PCX_HEADER)
        return false;
    const unsigned planes = p[AT_PLANES];
    const unsigned paletteInfo = ImgLoad16(p + AT_PALETTE_INFO);
    const unsigned xMin = ImgLoad16(p + AT_XMIN), xMax = ImgLoad16(p + AT_XMAX);
    const unsigned yMin = ImgLoad16(p + AT_YMIN), yMax = ImgLoad16(p + AT_YMAX);
    // The line length must equal the width exactly, so files with padded lines are refused.
    // ImgPcxRead depends on this: it decodes dims.x bytes per plane line and has no step that
    // skips padding. The maximum corner is inclusive: xMin 0 and xMax 319 give a width of 320.
    if (p[AT_MANUFACTURER] != PCX_MANUFACTURER || p[AT_VERSION] < PCX_VERSION || p[AT_ENCODING] != PCX_ENCODING_RLE
        || p[AT_BITS] != 8 || xMin > xMax || yMin > yMax || p[AT_RESERVED] || (planes != 1 && planes != 3)
        || ImgLoad16(p + AT_LINE_BYTES) != xMax - xMin + 1
        || (paletteInfo != PCX_PALETTE_COLOR && paletteInfo != PCX_PALETTE_GREY))
        return false;
    // Three planes mean RGB 888 whatever the palette field says; that field decides between L 8
    // and P 8 for a single plane.
    const EGrFormat fileFormat = planes == 3 ? GR_FORMAT_RGB888
        : paletteInfo == PCX_PALETTE_GREY ? GR_FORMAT_L8 : GR_FORMAT_P8;
    const Coord2u size = { xMax - xMin + 1, yMax - yMin + 1 };
    // A lower bound, as a coded plane line takes at least one byte: 3 planes of 100 rows need 128
    // + 300 = 428 bytes. A stream that passes this and is still too short is left to the reader,
    // which fills up with zeros.
    uint64_t least = PCX_HEADER + (uint64_t)planes * size.y;
    if (fileFormat == GR_FORMAT_P8) {
        // The size test has to come first, since bytes - PCX_FOOTER would wrap for a shorter file.
        if (bytes < PCX_HEADER + PCX_FOOTER || p[bytes - PCX_FOOTER] != PCX_FOOTER_MARK)
            return false;
        least += PCX_FOOTER;
    }
    if (least > bytes || !ImgFileCheckImage("PCX", fileFormat, size))
        return false;
    *format = fileFormat;
    *dims = size;
    *levels = 1;
    return true;
}

//===========================================================================
void ImgPcxRead (const void * data, unsigned bytes, EGrFormat format, Coord2u dims, unsigned levels,
                 void * const bits[], uint32_t * palette) {
    ASSERT(levels == 1);
    const uint8_t * p = (const uint8_t *)data;
    // For P 8 the coded data stops before the footer, so a short stream cannot take palette bytes
    // for pixels. The subtraction relies on the size that ImgPcxQuery has checked.
    const uint8_t * end = p + bytes - (format == GR_FORMAT_P8 ? PCX_FOOTER : 0);
    const uint8_t * at = p + PCX_HEADER;
    // Past the end this yields 0, which is below PCX_RUN and so counts as one literal pixel. The
    // loops below therefore still advance and finish on a truncated stream.
    auto next = [&] () -> uint8_t { return at < end ? *at++ : 0; };
    const unsigned pixelBytes = ImgFmtGetBitCount(format) / 8;
    uint8_t * level = (uint8_t *)bits[0];
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (unsigned plane = 0; plane < Planes(format); ++plane) {
            // Each plane line is coded on its own: a count left over at its end is dropped.
            uint8_t * to = level + (size_t)y * dims.x * pixelBytes + PlaneByte(format, plane);
            // x advances in the inner loop alone. A run byte with count 0 (0xC0) uses up its value
            // byte and writes nothing; the outer loop still ends, because the input moves on and
            // then turns into literal zeros.
            for (uint32_t x = 0; x < dims.x; ) {
                uint8_t value = next();
                unsigned count = 1;
                // Bytes 0xC5 0x07 give five pixels of 7, while a lone 0x07 gives one.
                if (value >= PCX_RUN) {
                    count = value & PCX_MAX_RUN;
                    value = next();
                }
                // The x test cuts a run that is longer than the rest of the line, which keeps the
                // writes inside this row.
                for (; count && x < dims.x; --count, ++x)
                    to[(size_t)x * pixelBytes] = value;
            }
        }
    }
    if (palette && format == GR_FORMAT_P8) {
        // The + 1 steps over the mark byte. The file holds no alpha, so each entry is made opaque.
        const uint8_t * rgb = p + bytes - PCX_FOOTER + 1;
        for (unsigned i = 0; i < IMG_PALETTE_ENTRIES; ++i)
            palette[i] = 0xFF000000u | rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    }
}

//===========================================================================
bool ImgPcxWrite (const void * const bits[], const uint32_t * palette, EGrFormat format, Coord2u dims,
                  unsigned levels, TArray<uint8_t> * out) {
    ASSERT(out);
    if (levels != 1 || (format != GR_FORMAT_RGB888 && format != GR_FORMAT_L8 && format != GR_FORMAT_P8)
        || dims.x > PCX_MAX_SIDE || dims.y > PCX_MAX_SIDE)
        return false;
    ASSERT(palette || format != GR_FORMAT_P8);
    const unsigned planes = Planes(format);
    // L 8 gets a footer too, filled with a grey ramp, although ImgPcxQuery demands one for P 8
    // alone.
    const bool footer = planes == 1;
    const unsigned base = out->Count();
    // Reserves the worst case of two bytes per pixel, reached when every pixel is a run of one
    // with a value of 0xC0 or more; the encoder below can then write without bounds checks. A 4 x
    // 1 L 8 image reserves 8 + 128 + 769 = 905 bytes. The minimum corner and the reserved byte are
    // not stored below, so the appended bytes have to arrive as zeros: ImgPcxQuery refuses a
    // nonzero reserved byte.
    uint8_t * p = ImgFileAppend(out, (uint64_t)dims.y * dims.x * planes * 2 + PCX_HEADER + (footer ? PCX_FOOTER : 0));
    if (!p)
        return false;
    p[AT_MANUFACTURER] = PCX_MANUFACTURER;
    p[AT_VERSION] = PCX_VERSION;
    p[AT_ENCODING] = PCX_ENCODING_RLE;
    p[AT_BITS] = 8;
    ImgStore16(p + AT_XMAX, dims.x - 1);
    ImgStore16(p + AT_YMAX, dims.y - 1);
    ImgStore16(p + AT_HRES, PCX_RESOLUTION);
    ImgStore16(p + AT_VRES, PCX_RESOLUTION);
    p[AT_PLANES] = (uint8_t)planes;
    ImgStore16(p + AT_LINE_BYTES, dims.x);
    ImgStore16(p + AT_PALETTE_INFO, format == GR_FORMAT_L8 ? PCX_PALETTE_GREY : PCX_PALETTE_COLOR);

    uint8_t * at = p + PCX_HEADER;
    const unsigned pixelBytes = ImgFmtGetBitCount(format) / 8;
    const uint8_t * level = (const uint8_t *)bits[0];
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (unsigned plane = 0; plane < planes; ++plane) {
            const uint8_t * from = level + (size_t)y * dims.x * pixelBytes + PlaneByte(format, plane);
            // Runs stop at the end of each plane line, as the reader drops whatever count is left
            // there. 100 equal pixels of value v become 0xFF v (63) and 0xE5 v (37).
            for (uint32_t x = 0; x < dims.x; ) {
                const uint8_t value = from[(size_t)x * pixelBytes];
                unsigned run = 1;
                while (x + run < dims.x && run < PCX_MAX_RUN && from[(size_t)(x + run) * pixelBytes] == value)
                    ++run;
                // A single pixel of 0xC0 or more needs the prefix as well, or the reader would
                // take it for a count: 0xFF is written as 0xC1 0xFF.
                if (run > 1 || value >= PCX_RUN)
                    *at++ = (uint8_t)(PCX_RUN | run);
                *at++ = value;
                x += run;
            }
        }
    }
    if (footer) {
        *at++ = PCX_FOOTER_MARK;
        for (unsigned i = 0; i < IMG_PALETTE_ENTRIES; ++i, at += 3) {
            const uint32_t entry = format == GR_FORMAT_P8 ? palette[i] : i * 0x010101u;
            at[0] = (uint8_t)(entry >> 16);
            at[1] = (uint8_t)(entry >> 8);
            at[2] = (uint8_t)entry;
        }
        // After the loop `at` is just past entry 255, so 48 bytes back is entry 240. This must run
        // before `at` is moved again.
        memcpy(p + AT_COLORS, at - PCX_HEADER_COLORS * 3, PCX_HEADER_COLORS * 3);
    }
    // Gives back the unused part of the worst-case reservation; whatever `out` held before base
    // stays in front of the file.
    out->SetCount(base + (unsigned)(at - p));
    return true;
}

//===========================================================================
bool ImgDcxQuery (const void * data, unsigned bytes, EGrFormat * format, Coord2u * dims, unsigned * levels) {
    const uint8_t * p = (const uint8_t *)data;
    // 12 bytes are the magic, one page offset and the zero word that ends the table.
    if (bytes < 12 || ImgLoad32(p) != DCX_MAGIC)
        return false;
    unsigned pages = 0;
    // Counts pages up to the first zero offset. Offsets must strictly rise, because a page has no
    // stored size and its end is taken from the next page's offset.
    for (uint32_t offset; (offset = PageOffset(p, bytes, pages)) != 0; ++pages)
        if (pages && offset <= PageOffset(p, bytes, pages - 1))
            return false;
    // The table ends with a zero word in the data, or after 1024 offsets.
    if (!pages || (pages < DCX_MAX_PAGES && DCX_TABLE + 4ull * pages + 4 > bytes))
        return false;

    EGrFormat first = GR_FORMATS;
    Coord2u size = {}, want = {};
    for (unsigned n = 0; n < pages; ++n) {
        const uint32_t offset = PageOffset(p, bytes, n);
        const uint32_t end = n + 1 < pages ? PageOffset(p, bytes, n + 1) : bytes;
        EGrFormat pageFormat;
        Coord2u pageDims;
        unsigned pageLevels;
        // A page must start after the offsets: with 3 pages, at byte 16 or later. ImgPcxQuery sees
        // just this page's bytes, so a P 8 footer is looked for at the end of the page and not of
        // the file.
        if (offset < DCX_TABLE + 4ull * pages || end > bytes || offset >= end
            || !ImgPcxQuery(p + offset, end - offset, &pageFormat, &pageDims, &pageLevels) || pageLevels != 1)
            return false;
        // Page 0 sets the format and size. `want` then holds the size the next page must have, so
        // a 64 x 16 first page calls for 32 x 8 after it.
        if (!n) {
            first = pageFormat;
            size = want = pageDims;
        }
        else if (pageFormat != first || pageDims.x != want.x || pageDims.y != want.y) {
            return false;
        }
        want = ImgLevelDims(want, 1);
    }
    // Pages beyond the full chain are checked like the others but do not count as levels.
    const unsigned chain = ImgCalcLevelCount(size);
    *format = first;
    *dims = size;
    *levels = pages < chain ? pages : chain;
    return true;
}

// Splits the data at the same page bounds as ImgDcxQuery and hands each page to ImgPcxRead as a
// one-level file. Level sizes are derived from dims, not read again from the page headers, so dims
// and format must be those the query returned.
void ImgDcxRead (const void * data, unsigned bytes, EGrFormat format, Coord2u dims, unsigned levels,
                 void * const bits[], uint32_t * palette) {
    const uint8_t * p = (const uint8_t *)data;
    for (unsigned n = 0; n < levels; ++n) {
        const uint32_t offset = PageOffset(p, bytes, n);
        // 0 means that n is the last page, whether a zero word or the 1024-entry limit ends the
        // table; that page runs to the end of the data.
        const uint32_t next = PageOffset(p, bytes, n + 1);
        const uint32_t end = next ? next : bytes;
        // The query vouched for these pages; this keeps other callers inside the data.
        if (!offset || offset >= end || end > bytes)
            return;
        void * const level[1] = { bits[n] };
        ImgPcxRead(p + offset, end - offset, format, ImgLevelDims(dims, n), 1, level, palette);
    }
}

bool ImgDcxWrite (const void * const bits[], const uint32_t * palette, EGrFormat format, Coord2u dims,
                  unsigned levels, TArray<uint8_t> * out) {
    ASSERT(out);
    if (!levels || levels > DCX_MAX_PAGES)
        return false;
    const unsigned base = out->Count();
    // The ending zero word is left out when the table is full, as PageOffset stops at 1024 anyway.
    // Three levels take 4 + 12 + 4 = 20 bytes, so page 0 starts at offset 20.
    const unsigned table = DCX_TABLE + 4 * levels + (levels < DCX_MAX_PAGES ? 4 : 0);
    uint8_t * p = ImgFileAppend(out, table);
    if (!p)
        return false;
    ImgStore32(p, DCX_MAGIC);
    TArray<uint8_t> page;
    for (unsigned n = 0; n < levels; ++n) {
        // ImgPcxWrite appends, so the scratch array must be emptied before each page.
        page.SetCount(0);
        const void * const level[1] = { bits[n] };
        if (!ImgPcxWrite(level, palette, format, ImgLevelDims(dims, n), 1, &page)
            || (uint64_t)out->Count() + page.Count() >= MAX_ALLOC) {
            // Drops the table and the pages already added, so that a failure leaves `out` as it
            // was.
            out->SetCount(base);
            return false;
        }
        // The offset is taken before the page is appended and counts from the start of this file,
        // not of `out`. The pointer is fetched again each time because AddRange can move the
        // storage, which would leave p dangling.
        ImgStore32(out->Ptr() + base + DCX_TABLE + 4 * n, out->Count() - base);
        out->AddRange(page.Ptr(), page.Count());
    }
    return true;
}
