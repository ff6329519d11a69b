// Bit reader and writer over a 64-bit rack.
#include "base/rtl/bits.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/mathutil.h"

//===========================================================================
// CBitReader
//===========================================================================
CBitReader::CBitReader ()
    : m_error(0), m_rackBitCount(0), m_rackData(0), m_cursor(nullptr), m_begin(nullptr), m_end(nullptr)
{}

// The reader keeps pointers into data and copies nothing, so the buffer must stay alive and
// unmoved while it is read. Null with zero bytes gives an empty stream.
void CBitReader::Init (const void * data, unsigned bytes) {
    ASSERT(data || !bytes);
    m_error = 0;
    m_rackBitCount = 0;
    m_rackData = 0;
    m_begin = m_cursor = (const uint8_t *)data;
    m_end = m_begin + bytes;
}

void CBitReader::InitArray (const TArray<uint8_t> & byteArray) {
    Init(byteArray.Ptr(), byteArray.Count());
}

uint32_t CBitReader::Read (unsigned bitCount) {
    ASSERT(bitCount <= 32);
    if (!m_rackBitCount && m_cursor == m_end) {
        if (bitCount)
            m_error = 1;
        return 0;
    }
    // Bytes load only on demand, so at most 7 bits stay behind after a read; with 7 waiting, a
    // 32-bit read fills the rack to 39 bits.
    while (m_rackBitCount < bitCount) {
        ASSERT(m_rackBitCount + 8 <= 8 * sizeof(m_rackData));
        if (m_cursor == m_end) {
            // Short: what is left, with zeros above it.
            m_error = 1;
            // Claiming the full width keeps the subtraction below from wrapping: with 3 bits left,
            // Read(8) returns them and leaves the count at 0.
            m_rackBitCount = bitCount;
            break;
        }
        m_rackData |= (uint64_t)*m_cursor++ << m_rackBitCount;
        m_rackBitCount += 8;
    }
    uint32_t result = (uint32_t)m_rackData & MathBitMaskCreate(bitCount);
    m_rackData >>= bitCount;
    m_rackBitCount -= bitCount;
    return result;
}

unsigned CBitReader::BytesRead () const {
    return (unsigned)(m_cursor - m_begin);
}

bool CBitReader::IsAtEnd () const {
    // Padding counts as unread: after one 3-bit field from a flushed byte, 5 bits remain and this
    // is false.
    return !m_rackBitCount && m_cursor == m_end;
}

//===========================================================================
// CBitWriter
//===========================================================================
CBitWriter::CBitWriter ()
    : m_rackBitCount(0), m_rackData(0), m_targetArray(nullptr)
{}

// Bytes are appended to what the array already holds; bits not yet flushed are dropped.
void CBitWriter::Init (TArray<uint8_t> * byteArray) {
    m_targetArray = byteArray;
    m_rackBitCount = 0;
    m_rackData = 0;
}

void CBitWriter::Write (unsigned bitCount, uint32_t value) {
    unsigned count = bitCount;
    ASSERT(count <= 8 * sizeof(unsigned));
    ASSERT(!(value & ~MathBitMaskCreate(bitCount)));
    ASSERT(m_targetArray);
    ASSERT(m_rackBitCount + bitCount <= 8 * sizeof(m_rackData));
    // Write(3, 5) then Write(7, 0x41) makes the rack 0x20D with 10 bits: 0x0D goes out and 2 bits,
    // value 2, wait.
    m_rackData |= (uint64_t)value << m_rackBitCount;
    m_rackBitCount += bitCount;
    for (; m_rackBitCount >= 8; m_rackBitCount -= 8) {
        m_targetArray->Add((uint8_t)m_rackData);
        m_rackData >>= 8;
    }
}

// Needed after the last Write, or up to 7 bits are lost. On a byte boundary it adds nothing.
void CBitWriter::Flush () {
    ASSERT(m_targetArray);
    ASSERT(m_rackBitCount < 8);
    if (m_rackBitCount) {
        m_targetArray->Add((uint8_t)m_rackData);
        m_rackData = 0;
        m_rackBitCount = 0;
    }
}
