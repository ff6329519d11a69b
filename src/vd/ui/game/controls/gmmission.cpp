// The location tag of a map.
#include "vd/ui/game/controls/gmmission.h"
#include "base/rtl/log.h"
#include "vd/char/charcli.h"
#include "vd/const/constmission.h"

namespace {

// A bit set counts only once it reaches past the word of maps 96..127.
const unsigned MISSION_SET_MIN_WORDS = 4;

// Map 117 is bit 21 of word 3. The word count is tested before the read, so a map past the end, or
// an empty set, answers false.
bool InSet (const uint32_t * bits, unsigned words, uint32_t map) {
    return words >= MISSION_SET_MIN_WORDS && map / 32 < words && (bits[map / 32] >> (map % 32) & 1);
}

} // namespace

uint32_t GmMissionGetTagKind (uint32_t map) {
    if (map == GM_MISSION_MAP_SPECIAL) {
        unsigned words0 = 0, words2 = 0;
        const uint32_t * set0 = CharCliGetMissionBits0(&words0);
        const uint32_t * set2 = CharCliGetMissionBits2(&words2);
        static const uint32_t s_others[] = { 116, 117, 118 };
        // Each of the three maps must be in at least one of the two sets; the first one in neither
        // locks the tag.
        for (uint32_t other : s_others)
            if (!InSet(set0, words0, other) && !InSet(set2, words2, other))
                return GM_MISSION_TAG_LOCKED;
        return GM_MISSION_TAG_DONE;
    }
    if (map >= CONST_MAPS) {
        LogMsg(2, "Mission tag: map %u outside the map table", map);
        return 0;
    }
    const ConstMissionClientData & row = ConstMissionGetClientData(map);
    // The conditions must hold together for the map to be locked. The marker for no quest is ruled
    // out before the quest log is asked.
    if ((row.region == 4 || row.region == 5) && row.flags & CONST_MISSION_NEEDS_QUEST &&
        !CharCliTestMissionBits01(map) && row.questId != CONST_MISSION_NO_QUEST &&
        !CharCliIsQuestCompleted(row.questId))
        return GM_MISSION_TAG_LOCKED;
    return row.mapType;
}
