/*
 * Refuses images whose sides or total bytes exceed the file limits, logging why, and grows an
 * output byte array by a zeroed stretch for the caller to fill.
 */
#include "engine/gr/img/imgfile.h"
#include <cstring>
#include "engine/gr/img/imgcalc.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

bool ImgFileCheckImage (const char kind[], EGrFormat format, Coord2u dims) {
    if (!dims.x || !dims.y || dims.x > IMG_FILE_MAX_SIDE || dims.y > IMG_FILE_MAX_SIDE) {
        LogMsg(2, "%s file refused: dimensions %ux%u", kind, dims.x, dims.y);
        return false;
    }
    // Paletted images are measured at the 32 bits per pixel of ARGB 8888, and the refusal below
    // then logs that format's name.
    if (ImgFmtClassify(format) & IMG_FMT_PALETTED)
        format = GR_FORMAT_ARGB8888;
    Coord2u blockSize;
    ImgFmtGetBlockSize(&blockSize, format);
    const uint64_t bytes = ImgCalcImageSize(ImgFmtGetBitCount(format), blockSize, dims, ImgCalcLevelCount(dims));
    if (bytes > IMG_FILE_MAX_BYTES) {
        LogMsg(2, "%s file refused: %ux%u %S takes %llu bytes", kind, dims.x, dims.y, ImgFmtGetName(format),
            (unsigned long long)bytes);
        return false;
    }
    return true;
}

uint8_t * ImgFileAppend (TArray<uint8_t> * out, uint64_t bytes) {
    const unsigned base = out->Count();
    // Subtracting base, rather than adding it to bytes, keeps a huge count from wrapping past the
    // limit; on nullptr the array is unchanged.
    if (bytes >= MAX_ALLOC - base)
        return nullptr;
    out->SetCount(base + (unsigned)bytes);
    uint8_t * p = out->Ptr() + base;
    memset(p, 0, (size_t)bytes);
    return p;
}
