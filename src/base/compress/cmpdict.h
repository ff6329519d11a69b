// Dictionary coder of the compressed stream (private to base/compress): LZ77 matches
// inside the output produced so far (the window) and, in delta mode, copies from an
// old version of the data, coded with canonical prefix codes in blocks.
#pragma once
#include <cstdint>
#include "base/compress/cmpio.h"

enum ECmpMode {
    CMP_MODE_DICT,      // literals and window matches
    CMP_MODE_DELTA,     // also matches in the old source
    CMP_MODES
};

const unsigned MIN_LENGTH           = 3;       // window matches the encoder finds
const unsigned DELTA_MIN_LENGTH     = 6;       // delta matches the encoder finds
const unsigned CMP_LENGTH_RANGE     = 256;     // match length minus the minimum: 0..255
const unsigned CMP_LENGTH_CODES     = 29;
const unsigned CMP_WINDOW_BYTES     = 32768;   // farthest window distance
const unsigned CMP_WINDOW_DIST_CODES = 30;     // codes 30 and 31 of the window alphabet are never used
const unsigned CMP_DELTA_DIST_CODES = 62;      // |offset| below 2^31
const unsigned CMP_BLOCK_STEP       = 4096;    // block sizes are counted in these many symbols
const unsigned CMP_BLOCK_STEPS      = 16;      // a 4-bit field counts the steps

// Alphabets of the three code tables.
const unsigned CMP_LITERALS          = 256;
const unsigned CMP_LITLEN_DICT_SYMBOLS  = CMP_LITERALS + CMP_LENGTH_CODES;          // 285
const unsigned CMP_LITLEN_DELTA_SYMBOLS = CMP_LITERALS + 2 * CMP_LENGTH_CODES;      // 314
const unsigned CMP_DIST_WINDOW_SYMBOLS  = 32;
const unsigned CMP_DIST_DELTA_SYMBOLS   = 2 * CMP_DELTA_DIST_CODES;                // 124

// Distance codes 0..61: small values are their own code, larger ones carry their
// highest bit in the code and the bits below in extra bits.
constexpr unsigned CmpDistExtraBits (unsigned code) { return code < 4 ? 0 : code / 2 - 1; }
constexpr uint32_t CmpDistBase (unsigned code) {
    return code < 4 ? code : (uint32_t)(2 + (code & 1)) << (code / 2 - 1);
}
inline unsigned CmpDistCode (uint32_t value) {
    if (value < 4)
        return value;
    const unsigned top = 31 - (unsigned)__builtin_clz(value);
    return 2 * top + ((value >> (top - 1)) & 1);
}

// Writes the whole stream for source (mode 1 when an old source is given). The
// writer drops words past its limit; the encoder stops early once it is reached.
void CmpDictEncode (CmpBitWriter * writer, const uint8_t source[], unsigned sourceBytes,
                    const uint8_t oldSource[], unsigned oldSourceBytes);

// Decodes exactly outputBytes bytes; false on corrupt data. Never reads outside
// its buffers and never writes past output + outputBytes.
bool CmpDictDecode (uint8_t output[], unsigned outputBytes, const uint8_t compressed[], unsigned compressedBytes,
                    const uint8_t oldSource[], unsigned oldSourceBytes);
