// Keyword tables: recognise case-insensitive keywords (ASCII letters folded) in text,
// for chat commands, markup tags and other keyword sets built at start-up.
#pragma once
#include "base/rtl/array.h"

struct TokenRow {
    const wchar_t * keyword;    // kept by pointer: rows live as long as the table
    unsigned        value;
};

const unsigned TOKEN_NOT_FOUND = (unsigned)-1;

class CTokenTable {
public:
    // count > 0 rows, none with an empty keyword.
    void Init (unsigned count, const TokenRow rows[]);

    // 1 and the value when the whole text is a keyword, else 0 and TOKEN_NOT_FOUND.
    int Find (const wchar_t text[], unsigned * value) const;
    // 1 when a keyword begins the text at *cursor: the cursor moves past it. When one
    // keyword is a prefix of another, the one given first in the rows wins.
    int MatchPrefix (const wchar_t ** cursor, unsigned * value) const;
    // The first row's keyword for a value, or null.
    const wchar_t * FindKeyword (unsigned value) const;

    unsigned SlotCount () const { return m_slots.Count(); }

private:
    struct Slot {
        const wchar_t * keyword;     // null: empty
        unsigned        value;
        unsigned        hash;
        unsigned        length;
    };
    struct ValueSlot {
        const wchar_t * keyword;
        unsigned        value;
    };
    template <class Match>
    const Slot * Probe (const wchar_t text[], Match match) const;

    TArray<Slot>      m_slots;       // open addressing by the hash of the first m_hashLength characters
    TArray<ValueSlot> m_valueSlots;  // open addressing by value
    unsigned          m_hashLength = 0;   // the length of the shortest keyword
    unsigned          m_mask = 0;
};
