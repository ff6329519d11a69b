// Hair and skin colour choices (see constcharcolor.h).
#include "vd/const/constcharcolor.h"
#include "base/rtl/err.h"
#include "vd/const/constlocal.h"

namespace {

// Finds the slice of a sex's colour list that belongs to one race and profession. Only run lengths
// are kept here; RunStart adds up the lengths before a run to get its offset, and Colors applies
// that offset to the list from the shared character tables. The flags are looked up by position in
// the whole list, so a caller holding a run adds the run start to its position in the run.
const unsigned PROFESSIONS = CHAR_PROFESSIONS - 1;

// s_colorInfo: the run lengths per race and profession 1..10; the runs lie one after
// another, race by race.
const uint8_t s_hairRuns[CONST_COLOR_RACES][PROFESSIONS] = {
    { 8, 7, 5, 11, 8, 10, 0, 0, 0, 0 },
    { 8, 8, 5, 11, 8, 10, 7, 7, 0, 0 },
    { 16, 16, 16, 16, 16, 16, 0, 0, 16, 16 },
    { 2, 0, 0, 0, 0, 0, 0, 0, 0, 0 } };
// The rows sum to 44, 51, 64 and 2, together 161, which is CONST_COLOR_SKIN_COLORS. Changing a
// length moves the start of every later run.
const uint8_t s_skinRuns[CONST_COLOR_RACES][PROFESSIONS] = {
    { 8, 7, 7, 7, 6, 9, 0, 0, 0, 0 },
    { 7, 7, 6, 6, 6, 6, 6, 7, 0, 0 },
    { 8, 8, 8, 8, 8, 8, 0, 0, 8, 8 },
    { 2, 0, 0, 0, 0, 0, 0, 0, 0, 0 } };

// Hair colours of race 1, profession 3 start at 49 for all of race 0 plus 8 + 8, which is 65.
// Profession 0 passes the assertion and gives the start of the race.
uint32_t RunStart (const uint8_t (& runs)[CONST_COLOR_RACES][PROFESSIONS], uint32_t race, uint32_t profession) {
    ASSERT(race < CONST_COLOR_RACES && "race < arrsize(s_colorInfo)");
    ASSERT(profession < CHAR_PROFESSIONS);
    uint32_t start = 0;
    for (uint32_t r = 0; r < race; ++r)
        for (uint8_t length : runs[r])
            start += length;
    for (uint32_t p = 1; p < profession; ++p)
        start += runs[race][p - 1];
    return start;
}

const ConstColorEntry * Colors (const uint8_t (& runs)[CONST_COLOR_RACES][PROFESSIONS], const ConstColorEntry * list,
                                uint32_t race, uint32_t profession, uint32_t * count) {
    // A bad race asserts, while a bad profession or sex yields null with a count of 0.
    ASSERT(race < CONST_COLOR_RACES && "race < arrsize(s_colorInfo)");
    *count = 0;
    // Professions and sexes come from appearance words (server data).
    if (!list || !profession || profession >= CHAR_PROFESSIONS || !runs[race][profession - 1])
        return nullptr;
    *count = runs[race][profession - 1];
    return list + RunStart(runs, race, profession);
}

} // namespace

const ConstColorEntry * ConstColorHairGetColors (uint32_t race, uint32_t sex, uint32_t profession, uint32_t * count) {
    const ConstCharTables & tables = ConstCharTablesGet();
    // An unknown sex becomes a null list here, so the array is never indexed with it.
    return Colors(s_hairRuns, sex < CHAR_APPEARANCE_SEXES ? tables.hairColors[sex] : nullptr, race, profession, count);
}

const ConstColorEntry * ConstColorSkinGetColors (uint32_t race, uint32_t sex, uint32_t profession, uint32_t * count) {
    const ConstCharTables & tables = ConstCharTablesGet();
    return Colors(s_skinRuns, sex < CHAR_APPEARANCE_SEXES ? tables.skinColors[sex] : nullptr, race, profession, count);
}

uint32_t ConstColorHairGetFlags (uint32_t index) {
    // One flags row serves both sexes, which is why no sex is asked for.
    ASSERT(index < CONST_COLOR_HAIR_COLORS && "index < arrsize(s_flags)");
    return ConstCharTablesGet().hairFlags[index];
}

uint32_t ConstColorSkinGetFlags (uint32_t index) {
    ASSERT(index < CONST_COLOR_SKIN_COLORS && "index < arrsize(s_flags)");
    return ConstCharTablesGet().skinFlags[index];
}

uint32_t ConstColorHairGetRunStart (uint32_t race, uint32_t profession) {
    return RunStart(s_hairRuns, race, profession);
}

uint32_t ConstColorSkinGetRunStart (uint32_t race, uint32_t profession) {
    return RunStart(s_skinRuns, race, profession);
}
