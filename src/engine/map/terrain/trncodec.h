// Terrain codecs: most-significant-bit-first bit streams (not the base library's
// least-significant-first pair), the height codec of stripped terrain chunks (a
// canonical Huffman code over the coefficients of a 4 x 4 integer transform), the
// run-length shadow codec, and the small DXT block encoders of texturing and light maps.
//
// Plain functions over caller-owned buffers; the only state is the read-only tables of
// trntable.cpp. The input of the decoders is outside data: they fail, never assert, on
// whatever bytes they are given. Field widths out of range are the caller's errors and
// assert. Game thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include "base/rtl/array.h"

namespace ITerrain {

//===========================================================================
// Bit streams
//===========================================================================
// Reads a byte range from its first byte's top bit on. Bits past the end read as 0;
// Available tells how many of the next 32 bits are real input.
class CBitReader {
public:
    CBitReader (const uint8_t * start, const uint8_t * end);

    uint32_t Peek (unsigned bitCount) const;    // the next bitCount (0..32) bits
    void     Skip (unsigned bitCount);          // 0 <= bitCount < 32
    uint32_t Read (unsigned bitCount);          // 1 <= bitCount < 32
    void     Align ();                          // to the next byte boundary of the input
    unsigned Available () const { return m_bufferBits < 32 ? m_bufferBits : 32; }
    // Whole bytes touched so far: may pass the end when bits past it were skipped.
    uint64_t BytesConsumed () const { return (m_consumed + 7) / 8; }

private:
    void Refill ();

    const uint8_t * m_cursor;                   // next byte to load
    const uint8_t * m_end;
    uint64_t        m_buffer;                   // unread bits from bit 63 down, zeros after the real ones
    unsigned        m_bufferBits;               // real input bits in m_buffer
    uint64_t        m_consumed;                 // bits
};

// Writes into [cursor, limit) from each byte's top bit on; nothing is stored at or
// past the limit. Flush stores the last partial word.
class CBitWriter {
public:
    CBitWriter (uint8_t * cursor, uint8_t * limit) : m_cursor(cursor), m_limit(limit) {}

    void Write (unsigned bitCount, uint32_t value);     // bitCount <= 31, value fits in it
    // count bits of one value, any number.
    void WriteRun (unsigned count, unsigned bit);
    void Flush ();

private:
    void Store (unsigned bytes);

    uint8_t * m_cursor;
    uint8_t * m_limit;
    uint32_t  m_acc = 0;                        // filled from bit 31 down
    unsigned  m_free = 32;
};

//===========================================================================
// Heights
//===========================================================================
const unsigned HUFFMAN_ALPHABET   = 1024;
const unsigned HUFFMAN_MAX_LENGTH = 18;
const unsigned HUFFMAN_FAST_BITS  = 8;
const unsigned HUFFMAN_ESCAPE     = 1023;       // the coefficient follows in wE bits
const int      HUFFMAN_SYMBOL_BIAS = 512;       // other symbols are the coefficient + 512

// A canonical code as stored: the number of codes of each length and the symbols in
// order of increasing code length.
struct CHuffmanTable {
    uint32_t count[HUFFMAN_MAX_LENGTH + 1];     // [0] unused
    unsigned total;
    uint16_t symbol[HUFFMAN_ALPHABET];

    // 8 bits k, the counts in k + 1 bits each, the symbols in 10 bits each. False when
    // the input ends after the counts, or when the counts over-subscribe the code
    // space or list more symbols than the alphabet holds.
    bool Read (CBitReader * reader);
};

class CHuffmanDecoder {
public:
    explicit CHuffmanDecoder (const CHuffmanTable & table);
    // The next symbol; a bit string that matches no code is symbol 0.
    unsigned Decode (CBitReader * reader) const;

private:
    struct Fast {
        uint16_t symbol;
        uint8_t  length;                        // 0: no code of up to 8 bits
    };
    const CHuffmanTable & m_table;
    Fast    m_fast[1 << HUFFMAN_FAST_BITS];
    int32_t m_firstIndex[HUFFMAN_MAX_LENGTH + 1];
    int32_t m_firstCode[HUFFMAN_MAX_LENGTH + 1];
    int32_t m_lastCode[HUFFMAN_MAX_LENGTH + 1]; // -1: no code of that length
};

// The inverse transform step: (a, b, c, d) -> (a - b - c, a - b + c, a + b - d, a + b + d).
void TerrainTransformStep (int32_t * a, int32_t * b, int32_t * c, int32_t * d);
// The 4 x 4 inverse transform of row-major coefficients, in place: columns, then rows.
void TerrainInverseTransform (int32_t c[16]);

// Decodes gridDims chunks of a stripped heights section from *at (bounded by end),
// appending 1024 f32 per chunk (32 rows of 32) in row-major chunk order; *at advances
// by the bytes consumed, never past end. False when the input runs out before a field.
bool TerrainDecodeHeights (uint32_t dimsX, uint32_t dimsY, const uint8_t ** at, const uint8_t * end,
    CByteArray * out);

//===========================================================================
// Shadows
//===========================================================================
// Rows of widthBits bits (row r at source + r x stride, first bit the top bit) as runs
// alternating 0s and 1s, each row starting with 0s: a run of more than 254 writes 255
// (254 bits, the value kept) until 254 or less remain. Bytes past capacity are dropped.
int  ShadowCompress (const uint8_t * source, unsigned widthBits, unsigned stride, unsigned rows, unsigned capacity,
    uint8_t * out, unsigned * outBytes);
// The inverse over one stream shared by the rows; false for a row whose runs do not
// add up to widthBits exactly or that the input ends inside.
bool ShadowDecompress (unsigned bytes, const uint8_t * data, uint8_t * out, unsigned widthBits, unsigned stride,
    unsigned rows);

//===========================================================================
// DXT blocks
//===========================================================================
const unsigned DXT1_BLOCK_BYTES = 8;
const unsigned DXT3_BLOCK_BYTES = 16;
const unsigned DXT5_BLOCK_BYTES = 16;

// The colour block of three stacked DXT3 layers: the top's when it is opaque, the
// nearest opaque layer below a transparent one, else an alpha blend re-encoded.
void DxtComposeLayers (const uint8_t bottom[16], const uint8_t middle[16], const uint8_t top[16], uint8_t out[8]);
// blocks[0]'s colours with each following DXT3 block blended over them by its alphas.
void DxtBlendLayers (const uint8_t * const blocks[], unsigned count, uint8_t out[8]);
// One DXT1 block of the 2 x 2 averages of four: first, first + 8, and the same one
// rowStride bytes further.
void DxtReduce2x2 (const uint8_t * first, size_t rowStride, uint8_t out[8]);
// A DXT5 block of a 4 x 4 group of bytes (rows stride apart) whose alphas are the
// inverted values, colour part {colour word, 0 indices}; the four 2 x 2 averages go to
// half (two bytes, and two more stride further on).
void DxtEncodeAlpha (const uint8_t * group, size_t stride, uint32_t colour, uint8_t out[16], uint8_t * half);

} // namespace ITerrain
