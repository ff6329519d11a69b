#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "support/pixel.h"

namespace {

using pixel::Argb;

const uint32_t RED_BLUE = 0xF800 | 0x001Fu << 16;             // four-colour ends, red and blue
const uint32_t RED_BLUE_PALETTE[4] = { 0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA };
const uint32_t SENTINEL = 0x12345678;

// One level through ImgBlt with explicit pitches; returns the result code.
unsigned Blt (EGrFormat destFormat, void * dest, uint32_t destPitch, EGrFormat sourceFormat, const void * source,
              uint32_t sourcePitch, Coord2u dims, uint32_t flags = 0) {
    void * const destBits[] = { dest };
    const void * const sourceBits[] = { source };
    unsigned result = 0;
    ImgBlt(destBits, nullptr, destFormat, &destPitch, sourceBits, nullptr, sourceFormat, &sourcePitch, dims, 1, flags, &result);
    return result;
}

std::vector<uint32_t> RandomWords (std::mt19937 & rng, unsigned count) {
    std::vector<uint32_t> words(count);
    for (uint32_t & w : words)
        w = rng();
    return words;
}

uint32_t Interpolated (unsigned a0, unsigned a1, uint64_t codes, uint32_t * high) {
    const uint64_t v = a0 | (a1 << 8) | (codes << 16);
    *high = (uint32_t)(v >> 32);
    return (uint32_t)v;
}

} // namespace

//===========================================================================
// Levels smaller than a block decode only their own pixels; larger ones walk blocks.
TEST(DxtBlt, DecodesSmallLevels) {
    const struct { Coord2u dims; } cases[] = { { { 1, 1 } }, { { 2, 2 } }, { { 4, 2 } }, { { 2, 8 } }, { { 8, 4 } } };
    for (const auto & c : cases) {
        const unsigned blocksX = (c.dims.x + 3) / 4, blocksY = (c.dims.y + 3) / 4;
        // Block k uses indices rotated by k so that blocks can be told apart.
        std::vector<uint32_t> blocks;
        for (unsigned k = 0; k < blocksX * blocksY; ++k) {
            blocks.push_back(RED_BLUE);
            blocks.push_back(k ? 0xE4E4E4E4u >> (2 * k) | 0xE4E4E4E4u << (32 - 2 * k) : 0xE4E4E4E4u);
        }
        const unsigned width = 4 * blocksX + 2, height = 4 * blocksY;   // room right of the level
        std::vector<uint32_t> pixels(width * height, SENTINEL);
        EXPECT_EQ(IMG_BLT_DIRECT, Blt(GR_FORMAT_ARGB8888, pixels.data(), width * 4, GR_FORMAT_DXT1, blocks.data(),
            blocksX * 8, c.dims));
        for (unsigned y = 0; y < height; ++y) {
            for (unsigned x = 0; x < width; ++x) {
                uint32_t expect = SENTINEL;
                if (x < c.dims.x && y < c.dims.y) {
                    const uint32_t indices = blocks[2 * ((y / 4) * blocksX + x / 4) + 1];
                    expect = RED_BLUE_PALETTE[(indices >> (2 * ((y % 4) * 4 + x % 4))) & 3];
                }
                EXPECT_EQ(expect, pixels[y * width + x]) << c.dims.x << "x" << c.dims.y << " at " << x << "," << y;
            }
        }
    }
}

// Encoding a level smaller than a block fills the block by repeating the last pixel.
TEST(DxtBlt, EncodesSmallLevelsByRepeating) {
    const struct { Coord2u dims; } cases[] = { { { 1, 1 } }, { { 2, 2 } }, { { 4, 2 } }, { { 2, 8 } }, { { 3, 5 } } };
    std::mt19937 rng(3);
    for (const auto & c : cases) {
        const unsigned blocksX = (c.dims.x + 3) / 4, blocksY = (c.dims.y + 3) / 4;
        const unsigned pitch = c.dims.x + 1;          // a padded source row
        std::vector<uint32_t> source = RandomWords(rng, pitch * c.dims.y);
        for (EGrFormat format : { GR_FORMAT_DXT1, GR_FORMAT_DXT5 }) {
            unsigned alphaEnc, colorEnc;
            ImgDxtGetCoding(format, &alphaEnc, &colorEnc);
            const unsigned words = format == GR_FORMAT_DXT1 ? 2 : 4;
            std::vector<uint32_t> blocks(blocksX * blocksY * words, SENTINEL);
            Blt(format, blocks.data(), blocksX * words * 4, GR_FORMAT_ARGB8888, source.data(), pitch * 4, c.dims);
            for (unsigned by = 0; by < blocksY; ++by) {
                for (unsigned bx = 0; bx < blocksX; ++bx) {
                    uint32_t gathered[16], last = 0, expect[4];
                    for (unsigned i = 0; i < 16; ++i) {
                        const unsigned x = bx * 4 + i % 4, y = by * 4 + i / 4;
                        if (x < c.dims.x && y < c.dims.y)
                            last = source[y * pitch + x];
                        gathered[i] = last;
                    }
                    unsigned count;
                    ImgDxtEncodeBlock(expect, &count, gathered, alphaEnc, colorEnc);
                    ASSERT_EQ(words, count);
                    EXPECT_EQ(0, memcmp(expect, &blocks[(by * blocksX + bx) * words], words * 4))
                        << c.dims.x << "x" << c.dims.y << " block " << bx << "," << by << " format " << format;
                }
            }
        }
    }

    // The 2 x 2 case spelled out: (1, 0) fills the rest of row 0, (1, 1) rows 2 and 3.
    const uint32_t two[4] = { Argb(255, 10, 10, 10), Argb(255, 200, 0, 0), Argb(255, 0, 200, 0), Argb(255, 0, 0, 200) };
    uint32_t block[2], decoded[16];
    Blt(GR_FORMAT_DXT1, block, 8, GR_FORMAT_ARGB8888, two, 8, { 2, 2 });
    ImgDxtDecodeBlock(decoded, block, DXT_ALPHA_BINARY, DXT_COLOR_PLAIN);
    EXPECT_EQ(decoded[1], decoded[2]);
    EXPECT_EQ(decoded[1], decoded[3]);
    for (unsigned i = 8; i < 16; ++i)
        EXPECT_EQ(decoded[5], decoded[i]) << i;
}

//===========================================================================
// Fused decoders give what decoding to ARGB 8888 and reducing gives.
TEST(DxtBlt, FusedDecodersMatchTwoSteps) {
    const struct { EGrFormat dest, source; } pairs[] = {
        { GR_FORMAT_RGB565, GR_FORMAT_DXT1 }, { GR_FORMAT_L8, GR_FORMAT_DXT1 }, { GR_FORMAT_A8, GR_FORMAT_DXT1 },
        { GR_FORMAT_ARGB1555, GR_FORMAT_DXT1 }, { GR_FORMAT_ARGB4444, GR_FORMAT_DXT2 },
        { GR_FORMAT_ARGB4444, GR_FORMAT_DXT3 }, { GR_FORMAT_ARGB4444, GR_FORMAT_DXT4 },
        { GR_FORMAT_ARGB4444, GR_FORMAT_DXT5 }, { GR_FORMAT_ARGB4444, GR_FORMAT_DXTA },
        { GR_FORMAT_RGB565, GR_FORMAT_DXTL },
    };
    std::mt19937 rng(17);
    const Coord2u dims = { 12, 8 };
    for (const auto & p : pairs) {
        const unsigned blockWords = ImgFmtGetBitCount(p.source) / 2;
        const unsigned pixelBytes = ImgFmtGetBitCount(p.dest) / 8;
        std::vector<uint32_t> blocks = RandomWords(rng, 3 * 2 * blockWords);
        std::vector<uint8_t> fused(dims.x * dims.y * pixelBytes), stepped(fused.size());
        std::vector<uint32_t> argb(dims.x * dims.y);
        EXPECT_EQ(IMG_BLT_DIRECT, Blt(p.dest, fused.data(), dims.x * pixelBytes, p.source, blocks.data(), 3 * blockWords * 4, dims));
        Blt(GR_FORMAT_ARGB8888, argb.data(), dims.x * 4, p.source, blocks.data(), 3 * blockWords * 4, dims);
        Blt(p.dest, stepped.data(), dims.x * pixelBytes, GR_FORMAT_ARGB8888, argb.data(), dims.x * 4, dims);
        EXPECT_EQ(stepped, fused) << "dest " << p.dest << " source " << p.source;
    }

    // A 8 from DXT1 is 0 exactly at index 3 of a three-colour block.
    const uint32_t three[2] = { 0x001F | 0xF800u << 16, 0xFFFFFFE4 };
    uint8_t alpha[16];
    Blt(GR_FORMAT_A8, alpha, 4, GR_FORMAT_DXT1, three, 8, { 4, 4 });
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(i == 3 || i >= 4 ? 0 : 255, alpha[i]) << i;
}

// What each decoder does beyond the codec's coding.
TEST(DxtBlt, DecoderSpecials) {
    uint32_t hi, pixels[16];

    // DXTA decodes to white with the block's alphas.
    const uint32_t lo = Interpolated(200, 100, 0xFAC688FAC688ull, &hi);   // codes 0 .. 7 twice
    const uint32_t dxta[2] = { lo, hi };
    Blt(GR_FORMAT_ARGB8888, pixels, 16, GR_FORMAT_DXTA, dxta, 8, { 4, 4 });
    const uint8_t values[8] = { 200, 100, 186, 171, 157, 143, 129, 114 };
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(Argb(values[i % 8], 255, 255, 255), pixels[i]) << i;

    // DXT5 from DXTA then decoded: white with the DXTA alphas.
    uint32_t dxt5[4];
    Blt(GR_FORMAT_DXT5, dxt5, 16, GR_FORMAT_DXTA, dxta, 8, { 4, 4 });
    EXPECT_EQ(0xFFFEFFFFu, dxt5[2]);
    EXPECT_EQ(0u, dxt5[3]);
    uint32_t again[16];
    Blt(GR_FORMAT_ARGB8888, again, 16, GR_FORMAT_DXT5, dxt5, 16, { 4, 4 });
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(pixels[i], again[i]) << i;

    // DXTL with scale 0: opaque black.
    const uint32_t dxtl[4] = { 0, 0, RED_BLUE, 0 };
    Blt(GR_FORMAT_ARGB8888, pixels, 16, GR_FORMAT_DXTL, dxtl, 16, { 4, 4 });
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(0xFF000000u, pixels[i]);

    // DXTN: the alpha value becomes red; green and blue from the palette.
    const uint32_t dxtnLo = Interpolated(77, 77, 0, &hi);
    const uint32_t dxtn[4] = { dxtnLo, hi, 0x07E0 | 0x001Fu << 16, 0 };   // green 255, blue 0
    Blt(GR_FORMAT_ARGB8888, pixels, 16, GR_FORMAT_DXTN, dxtn, 16, { 4, 4 });
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(Argb(255, 77, 255, 0), pixels[i]);

    // DXT2: alpha nibble 8 (136) with red 66 gives red 124; alpha 0 keeps its colour.
    const uint32_t dxt2[4] = { 0x00000008, 0, 0x4000, 0 };
    Blt(GR_FORMAT_ARGB8888, pixels, 16, GR_FORMAT_DXT2, dxt2, 16, { 4, 4 });
    EXPECT_EQ(Argb(136, 124, 0, 0), pixels[0]);
    EXPECT_EQ(Argb(0, 66, 0, 0), pixels[1]);
}

//===========================================================================
TEST(DxtBlt, NormalMapRoundTrip) {
    uint32_t source[16], block[4], decoded[16];
    for (unsigned i = 0; i < 16; ++i)
        source[i] = Argb(i * 3, 16 * i, 128, 255);           // X in red, the alpha is dropped
    Blt(GR_FORMAT_DXTN, block, 16, GR_FORMAT_ARGB8888, source, 16, { 4, 4 });
    // The colour block codes red 128 (5-bit 16), green 128 and blue 255.
    uint32_t palette[16];
    ImgDxtDecodeBlock(palette, block, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN);
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_NEAR(128, (int)(palette[i] >> 16 & 255), 4);
        EXPECT_NEAR((int)(16 * i), (int)(palette[i] >> 24), 18) << i;   // 8 levels over 0 .. 240
    }
    Blt(GR_FORMAT_ARGB8888, decoded, 16, GR_FORMAT_DXTN, block, 16, { 4, 4 });
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(255u, decoded[i] >> 24);
        EXPECT_EQ(palette[i] >> 24, decoded[i] >> 16 & 255) << i;
    }
}

//===========================================================================
// The alpha-only members rewrite the alpha block and nothing else.
TEST(DxtBlt, AlphaOnlyKeepsColorBlock) {
    uint32_t source[16];
    for (unsigned i = 0; i < 16; ++i)
        source[i] = Argb(i * 17, 1, 2, 3);
    for (EGrFormat format : { GR_FORMAT_DXT3, GR_FORMAT_DXT5 }) {
        uint32_t block[4] = { SENTINEL, SENTINEL, RED_BLUE, 0x1B1B1B1B }, full[4];
        Blt(format, block, 16, GR_FORMAT_ARGB8888, source, 16, { 4, 4 }, GR_BLT_PRESERVE_DEST_RGB);
        Blt(format, full, 16, GR_FORMAT_ARGB8888, source, 16, { 4, 4 });
        EXPECT_EQ(full[0], block[0]) << format;
        EXPECT_EQ(full[1], block[1]) << format;
        EXPECT_EQ(RED_BLUE, block[2]) << format;
        EXPECT_EQ(0x1B1B1B1Bu, block[3]) << format;

        // The same from a whole block of the same format.
        uint32_t dest[4] = { 0, 0, 0x1234, 0x5678 };
        Blt(format, dest, 16, format, full, 16, { 4, 4 }, GR_BLT_PRESERVE_DEST_RGB);
        EXPECT_EQ(full[0], dest[0]);
        EXPECT_EQ(full[1], dest[1]);
        EXPECT_EQ(0x1234u, dest[2]);
        EXPECT_EQ(0x5678u, dest[3]);
    }

    // DXTA into DXT5 copies the alpha block; into DXT3 it is re-coded: alpha 8 gives nibble 0.
    uint32_t hi;
    const uint32_t lo = Interpolated(8, 8, 0, &hi);
    const uint32_t dxta[2] = { lo, hi };
    uint32_t dxt5[4] = { 0, 0, 0x1234, 0x5678 }, dxt3[4] = { SENTINEL, SENTINEL, 0x1234, 0x5678 };
    Blt(GR_FORMAT_DXT5, dxt5, 16, GR_FORMAT_DXTA, dxta, 8, { 4, 4 }, GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(lo, dxt5[0]);
    EXPECT_EQ(hi, dxt5[1]);
    EXPECT_EQ(0x1234u, dxt5[2]);
    Blt(GR_FORMAT_DXT3, dxt3, 16, GR_FORMAT_DXTA, dxta, 8, { 4, 4 }, GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(0u, dxt3[0]);
    EXPECT_EQ(0u, dxt3[1]);
    EXPECT_EQ(0x5678u, dxt3[3]);
}

// DXT1 keeping the destination's colour or its alpha.
TEST(DxtBlt, Dxt1MergesWithDestination) {
    uint32_t source[16];
    for (unsigned i = 0; i < 16; ++i)
        source[i] = Argb(i % 2 ? 255 : 0, 0, 255, 0);          // green, every other pixel transparent

    // Keep RGB: an opaque red destination takes the source's transparency.
    uint32_t block[2] = { 0xF800 | 0xF000u << 16, 0 }, decoded[16];
    Blt(GR_FORMAT_DXT1, block, 8, GR_FORMAT_ARGB8888, source, 16, { 4, 4 }, GR_BLT_PRESERVE_DEST_RGB);
    Blt(GR_FORMAT_ARGB8888, decoded, 16, GR_FORMAT_DXT1, block, 8, { 4, 4 });
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(i % 2 ? 255u : 0u, decoded[i] >> 24) << i;
        if (i % 2) {
            EXPECT_NEAR(255, (int)(decoded[i] >> 16 & 255), 8) << i;
        }
    }

    // Keep alpha: the destination's transparent pixels stay transparent, the rest turn green.
    uint32_t dest[2] = { 0x001F | 0xF800u << 16, 0xFF00FF00 };   // rows 0 and 2 red-blue mix, rows 1 and 3 transparent
    for (unsigned i = 0; i < 16; ++i)
        source[i] = Argb(0, 0, 255, 0);                       // the source's own alpha does not count
    Blt(GR_FORMAT_DXT1, dest, 8, GR_FORMAT_ARGB8888, source, 16, { 4, 4 }, GR_BLT_PRESERVE_DEST_ALPHA);
    Blt(GR_FORMAT_ARGB8888, decoded, 16, GR_FORMAT_DXT1, dest, 8, { 4, 4 });
    for (unsigned i = 0; i < 16; ++i) {
        const bool transparent = (i / 4) % 2 == 1;
        EXPECT_EQ(transparent ? 0u : 255u, decoded[i] >> 24) << i;
        if (!transparent) {
            EXPECT_EQ(0xFF00FF00u, decoded[i]) << i;
        }
    }
}

//===========================================================================
TEST(DxtBlt, Dxt1Blends) {
    const uint32_t destStart[2] = { 0x07E0 | 0x0000u << 16, 0x00000000 };   // opaque green
    uint32_t dest[2], decoded[16];

    // Transparent source: the destination bytes stay; four-colour source: copied.
    const uint32_t empty[2] = { 0x0000 | 0x0001u << 16, 0xFFFFFFFF };
    for (uint32_t flags : { GR_BLT_BLEND, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA }) {
        memcpy(dest, destStart, 8);
        Blt(GR_FORMAT_DXT1, dest, 8, GR_FORMAT_DXT1, empty, 8, { 4, 4 }, flags);
        EXPECT_EQ(0, memcmp(dest, destStart, 8)) << flags;
    }
    const uint32_t opaque[2] = { RED_BLUE, 0x1B1B1B1B };
    memcpy(dest, destStart, 8);
    Blt(GR_FORMAT_DXT1, dest, 8, GR_FORMAT_DXT1, opaque, 8, { 4, 4 }, GR_BLT_BLEND);
    EXPECT_EQ(0, memcmp(dest, opaque, 8));

    // Mixed source: red where the source is opaque, the destination's green elsewhere.
    const uint32_t mixed[2] = { 0xF800 | 0xF800u << 16, 0xFF00FF00 };   // rows 1 and 3 transparent
    memcpy(dest, destStart, 8);
    Blt(GR_FORMAT_DXT1, dest, 8, GR_FORMAT_DXT1, mixed, 8, { 4, 4 }, GR_BLT_BLEND);
    Blt(GR_FORMAT_ARGB8888, decoded, 16, GR_FORMAT_DXT1, dest, 8, { 4, 4 });
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ((i / 4) % 2 ? 0xFF00FF00u : 0xFFFF0000u, decoded[i]) << i;

    // Keeping the destination's alpha over a destination with transparent pixels.
    // The source uses red and blue only, which a three-colour block holds exactly.
    uint32_t holes[2] = { 0x001F | 0x001Fu << 16, 0xC0C0C0C0 };          // column 3 transparent blue
    const uint32_t twoColours[2] = { RED_BLUE, 0xC4C4C4C4 };             // red, blue, red, blue
    Blt(GR_FORMAT_DXT1, holes, 8, GR_FORMAT_DXT1, twoColours, 8, { 4, 4 }, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
    Blt(GR_FORMAT_ARGB8888, decoded, 16, GR_FORMAT_DXT1, holes, 8, { 4, 4 });
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(i % 4 == 3 ? 0u : 255u, decoded[i] >> 24) << i;
        if (i % 4 != 3) {
            EXPECT_EQ(i % 2 ? 0xFF0000FFu : 0xFFFF0000u, decoded[i]) << i;
        }
    }
}

//===========================================================================
// The block-to-block converters and their short cuts.
TEST(DxtBlt, BlockConverters) {
    uint32_t out[4];

    // DXT1 from DXT3: opaque copies the colour block, transparent keeps colour 0 only,
    // mixed is re-coded with the nibbles' transparency (nibble 8 and up is opaque).
    const uint32_t opaque3[4] = { 0xFFFFFFFF, 0xFFFFFFFF, RED_BLUE, 0x1B1B1B1B };
    Blt(GR_FORMAT_DXT1, out, 8, GR_FORMAT_DXT3, opaque3, 16, { 4, 4 });
    EXPECT_EQ(RED_BLUE, out[0]);
    EXPECT_EQ(0x1B1B1B1Bu, out[1]);
    const uint32_t clear3[4] = { 0, 0, RED_BLUE, 0x1B1B1B1B };
    Blt(GR_FORMAT_DXT1, out, 8, GR_FORMAT_DXT3, clear3, 16, { 4, 4 });
    EXPECT_EQ(0xF800F800u, out[0]);
    EXPECT_EQ(0xFFFFFFFFu, out[1]);
    const uint32_t mixed3[4] = { 0x76543210, 0xFEDCBA98, RED_BLUE, 0 };
    Blt(GR_FORMAT_DXT1, out, 8, GR_FORMAT_DXT3, mixed3, 16, { 4, 4 });
    uint32_t decoded[16];
    ImgDxtDecodeBlock(decoded, out, DXT_ALPHA_BINARY, DXT_COLOR_PLAIN);
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(i >= 8 ? 255u : 0u, decoded[i] >> 24) << i;
        if (i >= 8) {
            EXPECT_EQ(0xFFFF0000u, decoded[i]) << i;
        }
    }

    // DXT3 from DXT5: nibbles from the interpolated alphas, the colour block copied.
    uint32_t hi;
    const uint32_t lo = Interpolated(200, 100, 0xFAC688FAC688ull, &hi);
    const uint32_t dxt5[4] = { lo, hi, RED_BLUE, 0x1B1B1B1B };
    Blt(GR_FORMAT_DXT3, out, 16, GR_FORMAT_DXT5, dxt5, 16, { 4, 4 });
    const uint8_t values[8] = { 200, 100, 186, 171, 157, 143, 129, 114 };
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ((values[i % 8] * 15u + 128) / 255, (out[i / 8] >> (4 * (i % 8))) & 15) << i;
    EXPECT_EQ(RED_BLUE, out[2]);
    EXPECT_EQ(0x1B1B1B1Bu, out[3]);

    // DXT1 from DXTL: full scale copies, zero scale is opaque black, others multiply.
    const struct { unsigned a0, a1; uint64_t codes; uint32_t word0, indices; } dxtl[] = {
        { 255, 0,   0,                 RED_BLUE,   0x1B1B1B1B },   // a0 = 255, all codes 0
        { 10,  20,  0xFFFFFFFFFFFFull, RED_BLUE,   0x1B1B1B1B },   // a1 >= a0, all codes 7
        { 40,  0,   0x249249249249ull, 0x00000001, 0x55555555 },   // a1 = 0, all codes 1
        { 0,   40,  0,                 0x00000001, 0x55555555 },   // a0 = 0, all codes 0
    };
    for (const auto & c : dxtl) {
        const uint32_t l = Interpolated(c.a0, c.a1, c.codes, &hi);
        const uint32_t block[4] = { l, hi, RED_BLUE, 0x1B1B1B1B };
        Blt(GR_FORMAT_DXT1, out, 8, GR_FORMAT_DXTL, block, 16, { 4, 4 });
        EXPECT_EQ(c.word0, out[0]) << c.a0 << "/" << c.a1;
        EXPECT_EQ(c.indices, out[1]) << c.a0 << "/" << c.a1;
    }
    const uint32_t half = Interpolated(128, 128, 0, &hi);
    const uint32_t halfRed[4] = { half, hi, 0xF800F800, 0 };
    Blt(GR_FORMAT_DXT1, out, 8, GR_FORMAT_DXTL, halfRed, 16, { 4, 4 });
    ImgDxtDecodeBlock(decoded, out, DXT_ALPHA_BINARY, DXT_COLOR_PLAIN);
    EXPECT_NEAR(128, (int)(decoded[0] >> 16 & 255), 4);
    EXPECT_EQ(255u, decoded[0] >> 24);
}

// DXT1 alpha from DXT1: only the transparency of a three-colour source is taken.
TEST(DxtBlt, Dxt1AlphaFromDxt1) {
    const struct {
        const char * name;
        uint32_t source[2], dest[2], expect[2];
    } cases[] = {
        { "both four-colour: unchanged", { RED_BLUE, 0xFFFFFFFF }, { 0x8000 | 0x0001u << 16, 0x1234 },
          { 0x8000 | 0x0001u << 16, 0x1234 } },
        { "both empty: unchanged", { 0x00010000, 0xFFFFFFFF }, { 0x0001 | 0x8000u << 16, 0xFFFFFFFF },
          { 0x0001 | 0x8000u << 16, 0xFFFFFFFF } },
        { "three-colour source over four-colour dest", { 0x0001 | 0x8000u << 16, 0xFFFF0000 }, { 0x8000 | 0x0001u << 16, 0x1234 },
          { 0x0001 | 0x8000u << 16, 0xFFFF0000 } },
        // Index 3 of a four-colour source is a colour: nothing becomes transparent.
        { "four-colour source over three-colour dest", { RED_BLUE, 0xFFFFFFFF }, { 0x0001 | 0x8000u << 16, 0xFFFF },
          { 0x0001 | 0x8000u << 16, 0 } },
    };
    for (const auto & c : cases) {
        uint32_t dest[2] = { c.dest[0], c.dest[1] };
        Blt(GR_FORMAT_DXT1, dest, 8, GR_FORMAT_DXT1, c.source, 8, { 4, 4 }, GR_BLT_PRESERVE_DEST_RGB);
        EXPECT_EQ(c.expect[0], dest[0]) << c.name;
        EXPECT_EQ(c.expect[1], dest[1]) << c.name;
    }
}

//===========================================================================
// Every block format survives encoding and decoding through the blitters with its
// alpha coding's precision.
TEST(DxtBlt, RoundTripEveryFormat) {
    const Coord2u dims = { 16, 8 };
    std::vector<uint32_t> source(dims.x * dims.y), decoded(source.size());
    for (unsigned y = 0; y < dims.y; ++y)
        for (unsigned x = 0; x < dims.x; ++x)
            source[y * dims.x + x] = Argb(x * 16 + y, 255 - x * 8, 64 + y * 16, 128);
    const struct { EGrFormat format; int alphaTolerance; bool hasAlpha; } cases[] = {
        { GR_FORMAT_DXT2, 9, true }, { GR_FORMAT_DXT3, 9, true }, { GR_FORMAT_DXT4, 12, true },
        { GR_FORMAT_DXT5, 12, true }, { GR_FORMAT_DXTA, 12, true }, { GR_FORMAT_DXTL, 0, false },
    };
    for (const auto & c : cases) {
        std::vector<uint32_t> blocks(dims.x * dims.y / 4);
        const unsigned pitch = ImgFmtGetBitCount(c.format) * dims.x / 2;   // bytes per row of blocks
        EXPECT_EQ(IMG_BLT_DIRECT, Blt(c.format, blocks.data(), pitch, GR_FORMAT_ARGB8888, source.data(), dims.x * 4, dims));
        EXPECT_EQ(IMG_BLT_DIRECT, Blt(GR_FORMAT_ARGB8888, decoded.data(), dims.x * 4, c.format, blocks.data(), pitch, dims));
        for (size_t i = 0; i < source.size(); ++i) {
            if (c.hasAlpha) {
                EXPECT_NEAR((int)(source[i] >> 24), (int)(decoded[i] >> 24), c.alphaTolerance) << c.format << " pixel " << i;
            }
            else
                EXPECT_EQ(255u, decoded[i] >> 24);
        }
    }
}
