// PSD files: a 26-byte big-endian header, then three sections each led by its length
// (colour-mode data, image resources, layers and masks), the compression and the
// channel planes of the merged image.
#include "engine/gr/img/imgpsd.h"
#include <cstring>
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imglocal.h"
#include "engine/gr/img/imgmem.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"

namespace {

const uint32_t PSD_MAGIC       = 0x38425053;        // "8BPS"
const unsigned PSD_HEADER      = 26;
// 26 + 3 * 4 + 2 = 40: pixel data starts here when no section has content.
const unsigned PSD_HEADERS     = 40;                // with three empty sections and the compression
const uint16_t PSD_VERSION     = 1;
const uint16_t PSD_DEPTH       = 8;
const uint16_t PSD_MODE_GREY   = 1;
const uint16_t PSD_MODE_INDEXED = 2;
const uint16_t PSD_MODE_RGB    = 3;
const uint32_t PSD_COLOR_TABLE = 3 * 256;

const unsigned AT_VERSION  = 4;
const unsigned AT_CHANNELS = 12;
const unsigned AT_HEIGHT   = 14;
const unsigned AT_WIDTH    = 18;
const unsigned AT_DEPTH    = 22;
const unsigned AT_MODE     = 24;
// The first section's length is stored here; for an indexed file its colour table follows 4 bytes
// later.
const unsigned AT_SECTIONS = 26;

// The byte of a pixel that channel c fills.
unsigned ChannelByte (EGrFormat format, unsigned c) {
    // One-byte formats have a single used channel. Otherwise red, green and blue go to bytes 2, 1
    // and 0 and the fourth channel, alpha, to byte 3.
    if (format != GR_FORMAT_RGB888 && format != GR_FORMAT_ARGB8888)
        return 0;
    return c < 3 ? 2 - c : 3;
}

// Where the sections put the compression field: 0 when a length runs past the data.
uint64_t CompressionAt (const uint8_t * p, unsigned bytes) {
    // 64 bits wide, so three lengths of up to 4 GB each cannot wrap. A length that runs too far is
    // caught by the next pass or by the final test, before anything is read there. Three empty
    // sections give 26 + 12 = 38.
    uint64_t at = AT_SECTIONS;
    for (unsigned k = 0; k < 3; ++k) {
        if (at + 4 > bytes)
            return 0;
        at += 4 + (uint64_t)ImgLoad32Be(p + at);
    }
    return at + 2 <= bytes ? at : 0;
}

} // namespace

//===========================================================================
bool ImgPsdQuery (const void * data, unsigned bytes, EGrFormat * format, Coord2u * dims, unsigned * levels) {
    const uint8_t * p = (const uint8_t *)data;
    if (bytes < PSD_HEADER || ImgLoad32Be(p) != PSD_MAGIC || ImgLoad16Be(p + AT_VERSION) != PSD_VERSION
        || ImgLoad16Be(p + AT_DEPTH) != PSD_DEPTH)
        return false;
    // The file may hold more channels than the format uses. Grey takes the first plane; RGB takes
    // a fourth channel as alpha and ignores those after it.
    const unsigned channels = ImgLoad16Be(p + AT_CHANNELS);
    EGrFormat fileFormat;
    switch (ImgLoad16Be(p + AT_MODE)) {
        case PSD_MODE_GREY:
            if (!channels)
                return false;
            fileFormat = GR_FORMAT_L8;
            break;
        case PSD_MODE_INDEXED:
            if (channels != 1)
                return false;
            fileFormat = GR_FORMAT_P8;
            break;
        case PSD_MODE_RGB:
            if (channels < 3)
                return false;
            fileFormat = channels == 3 ? GR_FORMAT_RGB888 : GR_FORMAT_ARGB8888;
            break;
        default:
            return false;
    }
    const Coord2u size = { ImgLoad32Be(p + AT_WIDTH), ImgLoad32Be(p + AT_HEIGHT) };
    if (!ImgFileCheckImage("PSD", fileFormat, size))
        return false;

    // The sections, the row table and the planes must be in the data.
    const uint64_t compressionAt = CompressionAt(p, bytes);
    const char * damage = nullptr;
    if (!compressionAt)
        damage = "a section runs past the data";
    else if (fileFormat == GR_FORMAT_P8 && ImgLoad32Be(p + AT_SECTIONS) != PSD_COLOR_TABLE)
        damage = "the colour table is not 768 bytes";
    // CompressionAt has made sure that these two bytes are held, so the subtraction below cannot
    // wrap. When it returned 0, damage is already set and the values derived from it go unused.
    const uint64_t start = compressionAt + 2;
    const uint64_t held = bytes - start;
    // Bytes per pixel, which is also the number of planes that ImgPsdRead will decode.
    const uint64_t used = ImgFmtGetBitCount(fileFormat) / 8;
    const uint64_t plane = (uint64_t)size.x * size.y;
    if (!damage) {
        switch (ImgLoad16Be(p + compressionAt)) {
            case PSD_COMP_RAW:
                if (used * plane > held)
                    damage = "the planes run past the data";
                break;
            case PSD_COMP_RLE: {
                // The row table has a 16-bit length for every row of every channel in the file,
                // used or not. Its size must be checked before the lengths are summed.
                const uint64_t rows = (uint64_t)channels * size.y;
                if (2 * rows > held) {
                    damage = "the row table runs past the data";
                    break;
                }
                uint64_t coded = 0;
                // Rows are stored channel by channel, so the used channels come first in both the
                // table and the data. With 5 channels the table spans 5 * size.y words, but the
                // lengths of the first 4 * size.y rows are summed.
                for (uint64_t r = 0; r < used * size.y; ++r)
                    coded += ImgLoad16Be(p + start + 2 * r);
                if (coded > held - 2 * rows)
                    damage = "the coded rows run past the data";
                break;
            }
            default:
                damage = "unknown compression";
                break;
        }
    }
    if (damage) {
        // Reached only after the header has identified a PSD file; data that fails the header
        // tests is turned down without a message.
        LogMsg(2, "PSD file refused: %s", damage);
        return false;
    }
    *format = fileFormat;
    *dims = size;
    *levels = 1;
    return true;
}

//===========================================================================
void ImgPsdRead (const void * data, unsigned bytes, EGrFormat format, Coord2u dims, unsigned levels,
                 void * const bits[], uint32_t * palette) {
    ASSERT(levels == 1);
    const uint8_t * p = (const uint8_t *)data;
    if (palette && format == GR_FORMAT_P8) {             // only an indexed file has the table
        // The + 4 skips the section length. The table is planar: 256 reds, then 256 greens, then
        // 256 blues.
        const uint8_t * table = p + AT_SECTIONS + 4;
        for (unsigned i = 0; i < IMG_PALETTE_ENTRIES; ++i)
            palette[i] = 0xFF000000u | table[i] << 16 | table[256 + i] << 8 | table[512 + i];
    }
    const uint64_t compressionAt = CompressionAt(p, bytes);
    if (!compressionAt)
        return;
    const uint8_t * at = p + compressionAt + 2;
    const uint8_t * end = p + bytes;
    const unsigned used = ImgFmtGetBitCount(format) / 8;
    uint8_t * level = (uint8_t *)bits[0];
    const size_t plane = (size_t)dims.x * dims.y;

    if (ImgLoad16Be(p + compressionAt) == PSD_COMP_RAW) {
        // Stops at the first plane that is not held in full, leaving the bytes of that channel and
        // later ones in the level unchanged.
        for (unsigned c = 0; c < used && (size_t)(end - at) >= plane; ++c, at += plane)
            for (size_t k = 0; k < plane; ++k)
                level[k * used + ChannelByte(format, c)] = at[k];
        return;
    }

    // Anything but raw is decoded as RLE, so the caller must have had the compression accepted by
    // ImgPsdQuery.
    const uint8_t * table = at;
    // Uses the channel count of the file, not of the format: 5 channels of 10 rows make a table of
    // 100 bytes even though 4 are decoded. With the smaller count the coded data would seem to
    // start inside the table.
    const uint64_t tableBytes = 2ull * ImgLoad16Be(p + AT_CHANNELS) * dims.y;
    if (tableBytes > (uint64_t)(end - at))
        return;
    at += tableBytes;
    for (unsigned c = 0; c < used; ++c) {
        for (uint32_t y = 0; y < dims.y; ++y) {
            const unsigned count = ImgLoad16Be(table + 2 * ((size_t)c * dims.y + y));
            // A row length that points past the data is cut to what is left, so rowEnd is at most
            // end.
            const uint8_t * rowEnd = (uint64_t)(end - at) >= count ? at + count : end;
            uint8_t * to = level + (size_t)y * dims.x * used + ChannelByte(format, c);
            uint32_t x = 0;
            while (at < rowEnd && x < dims.x) {
                // A control byte below 128 is followed by control + 1 literal bytes, a higher one
                // by a single value to repeat 257 - control times: 2 means three literals, 254
                // three copies. Both loops also stop at the row's width.
                const uint8_t control = *at++;
                if (control < 128) {
                    for (unsigned n = control + 1u; n && at < rowEnd && x < dims.x; --n)
                        to[(size_t)x++ * used] = *at++;
                }
                else if (at < rowEnd) {
                    const uint8_t value = *at++;
                    for (unsigned n = 257u - control; n && x < dims.x; --n)
                        to[(size_t)x++ * used] = value;
                }
            }
            // A row whose codes end early is filled up with zeros, so no old bytes of this channel
            // remain in the level.
            for (; x < dims.x; ++x)
                to[(size_t)x * used] = 0;
            // The next row starts where the table says, not where decoding stopped, so one bad row
            // does not shift the ones after it.
            at = rowEnd;
        }
    }
}

//===========================================================================
bool ImgPsdWrite (const void * const bits[], const uint32_t * palette, EGrFormat format, Coord2u dims,
                  unsigned levels, TArray<uint8_t> * out) {
    ASSERT(out);
    if (levels != 1 || (format != GR_FORMAT_ARGB8888 && format != GR_FORMAT_RGB888 && format != GR_FORMAT_L8
        && format != GR_FORMAT_P8))
        return false;
    const bool paletted = format == GR_FORMAT_P8;
    ASSERT(palette || !paletted);
    // Bytes per pixel and planes are the same number for the four formats accepted above.
    const unsigned channels = ImgFmtGetBitCount(format) / 8;
    const unsigned colorBytes = paletted ? PSD_COLOR_TABLE : 0;
    const size_t plane = (size_t)dims.x * dims.y;
    // The size is exact, since the planes are written raw; nothing has to be trimmed at the end.
    uint8_t * p = ImgFileAppend(out, PSD_HEADERS + colorBytes + (uint64_t)plane * channels);
    if (!p)
        return false;
    ImgStore32Be(p, PSD_MAGIC);
    ImgStore16Be(p + AT_VERSION, PSD_VERSION);
    ImgStore16Be(p + AT_CHANNELS, channels);
    ImgStore32Be(p + AT_HEIGHT, dims.y);
    ImgStore32Be(p + AT_WIDTH, dims.x);
    ImgStore16Be(p + AT_DEPTH, PSD_DEPTH);
    // ARGB 8888 is stored in RGB mode too; its fourth channel is what makes ImgPsdQuery report
    // alpha again.
    ImgStore16Be(p + AT_MODE, format == GR_FORMAT_L8 ? PSD_MODE_GREY : paletted ? PSD_MODE_INDEXED : PSD_MODE_RGB);
    // For other formats this stores 0, an empty section, and the planes then begin at byte 40.
    ImgStore32Be(p + AT_SECTIONS, colorBytes);
    if (paletted) {
        uint8_t * table = p + AT_SECTIONS + 4;
        for (unsigned i = 0; i < IMG_PALETTE_ENTRIES; ++i) {
            table[i] = (uint8_t)(palette[i] >> 16);
            table[256 + i] = (uint8_t)(palette[i] >> 8);
            table[512 + i] = (uint8_t)palette[i];
        }
    }
    // The resource and layer lengths and the compression stay 0 (raw).
    uint8_t * planes = p + PSD_HEADERS + colorBytes;
    const uint8_t * level = (const uint8_t *)bits[0];
    // Turns interleaved pixels into one plane per channel, the reverse of the raw branch in
    // ImgPsdRead; both use ChannelByte, so the channel order stays the same in both directions.
    for (unsigned c = 0; c < channels; ++c, planes += plane)
        for (size_t k = 0; k < plane; ++k)
            planes[k] = level[k * channels + ChannelByte(format, c)];
    return true;
}

//===========================================================================
bool ImgRawWrite (const void * const bits[], const uint32_t *, EGrFormat format, Coord2u dims, unsigned levels,
                  TArray<uint8_t> * out) {
    ASSERT(out);
    // The output is bare pixels without any header, so it has no place for a palette or a second
    // level.
    if (levels != 1 || (ImgFmtClassify(format) & IMG_FMT_PALETTED))
        return false;
    // Multiplies before dividing by 8, so that formats under 8 bits per pixel are not rounded down
    // to nothing: 8 x 8 at 4 bits gives 32 bytes. The copy below must use the same expression.
    uint8_t * p = ImgFileAppend(out, (uint64_t)dims.x * dims.y * ImgFmtGetBitCount(format) / 8);
    if (!p)
        return false;
    memcpy(p, bits[0], (size_t)((uint64_t)dims.x * dims.y * ImgFmtGetBitCount(format) / 8));
    return true;
}
