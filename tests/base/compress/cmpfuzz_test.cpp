// Mutated streams: CmpDecompress must fail cleanly or decode, never read outside its
// inputs (each ends at an inaccessible page) or write past its output.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdint>
#include <random>
#include <vector>
#include "base/compress/cmp.h"
#include "support/pageend.h"

typedef std::vector<uint8_t> Bytes;

static Bytes Sample (size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        // Words of a few letters, numbers and runs: plenty of matches of all lengths.
        switch (rng() % 4) {
            case 0:  for (unsigned i = 0, k = 2 + rng() % 6; i < k; ++i) b.push_back((uint8_t)('a' + rng() % 8)); break;
            case 1:  b.push_back((uint8_t)rng()); break;
            case 2:  b.insert(b.end(), rng() % 300, (uint8_t)(rng() % 4)); break;
            default:
                if (b.size() > 40) {
                    const size_t from = b.size() - 1 - rng() % 40;
                    for (unsigned k = 0, len = 1 + rng() % 40; k < len; ++k)
                        b.push_back(b[from + k]);
                }
                break;
        }
    }
    b.resize(n);
    return b;
}

TEST(CmpDecompress, FuzzedStreams) {
    struct Base { Bytes source; Bytes old; Bytes stream; };
    std::vector<Base> bases;
    for (unsigned i = 0; i < 4; ++i) {
        Base base;
        base.source = Sample(3000 + 9000 * i, i);
        if (i & 1) {
            base.old = Sample(base.source.size() + 500, i);            // a similar old version
            memcpy(base.old.data() + 200, base.source.data(), base.source.size() / 2);
        }
        base.stream.resize(base.source.size());
        unsigned bytes = 0;
        CmpCompress(base.stream.data(), &bytes, base.source.data(), (unsigned)base.source.size(),
                    base.old.empty() ? nullptr : base.old.data(), (unsigned)base.old.size(), 0);
        ASSERT_LT(bytes, base.source.size());
        base.stream.resize(bytes);
        bases.push_back(base);
    }

    const size_t maxOutput = 64 * 1024;
    const unsigned GUARD = 64;
    CPageEndBuffer input(maxOutput);
    CPageEndBuffer oldInput(maxOutput);
    Bytes output(maxOutput + GUARD);

    std::mt19937 rng(20240601);
    // A fixed number of runs (well under a second), so every machine checks the same streams.
    const unsigned RUNS = 10000;
    unsigned decoded = 0;
    for (unsigned runs = 0; runs < RUNS; ++runs) {
        const Base & base = bases[rng() % bases.size()];
        Bytes stream = base.stream;
        size_t outputBytes = base.source.size();
        bool mustFail = false;
        switch (rng() % 6) {
            case 0: case 1: {                     // flip a few bits
                for (unsigned k = 0, flips = 1 + rng() % 8; k < flips; ++k)
                    stream[rng() % stream.size()] ^= (uint8_t)(1u << (rng() % 8));
                break;
            }
            case 2: {                             // overwrite a run of bytes
                const size_t at = rng() % stream.size();
                for (size_t k = at; k < stream.size() && k < at + 1 + rng() % 16; ++k)
                    stream[k] = (uint8_t)rng();
                break;
            }
            case 3:                               // cut short
                stream.resize(rng() % stream.size());
                mustFail = true;
                break;
            case 4:                               // wrong output size
                outputBytes = stream.size() + 1 + rng() % (maxOutput - stream.size() - 1);
                mustFail = outputBytes > base.source.size();
                break;
            default:                              // noise
                stream.resize(rng() % 2000);
                for (uint8_t & b : stream)
                    b = (uint8_t)rng();
                if (stream.size() >= outputBytes)
                    outputBytes = stream.size() + 1;
                break;
        }
        memset(output.data(), 0xA5, output.size());
        const uint8_t * in  = input.Place(stream.data(), stream.size());
        const uint8_t * old = base.old.empty() ? nullptr : oldInput.Place(base.old.data(), base.old.size());
        const int result = CmpDecompress(output.data(), (unsigned)outputBytes, in, (unsigned)stream.size(),
                                         old, (unsigned)base.old.size());
        ASSERT_TRUE(result == 0 || result == 1) << "run " << runs;
        if (mustFail) {
            ASSERT_EQ(0, result) << "run " << runs << ": truncated or oversized stream decoded";
        }
        decoded += result;
        for (size_t k = outputBytes; k < outputBytes + GUARD; ++k)
            ASSERT_EQ(0xA5, output[k]) << "run " << runs << ": wrote past the output";
    }
    printf("%u mutated streams, %u decoded without complaint\n", RUNS, decoded);
}

// Streams mostly of literals, of many sizes, so that the decoder's fast loop stops
// at every distance from the ends of its input and output. Both end at an
// inaccessible page: an over-read or an overrunning copy faults.
TEST(CmpDecompress, LiteralStreamsAtPageEnds) {
    const size_t maxBytes = 40000;
    CPageEndBuffer input(maxBytes);
    CPageEndBuffer output(maxBytes);
    std::mt19937 rng(99);
    std::geometric_distribution<unsigned> skewed(0.03);
    for (size_t n = 1000; n < maxBytes; n = n * 9 / 8 + 1) {
        Bytes source(n);
        for (uint8_t & b : source)
            b = (uint8_t)skewed(rng);
        Bytes stream(n);
        unsigned bytes = 0;
        CmpCompress(stream.data(), &bytes, source.data(), (unsigned)n, nullptr, 0, 0);
        ASSERT_LT(bytes, n) << n;
        stream.resize(bytes);

        uint8_t * out = output.Tail(n);
        ASSERT_EQ(1, CmpDecompress(out, (unsigned)n, input.Place(stream.data(), bytes), bytes, nullptr, 0)) << n;
        EXPECT_EQ(0, memcmp(out, source.data(), n)) << n;
        // One byte short: the last symbols may sit in the padding of the last word,
        // so it can be accepted, but nothing may be written past the end.
        uint8_t * shorter = output.Tail(n - 1);
        if (CmpDecompress(shorter, (unsigned)n - 1, input.Place(stream.data(), bytes), bytes, nullptr, 0)) {
            EXPECT_EQ(0, memcmp(shorter, source.data(), n - 1)) << n;
        }
        for (size_t cut = bytes > 64 ? bytes - 64 : 0; cut < bytes; ++cut)
            ASSERT_EQ(0, CmpDecompress(out, (unsigned)n, input.Place(stream.data(), cut), (unsigned)cut, nullptr, 0)) << n << " cut at " << cut;
    }
}
