// Terrain codecs: bit streams against a reference over random steps, the height codec
// on hand-made chunks (tables, escapes, cut streams, bad tables), the shadow runs, and
// the DXT block encoders' rules.
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>
#include "engine/map/terrain/trncodec.h"
#include "engine/map/terrain/terrain.h"
#include "trntest.h"

using namespace ITerrain;

namespace {

// A stream of (width, value) fields, most significant bit first, as bytes; bits of a
// field wider than 32 above the value's are 0.
std::vector<uint8_t> Pack (const std::vector<std::pair<unsigned, uint32_t>> & fields) {
    std::vector<uint8_t> out;
    unsigned bits = 0;
    for (const auto & field : fields) {
        for (unsigned i = field.first; i--; ++bits) {
            if (bits % 8 == 0)
                out.push_back(0);
            out.back() |= (uint8_t)(((uint64_t)field.second >> i & 1) << (7 - bits % 8));
        }
    }
    return out;
}

// A chunk header with D, wD, E, wE, then a table (k, 18 counts, symbols).
std::vector<std::pair<unsigned, uint32_t>> ChunkHead (int d, unsigned wD, int e, unsigned wE, unsigned k,
    const std::vector<uint32_t> & counts, const std::vector<uint32_t> & symbols) {
    std::vector<std::pair<unsigned, uint32_t>> f = { { 16, (uint16_t)d }, { 4, wD - 1 }, { 16, (uint16_t)e },
        { 4, wE - 1 } };
    f.push_back({ 0, 0 });                      // aligned already: 40 bits
    f.push_back({ 8, k });
    for (unsigned length = 1; length <= HUFFMAN_MAX_LENGTH; ++length)
        f.push_back({ k + 1, length <= counts.size() ? counts[length - 1] : 0 });
    for (uint32_t s : symbols)
        f.push_back({ 10, s });
    return f;
}

void Align (std::vector<std::pair<unsigned, uint32_t>> * fields) {
    unsigned bits = 0;
    for (const auto & f : *fields)
        bits += f.first;
    if (bits % 8)
        fields->push_back({ 8 - bits % 8, 0 });
}

bool Decode (const std::vector<uint8_t> & stream, uint32_t dims, std::vector<float> * heights, size_t * used) {
    CByteArray out;
    const uint8_t * at = stream.data();
    const bool ok = TerrainDecodeHeights(dims, dims, &at, stream.data() + stream.size(), &out);
    heights->assign((const float *)out.Ptr(), (const float *)(out.Ptr() + out.Count()));
    *used = (size_t)(at - stream.data());
    return ok;
}

} // namespace

// Random field widths and values read back as written; past the end reads 0 and
// Available counts only real bits.
TEST(TerrainBits, WriterAndReaderAgreeOverRandomSteps) {
    std::mt19937 rng(1234);
    for (unsigned round = 0; round < 200; ++round) {
        std::vector<std::pair<unsigned, uint32_t>> fields;
        for (unsigned n = rng() % 40; n--; ) {
            const unsigned width = 1 + rng() % 31;
            fields.push_back({ width, (uint32_t)rng() & ((1u << width) - 1) });
        }
        std::vector<uint8_t> buffer(200, 0xEE);
        CBitWriter writer(buffer.data(), buffer.data() + 190);
        unsigned bits = 0;
        for (const auto & f : fields) {
            writer.Write(f.first, f.second);
            bits += f.first;
        }
        writer.Flush();
        const std::vector<uint8_t> expected = Pack(fields);
        ASSERT_EQ(expected, std::vector<uint8_t>(buffer.begin(), buffer.begin() + expected.size())) << round;
        EXPECT_EQ(0xEE, buffer[expected.size()]) << "nothing past the last byte";
        CBitReader reader(expected.data(), expected.data() + expected.size());
        unsigned left = 8 * (unsigned)expected.size();
        for (const auto & f : fields) {
            EXPECT_EQ(left < 32 ? left : 32u, reader.Available());
            EXPECT_EQ(f.second, reader.Read(f.first)) << round;
            left -= f.first;
        }
        EXPECT_EQ((bits + 7) / 8, reader.BytesConsumed());
        reader.Align();
        EXPECT_EQ(0u, reader.Available());
        EXPECT_EQ(0u, reader.Read(31));        // past the end
    }
    // Fewer than four bytes: the window holds them from its top bit.
    const uint8_t three[] = { 0xAB, 0xCD, 0xEF };
    CBitReader short3(three, three + 3);
    EXPECT_EQ(24u, short3.Available());
    EXPECT_EQ(0xABCDEF00u, short3.Peek(32));
    CBitReader none(three, three);
    EXPECT_EQ(0u, none.Available());
    // The writer stops at its limit.
    uint8_t two[3] = { 0, 0, 0x55 };
    CBitWriter limited(two, two + 2);
    limited.Write(31, 0x7FFFFFFF);
    limited.Write(9, 0x1FF);
    limited.Flush();
    EXPECT_EQ(0x55, two[2]);
}

TEST(TerrainHeights, InverseTransformStep) {
    int32_t a = 10, b = 1, c = 2, d = 3;
    TerrainTransformStep(&a, &b, &c, &d);
    EXPECT_EQ(7, a);
    EXPECT_EQ(11, b);
    EXPECT_EQ(8, c);
    EXPECT_EQ(14, d);
    // Only the first coefficient: every height is it.
    int32_t block[16] = { 123 };
    TerrainInverseTransform(block);
    for (int32_t h : block)
        EXPECT_EQ(123, h);
}

// One code of length 1 each for 512 (0) and 1023 (escape): blocks of all-zero symbol
// bits are their first coefficient throughout, escapes give E + wE bits, and the first
// coefficient spans the whole 16-bit range with wD = 16 and D = -32768.
TEST(TerrainHeights, TwoCodeTableWithEscapesAndFullRange) {
    // The table ends on a byte here: the blocks follow it unaligned in general.
    auto fields = ChunkHead(-32768, 16, -3000, 12, 1, { 2 }, { 512, 1023 });
    std::vector<int32_t> firsts;
    for (unsigned block = 0; block < 64; ++block) {
        const uint32_t value = block == 0 ? 0 : block == 1 ? 0xFFFF : block * 997 % 65536;
        firsts.push_back((int32_t)value - 32768);
        fields.push_back({ 16, value });
        for (unsigned i = 1; i < 16; ++i) {
            if (block == 2 && i == 1) {
                fields.push_back({ 1, 1 });     // escape: -3000 + 100
                fields.push_back({ 12, 100 });
            }
            else
                fields.push_back({ 1, 0 });
        }
    }
    Align(&fields);
    const std::vector<uint8_t> stream = Pack(fields);
    std::vector<float> heights;
    size_t used;
    ASSERT_TRUE(Decode(stream, 32, &heights, &used));
    EXPECT_EQ(stream.size(), used);
    ASSERT_EQ(1024u, heights.size());
    for (unsigned block = 0; block < 64; ++block) {
        int32_t c[16] = { firsts[block] };
        if (block == 2)
            c[1] = -2900;
        TerrainInverseTransform(c);
        for (unsigned i = 0; i < 16; ++i) {
            const unsigned row = 4 * (block / 8) + i / 4, column = 4 * (block % 8) + i % 4;
            ASSERT_EQ((float)c[i], heights[row * 32 + column]) << block << " " << i;
        }
    }
    EXPECT_EQ(-32768.0f, heights[0]);
    EXPECT_EQ(32767.0f, heights[4]);
}

// Tables that cannot be a prefix code fail; a wide count field is read in pieces; a bit
// string that matches no code is symbol 0 (-512); a stream cut anywhere fails or stops
// at the end.
TEST(TerrainHeights, TablesAndCutStreams) {
    struct Case {
        const char *          what;
        unsigned              k;
        std::vector<uint32_t> counts;
        unsigned              symbols;
        bool                  decodes;
    };
    const Case cases[] = {
        { "full code of length 1", 1, { 2 }, 2, true },
        { "over-subscribed", 1, { 3 }, 3, false },
        { "over-subscribed deep", 10, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3 }, 20, false },
        { "more symbols than the alphabet", 10, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1025 }, 1025, false },
        { "incomplete code", 1, { 0, 1 }, 1, true },
        { "counts 41 bits wide", 40, { 2 }, 2, true },
        { "no symbols", 0, {}, 0, true },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> symbols;
        for (unsigned i = 0; i < c.symbols; ++i)
            symbols.push_back(i % 2 ? 1023 : 512);
        auto fields = ChunkHead(0, 4, 0, 1, c.k, c.counts, symbols);
        for (unsigned block = 0; block < 64; ++block) {
            fields.push_back({ 4, 5 });
            for (unsigned i = 1; i < 16; ++i)
                fields.push_back({ 18, 0x3FFFF });       // matches no code of the incomplete table
        }
        Align(&fields);
        const std::vector<uint8_t> stream = Pack(fields);
        std::vector<float> heights;
        size_t used;
        EXPECT_EQ(c.decodes, Decode(stream, 32, &heights, &used));
        if (c.decodes && c.counts.size() == 2 && c.counts[0] == 0) {
            int32_t block[16] = { 5 };
            for (unsigned i = 1; i < 16; ++i)
                block[i] = -512;
            TerrainInverseTransform(block);
            EXPECT_EQ((float)block[0], heights[0]);
        }
    }
    // Every cut of a good chunk: fails, or decodes with the position at the end.
    auto fields = ChunkHead(7, 3, 0, 1, 1, { 2 }, { 512, 1023 });
    for (unsigned block = 0; block < 64; ++block) {
        fields.push_back({ 3, block % 8 });
        fields.push_back({ 15, 0 });
    }
    const std::vector<uint8_t> stream = Pack(fields);
    for (size_t cut = 0; cut < stream.size(); ++cut) {
        std::vector<uint8_t> part(stream.begin(), stream.begin() + cut);
        std::vector<float> heights;
        size_t used;
        if (Decode(part, 32, &heights, &used))
            EXPECT_EQ(cut, used) << cut;
        else
            EXPECT_GT(stream.size() - cut, 0u);
    }
    std::vector<float> heights;
    size_t used;
    EXPECT_FALSE(Decode(std::vector<uint8_t>(stream.begin(), stream.begin() + 20), 32, &heights, &used));
}

// Shadow runs: a row's lengths alternate from 0s (an empty first run when it starts with
// 1s); 255 stands for 254 bits with no toggle after them.
TEST(TerrainShadow, RowsRunLengths) {
    struct Case {
        const char *         what;
        std::vector<uint8_t> row;               // bits
        std::vector<uint8_t> runs;
    };
    std::vector<uint8_t> zeros(272, 0), ones(272, 1), mixed(600, 0);
    for (unsigned i = 254; i < 600; ++i)
        mixed[i] = 1;
    const Case cases[] = {
        { "1 1 0", { 1, 1, 0 }, { 0, 2, 1 } },
        { "272 zeros", zeros, { 255, 18 } },
        { "272 ones", ones, { 0, 255, 18 } },
        { "254 zeros then 346 ones", mixed, { 254, 255, 92 } },
        { "width 0", {}, {} },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned width = (unsigned)c.row.size(), stride = (width + 7) / 8 + 1;
        std::vector<uint8_t> packed(stride, 0);
        for (unsigned x = 0; x < width; ++x)
            packed[x / 8] |= (uint8_t)(c.row[x] << (7 - x % 8));
        uint8_t out[16];
        unsigned bytes = 0;
        EXPECT_EQ(1, ShadowCompress(packed.data(), width, stride, 1, sizeof(out), out, &bytes));
        EXPECT_EQ(c.runs, std::vector<uint8_t>(out, out + bytes));
        std::vector<uint8_t> back(stride, 0);
        ASSERT_TRUE(ShadowDecompress(bytes, out, back.data(), width, stride, 1));
        EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + (width + 7) / 8),
            std::vector<uint8_t>(back.begin(), back.begin() + (width + 7) / 8));
    }
    // An all-zero map of 272 rows: 544 bytes.
    std::vector<uint8_t> map(272 * 34, 0), out(1024);
    unsigned bytes = 0;
    ShadowCompress(map.data(), 272, 34, 272, (unsigned)out.size(), out.data(), &bytes);
    EXPECT_EQ(544u, bytes);
    // Runs adding up to W + 1, and an input that ends inside a row, fail.
    const uint8_t over[] = { 2, 2 }, cut[] = { 1 };
    uint8_t row[1];
    EXPECT_FALSE(ShadowDecompress(sizeof(over), over, row, 3, 1, 1));
    EXPECT_FALSE(ShadowDecompress(sizeof(cut), cut, row, 3, 1, 1));
    // Bytes past the capacity are dropped, the count is of those written.
    uint8_t small[1];
    ShadowCompress(map.data(), 272, 34, 2, sizeof(small), small, &bytes);
    EXPECT_EQ(1u, bytes);
}

TEST(TerrainShadow, RandomMapsRoundTrip) {
    std::mt19937 rng(99);
    for (unsigned round = 0; round < 20; ++round) {
        std::vector<uint8_t> map(272 * 34);
        for (unsigned y = 0; y < 272; ++y) {
            const unsigned edge = rng() % 273;
            for (unsigned x = 0; x < 272; ++x) {
                const bool set = (x < edge) != (rng() % 50 == 0);
                map[y * 34 + x / 8] |= (uint8_t)(set << (7 - x % 8));
            }
        }
        std::vector<uint8_t> stream(64 * 1024), back(map.size(), 0xAA);
        unsigned bytes = 0;
        ShadowCompress(map.data(), 272, 34, 272, (unsigned)stream.size(), stream.data(), &bytes);
        ASSERT_TRUE(ShadowDecompress(bytes, stream.data(), back.data(), 272, 34, 272));
        EXPECT_EQ(map, back) << round;
    }
}

//===========================================================================
// DXT blocks
//===========================================================================
namespace {

// A DXT3 block of one RGB 565 colour and one 4-bit alpha everywhere.
std::vector<uint8_t> Dxt3 (uint16_t colour, unsigned alpha4) {
    std::vector<uint8_t> block(16, (uint8_t)(alpha4 * 0x11));
    block[8] = (uint8_t)colour;
    block[9] = (uint8_t)(colour >> 8);
    block[10] = (uint8_t)colour;
    block[11] = (uint8_t)(colour >> 8);
    memset(block.data() + 12, 0, 4);
    return block;
}

uint16_t Word (const uint8_t * p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

uint32_t Indices (const uint8_t * p) {
    uint32_t v;
    memcpy(&v, p + 4, 4);
    return v;
}

} // namespace

TEST(TerrainDxt, ComposeTakesTheVisibleLayer) {
    const std::vector<uint8_t> red = Dxt3(0xF800, 15), green = Dxt3(0x07E0, 15), blue = Dxt3(0x001F, 15);
    const std::vector<uint8_t> clear = Dxt3(0x07E0, 0), half = Dxt3(0x07E0, 8), halfBlue = Dxt3(0x001F, 8);
    struct Case {
        const char *                 what;
        const std::vector<uint8_t> * bottom, * middle, * top;
        uint16_t                     colour;    // the solid result
    };
    const Case cases[] = {
        { "opaque top", &red, &blue, &green, 0x07E0 },
        { "transparent top, opaque middle", &red, &blue, &clear, 0x001F },
        { "transparent top and middle", &red, &clear, &clear, 0xF800 },
        // 8 x 17 = 136 of 255 of green over red: channels (31 x 119 x 258 >> 16) = 14,
        // (63 x 136 x 258 >> 16) = 33.
        { "half top over opaque middle", &red, &red, &half, (uint16_t)(14 << 11 | 33 << 5) },
        { "half top and half middle over the bottom", &blue, &half, &clear, (uint16_t)(33 << 5 | 14) },
        // All three: green over red as above (14, 33, 0), then blue over that: (14 x 119 x
        // 258 >> 16) = 6, (33 x 119 x 258 >> 16) = 15, (31 x 136 x 258 >> 16) = 16.
        { "half top over half middle over the bottom", &red, &half, &halfBlue, (uint16_t)(6 << 11 | 15 << 5 | 16) },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t out[8];
        DxtComposeLayers(c.bottom->data(), c.middle->data(), c.top->data(), out);
        EXPECT_EQ(c.colour, Word(out));
        EXPECT_EQ(c.colour, Word(out + 2));
        EXPECT_EQ(0u, Indices(out));
        uint32_t expected[16];
        for (uint32_t & texel : expected)
            texel = Rgba565(c.colour, 255);
        TerrainDxtPicture("compose_" + std::to_string(&c - cases), out, false, expected);
    }
}

// The encoder's endpoints by key, c0 the larger word, and the levels 0..3 on the key
// scale mapped to indices 0, 2, 3, 1 (or their mirror when the smallest key's colour is
// the smaller word).
TEST(TerrainDxt, EncodingEndpointsAndLevels) {
    // A ramp of greys from black to white down the columns: keys 0 .. 439.
    uint8_t ramp[16] = {};
    ramp[0] = 0x00; ramp[1] = 0x00;            // c0 = black, c1 = white: index 0 .. 3 by rows
    ramp[2] = 0xFF; ramp[3] = 0xFF;
    const uint32_t rows = 0x00 | 0xAA << 8 | 0xFF << 16 | 0x55 << 24;     // rows of index 0, 2, 3, 1
    memcpy(ramp + 4, &rows, 4);
    // As a DXT3 block with opaque alphas, blended alone: decoded and encoded again.
    uint8_t dxt3[16];
    memset(dxt3, 0xFF, 8);
    memcpy(dxt3 + 8, ramp, 8);
    const uint8_t * blocks[] = { dxt3 };
    uint8_t out[8];
    DxtBlendLayers(blocks, 1, out);
    EXPECT_EQ(0xFFFF, Word(out));               // c0: white, the largest key and the larger word
    EXPECT_EQ(0x0000, Word(out + 2));
    // Row 0 black (level 0: index of the black endpoint, 1), row 1 the third (level 1:
    // nearer black, index 3), row 2 two thirds (index 2), row 3 white (index 0).
    EXPECT_EQ(0x01u * 0x55 | 0x03u * 0x55 << 8 | 0x02u * 0x55 << 16 | 0u << 24, Indices(out));
    // One colour throughout: level 0 everywhere, both words that colour.
    const std::vector<uint8_t> solid = Dxt3(0x1234, 15);
    const uint8_t * one[] = { solid.data() };
    DxtBlendLayers(one, 1, out);
    EXPECT_EQ(0x1234, Word(out));
    EXPECT_EQ(0x1234, Word(out + 2));
    EXPECT_EQ(0u, Indices(out));
}

TEST(TerrainDxt, ReduceAveragesTwoByTwo) {
    // Four solid blocks: black, white / white, black.
    uint8_t blocks[2][16] = {};
    const uint16_t colours[4] = { 0x0000, 0xFFFF, 0xFFFF, 0x0000 };
    for (unsigned i = 0; i < 4; ++i) {
        uint8_t * b = blocks[i / 2] + 8 * (i % 2);
        b[0] = b[2] = (uint8_t)colours[i];
        b[1] = b[3] = (uint8_t)(colours[i] >> 8);
    }
    uint8_t out[8];
    DxtReduce2x2(blocks[0], 16, out);
    EXPECT_EQ(0xFFFF, Word(out));
    EXPECT_EQ(0x0000, Word(out + 2));
    // Quadrants: black, white / white, black; black is index 1, white index 0.
    uint32_t expected = 0;
    for (unsigned i = 0; i < 16; ++i) {
        const bool white = ((i % 4) / 2) != ((i / 4) / 2);
        expected |= (white ? 0u : 1u) << (2 * i);
    }
    EXPECT_EQ(expected, Indices(out));
    uint32_t picture[16];
    for (unsigned i = 0; i < 16; ++i)
        picture[i] = Rgba565(expected >> (2 * i) & 3 ? 0x0000 : 0xFFFF, 255);
    TerrainDxtPicture("reduce", out, false, picture);
}

TEST(TerrainDxt, AlphaBlocksAreInvertedWithHalfSizeAverages) {
    struct Case {
        const char * what;
        uint8_t      values[16];
    };
    const Case cases[] = {
        { "equal", { 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77 } },
        { "every level", { 0, 30, 60, 90, 120, 150, 180, 210, 210, 180, 150, 120, 90, 60, 30, 0 } },
        { "two values", { 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255 } },
    };
    const uint8_t levelIndex[8] = { 0, 2, 3, 4, 5, 6, 7, 1 };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t grid[4 * 8] = {};
        for (unsigned i = 0; i < 16; ++i)
            grid[(i / 4) * 8 + i % 4] = c.values[i];
        uint8_t out[16];
        uint8_t half[2 * 8] = {};
        DxtEncodeAlpha(grid, 8, 0x12341234, out, half);
        unsigned low = 255, high = 0;
        for (uint8_t v : c.values) {
            low = v < low ? v : low;
            high = v > high ? v : high;
        }
        EXPECT_EQ(255 - low, out[0]);
        EXPECT_EQ(255 - high, out[1]);
        uint64_t indices = 0;
        memcpy(&indices, out + 2, 6);
        for (unsigned i = 0; i < 16; ++i) {
            const unsigned level = high == low ? 0 : (unsigned)((c.values[i] - low) * 7.0 / (high - low) + 0.5);
            EXPECT_EQ(levelIndex[level], (indices >> (3 * i)) & 7) << i;
        }
        uint32_t colour, zero;
        memcpy(&colour, out + 8, 4);
        memcpy(&zero, out + 12, 4);
        EXPECT_EQ(0x12341234u, colour);
        EXPECT_EQ(0u, zero);
        for (unsigned y = 0; y < 2; ++y) {
            for (unsigned x = 0; x < 2; ++x) {
                const unsigned i = 8 * y + 2 * x;
                EXPECT_EQ((c.values[i] + c.values[i + 1] + c.values[i + 4] + c.values[i + 5]) / 4, half[8 * y + x]);
            }
        }
        uint32_t picture[16];
        for (unsigned i = 0; i < 16; ++i)
            picture[i] = Rgba565(0x1234, 255 - c.values[i]);
        TerrainDxtPicture("alpha_" + std::to_string(&c - cases), out, true, picture);
    }
    // In place: the averages land on texels already read.
    uint8_t grid[16];
    for (unsigned i = 0; i < 16; ++i)
        grid[i] = (uint8_t)(i * 10);
    uint8_t out[16];
    DxtEncodeAlpha(grid, 4, 0, out, grid);
    EXPECT_EQ((0 + 10 + 40 + 50) / 4, grid[0]);
    EXPECT_EQ(255 - 150, out[1]);
}
