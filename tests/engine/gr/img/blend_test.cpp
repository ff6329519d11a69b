/*
 * Blends an ARGB 8888 source over pixel and block formats and checks the result against references
 * built another way. A reference comes from plain conversions with flags 0, from a blend done in
 * ARGB 8888, or from ImgDxtDecodeBlock followed by ImgDxtEncodeBlock, and the stored bytes are
 * then compared. Since a blend reads and writes the same buffer, the tests that need the starting
 * image again blend into a copy of it. The random generators have fixed seeds, so a failure
 * repeats with the same pixels.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgprec.h"
#include "support/pixel.h"
#include "imgtest.h"

namespace {

const EGrFormat s_pixelDests[] = {
    GR_FORMAT_XRGB8888, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB1555, GR_FORMAT_RGB888, GR_FORMAT_RGB565,
    GR_FORMAT_RGB555, GR_FORMAT_AL88, GR_FORMAT_AL44, GR_FORMAT_AL8, GR_FORMAT_L8, GR_FORMAT_A8, GR_FORMAT_P8,
};
const EGrFormat s_blockDests[] = {
    GR_FORMAT_DXT1, GR_FORMAT_DXT2, GR_FORMAT_DXT3, GR_FORMAT_DXT4, GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_FORMAT_DXTL,
};

using imgtest::Blt;
using pixel::Argb;

// Exact RGB 565 colours (each maps back to its own index); a few half-transparent
// entries and a transparent entry 0.
void MakeTranslucentPalette (uint32_t palette[256]) {
    // Multiplying by 257 repeats the index in both bytes, so entry 1 is the 565 value 0x0101 (red
    // 0, green 8, blue 1) and entry 255 is 0xFFFF. The low byte differs for each index, so no two
    // entries share a colour.
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned c = i * 257;
        // Entries 3, 10, 17 and so on get alpha 100. That is below the 128 at which a P 8 blend
        // stops storing the transparent entry, so such an index need not survive a blend.
        const uint32_t alpha = (i % 7 == 3) ? 100 : 255;
        palette[i] = Argb(alpha, ImgUp5(c >> 11), ImgUp6((c >> 5) & 0x3F), ImgUp5(c & 0x1F));
    }
    // Without this, entry 0 would be opaque black from the loop above.
    palette[0] = 0;
}

std::vector<uint8_t> RandomBytes (std::mt19937 & rng, size_t count) {
    std::vector<uint8_t> bytes(count);
    for (uint8_t & b : bytes)
        b = (uint8_t)rng();
    return bytes;
}

// Source pixels whose alphas cover 0, 255 and the values between.
std::vector<uint32_t> SourcePixels (std::mt19937 & rng, unsigned count) {
    std::vector<uint32_t> pixels(count);
    for (unsigned i = 0; i < count; ++i) {
        pixels[i] = rng();
        // Two of every four pixels keep a random alpha. The colour bits stay random even under
        // alpha 0, so colour that leaks in from a clear pixel changes the result.
        if (i % 4 == 0) pixels[i] &= 0x00FFFFFF;
        if (i % 4 == 1) pixels[i] |= 0xFF000000;
    }
    return pixels;
}

} // namespace

TEST(BlendFromArgb, RegistersEveryMember) {
    for (EGrFormat format : s_pixelDests)
        EXPECT_NE(nullptr, ImgBltLookup(format, GR_FORMAT_ARGB8888, GR_BLT_BLEND)) << format;
    for (EGrFormat format : s_blockDests) {
        EXPECT_NE(nullptr, ImgBltLookup(format, GR_FORMAT_ARGB8888, GR_BLT_BLEND)) << format;
        EXPECT_NE(nullptr, ImgBltLookup(format, GR_FORMAT_ARGB8888, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA))
            << format;
    }
    // The lookup must report an unsupported destination as null, not hand back some other member.
    EXPECT_EQ(nullptr, ImgBltLookup(GR_FORMAT_DXTN, GR_FORMAT_ARGB8888, GR_BLT_BLEND));
    EXPECT_EQ(nullptr, ImgBltLookup(GR_FORMAT_R32F, GR_FORMAT_ARGB8888, GR_BLT_BLEND));
}

TEST(BlendFromArgb, PixelMembersMatchTheBlendInArgb) {
    // Each member must give what decoding the destination to ARGB 8888, blending there
    // and reducing again gives: every table row's widening, blending, alpha combination
    // and narrowing in one comparison. XRGB 8888 blends its unused byte as alpha, so it
    // goes through ARGB 8888 as the raw word.
    std::mt19937 rng(7);
    uint32_t palette[256];
    MakeTranslucentPalette(palette);
    const Coord2u dims = { 16, 16 };
    const std::vector<uint32_t> source = SourcePixels(rng, 256);
    for (EGrFormat format : s_pixelDests) {
        const size_t bytes = 256 * ImgFmtGetBitCount(format) / 8;
        const std::vector<uint8_t> dest = RandomBytes(rng, bytes);
        std::vector<uint8_t> direct = dest;
        EXPECT_EQ(IMG_BLT_DIRECT, Blt(format, direct.data(), palette, GR_FORMAT_ARGB8888, source.data(), nullptr,
            dims, GR_BLT_BLEND)) << format;

        std::vector<uint32_t> wide(256);
        if (format == GR_FORMAT_XRGB8888)
            memcpy(wide.data(), dest.data(), bytes);
        else
            Blt(GR_FORMAT_ARGB8888, wide.data(), nullptr, format, dest.data(), palette, dims, 0);
        // The blend runs in place: wide holds the widened destination before the call and the
        // blended pixels after it, ready to be narrowed.
        Blt(GR_FORMAT_ARGB8888, wide.data(), nullptr, GR_FORMAT_ARGB8888, source.data(), nullptr, dims, GR_BLT_BLEND);
        std::vector<uint8_t> expected(bytes);
        if (format == GR_FORMAT_XRGB8888)
            memcpy(expected.data(), wide.data(), bytes);
        else
            Blt(format, expected.data(), palette, GR_FORMAT_ARGB8888, wide.data(), nullptr, dims, 0);
        EXPECT_EQ(expected, direct) << "format " << format;
    }
}

TEST(BlendFromArgb, TransparentKeepsAndOpaqueReplaces) {
    std::mt19937 rng(11);
    uint32_t palette[256];
    MakeTranslucentPalette(palette);
    const Coord2u dims = { 16, 16 };
    // Both images share their colours and differ only in alpha, so the two halves of the test
    // differ by the alpha rule alone.
    std::vector<uint32_t> clear = SourcePixels(rng, 256), opaque = clear;
    for (unsigned i = 0; i < 256; ++i) {
        clear[i]  &= 0x00FFFFFF;
        opaque[i] |= 0xFF000000;
    }
    for (EGrFormat format : s_pixelDests) {
        const size_t bytes = 256 * ImgFmtGetBitCount(format) / 8;
        std::vector<uint8_t> dest = RandomBytes(rng, bytes);
        if (format == GR_FORMAT_RGB555)               // its unused bit is written as 0
            for (size_t i = 1; i < bytes; i += 2)
                dest[i] &= 0x7F;
        // The alpha 100 entries and entry 0 would be stored as the transparent entry, even under a
        // clear source, so they are replaced by index 1, which is opaque. For example 10 becomes 1
        // because 10 % 7 is 3, 0 becomes 1, and 11 stays 11.
        if (format == GR_FORMAT_P8)                   // opaque entries map back to themselves
            for (size_t i = 0; i < bytes; ++i)
                dest[i] = (uint8_t)(dest[i] % 7 == 3 || !dest[i] ? 1 : dest[i]);

        std::vector<uint8_t> kept = dest;
        Blt(format, kept.data(), palette, GR_FORMAT_ARGB8888, clear.data(), nullptr, dims, GR_BLT_BLEND);
        EXPECT_EQ(dest, kept) << "alpha 0 over format " << format;

        std::vector<uint8_t> replaced = dest, converted(bytes);
        Blt(format, replaced.data(), palette, GR_FORMAT_ARGB8888, opaque.data(), nullptr, dims, GR_BLT_BLEND);
        Blt(format, converted.data(), palette, GR_FORMAT_ARGB8888, opaque.data(), nullptr, dims, 0);
        EXPECT_EQ(converted, replaced) << "alpha 255 over format " << format;
    }
}

TEST(BlendFromArgb, PixelRules) {
    const Coord2u one = { 1, 1 };
    // A clear ARGB 1555 alpha bit is set by a source alpha of 128 or more.
    uint16_t p1555 = 0x0000;
    uint32_t source = Argb(128, 255, 255, 255);
    Blt(GR_FORMAT_ARGB1555, &p1555, nullptr, GR_FORMAT_ARGB8888, &source, nullptr, one, GR_BLT_BLEND);
    EXPECT_EQ(0x8000, p1555 & 0x8000);
    p1555  = 0x0000;
    source = Argb(127, 255, 255, 255);
    Blt(GR_FORMAT_ARGB1555, &p1555, nullptr, GR_FORMAT_ARGB8888, &source, nullptr, one, GR_BLT_BLEND);
    EXPECT_EQ(0, p1555 & 0x8000);

    // ARGB 4444: alpha 0 raises the alpha to max(destination, 0), i.e. keeps it.
    uint16_t p4444 = 0x5ABC;
    source = Argb(0, 255, 0, 0);
    Blt(GR_FORMAT_ARGB4444, &p4444, nullptr, GR_FORMAT_ARGB8888, &source, nullptr, one, GR_BLT_BLEND);
    EXPECT_EQ(0x5ABC, p4444);

    // AL 8 and L 8 give the same byte; A 8 keeps the larger alpha.
    for (uint32_t s : { Argb(0, 1, 2, 3), Argb(77, 200, 10, 99), Argb(200, 30, 220, 5), Argb(255, 9, 9, 9) }) {
        uint8_t al8 = 90, l8 = 90, a8 = 90;
        Blt(GR_FORMAT_AL8, &al8, nullptr, GR_FORMAT_ARGB8888, &s, nullptr, one, GR_BLT_BLEND);
        Blt(GR_FORMAT_L8, &l8, nullptr, GR_FORMAT_ARGB8888, &s, nullptr, one, GR_BLT_BLEND);
        Blt(GR_FORMAT_A8, &a8, nullptr, GR_FORMAT_ARGB8888, &s, nullptr, one, GR_BLT_BLEND);
        EXPECT_EQ(al8, l8);
        EXPECT_EQ(s >> 24 > 90 ? s >> 24 : 90u, a8);
    }

    // P 8: a combined alpha below 128 stores the transparent entry.
    uint32_t palette[256];
    MakeTranslucentPalette(palette);
    // These edits must follow MakeTranslucentPalette, which fills the whole palette. The larger of
    // the alphas 40 and 100 is 100, below 128, so the colour no longer matters and the entry of
    // smallest alpha is wanted. Entry 0 with alpha 1 must win over entry 9 with alpha 2, although
    // both are black.
    palette[5] = Argb(40, 255, 255, 255);
    palette[9] = Argb(2, 0, 0, 0);                    // the smallest alpha apart from entry 0
    palette[0] = Argb(1, 0, 0, 0);
    uint8_t index = 5;
    source = Argb(100, 0, 0, 0);
    Blt(GR_FORMAT_P8, &index, palette, GR_FORMAT_ARGB8888, &source, nullptr, one, GR_BLT_BLEND);
    EXPECT_EQ(0, index);
}

TEST(BlendFromArgb, BlockMembersShortcutsAndPreservedAlpha) {
    std::mt19937 rng(3);
    const Coord2u dims = { 8, 8 };
    std::vector<uint32_t> pattern(64);
    for (unsigned i = 0; i < 64; ++i)
        pattern[i] = Argb(40 + 3 * i, 4 * i, 255 - 2 * i, (i * 37) & 255);
    std::vector<uint32_t> clear = SourcePixels(rng, 64), opaque = clear;
    for (unsigned i = 0; i < 64; ++i) {
        clear[i]  &= 0x00FFFFFF;
        opaque[i] |= 0xFF000000;
    }
    for (EGrFormat format : s_blockDests) {
        unsigned alphaEnc, colorEnc;
        ImgDxtGetCoding(format, &alphaEnc, &colorEnc);
        // A block has 16 pixels, so its size is bits * 16 / 8: 4 bits per pixel give 8 bytes and 8
        // bits give 16.
        const size_t blockBytes = ImgFmtGetBitCount(format) * 2;
        std::vector<uint8_t> dest(4 * blockBytes);
        Blt(format, dest.data(), nullptr, GR_FORMAT_ARGB8888, pattern.data(), nullptr, dims, 0);

        // An opaque source gives the blocks the encoder gives it.
        std::vector<uint8_t> replaced = dest, encoded(dest.size());
        EXPECT_EQ(IMG_BLT_DIRECT, Blt(format, replaced.data(), nullptr, GR_FORMAT_ARGB8888, opaque.data(), nullptr,
            dims, GR_BLT_BLEND)) << format;
        Blt(format, encoded.data(), nullptr, GR_FORMAT_ARGB8888, opaque.data(), nullptr, dims, 0);
        EXPECT_EQ(encoded, replaced) << "opaque over format " << format;

        // A transparent source re-encodes what the blocks decode to: lossy, but nothing else.
        std::vector<uint8_t> kept = dest, reencoded = dest;
        Blt(format, kept.data(), nullptr, GR_FORMAT_ARGB8888, clear.data(), nullptr, dims, GR_BLT_BLEND);
        // Each block goes through an aligned word buffer. It can be reused for the encoded result
        // because decoding has already moved its content to pixels. The size check comes before
        // the copy back, so a wrong word count stops the test instead of spoiling the reference.
        for (size_t b = 0; b < reencoded.size(); b += blockBytes) {
            uint32_t block[4], pixels[16];
            unsigned count;
            memcpy(block, &reencoded[b], blockBytes);
            ImgDxtDecodeBlock(pixels, block, alphaEnc, colorEnc);
            ImgDxtEncodeBlock(block, &count, pixels, alphaEnc, colorEnc);
            ASSERT_EQ(blockBytes, count * 4);
            memcpy(&reencoded[b], block, blockBytes);
        }
        EXPECT_EQ(reencoded, kept) << "transparent over format " << format;

        // Keeping the destination alpha: the decoded alphas go back in unchanged.
        if (colorEnc == DXT_COLOR_NONE || colorEnc == DXT_COLOR_SCALED)
            continue;
        std::vector<uint8_t> keptAlpha = dest;
        Blt(format, keptAlpha.data(), nullptr, GR_FORMAT_ARGB8888, opaque.data(), nullptr, dims,
            GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
        for (size_t b = 0; b < dest.size(); b += blockBytes) {
            uint32_t before[4], after[4], pixels[16], source[16];
            memcpy(before, &dest[b], blockBytes);
            memcpy(after, &keptAlpha[b], blockBytes);
            // Blocks are stored row by row, two to a row, so block 3 has bx = 1 and by = 1. Its
            // pixel 5 is row 1, column 1 of the block, which is row 5, column 5 of the image, or
            // opaque[45].
            const unsigned bx = (unsigned)(b / blockBytes) % 2, by = (unsigned)(b / blockBytes) / 2;
            ImgDxtDecodeBlock(pixels, before, alphaEnc, colorEnc);
            for (unsigned i = 0; i < 16; ++i)
                source[i] = (pixels[i] & 0xFF000000) | (opaque[(by * 4 + i / 4) * 8 + bx * 4 + i % 4] & 0xFFFFFF);
            uint32_t expect[4];
            unsigned count;
            // An opaque source replaces the colour completely, so the reference needs no blending,
            // only the decoded alphas joined to the source colours. Just blockBytes are compared,
            // as an 8-byte format leaves the rest of expect unset.
            ImgDxtEncodeBlock(expect, &count, source, alphaEnc, colorEnc);
            EXPECT_EQ(0, memcmp(expect, after, blockBytes)) << "format " << format << " block " << b / blockBytes;
        }
    }
}

TEST(BlendFromArgb, PartialBlocksBlendOnlyInsideTheExtent) {
    // A 6 x 6 rectangle: the second block in each direction takes source pixels only in
    // its rows and columns below 6; the rest keep their decoded values.
    const Coord2u dims = { 8, 8 };
    std::vector<uint32_t> pattern(64), red(64, Argb(255, 255, 0, 0));
    for (unsigned i = 0; i < 64; ++i)
        pattern[i] = Argb(255, 0, 4 * i, 255 - 4 * i);
    std::vector<uint8_t> image(64);
    Blt(GR_FORMAT_DXT5, image.data(), nullptr, GR_FORMAT_ARGB8888, pattern.data(), nullptr, dims, 0);
    std::vector<uint8_t> blended = image;
    const CImgBlitter * blitter = ImgBltLookup(GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, GR_BLT_BLEND);
    ASSERT_NE(nullptr, blitter);
    // The blitter is called directly so that the extent can be smaller than the image. Both
    // pitches still describe the full 8 x 8 images: two 16-byte blocks make a block row of 32
    // bytes, and eight 4-byte source pixels make a row of 32.
    blitter->Blt(blended.data(), nullptr, nullptr, 32, red.data(), nullptr, 32, Coord2u { 6, 6 });

    uint32_t block[4], pixels[16], expect[4];
    unsigned count;
    memcpy(block, &image[48], 16);                    // block (1, 1)
    ImgDxtDecodeBlock(pixels, block, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN);
    // Block (1, 1) starts at pixel (4, 4), so only its rows and columns 0 and 1 lie below 6:
    // pixels 0, 1, 4 and 5 turn red.
    for (unsigned i = 0; i < 16; ++i)
        if (i / 4 < 2 && i % 4 < 2)
            pixels[i] = red[0];
    ImgDxtEncodeBlock(expect, &count, pixels, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN);
    EXPECT_EQ(0, memcmp(expect, &blended[48], 16));

    // Pure opaque red survives the encoding exactly, as 255 and 0 are the ends of the 565 channel
    // ranges, so the decoded pixels can be tested for equality.
    std::vector<uint32_t> out(64);
    Blt(GR_FORMAT_ARGB8888, out.data(), nullptr, GR_FORMAT_DXT5, blended.data(), nullptr, dims, 0);
    for (unsigned y = 0; y < 4; ++y)                  // the first block is wholly inside
        for (unsigned x = 0; x < 4; ++x)
            EXPECT_EQ(red[0], out[y * 8 + x]) << x << ", " << y;
}
