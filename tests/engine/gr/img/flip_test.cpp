/*
 * Checks in-place flipping of image levels against a plain per-pixel reference. The level tests
 * fill an image with random data, keep what it held, flip the same memory and compare the result
 * with FlipPixels applied to the kept copy. Uncompressed formats are compared as raw pixel values,
 * while block formats are decoded to ARGB 8888 before and after, since a pixel there has no bytes
 * of its own. The last test pins the exact bytes of a flipped DXT1 block, which comparing decoded
 * pixels would not do.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgflip.h"
#include "engine/gr/img/imgmem.h"
#include "imgtest.h"

namespace {

const EGrFormat s_blockFormats[] = {
    GR_FORMAT_DXT1, GR_FORMAT_DXT2, GR_FORMAT_DXT3, GR_FORMAT_DXT4, GR_FORMAT_DXT5, GR_FORMAT_DXTA,
    GR_FORMAT_DXTL, GR_FORMAT_DXTN,
};
// Each row is { flipX, flipY }. The pair with neither flip is left out because ImgFindFlipper
// returns null for it.
const bool s_flips[][2] = { { true, false }, { false, true }, { true, true } };

using imgtest::Chan;
using imgtest::Image;
using imgtest::LevelDims;

// Decodes a single level, so dims are that level's own sides and not those of the image.
std::vector<uint32_t> Decode (EGrFormat format, void * bits, Coord2u dims) {
    std::vector<uint32_t> out((size_t)dims.x * dims.y);
    void * const dest[]         = { out.data() };
    const void * const source[] = { bits };
    ImgBlt(dest, nullptr, GR_FORMAT_ARGB8888, nullptr, source, nullptr, format, nullptr, dims, 1, 0, nullptr);
    return out;
}

// The reference: pixel (x, y) to (w - 1 - x, h - 1 - y) as asked.
template <class T>
std::vector<T> FlipPixels (const std::vector<T> & in, Coord2u dims, bool flipX, bool flipY) {
    // A second buffer is needed, as in place a pixel could be overwritten before it was read. With
    // 5 x 3 and both flips, (0, 0) goes to 2 * 5 + 4 = 14, the last pixel.
    std::vector<T> out(in.size());
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            out[(flipY ? dims.y - 1 - y : y) * dims.x + (flipX ? dims.x - 1 - x : x)] = in[y * dims.x + x];
    return out;
}

} // namespace

TEST(ImgFlip, RegistersEveryKindAndDirection) {
    unsigned count = 0;
    for (unsigned kind : { 8u, 16u, 24u, 32u, 0u, 1u, 2u, 3u }) {
        EXPECT_EQ(nullptr, ImgFindFlipper(kind, false, false));
        for (const bool * f : s_flips) {
            EXPECT_NE(nullptr, ImgFindFlipper(kind, f[0], f[1])) << kind;
            count += ImgFindFlipper(kind, f[0], f[1]) != nullptr;
        }
    }
    // Eight kinds times the three rows of s_flips.
    EXPECT_EQ(24u, count);
    EXPECT_EQ(nullptr, ImgFindFlipper(4, true, false));
}

TEST(ImgFlip, UncompressedLevelsMoveWholePixels) {
    // Every pixel size, odd sides, every direction, a full chain.
    std::mt19937 rng(1);
    const Coord2u dims = { 5, 3 };
    for (EGrFormat format : { GR_FORMAT_L8, GR_FORMAT_RGB565, GR_FORMAT_RGB888, GR_FORMAT_ARGB8888 }) {
        const unsigned bytes = ImgFmtGetBitCount(format) / 8, levels = ImgCalcLevelCount(dims);
        for (const bool * f : s_flips) {
            Image image(format, dims, levels);
            std::vector<std::vector<uint32_t>> before(levels);
            for (unsigned n = 0; n < levels; ++n) {
                const Coord2u ld = LevelDims(dims, n);
                before[n].resize(ld.x * ld.y);
                // Values are cut to the pixel size, 0xFFFFFF for 3 bytes. Four bytes need their
                // own case, since shifting a 32-bit 1 by 32 is undefined.
                for (uint32_t & v : before[n])
                    v = rng() & (bytes == 4 ? 0xFFFFFFFF : (1u << (8 * bytes)) - 1);
                // Copies the low bytes of each value, which come first in memory on a
                // little-endian machine, and leaves no padding between rows.
                for (size_t i = 0; i < before[n].size(); ++i)
                    memcpy((uint8_t *)image.bits[n] + i * bytes, &before[n][i], bytes);
            }
            ImgFlip(image.bits, format, dims, levels, f[0], f[1]);
            for (unsigned n = 0; n < levels; ++n) {
                const Coord2u ld = LevelDims(dims, n);
                const std::vector<uint32_t> expect = FlipPixels(before[n], ld, f[0], f[1]);
                for (size_t i = 0; i < expect.size(); ++i) {
                    // Zeroed because memcpy fills only the low bytes; the others must compare
                    // equal to the masked value.
                    uint32_t got = 0;
                    memcpy(&got, (uint8_t *)image.bits[n] + i * bytes, bytes);
                    ASSERT_EQ(expect[i], got) << "format " << format << " flip " << f[0] << f[1] << " level " << n;
                }
            }
        }
    }

    // Neither flip changes nothing.
    uint32_t pixels[4] = { 1, 2, 3, 4 };
    void * const bits[] = { pixels };
    ImgFlip(bits, GR_FORMAT_ARGB8888, Coord2u { 4, 1 }, 1, false, false);
    EXPECT_EQ(1u, pixels[0]);
    // One row, so only the horizontal flip shows: 1, 2, 3, 4 becomes 4, 3, 2, 1.
    ImgFlip(bits, GR_FORMAT_ARGB8888, Coord2u { 4, 1 }, 1, true, true);
    EXPECT_EQ(4u, pixels[0]);
    EXPECT_EQ(1u, pixels[3]);
}

TEST(ImgFlip, BlockLevelsDecodeToTheFlippedPixels) {
    // decode(flip(x)) == flip(decode(x)) for every block kind and level shape: whole
    // blocks and single blocks exactly (no re-encoding); levels that go through ARGB
    // 8888 up to the encoder's loss.
    std::mt19937 rng(9);
    // Chosen to reach each path: 8 x 8 starts with whole blocks, 4 x 2 fits in one block, and 12 x
    // 4 has a 6 x 2 level that is neither.
    const Coord2u shapes[] = { { 8, 8 }, { 16, 4 }, { 8, 2 }, { 2, 8 }, { 4, 2 }, { 12, 4 } };
    for (EGrFormat format : s_blockFormats) {
        for (Coord2u dims : shapes) {
            const unsigned levels = ImgCalcLevelCount(dims);
            for (const bool * f : s_flips) {
                Image image(format, dims, levels);
                std::vector<std::vector<uint32_t>> before(levels);
                for (unsigned n = 0; n < levels; ++n) {
                    const uint64_t bytes = ImgCalcLevelSizeFmt(format, dims, n);
                    for (uint64_t i = 0; i < bytes; ++i)
                        ((uint8_t *)image.bits[n])[i] = (uint8_t)rng();
                    // Must be decoded before ImgFlip, which overwrites the blocks.
                    before[n] = Decode(format, image.bits[n], LevelDims(dims, n));
                }
                ImgFlip(image.bits, format, dims, levels, f[0], f[1]);
                // Which levels were re-encoded: those neither whole blocks nor one block.
                bool buffered = false;
                for (unsigned n = 0; n < levels; ++n) {
                    const Coord2u ld = LevelDims(dims, n);
                    // A height that is no multiple of 4 matters only when rows move: 8 x 2 counts
                    // as whole for a horizontal flip but not for a vertical one.
                    const bool whole = !(ld.x % 4) && (!f[1] || !(ld.y % 4));
                    // Once set, this stays set for the smaller levels too. For 12 x 4 the first
                    // level must match exactly, and from 6 x 2 down only the mean error is
                    // checked.
                    buffered |= !whole && (ld.x > 4 || ld.y > 4);
                    const std::vector<uint32_t> expect = FlipPixels(before[n], ld, f[0], f[1]);
                    const std::vector<uint32_t> got    = Decode(format, image.bits[n], ld);
                    if (!buffered) {
                        ASSERT_EQ(expect, got) << "format " << format << " " << dims.x << " x " << dims.y
                            << " flip " << f[0] << f[1] << " level " << n;
                        continue;
                    }
                    // Re-encoded from random blocks: compare the mean error only, of the
                    // stored (premultiplied) colour where the format stores that.
                    const bool premultiplied = format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT4;
                    // Multiplying by alpha brings a decoded colour back to its stored scale, so
                    // errors at low alpha weigh less: at alpha 51, 100 against 0 counts as 20, and
                    // at alpha 0 colour does not count. Alpha itself (c == 3) is compared as it
                    // is.
                    auto stored = [premultiplied] (uint32_t p, unsigned c) {
                        return premultiplied && c < 3 ? (int)(Chan(p, c) * Chan(p, 3) / 255) : (int)Chan(p, c);
                    };
                    uint64_t error = 0;
                    for (size_t i = 0; i < got.size(); ++i)
                        for (unsigned c = 0; c < 4; ++c)
                            error += (uint64_t)std::abs(stored(got[i], c) - stored(expect[i], c));
                    // Allows a mean error of 24 per channel: a level of 8 x 2 pixels may add up to
                    // 16 * 4 * 24 = 1536.
                    EXPECT_LE(error, got.size() * 4 * 24) << "format " << format << " " << dims.x << " x "
                        << dims.y << " flip " << f[0] << f[1] << " level " << n;
                }
            }
        }
    }
}

TEST(ImgFlip, BlockBitsMoveWithoutDecoding) {
    // DXT1 4 x 4 flipped vertically: the index word's bytes reversed, the colours kept;
    // at 4 x 2 only rows 0 and 1 trade places.
    const uint8_t block[8] = { 0x34, 0x12, 0x78, 0x56, 0x1B, 0x2C, 0x3D, 0x4E };
    uint8_t level[8];
    memcpy(level, block, 8);
    void * const bits[] = { level };
    ImgFlip(bits, GR_FORMAT_DXT1, Coord2u { 4, 4 }, 1, false, true);
    const uint8_t turned[8] = { 0x34, 0x12, 0x78, 0x56, 0x4E, 0x3D, 0x2C, 0x1B };
    EXPECT_EQ(0, memcmp(turned, level, 8));
    memcpy(level, block, 8);
    ImgFlip(bits, GR_FORMAT_DXT1, Coord2u { 4, 2 }, 1, false, true);
    // Rows 2 and 3 lie outside a level 2 high, so their bytes 0x3D and 0x4E stay in place.
    const uint8_t half[8] = { 0x34, 0x12, 0x78, 0x56, 0x2C, 0x1B, 0x3D, 0x4E };
    EXPECT_EQ(0, memcmp(half, level, 8));
    // Mirrored: within every row the 2-bit index of pixel x moves to 3 - x.
    memcpy(level, block, 8);
    ImgFlip(bits, GR_FORMAT_DXT1, Coord2u { 4, 4 }, 1, true, false);
    // Pixel 0 has the lowest two bits. 0x1B holds the indices 3, 2, 1, 0, and mirrored they are 0,
    // 1, 2, 3, which is 0xE4.
    const uint8_t mirrored[8] = { 0x34, 0x12, 0x78, 0x56, 0xE4, 0x38, 0x7C, 0xB1 };
    EXPECT_EQ(0, memcmp(mirrored, level, 8));
}
