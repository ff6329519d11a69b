#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>
#include "base/rtl/array.h"
#include "base/rtl/mem.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "support/dxtblocks.h"
#include "support/pixel.h"
#include "imgtest.h"

namespace {

using dxtblocks::BlockBytes;
using dxtblocks::Blocks;
using dxtblocks::Put32;
using imgtest::Get32;
using imgtest::LevelDims;

// An image of `levels` levels, each filled by dxtblocks::Fill.
struct BlockImage {
    EGrFormat format;
    Coord2u   dims;
    unsigned  levels;
    void **   bits;

    BlockImage (EGrFormat f, Coord2u d, unsigned l) : format(f), dims(d), levels(l), bits(ImgAlloc(f, d, l, nullptr)) {}
    ~BlockImage () { MemFree(bits); }
    BlockImage (const BlockImage &) = delete;
    BlockImage & operator= (const BlockImage &) = delete;

    uint8_t * Level (unsigned n) const { return (uint8_t *)bits[n]; }
    uint32_t  LevelBlocks (unsigned n) const { return Blocks(LevelDims(dims, n)); }
    void Fill (std::mt19937 & rng) {
        for (unsigned n = 0; n < levels; ++n)
            dxtblocks::Fill(format, Level(n), LevelBlocks(n), rng);
    }
};

std::vector<uint8_t> Write (const void * const bits[], EGrFormat format, Coord2u dims, unsigned levels,
                            uint32_t magic = ATEX_MAGIC) {
    TArray<uint8_t> out(65536);
    EXPECT_TRUE(ImgAtexWrite(bits, format, dims, levels, magic, &out));
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

std::vector<uint8_t> Write (const BlockImage & image, uint32_t magic = ATEX_MAGIC) {
    return Write(image.bits, image.format, image.dims, image.levels, magic);
}

// Query, then read into a fresh image of the whole chain whose bytes start as 0xCD.
struct Read {
    bool      ok = false;
    EGrFormat format = GR_FORMATS;
    Coord2u   dims = {};
    unsigned  levels = 0;
    void **   bits = nullptr;

    explicit Read (const std::vector<uint8_t> & file) {
        ok = ImgAtexQuery(file.data(), (unsigned)file.size(), &format, &dims, &levels);
        if (!ok)
            return;
        bits = ImgAlloc(format, dims, 0, nullptr);
        for (unsigned n = 0; bits[n]; ++n)
            memset(bits[n], 0xCD, (size_t)ImgCalcLevelSizeFmt(format, dims, n));
        ImgAtexRead(file.data(), (unsigned)file.size(), format, dims, levels, bits, nullptr);
    }
    ~Read () { MemFree(bits); }
};

// The offset of level n's record.
uint32_t RecordAt (const std::vector<uint8_t> & file, unsigned n) {
    uint32_t offset = 12;
    while (n--)
        offset += Get32(&file[offset]);
    return offset;
}

std::vector<uint8_t> Header (uint32_t magic, uint32_t fourCC, unsigned width, unsigned height) {
    std::vector<uint8_t> file(12);
    Put32(&file[0], magic);
    Put32(&file[4], fourCC);
    file[8] = (uint8_t)width;
    file[9] = (uint8_t)(width >> 8);
    file[10] = (uint8_t)height;
    file[11] = (uint8_t)(height >> 8);
    return file;
}

void AddRecord (std::vector<uint8_t> * file, uint32_t bytes, uint32_t flags, uint8_t fill = 0) {
    const size_t at = file->size();
    file->resize(at + (bytes > 8 ? bytes : 8), fill);
    Put32(&(*file)[at], bytes);
    Put32(&(*file)[at + 4], flags);
}

const uint32_t FOURCC_DXT1 = 0x31545844;

} // namespace

//===========================================================================
// Every block format keeps its pixels through a file, at sizes below, at and above one
// block, with and without the whole chain; levels that carry no common value stay
// byte-exact.
TEST(Atex, RoundTripsEveryFormat) {
    std::mt19937 rng(28);
    const struct { Coord2u dims; unsigned levels; } sizes[] = {
        { { 1, 1 }, 1 }, { { 3, 5 }, 3 }, { { 16, 16 }, 1 }, { { 64, 32 }, 7 }, { { 256, 128 }, 4 },
    };
    for (EGrFormat format : dxtblocks::FORMATS) {
        for (const auto & size : sizes) {
            SCOPED_TRACE(testing::Message() << "format " << format << " at " << size.dims.x << "x" << size.dims.y);
            BlockImage image(format, size.dims, size.levels);
            image.Fill(rng);
            for (uint32_t magic : { ATEX_MAGIC, ATTX_MAGIC }) {
                const std::vector<uint8_t> file = Write(image, magic);
                Read read(file);
                ASSERT_TRUE(read.ok);
                EXPECT_EQ(format, read.format);
                EXPECT_EQ(size.dims.x, read.dims.x);
                EXPECT_EQ(size.dims.y, read.dims.y);
                ASSERT_EQ(size.levels, read.levels);
                for (unsigned n = 0; n < size.levels; ++n) {
                    uint32_t bad = 0;
                    EXPECT_TRUE(dxtblocks::SamePixels(format, image.Level(n), read.bits[n], image.LevelBlocks(n), &bad))
                        << "level " << n << " block " << bad;
                    // Never larger than raw, and a whole number of words.
                    const uint32_t record = Get32(&file[RecordAt(file, n)]);
                    EXPECT_LE(record, 8 + ImgCalcLevelSizeFmt(format, size.dims, n));
                    EXPECT_EQ(0u, record % 4);
                }
                // Written again, the decoded image gives the same file: its common
                // colours reproduce themselves.
                EXPECT_TRUE(file == Write(read.bits, format, size.dims, size.levels, magic));
            }
        }
    }
}

//===========================================================================
// Runs cost what their codes say, and a pass is written only when it saves bits: one
// transparent block among 16 is coded (2 + 7 bits), among 4,096 it is not (690 bits).
TEST(Atex, CodesRunsOnlyWhenTheyPay) {
    std::mt19937 rng(1);
    const struct {
        Coord2u  dims;
        uint32_t transparent;       // leading transparent blocks, the rest have nothing in common
        uint32_t flags;
        uint32_t recordBytes;
        uint32_t firstWord;         // of the coded section, when there is one
    } cases[] = {
        { { 16, 16 },   1, ATEX_CODED_TRANSPARENT, 8 + 4 + 15 * 8, 0xC2000000 },   // 1 1, 000010 0
        { { 256, 256 }, 1, 0,                      8 + 4096 * 8,   0 },
        { { 72, 4 },   18, ATEX_CODED_TRANSPARENT, 8 + 4,          0x60000000 },   // 01 1
        { { 76, 4 },   19, ATEX_CODED_TRANSPARENT, 8 + 4,          0x78000000 },   // 01 1, 1 1
    };
    for (const auto & c : cases) {
        SCOPED_TRACE(testing::Message() << c.dims.x << "x" << c.dims.y);
        BlockImage image(GR_FORMAT_DXT1, c.dims, 1);
        for (uint32_t i = 0; i < image.LevelBlocks(0); ++i) {
            uint8_t * block = image.Level(0) + 8 * i;
            Put32(block, i < c.transparent ? 0x00010000 : (uint32_t)rng());
            Put32(block + 4, i < c.transparent ? 0xFFFFFFFF : (uint32_t)rng() | 0x10);
        }
        const std::vector<uint8_t> file = Write(image);
        ASSERT_EQ(12 + c.recordBytes, file.size());
        EXPECT_EQ(c.recordBytes, Get32(&file[12]));
        EXPECT_EQ(c.flags, Get32(&file[16]));
        if (c.flags) {
            EXPECT_EQ(c.firstWord, Get32(&file[20]));
        }
        Read read(file);
        ASSERT_TRUE(read.ok);
        // Coded blocks come back in one form: endpoint word 0xFFFFFFFE.
        EXPECT_EQ(c.flags ? 0xFFFFFFFEu : 0x00010000u, Get32((const uint8_t *)read.bits[0]));
        EXPECT_EQ(0xFFFFFFFFu, Get32((const uint8_t *)read.bits[0] + 4));
        EXPECT_TRUE(dxtblocks::SamePixels(GR_FORMAT_DXT1, image.Level(0), read.bits[0], image.LevelBlocks(0)));
    }
}

// Alpha halves: sixteen alphas of one value are coded with that value in the header;
// alternating alphas are not uniform and stay raw.
TEST(Atex, CodesUniformAlphaHalves) {
    std::mt19937 rng(2);
    const struct {
        EGrFormat format;
        uint32_t  alpha[2];         // the alpha half of every block
        uint32_t  flags;
        uint32_t  firstWord;
    } cases[] = {
        // 200, 100 and index 2 everywhere: alpha 186 (10111010), one run of 16
        // (000001) of the common kind (11).
        { GR_FORMAT_DXT5, { 200 | 100 << 8 | 0x2492u << 16, 0x49249249 }, ATEX_CODED_ALPHA8, 0xBA070000 },
        // Alpha 9 (1001), one run of 16 of the common kind.
        { GR_FORMAT_DXT3, { 0x99999999, 0x99999999 }, ATEX_CODED_ALPHA4, 0x90700000 },
        // The zero kind (10) needs no common value: the header says 0.
        { GR_FORMAT_DXT3, { 0, 0 }, ATEX_CODED_ALPHA4, 0x00600000 },
        { GR_FORMAT_DXT3, { 0x5A5A5A5A, 0x5A5A5A5A }, 0, 0 },
    };
    for (const auto & c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " alpha " << std::hex << c.alpha[0]);
        BlockImage image(c.format, { 16, 16 }, 1);
        for (uint32_t i = 0; i < 16; ++i) {
            uint8_t * block = image.Level(0) + 16 * i;
            Put32(block, c.alpha[0]);
            Put32(block + 4, c.alpha[1]);
            Put32(block + 8, (uint32_t)rng());
            Put32(block + 12, (uint32_t)rng() | 0x10);
        }
        const std::vector<uint8_t> file = Write(image);
        EXPECT_EQ(c.flags, Get32(&file[16]));
        EXPECT_EQ(c.flags ? 8 + 4 + 16 * 8u : 8 + 16 * 16u, Get32(&file[12]));
        if (c.flags) {
            EXPECT_EQ(c.firstWord, Get32(&file[20]));
        }
        Read read(file);
        ASSERT_TRUE(read.ok);
        EXPECT_TRUE(dxtblocks::SamePixels(c.format, image.Level(0), read.bits[0], 16));
    }
}

//===========================================================================
// ATTX level 0 of a 256 x 256 DXT3 image leaves out the borders of its four tiles; a
// reader mirrors them back, so that the eight pixels at each tile edge mirror the
// eight inside it. The terrain file appends its own data after the nine levels.
TEST(Atex, TerrainTilesMirrorTheirBorders) {
    std::mt19937 rng(3);
    const Coord2u dims = { 256, 256 };
    BlockImage image(GR_FORMAT_DXT3, dims, 9);
    image.Fill(rng);

    const std::vector<uint8_t> atex = Write(image, ATEX_MAGIC);
    std::vector<uint8_t> attx = Write(image, ATTX_MAGIC);
    EXPECT_FALSE(Get32(&atex[RecordAt(atex, 0) + 4]) & ATEX_TERRAIN_TILES);
    EXPECT_TRUE(Get32(&attx[RecordAt(attx, 0) + 4]) & ATEX_TERRAIN_TILES);
    for (unsigned n = 1; n < 9; ++n)
        EXPECT_FALSE(Get32(&attx[RecordAt(attx, n) + 4]) & ATEX_TERRAIN_TILES) << "level " << n;
    // 64 x 64 blocks, 16 of every 32 columns and rows borders: 3/4 of the blocks stay.
    EXPECT_LT(Get32(&attx[12]), 8 + 3072 * 16 + 4);

    const char trailer[] = "ffvr\x01 a chunk container and a 12-byte trailer";
    attx.insert(attx.end(), trailer, trailer + sizeof(trailer));
    Read read(attx);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(9u, read.levels);
    for (unsigned n = 1; n < 9; ++n)
        EXPECT_TRUE(dxtblocks::SamePixels(GR_FORMAT_DXT3, image.Level(n), read.bits[n], image.LevelBlocks(n))) << n;

    // Level 0 in pixels: each pixel is the written pixel at its mirrored place.
    std::vector<uint32_t> written(256 * 256), got(256 * 256);
    for (int k = 0; k < 2; ++k) {
        void * const dest[] = { k ? got.data() : written.data() };
        const void * const source[] = { k ? read.bits[0] : image.bits[0] };
        ImgBlt(dest, nullptr, GR_FORMAT_ARGB8888, nullptr, source, nullptr, GR_FORMAT_DXT3, nullptr, dims, 1, 0, nullptr);
    }
    auto mirror = [] (unsigned v) {
        const unsigned inTile = v % 128, tile = v - inTile;
        return inTile < 8 ? tile + 15 - inTile : inTile >= 120 ? tile + 239 - inTile : v;
    };
    unsigned bad = 0;
    for (unsigned y = 0; y < 256; ++y)
        for (unsigned x = 0; x < 256; ++x)
            bad += got[y * 256 + x] != written[mirror(y) * 256 + mirror(x)];
    EXPECT_EQ(0u, bad);
}

//===========================================================================
// The smallest file that can be recognised has 21 bytes: a record of 9 to 11 bytes
// holds no whole word, and its level reads as zero blocks.
TEST(Atex, ShortRecordsReadAsZeroBlocks) {
    std::vector<uint8_t> file = Header(ATEX_MAGIC, FOURCC_DXT1, 4, 4);
    file.resize(20, 0);
    EGrFormat format;
    Coord2u dims;
    unsigned levels;
    EXPECT_FALSE(ImgAtexQuery(file.data(), 20, &format, &dims, &levels));
    for (uint32_t bytes = 9; bytes <= 11; ++bytes) {
        SCOPED_TRACE(bytes);
        file = Header(ATEX_MAGIC, FOURCC_DXT1, 8, 4);
        AddRecord(&file, bytes, 0, 0xEE);
        Read read(file);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(1u, read.levels);
        const uint8_t zero[16] = {};
        EXPECT_EQ(0, memcmp(zero, read.bits[0], 16));
    }
}

// Files that are not recognised, and how many levels one that is reports.
TEST(Atex, QueryChecksHeaderAndRecords) {
    const uint32_t DXT5 = 0x35545844;
    auto make = [] (uint32_t magic, uint32_t fourCC, unsigned w, unsigned h, std::vector<std::pair<uint32_t, uint32_t>> records,
                    int extra = 0) {
        std::vector<uint8_t> file = Header(magic, fourCC, w, h);
        for (auto & r : records)
            AddRecord(&file, r.first, r.second);
        file.resize(file.size() + extra, 0);        // extra < 0 cuts the last record short
        return file;
    };
    const struct {
        const char *         what;
        std::vector<uint8_t> file;
        unsigned             levels;      // 0: refused
    } cases[] = {
        { "one level",              make(ATEX_MAGIC, DXT5, 8, 8, { { 24, 0 } }), 1 },
        { "fewer than the chain",   make(ATTX_MAGIC, DXT5, 8, 8, { { 24, 0 }, { 24, 0 } }), 2 },
        { "the chain, then more",   make(ATEX_MAGIC, DXT5, 4, 2, { { 24, 0 }, { 24, 0 }, { 24, 0 } }, 5), 3 },
        { "bad magic",              make(0x58455442, DXT5, 8, 8, { { 24, 0 } }), 0 },
        { "unknown FourCC",         make(ATEX_MAGIC, 0x36545844, 8, 8, { { 24, 0 } }), 0 },
        { "width 0",                make(ATEX_MAGIC, DXT5, 0, 8, { { 24, 0 } }), 0 },
        { "height 0",               make(ATEX_MAGIC, DXT5, 8, 0, { { 24, 0 } }), 0 },
        { "width above the cap",    make(ATEX_MAGIC, DXT5, 8193, 4, { { 24, 0 } }), 0 },
        { "record of 8 bytes",      make(ATEX_MAGIC, DXT5, 8, 8, { { 24, 0 }, { 8, 0 }, { 24, 0 } }), 0 },
        { "record past the end",    make(ATEX_MAGIC, DXT5, 8, 8, { { 24, 0 } }, -1), 0 },
        { "flags of 32",            make(ATEX_MAGIC, DXT5, 8, 8, { { 24, 32 } }), 0 },
        { "a partial record header", make(ATEX_MAGIC, DXT5, 8, 8, { { 24, 0 } }, 7), 0 },
    };
    for (const auto & c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> & file = c.file;
        EGrFormat format;
        Coord2u dims;
        unsigned levels = 0;
        const bool ok = ImgAtexQuery(file.data(), (unsigned)file.size(), &format, &dims, &levels);
        EXPECT_EQ(c.levels != 0, ok);
        if (ok) {
            EXPECT_EQ(c.levels, levels);
        }
    }
}

// The writer stores block formats only, sides below 65536, at least one level.
TEST(Atex, WriterRefusesWhatItCannotStore) {
    BlockImage image(GR_FORMAT_DXT1, { 4, 4 }, 1);
    void ** argb = ImgAlloc(GR_FORMAT_ARGB8888, { 4, 4 }, 1, nullptr);
    TArray<uint8_t> out(65536);
    out.Add(7);
    EXPECT_FALSE(ImgAtexWriteAtex(argb, nullptr, GR_FORMAT_ARGB8888, { 4, 4 }, 1, &out));
    EXPECT_FALSE(ImgAtexWrite(image.bits, GR_FORMAT_DXT1, { 4, 4 }, 0, ATEX_MAGIC, &out));
    EXPECT_FALSE(ImgAtexWrite(nullptr, GR_FORMAT_DXT1, { 65536, 4 }, 1, ATEX_MAGIC, &out));
    EXPECT_EQ(1u, out.Count());
    // A writer appends: the file follows what the array held.
    EXPECT_TRUE(ImgAtexWriteAttx(image.bits, nullptr, GR_FORMAT_DXT1, { 4, 4 }, 1, &out));
    EXPECT_EQ(7, out[0]);
    EXPECT_EQ(0, memcmp(out.Ptr() + 1, "ATTX", 4));
    MemFree(argb);
}

//===========================================================================
// A one-level 64 x 64 DXT1 file grows its seven-level chain in fifteen steps: the read,
// the ARGB 8888 copy, six scalings, six conversions back and the write.
TEST(Atex, BloatCompletesTheChainStepByStep) {
    // Two solid halves: every level keeps them, whatever the filter.
    const Coord2u dims = { 64, 64 };
    std::vector<uint32_t> argb(64 * 64);
    for (unsigned y = 0; y < 64; ++y)
        for (unsigned x = 0; x < 64; ++x)
            argb[y * 64 + x] = y < 32 ? pixel::Argb(255, 255, 0, 0) : pixel::Argb(255, 0, 0, 255);
    BlockImage image(GR_FORMAT_DXT1, dims, 1);
    const void * const source[] = { argb.data() };
    ImgBlt(image.bits, nullptr, GR_FORMAT_DXT1, nullptr, source, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, 1, 0, nullptr);
    const std::vector<uint8_t> file = Write(image);

    TArray<uint8_t> stepped(64), whole(64);
    AtexBloatParams * state = nullptr;
    unsigned calls = 0, result;
    do {
        result = ImgAtexBloat((unsigned)file.size(), file.data(), &stepped, &state);
        ++calls;
    } while (state && calls < 100);
    EXPECT_EQ(15u, calls);
    EXPECT_EQ(1u, result);
    EXPECT_EQ(1u, ImgAtexBloat((unsigned)file.size(), file.data(), &whole, nullptr));
    ASSERT_EQ(stepped.Count(), whole.Count());
    EXPECT_EQ(0, memcmp(stepped.Ptr(), whole.Ptr(), whole.Count()));

    const std::vector<uint8_t> bloated(whole.Ptr(), whole.Ptr() + whole.Count());
    Read read(bloated);
    ASSERT_TRUE(read.ok);
    ASSERT_EQ(7u, read.levels);
    EXPECT_TRUE(dxtblocks::SamePixels(GR_FORMAT_DXT1, image.Level(0), read.bits[0], 256));
    for (unsigned n = 1; n < 6; ++n) {
        const Coord2u ld = LevelDims(dims, n);
        std::vector<uint32_t> pixels(ld.x * ld.y);
        void * const dest[] = { pixels.data() };
        const void * const level[] = { read.bits[n] };
        ImgBlt(dest, nullptr, GR_FORMAT_ARGB8888, nullptr, level, nullptr, GR_FORMAT_DXT1, nullptr, ld, 1, 0, nullptr);
        EXPECT_EQ(pixel::Argb(255, 255, 0, 0), pixels[0]) << "level " << n;
        EXPECT_EQ(pixel::Argb(255, 0, 0, 255), pixels[ld.x * ld.y - 1]) << "level " << n;
    }
}

// Data that is no texture file: 0 at once, nothing left behind, the output untouched.
TEST(Atex, BloatRefusesWhatItCannotRead) {
    std::vector<uint8_t> file = Header(ATEX_MAGIC, FOURCC_DXT1, 64, 64);
    AddRecord(&file, 4, 0);                 // a record of 4 bytes
    TArray<uint8_t> out(64);
    out.Add(1);
    for (bool stepped : { false, true }) {
        AtexBloatParams * state = nullptr;
        EXPECT_EQ(0u, ImgAtexBloat((unsigned)file.size(), file.data(), &out, stepped ? &state : nullptr));
        EXPECT_EQ(nullptr, state);
        EXPECT_EQ(1u, out.Count());
    }
}
