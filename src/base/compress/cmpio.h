// Bit packing of the compressed stream (private to base/compress).
// The stream is a sequence of 32-bit little-endian words; each word is filled from
// its most significant bit down and a field may straddle two words.
#pragma once
#include <cstdint>
#include <cstring>
#include "base/rtl/err.h"

//===========================================================================
// Writer: stores whole words up to a limit and silently drops the rest, so that
// the caller can see an overflow from the byte count and store its data instead.
//===========================================================================
class CmpBitWriter {
public:
    // The limit is `bytes` rounded down to whole words.
    CmpBitWriter (void * output, unsigned bytes)
        : m_start((uint8_t *)output), m_cursor((uint8_t *)output),
          m_limit((uint8_t *)output + (bytes & ~3u)), m_pending(0), m_pendingBits(0) {}

    // Appends the low bitCount bits of value, most significant first.
    void Write (unsigned bitCount, uint32_t value) {
        if (bitCount >= 8 * sizeof(value))
            ErrAssert("bitCount < 8 * sizeof(value)", __FILE__, __LINE__);
        if (value & ~((1u << bitCount) - 1))
            ErrAssert("!(value & ~((1 << bitCount) - 1))", __FILE__, __LINE__);
        // Pending bits stay below 32, so 63 bits hold them and the new field.
        m_pending = (m_pending << bitCount) | value;
        m_pendingBits += bitCount;
        if (m_pendingBits >= 32) {
            m_pendingBits -= 32;
            Store((uint32_t)(m_pending >> m_pendingBits));
        }
    }

    // Stores a partly filled word, its unused low bits zero.
    void Flush () {
        if (m_pendingBits) {
            Store((uint32_t)(m_pending << (32 - m_pendingBits)));
            m_pendingBits = 0;
        }
    }

    unsigned BytesStored () const { return (unsigned)(m_cursor - m_start); }
    bool     AtLimit () const     { return m_cursor == m_limit; }

private:
    void Store (uint32_t word) {
        if (m_cursor == m_limit)
            return;
        const uint8_t bytes[4] = { (uint8_t)word, (uint8_t)(word >> 8), (uint8_t)(word >> 16), (uint8_t)(word >> 24) };
        memcpy(m_cursor, bytes, 4);
        m_cursor += 4;
    }

    uint8_t * m_start;
    uint8_t * m_cursor;
    uint8_t * m_limit;
    uint64_t  m_pending;       // right-aligned bits not yet stored
    unsigned  m_pendingBits;   // below 32 between calls
};

//===========================================================================
// Reader: never fails by itself; bits past the end of the data read as zero.
// One to three trailing bytes that do not make a whole word are never read.
//===========================================================================
class CmpBitReader {
public:
    CmpBitReader (const void * data, unsigned bytes)
        : m_start((const uint8_t *)data), m_cursor((const uint8_t *)data), m_end((const uint8_t *)data + (bytes & ~3u)),
          m_rack(0), m_rackBits(0), m_pastEnd(0) {
        Refill();
    }

    // The next 32 stream bits, most significant first.
    uint32_t Peek () const { return (uint32_t)(m_rack >> 32); }

    // Reads bitCount (0 to 31) bits as an unsigned number.
    uint32_t Read (unsigned bitCount) {
        uint32_t value = Peek(bitCount);
        Consume(bitCount);
        return value;
    }

    // The top bitCount (0 to 32) bits of the look-ahead.
    uint32_t Peek (unsigned bitCount) const { return (uint32_t)((m_rack >> 32) >> (32 - bitCount)); }

    void Consume (unsigned bitCount) {
        if (bitCount >= 32)
            ErrAssert("bitCount < 8 * sizeof(m_rackData0)", __FILE__, __LINE__);
        m_rack <<= bitCount;
        m_rackBits -= bitCount;
        if (m_rackBits < 32)
            Refill();
    }

    // Bits consumed so far, and the bits the data holds (whole words only). Consuming
    // more than the data holds means the stream was cut short.
    uint64_t BitsConsumed () const {
        return 32 * ((uint64_t)(m_cursor - m_start) / 4 + m_pastEnd) - m_rackBits;
    }
    uint64_t BitsTotal () const { return 8 * (uint64_t)(m_end - m_start); }
    bool     Overrun () const   { return BitsConsumed() > BitsTotal(); }

private:
    // Adds the next word (zero past the end) below the rack's valid bits, which must
    // number below 32. Static so that the decoder can run it on copies in registers.
    static void Refill (uint64_t & rack, unsigned & rackBits, const uint8_t *& cursor, const uint8_t * end, unsigned & pastEnd) {
        uint32_t word = 0;
        if (cursor < end) {
            word = (uint32_t)cursor[0] | (uint32_t)cursor[1] << 8 | (uint32_t)cursor[2] << 16 | (uint32_t)cursor[3] << 24;
            cursor += 4;
        }
        else {
            ++pastEnd;
        }
        rack |= (uint64_t)word << (32 - rackBits);
        rackBits += 32;
    }
    void Refill () { Refill(m_rack, m_rackBits, m_cursor, m_end, m_pastEnd); }

    // The same without branches, for a cursor known to be below the end: the next
    // word is always read and ORed in after the valid bits, but taken (cursor and
    // count advanced) only when fewer than 32 bits were valid. Bits it leaves below
    // the valid ones are that same word's, so a later refill ORs in equal bits.
    static void RefillWord (uint64_t & rack, unsigned & rackBits, const uint8_t *& cursor) {
        const uint32_t word = (uint32_t)cursor[0] | (uint32_t)cursor[1] << 8 | (uint32_t)cursor[2] << 16 | (uint32_t)cursor[3] << 24;
        rack |= (uint64_t)word << 32 >> rackBits;
        cursor += rackBits < 32 ? 4 : 0;
        rackBits |= 32;
    }

    const uint8_t * m_start;
    const uint8_t * m_cursor;
    const uint8_t * m_end;
    uint64_t        m_rack;       // look-ahead in the high word, the following bits below it
    unsigned        m_rackBits;   // valid bits in the rack, 32 to 63 between calls
    unsigned        m_pastEnd;    // zero words supplied past the end of the data

    friend class CmpDecoder;   // keeps the rack in registers in its symbol loop
};
