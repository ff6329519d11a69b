// The text, key and time tables: the formatters against Python's datetime
// (consttime_cases.inc, written by gen_timecases.py), the name of every key over the
// realm's key texts, the embedded texts' language forms, the string files and flags, and
// the game-data loader's checks of these tables with a seeded fuzz of their rows.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "base/os/win32/osinput.h"
#include "base/os/win32/osutil.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "vd/const/constgamedata.h"
#include "vd/const/consttime.h"
#include "vd/const/consttxt.h"
#include "vd/const/constui.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "vd/char/gamedatafile.h"

namespace {

// One instant as Python counted it: fileTime, its UTC date fields, and the hour written in the
// four ways the clock flags can ask for. The day and month become offsets into runs of text ids:
// weekday counts from 0 and is added to 1592, month counts from 1 and is added to 1605, so month 1
// is text 1606.
struct ClockCase {
    uint64_t        fileTime;
    unsigned        year, month, day, weekday;
    const wchar_t * hour12, * hour12TwoDigit, * hour24, * hour24TwoDigit, * minutes;
    bool            afterNoon;
};
// A length of time in seconds with its parts as texts and as numbers. An empty hours text marks a
// duration that is shown without hours, and DurationsMatchDatetime picks the form by it. The
// numbers serve the hours-and-minutes form, which encodes counts instead of texts.
struct DurationCase {
    uint32_t        seconds;
    const wchar_t * hours, * minutes, * secondsText;
    unsigned        wholeHours, minutesPast;
};
#include "consttime_cases.inc"

// The realm's key texts (gen_gamedata.py).
const TextId KEY_NAME_FIRST       = 56000;
// The two runs at 56000 and 57000 are indexed by key minus CONST_KEY_FIRST, the run at 58000 by
// the key itself. Key 233 is thus 56105 by its long name and 57105 by its short one, while key 32
// is 58032.
const TextId KEY_SHORT_NAME_FIRST = 57000;
const TextId INPUT_KEY_NAME_FIRST = 58000;

// Table ids and row layout the tests mutate.
const uint32_t TABLE_POOL = 0;

// The text context the encoders write into.
class TextTest : public ::testing::Test {
protected:
    // The context must be current before a test encodes its first text, and that includes the
    // expected ones, which the tests build with the same TextEncode.
    void SetUp () override {
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
    }
    // Runs even after a failed ASSERT, so that no table stays loaded for the next test: several of
    // them check first what holds before the game data comes. The context is taken out of use
    // before it is destroyed, so the current one is never a dead one.
    void TearDown () override {
        ConstGameDataUnload();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    // Keeps the fixture's bytes in m_file as well as loading them, since the tests that change the
    // file start from that copy. ASSERT needs a void function, which is why this returns nothing.
    void LoadFixture () {
        m_file = ReadFixture();
        ASSERT_GT(m_file.size(), 16u);
        ASSERT_TRUE(ConstGameDataLoad(m_file.data(), (unsigned)m_file.size()));
    }
    PropContext *        m_context = nullptr;
    // The fixture as read. The tests change copies of it, so it can be loaded again at the end to
    // show that the good file still goes in.
    std::vector<uint8_t> m_file;
};

// Copies the coded text into a string that compares by content. A null becomes the text (null), so
// a formatter that returns none fails the comparison instead of crashing the test.
std::wstring Coded (const CodedString * coded) {
    return coded ? std::wstring(coded) : std::wstring(L"(null)");
}

// A file time whose local fields are the UTC fields of fileTime (the test cannot choose
// the computer's time zone); false when the zone's offset would run before 1601.
bool LocalTwin (uint64_t fileTime, uint64_t * twin) {
    TimeDesc local;
    OsTimeToLocalDesc(fileTime, &local);
    // The zone's offset in ticks of 100 ns: the local fields read back as a file time, less
    // fileTime cut to whole seconds, since 10000000 ticks make a second. Two hours east of UTC it
    // is 7200 * 10000000 = 72000000000, and the twin lies that much earlier.
    const int64_t offset = (int64_t)OsTimeFromDesc(local) - (int64_t)(fileTime - fileTime % 10000000);
    // The subtraction would go below zero, which an unsigned file time cannot hold. A negative
    // offset moves the twin later and needs no such test.
    if (offset > 0 && (uint64_t)offset > fileTime)
        return false;
    *twin = (uint64_t)((int64_t)fileTime - offset);
    // The offset was taken at fileTime, but the twin may lie across a daylight-saving change,
    // where another offset holds. Reading the twin back and comparing it to the minute drops such
    // cases instead of testing a wrong time.
    OsTimeToLocalDesc(*twin, &local);
    TimeDesc utc;
    OsTimeToDesc(fileTime, &utc);
    return local.year == utc.year && local.month == utc.month && local.day == utc.day && local.hour == utc.hour &&
           local.minute == utc.minute;
}

//===========================================================================
// Time
//===========================================================================
TEST_F(TextTest, ClockMatchesDatetime) {
    // The combinations of the three flags, except the two that would join the 24-hour clock with
    // the AM/PM text.
    static const uint32_t s_flags[] = {
        0, CONST_CLOCK_24_HOUR, CONST_CLOCK_AM_PM, CONST_CLOCK_TWO_DIGIT,
        CONST_CLOCK_24_HOUR | CONST_CLOCK_TWO_DIGIT, CONST_CLOCK_AM_PM | CONST_CLOCK_TWO_DIGIT,
    };
    for (const ClockCase & c : s_clockCases)
        for (uint32_t flags : s_flags) {
            // The two flags choose one of four hour columns. AM_PM does not touch the hour; it
            // only chooses the surrounding text below.
            const bool use24 = flags & CONST_CLOCK_24_HOUR, twoDigit = flags & CONST_CLOCK_TWO_DIGIT;
            const wchar_t * hour = use24 ? (twoDigit ? c.hour24TwoDigit : c.hour24)
                                         : (twoDigit ? c.hour12TwoDigit : c.hour12);
            // Text 1634 is the form with AM/PM, 100275 the one without. The morning or afternoon
            // text is encoded in both, because the comparison is of the coded strings, parameters
            // included, and not of what a reader would see. The final 0 ends the parameter list.
            const std::wstring expected = TextEncode((flags & CONST_CLOCK_AM_PM) ? 1634 : 100275,
                TEXT_PARAM_STR_FIRST, hour, TEXT_PARAM_STR_FIRST + 1, c.minutes,
                TEXT_PARAM_CODED_FIRST + 2, TextFromId(c.afterNoon ? 1633 : 1632), 0);
            // With the UNIVERSAL flag the file time is read as UTC, so this half of the test does
            // not depend on the computer's zone and covers each case of the table.
            EXPECT_EQ(expected, Coded(ConstTimeFormatClock(c.fileTime, flags | CONST_CLOCK_UNIVERSAL)))
                << c.year << "-" << c.month << "-" << c.day << " flags " << flags;
            uint64_t twin;
            // The local path must give the same text for the twin as the universal path gave for
            // the time itself. A case without a twin is passed over here.
            if (LocalTwin(c.fileTime, &twin)) {
                EXPECT_EQ(expected, Coded(ConstTimeFormatClock(twin, flags))) << c.year << " local, flags " << flags;
            }
        }
}

TEST_F(TextTest, DatesMatchDatetime) {
    // Dates have no universal form here, so a case counts only when it has a twin. The count is
    // held against a minimum after the loop.
    unsigned checked = 0;
    for (const ClockCase & c : s_clockCases) {
        uint64_t twin;
        if (!LocalTwin(c.fileTime, &twin))
            continue;
        ++checked;
        // The weekday and month go in as coded texts, the day and year as numbers, and each
        // parameter's index is its place in text 1631. With weekday 0 and month 12 the names are
        // texts 1592 and 1617.
        const std::wstring date = TextEncode(1631, TEXT_PARAM_CODED_FIRST, TextFromId(1592 + c.weekday),
            TEXT_PARAM_NUM_FIRST + 1, c.day, TEXT_PARAM_CODED_FIRST + 2, TextFromId(1605 + c.month),
            TEXT_PARAM_NUM_FIRST + 3, c.year, 0);
        EXPECT_EQ(date, Coded(ConstTimeFormatDate(twin))) << c.year << "-" << c.month << "-" << c.day;
        // Both short forms take the same three numbers, with the month as a number and not a name;
        // only the text differs, 1630 for the alternate one and 61774 otherwise. The indexes start
        // at 1 here, and the encoded text must match that too.
        for (bool alternate : { false, true }) {
            const std::wstring shortDate = TextEncode(alternate ? 1630 : 61774, TEXT_PARAM_NUM_FIRST + 1, c.day,
                TEXT_PARAM_NUM_FIRST + 2, c.month, TEXT_PARAM_NUM_FIRST + 3, c.year, 0);
            EXPECT_EQ(shortDate, Coded(ConstTimeFormatShortDate(twin, alternate))) << c.year << " " << alternate;
        }
    }
    // Without this a zone in which LocalTwin refused each case would let the test pass with
    // nothing compared.
    EXPECT_GT(checked, ARRSIZE(s_clockCases) / 2);
    // Past what the system converts (a file time from outside data): no names, no assertion.
    const CodedString * past = ConstTimeFormatDate(~0ull);
    // Only the form is checked: the result must still be a well-formed coded text, whatever it
    // says, because it goes on to code that decodes it.
    EXPECT_TRUE(TextValidateCoded(past));
    EXPECT_TRUE(TextValidateCoded(ConstTimeFormatClock(~0ull, CONST_CLOCK_AM_PM)));
}

TEST_F(TextTest, DurationsMatchDatetime) {
    // Without hours the text is 31896 instead of 31895, but the minutes and seconds keep indexes 1
    // and 2. Index 0 is left out, not filled by moving the others down.
    for (const DurationCase & c : s_durationCases) {
        const std::wstring duration = c.hours[0]
            ? TextEncode(31895, TEXT_PARAM_STR_FIRST, c.hours, TEXT_PARAM_STR_FIRST + 1, c.minutes,
                         TEXT_PARAM_STR_FIRST + 2, c.secondsText, 0)
            : TextEncode(31896, TEXT_PARAM_STR_FIRST + 1, c.minutes, TEXT_PARAM_STR_FIRST + 2, c.secondsText, 0);
        EXPECT_EQ(duration, Coded(ConstTimeFormatDuration(c.seconds))) << c.seconds;
        // A number and a coded text may share an index, as they are counted in separate ranges:
        // the hour count and its unit are both 0, the minute count and its unit both 1. The units
        // 1638 and 1637 are the texts ConstTimeGetUnitText gives for units 2 and 1.
        const std::wstring hoursMinutes = TextEncode(59835, TEXT_PARAM_NUM_FIRST, c.wholeHours,
            TEXT_PARAM_CODED_FIRST, TextFromId(1638), TEXT_PARAM_NUM_FIRST + 1, c.minutesPast,
            TEXT_PARAM_CODED_FIRST + 1, TextFromId(1637), 0);
        EXPECT_EQ(hoursMinutes, Coded(ConstTimeFormatHoursMinutes(c.seconds))) << c.seconds;
    }
}

TEST_F(TextTest, ElapsedTimesAndTimeTexts) {
    for (unsigned unit = 0; unit < CONST_TIME_UNITS; ++unit) {
        EXPECT_EQ(1636 + unit, ConstTimeGetUnitText(unit));
        // A fixed count of 3 with each unit in turn shows that the count and the unit pass through
        // unchanged, with no conversion from one unit to another.
        const TimeDuration elapsed = { (ETimeUnit)unit, 3 };
        EXPECT_EQ(std::wstring(TextEncode(1635, TEXT_PARAM_NUM_FIRST, 3u, TEXT_PARAM_CODED_FIRST,
                                          TextFromId(1636 + unit), 0)),
                  Coded(ConstTimeFormatElapsed(elapsed))) << unit;
    }
    // The largest unit that fits at least once is chosen and the remainder dropped: 3599 seconds
    // are 59 minutes, and 86400 * 3 + 5 seconds are 3 days. 59 and 60 stand on either side of the
    // first change of unit, and 0 stays in seconds.
    static const struct { uint64_t seconds; unsigned unit, count; } s_simple[] = {
        { 0, TIME_UNIT_SECONDS, 0 }, { 59, TIME_UNIT_SECONDS, 59 }, { 60, TIME_UNIT_MINUTES, 1 },
        { 3599, TIME_UNIT_MINUTES, 59 }, { 7200, TIME_UNIT_HOURS, 2 }, { 86400 * 3 + 5, TIME_UNIT_DAYS, 3 },
    };
    for (const auto & c : s_simple)
        EXPECT_EQ(std::wstring(TextEncode(1635, TEXT_PARAM_NUM_FIRST, c.count, TEXT_PARAM_CODED_FIRST,
                                          TextFromId(1636 + c.unit), 0)),
                  Coded(ConstTimeFormatSimpleElapsed(c.seconds))) << c.seconds;
    // Months count from 1, unlike the days below, which count from 0. The flag moves to a second
    // run of names twelve texts on: month 1 is 1606 or 1618.
    for (unsigned month = 1; month <= CONST_TIME_MONTHS; ++month) {
        EXPECT_EQ(1605 + month, ConstTimeGetMonthText(month, false));
        EXPECT_EQ(1617 + month, ConstTimeGetMonthText(month, true));
    }
    for (unsigned day = 0; day < CONST_TIME_DAYS; ++day)
        EXPECT_EQ(1592 + day, ConstTimeGetDayText(day));
    // File times start at 1601, and 146097 days are the 400 years of a whole Gregorian cycle, so
    // this is the start of 2001 exactly. The ull suffix matters, as 146097 * 86400 alone is
    // already past 32 bits.
    EXPECT_EQ(0, ConstTimeSecondsSince2001(146097ull * 86400 * 10000000));
}

//===========================================================================
// Keys
//===========================================================================

// The number (and family) a key's name carries, written out key by key.
struct KeyNumber {
    // Family 0 means that the name takes one number only; families count from 1.
    unsigned number, family;
    // Needed beside number because 0 is a real number here: key 95 is keypad 0, and its name must
    // carry that 0 as a parameter.
    bool     numbered;
};

// Restates the numbering apart from the code under test, so a mistake there is not repeated here.
// The order of the tests matters: the three runs of input keys are taken out first, and what is
// left below CONST_KEYS has no number.
KeyNumber NumberOf (uint32_t key) {
    // Keys 32 to 43 are numbered 1 to 12, keys 95 to 104 from 0 to 9, and keys 107 to 111 from 1
    // to 5.
    if (key >= 32 && key <= 43)   return { key - 31, 0, true };
    if (key >= 95 && key <= 104)  return { key - 95, 0, true };
    if (key >= 107 && key <= 111) return { key - 106, 0, true };
    if (key < CONST_KEYS)         return { 0, 0, false };
    // A key's number is its distance from base, which is one below first where a run starts at 1.
    // The run from 198 starts higher: 198 - 189 = 9, up to 12 for key 201. Families 1 to 7 have
    // eight keys each, so key 233 is 233 - 228 = 5 of family 1.
    static const struct { uint32_t first, last, base, family; } s_runs[] = {
        { 129, 132, 128, 0 }, { 150, 157, 149, 0 }, { 164, 171, 163, 0 }, { 180, 181, 179, 0 },
        { 198, 201, 189, 0 }, { 229, 236, 228, 1 }, { 237, 244, 236, 2 }, { 245, 252, 244, 3 },
        { 262, 269, 261, 4 }, { 270, 277, 269, 5 }, { 278, 285, 277, 6 }, { 286, 293, 285, 7 },
    };
    for (const auto & r : s_runs)
        if (key >= r.first && key <= r.last)
            return { key - r.base, r.family, true };
    return { 0, 0, false };
}

// Builds one of three forms: the bare text, the text with a number, or the text with a number and
// a family. A parameter that does not apply must be left out, since an extra 0 would make a
// different coded string.
std::wstring Expected (TextId text, uint32_t key) {
    const KeyNumber n = NumberOf(key);
    if (!n.numbered)
        return TextFromId(text);
    if (!n.family)
        return TextEncode(text, TEXT_PARAM_NUM_FIRST, n.number, 0);
    return TextEncode(text, TEXT_PARAM_NUM_FIRST, n.number, TEXT_PARAM_NUM_FIRST + 1, n.family, 0);
}

TEST_F(TextTest, EveryKeyHasItsName) {
    LoadFixture();
    unsigned printable = 0;
    for (uint32_t key = 0; key < CONST_KEYS; ++key) {
        const unsigned ch = OsKeyToChar(key);
        std::wstring expected;
        // A key is named by its character when the keyboard layout gives it a visible one: control
        // characters, space (32) and delete (127) do not count. Keys 91 to 106 are held out and
        // keep their table name even if the layout gives them a character.
        if ((key < 91 || key > 106) && ch > 32 && ch != 127) {
            const wchar_t text[] = { (wchar_t)ch, 0 };
            // The character goes in as a string parameter of the literal text, so it needs no row
            // of the game data.
            expected = TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text, 0);
            ++printable;
        }
        else {
            expected = Expected(INPUT_KEY_NAME_FIRST + key, key);
        }
        EXPECT_EQ(expected, Coded(ConstKeyGetName(key))) << "key " << key;
    }
    // 26 letters and 10 digits. How many more keys give a character depends on the layout of the
    // computer that runs the test, so only the lower bound can be fixed.
    EXPECT_GE(printable, 36u);      // letters and digits at least
    // These keys go by table rows alone, with no look at the layout, and have a short name beside
    // the long one. Both names carry the same number and family.
    for (uint32_t key = CONST_KEY_FIRST; key < CONST_KEY_TERM; ++key) {
        EXPECT_EQ(Expected(KEY_NAME_FIRST + key - CONST_KEY_FIRST, key), Coded(ConstKeyGetName(key))) << "key " << key;
        EXPECT_EQ(Expected(KEY_SHORT_NAME_FIRST + key - CONST_KEY_FIRST, key), Coded(ConstKeyGetShortName(key)))
            << "key " << key;
    }
    // Key 233: the first family's fifth.
    EXPECT_EQ(std::wstring(TextEncode(KEY_NAME_FIRST + 105, TEXT_PARAM_NUM_FIRST, 5u, TEXT_PARAM_NUM_FIRST + 1, 1u,
                                      0)), Coded(ConstKeyGetName(233)));
    // F1, keypad 0 and a keypad key the layout gives a character.
    EXPECT_EQ(std::wstring(TextEncode(INPUT_KEY_NAME_FIRST + 32, TEXT_PARAM_NUM_FIRST, 1u, 0)), Coded(ConstKeyGetName(32)));
    // The number 0 must still be encoded; a name that treated 0 as no number would come out as the
    // bare text.
    EXPECT_EQ(std::wstring(TextEncode(INPUT_KEY_NAME_FIRST + 95, TEXT_PARAM_NUM_FIRST, 0u, 0)), Coded(ConstKeyGetName(95)));
    EXPECT_EQ(std::wstring(TextFromId(INPUT_KEY_NAME_FIRST + OS_KEY_PAD_PLUS)), Coded(ConstKeyGetName(OS_KEY_PAD_PLUS)));
}

// Must run with no fixture loaded, which TearDown of the test before it ensures. Only the text id
// falls back to TEXT_ID_NONE: the numbers 5 and 1 of key 233 are still there, so they do not come
// from the loaded tables.
TEST_F(TextTest, KeyNamesWithoutTheGameData) {
    EXPECT_EQ(std::wstring(TextEncode(TEXT_ID_NONE, TEXT_PARAM_NUM_FIRST, 5u, TEXT_PARAM_NUM_FIRST + 1, 1u, 0)),
              Coded(ConstKeyGetName(233)));
    EXPECT_EQ(std::wstring(TextFromId(TEXT_ID_NONE)), Coded(ConstKeyGetShortName(CONST_KEY_TERM - 1)));
    // A key with a character keeps its full name without the game data, because the literal text
    // holds the character itself.
    const wchar_t a[] = { (wchar_t)OsKeyToChar(OS_KEY_A), 0 };
    EXPECT_EQ(std::wstring(TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, a, 0)), Coded(ConstKeyGetName(OS_KEY_A)));
}

TEST(ConstKey, DefaultMap) {
    // The commands of the first twenty keys, by key. Where the entry equals its index, as at 5 to
    // 8, 11, 12 and 19, the key stands for itself and has no command.
    static const uint32_t s_head[] = { 137, 148, 208, 160, 147, 5, 6, 7, 8, 175, 158, 11, 12, 149, 195, 192, 174,
                                       161, 190, 19 };
    const uint32_t * map = ConstKeyGetDefaultMap();
    for (uint32_t k = 0; k < ARRSIZE(s_head); ++k)
        EXPECT_EQ(s_head[k], map[k]) << k;
    // An entry is either the key itself or a command inside the command range. Anything else would
    // be an index no key name exists for.
    for (uint32_t k = 0; k < CONST_KEYS; ++k)
        EXPECT_TRUE(map[k] == k || (map[k] >= CONST_KEY_FIRST && map[k] < CONST_KEY_TERM)) << k;
    EXPECT_EQ(CONST_KEY_SCREENSHOT, map[OS_KEY_PRINT_SCREEN]);
    // The function keys follow one another, so F1 + 10 is F11.
    EXPECT_EQ(CONST_KEY_OPTIONS, map[OS_KEY_F1 + 10]);
    // Walking's keys: a new account walks before its own key map arrives.
    static const struct { uint32_t key, command; } s_walk[] = {
        { OS_KEY_A + 'W' - 'A', 173 }, { OS_KEY_UP, 173 }, { OS_KEY_A + 'S' - 'A', 172 }, { OS_KEY_DOWN, 172 },
        { OS_KEY_A, 162 }, { OS_KEY_LEFT, 162 }, { OS_KEY_A + 'D' - 'A', 163 }, { OS_KEY_RIGHT, 163 },
        { OS_KEY_A + 'Q' - 'A', 145 }, { OS_KEY_A + 'E' - 'A', 146 }, { OS_KEY_A + 'R' - 'A', 183 },
        { OS_KEY_A + 'X' - 'A', 177 },
    };
    // The letters are reached by their distance from OS_KEY_A, so 'W' is 22 keys on. Four commands
    // have two keys each, a letter and an arrow: 173, 172, 162 and 163.
    for (const auto & w : s_walk)
        EXPECT_EQ(w.command, map[w.key]) << "key " << w.key;
}

//===========================================================================
// Texts, fonts and string files
//===========================================================================
TEST(ConstText, EmbeddedTextForms) {
    // Code page and language must fit together. Language 8 gets its own form on code page 5 but
    // English on code page 2, and language 6 gets its own on 3 but English on 4. Language 0 and
    // code page 0 give English as well.
    static const struct { int codePage, language; unsigned lang; } s_cases[] = {
        { 1, 2, TEXTEMB_LANG_FRENCH }, { 1, 3, TEXTEMB_LANG_GERMAN }, { 1, 4, TEXTEMB_LANG_ITALIAN },
        { 1, 5, TEXTEMB_LANG_SPANISH }, { 2, 1, TEXTEMB_LANG_KOREAN }, { 3, 6, TEXTEMB_LANG_CHINESE_TRADITIONAL },
        { 4, 7, TEXTEMB_LANG_CHINESE_SIMPLIFIED }, { 5, 8, TEXTEMB_LANG_JAPANESE }, { 6, 9, TEXTEMB_LANG_POLISH },
        { 7, 10, TEXTEMB_LANG_RUSSIAN },
        { 1, 9, TEXTEMB_LANG_ENGLISH },       // Polish on a western code page
        { 1, 0, TEXTEMB_LANG_ENGLISH }, { 0, 2, TEXTEMB_LANG_ENGLISH }, { 2, 8, TEXTEMB_LANG_ENGLISH },
        { 7, 9, TEXTEMB_LANG_ENGLISH }, { 4, 6, TEXTEMB_LANG_ENGLISH },
    };
    for (const auto & c : s_cases)
        EXPECT_EQ(c.lang, ConstTxtEmbChooseLang(c.codePage, c.language)) << c.codePage << " " << c.language;
    // A form without a text of its own shows the English one; texts past the ones in use
    // are empty.
    for (unsigned lang = 0; lang < TEXTEMB_LANGS; ++lang) {
        EXPECT_STREQ("Veldrune", ConstTxtEmbGetStringIn(TEXTEMB_PRODUCT_NAME, lang)) << lang;
        EXPECT_STREQ("", ConstTxtEmbGetStringIn(TEXTEMBS - 1, lang)) << lang;
    }
    EXPECT_STREQ("Yes", ConstTxtEmbGetString(TEXTEMB_YES));
    EXPECT_STREQ("http://www.vd-online.example/", ConstTxtEmbGetStringIn(38, TEXTEMB_LANG_GERMAN));
}

// Language l's file i, as the realm numbers them.
void ExpectRealmFiles () {
    // The ids run on without gaps from one language to the next. With 99 files a language, file 7
    // of language 5 is 0x40000 + 5 * 99 + 7 = 0x401F6.
    for (unsigned language = 0; language < CONST_LANGUAGES; ++language) {
        const wchar_t * const * files = ConstTextGetLanguageFiles(language);
        for (unsigned i = 0; i < CONST_TEXT_FILES; ++i) {
            wchar_t path[FILE_ID_MAX_PATH];
            FileIdToPath(0x40000 + language * CONST_TEXT_FILES + i, path);
            ASSERT_STREQ(path, files[i]) << language << " " << i;
        }
    }
}

TEST_F(TextTest, LanguageFilesComeWithTheGameData) {
    // The same paths are expected before and after the load, so these two calls cannot tell the
    // built-in list from the loaded one. The changed id below does that.
    ExpectRealmFiles();
    LoadFixture();
    ExpectRealmFiles();
    // A file of its own for language 5's file 7.
    std::vector<uint8_t> file = m_file;
    // A directory entry holds its table's offset in the file at +12. The row's word at +4 is where
    // the language's list starts in the pool, counted in words of four bytes, hence the 4 * in the
    // next line.
    const size_t pool = Get32(file, DirEntry(file, TABLE_POOL) + 12);
    Put32(file, pool + 4 * (Get32(file, RowAt(file, CONST_TABLE_TEXT_FILES, 5) + 4) + 7), 0x123456);
    FixCrc(file);
    ASSERT_TRUE(ConstGameDataLoad(file.data(), (unsigned)file.size()));
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(0x123456, path);
    EXPECT_STREQ(path, ConstTextGetLanguageFiles(5)[7]);
    // The neighbour keeps its usual number, so exactly one file was redirected and the list was
    // not shifted.
    FileIdToPath(0x40000 + 5 * CONST_TEXT_FILES + 8, path);
    EXPECT_STREQ(path, ConstTextGetLanguageFiles(5)[8]);
}

TEST_F(TextTest, FontRowsComeWithTheGameData) {
    // The built-in rows: set 0, scales 0..2, forty styles each, no face names.
    const ConstFont & builtIn = ConstFontGetRow(45);
    // Row 45 is 1 * 40 + 5, so scale 1 and style 5.
    EXPECT_EQ(0u, builtIn.fontSet);
    EXPECT_EQ(1u, builtIn.scale);
    EXPECT_EQ(5u, builtIn.fontStyle);
    EXPECT_EQ(23u, builtIn.size);       // 20 at 115 %
    for (const wchar_t * face : builtIn.faceNames)
        EXPECT_EQ(nullptr, face);
    LoadFixture();
    // The loaded rows must stand in the same order as the built-in ones, 40 styles to a scale,
    // because callers find a font by its row.
    for (unsigned i = 0; i < CONST_FONTS; ++i) {
        const ConstFont & font = ConstFontGetRow(i);
        EXPECT_EQ(i / 40, font.scale) << i;
        EXPECT_EQ(i % 40, font.fontStyle) << i;
        EXPECT_STREQ(L"Vd Sans", font.faceNames[0]) << i;
        // The second and third names hold characters outside the Latin range, so they show that
        // the names come through character by character and not as bytes.
        EXPECT_STREQ(L"Vd Gothic \u30b4\u30b7\u30c3\u30af", font.faceNames[1]) << i;
        EXPECT_STREQ(L"Vd Ming \u660e\u9ad4", font.faceNames[2]) << i;
        for (unsigned face = 3; face < CONST_FONT_FACES; ++face)
            EXPECT_EQ(nullptr, font.faceNames[face]) << i << " " << face;
    }
    EXPECT_EQ(23u, ConstFontGetRow(45).size);
}

TEST(ConstText, CharRangesAndTextStyles) {
    unsigned count = 0;
    const ConstCharRange * ranges = ConstFontGetCharRanges(&count);
    static const ConstCharRange s_first[] = { { 33, 127 }, { 161, 255 }, { 256, 384 }, { 913, 1120 }, { 8208, 9835 },
                                              { 12288, 12320 }, { 12353, 12544 }, { 12549, 12586 }, { 12593, 12687 },
                                              { 44032, 55204 } };
    // Stops the test if there are fewer ranges than the ten compared below, which would otherwise
    // be read past the end. More may follow them.
    ASSERT_GE(count, ARRSIZE(s_first));
    for (unsigned i = 0; i < ARRSIZE(s_first); ++i) {
        EXPECT_EQ(s_first[i].first, ranges[i].first) << i;
        EXPECT_EQ(s_first[i].last, ranges[i].last) << i;
    }
    for (unsigned i = 0; i < CONST_TEXT_STYLES; ++i)
        EXPECT_TRUE(ConstTextStyleGet(i).name && ConstTextStyleGet(i).name[0]) << i;
}

TEST_F(TextTest, StringFlagsComeWithTheGameData) {
    // Before a load the flags are an empty array and not a null pointer, so a caller need not ask
    // whether game data is there.
    EXPECT_EQ(0u, ConstTextGetStringFlags()->WordCount());
    LoadFixture();
    const CBitArray & flags = *ConstTextGetStringFlags();
    unsigned set = 0;
    // Counting each bit of each word shows that no flag is set beyond the three tested by name.
    // They lie in different places of a word: 4100 is bit 4 of word 128, and 59999 is bit 31 of
    // word 1874, the top bit.
    for (unsigned id = 0; id < flags.WordCount() * 32; ++id)
        set += flags.Test(id);
    EXPECT_EQ(3u, set);
    EXPECT_TRUE(flags.Test(7));
    EXPECT_TRUE(flags.Test(4100));
    EXPECT_TRUE(flags.Test(59999));
    EXPECT_FALSE(flags.Test(8));
}

//===========================================================================
// The loader's checks of these tables
//===========================================================================
TEST_F(TextTest, FaultsInTheTextTablesAreRefused) {
    // A good file is loaded first, so that each case can also show what a refused load leaves in
    // place.
    LoadFixture();
    typedef void (* Mutate) (std::vector<uint8_t> & d);
    // One fault a row, the change that makes it, and the log line that must name the table, row
    // and field. Where the faulty value is easy to tell, the line holds it too, so the right check
    // has to be the one that refuses.
    static const struct Case {
        const char *    what;
        Mutate          mutate;
        const wchar_t * log;
    } s_cases[] = {
        { "key name", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_KEY_INFOS, 105) + 4, 100299); },
          L"table key texts, row 105, field name (value 100299)" },
        { "key short name",
          [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_KEY_INFOS, 0) + 8, 0xFFFFFFFF); },
          L"table key texts, row 0, field short name" },
        { "key row past the table",
          [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_KEY_INFOS, CONST_KEY_INFOS - 1), CONST_KEY_INFOS); },
          L"table key texts, row 170, field index" },
        { "input key name",
          [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_INPUT_KEY_TEXTS, 116) + 4, 100299); },
          L"table input key texts, row 116, field name (value 100299)" },
        { "input key row past the table",
          [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_INPUT_KEY_TEXTS, 116), CONST_KEYS); },
          L"table input key texts, row 117, field index" },
        { "string flags outside the pool",
          [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_STRING_FLAGS, 0) + 4, 0xFFFFFFF0); },
          L"table string flags, row 0, field words" },
        { "string flags past the string count", [] (std::vector<uint8_t> & d) {
              // The flag list points at the whole pool, longer than the strings' words.
              Put32(d, RowAt(d, CONST_TABLE_STRING_FLAGS, 0) + 4, 0);
              // The count of the pool's own words, from +4 of its directory entry. Starting at
              // word 0 with that length the list lies wholly inside the pool, so the bounds check
              // passes and only the limit on the word count can refuse it.
              Put32(d, RowAt(d, CONST_TABLE_STRING_FLAGS, 0) + 8, Get32(d, DirEntry(d, TABLE_POOL) + 4)); },
          L"table string flags, row 0, field word count" },
        { "a flag past the last string", [] (std::vector<uint8_t> & d) {
              // 3135 words of the pool, the last with bit 10 (string 100298) set.
              const size_t pool = Get32(d, DirEntry(d, TABLE_POOL) + 12);
              Put32(d, RowAt(d, CONST_TABLE_STRING_FLAGS, 0) + 4, 0);
              Put32(d, RowAt(d, CONST_TABLE_STRING_FLAGS, 0) + 8, 3135);
              // Word 3134 starts at string 3134 * 32 = 100288, and bit 10 makes 100298. The whole
              // word is overwritten, so its value is 1 << 10, the 1024 in the log line.
              Put32(d, pool + 4 * 3134, 1u << 10); },
          L"table string flags, row 0, field last word (value 1024)" },
        { "string file count",
          [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_TEXT_FILES, 3) + 8, CONST_TEXT_FILES - 1); },
          L"table string files, row 3, field file count (value 98)" },
        { "string file 0", [] (std::vector<uint8_t> & d) {
              const size_t pool = Get32(d, DirEntry(d, TABLE_POOL) + 12);
              // Index 98 is the last of the row's 99 files, so the check must go through the list
              // to its end.
              Put32(d, pool + 4 * (Get32(d, RowAt(d, CONST_TABLE_TEXT_FILES, 17) + 4) + 98), 0); },
          L"table string files, row 17, field file (value 0)" },
        { "string files outside the pool",
          [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_TEXT_FILES, 0) + 4, 0xFFFFFFF0); },
          L"table string files, row 0, field files" },
        { "font scale", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_FONTS, 7) + 8, 3); },
          L"table fonts, row 7, field scale (value 3)" },
        { "font set", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_FONTS, 7) + 4, 0xFFFFFFFF); },
          L"table fonts, row 7, field font set" },
        { "font size 0", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_FONTS, 119) + 20, 0); },
          L"table fonts, row 119, field size (value 0)" },
        { "face name too long", [] (std::vector<uint8_t> & d) {
              // Past the row's index word and 24 more bytes come the face names, each a pair of
              // start and length in the pool. The last + 4 reaches the first face's length. A
              // length of 32 is refused because a name must stay shorter than
              // CONST_FONT_FACE_CHARS.
              Put32(d, RowAt(d, CONST_TABLE_FONTS, 1) + 4 + 24 + 4, CONST_FONT_FACE_CHARS); },
          L"table fonts, row 1, field face name length (value 32)" },
        { "face name with a zero", [] (std::vector<uint8_t> & d) {
              const size_t pool = Get32(d, DirEntry(d, TABLE_POOL) + 12);
              // The first face's start word leads to its first character in the pool, one
              // character to a word of four bytes.
              Put32(d, pool + 4 * Get32(d, RowAt(d, CONST_TABLE_FONTS, 2) + 4 + 24), 0); },
          L"table fonts, row 2, field face name character (value 0)" },
        { "face name past UTF-16", [] (std::vector<uint8_t> & d) {
              const size_t pool = Get32(d, DirEntry(d, TABLE_POOL) + 12);
              // The + 8 steps to the second face's pair. 0x10000 is the first value that does not
              // fit a single UTF-16 unit.
              Put32(d, pool + 4 * Get32(d, RowAt(d, CONST_TABLE_FONTS, 2) + 4 + 24 + 8), 0x10000); },
          L"table fonts, row 2, field face name character (value 65536)" },
        { "string flags row 1", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_STRING_FLAGS, 0), 1); },
          L"table string flags, row 1, field index" },
    };
    for (const Case & c : s_cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that the faults do not add up and hide one another. The
        // CRC is mended after the change; the file is then refused for the row and not for its
        // checksum.
        std::vector<uint8_t> file = m_file;
        c.mutate(file);
        FixCrc(file);
        // Must exist before the load, as it gathers the lines logged while it lives.
        CLogLines log;
        EXPECT_FALSE(ConstGameDataLoad(file.data(), (unsigned)file.size()));
        EXPECT_TRUE(log.Saw(c.log)) << (log.Take().empty() ? "nothing logged" : "another reason");
        // The loaded tables stay.
        EXPECT_EQ(std::wstring(TextFromId(KEY_SHORT_NAME_FIRST)), Coded(ConstKeyGetShortName(CONST_KEY_FIRST)));
        // A refused file may not replace any part of the tables: a key text and a string flag of
        // the earlier load are still there.
        EXPECT_TRUE(ConstTextGetStringFlags()->Test(4100));
    }
}

// Mutated rows of the text tables (and of the pool they point into), the CRC mended:
// whatever is accepted names every key with a text id, flags no string past the count,
// and keeps every font row and string-file path within what the interface relies on.
TEST_F(TextTest, MutatedTextTablesNeverBreakTheNames) {
    LoadFixture();
    const unsigned seed = FuzzSeed();
    // The seed is printed before the first round, so a failing run can be repeated with the same
    // changes.
    std::printf("fuzz seed %u\n", seed);
    std::mt19937 random(seed);
    // The bytes one table takes up in the file, from which the rounds pick a word to change.
    struct Span { size_t at, bytes; };
    std::vector<Span> spans;
    for (uint32_t table : { (uint32_t)TABLE_POOL, (uint32_t)CONST_TABLE_KEY_INFOS, (uint32_t)CONST_TABLE_INPUT_KEY_TEXTS,
                            (uint32_t)CONST_TABLE_STRING_FLAGS, (uint32_t)CONST_TABLE_TEXT_FILES,
                            (uint32_t)CONST_TABLE_FONTS }) {
        const size_t entry = DirEntry(m_file, table);
        // Offset from +12 of the directory entry, and size as row count at +4 times row size at
        // +8.
        spans.push_back({ Get32(m_file, entry + 12), (size_t)Get32(m_file, entry + 4) * Get32(m_file, entry + 8) });
    }
    // Values at and around the limits the loader checks, which random bits would seldom hit: 31
    // and 32 for a face name's length, 99 for the file count, 3134 and 3135 for the flag words,
    // 100297 to 100299 for text ids.
    static const uint32_t s_values[] = { 0, 1, 2, 3, 31, 32, 99, 255, 256, 3134, 3135, 0xFFFF, 0x10000, 100297, 100298,
                                         100299, 0x7FFFFFFF, 0xFFFFFFFF };
    unsigned accepted = 0;
    for (unsigned round = 0; round < 1500; ++round) {
        std::vector<uint8_t> file = m_file;
        // One to three changes a round, so that faults also meet in combination.
        for (unsigned e = 1 + random() % 3; e; --e) {
            const Span & span = spans[random() % spans.size()];
            // Picks a whole word inside the table, as the fields are words of four bytes. Half of
            // the changes put a limit value there, the others flip a single bit in one of its
            // bytes.
            const size_t at = span.at + (random() % (span.bytes / 4)) * 4;
            if (random() % 2)
                Put32(file, at, s_values[random() % ARRSIZE(s_values)]);
            else
                file[at + random() % 4] ^= (uint8_t)(1u << random() % 8);
        }
        FixCrc(file);
        // A refusal is a good outcome. Only a file that was let in has to prove itself by the
        // checks below.
        if (!ConstGameDataLoad(file.data(), (unsigned)file.size()))
            continue;
        ++accepted;
        for (uint32_t key = 0; key < CONST_KEY_TERM; ++key) {
            // Between the input keys and the command keys lie indexes that belong to no key, so no
            // name is asked for them.
            if (key >= CONST_KEYS && key < CONST_KEY_FIRST)
                continue;
            ASSERT_TRUE(TextValidateCoded(ConstKeyGetName(key))) << key;
        }
        const CBitArray & flags = *ConstTextGetStringFlags();
        // The string count divided by 32 and rounded up. The last word may have bits beyond the
        // last string, and the loop below requires them to be clear; with a shorter list it has
        // nothing to visit.
        ASSERT_LE(flags.WordCount(), (CONST_TEXT_STRINGS + 31) / 32);
        for (unsigned id = CONST_TEXT_STRINGS; id < flags.WordCount() * 32; ++id)
            ASSERT_FALSE(flags.Test(id)) << id;
        for (unsigned i = 0; i < CONST_FONTS; ++i) {
            const ConstFont & font = ConstFontGetRow(i);
            ASSERT_LT(font.fontSet, CONST_FONT_SETS);
            ASSERT_LT(font.scale, CONST_FONT_SCALES);
            ASSERT_LT(font.fontStyle, CONST_FONT_STYLES);
            ASSERT_TRUE(font.size && font.size <= CONST_FONT_SIZE_MAX) << i;
            // A missing face is null and never an empty name, and a name leaves room for its
            // closing zero.
            for (const wchar_t * face : font.faceNames)
                ASSERT_TRUE(!face || (face[0] && wcslen(face) < CONST_FONT_FACE_CHARS)) << i;
        }
        for (unsigned language = 0; language < CONST_LANGUAGES; ++language)
            for (unsigned f = 0; f < CONST_TEXT_FILES; ++f) {
                const wchar_t * path = ConstTextGetLanguageFiles(language)[f];
                ASSERT_TRUE(path[0] && wcslen(path) < FILE_ID_MAX_PATH) << language << " " << f;
            }
    }
    std::printf("%u of 1500 mutated files accepted\n", accepted);
    // After so many changed tables the untouched file must load and give its own names again, so
    // nothing of an accepted round lingers.
    ASSERT_TRUE(ConstGameDataLoad(m_file.data(), (unsigned)m_file.size()));
    EXPECT_EQ(std::wstring(TextFromId(KEY_SHORT_NAME_FIRST)), Coded(ConstKeyGetShortName(CONST_KEY_FIRST)));
}

} // namespace
