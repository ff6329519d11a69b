// The explored-area mask of the world-map picture: each explored cell is one DXT3 block
// of the satellite layer, whose alpha blends between the explored shares of the cell's
// four corners, so that the explored area's edge is soft.
#include "vd/ui/game/map/gmmaplocal.h"
#include <cmath>
#include <cstring>
#include "base/rtl/err.h"
#include "vd/char/charquest.h"

// The corner weights of a block's four columns (and rows).
static const float s_weights[GM_MAP_DXT_BLOCK] = { 0, 0.25f, 0.5f, 0.75f };

// The word count is cleared before the call that fills it in, so it starts from 0 rather than from
// whatever the caller left there.
void GmMapExploredGet (GmMapExplored * out) {
    uint32_t dims[2];
    CharCliGetMapDims(dims);
    out->width  = dims[0];
    out->height = dims[1];
    out->words  = 0;
    out->bits   = CharCliGetMapBits(&out->words);
}

// Yields 0 when there are no bits or when the grid is narrower than 32 cells, since a row then has
// no whole word.
uint32_t GmMapExploredNeighbours (const GmMapExplored & explored, int cx, int cy) {
    const unsigned rowWords = explored.width / 32;
    if (!explored.bits || !rowWords)
        return 0;
    uint32_t result = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = cx + dx, y = cy + dy;
            // The column test matters even where the word exists: x equal to the width would
            // otherwise land on the first bit of the next row.
            if (x < 0 || y < 0 || (uint32_t)x >= explored.width || (uint32_t)y >= explored.height)
                continue;
            // With a width of 64, cell (40, 3) is in word 3 * 2 + 1 = 7, at bit 40 % 32 = 8.
            const unsigned word = (unsigned)y * rowWords + (unsigned)x / 32;
            // Cells beyond the supplied words count as unexplored, even if the dimensions include
            // them.
            if (word < explored.words && (explored.bits[word] >> (x % 32) & 1))
                result |= 1u << ((dy + 1) * 3 + (dx + 1));
        }
    }
    return result;
}

// Each corner averages the four cells that touch it, so blocks meeting at a corner compute the
// same value and the mask has no seam. A lone explored centre cell (0x10) gives 0.25 at every
// corner.
void GmMapCornerValues (uint32_t w, float corners[4]) {
    const auto b = [w] (unsigned i) { return (float)(w >> i & 1); };
    corners[0] = (b(0) + b(1) + b(3) + b(4)) / 4;
    corners[1] = (b(1) + b(2) + b(4) + b(5)) / 4;
    corners[2] = (b(3) + b(6) + b(7) + b(4)) / 4;
    corners[3] = (b(4) + b(5) + b(7) + b(8)) / 4;
}

// One block's alpha half: 16 texels of 4 bits, row by row, the low nibble first.
static void FillAlpha (uint32_t neighbours, uint8_t alpha[8]) {
    // The nibbles are ORed in below, so the bytes must start at zero.
    memset(alpha, 0, 8);
    if (!neighbours)
        return;
    float c[4];
    GmMapCornerValues(neighbours, c);
    for (unsigned i = 0; i < GM_MAP_DXT_BLOCK; ++i) {
        // The weights stop at 0.75 because the next block's first texel, at weight 0, carries the
        // shared corner itself.
        const float si = s_weights[i];
        const float left  = c[0] * (1 - si) + c[2] * si;
        const float right = c[1] * (1 - si) + c[3] * si;
        for (unsigned j = 0; j < GM_MAP_DXT_BLOCK; ++j) {
            const float a = left + (right - left) * s_weights[j];
            // A share of 0.25 gives 3.75, stored as 3; only a full share reaches 15.
            unsigned value = (unsigned)std::floor(a * 15);
            if (value > 15)
                value = 15;
            const unsigned texel = i * GM_MAP_DXT_BLOCK + j;
            alpha[texel / 2] |= (uint8_t)(value << (texel % 2 * 4));
        }
    }
}

// The caller provides w * h bytes: 8 x 8 texels make four blocks, 64 bytes.
void GmMapFillMaskBlocks (const GmMapExplored & explored, unsigned x0, unsigned y0, unsigned w, unsigned h,
    uint8_t out[]) {
    ASSERT(!(x0 % GM_MAP_DXT_BLOCK) && !(y0 % GM_MAP_DXT_BLOCK));
    ASSERT(!(w % GM_MAP_DXT_BLOCK) && !(h % GM_MAP_DXT_BLOCK));
    const unsigned blocksX = w / GM_MAP_DXT_BLOCK, blocksY = h / GM_MAP_DXT_BLOCK;
    for (unsigned by = 0; by < blocksY; ++by) {
        for (unsigned bx = 0; bx < blocksX; ++bx) {
            uint8_t * block = out + (by * blocksX + bx) * GM_MAP_DXT3_BYTES;
            const int cx = (int)(x0 / GM_MAP_DXT_BLOCK + bx);
            const int cy = (int)(y0 / GM_MAP_DXT_BLOCK + by);
            FillAlpha(GmMapExploredNeighbours(explored, cx, cy), block);
            memset(block + 8, 0, 8);
        }
    }
}

// Gives 4 at least and doubles from there: 5 becomes 8. The result stays within side only while
// side is itself a power of two of at least 4.
static unsigned RoundUpPow2 (unsigned value, unsigned side) {
    unsigned result = GM_MAP_DXT_BLOCK;
    while (result < value && result < side)
        result *= 2;
    return result;
}

// Regions are appended to the list, one for each satellite block touched. They may cover more
// texels than were asked for.
void GmMapMaskRegions (unsigned blocksX, unsigned blocksY, unsigned side, unsigned x0, unsigned y0, unsigned x1,
    unsigned y1, TArray<GmMapMaskRegion> * regions) {
    const unsigned width = blocksX * side, height = blocksY * side;
    if (x1 > width)
        x1 = width;
    if (y1 > height)
        y1 = height;
    // Leaving here on an empty rectangle also keeps x1 - 1 and y1 - 1 below from wrapping at 0.
    if (x0 >= x1 || y0 >= y1)
        return;
    // Starts move down to a DXT block boundary, as GmMapFillMaskBlocks asserts.
    x0 -= x0 % GM_MAP_DXT_BLOCK;
    y0 -= y0 % GM_MAP_DXT_BLOCK;
    for (unsigned by = y0 / side; by <= (y1 - 1) / side; ++by) {
        for (unsigned bx = x0 / side; bx <= (x1 - 1) / side; ++bx) {
            const unsigned left = bx * side, top = by * side;
            const unsigned rx0 = x0 > left ? x0 : left, ry0 = y0 > top ? y0 : top;
            const unsigned rx1 = x1 < left + side ? x1 : left + side;
            const unsigned ry1 = y1 < top + side ? y1 : top + side;
            GmMapMaskRegion region;
            region.blockX = bx;
            region.blockY = by;
            // With side 256 and x from 200 to 300, block 0 needs 56 texels, rounded to 64 and
            // moved back to x = 192; block 1 needs 44, also rounded to 64, and stays at 256.
            region.w = RoundUpPow2(rx1 - rx0, side);
            region.h = RoundUpPow2(ry1 - ry0, side);
            // The rounded region moves back to end at its own block's edge, which also
            // keeps it inside the whole picture.
            region.x = rx0 + region.w > left + side ? left + side - region.w : rx0;
            region.y = ry0 + region.h > top + side ? top + side - region.h : ry0;
            regions->Add(region);
        }
    }
}
