// Interface languages: the language the interface's text is shown in and the one
// spoken dialogue plays in (the two uses), which languages may be chosen for each, and
// a key that shows the interface briefly in an alternate language.
//
// Least form: every language 0..10 and 17 is allowed for both uses; a choice reaches
// the text layer, the servers, the web pages and the font set as the full module's
// does. The string files of every language are registered with the text layer.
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
const unsigned UI_LANGUAGE_REASON_REGIONAL  = 1;
const unsigned UI_LANGUAGE_REASON_INVALID   = 2;

int32_t UiLanguageGet (unsigned use);               // -1 before the first choice
int32_t UiLanguageGetEffective (unsigned use);      // the alternate while one is shown
bool    UiLanguageIsAllowed (uint32_t language, unsigned use, unsigned * reason);
// Applies the language when it is allowed; else false with the reason.
bool    UiLanguageSet (uint32_t language, unsigned use, unsigned * reason);
void    UiLanguageApply (uint32_t language, unsigned use);
uint32_t UiLanguageGetDefault ();
void    UiLanguageReset ();
// The alternate key: English, or the default language while the interface is English.
void    UiLanguageShowAlternate ();
void    UiLanguageRestore ();
// Registers every language's string files and the download of missing ones.
void    UiLanguageRegisterFiles ();
void    UiLanguageDownloadFile (uint32_t fileId);
