// Two-dimensional bit arrays as a chain of rows.
#include <cstring>
#include "engine/services/bitarray2d.h"
#include "base/rtl/err.h"

// Row 0 is a member, so only the rows chained after it are deleted, and next is read before its
// row is freed.
CBitArray2d::~CBitArray2d () {
    for (Row * row = m_first.m_next, * next; row; row = next) {
        next = row->m_next;
        delete row;
    }
}

uint32_t * CBitArray2d::GetRow (unsigned index) {
    Row * array = &m_first;
    for (; array && index; --index)
        array = array->m_next;
    ASSERT(array);
    return array->m_words.Ptr();
}

void CBitArray2d::EnsureRows (unsigned count) {
    const unsigned words = m_first.m_words.Count();
    Row * last = &m_first;
    for (unsigned n = 1; n < count; ++n) {
        // Existing rows are kept, so a count at or below the current one changes nothing.
        if (!last->m_next) {
            Row * row = new Row;
            row->m_words.SetCount(words);
            if (words)
                memset(row->m_words.Ptr(), 0, words * sizeof(uint32_t));
            last->m_next = row;
        }
        last = last->m_next;
    }
}

void CBitArray2d::Grow (unsigned wordIndex) {
    // For the largest unsigned value, wordIndex + 1 would wrap to 0.
    ASSERT(wordIndex < ~0u);
    for (Row * row = &m_first; row; row = row->m_next) {
        const unsigned had = row->m_words.Count();
        if (had > wordIndex)
            continue;
        row->m_words.SetCount(wordIndex + 1);
        // Clearing starts at the old end so that bits already set survive: growing from 2 words to
        // index 4 zeroes words 2 to 4.
        memset(row->m_words.Ptr() + had, 0, (wordIndex + 1 - had) * sizeof(uint32_t));
    }
}

unsigned CBitArray2d::GetRowCount () const {
    unsigned count = 1;
    for (const Row * row = m_first.m_next; row; row = row->m_next)
        ++count;
    return count;
}
