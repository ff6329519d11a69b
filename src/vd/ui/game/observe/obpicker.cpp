// Observable games' categories and the automatic pick (see obpicker.h).
#include "vd/ui/game/observe/obpicker.h"
#include <algorithm>
#include "base/rtl/log.h"
#include "base/rtl/random.h"

namespace {

// Categories 1..9 by game type (type 0 is split by its event).
const uint32_t TYPE_CATEGORY[OB_GAME_TYPES] = { 0, 7, 3, 4, 5, 8, 9, 6, 2, 1 };
// Categories map to consecutive preferences, category 0 to 27 and category 8 to 35, so inserting a
// category shifts the meaning of stored values.
const uint32_t COLLAPSE_PREF_FIRST = 27;
const uint32_t COLLAPSIBLE = 9;          // categories 0..8
const uint32_t TEXT_EVENT_GAMES   = 2663;
const uint32_t TEXT_EVENT_NUMBER  = 2670;
const uint32_t TEXT_NO_NAME       = 100298;
const uint32_t TYPE_NAMES[OB_GAME_TYPES] = { 2663, 2664, 2665, 2666, 2667, 2668, 2669, 65454, 69103, 69104 };
const uint32_t EVENT_NAMES_1_24[24] = { 2684, 2685, 2686, 2687, 2688, 2689, 2690, 2691, 2692, 2693, 2694, 2695, 2696,
    34457, 59961, 59960, 59959, 59958, 59957, 59966, 59965, 59964, 59963, 59962 };
const uint32_t EVENT_NAMES_100[3] = { 2697, 2698, 31743 };

// Binary search needs ascending keys, which is why Update and SetExcluded sort their copies first.
bool Contains (const std::vector<uint32_t> & sorted, uint32_t key) {
    return std::binary_search(sorted.begin(), sorted.end(), key);
}

} // namespace

// The range check comes first because the type indexes the table. Only type 0 looks at the event:
// 5 gives the event games, 0 the plain event and 30 the other event, while type 1 gives category 7
// whatever the event.
uint32_t ObCategoryOf (uint32_t gameType, uint32_t event) {
    if (gameType >= OB_GAME_TYPES)
        return OB_CATEGORY_UNKNOWN_TYPE;
    if (gameType)
        return TYPE_CATEGORY[gameType];
    if (event >= 1 && event <= 24)
        return OB_CATEGORY_EVENT_GAMES;
    return event ? OB_CATEGORY_OTHER_EVENT : OB_CATEGORY_PLAIN_EVENT;
}

uint32_t ObCategoryCollapsePref (uint32_t category) {
    return category < COLLAPSIBLE ? COLLAPSE_PREF_FIRST + category : OB_PREF_NONE;
}

// Two separate ranges index two tables: event 24 reads entry 23 of the first, event 101 entry 1 of
// the second. The rest, 0 included, get the no-name text.
uint32_t ObEventNameText (uint32_t event) {
    if (event >= 1 && event <= 24)
        return EVENT_NAMES_1_24[event - 1];
    if (event >= 100 && event <= 102)
        return EVENT_NAMES_100[event - 100];
    return TEXT_NO_NAME;
}

uint32_t ObCategoryHeaderText (uint32_t category, uint32_t gameType, uint32_t event) {
    switch (category) {
        case OB_CATEGORY_EVENT_GAMES:
            return TEXT_EVENT_GAMES;
        case OB_CATEGORY_PLAIN_EVENT:
        case OB_CATEGORY_OTHER_EVENT: {
            const uint32_t name = ObEventNameText(event);
            // The no-name result serves as a marker here: event 50 has no name of its own, so the
            // header becomes text 2670.
            return name != TEXT_NO_NAME ? name : TEXT_EVENT_NUMBER;
        }
        case OB_CATEGORY_UNKNOWN_TYPE:
            // The game data names types 0..9 only: a newer type gets the generic name.
            LogMsg(2, "Observe: game type %u has no name", gameType);
            return TEXT_NO_NAME;
    }
    return gameType < OB_GAME_TYPES ? TYPE_NAMES[gameType] : TEXT_NO_NAME;
}

// A null function selects RandGet, so a caller can supply its own number source.
CObAutoPicker::CObAutoPicker (RandomFunc random) : m_random(random ? random : RandGet) {}

bool CObAutoPicker::Excluded (uint32_t key) const {
    return Contains(m_excluded, key);
}

// Swaps each position, from the last down, with a randomly drawn one. An empty list never enters
// the loop, so the modulo cannot divide by zero.
void CObAutoPicker::Shuffle (std::vector<uint32_t> * keys) {
    const size_t count = keys->size();
    for (size_t i = 0; i < count; ++i)
        std::swap((*keys)[count - 1 - i], (*keys)[m_random() % count]);
}

// Brings both lists in line with the games now available: vanished keys leave, and a key found in
// neither list becomes a candidate. Since each addition is visible to the next search, a duplicate
// in the pool is added once.
void CObAutoPicker::Update (std::vector<uint32_t> pool) {
    std::sort(pool.begin(), pool.end());
    m_candidates.erase(std::remove_if(m_candidates.begin(), m_candidates.end(),
        [&](uint32_t key) { return !Contains(pool, key); }), m_candidates.end());
    std::vector<uint32_t> kept;
    for (size_t i = 0; i < m_history.size(); ++i) {
        if (Contains(pool, m_history[i]))
            kept.push_back(m_history[i]);
        else if (i < m_cursor)
            --m_cursor;
    }
    m_history.swap(kept);
    // Pick reads the entry just below the cursor, so the cursor must not exceed the shortened
    // history.
    m_cursor = std::min(m_cursor, m_history.size());
    for (uint32_t key : pool)
        if (std::find(m_candidates.begin(), m_candidates.end(), key) == m_candidates.end()
            && std::find(m_history.begin(), m_history.end(), key) == m_history.end())
            m_candidates.push_back(key);
    Shuffle(&m_candidates);
}

// Replaces the whole set. Excluded keys stay in the candidates and history and are merely skipped,
// so they become eligible again once the exclusion is lifted.
void CObAutoPicker::SetExcluded (std::vector<uint32_t> keys) {
    std::sort(keys.begin(), keys.end());
    m_excluded.swap(keys);
}

// Unseen candidates come first and move to the history; after that, old picks are reused. On
// false, the caller's key is left unwritten.
bool CObAutoPicker::Pick (uint32_t * key) {
    for (size_t i = 0; i < m_candidates.size(); ++i) {
        if (Excluded(m_candidates[i]))
            continue;
        *key = m_last = m_candidates[i];
        m_havePicked = true;
        // Erasing inside the loop is harmless because the function returns before the index is
        // used again.
        m_candidates.erase(m_candidates.begin() + (ptrdiff_t)i);
        m_history.push_back(*key);
        m_cursor = m_history.size();
        return true;
    }
    // Every candidate picked: walk back through the history.
    const bool mayShuffle = m_history.size() > 1 && m_cursor != m_history.size();
    bool wrapped = false;
    for (;;) {
        if (!m_cursor) {
            // A second arrival at the start means a full pass found nothing eligible. Without this
            // exit, a history holding only the last pick would loop forever.
            if (wrapped || m_history.empty())
                return false;
            wrapped = true;
            // Reshuffles only if this call began with the cursor short of the end. With history a,
            // b, c and c just picked, the next calls give b, then a, and the one after shuffles.
            if (mayShuffle)
                Shuffle(&m_history);
            m_cursor = m_history.size();
        }
        const uint32_t candidate = m_history[--m_cursor];
        // Avoids repeating the previous pick; m_havePicked keeps the initial m_last from ruling
        // out a real key.
        if ((m_havePicked && candidate == m_last) || Excluded(candidate))
            continue;
        *key = m_last = candidate;
        m_havePicked = true;
        return true;
    }
}

CObAutoPicker & ObAutoPickerGet () {
    // Built on the first call; callers share its history, cursor and exclusions.
    static CObAutoPicker s_picker;
    return s_picker;
}
