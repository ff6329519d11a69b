/*
 * Checks the compressor and the decompressor against each other and, separately, against the
 * stream format. Seeded generators make the inputs, and thin wrappers call the library, with guard
 * bytes behind the output when decompressing. Craft writes a stream from a list of symbols, so the
 * decoder can be tested on matches the encoder might not choose and on broken streams. Parse goes
 * the other way and turns a stream back into such a list, which shows the encoder's matches and
 * block cuts. Both use the length tables written out here, but take Huffman coding, bit access and
 * distance codes from the library.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>
#include "base/compress/cmp.h"
#include "base/compress/cmpdict.h"
#include "base/compress/cmphuff.h"

typedef std::vector<uint8_t> Bytes;

//===========================================================================
// Inputs
//===========================================================================
static Bytes RandomBytes (size_t n, unsigned seed) {
    // The standard fixes the output of mt19937 for a given seed, so a failing input can be made
    // again elsewhere. The generators here use its raw values with % or a cast, since the
    // library's distributions may differ between implementations.
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t & x : b)
        x = (uint8_t)rng();
    return b;
}

static Bytes Text (size_t n, unsigned seed) {
    static const char * const s_words[] = {
        "the", "archive", "holds", "every", "content", "file", "and", "a", "player", "walks",
        "through", "old", "maps", "while", "servers", "send", "agents", "of", "light", "stone",
        "river", "guild", "quest", "north", "gate", "opens", "at", "dawn", "with", "music",
    };
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        s += s_words[rng() % ARRSIZE(s_words)];
        // One draw in eleven ends a sentence with a full stop and a line break; the others add a
        // space.
        s += (rng() % 11) ? " " : ".\n";
    }
    // The loop overshoots by up to a word and its separator, so the text is cut to n. With n at 0
    // the loop does not run and the range is empty.
    return Bytes(s.begin(), s.begin() + n);
}

// Records of small integers and floats, like a table in a content file.
static Bytes Records (size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        // The buffer grows by 16 bytes a turn, so this is the record's number: 0, 1, 2 and so on.
        const uint32_t id    = (uint32_t)b.size() / 16;
        const float    x     = (float)(rng() % 1000) * 0.25f;
        // Sets one of the four lowest bits, giving 1, 2, 4 or 8. With the zero tail and the small
        // kinds, this leaves much of a record predictable.
        const uint16_t flags = (uint16_t)(1u << (rng() % 4));
        const uint16_t kind  = (uint16_t)(rng() % 6);
        uint8_t rec[16];
        memcpy(rec, &id, 4);
        memcpy(rec + 4, &x, 4);
        memcpy(rec + 8, &flags, 2);
        memcpy(rec + 10, &kind, 2);
        memset(rec + 12, 0, 4);
        b.insert(b.end(), rec, rec + 16);
    }
    // Cuts the last record when n is no multiple of 16; for the sizes used here, 150000 and
    // 100000, nothing is cut.
    b.resize(n);
    return b;
}

// A copy with scattered edits, insertions and deletions.
static Bytes Edited (const Bytes & base, unsigned edits, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b = base;
    for (unsigned i = 0; i < edits && !b.empty(); ++i) {
        // The position is drawn from the current size, so it stays valid as the copy grows and
        // shrinks; the loop's empty test keeps this from being a division by zero.
        const size_t at = rng() % b.size();
        // A replaced byte leaves the rest in place, while an insertion or deletion shifts what
        // follows by one. A delta against the base must therefore follow a drifting offset.
        switch (rng() % 3) {
            case 0: b[at] = (uint8_t)rng(); break;
            case 1: b.insert(b.begin() + at, (uint8_t)rng()); break;
            default: b.erase(b.begin() + at); break;
        }
    }
    return b;
}

static Bytes Pattern (size_t n, uint16_t pair) {
    // The low byte of pair comes first: 0xAA55 gives 55 AA 55 AA, as even positions shift by 0 and
    // odd ones by 8.
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = (uint8_t)(pair >> (8 * (i & 1)));
    return b;
}

static Bytes Concat (const Bytes & a, const Bytes & b) {
    Bytes c = a;
    c.insert(c.end(), b.begin(), b.end());
    return c;
}

//===========================================================================
// Helpers
//===========================================================================
static Bytes Compress (const Bytes & source, const Bytes * old = nullptr) {
    // One byte more than the source, so that data() points at real storage for an empty source
    // too; an empty vector may return null.
    Bytes out(source.size() + 1);
    // Starts at a size no test expects, so a call that left it unset would not pass for an empty
    // result.
    unsigned bytes = ~0u;
    CmpCompress(out.data(), &bytes, source.data(), (unsigned)source.size(),
                old ? old->data() : nullptr, old ? (unsigned)old->size() : 0, 0);
    out.resize(bytes);
    return out;
}

const unsigned GUARD_BYTES = 64;

// Decompresses into a buffer followed by guard bytes; checks the guard.
static int Decompress (const Bytes & compressed, size_t outputBytes, Bytes * output, const Bytes * old = nullptr) {
    // The output size passed on leaves out the guard, so a write of up to 64 bytes too far lands
    // in known bytes instead of foreign memory.
    Bytes buffer(outputBytes + GUARD_BYTES, 0xA5);
    const int result = CmpDecompress(buffer.data(), (unsigned)outputBytes, compressed.data(), (unsigned)compressed.size(),
                                     old ? old->data() : nullptr, old ? (unsigned)old->size() : 0);
    // Runs whatever the result was, so the tests of corrupt streams also check that a refused
    // stream wrote nothing into the guard.
    for (size_t i = outputBytes; i < buffer.size(); ++i)
        EXPECT_EQ(0xA5, buffer[i]) << "guard byte " << i - outputBytes << " overwritten";
    buffer.resize(outputBytes);
    // The buffer is handed over after a failure too, then holding whatever was written before it;
    // the result has to be looked at first.
    if (output)
        *output = buffer;
    return result;
}

// The coder's stream without the stored-copy rule.
static Bytes Encode (const Bytes & source, const Bytes * old = nullptr) {
    // Twice the source plus 1024 leaves room for the tables of a tiny source and for data that
    // grows when coded. CmpCompress would store such data instead.
    Bytes stream(source.size() * 2 + 1024);
    CmpBitWriter writer(stream.data(), (unsigned)stream.size());
    CmpDictEncode(&writer, source.data(), (unsigned)source.size(), old ? old->data() : nullptr, old ? (unsigned)old->size() : 0);
    // The writer may still hold bits of an unfinished word, so the flush has to come before the
    // size is read.
    writer.Flush();
    stream.resize(writer.BytesStored());
    return stream;
}

static unsigned StreamMode (const Bytes & compressed) {
    // Means something only for a coded stream: a stored copy has source bytes here. The round trip
    // tests therefore compare sizes before they ask for the mode.
    return compressed[3] >> 4;       // top nibble of the first little-endian word
}

//===========================================================================
// Round trips
//===========================================================================
TEST(Cmp, RoundTrips) {
    const Bytes text    = Text(200000, 1);
    const Bytes records = Records(150000, 2);
    const Bytes noise   = RandomBytes(70000, 3);
    struct Case {
        const char * name;
        Bytes        source;
        int          maxPercent;    // compressed size bound, in percent of the source
    };
    const Case cases[] = {
        { "empty",                Bytes(),                                  100 },
        { "one byte",             Bytes(1, 'x'),                            100 },
        { "four equal bytes",     Bytes(4, 'x'),                            100 },
        { "five equal bytes",     Bytes(5, 'x'),                            100 },
        { "incompressible",       noise,                                    100 },
        { "long run",             Bytes(1 << 20, 0x3C),                     1   },
        { "text",                 text,                                     40  },
        { "records",              records,                                  50  },
        { "noise then text",      Concat(noise, text),                      80  },
        { "repeated noise block", Concat(noise, Bytes(noise.begin(), noise.begin() + 30000)), 100 },
        { "two-byte pattern",     Pattern(100000, 0xAA55),                  1   },
    };
    for (const Case & c : cases) {
        const Bytes compressed = Compress(c.source);
        const size_t n = c.source.size();
        ASSERT_LE(compressed.size(), n) << c.name;
        // An equal size means a stored copy, which has no header to check. A smaller one is a
        // coded stream, which must save at least 4 bytes and consist of whole 32-bit words.
        if (compressed.size() < n) {
            EXPECT_LE(compressed.size() + 4, n) << c.name;
            EXPECT_EQ(0u, compressed.size() % 4) << c.name;
            EXPECT_EQ(CMP_MODE_DICT, StreamMode(compressed)) << c.name;
        }
        // Multiplying instead of dividing avoids rounding and a division by zero for the empty
        // source. The long run of 1048576 bytes may take at most 10485.
        EXPECT_LE(compressed.size() * 100, n * c.maxPercent) << c.name;
        Bytes output;
        ASSERT_EQ(1, Decompress(compressed, n, &output)) << c.name;
        EXPECT_TRUE(output == c.source) << c.name;
    }
}

TEST(Cmp, StoredAroundTheThreshold) {
    // Up to 4 bytes never shrink; a little above, a stream must save 4 bytes or be stored.
    for (size_t n = 0; n <= 40; ++n) {
        // A run, noise and text at each size give sources that shrink early, hardly at all and
        // somewhere between. The size also serves as the seed.
        for (const Bytes & source : { Bytes(n, 'q'), RandomBytes(n, (unsigned)n), Text(n, (unsigned)n) }) {
            const Bytes compressed = Compress(source);
            // Either the size forces a stored copy, or the compressor chose one; in both cases the
            // bytes must equal the source. The other branch holds coded streams, which must save 4
            // bytes.
            if (n <= 4 || compressed.size() == n) {
                EXPECT_EQ(n, compressed.size());
                EXPECT_TRUE(compressed == source) << "stored copy, size " << n;
            }
            else {
                EXPECT_LE(compressed.size() + 4, n);
            }
            Bytes output;
            ASSERT_EQ(1, Decompress(compressed, n, &output)) << "size " << n;
            EXPECT_TRUE(output == source) << "size " << n;
        }
    }
    // A short run is a literal and one overlapping match of 63. Bits: 8 header,
    // 214 literal/length table (two 1-bit codes among runs of zeros), 20 distance
    // table (one zero-bit code), 4 block size, 1 literal, 1 + 3 length: 251, 8 words.
    EXPECT_EQ(32u, Compress(Bytes(64, 'q')).size());
}

TEST(Cmp, DeltaRoundTrips) {
    const Bytes text    = Text(120000, 4);
    const Bytes records = Records(100000, 5);
    struct Case {
        const char * name;
        Bytes        old;
        Bytes        source;
        unsigned     mode;
        int          maxPercent;
    };
    // The size cases sit at the edges of what counts as a usable old source. For 120000 bytes of
    // text, an old source of 60000 gives a delta stream and 59999 a dictionary one; 240001, one
    // byte above twice the size, gives a dictionary one again.
    const Case cases[] = {
        { "identical",        text,                      text,                      CMP_MODE_DELTA, 1   },
        { "few edits",        text,                      Edited(text, 40, 6),       CMP_MODE_DELTA, 3   },
        { "edited records",   records,                   Edited(records, 300, 7),   CMP_MODE_DELTA, 10  },
        { "shifted",          text,                      Concat(Text(5000, 8), text), CMP_MODE_DELTA, 5 },
        { "dissimilar",       RandomBytes(90000, 9),     text,                      CMP_MODE_DELTA, 40  },
        { "half the size",    Bytes(text.begin(), text.begin() + 60000), text,      CMP_MODE_DELTA, 40  },
        { "old too small",    Bytes(text.begin(), text.begin() + 59999), text,      CMP_MODE_DICT,  40  },
        { "old too large",    Concat(text, Concat(text, Bytes(1, 0))), text,        CMP_MODE_DICT,  40  },
        { "tiny old source",  Bytes(1, 'x'),             Text(1000, 12),            CMP_MODE_DICT,  100 },
        { "noise, old noise", RandomBytes(50000, 10),    RandomBytes(50000, 11),    CMP_MODE_DELTA, 100 },
    };
    for (const Case & c : cases) {
        const Bytes compressed = Compress(c.source, &c.old);
        const size_t n = c.source.size();
        ASSERT_LE(compressed.size(), n) << c.name;
        // The mode is checked only for coded streams; noise against other noise may well end as a
        // stored copy.
        if (compressed.size() < n) {
            EXPECT_EQ(c.mode, StreamMode(compressed)) << c.name;
        }
        EXPECT_LE(compressed.size() * 100, n * c.maxPercent) << c.name;
        Bytes output;
        // The old source is passed for the dictionary streams as well, so the decoder must cope
        // with one that the stream does not use.
        ASSERT_EQ(1, Decompress(compressed, n, &output, &c.old)) << c.name;
        EXPECT_TRUE(output == c.source) << c.name;
    }
}

//===========================================================================
// Hand-built streams: one block of given symbols, so that the decoder is checked
// against the format rather than against the encoder.
//===========================================================================
struct Sym {
    enum EKind { LITERAL, WINDOW, DELTA } kind;
    unsigned length;        // literal: the byte
    int64_t  where;         // window: distance; delta: signed offset
    unsigned code;          // window/delta: distance symbol to write (~0u: the right one)
};
static Sym Lit (uint8_t b)                          { return { Sym::LITERAL, b, 0, ~0u }; }
static Sym Win (unsigned len, unsigned dist)        { return { Sym::WINDOW, len, dist, ~0u }; }
static Sym Delta (unsigned len, int64_t offset)     { return { Sym::DELTA, len, offset, ~0u }; }

// Length codes, written out independently of the coder's tables.
static const unsigned s_base[CMP_LENGTH_CODES]  = { 0,1,2,3,4,5,6,7,8,10,12,14,16,20,24,28,32,40,48,56,64,80,96,112,128,160,192,224,255 };
// Code c covers the values from s_base[c] to s_base[c] + 2^s_extra[c] - 1: code 8 covers 8 and 9,
// code 27 covers 224 to 255. Code 28 stands for 255 alone and needs no extra bits, so 255 has two
// spellings.
static const unsigned s_extra[CMP_LENGTH_CODES] = { 0,0,0,0,0,0,0,0,1,1,1,1,2,2,2,2,3,3,3,3,4,4,4,4,5,5,5,5,0 };

// The defaults describe a sound dictionary stream. The last three fields exist to break the format
// on purpose, in the alphabet or in the window-distance table.
struct CraftOptions {
    unsigned mode          = CMP_MODE_DICT;
    unsigned windowMin     = 3;
    unsigned deltaMin      = 6;
    unsigned litLenSymbols = 0;         // 0: the mode's alphabet
    unsigned litLenOffset  = 0;         // added to every length symbol
    bool     overFilledDist = false;    // replace the window-distance table
};

static Bytes Craft (const std::vector<Sym> & symbols, const CraftOptions & options = CraftOptions()) {
    // Works in two passes, because the tables come before the symbols in the stream and are built
    // from their frequencies. The first pass turns the symbols into codes and counts them; the
    // second writes header, tables, block size and codes.
    const bool delta = options.mode == CMP_MODE_DELTA;
    uint32_t litLenFreq[HUFF_MAX_SYMBOLS] = {};
    uint32_t windowFreq[CMP_DIST_WINDOW_SYMBOLS] = {};
    uint32_t deltaFreq[CMP_DIST_DELTA_SYMBOLS] = {};
    struct Coded { unsigned litLen, lengthExtraBits, lengthExtra, dist, distExtraBits, distExtra; };
    std::vector<Coded> coded;
    for (const Sym & s : symbols) {
        Coded c = { s.length, 0, 0, 0, 0, 0 };
        if (s.kind != Sym::LITERAL) {
            // The stream holds the length less the minimum. A length must lie between the minimum
            // and the minimum plus 255, since the search below finds no code for other values.
            const unsigned value = s.length - (s.kind == Sym::WINDOW ? options.windowMin : options.deltaMin);
            // Searching from the top gives 255 its own code 28 rather than code 27 with all extra
            // bits set.
            unsigned lengthCode = CMP_LENGTH_CODES - 1;
            while (value < s_base[lengthCode] || value >= s_base[lengthCode] + (1u << s_extra[lengthCode]))
                --lengthCode;
            // Literals come first in the alphabet, then the window lengths, then the delta
            // lengths. Win(5, 2) with minimum 3 has value 2 and so becomes symbol CMP_LITERALS +
            // 2.
            c.litLen          = CMP_LITERALS + (s.kind == Sym::DELTA ? CMP_LENGTH_CODES : 0) + lengthCode + options.litLenOffset;
            c.lengthExtraBits = s_extra[lengthCode];
            c.lengthExtra     = value - s_base[lengthCode];
            // A window distance is written less one, as a distance of 0 would mean nothing; a
            // delta offset is written as its size, with the sign kept in the symbol.
            const uint32_t magnitude = (uint32_t)(s.kind == Sym::WINDOW ? s.where - 1 : (s.where < 0 ? -s.where : s.where));
            const unsigned distCode  = CmpDistCode(magnitude);
            // The lowest bit of a delta symbol is set for a negative offset. Zero sets it too,
            // which Parse reads back as -0, the same offset.
            c.dist          = s.kind == Sym::WINDOW ? distCode : 2 * distCode + (s.where <= 0);
            // A forced symbol replaces the code alone; the extra bits below still follow the real
            // distance.
            if (s.code != ~0u)
                c.dist = s.code;
            c.distExtraBits = CmpDistExtraBits(distCode);
            c.distExtra     = magnitude - CmpDistBase(distCode);
            ++(s.kind == Sym::WINDOW ? windowFreq : deltaFreq)[c.dist];
        }
        ++litLenFreq[c.litLen];
        coded.push_back(c);
    }

    Bytes out(1 << 16);
    CmpBitWriter writer(out.data(), (unsigned)out.size());
    writer.Write(4, options.mode);
    // Minimums are written less one, so 4 bits hold 1 to 16.
    writer.Write(4, options.windowMin - 1);
    if (delta)
        writer.Write(4, options.deltaMin - 1);
    HuffCodeTable litLen, window, deltaTable;
    const unsigned litLenSymbols = options.litLenSymbols ? options.litLenSymbols
                                 : delta ? CMP_LITLEN_DELTA_SYMBOLS : CMP_LITLEN_DICT_SYMBOLS;
    // Build assigns the codes and also writes the table when given a writer. The order of the
    // tables, literals and lengths, then window, then delta, is the one Parse reads.
    litLen.Build(litLenSymbols, litLenFreq, &writer);
    // Two 1-bit codes already use up the code space (1/2 + 1/2), so a third over-fills it. The
    // real table is then built without a writer: the symbols still get codes, but the stream
    // carries the bad table.
    if (options.overFilledDist) {
        const uint8_t bits[] = { 1, 1, 1 };
        HuffWriteTable(&writer, bits, 3);
    }
    window.Build(CMP_DIST_WINDOW_SYMBOLS, windowFreq, options.overFilledDist ? nullptr : &writer);
    if (delta)
        deltaTable.Build(CMP_DIST_DELTA_SYMBOLS, deltaFreq, &writer);
    // The block size counts steps of CMP_BLOCK_STEP, rounded up and less one. With steps of 4096,
    // 5 symbols write 0 and 40006 write 9. The surplus does no harm, as decoding stops once the
    // output is full. One block is written, so the list must hold 1 to 65536 symbols.
    writer.Write(4, (unsigned)(coded.size() + CMP_BLOCK_STEP - 1) / CMP_BLOCK_STEP - 1);
    for (size_t i = 0; i < coded.size(); ++i) {
        const Coded & c = coded[i];
        litLen.WriteSymbol(&writer, c.litLen);
        if (symbols[i].kind == Sym::LITERAL)
            continue;
        // The order is fixed: length symbol, its extra bits, distance symbol, its extra bits. A
        // length code without extra bits writes zero bits here.
        writer.Write(c.lengthExtraBits, c.lengthExtra);
        (symbols[i].kind == Sym::WINDOW ? window : deltaTable).WriteSymbol(&writer, c.dist);
        writer.Write(c.distExtraBits, c.distExtra);
    }
    writer.Flush();
    out.resize(writer.BytesStored());
    return out;
}

TEST(CmpDecompress, FollowsTheFormat) {
    // Window matches: overlapping copies, the longest length, far distances.
    std::vector<Sym> symbols = { Lit('a'), Lit('b'), Win(5, 2), Win(258, 1), Lit('z') };
    // Win(5, 2) reads bytes it has just written: from "ab" it makes "ababa". Win(258, 1) then
    // repeats the last a.
    Bytes expect = { 'a', 'b', 'a', 'b', 'a', 'b', 'a' };
    expect.insert(expect.end(), 258, 'a');
    expect.push_back('z');
    for (unsigned i = 0; i < 40000; ++i)
        symbols.push_back(Lit((uint8_t)(i * 7 + i / 251)));
    for (unsigned i = 0; i < 40000; ++i)
        expect.push_back((uint8_t)(i * 7 + i / 251));
    symbols.push_back(Win(200, 32768));
    expect.insert(expect.end(), expect.end() - 32768, expect.end() - 32768 + 200);
    Bytes output;
    ASSERT_EQ(1, Decompress(Craft(symbols), expect.size(), &output));
    EXPECT_TRUE(output == expect);

    // The minimum length comes from the stream.
    CraftOptions options;
    options.windowMin = 1;
    // With a minimum of 1 the longest match is 1 + 255 = 256. The output is 2 literals, 1 copied
    // byte and 256 repeats, 259 in all; the two checks look at the copied byte and the last one.
    ASSERT_EQ(1, Decompress(Craft({ Lit('a'), Lit('b'), Win(1, 2), Win(256, 1) }, options), 259, &output));
    EXPECT_EQ('a', output[2]);
    EXPECT_EQ('a', output[258]);
}

TEST(CmpDecompress, DeltaPrediction) {
    // A delta match reads at G, the prediction P plus its offset. If G lies near the last delta
    // position H, P becomes the end of the match, G plus its length; otherwise P just moves on by
    // the length. Literals and window matches move P by the bytes they produce.
    Bytes old(1000);
    // Without i / 256 the bytes would repeat at intervals of 256, since 13 * 256 is 0 in a byte,
    // and a position wrong by 256 would go unnoticed.
    for (unsigned i = 0; i < old.size(); ++i)
        old[i] = (uint8_t)(i * 13 + i / 256);
    // P: predicted old position, H: last delta position.
    const std::vector<Sym> symbols = {
        Delta(6, 500),    // G 500; far from H 0: P 0 + 6 = 6;     H 500
        Delta(6, 0),      // G 6;   far from 500: P 12;            H 6
        Delta(6, 10),     // G 22;  near 6: P follows, 28;         H 22
        Delta(6, 0),      // G 28;  P 34
        Lit('x'),         //        P 35
        Delta(6, 0),      // G 35;  P 41
        Win(3, 3),        //        P 44
        Delta(7, -44),    // G 0;   near 35: P 7
        Delta(6, 0),      // G 7
        Win(258, 1),      // so that the stream is shorter than its output
        Win(258, 1),
    };
    Bytes expect;
    // Expected bytes are taken from the positions worked out by hand above, not from the offsets,
    // so a wrong prediction shows as a difference.
    for (unsigned g : { 500u, 6u, 22u, 28u })
        expect.insert(expect.end(), old.begin() + g, old.begin() + g + 6);
    expect.push_back('x');
    expect.insert(expect.end(), old.begin() + 35, old.begin() + 41);
    expect.insert(expect.end(), expect.end() - 3, expect.end());
    expect.insert(expect.end(), old.begin(), old.begin() + 7);
    expect.insert(expect.end(), old.begin() + 7, old.begin() + 13);
    expect.insert(expect.end(), 2 * 258, expect.back());

    CraftOptions options;
    options.mode = CMP_MODE_DELTA;
    Bytes output;
    ASSERT_EQ(1, Decompress(Craft(symbols, options), expect.size(), &output, &old));
    EXPECT_TRUE(output == expect);
}

TEST(CmpDecompress, CorruptStreams) {
    const Bytes old(1000, 'o');
    CraftOptions delta;
    delta.mode = CMP_MODE_DELTA;
    CraftOptions outsideAlphabet;          // delta length symbols in a dictionary stream
    // The table declares the larger alphabet while the mode stays that of a dictionary stream. The
    // offset then moves the length symbol of Win(3, 1) into the delta range, which such a stream
    // must not use.
    outsideAlphabet.litLenSymbols = CMP_LITLEN_DELTA_SYMBOLS;
    outsideAlphabet.litLenOffset  = CMP_LENGTH_CODES;
    CraftOptions overFilled;
    overFilled.overFilledDist = true;
    Sym dist30 = Win(3, 1);
    dist30.code = 30;
    Sym dist31 = Win(3, 1);
    dist31.code = 31;

    struct Case {
        const char *     name;
        std::vector<Sym> symbols;
        CraftOptions     options;
        unsigned         outputBytes;
        const Bytes *    old;
    };
    // Each case follows a prefix of literals, so that the stream is shorter than its
    // output (a longer one is refused before decoding).
    const unsigned PREFIX = 400;
    // A signed copy, because negating the unsigned PREFIX in the offsets below would wrap.
    const int64_t  prefix = PREFIX;
    // The cases miss by as little as one byte. After 400 literals the prediction is 400: offset
    // 595 reads at 995, and 6 bytes from there end at 1001 of 1000. With one literal more, offset
    // -402 reads at -1. The first case has 401 bytes of output and asks for distance 402.
    const Case cases[] = {
        { "distance beyond the output",  { Lit('a'), Win(3, PREFIX + 2) },   CraftOptions(), 4,  nullptr },
        { "window match past the end",   { Lit('a'), Win(10, 1) },           CraftOptions(), 5,  nullptr },
        { "window distance code 30",     { Lit('a'), Lit('b'), dist30 },     CraftOptions(), 5,  nullptr },
        { "window distance code 31",     { Lit('a'), Lit('b'), dist31 },     CraftOptions(), 5,  nullptr },
        { "symbol outside the alphabet", { Lit('a'), Win(3, 1) },            outsideAlphabet, 4, nullptr },
        { "over-filled table",           { Lit('a'), Win(3, 1), Lit('b') },  overFilled,     5,  nullptr },
        { "delta past the old source",   { Delta(6, 995 - prefix) },         delta,          6,  &old },
        { "delta before the old source", { Lit('a'), Delta(6, -prefix - 2) }, delta,         7,  &old },
        { "delta without old source",    { Delta(6, 0) },                    delta,          6,  nullptr },
        { "delta match past the end",    { Delta(8, 0) },                    delta,          7,  &old },
        { "output too large",            { Lit('a'), Lit('b'), Win(3, 1) },  CraftOptions(), 6,  nullptr },
    };
    for (const Case & c : cases) {
        std::vector<Sym> symbols(PREFIX, Lit('p'));
        symbols.insert(symbols.end(), c.symbols.begin(), c.symbols.end());
        const Bytes stream = Craft(symbols, c.options);
        ASSERT_LT(stream.size(), PREFIX) << c.name;
        EXPECT_EQ(0, Decompress(stream, PREFIX + c.outputBytes, nullptr, c.old)) << c.name;
    }

    // The same streams made sound decode.
    {
        std::vector<Sym> symbols(PREFIX, Lit('p'));
        // Reads at 994, so the 6 bytes end exactly at the end of the old source. This shows that
        // its counterpart above fails for its position and not for another reason.
        symbols.push_back(Delta(6, 994 - prefix));
        Bytes output;
        EXPECT_EQ(1, Decompress(Craft(symbols, delta), PREFIX + 6, &output, &old));
    }

    // The mode nibble: 0 and 1 only.
    const Bytes text = Text(5000, 13);
    Bytes stream = Compress(text);
    ASSERT_LT(stream.size(), text.size());
    for (unsigned mode = 2; mode < 16; ++mode) {
        // Replaces the mode alone; the lower half of the byte belongs to the next header field and
        // is kept.
        stream[3] = (uint8_t)(mode << 4 | (stream[3] & 0xF));
        EXPECT_EQ(0, Decompress(stream, text.size(), nullptr)) << "mode " << mode;
    }

    // A delta stream needs its old source.
    const Bytes edited = Edited(text, 5, 14);
    const Bytes deltaStream = Compress(edited, &text);
    ASSERT_EQ(CMP_MODE_DELTA, StreamMode(deltaStream));
    EXPECT_EQ(0, Decompress(deltaStream, edited.size(), nullptr));
}

TEST(CmpDecompress, TruncatedAndWrongSizes) {
    const Bytes text = Text(30000, 15);
    const Bytes stream = Compress(text);
    ASSERT_LT(stream.size(), text.size());
    // Tries each length from an empty stream to one byte short, so cuts within a word count as
    // well. The assert ends the test at the first failure instead of reporting thousands.
    for (size_t cut = 0; cut < stream.size(); ++cut) {
        const Bytes truncated(stream.begin(), stream.begin() + cut);
        ASSERT_EQ(0, Decompress(truncated, text.size(), nullptr)) << "cut at " << cut;
    }
    // An output larger than the stream's needs bits past its end.
    for (size_t outputBytes : { text.size() + 1, text.size() + 5000 })
        EXPECT_EQ(0, Decompress(stream, outputBytes, nullptr)) << "output bytes " << outputBytes;
    // Decoding stops when the output is full. A smaller output fails where a match
    // would pass its end, else gets the start of the data; nothing is written past it.
    Bytes output;
    // Both results are allowed, depending on whether a match crosses the new end; when decoding
    // succeeds, the bytes must be the start of the text.
    if (Decompress(stream, text.size() - 1000, &output)) {
        EXPECT_TRUE(std::equal(output.begin(), output.end(), text.begin()));
    }
    // Bytes or whole words after the stream (another encoder's padding) are not read.
    for (size_t pad : { 3, 4, 9, 64 }) {
        Bytes padded = stream;
        padded.insert(padded.end(), pad, 0xEE);
        output.clear();
        EXPECT_EQ(1, Decompress(padded, text.size(), &output)) << pad << " bytes of padding";
        EXPECT_TRUE(output == text) << pad << " bytes of padding";
    }
    // A compressed size above the output size is a wrong record, not a stored copy.
    EXPECT_EQ(0, Decompress(stream, stream.size() - 1, nullptr));
}

//===========================================================================
// The encoder's choices, read back symbol by symbol.
//===========================================================================
struct Parsed {
    std::vector<Sym>      symbols;
    // Holds an entry for a match but none for a literal, so its indexes do not run parallel to
    // symbols.
    std::vector<unsigned> lengthCodes;
    std::vector<unsigned> blocks;        // symbols per block
};

static Parsed Parse (const Bytes & stream, size_t outputBytes) {
    Parsed parsed;
    CmpBitReader reader(stream.data(), (unsigned)stream.size());
    // Reads the header in the order Craft writes it. The delta minimum is there only in delta
    // mode, and reading it otherwise would put the rest out of step.
    const bool     delta     = reader.Read(4) == CMP_MODE_DELTA;
    const unsigned windowMin = reader.Read(4) + 1;
    const unsigned deltaMin  = delta ? reader.Read(4) + 1 : 0;
    std::vector<uint8_t> scratch(HUFF_TABLE_SYMBOLS);
    HuffDecodeTable litLen, window, deltaTable;
    size_t produced = 0;
    while (produced < outputBytes) {
        // Tables are read anew for each block. A failed read is reported but does not end the
        // loop, so Parse is meant for sound streams from the encoder.
        EXPECT_TRUE(litLen.Read(&reader, nullptr, HUFF_TABLE_SYMBOLS, scratch.data()));
        EXPECT_TRUE(window.Read(&reader, nullptr, HUFF_TABLE_SYMBOLS, scratch.data()));
        if (delta) {
            EXPECT_TRUE(deltaTable.Read(&reader, nullptr, HUFF_TABLE_SYMBOLS, scratch.data()));
        }
        // The declared size is a multiple of the step, so the last block can end earlier, when the
        // output is complete.
        const unsigned symbols = (reader.Read(4) + 1) * CMP_BLOCK_STEP;
        unsigned count = 0;
        for (; count < symbols && produced < outputBytes; ++count) {
            const unsigned symbol = HuffDecodeTable::EntryInfo(litLen.Decode(&reader));
            if (symbol < CMP_LITERALS) {
                parsed.symbols.push_back(Lit((uint8_t)symbol));
                ++produced;
                continue;
            }
            const bool     isDelta = symbol >= CMP_LITERALS + CMP_LENGTH_CODES;
            // Undoes the symbol layout: the literals are taken off, and for a delta match the
            // window lengths too, leaving a code from 0 to 28.
            const unsigned code    = symbol - CMP_LITERALS - (isDelta ? CMP_LENGTH_CODES : 0);
            const unsigned length  = s_base[code] + reader.Read(s_extra[code]) + (isDelta ? deltaMin : windowMin);
            const unsigned dist    = HuffDecodeTable::EntryInfo((isDelta ? deltaTable : window).Decode(&reader));
            // A delta distance symbol is twice the code plus the sign bit: symbol 7 is code 3 with
            // a negative offset. Window symbols are the code itself, and their distance gets back
            // the one taken off.
            const unsigned k       = isDelta ? dist / 2 : dist;
            const int64_t  value   = CmpDistBase(k) + reader.Read(CmpDistExtraBits(k));
            parsed.symbols.push_back(isDelta ? Delta(length, (dist & 1) ? -value : value) : Win(length, (unsigned)value + 1));
            parsed.lengthCodes.push_back(code);
            produced += length;
        }
        // Records the symbols actually read, not the declared size, so the last block shows its
        // true count.
        parsed.blocks.push_back(count);
    }
    return parsed;
}

// Writes literals as themselves and matches as <W length,distance> or <D length,offset> without
// the blank, so that an expected parse can be given as one string.
static std::string Describe (const std::vector<Sym> & symbols) {
    std::string s;
    for (const Sym & sym : symbols) {
        if (sym.kind == Sym::LITERAL)
            s += (char)sym.length;
        else
            s += (sym.kind == Sym::WINDOW ? "<W" : "<D") + std::to_string(sym.length) + "," + std::to_string(sym.where) + ">";
    }
    return s;
}

static Bytes Str (const char * s) {
    return Bytes(s, s + strlen(s));
}

TEST(CmpCompress, MatchChoices) {
    struct Case { const char * source; const char * expect; };
    const Case cases[] = {
        { "aaaaaaaaaa",          "a<W9,1>" },                   // overlapping copy of the last byte
        { "abcXbcdefgYabcdefg",  "abcXbcdefgYa<W6,8>" },        // lazy: a longer match one byte on wins
        { "abcd1abcd2abcd",      "abcd1<W4,5>2<W4,5>" },        // equal lengths: the nearest wins
        { "xyzxyzxyz",           "xyz<W6,3>" },
    };
    for (const Case & c : cases) {
        const Bytes source = Str(c.source);
        // Uses Encode because sources this short could come back from Compress as stored copies,
        // which have no symbols to read. In the second case abc at distance 11 is given up for the
        // literal a, since bcdefg, one byte on, matches 6 bytes at distance 8.
        EXPECT_EQ(c.expect, Describe(Parse(Encode(source), source.size()).symbols)) << c.source;
    }

    // The longest window match takes length code 28 with no extra bits.
    const Parsed run = Parse(Compress(Bytes(300, 'a')), 300);
    // One literal, 258 and 41 make the 300 bytes. With minimum 3, length 258 is value 255, the one
    // that code 28 stands for.
    EXPECT_EQ("a<W258,1><W41,1>", Describe(run.symbols));
    EXPECT_EQ(28u, run.lengthCodes[0]);

    // The longest delta match likewise, at the predicted position.
    const Bytes text = Text(1000, 16);
    const Parsed same = Parse(Compress(text, &text), text.size());
    ASSERT_FALSE(same.symbols.empty());
    // The longest delta match is the minimum of 6 plus 255. Offset 0 means that it starts where
    // the prediction does, at the start of the old source.
    EXPECT_EQ("<D261,0>", Describe({ same.symbols[0] }));
    EXPECT_EQ(28u, same.lengthCodes[0]);
}

TEST(CmpCompress, BlockCuts) {
    // Literals only: full blocks of 65536 symbols, then the rest.
    // Random bytes: nearly all literals, so blocks fill up to 65536 symbols.
    const Parsed noise = Parse(Encode(RandomBytes(200000, 17)), 200000);
    // Three full blocks take 196608 symbols, which leaves at most 3392 for the fourth. A chance
    // match would lower that count, so only the first three are compared exactly.
    ASSERT_EQ(4u, noise.blocks.size());
    EXPECT_EQ((std::vector<unsigned>{ 65536, 65536, 65536 }), std::vector<unsigned>(noise.blocks.begin(), noise.blocks.begin() + 3));
    // Nothing but matches: the block ends at the first step.
    // A literal, then 8129 matches: the block ends at the first step.
    const Parsed run = Parse(Compress(Bytes(2 << 20, 'r')), 2 << 20);
    // The 2097151 bytes after the literal take 8128 matches of 258 and one of 127, so 8130 symbols
    // in all: 4096 in the first block and 4034 in the second.
    EXPECT_EQ((std::vector<unsigned>{ 4096, 4034 }), run.blocks);
}

// The bound on what a compressed form can restore holds for the most compressible data,
// and a form too short to hold one block restores no more than its own bytes.
TEST(CmpMaxDecompressedBytes, BoundsRealStreams) {
    for (size_t bytes : { (size_t)70000, (size_t)4 << 20 }) {
        const Bytes zeros(bytes, 0);
        const Bytes stream = Compress(zeros);
        ASSERT_LT(stream.size(), 4096u);
        // Checks that the bound is not too small for a real stream; it says nothing about how far
        // above the true size the bound may lie.
        EXPECT_GE(CmpMaxDecompressedBytes((unsigned)stream.size()), bytes) << stream.size() << " bytes";
        Bytes output;
        EXPECT_EQ(1, Decompress(stream, bytes, &output));
    }
    const Bytes text = Text(30000, 3), stream = Compress(text);
    EXPECT_GE(CmpMaxDecompressedBytes((unsigned)stream.size()), text.size());
    EXPECT_EQ(4u, CmpMaxDecompressedBytes(4));
    EXPECT_EQ(0u, CmpMaxDecompressedBytes(0));
}
