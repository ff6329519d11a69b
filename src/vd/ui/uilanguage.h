// Interface languages: the language the interface's text is shown in and the one
// spoken dialogue plays in (the two uses), which languages may be chosen for each, and
// a key that shows the interface briefly in an alternate language.
//
// Which languages may be chosen depends on the screen: at the login screen (or with no
// interface) the territory the registry keeps decides; after a login, the account's
// territory, the store's own limits and the game master's freedom. Language 7 is the
// regional language of territories 5 and 6, the only one they show. A choice reaches
// the text layer, the login and game servers, the web pages and the font set. The
// string files of every language are registered with the text layer, which asks the
// download layer for missing ones.
//
// Threads: the game thread.
#pragma once
#include <cstdint>

const unsigned UI_LANGUAGE_USE_TEXT  = 0;
const unsigned UI_LANGUAGE_USE_AUDIO = 1;
const unsigned LANGUAGE_USES         = 2;
const unsigned LANGUAGES             = 18;

// Reasons a language is refused.
const unsigned UI_LANGUAGE_REASON_NONE      = 0;
const unsigned UI_LANGUAGE_REASON_REGIONAL  = 1;    // the regional language outside its territories
const unsigned UI_LANGUAGE_REASON_INVALID   = 2;    // not a language of this use
const unsigned UI_LANGUAGE_REASON_STORE     = 3;    // the store does not speak it
const unsigned UI_LANGUAGE_REASON_TERRITORY = 4;    // the account's regional territory allows only its own

int32_t UiLanguageGet (unsigned use);               // -1 before the first choice
int32_t UiLanguageGetEffective (unsigned use);      // the alternate while one is shown
// False with a reason (UI_LANGUAGE_REASON_*) when the language may not be chosen now;
// at the login screen a regional territory refuses without a reason.
bool    UiLanguageIsAllowed (uint32_t language, unsigned use, unsigned * reason);
// Applies the language when it is allowed; else false with the reason.
bool    UiLanguageSet (uint32_t language, unsigned use, unsigned * reason);
// Makes the language (below LANGUAGES, asserted) the chosen one without the checks;
// nothing when it already is.
void    UiLanguageApply (uint32_t language, unsigned use);
// The user's locale language when allowed, else the first allowed of 0..10.
uint32_t UiLanguageGetDefault ();
// The default interface language, and the audio language following it.
void    UiLanguageReset ();
// The chosen languages checked again for the screen now shown: a use that may not keep
// its language has both reset.
void    UiLanguageValidate ();
// Shows primary for the use (alternate when primary is already shown) until the restore.
void    UiLanguageSetAlternate (uint32_t primary, uint32_t alternate, unsigned use);
void    UiLanguageUseDefaultAlternate ();
// The alternate key: English, or the default language while the interface is English.
void    UiLanguageShowAlternate ();
// The key's release: back to the chosen languages.
void    UiLanguageRestore ();
bool    UiLanguageIsRegional (uint32_t language);
// Registers every language's string files and the download of missing ones.
void    UiLanguageRegisterFiles ();
void    UiLanguageDownloadFile (uint32_t fileId);
