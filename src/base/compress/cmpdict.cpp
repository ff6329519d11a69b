// Dictionary coder: match finding, lazy evaluation and block output (encoder), and
// the block decoder.
#include <cstring>
#include "base/compress/cmpdict.h"
#include "base/compress/cmphuff.h"
#include "base/rtl/hash.h"
#include "base/rtl/mem.h"

//===========================================================================
// Code tables
//===========================================================================
static const uint8_t s_codeLength[CMP_LENGTH_CODES] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28,
    32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 255,
};
static const uint8_t s_extraBitsLength[CMP_LENGTH_CODES] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
    3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0,
};

// Length code of each L = length - minimum.
struct CmpLengthCodes {
    uint8_t code[CMP_LENGTH_RANGE];
    constexpr CmpLengthCodes () : code() {
        for (unsigned c = 0; c < CMP_LENGTH_CODES; ++c) {
            for (unsigned k = 0; k < (1u << s_extraBitsLength[c]) && s_codeLength[c] + k < CMP_LENGTH_RANGE; ++k)
                code[s_codeLength[c] + k] = (uint8_t)c;
        }
    }
};
static constexpr CmpLengthCodes s_lengthCode;
static_assert(s_lengthCode.code[254] == 27 && s_lengthCode.code[255] == 28, "length codes out of step");


//===========================================================================
// Encoder
//===========================================================================
const unsigned WINDOW_HASH_SIZE  = 1 << 15;
const unsigned WINDOW_MAX_LENGTH = MIN_LENGTH + CMP_LENGTH_RANGE - 1;          // 258
const unsigned DELTA_HASH_SIZE   = 1 << 18;
const unsigned DELTA_MAX_LENGTH  = DELTA_MIN_LENGTH + CMP_LENGTH_RANGE - 1;    // 261
const unsigned CHAIN_CANDIDATES  = 256;     // the walk stops before this candidate
const unsigned CHAIN_CHECK_MASK  = 63;      // ... and at each multiple of 64 when the best is good enough
const unsigned WINDOW_GOOD_LENGTH = 9;
const unsigned DELTA_GOOD_LENGTH  = 12;
const unsigned BLOCK_MAX_SYMBOLS  = CMP_BLOCK_STEP * CMP_BLOCK_STEPS;         // 65536
const int      BLOCK_CUT_MATCHES  = 5120;
const int32_t  CHAIN_EMPTY        = -(int32_t)CMP_WINDOW_BYTES - 1;           // beyond any window

// Bytes equal at a and b, at most max.
static inline unsigned MatchLength (const uint8_t * a, const uint8_t * b, unsigned max) {
    unsigned len = 0;
    while (len + 8 <= max) {
        uint64_t x, y;
        memcpy(&x, a + len, 8);
        memcpy(&y, b + len, 8);
        if (x != y)
            return len + ((unsigned)__builtin_ctzll(x ^ y) >> 3);
        len += 8;
    }
    while (len < max && a[len] == b[len])
        ++len;
    return len;
}

namespace {

struct PendingMatch {
    unsigned length;    // 0: none
    bool     delta;
    unsigned where;     // window distance, or old-source position
};

class CmpEncoder {
public:
    CmpEncoder (CmpBitWriter * writer, const uint8_t source[], unsigned sourceBytes,
                const uint8_t oldSource[], unsigned oldSourceBytes);
    ~CmpEncoder ();
    void Run ();

private:
    unsigned WindowHash (unsigned p) const {
        const uint8_t * s = m_source + p;
        return (g_hashMix[s[0]] + g_hashMix[s[1]] + g_hashMix[s[2]]) & (WINDOW_HASH_SIZE - 1);
    }
    static unsigned DeltaHash (const uint8_t * s) {
        return (g_hashMix[s[0]] + g_hashMix[s[1]] + g_hashMix[s[2]]
              + g_hashMix[s[3]] + g_hashMix[s[4]] + g_hashMix[s[5]]) & (DELTA_HASH_SIZE - 1);
    }
    void     EnterWindow (unsigned p);
    unsigned FindWindow (unsigned p, unsigned * distance) const;
    unsigned FindDelta (unsigned t, unsigned * oldPos) const;

    void PutLiteral (uint8_t byte);
    void PutMatch (const PendingMatch & match);
    void SymbolAdded ();
    void WriteBlock ();

    CmpBitWriter *  m_writer;
    const uint8_t * m_source;
    unsigned        m_sourceBytes;
    const uint8_t * m_old;
    unsigned        m_oldBytes;
    bool            m_delta;

    int32_t *       m_head;           // newest position of each window hash
    int32_t *       m_link;           // previous position of the same hash, by position mod window
    int32_t *       m_deltaHead;      // newest old-source position of each delta hash, -1 for none
    int32_t *       m_deltaLink;      // per old-source position

    // The block being buffered.
    uint16_t *      m_litLen;         // a byte, 256 + L window match, 512 + L delta match
    uint16_t *      m_distWindow;     // distance - 1
    int32_t *       m_distDelta;      // signed offset from the predicted old position
    unsigned        m_symbols;
    unsigned        m_windowMatches;
    unsigned        m_deltaMatches;
    int             m_matchesAtStep;  // matches at the last step where the block went on
    uint32_t        m_litLenFreq[CMP_LITLEN_DELTA_SYMBOLS];
    uint32_t        m_distWindowFreq[CMP_DIST_WINDOW_SYMBOLS];
    uint32_t        m_distDeltaFreq[CMP_DIST_DELTA_SYMBOLS];

    // Predicted old-source position of the next byte and of the last delta match.
    int64_t         m_predicted;
    int64_t         m_lastDelta;
};

CmpEncoder::CmpEncoder (CmpBitWriter * writer, const uint8_t source[], unsigned sourceBytes,
                        const uint8_t oldSource[], unsigned oldSourceBytes)
    : m_writer(writer), m_source(source), m_sourceBytes(sourceBytes),
      m_old(oldSource), m_oldBytes(oldSourceBytes), m_delta(oldSource != nullptr),
      m_deltaHead(nullptr), m_deltaLink(nullptr),
      m_symbols(0), m_windowMatches(0), m_deltaMatches(0), m_matchesAtStep(0),
      m_litLenFreq(), m_distWindowFreq(), m_distDeltaFreq(), m_predicted(0), m_lastDelta(0)
{
    m_head = (int32_t *)MEMALLOC(WINDOW_HASH_SIZE * sizeof(int32_t), 0);
    m_link = (int32_t *)MEMALLOC(CMP_WINDOW_BYTES * sizeof(int32_t), 0);
    for (unsigned i = 0; i < WINDOW_HASH_SIZE; ++i)
        m_head[i] = CHAIN_EMPTY;
    m_litLen     = (uint16_t *)MEMALLOC(BLOCK_MAX_SYMBOLS * sizeof(uint16_t), 0);
    m_distWindow = (uint16_t *)MEMALLOC(BLOCK_MAX_SYMBOLS * sizeof(uint16_t), 0);
    m_distDelta  = m_delta ? (int32_t *)MEMALLOC(BLOCK_MAX_SYMBOLS * sizeof(int32_t), 0) : nullptr;

    if (m_delta) {
        // Every old position with seven bytes from it, lowest first, so that chains
        // run from the highest position down.
        m_deltaHead = (int32_t *)MEMALLOC(DELTA_HASH_SIZE * sizeof(int32_t), 0);
        for (unsigned i = 0; i < DELTA_HASH_SIZE; ++i)
            m_deltaHead[i] = -1;
        if (m_oldBytes >= 7) {
            m_deltaLink = (int32_t *)MEMALLOC((size_t)(m_oldBytes - 6) * sizeof(int32_t), 0);
            for (unsigned p = 0; p + 7 <= m_oldBytes; ++p) {
                const unsigned h = DeltaHash(m_old + p);
                m_deltaLink[p] = m_deltaHead[h];
                m_deltaHead[h] = (int32_t)p;
            }
        }
    }
}

CmpEncoder::~CmpEncoder () {
    MemFree(m_head);
    MemFree(m_link);
    MemFree(m_litLen);
    MemFree(m_distWindow);
    MemFree(m_distDelta);
    MemFree(m_deltaHead);
    MemFree(m_deltaLink);
}

void CmpEncoder::EnterWindow (unsigned p) {
    if (p + 3 >= m_sourceBytes)
        return;                        // the last three positions are never entered
    const unsigned h = WindowHash(p);
    m_link[p & (CMP_WINDOW_BYTES - 1)] = m_head[h];
    m_head[h] = (int32_t)p;
}

unsigned CmpEncoder::FindWindow (unsigned p, unsigned * distance) const {
    unsigned best = MIN_LENGTH - 1;
    if (p + best >= m_sourceBytes)
        return 0;
    const uint8_t * s      = m_source + p;
    const unsigned  maxLen = m_sourceBytes - p < WINDOW_MAX_LENGTH ? m_sourceBytes - p : WINDOW_MAX_LENGTH;
    const int32_t   oldest = (int32_t)p - (int32_t)CMP_WINDOW_BYTES;
    int32_t c = m_head[WindowHash(p)];
    for (unsigned candidate = 1; c >= oldest; ++candidate, c = m_link[c & (CMP_WINDOW_BYTES - 1)]) {
        if (!(candidate & CHAIN_CHECK_MASK) && best > WINDOW_GOOD_LENGTH)
            break;
        if (candidate == CHAIN_CANDIDATES || p + best >= m_sourceBytes)
            break;
        const uint8_t * q = m_source + c;
        if (q[best] != s[best] || q[0] != s[0] || q[1] != s[1] || q[2] != s[2])
            continue;
        const unsigned len = 3 + MatchLength(q + 3, s + 3, maxLen - 3);
        if (len > best) {
            best      = len;
            *distance = p - (unsigned)c;
            if (len == WINDOW_MAX_LENGTH)
                break;
        }
    }
    return best >= MIN_LENGTH ? best : 0;
}

unsigned CmpEncoder::FindDelta (unsigned t, unsigned * oldPos) const {
    unsigned best = DELTA_MIN_LENGTH - 1;
    if (t + best >= m_sourceBytes)
        return 0;
    const uint8_t * s       = m_source + t;
    const unsigned  minSize = m_oldBytes < m_sourceBytes ? m_oldBytes : m_sourceBytes;
    const unsigned  newMax  = m_sourceBytes - t < DELTA_MAX_LENGTH ? m_sourceBytes - t : DELTA_MAX_LENGTH;
    int32_t c = m_deltaHead[DeltaHash(s)];
    for (unsigned candidate = 1; c >= 0; ++candidate, c = m_deltaLink[c]) {
        if (!(candidate & CHAIN_CHECK_MASK) && best > DELTA_GOOD_LENGTH)
            break;
        if (candidate == CHAIN_CANDIDATES || t + best >= m_sourceBytes)
            break;
        if ((unsigned)c + best >= minSize)
            continue;
        const uint8_t * q = m_old + c;
        if (q[best] != s[best])
            continue;
        uint32_t q4, s4;
        uint16_t q2, s2;
        memcpy(&q4, q, 4);
        memcpy(&s4, s, 4);
        memcpy(&q2, q + 4, 2);
        memcpy(&s2, s + 4, 2);
        if (q4 != s4 || q2 != s2)
            continue;
        const unsigned oldMax = m_oldBytes - (unsigned)c;
        const unsigned maxLen = oldMax < newMax ? oldMax : newMax;
        const unsigned len    = 6 + MatchLength(q + 6, s + 6, maxLen - 6);
        if (len > best) {
            best    = len;
            *oldPos = (unsigned)c;
            if (len == DELTA_MAX_LENGTH)
                break;
        }
    }
    return best >= DELTA_MIN_LENGTH ? best : 0;
}

void CmpEncoder::PutLiteral (uint8_t byte) {
    m_litLen[m_symbols] = byte;
    ++m_litLenFreq[byte];
    ++m_predicted;
    SymbolAdded();
}

void CmpEncoder::PutMatch (const PendingMatch & match) {
    if (!match.delta) {
        const unsigned lengthValue = match.length - MIN_LENGTH;
        const unsigned litLenCode  = CMP_LITERALS + s_lengthCode.code[lengthValue];
        const unsigned distCode    = CmpDistCode(match.where - 1);
        ASSERT(litLenCode < ARRSIZE(m_litLenFreq));
        ASSERT(distCode < ARRSIZE(m_distWindowFreq));
        m_litLen[m_symbols] = (uint16_t)(CMP_LITERALS + lengthValue);
        m_distWindow[m_windowMatches++] = (uint16_t)(match.where - 1);
        ++m_litLenFreq[litLenCode];
        ++m_distWindowFreq[distCode];
        m_predicted += match.length;
    }
    else {
        const unsigned lengthValue = match.length - DELTA_MIN_LENGTH;
        const unsigned litLenCode  = CMP_LITERALS + CMP_LENGTH_CODES + s_lengthCode.code[lengthValue];
        const int64_t  offset      = (int64_t)match.where - m_predicted;
        ASSERT(offset > INT32_MIN && offset <= INT32_MAX);
        const uint32_t magnitude   = (uint32_t)(offset < 0 ? -offset : offset);
        const unsigned distCode    = 2 * CmpDistCode(magnitude) + (offset <= 0);
        ASSERT(litLenCode < ARRSIZE(m_litLenFreq));
        ASSERT(distCode < ARRSIZE(m_distDeltaFreq));
        m_litLen[m_symbols] = (uint16_t)(2 * CMP_LITERALS + lengthValue);
        m_distDelta[m_deltaMatches++] = (int32_t)offset;
        ++m_litLenFreq[litLenCode];
        ++m_distDeltaFreq[distCode];

        // Near the last delta match the prediction follows the copy; a far jump
        // keeps the old prediction, so one stray match does not derail it.
        const int64_t far = DELTA_MIN_LENGTH + CMP_LENGTH_RANGE - 1;
        const int64_t gap = (int64_t)match.where - m_lastDelta;
        if (gap > far || gap < -far)
            m_predicted += match.length;
        else
            m_predicted = (int64_t)match.where + match.length;
        m_lastDelta = match.where;
    }
    SymbolAdded();
}

void CmpEncoder::SymbolAdded () {
    ++m_symbols;
    if (m_symbols % CMP_BLOCK_STEP)
        return;
    // A block ends at full size, or when matches are getting denser, so that the
    // codes can adapt.
    const int matches = (int)(m_windowMatches + m_deltaMatches);
    if (m_symbols == BLOCK_MAX_SYMBOLS || 2 * matches - m_matchesAtStep >= BLOCK_CUT_MATCHES)
        WriteBlock();
    else
        m_matchesAtStep = matches;
}

void CmpEncoder::WriteBlock () {
    HuffCodeTable litLen;
    HuffCodeTable distWindow;
    HuffCodeTable distDelta;
    litLen.Build(m_delta ? CMP_LITLEN_DELTA_SYMBOLS : CMP_LITLEN_DICT_SYMBOLS, m_litLenFreq, m_writer);
    distWindow.Build(CMP_DIST_WINDOW_SYMBOLS, m_distWindowFreq, m_writer);
    if (m_delta)
        distDelta.Build(CMP_DIST_DELTA_SYMBOLS, m_distDeltaFreq, m_writer);

    const unsigned totalCode = (m_symbols + CMP_BLOCK_STEP - 1) / CMP_BLOCK_STEP - 1;
    ASSERT(totalCode < 0x10);
    m_writer->Write(4, totalCode);

    unsigned windowIndex = 0;
    unsigned deltaIndex  = 0;
    for (unsigned i = 0; i < m_symbols; ++i) {
        const unsigned value = m_litLen[i];
        if (value < CMP_LITERALS) {
            litLen.WriteSymbol(m_writer, value);
            continue;
        }
        const bool     delta       = value >= 2 * CMP_LITERALS;
        const unsigned lengthValue = value - (delta ? 2 * CMP_LITERALS : CMP_LITERALS);
        const unsigned lengthCode  = s_lengthCode.code[lengthValue];
        litLen.WriteSymbol(m_writer, CMP_LITERALS + (delta ? CMP_LENGTH_CODES : 0) + lengthCode);
        m_writer->Write(s_extraBitsLength[lengthCode], lengthValue - s_codeLength[lengthCode]);
        if (!delta) {
            const unsigned distValue = m_distWindow[windowIndex++];
            const unsigned distCode  = CmpDistCode(distValue);
            distWindow.WriteSymbol(m_writer, distCode);
            m_writer->Write(CmpDistExtraBits(distCode), distValue - CmpDistBase(distCode));
        }
        else {
            const int32_t  offset    = m_distDelta[deltaIndex++];
            const uint32_t magnitude = offset < 0 ? (uint32_t)-offset : (uint32_t)offset;
            const unsigned distCode  = CmpDistCode(magnitude);
            distDelta.WriteSymbol(m_writer, 2 * distCode + (offset <= 0));
            m_writer->Write(CmpDistExtraBits(distCode), magnitude - CmpDistBase(distCode));
        }
    }

    m_symbols       = 0;
    m_windowMatches = 0;
    m_deltaMatches  = 0;
    m_matchesAtStep = 0;
    memset(m_litLenFreq, 0, sizeof(m_litLenFreq));
    memset(m_distWindowFreq, 0, sizeof(m_distWindowFreq));
    memset(m_distDeltaFreq, 0, sizeof(m_distDeltaFreq));
}

void CmpEncoder::Run () {
    m_writer->Write(4, m_delta ? CMP_MODE_DELTA : CMP_MODE_DICT);
    m_writer->Write(4, MIN_LENGTH - 1);
    if (m_delta)
        m_writer->Write(4, DELTA_MIN_LENGTH - 1);

    // Lazy evaluation: a match found at t waits one position in case a longer one
    // starts at t + 1.
    PendingMatch pending = { 0, false, 0 };
    for (unsigned t = 0; t < m_sourceBytes; ) {
        unsigned distance = 0;
        unsigned oldPos   = 0;
        const unsigned windowLength = FindWindow(t, &distance);
        const unsigned deltaLength  = m_delta ? FindDelta(t, &oldPos) : 0;
        const unsigned longer       = windowLength > deltaLength ? windowLength : deltaLength;

        if (pending.length && pending.length >= longer) {
            PutMatch(pending);
            const unsigned next = t + pending.length - 1;
            for (unsigned p = t; p < next; ++p)
                EnterWindow(p);
            t = next;
            pending.length = 0;
        }
        else {
            if (pending.length || !longer)
                PutLiteral(m_source[pending.length ? t - 1 : t]);
            EnterWindow(t);
            if (windowLength >= deltaLength)
                pending = { windowLength, false, distance };
            else
                pending = { deltaLength, true, oldPos };
            ++t;
        }
        // Past the limit the result is stored uncompressed: stop early.
        if (m_writer->AtLimit())
            return;
    }
    if (pending.length)
        PutMatch(pending);
    if (m_symbols)
        WriteBlock();
}

} // namespace

void CmpDictEncode (CmpBitWriter * writer, const uint8_t source[], unsigned sourceBytes,
                    const uint8_t oldSource[], unsigned oldSourceBytes) {
    CmpEncoder encoder(writer, source, sourceBytes, oldSource, oldSourceBytes);
    encoder.Run();
}

//===========================================================================
// Decoder
//
// Each symbol's meaning travels in its lookup entry (see HuffDecodeTable): the base
// value in bits 0-15 of the information, the count of extra bits after the code in
// bits 16-20 and, for the literal/length alphabet, the kind of symbol in bits 21-22.
//===========================================================================
const unsigned INFO_EXTRA_SHIFT = 16;
const unsigned INFO_KIND_SHIFT  = 21;
enum ESymbolKind { SYMBOL_LITERAL, SYMBOL_WINDOW, SYMBOL_DELTA };

struct CmpSymbolInfo {
    uint32_t litLen[CMP_LITLEN_DELTA_SYMBOLS];
    uint32_t distWindow[CMP_WINDOW_DIST_CODES];
    uint32_t distDelta[CMP_DIST_DELTA_SYMBOLS];     // base value: the symbol itself
    constexpr CmpSymbolInfo () : litLen(), distWindow(), distDelta() {
        for (unsigned s = 0; s < CMP_LITERALS; ++s)
            litLen[s] = s;
        for (unsigned c = 0; c < CMP_LENGTH_CODES; ++c) {
            const uint32_t length = s_codeLength[c] | (uint32_t)s_extraBitsLength[c] << INFO_EXTRA_SHIFT;
            litLen[CMP_LITERALS + c]                    = length | (uint32_t)SYMBOL_WINDOW << INFO_KIND_SHIFT;
            litLen[CMP_LITERALS + CMP_LENGTH_CODES + c] = length | (uint32_t)SYMBOL_DELTA << INFO_KIND_SHIFT;
        }
        for (unsigned c = 0; c < CMP_WINDOW_DIST_CODES; ++c)
            distWindow[c] = (CmpDistBase(c) + 1) | CmpDistExtraBits(c) << INFO_EXTRA_SHIFT;
        for (unsigned s = 0; s < CMP_DIST_DELTA_SYMBOLS; ++s)
            distDelta[s] = s | CmpDistExtraBits(s / 2) << INFO_EXTRA_SHIFT;
    }
};
static constexpr CmpSymbolInfo s_symbolInfo;

// What one symbol of the fast loop may take: three refills of input, and the
// longest window match (255 + a minimum of up to 16) of output.
const size_t FAST_SYMBOL_INPUT  = 3 * 4;
const size_t FAST_SYMBOL_OUTPUT = CMP_LENGTH_RANGE - 1 + 16;
const size_t COPY_OVERRUN       = 7;

// Forward copy within the output: a match may overlap the bytes it produces. Needs
// COPY_OVERRUN bytes of room past the match.
static inline void CopyMatch (uint8_t * out, unsigned distance, unsigned length) {
    const uint8_t * from = out - distance;
    uint8_t * const stop = out + length;
    if (distance >= 8) {
        do {
            memcpy(out, from, 8);
            out  += 8;
            from += 8;
        } while (out < stop);
    }
    else if (distance == 1) {
        const uint64_t run = 0x0101010101010101ull * out[-1];
        do {
            memcpy(out, &run, 8);
            out += 8;
        } while (out < stop);
    }
    else {
        do {
            *out++ = *from++;
        } while (out < stop);
    }
}

// Symbols the fast loop may take: as many as the input and the output are sure to hold.
static inline size_t FastBudget (size_t inputBytes, size_t room, unsigned symbols) {
    if (room < FAST_SYMBOL_OUTPUT + COPY_OVERRUN)
        return 0;
    size_t budget = inputBytes / FAST_SYMBOL_INPUT;
    if (budget > (room - COPY_OVERRUN) / FAST_SYMBOL_OUTPUT)
        budget = (room - COPY_OVERRUN) / FAST_SYMBOL_OUTPUT;
    return budget > symbols ? symbols : budget;
}

// A match within the output that may end near its end, room bytes away: there the
// copy must not overrun the match.
static inline void CopyMatchBounded (uint8_t * out, unsigned distance, unsigned length, size_t room) {
    if (room - length >= COPY_OVERRUN) {
        CopyMatch(out, distance, length);
        return;
    }
    const uint8_t * const from = out - distance;
    for (unsigned k = 0; k < length; ++k)
        out[k] = from[k];
}

// The entry for the code at the top of the look-ahead: the fast table's, or the full
// lookup's for a long code; HUFF_ENTRY_INVALID for no code.
static inline uint32_t LookupEntry (const uint32_t * fast, const HuffDecodeTable & table, uint64_t rack) {
    const uint32_t entry = fast[rack >> (64 - HUFF_FAST_BITS)];
    return (entry & (HUFF_ENTRY_LONG | HUFF_ENTRY_INVALID)) ? table.Lookup((uint32_t)(rack >> 32)) : entry;
}

class CmpDecoder {
public:
    CmpDecoder (uint8_t output[], unsigned outputBytes, const uint8_t compressed[], unsigned compressedBytes,
                const uint8_t oldSource[], unsigned oldSourceBytes)
        : m_reader(compressed, compressedBytes),
          m_outStart(output), m_out(output), m_outEnd(output + outputBytes),
          m_old(oldSource), m_oldBytes(oldSourceBytes),
          m_windowMin(0), m_deltaMin(0), m_offset(0), m_lastDelta(0) {}
    bool Run ();

private:
    bool DecodeBlock (unsigned symbols);
    bool CopyDelta (uint8_t * out, const uint8_t * outEnd, uint32_t symbol, uint32_t magnitude, unsigned length);

    CmpBitReader    m_reader;
    uint8_t *       m_outStart;
    uint8_t *       m_out;
    uint8_t *       m_outEnd;
    const uint8_t * m_old;
    unsigned        m_oldBytes;
    unsigned        m_windowMin;
    unsigned        m_deltaMin;
    // The predicted old-source position is (bytes produced + m_offset): literals and
    // window matches move it with the output, only delta matches change the offset.
    int64_t         m_offset;
    int64_t         m_lastDelta;

    HuffDecodeTable m_litLen;
    HuffDecodeTable m_distWindow;
    HuffDecodeTable m_distDelta;
    uint8_t         m_scratch[HUFF_TABLE_SYMBOLS];
};

bool CmpDecoder::Run () {
    const unsigned mode = m_reader.Read(4);
    if (mode >= CMP_MODES)
        return false;
    m_windowMin = m_reader.Read(4) + 1;
    if (mode == CMP_MODE_DELTA)
        m_deltaMin = m_reader.Read(4) + 1;

    const unsigned litLenSymbols = mode == CMP_MODE_DELTA ? CMP_LITLEN_DELTA_SYMBOLS : CMP_LITLEN_DICT_SYMBOLS;
    while (m_out < m_outEnd) {
        if (!m_litLen.Read(&m_reader, s_symbolInfo.litLen, litLenSymbols, m_scratch))
            return false;
        if (!m_distWindow.Read(&m_reader, s_symbolInfo.distWindow, CMP_WINDOW_DIST_CODES, m_scratch))
            return false;
        if (mode == CMP_MODE_DELTA && !m_distDelta.Read(&m_reader, s_symbolInfo.distDelta, CMP_DIST_DELTA_SYMBOLS, m_scratch))
            return false;
        const unsigned steps = m_reader.Read(4) + 1;
        if (!DecodeBlock(steps * CMP_BLOCK_STEP))
            return false;
    }
    // Decoding stops when the output is full, and whatever follows is not read: other
    // encoders of the format may pad. A stream cut short would have decoded from the
    // zero bits past its end: that is no success.
    return !m_reader.Overrun();
}

// A delta match from the old source, near the predicted position; false when it reaches
// outside the old source or the output.
inline bool CmpDecoder::CopyDelta (uint8_t * out, const uint8_t * outEnd, uint32_t symbol, uint32_t magnitude,
    unsigned length) {
    const int64_t produced = out - m_outStart;
    const int64_t from     = produced + m_offset + ((symbol & 1) ? -(int64_t)magnitude : (int64_t)magnitude);
    if (from < 0 || from + length > (int64_t)m_oldBytes || length > (size_t)(outEnd - out))
        return false;
    memcpy(out, m_old + from, length);

    const int64_t far = m_deltaMin + CMP_LENGTH_RANGE - 1;
    const int64_t gap = from - m_lastDelta;
    if (gap <= far && gap >= -far)
        m_offset = from - produced;
    m_lastDelta = from;
    return true;
}

bool CmpDecoder::DecodeBlock (unsigned symbols) {
    // The reader's state lives in locals here: stores through the output pointer
    // could otherwise alias it and force reloads on every symbol.
    uint64_t        rack     = m_reader.m_rack;
    unsigned        rackBits = m_reader.m_rackBits;
    const uint8_t * cursor   = m_reader.m_cursor;
    const uint8_t * end      = m_reader.m_end;
    unsigned        pastEnd  = m_reader.m_pastEnd;

    auto consume = [&] (unsigned bitCount) {
        rack <<= bitCount;
        rackBits -= bitCount;
        if (rackBits < 32)
            CmpBitReader::Refill(rack, rackBits, cursor, end, pastEnd);
    };
    // Top bitCount (0 to 31) bits of the look-ahead.
    auto peek = [&] (unsigned bitCount) -> uint32_t { return (uint32_t)((rack >> 32) >> (32 - bitCount)); };

    uint8_t *              out      = m_out;
    uint8_t * const        outStart = m_outStart;
    uint8_t * const        outEnd   = m_outEnd;
    const uint32_t * const litFast  = m_litLen.FastTable();
    const uint32_t * const distFast = m_distWindow.FastTable();
    bool ok = true;

    static_assert(((HUFF_ENTRY_LONG | HUFF_ENTRY_INVALID | HUFF_INFO_MAX << HUFF_ENTRY_INFO_SHIFT) & 63) == 0,
                  "only the bit count may sit in the low six bits of an entry");
    const uint32_t kindMask = (uint32_t)3 << (HUFF_ENTRY_INFO_SHIFT + INFO_KIND_SHIFT);
    const uint32_t slow     = HUFF_ENTRY_LONG | HUFF_ENTRY_INVALID;

    for (;;) {
        // Fast loop: literals and window matches with first-level length codes.
        // It runs for as many symbols as the input and output are sure to hold, so
        // that neither needs a check per symbol or per byte. Each symbol refills
        // while its table entry loads, from the bits before it is consumed, which
        // keeps the refill off the chain from one lookup to the next; at least 10
        // bits are valid when a symbol starts.
        size_t budget = FastBudget((size_t)(end - cursor), (size_t)(outEnd - out), symbols);
        symbols -= (unsigned)budget;
        for (; budget; --budget) {
            uint32_t entry = litFast[rack >> (64 - HUFF_FAST_BITS)];
            CmpBitReader::RefillWord(rack, rackBits, cursor);
            if (!(entry & (slow | kindMask))) {
                rack <<= entry & 63;
                rackBits -= entry & HUFF_ENTRY_BITS;
                *out++ = (uint8_t)(entry >> HUFF_ENTRY_INFO_SHIFT);
                continue;
            }
            if ((entry & slow) || (entry & kindMask) != (uint32_t)SYMBOL_WINDOW << (HUFF_ENTRY_INFO_SHIFT + INFO_KIND_SHIFT))
                break;      // 32 bits valid, as the general path needs

            // A code of at most 10 bits and up to 5 extra bits.
            rack <<= entry & 63;
            rackBits -= entry & HUFF_ENTRY_BITS;
            unsigned extraBits = (entry >> (HUFF_ENTRY_INFO_SHIFT + INFO_EXTRA_SHIFT)) & 31;
            const unsigned length = ((entry >> HUFF_ENTRY_INFO_SHIFT) & 0xFFFF) + peek(extraBits) + m_windowMin;
            rack <<= extraBits;
            rackBits -= extraBits;

            // The distance code and its extra bits may each take all of a refill.
            CmpBitReader::RefillWord(rack, rackBits, cursor);
            entry = m_distWindow.Lookup((uint32_t)(rack >> 32));
            if (entry & HUFF_ENTRY_INVALID) {
                ok = false;
                break;
            }
            rack <<= entry & HUFF_ENTRY_BITS;
            rackBits -= entry & HUFF_ENTRY_BITS;
            CmpBitReader::RefillWord(rack, rackBits, cursor);
            extraBits = (entry >> (HUFF_ENTRY_INFO_SHIFT + INFO_EXTRA_SHIFT)) & 31;
            const unsigned distance = ((entry >> HUFF_ENTRY_INFO_SHIFT) & 0xFFFF) + peek(extraBits);
            rack <<= extraBits;
            rackBits -= extraBits;
            if (distance > (size_t)(out - outStart)) {
                ok = false;
                break;
            }
            CopyMatch(out, distance, length);
            out += length;
        }
        symbols += (unsigned)budget;       // the symbol that left the loop, and those after it
        if (!ok)
            break;
        if (rackBits < 32)
            CmpBitReader::Refill(rack, rackBits, cursor, end, pastEnd);
        if (!symbols || out >= outEnd)
            break;

        --symbols;
        uint32_t entry = LookupEntry(litFast, m_litLen, rack);
        if (entry & HUFF_ENTRY_INVALID) {
            ok = false;
            break;
        }
        consume(entry & HUFF_ENTRY_BITS);
        const uint32_t info = entry >> HUFF_ENTRY_INFO_SHIFT;
        const unsigned kind = info >> INFO_KIND_SHIFT;
        if (kind == SYMBOL_LITERAL) {
            *out++ = (uint8_t)info;
            continue;
        }

        unsigned extraBits = (info >> INFO_EXTRA_SHIFT) & 31;
        unsigned length    = (info & 0xFFFF) + peek(extraBits);
        consume(extraBits);
        if (kind == SYMBOL_WINDOW) {
            length += m_windowMin;
            entry = LookupEntry(distFast, m_distWindow, rack);
            if (entry & HUFF_ENTRY_INVALID) {
                ok = false;
                break;
            }
            consume(entry & HUFF_ENTRY_BITS);
            extraBits = (entry >> (HUFF_ENTRY_INFO_SHIFT + INFO_EXTRA_SHIFT)) & 31;
            const unsigned distance = ((entry >> HUFF_ENTRY_INFO_SHIFT) & 0xFFFF) + peek(extraBits);
            consume(extraBits);
            if (distance > (size_t)(out - outStart) || length > (size_t)(outEnd - out)) {
                ok = false;
                break;
            }
            CopyMatchBounded(out, distance, length, (size_t)(outEnd - out));
            out += length;
        }
        else {
            length += m_deltaMin;
            entry = m_distDelta.Lookup((uint32_t)(rack >> 32));
            if (entry & HUFF_ENTRY_INVALID) {
                ok = false;
                break;
            }
            consume(entry & HUFF_ENTRY_BITS);
            const uint32_t symbol    = (entry >> HUFF_ENTRY_INFO_SHIFT) & 0xFFFF;
            extraBits                = (entry >> (HUFF_ENTRY_INFO_SHIFT + INFO_EXTRA_SHIFT)) & 31;
            const uint32_t magnitude = CmpDistBase(symbol / 2) + peek(extraBits);
            consume(extraBits);
            if (!CopyDelta(out, outEnd, symbol, magnitude, length)) {
                ok = false;
                break;
            }
            out += length;
        }
    }

    m_reader.m_rack     = rack;
    m_reader.m_rackBits = rackBits;
    m_reader.m_cursor   = cursor;
    m_reader.m_pastEnd  = pastEnd;
    m_out = out;
    return ok;
}

bool CmpDictDecode (uint8_t output[], unsigned outputBytes, const uint8_t compressed[], unsigned compressedBytes,
                    const uint8_t oldSource[], unsigned oldSourceBytes) {
    CmpDecoder * decoder = new CmpDecoder(output, outputBytes, compressed, compressedBytes, oldSource, oldSourceBytes);
    const bool result = decoder->Run();
    delete decoder;
    return result;
}
