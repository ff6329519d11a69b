// Web-page addresses: a page id becomes the address of that page in the current
// web-page language and can be opened in the user's browser. Argument errors are
// assertions. Call from the game thread.
#pragma once
#include <cstdint>

const int LANGUAGE_INVALID = -1;
const int URL_LANGUAGES    = 11;   // en kr fr de it es cht chs jpn pl ru

const unsigned URL_ID_NONE        = 0;
const unsigned URL_ID_WIKI_SEARCH = 20;
const unsigned URL_IDS            = 52;   // ids 1 to 51

// A value outside 0 to URL_LANGUAGES - 1 selects 0. Until the first call, building an
// address that needs the language asserts.
void UrlSetLanguage (int language);

// The address of a page into a narrow buffer of chars characters, cut to fit.
void UrlBuild (unsigned urlId, const char pageName[], unsigned chars, char buffer[]);
void UrlGet (unsigned urlId, unsigned chars, char buffer[]);
// The wiki search address for a search text from the user; an empty text gives the
// search page itself (UrlGet of URL_ID_WIKI_SEARCH).
void UrlBuildSearch (const wchar_t searchText[], unsigned chars, char buffer[]);

// Escapes for a query: blank becomes '+', 0-9 A-Z a-z '_' stay, every other byte
// becomes '%' and two upper-case hex digits. At most chars - 1 characters are written
// (never half an escape) and dst is terminated.
void     UrlEscape (char dst[], const char src[], unsigned chars);
unsigned UrlEscapeSize (const char src[]);          // room the escaping may need

// Open with the shell's "open" verb; the shell's result is returned (above 32 on
// success). Nothing is reported to the user here.
uintptr_t UrlOpenById (unsigned urlId);
uintptr_t UrlOpenA (const char url[]);
uintptr_t UrlOpen (const wchar_t url[]);
