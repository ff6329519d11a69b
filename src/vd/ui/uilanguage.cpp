// Interface languages (see uilanguage.h).
#include "vd/ui/uilanguage.h"
#include "base/os/win32/install/install.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/services/url.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/const/consttxt.h"
#include "vd/const/constui.h"
#include "vd/download/download.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/ui.h"

namespace {

const uint32_t LANGUAGE_ENGLISH      = 0;
const uint32_t LANGUAGE_AUDIO_FIRST_UNSPOKEN = 6;   // audio has languages 0..5 and 7
const uint32_t LANGUAGE_REGIONAL     = 7;
const uint32_t LANGUAGE_STORE_UNSOLD = 6;   // the store shows neither 6 nor 11 and above
const uint32_t LANGUAGE_SERVER_LAST  = 10;  // the servers know languages 0..10
const unsigned TERRITORY_REGIONAL_A  = 5;
const unsigned TERRITORY_REGIONAL_B  = 6;
const unsigned DOWNLOAD_FLAGS_STRINGS = DOWNLOAD_FLAG_HIGH_PRIORITY;
// The order in which the languages' string files are registered.
const unsigned s_registerOrder[] = { 0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10 };

// Indexed by use, with -1 for none. The alternate covers the chosen language without replacing it,
// so a restore only has to clear the alternate and show the chosen one again.
int32_t s_chosen[LANGUAGE_USES]    = { -1, -1 };
int32_t s_alternate[LANGUAGE_USES] = { -1, -1 };

bool ValidateLanguage (uint32_t language) {
    return language < LANGUAGES;
}

void CheckUse (unsigned use) {
    ASSERT((unsigned)use < LANGUAGE_USES);
}

bool IsRegionalTerritory (unsigned territory) {
    return territory == TERRITORY_REGIONAL_A || territory == TERRITORY_REGIONAL_B;
}

// Validity depends on the use alone, not on screen or territory. Text takes 0 to 17 except 7,
// audio 0 to 5 and 7, so language 6 can be read but not spoken, and 7 the reverse.
bool IsValidFor (uint32_t language, unsigned use) {
    if (!ValidateLanguage(language))
        return false;
    if (use == UI_LANGUAGE_USE_TEXT)
        return language != LANGUAGE_REGIONAL;
    return language < LANGUAGE_AUDIO_FIRST_UNSPOKEN || language == LANGUAGE_REGIONAL;
}

// The font set of a language shown for a while: flag 2, and flag 1 (keep the fonts)
// for English, whose glyphs every font set holds.
uint32_t AlternateFontFlags (uint32_t language) {
    return FRAME_FONT_SET_FLAG | (language == LANGUAGE_ENGLISH ? FRAME_FONT_SET_KEEP : 0);
}

// Switches only what is on screen. Preferences, servers and web pages keep the chosen language,
// which is why the alternate and restore paths come here and UiLanguageApply does not.
void ShowText (uint32_t language, uint32_t fontFlags) {
    TextSetLanguage(language);
    FrameSetFontSet(language, fontFlags);
}

// UiLanguageApply checks only the range 0 to 17, so a language above 10 can arrive here. It is
// then stored as the preference but not passed to the mission client.
void TellAudio (uint32_t language) {
    if (language <= LANGUAGE_SERVER_LAST)
        MissionCliSetSecondLanguage(language);
    PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, language);
}

bool IsAllowed (uint32_t language, unsigned use) {
    unsigned reason;
    return UiLanguageIsAllowed(language, use, &reason);
}

} // namespace

int32_t UiLanguageGet (unsigned use) {
    CheckUse(use);
    return s_chosen[use];
}

int32_t UiLanguageGetEffective (unsigned use) {
    CheckUse(use);
    // Tests for >= 0 because 0 is English, a real alternate; only -1 means none.
    return s_alternate[use] >= 0 ? s_alternate[use] : s_chosen[use];
}

// The checks run from broad to narrow and the first refusal sets the reason. In the store,
// language 6 on a regional account therefore gives the store reason, not the territory one.
bool UiLanguageIsAllowed (uint32_t language, unsigned use, unsigned * reason) {
    CheckUse(use);
    ASSERT(reason);
    *reason = UI_LANGUAGE_REASON_NONE;
    // Comes before every other rule, so even a game master cannot take language 7 for text or 6
    // for audio.
    if (!IsValidFor(language, use)) {
        *reason = UI_LANGUAGE_REASON_INVALID;
        return false;
    }
    const EUiState state = UiGetState();
    if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_NONE) {
        // Before a login only this computer's territory is known. A regional territory
        // speaks its own language alone, which the interface text never takes.
        const int territory = InstallGetTerritory();
        // A negative territory counts as unrestricted. Language 7 audio can pass here and still be
        // refused after the login, which is what UiLanguageValidate catches.
        if (territory < 0 || !IsRegionalTerritory((unsigned)territory))
            return true;
        return use == UI_LANGUAGE_USE_AUDIO && (language == LANGUAGE_REGIONAL || language == LANGUAGE_ENGLISH);
    }
    if (MissionCliIsGameMaster())
        return true;
    if (state == UI_STATE_STORE && (language == LANGUAGE_STORE_UNSOLD || language > LANGUAGE_SERVER_LAST)) {
        *reason = UI_LANGUAGE_REASON_STORE;
        return false;
    }
    if (IsRegionalTerritory(NetCliGetAccountTerritory())) {
        if (language == LANGUAGE_REGIONAL || (use == UI_LANGUAGE_USE_AUDIO && language == LANGUAGE_ENGLISH))
            return true;
        *reason = UI_LANGUAGE_REASON_TERRITORY;
        return false;
    }
    // Only audio gets this far with language 7, since text was refused as invalid above.
    if (language == LANGUAGE_REGIONAL) {
        *reason = UI_LANGUAGE_REASON_REGIONAL;
        return false;
    }
    return true;
}

// The reason pointer must not be null, even when the caller expects success. A refusal leaves the
// current choice and any alternate untouched.
bool UiLanguageSet (uint32_t language, unsigned use, unsigned * reason) {
    if (!UiLanguageIsAllowed(language, use, reason))
        return false;
    UiLanguageApply(language, use);
    return true;
}

void UiLanguageApply (uint32_t language, unsigned use) {
    ASSERT(ValidateLanguage(language));
    CheckUse(use);
    // The unset value -1 equals no valid language, so the first choice always goes through.
    // Choosing the same language again also leaves a shown alternate in place.
    if (s_chosen[use] == (int32_t)language)
        return;
    s_chosen[use] = (int32_t)language;
    // A new choice ends the alternate of this use; otherwise UiLanguageGetEffective would go on
    // reporting the old alternate.
    s_alternate[use] = -1;
    if (use == UI_LANGUAGE_USE_AUDIO) {
        TellAudio(language);
        return;
    }
    PrefSetValue(PREF_VALUE_LANGUAGE, language);
    TextSetLanguage(language);
    // Language 12, for example, changes the text, the mission client and the web pages, but the
    // login server keeps the last language it was told.
    if (language <= LANGUAGE_SERVER_LAST)
        NetCliSetLanguage(language);    // sent only when it changes
    MissionCliSetTextLanguage(language);
    UrlSetLanguage((int)language);
    FrameSetFontSet(language, 0);
}

uint32_t UiLanguageGetDefault () {
    // Negative when the locale matches no language. A locale of 7 is refused for text, so the loop
    // below picks the first allowed one, normally 0.
    const int user = OsGetUserLanguage();
    if (user >= 0 && IsAllowed((uint32_t)user, UI_LANGUAGE_USE_TEXT))
        return (uint32_t)user;
    for (uint32_t language = 0; language <= LANGUAGE_SERVER_LAST; ++language)
        if (IsAllowed(language, UI_LANGUAGE_USE_TEXT))
            return language;
    // Nothing is allowed (a regional territory at the login screen): the locale's.
    return user >= 0 && ValidateLanguage((uint32_t)user) ? (uint32_t)user : LANGUAGE_ENGLISH;
}

void UiLanguageReset () {
    const uint32_t language = UiLanguageGetDefault();
    ASSERT(ValidateLanguage(language));
    UiLanguageApply(language, UI_LANGUAGE_USE_TEXT);

    // Dialogue follows the interface where it is spoken, else the locale's, else English.
    const int user = OsGetUserLanguage();
    // With text language 9, which is not spoken, and a locale of 9 as well, both tests below fail
    // and the dialogue stays English.
    uint32_t audio = LANGUAGE_ENGLISH;
    if (IsValidFor(language, UI_LANGUAGE_USE_AUDIO))
        audio = language;
    else if (user >= 0 && IsValidFor((uint32_t)user, UI_LANGUAGE_USE_AUDIO))
        audio = (uint32_t)user;
    UiLanguageApply(audio, UI_LANGUAGE_USE_AUDIO);
}

void UiLanguageValidate () {
    for (unsigned use = 0; use < LANGUAGE_USES; ++use) {
        unsigned reason;
        const int32_t language = UiLanguageGet(use);
        if (language >= 0 && !UiLanguageIsAllowed((uint32_t)language, use, &reason)) {
            UiLanguageReset();
            // The reset has already set both uses, so checking the second one against its old
            // language would be pointless.
            return;
        }
    }
}

void UiLanguageSetAlternate (uint32_t primary, uint32_t alternate, unsigned use) {
    ASSERT(ValidateLanguage(primary));
    ASSERT(ValidateLanguage(alternate));
    CheckUse(use);
    const int32_t shown = UiLanguageGetEffective(use);
    // Repeated calls toggle. With 2 shown, primary 0 and alternate 4, the first call shows 0, the
    // second 4 and the third 0 again.
    const uint32_t show = (int32_t)primary != shown ? primary : alternate;
    if ((int32_t)show == shown || !IsAllowed(show, use))
        return;
    s_alternate[use] = (int32_t)show;
    if (use == UI_LANGUAGE_USE_TEXT)
        ShowText(show, AlternateFontFlags(show));
}

void UiLanguageUseDefaultAlternate () {
    const uint32_t language = UiLanguageGetDefault();
    // Passing the same language twice turns the toggle off: once the default is shown, another
    // call changes nothing.
    UiLanguageSetAlternate(language, language, UI_LANGUAGE_USE_TEXT);
}

void UiLanguageShowAlternate () {
    const int32_t shown = UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT);
    // Decided by what is shown now, not by the chosen language. With 4 chosen and also the
    // default, one call shows 0 and a second call without a restore goes back to 4.
    const uint32_t alternateLanguage = shown == (int32_t)LANGUAGE_ENGLISH ? UiLanguageGetDefault() : LANGUAGE_ENGLISH;
    ASSERT(ValidateLanguage(alternateLanguage));
    if ((int32_t)alternateLanguage == shown || !IsAllowed(alternateLanguage, UI_LANGUAGE_USE_TEXT))
        return;
    s_alternate[UI_LANGUAGE_USE_TEXT] = (int32_t)alternateLanguage;
    ShowText(alternateLanguage, AlternateFontFlags(alternateLanguage));
}

void UiLanguageRestore () {
    for (unsigned use = 0; use < LANGUAGE_USES; ++use) {
        // When the chosen language is not allowed on the current screen, the alternate stays up
        // and a later call can still restore it.
        if (s_alternate[use] < 0 || s_chosen[use] < 0 || !IsAllowed((uint32_t)s_chosen[use], use))
            continue;
        s_alternate[use] = -1;
        if (use == UI_LANGUAGE_USE_TEXT)
            ShowText((uint32_t)s_chosen[use], FRAME_FONT_SET_FLAG);
    }
}

bool UiLanguageIsRegional (uint32_t language) {
    return language == LANGUAGE_REGIONAL;
}

// Handed to the text layer as its download callback; each call asks for a single file at high
// priority.
void UiLanguageDownloadFile (uint32_t fileId) {
    DownloadFiles(1, &fileId, DOWNLOAD_FLAGS_STRINGS);
}

void UiLanguageRegisterFiles () {
    TextSetDownloadFunc(UiLanguageDownloadFile, CONST_TEXT_STRINGS_PER_FILE);
    for (unsigned language : s_registerOrder) {
        TextSetLanguageFiles(language, CONST_TEXT_FILES, ConstTextGetLanguageFiles(language));
    }
}
