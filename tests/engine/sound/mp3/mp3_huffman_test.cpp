// The Huffman tables: every code of every table decodes to its values through the
// first-level table and through the tree, and each table is a complete prefix code.
#include <gtest/gtest.h>
#include <vector>
#include "engine/sound/mp3/mp3.h"
#include "engine/sound/mp3/mp3local.h"

using namespace IMp3;

namespace {

// Path bit k (from the first) of a stored code.
unsigned PathBit (unsigned code, unsigned length, unsigned k) {
    if (length <= 16)
        return (code >> k) & 1;
    const unsigned zeros = length - 16;
    return k < zeros ? 0 : (code >> (k - zeros)) & 1;
}

} // namespace

TEST(Mp3Huffman, EveryCodeDecodes) {
    Mp3Startup();
    static const uint8_t s_linbits[32] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13 };
    for (unsigned t = 0; t < HUFF_TABLES; ++t) {
        SCOPED_TRACE(testing::Message() << "table " << t);
        const HuffTable & table = g_tables.huff[t];
        if (t < 32) {
            EXPECT_EQ(table.linbits, s_linbits[t]);
        }
        const uint8_t * r = HuffRecords(t);
        EXPECT_EQ(table.tree == nullptr, *r == HUFF_RECORDS_END);
        if (!table.tree) {
            EXPECT_TRUE(t == 0 || t == 4 || t == 14);
            continue;
        }

        unsigned codes = 0;
        double kraft = 0;
        for (; *r != HUFF_RECORDS_END; r += 5, ++codes) {
            const unsigned x = r[0], y = r[1], length = r[2], code = r[3] | r[4] << 8;
            kraft += 1.0 / (double)(1u << length);
            unsigned first8 = 0;
            for (unsigned k = 0; k < HUFF_FIRST_BITS; ++k)
                first8 = first8 << 1 | (k < length ? PathBit(code, length, k) : 0);

            const HuffFirst entry = table.first[first8];
            if (length <= HUFF_FIRST_BITS) {
                EXPECT_EQ(entry.length, length) << "code " << codes;
                EXPECT_EQ(entry.value, x | y << 4) << "code " << codes;
            } else {
                EXPECT_GT(entry.length, HUFF_FIRST_BITS) << "code " << codes;   // the tree takes over
            }

            unsigned node = 0;
            for (unsigned k = 0; k < length; ++k) {
                ASSERT_EQ(table.tree[node].x, HUFF_NONE) << "code " << codes << " ends early";
                node = table.tree[node].child[PathBit(code, length, k)];
                ASSERT_NE(node, HUFF_NONE) << "code " << codes;
            }
            EXPECT_EQ(table.tree[node].x, x) << "code " << codes;
            EXPECT_EQ(table.tree[node].y, y) << "code " << codes;
        }
        const unsigned side = t >= 32 ? 0 : t < 2 ? 2 : t < 4 ? 3 : t < 7 ? 4 : t < 10 ? 6 : t < 13 ? 8 : 16;
        EXPECT_EQ(codes, t >= 32 ? 16u : side * side);
        EXPECT_DOUBLE_EQ(kraft, 1.0);                 // complete: no branch of the tree is unused
    }
}
