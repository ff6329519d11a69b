// Interface languages: which may be chosen on each screen and in each territory, what a
// choice reaches, the alternate-language key, and the shown texts decoded anew in the
// chosen language. The registry's territory lives under a program key of this run's own.
#include <windows.h>
#include <string>
#include <utility>
#include <vector>
#include "uitest.h"
#include "base/os/win32/install/install.h"
#include "base/os/win32/ossysinfo.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missiontest.h"
#include "vd/net/cli/gclocal.h"
#include "vd/pref/pref.h"
#include "vd/ui/uilanguage.h"
#include "vd/ui/uipregame.h"

using namespace uitest;

namespace {

enum EScreen { LOGIN, CHAR_SELECT, STORE };

struct FontSetSeen {
    uint32_t fontSet, flag;
    bool operator== (const FontSetSeen & other) const { return fontSet == other.fontSet && flag == other.flag; }
};
std::vector<FontSetSeen> s_fontSets;

// The language reports the mission client sent to the game server: {id, language}.
std::vector<std::pair<uint32_t, uint32_t>> s_reports;

void RecordReport (unsigned bytes, const void * msg) {
    const uint32_t * words = (const uint32_t *)msg;
    if (bytes >= 8 && (words[0] == 155 || words[0] == 156))
        s_reports.push_back({ words[0], words[1] });
}

uint32_t FontSetRecorder (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_FONT_SET) {
        const FrameMsgFontSet & msg = *(const FrameMsgFontSet *)data;
        s_fontSets.push_back({ msg.fontSet, msg.flag });
    }
    return FrameDefProc(hdr, data, result);
}

class UiLanguageTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        m_key = L"VdLanguageTest" + std::to_wstring(GetCurrentProcessId());
        InstallSetProgramKeyForTest(m_key.c_str());
        StartRoot();
        UiLanguageApply(0, UI_LANGUAGE_USE_TEXT);
        UiLanguageApply(0, UI_LANGUAGE_USE_AUDIO);
        FrameSubscribeMsg(FrameCreate(0, 0, 0, FontSetRecorder, nullptr, nullptr), FRAME_MSG_FONT_SET);
        s_fontSets.clear();
    }
    void TearDown () override {
        UiLanguageRestore();
        g_netCliAccount.accountTerritory = 0;
        MissionCliSetSendTrace(nullptr);
        missiontest::ResetContext();
        UiLanguageApply(0, UI_LANGUAGE_USE_TEXT);
        UiLanguageApply(0, UI_LANGUAGE_USE_AUDIO);
        RegDeleteKeyW(HKEY_CURRENT_USER, (L"Software\\Tolvaren\\" + m_key).c_str());
        InstallSetProgramKeyForTest(nullptr);
        UiTest::TearDown();
    }
    // The territory the registry keeps (-1: none).
    void SetRegistryTerritory (int territory) {
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (L"Software\\Tolvaren\\" + m_key).c_str(), 0,
            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        if (territory < 0) {
            RegDeleteValueW(key, L"Territory");
        }
        else {
            const DWORD value = (DWORD)territory;
            RegSetValueExW(key, L"Territory", 0, REG_DWORD, (const BYTE *)&value, sizeof(value));
        }
        RegCloseKey(key);
    }
    void Enter (EScreen screen) {
        if (screen == CHAR_SELECT) {
            FrameSendMsg(Child(UI_GAME_CHILD_PREGAME), UI_PREGAME_MSG_LOGGED_IN, nullptr, nullptr);
            ASSERT_EQ(UI_STATE_PREGAME_CHAR_SELECT, UiGetState());
        }
        if (screen == STORE) {
            static const uint32_t storeValues[3] = { 1, 2, 3 };
            Notify(UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_STORE, (uintptr_t)storeValues);
            ASSERT_EQ(UI_STATE_STORE, UiGetState());
        }
    }
    // The login screen's account label.
    std::wstring ShownLoginText () {
        const FrameId text = LoginLabel(Child(UI_GAME_CHILD_PREGAME));
        TArray<wchar_t> shown;
        if (!text)
            return L"";
        Until([&] {
            CtlTextGetText(text, &shown);
            return shown.Count() > 1;
        });
        return shown.Count() ? std::wstring(shown.Ptr()) : std::wstring();
    }

    std::wstring m_key;
};

TEST_F(UiLanguageTest, AllowedByScreenTerritoryAndRank) {
    struct Case {
        EScreen  screen;
        int      registryTerritory;   // -1: none recorded
        unsigned accountTerritory;
        bool     gameMaster;
        uint32_t language;
        unsigned use;
        bool     allowed;
        unsigned reason;
    };
    const unsigned TX = UI_LANGUAGE_USE_TEXT, AU = UI_LANGUAGE_USE_AUDIO;
    const Case cases[] = {
        // The login screen: the registry's territory.
        { LOGIN, -1, 0, false, 2,  TX,  true,  0 },
        { LOGIN, -1, 0, false, 17, TX,  true,  0 },
        { LOGIN, -1, 0, false, 18, TX,  false, UI_LANGUAGE_REASON_INVALID },
        { LOGIN, -1, 0, false, 7,  TX,  false, UI_LANGUAGE_REASON_INVALID },
        { LOGIN, -1, 0, false, 6,  AU, false, UI_LANGUAGE_REASON_INVALID },
        { LOGIN, 0,  0, false, 7,  AU, true,  0 },
        { LOGIN, 5,  0, false, 0,  TX,  false, 0 },   // no interface language at all
        { LOGIN, 6,  0, false, 3,  TX,  false, 0 },
        { LOGIN, 5,  0, false, 7,  AU, true,  0 },
        { LOGIN, 5,  0, false, 0,  AU, true,  0 },
        { LOGIN, 5,  0, false, 2,  AU, false, 0 },
        { LOGIN, 5,  5, true,  2,  AU, false, 0 },   // no rank before the login
        // After the login: the account's territory, the game master's freedom.
        { CHAR_SELECT, 5, 0, false, 2,  TX,  true,  0 },
        { CHAR_SELECT, 0, 0, false, 7,  AU, false, UI_LANGUAGE_REASON_REGIONAL },
        { CHAR_SELECT, 0, 5, false, 7,  AU, true,  0 },
        { CHAR_SELECT, 0, 6, false, 0,  AU, true,  0 },
        { CHAR_SELECT, 0, 5, false, 0,  TX,  false, UI_LANGUAGE_REASON_TERRITORY },
        { CHAR_SELECT, 0, 6, false, 2,  AU, false, UI_LANGUAGE_REASON_TERRITORY },
        { CHAR_SELECT, 0, 5, true,  2,  TX,  true,  0 },
        { CHAR_SELECT, 0, 5, true,  7,  TX,  false, UI_LANGUAGE_REASON_INVALID },
        // The store.
        { STORE, 0, 0, false, 6,  TX, false, UI_LANGUAGE_REASON_STORE },
        { STORE, 0, 0, false, 11, TX, false, UI_LANGUAGE_REASON_STORE },
        { STORE, 0, 0, false, 17, TX, false, UI_LANGUAGE_REASON_STORE },
        { STORE, 0, 0, false, 10, TX, true,  0 },
        { STORE, 0, 5, false, 10, TX, false, UI_LANGUAGE_REASON_TERRITORY },
        { STORE, 0, 0, true,  6,  TX, true,  0 },
    };
    EScreen screen = LOGIN;
    for (const Case & c : cases) {
        if (c.screen != screen) {
            screen = c.screen;
            Enter(screen);
        }
        SetRegistryTerritory(c.registryTerritory);
        g_netCliAccount.accountTerritory = c.accountTerritory;
        if (c.gameMaster)
            missiontest::Context().playerFlags |= MISSION_PLAYER_GAME_MASTER;
        else
            missiontest::Context().playerFlags &= ~MISSION_PLAYER_GAME_MASTER;
        unsigned reason = 99;
        EXPECT_EQ(c.allowed, UiLanguageIsAllowed(c.language, c.use, &reason))
            << "screen " << c.screen << ", registry " << c.registryTerritory << ", account " << c.accountTerritory
            << ", master " << c.gameMaster << ", language " << c.language << ", use " << c.use;
        EXPECT_EQ(c.reason, reason) << "language " << c.language << ", use " << c.use << ", screen " << c.screen;
    }
}

TEST_F(UiLanguageTest, AChoiceReachesEveryLayerOnce) {
    unsigned reason;
    s_reports.clear();
    MissionCliSetSendTrace(RecordReport);
    missiontest::Context().playerFlags |= MISSION_PLAYER_CONNECTED;
    ASSERT_TRUE(UiLanguageSet(2, UI_LANGUAGE_USE_TEXT, &reason));
    EXPECT_EQ(2, UiLanguageGet(UI_LANGUAGE_USE_TEXT));
    EXPECT_EQ(2u, PrefGetValue(PREF_VALUE_LANGUAGE));
    EXPECT_EQ(2u, TextGetLanguage());
    EXPECT_EQ(2u, g_netCliAccount.language) << "the login server's";
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>> { { 155, 2 } }), s_reports) << "the game server's";
    EXPECT_EQ(std::vector<FontSetSeen>({ { 2, 0 } }), s_fontSets);

    // The same language again changes and sends nothing.
    UiLanguageApply(2, UI_LANGUAGE_USE_TEXT);
    EXPECT_EQ(1u, s_reports.size());
    EXPECT_EQ(1u, s_fontSets.size());

    // Past the servers' languages the login server keeps the last one it knows.
    UiLanguageApply(17, UI_LANGUAGE_USE_TEXT);
    EXPECT_EQ(2u, g_netCliAccount.language);
    EXPECT_EQ(17u, TextGetLanguage());

    // Audio: the game server and its own preference; the interface stays.
    ASSERT_TRUE(UiLanguageSet(3, UI_LANGUAGE_USE_AUDIO, &reason));
    EXPECT_EQ(std::make_pair(156u, 3u), s_reports.back());
    EXPECT_EQ(3u, PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO));
    EXPECT_EQ(17u, TextGetLanguage());
    EXPECT_FALSE(UiLanguageSet(6, UI_LANGUAGE_USE_AUDIO, &reason));
    EXPECT_EQ(3, UiLanguageGet(UI_LANGUAGE_USE_AUDIO));
}

TEST_F(UiLanguageTest, TheAlternateKeyAndItsRelease) {
    UiLanguageApply(2, UI_LANGUAGE_USE_TEXT);
    s_fontSets.clear();
    // Any interface language but English: the alternate is English, its fonts kept.
    UiLanguageShowAlternate();
    EXPECT_EQ(0, UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT));
    EXPECT_EQ(2, UiLanguageGet(UI_LANGUAGE_USE_TEXT));
    EXPECT_EQ(0u, TextGetLanguage());
    UiLanguageRestore();
    EXPECT_EQ(2, UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT));
    EXPECT_EQ(2u, TextGetLanguage());
    EXPECT_EQ(std::vector<FontSetSeen>({ { 0, 1 }, { 2, 1 } }), s_fontSets);

    // With English shown the alternate is the default language: nothing when that is
    // English too.
    UiLanguageApply(0, UI_LANGUAGE_USE_TEXT);
    s_fontSets.clear();
    UiLanguageShowAlternate();
    if (UiLanguageGetDefault() == 0) {
        EXPECT_TRUE(s_fontSets.empty());
    }
    else {
        EXPECT_EQ((int32_t)UiLanguageGetDefault(), UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT));
    }
    UiLanguageRestore();

    // A set alternate: the primary unless it is already shown, then the alternate.
    UiLanguageSetAlternate(4, 5, UI_LANGUAGE_USE_TEXT);
    EXPECT_EQ(4, UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT));
    UiLanguageSetAlternate(4, 5, UI_LANGUAGE_USE_TEXT);
    EXPECT_EQ(5, UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT));
    UiLanguageSetAlternate(7, 7, UI_LANGUAGE_USE_TEXT);   // not an interface language
    EXPECT_EQ(5, UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT));
    UiLanguageRestore();
    EXPECT_EQ(0, UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT));

    // Where English is not allowed the key shows nothing.
    UiLanguageApply(2, UI_LANGUAGE_USE_TEXT);
    SetRegistryTerritory(5);
    UiLanguageShowAlternate();
    EXPECT_EQ(2, UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT));
}

TEST_F(UiLanguageTest, TheDefaultAndTheReset) {
    // Nothing allowed for the interface: the locale's language all the same.
    SetRegistryTerritory(6);
    const int user = OsGetUserLanguage();
    EXPECT_EQ(user >= 0 && user < (int)LANGUAGES && user != 7 ? (uint32_t)user : 0u, UiLanguageGetDefault());
    SetRegistryTerritory(-1);

    // The reset: the default for the interface, dialogue following where it is spoken.
    UiLanguageApply(9, UI_LANGUAGE_USE_TEXT);
    UiLanguageApply(4, UI_LANGUAGE_USE_AUDIO);
    UiLanguageReset();
    const uint32_t language = UiLanguageGetDefault();
    EXPECT_EQ((int32_t)language, UiLanguageGet(UI_LANGUAGE_USE_TEXT));
    if (language < 6) {
        EXPECT_EQ((int32_t)language, UiLanguageGet(UI_LANGUAGE_USE_AUDIO));
    }
    EXPECT_EQ((uint32_t)UiLanguageGet(UI_LANGUAGE_USE_AUDIO), PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO));
}

// The shown text is decoded again from the new language's strings, and back.
TEST_F(UiLanguageTest, AChangeDecodesTheShownTextsAnew) {
    EXPECT_EQ(L"Account", ShownLoginText());
    UiLanguageApply(2, UI_LANGUAGE_USE_TEXT);
    EXPECT_TRUE(Until([&] { return ShownLoginText() == L"[2] Account"; })) << ShownLoginText().c_str();
    UiLanguageShowAlternate();
    EXPECT_TRUE(Until([&] { return ShownLoginText() == L"Account"; }));
    UiLanguageRestore();
    EXPECT_TRUE(Until([&] { return ShownLoginText() == L"[2] Account"; }));
}

} // namespace
