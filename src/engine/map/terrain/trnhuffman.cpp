// The canonical Huffman code of the height codec: the stored table and its decoder.
#include <cstring>
#include "engine/map/terrain/trncodec.h"
#include "base/rtl/err.h"
#include "base/rtl/mathutil.h"

namespace ITerrain {

namespace {

// Reads a stored canonical Huffman table and decodes symbols with it. The table holds a code count
// per length and the symbols in code order, so the codes themselves are never stored: the
// decoder's constructor rebuilds them by counting upwards. Decoding looks up short codes directly
// by their leading bits and finds longer ones by comparing against each length's code range.
const unsigned COUNT_WIDTH_BITS = 8;
const unsigned READ_MAX_BITS = 31;

// A count of width bits (1 .. 256), saturated at UINT32_MAX.
uint32_t ReadCount (CBitReader * reader, unsigned width) {
    // Clamping after each piece keeps the next shift in 64 bits: 2^32 shifted by at most 31 is
    // 2^63.
    uint64_t value = 0;
    for (unsigned left = width; left; ) {
        const unsigned bits = left < READ_MAX_BITS ? left : READ_MAX_BITS;
        value = (value << bits) | reader->Read(bits);
        if (value > UINT32_MAX)
            value = (uint64_t)UINT32_MAX + 1;       // stays above any valid count
        left -= bits;
    }
    return value > UINT32_MAX ? UINT32_MAX : (uint32_t)value;
}

} // namespace

bool CHuffmanTable::Read (CBitReader * reader) {
    const unsigned width = reader->Read(COUNT_WIDTH_BITS) + 1;
    // The code space of the longest length: a table whose codes need more is no
    // prefix code, and its decoder tables would overflow.
    const uint64_t space = 1ull << HUFFMAN_MAX_LENGTH;
    uint64_t used = 0, symbols = 0;
    count[0] = 0;
    for (unsigned length = 1; length <= HUFFMAN_MAX_LENGTH; ++length) {
        count[length] = ReadCount(reader, width);
        symbols += count[length];
        // A code of this length takes up 2^(HUFFMAN_MAX_LENGTH - length) of the longest codes. A
        // sum below the full space is accepted and leaves some bit patterns without a symbol.
        used += (uint64_t)count[length] << (HUFFMAN_MAX_LENGTH - length);
    }
    // On failure the counts are already overwritten while total and the symbols are not, so the
    // table must not be used.
    if (!reader->Available() || symbols > HUFFMAN_ALPHABET || used > space)
        return false;
    total = (unsigned)symbols;
    const unsigned symbolBits = MathHighBitPos(HUFFMAN_ALPHABET - 1) + 1;
    for (unsigned i = 0; i < total; ++i)
        symbol[i] = (uint16_t)reader->Read(symbolBits);
    return true;
}

CHuffmanDecoder::CHuffmanDecoder (const CHuffmanTable & table) : m_table(table) {
    memset(m_fast, 0, sizeof(m_fast));
    // With counts 1, 1, 2 for lengths 1 to 3 the codes are 0, 10, 110 and 111; length 3 gets first
    // index 2 and first code 6.
    uint32_t code = 0;
    unsigned index = 0;
    m_firstIndex[0] = m_firstCode[0] = 0;
    m_lastCode[0] = -1;
    for (unsigned length = 1; length <= HUFFMAN_MAX_LENGTH; ++length) {
        const uint32_t count = table.count[length];
        m_firstIndex[length] = (int32_t)index;
        m_firstCode[length] = (int32_t)code;
        m_lastCode[length] = count ? (int32_t)(code + count - 1) : -1;
        for (uint32_t i = 0; i < count; ++i, ++code) {
            // Long codes get no fast entry, but code must still advance past them.
            if (length > HUFFMAN_FAST_BITS)
                continue;
            // Every value that begins with this code maps to its symbol, whatever bits follow.
            const unsigned shift = HUFFMAN_FAST_BITS - length;
            for (uint32_t v = code << shift; v < (code + 1) << shift; ++v)
                m_fast[v] = { table.symbol[index + i], (uint8_t)length };
        }
        index += count;
        code <<= 1;
    }
    ASSERT(index == table.total);
}

unsigned CHuffmanDecoder::Decode (CBitReader * reader) const {
    const uint32_t top = reader->Peek(HUFFMAN_FAST_BITS);
    const Fast & fast = m_fast[top];
    // Length 0 marks a prefix that no short code covers.
    if (fast.length) {
        reader->Skip(fast.length);
        return fast.symbol;
    }
    reader->Skip(HUFFMAN_FAST_BITS);
    int32_t v = (int32_t)top;
    for (unsigned length = HUFFMAN_FAST_BITS + 1; length <= HUFFMAN_MAX_LENGTH; ++length) {
        v = 2 * v + (int32_t)reader->Read(1);
        if (m_lastCode[length] >= 0 && v <= m_lastCode[length] && v >= m_firstCode[length])
            return m_table.symbol[m_firstIndex[length] + v - m_firstCode[length]];
    }
    // No code matched: the result looks like symbol 0, with HUFFMAN_MAX_LENGTH bits consumed.
    return 0;
}

} // namespace ITerrain
