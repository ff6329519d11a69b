#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>
#include "base/compress/cmphuff.h"
#include "base/compress/cmpio.h"

//===========================================================================
// Bit packing
//===========================================================================
TEST(CmpBitWriter, FieldsStraddleWordsMostSignificantFirst) {
    uint8_t out[12];
    memset(out, 0xCC, sizeof(out));
    CmpBitWriter writer(out, sizeof(out));
    writer.Write(4, 0xA);
    writer.Write(8, 0xBC);
    writer.Write(24, 0x123456);     // ends the first word, starts the second
    writer.Write(0, 0);
    writer.Flush();
    const uint8_t expect[] = { 0x45, 0x23, 0xC1, 0xAB, 0x00, 0x00, 0x00, 0x60 };
    ASSERT_EQ(sizeof(expect), writer.BytesStored());
    EXPECT_EQ(0, memcmp(expect, out, sizeof(expect)));
    EXPECT_EQ(0xCC, out[8]);

    CmpBitReader reader(out, 8);
    EXPECT_EQ(0xAu, reader.Read(4));
    EXPECT_EQ(0xBCu, reader.Read(8));
    EXPECT_EQ(0x123456u, reader.Read(24 - 1) << 1 | reader.Read(1));
    EXPECT_FALSE(reader.Overrun());
    EXPECT_EQ(0u, reader.Read(28));                   // padding of the last word
    EXPECT_FALSE(reader.Overrun());
    EXPECT_EQ(0u, reader.Read(1));                    // past the end: zeros, flagged
    EXPECT_TRUE(reader.Overrun());
}

TEST(CmpBitWriter, ExactWordAndLimit) {
    uint8_t out[11];                                  // limit: two whole words
    memset(out, 0xCC, sizeof(out));
    CmpBitWriter writer(out, sizeof(out));
    for (unsigned i = 0; i < 3; ++i) {
        writer.Write(16, 0x1111 * (i + 1));
        writer.Write(16, 0xABCD);
    }
    writer.Flush();                                   // nothing pending: no extra word
    EXPECT_EQ(8u, writer.BytesStored());
    EXPECT_TRUE(writer.AtLimit());
    const uint8_t expect[] = { 0xCD, 0xAB, 0x11, 0x11, 0xCD, 0xAB, 0x22, 0x22, 0xCC, 0xCC, 0xCC };
    EXPECT_EQ(0, memcmp(expect, out, sizeof(expect)));
}

TEST(CmpBitReader, TrailingPartialWordIsNeverRead) {
    const uint8_t data[] = { 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF };
    CmpBitReader reader(data, sizeof(data));
    EXPECT_EQ(0x12345678u, reader.Peek());
    EXPECT_EQ(0x1234u, reader.Read(16));
    EXPECT_EQ(0x5678u << 16, reader.Peek());
}

//===========================================================================
// Canonical codes and tables
//===========================================================================
TEST(HuffCodeTable, CanonicalCodesCountDownFromAllOnes) {
    const uint8_t bits[] = { 2, 2, 3, 3 };
    HuffCodeTable table;
    ASSERT_TRUE(table.Assign(4, bits));
    EXPECT_EQ(3u, table.Code(0));     // "11"
    EXPECT_EQ(2u, table.Code(1));     // "10"
    EXPECT_EQ(3u, table.Code(2));     // "011"
    EXPECT_EQ(2u, table.Code(3));     // "010"

    // Within one bit count codes follow rising symbol numbers, whatever the order.
    const uint8_t mixed[] = { 3, 1, 3, 2 };
    ASSERT_TRUE(table.Assign(4, mixed));
    EXPECT_EQ(1u, table.Code(1));
    EXPECT_EQ(1u, table.Code(3));
    EXPECT_EQ(1u, table.Code(0));
    EXPECT_EQ(0u, table.Code(2));

    const uint8_t overFilled[] = { 1, 1, 1 };
    EXPECT_FALSE(table.Assign(3, overFilled));
    const uint8_t incomplete[] = { 1, 0, 2 };
    EXPECT_TRUE(table.Assign(3, incomplete));
}

// Writes a table followed by a marker and returns the table's size in bits.
static unsigned TableBits (const HuffCodeTable & table) {
    uint8_t buffer[4096];
    CmpBitWriter writer(buffer, sizeof(buffer));
    table.WriteTable(&writer);
    writer.Write(16, 0xBEEF);
    writer.Flush();
    CmpBitReader reader(buffer, writer.BytesStored());
    unsigned bits = 0;
    // Find the marker: the table is followed by 0xBEEF.
    while (reader.Peek(16) != 0xBEEF && bits < 8 * sizeof(buffer)) {
        reader.Read(1);
        ++bits;
    }
    return bits;
}

TEST(HuffCodeTable, TableLayout) {
    HuffCodeTable table;
    const uint32_t none[8] = {};
    table.Build(8, none, nullptr);
    EXPECT_EQ(0u, table.SymbolCount());
    EXPECT_EQ(16u, TableBits(table));            // the count alone

    // One symbol: the count, runs of bit count 0, and the symbol costs no bits.
    uint32_t one[20] = {};
    one[9] = 100;
    table.Build(20, one, nullptr);
    EXPECT_EQ(10u, table.SymbolCount());
    EXPECT_EQ(0u, table.BitCount(9));
    // Runs of 8 and 2 zeros: fixed codes of 5 and 6 bits.
    EXPECT_EQ(16u + 5 + 6, TableBits(table));

    // Eight equal bit counts are one run symbol (3 bits, run of 8: 16 bits) ...
    const uint8_t eight[8] = { 3, 3, 3, 3, 3, 3, 3, 3 };
    ASSERT_TRUE(table.Assign(8, eight));
    EXPECT_EQ(16u + 16, TableBits(table));
    // ... nine need two (4 bits: a run of 8 is 13 bits, a run of 1 is 6).
    const uint8_t nine[9] = { 4, 4, 4, 4, 4, 4, 4, 4, 4 };
    ASSERT_TRUE(table.Assign(9, nine));
    EXPECT_EQ(16u + 13 + 6, TableBits(table));
}

// Reads back a written table and decodes symbols written with it.
static void RoundTrip (const std::vector<uint32_t> & freq, std::mt19937 & rng) {
    HuffCodeTable table;
    std::vector<uint8_t> buffer(1 << 20);
    CmpBitWriter writer(buffer.data(), (unsigned)buffer.size());
    table.Build((unsigned)freq.size(), freq.data(), &writer);

    std::vector<unsigned> present;
    for (unsigned s = 0; s < freq.size(); ++s) {
        if (freq[s])
            present.push_back(s);
    }
    std::vector<unsigned> symbols;
    for (unsigned i = 0; i < 5000 && !present.empty(); ++i)
        symbols.push_back(present[rng() % present.size()]);
    for (unsigned s : symbols)
        table.WriteSymbol(&writer, s);
    writer.Flush();

    // Complete code (or a lone zero-bit symbol): the Kraft sum is exactly 1.
    if (present.size() >= 2) {
        uint64_t kraft = 0;
        for (unsigned s : present) {
            ASSERT_GE(table.BitCount(s), 1u);
            ASSERT_LE(table.BitCount(s), 31u);
            kraft += (uint64_t)1 << (31 - table.BitCount(s));
        }
        EXPECT_EQ((uint64_t)1 << 31, kraft);
    }

    CmpBitReader reader(buffer.data(), writer.BytesStored());
    HuffDecodeTable decode;
    std::vector<uint8_t> scratch(HUFF_TABLE_SYMBOLS);
    ASSERT_TRUE(decode.Read(&reader, nullptr, HUFF_TABLE_SYMBOLS, scratch.data()));
    for (unsigned i = 0; i < symbols.size(); ++i) {
        const uint32_t entry = decode.Decode(&reader);
        ASSERT_FALSE(entry & HUFF_ENTRY_INVALID) << "symbol " << i;
        ASSERT_EQ(symbols[i], HuffDecodeTable::EntryInfo(entry)) << "symbol " << i;
    }
    EXPECT_FALSE(reader.Overrun());
}

TEST(HuffCodeTable, BuildWriteReadDecode) {
    std::mt19937 rng(7);
    // Random alphabets, sparse and dense, with frequencies of very different sizes.
    for (unsigned round = 0; round < 40; ++round) {
        std::vector<uint32_t> freq(1 + rng() % HUFF_MAX_SYMBOLS);
        for (uint32_t & f : freq)
            f = (rng() % 3) ? 0 : (rng() % 2 ? rng() % 5 + 1 : rng() % 100000);
        SCOPED_TRACE(round);
        RoundTrip(freq, rng);
    }
    // One symbol, and two symbols.
    RoundTrip({ 0, 0, 5 }, rng);
    RoundTrip({ 1, 0, 5 }, rng);
}

TEST(HuffCodeTable, DeepTreeFoldsToThirtyOneBits) {
    // Fibonacci frequencies build a tree one level deeper per symbol.
    std::vector<uint32_t> freq(45);
    uint32_t a = 1, b = 1;
    for (uint32_t & f : freq) {
        f = a;
        const uint32_t next = a + b;
        a = b;
        b = next;
    }
    std::mt19937 rng(11);
    RoundTrip(freq, rng);
    HuffCodeTable table;
    table.Build((unsigned)freq.size(), freq.data(), nullptr);
    EXPECT_EQ(31u, table.BitCount(0));
    EXPECT_EQ(1u, table.BitCount(44));
}

TEST(HuffCodeTable, EqualFrequenciesFavourLowSymbols) {
    // Three equal symbols: one gets 1 bit, and it is the lowest.
    const uint32_t freq[] = { 0, 4, 4, 4 };
    HuffCodeTable table;
    table.Build(4, freq, nullptr);
    EXPECT_EQ(4u, table.SymbolCount());
    EXPECT_EQ(0u, table.BitCount(0));
    EXPECT_EQ(1u, table.BitCount(1));
    EXPECT_EQ(2u, table.BitCount(2));
    EXPECT_EQ(2u, table.BitCount(3));
}

//===========================================================================
// Decoder tables
//===========================================================================
TEST(HuffDecodeTable, ZeroBitSymbolAndInvalidPatterns) {
    HuffDecodeTable table;
    const uint8_t none[4] = {};
    ASSERT_TRUE(table.Build(none, 4, nullptr, 4));
    for (uint32_t look : { 0u, 0x80000000u, 0xFFFFFFFFu })
        EXPECT_EQ(3u << HUFF_ENTRY_INFO_SHIFT, table.Lookup(look));   // symbol 3, no bits

    // An incomplete code: the unused half decodes as invalid; so do symbols past
    // the alphabet and an empty table.
    const uint8_t half[3] = { 0, 1, 0 };
    ASSERT_TRUE(table.Build(half, 3, nullptr, 3));
    EXPECT_EQ(1u << HUFF_ENTRY_INFO_SHIFT | 1, table.Lookup(0x80000000u));
    EXPECT_TRUE(table.Lookup(0x7FFFFFFFu) & HUFF_ENTRY_INVALID);
    ASSERT_TRUE(table.Build(half, 3, nullptr, 1));
    EXPECT_TRUE(table.Lookup(0x80000000u) & HUFF_ENTRY_INVALID);
    ASSERT_TRUE(table.Build(half, 0, nullptr, 3));
    EXPECT_TRUE(table.Lookup(0) & HUFF_ENTRY_INVALID);

    // Long codes with a gap: 1, 2, ..., 20 bits, the 20-bit slot left empty.
    uint8_t chain[20];
    for (unsigned i = 0; i < 20; ++i)
        chain[i] = (uint8_t)(i + 1);
    ASSERT_TRUE(table.Build(chain, 20, nullptr, 20));
    EXPECT_EQ(19u << HUFF_ENTRY_INFO_SHIFT | 20, table.Lookup(0x00001000u));   // code 0...01
    EXPECT_TRUE(table.Lookup(0x00000FFFu) & HUFF_ENTRY_INVALID);              // 0...00: unused
    EXPECT_EQ(14u << HUFF_ENTRY_INFO_SHIFT | 15, table.Lookup(0x00020000u));
}

TEST(HuffDecodeTable, InvalidTablesFailToRead) {
    std::vector<uint8_t> scratch(HUFF_TABLE_SYMBOLS);
    HuffDecodeTable decode;
    uint8_t buffer[64];

    struct Case { const char * name; std::vector<uint8_t> bitCounts; unsigned patchedCount; bool valid; };
    const Case cases[] = {
        { "complete",              { 1, 2, 2 },    0, true  },
        { "incomplete",            { 0, 2, 2, 3 }, 0, true  },
        { "over-filled",           { 1, 1, 1 },    0, false },
        { "over-filled long",      { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 31, 31 }, 0, false },
        // Two symbols written, the count field then claims one: the run passes symbol 0.
        { "run passes symbol 0",   { 1, 1 },       1, false },
    };
    for (const Case & c : cases) {
        memset(buffer, 0, sizeof(buffer));
        CmpBitWriter writer(buffer, sizeof(buffer));
        HuffWriteTable(&writer, c.bitCounts.data(), (unsigned)c.bitCounts.size());
        writer.Flush();
        if (c.patchedCount) {
            buffer[2] = (uint8_t)c.patchedCount;         // low byte of the leading 16-bit count
            buffer[3] = 0;
        }
        CmpBitReader reader(buffer, sizeof(buffer));
        EXPECT_EQ(c.valid, decode.Read(&reader, nullptr, 64, scratch.data())) << c.name;
        if (!c.valid) {
            // Nothing decodes from a rejected table (it used to decode as symbol 0).
            EXPECT_TRUE(decode.Lookup(0) & HUFF_ENTRY_INVALID) << c.name;
            EXPECT_TRUE(decode.Lookup(0xFFFFFFFF) & HUFF_ENTRY_INVALID) << c.name;
        }
    }
}
