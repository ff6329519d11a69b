// The local profile: archive file 3, section "Prefs", a key per local row by its name.
// It round-trips, an edited profile keeps the defaults of what it cannot give, the
// "prefresetlocal" switch leaves it unread (and the next change writes it anew), and
// profile_ini.py reads what it holds with Python's configparser.
#include "prtest.h"
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include "base/rtl/profile.h"
#include "support/ddirecorder.h"
#include "support/diskfile.h"
#include "vd/param/param.h"

using namespace prtest;

namespace {

class PrefProfileTest : public PrefTest {
protected:
    // Archive file 3 holding text (UTF-16 with its mark).
    void WriteProfile (const std::wstring & text) {
        std::wstring marked = L"\xFEFF" + text;
        HFile file = FileOpenById(3, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        EXPECT_TRUE(FileWrite(file, marked.data(), (unsigned)(marked.size() * sizeof(wchar_t))));
        EXPECT_TRUE(FileWaitWrites(file));
        FileClose(file);
    }
};

// Local rows away from their defaults, with a text that needs quotes in a profile.
void ChangeLocalRows () {
    PrefSetFlag(PREF_FLAG_WINDOWED, 0);
    PrefSetFlag(PREF_FLAG_SOUND_EAX, 1);
    PrefSetFlag(20, 1);
    PrefSetEnum(PREF_ENUM_UI_SCALE, 2);
    PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, 4);
    PrefSetValue(PREF_VALUE_VOL_MUSIC, 12);
    PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, 1920);
    PrefSetValue(PREF_VALUE_FULLSCREEN_GAMMA, 0x30000);
    PrefSetValue(PREF_VALUE_SEALED_SEED, 0xDEADBEEF);
    PrefSetValue(PREF_VALUE_LANGUAGE, 3);
    PrefSetString(PREF_STRING_EMAIL, L" one, two; \x00E9\x4E2D@realm.example ");
    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, L"Aria");
}

TEST_F(PrefProfileTest, TheProfileRoundTripsThroughArchiveFile3) {
    ChangeLocalRows();
    PrefFlush();
    EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_LOCAL));
    const std::vector<uint8_t> bytes = ProfileBytes();
    ASSERT_FALSE(bytes.empty());
    const std::wstring text((const wchar_t *)bytes.data(), bytes.size() / 2);
    EXPECT_EQ(0u, text.find(L"\xFEFF[Prefs]\r\n"));
    EXPECT_NE(std::wstring::npos, text.find(L"\r\nUiScale=3\r\n")) << "an enumeration's index, not its value";
    EXPECT_EQ(std::wstring::npos, text.find(L"SlotOrder")) << "account rows stay out";

    std::vector<uint32_t> flags, values;
    for (unsigned id = 0; id < PREF_FLAGS; ++id)
        flags.push_back(PrefGetFlag(id));
    for (unsigned id = 0; id < PREF_VALUES; ++id)
        values.push_back(PrefGetValue(id));
    const std::wstring email = PrefGetString(PREF_STRING_EMAIL);
    Defaults();
    PrefLoadLocal();
    for (unsigned id = 0; id < PREF_FLAGS; ++id)
        EXPECT_EQ(flags[id] != 0, PrefGetFlag(id) != 0) << "flag " << id;
    for (unsigned id = 0; id < PREF_VALUES; ++id) {
        if (g_prefValueInfo[id].location == PREF_LOCATION_LOCAL) {
            EXPECT_EQ(values[id], PrefGetValue(id)) << "value " << id;
        }
    }
    EXPECT_EQ(2, PrefGetEnum(PREF_ENUM_UI_SCALE));
    EXPECT_EQ(4, PrefGetEnum(PREF_ENUM_SHADOW_QUALITY));
    EXPECT_EQ(email, PrefGetString(PREF_STRING_EMAIL));
    EXPECT_STREQ(L"Aria", PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME));
    EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_LOCAL)) << "reading marks nothing";
}

// What an edited profile cannot give keeps its default: an index past its table, text
// where a number belongs. Values out of their range are clamped; a flag keeps its number.
TEST_F(PrefProfileTest, AnEditedProfileKeepsTheDefaultsOfWhatItCannotGive) {
    WriteProfile(L"[Prefs]\r\nUiScale=9\r\nShadowQuality=3\r\nVolMusic=loud\r\nCameraFov=80\r\n"
                 L"ScreenSizeX=100\r\nWindowed=5\r\nSoundEax=7\r\nEmail=a@b\r\nNoSuchKey=1\r\n");
    Messages().clear();
    PrefLoadLocal();
    EXPECT_EQ(0, PrefGetEnum(PREF_ENUM_UI_SCALE)) << "its default";
    EXPECT_EQ(3, PrefGetEnum(PREF_ENUM_SHADOW_QUALITY));
    EXPECT_EQ(75u, PrefGetValue(PREF_VALUE_VOL_MUSIC));
    EXPECT_EQ(80u, PrefGetValue(PREF_VALUE_CAMERA_FOV));
    EXPECT_EQ(640u, PrefGetValue(PREF_VALUE_SCREEN_SIZE_X));
    EXPECT_EQ(1u, PrefGetFlag(PREF_FLAG_WINDOWED)) << "5 is as true as the default: nothing stored";
    EXPECT_EQ(7u, PrefGetFlag(PREF_FLAG_SOUND_EAX)) << "a flag keeps the number it was given";
    EXPECT_STREQ(L"a@b", PrefGetString(PREF_STRING_EMAIL));
    // The enumeration's change is broadcast; nothing becomes dirty.
    const Message shadows = { UI_MSG_PREF_ENUM_CHANGED, PREF_ENUM_SHADOW_QUALITY, 3 };
    EXPECT_NE(Messages().end(), std::find(Messages().begin(), Messages().end(), shadows));
    for (unsigned location = 0; location < PREF_LOCATION_COUNT; ++location)
        EXPECT_FALSE(PrefIsDirty(location));
}

// In a fresh process (the preferences load once): with "prefresetlocal" the profile is
// not read, and the next change writes a profile of the defaults and that change.
void LoadWithResetSwitch () {
    ddirec::CRecorder driver;
    const std::wstring path = diskfile::TempPath(L"prr");
    unsigned error = 0;
    HArchive archive = FileOpenArchive(path.c_str(), FILE_OPEN_WRITE, &error, nullptr);
    FileSetDefaultArchive(archive);
    const std::wstring text = L"\xFEFF[Prefs]\r\nVolMusic=10\r\nCameraFov=90\r\n";
    HFile file = FileOpenById(3, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, text.data(), (unsigned)(text.size() * sizeof(wchar_t)));
    FileWaitWrites(file);
    FileClose(file);

    ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 1);
    PrefLoad();
    int failures = 0;
    if (PrefGetValue(PREF_VALUE_VOL_MUSIC) != 75 || PrefGetValue(PREF_VALUE_CAMERA_FOV) != 75) {
        fprintf(stderr, "the profile was read\n");
        ++failures;
    }
    PrefSetValue(PREF_VALUE_VOL_UI, 20);
    PrefFlush();
    HProfile profile = ProfileCreate();
    wchar_t idPath[FILE_ID_MAX_PATH];
    FileIdToPath(3, idPath);
    ProfileAddFile(profile, idPath);
    const unsigned music = ProfileGetUnsigned(profile, L"Prefs", L"VolMusic", 0, 0);
    const unsigned ui = ProfileGetUnsigned(profile, L"Prefs", L"VolUi", 0, 0);
    ProfileClose(profile);
    if (music != 75 || ui != 20) {
        fprintf(stderr, "the profile holds VolMusic %u and VolUi %u\n", music, ui);
        ++failures;
    }
    FileSetDefaultArchive(nullptr);
    FileCloseArchive(archive);
    diskfile::WaitClosed(path.c_str());
    DeleteFileW(path.c_str());
    fprintf(stderr, failures ? "failed\n" : "done\n");
    exit(failures ? 2 : 0);
}

TEST(PrefResetLocal, TheProfileIsNotReadAndTheNextChangeWritesItAnew) {
    EXPECT_EXIT(LoadWithResetSwitch(), ::testing::ExitedWithCode(0), "done");
}

// For profile_ini.py: the profile of ChangeLocalRows, and the keys it must hold.
TEST_F(PrefProfileTest, ForPython) {
    char folder[MAX_PATH] = "";
    if (!GetEnvironmentVariableA("VD_PREF_PROFILE", folder, MAX_PATH))
        GTEST_SKIP() << "profile_ini.py runs it";
    ChangeLocalRows();
    PrefFlush();
    const std::vector<uint8_t> bytes = ProfileBytes();
    ASSERT_FALSE(bytes.empty());
    FILE * out = fopen((std::string(folder) + "\\prefs.ini").c_str(), "wb");
    ASSERT_TRUE(out);
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
    // The expected keys, UTF-8: "name=value" lines.
    FILE * expected = fopen((std::string(folder) + "\\expected.txt").c_str(), "wb");
    ASSERT_TRUE(expected);
    auto line = [expected] (const wchar_t name[], const std::wstring & value) {
        const std::wstring text = std::wstring(name) + L"=" + value + L"\n";
        char utf8[1024];
        const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), utf8, sizeof(utf8), nullptr,
            nullptr);
        fwrite(utf8, 1, n, expected);
    };
    for (unsigned id = 0; id < PREF_FLAGS; ++id)
        if (g_prefFlagInfo[id].location == PREF_LOCATION_LOCAL)
            line(g_prefFlagInfo[id].name, PrefGetFlag(id) ? L"1" : L"0");
    for (unsigned id = 0; id < PREF_ENUMS; ++id)
        line(g_prefEnumInfo[id].name, std::to_wstring(PrefGetEnumIndex(id)));
    for (unsigned id = 0; id < PREF_VALUES; ++id)
        if (g_prefValueInfo[id].location == PREF_LOCATION_LOCAL)
            line(g_prefValueInfo[id].name, std::to_wstring(PrefGetValue(id)));
    for (unsigned id = 0; id < PREF_STRINGS; ++id)
        if (g_prefStringInfo[id].location == PREF_LOCATION_LOCAL)
            line(g_prefStringInfo[id].name, PrefGetString(id));
    fclose(expected);
}

} // namespace
