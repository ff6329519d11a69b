// The skill and attribute tables and their rules (see constskill.h).
#include "vd/const/constskill.h"
#include <cmath>
#include "base/rtl/err.h"
#include "vd/const/constlocal.h"

// Serves skill and attribute data from two sources: small tables compiled in here (energy costs,
// attribute professions, visit order) and the rows behind ConstTablesGet(), which
// ConstSkillStandIn overwrites in place. Indexed lookups assert their index and then read the
// table directly. Bar conflicts and rank scaling are worked out afresh on each call from the rows
// as they stand. The two enumerators keep no state here: the caller's cursor carries the position
// from one call to the next.
const int32_t s_energyTable[CONST_SKILL_ENERGY_CODES] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 25, 40, 60, 90, 135, 200, -1 };

// Owning profession (11: none) and primary-only flag of each attribute.
const uint8_t s_attribProfession[CHAR_ATTRIBS] = {
    5, 5, 5, 5, 4, 4, 4, 4, 6, 6,  6, 6, 6, 3, 3, 3, 3, 1, 1, 1,
    1, 1, 2, 2, 2, 2, 11, 11, 11, 7,  7, 7, 8, 8, 8, 7, 8, 9, 9, 9,
    9, 10, 10, 10, 10, 11, 11, 11, 11, 11,  11 };
const uint8_t s_attribPrimaryOnly[CHAR_ATTRIBS] = {
    1, 0, 0, 0, 0, 0, 1, 0, 0, 0,  0, 0, 1, 0, 0, 0, 1, 1, 0, 0,
    0, 0, 0, 1, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 1, 1, 0, 0, 0,
    1, 0, 0, 0, 1, 0, 0, 0, 0, 0,  0 };

namespace {

// The attributes ordered by profession, each profession's in its fixed visit order.
const uint8_t s_attribOrder[CHAR_ATTRIBS] = {
    20, 21, 17, 19, 18,   25, 22, 23, 24,   16, 15, 13, 14,   6, 7, 5, 4,   0, 3, 1, 2,
    11, 8, 10, 9, 12,     31, 35, 29, 30,   36, 32, 34, 33,   37, 39, 40, 38,   44, 41, 43, 42,
    27, 26, 28, 45, 46, 47, 48, 49, 50 };

// Titles 5 and 6 exclude each other: a skill of one conflicts with a skill of the other, whichever
// of them is being placed.
const uint32_t TITLE_CONFLICT_A = 5;
const uint32_t TITLE_CONFLICT_B = 6;
const unsigned LIMITED_PER_BAR  = 2;

} // namespace

const ConstSkill & ConstSkillGetData (uint32_t skill) {
    ASSERT(skill < SKILLS && "index < arrsize(s_skill)");
    return ConstTablesGet().skills[skill];
}

// The scan starts at *last + 1, so the empty skill 0 is never returned. Campaign and profession
// must match exactly: rows of profession 0 come only when 0 is asked for. At the end *last becomes
// SKILLS and *skill keeps its old value, so a further call finds nothing either.
uint32_t ConstSkillEnumAvailable (uint32_t campaign, uint32_t profession, uint32_t * last, uint32_t * skill) {
    ASSERT(last && skill);
    const ConstSkill * skills = ConstTablesGet().skills;
    for (uint32_t id = *last + 1; id < SKILLS; ++id) {
        const ConstSkill & row = skills[id];
        if (row.templateFlag == 1 && row.campaign == campaign && row.profession == profession) {
            *last = *skill = id;
            return 1;
        }
    }
    *last = SKILLS;
    return 0;
}

// Returns a pointer into the static table, valid for the whole run. Codes 0 to 10 equal their
// cost; above that they are steps, so code 11 gives 15 and code 17 gives 200.
const int32_t * ConstSkillGetEnergy (uint32_t code) {
    ASSERT(code < ARRSIZE(s_energyTable));
    return &s_energyTable[code];
}

// Straight-line interpolation that runs on past rank 15. With low 0, high 10 and rank 4 the
// product is 40, 40 / 15 is 2.67, and the result is 3. A falling pair works too: low 10, high 5,
// rank 3 gives 9.
uint32_t ConstSkillScaleValue (uint32_t rank, uint32_t low, uint32_t high) {
    // Both ends are read as signed and widened before the subtraction, so a high below low gives a
    // negative step instead of a huge unsigned one.
    const int64_t product = ((int64_t)(int32_t)high - (int32_t)low) * (int64_t)rank;
    const float   value   = (float)(int32_t)low + (float)product / 15.0f;
    const float   rounded = std::floor(value + 0.5f);
    // Converting a negative float to an unsigned type is undefined, hence the clamp before the
    // cast.
    return rounded <= 0.0f ? 0 : (uint32_t)rounded;
}

uint32_t ConstSkillGetBarConflicts (uint32_t skill, uint32_t slot, const uint32_t bar[CONST_SKILL_BAR_SLOTS]) {
    ASSERT(skill < SKILLS && "index < arrsize(s_skill)");
    ASSERT(slot < CONST_SKILL_BAR_SLOTS);
    const ConstSkill & placed = ConstSkillGetData(skill);
    uint32_t conflicts = 0;
    unsigned limited = 0;
    for (uint32_t i = CONST_SKILL_BAR_SLOTS; i-- > 0;) {
        ASSERT(bar[i] < SKILLS && "hotkeySkills[hotkey] < arrsize(s_skill)");
        const ConstSkill & other = ConstSkillGetData(bar[i]);
        const uint32_t both = placed.flags & other.flags;
        // The first matching branch decides. This test does not exempt slot itself, so a skill
        // already standing there reports its own bit. A multi-slot skill falls through to the
        // tests below, where its other copies can still conflict as elites.
        if (bar[i] == skill && !(placed.flags & SKILLFLAG_MULTI_SLOT))
            conflicts |= 1u << i;
        else if (both & SKILLFLAG_ELITE && i != slot)
            conflicts |= 1u << i;
        else if (both & SKILLFLAG_LIMITED && i != slot) {
            if (++limited > LIMITED_PER_BAR)
                conflicts |= 1u << i;
        }
        else if ((placed.title == TITLE_CONFLICT_A && other.title == TITLE_CONFLICT_B) ||
                 (placed.title == TITLE_CONFLICT_B && other.title == TITLE_CONFLICT_A))
            conflicts |= 1u << i;
    }
    return conflicts;
}

uint32_t ConstSkillTypeAllowsMoving (uint32_t type) {
    return type == 3 || type == 15 || type == 16 || type == 20;
}

uint32_t ConstAttribGetProfession (uint32_t attribute) {
    ASSERT(attribute < CHAR_ATTRIBS);
    return s_attribProfession[attribute];
}

uint32_t ConstAttribIsPrimaryOnly (uint32_t attribute) {
    ASSERT(attribute < CHAR_ATTRIBS);
    return s_attribPrimaryOnly[attribute];
}

uint32_t ConstAttribGetNameText (uint32_t attribute) {
    ASSERT(attribute < CHAR_ATTRIBS);
    return ConstTablesGet().attribs[attribute].nameText;
}

uint32_t ConstAttribGetDescText (uint32_t attribute) {
    ASSERT(attribute < CHAR_ATTRIBS);
    return ConstTablesGet().attribs[attribute].descText;
}

uint32_t ConstAttribGetNextOfProfession (uint32_t profession, uint32_t * cursor) {
    ASSERT(cursor);
    // The cursor holds the next position plus one, so that 0 means "start".
    uint32_t position;
    // A lower-bound search for the first position of the profession; it relies on s_attribOrder
    // being sorted by profession. For profession 2 it lands on position 5 and returns attribute 25
    // with the cursor at 7; the next call reads position 6, attribute 22.
    if (!*cursor) {
        uint32_t lo = 0, hi = CHAR_ATTRIBS;
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            if (s_attribProfession[s_attribOrder[mid]] < profession)
                lo = mid + 1;
            else
                hi = mid;
        }
        position = lo;
    }
    else
        position = *cursor - 1;
    // Also covers a profession without attributes, such as 0. The cursor is left alone here, so
    // repeating the call gives CHAR_ATTRIBS again.
    if (position >= CHAR_ATTRIBS || s_attribProfession[s_attribOrder[position]] != profession)
        return CHAR_ATTRIBS;
    *cursor = position + 2;
    return s_attribOrder[position];
}

// Zero is a real id in the fields set below, so each needs its own "none" value. templateFlag
// stays 0, which keeps an empty row out of ConstSkillEnumAvailable.
ConstSkill ConstSkillEmptyRow (uint32_t skill) {
    ConstSkill row = {};
    row.skillId     = skill;
    row.attribute   = (uint8_t)CHAR_ATTRIBS;
    row.title       = CONST_SKILL_NO_TITLE;
    row.linkedSkill = SKILLS;
    row.extraCost   = (uint8_t)CONST_SKILL_NO_EXTRA_COST;
    for (uint32_t & effect : row.effects)
        effect = CONST_EFFECTS;
    row.nameText      = TEXT_ID_NONE;
    row.shortDescText = TEXT_ID_NONE;
    row.fullDescText  = TEXT_ID_NONE;
    return row;
}

// The row is stored under its own skillId, which keeps the id equal to the index.
void ConstSkillStandIn (const ConstSkill & row) {
    ASSERT(row.skillId < SKILLS);
    ConstTablesGet().skills[row.skillId] = row;
}
