// The game's languages (see lang.h).
#include "vd/lang/lang.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/err.h"

namespace {

const uint32_t TEXT_NONE = 100298;

struct Language {
    uint32_t id;
    uint32_t nameText;
    uint32_t nameText2;
};
// The base order.
const Language s_languages[] = {
    { 0,  2563,  57796 },
    { 1,  2564,  57797 },
    { 2,  2565,  57798 },
    { 3,  2566,  57799 },
    { 4,  2567,  57800 },
    { 5,  2568,  57801 },
    { 6,  2569,  57802 },
    { 7,  2570,  57803 },
    { 8,  57795, 57804 },
    { 9,  44179, 57805 },
    { 10, 58781, 58782 },
    { 17, 2572,  57806 },
};
// Also keeps EnumLut::ids the right size, since Build writes one id per row.
static_assert(ARRSIZE(s_languages) == LANG_COUNT, "s_languages out of step with LANG_COUNT");

const uint32_t LANGUAGE_AUDIO_FIRST_UNSPOKEN = 6;
const uint32_t LANGUAGE_REGIONAL = 7;
const uint32_t LANGUAGE_FALLBACK = 0;

// Ids are not row positions (17 sits at index 11), so the table is searched; an unknown id gives
// null, which the text getters turn into TEXT_NONE.
const Language * Find (uint32_t language) {
    for (const Language & entry : s_languages)
        if (entry.id == language)
            return &entry;
    return nullptr;
}

// The display order: the user's language first, then the others in base order; the
// base order when the user's language is not among them.
struct EnumLut {
    // Kept as given, even when negative or not in the table, so LangGetAudioLanguage has to test
    // it before use.
    int      user;
    uint32_t ids[LANG_COUNT];

    explicit EnumLut (int userLanguage) { Build(userLanguage); }
    void Build (int userLanguage) {
        user = userLanguage;
        // Row 0 stays first when nothing matches, which yields the plain base order. Example: user
        // 17 matches row 11, giving 17, 0, 1 and so on up to 10.
        unsigned first = 0;
        for (unsigned i = 0; i < LANG_COUNT; ++i)
            if (userLanguage >= 0 && s_languages[i].id == (uint32_t)userLanguage)
                first = i;
        unsigned out = 0;
        ids[out++] = s_languages[first].id;
        for (unsigned i = 0; i < LANG_COUNT; ++i)
            if (i != first)
                ids[out++] = s_languages[i].id;
    }
};

EnumLut & Lut () {
    // Built on the first call and shared by later ones; the language setting is not asked for
    // again after that.
    static EnumLut s_langEnumLUT(OsGetUserLanguage());
    return s_langEnumLUT;
}

} // namespace

unsigned LangGetCount () {
    return LANG_COUNT;
}

uint32_t LangGetByIndex (unsigned index) {
    const EnumLut & lut = Lut();
    ASSERT(index < ARRSIZE(lut.ids));
    return lut.ids[index];
}

bool LangIsAudioLanguage (uint32_t language) {
    return language < LANGUAGE_AUDIO_FIRST_UNSPOKEN || language == LANGUAGE_REGIONAL;
}

uint32_t LangGetAudioLanguage (uint32_t language) {
    if (LangIsAudioLanguage(language))
        return language;
    const int user = Lut().user;
    // Example: for language 9, user 7 gives 7, while user 8 has no audio either and gives 0. The
    // sign test keeps a negative value from being cast to a large id.
    if (user >= 0 && LangIsAudioLanguage((uint32_t)user))
        return (uint32_t)user;
    return LANGUAGE_FALLBACK;
}

uint32_t LangGetLanguageText (uint32_t language) {
    const Language * entry = Find(language);
    return entry ? entry->nameText : TEXT_NONE;
}

uint32_t LangGetLanguageText2 (uint32_t language) {
    const Language * entry = Find(language);
    return entry ? entry->nameText2 : TEXT_NONE;
}

#if defined(VD_TEST_BUILD)
void LangSetUserLanguageForTest (int language) {
    // Rewrites the shared table in place, without a lock, so ids and the audio fallback change
    // together for later calls.
    Lut().Build(language < 0 ? OsGetUserLanguage() : language);
}
#endif
