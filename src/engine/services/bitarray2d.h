// A chain of equally long bit arrays: one row of 32-bit words per index, all rows as
// long as the first. Row 0 always exists; further rows come with EnsureRows.
//
// Threads: the owner's; no lock.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

class CBitArray2d {
public:
    CBitArray2d () = default;
    ~CBitArray2d ();
    CBitArray2d (const CBitArray2d &) = delete;
    CBitArray2d & operator= (const CBitArray2d &) = delete;

    // The row's words (null while rows have none); a row that does not exist asserts.
    uint32_t * GetRow (unsigned row);
    // Rows 0 to count - 1: missing rows are added, zeroed, as long as the first.
    void       EnsureRows (unsigned count);
    // Every row gets at least wordIndex + 1 words; new words are zero.
    void       Grow (unsigned wordIndex);

    unsigned   GetRowCount () const;
    unsigned   GetWordCount () const { return m_first.m_words.Count(); }

private:
    struct Row {
        TArray<uint32_t> m_words{ 64 };
        Row *            m_next = nullptr;
    };
    Row m_first;
};
