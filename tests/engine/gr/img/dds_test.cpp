/*
 * Checks DDS parsing, reading and writing on files that the tests build in memory. The helpers
 * write a header field by field at fixed offsets, and tests patch single fields of such a file to
 * reach one rule at a time. A query comes first and yields format, size, level count and kind; the
 * readers are then given those or the same known values and copy into chains allocated beforehand.
 * Writer output goes back through the same query and reader, so both directions are held to one
 * layout. Expected sizes come from the image size functions plus 128 bytes of header.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>
#include "base/rtl/array.h"
#include "base/rtl/mem.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgmem.h"
#include "support/dxtblocks.h"
#include "support/pageend.h"
#include "imgtest.h"

namespace {

using dxtblocks::Put32;
using imgtest::Get32;

// Header fields by offset.
const unsigned HEADER_SIZE = 4, FLAGS = 8, HEIGHT = 12, WIDTH = 16, PITCH = 20, MIPS = 28, PF_SIZE = 76, PF_FLAGS = 80,
               FOURCC = 84, BITS = 88, RED = 92, GREEN = 96, BLUE = 100, ALPHA = 104, CAPS1 = 108, CAPS2 = 112;

// Bytes of level data alone, without the header. The block size matters for small compressed
// levels, which still take a whole block: DXT1 at 8 x 8 with 2 levels is 32 + 8 = 40.
uint64_t ChainBytes (EGrFormat format, Coord2u dims, unsigned levels) {
    Coord2u block;
    ImgFmtGetBlockSize(&block, format);
    return ImgCalcImageSize(ImgFmtGetBitCount(format), block, dims, levels);
}

// A file header as an outside tool writes it, with `dataBytes` bytes of level data.
std::vector<uint8_t> Header (unsigned width, unsigned height, uint32_t pfFlags, uint32_t bits, uint32_t red,
                             uint32_t green, uint32_t blue, uint32_t alpha, uint64_t dataBytes, uint32_t mips = 0) {
    // The level data starts at 128: 4 bytes of magic, then the 124 that the size field states. The
    // vector zeroes what is not set below, so the pitch, the FourCC and the second caps word are 0
    // until a test patches them.
    std::vector<uint8_t> file(128 + dataBytes);
    // The pattern varies with the file offset, so data taken from a wrong place compares unequal.
    // Cube faces 40 bytes apart, for example, differ by 40 * 7 mod 256 = 24 in each byte.
    for (size_t i = 128; i < file.size(); ++i)
        file[i] = (uint8_t)(i * 7);
    Put32(&file[0], 0x20534444);
    Put32(&file[HEADER_SIZE], 124);
    // The mip count flag is set only with a nonzero count, because the flag with a count of 0 is
    // itself a refused header.
    Put32(&file[FLAGS], 0x1007 | (mips ? 0x20000 : 0));
    Put32(&file[HEIGHT], height);
    Put32(&file[WIDTH], width);
    Put32(&file[MIPS], mips);
    Put32(&file[PF_SIZE], 32);
    Put32(&file[PF_FLAGS], pfFlags);
    Put32(&file[BITS], bits);
    Put32(&file[RED], red);
    Put32(&file[GREEN], green);
    Put32(&file[BLUE], blue);
    Put32(&file[ALPHA], alpha);
    Put32(&file[CAPS1], 0x1000);
    return file;
}

// Pixel-format flag 0x4 says that the FourCC decides the format, so bit count and masks stay 0.
// The FourCC is stored little-endian and reads D, X, T, 1 in the file.
std::vector<uint8_t> Dxt1 (unsigned width, unsigned height, uint64_t dataBytes, uint32_t mips = 0) {
    std::vector<uint8_t> file = Header(width, height, 0x4, 0, 0, 0, 0, 0, dataBytes, mips);
    Put32(&file[FOURCC], 0x31545844);
    return file;
}

// Runs the query on construction and keeps its outputs. The starting values GR_FORMATS and 99 are
// not results the tests expect, so an output that was never set shows up in a comparison. Check
// `ok` before relying on the rest.
struct Query {
    bool      ok;
    EGrFormat format = GR_FORMATS;
    Coord2u   dims = {};
    unsigned  levels = 0;
    unsigned  kind = 99;
    explicit Query (const std::vector<uint8_t> & file) {
        ok = ImgDdsQuery(file.data(), (unsigned)file.size(), &format, &dims, &levels, &kind);
    }
};

} // namespace

//===========================================================================
// Formats by FourCC or by masks and bit count, the first in format order.
TEST(Dds, RecognisesFormatsByMasks) {
    // GR_FORMATS in the last column marks a file that must be refused. Some rows differ from a
    // neighbour in one respect: 0x40 instead of 0x41 makes the alpha mask count for nothing, and
    // 24-bit masks with a bit count of 16 match no format. The alpha-only row has arbitrary colour
    // masks to show that they are ignored.
    const struct {
        const char * what;
        uint32_t     pfFlags, bits, red, green, blue, alpha;
        EGrFormat    format;
    } cases[] = {
        { "24-bit RGB",               0x40,    24, 0xFF0000, 0xFF00, 0xFF, 0,          GR_FORMAT_RGB888 },
        { "32-bit RGB",               0x40,    32, 0xFF0000, 0xFF00, 0xFF, 0,          GR_FORMAT_XRGB8888 },
        { "32-bit RGB with alpha",    0x41,    32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, GR_FORMAT_ARGB8888 },
        { "alpha not flagged",        0x40,    32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, GR_FORMAT_XRGB8888 },
        { "4444",                     0x41,    16, 0xF00, 0xF0, 0xF, 0xF000,           GR_FORMAT_ARGB4444 },
        { "1555",                     0x41,    16, 0x7C00, 0x3E0, 0x1F, 0x8000,        GR_FORMAT_ARGB1555 },
        { "565",                      0x40,    16, 0xF800, 0x7E0, 0x1F, 0,             GR_FORMAT_RGB565 },
        { "555",                      0x40,    16, 0x7C00, 0x3E0, 0x1F, 0,             GR_FORMAT_RGB555 },
        { "luminance and alpha 8",    0x20001, 8,  0xFF, 0, 0, 0xFF,                   GR_FORMAT_AL8 },
        { "luminance and alpha 88",   0x20001, 16, 0xFF, 0, 0, 0xFF00,                 GR_FORMAT_AL88 },
        { "luminance and alpha 44",   0x20001, 8,  0xF, 0, 0, 0xF0,                    GR_FORMAT_AL44 },
        { "luminance",                0x20000, 8,  0xFF, 0, 0, 0,                      GR_FORMAT_L8 },
        { "alpha only",               0x2,     8,  0x12, 0x34, 0x56, 0xFF,             GR_FORMAT_A8 },
        { "alpha in an RGB file",     0x41,    8,  0, 0, 0, 0xFF,                      GR_FORMAT_A8 },
        { "bump",                     0x80000, 16, 0xFF, 0xFF00, 0, 0,                 GR_FORMAT_VU88 },
        { "bump, other masks",        0x80000, 16, 0xFF00, 0xFF, 0, 0,                 GR_FORMATS },
        { "R 32F is never read",      0x20000, 32, 0, 0, 0, 0,                         GR_FORMATS },
        { "unknown masks",            0x40,    16, 0xF000, 0xF00, 0xF0, 0,             GR_FORMATS },
        { "masks with a bit count",   0x40,    16, 0xFF0000, 0xFF00, 0xFF, 0,          GR_FORMATS },
    };
    for (const auto & c : cases) {
        SCOPED_TRACE(c.what);
        // 64 bytes hold a 4 x 4 level at 32 bits, the largest here, so a refusal is not due to
        // short data.
        const Query q(Header(4, 4, c.pfFlags, c.bits, c.red, c.green, c.blue, c.alpha, 64));
        EXPECT_EQ(c.format != GR_FORMATS, q.ok);
        if (q.ok) {
            EXPECT_EQ(c.format, q.format);
        }
    }
    // The order must follow the enum, since the expected format is GR_FORMAT_DXT1 + k.
    const char * fourCCs[] = { "DXT1", "DXT2", "DXT3", "DXT4", "DXT5", "DXTA", "DXTL", "DXTN" };
    for (unsigned k = 0; k < 8; ++k) {
        // 16 bytes are one block of the larger block formats; those with 8-byte blocks merely have
        // some left over.
        std::vector<uint8_t> file = Dxt1(4, 4, 16);
        memcpy(&file[FOURCC], fourCCs[k], 4);
        const Query q(file);
        EXPECT_TRUE(q.ok);
        EXPECT_EQ((EGrFormat)(GR_FORMAT_DXT1 + k), q.format) << fourCCs[k];
    }
}

// Levels: those claimed, limited to what the data holds, then to the full chain.
TEST(Dds, LevelsFitTheDataAndTheChain) {
    // Level 0 means refusal. The 16 x 16 file holds three levels (128 + 32 + 8) but claims none,
    // so one is reported. The 64 x 64 file has 31 of the 32 bytes its fourth level needs, so three
    // remain. A 4 x 4 chain ends after 4, 2 and 1, so five claimed levels become three although
    // five blocks are present.
    const struct {
        const char *         what;
        std::vector<uint8_t> file;
        unsigned             levels;
    } cases[] = {
        { "no mip count",                Dxt1(16, 16, 128 + 32 + 8), 1 },
        { "ten claimed, three held",     Dxt1(64, 64, 2048 + 512 + 128 + 31, 10), 3 },
        { "five claimed on 4 x 4",       Dxt1(4, 4, 5 * 8, 5), 3 },
        { "not even one level",          Dxt1(8, 8, 31), 0 },
    };
    for (const auto & c : cases) {
        SCOPED_TRACE(c.what);
        const Query q(c.file);
        EXPECT_EQ(c.levels != 0, q.ok);
        if (q.ok) {
            EXPECT_EQ(c.levels, q.levels);
            EXPECT_EQ(IMG_DDS_PLAIN, q.kind);
        }
    }

    // A header of 120 bytes: the levels start at 124.
    std::vector<uint8_t> file = Dxt1(4, 4, 8);
    Put32(&file[HEADER_SIZE], 120);
    const Query q(file);
    ASSERT_TRUE(q.ok);
    void ** bits = ImgAlloc(GR_FORMAT_DXT1, { 4, 4 }, 1, nullptr);
    ImgDdsRead(file.data(), (unsigned)file.size(), q.format, q.dims, q.levels, bits, nullptr);
    // Bytes 124 to 127 are zero header bytes and the pattern starts at 128 with 128 * 7 mod 256 =
    // 128, so a reader that assumed a fixed start of 128 would fail here.
    EXPECT_EQ(0, memcmp(bits[0], &file[124], 8));
    MemFree(bits);
}

// Headers that are refused, each one field away from an accepted file.
TEST(Dds, QueryRefusesBadHeaders) {
    // 0xFFFFFFFC plus the 4 bytes of magic wraps to 0 in 32 bits. Flags 0x0007 lack 0x1000, and
    // 0x21007 adds the mip count flag while the count stays 0. In the second caps word 0x200 marks
    // a cube and 0x7C00 names five of the six faces in 0xFC00.
    const struct {
        const char * what;
        unsigned     offset;
        uint32_t     value;
    } cases[] = {
        { "magic",                          0,        0x20534445 },
        { "header size 121",                HEADER_SIZE,     121 },
        { "header size that wraps",         HEADER_SIZE,     0xFFFFFFFC },
        { "no pixel-format flag",           FLAGS,    0x0007 },
        { "mip count flag with no count",   FLAGS,    0x21007 },
        { "pixel-format size",              PF_SIZE,  24 },
        { "FourCC flag without a FourCC",   FOURCC,   0 },
        { "unknown FourCC",                 FOURCC,   0x31435442 },
        { "five cube faces",                CAPS2,    0x200 | 0x7C00 },
        { "width 0",                        WIDTH,    0 },
        { "height above the cap",           HEIGHT,   8193 },
    };
    for (const auto & c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh file for each row keeps the changes from adding up. Its 288 bytes exceed six
        // 32-byte faces, so the cube row does not fail for want of data.
        std::vector<uint8_t> file = Dxt1(8, 8, 6 * 48);
        Put32(&file[c.offset], c.value);
        EXPECT_FALSE(Query(file).ok);
    }
    // A FourCC without the flag; a chain beyond what a read may allocate.
    std::vector<uint8_t> rgb = Header(4, 4, 0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 64);
    // The masks alone would give ARGB 8888, as in the table of formats; the FourCC word is all
    // that was added.
    Put32(&rgb[FOURCC], 0x31545844);
    EXPECT_FALSE(Query(rgb).ok);
    EXPECT_FALSE(Query(Header(8192, 8192, 0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 64)).ok);
    // A cube is read into one block of six chains, which the same limit bounds: 8192 x
    // 8192 DXT1 faces fit it one by one, not six together; 4096 x 4096 ones do.
    std::vector<uint8_t> big = Dxt1(8192, 8192, ChainBytes(GR_FORMAT_DXT1, { 8192, 8192 }, 1));
    EXPECT_TRUE(Query(big).ok);
    // One face takes 2048 * 2048 * 8 bytes, 32 MiB, and six take 192 MiB. At 4096 x 4096 they take
    // 6 * 8 = 48 MiB. That file also holds just one face and still passes: the query does not
    // require all six to be present, which is left to ImgDdsReadCube.
    Put32(&big[CAPS2], 0xFE00);
    EXPECT_FALSE(Query(big).ok);
    big = Dxt1(4096, 4096, ChainBytes(GR_FORMAT_DXT1, { 4096, 4096 }, 1));
    Put32(&big[CAPS2], 0xFE00);
    EXPECT_TRUE(Query(big).ok);
    // The kinds.
    std::vector<uint8_t> file = Dxt1(8, 8, 6 * 48);
    Put32(&file[CAPS2], 0x200000);
    EXPECT_EQ(IMG_DDS_VOLUME, Query(file).kind);
    Put32(&file[CAPS2], 0xFE00);
    EXPECT_EQ(IMG_DDS_CUBE, Query(file).kind);
}

//===========================================================================
// Every format but P 8 is written as the header tables say; every one but R 32F reads
// back as it was.
TEST(Dds, WritesAndReadsBackEveryFormat) {
    std::mt19937 rng(161);
    // Four levels make the full chain: 8 x 4, 4 x 2, 2 x 1 and 1 x 1. The lower ones are smaller
    // than a block and not square, which tests the rounding up of sizes.
    const Coord2u dims = { 8, 4 };
    for (uint32_t f = 0; f < GR_FORMATS; ++f) {
        const EGrFormat format = (EGrFormat)f;
        SCOPED_TRACE(ImgFmtGetBitCount(format));
        SCOPED_TRACE(f);
        uint32_t * palette = nullptr;
        void ** bits = ImgAlloc(format, dims, 0, &palette);
        for (unsigned n = 0; n < 4; ++n)
            for (uint64_t i = 0; i < ImgCalcLevelSizeFmt(format, dims, n); ++i)
                ((uint8_t *)bits[n])[i] = (uint8_t)rng();
        TArray<uint8_t> out(4096);
        const bool written = ImgDdsWrite(bits, palette, format, dims, 4, &out);
        EXPECT_EQ(format != GR_FORMAT_P8, written);
        if (written) {
            const std::vector<uint8_t> file(out.Ptr(), out.Ptr() + out.Count());
            // The exact size matters: the writer must add no padding between or after the levels.
            EXPECT_EQ(128 + ChainBytes(format, dims, 4), file.size());
            const Query q(file);
            // R 32F can be written but the query refuses it, in line with its row in the mask
            // table.
            EXPECT_EQ(format != GR_FORMAT_R32F, q.ok);
            if (q.ok) {
                EXPECT_EQ(format, q.format);
                EXPECT_EQ(4u, q.levels);
                void ** back = ImgAlloc(format, dims, 0, nullptr);
                // Reads into a second chain, so that equal bytes can only have come through the
                // file.
                ImgDdsRead(file.data(), (unsigned)file.size(), format, dims, 4, back, nullptr);
                for (unsigned n = 0; n < 4; ++n)
                    EXPECT_EQ(0, memcmp(back[n], bits[n], (size_t)ImgCalcLevelSizeFmt(format, dims, n))) << n;
                MemFree(back);
            }
        }
        MemFree(bits);
    }
}

TEST(Dds, WriterHeaders) {
    // The pitch field has two meanings. For DXT1 it is the size of level 0, 64 * 64 * 8 = 32768,
    // marked by flag 0x80000; for ARGB 8888 it is the row size, 256 * 4 = 1024, marked by 0x8. A
    // single level is written as count 0 without flag 0x20000, while nine levels set that flag and
    // add 0x400008 to the caps.
    const struct {
        EGrFormat format;
        unsigned  levels;
        uint32_t  flags, pitch, mips, caps1;
    } cases[] = {
        { GR_FORMAT_DXT1,     1, 0x81007, 32768, 0, 0x1000 },
        { GR_FORMAT_ARGB8888, 9, 0x2100F, 1024,  9, 0x401008 },
    };
    for (const auto & c : cases) {
        // The chain is allocated in full even where one level is written, so the size check shows
        // that the writer obeys its level argument.
        void ** bits = ImgAlloc(c.format, { 256, 256 }, 0, nullptr);
        TArray<uint8_t> out(65536);
        ASSERT_TRUE(ImgDdsWrite(bits, nullptr, c.format, { 256, 256 }, c.levels, &out));
        const uint8_t * p = out.Ptr();
        EXPECT_EQ(128 + ChainBytes(c.format, { 256, 256 }, c.levels), out.Count());
        EXPECT_EQ(c.flags, Get32(p + FLAGS));
        EXPECT_EQ(c.pitch, Get32(p + PITCH));
        EXPECT_EQ(c.mips, Get32(p + MIPS));
        EXPECT_EQ(c.caps1, Get32(p + CAPS1));
        EXPECT_EQ(124u, Get32(p + HEADER_SIZE));
        MemFree(bits);
    }
    void ** alpha = ImgAlloc(GR_FORMAT_A8, { 4, 4 }, 1, nullptr);
    TArray<uint8_t> out(64);
    ASSERT_TRUE(ImgDdsWrite(alpha, nullptr, GR_FORMAT_A8, { 4, 4 }, 1, &out));
    // Flag 0x2 with mask 0xFF is what the alpha-only row of the mask table recognises as A 8.
    EXPECT_EQ(0x2u, Get32(out.Ptr() + PF_FLAGS));
    EXPECT_EQ(0xFFu, Get32(out.Ptr() + ALPHA));
    EXPECT_EQ(4u, Get32(out.Ptr() + PITCH));
    MemFree(alpha);
}

//===========================================================================
// A cube holds six chains, +X first; a file one byte short of six faces is refused
// without a read past its end.
TEST(Dds, CubeFacesInFileOrder) {
    const Coord2u dims = { 8, 8 };
    const uint64_t face = ChainBytes(GR_FORMAT_DXT1, dims, 2);
    std::vector<uint8_t> file = Dxt1(8, 8, 6 * face, 2);
    Put32(&file[CAPS2], 0xFE00);
    CPageEndBuffer buffer(file.size());
    // The readers get this placed copy, while the query and the comparisons use the vector.
    const uint8_t * at = buffer.Place(file.data(), file.size());
    const Query q(file);
    ASSERT_TRUE(q.ok);
    EXPECT_EQ(IMG_DDS_CUBE, q.kind);
    EXPECT_EQ(2u, q.levels);

    void *** faces = ImgAllocCube(GR_FORMAT_DXT1, dims, 0);
    EXPECT_TRUE(ImgDdsReadCube(at, (unsigned)file.size(), GR_FORMAT_DXT1, dims, 2, faces));
    for (unsigned k = 0; k < 6; ++k) {
        // Each face is stored with its whole chain before the next begins. Face 1 starts at 128 +
        // 40 = 168, and its second level at 200.
        EXPECT_EQ(0, memcmp(faces[k][0], &file[128 + k * face], 32)) << k;
        EXPECT_EQ(0, memcmp(faces[k][1], &file[128 + k * face + 32], 8)) << k;
    }
    // The 2-D reader takes the first face.
    void ** plain = ImgAlloc(GR_FORMAT_DXT1, dims, 0, nullptr);
    ImgDdsRead(at, (unsigned)file.size(), GR_FORMAT_DXT1, dims, 2, plain, nullptr);
    EXPECT_EQ(0, memcmp(plain[0], faces[0][0], 32));
    MemFree(plain);

    // A marker in the very last level, to show below whether a call wrote there.
    memset(faces[5][1], 0xAB, 8);
    at = buffer.Place(file.data(), file.size() - 1);
    EXPECT_FALSE(ImgDdsReadCube(at, (unsigned)file.size() - 1, GR_FORMAT_DXT1, dims, 2, faces));
    // Without a destination the call only tells whether the file holds all six faces, and the
    // answer must agree with the real read.
    EXPECT_FALSE(ImgDdsReadCube(at, (unsigned)file.size() - 1, GR_FORMAT_DXT1, dims, 2, nullptr));
    // Uses the vector because `at` now refers to the copy that is one byte short.
    EXPECT_TRUE(ImgDdsReadCube(file.data(), (unsigned)file.size(), GR_FORMAT_DXT1, dims, 2, nullptr));
    // The marker survived the refused read and the check without a destination. A completed copy
    // would have left 367 * 7 mod 256 = 9 in this byte.
    EXPECT_EQ(0xAB, ((uint8_t *)faces[5][1])[7]);
    MemFree(faces);
}
