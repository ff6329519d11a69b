/*
 * Builds images of one known colour or a byte pattern, writes them to arrays, reads them back by
 * content, converts, scales or completes them, and compares the outcome with what went in. Solid,
 * File and FirstPixel carry much of that path: fill ARGB 8888, convert to the format under test,
 * write, then convert the first pixel back after a read. An image is a table of level pointers
 * released with GrImageFree, and a level count of 0 stands for the whole chain. Reads that must
 * fail start from preset outputs, so a cleared value shows that the reader wrote it.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>
#include "base/rtl/array.h"
#include "base/rtl/mem.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "support/dxtblocks.h"
#include "support/pageend.h"
#include "support/pixel.h"
#include "grtest.h"

namespace {

const uint32_t RED  = pixel::Argb(255, 255, 0, 0);
const uint32_t BLUE = pixel::Argb(255, 0, 0, 255);

uint32_t Get32 (const uint8_t * p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

using grtest::Array;

// An image of one colour in `format`, `levels` levels (0: the whole chain).
void ** Solid (EGrFormat format, Coord2u dims, unsigned levels, uint32_t color) {
    void ** argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    // The level table ends with a null pointer, which is what stops the loop, so it covers as many
    // levels as were allocated, also when `levels` is 0.
    for (unsigned n = 0; argb[n]; ++n) {
        const uint64_t pixels = ImgCalcLevelSizeFmt(GR_FORMAT_ARGB8888, dims, n) / 4;
        for (uint64_t i = 0; i < pixels; ++i)
            ((uint32_t *)argb[n])[i] = color;
    }
    if (format == GR_FORMAT_ARGB8888)
        return argb;
    void ** image = GrImageAlloc(format, dims, levels, nullptr);
    GrImageBlt(image, nullptr, format, argb, nullptr, GR_FORMAT_ARGB8888, dims, levels, 0);
    GrImageFree(argb);
    return image;
}

// The pixel at the start of a level, as ARGB 8888.
uint32_t FirstPixel (const void * level, EGrFormat format) {
    uint32_t pixels[16];
    void * const dest[] = { pixels };
    const void * const source[] = { level };
    GrImageBlt(dest, nullptr, GR_FORMAT_ARGB8888, source, nullptr, format, { 1, 1 }, 1, 0);
    return pixels[0];
}

// A failed write is recorded but does not stop the test. The bytes are copied out of the TArray so
// that they outlive it.
std::vector<uint8_t> File (const wchar_t extension[], void ** bits, EGrFormat format, Coord2u dims, unsigned levels) {
    TArray<uint8_t> out;
    EXPECT_TRUE(GrImageWrite(&out, extension, bits, nullptr, format, dims, levels));
    return Array(out);
}

// Outputs set to values that a read must clear.
struct Outputs {
    // The pointers are 1 just to be non-null; nothing may follow or free them until a read has
    // replaced them.
    void **    bits    = (void **)1;
    uint32_t * palette = (uint32_t *)1;
    EGrFormat  format  = GR_FORMAT_P8;
    Coord2u    dims    = { 7, 7 };
    unsigned   levels  = 7;

    bool Read (const void * data, unsigned bytes) {
        return GrImageRead(bytes, data, &bits, &palette, &format, &dims, &levels);
    }
    bool Cleared () const {
        return !bits && !palette && format == GR_FORMATS && !dims.x && !dims.y && !levels;
    }
};

} // namespace

//===========================================================================
// The reader by content: the whole chain is allocated whatever the file holds, and
// the file's own level count is reported. Data no detector takes clears every output.
TEST(GrImage, ReadsByContent) {
    const Coord2u dims = { 64, 32 };
    // The image has 2 of the 7 levels that 64 x 32 allows, which lets the test tell the file's own
    // count from the size of the allocation.
    void ** image = Solid(GR_FORMAT_DXT5, dims, 2, RED);
    for (const wchar_t * extension : { L"atex", L"dds" }) {
        SCOPED_TRACE(extension);
        const std::vector<uint8_t> file = File(extension, image, GR_FORMAT_DXT5, dims, 2);
        Outputs out;
        ASSERT_TRUE(out.Read(file.data(), (unsigned)file.size()));
        EXPECT_EQ(GR_FORMAT_DXT5, out.format);
        EXPECT_EQ(64u, out.dims.x);
        EXPECT_EQ(32u, out.dims.y);
        EXPECT_EQ(2u, out.levels);
        EXPECT_EQ(nullptr, out.palette);
        EXPECT_TRUE(ImgIsAllocBlock(out.bits, GR_FORMAT_DXT5, dims, 0, nullptr));
        // Level 1 is 32 x 16 pixels, which makes 8 x 4 = 32 DXT blocks. Looking at the second
        // level also shows that it was found behind the first one in the file.
        EXPECT_TRUE(dxtblocks::SamePixels(GR_FORMAT_DXT5, image[1], out.bits[1], 32));
        GrImageFree(out.bits);

        // Only a format: nothing allocated.
        EGrFormat format = GR_FORMATS;
        unsigned levels = 0;
        EXPECT_TRUE(GrImageRead((unsigned)file.size(), file.data(), nullptr, nullptr, &format, nullptr, &levels));
        EXPECT_EQ(GR_FORMAT_DXT5, format);
        EXPECT_EQ(2u, levels);
    }
    GrImageFree(image);

    // "DDS " shorter than a header is not a DDS file; the detectors after it are tried.
    std::vector<uint8_t> shortDds(127, 0);
    // A DDS header is 128 bytes with its 4-byte tag, so these 127 bytes stop one short.
    memcpy(shortDds.data(), "DDS ", 4);
    const std::vector<uint8_t> noise = { 'A', 'T', 'E', 'X', 1, 2, 3 };
    const struct { const char * what; const void * data; unsigned bytes; } refused[] = {
        { "DDS under 128 bytes", shortDds.data(), 127 },
        { "not an image",        noise.data(), (unsigned)noise.size() },
        { "no bytes",            noise.data(), 0 },
        { "no data",             nullptr, 20 },
    };
    // The null pointer comes with a size of 20 and the empty case with a valid pointer, so each of
    // the two arguments has to be checked on its own.
    for (const auto & r : refused) {
        SCOPED_TRACE(r.what);
        Outputs out;
        EXPECT_FALSE(out.Read(r.data, r.bytes));
        EXPECT_TRUE(out.Cleared());
    }
}

// A one-level file comes with room for the chain, which the scaler then fills in place.
TEST(GrImage, CompletesAOneLevelFileInPlace) {
    const Coord2u dims = { 64, 64 };
    void ** image = Solid(GR_FORMAT_DXT1, dims, 1, BLUE);
    const std::vector<uint8_t> file = File(L"atex", image, GR_FORMAT_DXT1, dims, 1);
    GrImageFree(image);

    Outputs out;
    ASSERT_TRUE(out.Read(file.data(), (unsigned)file.size()));
    EXPECT_EQ(1u, out.levels);
    ASSERT_NE(nullptr, out.bits[6]);
    // Eight bytes are one DXT1 block, which is all of the 1 x 1 level 6. Thirty-two bytes are the
    // first 4 of the 16 blocks in the 16 x 16 level 2. With zeros there, blue pixels found later
    // must come from GrImageBuildMips.
    memset(out.bits[6], 0, 8);
    memset(out.bits[2], 0, 32);
    // Nothing to do when the levels wanted are there.
    GrImageBuildMips(out.bits, nullptr, GR_FORMAT_DXT1, dims, 2, 2, 0.5f);
    EXPECT_EQ(0u, Get32((const uint8_t *)out.bits[2]));
    GrImageBuildMips(out.bits, nullptr, GR_FORMAT_DXT1, dims, 1, 0, 0.5f);
    for (unsigned n = 1; n < 7; ++n)
        EXPECT_EQ(BLUE, FirstPixel(out.bits[n], GR_FORMAT_DXT1)) << "level " << n;
    GrImageFree(out.bits);
}

//===========================================================================
// Cube maps: six faces in one block; a plain file or one that lacks a face gives 0.
TEST(GrImage, ReadsCubeMaps) {
    const Coord2u dims = { 8, 8 };
    void ** face = Solid(GR_FORMAT_RGB565, dims, 0, RED);
    // The four levels of 8 x 8 hold 64 + 16 + 4 + 1 = 85 pixels, 170 bytes at 2 bytes each, behind
    // a 128-byte header.
    std::vector<uint8_t> file = File(L"dds", face, GR_FORMAT_RGB565, dims, 0);
    // The second copy is needed twice: a vector may not insert a range of its own elements, and
    // the unchanged file is refused further down as a plain 2-D image.
    std::vector<uint8_t> plain = file;
    for (unsigned k = 1; k < 6; ++k)
        file.insert(file.end(), plain.begin() + 128, plain.end());
    // The field is little-endian, so the two bytes read 0xFE00: 0x200 marks a cube map and the six
    // bits from 0x400 to 0x8000 name the faces.
    file[112] = 0x00;
    file[113] = 0xFE;                      // caps 2: cube map with all six faces
    GrImageFree(face);

    void *** faces = nullptr;
    EGrFormat format;
    Coord2u got;
    unsigned levels;
    ASSERT_TRUE(GrImageReadCube((unsigned)file.size(), file.data(), &faces, &format, &got, &levels));
    EXPECT_EQ(GR_FORMAT_RGB565, format);
    EXPECT_EQ(4u, levels);
    EXPECT_TRUE(ImgIsCubeAllocBlock(faces, GR_FORMAT_RGB565, dims, 0));
    for (unsigned k = 0; k < 6; ++k)
        EXPECT_EQ(RED, FirstPixel(faces[k][3], GR_FORMAT_RGB565)) << "face " << k;
    GrImageFree((void **)faces);
    EXPECT_TRUE(GrImageReadCube((unsigned)file.size(), file.data(), nullptr, nullptr, nullptr, &levels));

    // One byte short of the sixth face's last level, and a plain 2-D file.
    CPageEndBuffer buffer(file.size());
    // Six faces make 128 + 6 x 170 = 1148 bytes; passing 1147 cuts the last 2-byte pixel in half.
    const uint8_t * shortFile = buffer.Place(file.data(), file.size() - 1);
    const struct { const char * what; const void * data; unsigned bytes; } refused[] = {
        { "five faces and a bit", shortFile, (unsigned)file.size() - 1 },
        { "a plain file",          plain.data(), (unsigned)plain.size() },
    };
    for (const auto & r : refused) {
        SCOPED_TRACE(r.what);
        // The outputs are made non-clear again for each case; `got` still holds 8 x 8 from the
        // successful read when the first case runs.
        faces = (void ***)1;
        format = GR_FORMAT_A8;
        levels = 9;
        EXPECT_FALSE(GrImageReadCube(r.bytes, r.data, &faces, &format, &got, &levels));
        EXPECT_EQ(nullptr, faces);
        EXPECT_EQ(GR_FORMATS, format);
        EXPECT_EQ(0u, levels + got.x + got.y);
        EXPECT_FALSE(GrImageReadCube(r.bytes, r.data, nullptr, nullptr, nullptr, nullptr));
    }
}

//===========================================================================
// The writer by extension: the text after the last '.', or the whole name; the array
// holds exactly one file afterwards, and an unknown extension leaves it alone.
TEST(GrImage, WritesByExtension) {
    const Coord2u dims = { 16, 16 };
    void ** image = Solid(GR_FORMAT_DXT3, dims, 0, RED);
    // Case is ignored and the last '.' decides: "maps.dds\sky" yields "dds\sky", which matches no
    // writer, and "dds." yields an empty text instead of falling back to the whole name.
    const struct {
        const wchar_t * name;
        const char *    magic;       // null: refused
    } cases[] = {
        { L"dds", "DDS " }, { L".DDS", "DDS " }, { L"shot.Dds", "DDS " }, { L"C:\\maps.v2\\sky.dds", "DDS " },
        { L"atex", "ATEX" }, { L"tile.ATTX", "ATTX" }, { L"x.tex.atex", "ATEX" },
        { L"jpeg", nullptr }, { L"dds.", nullptr }, { L"maps.dds\\sky", nullptr }, { L"", nullptr },
    };
    for (const auto & c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << testing::PrintToString(std::wstring(c.name)) << "'");
        // A growth of 16 and 15 bytes of other data make both outcomes visible: a write replaces
        // the two, a refusal leaves them.
        TArray<uint8_t> out(16);
        out.AddRange((const uint8_t *)"earlier content", 15);
        EXPECT_EQ(c.magic != nullptr, GrImageWrite(&out, c.name, image, nullptr, GR_FORMAT_DXT3, dims, 0));
        if (c.magic) {
            EXPECT_EQ(0, memcmp(out.Ptr(), c.magic, 4));
            EXPECT_EQ(GR_IMAGE_WRITE_GROWTH, out.Growth());
        }
        else {
            EXPECT_EQ(15u, out.Count());
            EXPECT_EQ(16u, out.Growth());
        }
    }
    // Levels: the whole chain, or the maximum asked for.
    for (unsigned maxLevels : { 0u, 2u, 9u }) {
        TArray<uint8_t> out;
        ASSERT_TRUE(GrImageWrite(&out, L"dds", image, nullptr, GR_FORMAT_DXT3, dims, maxLevels));
        // Offset 28 is the level count of a DDS header, 4 bytes of tag plus 24. A 16 x 16 image
        // has 5 levels, so 0 and 9 both give 5 while 2 gives 2.
        EXPECT_EQ(maxLevels == 2 ? 2u : 5u, Get32(out.Ptr() + 28)) << maxLevels;
    }
    // A writer that cannot store the format answers 0.
    void ** argb = Solid(GR_FORMAT_ARGB8888, dims, 0, RED);
    TArray<uint8_t> out;
    EXPECT_FALSE(GrImageWrite(&out, L"atex", argb, nullptr, GR_FORMAT_ARGB8888, dims, 0));
    GrImageFree(argb);
    GrImageFree(image);
}

//===========================================================================
// Conversions: every level by default, the maximum when given, and chains longer than
// the image library converts at once (a 4096 side has 13 levels).
TEST(GrImage, ConvertsLevels) {
    for (const Coord2u dims : { Coord2u{ 64, 16 }, Coord2u{ 4096, 1 } }) {
        const unsigned chain = GrImageCalcLevelCount(dims);
        void ** source = Solid(GR_FORMAT_RGB565, dims, 0, BLUE);
        for (unsigned maxLevels : { 0u, 1u }) {
            SCOPED_TRACE(testing::Message() << dims.x << "x" << dims.y << " at most " << maxLevels);
            void ** dest = GrImageAlloc(GR_FORMAT_DXT1, dims, 0, nullptr);
            // Eight bytes are one DXT1 block, the least a level can have, so this stays in bounds
            // even for the 1 x 1 level and clears just what is checked later.
            for (unsigned n = 0; n < chain; ++n)
                memset(dest[n], 0, 8);
            GrImageBlt(dest, nullptr, GR_FORMAT_DXT1, source, nullptr, GR_FORMAT_RGB565, dims, maxLevels, 0);
            const uint8_t untouched[8] = {};
            for (unsigned n = 0; n < chain; ++n) {
                if (n == 0 || !maxLevels)
                    EXPECT_EQ(BLUE, FirstPixel(dest[n], GR_FORMAT_DXT1)) << "level " << n;
                else
                    EXPECT_EQ(0, memcmp(untouched, dest[n], 8)) << "level " << n;
            }
            GrImageFree(dest);
        }
        GrImageFree(source);
    }
}

// A rectangle of the source lands at the destination position, on every level both
// chains have.
TEST(GrImage, ConvertsRectangles) {
    void ** source = Solid(GR_FORMAT_RGB565, { 16, 16 }, 0, BLUE);
    void ** dest = Solid(GR_FORMAT_ARGB8888, { 8, 8 }, 0, RED);
    // The source rectangle is left 8, top 8, right 12, bottom 16, that is 4 x 8 pixels; placed at
    // (4, 0) it covers the right half of the 8 x 8 destination.
    GrImageBltRect(dest, nullptr, GR_FORMAT_ARGB8888, { 4, 0 }, { 8, 8 }, source, nullptr, GR_FORMAT_RGB565,
        { 8, 8, 12, 16 }, { 16, 16 }, 0, 0);
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 8; ++x)
            EXPECT_EQ(x >= 4 ? BLUE : RED, ((const uint32_t *)dest[0])[y * 8 + x]) << x << ", " << y;
    // At level 1 the position becomes (2, 0) and the rectangle 2 x 4, so in the first row of 4
    // pixels number 3 is covered and number 0 is not.
    EXPECT_EQ(BLUE, ((const uint32_t *)dest[1])[3]);     // level 1: the rectangle halved
    EXPECT_EQ(RED, ((const uint32_t *)dest[1])[0]);
    GrImageFree(dest);
    GrImageFree(source);
}

// A chain longer than the blitter takes at once (8192 wide: 14 levels) is converted
// whole; its last levels are rebuilt from the ones above.
TEST(GrImage, ConvertsChainsLongerThanOneBlitterCall) {
    void ** source = Solid(GR_FORMAT_RGB565, { 8192, 1 }, 0, BLUE);
    void ** dest = Solid(GR_FORMAT_ARGB8888, { 8192, 1 }, 0, RED);
    GrImageBltRect(dest, nullptr, GR_FORMAT_ARGB8888, { 0, 0 }, { 8192, 1 }, source, nullptr, GR_FORMAT_RGB565,
        { 0, 0, 8192, 1 }, { 8192, 1 }, 0, 0);
    for (unsigned level = 0; level < 14; ++level) {
        EXPECT_EQ(BLUE, ((const uint32_t *)dest[level])[0]) << "level " << level;
        EXPECT_EQ(BLUE, ((const uint32_t *)dest[level])[(8192 >> level) - 1]) << "level " << level;
    }
    GrImageFree(dest);
    GrImageFree(source);
}

// Scaling between formats other than ARGB 8888 goes through ARGB 8888 copies.
TEST(GrImage, ScalesAnyFormat) {
    void ** source = Solid(GR_FORMAT_DXT1, { 8, 8 }, 1, RED);
    void ** dest = GrImageAlloc(GR_FORMAT_RGB565, { 3, 5 }, 1, nullptr);
    GrImageScale(dest[0], nullptr, GR_FORMAT_RGB565, { 3, 5 }, source[0], nullptr, GR_FORMAT_DXT1, { 8, 8 }, 0.5f);
    // The 15 pixels can be read as one run because the rows of 3 have no padding. 0xF800 is red's
    // 5 bits at full, 31 << 11.
    for (unsigned i = 0; i < 15; ++i)
        EXPECT_EQ(0xF800, ((const uint16_t *)dest[0])[i]) << i;
    GrImageFree(dest);
    GrImageFree(source);
}

//===========================================================================
// Only data beginning "ATEX" is expanded.
TEST(GrImage, BloatsOnlyAtexFiles) {
    void ** image = Solid(GR_FORMAT_DXT1, { 8, 8 }, 1, RED);
    std::vector<uint8_t> file = File(L"atex", image, GR_FORMAT_DXT1, { 8, 8 }, 1);
    GrImageFree(image);
    TArray<uint8_t> out;
    // The single byte shows whether a refused call touched the array: the count must still be 1
    // after both refusals.
    out.Add(5);
    AtexBloatParams * state = nullptr;
    EXPECT_EQ(0u, GrImageBloatAtex(3, file.data(), &out, &state));
    memcpy(file.data(), "ATTX", 4);
    EXPECT_EQ(0u, GrImageBloatAtex((unsigned)file.size(), file.data(), &out, nullptr));
    EXPECT_EQ(1u, out.Count());
    memcpy(file.data(), "ATEX", 4);
    EXPECT_EQ(1u, GrImageBloatAtex((unsigned)file.size(), file.data(), &out, nullptr));
    Outputs read;
    ASSERT_TRUE(read.Read(out.Ptr(), out.Count()));
    EXPECT_EQ(4u, read.levels);
    GrImageFree(read.bits);
}

//===========================================================================
// Every writer's file read back by content: the format it was written in (paletted
// ones depalettised without a palette output), the same pixels.
TEST(ImageFiles, WrittenFilesReadBack) {
    // Odd sizes bring out row padding: a BMP row of 13 pixels at 3 bytes is 39 bytes, stored as
    // 40. The chain is 13 x 7, 6 x 3, 3 x 1 and 1 x 1.
    const Coord2u dims = { 13, 7 };
    uint32_t palette[256];
    for (unsigned i = 0; i < 256; ++i)
        palette[i] = pixel::Argb(255, i, 255 - i, i / 2);
    // `read` is the format that a read without a palette output must report; it differs from
    // `format` just in the paletted rows.
    const struct { const wchar_t * extension; EGrFormat format; EGrFormat read; } cases[] = {
        { L"bmp", GR_FORMAT_XRGB8888, GR_FORMAT_XRGB8888 }, { L"bmp", GR_FORMAT_RGB888, GR_FORMAT_RGB888 },
        { L"bmp", GR_FORMAT_RGB565, GR_FORMAT_RGB565 }, { L"bmp", GR_FORMAT_RGB555, GR_FORMAT_RGB555 },
        { L"bmp", GR_FORMAT_P8, GR_FORMAT_RGB888 }, { L"rle", GR_FORMAT_P8, GR_FORMAT_RGB888 },
        { L"pcx", GR_FORMAT_RGB888, GR_FORMAT_RGB888 }, { L"pcx", GR_FORMAT_L8, GR_FORMAT_L8 },
        { L"pcx", GR_FORMAT_P8, GR_FORMAT_RGB888 }, { L"dcx", GR_FORMAT_P8, GR_FORMAT_RGB888 },
        { L"psd", GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888 }, { L"psd", GR_FORMAT_RGB888, GR_FORMAT_RGB888 },
        { L"psd", GR_FORMAT_L8, GR_FORMAT_L8 }, { L"psd", GR_FORMAT_P8, GR_FORMAT_RGB888 },
        { L"tga", GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888 }, { L"tga", GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555 },
        { L"tga", GR_FORMAT_RGB888, GR_FORMAT_RGB888 }, { L"tga", GR_FORMAT_RGB555, GR_FORMAT_RGB555 },
        { L"tga", GR_FORMAT_L8, GR_FORMAT_L8 }, { L"tga", GR_FORMAT_A8, GR_FORMAT_A8 },
        { L"tga", GR_FORMAT_P8, GR_FORMAT_ARGB8888 },
    };
    for (const auto & c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(c.extension)) << " "
            << testing::PrintToString(std::wstring(ImgFmtGetName(c.format))));
        const bool paletted = c.format == GR_FORMAT_P8;
        uint32_t * imagePalette = nullptr;
        void ** image = ImgAlloc(c.format, dims, 0, paletted ? &imagePalette : nullptr);
        if (paletted) {
            memcpy(imagePalette, palette, sizeof(palette));
            if (c.read == GR_FORMAT_ARGB8888)
                imagePalette[200] = pixel::Argb(100, 1, 2, 3);
        }
        // Two of every five bytes are 0x40 and the other three vary, which gives the run-length
        // writers both short runs and literals. Level 0 begins 64, 64, 74, 111, 148, 64, 64, 3.
        // Adding the level number keeps the levels apart.
        for (unsigned n = 0; image[n]; ++n) {
            const size_t bytes = (size_t)ImgCalcLevelSizeFmt(c.format, dims, n);
            for (size_t i = 0; i < bytes; ++i)
                ((uint8_t *)image[n])[i] = (uint8_t)((i % 5 < 2 ? 0x40 : i * 37) + n);
            // The X byte here and bit 15 of RGB 555 below carry no colour; they get fixed values
            // so that the byte comparison does not depend on them. Bit 15 sits in the odd byte of
            // each pixel.
            if (c.format == GR_FORMAT_XRGB8888)
                for (size_t i = 3; i < bytes; i += 4)
                    ((uint8_t *)image[n])[i] = 0xFF;
            if (c.format == GR_FORMAT_RGB555)
                for (size_t i = 1; i < bytes; i += 2)
                    ((uint8_t *)image[n])[i] &= 0x7F;
        }
        TArray<uint8_t> file;
        // Of the extensions listed, dcx alone begins with 'd'; it is written with its whole chain,
        // 4 levels here, and the others with one level.
        ASSERT_TRUE(GrImageWrite(&file, c.extension, image, imagePalette, c.format, dims, c.extension[0] == L'd' ? 0 : 1));
        void ** bits = nullptr;
        EGrFormat format;
        Coord2u got;
        unsigned levels;
        ASSERT_TRUE(GrImageRead(file.Count(), file.Ptr(), &bits, nullptr, &format, &got, &levels));
        EXPECT_EQ(c.read, format);
        EXPECT_EQ(dims.x, got.x);
        EXPECT_EQ(dims.y, got.y);
        EXPECT_EQ(c.extension[0] == L'd' ? GrImageCalcLevelCount(dims) : 1u, levels);
        // The same pixels: the original converted to the read format.
        void ** expected = ImgAlloc(c.read, dims, 0, nullptr);
        // The expected pixels come from the source image through its palette, not from the file,
        // and for just as many levels as the read reported.
        GrImageBlt(expected, nullptr, c.read, image, imagePalette, c.format, dims, levels, 0);
        for (unsigned n = 0; n < levels; ++n)
            EXPECT_EQ(0, memcmp(expected[n], bits[n], (size_t)ImgCalcLevelSizeFmt(c.read, dims, n))) << "level " << n;
        GrImageFree(expected);
        GrImageFree(bits);

        // With a palette output a paletted file stays P 8; a format-only read keeps nothing.
        if (paletted) {
            uint32_t * readPalette = nullptr;
            ASSERT_TRUE(GrImageRead(file.Count(), file.Ptr(), &bits, &readPalette, &format, nullptr, nullptr));
            EXPECT_EQ(GR_FORMAT_P8, format);
            EXPECT_EQ(0, memcmp(image[0], bits[0], dims.x * dims.y));
            EXPECT_EQ(imagePalette[13], readPalette[13]);
            GrImageFree(bits);
            // The format is reset because it still says P 8 from the read before; without a
            // palette output the same file is reported in its expanded format.
            format = GR_FORMATS;
            EXPECT_TRUE(GrImageRead(file.Count(), file.Ptr(), nullptr, nullptr, &format, nullptr, nullptr));
            EXPECT_EQ(c.read, format);
        }
        GrImageFree(image);
    }

    // "rle" stores the run-length coded BMP when it pays, "bmp" never.
    uint32_t * imagePalette = nullptr;
    // One value throughout makes each row of 13 pixels a single run, against 16 bytes of padded
    // plain data, so the coding pays.
    void ** flat = ImgAlloc(GR_FORMAT_P8, dims, 1, &imagePalette);
    memcpy(imagePalette, palette, sizeof(palette));
    memset(flat[0], 9, dims.x * dims.y);
    for (const wchar_t * extension : { L"rle", L"bmp" }) {
        TArray<uint8_t> file;
        ASSERT_TRUE(GrImageWrite(&file, extension, flat, imagePalette, GR_FORMAT_P8, dims, 1));
        // Offset 30 is the compression field, 14 bytes of file header plus 16: 1 stands for 8-bit
        // run-length coding and 0 for plain rows.
        EXPECT_EQ(extension[0] == L'r' ? 1u : 0u, Get32(file.Ptr() + 30)) << testing::PrintToString(std::wstring(extension));
    }
    GrImageFree(flat);
}
