// Compress and decompress entry points: mode choice and the stored-copy rule.
#include <cstdint>
#include <cstring>
#include "base/compress/cmp.h"
#include "base/compress/cmpdict.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"

// Sizes of up to 4 bytes never shrink: a compressed result saves at least this many.
const unsigned CMP_MIN_SAVING = 4;

static bool Overlap (const void * a, size_t aBytes, const void * b, size_t bBytes) {
    const uintptr_t pa = (uintptr_t)a;
    const uintptr_t pb = (uintptr_t)b;
    return aBytes && bBytes && pa < pb + bBytes && pb < pa + aBytes;
}

void CmpCompress (void * output, unsigned * outputBytes, const void * source, unsigned sourceBytes,
                  const void * oldSource, unsigned oldSourceBytes, unsigned flags) {
    ASSERT(!flags);
    ASSERT(outputBytes);
    ASSERT(source || !sourceBytes);
    ASSERT(oldSource || !oldSourceBytes);
    ASSERT(!Overlap(output, sourceBytes, source, sourceBytes));
    ASSERT(!Overlap(output, sourceBytes, oldSource, oldSourceBytes));

    // Delta only against an old source of comparable size.
    const bool delta = oldSource
        && (uint64_t)oldSourceBytes * 2 >= sourceBytes
        && (uint64_t)sourceBytes * 2 >= oldSourceBytes;

    *outputBytes = sourceBytes;
    if (sourceBytes > CMP_MIN_SAVING) {
        CmpBitWriter writer(output, sourceBytes);
        CmpDictEncode(&writer, (const uint8_t *)source, sourceBytes,
                      delta ? (const uint8_t *)oldSource : nullptr, delta ? oldSourceBytes : 0);
        writer.Flush();
        *outputBytes = writer.BytesStored();
        ASSERT(*outputBytes <= sourceBytes);
    }
    if (sourceBytes < *outputBytes + CMP_MIN_SAVING) {
        if (sourceBytes)
            memcpy(output, source, sourceBytes);
        *outputBytes = sourceBytes;
    }
}

int CmpDecompress (void * output, unsigned outputBytes, const void * compressed, unsigned compressedBytes,
                   const void * oldSourceData, unsigned oldSourceBytes) {
    ASSERT(oldSourceData || !oldSourceBytes);
    ASSERT(output || !outputBytes);
    ASSERT(compressed || !compressedBytes);
    ASSERT(!Overlap(output, outputBytes, compressed, compressedBytes));
    ASSERT(!Overlap(output, outputBytes, oldSourceData, oldSourceBytes));

    if (compressedBytes == outputBytes) {
        if (outputBytes)
            memcpy(output, compressed, outputBytes);
        return 1;
    }
    // A compressed form longer than its result is a wrong size from the caller's
    // records, which come from files: report it like any other damage.
    if (compressedBytes > outputBytes
     || !CmpDictDecode((uint8_t *)output, outputBytes, (const uint8_t *)compressed, compressedBytes,
                       (const uint8_t *)oldSourceData, oldSourceBytes)) {
        LogMsg(2, "CmpDecompress(): corrupt data");
        return 0;
    }
    return 1;
}

uint64_t CmpMaxDecompressedBytes (unsigned compressedBytes) {
    // Every block spends at least its two code-table sizes (16 bits each) and its step
    // count, and then decodes at most CMP_BLOCK_STEPS steps of symbols, each of which
    // restores at most the longest match (255 + a minimum of up to 16).
    const uint64_t blockBits = 16 + 16 + 4;
    const uint64_t blocks    = 8 * (uint64_t)compressedBytes / blockBits;
    const uint64_t longest   = CMP_LENGTH_RANGE - 1 + 16;
    const uint64_t most      = blocks * CMP_BLOCK_STEPS * CMP_BLOCK_STEP * longest;
    return most > compressedBytes ? most : compressedBytes;
}
