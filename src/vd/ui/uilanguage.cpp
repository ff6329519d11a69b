// Interface languages in their least form (see uilanguage.h).
#include "vd/ui/uilanguage.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/services/url.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/const/constui.h"
#include "vd/download/download.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/pref/pref.h"

namespace {

const uint32_t LANGUAGE_ENGLISH      = 0;
const uint32_t LANGUAGE_SERVER_LAST  = 10;     // the servers know languages 0..10
const uint32_t LANGUAGE_EXTRA        = 17;
const unsigned DOWNLOAD_FLAGS_STRINGS = DOWNLOAD_FLAG_HIGH_PRIORITY;
// The order in which the languages' string files are registered.
const unsigned s_registerOrder[] = { 0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10 };

int32_t s_chosen[LANGUAGE_USES]    = { -1, -1 };
int32_t s_alternate[LANGUAGE_USES] = { -1, -1 };

void CheckUse (unsigned use) {
    ASSERT(use < LANGUAGE_USES);
}

void ShowText (uint32_t language, uint32_t fontFlags) {
    TextSetLanguage(language);
    FrameSetFontSet(language, fontFlags);
}

} // namespace

int32_t UiLanguageGet (unsigned use) {
    CheckUse(use);
    return s_chosen[use];
}

int32_t UiLanguageGetEffective (unsigned use) {
    CheckUse(use);
    return s_alternate[use] >= 0 ? s_alternate[use] : s_chosen[use];
}

bool UiLanguageIsAllowed (uint32_t language, unsigned use, unsigned * reason) {
    CheckUse(use);
    ASSERT(reason);
    *reason = UI_LANGUAGE_REASON_NONE;
    if (language <= LANGUAGE_SERVER_LAST || language == LANGUAGE_EXTRA)
        return true;
    *reason = UI_LANGUAGE_REASON_INVALID;
    return false;
}

bool UiLanguageSet (uint32_t language, unsigned use, unsigned * reason) {
    if (!UiLanguageIsAllowed(language, use, reason))
        return false;
    UiLanguageApply(language, use);
    return true;
}

void UiLanguageApply (uint32_t language, unsigned use) {
    ASSERT(language < LANGUAGES);
    CheckUse(use);
    if (s_chosen[use] == (int32_t)language)
        return;
    s_chosen[use] = (int32_t)language;
    s_alternate[use] = -1;
    if (use == UI_LANGUAGE_USE_AUDIO) {
        if (language <= LANGUAGE_SERVER_LAST)
            MissionCliSetAudioLanguage(language);
        PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, language);
        return;
    }
    PrefSetValue(PREF_VALUE_LANGUAGE, language);
    TextSetLanguage(language);
    if (language <= LANGUAGE_SERVER_LAST) {
        NetCliSetLanguage(language);
        MissionCliSetTextLanguage(language);
    }
    UrlSetLanguage((int)language);
    FrameSetFontSet(language, 0);
}

uint32_t UiLanguageGetDefault () {
    const int user = OsGetUserLanguage();
    unsigned reason;
    if (user >= 0 && UiLanguageIsAllowed((uint32_t)user, UI_LANGUAGE_USE_TEXT, &reason))
        return (uint32_t)user;
    return LANGUAGE_ENGLISH;
}

void UiLanguageReset () {
    UiLanguageApply(UiLanguageGetDefault(), UI_LANGUAGE_USE_TEXT);
    UiLanguageApply((uint32_t)s_chosen[UI_LANGUAGE_USE_TEXT], UI_LANGUAGE_USE_AUDIO);
}

void UiLanguageShowAlternate () {
    const int32_t shown = UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT);
    const uint32_t alternate = shown == (int32_t)LANGUAGE_ENGLISH ? UiLanguageGetDefault() : LANGUAGE_ENGLISH;
    unsigned reason;
    if ((int32_t)alternate == shown || !UiLanguageIsAllowed(alternate, UI_LANGUAGE_USE_TEXT, &reason))
        return;
    s_alternate[UI_LANGUAGE_USE_TEXT] = (int32_t)alternate;
    ShowText(alternate, FRAME_FONT_SET_FLAG | (alternate == LANGUAGE_ENGLISH ? FRAME_FONT_SET_KEEP : 0));
}

void UiLanguageRestore () {
    for (unsigned use = 0; use < LANGUAGE_USES; ++use) {
        if (s_alternate[use] < 0)
            continue;
        s_alternate[use] = -1;
        if (use == UI_LANGUAGE_USE_TEXT && s_chosen[use] >= 0)
            ShowText((uint32_t)s_chosen[use], FRAME_FONT_SET_FLAG);
    }
}

void UiLanguageDownloadFile (uint32_t fileId) {
    DownloadFiles(1, &fileId, DOWNLOAD_FLAGS_STRINGS);
}

void UiLanguageRegisterFiles () {
    TextSetDownloadFunc(UiLanguageDownloadFile, CONST_TEXT_STRINGS_PER_FILE);
    for (unsigned language : s_registerOrder) {
        const uint32_t * ids = ConstTextFileIds(language);
        wchar_t paths[CONST_TEXT_FILES][FILE_ID_MAX_PATH];
        const wchar_t * table[CONST_TEXT_FILES];
        for (unsigned i = 0; i < CONST_TEXT_FILES; ++i) {
            FileIdToPath(ids[i], paths[i]);
            table[i] = paths[i];
        }
        TextSetLanguageFiles(language, CONST_TEXT_FILES, table);
    }
}
