// Canonical prefix codes of the compressed stream (private to base/compress).
// Codes are handed out by rising bit count and, within one bit count, by rising
// symbol, counting down from the all-ones code. A code table travels in the stream
// as a 16-bit symbol count and runs of bit counts coded with a fixed code.
#pragma once
#include <cstdint>
#include "base/compress/cmpio.h"
#include "base/rtl/array.h"

const unsigned HUFF_MAX_BITS      = 31;       // longest code
const unsigned HUFF_MAX_SYMBOLS   = 512;      // largest alphabet the encoder builds codes for
const unsigned HUFF_TABLE_SYMBOLS = 65536;    // symbol counts a table in the stream can carry
const unsigned HUFF_RUN_SYMBOLS   = 256;      // bit count + 32 x (run length - 1)
const unsigned HUFF_MAX_RUN       = 8;

// First code of each bit count 1..HUFF_MAX_BITS under the canonical rule, from the
// number of symbols of each bit count. False when the counts over-fill the code
// space; unused codes are accepted.
bool HuffFirstCodes (const unsigned counts[HUFF_MAX_BITS + 1], uint32_t first[HUFF_MAX_BITS + 1]);

// Writes a table: the symbol count, then runs of up to 8 equal bit counts from the
// highest symbol down, each a run symbol of the fixed code.
void HuffWriteTable (CmpBitWriter * writer, const uint8_t bitCounts[], unsigned symbols);

//===========================================================================
// Encoder side
//===========================================================================
class HuffCodeTable {
public:
    HuffCodeTable () : m_symbolCount(0) {}

    // Bit counts from symbol frequencies (two-queue tree, depths above 31 folded
    // back), then canonical codes. With a writer the table is also written out.
    void Build (unsigned symbols, const uint32_t freq[], CmpBitWriter * writer);

    // Codes for given bit counts (0 = absent); false when they over-fill the code space.
    bool Assign (unsigned symbols, const uint8_t bitCounts[]);

    void WriteTable (CmpBitWriter * writer) const { HuffWriteTable(writer, m_bitCount, m_symbolCount); }

    void WriteSymbol (CmpBitWriter * writer, unsigned symbol) const {
        ASSERT(symbol < m_symbolCount);
        writer->Write(m_bitCount[symbol], m_code[symbol]);
    }

    unsigned SymbolCount () const              { return m_symbolCount; }
    unsigned BitCount (unsigned symbol) const  { ASSERT(symbol < m_symbolCount); return m_bitCount[symbol]; }
    uint32_t Code (unsigned symbol) const      { ASSERT(symbol < m_symbolCount); return m_code[symbol]; }

private:
    unsigned m_symbolCount;                    // one past the highest symbol present
    uint8_t  m_bitCount[HUFF_MAX_SYMBOLS];
    uint32_t m_code[HUFF_MAX_SYMBOLS];         // right-aligned
};

//===========================================================================
// Decoder side
//
// A lookup entry packs the code's bit count (bits 0-4) with the 24-bit information
// its owner attached to the symbol (bits 8-31), so that one load both consumes the
// code and tells the caller what the symbol means. Flags mark codes longer than the
// first level and bit patterns that decode to nothing usable.
//===========================================================================
const unsigned HUFF_FAST_BITS      = 10;      // first level resolves codes up to this long
const uint32_t HUFF_ENTRY_BITS     = 0x1F;
const uint32_t HUFF_ENTRY_LONG     = 0x40;
const uint32_t HUFF_ENTRY_INVALID  = 0x80;    // unused code, or a symbol outside the alphabet
const unsigned HUFF_ENTRY_INFO_SHIFT = 8;
const uint32_t HUFF_INFO_MAX       = 0xFFFFFF;

class HuffDecodeTable {
public:
    HuffDecodeTable ();

    // Reads a table from the stream. Symbols at or above infoCount decode as invalid
    // entries; info[] gives the rest their information. False when the table itself
    // is invalid (a run passing symbol 0, or bit counts that over-fill the code space).
    // A null info gives every symbol its own number. scratch holds HUFF_TABLE_SYMBOLS bytes.
    bool Read (CmpBitReader * reader, const uint32_t info[], unsigned infoCount, uint8_t scratch[]);

    // The same from bit counts already known; symbols counts 0 to HUFF_TABLE_SYMBOLS.
    bool Build (const uint8_t bitCounts[], unsigned symbols, const uint32_t info[], unsigned infoCount);

    // Entry for the next 32 stream bits (most significant first); never null.
    uint32_t Lookup (uint32_t look) const {
        uint32_t entry = m_fast[look >> (32 - HUFF_FAST_BITS)];
        return (entry & HUFF_ENTRY_LONG) ? LookupLong(look) : entry;
    }
    const uint32_t * FastTable () const { return m_fast; }
    uint32_t LookupLong (uint32_t look) const;

    // Decodes one entry and consumes its code; an invalid entry consumes nothing.
    uint32_t Decode (CmpBitReader * reader) const {
        uint32_t entry = Lookup(reader->Peek());
        if (!(entry & HUFF_ENTRY_INVALID))
            reader->Consume(entry & HUFF_ENTRY_BITS);
        return entry;
    }

    static uint32_t EntryInfo (uint32_t entry) { return entry >> HUFF_ENTRY_INFO_SHIFT; }

private:
    void Clear ();

    // One record per bit count above the first level that occurs, in rising bit count.
    struct LongRecord {
        uint32_t smallest;    // smallest code of this bit count, shifted to fill 32 bits
        uint32_t last;        // position in m_longEntries of the symbol with that code
        uint32_t count;       // symbols of this bit count
        uint32_t bitCount;
    };

    uint32_t           m_fast[1 << HUFF_FAST_BITS];
    LongRecord         m_long[HUFF_MAX_BITS - HUFF_FAST_BITS];
    unsigned           m_longRecords;
    TArray<uint32_t>   m_longEntries;     // rising bit count, then rising symbol
};
