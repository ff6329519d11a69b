/*
 * Allocates mip chains as single heap blocks and tells whether a given block has that shape.
 * CalcLayout places the levels and FillTable turns its offsets into the pointer table at the head
 * of the block; allocation, resizing and the block checks all share that arithmetic. Sizes are
 * summed in 64 bits and stick at UINT64_MAX instead of wrapping, so the comparison in Fits is
 * enough to refuse an oversized image. Because the smallest level comes first, its address alone
 * reveals how many table slots a block has, and both resizing and the checks build on that.
 */
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imglocal.h"
#include "base/rtl/err.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include <cstring>

namespace {

const uint64_t SLACK_BYTES = 4096;       // a handed-over block may be this much larger
const size_t   PTR_BYTES   = sizeof(void *);

struct Layout {
    unsigned levels;
    unsigned slots;                      // entries of the level table
    uint64_t tableBytes;
    uint64_t paletteBytes;
    uint64_t offset[40];            // more than any 32-bit dimension gives
    uint64_t total;                      // bytes of the whole face
};

unsigned LevelCount (Coord2u dims, unsigned levels) {
    const unsigned full = ImgCalcLevelCount(dims);
    return (levels && levels < full) ? levels : full;
}

// Rounds up to a multiple of 4: 5 becomes 8, 8 stays. The three highest values would wrap to a
// tiny size, so they give UINT64_MAX, which Fits refuses.
uint64_t Pad4 (uint64_t bytes) {
    return bytes > UINT64_MAX - 3 ? UINT64_MAX : (bytes + 3) & ~(uint64_t)3;
}

// Offsets of the levels from the start of the face, smallest level first.
void CalcLayout (Layout * layout, unsigned bitCount, Coord2u blockSize, Coord2u dims,
                 unsigned levels, unsigned slots, uint64_t paletteBytes) {
    ASSERT(levels < ARRSIZE(layout->offset));
    // At least one slot after the levels stays null; ImgResizeLevels counts levels by running to
    // that null.
    ASSERT(slots > levels);
    layout->levels       = levels;
    layout->slots        = slots;
    layout->tableBytes   = (uint64_t)slots * PTR_BYTES;
    layout->paletteBytes = paletteBytes;
    uint64_t offset = layout->tableBytes + paletteBytes;
    // Runs from the smallest level up to level 0. With 8-byte pointers, 12 slots, no palette and
    // levels of 64, 16 and 4 bytes, level 2 lands at 96, level 1 at 100, level 0 at 116, and the
    // total is 180.
    for (unsigned n = levels; n--; ) {
        layout->offset[n] = offset;
        const uint64_t size = Pad4(ImgCalcLevelSize(bitCount, blockSize, dims, n));
        // Once pinned at the maximum the offset stays there for the remaining levels, so the total
        // cannot look small.
        offset = size > UINT64_MAX - offset ? UINT64_MAX : offset + size;
    }
    layout->total = offset;
}

// The spare slots let a chain gain up to four levels in place, since ImgResizeLevels needs levels
// + 1 of them: 3 levels get 12 slots, 10 levels get 15.
unsigned DefaultSlots (unsigned levels) {
    return levels + 5 > 12 ? levels + 5 : 12;
}

void FillTable (void ** table, const Layout & layout) {
    uint8_t * base = (uint8_t *)table;
    for (unsigned n = 0; n < layout.slots; ++n)
        table[n] = n < layout.levels ? base + layout.offset[n] : nullptr;
}

bool Fits (uint64_t bytes) {
    return bytes < MAX_ALLOC;
}

void LogTooLarge (unsigned bitCount, Coord2u dims, uint64_t bytes) {
    LogMsg(2, "Image of %ux%u at %u bits per pixel is too large (%llu bytes)",
        dims.x, dims.y, bitCount, (unsigned long long)bytes);
}

// Reads layout.slots entries, so callers first make sure that the block holds at least
// layout.total bytes.
bool LayoutMatches (void ** table, const Layout & layout) {
    const uint8_t * base = (const uint8_t *)table;
    for (unsigned n = 0; n < layout.levels; ++n)
        if ((const uint8_t *)table[n] != base + layout.offset[n])
            return false;
    for (unsigned n = layout.levels; n < layout.slots; ++n)
        if (table[n])
            return false;
    return true;
}

// The layout a face must have when its smallest level sits where it does; false when
// that position cannot belong to a valid layout within `faceLimit` bytes.
bool DeriveLayout (Layout * layout, void ** table, uint64_t faceLimit, unsigned bitCount,
                   Coord2u blockSize, Coord2u dims, unsigned levels, uint64_t paletteBytes) {
    // Table and palette lie directly before the smallest level, so its offset minus the palette is
    // the table's size: offset 96 without a palette means 12 slots of 8 bytes. The caller must
    // already know that `levels` entries can be read.
    const intptr_t offset = (const uint8_t *)table[levels - 1] - (const uint8_t *)table;
    if (offset < 0 || (uint64_t)offset > faceLimit || (uint64_t)offset < paletteBytes)
        return false;
    const uint64_t tableBytes = (uint64_t)offset - paletteBytes;
    if (tableBytes % PTR_BYTES)
        return false;
    const uint64_t slots = tableBytes / PTR_BYTES;
    // The rule CalcLayout asserts, tested here so that a caller's block gives false and does not
    // trip the ASSERT.
    if (slots <= levels)
        return false;
    // Slots beyond the block cannot be read; faceLimit bounds them.
    CalcLayout(layout, bitCount, blockSize, dims, levels, (unsigned)slots, paletteBytes);
    return true;
}

} // namespace

void ** ImgAllocBits (unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned levels, uint32_t ** palette) {
    ASSERT(MathIsPow2(blockSize.x));
    ASSERT(MathIsPow2(blockSize.y));
    levels = LevelCount(dims, levels);
    ASSERT(levels);
    Layout layout;
    CalcLayout(&layout, bitCount, blockSize, dims, levels, DefaultSlots(levels), palette ? IMG_PALETTE_BYTES : 0);
    if (!Fits(layout.total)) {
        LogTooLarge(bitCount, dims, layout.total);
        if (palette)
            *palette = nullptr;
        return nullptr;
    }
    void ** table = (void **)MEMALLOC((size_t)layout.total, 0);
    FillTable(table, layout);
    if (palette)
        *palette = (uint32_t *)((uint8_t *)table + layout.tableBytes);
    return table;
}

void ** ImgAlloc (EGrFormat format, Coord2u dims, unsigned levels, uint32_t ** palette) {
    ASSERT(format < GR_FORMATS);
    Coord2u blockSize;
    ImgFmtGetBlockSize(&blockSize, format);
    const bool paletted = (ImgFmtClassify(format) & IMG_FMT_PALETTED) != 0;
    if (palette && !paletted)
        *palette = nullptr;
    return ImgAllocBits(ImgFmtGetBitCount(format), blockSize, dims, levels, paletted ? palette : nullptr);
}

void *** ImgAllocCubeBits (unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned levels) {
    ASSERT(MathIsPow2(blockSize.x));
    ASSERT(MathIsPow2(blockSize.y));
    levels = LevelCount(dims, levels);
    ASSERT(levels);
    Layout layout;
    CalcLayout(&layout, bitCount, blockSize, dims, levels, DefaultSlots(levels), 0);
    const uint64_t faceBytes = layout.total;
    // The face size is tested before the arithmetic: with 8-byte pointers a size pinned at
    // UINT64_MAX would wrap to 6 * 7 = 42 bytes and seem to fit.
    const uint64_t total     = faceBytes > MAX_ALLOC ? UINT64_MAX : IMG_CUBE_FACES * (faceBytes + PTR_BYTES);
    if (!Fits(total)) {
        LogTooLarge(bitCount, dims, total);
        return nullptr;
    }
    void *** faces  = (void ***)MEMALLOC((size_t)total, 0);
    uint8_t * first = (uint8_t *)faces + IMG_CUBE_FACES * PTR_BYTES;
    for (unsigned k = 0; k < IMG_CUBE_FACES; ++k) {
        faces[k] = (void **)(first + k * faceBytes);
        FillTable(faces[k], layout);
    }
    return faces;
}

void *** ImgAllocCube (EGrFormat format, Coord2u dims, unsigned levels) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    Coord2u blockSize;
    ImgFmtGetBlockSize(&blockSize, format);
    return ImgAllocCubeBits(ImgFmtGetBitCount(format), blockSize, dims, levels);
}

void ** ImgResizeLevels (void ** table, EGrFormat format, Coord2u dims, unsigned levels) {
    ASSERT(table);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    levels = LevelCount(dims, levels);
    ASSERT(levels);
    unsigned prevLevels = 0;
    while (table[prevLevels])
        ++prevLevels;
    ASSERT(prevLevels);
    if (levels == prevLevels)
        return table;

    Coord2u blockSize;
    ImgFmtGetBlockSize(&blockSize, format);
    const unsigned bitCount = ImgFmtGetBitCount(format);

    // Levels are stored smallest first, so the shared levels keep their offsets when
    // the chain changes at its large end: resize the block where it lies if the table
    // has room.
    const size_t oldSlots = (size_t)((uint8_t *)table[prevLevels - 1] - (uint8_t *)table) / PTR_BYTES;
    // One slot more than the levels is needed for the closing null. Going from 3 levels to 4 takes
    // 5 slots, and ImgAlloc gave the table 12.
    if (oldSlots >= levels + 1) {
        Layout layout;
        // Keeps the old slot count instead of asking DefaultSlots: a table of another size would
        // shift the levels away from their pixels.
        CalcLayout(&layout, bitCount, blockSize, dims, levels, (unsigned)oldSlots, 0);
        if (Fits(layout.total) && MEMREALLOC(table, (size_t)layout.total, MEM_IN_PLACE)) {
            FillTable(table, layout);
            return table;
        }
    }

    void ** result = ImgAlloc(format, dims, levels, nullptr);
    if (!result)
        return nullptr;
    // Bytes that old level j may hold: up to the next larger level, or the block's end.
    const size_t oldBytes = MemSize(table);
    for (unsigned i = 0; i < levels; ++i) {
        // The chains are lined up at their smallest level. Growing from 3 levels to 4 maps new
        // level 1 to old level 0 and leaves new level 0 without a source; shrinking from 4 to 3
        // maps new level 0 to old level 1.
        int j = (int)i + (int)prevLevels - (int)levels;   // the old level that becomes level i
        if (j < 0)
            continue;                                     // a new large level: no pixels yet
        const uint8_t * from = (const uint8_t *)table[j];
        const uint8_t * end  = j ? (const uint8_t *)table[j - 1] : (const uint8_t *)table + oldBytes;
        uint64_t size = ImgCalcLevelSize(bitCount, blockSize, dims, i);
        if (size > (uint64_t)(end - from))
            size = (uint64_t)(end - from);
        memcpy(result[i], from, (size_t)size);
    }
    MemFree(table);
    return result;
}

bool ImgIsAllocBlock (void ** table, EGrFormat format, Coord2u dims, unsigned levels, const uint32_t * palette) {
    ASSERT(format < GR_FORMATS);
    if (!table)
        return false;
    levels = LevelCount(dims, levels);
    const uint64_t size = MemSize(table);
    // Makes sure that levels + 1 table entries lie inside the block before DeriveLayout reads one.
    if (size <= (uint64_t)levels * PTR_BYTES + PTR_BYTES)
        return false;

    Coord2u blockSize;
    ImgFmtGetBlockSize(&blockSize, format);
    // A paletted format without a palette pointer is measured without a palette area, which is how
    // ImgAlloc lays it out when given none.
    const bool paletted = palette && (ImgFmtClassify(format) & IMG_FMT_PALETTED);
    Layout layout;
    if (!DeriveLayout(&layout, table, size, ImgFmtGetBitCount(format), blockSize, dims, levels,
            paletted ? IMG_PALETTE_BYTES : 0))
        return false;
    // Must precede LayoutMatches, which reads the whole table. A layout of 180 bytes accepts
    // blocks of 180 to 4276 bytes.
    if (size < layout.total || size > layout.total + SLACK_BYTES)
        return false;
    return LayoutMatches(table, layout);
}

bool ImgIsCubeAllocBlock (void *** faces, EGrFormat format, Coord2u dims, unsigned levels) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    if (!faces)
        return false;
    levels = LevelCount(dims, levels);
    const uint64_t size      = MemSize(faces);
    const uint64_t faceArray = IMG_CUBE_FACES * PTR_BYTES;
    if (size <= (uint64_t)levels * PTR_BYTES + faceArray + PTR_BYTES)
        return false;

    Coord2u blockSize;
    ImgFmtGetBlockSize(&blockSize, format);
    const uint8_t * base = (const uint8_t *)faces;
    // Only when the first face directly follows the pointer array is faces[0] known to point into
    // this block, so this comes before its table is read.
    if ((const uint8_t *)faces[0] != base + faceArray)
        return false;
    Layout layout;
    if (!DeriveLayout(&layout, faces[0], size - faceArray, ImgFmtGetBitCount(format), blockSize, dims, levels, 0))
        return false;
    const uint64_t faceBytes = layout.total;
    if (faceBytes > MAX_ALLOC)
        return false;
    const uint64_t total = IMG_CUBE_FACES * faceBytes + faceArray;
    if (size < total || size > total + SLACK_BYTES)
        return false;
    // All faces must share the layout derived from face 0. Each address is compared before its
    // table is read, so a stray pointer is not followed.
    for (unsigned k = 0; k < IMG_CUBE_FACES; ++k) {
        if ((const uint8_t *)faces[k] != base + faceArray + k * faceBytes)
            return false;
        if (!LayoutMatches(faces[k], layout))
            return false;
    }
    return true;
}
