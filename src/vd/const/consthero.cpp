// Heroes and costume sets (see consthero.h).
#include "vd/const/consthero.h"
#include "base/rtl/err.h"
#include "vd/const/constlocal.h"

namespace {

// Indexes 0..7 map to heroes 28..35, all below CONST_HEROES.
const uint32_t HERO_BY_INDEX_FIRST = 28;

} // namespace

const ConstHeroClientData & ConstHeroGetClientData (uint32_t hero) {
    ASSERT(hero < CONST_HEROES);
    return ConstCharTablesGet().heroes[hero];
}

uint32_t ConstHeroGetByIndex (uint32_t index) {
    // The "none" result is one past the last row, and ConstHeroGetClientData asserts on it, so
    // callers must test for CONST_HEROES before looking the hero up.
    return index < CONST_HERO_INDEXES ? HERO_BY_INDEX_FIRST + index : CONST_HEROES;
}

uint32_t ConstCostumeGetBodyAura (uint32_t set) {
    // Set 0 wraps to 0xFFFFFFFF in the unsigned subtraction, so this one comparison refuses both 0
    // and sets above 23. The string is always true and only adds text to the assertion.
    ASSERT(set - 1 < COSTUME_BODY_COUNT && "set - 1 < COSTUME_BODY_COUNT");
    return ConstCharTablesGet().bodyAuras[set - 1];
}

uint32_t ConstCostumeGetHatAura (uint32_t set) {
    ASSERT(set - 1 < COSTUME_HAT_COUNT && "set - 1 < COSTUME_HAT_COUNT");
    return ConstCharTablesGet().hatAuras[set - 1];
}

uint32_t ConstCostumeGetBodyPart (uint32_t set, uint32_t slot, uint32_t profession) {
    ASSERT(set - 1 < COSTUME_BODY_COUNT && "set - 1 < COSTUME_BODY_COUNT");
    ASSERT(slot < COSTUME_BODY_SLOTS);
    ASSERT(profession < CHAR_PROFESSIONS);
    return ConstCharTablesGet().bodyParts[set - 1][slot][profession];
}

uint32_t ConstCostumeGetHat (uint32_t set, uint32_t profession) {
    ASSERT(set - 1 < COSTUME_HAT_COUNT && "set - 1 < COSTUME_HAT_COUNT");
    ASSERT(profession < CHAR_PROFESSIONS);
    return ConstCharTablesGet().hats[set - 1][profession];
}

uint32_t ConstCostumeFindBody (uint32_t key, uint32_t profession) {
    // Empty rows hold key 0, so searching for 0 would report an empty set as a match.
    if (!key || profession >= CHAR_PROFESSIONS)
        return 0;
    const ConstCharTables & tables = ConstCharTablesGet();
    // Sets that share a key resolve to the lowest number. Row 0 is set 1, which leaves 0 free to
    // mean "not found".
    for (uint32_t set = 0; set < COSTUME_BODY_COUNT; ++set)
        if (tables.bodyParts[set][0][profession] == key)
            return set + 1;
    return 0;
}

uint32_t ConstCostumeFindHat (uint32_t key, uint32_t profession) {
    if (!key || profession >= CHAR_PROFESSIONS)
        return 0;
    const ConstCharTables & tables = ConstCharTablesGet();
    for (uint32_t set = 0; set < COSTUME_HAT_COUNT; ++set)
        if (tables.hats[set][profession] == key)
            return set + 1;
    return 0;
}
