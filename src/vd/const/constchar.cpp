// Character constants' least form (see constchar.h).
#include "vd/const/constchar.h"
#include "base/rtl/err.h"

uint32_t ConstCharGetProfessionChapter (uint32_t profession) {
    static const uint8_t s_chapters[CONST_CHAR_PROFESSIONS] = { 0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3 };
    ASSERT(profession < CONST_CHAR_PROFESSIONS);
    return s_chapters[profession];
}

namespace {

const TextId s_professionTexts[] = { 2040, 2041, 2042, 2043, 2044, 2045, 2046, 2047, 2048, 31548, 31549 };
static_assert(ARRSIZE(s_professionTexts) == CONST_CHAR_PROFESSIONS, "s_professionTexts out of step");
const TextId s_professionCardTexts[] = { 2058, 2059, 2060, 2061, 2062, 2063, 2064, 2065, 2066, 31556, 34524 };
static_assert(ARRSIZE(s_professionCardTexts) == CONST_CHAR_PROFESSIONS, "s_professionCardTexts out of step");
const uint32_t s_creationDyes[] = { 9, 2, 3, 4, 5, 6, 7, 8 };
static_assert(ARRSIZE(s_creationDyes) == CONST_CREATION_DYES, "s_creationDyes out of step");

const unsigned STARTER_CHAPTERS = 5;
struct StarterItem {
    uint32_t compositeId;
    uint32_t dyeExtra;
};
StarterItem s_starterItems[STARTER_CHAPTERS][CONST_CHAR_PROFESSIONS][CONST_STARTER_TYPES];

StarterItem & Starter (uint32_t chapter, uint32_t profession, unsigned type) {
    ASSERT(chapter >= 1 && chapter <= STARTER_CHAPTERS);
    ASSERT(profession < CONST_CHAR_PROFESSIONS);
    ASSERT(type < CONST_STARTER_TYPES);
    return s_starterItems[chapter - 1][profession][type];
}

} // namespace

TextId ConstCharGetProfessionText (uint32_t profession) {
    ASSERT(profession < CONST_CHAR_PROFESSIONS);
    return s_professionTexts[profession];
}

TextId ConstCharGetProfessionCardText (uint32_t profession) {
    ASSERT(profession < CONST_CHAR_PROFESSIONS);
    return s_professionCardTexts[profession];
}

uint32_t ConstItemColorGetCreationDye (unsigned index) {
    return index < CONST_CREATION_DYES ? s_creationDyes[index] : 0;
}

uint32_t ConstItemGetStarterItem (uint32_t chapter, uint32_t profession, unsigned type, uint32_t * dyeExtra) {
    if (dyeExtra)
        *dyeExtra = 0;
    // Chapters and professions come from stored summaries (four bits each): past the
    // table there is no starter item.
    if (chapter < 1 || chapter > STARTER_CHAPTERS || profession >= CONST_CHAR_PROFESSIONS)
        return 0;
    const StarterItem & item = Starter(chapter, profession, type);
    if (dyeExtra)
        *dyeExtra = item.dyeExtra;
    return item.compositeId;
}

void ConstItemStandInSetStarterItem (uint32_t chapter, uint32_t profession, unsigned type, uint32_t compositeId,
                                     uint32_t dyeExtra) {
    Starter(chapter, profession, type) = { compositeId, dyeExtra };
}

void ConstItemStandInResetStarterItems () {
    for (auto & chapter : s_starterItems)
        for (auto & profession : chapter)
            for (StarterItem & item : profession)
                item = {};
}
