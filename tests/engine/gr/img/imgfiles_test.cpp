// BMP, PCX, DCX, PSD, raw and TGA files: their headers and codings byte by byte, the
// damage each query refuses, and every writer's file read back by content.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "base/rtl/array.h"
#include "base/rtl/mem.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imglocal.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpcx.h"
#include "engine/gr/img/imgpsd.h"
#include "engine/gr/img/imgtga.h"
#include "support/pageend.h"
#include "support/pixel.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// The helpers overwrite bytes that must already exist; they do not make the vector longer. This
// order, low byte first, serves BMP, PCX and TGA.
void Put16 (Bytes & b, size_t at, uint32_t v) { b[at] = (uint8_t)v; b[at + 1] = (uint8_t)(v >> 8); }
void Put32 (Bytes & b, size_t at, uint32_t v) { Put16(b, at, v); Put16(b, at + 2, v >> 16); }
// High byte first, as PSD stores its numbers.
void Put16Be (Bytes & b, size_t at, uint32_t v) { b[at] = (uint8_t)(v >> 8); b[at + 1] = (uint8_t)v; }
void Put32Be (Bytes & b, size_t at, uint32_t v) { Put16Be(b, at, v >> 16); Put16Be(b, at + 2, v); }
// The top byte is cast before the shift: it would otherwise be promoted to int, where a value of
// 0x80 or more shifted by 24 reaches the sign bit.
uint32_t Get32 (const Bytes & b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24; }
// Takes its first argument by value, so the caller's vector stays as it was.
Bytes Cat (Bytes a, const Bytes & b) { a.insert(a.end(), b.begin(), b.end()); return a; }

Bytes Written (bool (* write) (const void * const [], const uint32_t *, EGrFormat, Coord2u, unsigned, TArray<uint8_t> *),
               const void * level, const uint32_t * palette, EGrFormat format, Coord2u dims, bool * ok = nullptr) {
    // Writes one level only. If the writer refuses, the result is whatever it left in out, so
    // tests of a refusal look at ok and not at the bytes.
    TArray<uint8_t> out;
    const void * const bits[1] = { level };
    const bool written = write(bits, palette, format, dims, 1, &out);
    if (ok)
        *ok = written;
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

// A query's answer and the level (and palette) its reader fills, in a buffer that ends
// at a no-access page.
struct Decoded {
    bool      ok = false;
    // GR_FORMATS is no real format; the tables below use it to mark a file that must be refused.
    EGrFormat format = GR_FORMATS;
    Coord2u   dims = {};
    Bytes     level;
    uint32_t  palette[256] = {};

    Decoded (bool (* query) (const void *, unsigned, EGrFormat *, Coord2u *, unsigned *),
             void (* read) (const void *, unsigned, EGrFormat, Coord2u, unsigned, void * const [], uint32_t *),
             const Bytes & file) {
        // Place puts the file's last byte right before the no-access page, so reading one byte too
        // many faults. The extra byte keeps the buffer's size above zero for an empty file.
        CPageEndBuffer data(file.size() + 1);
        const void * p = data.Place(file.data(), file.size());
        unsigned levels = 0;
        ok = query(p, (unsigned)file.size(), &format, &dims, &levels);
        // The reader runs only on a file the query has accepted, and gets its format and sides
        // from the query.
        if (!ok)
            return;
        // EXPECT and not ASSERT, as ASSERT returns from the function, which a constructor does not
        // allow.
        EXPECT_EQ(1u, levels);
        const size_t bytes = (size_t)ImgCalcLevelSizeFmt(format, dims, 0);
        CPageEndBuffer out(bytes);
        // The output also ends at a no-access page, so a reader that writes past its level faults.
        void * const bits[1] = { out.Tail(bytes) };
        // Filler that differs from 0 and 255, so that a pixel the reader forgot is not taken for
        // one it cleared.
        memset(bits[0], 0xCD, bytes);
        read(p, (unsigned)file.size(), format, dims, 1, bits, palette);
        level.assign((uint8_t *)bits[0], (uint8_t *)bits[0] + bytes);
    }
};

//---------------------------------------------------------------------------
// A BMP file: 14 + info bytes of header, then `body` at `offset` (0: right after).
Bytes Bmp (unsigned info, unsigned width, unsigned height, unsigned bitCount, unsigned compression, const Bytes & body,
           unsigned offset = 0, unsigned imageSize = 0, unsigned colorsUsed = 0) {
    if (!offset)
        offset = 14 + info;
    // Everything before the pixels starts as zero, so masks or a palette can be patched in
    // afterwards, provided that offset left room for them.
    Bytes file(offset, 0);
    file = Cat(file, body);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, (uint32_t)file.size());
    Put32(file, 10, offset);
    Put32(file, 14, info);
    Put32(file, 18, width);
    Put32(file, 22, height);
    Put16(file, 26, 1);
    Put16(file, 28, bitCount);
    // A 16-byte info header ends at byte 30, right after the bit count; writing these fields there
    // would spoil the pixels.
    if (info >= 40) {
        Put32(file, 30, compression);
        Put32(file, 34, imageSize);
        Put32(file, 46, colorsUsed);
    }
    return file;
}

Bytes Rle8 (const Bytes & stream, Coord2u dims) {
    Bytes level(dims.x * dims.y, 0xCD);
    // The stream holds the bottom row first, so the decoder is handed the start of the last row:
    // for 4 x 2 that is byte 4. It works upwards from there.
    ImgBmpDecodeRle8(level.data() + (dims.y - 1) * dims.x, stream.data(), stream.data() + stream.size(), dims);
    return level;
}

} // namespace

//===========================================================================
// RLE8 commands; rows are listed top row first. Rows not open drop pixels; missing data
// reads as end-of-line commands, so the rest becomes 255; a delta is cut at the end.
TEST(BmpFiles, DecodesRle8) {
    // In the second case a run of six 5s meets a row of 4, so two are dropped. End of line opens
    // the upper row, two 9s follow, and end of bitmap fills the rest with 255. In the delta case
    // the 8 leaves x at 1; moving by (1, 1) clears what is skipped and puts the 6 at x 2 of the
    // upper row.
    const struct {
        const char * what;
        Coord2u      dims;
        Bytes        stream;
        Bytes        level;
    } cases[] = {
        { "run, end of line", { 4, 1 }, { 3, 7, 0, 0 }, { 7, 7, 7, 255 } },
        { "run past a row, end of line opens the next", { 4, 2 }, { 6, 5, 0, 0, 2, 9, 0, 1 },
          { 9, 9, 255, 255, 5, 5, 5, 5 } },
        { "absolute with padding", { 3, 2 }, { 0, 3, 1, 2, 3, 0, 0, 0, 2, 4, 0, 1 }, { 4, 4, 255, 1, 2, 3 } },
        { "delta clears and opens", { 3, 2 }, { 1, 8, 0, 2, 1, 1, 1, 6, 0, 1 }, { 0, 0, 6, 8, 0, 0 } },
        { "delta past the end", { 2, 2 }, { 0, 2, 200, 200, 1, 4 }, { 0, 0, 0, 0 } },
        { "end of bitmap", { 2, 2 }, { 1, 3, 0, 1, 9, 9 }, { 255, 255, 3, 255 } },
        { "data ends early", { 2, 3 }, { 2, 1 }, { 255, 255, 255, 255, 1, 1 } },
        { "nothing", { 2, 1 }, {}, { 255, 255 } },
    };
    for (const auto & c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.level, Rle8(c.stream, c.dims));
    }
}

// The query's formats and refusals; each case's file is otherwise sound.
TEST(BmpFiles, QueryFormatsAndRefusals) {
    const Bytes rows4x2x32(32, 0x11);
    // Makes a file whose channels are described by bit masks (compression 3). The masks stand at
    // 54, 58 and 62 for both header sizes, after a 40-byte header but inside a 56-byte one.
    auto fields = [&] (unsigned info, unsigned bitCount, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        // With a 40-byte header the pixels start at 54 + 12 = 66, behind three masks. A 56-byte
        // header holds the masks itself, so its pixels start at 70.
        Bytes file = Bmp(info, 4, 2, bitCount, 3, Bytes(4 * 2 * bitCount / 8, 0x22), info == 40 ? 66 : 0);
        Put32(file, 54, r);
        Put32(file, 58, g);
        Put32(file, 62, b);
        // Only the longer header has an alpha mask; with the shorter one byte 66 is already a
        // pixel.
        if (info >= 56)
            Put32(file, 66, a);
        return file;
    };
    Bytes topDown = Bmp(40, 4, 2, 32, 0, rows4x2x32);
    Put32(topDown, 22, (uint32_t)-2);
    Bytes badSize = Bmp(40, 4, 2, 32, 0, rows4x2x32);
    // The body is run-length coded, so its size does not follow from the sides and the offset is
    // the only thing wrong.
    Bytes offsetPast = Bmp(40, 1, 1, 8, 1, Bytes(4));
    Put32(offsetPast, 10, (uint32_t)offsetPast.size() + 1);
    Put32(badSize, 2, 99);
    // Many refusals miss by a little. Three rows of 4 x 32 bits need 48 bytes where 32 exist, an
    // image size of 33 is one byte more than the data, and 17 colours are claimed where the offset
    // leaves room for 16.
    const struct {
        const char * what;
        Bytes        file;
        EGrFormat    format;        // GR_FORMATS: refused
    } cases[] = {
        { "32 bits", Bmp(40, 4, 2, 32, 0, rows4x2x32), GR_FORMAT_RGB888 },
        { "16 bits, 16-byte header", Bmp(16, 4, 2, 16, 0, Bytes(16)), GR_FORMAT_RGB555 },
        { "24 bits", Bmp(40, 4, 2, 24, 0, Bytes(24)), GR_FORMAT_RGB888 },
        { "8 bits", Bmp(40, 4, 2, 8, 0, Bytes(8), 0, 0, 0), GR_FORMAT_P8 },
        { "fields XRGB", fields(40, 32, 0xFF0000, 0xFF00, 0xFF, 0), GR_FORMAT_XRGB8888 },
        { "fields ARGB", fields(56, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), GR_FORMAT_ARGB8888 },
        { "fields 565", fields(40, 16, 0xF800, 0x7E0, 0x1F, 0), GR_FORMAT_RGB565 },
        { "fields 565 in 32 bits", fields(40, 32, 0xF800, 0x7E0, 0x1F, 0), GR_FORMAT_RGB565 },
        { "fields XRGB in 24 bits", fields(40, 24, 0xFF0000, 0xFF00, 0xFF, 0), GR_FORMATS },
        { "fields unknown", fields(40, 32, 0xFF, 0xFF00, 0xFF0000, 0), GR_FORMATS },
        { "RLE with 24 bits", Bmp(40, 4, 2, 24, 1, Bytes(24)), GR_FORMATS },
        { "compression 2", Bmp(40, 4, 2, 8, 2, Bytes(8)), GR_FORMATS },
        { "8 bits with a 16-byte header", Bmp(16, 4, 2, 8, 0, Bytes(8)), GR_FORMATS },
        { "colours used beyond the palette", Bmp(40, 4, 2, 8, 0, Bytes(8), 54 + 64, 0, 17), GR_FORMATS },
        { "file size", badSize, GR_FORMATS },
        { "width 0", Bmp(40, 0, 2, 32, 0, rows4x2x32), GR_FORMATS },
        { "height 0", Bmp(40, 4, 0, 32, 0, rows4x2x32), GR_FORMATS },
        { "top-down", topDown, GR_FORMATS },
        { "above the side limit", Bmp(40, 8193, 1, 8, 1, Bytes(4)), GR_FORMATS },
        { "rows past the data, image size 0", Bmp(40, 4, 3, 32, 0, rows4x2x32), GR_FORMATS },
        { "rows past the image size", Bmp(40, 4, 2, 32, 0, rows4x2x32, 0, 16), GR_FORMATS },
        { "image size past the data", Bmp(40, 4, 2, 32, 0, rows4x2x32, 0, 33), GR_FORMATS },
        { "offset past the data", offsetPast, GR_FORMATS },
    };
    for (const auto & c : cases) {
        SCOPED_TRACE(c.what);
        // An accepted file is also read here, so the reader's own bounds are tested for each
        // accepted layout.
        const Decoded d(ImgBmpQuery, ImgBmpRead, c.file);
        EXPECT_EQ(c.format != GR_FORMATS, d.ok);
        if (d.ok) {
            EXPECT_EQ(c.format, d.format);
        }
    }
}

// Rows bottom-up; 32-bit pixels lose their fourth byte; a short palette ends in opaque
// black.
TEST(BmpFiles, ReadsRowsAndPalette) {
    Bytes rows = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
    // The second stored row, 9 to 16, is the top one and comes out first. Bytes 12 and 16 are the
    // fourth bytes of their pixels and vanish, as do 4 and 8.
    const Decoded wide(ImgBmpQuery, ImgBmpRead, Bmp(40, 2, 2, 32, 0, rows));
    ASSERT_TRUE(wide.ok);
    EXPECT_EQ(Bytes({ 9, 10, 11, 13, 14, 15, 1, 2, 3, 5, 6, 7 }), wide.level);

    // The pixel offset leaves room for just 16 entries of 4 bytes, matching the colour count in
    // the header.
    Bytes file = Bmp(40, 1, 1, 8, 0, { 5, 0, 0, 0 }, 54 + 16 * 4, 0, 16);   // a 1x1 row, padded
    for (unsigned i = 0; i < 16; ++i) {
        file[54 + 4 * i] = (uint8_t)i;              // blue
        file[54 + 4 * i + 2] = (uint8_t)(i * 2);    // red
        file[54 + 4 * i + 3] = 0x77;                // reserved, ignored
    }
    const Decoded paletted(ImgBmpQuery, ImgBmpRead, file);
    ASSERT_TRUE(paletted.ok);
    EXPECT_EQ(Bytes({ 5 }), paletted.level);
    // Entry 15 was stored as blue 15, green 0, red 30. The reserved 0x77 must not turn up as
    // alpha.
    EXPECT_EQ(pixel::Argb(255, 30, 0, 15), paletted.palette[15]);
    EXPECT_EQ(pixel::Argb(255, 0, 0, 0), paletted.palette[16]);
    EXPECT_EQ(pixel::Argb(255, 0, 0, 0), paletted.palette[255]);
}

// Layouts of the writer: RLE only when smaller and never a cut stream.
TEST(BmpFiles, WritesLayouts) {
    uint32_t palette[256];
    // Alpha differs from entry to entry so that a writer storing it would be noticed; the file
    // must have 0 in that place.
    for (unsigned i = 0; i < 256; ++i)
        palette[i] = pixel::Argb(i, i, 255 - i, 7);
    const uint8_t four[] = { 9, 9, 9, 9 };
    Bytes file = Written(ImgBmpWriteRle, four, palette, GR_FORMAT_P8, { 4, 1 });
    // 54 bytes of header, 1024 of palette and 4 of stream: one run of four 9s and the end of
    // bitmap.
    ASSERT_EQ(1082u, file.size());
    EXPECT_EQ(1u, Get32(file, 30));
    EXPECT_EQ(1078u, Get32(file, 10));
    EXPECT_EQ(Bytes({ 4, 9, 0, 1 }), Bytes(file.begin() + 1078, file.end()));
    EXPECT_EQ(Bytes({ 7, 255 - 3, 3, 0 }), Bytes(file.begin() + 54 + 12, file.begin() + 54 + 16));
    file = Written(ImgBmpWriteBmp, four, palette, GR_FORMAT_P8, { 4, 1 });
    EXPECT_EQ(1084u, file.size());
    // The plain writer aligns the pixels to 4 bytes, so 1078 becomes 1080, and four pixels end the
    // file at 1084.
    EXPECT_EQ(1080u, Get32(file, 10));

    // Four different pixels on two rows: the coded rows would not fit the space of the
    // plain ones, so the plain file is written.
    const uint8_t mixed[] = { 1, 2, 3, 4 };
    // Coded, each row would take two pairs and an end command, 12 bytes in all, against two plain
    // rows padded to 4 bytes each, which take 8.
    file = Written(ImgBmpWriteRle, mixed, palette, GR_FORMAT_P8, { 2, 2 });
    EXPECT_EQ(0u, Get32(file, 30));
    const Decoded back(ImgBmpQuery, ImgBmpRead, file);
    EXPECT_EQ(Bytes(mixed, mixed + 4), back.level);

    const uint8_t rgb[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    file = Written(ImgBmpWriteBmp, rgb, nullptr, GR_FORMAT_RGB888, { 3, 1 });
    // The pixel offset 54 is rounded up to 56, and the 9 bytes of the row are padded to 12.
    EXPECT_EQ(68u, file.size());
    EXPECT_EQ(56u, Get32(file, 10));
    EXPECT_EQ(Bytes({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0 }), Bytes(file.begin() + 56, file.end()));
    const uint32_t xrgb[] = { 0x00112233 };
    file = Written(ImgBmpWriteBmp, xrgb, nullptr, GR_FORMAT_XRGB8888, { 1, 1 });
    // Three masks end at byte 66, the pixels are aligned to 68, and one pixel takes 4 bytes.
    EXPECT_EQ(72u, file.size());
    EXPECT_EQ(3u, Get32(file, 30));
    EXPECT_EQ(0xFF0000u, Get32(file, 54));
    // Starts as true so that the refusal must really be reported.
    bool ok = true;
    Written(ImgBmpWriteBmp, xrgb, nullptr, GR_FORMAT_ARGB8888, { 1, 1 }, &ok);
    EXPECT_FALSE(ok);
}

// The encoder: runs of 4 or more, literals of 1-2 as pairs, odd literals padded, and
// long rows split at 255 and 254.
TEST(BmpFiles, EncodesRle8) {
    // The first half is one run of 300. The second half counts upwards and so has no runs at all.
    Bytes row(600);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = i < 300 ? 5 : (uint8_t)i;
    Bytes out(2000);
    const unsigned n = ImgBmpEncodeRle8(out.data(), out.data() + out.size(), row.data(), { 600, 1 });
    out.resize(n);
    ASSERT_GE(n, 8u);
    // 300 equal pixels split into 255 + 45. The 300 literals split into 254 + 46, as an odd count
    // of 255 would need a padding byte.
    EXPECT_EQ(Bytes({ 255, 5, 45, 5, 0, 254 }), Bytes(out.begin(), out.begin() + 6));
    EXPECT_EQ(Rle8(out, { 600, 1 }), row);
    const uint8_t small[] = { 1, 2, 3, 3, 3 };
    out.assign(64, 0);
    out.resize(ImgBmpEncodeRle8(out.data(), out.data() + out.size(), small, { 5, 1 }));
    // Three equal pixels are too few for a run, so all five become one literal, with a 0 to make
    // its length even before the end of bitmap.
    EXPECT_EQ(Bytes({ 0, 5, 1, 2, 3, 3, 3, 0, 0, 1 }), out);
    const uint8_t pair[] = { 1, 2 };
    out.assign(3, 0);
    // The whole stream would be 1, 1, 1, 2, 0, 1. With room for 3 bytes the encoder stops there
    // and returns 3, so a result that fills the buffer may be a cut stream.
    EXPECT_EQ(3u, ImgBmpEncodeRle8(out.data(), out.data() + 3, pair, { 2, 1 }));
}

//===========================================================================
Bytes Pcx (unsigned width, unsigned height, unsigned planes, unsigned paletteInfo, const Bytes & coded, bool footer) {
    // Only the fields that the tests need are set. The minimum corner at bytes 4 to 7 stays 0, so
    // the sides follow from the maximum corner alone.
    Bytes file(128, 0);
    file[0] = 10;
    file[1] = 5;
    file[2] = 1;
    file[3] = 8;
    // The corners are inclusive, hence width - 1, and a width of 0 cannot be expressed here.
    Put16(file, 8, width - 1);
    Put16(file, 10, height - 1);
    file[65] = (uint8_t)planes;
    Put16(file, 66, width);
    Put16(file, 68, paletteInfo);
    file = Cat(file, coded);
    // The palette is a tail of 769 bytes: the mark 12, then 256 triples of red, green and blue.
    // Entry 200 is 200, 1, 2.
    if (footer) {
        Bytes tail(769, 0);
        tail[0] = 12;
        for (unsigned i = 0; i < 256; ++i)
            tail[1 + 3 * i] = (uint8_t)i, tail[2 + 3 * i] = 1, tail[3 + 3 * i] = 2;
        file = Cat(file, tail);
    }
    return file;
}

// Planes to bytes 2, 1, 0; a run left over at a line's end is dropped; a count of 0
// gives nothing; missing data reads as 0.
TEST(PcxFiles, ReadsPlanesAndRuns) {
    // Red is 1, 2, green is the run 3, 3 and blue is 4, 0xC9. A byte of 0xC0 or more would be
    // taken for a count, so the value 0xC9 needs a count of 1 in front of it.
    const Decoded rgb(ImgPcxQuery, ImgPcxRead, Pcx(2, 1, 3, 1, { 1, 2, 0xC2, 3, 4, 0xC1, 0xC9 }, false));
    ASSERT_TRUE(rgb.ok);
    EXPECT_EQ(GR_FORMAT_RGB888, rgb.format);
    EXPECT_EQ(Bytes({ 4, 3, 1, 0xC9, 3, 2 }), rgb.level);

    // The run of five 7s fills the line of 3 and loses two, the 0xC0 pair yields nothing, and 8,
    // 9, 6 make the second line.
    const Decoded grey(ImgPcxQuery, ImgPcxRead, Pcx(3, 2, 1, 2, { 0xC5, 7, 0xC0, 1, 8, 9, 6 }, false));
    ASSERT_TRUE(grey.ok);
    EXPECT_EQ(GR_FORMAT_L8, grey.format);
    EXPECT_EQ(Bytes({ 7, 7, 7, 8, 9, 6 }), grey.level);

    // The second line has no data left. It must read as zeros and must not take the footer's mark
    // 12 for a pixel.
    const Decoded mapped(ImgPcxQuery, ImgPcxRead, Pcx(2, 2, 1, 1, { 0xC3, 4 }, true));
    ASSERT_TRUE(mapped.ok);
    EXPECT_EQ(GR_FORMAT_P8, mapped.format);
    EXPECT_EQ(Bytes({ 4, 4, 0, 0 }), mapped.level);
    EXPECT_EQ(pixel::Argb(255, 200, 1, 2), mapped.palette[200]);

    // A line length of 4 for 3 pixels: the query takes only lines without padding.
    Bytes padded = Pcx(3, 1, 1, 2, { 1, 2, 3 }, false);
    Put16(padded, 66, 4);
    // With one coded byte the footer's mark is at 128 + 1.
    Bytes noMark = Pcx(1, 1, 1, 1, { 1 }, true);
    noMark[129] = 0;
    // In the fifth case, 5 rows of 3 planes make 15 lines, which 3 bytes cannot fill even at one
    // byte per line.
    const struct { const char * what; Bytes file; } refused[] = {
        { "padded lines", padded },
        { "paletted without its footer mark", noMark },
        { "version 4", [] { Bytes f = Pcx(1, 1, 1, 2, { 1 }, false); f[1] = 4; return f; }() },
        { "4 bits", [] { Bytes f = Pcx(1, 1, 1, 2, { 1 }, false); f[3] = 4; return f; }() },
        { "fewer bytes than lines", Pcx(1, 5, 3, 2, { 1, 2, 3 }, false) },
        { "x min above x max", [] { Bytes f = Pcx(1, 1, 1, 2, { 1 }, false); Put16(f, 4, 1); return f; }() },
    };
    for (const auto & r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(Decoded(ImgPcxQuery, ImgPcxRead, r.file).ok);
    }
}

TEST(PcxFiles, WritesRunsAndFooter) {
    Bytes line(100, 0x42);
    line[0] = 0xC3;
    line[1] = 0x01;
    bool ok = false;
    Bytes file = Written(ImgPcxWrite, line.data(), nullptr, GR_FORMAT_L8, { 100, 1 }, &ok);
    ASSERT_TRUE(ok);
    // 0xC3 looks like a count and is written with a count of 1, while 0x01 can stand alone. The 98
    // equal bytes split at the longest run, 63 (0xFF), which leaves 35 (0xE3).
    EXPECT_EQ(Bytes({ 0xC1, 0xC3, 0x01, 0xFF, 0x42, 0xE3, 0x42 }), Bytes(file.begin() + 128, file.begin() + 135));
    ASSERT_EQ(128u + 7 + 769, file.size());
    EXPECT_EQ(12, file[135]);
    // The header has its own palette of 16 triples in bytes 16 to 63, so byte 63 belongs to the
    // last entry.
    EXPECT_EQ(240, file[16]);                                // grey ramp entries 240 .. 255
    EXPECT_EQ(255, file[63]);
    EXPECT_EQ(2, file[68]);
    Written(ImgPcxWrite, line.data(), nullptr, GR_FORMAT_A8, { 100, 1 }, &ok);
    EXPECT_FALSE(ok);
}

// Pages halve; 1024 pages have no closing zero; a table that leaves the data is refused.
TEST(DcxFiles, PagesAndTable) {
    const Coord2u dims = { 4, 4 };
    void ** image = ImgAlloc(GR_FORMAT_RGB888, dims, 3, nullptr);
    // Each level gets its own value, so a page read into the wrong level would be noticed.
    for (unsigned n = 0; n < 3; ++n)
        memset(image[n], 0x30 + n, (size_t)ImgCalcLevelSizeFmt(GR_FORMAT_RGB888, dims, n));
    TArray<uint8_t> out;
    ASSERT_TRUE(ImgDcxWrite(image, nullptr, GR_FORMAT_RGB888, dims, 3, &out));
    Bytes file(out.Ptr(), out.Ptr() + out.Count());
    // The first page follows the 4 bytes of magic, three offsets and a closing zero at byte 16.
    EXPECT_EQ(20u, Get32(file, 4));
    EXPECT_EQ(0u, Get32(file, 16));
    EGrFormat format;
    Coord2u got;
    unsigned levels;
    ASSERT_TRUE(ImgDcxQuery(file.data(), (unsigned)file.size(), &format, &got, &levels));
    EXPECT_EQ(GR_FORMAT_RGB888, format);
    EXPECT_EQ(3u, levels);
    // A level count of 0 asks for the full chain, which for 4 x 4 is the same three levels as were
    // written.
    void ** bits = ImgAlloc(format, got, 0, nullptr);
    ImgDcxRead(file.data(), (unsigned)file.size(), format, got, levels, bits, nullptr);
    EXPECT_EQ(0, memcmp(bits[2], image[2], 3));
    MemFree(bits);

    Bytes notHalf = file;
    const Bytes page1(file.begin() + Get32(file, 8), file.begin() + Get32(file, 12));
    Bytes wrong = page1;
    // The maximum x becomes 0 and the line length 1. The page keeps its size in bytes, so the
    // offsets stay right and only its width is at fault.
    Put16(wrong, 8, 0);                                     // 1 wide, not 2
    Put16(wrong, 66, 1);
    notHalf = Cat(Cat(Bytes(file.begin(), file.begin() + Get32(file, 8)), wrong),
        Bytes(file.begin() + Get32(file, 12), file.end()));
    Put32(notHalf, 12, Get32(notHalf, 8) + (uint32_t)wrong.size());

    // 1024 pages: 4x4, 2x2, then 1x1 pages.
    Bytes big(4 + 4 * 1024, 0);
    Put32(big, 0, DCX_MAGIC);
    for (unsigned n = 0; n < 1024; ++n) {
        // The offset must be taken before the page is appended, while the vector's size is still
        // the page's start.
        Put32(big, 4 + 4 * n, (uint32_t)big.size());
        const Coord2u page = ImgLevelDims(dims, n < 3 ? n : 3);
        TArray<uint8_t> one;
        // The largest level serves as pixels for each page, as no page needs more than its 48
        // bytes.
        const void * const level[1] = { image[0] };
        ASSERT_TRUE(ImgPcxWrite(level, nullptr, GR_FORMAT_RGB888, page, 1, &one));
        big.insert(big.end(), one.Ptr(), one.Ptr() + one.Count());
    }
    EGrFormat f;
    Coord2u d;
    EXPECT_TRUE(ImgDcxQuery(big.data(), (unsigned)big.size(), &f, &d, &levels));
    // The file has 1024 pages but a 4 x 4 image has only three levels, so the count is cut to
    // those.
    EXPECT_EQ(3u, levels);
    out.SetCount(0);
    // One page more than the table can hold. The image has just three levels, so the writer has to
    // refuse before it looks at the later ones, and must leave the output empty.
    EXPECT_FALSE(ImgDcxWrite(image, nullptr, GR_FORMAT_RGB888, dims, 1025, &out));
    EXPECT_EQ(0u, out.Count());

    Bytes unended(file.begin(), file.begin() + 12);         // two offsets, then the data ends
    // Placed against the no-access page, so that looking for a third offset at byte 12 faults
    // unless the length is checked first.
    CPageEndBuffer buffer(64);
    const void * cut = buffer.Place(unended.data(), unended.size());
    const struct { const char * what; const void * data; size_t bytes; } refused[] = {
        { "second page not half", notHalf.data(), notHalf.size() },
        { "table past the data", cut, unended.size() },
    };
    for (const auto & r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(ImgDcxQuery(r.data, (unsigned)r.bytes, &f, &d, &levels));
    }
    MemFree(image);
}

//===========================================================================
Bytes Psd (unsigned channels, unsigned mode, unsigned width, unsigned height, unsigned compression, const Bytes & data,
           const Bytes & colors = {}) {
    // Height comes before width in this header, and the depth is fixed at 8 bits per channel.
    Bytes file(26, 0);
    memcpy(file.data(), "8BPS", 4);
    Put16Be(file, 4, 1);
    Put16Be(file, 12, channels);
    Put32Be(file, 14, height);
    Put32Be(file, 18, width);
    Put16Be(file, 22, 8);
    Put16Be(file, 24, mode);
    Bytes len(4);
    Put32Be(len, 0, (uint32_t)colors.size());
    file = Cat(Cat(file, len), colors);
    // The resource section is not empty, so a reader that assumed zero lengths instead of skipping
    // by them would start at the wrong byte.
    file = Cat(file, { 0, 0, 0, 2, 0xAA, 0xBB, 0, 0, 0, 0 });   // 2 bytes of resources, no layers
    Bytes comp(2);
    Put16Be(comp, 0, compression);
    return Cat(Cat(file, comp), data);
}

// Five RLE channels: the first four make ARGB; the row table counts all five. PackBits
// runs and literals; the damage the query refuses.
TEST(PsdFiles, ReadsChannelsAndRefusesDamage) {
    Bytes rle = { 0, 2, 0, 3, 0, 2, 0, 2, 0, 2 };           // one row per channel
    // A first byte n above 128 repeats the next byte 257 - n times, so 0xFF gives two; a small n
    // is followed by n + 1 literals. This makes red 1, 1, green 2, 3, blue 4, 4 and alpha 5, 5.
    // The fifth channel's run of three is longer than the row, yet does no harm.
    rle = Cat(rle, { 0xFF, 1, /**/ 1, 2, 3, /**/ 0xFF, 4, /**/ 0xFF, 5, /**/ 0xFE, 9 });
    const Decoded five(ImgPsdQuery, ImgPsdRead, Psd(5, 3, 2, 1, 1, rle));
    ASSERT_TRUE(five.ok);
    EXPECT_EQ(GR_FORMAT_ARGB8888, five.format);
    EXPECT_EQ(Bytes({ 4, 2, 1, 5, 4, 3, 1, 5 }), five.level);

    // Greyscale with a second channel: the 7s are not used and the result is still L 8.
    const Decoded grey(ImgPsdQuery, ImgPsdRead, Psd(2, 1, 3, 1, 0, { 1, 2, 3, 7, 7, 7 }));
    ASSERT_TRUE(grey.ok);
    EXPECT_EQ(GR_FORMAT_L8, grey.format);
    EXPECT_EQ(Bytes({ 1, 2, 3 }), grey.level);

    Bytes colors(768);
    for (unsigned i = 0; i < 768; ++i)
        colors[i] = (uint8_t)(i / 256 + 1);
    // Row length 2, then a run of three 9s of which the single pixel takes one. The colour table
    // is planar, all reds, then greens, then blues, so each entry reads 1, 2, 3.
    const Decoded indexed(ImgPsdQuery, ImgPsdRead, Psd(1, 2, 1, 1, 1, { 0, 2, 0xFE, 9 }, colors));
    ASSERT_TRUE(indexed.ok);
    EXPECT_EQ(Bytes({ 9 }), indexed.level);
    EXPECT_EQ(pixel::Argb(255, 1, 2, 3), indexed.palette[77]);

    Bytes sectionPast = Psd(3, 3, 1, 1, 0, { 1, 2, 3 });
    const Bytes headerOnly = Psd(3, 3, 1, 1, 0, {});
    // Byte 30 is the length of the resource section, here far larger than the file.
    Put32Be(sectionPast, 30, 0x7FFFFFF0);
    // The row table case needs 3 channels * 2 rows * 2 bytes = 12 and has 9. In the next case the
    // third row claims 9 bytes where the lengths add up to 13 and only 6 follow.
    const struct { const char * what; Bytes file; } refused[] = {
        { "RGB with 2 channels", Psd(2, 3, 1, 1, 0, { 1, 2 }) },
        { "indexed with 2 channels", Psd(2, 2, 1, 1, 0, { 1, 2 }, colors) },
        { "CMYK", Psd(4, 4, 1, 1, 0, { 1, 2, 3, 4 }) },
        { "width 0", Psd(3, 3, 0, 1, 0, {}) },
        { "a section past the data", sectionPast },
        { "ZIP", Psd(3, 3, 1, 1, 2, { 1, 2, 3 }) },
        { "planes past the data", Psd(3, 3, 1, 1, 0, { 1, 2 }) },
        { "row table past the data", Psd(3, 3, 1, 2, 1, { 0, 1, 0, 1, 0, 1, 0, 1, 0 }) },
        { "rows past the data", Psd(3, 3, 1, 1, 1, { 0, 2, 0, 2, 0, 9, 0, 1, 0, 1, 0, 1 }) },
        { "colour table of 767", Psd(1, 2, 1, 1, 0, { 1 }, Bytes(767)) },
        { "the 26-byte header alone", Bytes(headerOnly.begin(), headerOnly.begin() + 26) },
    };
    for (const auto & r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(Decoded(ImgPsdQuery, ImgPsdRead, r.file).ok);
    }
}

TEST(PsdFiles, WritesPlanesAndRaw) {
    const uint32_t argb[] = { pixel::Argb(1, 2, 3, 4), pixel::Argb(5, 6, 7, 8) };
    Bytes file = Written(ImgPsdWrite, argb, nullptr, GR_FORMAT_ARGB8888, { 2, 1 });
    ASSERT_EQ(48u, file.size());
    // The writer leaves all three sections empty, so the planes start at 26 + 4 + 4 + 4 + 2 = 40.
    // They follow in the order red, green, blue, alpha.
    EXPECT_EQ(Bytes({ 2, 6, 3, 7, 4, 8, 1, 5 }), Bytes(file.begin() + 40, file.end()));
    uint32_t palette[256] = {};
    palette[3] = pixel::Argb(255, 10, 20, 30);
    const uint8_t index = 3;
    file = Written(ImgPsdWrite, &index, palette, GR_FORMAT_P8, { 1, 1 });
    // 40 bytes as above, 768 of colour table and one pixel, which is therefore byte 808.
    ASSERT_EQ(809u, file.size());
    EXPECT_EQ(2, file[25]);
    // The table starts at byte 30 and is planar, so the three parts of entry 3 lie 256 bytes
    // apart.
    EXPECT_EQ(Bytes({ 10, 20, 30 }), Bytes({ file[30 + 3], file[30 + 256 + 3], file[30 + 512 + 3] }));
    EXPECT_EQ(3, file[808]);
    bool ok = true;
    const uint16_t rgb565[] = { 0x1234, 0x5678 };
    Written(ImgPsdWrite, rgb565, nullptr, GR_FORMAT_RGB565, { 2, 1 }, &ok);
    EXPECT_FALSE(ok);
    file = Written(ImgRawWrite, rgb565, nullptr, GR_FORMAT_RGB565, { 2, 1 }, &ok);
    EXPECT_TRUE(ok);
    // A raw file is the stored pixel bytes with no header, which is why its length is just that of
    // the level.
    EXPECT_EQ(Bytes({ 0x34, 0x12, 0x78, 0x56 }), file);
    Written(ImgRawWrite, &index, palette, GR_FORMAT_P8, { 1, 1 }, &ok);
    EXPECT_FALSE(ok);
}

//===========================================================================
Bytes Tga (unsigned type, unsigned bitCount, unsigned descriptor, unsigned width, unsigned height, const Bytes & data,
           const Bytes & map = {}, unsigned mapFirst = 0, unsigned mapBits = 0) {
    Bytes file(18, 0);
    file[2] = (uint8_t)type;
    // A map needs a non-zero mapBits: the entry count is the map's size over the bytes per entry,
    // rounded up, so 15 bits count as 2 bytes. Without a map the division is skipped, since it
    // would be by zero.
    if (!map.empty()) {
        file[1] = 1;
        Put16(file, 3, mapFirst);
        Put16(file, 5, (uint32_t)(map.size() / ((mapBits + 7) / 8)));
        file[7] = (uint8_t)mapBits;
    }
    Put16(file, 12, width);
    Put16(file, 14, height);
    file[16] = (uint8_t)bitCount;
    file[17] = (uint8_t)descriptor;
    return Cat(Cat(file, map), data);
}

Bytes Footer (uint32_t extension, uint32_t directory, const char signature[] = "TRUEVISION-XFILE.") {
    Bytes footer(26, 0);
    Put32(footer, 0, extension);
    Put32(footer, 4, directory);
    // Copies 17 characters and the terminating zero, which belongs to the signature. A replacement
    // text must have the same length.
    memcpy(&footer[8], signature, 18);
    return footer;
}

// Orientation by the descriptor; packets span rows; a cut stream leaves zeros.
TEST(TgaFiles, ReadsOrientationsAndPackets) {
    const Bytes stored = { 1, 2, 3, 4, 5, 6 };              // 2 x 3 of L 8, as stored
    // Descriptor bit 0x20 means top row first and 0x10 right to left. In the run case 0x82 repeats
    // the 7 three times, past the end of a 2-pixel row, and 0x02 announces three literals. In the
    // cut case 0x05 promises six literals but one is there, so three pixels stay 0.
    const struct {
        const char * what;
        Bytes        file;
        Bytes        level;
    } cases[] = {
        { "bottom up", Tga(3, 8, 0, 2, 3, stored), { 5, 6, 3, 4, 1, 2 } },
        { "top down, right to left", Tga(3, 8, 0x30, 2, 3, stored), { 2, 1, 4, 3, 6, 5 } },
        { "right to left", Tga(3, 8, 0x10, 2, 3, stored), { 6, 5, 4, 3, 2, 1 } },
        { "run across rows", Tga(11, 8, 0x20, 2, 3, { 0x82, 7, 0x02, 1, 2, 3 }), { 7, 7, 7, 1, 2, 3 } },
        { "cut stream", Tga(11, 8, 0x20, 2, 3, { 0x81, 7, 0x05, 1 }), { 7, 7, 1, 0, 0, 0 } },
        { "footer bounds the pixels", Cat(Tga(11, 8, 0x20, 2, 1, { 0x00, 4, 0x00, 5 }), Footer(0, 0, "truevision-xfile.")),
          { 4, 5 } },
    };
    for (const auto & c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d(ImgTgaQuery, ImgTgaRead, c.file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(c.level, d.level);
    }
}

TEST(TgaFiles, FormatsColourMapsAndRefusals) {
    const Bytes footer = Footer(0, 0);
    // Two map entries from index 255 would reach 256, one too many. Pixels occupy bytes 18 and 19
    // in the footer cases, so an offset of 19 points into them. The last case drops the footer's
    // first byte, which makes the final 26 bytes of the file begin on the second pixel.
    const struct { const char * what; Bytes file; EGrFormat format; } cases[] = {
        { "32 bits", Tga(2, 32, 8, 1, 1, Bytes(4)), GR_FORMAT_ARGB8888 },
        { "24 bits", Tga(2, 24, 0, 1, 1, Bytes(3)), GR_FORMAT_RGB888 },
        { "16 bits, alpha 1", Tga(2, 16, 1, 1, 1, Bytes(2)), GR_FORMAT_ARGB1555 },
        { "16 bits, alpha 0", Tga(2, 16, 0, 1, 1, Bytes(2)), GR_FORMAT_RGB555 },
        { "15 bits", Tga(2, 15, 0, 1, 1, Bytes(2)), GR_FORMAT_RGB555 },
        { "grey", Tga(3, 8, 0, 1, 1, Bytes(1)), GR_FORMAT_L8 },
        { "alpha", Tga(3, 8, 8, 1, 1, Bytes(1)), GR_FORMAT_A8 },
        { "true colour after a colour map", Tga(2, 24, 0, 1, 1, { 1, 2, 3 }, Bytes(3), 0, 24), GR_FORMAT_RGB888 },
        { "type 1 without a map", Tga(1, 8, 0, 1, 1, Bytes(1)), GR_FORMATS },
        { "type 4", Tga(4, 8, 0, 1, 1, Bytes(1)), GR_FORMATS },
        { "24 bits, alpha 8", Tga(2, 24, 8, 1, 1, Bytes(3)), GR_FORMATS },
        { "map past 256", Tga(1, 8, 0, 1, 1, Bytes(1), Bytes(3 * 2), 255, 24), GR_FORMATS },
        { "map of 12-bit entries", Tga(1, 8, 0, 1, 1, Bytes(1), Bytes(4), 0, 12), GR_FORMATS },
        { "pixels past the data", Tga(2, 24, 0, 2, 1, Bytes(5)), GR_FORMATS },
        { "width 0", Tga(2, 24, 0, 0, 1, Bytes(3)), GR_FORMATS },
        { "footer offset inside the pixels", Cat(Tga(3, 8, 0, 2, 1, { 1, 2 }), Footer(19, 0)), GR_FORMATS },
        { "footer offset past the data", Cat(Tga(3, 8, 0, 2, 1, { 1, 2 }), Footer(0, 99)), GR_FORMATS },
        { "footer over the pixels", Cat(Tga(3, 8, 0, 2, 1, { 1, 2 }), Bytes(footer.begin() + 1, footer.end())), GR_FORMATS },
    };
    for (const auto & c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d(ImgTgaQuery, ImgTgaRead, c.file);
        EXPECT_EQ(c.format != GR_FORMATS, d.ok);
        if (d.ok) {
            EXPECT_EQ(c.format, d.format);
        }
    }
    // 16 entries from index 16; 15- and 16-bit entries widen by replication.
    Bytes map(16 * 3, 0);
    // Map entries are stored blue, green, red, so these three bytes are the colour 1, 2, 3.
    map[0] = 3, map[1] = 2, map[2] = 1;
    const Decoded mapped(ImgTgaQuery, ImgTgaRead, Tga(1, 8, 0, 1, 1, { 16 }, map, 16, 24));
    ASSERT_TRUE(mapped.ok);
    EXPECT_EQ(pixel::Argb(255, 1, 2, 3), mapped.palette[16]);
    // The map covers 16 to 31. Entries on either side of it must be opaque black and not keep old
    // contents.
    EXPECT_EQ(pixel::Argb(255, 0, 0, 0), mapped.palette[15]);
    EXPECT_EQ(pixel::Argb(255, 0, 0, 0), mapped.palette[32]);
    uint32_t palette[256];
    const uint8_t entries[] = { 0x1F, 0x7C, 0x1F, 0xFC };    // red 31, blue 31; the second with bit 15
    // With 16 bits, bit 15 is the entry's alpha: clear gives 0 and set gives 255. The 5-bit value
    // 31 widens to 255.
    ImgTgaReadColorMap(palette, entries, 0, 2, 16);
    EXPECT_EQ(pixel::Argb(0, 255, 0, 255), palette[0]);
    EXPECT_EQ(pixel::Argb(255, 255, 0, 255), palette[1]);
    // Read as 15 bits, the same first entry has no alpha bit and comes out opaque.
    ImgTgaReadColorMap(palette, entries, 0, 1, 15);
    EXPECT_EQ(pixel::Argb(255, 255, 0, 255), palette[0]);
}

TEST(TgaFiles, WritesRleWhenSmaller) {
    const uint32_t four[] = { 0x11223344, 0x11223344, 0x11223344, 0x11223344 };
    Bytes file = Written(ImgTgaWrite, four, nullptr, GR_FORMAT_ARGB8888, { 4, 1 });
    // 18 bytes of header, a 5-byte packet and the 26-byte footer.
    ASSERT_EQ(49u, file.size());
    EXPECT_EQ(10, file[2]);
    EXPECT_EQ(8, file[17]);
    // The top bit marks a run and the other seven hold the length less one, so 0x83 is four
    // pixels. The pixel follows lowest byte first.
    EXPECT_EQ(Bytes({ 0x83, 0x44, 0x33, 0x22, 0x11 }), Bytes(file.begin() + 18, file.begin() + 23));
    EXPECT_EQ(Footer(0, 0), Bytes(file.end() - 26, file.end()));

    uint32_t palette[256];
    for (unsigned i = 0; i < 256; ++i)
        palette[i] = pixel::Argb(255, i, 0, 0);
    const uint8_t mixed[] = { 1, 2, 3, 4 };
    file = Written(ImgTgaWrite, mixed, palette, GR_FORMAT_P8, { 2, 2 });
    // Four different pixels would need a packet of 5 bytes, so the plain 4 are stored and the type
    // is 1.
    ASSERT_EQ(18u + 768 + 4 + 26, file.size());
    EXPECT_EQ(1, file[2]);
    EXPECT_EQ(24, file[7]);
    // The pixels start at 18 + 768 = 786, and the bottom row is written first.
    EXPECT_EQ(Bytes({ 3, 4, 1, 2 }), Bytes(file.begin() + 786, file.begin() + 790));
    // One entry that is not opaque is enough to make the whole map 32 bits wide, 1024 bytes
    // instead of 768, even though no pixel uses it.
    palette[9] = pixel::Argb(7, 1, 2, 3);
    file = Written(ImgTgaWrite, mixed, palette, GR_FORMAT_P8, { 2, 2 });
    EXPECT_EQ(32, file[7]);
    EXPECT_EQ(18u + 1024 + 4 + 26, file.size());

    // A long run is cut at 128 pixels; a raw packet at 128.
    Bytes grey(300);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = i < 200 ? 5 : (uint8_t)i;
    Bytes out(400);
    out.resize(ImgTgaEncodeRle(out.data(), out.data() + out.size(), grey.data(), 1, { 300, 1 }));
    // 200 equal pixels become runs of 128 (0xFF) and 72 (0xC7). The other 100 fit in one raw
    // packet, announced by 99.
    EXPECT_EQ(Bytes({ 0xFF, 5, 0xC7, 5, 99 }), Bytes(out.begin(), out.begin() + 5));
    EXPECT_EQ(4u + 1 + 100, out.size());
    bool ok = true;
    Written(ImgTgaWrite, four, nullptr, GR_FORMAT_XRGB8888, { 4, 1 }, &ok);
    EXPECT_FALSE(ok);
    // The header holds 16-bit sides: a wider image is refused, not stored cut.
    const Bytes wide(65536, 7);
    Written(ImgTgaWrite, wide.data(), nullptr, GR_FORMAT_L8, { 65536, 1 }, &ok);
    EXPECT_FALSE(ok);
    Written(ImgTgaWrite, wide.data(), nullptr, GR_FORMAT_L8, { 1, 65536 }, &ok);
    EXPECT_FALSE(ok);
    // 65535 is the widest side that 16 bits can hold, so both bytes of the stored width are 0xFF.
    file = Written(ImgTgaWrite, wide.data(), nullptr, GR_FORMAT_L8, { 65535, 1 }, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(0xFF, file[12]);
    EXPECT_EQ(0xFF, file[13]);
}
