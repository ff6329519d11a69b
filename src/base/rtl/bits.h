// Streams of bit fields of 1 to 32 bits, least significant bit first: the first field
// takes the low bits of the first byte, and a field that crosses a byte boundary goes
// on in the low bits of the next byte.
#pragma once
#include <cstdint>

template <class T> class TArray;

// Reads from a byte range. Reading past the end is noted, not asserted, so that short
// or damaged input can be rejected: the bits that were left come back with zeros above
// them and Error() turns true until the next Init.
class CBitReader {
public:
    CBitReader ();
    void Init (const void * data, unsigned bytes);
    void InitArray (const TArray<uint8_t> & byteArray);

    uint32_t Read (unsigned bitCount);          // 0 to 32 bits
    unsigned BytesRead () const;                // bytes loaded, also those still in the rack
    bool     IsAtEnd () const;
    bool     Error () const { return m_error != 0; }

private:
    uint32_t        m_error;
    uint32_t        m_rackBitCount;
    uint64_t        m_rackData;         // the low m_rackBitCount bits come next
    const uint8_t * m_cursor;
    const uint8_t * m_begin;
    const uint8_t * m_end;
};

// Appends whole bytes to a byte array; Flush writes the last partial byte.
class CBitWriter {
public:
    CBitWriter ();
    void Init (TArray<uint8_t> * byteArray);
    void Write (unsigned bitCount, uint32_t value);   // value has no bits above bitCount
    void Flush ();                                    // unused high bits of the last byte are 0

private:
    uint32_t          m_rackBitCount;   // below 8 between calls
    uint64_t          m_rackData;
    TArray<uint8_t> * m_targetArray;
};
