// The sealed-deck generator (see constdeck.h) and the loader's row of its lists.
#include "vd/const/constdeck.h"
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/random.h"
#include "vd/const/constchar.h"
#include "vd/const/constloader.h"
#include "vd/const/constlocal.h"

namespace {

const unsigned DECK_SEEDS     = 20;    // r1..r20: common seeds r1..r10, elite seeds r11..r20
const unsigned DECK_BASE_MAX  = 2;

struct DeckProfession {
    uint32_t base[DECK_BASE_MAX];       // SKILLS: none
    // Exact lengths, in EConstSealedDeckList order. Draw takes its random numbers modulo list
    // lengths, so another length would change the deck of a seed.
    unsigned listSize[CONST_SEALED_DECK_LISTS];
    // The base skills are taken off before the draw: profession 2 has 19 with two base skills, so
    // 17 are drawn.
    unsigned commonCount;               // at size 20, base skills included
    unsigned eliteCount;
};

// Row p - 1 for profession p.
const DeckProfession s_professions[] = {
    { { 1, SKILLS },       { 102, 0, 0, 36 },  17, 3 },
    { { 446, 3068 },       { 102, 0, 0, 35 },  19, 4 },
    { { SKILLS, SKILLS },  { 104, 0, 0, 35 },  16, 4 },
    { { 115, SKILLS },     { 100, 5, 0, 34 },  20, 5 },
    { { 40, SKILLS },      { 101, 0, 0, 32 },  20, 5 },
    { { 180, SKILLS },     { 107, 0, 0, 35 },  20, 5 },
    { { 814, SKILLS },     { 69, 9, 5, 24 },   17, 3 },
    { { SKILLS, SKILLS },  { 65, 19, 0, 25 },  16, 4 },
    { { 1584, SKILLS },    { 68, 0, 0, 15 },   17, 3 },
    { { 1506, SKILLS },    { 67, 0, 0, 15 },   17, 3 },
};
static_assert(ARRSIZE(s_professions) == CONST_SEALED_DECK_PROFESSIONS, "s_professions out of step");

// The k-th profession processed uses seeds r_k and r_(k+10).
const uint32_t s_order[] = { 7, 5, 4, 6, 3, 1, 2, 10, 8, 9 };
static_assert(ARRSIZE(s_order) == CONST_SEALED_DECK_PROFESSIONS, "s_order out of step");

const uint32_t s_commonSkills[] = { 0, 2 };

// Profession 0 must be stopped here, since the row is profession - 1.
const DeckProfession & Profession (uint32_t profession) {
    ASSERT(profession != 0 && "profession != CHAR_PROFESSION_NONE");
    ASSERT(profession < CHAR_PROFESSIONS && "profession < CHAR_PROFESSIONS");
    return s_professions[profession - 1];
}

struct DeckList {
    const uint32_t * ids;
    unsigned         count;
};

// Gives a view into the shared pool of the current tables. An empty list has a null pointer, so
// callers test count before they read ids.
DeckList List (uint32_t profession, EConstSealedDeckList list) {
    const ConstTables & tables = ConstTablesGet();
    const ConstList & l = tables.sealedDecks[profession - 1][list];
    return { l.count ? tables.pool.Ptr() + l.offset : nullptr, l.count };
}

// The inner draw: one entry of each pick list, then count less the picks from the
// leftovers (the pick lists' other entries, then the whole pool) without repeats. With a
// target, it stops at the first entry that yields it and answers whether one did.
bool Draw (TArray<uint32_t> * out, DeckList pool, DeckList pickA, DeckList pickB, uint32_t seed, int count,
    const uint32_t * target) {
    CRandom random(seed);
    TArray<uint32_t> leftover(64);
    // Signed, because count can be negative: size 1 for profession 2 gives 1 - 2 = -1, and the
    // loop below then draws nothing.
    int remaining = count;
    for (const DeckList & pick : { pickA, pickB }) {
        // An empty list takes no random number, so the numbers that follow shift with it; skipping
        // it also avoids a modulo by zero.
        if (!pick.count)
            continue;
        const unsigned k = random.Get() % pick.count;
        for (unsigned i = 0; i < pick.count; ++i) {
            if (i != k) {
                // The entries not picked come first in the leftovers and keep their list order.
                // Changing that order changes which skill a later index hits.
                leftover.Add(pick.ids[i]);
                continue;
            }
            if (target && pick.ids[i] == *target)
                return true;
            if (out)
                out->Add(pick.ids[i]);
            --remaining;
        }
    }
    if (pool.count)
        leftover.AddRange(pool.ids, pool.count);
    // Profession 7 at size 20 shows the counts: 17 common less one base skill is 16, the lists of
    // 9 and 5 yield two, and 14 more come from 8 + 4 + 69 = 81 leftovers. If the leftovers run out
    // first, the deck is shorter.
    while (remaining > 0 && leftover.Count()) {
        const unsigned i = random.Get() % leftover.Count();
        const uint32_t skill = leftover[i];
        if (target && skill == *target)
            return true;
        if (out)
            out->Add(skill);
        // Taking the entry out prevents a second draw of it and lowers the next modulus by one.
        leftover.RemoveAt(i);
        --remaining;
    }
    return false;
}

// The 20 seeds are drawn together even for one profession, so its share matches the one it has in
// the deck of all professions.
void Seeds (uint32_t seed, uint32_t r[DECK_SEEDS]) {
    CRandom random(seed);
    for (unsigned i = 0; i < DECK_SEEDS; ++i)
        r[i] = random.Get();
}

// Gives the place that selects the seeds: profession 7 is at 0 and uses r[0] and r[10], profession
// 9 is at 9 and uses r[9] and r[19].
unsigned OrderOf (uint32_t profession) {
    for (unsigned k = 0; k < CONST_SEALED_DECK_PROFESSIONS; ++k)
        if (s_order[k] == profession)
            return k;
    ErrAssert("profession has no place in the draw order", __FILE__, __LINE__);
}

unsigned BaseCount (const DeckProfession & row) {
    unsigned count = 0;
    for (uint32_t skill : row.base)
        count += skill != SKILLS;
    return count;
}

} // namespace

unsigned ConstSealedDeckGetCommonCount (unsigned size, uint32_t profession) {
    const DeckProfession & row = Profession(profession);
    // Outside the table, size 16 splits into 12 common and 4 elite; integer division leaves a size
    // below 4 without elites.
    return size == CONST_SEALED_DECK_SIZE ? row.commonCount : size - size / 4;
}

unsigned ConstSealedDeckGetEliteCount (unsigned size, uint32_t profession) {
    const DeckProfession & row = Profession(profession);
    return size == CONST_SEALED_DECK_SIZE ? row.eliteCount : size / 4;
}

unsigned ConstSealedDeckListSize (uint32_t profession, EConstSealedDeckList list) {
    ASSERT(list < CONST_SEALED_DECK_LISTS);
    return Profession(profession).listSize[list];
}

void ConstSealedDeckGenerate (TArray<uint32_t> * out, uint32_t seed, unsigned size, uint32_t profession,
    bool noElites) {
    if (!seed)
        return;
    uint32_t r[DECK_SEEDS];
    Seeds(seed, r);
    for (unsigned k = 0; k < CONST_SEALED_DECK_PROFESSIONS; ++k) {
        const uint32_t p = s_order[k];
        if (profession != CONST_SEALED_DECK_ALL && profession != p)
            continue;
        const DeckProfession & row = s_professions[p - 1];
        unsigned base = 0;
        for (uint32_t skill : row.base)
            if (skill != SKILLS) {
                out->Add(skill);
                ++base;
            }
        const int common = (int)ConstSealedDeckGetCommonCount(size, p) - (int)base;
        Draw(out, List(p, CONST_SEALED_DECK_COMMON), List(p, CONST_SEALED_DECK_PICK_A),
            List(p, CONST_SEALED_DECK_PICK_B), r[k], common, nullptr);
        // The elite draw has a seed of its own, so leaving it out does not alter the common draw.
        if (!noElites)
            Draw(out, List(p, CONST_SEALED_DECK_ELITE), {}, {}, r[k + 10], (int)ConstSealedDeckGetEliteCount(size, p),
                nullptr);
    }
    if (profession == CONST_SEALED_DECK_ALL || profession == 0)
        out->AddRange(s_commonSkills, ARRSIZE(s_commonSkills));
}

// Replays the same draws as ConstSealedDeckGenerate without an output array and stops at the first
// match. The counts are those of size 20, so the answer does not hold for decks of other sizes.
bool ConstSealedDeckContains (uint32_t skill, uint32_t seed, uint32_t profession, bool elite) {
    if (!seed)
        return true;
    if (!profession)
        return skill == s_commonSkills[0] || skill == s_commonSkills[1];
    if (profession > CONST_SEALED_DECK_PROFESSIONS)
        return false;
    uint32_t r[DECK_SEEDS];
    Seeds(seed, r);
    const unsigned k = OrderOf(profession);
    const DeckProfession & row = s_professions[profession - 1];
    if (elite)
        return Draw(nullptr, List(profession, CONST_SEALED_DECK_ELITE), {}, {}, r[k + 10], (int)row.eliteCount, &skill);
    // Draw does not see the base skills, so they are compared first, and their number comes off
    // the count as in the generator.
    for (uint32_t base : row.base)
        if (base != SKILLS && base == skill)
            return true;
    return Draw(nullptr, List(profession, CONST_SEALED_DECK_COMMON), List(profession, CONST_SEALED_DECK_PICK_A),
        List(profession, CONST_SEALED_DECK_PICK_B), r[k], (int)row.commonCount - (int)BaseCount(row), &skill);
}

bool ConstMapIsSealedDeck (uint32_t map) {
    return map == 796 || (map >= 823 && map <= 836);
}

bool ConstMapIgnoresCampaigns (uint32_t map) {
    return map >= 721 && map <= 725;
}

// Row p - 1: the common pool, the two pick lists and the elite pool of profession p, each
// exactly as long as the generator expects and every entry a skill id.
bool ConstLoadSealedDeckRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    static const char * const s_fields[] = { "common pool", "first pick list", "second pick list", "elite pool" };
    static_assert(ARRSIZE(s_fields) == CONST_SEALED_DECK_LISTS, "s_fields out of step");
    const DeckProfession & row = s_professions[index];
    for (unsigned l = 0; l < CONST_SEALED_DECK_LISTS; ++l) {
        // The lists come as offset and count pairs, so list l starts at v[2 * l]; the elite pool
        // is v[6] and v[7].
        const uint32_t offset = v[2 * l], count = v[2 * l + 1];
        if (count != row.listSize[l])
            return loader.Refuse(s_fields[l], count);
        // CheckListBelow runs only after CheckList has accepted the range.
        if (!loader.CheckList(s_fields[l], offset, count) || !loader.CheckListBelow(s_fields[l], offset, count, SKILLS))
            return false;
        loader.tables->sealedDecks[index][l] = { offset, count };
    }
    return true;
}
