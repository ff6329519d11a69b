/*
 * Checks CrcCompute against known sums, against a bitwise reference over many lengths and
 * alignments, and against itself when one text is split into two chained calls. A seed is the
 * finished sum of the bytes before it, with 0 to start, and null data is accepted only with a
 * length of zero.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include "base/rtl/crc.h"

// Bit by bit, straight from the polynomial: the reference for the table method.
static uint32_t CrcBitwise (uint32_t seed, const uint8_t * data, size_t bytes) {
    // Undoes the inversion done at the return, so a finished sum can seed the next piece; with no
    // bytes the two inversions cancel.
    uint32_t c = ~seed;
    for (size_t i = 0; i < bytes; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320 : c >> 1;
    }
    return ~c;
}

TEST(Crc, KnownValues) {
    static const struct Case { const char * text; uint32_t crc; } s_cases[] = {
        { "",                                            0x00000000 },
        { "a",                                           0xE8B7BE43 },
        { "123456789",                                   0xCBF43926 },
        { "The quick brown fox jumps over the lazy dog", 0x414FA339 },
    };
    for (const Case & c : s_cases)
        EXPECT_EQ(c.crc, CrcCompute(0, c.text, strlen(c.text))) << c.text;

    EXPECT_EQ(0x12345678u, CrcCompute(0x12345678, "abc", 0));   // no bytes: the seed back
    EXPECT_EQ(0x12345678u, CrcCompute(0x12345678, nullptr, 0));
}

TEST(Crc, MatchesBitwiseAtEveryLengthAndAlignment) {
    uint8_t buffer[300];
    uint32_t x = 1;
    // Repeatable pseudo-random bytes, taken from bits 16 to 23 because the low bits of such a
    // generator repeat after short periods.
    for (uint8_t & b : buffer) {
        x = x * 1103515245 + 12345;
        b = (uint8_t)(x >> 16);
    }
    // Lengths across the 8-byte groups and the 16- and 64-byte folding blocks, from
    // every misalignment.
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t len = 0; len + offset <= 280; ++len)
            ASSERT_EQ(CrcBitwise(0, buffer + offset, len), CrcCompute(0, buffer + offset, len)) << offset << "+" << len;
    }
    EXPECT_EQ(CrcBitwise(0x9E3779B9, buffer, sizeof(buffer)), CrcCompute(0x9E3779B9, buffer, sizeof(buffer)));
}

TEST(Crc, ContinuesAcrossPieces) {
    const char * text = "The quick brown fox jumps over the lazy dog";
    size_t len = strlen(text);
    uint32_t whole = CrcCompute(0, text, len);
    // Splits at 0 and at len leave one of the two pieces empty.
    for (size_t split = 0; split <= len; ++split)
        ASSERT_EQ(whole, CrcCompute(CrcCompute(0, text, split), text + split, len - split)) << split;
}

TEST(CrcDeath, NullDataWithLength) {
    EXPECT_EXIT(CrcCompute(0, nullptr, 1), ::testing::ExitedWithCode(1), "!bytes");
}
