/*
 * Finds values by keyword and keywords by value, using two open-addressed tables that Init fills
 * from the same rows. Text lookups hash only as many characters as the shortest keyword has, so
 * whole-text and prefix searches can share one probe. Init must run before Find or MatchPrefix.
 */
#include "base/rtl/tokentable.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

void CTokenTable::Init (unsigned count, const TokenRow rows[]) {
    ASSERT(count);
    m_hashLength = (unsigned)-1;
    for (unsigned i = 0; i < count; ++i) {
        unsigned length = StrLen(rows[i].keyword);
        if (length < m_hashLength)
            m_hashLength = length;
    }
    ASSERT(m_hashLength);

    // Twice the rows, up to a power of two: probes stay short and always end.
    unsigned slots = 1;
    // 5 rows need at least 10 slots and get 16; 1 row gets 2, so the mask is nonzero after Init.
    while (slots < 2 * count)
        slots *= 2;
    m_mask = slots - 1;

    m_slots.SetCount(0);
    m_slots.SetCount(slots);
    m_valueSlots.SetCount(0);
    m_valueSlots.SetCount(slots);
    for (unsigned i = 0; i < slots; ++i) {
        m_slots[i].keyword = nullptr;
        m_valueSlots[i].keyword = nullptr;
    }

    for (unsigned i = 0; i < count; ++i) {
        // Keywords that open alike hash alike: if "go" is the shortest keyword, "go" and "goto"
        // start at the same slot.
        unsigned hash = StrHashI(rows[i].keyword, m_hashLength);
        unsigned index = hash & m_mask;
        while (m_slots[index].keyword)
            index = (index + 1) & m_mask;
        Slot & slot = m_slots[index];
        slot.keyword = rows[i].keyword;
        slot.value = rows[i].value;
        slot.hash = hash;
        slot.length = StrLen(rows[i].keyword);
    }

    for (unsigned i = 0; i < count; ++i) {
        // The low bits of the value serve as its hash. Rows with equal values stay in row order
        // along the chain, so FindKeyword meets the first one.
        unsigned index = rows[i].value & m_mask;
        while (m_valueSlots[index].keyword)
            index = (index + 1) & m_mask;
        m_valueSlots[index].keyword = rows[i].keyword;
        m_valueSlots[index].value = rows[i].value;
    }
}

template <class Match>
const CTokenTable::Slot * CTokenTable::Probe (const wchar_t text[], Match match) const {
    ASSERT(m_mask);
    unsigned hash = StrHashI(text, m_hashLength);
    // Rows went in in order along each probe chain, so the first match is the first row.
    for (unsigned index = hash & m_mask; m_slots[index].keyword; index = (index + 1) & m_mask) {
        const Slot & slot = m_slots[index];
        if (slot.hash == hash && match(slot))
            return &slot;
    }
    return nullptr;
}

int CTokenTable::Find (const wchar_t text[], unsigned * value) const {
    const Slot * slot = Probe(text, [text] (const Slot & s) { return !StrCmpI(s.keyword, text); });
    *value = slot ? slot->value : TOKEN_NOT_FOUND;
    return slot != nullptr;
}

int CTokenTable::MatchPrefix (const wchar_t ** cursor, unsigned * value) const {
    const wchar_t * text = *cursor;
    // Only the keyword's own length is compared, with no check for a word end. If "go" is listed
    // before "goto", the text "goto" matches "go" and the cursor stops at "to"; list the longer
    // keyword first.
    const Slot * slot = Probe(text, [text] (const Slot & s) { return !StrCmpI(s.keyword, text, s.length); });
    if (!slot) {
        *value = TOKEN_NOT_FOUND;
        return 0;
    }
    *value = slot->value;
    *cursor = text + slot->length;
    return 1;
}

const wchar_t * CTokenTable::FindKeyword (unsigned value) const {
    // A zero mask means Init has not run, and there are no slots to probe.
    if (!m_mask)
        return nullptr;
    for (unsigned index = value & m_mask; m_valueSlots[index].keyword; index = (index + 1) & m_mask) {
        if (m_valueSlots[index].value == value)
            return m_valueSlots[index].keyword;
    }
    return nullptr;
}
