// Compressed stream against zlib (deflate level 6, inflate) on generated inputs:
// size ratios and MB/s of both directions, measured in the same run.
#include <windows.h>
#include <zlib.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "base/compress/cmp.h"
#include "benchtime.h"

// Builds inputs from fixed seeds, then times whole-buffer compression and decompression of each
// one. Every generated buffer goes through Report, which runs the cmp codec first and zlib second
// and prints both results with their quotients. Both runners time through BestTime, and they check
// the round trip after the clock has stopped. The optional old buffer reaches the cmp calls alone.
// A failed round trip prints a line and leaves the exit code at 0.
typedef std::vector<uint8_t> Bytes;

const size_t INPUT_BYTES = 4 << 20;

// Best time of several runs of fn, at least minSeconds in total.
template <class Fn>
static double BestTime (Fn fn, double minSeconds = 0.5) {
    double best = 1e30, total = 0;
    // At least three runs, then more until the total reaches minSeconds: a 0.2 s fn runs 3 times,
    // a 10 ms fn about 50 times. Taking the minimum drops runs that the system slowed down.
    for (unsigned i = 0; i < 3 || total < minSeconds; ++i) {
        const double t0 = BenchSeconds();
        fn();
        const double t = BenchSeconds() - t0;
        total += t;
        if (t < best)
            best = t;
    }
    return best;
}

//===========================================================================
// Inputs
//===========================================================================
// Prose from a Zipf-distributed vocabulary of made-up words.
static Bytes MakeText (unsigned seed) {
    std::mt19937 rng(seed);
    static const char * const s_syllables[] = {
        "ka", "ren", "to", "mi", "sha", "dor", "el", "vin", "qua", "li", "mar", "os", "the", "an", "ur", "ix",
    };
    std::vector<std::string> words;
    for (unsigned i = 0; i < 3000; ++i) {
        std::string w;
        // n is drawn once, in the initializer, so a word has 1 to 3 syllables. Drawing it in the
        // condition would give a new limit at each step.
        for (unsigned k = 0, n = 1 + rng() % 3; k < n; ++k)
            w += s_syllables[rng() % 16];
        words.push_back(w);
    }
    std::vector<double> weights;
    for (unsigned i = 0; i < words.size(); ++i)
        weights.push_back(1.0 / (i + 1));
    // The distribution normalizes the weights, so they need not add up to 1. Entry 0 is picked
    // twice as often as entry 1 and 3000 times as often as the last.
    std::discrete_distribution<unsigned> pick(weights.begin(), weights.end());
    std::string s;
    while (s.size() < INPUT_BYTES) {
        for (unsigned k = 0, n = 4 + rng() % 14; k < n; ++k) {
            if (k)
                s += ' ';
            s += words[pick(rng)];
        }
        s += (rng() % 5) ? ". " : ".\r\n";
    }
    // The last sentence usually runs past the limit, so the text is cut to exactly INPUT_BYTES.
    return Bytes(s.begin(), s.begin() + INPUT_BYTES);
}

// A model-like file: vertex records (smooth floats, normals, uvs) and index lists.
static Bytes MakeBinary (unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> step(0.0f, 0.05f);
    Bytes b;
    float x = 0, y = 0, z = 0;
    while (b.size() < INPUT_BYTES) {
        for (unsigned v = 0; v < 1000; ++v) {
            x += step(rng); y += step(rng); z += step(rng);
            // The uvs walk a grid 64 wide: v = 999 gives 39/64 and 15/16.
            const float rec[8] = { x, y, z, 0.0f, 1.0f, 0.0f, (float)(v % 64) / 64.0f, (float)(v / 64) / 16.0f };
            b.insert(b.end(), (const uint8_t *)rec, (const uint8_t *)rec + sizeof(rec));
        }
        for (unsigned i = 0; i < 3000; ++i) {
            // Neighbouring indices stay close: i = 7 gives 2 + 1 plus 0 to 2, so 3 to 5.
            const uint16_t index = (uint16_t)(i / 3 + (i % 3) + rng() % 3);
            b.insert(b.end(), (const uint8_t *)&index, (const uint8_t *)&index + 2);
        }
    }
    // A block is 1000 * 32 + 3000 * 2 = 38000 bytes, which does not divide INPUT_BYTES, so the
    // last block is cut short.
    b.resize(INPUT_BYTES);
    return b;
}

// Data that is already compressed (deflate output of other text).
static Bytes MakeCompressed (unsigned seed) {
    Bytes text = MakeText(seed);
    text.resize(INPUT_BYTES * 3);
    // Fills the two added thirds from bytes up to INPUT_BYTES back, which are already written
    // because the offset stays below 1000. Consecutive bytes come from places 920 ahead or 80
    // behind, which breaks up the words: index 4194304 takes byte 376, the next one byte 296.
    for (size_t i = INPUT_BYTES; i < text.size(); ++i)
        text[i] = text[i - INPUT_BYTES + (i * 7919) % 1000];
    uLongf bytes = compressBound((uLong)text.size());
    Bytes out(bytes);
    compress2(out.data(), &bytes, text.data(), (uLong)text.size(), 9);
    // Output shorter than INPUT_BYTES is kept whole, so this input can be smaller than the others.
    // A cut stream does no harm, since it serves as plain bytes and is not inflated.
    out.resize(bytes < INPUT_BYTES ? bytes : INPUT_BYTES);
    return out;
}

//===========================================================================
struct Result {
    double ratio;          // compressed / source
    double compressMBs;
    double decompressMBs;
};

// Both directions must get the same old buffer; without one they get a null pointer and length 0.
static Result RunCmp (const Bytes & source, const Bytes * old) {
    Bytes packed(source.size());
    unsigned bytes = 0;
    const double tc = BestTime([&] {
        CmpCompress(packed.data(), &bytes, source.data(), (unsigned)source.size(),
                    old ? old->data() : nullptr, old ? (unsigned)old->size() : 0, 0);
    });
    packed.resize(bytes);
    Bytes out(source.size());
    int ok = 0;
    const double td = BestTime([&] {
        ok = CmpDecompress(out.data(), (unsigned)out.size(), packed.data(), (unsigned)packed.size(),
                           old ? old->data() : nullptr, old ? (unsigned)old->size() : 0);
    });
    if (!ok || out != source)
        printf("  ROUND TRIP FAILED\n");
    // Both speeds count source bytes, not packed ones, so they can be compared across codecs with
    // different ratios.
    const double mb = (double)source.size() / (1 << 20);
    return { (double)bytes / (double)source.size(), mb / tc, mb / td };
}

static Result RunZlib (const Bytes & source) {
    uLongf bytes = compressBound((uLong)source.size());
    Bytes packed(bytes);
    const double tc = BestTime([&] {
        // compress2 replaces bytes with the packed size, so each run must set the capacity again;
        // otherwise the second run would get just the first run's output size.
        bytes = (uLongf)packed.size();
        compress2(packed.data(), &bytes, source.data(), (uLong)source.size(), 6);
    });
    packed.resize(bytes);
    Bytes out(source.size());
    int rc = Z_OK;
    const double td = BestTime([&] {
        uLongf outBytes = (uLongf)out.size();
        rc = uncompress(out.data(), &outBytes, packed.data(), (uLong)packed.size());
    });
    if (rc != Z_OK || out != source)
        printf("  ZLIB ROUND TRIP FAILED\n");
    const double mb = (double)source.size() / (1 << 20);
    return { (double)bytes / (double)source.size(), mb / tc, mb / td };
}

static void Report (const char * name, const Bytes & source, const Bytes * old = nullptr) {
    const Result cmp  = RunCmp(source, old);
    const Result zlib = RunZlib(source);
    // In the size column a quotient below 1 favours cmp (0.30 against 0.40 gives 0.75); in the
    // speed columns a quotient above 1 does.
    printf("%-12s %6.3f %6.3f %5.2f | %7.1f %7.1f %5.2f | %7.1f %7.1f %5.2f\n", name,
           cmp.ratio, zlib.ratio, cmp.ratio / zlib.ratio,
           cmp.compressMBs, zlib.compressMBs, cmp.compressMBs / zlib.compressMBs,
           cmp.decompressMBs, zlib.decompressMBs, cmp.decompressMBs / zlib.decompressMBs);
}

int main () {
    printf("%u-byte inputs. size: compressed/source; speed: MB/s of source bytes; x: cmp/zlib\n", (unsigned)INPUT_BYTES);
    printf("%-12s %6s %6s %5s | %7s %7s %5s | %7s %7s %5s\n", "input",
           "size", "zlib", "x", "comp", "deflate", "x", "decomp", "inflate", "x");
    const Bytes text   = MakeText(1);
    const Bytes binary = MakeBinary(2);
    Report("text", text);
    Report("binary", binary);
    Report("compressed", MakeCompressed(3));

    // Delta against an earlier version with scattered edits (zlib: no old source).
    Bytes edited = text;
    std::mt19937 rng(4);
    // Positions may repeat and a new letter may equal the old one, so at most 2000 bytes differ.
    for (unsigned i = 0; i < 2000; ++i)
        edited[rng() % edited.size()] = (uint8_t)('a' + rng() % 26);
    Report("text delta", edited, &text);
    return 0;
}
