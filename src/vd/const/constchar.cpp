// Character constants' least form (see constchar.h).
#include "vd/const/constchar.h"
#include "base/rtl/err.h"

uint32_t ConstCharGetProfessionChapter (uint32_t profession) {
    static const uint8_t s_chapters[CONST_CHAR_PROFESSIONS] = { 0, 1, 1, 1, 1, 1, 1, 2, 2, 3, 3 };
    ASSERT(profession < CONST_CHAR_PROFESSIONS);
    return s_chapters[profession];
}
