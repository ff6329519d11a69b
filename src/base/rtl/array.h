// Growable arrays of plain elements and bit arrays. All arrays share one growth
// policy (ArrayCalcAlloc) and one reallocation routine (ArrayRealloc).
#pragma once
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

// New allocation, in elements, for a request of `request` elements when `alloc` are
// held: geometric while small, then steps of *growth that double every 16 steps.
unsigned ArrayCalcAlloc (unsigned request, unsigned alloc, unsigned * growth);

// New storage of `bytes` bytes for `data`: the same block when it could be resized in
// place, else a new block (the caller copies the live elements and frees the old one).
// Zero bytes gives null. `elemBytes` x `count` is checked against the allocator's limit.
void * ArrayRealloc (void * data, unsigned count, size_t elemBytes);

// Asserts that [dest, dest + bytes) and [source, source + bytes) do not overlap.
void ArrayAssertNoOverlap (const void * dest, const void * source, size_t bytes);

template <class T>
class TArray {
public:
    TArray () : m_data(nullptr), m_alloc(0), m_count(0), m_growth(64) {}
    explicit TArray (unsigned growth) : m_data(nullptr), m_alloc(0), m_count(0), m_growth(growth) {}
    TArray (const TArray & source);
    TArray & operator= (const TArray & source);
    ~TArray () { SetAllocCount(0, 0); }

    unsigned Count () const  { return m_count; }
    unsigned Alloc () const  { return m_alloc; }
    unsigned Growth () const { return m_growth; }
    unsigned Bytes () const  { return m_count * (unsigned)sizeof(T); }
    T *       Ptr ()         { return m_data; }
    const T * Ptr () const   { return m_data; }
    void SetGrowth (unsigned growth) { m_growth = growth; }

    T &       operator[] (unsigned index)       { ASSERT(index < m_count); return m_data[index]; }
    const T & operator[] (unsigned index) const { ASSERT(index < m_count); return m_data[index]; }
    T *       At (unsigned index)               { ASSERT(index < m_count); return m_data + index; }
    const T * At (unsigned index) const         { ASSERT(index < m_count); return m_data + index; }
    T &       Last ()                           { ASSERT(m_count); return m_data[m_count - 1]; }
    const T & Last () const                     { ASSERT(m_count); return m_data[m_count - 1]; }

    // Storage of exactly `alloc` elements (0 frees it); count truncated or raised.
    void SetAllocCount (unsigned alloc, unsigned count);
    // Grows (never shrinks) to hold minAlloc by the growth policy, then sets the count.
    void SetCountGrow (unsigned minAlloc, unsigned count);
    void SetCount (unsigned count) { SetCountGrow(count, count); }

    unsigned Add (const T & element);
    T *      AddCount (unsigned n);                    // n new uninitialised elements
    T *      New () { return AddCount(1); }
    unsigned AddRange (const T * source, unsigned n);
    unsigned AddArray (const TArray & other) { return AddRange(other.m_data, other.m_count); }
    void     Insert (const T & element, unsigned index);
    T *      InsertAt (unsigned index);                // one uninitialised element at index
    void     RemoveAt (unsigned index);
    void     Pop ()   { ASSERT(this->m_count); SetAllocCount(m_alloc, m_count - 1); }
    void     Assign (const T * source, unsigned n);
    void     Clear () { SetAllocCount(0, 0); }

    // Binary search of an array sorted by ascending unsigned key (the first 32-bit
    // word of each element). *index receives the insertion point of key.
    T *      FindSorted (unsigned key, unsigned * index);

private:
    static const bool s_plain = std::is_trivially_copyable<T>::value;
    void Realloc (unsigned alloc);
    // Moves count elements within the live ones (the ranges may overlap).
    void Move (unsigned destIndex, unsigned sourceIndex, unsigned count);

    T *      m_data;
    unsigned m_alloc;
    unsigned m_count;
    unsigned m_growth;
};

// Byte buffers add a few byte-oriented operations.
class CByteArray : public TArray<uint8_t> {
public:
    unsigned AddBytes (const void * source, unsigned n) { return AddRange((const uint8_t *)source, n); }
    unsigned AddByte (uint8_t b) { return Add(b); }
};

// A set of bits kept in 32-bit words; bits beyond the last word read as 0 and
// operations that clear bits drop trailing zero words.
class CBitArray {
public:
    bool     Test (unsigned bit) const;
    uint32_t Set (unsigned bit);                       // returns the updated word
    void     ClearBit (unsigned bit);
    void     SetBits (unsigned bitPos, unsigned bitCount, uint32_t value);
    void     SetBytes (const void * data, unsigned bytes);
    void     Or (const CBitArray & other);
    int      FindFirstSet (unsigned wordIndex, uint32_t firstMask) const;
    int      FindFirstClear (unsigned wordIndex, uint32_t firstMask) const;
    void     Trim (unsigned words);
    void     Clear () { m_words.Clear(); }

    unsigned        WordCount () const { return m_words.Count(); }
    unsigned        Bytes () const     { return m_words.Bytes(); }
    const uint32_t * Words () const    { return m_words.Ptr(); }

private:
    void GrowWords (unsigned words);
    TArray<uint32_t> m_words;
};

// Tiled two-dimensional array of 32-bit cells: tiles of 32 x 32 cells, row-major,
// reached through an array of tile pointers with a fixed number of tiles per row.
const unsigned TILED_IMAGE_TILE = 32;
struct TiledImage {
    uint32_t ** tiles;
    unsigned    tileCount;
    unsigned    tilesPerRow;
};
struct TiledImageIter {
    const TiledImage * image;
    unsigned           width;      // in cells
    unsigned           x;
    unsigned           y;
    uint32_t *         tile;
    unsigned           runLength;  // cells to the tile's right edge or the array's width
    uint32_t *         first;
    uint32_t *         last;
};
void TiledImageIterSeek (TiledImageIter * iter, unsigned x, unsigned y);

//===========================================================================
// TArray implementation
//===========================================================================
template <class T>
TArray<T>::TArray (const TArray & source) : m_data(nullptr), m_alloc(0), m_count(0), m_growth(source.m_growth) {
    Assign(source.m_data, source.m_count);
}

template <class T>
TArray<T> & TArray<T>::operator= (const TArray & source) {
    if (this != &source) {
        m_growth = source.m_growth;
        Assign(source.m_data, source.m_count);
    }
    return *this;
}

template <class T>
void TArray<T>::Realloc (unsigned alloc) {
    if (alloc == m_alloc)
        return;
    T * data = (T *)ArrayRealloc(s_plain ? m_data : nullptr, alloc, sizeof(T));
    if (data != m_data) {
        if (data && m_count) {
            if constexpr (s_plain) {
                ArrayAssertNoOverlap(data, m_data, (size_t)m_count * sizeof(T));
                memcpy(data, m_data, (size_t)m_count * sizeof(T));
            }
            else {
                // Elements that own storage are copied, then the old ones destroyed
                // from the last to the first.
                for (unsigned i = 0; i < m_count; ++i)
                    new (data + i) T(m_data[i]);
                for (unsigned i = m_count; i-- > 0; )
                    m_data[i].~T();
            }
        }
        MemFree(m_data);
        m_data = data;
    }
    m_alloc = alloc;
}

template <class T>
void TArray<T>::SetAllocCount (unsigned alloc, unsigned count) {
    ASSERT(count <= alloc);
    if (count < m_count) {
        if constexpr (!s_plain) {
            for (unsigned i = m_count; i-- > count; )
                m_data[i].~T();
        }
        m_count = count;
    }
    Realloc(alloc);
    if (count > m_count) {
        if constexpr (!s_plain) {
            for (unsigned i = m_count; i < count; ++i)
                new (m_data + i) T();
        }
        m_count = count;
    }
}

template <class T>
void TArray<T>::SetCountGrow (unsigned minAlloc, unsigned count) {
    if (minAlloc > m_alloc)
        Realloc(ArrayCalcAlloc(minAlloc, m_alloc, &m_growth));
    SetAllocCount(m_alloc, count);
}

template <class T>
unsigned TArray<T>::Add (const T & element) {
    // The element may live inside this array: copy it before the storage moves.
    T copy(element);
    unsigned index = m_count;
    SetCountGrow(m_count + 1, m_count);
    new (m_data + index) T(copy);
    ++m_count;
    return index;
}

template <class T>
T * TArray<T>::AddCount (unsigned n) {
    unsigned index = m_count;
    ASSERT(n <= ~0u - m_count);    // a count that wraps would size the storage too small
    SetCountGrow(m_count + n, m_count + n);
    return m_data + index;
}

template <class T>
unsigned TArray<T>::AddRange (const T * source, unsigned n) {
    unsigned index = m_count;
    ASSERT(n <= ~0u - m_count);
    // Overlap is checked only once the storage holds the new elements: before growing,
    // the place they will go lies past the block, where an unrelated block may start.
    // A range of this array's own elements is found again when growing moves the
    // storage: reading it from the old block would read freed memory.
    const uintptr_t oldData = (uintptr_t)m_data;
    const uintptr_t from = (uintptr_t)source;
    const bool own = m_data && from >= oldData && from < oldData + (uintptr_t)m_alloc * sizeof(T);
    SetCountGrow(m_count + n, m_count);
    if (own)
        source = (const T *)((uintptr_t)m_data + (from - oldData));
    if (n) {
        ArrayAssertNoOverlap(m_data + index, source, (size_t)n * sizeof(T));
        for (unsigned i = 0; i < n; ++i)
            new (m_data + index + i) T(source[i]);
    }
    m_count += n;
    return index;
}

template <class T>
void TArray<T>::Move (unsigned destIndex, unsigned sourceIndex, unsigned count) {
    static_assert(s_plain, "Move moves elements by bytes");
    ASSERT(destIndex + count <= this->m_count);
    ASSERT(sourceIndex + count <= this->m_count);
    // A shift by more than the elements moved would leave a hole of undefined ones.
    const unsigned overlap = destIndex > sourceIndex ? destIndex - sourceIndex : sourceIndex - destIndex;
    ASSERT(overlap <= count);
    memmove(m_data + destIndex, m_data + sourceIndex, (size_t)count * sizeof(T));
}

template <class T>
T * TArray<T>::InsertAt (unsigned index) {
    ASSERT(index <= m_count);
    SetCountGrow(m_count + 1, m_count + 1);
    if (const unsigned tail = m_count - 1 - index)
        Move(index + 1, index, tail);
    return m_data + index;
}

template <class T>
void TArray<T>::Insert (const T & element, unsigned index) {
    T copy(element);
    *InsertAt(index) = copy;
}

template <class T>
void TArray<T>::RemoveAt (unsigned index) {
    ASSERT(index < this->m_count);
    static_assert(s_plain, "RemoveAt moves elements by bytes");
    memmove(m_data + index, m_data + index + 1, (size_t)(m_count - 1 - index) * sizeof(T));
    --m_count;
}

template <class T>
void TArray<T>::Assign (const T * source, unsigned n) {
    SetAllocCount(m_alloc, 0);
    AddRange(source, n);
}

template <class T>
T * TArray<T>::FindSorted (unsigned key, unsigned * index) {
    static_assert(sizeof(T) >= sizeof(uint32_t), "sorted elements begin with a 32-bit key");
    unsigned lo = 0;
    unsigned hi = m_count;
    while (lo < hi) {
        unsigned mid = lo + (hi - lo) / 2;
        uint32_t midKey;
        memcpy(&midKey, m_data + mid, sizeof(midKey));
        if (midKey < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (index)
        *index = lo;
    if (lo < m_count) {
        uint32_t foundKey;
        memcpy(&foundKey, m_data + lo, sizeof(foundKey));
        if (foundKey == key)
            return m_data + lo;
    }
    return nullptr;
}
