// Canonical prefix codes: building them from frequencies, writing and reading code
// tables, and the decoder's lookup tables.
#include <algorithm>
#include <cstring>
#include "base/compress/cmphuff.h"

const unsigned MAX_POSSIBLE_BITS = 48;     // deepest tree the fold is prepared for

//===========================================================================
// The fixed code of the run symbols that carry code tables. Row r lists the bit
// counts of runs of r + 1 symbols, column b the bit count b they assign.
//===========================================================================
static const uint8_t s_runBitCount[HUFF_RUN_SYMBOLS] = {
     4, 10, 10,  7,  6,  6,  5,  4,  3,  3,  3,  4,  4,  7, 11, 15, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
     6, 16, 13,  9,  8,  7,  7,  7,  6,  5,  5,  6,  6, 10, 13, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
     6, 16, 16, 10, 10, 10,  9,  8,  7,  7,  6,  8,  8, 11, 14, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
     9, 16, 16,  9, 11, 10, 10,  9,  9,  8,  8, 11, 11, 14, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
    10, 16, 16, 12, 11, 11, 12, 10,  9,  9, 10, 11, 13, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
     9, 16, 16, 16, 11, 11, 12, 12, 10, 10, 11, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
    10, 16, 16, 16, 13, 16, 14, 12, 11, 10, 12, 16, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
     5, 16, 16, 16, 13, 11, 13, 12,  9, 10, 15, 16, 14, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
};

// The encoder's form: every run code fits a byte, since long codes count down to 0.
struct HuffRunCodes {
    uint8_t code[HUFF_RUN_SYMBOLS];
    constexpr HuffRunCodes () : code() {
        int c = 1;
        for (unsigned bits = 1; bits <= 16; ++bits) {
            for (unsigned s = 0; s < HUFF_RUN_SYMBOLS; ++s) {
                if (s_runBitCount[s] == bits)
                    code[s] = (uint8_t)c--;
            }
            c = 2 * c + 1;
        }
    }
};
static constexpr HuffRunCodes s_runCodes;

// The decoder's form, built on first use.
static const HuffDecodeTable & RunDecodeTable () {
    struct Builder {
        HuffDecodeTable table;
        Builder () {
            const bool valid = table.Build(s_runBitCount, HUFF_RUN_SYMBOLS, nullptr, HUFF_RUN_SYMBOLS);
            ASSERT(valid);
        }
    };
    static const Builder s_builder;
    return s_builder.table;
}

//===========================================================================
bool HuffFirstCodes (const unsigned counts[HUFF_MAX_BITS + 1], uint32_t first[HUFF_MAX_BITS + 1]) {
    // 64 bits: an over-filled table may drive the running value far below zero.
    int64_t c = 1;
    first[0] = 0;
    for (unsigned bits = 1; bits <= HUFF_MAX_BITS; ++bits) {
        if (counts[bits]) {
            if (c - (int64_t)counts[bits] + 1 < 0)
                return false;
            first[bits] = (uint32_t)c;
            c -= counts[bits];
        }
        else {
            first[bits] = 0;
        }
        c = 2 * c + 1;
    }
    return true;
}

//===========================================================================
// HuffCodeTable
//===========================================================================
bool HuffCodeTable::Assign (unsigned symbols, const uint8_t bitCounts[]) {
    ASSERT(symbols <= HUFF_MAX_SYMBOLS);
    unsigned counts[HUFF_MAX_BITS + 1] = {};
    for (unsigned s = 0; s < symbols; ++s) {
        ASSERT(bitCounts[s] <= HUFF_MAX_BITS);
        ++counts[bitCounts[s]];
    }
    uint32_t next[HUFF_MAX_BITS + 1];
    if (!HuffFirstCodes(counts, next))
        return false;
    m_symbolCount = symbols;
    for (unsigned s = 0; s < symbols; ++s) {
        const unsigned bits = bitCounts[s];
        m_bitCount[s] = (uint8_t)bits;
        m_code[s]     = bits ? next[bits]-- : 0;
    }
    return true;
}

void HuffCodeTable::Build (unsigned symbols, const uint32_t freq[], CmpBitWriter * writer) {
    ASSERT(symbols <= HUFF_MAX_SYMBOLS);
    unsigned used = symbols;
    while (used && !freq[used - 1])
        --used;

    // Falling frequency, equal frequencies by rising symbol; absent symbols dropped.
    uint16_t sorted[HUFF_MAX_SYMBOLS];
    unsigned n = 0;
    for (unsigned s = 0; s < used; ++s) {
        if (freq[s])
            sorted[n++] = (uint16_t)s;
    }
    std::sort(sorted, sorted + n, [freq] (uint16_t a, uint16_t b) {
        return freq[a] != freq[b] ? freq[a] > freq[b] : a < b;
    });

    uint8_t bitCounts[HUFF_MAX_SYMBOLS] = {};
    if (n >= 2) {
        // Two-queue tree in one array of non-decreasing weights: leaves come from the
        // least frequent upward, internal nodes combine the two oldest waiting nodes.
        uint64_t weight[2 * HUFF_MAX_SYMBOLS];
        uint16_t parent[2 * HUFF_MAX_SYMBOLS];
        bool     isLeaf[2 * HUFF_MAX_SYMBOLS];
        const unsigned nodes = 2 * n - 1;
        unsigned count   = 0;
        unsigned combine = 0;        // oldest node not yet combined
        unsigned leaf    = n;        // leaves left, taken from sorted[leaf - 1]
        while (count < nodes) {
            const unsigned waiting = count - combine;
            isLeaf[count] = leaf && (waiting < 2 || freq[sorted[leaf - 1]] <= weight[combine] + weight[combine + 1]);
            if (isLeaf[count]) {
                weight[count++] = freq[sorted[--leaf]];
            }
            else {
                weight[count] = weight[combine] + weight[combine + 1];
                parent[combine++] = (uint16_t)count;
                parent[combine++] = (uint16_t)count;
                ++count;
            }
        }

        // Leaves per depth; parents always follow their children in the array.
        uint8_t  depth[2 * HUFF_MAX_SYMBOLS];
        unsigned groupCount[MAX_POSSIBLE_BITS + 1] = {};
        depth[nodes - 1] = 0;
        for (unsigned i = nodes - 1; i-- > 0; ) {
            depth[i] = (uint8_t)(depth[parent[i]] + 1);
            ASSERT(depth[i] < MAX_POSSIBLE_BITS);
            if (isLeaf[i])
                ++groupCount[depth[i]];
        }
        ASSERT(!groupCount[0]);

        // Fold depths beyond the longest code back, keeping the code complete.
        for (unsigned i = MAX_POSSIBLE_BITS; i > HUFF_MAX_BITS; --i) {
            while (groupCount[i]) {
                unsigned j = i - 2;
                while (!groupCount[j])
                    --j;
                groupCount[i]     -= 2;
                groupCount[i - 1] += 1;
                groupCount[j + 1] += 2;
                groupCount[j]     -= 1;
            }
        }

        // The most frequent symbols take the shortest codes.
        unsigned next = 0;
        for (unsigned bits = 1; bits <= HUFF_MAX_BITS; ++bits) {
            for (unsigned k = 0; k < groupCount[bits]; ++k)
                bitCounts[sorted[next++]] = (uint8_t)bits;
        }
        ASSERT(next == n);
    }

    const bool valid = Assign(used, bitCounts);
    ASSERT(valid);
    if (writer)
        WriteTable(writer);
}

void HuffWriteTable (CmpBitWriter * writer, const uint8_t bitCounts[], unsigned symbols) {
    ASSERT(symbols < HUFF_TABLE_SYMBOLS);
    writer->Write(16, symbols);
    for (unsigned k = symbols; k; ) {
        const unsigned bitCount = bitCounts[k - 1];
        unsigned count = 0;          // symbols in the run after the first
        while (count < HUFF_MAX_RUN - 1 && count + 1 < k && bitCounts[k - 2 - count] == bitCount)
            ++count;
        k -= count + 1;
        ASSERT(count <= 7);
        ASSERT(bitCount <= 0x1f);
        const unsigned runSymbol = bitCount + 32 * count;
        writer->Write(s_runBitCount[runSymbol], s_runCodes.code[runSymbol]);
    }
}

//===========================================================================
// HuffDecodeTable
//===========================================================================
HuffDecodeTable::HuffDecodeTable () : m_longRecords(0) {
    Clear();
}

void HuffDecodeTable::Clear () {
    for (uint32_t & entry : m_fast)
        entry = HUFF_ENTRY_INVALID;
    m_longRecords = 0;
    m_longEntries.SetCount(0);
}

static inline uint32_t MakeEntry (unsigned symbol, unsigned bitCount, const uint32_t info[], unsigned infoCount) {
    if (symbol >= infoCount)
        return HUFF_ENTRY_INVALID | bitCount;
    const uint32_t value = info ? info[symbol] : symbol;
    ASSERT(value <= HUFF_INFO_MAX);
    return value << HUFF_ENTRY_INFO_SHIFT | bitCount;
}

bool HuffDecodeTable::Build (const uint8_t bitCounts[], unsigned symbols, const uint32_t info[], unsigned infoCount) {
    ASSERT(symbols <= HUFF_TABLE_SYMBOLS);
    Clear();
    if (!symbols)
        return true;                              // every pattern decodes as invalid

    unsigned counts[HUFF_MAX_BITS + 1] = {};
    for (unsigned s = 0; s < symbols; ++s) {
        ASSERT(bitCounts[s] <= HUFF_MAX_BITS);
        ++counts[bitCounts[s]];
    }
    if (counts[0] == symbols) {
        // No code present: the highest symbol is the only one and costs no bits.
        const uint32_t entry = MakeEntry(symbols - 1, 0, info, infoCount);
        for (uint32_t & e : m_fast)
            e = entry;
        return true;
    }

    uint32_t next[HUFF_MAX_BITS + 1];
    if (!HuffFirstCodes(counts, next))
        return false;

    // Long codes: one record per bit count, entries grouped by bit count.
    unsigned position[HUFF_MAX_BITS + 1] = {};
    unsigned longTotal = 0;
    for (unsigned bits = HUFF_FAST_BITS + 1; bits <= HUFF_MAX_BITS; ++bits) {
        if (!counts[bits])
            continue;
        LongRecord & record = m_long[m_longRecords++];
        record.smallest = (next[bits] - counts[bits] + 1) << (32 - bits);
        record.last     = longTotal + counts[bits] - 1;
        record.count    = counts[bits];
        record.bitCount = bits;
        position[bits]  = longTotal;
        longTotal      += counts[bits];
    }
    m_longEntries.SetCount(longTotal);

    for (unsigned s = 0; s < symbols; ++s) {
        const unsigned bits = bitCounts[s];
        if (!bits)
            continue;
        const uint32_t code  = next[bits]--;
        const uint32_t entry = MakeEntry(s, bits, info, infoCount);
        if (bits <= HUFF_FAST_BITS) {
            const unsigned first = code << (HUFF_FAST_BITS - bits);
            const unsigned fill  = 1u << (HUFF_FAST_BITS - bits);
            for (unsigned i = 0; i < fill; ++i)
                m_fast[first + i] = entry;
        }
        else {
            m_fast[code >> (bits - HUFF_FAST_BITS)] = HUFF_ENTRY_LONG;
            m_longEntries[position[bits]++] = entry;
        }
    }
    return true;
}

uint32_t HuffDecodeTable::LookupLong (uint32_t look) const {
    // Longer codes are numerically smaller, so the first bit count whose smallest
    // code is not above the look-ahead is the only one that can hold it.
    for (unsigned r = 0; r < m_longRecords; ++r) {
        const LongRecord & record = m_long[r];
        if (look < record.smallest)
            continue;
        const uint32_t offset = (look - record.smallest) >> (32 - record.bitCount);
        if (offset >= record.count)
            return HUFF_ENTRY_INVALID;            // a gap left by an incomplete code
        return m_longEntries[record.last - offset];
    }
    return HUFF_ENTRY_INVALID;
}

bool HuffDecodeTable::Read (CmpBitReader * reader, const uint32_t info[], unsigned infoCount, uint8_t scratch[]) {
    const unsigned symbols = reader->Read(16);
    const HuffDecodeTable & runTable = RunDecodeTable();
    // Runs assign bit counts from the highest symbol down to symbol 0.
    for (unsigned k = symbols; k; ) {
        const uint32_t runSymbol = EntryInfo(runTable.Decode(reader));   // the run code is complete
        const unsigned bitCount  = runSymbol & 31;
        const unsigned count     = (runSymbol >> 5) + 1;
        if (count > k) {
            Clear();
            return false;
        }
        memset(scratch + k - count, (int)bitCount, count);
        k -= count;
    }
    return Build(scratch, symbols, info, infoCount);
}
