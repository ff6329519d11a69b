// Growth policy, reallocation and bit arrays shared by every TArray.
#include "base/rtl/array.h"
#include "base/rtl/mem.h"

// Sizes and reallocates array storage, keeps a set of bits in 32-bit words, and positions an
// iterator in a tiled image. An array asks ArrayCalcAlloc for a capacity and passes it to
// ArrayRealloc, which may hand back a different block. Bit writers grow the word array first, and
// those that can leave zero words at the end finish with Trim. Searches and tests only read the
// stored words.
unsigned ArrayCalcAlloc (unsigned request, unsigned alloc, unsigned * growth) {
    if (!alloc)
        return request;
    unsigned step = *growth;
    unsigned twice = alloc * 2;
    if (request >= (twice > step ? twice : step))
        return request;
    if (request < step)
        return twice > request ? twice : request;
    // With a step of 64, holding 300 and asking for 400 gives 448, the next multiple of 64.
    // Holding 100 and asking for 101 falls through to 164.
    if (request >= alloc + step)
        return (request + step - 1) / step * step;
    // Large arrays grow by steps; the step itself doubles every 16 steps.
    if (request >= 16 * step) {
        step *= 2;
        *growth = step;
    }
    return alloc + step;
}

void * ArrayRealloc (void * data, unsigned count, size_t elemBytes) {
    if (!count)
        return nullptr;
    // The product is taken in 64 bits because 0x40000000 elements of 4 bytes would wrap to 0 in 32
    // bits and pass the limit check.
    uint64_t bytes = (uint64_t)count * elemBytes;
    if (bytes >= MAX_ALLOC)
        ErrAssert("bytes < MAX_ALLOC", __FILE__, __LINE__);
    // TArray passes null for elements that are not trivially copyable, so they get a new block and
    // are copied by constructor.
    if (data) {
        if (void * same = MemRealloc(data, (size_t)bytes, MEM_IN_PLACE, __FILE__, __LINE__))
            return same;
    }
    return MemAlloc((size_t)bytes, 0, __FILE__, __LINE__);
}

void ArrayAssertNoOverlap (const void * dest, const void * source, size_t bytes) {
    const char * d = (const char *)dest;
    const char * s = (const char *)source;
    if (!((d + bytes <= s) || (s + bytes <= d)))
        ErrAssert("(dest + count <= source) || (source + count <= dest)", __FILE__, __LINE__);
}

//===========================================================================
// CBitArray
//===========================================================================
void CBitArray::GrowWords (unsigned words) {
    unsigned old = m_words.Count();
    if (words <= old)
        return;
    m_words.SetCount(words);
    // SetCount leaves plain elements uninitialised, and storage kept after a Trim may still hold
    // old bits, which would reappear as set.
    memset(m_words.Ptr() + old, 0, (words - old) * sizeof(uint32_t));
}

bool CBitArray::Test (unsigned bit) const {
    unsigned word = bit >> 5;
    if (word >= m_words.Count())
        return false;
    return (m_words[word] >> (bit & 31)) & 1;
}

uint32_t CBitArray::Set (unsigned bit) {
    unsigned word = bit >> 5;
    GrowWords(word + 1);
    return m_words[word] |= 1u << (bit & 31);
}

void CBitArray::ClearBit (unsigned bit) {
    unsigned word = bit >> 5;
    if (word >= m_words.Count())
        return;
    m_words[word] &= ~(1u << (bit & 31));
    if (!m_words[word] && word + 1 == m_words.Count())
        Trim(word + 1);
}

void CBitArray::SetBits (unsigned bitPos, unsigned bitCount, uint32_t value) {
    ASSERT(bitCount >= 1 && bitCount <= 32);
    unsigned count = bitCount;
    // The full-width case is tested first because shifting a 32-bit value by 32 is undefined.
    ASSERT((count == 8 * sizeof(value)) || !(value >> count));
    unsigned word  = bitPos >> 5;
    unsigned shift = bitPos & 31;
    unsigned lastWord = (bitPos + bitCount - 1) >> 5;
    GrowWords(lastWord + 1);
    uint32_t mask = bitCount == 32 ? 0xFFFFFFFFu : ((1u << bitCount) - 1);
    // Taken after GrowWords, which may move the storage.
    uint32_t * words = m_words.Ptr();
    words[word] = (words[word] & ~(mask << shift)) | (value << shift);
    // A field that crosses a word boundary has a non-zero shift, so done is 1 to 31. Writing 8
    // bits of 0xAB at bit 28 puts 0xB in the top of word 0 and, with done = 4, 0xA in the bottom
    // of word 1.
    if (lastWord != word) {
        unsigned done = 32 - shift;
        words[lastWord] = (words[lastWord] & ~(mask >> done)) | (value >> done);
    }
    if (lastWord + 1 == m_words.Count())
        Trim(m_words.Count());
}

void CBitArray::SetBytes (const void * data, unsigned bytes) {
    unsigned words = (8 * bytes + 31) / 32;
    GrowWords(words);
    ASSERT(Bytes() >= bytes);
    memcpy(m_words.Ptr(), data, bytes);
    // Words past the copied bytes are discarded; trailing zero words are dropped.
    Trim(words);
}

void CBitArray::Or (const CBitArray & other) {
    GrowWords(other.m_words.Count());
    for (unsigned i = other.m_words.Count(); i-- > 0; )
        m_words[i] |= other.m_words[i];
    Trim(m_words.Count());
}

// XOR with flip turns a search for clear bits into one for set bits. firstMask limits only the
// starting word: from word 1 with mask 0xFFFFFFF0, a word of 0x21 leaves 0x20 and gives 32 + 5 =
// 37. The zero test must precede __builtin_ctz, which is undefined for 0.
static int FindFirst (const uint32_t * words, unsigned count, unsigned wordIndex, uint32_t firstMask, uint32_t flip) {
    for (unsigned i = wordIndex; i < count; ++i) {
        uint32_t w = words[i] ^ flip;
        if (i == wordIndex)
            w &= firstMask;
        if (w)
            return (int)(32 * i + __builtin_ctz(w));
    }
    return -1;
}

int CBitArray::FindFirstSet (unsigned wordIndex, uint32_t firstMask) const {
    return FindFirst(m_words.Ptr(), m_words.Count(), wordIndex, firstMask, 0);
}

// Looks at stored words only, so it returns -1 when these are full or the array is empty, although
// Test reads later bits as 0.
int CBitArray::FindFirstClear (unsigned wordIndex, uint32_t firstMask) const {
    return FindFirst(m_words.Ptr(), m_words.Count(), wordIndex, firstMask, 0xFFFFFFFFu);
}

// Words from index words onward are dropped even when non-zero; then zero words are dropped from
// the new end.
void CBitArray::Trim (unsigned words) {
    unsigned count = words;
    if (!(count <= m_words.Count()))
        ErrAssert("count <= this->m_count", __FILE__, __LINE__);
    while (count && !m_words[count - 1])
        --count;
    m_words.SetCount(count);
}

//===========================================================================
// Tiled arrays
//===========================================================================
void TiledImageIterSeek (TiledImageIter * iter, unsigned x, unsigned y) {
    const TiledImage * image = iter->image;
    unsigned tileIndex = x / TILED_IMAGE_TILE + (y / TILED_IMAGE_TILE) * image->tilesPerRow;
    // A position whose tile lies outside the table restarts at cell 0, 0.
    if (tileIndex >= image->tileCount) {
        x = 0;
        y = 0;
        tileIndex = 0;
    }
    iter->x = x;
    iter->y = y;
    iter->tile = image->tiles[tileIndex];
    unsigned toEdge  = TILED_IMAGE_TILE - x % TILED_IMAGE_TILE;
    unsigned toWidth = iter->width - x;
    // For width 70 and 3 tiles a row, x = 65, y = 40 selects tile 5. The edge is 31 cells away but
    // the width ends after 5, so the run is 5 cells, from offset 8 * 32 + 1 = 257 to 261
    // inclusive.
    iter->runLength = toWidth < toEdge ? toWidth : toEdge;
    iter->first = iter->tile + (y % TILED_IMAGE_TILE) * TILED_IMAGE_TILE + x % TILED_IMAGE_TILE;
    iter->last  = iter->first + iter->runLength - 1;
}
