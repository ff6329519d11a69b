// Sound categories: ids of names, the init file and its bad entries, limits that follow
// the free-voice fraction with one step of hysteresis, solo and mute, the fallbacks.
#include "engine/sound/sndlocal.h"
#include "support/loglines.h"
#include "engine/sound/sndtest.h"

using namespace sndtest;

namespace {


} // namespace

// Category text goes in through Start, or through SndLoadCategories followed by SndInit where a
// test needs its own source. The tests then look categories up by the id SndCategoryId computes
// from the name, and read back their settings and current limit. Limits move only when they are
// recomputed, by SndUpdateCategoryLimits with a chosen fraction or by Update, so the order of
// those calls decides the expected numbers. The later tests start real sounds to show that a limit
// decides whether a sound plays.
TEST(SndCategoryId, LowercaseLettersAreDigits) {
    static const struct Case { const wchar_t * name; uint32_t id; } s_cases[] = {
        { L"ab", 0x30000017 },
        { L"Ab", 0x30000001 },
        { L"", 0x30000000 },
        { L"b", 0x30000001 },
        { L"ba", 0x30000001 },                                   // a is digit 0, padding multiplies by 1
        { L"abcdefgh", SndCategoryId(L"abcdefg") },             // seven characters count
        { L"yyyyyyy", 0xFAF18366 },                              // the largest id: no name wraps
        { L"a.b", 0x30000000 + 23 * (0 + 1 * 1) },
    };
    // A lowercase letter adds its digit times the current place value and then raises that place
    // by 23; other characters add nothing and leave it alone. So in "ab" the b counts 1 * 23 =
    // 0x17, but in "Ab" only 1.
    for (const Case & c : s_cases)
        EXPECT_EQ(c.id, SndCategoryId(c.name)) << std::hex << c.id;
    // Base 23 leaves three pairs of letters sharing a digit: j and k here, q and v, x and z in the
    // next line. Names that differ only within a pair get the same id and cannot be told apart.
    EXPECT_EQ(SndCategoryId(L"jump"), SndCategoryId(L"kump"));
    EXPECT_EQ(SndCategoryId(L"quiz"), SndCategoryId(L"vuix"));
    EXPECT_NE(SndCategoryId(L"jump"), SndCategoryId(L"lump"));
}

TEST_F(SoundTest, CategoryFileSkipsLongNamesAndBoundsItsNumbers) {
    CLogLines log;
    Start(L"[toolongname]\r\nVolume = -100\r\n"
          L"[seven77]\r\nVolume = -300\r\nEffects = -200\r\nMinSounds = 1\r\nMaxSounds = 3\r\nSoundType = 4\r\n"
          L"3DMode = 2\r\n"
          L"[huge]\r\nMinSounds = -2147483648\r\nMaxSounds = 2147483647\r\n"
          L"[badtype]\r\nSoundType = 99\r\n");
    const std::vector<std::wstring> lines = log.Take();
    EXPECT_TRUE(HasLine(lines, L"2:Sound: Category name 'toolongname' is longer than seven characters"));
    EXPECT_TRUE(HasLine(lines, L"2:Sound: Category 'badtype' has an invalid SoundType 99"));

    const SndCategory * seven = SndGetCategory(SndCategoryId(L"seven77"));
    EXPECT_EQ(SndCategoryId(L"seven77"), seven->m_id);
    EXPECT_EQ(-300, seven->GetVolume());
    EXPECT_EQ(-200, seven->GetEffects());
    EXPECT_EQ(3, seven->GetLimit());
    EXPECT_EQ(4, seven->GetSoundType());
    EXPECT_EQ(2, seven->Get3dMode());
    EXPECT_STREQ("seven77", seven->m_name);

    // A name that was skipped is no category: its id finds the default one.
    EXPECT_EQ(SND_CATEGORY_DEFAULT, SndGetCategory(SndCategoryId(L"toolong"))->m_id);
    EXPECT_EQ(0, SndGetCategory(SndCategoryId(L"badtype"))->GetSoundType());

    // The span from minimum to maximum is 2^32 - 1, too wide for a 32-bit int. Both ends must come
    // out exactly, and the midpoint of -0.5 is expected as 0.
    SndCategory * huge = SndGetCategory(SndCategoryId(L"huge"));
    for (float fraction : { 1.0f, 0.5f, 0.0f }) {
        SndUpdateCategoryLimits(fraction);
        EXPECT_EQ(fraction == 1.0f ? INT32_MAX : fraction == 0.0f ? INT32_MIN : 0, huge->GetLimit()) << fraction;
    }
}

TEST_F(SoundTest, LimitsFollowTheFractionWithHysteresis) {
    Start(L"[fx]\r\nMinSounds = 4\r\nMaxSounds = 8\r\n[music]\r\n[quiet]\r\nMute = 1\r\n");
    SndCategory * fx = SndGetCategory(SndCategoryId(L"fx"));
    // The steps depend on their order. Fraction 0.75 gives 4 + 0.75 * 4 = 7, which is one away
    // from the current limit both times, so 8 stays 8 on the way down and 6 stays 6 on the way up.
    // Fraction 0.5 gives 6, two below 8, and is taken.
    static const struct Step { float fraction; int limit; } s_steps[] = {
        { 1.0f, 8 }, { 0.75f, 8 }, { 0.7f, 8 }, { 0.5f, 6 }, { 0.625f, 6 }, { 0.75f, 6 }, { 0.875f, 8 }, { 0.0f, 4 },
    };
    for (const Step & step : s_steps) {
        SndUpdateCategoryLimits(step.fraction);
        EXPECT_EQ(step.limit, fx->GetLimit()) << step.fraction;
        EXPECT_EQ(0, SndGetCategory(SndCategoryId(L"quiet"))->GetLimit()) << step.fraction;
    }
}

TEST_F(SoundTest, SoloSilencesTheOthers) {
    Start(L"[fx]\r\nMinSounds = 4\r\nMaxSounds = 8\r\n[voice]\r\nSolo = 1\r\nMinSounds = 2\r\nMaxSounds = 2\r\n");
    SndUpdateCategoryLimits(1.0f);
    // At fraction 1 this category would otherwise reach its maximum of 8.
    EXPECT_EQ(0, SndGetCategory(SndCategoryId(L"fx"))->GetLimit());
    EXPECT_EQ(2, SndGetCategory(SndCategoryId(L"voice"))->GetLimit());
    EXPECT_EQ(0, SndGetCategory(SND_CATEGORY_DEFAULT)->GetLimit());
}

TEST_F(SoundTest, WithoutAFileCategoriesTakeFallbackLimits) {
    CLogLines log;
    std::wstring missing = diskfile::TempPath(L"scm");
    DeleteFileW(missing.c_str());
    SndLoadCategories(missing.c_str());
    EXPECT_TRUE(HasLine(log.Take(), L"2:Sound: Failed to load category init file " + missing));
    SndInit(1);
    SndCategory * any = SndGetCategory(0x30001234);
    EXPECT_EQ(SND_CATEGORY_DEFAULT, any->m_id);
    EXPECT_EQ(4, any->m_minSounds);
    EXPECT_EQ(8, any->GetLimit());
    EXPECT_EQ(12, any->m_maxSounds);
    // Unlike SndGetCategory, this does not fall back to the default category for an unknown id.
    SndCategory * made = SndFindOrCreateCategory(0x30001234);
    EXPECT_EQ(8, made->GetLimit());
    // The fallback limit starts at 8, midway between 4 and 12, and reaches the maximum only with
    // this update.
    Update(16);
    EXPECT_EQ(12, made->GetLimit());

    // The sounds of a missing file still play, up to the limit.
    std::wstring path = files.Disk(CorpusFile("m1_44k_mono_32"));
    std::vector<HSound> sounds;
    unsigned playing = 0;
    for (unsigned i = 0; i < 14; ++i) {
        sounds.push_back(SndPlay(path.c_str(), SND_TYPE_EFFECT));
        // Counted right after each start: if a new sound displaced an older one, the sum would be
        // 14, not 12.
        playing += SndIsPlaying(sounds.back());
    }
    EXPECT_EQ(12u, playing);
    for (HSound sound : sounds)
        HandleClose(sound);
}

TEST_F(SoundTest, LoadedFileWithoutTheDefaultStartsNoUncategorisedSound) {
    Start(L"[fx]\r\nMaxSounds = 8\r\n");
    std::wstring path = files.Disk(CorpusFile("m1_44k_mono_32"));
    HSound plain = SndPlay(path.c_str(), SND_TYPE_EFFECT);
    EXPECT_FALSE(SndIsPlaying(plain));
    SndPlayInfo info;
    // Same file and type as the sound above, so only the category explains the different result.
    info.flags = SND_TYPE_EFFECT | SND_FLAG_CATEGORY;
    info.categoryId = SndCategoryId(L"fx");
    HSound categorised = SndPlayEx(path.c_str(), info);
    EXPECT_TRUE(SndIsPlaying(categorised));
    HandleClose(plain);
    HandleClose(categorised);
}

TEST_F(SoundTest, CategoryFileFromTheArchive) {
    CLogLines log;
    const std::wstring text = L"\xFEFF[archive]\r\nVolume = -400\r\nMaxSounds = 5\r\n";
    // The bytes stop at the last character, without the terminating null.
    std::vector<uint8_t> bytes((const uint8_t *)text.data(), (const uint8_t *)(text.data() + text.size()));
    std::wstring path = files.Archived(200, bytes);
    SndLoadCategories(path.c_str());
    SndInit(1);
    const SndCategory * category = SndGetCategory(SndCategoryId(L"archive"));
    EXPECT_EQ(-400, category->GetVolume());
    EXPECT_EQ(5, category->GetLimit());

    wchar_t missing[FILE_ID_MAX_PATH];
    // Nothing was archived under 201, which is 0xC9; the log gives the id in hex instead of a
    // path.
    FileIdToPath(201, missing);
    SndLoadCategories(missing);
    EXPECT_TRUE(HasLine(log.Take(), L"2:Sound: Failed to load category init file 0x0000c9"));
}
