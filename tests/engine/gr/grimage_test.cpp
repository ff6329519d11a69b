#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>
#include "base/rtl/array.h"
#include "base/rtl/mem.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem.h"
#include "support/dxtblocks.h"
#include "support/pageend.h"
#include "support/pixel.h"

namespace {

const uint32_t RED  = pixel::Argb(255, 255, 0, 0);
const uint32_t BLUE = pixel::Argb(255, 0, 0, 255);

uint32_t Get32 (const uint8_t * p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

std::vector<uint8_t> Bytes (const TArray<uint8_t> & array) {
    return std::vector<uint8_t>(array.Ptr(), array.Ptr() + array.Count());
}

// An image of one colour in `format`, `levels` levels (0: the whole chain).
void ** Solid (EGrFormat format, Coord2u dims, unsigned levels, uint32_t color) {
    void ** argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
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

std::vector<uint8_t> File (const wchar_t extension[], void ** bits, EGrFormat format, Coord2u dims, unsigned levels) {
    TArray<uint8_t> out;
    EXPECT_TRUE(GrImageWrite(&out, extension, bits, nullptr, format, dims, levels));
    return Bytes(out);
}

// Outputs set to values that a read must clear.
struct Outputs {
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
    memcpy(shortDds.data(), "DDS ", 4);
    const std::vector<uint8_t> noise = { 'A', 'T', 'E', 'X', 1, 2, 3 };
    const struct { const char * what; const void * data; unsigned bytes; } refused[] = {
        { "DDS under 128 bytes", shortDds.data(), 127 },
        { "not an image",        noise.data(), (unsigned)noise.size() },
        { "no bytes",            noise.data(), 0 },
        { "no data",             nullptr, 20 },
    };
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
    std::vector<uint8_t> file = File(L"dds", face, GR_FORMAT_RGB565, dims, 0);
    std::vector<uint8_t> plain = file;
    for (unsigned k = 1; k < 6; ++k)
        file.insert(file.end(), plain.begin() + 128, plain.end());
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
    const uint8_t * shortFile = buffer.Place(file.data(), file.size() - 1);
    const struct { const char * what; const void * data; unsigned bytes; } refused[] = {
        { "five faces and a bit", shortFile, (unsigned)file.size() - 1 },
        { "a plain file",          plain.data(), (unsigned)plain.size() },
    };
    for (const auto & r : refused) {
        SCOPED_TRACE(r.what);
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
    GrImageBltRect(dest, nullptr, GR_FORMAT_ARGB8888, { 4, 0 }, { 8, 8 }, source, nullptr, GR_FORMAT_RGB565,
        { 8, 8, 12, 16 }, { 16, 16 }, 0, 0);
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 8; ++x)
            EXPECT_EQ(x >= 4 ? BLUE : RED, ((const uint32_t *)dest[0])[y * 8 + x]) << x << ", " << y;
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
