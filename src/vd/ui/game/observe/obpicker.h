// Observable games: their categories in the selection window and the automatic pick.
//
// A game's category follows its type and special event; categories 0-8 can be
// collapsed, each by its flag preference (27-35). A game type of 10 or more (which the
// game data has no name for) goes to category 13 under a generic name (logged once per
// call).
//
// The picker chooses among the games of expanded categories, in a shuffled order, never
// the same game twice in a row: once every candidate was picked it walks back through
// what it picked, reshuffling once when it reaches the start. Collapsed categories'
// games are excluded. Game thread only.
#pragma once
#include <cstdint>
#include <vector>

const uint32_t OB_CATEGORY_EVENT_GAMES  = 0;    // type 0 with a special event 1..24
const uint32_t OB_CATEGORY_PLAIN_EVENT  = 10;   // type 0 without an event
const uint32_t OB_CATEGORY_OTHER_EVENT  = 12;   // type 0 with a further event
const uint32_t OB_CATEGORY_UNKNOWN_TYPE = 13;   // types above 9
const uint32_t OB_CATEGORY_NONE         = 14;
const uint32_t OB_PREF_NONE             = 0;
const uint32_t OB_GAME_TYPES            = 10;

uint32_t ObCategoryOf (uint32_t gameType, uint32_t event);
// The flag preference that keeps the category collapsed, OB_PREF_NONE for none.
uint32_t ObCategoryCollapsePref (uint32_t category);
// The header's text id for a category of a game (type and event as the game has them).
uint32_t ObCategoryHeaderText (uint32_t category, uint32_t gameType, uint32_t event);
// The text of a special event's name; 100298 for events without one.
uint32_t ObEventNameText (uint32_t event);

class CObAutoPicker {
public:
    typedef unsigned (* RandomFunc) ();
    explicit CObAutoPicker (RandomFunc random = nullptr);

    // After a rebuild: the keys of expanded categories.
    void Update (std::vector<uint32_t> pool);
    // The keys of collapsed categories (after each rebuild, collapse or expand).
    void SetExcluded (std::vector<uint32_t> keys);
    // The next game to observe; false when there is none.
    bool Pick (uint32_t * key);

#if defined(VD_TEST_BUILD)
    // What a test reads.
    const std::vector<uint32_t> & Candidates () const { return m_candidates; }
    const std::vector<uint32_t> & History () const { return m_history; }
#endif

private:
    bool Excluded (uint32_t key) const;
    void Shuffle (std::vector<uint32_t> * keys);

    RandomFunc            m_random;
    std::vector<uint32_t> m_candidates;
    std::vector<uint32_t> m_excluded;       // sorted
    std::vector<uint32_t> m_history;
    size_t                m_cursor = 0;
    uint32_t              m_last = 0;
    bool                  m_havePicked = false;
};

// The program's picker (it outlives the selection window).
CObAutoPicker & ObAutoPickerGet ();
