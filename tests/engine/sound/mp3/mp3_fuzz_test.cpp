// Damaged sound files: bit flips, changed bytes and cuts of the corpus and crafted files,
// and random data. Each input ends at an inaccessible page and the destination has
// guard bytes after it: the decoder must return only 1, 0 or -2 with counts that add
// up, never read past its input or write past its output, and decode an input the
// same way twice.
#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>
#include "engine/sound/mp3/mp3.h"
#include "corpus.h"
#include "support/pageend.h"

using corpus::Bytes;

namespace {

const unsigned GUARD = 64;
const unsigned MAX_CALLS = 4000;
const unsigned MIN_RUNS = 200;       // always, however loaded the machine
const unsigned MAX_RUNS = 2000;      // or until the time below has passed

struct Outcome {
    std::vector<uint8_t> pcm;
    std::vector<int>     results;
};

// Decodes until 0 (going on after -2), checking the counts of every call.
::testing::AssertionResult DecodeChecked (Mp3Stream * mp, const uint8_t * in, unsigned bytes, unsigned capacity,
                                          std::vector<uint8_t> & out, Outcome * outcome) {
    out.assign(capacity + GUARD, 0xA5);
    outcome->pcm.clear();
    outcome->results.clear();
    if (!Mp3Open(mp, in, bytes, nullptr))
        return ::testing::AssertionSuccess();
    void * dst = out.data();
    unsigned left = capacity;
    for (unsigned calls = 0; calls < MAX_CALLS; ++calls) {
        void * const before = dst;
        const unsigned leftBefore = left;
        const int result = Mp3Decode(mp, &dst, &left);
        outcome->results.push_back(result);
        if (result != 1 && result != 0 && result != -2)
            return ::testing::AssertionFailure() << "result " << result;
        const size_t advanced = (uint8_t *)dst - (uint8_t *)before;
        if (result != 1 && (dst != before || left != leftBefore))
            return ::testing::AssertionFailure() << "result " << result << " moved the destination";
        if (result == 1 && (advanced != leftBefore - left || advanced == 0 || advanced > 4608))
            return ::testing::AssertionFailure() << "advanced " << advanced << " for " << leftBefore - left << " bytes";
        if (result == 1)
            outcome->pcm.insert(outcome->pcm.end(), (uint8_t *)before, (uint8_t *)dst);
        if (result == 0)
            break;
    }
    for (unsigned k = 0; k < GUARD; ++k)
        if (out[capacity + k] != 0xA5)
            return ::testing::AssertionFailure() << "wrote past the destination";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(Mp3Fuzz, DamagedFiles) {
    Mp3Startup();
    std::vector<Bytes> bases;
    for (const corpus::Entry & e : corpus::List()) {
        Bytes b = corpus::Mp3(e);
        if (b.size() > 12000)
            b.resize(12000);                         // enough frames to fill the reservoir
        bases.push_back(b);
    }
    ASSERT_FALSE(bases.empty());

    static Mp3Stream s_first, s_second;
    CPageEndBuffer input(16384);
    std::vector<uint8_t> out;
    std::mt19937 rng(20240757);
    const auto start = std::chrono::steady_clock::now();
    unsigned runs = 0, framesOut = 0;
    for (; runs < MAX_RUNS; ++runs) {
        if (runs >= MIN_RUNS && std::chrono::steady_clock::now() - start > std::chrono::seconds(5))
            break;
        Bytes data = bases[rng() % bases.size()];
        switch (rng() % 5) {
            case 0:                                   // flip a few bits
                for (unsigned k = 0, n = 1 + rng() % 16; k < n; ++k)
                    data[rng() % data.size()] ^= (uint8_t)(1u << (rng() % 8));
                break;
            case 1: {                                 // overwrite runs of bytes
                for (unsigned k = 0, n = 1 + rng() % 4; k < n; ++k) {
                    const size_t at = rng() % data.size();
                    for (size_t i = at; i < data.size() && i < at + 1 + rng() % 24; ++i)
                        data[i] = (uint8_t)rng();
                }
                break;
            }
            case 2:                                   // cut short, or its head cut off
                if (rng() & 1)
                    data.resize(rng() % data.size());
                else
                    data.erase(data.begin(), data.begin() + rng() % data.size());
                break;
            case 3:                                   // side information and headers hit hard
                for (unsigned k = 0, n = 1 + rng() % 6; k < n; ++k) {
                    for (size_t i = 0; i + 1 < data.size(); ++i) {
                        if (data[i] == 0xFF && (data[i + 1] & 0xE0) == 0xE0 && rng() % 8 == 0) {
                            const size_t at = i + 2 + rng() % 34;
                            if (at < data.size())
                                data[at] = (uint8_t)rng();
                        }
                    }
                }
                break;
            default:                                  // random data with sync words sown in
                data.resize(rng() % 8000);
                for (uint8_t & b : data)
                    b = (uint8_t)rng();
                for (size_t i = 0; i + 1 < data.size(); i += 1 + rng() % 600) {
                    data[i] = 0xFF;
                    data[i + 1] = (uint8_t)(0xE2 | (rng() & 0x1D));   // Layer III, any version
                }
                break;
        }
        const unsigned capacity = rng() % 4 == 0 ? (unsigned)(rng() % 6000) : 65536;
        const uint8_t * in = input.Place(data.data(), data.size());
        Outcome first, second;
        ASSERT_TRUE(DecodeChecked(&s_first, in, (unsigned)data.size(), capacity, out, &first)) << "run " << runs;
        ASSERT_TRUE(DecodeChecked(&s_second, in, (unsigned)data.size(), capacity, out, &second)) << "run " << runs;
        ASSERT_EQ(first.results, second.results) << "run " << runs;
        ASSERT_TRUE(first.pcm == second.pcm) << "run " << runs << ": decoded differently the second time";
        framesOut += (unsigned)first.results.size();
    }
    printf("%u damaged inputs, %u decode calls\n", runs, framesOut);
}
