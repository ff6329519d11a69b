// Animation-sequence services of the views: the fallback table, variant choice,
// durations and event times, and the variant ids registered with the model layer.
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/hash.h"
#include "base/rtl/random.h"
#include "vd/agentview/avlocal.h"

namespace {

// A row with this group still has fallbacks but contributes no variant ids: the constructor below
// skips it.
const uint32_t GROUP_NONE    = 0xFFFFFFFF;
// The size must be a power of two because the code wraps slot numbers with a mask. Keeping the
// table at most half full guarantees an empty slot, which is what ends an unsuccessful search.
const unsigned HASH_SLOTS    = 128;         // rows + 1 rounded up to a power of two, doubled
// Nine characters counting the terminator, so SEQ_VARIANT_SUFFIXES must not exceed 9 or the loop
// over it reads past the array.
const char     SUFFIXES[]    = "bhwsutpd";  // and the empty suffix (its terminator)

// The fallbacks stand in the order they are tried, with SEQ_NONE filling the unused places.
struct FallbackRow {
    uint32_t sequence;
    uint32_t fallback[SEQ_FALLBACKS];
    uint32_t group;
};

// Each sequence may appear once: a second row would land in a later slot that Find never reaches.
// Rows may name each other, as 0x3712868A and 0x33E46F23 do, so following fallbacks from row to
// row could loop without end.
const FallbackRow s_rows[] = {
    { 0x337C96C1, { 0x3712868A, SEQ_NONE }, 0x9F04883F },
    { 0x34D2901F, { 0x337C96C1, 0x3712868A }, 0x9F04883F },
    { 0x30213BC4, { 0x3001EFF5, SEQ_NONE }, 0x9F04883F },
    { 0x3001DCFE, { 0x337C96C1, 0x3712868A }, 0x9F04883F },
    { 0x33E47BF0, { SEQ_NONE, SEQ_NONE }, GROUP_NONE },
    { 0x3001EFF5, { 0x338019B5, SEQ_NONE }, 0x9F04883F },
    { 0x37128598, { 0x3712868A, 0x33E46F23 }, GROUP_NONE },
    { 0x33E46E31, { 0x33E46F23, SEQ_NONE }, GROUP_NONE },
    { 0x370D234D, { 0x33E48D3C, SEQ_NONE }, GROUP_NONE },
    { 0x372F7BDC, { 0x33E48DF5, SEQ_NONE }, GROUP_NONE },
    { 0x30022D0D, { 0x3001CE8E, SEQ_NONE }, GROUP_NONE },
    { 0x3001CE8E, { 0x3001EFF5, SEQ_NONE }, 0x9F04883F },
    { 0x3011E7B1, { 0x337C96C1, SEQ_NONE }, 0x9F04883F },
    { 0x35B1C59C, { 0x33E46F23, SEQ_NONE }, GROUP_NONE },
    { 0x365BD0E4, { 0x365BEA51, 0x365BE353 }, 0x9F04883F },
    { 0x37136D6F, { 0x371386DC, 0x365BEA51 }, 0x9F04883F },
    { 0x372D0C35, { 0x372D25A2, 0x365BEA51 }, 0x9F04883F },
    { 0x35A3BF31, { 0x365BE353, 0x365BEA51 }, 0x9F04883F },
    { 0x365BEA51, { 0x37316AC3, 0x365BE353 }, 0x9F04883F },
    { 0x371386DC, { 0x365BEA51, 0x365BE353 }, 0x9F04883F },
    { 0x372D25A2, { 0x365BEA51, 0x365BE353 }, 0x9F04883F },
    { 0x304ED229, { 0x365BEA51, 0x365BE353 }, 0x9F04883F },
    { 0x304FEF53, { 0x365BEA51, 0x365BE353 }, 0x9F04883F },
    { 0x37316AC3, { 0x365BEA51, 0x365BE353 }, 0x9F04883F },
    { 0x300025FB, { 0x33E46F23, SEQ_NONE }, GROUP_NONE },
    { 0x33E48D3C, { 0x33E46F23, SEQ_NONE }, GROUP_NONE },
    { 0x305EA15B, { 0x30321B82, 0x3158BD67 }, 0x9F04883F },
    { 0x34249693, { 0x35731EB7, 0x305009BE }, 0x9F04883F },
    { 0x30398267, { 0x305009BE, 0x337C96C1 }, 0x9F04883F },
    { 0x3160244C, { 0x30398267, 0x305009BE }, 0x9F04883F },
    { 0x305009BE, { 0x3176ABA3, 0x337C96C1 }, 0x9F04883F },
    { 0x3176ABA3, { 0x305009BE, 0x337C96C1 }, 0x9F04883F },
    { 0x3869A0D8, { 0x3712868A, SEQ_NONE }, GROUP_NONE },
    { 0x37306E37, { 0x305009BE, 0x337C96C1 }, 0x9F04883F },
    { 0x30500FF1, { 0x37306E37, 0x337C96C1 }, 0x9F04883F },
    { 0x35621277, { 0x35731EB7, 0x305009BE }, 0x9F04883F },
    { 0x30321B82, { 0x3158BD67, 0x3712868A }, 0x9F04883F },
    { 0x3158BD67, { 0x30321B82, 0x3712868A }, 0x9F04883F },
    { 0x36557AF2, { 0x30321B82, 0x3158BD67 }, 0x9F04883F },
    { 0x3719E6E0, { 0x30321B82, 0x33E46F23 }, 0x9F04883F },
    { 0x300F0B66, { 0x3712868A, SEQ_NONE }, GROUP_NONE },
    { 0x3712868A, { 0x33E46F23, SEQ_NONE }, GROUP_NONE },
    { 0x33D7112B, { 0x300F0B66, 0x3712868A }, GROUP_NONE },
    { 0x33E46F23, { 0x3712868A, SEQ_NONE }, GROUP_NONE },
    { 0x370D243F, { 0x33D7112B, SEQ_NONE }, GROUP_NONE },
    { 0x372F7CCE, { 0x370D243F, SEQ_NONE }, GROUP_NONE },
    { 0x338019B5, { SEQ_NONE, SEQ_NONE }, GROUP_NONE },
    { 0x36FF1A97, { 0x304FEF10, 0x33E46F23 }, 0x9F04883F },
    { 0x304FEF10, { 0x36FF1A97, 0x33E46F23 }, 0x9F04883F },
    { 0x33E48DF5, { 0x33E48D3C, 0x33E46F23 }, GROUP_NONE },
    { 0x36738A6D, { 0x338019B5, SEQ_NONE }, GROUP_NONE },
    { 0x31B7057B, { 0x300025FB, 0x33E46F23 }, GROUP_NONE },
    { 0x33BBD495, { 0x300F0B66, 0x305009BE }, 0x9F04883F },
    { 0x337428C9, { 0x365BE353, SEQ_NONE }, 0x9F04883F },
    { 0x3712C1C2, { 0x365BE353, SEQ_NONE }, 0x9F04883F },
    { 0x372C6088, { 0x365BE353, SEQ_NONE }, 0x9F04883F },
    { 0x365BE353, { 0x365BEA51, 0x337428C9 }, 0x9F04883F },
};
static_assert(sizeof(s_rows) / sizeof(s_rows[0]) == SEQ_FALLBACK_ROWS, "s_rows out of step with SEQ_FALLBACK_ROWS");
static_assert(HASH_SLOTS >= 2 * (SEQ_FALLBACK_ROWS + 1), "the fallback hash is too small");

// The fallback table and the variant ids, built before the program's entry.
class CSequenceTables {
public:
    // Fills every slot with SEQ_NONE first, since that value marks a slot as empty both for the
    // insertion here and for Find.
    CSequenceTables () : m_variants(32) {
        for (FallbackRow & slot : m_slots)
            slot = { SEQ_NONE, { SEQ_NONE, SEQ_NONE }, GROUP_NONE };
        for (const FallbackRow & row : s_rows) {
            unsigned slot = HashU32(row.sequence) & (HASH_SLOTS - 1);
            // Linear probing: a taken slot sends the row to the next one, wrapping from 127 to 0.
            // Find must step the same way.
            while (m_slots[slot].sequence != SEQ_NONE)
                slot = (slot + 1) & (HASH_SLOTS - 1);
            m_slots[slot] = row;
        }
        for (const FallbackRow & row : s_rows) {
            if (row.group == GROUP_NONE)
                continue;
            // Each grouped row yields one id per suffix, all mapped to the row's group. The last
            // suffix is the zero terminator, which also goes through AvSeqDerivedId, so that id
            // differs from the plain sequence.
            for (unsigned i = 0; i < SEQ_VARIANT_SUFFIXES; ++i) {
                uint32_t * pair = m_variants.AddCount(1)->pair;
                pair[0] = AvSeqDerivedId(row.sequence, (wchar_t)SUFFIXES[i]);
                pair[1] = row.group;
            }
        }
    }

    // Returns null for an unknown sequence, and for SEQ_NONE itself, because the test for an empty
    // slot comes first.
    const FallbackRow * Find (uint32_t sequence) const {
        for (unsigned slot = HashU32(sequence) & (HASH_SLOTS - 1);; slot = (slot + 1) & (HASH_SLOTS - 1)) {
            if (m_slots[slot].sequence == SEQ_NONE)
                return nullptr;
            if (m_slots[slot].sequence == sequence)
                return &m_slots[slot];
        }
    }

    // Two adjacent words, so that the array can be handed out as uint32_t (*)[2] by a cast. Adding
    // a field would break both casts below.
    struct Pair {
        uint32_t pair[2];
    };
    FallbackRow  m_slots[HASH_SLOTS];
    TArray<Pair> m_variants;
};

// Must stay above s_registered: objects in one source file are initialized in order of definition,
// and the registration reads m_variants.
const CSequenceTables s_tables;
// The model layer knows the variants before anything plays.
const bool s_registered = (AvSeqRegisterVariants(), true);

} // namespace

// The pointer passed on leads into s_tables, which doesn't change after its construction.
void AvSeqRegisterVariants () {
    ModelSetSequenceFallbacks(s_tables.m_variants.Count(), (const uint32_t (*)[2])s_tables.m_variants.Ptr());
}

// Appends a base-23 digit to the id, modulo 2^32, less 0x20000000. Letters count from 'a' as 0,
// and the comparisons close the gaps: k shares 9 with j, v shares 15 with q, z shares 21 with x.
// For 'w', 22 loses 1 for being past v and 1 for being past k, giving 20. The terminator triggers
// no correction and adds -97.
uint32_t AvSeqDerivedId (uint32_t sequence, wchar_t c) {
    return 23 * sequence + (uint32_t)c - 0x20000061u - (c >= L'z') - (c == L'z') - 4 * (c == L'v') - (c >= L'v') -
        (c >= L'k');
}

const uint32_t (* AvSeqGetVariants (unsigned * count))[2] {
    *count = s_tables.m_variants.Count();
    // The array still belongs to s_tables; callers only read it.
    return (const uint32_t (*)[2])s_tables.m_variants.Ptr();
}

// Attempt 0 is the sequence itself and later attempts read its own row, never the row of a
// fallback. For 0x36557AF2, attempt 1 gives 0x30321B82 and attempt 2 gives 0x3158BD67. SEQ_NONE
// means there is nothing more to try.
uint32_t AvSeqFallback (uint32_t sequence, unsigned attempt) {
    ASSERT(attempt <= SEQ_FALLBACKS);
    if (!attempt)
        return sequence;
    const FallbackRow * row = s_tables.Find(sequence);
    return row ? row->fallback[attempt - 1] : SEQ_NONE;
}

// Returns -1 if the model lacks the sequence, a value that AvSeqDuration and AvSeqEventTime both
// accept.
int32_t AvSeqPickVariant (HModel model, uint32_t sequence, uint32_t variant) {
    uint32_t count = 0, first = 0;
    ModelFindSequences(model, sequence, &count, &first);
    if (!count)
        return -1;
    // A single match returns before the random draw, so it doesn't advance the generator.
    if (count == 1)
        return (int32_t)first;
    // A nonzero variant is a repeatable choice counted from 1 that wraps: variant 5 of 3 matches
    // gives first + 1.
    if (variant)
        return (int32_t)(first + (variant - 1) % count);
    return (int32_t)(first + RandGet() % count);
}

// A missing sequence counts as lasting one second, so callers get a nonzero length.
float AvSeqDuration (HModel model, int32_t index) {
    if (index < 0)
        return 1;
    ModelSequenceInfo info;
    ModelGetSequenceInfo(model, (uint32_t)index, &info);
    return info.duration;
}

// The first marker with a matching value wins. Infinity stands for an event that doesn't occur, so
// a comparison with any finite time treats it as still ahead.
float AvSeqEventTime (HModel model, int32_t index, uint32_t event) {
    if (index < 0)
        return INFINITY;
    uint32_t count = 0;
    const ModelSequenceMarker * markers = ModelGetSequenceMarkers(model, (uint32_t)index, &count);
    for (uint32_t i = 0; i < count; ++i)
        if (markers[i].value == event)
            return markers[i].seconds;
    return INFINITY;
}
