/*
 * Packs fields of 1 to 32 bits into a byte array and reads them back, expecting the same values in
 * the same order. The writer needs Init with a target array before Write, and Flush before the
 * array holds the last partial byte. The reader sets an error flag when asked for more bits than
 * remain, and a new Init clears it.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/bits.h"

TEST(Bits, WriterPacksLowBitsFirst) {
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    writer.Write(3, 5);
    // The first field fills bits 0 to 2 with 101, and the low five bits of 0xFF go above it,
    // giving 11111101 or 0xFD. The other three ones start the next byte, giving 0x07.
    writer.Write(8, 0xFF);
    EXPECT_EQ(1u, bytes.Count());               // the partial byte waits for Flush
    writer.Flush();
    ASSERT_EQ(2u, bytes.Count());
    EXPECT_EQ(0xFD, bytes[0]);
    EXPECT_EQ(0x07, bytes[1]);
    writer.Flush();                              // nothing waiting: nothing added
    EXPECT_EQ(2u, bytes.Count());
}

TEST(Bits, ReaderReadsBackAndNotesShortInput) {
    const uint8_t data[] = { 0xFD, 0x07 };
    CBitReader reader;
    reader.Init(data, sizeof(data));
    EXPECT_EQ(5u, reader.Read(3));
    EXPECT_EQ(1u, reader.BytesRead());
    // This field straddles both bytes: five bits come from 0xFD, then three from 0x07 are placed
    // above them.
    EXPECT_EQ(0xFFu, reader.Read(8));
    EXPECT_EQ(0u, reader.Read(0));               // a 0-bit read with data left: no error
    EXPECT_EQ(0u, reader.Read(5));
    EXPECT_FALSE(reader.Error());
    EXPECT_TRUE(reader.IsAtEnd());
    EXPECT_EQ(0u, reader.Read(0));               // nor at the end
    EXPECT_FALSE(reader.Error());
    EXPECT_EQ(0u, reader.Read(1));
    EXPECT_TRUE(reader.Error());

    // Asked for more than there is: the byte's bits, the flag, and then the end.
    const uint8_t one[] = { 0xA5 };
    reader.Init(one, 1);
    EXPECT_FALSE(reader.Error());                // Init clears it
    EXPECT_EQ(0xA5u, reader.Read(12));
    EXPECT_TRUE(reader.Error());
    EXPECT_TRUE(reader.IsAtEnd());
    EXPECT_EQ(1u, reader.BytesRead());

    reader.Init(nullptr, 0);
    EXPECT_TRUE(reader.IsAtEnd());
    EXPECT_EQ(0u, reader.Read(32));
    EXPECT_TRUE(reader.Error());
}

TEST(Bits, RoundTripOfMixedWidths) {
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    uint32_t x = 7;
    unsigned totalBits = 0;
    for (int i = 0; i < 2000; ++i) {
        x = x * 1664525 + 1013904223;
        unsigned width = 1 + x % 32;
        // Shifting a 32-bit value by 32 is undefined, so the full width gets its mask as a
        // constant.
        uint32_t value = (x * 2654435761u) & (width == 32 ? 0xFFFFFFFFu : (1u << width) - 1);
        writer.Write(width, value);
        totalBits += width;
    }
    writer.Flush();
    EXPECT_EQ((totalBits + 7) / 8, bytes.Count());

    CBitReader reader;
    reader.InitArray(bytes);
    // Restarting from the same seed regenerates the widths and values, so none of them need
    // storing.
    x = 7;
    for (int i = 0; i < 2000; ++i) {
        x = x * 1664525 + 1013904223;
        unsigned width = 1 + x % 32;
        uint32_t value = (x * 2654435761u) & (width == 32 ? 0xFFFFFFFFu : (1u << width) - 1);
        ASSERT_EQ(value, reader.Read(width)) << "field " << i << " width " << width;
    }
    EXPECT_FALSE(reader.Error());
    // The outer % 8 turns 8 into 0 when the fields end on a byte boundary. With 3 bits used in the
    // last byte it asks for the other 5.
    reader.Read((8 - totalBits % 8) % 8);        // the padding of the last byte
    EXPECT_TRUE(reader.IsAtEnd());
    EXPECT_FALSE(reader.Error());
}

TEST(BitsDeath, WriterChecksItsArguments) {
    EXPECT_EXIT({
        TArray<uint8_t> bytes;
        CBitWriter writer;
        writer.Init(&bytes);
        writer.Write(3, 8);
    }, ::testing::ExitedWithCode(1), "MathBitMaskCreate");
    EXPECT_EXIT({
        CBitWriter writer;
        writer.Write(3, 1);
    }, ::testing::ExitedWithCode(1), "m_targetArray");
    EXPECT_EXIT({
        TArray<uint8_t> bytes;
        CBitWriter writer;
        writer.Init(&bytes);
        writer.Write(33, 0);
    }, ::testing::ExitedWithCode(1), "count <= 8");
    EXPECT_EXIT({
        CBitReader reader;
        reader.Read(33);
    }, ::testing::ExitedWithCode(1), "bitCount <= 32");
}
