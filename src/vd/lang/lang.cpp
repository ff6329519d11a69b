// The game's languages (see lang.h).
#include "vd/lang/lang.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/err.h"

namespace {

const uint32_t TEXT_NONE = 100298;

struct Language {
    uint32_t id;
    uint32_t nameText;
};
// The base order.
const Language s_languages[] = {
    { 0, 2563 }, { 1, 2564 }, { 2, 2565 }, { 3, 2566 }, { 4, 2567 }, { 5, 2568 },
    { 6, 2569 }, { 7, 2570 }, { 8, 57795 }, { 9, 44179 }, { 10, 58781 }, { 17, 2572 },
};
static_assert(ARRSIZE(s_languages) == LANG_COUNT, "s_languages out of step with LANG_COUNT");

const uint32_t LANGUAGE_AUDIO_FIRST_UNSPOKEN = 6;
const uint32_t LANGUAGE_REGIONAL = 7;

// The user's language first, then the others in base order; the base order when the
// user's language is not among them.
struct EnumLut {
    uint32_t ids[LANG_COUNT];
    EnumLut () {
        const int user = OsGetUserLanguage();
        unsigned first = 0;
        for (unsigned i = 0; i < LANG_COUNT; ++i)
            if (user >= 0 && s_languages[i].id == (uint32_t)user)
                first = i;
        unsigned out = 0;
        ids[out++] = s_languages[first].id;
        for (unsigned i = 0; i < LANG_COUNT; ++i)
            if (i != first)
                ids[out++] = s_languages[i].id;
    }
};

} // namespace

uint32_t LangEnumLanguage (unsigned index) {
    static const EnumLut s_langEnumLUT;
    ASSERT(index < ARRSIZE(s_langEnumLUT.ids));
    return s_langEnumLUT.ids[index];
}

bool LangIsAudioLanguage (uint32_t language) {
    return language < LANGUAGE_AUDIO_FIRST_UNSPOKEN || language == LANGUAGE_REGIONAL;
}

uint32_t LangGetLanguageText (uint32_t language) {
    for (const Language & entry : s_languages)
        if (entry.id == language)
            return entry.nameText;
    return TEXT_NONE;
}
