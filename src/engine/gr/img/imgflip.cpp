/*
 * Mirrors mip levels in place, using flipper objects found in a linked list by pixel kind and flip
 * direction. The static flippers below link themselves in while they are constructed, so a flip
 * cannot be asked for until static initialisation is over. ImgFlip walks down the mip chain and
 * moves whole pixels or blocks for as long as the sizes allow it, then permutes indices inside a
 * single block, and otherwise takes a detour through a wide buffer. Block flips and most pixel
 * flips share one grid-swapping template, with a callback that mirrors the contents of a moved
 * block.
 */
#include "engine/gr/img/imgflip.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imglocal.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include <cstring>

namespace {

// Head of the registry list. It needs no constructor to run, so flippers can link themselves in
// whatever order their objects are initialised.
CImgFlipper * s_flippers;                // zero before any static initialiser runs

//===========================================================================
// Index permutations inside one block
//===========================================================================
// Moves the fields (pixel i at bits i * width) of the w x h corner of a 4 x 4 block to
// their flipped places; fields outside the corner stay.
uint64_t PermuteFields (uint64_t value, unsigned width, Coord2u extent, bool flipX, bool flipY) {
    const uint64_t mask = ((uint64_t)1 << width) - 1;
    uint64_t result = value;
    // The corner's fields are cleared in the result first and then filled from the untouched
    // input, so no field is overwritten before it is read. With width 2, a 2 x 1 corner and flip
    // X, fields 0 and 1 (bits 0-1 and 2-3) trade places and the other fourteen stay.
    for (uint32_t y = 0; y < extent.y; ++y)
        for (uint32_t x = 0; x < extent.x; ++x)
            result &= ~(mask << ((y * 4 + x) * width));
    for (uint32_t y = 0; y < extent.y; ++y) {
        for (uint32_t x = 0; x < extent.x; ++x) {
            const uint32_t nx = flipX ? extent.x - 1 - x : x;
            const uint32_t ny = flipY ? extent.y - 1 - y : y;
            result |= ((value >> ((y * 4 + x) * width)) & mask) << ((ny * 4 + nx) * width);
        }
    }
    return result;
}

uint64_t Read64 (const uint8_t * p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

void Write64 (uint8_t * p, uint64_t v) { memcpy(p, &v, 8); }

// The colour block keeps its end colours (bytes 0-3) and permutes its 2-bit indices.
void PermuteColor (uint8_t * block, Coord2u extent, bool flipX, bool flipY) {
    // In DXT1 the order of the two end colours selects the four-colour or the three-colour mode,
    // so they must stay in place while the indices move.
    uint32_t indices;
    memcpy(&indices, block + 4, 4);
    indices = (uint32_t)PermuteFields(indices, 2, extent, flipX, flipY);
    memcpy(block + 4, &indices, 4);
}

// The interpolated alpha block keeps a0 and a1 (bytes 0, 1) and permutes its 3-bit codes.
void PermuteInterpolated (uint8_t * block, Coord2u extent, bool flipX, bool flipY) {
    const uint64_t v     = Read64(block);
    // Sixteen 3-bit codes fill 48 bits, so shifting down by 16 isolates them and shifting back up
    // loses nothing.
    const uint64_t codes = PermuteFields(v >> 16, 3, extent, flipX, flipY);
    Write64(block, (v & 0xFFFF) | (codes << 16));
}

void PermuteBlock (uint8_t * block, unsigned kind, Coord2u extent, bool flipX, bool flipY) {
    switch (kind) {
        case IMG_FLIP_BLOCK_DXT1:
            PermuteColor(block, extent, flipX, flipY);
            break;
        case IMG_FLIP_BLOCK_EXPLICIT:
            // Sixteen 4-bit alphas fill the whole first half of the block; the colour half starts
            // at byte 8.
            Write64(block, PermuteFields(Read64(block), 4, extent, flipX, flipY));
            PermuteColor(block + 8, extent, flipX, flipY);
            break;
        case IMG_FLIP_BLOCK_INTERP:
            PermuteInterpolated(block, extent, flipX, flipY);
            PermuteColor(block + 8, extent, flipX, flipY);
            break;
        case IMG_FLIP_BLOCK_ALPHA:
            PermuteInterpolated(block, extent, flipX, flipY);
            break;
        default:
            ASSERT_SWITCH(kind);
    }
}

unsigned BlockBytes (unsigned kind) {
    return kind == IMG_FLIP_BLOCK_DXT1 || kind == IMG_FLIP_BLOCK_ALPHA ? 8 : 16;
}

// DXTN shares the layout of the interpolated-alpha formats, so it flips like them.
unsigned BlockKind (EGrFormat format) {
    switch (format) {
        case GR_FORMAT_DXT1: return IMG_FLIP_BLOCK_DXT1;
        case GR_FORMAT_DXT2:
        case GR_FORMAT_DXT3: return IMG_FLIP_BLOCK_EXPLICIT;
        case GR_FORMAT_DXT4:
        case GR_FORMAT_DXT5:
        case GR_FORMAT_DXTL:
        case GR_FORMAT_DXTN: return IMG_FLIP_BLOCK_INTERP;
        case GR_FORMAT_DXTA: return IMG_FLIP_BLOCK_ALPHA;
        default: ASSERT_SWITCH(format);
    }
}

//===========================================================================
// Flippers
//===========================================================================
// Exchanges units (pixels or blocks) of a grid of columns x rows: unit (i, j) with its
// mirror image, each pair once; a unit that pairs with itself is still passed to
// `fix` (which mirrors block contents; pixels need nothing).
template <class Fix>
void FlipGrid (uint8_t * bits, uint32_t columns, uint32_t rows, uint32_t pitch, unsigned unitBytes,
               bool flipX, bool flipY, Fix fix) {
    // Room for the largest unit, a 16-byte block; a flipper with larger units would need more.
    uint8_t temp[16];
    for (uint32_t j = 0; j < rows; ++j) {
        const uint32_t pj = flipY ? rows - 1 - j : j;
        for (uint32_t i = 0; i < columns; ++i) {
            const uint32_t pi = flipX ? columns - 1 - i : i;
            // Units are numbered row by row and a pair is handled from its lower number. In a row
            // of five flipped horizontally, 0 trades with 4, 1 with 3, 2 meets itself, and 3 and 4
            // are skipped. The 64-bit products cannot wrap.
            const uint64_t self = (uint64_t)j * columns + i, partner = (uint64_t)pj * columns + pi;
            if (partner < self)
                continue;
            uint8_t * a = bits + (size_t)j * pitch + (size_t)i * unitBytes;
            uint8_t * b = bits + (size_t)pj * pitch + (size_t)pi * unitBytes;
            // A unit that is its own partner gets a single fix below, because mirroring its
            // contents twice would restore them.
            if (a != b) {
                memcpy(temp, a, unitBytes);
                memcpy(a, b, unitBytes);
                memcpy(b, temp, unitBytes);
                fix(b);
            }
            fix(a);
        }
    }
}

class CFlipPixels : public CImgFlipper {
public:
    CFlipPixels (unsigned bitCount, bool flipX, bool flipY)
        : CImgFlipper(bitCount, flipX, flipY), m_bytes(bitCount / 8), m_flipX(flipX), m_flipY(flipY) {}

    void Flip (void * bits, Coord2u extent, uint32_t pitch) const override {
        if (m_flipX && !m_flipY) {
            // Rows are independent: the common case stays a tight loop per row.
            for (uint32_t y = 0; y < extent.y; ++y)
                FlipGrid((uint8_t *)bits + (size_t)y * pitch, extent.x, 1, pitch, m_bytes, true, false,
                    [] (uint8_t *) {});
        }
        else if (!m_flipX && m_flipY) {
            // Rows trade places from the outside in, so the middle row of an odd count stays. The
            // height must be at least 1, since the bottom row is found from extent.y - 1.
            const size_t rowBytes = (size_t)extent.x * m_bytes;
            uint8_t * top = (uint8_t *)bits;
            uint8_t * bottom = top + (size_t)(extent.y - 1) * pitch;
            uint8_t temp[256];
            for (; top < bottom; top += pitch, bottom -= pitch) {
                // Rows of any length pass through the small stack buffer in pieces: 600 bytes go
                // as 256, 256 and 88.
                for (size_t done = 0; done < rowBytes; done += sizeof(temp)) {
                    const size_t n = rowBytes - done < sizeof(temp) ? rowBytes - done : sizeof(temp);
                    memcpy(temp, top + done, n);
                    memcpy(top + done, bottom + done, n);
                    memcpy(bottom + done, temp, n);
                }
            }
        }
        else
            FlipGrid((uint8_t *)bits, extent.x, extent.y, pitch, m_bytes, true, true, [] (uint8_t *) {});
    }

private:
    unsigned m_bytes;
    // Held again here because the base class keeps its copy of the key private.
    bool     m_flipX;
    bool     m_flipY;
};

class CFlipBlocks : public CImgFlipper {
public:
    CFlipBlocks (unsigned kind, bool flipX, bool flipY)
        : CImgFlipper(kind, flipX, flipY), m_kind(kind), m_flipX(flipX), m_flipY(flipY) {}

    void Flip (void * bits, Coord2u extent, uint32_t pitch) const override {
        const unsigned kind = m_kind;
        const bool flipX = m_flipX, flipY = m_flipY;
        // The counts round up, so a level flipped only horizontally may end in a partly used row
        // of blocks: 8 x 2 pixels are 2 x 1 blocks.
        FlipGrid((uint8_t *)bits, (extent.x + DXT_BLOCK_CX - 1) / DXT_BLOCK_CX,
            (extent.y + DXT_BLOCK_CY - 1) / DXT_BLOCK_CY, pitch, BlockBytes(kind), flipX, flipY,
            [kind, flipX, flipY] (uint8_t * block) {
                // The full 4 x 4 block is mirrored, so the level must be whole blocks in each
                // flipped direction. At 6 pixels wide, the two padding columns would land at the
                // left edge of the image.
                PermuteBlock(block, kind, Coord2u { DXT_BLOCK_CX, DXT_BLOCK_CY }, flipX, flipY);
            });
    }

private:
    unsigned m_kind;
    bool     m_flipX;
    bool     m_flipY;
};

// Defines one object per direction; constructing it is what registers it, and lookups go through
// the list rather than these names.
#define FLIPPERS(Class, kind, name) \
    Class name##X(kind, true, false), name##Y(kind, false, true), name##XY(kind, true, true)

FLIPPERS(CFlipPixels, 8, s_flip8);
FLIPPERS(CFlipPixels, 16, s_flip16);
FLIPPERS(CFlipPixels, 24, s_flip24);
FLIPPERS(CFlipPixels, 32, s_flip32);
FLIPPERS(CFlipBlocks, IMG_FLIP_BLOCK_DXT1, s_flipDxt1);
FLIPPERS(CFlipBlocks, IMG_FLIP_BLOCK_EXPLICIT, s_flipExplicit);
FLIPPERS(CFlipBlocks, IMG_FLIP_BLOCK_INTERP, s_flipInterp);
FLIPPERS(CFlipBlocks, IMG_FLIP_BLOCK_ALPHA, s_flipAlpha);

#undef FLIPPERS

Coord2u Halve (Coord2u extent) {
    return Coord2u { extent.x > 1 ? extent.x / 2 : 1, extent.y > 1 ? extent.y / 2 : 1 };
}

} // namespace

// Pushes the object onto the front of the list. Nothing unlinks it again, so a flipper has to
// outlive every lookup. Bit counts and block kinds share one key space, which works because the
// block kinds stay below 8.
CImgFlipper::CImgFlipper (unsigned pixelKind, bool flipX, bool flipY)
    : m_pixelKind(pixelKind), m_flipX(flipX), m_flipY(flipY), m_next(s_flippers) {
    ASSERT(flipX || flipY);
    // This check has to come before the object is linked, or it would find itself.
    ASSERT(!ImgFindFlipper(pixelKind, flipX, flipY));
    s_flippers = this;
}

const CImgFlipper * ImgFindFlipper (unsigned pixelKind, bool flipX, bool flipY) {
    for (const CImgFlipper * f = s_flippers; f; f = f->m_next)
        if (f->m_pixelKind == pixelKind && f->m_flipX == flipX && f->m_flipY == flipY)
            return f;
    return nullptr;
}

void ImgFlip (void * const bits[], EGrFormat format, Coord2u dims, unsigned levels, bool flipX, bool flipY) {
    if (!flipX && !flipY)
        return;
    Coord2u block;
    ImgFmtGetBlockSize(&block, format);
    const unsigned bitCount  = ImgFmtGetBitCount(format);
    const bool compressed    = block.x > 1;
    const unsigned kind      = compressed ? BlockKind(format) : bitCount;
    const CImgFlipper * fullFlip = ImgFindFlipper(kind, flipX, flipY);
    ASSERT(fullFlip);

    // Whole pixels or whole blocks (flip X needs whole blocks across only).
    Coord2u extent = dims;
    unsigned level = 0;
    // Uncompressed formats have 1 x 1 blocks, so all their levels are done here. A DXT1 image of
    // 16 x 8 flipped vertically does 16 x 8 and 8 x 4 here and stops at 4 x 2; flipped only
    // horizontally, 4 x 2 passes too.
    for (; level < levels && !(extent.x % block.x) && (!flipY || !(extent.y % block.y)); ++level) {
        // Bytes in one row of blocks: a DXT1 level 8 pixels wide gives 8 * 4 * 4 / 8 = 16, two
        // blocks of 8 bytes.
        const uint32_t pitch = (extent.x + block.x - 1) / block.x * block.x * block.y * bitCount / 8;
        fullFlip->Flip(bits[level], extent, pitch);
        extent = Halve(extent);
    }
    // Levels inside one block: permute the indices of its used corner.
    if (compressed) {
        for (; level < levels && extent.x <= DXT_BLOCK_CX && extent.y <= DXT_BLOCK_CY; ++level) {
            // Passing the level's own extent keeps the block's unused indices out of the visible
            // corner.
            PermuteBlock((uint8_t *)bits[level], kind, extent, flipX, flipY);
            extent = Halve(extent);
        }
    }
    if (level == levels)
        return;

    // The rest (for example 2 x 8 blocks flipped vertically) through ARGB 8888.
    const CImgFlipper * bufferedFlip = ImgFindFlipper(32, flipX, flipY);
    ASSERT(bufferedFlip);
    // Sized for the first level left over; the later ones are never larger and reuse it.
    uint32_t * buffer = (uint32_t *)MEMALLOC((size_t)extent.x * extent.y * 4, 0);
    // Once one level comes here the rest of the chain follows, even levels that fit one block.
    // DXT1 of 8 x 32 flipped vertically moves 8 x 32 and 4 x 16 as blocks, then sends 2 x 8, 1 x
    // 4, 1 x 2 and 1 x 1 this way.
    for (; level < levels; ++level) {
        void * const wide[]        = { buffer };
        void * const own[]         = { bits[level] };
        ImgBlt(wide, nullptr, GR_FORMAT_ARGB8888, nullptr, own, nullptr, format, nullptr, extent, 1, 0, nullptr);
        bufferedFlip->Flip(buffer, extent, extent.x * 4);
        ImgBlt(own, nullptr, format, nullptr, wide, nullptr, GR_FORMAT_ARGB8888, nullptr, extent, 1, 0, nullptr);
        extent = Halve(extent);
    }
    MemFree(buffer);
}
