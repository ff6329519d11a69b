/*
 * Checks the blitters that write compressed blocks from other compressed blocks or from ARGB 4444,
 * both blending and converting. Most cases run a single 4 x 4 block through BltBlock. Where a
 * block can be copied or left alone as a whole, the test compares it with the source or
 * destination bytes. Elsewhere it builds the expected block itself: Decode both sides, combine the
 * pixels with ImgBlendLevel and ImgBlend, then Encode. A last test counts the whole registry.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgprec.h"
#include "support/pixel.h"
#include "imgtest.h"

namespace {

using pixel::Argb;
using imgtest::Chan;

const uint32_t BLEND    = GR_BLT_BLEND;
const uint32_t BLEND_PA = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA;
const uint32_t BLEND_PC = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB;

struct Key {
    EGrFormat dest, source;
    uint32_t  flags;
};
const Key s_keys[] = {
    { GR_FORMAT_DXT2, GR_FORMAT_DXT2, BLEND }, { GR_FORMAT_DXT2, GR_FORMAT_DXT2, BLEND_PA },
    { GR_FORMAT_DXT3, GR_FORMAT_DXT3, BLEND }, { GR_FORMAT_DXT3, GR_FORMAT_DXT3, BLEND_PA },
    { GR_FORMAT_DXT4, GR_FORMAT_DXT4, BLEND }, { GR_FORMAT_DXT4, GR_FORMAT_DXT4, BLEND_PA },
    { GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND }, { GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND_PA },
    { GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND_PC }, { GR_FORMAT_DXT3, GR_FORMAT_DXT2, BLEND },
    { GR_FORMAT_DXT3, GR_FORMAT_DXT2, BLEND_PA }, { GR_FORMAT_DXT1, GR_FORMAT_DXT2, BLEND },
    { GR_FORMAT_DXT1, GR_FORMAT_DXT3, BLEND }, { GR_FORMAT_DXT1, GR_FORMAT_DXT5, BLEND_PA },
    { GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, 0 }, { GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, BLEND },
    { GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0 }, { GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0 },
};

// One 4 x 4 block through the registered blitter.
void BltBlock (const Key & key, void * dest, const void * source) {
    // A failed assertion leaves only this helper, so the caller goes on with its destination
    // unchanged. An ARGB 4444 row of four 2-byte pixels gives the source pitch of 8; block sources
    // are passed 16.
    const CImgBlitter * blitter = ImgBltLookup(key.dest, key.source, key.flags);
    ASSERT_NE(nullptr, blitter);
    blitter->Blt(dest, nullptr, nullptr, 16, source, nullptr, key.source == GR_FORMAT_ARGB4444 ? 8 : 16,
        Coord2u { 4, 4 });
}

void Decode (uint32_t pixels[16], EGrFormat format, const void * bytes) {
    unsigned alphaEnc, colorEnc;
    ImgDxtGetCoding(format, &alphaEnc, &colorEnc);
    uint32_t block[4];
    memcpy(block, bytes, ImgFmtGetBitCount(format) * 2);
    ImgDxtDecodeBlock(pixels, block, alphaEnc, colorEnc);
}

// Writes only the words the encoder reports, so a DXT1 block fills 8 bytes and leaves the rest of
// a 16-byte buffer as it was.
void Encode (uint8_t * bytes, EGrFormat format, uint32_t pixels[16]) {
    unsigned alphaEnc, colorEnc, count;
    ImgDxtGetCoding(format, &alphaEnc, &colorEnc);
    uint32_t block[4];
    ImgDxtEncodeBlock(block, &count, pixels, alphaEnc, colorEnc);
    memcpy(bytes, block, count * 4);
}

} // namespace

TEST(BlockBlend, RegistersEveryMember) {
    for (const Key & k : s_keys)
        EXPECT_NE(nullptr, ImgBltLookup(k.dest, k.source, k.flags)) << k.dest << " <- " << k.source << " " << k.flags;
}

TEST(BlockBlend, OpaqueAndTransparentShortcuts) {
    std::mt19937 rng(8);
    uint8_t dest[16], source[16], out[16];
    for (uint8_t & b : dest)
        b = (uint8_t)rng();
    for (uint8_t & b : source)
        b = (uint8_t)rng();

    // An explicit alpha of all 15: the whole block, or only its colour half.
    memset(source, 0xFF, 8);
    // The blit overwrites its destination, so each case starts again from a fresh copy of dest.
    memcpy(out, dest, 16);
    BltBlock({ GR_FORMAT_DXT3, GR_FORMAT_DXT3, BLEND }, out, source);
    EXPECT_EQ(0, memcmp(out, source, 16));
    memcpy(out, dest, 16);
    BltBlock({ GR_FORMAT_DXT3, GR_FORMAT_DXT3, BLEND_PA }, out, source);
    EXPECT_EQ(0, memcmp(out, dest, 8));
    EXPECT_EQ(0, memcmp(out + 8, source + 8, 8));

    // Transparent interpolated alphas leave the destination as it was.
    struct Alpha {
        uint8_t a0, a1;
        uint64_t codes;
    };
    // Two ways to reach alpha 0 in every pixel. In the first, all codes are 0 and select a0 = 0,
    // whatever a1 holds. In the second, 0x249 is the bit groups 001 001 001 001, so all sixteen
    // codes are 1 and select a1 = 0. A test of a0 alone would miss the second.
    for (const Alpha & a : { Alpha { 0, 77, 0 }, Alpha { 10, 0, 0x249249249249ull } }) {
        source[0] = a.a0;
        source[1] = a.a1;
        // The 48 code bits are stored lowest byte first, which puts the 3-bit code of pixel 0 in
        // the low bits of source[2].
        for (unsigned i = 0; i < 6; ++i)
            source[2 + i] = (uint8_t)(a.codes >> (8 * i));
        for (const Key & k : s_keys) {
            if (k.source != GR_FORMAT_DXT5)
                continue;
            memcpy(out, dest, 16);
            BltBlock(k, out, source);
            EXPECT_EQ(0, memcmp(out, dest, ImgFmtGetBitCount(k.dest) * 2)) << k.dest << " " << k.flags;
        }
    }

    // a0 = 255, a1 = 200 with all codes 0 is opaque and copied; with mixed codes it is not.
    source[0] = 255;
    source[1] = 200;
    memset(source + 2, 0, 6);
    memcpy(out, dest, 16);
    BltBlock({ GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND }, out, source);
    EXPECT_EQ(0, memcmp(out, source, 16));
    memcpy(out, dest, 16);
    BltBlock({ GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND_PC }, out, source);
    EXPECT_EQ(0, memcmp(out, source, 8));
    EXPECT_EQ(0, memcmp(out + 8, dest + 8, 8));
    source[2] = 0x08;                                 // pixel 1 takes code 1: alpha 200
    memcpy(out, dest, 16);
    BltBlock({ GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND }, out, source);
    EXPECT_NE(0, memcmp(out, source, 16));

    // DXT1 from an opaque DXT5 keeping the destination alpha: copied over a four-colour
    // block; over a three-colour block the general path keeps its transparent pixels.
    source[2] = 0;
    // The end colours are stored low byte first: 0x1000 and 0xFFFF. The first is not greater than
    // the second, which selects the three-colour mode, where index 3 is transparent. The last byte
    // 0xFF gives index 3 to pixels 12 to 15, and these must still decode to alpha 0 after the
    // blend.
    uint8_t dxt1[8] = { 0x00, 0x10, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF };   // three-colour, last row index 3
    BltBlock({ GR_FORMAT_DXT1, GR_FORMAT_DXT5, BLEND_PA }, dxt1, source);
    uint32_t pixels[16];
    Decode(pixels, GR_FORMAT_DXT1, dxt1);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(i >= 12 ? 0u : 255u, Chan(pixels[i], 3)) << i;
    // Here the first end colour 0xFFFF is greater than 0x1000, so no pixel is transparent and no
    // destination alpha would be lost by copying the colour half.
    uint8_t four[8] = { 0xFF, 0xFF, 0x00, 0x10, 0x12, 0x34, 0x56, 0x78 };
    BltBlock({ GR_FORMAT_DXT1, GR_FORMAT_DXT5, BLEND_PA }, four, source);
    EXPECT_EQ(0, memcmp(four, source + 8, 8));
}

TEST(BlockBlend, MixedBlocksBlendPixelByPixel) {
    // The general path of the plain (not premultiplied) members: each destination pixel
    // takes the source by its blend level, the alpha as the flags say, encoded again.
    std::mt19937 rng(12);
    const Key keys[] = {
        { GR_FORMAT_DXT3, GR_FORMAT_DXT3, BLEND }, { GR_FORMAT_DXT3, GR_FORMAT_DXT3, BLEND_PA },
        { GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND }, { GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND_PA },
        { GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND_PC }, { GR_FORMAT_DXT1, GR_FORMAT_DXT3, BLEND },
        { GR_FORMAT_DXT1, GR_FORMAT_DXT5, BLEND_PA },
    };
    for (unsigned trial = 0; trial < 50; ++trial) {
        for (const Key & k : keys) {
            uint8_t dest[16], source[16], out[16];
            for (uint8_t & b : dest)
                b = (uint8_t)rng();
            for (uint8_t & b : source)
                b = (uint8_t)rng();
            // For DXT3 this makes the alpha nibble of pixel 0 odd and so not 0. For DXT5 it makes
            // a0 odd, and the next line makes the code of pixel 0 odd, so the codes are not all 0.
            source[0] |= 1;                           // never a whole-block shortcut
            source[2] = (uint8_t)(source[2] | 0x01);
            uint32_t d[16], s[16];
            Decode(d, k.dest, dest);
            Decode(s, k.source, source);
            for (unsigned i = 0; i < 16; ++i) {
                const uint32_t k4 = ImgBlendLevel(Chan(s[i], 3));
                uint32_t p = 0;
                for (unsigned c = 0; c < 3; ++c)
                    p |= (k.flags & GR_BLT_PRESERVE_DEST_RGB ? Chan(d[i], c) : ImgBlend(k4, Chan(s[i], c), Chan(d[i], c)))
                        << (8 * c);
                // With a destination alpha of 90 and a source alpha of 200 the result is 200, or
                // 90 when the destination alpha is preserved. A preserved part is still decoded
                // and encoded again here, not copied.
                const uint32_t alpha = (k.flags & GR_BLT_PRESERVE_DEST_ALPHA) ? Chan(d[i], 3)
                    : std::max(Chan(d[i], 3), Chan(s[i], 3));
                d[i] = p | (alpha << 24);
            }
            uint8_t expect[16];
            memcpy(expect, dest, 16);
            Encode(expect, k.dest, d);
            memcpy(out, dest, 16);
            BltBlock(k, out, source);
            ASSERT_EQ(0, memcmp(expect, out, ImgFmtGetBitCount(k.dest) * 2))
                << k.dest << " <- " << k.source << " flags " << k.flags << " trial " << trial;
        }
    }
}

TEST(BlockBlend, Conversions) {
    // DXT3 and DXT5 from DXT1: the colour half copied, transparency into the alpha half.
    const uint8_t four[8]  = { 0xFF, 0xFF, 0x00, 0x10, 0x12, 0x34, 0x56, 0x78 };
    // The end colours 0x1000 and 0xFFFF select the three-colour mode. The index bytes 0x00, 0x12
    // and 0x24 contain no index 3, so only row 0 is transparent. In DXT3 that row is the low 16
    // bits of the first alpha word, hence 0xFFFF0000 below.
    const uint8_t three[8] = { 0x00, 0x10, 0xFF, 0xFF, 0xFF, 0x00, 0x12, 0x24 };   // row 0 all index 3
    uint8_t out[16];
    BltBlock({ GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0 }, out, four);
    uint32_t words[2];
    memcpy(words, out, 8);
    EXPECT_EQ(0xFFFFFFFFu, words[0]);
    EXPECT_EQ(0xFFFFFFFFu, words[1]);
    EXPECT_EQ(0, memcmp(out + 8, four, 8));
    BltBlock({ GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0 }, out, three);
    memcpy(words, out, 8);
    EXPECT_EQ(0xFFFF0000u, words[0]);
    EXPECT_EQ(0xFFFFFFFFu, words[1]);
    EXPECT_EQ(0, memcmp(out + 8, three, 8));

    BltBlock({ GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0 }, out, four);
    // With both end alphas 255, a0 is not greater than a1, and in that mode code 7 means alpha
    // 255. All eight bytes 0xFF are therefore a fully opaque alpha half.
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(0xFF, out[i]);
    // Several end and code choices can give the same alphas, so this case compares decoded alphas
    // instead of bytes.
    BltBlock({ GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0 }, out, three);
    uint32_t pixels[16], original[16];
    Decode(pixels, GR_FORMAT_DXT5, out);
    Decode(original, GR_FORMAT_DXT1, three);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(Chan(original[i], 3), Chan(pixels[i], 3)) << i;

    // DXT5 from a 2 x 2 ARGB 4444 image: the block repeats pixel 1 along row 0 and the
    // last pixel of row 1 below it.
    const uint16_t image[4] = { 0xF123, 0x8F00, 0x40F0, 0xC00F };
    const CImgBlitter * blitter = ImgBltLookup(GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, 0);
    ASSERT_NE(nullptr, blitter);
    blitter->Blt(out, nullptr, nullptr, 16, image, nullptr, 4, Coord2u { 2, 2 });
    auto wide = [] (uint16_t p) {
        return Argb(ImgUp4(p >> 12), ImgUp4((p >> 8) & 0xF), ImgUp4((p >> 4) & 0xF), ImgUp4(p & 0xF));
    };
    uint32_t gathered[16];
    // Row 0 is image[0] and then image[1] three times; row 1 is image[2] and then image[3] three
    // times. Rows 2 and 3 are image[3] throughout, so pixel 8 takes 0xC00F and not the 0x40F0
    // above it. Repeating each column downwards would give a different block.
    for (unsigned i = 0; i < 16; ++i)
        gathered[i] = wide(i == 0 ? image[0] : i < 4 ? image[1] : i == 4 ? image[2] : image[3]);
    uint8_t expect[16];
    Encode(expect, GR_FORMAT_DXT5, gathered);
    EXPECT_EQ(0, memcmp(expect, out, 16));

    // Blending it: the source nibble is the blend level; only pixels inside the extent.
    uint8_t dest[16];
    uint32_t base[16];
    for (unsigned i = 0; i < 16; ++i)
        base[i] = Argb(255, 10 * i, 100, 200);
    Encode(dest, GR_FORMAT_DXT5, base);
    uint32_t decoded[16];
    // The reference starts from the decoded block and not from base, because encoding is lossy and
    // the blitter sees only the encoded bytes.
    Decode(decoded, GR_FORMAT_DXT5, dest);
    memcpy(out, dest, 16);
    ImgBltLookup(GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, GR_BLT_BLEND)->Blt(out, nullptr, nullptr, 16, image, nullptr, 4,
        Coord2u { 2, 2 });
    for (unsigned i = 0; i < 16; ++i) {
        if (i % 4 >= 2 || i / 4 >= 2)
            continue;
        const uint32_t s = wide(image[(i / 4) * 2 + i % 4]), k = ImgBlendLevel(Chan(s, 3));
        // The destination is opaque throughout, so the larger of the two alphas is 255 for any
        // source pixel.
        uint32_t p = 0xFF000000;
        for (unsigned c = 0; c < 3; ++c)
            p |= ImgBlend(k, Chan(s, c), Chan(decoded[i], c)) << (8 * c);
        decoded[i] = p;
    }
    Encode(expect, GR_FORMAT_DXT5, decoded);
    EXPECT_EQ(0, memcmp(expect, out, 16));
}

TEST(BlockBlend, RegistryHoldsEveryListedKey) {
    // All blitters of the library together: one per listed key, 154 in all.
    unsigned count = 0;
    // Tries every format pair with all eight combinations of the low three flag bits, adding 1 for
    // each key that has a blitter. Registering or removing a key changes the total, so the number
    // below must change with it.
    for (uint32_t d = 0; d < GR_FORMATS; ++d)
        for (uint32_t s = 0; s < GR_FORMATS; ++s)
            for (uint32_t flags = 0; flags < 8; ++flags)
                count += ImgBltLookup((EGrFormat)d, (EGrFormat)s, flags) != nullptr;
    EXPECT_EQ(154u, count);
}
