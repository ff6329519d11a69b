// The height codec: per 32 x 32 chunk a base and width for the first coefficient of
// each 4 x 4 block, the same for escaped coefficients, a canonical Huffman table, then
// 64 blocks of 16 coefficients through the inverse integer transform.
#include <cstring>
#include "engine/map/terrain/trncodec.h"
#include "engine/map/terrain/terrain.h"
#include "base/rtl/err.h"

namespace ITerrain {

namespace {

// Turns the packed bit stream of terrain chunks into float heights. TerrainDecodeHeights runs one
// bit reader over the whole section and has DecodeChunk fill a scratch array, which is appended to
// the output only once that chunk has decoded completely. Within a chunk the order of reads is
// fixed: the bases, widths and Huffman table come first because every block is read with them.
const unsigned BASE_BITS  = 16;
const unsigned WIDTH_BITS = 4;
const unsigned BLOCK_DIMS = 4;
const unsigned BLOCKS_PER_CHUNK_SIDE = CHUNK_SIZE / BLOCK_DIMS;

// Stored bases are two's complement: 0xFFF0 becomes -16.
int32_t SignExtend16 (uint32_t value) {
    return (int32_t)(int16_t)(uint16_t)value;
}

bool DecodeChunk (CBitReader * reader, float heights[CHUNK_SIZE * CHUNK_SIZE]) {
    const int32_t baseD = SignExtend16(reader->Read(BASE_BITS));
    const unsigned widthD = reader->Read(WIDTH_BITS) + 1;
    const int32_t baseE = SignExtend16(reader->Read(BASE_BITS));
    const unsigned widthE = reader->Read(WIDTH_BITS) + 1;
    reader->Align();
    CHuffmanTable table;
    if (!table.Read(reader))
        return false;
    // The decoder holds a reference to table, so table must outlive it.
    const CHuffmanDecoder decoder(table);
    for (unsigned blockRow = 0; blockRow < BLOCKS_PER_CHUNK_SIDE; ++blockRow) {
        for (unsigned blockColumn = 0; blockColumn < BLOCKS_PER_CHUNK_SIDE; ++blockColumn) {
            int32_t c[BLOCK_DIMS * BLOCK_DIMS];
            if (!reader->Available())
                return false;
            // With baseD -16 and widthD 5 the first coefficient lies in -16 .. 15.
            c[0] = (int32_t)reader->Read(widthD) + baseD;
            for (unsigned i = 1; i < BLOCK_DIMS * BLOCK_DIMS; ++i) {
                if (!reader->Available())
                    return false;
                const unsigned symbol = decoder.Decode(reader);
                // Symbols 0 .. 1022 give -512 .. 510, with 512 meaning zero; other coefficients
                // need the escape.
                c[i] = symbol == HUFFMAN_ESCAPE ? (int32_t)reader->Read(widthE) + baseE
                    : (int32_t)symbol - HUFFMAN_SYMBOL_BIAS;
            }
            TerrainInverseTransform(c);
            for (unsigned r = 0; r < BLOCK_DIMS; ++r) {
                float * row = heights + (BLOCK_DIMS * blockRow + r) * CHUNK_SIZE + BLOCK_DIMS * blockColumn;
                for (unsigned j = 0; j < BLOCK_DIMS; ++j)
                    row[j] = (float)c[BLOCK_DIMS * r + j];
            }
        }
    }
    // The next chunk's header starts on a byte boundary.
    reader->Align();
    return true;
}

} // namespace

void TerrainTransformStep (int32_t * a, int32_t * b, int32_t * c, int32_t * d) {
    // All four inputs are read before the first store, since the outputs overwrite them.
    const int32_t diff = *a - *b, sum = *a + *b;
    const int32_t c0 = *c, d0 = *d;
    *a = diff - c0;
    *b = diff + c0;
    *c = sum - d0;
    *d = sum + d0;
}

// Neither pass scales: a lone c[0] of 100 is spread by the columns to c[0], c[4], c[8] and c[12],
// then by the rows to all 16 values.
void TerrainInverseTransform (int32_t c[16]) {
    for (unsigned j = 0; j < BLOCK_DIMS; ++j)
        TerrainTransformStep(&c[j], &c[4 + j], &c[8 + j], &c[12 + j]);
    for (unsigned r = 0; r < BLOCK_DIMS; ++r)
        TerrainTransformStep(&c[4 * r], &c[4 * r + 1], &c[4 * r + 2], &c[4 * r + 3]);
}

bool TerrainDecodeHeights (uint32_t dimsX, uint32_t dimsY, const uint8_t ** at, const uint8_t * end,
    CByteArray * out) {
    ASSERT(dimsX % CHUNK_SIZE == 0);
    ASSERT(dimsY % CHUNK_SIZE == 0);
    ASSERT(*at <= end);
    CBitReader reader(*at, end);
    const unsigned chunks = (dimsX / CHUNK_SIZE) * (dimsY / CHUNK_SIZE);
    float heights[CHUNK_SIZE * CHUNK_SIZE];
    for (unsigned i = 0; i < chunks; ++i) {
        // On failure, chunks already appended stay in out and *at does not move.
        if (!DecodeChunk(&reader, heights))
            return false;
        out->AddBytes(heights, sizeof(heights));
    }
    // Bits past the end read as 0: a stream cut inside its last block still decodes,
    // and the position stops at the end.
    const uint64_t left = (uint64_t)(end - *at);
    const uint64_t used = reader.BytesConsumed();
    *at += used < left ? used : left;
    return true;
}

} // namespace ITerrain
