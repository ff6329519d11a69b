// The languages: the display order from the user's locale, the audio fallback and the
// two sets of name texts.
#include <gtest/gtest.h>
#include <vector>
#include "vd/lang/lang.h"

namespace {

// The text id expected from both name lookups for an id that names no language, the gap 11 to 16
// included.
const uint32_t TEXT_NONE = 100298;

// The user language outlives a single test, so the fixture resets it after each one; tests may
// then set it freely and leave it set.
class LangTest : public ::testing::Test {
protected:
    void TearDown () override { LangSetUserLanguageForTest(-1); }

    // Reads the order back through count and index, so one comparison checks length, sequence and
    // the absence of duplicates.
    static std::vector<uint32_t> Order () {
        std::vector<uint32_t> ids;
        for (unsigned i = 0; i < LangGetCount(); ++i)
            ids.push_back(LangGetByIndex(i));
        return ids;
    }
};

TEST_F(LangTest, TheUserLanguageComesFirstAndTheOthersKeepTheBaseOrder) {
    // The ids have a gap: index 11 holds language 17, so an index must not be used as an id.
    const std::vector<uint32_t> base = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17 };
    static const struct Case {
        int                   user;
        std::vector<uint32_t> order;
    } s_cases[] = {
        { 8,  { 8, 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 17 } },
        { 3,  { 3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 17 } },
        { 10, { 10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 17 } },
        { 17, { 17, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
        { 0,  base },
        { 11, base },           // not one of the twelve
        { 18, base },
        { 1000, base },
    };
    EXPECT_EQ(LANG_COUNT, LangGetCount());
    // User 8, for example, moves from index 8 to the front; 0 to 7 shift back by one, while 9, 10
    // and 17 stay where they were.
    for (const Case & c : s_cases) {
        LangSetUserLanguageForTest(c.user);
        EXPECT_EQ(c.order, Order()) << "user language " << c.user;
    }
}

TEST_F(LangTest, AudioLanguagesFallBackToTheUsersThenToEnglish) {
    // Running to 19 covers the gap at 11 to 16 and the ids just past 17, none of which may count
    // as having audio.
    for (uint32_t language = 0; language < 20; ++language)
        EXPECT_EQ(language <= 5 || language == 7, LangIsAudioLanguage(language)) << language;
    EXPECT_FALSE(LangIsAudioLanguage(0xFFFFFFFF));
    static const struct Case {
        int      user;
        uint32_t language, audio;
    } s_cases[] = {
        { 8, 6, 0 },            // neither 6 nor the user's Japanese has audio: 0
        { 3, 6, 3 },            // the user's German has
        { 3, 2, 2 },            // a language with audio stands
        { 8, 7, 7 },
        { 7, 9, 7 },
        { 5, 17, 5 },
        { 9, 10, 0 },
        { 11, 8, 0 },           // a user language outside the list
        { 3, 0xFFFFFFFF, 3 },
    };
    for (const Case & c : s_cases) {
        LangSetUserLanguageForTest(c.user);
        EXPECT_EQ(c.audio, LangGetAudioLanguage(c.language)) << "user " << c.user << ", language " << c.language;
    }
}

// The ids are listed one by one because no single offset gives them: the first text is 2563 +
// language for 0 to 7 but 57795 for 8, and the second is 57796 + language for 0 to 9 but 58782 for
// 10.
TEST_F(LangTest, EachLanguageHasTwoNameTextsAndOtherIdsNone) {
    static const struct Case {
        uint32_t language, text, text2;
    } s_cases[] = {
        { 0, 2563, 57796 },   { 1, 2564, 57797 },   { 2, 2565, 57798 },   { 3, 2566, 57799 },
        { 4, 2567, 57800 },   { 5, 2568, 57801 },   { 6, 2569, 57802 },   { 7, 2570, 57803 },
        { 8, 57795, 57804 },  { 9, 44179, 57805 },  { 10, 58781, 58782 }, { 17, 2572, 57806 },
        { 11, TEXT_NONE, TEXT_NONE }, { 12, TEXT_NONE, TEXT_NONE }, { 13, TEXT_NONE, TEXT_NONE },
        { 14, TEXT_NONE, TEXT_NONE }, { 15, TEXT_NONE, TEXT_NONE }, { 16, TEXT_NONE, TEXT_NONE },
        { 18, TEXT_NONE, TEXT_NONE }, { 0xFFFFFFFF, TEXT_NONE, TEXT_NONE },
    };
    for (const Case & c : s_cases) {
        EXPECT_EQ(c.text, LangGetLanguageText(c.language)) << c.language;
        EXPECT_EQ(c.text2, LangGetLanguageText2(c.language)) << c.language;
    }
}

} // namespace
