// Skill descriptions (see gm.h).
#include "vd/ui/game/gm.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "vd/const/constskill.h"
#include "vd/const/constui.h"

namespace {

// Builds a literal line that names the skill by its number, in a full or a concise wording, both
// with rank 12.
const unsigned DESCRIPTION_RANK = 12;

} // namespace

const wchar_t * GmSkGetDescriptionForm (uint32_t skill, uint32_t form) {
    ASSERT(skill < SKILLS);
    ASSERT(form == GM_SK_FORM_FULL || form == GM_SK_FORM_CONCISE);
    wchar_t text[96];
    // Skill 5 in the concise form gives "Skill 5, concise, rank 12."
    StrPrintf(text, ARRSIZE(text), form == GM_SK_FORM_CONCISE ? L"Skill %u, concise, rank %u."
        : L"Skill %u: the full description at attribute rank %u.", skill, DESCRIPTION_RANK);
    return TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text, 0);
}
