// ATEX and ATTX texture files. A level record is an 8-byte header (record bytes,
// flags), the coded section and the raw section. The coded section is a stream of
// 32-bit little-endian words filled from bit 31 down; each coding pass walks the blocks
// that neither it nor an earlier pass settled and codes them as runs of one kind. Two
// bit sets, one bit per block, say which alpha and which colour halves are settled and
// therefore absent from the raw section.
#include "engine/gr/img/imgatex.h"
#include <cstring>
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imglocal.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgscale.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

namespace {

// Magic, four-character code, then width and height as 16-bit little-endian values: 4 + 4 + 2 + 2
// bytes. The first level record starts right after it.
const unsigned HEADER_BYTES        = 12;
const unsigned RECORD_HEADER_BYTES = 8;
// The file header plus one record header (12 + 8), so a file of this size can be read up to its
// first record's flags without further checks.
const unsigned MIN_FILE_BYTES      = 20;
const uint32_t MAX_FILE_SIDE       = 0xFFFF;    // the header's u16 fields
// The longest run has its own two-bit code. Longer stretches of one kind are split, so 40 equal
// blocks become runs of 18, 18 and 4.
const unsigned RUN_MAX             = 18;
const unsigned ALPHA4_HEADER_BITS  = 4;
const unsigned ALPHA8_HEADER_BITS  = 8;
const unsigned COLOR_HEADER_BITS   = 24;
const unsigned HALF_BITS           = 64;        // what a coded block saves
const unsigned SETTLE_STEPS        = 8;         // every colour settles within two re-encodings
const unsigned OUTPUT_GROWTH       = 65536;

// A 256 x 256 terrain level is four tiles of 32 x 32 blocks; the blocks whose column or
// row within its tile is 0, 1, 30 or 31 are borders.
const uint32_t TERRAIN_SIDE     = 256;
// 64 columns, and as many rows because the level is square. The same constant therefore serves as
// row count and row stride.
const uint32_t TERRAIN_COLUMNS  = TERRAIN_SIDE / DXT_BLOCK_CX;
// One bit per position within a tile, with bits 0, 1, 30 and 31 set.
const uint32_t TERRAIN_BORDERS  = 0xC0000003;

// The numeric values matter. A single-kind pass classifies with a plain true or false, which must
// equal KIND_ZERO and KIND_NONE, and the run codes are derived from 0, 1 and 2 by arithmetic.
enum EKind : unsigned {
    KIND_NONE,      // left alone
    KIND_ZERO,      // the single-kind passes' coded kind, the two-kind passes' zero alpha
    KIND_COMMON,    // the two-kind passes' common alpha
    KIND_SETTLED,   // not eligible: settled before the pass
};

// What the reader and the writer need to know of a format. Both take the halves, offsets and
// passes from here, so a change to a row changes the layout in both directions.
struct FormatInfo {
    uint32_t  fourCC;
    EGrFormat format;
    unsigned  blockBytes;
    bool      alphaHalf;        // an alpha half stored in the file, first in the block
    bool      colorHalf;        // a colour half, last in the block
    // The passes that may be used. The writer tries only these, and the reader masks a record's
    // flags with them, so a flag foreign to the format consumes no bits.
    uint32_t  passes;
};

// The codes are the four characters read as a little-endian word. DXTN has an alpha half but no
// alpha pass, so its alpha halves always go to the raw section. DXTA has no colour half at all.
const FormatInfo s_formats[] = {
    { 0x31545844, GR_FORMAT_DXT1,  8, false, true,  ATEX_CODED_TRANSPARENT | ATEX_CODED_COLOR },
    { 0x32545844, GR_FORMAT_DXT2, 16, true,  true,  ATEX_CODED_ALPHA4 | ATEX_CODED_COLOR },
    { 0x33545844, GR_FORMAT_DXT3, 16, true,  true,  ATEX_CODED_ALPHA4 | ATEX_CODED_COLOR },
    { 0x34545844, GR_FORMAT_DXT4, 16, true,  true,  ATEX_CODED_ALPHA8 | ATEX_CODED_COLOR },
    { 0x35545844, GR_FORMAT_DXT5, 16, true,  true,  ATEX_CODED_ALPHA8 | ATEX_CODED_COLOR },
    { 0x41545844, GR_FORMAT_DXTA,  8, true,  false, ATEX_CODED_ALPHA8 },
    { 0x4C545844, GR_FORMAT_DXTL, 16, true,  true,  ATEX_CODED_ALPHA8 | ATEX_CODED_COLOR },
    { 0x4E545844, GR_FORMAT_DXTN, 16, true,  true,  ATEX_CODED_COLOR },
};

const FormatInfo * FindFourCC (uint32_t fourCC) {
    for (const FormatInfo & info : s_formats)
        if (info.fourCC == fourCC)
            return &info;
    return nullptr;
}

const FormatInfo * FindFormat (EGrFormat format) {
    for (const FormatInfo & info : s_formats)
        if (info.format == format)
            return &info;
    return nullptr;
}

// Partial blocks count as whole ones: a 5 x 5 level has 2 x 2 = 4 blocks and a 1 x 1 level has
// one.
inline uint32_t BlockCount (Coord2u levelDims) {
    return ((levelDims.x + DXT_BLOCK_CX - 1) / DXT_BLOCK_CX) * ((levelDims.y + DXT_BLOCK_CY - 1) / DXT_BLOCK_CY);
}

// Only the explicit-alpha formats qualify, because mirroring a block reorders its 4-bit alphas in
// place.
inline bool IsTerrainLevel (EGrFormat format, Coord2u levelDims) {
    return (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3)
        && levelDims.x == TERRAIN_SIDE && levelDims.y == TERRAIN_SIDE;
}

// The mask folds both tiles onto one pattern: column 33 is position 1 of the second tile and so a
// border, while column 34 is not.
inline bool IsTerrainBorder (uint32_t blockColumnOrRow) {
    return (TERRAIN_BORDERS >> (blockColumnOrRow & 31)) & 1;
}

//===========================================================================
// Settled maps
//===========================================================================
class CSettledMaps {
public:
    // Both maps share one allocation, the colour map following the alpha map, so the members must
    // stay declared in this order for the initialisers to work. 4096 blocks take 128 words per
    // map. The contents are undefined until Clear.
    explicit CSettledMaps (uint32_t blocks)
        : m_words((blocks + 31) / 32)
        , m_alpha((uint32_t *)MEMALLOC(2 * (size_t)m_words * 4, 0))
        , m_color(m_alpha + m_words) {}
    ~CSettledMaps () { MemFree(m_alpha); }
    CSettledMaps (const CSettledMaps &) = delete;
    CSettledMaps & operator= (const CSettledMaps &) = delete;

    // Clears both maps at full size, even for a smaller level, so one object sized for level 0 can
    // serve the whole chain.
    void Clear () { memset(m_alpha, 0, 2 * (size_t)m_words * 4); }
    uint32_t * Alpha () { return m_alpha; }
    uint32_t * Color () { return m_color; }

    // Needs maps of at least 64 x 64 blocks, so callers check IsTerrainLevel first. Of the 4096
    // blocks, 56 x 56 are interior and the other 960 are marked in both maps, which keeps them out
    // of every pass and out of the raw section.
    void MarkTerrainBorders () {
        for (uint32_t i = 0; i < TERRAIN_COLUMNS * TERRAIN_COLUMNS; ++i) {
            if (IsTerrainBorder(i % TERRAIN_COLUMNS) || IsTerrainBorder(i / TERRAIN_COLUMNS)) {
                Set(m_alpha, i);
                Set(m_color, i);
            }
        }
    }

    static bool Test (const uint32_t * map, uint32_t i) { return (map[i >> 5] >> (i & 31)) & 1; }
    static void Set (uint32_t * map, uint32_t i)        { map[i >> 5] |= 1u << (i & 31); }

private:
    uint32_t   m_words;
    uint32_t * m_alpha;
    uint32_t * m_color;
};

//===========================================================================
// Block values
//===========================================================================

// The colour that pixel 0 of a colour half shows, as ARGB (alpha 0 for the transparent
// entry of a three-colour block).
uint32_t AtexColorBlockValue (uint32_t endpoints, uint32_t indices) {
    uint32_t palette[4];
    ImgDxtColorPalette(palette, endpoints, true);
    // Pixel 0 has the lowest two index bits. For a half with uniform indices this colour stands
    // for all sixteen pixels.
    return palette[indices & 3];
}

inline bool ColorIndicesUniform (uint32_t indices) {
    // The multiplication repeats the two-bit index of pixel 0 sixteen times: index 2 gives
    // 0xAAAAAAAA.
    return indices == (indices & 3) * 0x55555555u;
}

// The alpha that pixel 0 of an interpolated alpha half shows.
unsigned AtexAlphaBlockValue (uint32_t word0) {
    uint8_t values[8];
    ImgDxtAlphaValues(values, word0 & 0xFF, (word0 >> 8) & 0xFF);
    // The two end alphas fill the low 16 bits, so the first 3-bit index starts at bit 16.
    return values[(word0 >> 16) & 7];
}

// The 48 index bits hold one 3-bit index sixteen times.
inline bool AtexAlphaIndicesUniform (uint32_t word0, uint32_t word1) {
    // Joins the upper half of the first word with the whole second word. The factor below has a
    // one at every third bit, sixteen in all, and so repeats pixel 0's index across the 48 bits.
    const uint64_t indices = ((uint64_t)word1 << 16) | (word0 >> 16);
    return indices == (indices & 7) * 0x249249249249ull;
}

// Sixteen equal explicit alphas: the alpha, else -1.
inline int Alpha4Uniform (uint32_t word0, uint32_t word1) {
    const uint32_t v = word0 & 0xF;
    // The result is signed so that -1, for mixed alphas, stays distinct from a uniform alpha of 0.
    return (word0 == word1 && word0 == v * 0x11111111u) ? (int)v : -1;
}

// The colour half that the reader makes from a header colour.
void SolidColorHalf (uint32_t half[2], uint32_t color, EGrFormat format) {
    // The header stores only 24 bits, so opaque alpha is put back here. The writer uses the same
    // function to settle the header colour and thereby sees exactly the half that the reader will
    // produce.
    ImgDxtEncodeSolidColor(half, 0xFF000000u | color, format == GR_FORMAT_DXT1);
}

//===========================================================================
// Run codes: a length (1, 2..17, 18), then the kind (one bit, or 0 / 10 / 11).
//===========================================================================
struct RunCode {
    uint8_t length;
    // Bits of the length code alone; the kind bits that follow are read separately.
    uint8_t bits;
};

// Indexed by six bits of lookahead, of which a short code uses only the first. A leading 1 is
// length 1, 01 is length 18, and 00xxxx is 17 minus xxxx, so 000000 means 17 and 001111 means 2.
struct RunCodeTable {
    RunCode code[64];      // by the next six bits
    constexpr RunCodeTable () : code() {
        for (unsigned v = 0; v < 64; ++v) {
            if (v & 0x20)
                code[v] = { 1, 1 };
            else if (v & 0x10)
                code[v] = { (uint8_t)RUN_MAX, 2 };
            else
                code[v] = { (uint8_t)(17 - (v & 0xF)), 6 };
        }
    }
};
constexpr RunCodeTable s_runCodes;

// Must agree with the table above, since TryPass uses these widths both to cost the runs and to
// write them.
inline unsigned LengthCodeBits (unsigned length) {
    return length == 1 ? 1 : length == RUN_MAX ? 2 : 6;
}

// Kind 0 takes one bit in either sort of pass; only the two coded kinds of a two-kind pass need a
// second bit to tell them apart.
inline unsigned KindCodeBits (unsigned kind, bool twoKinds) {
    return twoKinds && kind ? 2 : 1;
}

// Reads bits from bit 31 of each little-endian word down; past the last word every
// bit is 0.
class CBitReader {
public:
    CBitReader (const uint8_t * words, uint32_t wordCount)
        : m_words(words), m_wordCount(wordCount), m_next(0), m_window(0), m_valid(0), m_bitsRead(0) {
        // Fills the window at once, so that Peek is valid before the first Skip.
        Refill();
    }

    // Refill leaves at least 33 valid bits, so up to 32 can be taken in one go. Zero is not
    // allowed, as it would shift by the full 64 bits.
    uint32_t Peek (unsigned n) const { return (uint32_t)(m_window >> (64 - n)); }   // 1 .. 32 bits
    void Skip (unsigned n) {
        m_window <<= n;
        m_valid -= n;
        m_bitsRead += n;
        Refill();
    }
    uint32_t Read (unsigned n) {
        const uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    // Words that the bits read so far began.
    uint32_t WordsUsed () const { return (uint32_t)((m_bitsRead + 31) / 32); }

private:
    // Keeps m_valid between 33 and 64. Past the end it adds zero words, so a short stream never
    // runs dry: zeros decode as runs of 17 uncoded blocks, and DecodeRuns still reaches its end.
    void Refill () {
        while (m_valid <= 32) {
            uint32_t word = 0;
            if (m_next < m_wordCount)
                word = ImgLoad32(m_words + 4 * (size_t)m_next++);
            m_window |= (uint64_t)word << (32 - m_valid);
            m_valid += 32;
        }
    }

    const uint8_t * m_words;
    uint32_t        m_wordCount;
    uint32_t        m_next;
    uint64_t        m_window;       // the next m_valid bits, from bit 63 down
    unsigned        m_valid;
    uint64_t        m_bitsRead;
};

// Writes bits from bit 31 of each word down; Flush pads the last word with zeros.
class CBitWriter {
public:
    explicit CBitWriter (uint8_t * out) : m_out(out), m_acc(0), m_bits(0), m_words(0) {}

    // The value must fit in n bits, since it is not masked. At most 31 bits are pending on entry,
    // so 24 more fit the accumulator easily. With 20 pending, adding 24 writes one word and leaves
    // 12. Zero bits of value 0 change nothing, which the headerless transparent pass relies on.
    void Put (unsigned n, uint32_t value) {           // up to 24 bits
        m_acc = (m_acc << n) | value;
        m_bits += n;
        if (m_bits >= 32) {
            m_bits -= 32;
            ImgStore32(m_out + 4 * (size_t)m_words++, (uint32_t)(m_acc >> m_bits));
        }
    }
    // Pads to a whole word so the raw section starts on a word boundary, where WordsUsed places
    // it. Without pending bits nothing is written, so a level with no passes has no coded section.
    void Flush () {
        if (m_bits) {
            ImgStore32(m_out + 4 * (size_t)m_words++, (uint32_t)(m_acc << (32 - m_bits)));
            m_bits = 0;
        }
    }
    uint32_t Words () const { return m_words; }

private:
    uint8_t * m_out;
    uint64_t  m_acc;                // the low m_bits bits are pending
    unsigned  m_bits;
    uint32_t  m_words;
};

//===========================================================================
// Reading
//===========================================================================

// Reads runs until every block has been passed, calling apply(block, kind) for each
// block of a coded kind; blocks settled in `consult` are skipped without counting.
template <class Apply>
void DecodeRuns (CBitReader * reader, uint32_t count, const uint32_t * consult, bool twoKinds, Apply apply) {
    uint32_t i = 0;
    for (;;) {
        // Skips settled blocks before reading a code. If only settled blocks remain the pass is
        // over, and reading another code would eat into the next pass's header.
        while (i < count && CSettledMaps::Test(consult, i))
            ++i;
        if (i == count)
            return;
        // Looks at six bits whatever the code's length, then consumes only the bits that belong to
        // it.
        const RunCode code = s_runCodes.code[reader->Peek(6)];
        reader->Skip(code.bits);
        // In a two-kind pass 0 is kind 0, 10 becomes 1 and 11 becomes 2, the values of KIND_NONE,
        // KIND_ZERO and KIND_COMMON.
        unsigned kind = reader->Read(1);
        if (twoKinds && kind)
            kind += reader->Read(1);
        for (unsigned n = code.length; n; --n, ++i) {
            // Settled blocks inside a run do not use up its length. The apply functions may settle
            // block i in this same map, because i has moved on before the next test.
            while (i < count && CSettledMaps::Test(consult, i))
                ++i;
            // A run longer than the blocks left is cut off here, so no block index beyond the
            // level reaches apply.
            if (i == count)
                return;
            if (kind)
                apply(i, kind);
        }
    }
}

// Hands out the record's words in order; past its end, zeros.
class CWordSource {
public:
    CWordSource (const uint8_t * words, uint32_t wordCount, uint32_t first)
        : m_words(words), m_wordCount(wordCount), m_next(first) {}
    // The start index may already lie past the end when the coded section ran over the record; the
    // test covers that too.
    uint32_t Take () {
        if (m_next >= m_wordCount)
            return 0;
        return ImgLoad32(m_words + 4 * (size_t)m_next++);
    }

private:
    const uint8_t * m_words;
    uint32_t        m_wordCount;
    uint32_t        m_next;
};

// Mirrors a DXT2/DXT3 block left to right (every row's four alphas and four colour
// indices reversed) and or top to bottom (the four rows reversed).
void MirrorBlock (uint8_t block[16], bool leftRight, bool topBottom) {
    uint16_t alphaRows[4];
    uint8_t  indexRows[4];
    // Alphas fill bytes 0 to 7, two per row, and indices bytes 12 to 15, one per row. The end
    // colours in bytes 8 to 11 stay as they are, since mirroring only moves pixels.
    memcpy(alphaRows, block, 8);
    memcpy(indexRows, block + 12, 4);
    if (leftRight) {
        for (unsigned r = 0; r < 4; ++r) {
            const unsigned a = alphaRows[r], c = indexRows[r];
            // Reverses the four nibbles: 0x1234 becomes 0x4321.
            alphaRows[r] = (uint16_t)(((a & 0xF) << 12) | ((a & 0xF0) << 4) | ((a >> 4) & 0xF0) | (a >> 12));
            // Reverses the four index pairs: 0xE4 (pixels 0, 1, 2, 3) becomes 0x1B (pixels 3, 2,
            // 1, 0).
            indexRows[r] = (uint8_t)(((c & 0x3) << 6) | ((c & 0xC) << 2) | ((c >> 2) & 0xC) | (c >> 6));
        }
    }
    if (topBottom) {
        uint16_t a = alphaRows[0]; alphaRows[0] = alphaRows[3]; alphaRows[3] = a;
        a = alphaRows[1]; alphaRows[1] = alphaRows[2]; alphaRows[2] = a;
        uint8_t c = indexRows[0]; indexRows[0] = indexRows[3]; indexRows[3] = c;
        c = indexRows[1]; indexRows[1] = indexRows[2]; indexRows[2] = c;
    }
    memcpy(block, alphaRows, 8);
    memcpy(block + 12, indexRows, 4);
}

// Each border block becomes its mirror image of the block three (or one) further in,
// so that the eight pixels at each tile edge mirror the eight inside it.
void AtexRestoreTerrainBorders (uint8_t * level) {
    const unsigned blockBytes = 16;
    for (uint32_t y = 0; y < TERRAIN_COLUMNS; ++y) {
        const bool borderRow = IsTerrainBorder(y);
        // Flipping the two low bits pairs each border with its source: 0 and 3, 1 and 2, 30 and
        // 29, 31 and 28. The sources are never borders themselves, so no copy reads a block
        // already overwritten, and the visiting order is free.
        const uint32_t ys = borderRow ? y ^ 3 : y;
        for (uint32_t x = 0; x < TERRAIN_COLUMNS; ++x) {
            const bool borderColumn = IsTerrainBorder(x);
            if (!borderRow && !borderColumn)
                continue;
            const uint32_t xs = borderColumn ? x ^ 3 : x;
            uint8_t * dest = level + (y * TERRAIN_COLUMNS + x) * blockBytes;
            memcpy(dest, level + (ys * TERRAIN_COLUMNS + xs) * blockBytes, blockBytes);
            // A corner block takes its source diagonally inward and is mirrored both ways; the
            // others are mirrored only across their own edge.
            MirrorBlock(dest, borderColumn, borderRow);
        }
    }
}

// Decodes one record in the order WriteLevel produced it: the passes from transparent to colour,
// then the raw halves of whatever is still unsettled. The maps carry the result from pass to pass
// and must have room for this level's blocks.
void ReadLevel (const FormatInfo & info, uint8_t * level, Coord2u levelDims, uint32_t flags,
                const uint8_t * recordData, uint32_t wordCount, CSettledMaps * maps) {
    const uint32_t count      = BlockCount(levelDims);
    const unsigned blockBytes = info.blockBytes;
    const unsigned colorAt    = info.alphaHalf ? 8 : 0;
    uint32_t * alphaMap = maps->Alpha();
    uint32_t * colorMap = maps->Color();
    maps->Clear();
    // The flag counts only on a level of the right format and size. Elsewhere it is ignored,
    // because the border marks and the restoring copy assume 64 x 64 blocks of 16 bytes.
    const bool terrain = (flags & ATEX_TERRAIN_TILES) && IsTerrainLevel(info.format, levelDims);
    if (terrain)
        maps->MarkTerrainBorders();

    CBitReader reader(recordData, wordCount);
    const uint32_t passes = flags & info.passes;
    if (passes & ATEX_CODED_TRANSPARENT) {
        DecodeRuns(&reader, count, colorMap, false, [&] (uint32_t i, unsigned) {
            // The first end colour (0xFFFE) is below the second (0xFFFF), which selects the
            // three-colour mode, and index 3 everywhere is then transparent. The end colours the
            // source block had are not kept.
            ImgStore32(level + i * blockBytes + colorAt, 0xFFFFFFFE);
            ImgStore32(level + i * blockBytes + colorAt + 4, 0xFFFFFFFF);
            // The colour map entry keeps the block out of the colour pass and the raw section.
            CSettledMaps::Set(alphaMap, i);
            CSettledMaps::Set(colorMap, i);
        });
    }
    if (passes & ATEX_CODED_ALPHA4) {
        // Spreads the 4-bit header value over eight pixels: 9 becomes 0x99999999. The header is
        // read before the runs and is present whenever the pass flag is set.
        const uint32_t common = reader.Read(ALPHA4_HEADER_BITS) * 0x11111111u;
        DecodeRuns(&reader, count, alphaMap, true, [&] (uint32_t i, unsigned kind) {
            const uint32_t word = kind == KIND_COMMON ? common : 0;
            ImgStore32(level + i * blockBytes, word);
            ImgStore32(level + i * blockBytes + 4, word);
            CSettledMaps::Set(alphaMap, i);
        });
    }
    if (passes & ATEX_CODED_ALPHA8) {
        const uint32_t alpha  = reader.Read(ALPHA8_HEADER_BITS);
        // Both end alphas get the header value and all indices stay 0, so every pixel shows it:
        // 0x80 gives the word 0x00008080. Zero alpha is a half of all zero bits.
        const uint32_t common = alpha | (alpha << 8);
        DecodeRuns(&reader, count, alphaMap, true, [&] (uint32_t i, unsigned kind) {
            ImgStore32(level + i * blockBytes, kind == KIND_COMMON ? common : 0);
            ImgStore32(level + i * blockBytes + 4, 0);
            CSettledMaps::Set(alphaMap, i);
        });
    }
    if (passes & ATEX_CODED_COLOR) {
        uint32_t half[2];
        // Built once for the pass, as every coded block receives the same half.
        SolidColorHalf(half, reader.Read(COLOR_HEADER_BITS), info.format);
        // Consults the colour map, so blocks settled by the transparent pass or as terrain borders
        // are passed over without using up run length.
        DecodeRuns(&reader, count, colorMap, false, [&] (uint32_t i, unsigned) {
            ImgStore32(level + i * blockBytes + colorAt, half[0]);
            ImgStore32(level + i * blockBytes + colorAt + 4, half[1]);
            CSettledMaps::Set(colorMap, i);
        });
    }

    // The passes must be finished by now: the start of the raw section is known only from the
    // number of bits they consumed.
    CWordSource raw(recordData, wordCount, reader.WordsUsed());
    if (info.alphaHalf) {
        for (uint32_t i = 0; i < count; ++i) {
            if (CSettledMaps::Test(alphaMap, i))
                continue;
            // Both words of an alpha half lie together, unlike the colour halves, which are split
            // into two separate sequences.
            ImgStore32(level + i * blockBytes, raw.Take());
            ImgStore32(level + i * blockBytes + 4, raw.Take());
        }
    }
    if (info.colorHalf) {
        for (unsigned part = 0; part < 2; ++part)           // endpoint words, then index words
            for (uint32_t i = 0; i < count; ++i)
                if (!CSettledMaps::Test(colorMap, i))
                    ImgStore32(level + i * blockBytes + colorAt + 4 * part, raw.Take());
    }

    // Must come last, since the borders are copied from interior blocks that may have been filled
    // by a pass or by the raw section.
    if (terrain)
        AtexRestoreTerrainBorders(level);
}

//===========================================================================
// Writing
//===========================================================================

// Calls emit(length, kind) for each run of the classified blocks, skipping settled ones.
template <class Emit>
void WalkRuns (const uint8_t * kinds, uint32_t count, Emit emit) {
    // Settled blocks neither end a run nor add to it, in step with how DecodeRuns skips them.
    unsigned runKind = KIND_NONE, runLength = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned kind = kinds[i];
        if (kind == KIND_SETTLED)
            continue;
        // The zero-length test keeps the first block from emitting an empty run.
        if (runLength && (kind != runKind || runLength == RUN_MAX)) {
            emit(runLength, runKind);
            runLength = 0;
        }
        runKind = kind;
        ++runLength;
    }
    // The last run is emitted even when its blocks are uncoded, because the reader goes on reading
    // runs until it has passed every unsettled block.
    if (runLength)
        emit(runLength, runKind);
}

// Runs one pass: classifies each block once, costs the runs, and writes the pass (flag,
// header, runs) and settles its blocks only when that costs less than the halves it
// saves.
template <class KindOf, class Settle>
void TryPass (uint32_t flag, unsigned headerBits, uint32_t headerValue, uint32_t count, const uint32_t * consult,
              bool twoKinds, KindOf kindOf, Settle settle, uint8_t * kinds, CBitWriter * writer, uint32_t * flags) {
    uint64_t coded = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Classifications are stored, so the costing walk and the writing walk see the same runs
        // and kindOf is not called for settled blocks.
        const unsigned kind = CSettledMaps::Test(consult, i) ? KIND_SETTLED : kindOf(i);
        kinds[i] = (uint8_t)kind;
        coded += kind == KIND_ZERO || kind == KIND_COMMON;
    }
    if (!coded)
        return;
    // In bits. In the colour pass, one coded block followed by three others costs 24 for the
    // header, 1 + 1 for the first run and 6 + 1 for the second: 33, less than the 64 saved, so the
    // pass is written.
    uint64_t cost = headerBits;
    WalkRuns(kinds, count, [&] (unsigned length, unsigned kind) {
        cost += LengthCodeBits(length) + KindCodeBits(kind, twoKinds);
    });
    // A skipped pass leaves flags, writer and maps untouched, and its blocks fall to a later pass
    // or the raw section. As savings are whole multiples of 64 bits, padding the coded section to
    // a full word cannot make the record larger than the raw level.
    if (cost >= HALF_BITS * coded)
        return;
    *flags |= flag;
    writer->Put(headerBits, headerValue);
    WalkRuns(kinds, count, [&] (unsigned length, unsigned kind) {
        // Lengths 1 and 18 are written as 1 and 01. Others are 17 minus the length in six bits, so
        // 5 becomes 001100, the inverse of the table's decoding.
        writer->Put(LengthCodeBits(length), length == 1 || length == RUN_MAX ? 1 : RUN_MAX - 1 - length);
        const unsigned kindBits = KindCodeBits(kind, twoKinds);
        // Kinds 1 and 2 of a two-kind pass become binary 10 and 11; a single-kind pass writes its
        // 0 or 1 directly.
        writer->Put(kindBits, kindBits == 2 ? 1 + kind : kind);
    });
    // Marks the coded blocks so that later passes skip them and the raw section omits them, just
    // as the reader's apply functions do.
    for (uint32_t i = 0; i < count; ++i)
        if (kinds[i] == KIND_ZERO || kinds[i] == KIND_COMMON)
            settle(i);
}

// Ascending order of values by their low 24 bits: three byte passes of 256 buckets.
void RadixSort24 (uint32_t * values, uint32_t * scratch, uint32_t count) {
    // Works from one buffer into the other and swaps them after each byte. Scratch must hold as
    // many words as values.
    uint32_t * from = values;
    uint32_t * to   = scratch;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        uint32_t start[256] = {};
        for (uint32_t i = 0; i < count; ++i)
            ++start[(from[i] >> shift) & 0xFF];
        uint32_t sum = 0;
        // Turns the counts into start positions: counts 2, 0, 3 become 0, 2, 2.
        for (uint32_t & s : start) {
            const uint32_t n = s;
            s = sum;
            sum += n;
        }
        // Going upwards keeps equal bytes in their earlier order, which is what lets each pass
        // preserve the sorting of the lower bytes.
        for (uint32_t i = 0; i < count; ++i)
            to[start[(from[i] >> shift) & 0xFF]++] = from[i];
        uint32_t * t = from;
        from = to;
        to = t;
    }
    // After three swaps the result lies in the scratch buffer and has to be copied back.
    if (from != values)
        memcpy(values, from, (size_t)count * 4);
}

// The colour most uniform colour halves show (the smallest on a tie), 0 when none does.
uint32_t ChooseCommonColor (const uint8_t * level, uint32_t count, unsigned blockBytes, unsigned colorAt,
                            const uint32_t * colorMap, uint32_t * scratch) {
    // Scratch holds two words per block, the first half for the candidates and the second for the
    // sort.
    uint32_t * values = scratch;
    uint32_t * sortScratch = scratch + count;
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (CSettledMaps::Test(colorMap, i))
            continue;
        const uint32_t indices = ImgLoad32(level + i * blockBytes + colorAt + 4);
        if (!ColorIndicesUniform(indices))
            continue;
        const uint32_t value = AtexColorBlockValue(ImgLoad32(level + i * blockBytes + colorAt), indices);
        // Leaves out halves that show the transparent entry, whose alpha is 0; the header colour
        // is always read back as opaque.
        if (value >> 24)
            values[n++] = value;
    }
    RadixSort24(values, sortScratch, n);
    uint32_t best = 0, bestCount = 0;
    // Equal values are adjacent after sorting, so each stretch gives one count. Only a strictly
    // longer stretch replaces the best, which is why the smallest colour wins a tie.
    for (uint32_t i = 0; i < n; ) {
        uint32_t j = i + 1;
        while (j < n && values[j] == values[i])
            ++j;
        if (j - i > bestCount) {
            bestCount = j - i;
            best = values[i];
        }
        i = j;
    }
    return best;
}

// The header colour: encoded and decoded again until the colour reproduces itself, so
// that the reader's solid block shows the colour the header names.
uint32_t SettleHeaderColor (uint32_t color, EGrFormat format) {
    for (unsigned step = 0; step < SETTLE_STEPS; ++step) {
        uint32_t half[2];
        SolidColorHalf(half, color, format);
        const uint32_t next = AtexColorBlockValue(half[0], half[1]);
        if (next == color)
            break;
        color = next;
    }
    // Drops the alpha so the value fits the 24-bit header; SolidColorHalf restores it on reading.
    return color & 0xFFFFFF;
}

// The non-zero value that most qualifying blocks share, the first to reach the highest
// count on a tie; 0 when there is none.
template <unsigned VALUES>
class CCommonCounter {
public:
    CCommonCounter () : m_count(), m_best(0), m_bestCount(0) {}
    // The value must be below VALUES. Zero is ignored because zero alpha has a run kind of its own
    // and needs no place in the header. Counts 7, 9, 9, 7 give 9, the first to reach two.
    void Add (unsigned value) {
        if (value && ++m_count[value] > m_bestCount) {
            m_bestCount = m_count[value];
            m_best = value;
        }
    }
    unsigned Best () const { return m_best; }

private:
    uint32_t m_count[VALUES];
    unsigned m_best;
    uint32_t m_bestCount;
};

// Writes one record at `record` and returns its size; never more than 8 + the level.
uint32_t WriteLevel (const FormatInfo & info, const uint8_t * level, Coord2u levelDims, bool terrain,
                     uint8_t * record, CSettledMaps * maps, uint32_t * scratch, uint8_t * kinds) {
    const uint32_t count      = BlockCount(levelDims);
    const unsigned blockBytes = info.blockBytes;
    const unsigned colorAt    = info.alphaHalf ? 8 : 0;
    const EGrFormat format    = info.format;
    uint32_t * alphaMap = maps->Alpha();
    uint32_t * colorMap = maps->Color();
    // The maps are shared by all levels, so marks from the previous one must go before the terrain
    // borders are set.
    maps->Clear();
    uint32_t flags = 0;
    if (terrain) {
        flags |= ATEX_TERRAIN_TILES;
        maps->MarkTerrainBorders();
    }
    auto word = [&] (uint32_t i, unsigned offset) { return ImgLoad32(level + i * blockBytes + offset); };

    CBitWriter writer(record + RECORD_HEADER_BYTES);
    if (info.passes & ATEX_CODED_TRANSPARENT) {
        // No header, as the block contents are fixed. The settled blocks are then absent from the
        // colour pass further down.
        TryPass(ATEX_CODED_TRANSPARENT, 0, 0, count, colorMap, false,
            [&] (uint32_t i) -> unsigned {
                const uint32_t endpoints = word(i, colorAt);
                // Every index 3 together with a first end colour not above the second means a
                // wholly transparent block. True converts to KIND_ZERO, the one coded kind of this
                // pass.
                return word(i, colorAt + 4) == 0xFFFFFFFF && (endpoints & 0xFFFF) <= (endpoints >> 16);
            },
            [&] (uint32_t i) { CSettledMaps::Set(alphaMap, i); CSettledMaps::Set(colorMap, i); },
            kinds, &writer, &flags);
    }
    if (info.passes & ATEX_CODED_ALPHA4) {
        CCommonCounter<16> counter;
        // A separate walk finds the common alpha first, since TryPass needs it both for
        // classifying and for the header.
        for (uint32_t i = 0; i < count; ++i) {
            const int v = CSettledMaps::Test(alphaMap, i) ? -1 : Alpha4Uniform(word(i, 0), word(i, 4));
            if (v > 0)
                counter.Add((unsigned)v);
        }
        const unsigned common = counter.Best();
        TryPass(ATEX_CODED_ALPHA4, ALPHA4_HEADER_BITS, common, count, alphaMap, true,
            [&] (uint32_t i) -> unsigned {
                const int v = Alpha4Uniform(word(i, 0), word(i, 4));
                // When no block has a uniform non-zero alpha, common is 0 and only the zero kind
                // can occur.
                return v == 0 ? KIND_ZERO : v > 0 && (unsigned)v == common ? KIND_COMMON : KIND_NONE;
            },
            [&] (uint32_t i) { CSettledMaps::Set(alphaMap, i); },
            kinds, &writer, &flags);
    }
    if (info.passes & ATEX_CODED_ALPHA8) {
        CCommonCounter<256> counter;
        // Counts the alpha shown, not the stored words, so blocks that reach the same alpha
        // through different end values or indices are counted together.
        for (uint32_t i = 0; i < count; ++i)
            if (!CSettledMaps::Test(alphaMap, i) && AtexAlphaIndicesUniform(word(i, 0), word(i, 4)))
                counter.Add(AtexAlphaBlockValue(word(i, 0)));
        const unsigned common = counter.Best();
        TryPass(ATEX_CODED_ALPHA8, ALPHA8_HEADER_BITS, common, count, alphaMap, true,
            [&] (uint32_t i) -> unsigned {
                if (!AtexAlphaIndicesUniform(word(i, 0), word(i, 4)))
                    return KIND_NONE;
                const unsigned v = AtexAlphaBlockValue(word(i, 0));
                return v == 0 ? KIND_ZERO : v == common ? KIND_COMMON : KIND_NONE;
            },
            [&] (uint32_t i) { CSettledMaps::Set(alphaMap, i); },
            kinds, &writer, &flags);
    }
    if (info.passes & ATEX_CODED_COLOR) {
        const uint32_t common = ChooseCommonColor(level, count, blockBytes, colorAt, colorMap, scratch);
        // Blocks are compared with the colour as chosen, while the header carries its settled
        // form. The chosen colour has its alpha byte, so the comparison covers that too.
        TryPass(ATEX_CODED_COLOR, COLOR_HEADER_BITS, SettleHeaderColor(common, format), count, colorMap, false,
            [&] (uint32_t i) -> unsigned {
                const uint32_t indices = word(i, colorAt + 4);
                return ColorIndicesUniform(indices) && AtexColorBlockValue(word(i, colorAt), indices) == common;
            },
            [&] (uint32_t i) { CSettledMaps::Set(colorMap, i); },
            kinds, &writer, &flags);
    }
    // Closes the coded section before its word count is used to place the raw section.
    writer.Flush();

    uint8_t * out = record + RECORD_HEADER_BYTES + 4 * (size_t)writer.Words();
    // The raw order must match ReadLevel: whole alpha halves first, then all end colours, then all
    // indices, each in block order.
    if (info.alphaHalf) {
        for (uint32_t i = 0; i < count; ++i) {
            if (!CSettledMaps::Test(alphaMap, i)) {
                memcpy(out, level + i * blockBytes, 8);
                out += 8;
            }
        }
    }
    if (info.colorHalf) {
        for (unsigned part = 0; part < 2; ++part) {
            for (uint32_t i = 0; i < count; ++i) {
                if (!CSettledMaps::Test(colorMap, i)) {
                    memcpy(out, level + i * blockBytes + colorAt + 4 * part, 4);
                    out += 4;
                }
            }
        }
    }
    // The size includes the record header, so a reader can step from record to record by this
    // value alone.
    const uint32_t bytes = (uint32_t)(out - record);
    ImgStore32(record, bytes);
    ImgStore32(record + 4, flags);
    return bytes;
}

} // namespace

//===========================================================================
bool ImgAtexQuery (const void * data, unsigned bytes, EGrFormat * format, Coord2u * dims, unsigned * levels) {
    // Checks the header and walks the record chain without decoding anything. The three outputs
    // are written only on success.
    const uint8_t * p = (const uint8_t *)data;
    if (bytes < MIN_FILE_BYTES)
        return false;
    const uint32_t magic = ImgLoad32(p);
    if (magic != ATEX_MAGIC && magic != ATTX_MAGIC)
        return false;
    const FormatInfo * info = FindFourCC(ImgLoad32(p + 4));
    if (!info)
        return false;
    const Coord2u size = { (uint32_t)(p[8] | (p[9] << 8)), (uint32_t)(p[10] | (p[11] << 8)) };
    if (!ImgFileCheckImage("ATEX", info->format, size))
        return false;

    uint32_t offset = HEADER_BYTES;
    unsigned n = 0;
    // Stops at the exact end of the data or after the 1 x 1 level, whichever comes first. A 256 x
    // 256 image can have up to nine records (n = 0 to 8), and a file may hold fewer.
    while (offset != bytes && ((size.x >> n) | (size.y >> n))) {
        if (bytes - offset < RECORD_HEADER_BYTES)
            return false;
        const uint32_t recordBytes = ImgLoad32(p + offset);
        const uint32_t flags       = ImgLoad32(p + offset + 4);
        // The size must exceed the record header and fit in the remaining bytes. This makes every
        // step advance and keeps offset at or below bytes, so the subtraction above cannot wrap
        // around.
        if (recordBytes <= RECORD_HEADER_BYTES || recordBytes > bytes - offset || flags >= ATEX_LEVEL_FLAGS)
            return false;
        offset += recordBytes;
        ++n;
    }
    if (!n)
        return false;
    *format = info->format;
    *dims   = size;
    *levels = n;
    return true;
}

//===========================================================================
void ImgAtexRead (const void * data, unsigned bytes, EGrFormat format, Coord2u dims, unsigned levels,
                  void * const bits[], uint32_t * palette) {
    ASSERT(!palette);
    const FormatInfo * info = FindFormat(format);
    ASSERT(info);
    const uint8_t * p = (const uint8_t *)data;
    // Sized for level 0, the largest; ReadLevel clears the maps for each level.
    CSettledMaps maps(BlockCount(dims));
    uint32_t offset = HEADER_BYTES;
    for (unsigned n = 0; n < levels; ++n) {
        // The detector checked every record; these checks only keep a caller that
        // passes other bytes inside them.
        if (offset > bytes || bytes - offset < RECORD_HEADER_BYTES)
            break;
        const uint32_t recordBytes = ImgLoad32(p + offset);
        if (recordBytes <= RECORD_HEADER_BYTES || recordBytes > bytes - offset)
            break;
        // Data is passed as whole words, so up to three odd bytes at a record's end are ignored,
        // though the step to the next record still counts them.
        ReadLevel(*info, (uint8_t *)bits[n], ImgLevelDims(dims, n), ImgLoad32(p + offset + 4),
            p + offset + RECORD_HEADER_BYTES, (recordBytes - RECORD_HEADER_BYTES) / 4, &maps);
        offset += recordBytes;
    }
}

//===========================================================================
bool ImgAtexWrite (const void * const bits[], EGrFormat format, Coord2u dims, unsigned levels, uint32_t magic,
                   TArray<uint8_t> * out) {
    ASSERT(out);
    ASSERT(magic == ATEX_MAGIC || magic == ATTX_MAGIC);
    const FormatInfo * info = FindFormat(format);
    // These refusals come before out is touched.
    if (!info || !dims.x || !dims.y || dims.x > MAX_FILE_SIDE || dims.y > MAX_FILE_SIDE || !levels)
        return false;
    // More levels than the size allows is a caller error, unlike the refusals above.
    ASSERT(levels <= ImgCalcLevelCount(dims));

    // Room for the largest file: every level raw.
    uint64_t largest = HEADER_BYTES;
    Coord2u blockSize = { DXT_BLOCK_CX, DXT_BLOCK_CY };
    for (unsigned n = 0; n < levels; ++n)
        largest += RECORD_HEADER_BYTES + ImgCalcLevelSize(ImgFmtGetBitCount(format), blockSize, dims, n);
    // The file is appended to whatever the array already holds, and all offsets below are relative
    // to this position.
    const unsigned base = out->Count();
    if (largest >= MAX_ALLOC - base)
        return false;
    // Sizes the array for the worst case before taking the pointer, so writing needs no growth
    // that could move the data.
    out->SetCount(base + (unsigned)largest);
    uint8_t * file = out->Ptr() + base;

    ImgStore32(file, magic);
    ImgStore32(file + 4, info->fourCC);
    file[8]  = (uint8_t)dims.x;
    file[9]  = (uint8_t)(dims.x >> 8);
    file[10] = (uint8_t)dims.y;
    file[11] = (uint8_t)(dims.y >> 8);

    const uint32_t blocks = BlockCount(dims);
    CSettledMaps maps(blocks);
    // The colour pass's candidates (two words per block), then each pass's kinds.
    uint32_t * scratch = (uint32_t *)MEMALLOC(9 * (size_t)blocks, 0);
    // Nine bytes per block: eight for the two scratch words, one for the kind. With 4096 blocks
    // the kinds start at byte 32768 of 36864.
    uint8_t * kinds = (uint8_t *)(scratch + 2 * (size_t)blocks);
    uint32_t offset = HEADER_BYTES;
    for (unsigned n = 0; n < levels; ++n) {
        const Coord2u levelDims = ImgLevelDims(dims, n);
        // Only level 0 of an ATTX file drops its borders; a 256 x 256 level further down a larger
        // chain is stored in full.
        const bool terrain = magic == ATTX_MAGIC && n == 0 && IsTerrainLevel(format, levelDims);
        offset += WriteLevel(*info, (const uint8_t *)bits[n], levelDims, terrain, file + offset, &maps, scratch, kinds);
    }
    MemFree(scratch);
    // Cuts the worst-case size back to what was written.
    out->SetCount(base + offset);
    return true;
}

// The palette argument is ignored, as none of the formats in the table is paletted.
bool ImgAtexWriteAtex (const void * const bits[], const uint32_t *, EGrFormat format, Coord2u dims,
                       unsigned levels, TArray<uint8_t> * out) {
    return ImgAtexWrite(bits, format, dims, levels, ATEX_MAGIC, out);
}

bool ImgAtexWriteAttx (const void * const bits[], const uint32_t *, EGrFormat format, Coord2u dims,
                       unsigned levels, TArray<uint8_t> * out) {
    return ImgAtexWrite(bits, format, dims, levels, ATTX_MAGIC, out);
}

//===========================================================================
// Completing the mip chain of a downloaded texture
//===========================================================================
struct AtexBloatParams {
    // Null until the file has been read, which is how BloatStep recognises its first step.
    void **   bits;                 // the file's image, whole chain allocated
    EGrFormat format;
    Coord2u   dims;
    // Levels found in the file, at least one. Scaling and conversion both start at this index, so
    // the levels that were read are not replaced.
    unsigned  levelsProvided;
    unsigned  levelsWanted;
    unsigned  nextScale;
    unsigned  nextConvert;
    // Null until the second step. Missing levels are scaled here, uncompressed, and then converted
    // into bits.
    void **   work;                 // the chain in ARGB 8888
};

namespace {

// BLOAT_DONE also ends a failed job; the result value tells the two apart.
enum EBloatStep { BLOAT_MORE, BLOAT_DONE };

// Wraps one level in one-entry level tables, so any single level can be converted with its own
// dimensions.
void ConvertLevel (void * dest, EGrFormat destFormat, const void * source, EGrFormat sourceFormat, Coord2u levelDims) {
    void * const destBits[1]         = { dest };
    const void * const sourceBits[1] = { source };
    ImgBlt(destBits, nullptr, destFormat, nullptr, sourceBits, nullptr, sourceFormat, nullptr, levelDims, 1, 0, nullptr);
}

// Does one piece of work per call and finds its place from the fields, tested in order. With 3 of
// 9 levels provided there are 15 calls: reading, expanding, six scalings, six conversions and the
// final write. The input bytes are used only by the first.
EBloatStep BloatStep (AtexBloatParams * p, unsigned bytes, const void * data, TArray<uint8_t> * out, unsigned * result) {
    if (!p->bits) {
        if (!ImgAtexQuery(data, bytes, &p->format, &p->dims, &p->levelsProvided)
            || !(p->bits = ImgAlloc(p->format, p->dims, 0, nullptr))) {
            *result = 0;
            return BLOAT_DONE;
        }
        ImgAtexRead(data, bytes, p->format, p->dims, p->levelsProvided, p->bits, nullptr);
        p->levelsWanted = ImgCalcLevelCount(p->dims);
        p->nextScale    = p->levelsProvided;
        p->nextConvert  = p->levelsProvided;
        return BLOAT_MORE;
    }
    if (!p->work) {
        if (!(p->work = ImgAlloc(GR_FORMAT_ARGB8888, p->dims, 0, nullptr))) {
            *result = 0;
            return BLOAT_DONE;
        }
        // Expands all provided levels in one step; the last of them is the source for the first
        // missing level.
        for (unsigned n = 0; n < p->levelsProvided; ++n)
            ConvertLevel(p->work[n], GR_FORMAT_ARGB8888, p->bits[n], p->format, ImgLevelDims(p->dims, n));
        return BLOAT_MORE;
    }
    if (p->nextScale < p->levelsWanted) {
        const unsigned n = p->nextScale++;
        // Each level is made from the one above, so the levels must be scaled in ascending order.
        // As the source is the ARGB chain, compression losses do not build up from level to level.
        ImgScale((uint32_t *)p->work[n], ImgLevelDims(p->dims, n), (const uint32_t *)p->work[n - 1],
            ImgLevelDims(p->dims, n - 1), 1.0f);
        return BLOAT_MORE;
    }
    if (p->nextConvert < p->levelsWanted) {
        const unsigned n = p->nextConvert++;
        ConvertLevel(p->bits[n], p->format, p->work[n], GR_FORMAT_ARGB8888, ImgLevelDims(p->dims, n));
        return BLOAT_MORE;
    }
    // ImgAtexWrite appends, so the array is emptied first. The output is always ATEX, so a terrain
    // level is stored with its borders even when the input was ATTX.
    out->SetCount(0);
    out->SetGrowth(OUTPUT_GROWTH);
    *result = ImgAtexWrite(p->bits, p->format, p->dims, p->levelsWanted, ATEX_MAGIC, out) ? 1 : 0;
    return BLOAT_DONE;
}

} // namespace

// Without state the whole job runs in one call. With state each call does one step: 1 with a
// non-null *state means more to do, and when *state returns to null the result is final, 1 for
// success and 0 for failure. The working memory is released only by the finishing call.
unsigned ImgAtexBloat (unsigned bytes, const void * data, TArray<uint8_t> * out, AtexBloatParams ** state) {
    ASSERT(out);
    AtexBloatParams * params = state ? *state : nullptr;
    if (!params) {
        // Must be zeroed, as null bits and work mark the steps not yet done.
        params = (AtexBloatParams *)MEMALLOC(sizeof(AtexBloatParams), MEM_ZERO);
        if (state)
            *state = params;
    }
    for (;;) {
        unsigned result = 1;
        if (BloatStep(params, bytes, data, out, &result) == BLOAT_DONE) {
            // Success and failure both end here, so BloatStep frees nothing itself.
            MemFree(params->bits);
            MemFree(params->work);
            MemFree(params);
            // Lets the caller see that the job is over; another call with the same variable starts
            // a new one.
            if (state)
                *state = nullptr;
            return result;
        }
        if (state)
            return 1;
    }
}
