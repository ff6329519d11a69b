/*
 * Turns dimensions, block size and bits per pixel into level counts, byte sizes and row pitches. A
 * level's sides are rounded up to whole blocks before its bytes are counted, and an image's size
 * is the sum of its levels, with UINT64_MAX passed on as the mark of overflow.
 */
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imglocal.h"
#include "base/rtl/err.h"
#include "base/rtl/mathutil.h"

unsigned ImgCalcLevelCount (Coord2u dims) {
    ASSERT(dims.x);
    ASSERT(dims.y);
    const uint32_t m = dims.x > dims.y ? dims.x : dims.y;
    const unsigned h = ImgHighBitPos(m);
    unsigned count   = h + 1;
    // The bit below the top one decides the rounding: 640 lacks it and gets 10 levels, 768 has it
    // and gets 11.
    if (!MathIsPow2(m) && h && (m & (1u << (h - 1))))
        ++count;
    return count;
}

static uint64_t RoundUp (uint64_t value, uint32_t multiple) {
    // Works only for a power-of-two multiple, whose low bits can be masked off: 5 with 4 gives 8.
    return (value + multiple - 1) & ~(uint64_t)(multiple - 1);
}

uint64_t ImgCalcLevelSize (unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned level) {
    const uint32_t multiple = blockSize.x;
    ASSERT(multiple);
    ASSERT(MathIsPow2(multiple));
    ASSERT(blockSize.y);
    ASSERT(MathIsPow2(blockSize.y));
    const Coord2u  ld = ImgLevelDims(dims, level < 32 ? level : 31);
    const uint64_t w  = RoundUp(ld.x, blockSize.x);
    const uint64_t h  = RoundUp(ld.y, blockSize.y);
    // Saturates on overflow: no caller can serve such a size and each refuses it.
    uint64_t pixels, bits;
    if (__builtin_mul_overflow(w, h, &pixels) || __builtin_mul_overflow(pixels, (uint64_t)bitCount, &bits))
        return UINT64_MAX;
    return bits / 8;
}

uint64_t ImgCalcLevelSizeFmt (EGrFormat format, Coord2u dims, unsigned level) {
    Coord2u blockSize;
    ImgFmtGetBlockSize(&blockSize, format);
    return ImgCalcLevelSize(ImgFmtGetBitCount(format), blockSize, dims, level);
}

uint64_t ImgCalcImageSize (unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned levels) {
    uint64_t total = 0;
    for (unsigned n = 0; n < levels; ++n) {
        const uint64_t size = ImgCalcLevelSize(bitCount, blockSize, dims, n);
        // Compared by subtraction because the sum itself could wrap.
        if (size > UINT64_MAX - total)
            return UINT64_MAX;
        total += size;
    }
    return total;
}

void ImgCalcLevelPitches (EGrFormat format, uint32_t width, unsigned levels, uint32_t pitches[]) {
    Coord2u blockSize;
    ImgFmtGetBlockSize(&blockSize, format);
    const uint32_t bits = ImgFmtGetBitCount(format);
    uint32_t w = width;
    for (unsigned n = 0; n < levels; ++n) {
        // Width 10 in 4x4 blocks at 4 bits per pixel: 12 * 4 * 4 / 8 = 24 bytes.
        const uint64_t pitch = RoundUp(w, blockSize.x) * blockSize.y * bits / 8;
        ASSERT(pitch <= UINT32_MAX);
        pitches[n] = (uint32_t)pitch;
        w = w > 1 ? w / 2 : 1;
    }
}
