// BMP files: a 14-byte file header, an info header of at least 16 bytes, masks, a
// palette of 4-byte entries and the pixel rows, all little-endian.
#include "engine/gr/img/imgbmp.h"
#include <cstring>
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imglocal.h"
#include "engine/gr/img/imgmem.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"

namespace {

// Recognises, reads and writes BMP images held in memory, turning the file's bottom-up, padded
// rows into tightly packed top-down rows and back. ImgBmpQuery must accept the data before
// ImgBmpRead runs, because the reader repeats none of its bounds checks. RLE8 data goes through
// ImgBmpDecodeRle8, where CRle8Decoder keeps the position and confines writes to the image.
// Writing lays out an uncompressed file first, then lets ImgBmpEncodeRle8 try to undercut it in
// the same space, and fills in the size, offset and compression fields once the outcome is known.
const uint16_t BMP_MAGIC          = 0x4D42;        // "BM"
const unsigned BMP_FILE_HEADER    = 14;
// The end of the bit-count field, 28 + 2, which is also the file header plus the smallest info
// header, 14 + 16.
const unsigned BMP_MIN_BYTES      = 30;
const uint32_t BMP_MIN_INFO       = 16;
const uint32_t BMP_INFO           = 40;            // has the compression field; what we write
const uint32_t BMP_INFO_ALPHA     = 56;            // has the alpha mask
const unsigned BMP_HEADERS        = BMP_FILE_HEADER + BMP_INFO;
const unsigned BMP_MASK_BYTES     = 12;
// The end of the blue mask, 62 + 4: a file this long can have all three colour masks read.
const unsigned BMP_FIELDS_MIN_FILE = 66;
const unsigned BMP_ROW_ALIGNMENT  = 4;

const uint32_t BI_RGB       = 0;
const uint32_t BI_RLE8      = 1;
const uint32_t BI_BITFIELDS = 3;

// Field offsets.
const unsigned AT_FILE_SIZE   = 2;
const unsigned AT_RESERVED    = 6;
const unsigned AT_DATA_OFFSET = 10;
const unsigned AT_INFO_SIZE   = 14;
const unsigned AT_WIDTH       = 18;
const unsigned AT_HEIGHT      = 22;
const unsigned AT_PLANES      = 26;
const unsigned AT_BIT_COUNT   = 28;
const unsigned AT_COMPRESSION = 30;
const unsigned AT_IMAGE_SIZE  = 34;
const unsigned AT_COLORS_USED = 46;
const unsigned AT_COLORS_IMPORTANT = 50;
const unsigned AT_RED_MASK    = 54;
const unsigned AT_GREEN_MASK  = 58;
const unsigned AT_BLUE_MASK   = 62;
// Inside the header only when the info size is at least 56 (14 + 56 = 70). After a 40-byte header
// with separate masks, this offset is where the palette starts.
const unsigned AT_ALPHA_MASK  = 66;

const uint8_t RLE_FILL = 255;                       // rows and rests that the data skips

// Bytes of one file row, rounded up to a multiple of four. Five 24-bit pixels take 15 bytes, so
// the row takes 16. The product is formed in 64 bits so that a large width from a header cannot
// wrap.
uint64_t RowBytes (uint32_t width, unsigned bitCount) {
    return ((uint64_t)width * bitCount / 8 + BMP_ROW_ALIGNMENT - 1) & ~(uint64_t)(BMP_ROW_ALIGNMENT - 1);
}

// Headers under 40 bytes do not contain the field, so they count as uncompressed instead of having
// whatever follows them read as a compression code.
uint32_t Compression (const uint8_t * p) {
    return ImgLoad32(p + AT_INFO_SIZE) >= BMP_INFO ? ImgLoad32(p + AT_COMPRESSION) : BI_RGB;
}

// Masks follow a 40-byte header as 12 bytes of their own, before the palette.
uint64_t PaletteStart (const uint8_t * p) {
    const uint32_t infoSize = ImgLoad32(p + AT_INFO_SIZE);
    // Headers of 52 bytes or more already contain the three masks. Either way the palette starts
    // no earlier than byte 66: 14 + 40 + 12, or 14 + 52.
    const bool extraMasks = Compression(p) == BI_BITFIELDS && infoSize < BMP_INFO + BMP_MASK_BYTES;
    return BMP_FILE_HEADER + (uint64_t)infoSize + (extraMasks ? BMP_MASK_BYTES : 0);
}

// The RLE8 decoder's position: pixels counted from the start of the bottom row, and
// whether the current row takes pixels.
class CRle8Decoder {
public:
    // `bottomRow` is the start of the last row in memory; later file rows are found by stepping
    // back from it, with no padding between rows.
    CRle8Decoder (uint8_t * bottomRow, Coord2u dims)
        : m_bottom(bottomRow), m_width(dims.x), m_total((uint64_t)dims.x * dims.y) {}

    bool Done () const { return m_pos >= m_total; }

    // Filling the last column closes the row, and further pixels are dropped until EndOfLine or
    // Delta opens it again. A run that is too long therefore cannot spill into the next row.
    void Pixel (uint8_t value) {
        if (!m_open || Done())
            return;
        *At(m_pos++) = value;
        if (!(m_pos % m_width))
            m_open = false;
    }
    void EndOfLine () {
        // A row that was filled exactly has already moved m_pos to the next row's start, so only
        // an open row is padded. With width 4, position 6 is filled up to 8, while position 4 on a
        // closed row stays at 4. Without the flag, each full row followed by an end-of-line code
        // would leave an extra blank row.
        if (m_open)
            Fill(m_pos + (m_width - m_pos % m_width), RLE_FILL);
        m_open = true;
    }
    void EndOfBitmap () { Fill(m_total, RLE_FILL); }
    // The skipped pixels are cleared, up to the image's end.
    void Delta (unsigned dx, unsigned dy) {
        // The target is relative to the current position: with width 10, position 3 and a delta of
        // (2, 1), pixels 3 to 14 are cleared and decoding goes on at 15.
        Fill(m_pos + (uint64_t)dy * m_width + dx, 0);
        m_open = true;
    }

private:
    // Turns the linear position into an address: with width 4, position 6 is column 2 of the row
    // above the bottom one.
    uint8_t * At (uint64_t pos) const {
        const uint64_t y = pos / m_width;
        return m_bottom - (ptrdiff_t)(y * m_width) + (ptrdiff_t)(pos - y * m_width);
    }
    void Fill (uint64_t to, uint8_t value) {
        // Deltas can point far past the image, so the target is cut to the pixel count before
        // anything is written.
        if (to > m_total)
            to = m_total;
        for (; m_pos < to; ++m_pos)
            *At(m_pos) = value;
    }

    uint8_t *      m_bottom;
    const uint32_t m_width;
    const uint64_t m_total;
    uint64_t       m_pos = 0;
    bool           m_open = true;
};

// An RLE8 stream into at most `outEnd`: the bytes past it are counted, not written.
class CRle8Writer {
public:
    CRle8Writer (uint8_t * out, uint8_t * outEnd) : m_at(out), m_start(out), m_end(outEnd) {}
    // A byte that does not fit is dropped and m_at stays put, so Written never exceeds the space
    // given.
    void Put (uint8_t value) {
        if (m_at < m_end)
            *m_at++ = value;
    }
    void Literal (const uint8_t * pixels, unsigned count) {
        // After a zero byte, the values 0, 1 and 2 are the end-of-line, end-of-bitmap and delta
        // codes, so a literal needs at least three pixels. One or two pixels become runs of length
        // one, and a count of zero writes nothing.
        if (count < 3) {
            for (unsigned i = 0; i < count; ++i) {
                Put(1);
                Put(pixels[i]);
            }
            return;
        }
        Put(0);
        Put((uint8_t)count);
        for (unsigned i = 0; i < count; ++i)
            Put(pixels[i]);
        // Literals are padded to an even length, as the decoder expects: pixels 7 8 9 become 0 3 7
        // 8 9 0.
        if (count & 1)
            Put(0);
    }
    unsigned Written () const { return (unsigned)(m_at - m_start); }

private:
    uint8_t * m_at;
    uint8_t * m_start;
    uint8_t * m_end;
};

} // namespace

//===========================================================================
bool ImgBmpQuery (const void * data, unsigned bytes, EGrFormat * format, Coord2u * dims, unsigned * levels) {
    // The outputs are set only after every check has passed; a refusal leaves them untouched.
    const uint8_t * p = (const uint8_t *)data;
    if (bytes < BMP_MIN_BYTES)
        return false;
    const uint32_t infoSize = ImgLoad32(p + AT_INFO_SIZE);
    const uint32_t offset = ImgLoad32(p + AT_DATA_OFFSET);
    const unsigned bitCount = ImgLoad16(p + AT_BIT_COUNT);
    // The order matters: offset is at least 14 + infoSize and at most `bytes`, which is what
    // allows the later reads guarded by infoSize. The sum is 64-bit so that a huge infoSize cannot
    // wrap.
    if (infoSize < BMP_MIN_INFO || infoSize > bytes || ImgLoad16(p) != BMP_MAGIC
        || ImgLoad32(p + AT_FILE_SIZE) != bytes || ImgLoad32(p + AT_RESERVED)
        || offset < BMP_FILE_HEADER + (uint64_t)infoSize || offset > bytes || ImgLoad16(p + AT_PLANES) != 1
        || (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32))
        return false;
    // The headers end before the pixel data, which is within the data: every header
    // field read below is inside it.
    const uint32_t compression = Compression(p);
    if (compression != BI_RGB && compression != BI_BITFIELDS && !(compression == BI_RLE8 && bitCount == 8))
        return false;

    EGrFormat fileFormat;
    if (compression == BI_BITFIELDS && bytes >= BMP_FIELDS_MIN_FILE) {
        // The order is blue, green, red, alpha, the same as ImgFmtGetMasks uses in ImgBmpWrite.
        uint32_t masks[4] = {
            ImgLoad32(p + AT_BLUE_MASK), ImgLoad32(p + AT_GREEN_MASK), ImgLoad32(p + AT_RED_MASK), 0,
        };
        if (infoSize >= BMP_INFO_ALPHA)
            masks[3] = ImgLoad32(p + AT_ALPHA_MASK);
        // An 8-bit file with a colour count and no masks is still paletted. Otherwise the masks
        // must name a known format no wider than the file's pixels, since ImgBmpRead copies a
        // whole destination pixel out of each file pixel; a narrower one is accepted.
        if (bitCount == 8 && ImgLoad32(p + AT_COLORS_USED) && !(masks[0] | masks[1] | masks[2] | masks[3]))
            fileFormat = GR_FORMAT_P8;
        else if ((fileFormat = ImgFmtFindByMasks(masks, false)) == GR_FORMATS || ImgFmtGetBitCount(fileFormat) > bitCount)
            return false;
    }
    else {
        // Without masks, 16 bits mean 555, and both 24 and 32 bits become RGB 888, the fourth byte
        // of a 32-bit pixel being dropped on reading.
        fileFormat = bitCount == 8 ? GR_FORMAT_P8 : bitCount == 16 ? GR_FORMAT_RGB555 : GR_FORMAT_RGB888;
    }
    // The size test comes first because the colour count lies inside the header only from 40 bytes
    // on. The declared palette must end by the pixel data: 256 entries after a plain 40-byte
    // header need an offset of at least 54 + 1024 = 1078.
    if (fileFormat == GR_FORMAT_P8
        && (infoSize < BMP_INFO || (uint64_t)ImgLoad32(p + AT_COLORS_USED) * 4 + PaletteStart(p) > offset))
        return false;

    const Coord2u size = { ImgLoad32(p + AT_WIDTH), ImgLoad32(p + AT_HEIGHT) };
    // A top-down file's height has its top bit set: above the side limit, refused there.
    if (!ImgFileCheckImage("BMP", fileFormat, size))
        return false;
    const uint32_t imageSize = infoSize >= BMP_INFO ? ImgLoad32(p + AT_IMAGE_SIZE) : 0;
    if ((uint64_t)offset + imageSize > bytes)
        return false;
    // The length of RLE8 data cannot be worked out from the dimensions; the decoder copes with a
    // stream that ends early.
    if (compression != BI_RLE8) {
        // The rows must be in the data, whatever the image-size field says.
        const uint64_t rows = size.y * RowBytes(size.x, bitCount);
        if (rows > bytes - offset || (imageSize && rows > imageSize)) {
            LogMsg(2, "BMP file refused: %ux%u rows past the data", size.x, size.y);
            return false;
        }
    }
    *format = fileFormat;
    *dims = size;
    *levels = 1;
    return true;
}

//===========================================================================
void ImgBmpRead (const void * data, unsigned bytes, EGrFormat format, Coord2u dims, unsigned levels,
                 void * const bits[], uint32_t * palette) {
    ASSERT(levels == 1);
    const uint8_t * p = (const uint8_t *)data;
    const uint32_t offset = ImgLoad32(p + AT_DATA_OFFSET);
    if (palette) {
        const uint64_t start = PaletteStart(p);
        // The entry count comes from the gap before the pixel data, not from the colour-count
        // field. An offset of 118 with the palette at 54 gives 16 entries.
        uint64_t entries = offset > start ? (offset - start) / 4 : 0;
        if (entries > IMG_PALETTE_ENTRIES)
            entries = IMG_PALETTE_ENTRIES;
        for (unsigned i = 0; i < IMG_PALETTE_ENTRIES; ++i) {
            const uint8_t * e = p + start + 4 * i;
            // Entries are stored as blue, green, red and a fourth byte that is ignored; alpha is
            // forced to opaque. Entries the file lacks become opaque black, and `e` is not
            // dereferenced for them.
            palette[i] = i < entries ? 0xFF000000u | e[2] << 16 | e[1] << 8 | e[0] : 0xFF000000u;
        }
    }

    uint8_t * level = (uint8_t *)bits[0];
    const unsigned pixelBytes = ImgFmtGetBitCount(format) / 8;
    const size_t rowBytes = (size_t)dims.x * pixelBytes;
    if (Compression(p) == BI_RLE8) {
        ImgBmpDecodeRle8(level + (dims.y - 1) * rowBytes, p + offset, p + bytes, dims);
        return;
    }
    const unsigned fileBitCount = ImgLoad16(p + AT_BIT_COUNT);
    const unsigned filePixelBytes = fileBitCount / 8;
    const size_t fileRowBytes = (size_t)RowBytes(dims.x, fileBitCount);
    for (uint32_t r = 0; r < dims.y; ++r) {
        const uint8_t * from = p + offset + r * fileRowBytes;
        // The file's first row is the bottom one, so with three rows, file row 0 lands in memory
        // row 2.
        uint8_t * to = level + (dims.y - 1 - r) * rowBytes;
        if (filePixelBytes == pixelBytes) {
            memcpy(to, from, rowBytes);
            continue;
        }
        // The file's pixels are wider here, so the leading bytes of each are kept: 32-bit pixels
        // read as RGB 888 keep blue, green and red.
        for (uint32_t x = 0; x < dims.x; ++x)
            memcpy(to + x * pixelBytes, from + x * filePixelBytes, pixelBytes);
    }
}

//===========================================================================
void ImgBmpDecodeRle8 (uint8_t * bottomRow, const uint8_t * data, const uint8_t * end, Coord2u dims) {
    // Past the end of the data this yields zeros, which the loop reads as end-of-line codes. Those
    // fill the remaining rows one by one, so a truncated stream still finishes.
    auto next = [&] () -> uint8_t { return data < end ? *data++ : 0; };
    CRle8Decoder decoder(bottomRow, dims);
    while (!decoder.Done()) {
        const uint8_t a = next();
        const uint8_t b = next();
        if (a) {
            for (unsigned i = 0; i < a; ++i)
                decoder.Pixel(b);
            continue;
        }
        switch (b) {
            case 0:
                decoder.EndOfLine();
                break;
            case 1:
                decoder.EndOfBitmap();
                return;
            case 2: {
                const uint8_t dx = next();
                const uint8_t dy = next();
                decoder.Delta(dx, dy);
                break;
            }
            default:
                for (unsigned i = 0; i < b; ++i)
                    decoder.Pixel(next());
                // The padding byte must be consumed, or the next code pair would be read one byte
                // off.
                if (b & 1)
                    next();
                break;
        }
    }
}

//===========================================================================
unsigned ImgBmpEncodeRle8 (uint8_t * out, uint8_t * outEnd, const uint8_t * bottomRow, Coord2u dims) {
    // Breaking a short run out of a literal costs a pair for the run and a new header for the
    // pixels after it, so runs below four stay in the literal. The literal limit is even, so a
    // full one needs no padding, and both limits fit the count byte.
    const unsigned MIN_RUN = 4, MAX_RUN = 255, MAX_LITERAL = 254;
    CRle8Writer writer(out, outEnd);
    for (uint32_t y = 0; y < dims.y; ++y) {
        const uint8_t * row = bottomRow - (ptrdiff_t)((size_t)y * dims.x);
        uint32_t literal = 0, count = 0;             // the pending literal: its start and length
        for (uint32_t x = 0; x < dims.x; ) {
            uint32_t run = 1;
            // Runs stop at the row's end, because each row is closed by its own code.
            while (x + run < dims.x && run < MAX_RUN && row[x + run] == row[x])
                ++run;
            if (run >= MIN_RUN) {
                // The pending literal precedes the run in the row, so it has to be written first.
                // The row 5 5 5 5 1 2 becomes the pairs 4 5, 1 1, 1 2.
                writer.Literal(row + literal, count);
                count = 0;
                writer.Put((uint8_t)run);
                writer.Put(row[x]);
                x += run;
                continue;
            }
            if (!count)
                literal = x;
            ++x;
            if (++count == MAX_LITERAL) {
                writer.Literal(row + literal, count);
                count = 0;
            }
        }
        writer.Literal(row + literal, count);
        writer.Put(0);
        // Completes the row's code: 0 0 between rows, 0 1 after the last.
        writer.Put(y + 1 < dims.y ? 0 : 1);
    }
    return writer.Written();
}

//===========================================================================
bool ImgBmpWrite (const void * const bits[], const uint32_t * palette, EGrFormat format, Coord2u dims,
                  unsigned levels, bool rleAllowed, TArray<uint8_t> * out) {
    ASSERT(out);
    if (levels != 1)
        return false;
    if (format != GR_FORMAT_XRGB8888 && format != GR_FORMAT_RGB888 && format != GR_FORMAT_RGB565
        && format != GR_FORMAT_RGB555 && format != GR_FORMAT_P8)
        return false;
    // These two formats need explicit masks: without them ImgBmpQuery would take 16-bit pixels for
    // 555 and 32-bit ones for RGB 888.
    const bool bitFields = format == GR_FORMAT_XRGB8888 || format == GR_FORMAT_RGB565;
    const bool paletted = format == GR_FORMAT_P8;
    ASSERT(palette || !paletted);
    const unsigned bitCount = ImgFmtGetBitCount(format);
    const unsigned headers = BMP_HEADERS + (bitFields ? BMP_MASK_BYTES : 0) + (paletted ? IMG_PALETTE_BYTES : 0);
    // Uncompressed rows start on a multiple of four: plain headers of 54 bytes put them at 56, and
    // headers with masks, 66 bytes, at 68.
    const unsigned dataOffset = (headers + BMP_ROW_ALIGNMENT - 1) & ~(BMP_ROW_ALIGNMENT - 1);
    const uint64_t fileRowBytes = RowBytes(dims.x, bitCount);
    const uint64_t fileBytes = dataOffset + fileRowBytes * dims.y;
    // The file is appended to what `out` already holds, so the final count has to include the
    // earlier bytes.
    const unsigned base = out->Count();
    uint8_t * p = ImgFileAppend(out, fileBytes);
    if (!p)
        return false;

    ImgStore16(p, BMP_MAGIC);
    ImgStore32(p + AT_INFO_SIZE, BMP_INFO);
    ImgStore32(p + AT_WIDTH, dims.x);
    ImgStore32(p + AT_HEIGHT, dims.y);
    ImgStore16(p + AT_PLANES, 1);
    ImgStore16(p + AT_BIT_COUNT, bitCount);
    if (bitFields) {
        uint32_t masks[4];
        ImgFmtGetMasks(masks, format);
        ImgStore32(p + AT_RED_MASK, masks[2]);
        ImgStore32(p + AT_GREEN_MASK, masks[1]);
        ImgStore32(p + AT_BLUE_MASK, masks[0]);
    }
    if (paletted) {
        ImgStore32(p + AT_COLORS_USED, IMG_PALETTE_ENTRIES);
        ImgStore32(p + AT_COLORS_IMPORTANT, IMG_PALETTE_ENTRIES);
        for (unsigned i = 0; i < IMG_PALETTE_ENTRIES; ++i) {
            uint8_t * e = p + BMP_HEADERS + 4 * i;
            e[0] = (uint8_t)palette[i];
            e[1] = (uint8_t)(palette[i] >> 8);
            e[2] = (uint8_t)(palette[i] >> 16);
        }
    }

    const size_t rowBytes = (size_t)dims.x * bitCount / 8;
    const uint8_t * bottomRow = (const uint8_t *)bits[0] + (dims.y - 1) * rowBytes;
    uint32_t compression = bitFields ? BI_BITFIELDS : BI_RGB;
    uint32_t offset = dataOffset;
    uint64_t total = fileBytes;
    if (paletted && rleAllowed) {
        // Into the space the rows would take: a stream cut at its end is never smaller.
        const unsigned coded = ImgBmpEncodeRle8(p + headers, p + fileBytes, bottomRow, dims);
        // The RLE8 stream starts directly after the headers, without the alignment gap. It is used
        // only when strictly smaller; on a tie the plain rows win.
        if (headers + (uint64_t)coded < fileBytes) {
            compression = BI_RLE8;
            offset = headers;
            total = headers + coded;
        }
    }
    if (compression != BI_RLE8) {
        // A rejected RLE8 attempt has already written from p + headers on, so the alignment gap is
        // cleared here and the rows then overwrite the rest.
        memset(p + headers, 0, dataOffset - headers);
        for (uint32_t r = 0; r < dims.y; ++r)
            memcpy(p + dataOffset + r * fileRowBytes, bottomRow - (ptrdiff_t)(r * rowBytes), rowBytes);
    }
    ImgStore32(p + AT_FILE_SIZE, (uint32_t)total);
    ImgStore32(p + AT_DATA_OFFSET, offset);
    ImgStore32(p + AT_IMAGE_SIZE, (uint32_t)(total - offset));
    ImgStore32(p + AT_COMPRESSION, compression);
    // Cuts off the space reserved for plain rows that a shorter RLE8 stream did not need.
    out->SetCount(base + (unsigned)total);
    return true;
}

bool ImgBmpWriteBmp (const void * const bits[], const uint32_t * palette, EGrFormat format, Coord2u dims,
                     unsigned levels, TArray<uint8_t> * out) {
    return ImgBmpWrite(bits, palette, format, dims, levels, false, out);
}

// Compression is tried only for paletted images; other formats come out just as from
// ImgBmpWriteBmp.
bool ImgBmpWriteRle (const void * const bits[], const uint32_t * palette, EGrFormat format, Coord2u dims,
                     unsigned levels, TArray<uint8_t> * out) {
    return ImgBmpWrite(bits, palette, format, dims, levels, true, out);
}
