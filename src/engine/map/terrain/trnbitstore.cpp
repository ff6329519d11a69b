// Most-significant-bit-first bit streams of the terrain codecs.
#include "engine/map/terrain/trncodec.h"
#include "base/rtl/err.h"

namespace ITerrain {

namespace {
const unsigned WORD_BITS = 32;
const unsigned BUFFER_BITS = 64;
} // namespace

//===========================================================================
// CBitReader
//===========================================================================
CBitReader::CBitReader (const uint8_t * start, const uint8_t * end)
    : m_cursor(start), m_end(end), m_buffer(0), m_bufferBits(0), m_consumed(0) {
    ASSERT(start <= end);
    Refill();
}

void CBitReader::Refill () {
    // A word at a time in effect: the buffer keeps at least 57 bits while input lasts.
    while (m_bufferBits <= BUFFER_BITS - 8 && m_cursor < m_end) {
        // A new byte goes right below the bits already held: with 0 bits held it is shifted by 56,
        // with 56 held by 0, so the next bit to read is the top one.
        m_buffer |= (uint64_t)*m_cursor++ << (BUFFER_BITS - 8 - m_bufferBits);
        m_bufferBits += 8;
    }
}

// Zero bits are a case apart because shifting a 64-bit value by 64 is undefined.
uint32_t CBitReader::Peek (unsigned bitCount) const {
    ASSERT(bitCount <= WORD_BITS);
    return bitCount ? (uint32_t)(m_buffer >> (BUFFER_BITS - bitCount)) : 0;
}

void CBitReader::Skip (unsigned bitCount) {
    // Peek takes up to 32 bits, but Read goes through here, so 31 is the most one Read may ask
    // for.
    ASSERT(bitCount < 8 * sizeof(uint32_t));
    m_consumed += bitCount;
    // Bits after the real ones are zeros: past the end of the input reads as 0.
    m_buffer <<= bitCount;
    m_bufferBits = bitCount < m_bufferBits ? m_bufferBits - bitCount : 0;
    Refill();
}

uint32_t CBitReader::Read (unsigned bitCount) {
    ASSERT(bitCount);
    const uint32_t value = Peek(bitCount);
    Skip(bitCount);
    return value;
}

// After 11 consumed bits this skips 5, after 16 none.
void CBitReader::Align () {
    Skip((unsigned)((8 - m_consumed % 8) % 8));
}

//===========================================================================
// CBitWriter
//===========================================================================
void CBitWriter::Store (unsigned bytes) {
    for (unsigned i = 0; i < bytes && m_cursor < m_limit; ++i)
        *m_cursor++ = (uint8_t)(m_acc >> (24 - 8 * i));
}

void CBitWriter::Write (unsigned bitCount, uint32_t value) {
    ASSERT(bitCount < 8 * sizeof(uint32_t));
    ASSERT(!(value & ~((1u << bitCount) - 1)));
    // An exact fill takes the path below, so m_free is never left at 0. With 5 bits free, writing
    // 8 completes the word with the upper 5 and starts the next with the lower 3, leaving 29 free.
    if (bitCount < m_free) {
        m_acc |= value << (m_free - bitCount);
        m_free -= bitCount;
        return;
    }
    const unsigned rest = bitCount - m_free;
    m_acc |= value >> rest;
    Store(4);
    // A rest of 0 needs its own case: a 32-bit shift by 32 is undefined.
    m_acc = rest ? value << (WORD_BITS - rest) : 0;
    m_free = WORD_BITS - rest;
}

void CBitWriter::WriteRun (unsigned count, unsigned bit) {
    const unsigned MAX_BITS = WORD_BITS - 1;
    const uint32_t ones = (1u << MAX_BITS) - 1;
    for (; count >= MAX_BITS; count -= MAX_BITS)
        Write(MAX_BITS, bit ? ones : 0);
    if (count)
        Write(count, bit ? (1u << count) - 1 : 0);
}

void CBitWriter::Flush () {
    // 11 bits in use are stored as 2 bytes, the last one filled up with zeros.
    Store((WORD_BITS - m_free + 7) / 8);
    m_acc = 0;
    m_free = WORD_BITS;
}

} // namespace ITerrain
