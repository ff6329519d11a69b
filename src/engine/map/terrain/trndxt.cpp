// DXT block encoders of texturing and light maps: colours are worked on as RGB 565
// channel values throughout, so that an opaque source keeps its exact value.
#include <cstring>
#include "engine/map/terrain/trncodec.h"
#include "engine/map/terrain/trntable.h"
#include "base/rtl/err.h"

namespace ITerrain {

namespace {

// Decodes DXT colour blocks to 565 texels, combines them and encodes the result again; a separate
// path packs bytes into DXT5 alpha. Layer blending and 2 x 2 reduction both go through
// DecodeColour and end in EncodeColour, which picks two of the block's own texels as end points
// and places the others between them by a weighted key. DxtComposeLayers copies a block unchanged
// where the alphas allow it, and so avoids the loss of encoding again. The scaling tables in
// g_terrainTables must be filled before anything is encoded.
const unsigned TEXELS = 16;
const uint32_t ALPHA_OPAQUE = 0xFFFFFFFF;
const unsigned ALPHA4_SCALE = 17;               // a 4-bit alpha to 8 bits
const unsigned BLEND_SCALE = 258;               // (x x 258) >> 16 is x / 255 within the channel
const unsigned DXT_EXACT_DIFFERENCE_MAX = 6;
const uint8_t  ALPHA_INDEX[8] = { 0, 2, 3, 4, 5, 6, 7, 1 };   // level -> DXT5 alpha index

struct Texel {
    int r, g, b;                                // 5, 6 and 5 bits
};

uint32_t Load32 (const uint8_t * p) {
    uint32_t value;
    memcpy(&value, p, sizeof(value));
    return value;
}

// The red shift has no mask, so word must fit in 16 bits.
Texel Split (unsigned word) {
    return { (int)(word >> 11), (int)(word >> 5 & 0x3F), (int)(word & 0x1F) };
}

// Channels are not masked: a value over its 5 or 6 bits would spill into its neighbour.
unsigned Pack (const Texel & t) {
    return (unsigned)(t.r << 11 | t.g << 5 | t.b);
}

// The 16 texels of a colour block, row-major; always the four-colour palette.
void DecodeColour (const uint8_t block[8], Texel out[TEXELS]) {
    const Texel c0 = Split((unsigned)(block[0] | block[1] << 8));
    const Texel c1 = Split((unsigned)(block[2] | block[3] << 8));
    const Texel palette[4] = {
        c0, c1,
        { (2 * c0.r + c1.r + 1) / 3, (2 * c0.g + c1.g + 1) / 3, (2 * c0.b + c1.b + 1) / 3 },
        { (c0.r + 2 * c1.r + 1) / 3, (c0.g + 2 * c1.g + 1) / 3, (c0.b + 2 * c1.b + 1) / 3 },
    };
    // Two bits per texel, with texel 0 in the lowest pair.
    const uint32_t indices = Load32(block + 4);
    for (unsigned i = 0; i < TEXELS; ++i)
        out[i] = palette[indices >> (2 * i) & 3];
}

// Levels 0 .. 3 between the smallest and the largest key.
unsigned Level (int key, int smallest, unsigned difference) {
    // All keys are equal, and the division below would be by zero.
    if (!difference)
        return 0;
    const unsigned k = (unsigned)(key - smallest);
    // Nearly uniform blocks: the factor would exceed 16 bits, so round 3k / d directly.
    if (difference <= DXT_EXACT_DIFFERENCE_MAX)
        return (6 * k + difference) / (2 * difference);
    // Keys run from 0 for black to 31 + 5 x 63 + 3 x 31 = 439 for white, so the tables are indexed
    // with 7 .. 439 here.
    const TerrainTables & t = g_terrainTables;
    return ((k + t.dxtRound[difference]) * t.dxtFactor[difference]) >> 16;
}

void EncodeColour (const Texel texels[TEXELS], uint8_t out[8]) {
    int keys[TEXELS];
    int smallest = 0x7FFFFFFF, largest = -1;
    unsigned e0 = 0, e1 = 0;
    // Column by column, each top to bottom: the first smallest, the last largest.
    for (unsigned column = 0; column < 4; ++column) {
        for (unsigned row = 0; row < 4; ++row) {
            const unsigned i = 4 * row + column;
            const Texel & t = texels[i];
            // Green weighs most in the ordering. Different colours can share a key and then get
            // the same level.
            keys[i] = t.b + 5 * t.g + 3 * t.r;
            if (keys[i] < smallest) {
                smallest = keys[i];
                e0 = i;
            }
            if (keys[i] >= largest) {
                largest = keys[i];
                e1 = i;
            }
        }
    }
    const unsigned w0 = Pack(texels[e0]), w1 = Pack(texels[e1]);
    // The larger word goes first because DXT1 decoders use the four-colour palette only when the
    // first exceeds the second. If the words are equal, so are all the keys, and every index is 0,
    // which is the first colour in either mode.
    const bool e0First = w0 >= w1;
    // Palette entries 2 and 3 lie one and two thirds of the way from the first colour to the
    // second, so levels 0 .. 3 map to 0, 2, 3, 1, or to 1, 3, 2, 0 when the end points are
    // swapped.
    const unsigned indexOfLevel[4] = { e0First ? 0u : 1u, e0First ? 2u : 3u, e0First ? 3u : 2u, e0First ? 1u : 0u };
    uint32_t indices = 0;
    const unsigned difference = (unsigned)(largest - smallest);
    for (unsigned i = 0; i < TEXELS; ++i)
        indices |= indexOfLevel[Level(keys[i], smallest, difference)] << (2 * i);
    const unsigned c0 = e0First ? w0 : w1, c1 = e0First ? w1 : w0;
    out[0] = (uint8_t)c0;
    out[1] = (uint8_t)(c0 >> 8);
    out[2] = (uint8_t)c1;
    out[3] = (uint8_t)(c1 >> 8);
    memcpy(out + 4, &indices, sizeof(indices));
}

bool IsOpaque (const uint8_t block[16]) {
    return Load32(block) == ALPHA_OPAQUE && Load32(block + 4) == ALPHA_OPAQUE;
}

bool IsTransparent (const uint8_t block[16]) {
    return !Load32(block) && !Load32(block + 4);
}

// Alpha 255 gives source and alpha 0 gives old, both exactly. The scale has to be 258: with 257,
// 31 x 255 x 257 >> 16 would be 30 instead of 31.
int Blend (int source, int old, unsigned alpha) {
    return (int)(((unsigned)source * alpha + (unsigned)old * (255 - alpha)) * BLEND_SCALE >> 16);
}

} // namespace

void DxtBlendLayers (const uint8_t * const blocks[], unsigned count, uint8_t out[8]) {
    ASSERT(count);
    Texel colour[TEXELS];
    // The alphas of the first block are ignored; it counts as opaque.
    DecodeColour(blocks[0] + 8, colour);
    for (unsigned layer = 1; layer < count; ++layer) {
        Texel source[TEXELS];
        DecodeColour(blocks[layer] + 8, source);
        for (unsigned i = 0; i < TEXELS; ++i) {
            // Two alphas per byte, low half first: texel 5 is the high half of byte 2. The scale
            // takes 15 to 255.
            const unsigned alpha = (blocks[layer][i / 2] >> (4 * (i % 2)) & 0xF) * ALPHA4_SCALE;
            colour[i] = { Blend(source[i].r, colour[i].r, alpha), Blend(source[i].g, colour[i].g, alpha),
                Blend(source[i].b, colour[i].b, alpha) };
        }
    }
    // Encoding once, after the last layer, keeps the end point and index rounding from piling up.
    EncodeColour(colour, out);
}

void DxtComposeLayers (const uint8_t bottom[16], const uint8_t middle[16], const uint8_t top[16], uint8_t out[8]) {
    if (IsOpaque(top)) {
        memcpy(out, top + 8, DXT1_BLOCK_BYTES);
        return;
    }
    if (IsTransparent(top)) {
        if (IsOpaque(middle))
            memcpy(out, middle + 8, DXT1_BLOCK_BYTES);
        else if (IsTransparent(middle))
            memcpy(out, bottom + 8, DXT1_BLOCK_BYTES);
        else {
            const uint8_t * const layers[] = { bottom, middle };
            DxtBlendLayers(layers, 2, out);
        }
        return;
    }
    // An opaque middle hides the bottom layer completely, so blending can start from it.
    if (IsOpaque(middle)) {
        const uint8_t * const layers[] = { middle, top };
        DxtBlendLayers(layers, 2, out);
    }
    else {
        const uint8_t * const layers[] = { bottom, middle, top };
        DxtBlendLayers(layers, 3, out);
    }
}

void DxtReduce2x2 (const uint8_t * first, size_t rowStride, uint8_t out[8]) {
    // Four blocks as 8 x 8 texels.
    Texel quad[4][TEXELS];
    DecodeColour(first, quad[0]);
    DecodeColour(first + DXT1_BLOCK_BYTES, quad[1]);
    DecodeColour(first + rowStride, quad[2]);
    DecodeColour(first + rowStride + DXT1_BLOCK_BYTES, quad[3]);
    auto at = [&] (unsigned x, unsigned y) -> const Texel & {
        // Texel (5, 2) is texel 9 of quad[1], the upper right block.
        return quad[(y / 4) * 2 + x / 4][(y % 4) * 4 + x % 4];
    };
    Texel reduced[TEXELS];
    for (unsigned y = 0; y < 4; ++y) {
        for (unsigned x = 0; x < 4; ++x) {
            const Texel & a = at(2 * x, 2 * y), & b = at(2 * x + 1, 2 * y);
            const Texel & c = at(2 * x, 2 * y + 1), & d = at(2 * x + 1, 2 * y + 1);
            // The averages round down: 31, 31, 31 and 30 give 30.
            reduced[4 * y + x] = { (a.r + b.r + c.r + d.r) / 4, (a.g + b.g + c.g + d.g) / 4,
                (a.b + b.b + c.b + d.b) / 4 };
        }
    }
    EncodeColour(reduced, out);
}

void DxtEncodeAlpha (const uint8_t * group, size_t stride, uint32_t colour, uint8_t out[16], uint8_t * half) {
    // Everything is read before half is written: the caller may pack in place.
    unsigned values[TEXELS];
    unsigned smallest = 255, largest = 0;
    for (unsigned i = 0; i < TEXELS; ++i) {
        values[i] = group[(i / 4) * stride + i % 4];
        smallest = values[i] < smallest ? values[i] : smallest;
        largest = values[i] > largest ? values[i] : largest;
    }
    for (unsigned y = 0; y < 2; ++y) {
        for (unsigned x = 0; x < 2; ++x) {
            // The top left texels of the four squares are 0, 2, 8 and 10.
            const unsigned i = 8 * y + 2 * x;
            half[y * stride + x] = (uint8_t)((values[i] + values[i + 1] + values[i + 4] + values[i + 5]) / 4);
        }
    }
    const uint32_t recip = g_terrainTables.alphaRecip[largest - smallest];
    uint64_t indices = 0;
    for (unsigned i = 0; i < TEXELS; ++i) {
        // This is (value - smallest) x recip in 16.16 fixed point, rounded to nearest. The table
        // must keep the result at 7 or less, as it indexes ALPHA_INDEX. In a uniform block the
        // products cancel and the level is 0 whatever recip is.
        const unsigned level = (values[i] * recip + 0x8000 - smallest * recip) >> 16;
        indices |= (uint64_t)ALPHA_INDEX[level] << (3 * i);
    }
    // Inverting makes the smallest value the larger alpha: values 40 .. 200 store 215 and 55. A
    // first alpha above the second selects the eight-step DXT5 ramp, where index 0 is the first
    // and index 1 the second.
    out[0] = (uint8_t)(255 - smallest);
    out[1] = (uint8_t)(255 - largest);
    for (unsigned i = 0; i < 6; ++i)
        out[2 + i] = (uint8_t)(indices >> (8 * i));
    memcpy(out + 8, &colour, sizeof(colour));
    memset(out + 12, 0, 4);
}

} // namespace ITerrain
