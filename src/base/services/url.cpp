// Page ids to web addresses, and opening them in the user's browser.
#include "base/services/url.h"
#include <windows.h>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

// Site hosts: configuration of this build. Every address of the client starts here.
#define URL_SITE_HOST      "https://www.vd-online.example"
// No host ends in a slash: the literal joined to it, in the table or in a format of UrlBuild,
// begins with one.
#define URL_ACCOUNT_HOST   "https://account.vd-online.example"
#define URL_HELP_HOST      "https://help.vd-online.example"
#define URL_WIKI_HOST      "https://wiki.vd-online.example"
#define URL_STORE_HOST     "https://store.vd-online.example"
#define URL_PUBLISHER_HOST "https://portal.publisher.example"

// The kind picks the case in UrlBuild, and with it whether the language is read and whether a page
// name is used, ignored or asserted against.
enum EUrlKind {
    URL_KIND_SITE,            // product site: "/" data "/" language, or "/" language
    URL_KIND_ACCOUNT,         // account site: "/" data
    URL_KIND_NEWS,            // product site news page; no page name
    URL_KIND_FIXED,           // data is the whole address; no page name
    URL_KIND_HELP,            // help centre article in the language; no page name
    URL_KIND_WIKI,            // wiki page: the page name, else data, else the main page
    URL_KIND_PASSWORD_HELP,   // one fixed page per language
    URL_KIND_NEWS_NAMED,      // news page, a page name tolerated
    URL_KINDS
};

// What data means depends on type: the whole address for URL_KIND_FIXED, the id number for the
// news kinds, a last path part for the help, account and wiki kinds. URL_KIND_PASSWORD_HELP does
// not read it.
struct UrlData {
    EUrlKind     type;
    const char * data;
};

// The position of an entry is its page id, so entries must not be reordered or removed; a new one
// goes at the end and URL_IDS grows with it.
static const UrlData s_urls[] = {
    { URL_KIND_FIXED,         "" },                                        // 0 URL_ID_NONE
    { URL_KIND_HELP,          "3d-init-failure" },                         // 1
    { URL_KIND_HELP,          "unsupported-hardware" },                    // 2
    { URL_KIND_WIKI,          "List_of_fansites" },                        // 3
    { URL_KIND_SITE,          "" },                                        // 4 home page
    { URL_KIND_WIKI,          "Category:Guides" },                         // 5
    { URL_KIND_HELP,          "graphics-driver-failure" },                 // 6
    { URL_KIND_HELP,          "hardware-failure" },                        // 7
    { URL_KIND_HELP,          "networknews" },                             // 8
    { URL_KIND_HELP,          "new-player-faq" },                          // 9
    { URL_KIND_FIXED,         URL_ACCOUNT_HOST "/" },                      // 10 account home
    { URL_KIND_ACCOUNT,       "password-reset" },                          // 11
    { URL_KIND_FIXED,         URL_ACCOUNT_HOST "/password/change" },       // 12
    { URL_KIND_HELP,          "blocked-region" },                          // 13
    { URL_KIND_HELP,          "gold-buying" },                             // 14
    { URL_KIND_FIXED,         URL_HELP_HOST "/hc/en-us/articles/support-contact" }, // 15
    { URL_KIND_HELP,          "open-proxy" },                              // 16
    { URL_KIND_FIXED,         URL_HELP_HOST "/hc/" },                      // 17 help home
    { URL_KIND_PASSWORD_HELP, "" },                                        // 18
    { URL_KIND_WIKI,          "Game_updates" },                            // 19
    { URL_KIND_WIKI,          "" },                                        // 20 search
    { URL_KIND_NEWS,          "2" },                                       // 21
    { URL_KIND_NEWS,          "4" },                                       // 22
    { URL_KIND_NEWS,          "5" },                                       // 23
    { URL_KIND_NEWS,          "1" },                                       // 24
    { URL_KIND_NEWS,          "3" },                                       // 25
    { URL_KIND_FIXED,         URL_HELP_HOST "/hc/zh-cn/account-create" },  // 26
    { URL_KIND_FIXED,         URL_HELP_HOST "/hc/ja/account-create" },     // 27
    { URL_KIND_FIXED,         URL_HELP_HOST "/hc/ko/account-create" },     // 28
    { URL_KIND_FIXED,         URL_STORE_HOST "/" },                        // 29 web store
    { URL_KIND_FIXED,         URL_HELP_HOST "/hc/zh-tw/account-create" },  // 30
    { URL_KIND_FIXED,         URL_HELP_HOST "/hc/zh-cn/account-edit" },    // 31
    { URL_KIND_FIXED,         URL_HELP_HOST "/hc/ja/account-edit" },       // 32
    { URL_KIND_FIXED,         URL_PUBLISHER_HOST "/account" },             // 33
    { URL_KIND_FIXED,         URL_HELP_HOST "/hc/en-us/portal-account-edit" }, // 34
    { URL_KIND_FIXED,         URL_HELP_HOST "/hc/zh-tw/account-edit" },    // 35
    { URL_KIND_FIXED,         URL_HELP_HOST "/hc/zh-tw/password-edit" },   // 36
    { URL_KIND_FIXED,         URL_PUBLISHER_HOST "/login" },               // 37
    { URL_KIND_FIXED,         URL_PUBLISHER_HOST "/games" },               // 38 other product
    { URL_KIND_HELP,          "articles/115015910888-Error-Code-45" },     // 39
    { URL_KIND_NEWS_NAMED,    "11" },                                      // 40
    { URL_KIND_NEWS_NAMED,    "12" },                                      // 41
    { URL_KIND_NEWS_NAMED,    "13" },                                      // 42
    { URL_KIND_NEWS_NAMED,    "14" },                                      // 43
    { URL_KIND_NEWS_NAMED,    "15" },                                      // 44
    { URL_KIND_NEWS_NAMED,    "16" },                                      // 45
    { URL_KIND_NEWS_NAMED,    "17" },                                      // 46
    { URL_KIND_NEWS_NAMED,    "18" },                                      // 47
    { URL_KIND_FIXED,         URL_STORE_HOST "/" },                        // 48 web store
    { URL_KIND_NEWS_NAMED,    "20" },                                      // 49
    { URL_KIND_NEWS_NAMED,    "21" },                                      // 50
    { URL_KIND_NEWS_NAMED,    "23" },                                      // 51
};
// Catches a missing or extra entry at compile time, but not two entries that have changed places.
static_assert(ARRSIZE(s_urls) == URL_IDS, "s_urls out of step with URL_IDS");

// Indexed by the number given to UrlSetLanguage. The strings go into addresses as they are, except
// that help pages replace entry 0. PasswordHelpPage uses the same numbers, so a new order here
// must be followed there.
static const char * const s_languageAbbrev[] = {
    "en", "kr", "fr", "de", "it", "es", "cht", "chs", "jpn", "pl", "ru",
};
static_assert(ARRSIZE(s_languageAbbrev) == URL_LANGUAGES, "s_languageAbbrev out of step");

// Stays invalid until UrlSetLanguage runs, so that an address needing the language too early
// asserts instead of quietly coming out in language 0.
static int s_language = LANGUAGE_INVALID;

void UrlSetLanguage (int language) {
    // After this the value is always a valid index into s_languageAbbrev: 11 or -1, for example,
    // both become 0.
    s_language = (language >= 0 && language < URL_LANGUAGES) ? language : 0;
}

// UrlBuild reads the language through this function and only in the kinds that need it, so fixed,
// account and wiki addresses can be built before a language is set.
static int UrlLanguage () {
    int language = s_language;
    ASSERT(LANGUAGE_INVALID != language);
    ASSERT((unsigned)language < ARRSIZE(s_languageAbbrev));
    return language;
}

// The cases are indices into s_languageAbbrev: 2 fr, 3 de, 4 it, 5 es, 8 jpn. The abbreviation
// cannot simply be pasted in, because page 8 is under "ja" and the languages not listed share one
// page without a language part.
static const char * PasswordHelpPage (int language) {
    switch (language) {
        case 2:  return URL_ACCOUNT_HOST "/fr/password-help";
        case 3:  return URL_ACCOUNT_HOST "/de/password-help";
        case 4:  return URL_ACCOUNT_HOST "/it/password-help";
        case 5:  return URL_ACCOUNT_HOST "/es/password-help";
        case 8:  return URL_ACCOUNT_HOST "/ja/password-help";
        default: return URL_ACCOUNT_HOST "/password-help";
    }
}

// Looks up the entry for the id and lets its kind choose the format. Each case passes chars on to
// the string call, which bounds what is written to buffer.
void UrlBuild (unsigned urlId, const char pageName[], unsigned chars, char buffer[]) {
    ASSERT(urlId != URL_ID_NONE);
    ASSERT(urlId < ARRSIZE(s_urls));
    ASSERT(pageName);
    ASSERT(chars > 0);
    ASSERT(buffer);
    const UrlData & url = s_urls[urlId];
    switch (url.type) {
        case URL_KIND_SITE: {
            const char * language = s_languageAbbrev[UrlLanguage()];
            // Without data the first format would leave two slashes in a row. With data "x" and
            // language 2 the path is "/x/fr", without data "/fr".
            if (url.data[0])
                StrPrintfA(buffer, chars, URL_SITE_HOST "/%s/%s", url.data, language);
            else
                StrPrintfA(buffer, chars, URL_SITE_HOST "/%s", language);
            break;
        }
        // A page name is neither used nor asserted against here; the site and password help kinds
        // treat it the same way.
        case URL_KIND_ACCOUNT:
            StrPrintfA(buffer, chars, URL_ACCOUNT_HOST "/%s", url.data);
            break;
        // Differs from the next case only in the assertion. Id 21 in language 3 ends in
        // "id=2&lang=de".
        case URL_KIND_NEWS:
            ASSERT(!pageName[0]);
            [[fallthrough]];
        // The page name is accepted but does not reach the address.
        case URL_KIND_NEWS_NAMED:
            StrPrintfA(buffer, chars, URL_SITE_HOST "/herald/default.php?id=%s&lang=%s",
                       url.data, s_languageAbbrev[UrlLanguage()]);
            break;
        case URL_KIND_FIXED:
            ASSERT(!pageName[0]);
            // Copied, not used as a format, so a percent sign in a fixed address would survive.
            StrCopyA(buffer, url.data, chars);
            break;
        case URL_KIND_HELP: {
            ASSERT(!pageName[0]);
            int language = UrlLanguage();
            // The help site names its English pages "en-us" where the table has "en"; id 1 gives
            // "/hc/en-us/3d-init-failure" in language 0 and "/hc/de/3d-init-failure" in language
            // 3.
            StrPrintfA(buffer, chars, URL_HELP_HOST "/hc/%s/%s",
                       language == 0 ? "en-us" : s_languageAbbrev[language], url.data);
            break;
        }
        case URL_KIND_WIKI: {
            // The page name wins over the entry's data, and the main page is the last resort. The
            // name is inserted as it stands, so it must already be in address form; UrlBuildSearch
            // escapes its text first.
            const char * page = pageName[0] ? pageName : url.data[0] ? url.data : "Main_Page";
            StrPrintfA(buffer, chars, URL_WIKI_HOST "/wiki/%s", page);
            break;
        }
        case URL_KIND_PASSWORD_HELP:
            StrCopyA(buffer, PasswordHelpPage(UrlLanguage()), chars);
            break;
        case URL_KINDS:
        default:
            // A kind added to EUrlKind without a case of its own ends up here.
            ASSERT_SWITCH(url.type);
    }
}

void UrlGet (unsigned urlId, unsigned chars, char buffer[]) {
    UrlBuild(urlId, "", chars, buffer);
}

// Spelled-out ranges keep the answer independent of the C locale. Punctuation such as '-' is not
// plain and is escaped, as "%2D".
static bool UrlIsPlain (unsigned char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_';
}

// Works byte by byte, so a UTF-8 character of several bytes becomes several escapes. Output stops
// at the first item that does not fit, even if a shorter one follows.
void UrlEscape (char dst[], const char src[], unsigned chars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(chars > 0);
    static const char s_hex[] = "0123456789ABCDEF";
    unsigned used = 0;
    for (; *src; ++src) {
        // Unsigned, so that bytes from 128 up give a shift result of 0 to 15 below and stay inside
        // s_hex.
        unsigned char ch = (unsigned char)*src;
        if (ch == ' ' || UrlIsPlain(ch)) {
            // Keeps one place for the terminator: with chars 4, three plain characters fit.
            if (used + 1 >= chars)
                break;
            dst[used++] = ch == ' ' ? '+' : (char)ch;
        }
        else {
            // An escape needs three places and the terminator a fourth, so with chars 4 it fits
            // only at the very start.
            if (used + 3 >= chars)
                break;
            dst[used++] = '%';
            // High half first: byte 0xC3 becomes "%C3".
            dst[used++] = s_hex[ch >> 4];
            dst[used++] = s_hex[ch & 15];
        }
    }
    // Both checks leave used at chars - 1 or less, so this stays inside dst; with chars 1 the
    // result is an empty string.
    dst[used] = 0;
}

unsigned UrlEscapeSize (const char src[]) {
    ASSERT(src);
    // Worst case of three characters for each byte, plus the terminator: 10 for a text of 3 bytes.
    return 3 * StrLenA(src) + 1;
}

// Converts the text to UTF-8, escapes it, puts the query prefix in front and passes the result to
// UrlBuild as the wiki page name. The text "a b" gives the page name "?search=a+b". Only the last
// step can cut the address, to the caller's chars.
void UrlBuildSearch (const wchar_t searchText[], unsigned chars, char buffer[]) {
    ASSERT(searchText);
    // The text comes from the user: nothing to search for gives the search page.
    if (!searchText[0]) {
        UrlGet(URL_ID_WIKI_SEARCH, chars, buffer);
        return;
    }
    TArray<char> utf8;
    utf8.SetCount(StrUtf8Bytes(searchText));
    StrToUtf8(utf8.Ptr(), searchText, utf8.Count());

    TArray<char> escaped;
    // Sized for the worst case, so UrlEscape does not cut the text here.
    escaped.SetCount(UrlEscapeSize(utf8.Ptr()));
    UrlEscape(escaped.Ptr(), utf8.Ptr(), escaped.Count());

    static const char SEARCH_PREFIX[] = "?search=";
    TArray<char> pageName;
    // sizeof counts the prefix's terminator and escaped.Count() has room for another, so the
    // joined string fits with at least one character to spare.
    pageName.SetCount(sizeof(SEARCH_PREFIX) + escaped.Count());
    StrPrintfA(pageName.Ptr(), pageName.Count(), "%s%s", SEARCH_PREFIX, escaped.Ptr());
    UrlBuild(URL_ID_WIKI_SEARCH, pageName.Ptr(), chars, buffer);
}

//===========================================================================
// Opening: the shell is looked up at run time, so programs that never open a page
// do not load it.
//===========================================================================
typedef HINSTANCE (WINAPI * ShellExecuteAFn) (HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
// GetProcAddress returns an untyped pointer, so this must match the real prototype, calling
// convention included; the compiler cannot notice a difference.
typedef HINSTANCE (WINAPI * ShellExecuteWFn) (HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);

// Null when the library cannot be loaded or has no such export; both openers turn that into a
// result of 0.
static FARPROC ShellProc (const char name[]) {
    // Uses the library if it is already in the process; this call adds no reference, so there is
    // nothing to release.
    HMODULE shell = GetModuleHandleW(L"shell32.dll");
    if (!shell)
        shell = LoadLibraryW(L"shell32.dll");   // stays loaded for the process
    return shell ? GetProcAddress(shell, name) : nullptr;
}

uintptr_t UrlOpenA (const char url[]) {
    ASSERT(url);
    ASSERT(url[0]);
    ShellExecuteAFn fn = (ShellExecuteAFn)(void (*)(void))ShellProc("ShellExecuteA");
    if (!fn)
        return 0;
    // The HINSTANCE returned is not a real handle but a status number, hence the cast to an
    // integer. The 0 returned above falls in the failure range, 32 and below.
    return (uintptr_t)fn(nullptr, "open", url, nullptr, nullptr, SW_SHOWDEFAULT);
}

// Wide twin of UrlOpenA, for addresses that do not come from UrlBuild, whose buffers are narrow.
uintptr_t UrlOpen (const wchar_t url[]) {
    ASSERT(url);
    ASSERT(url[0]);
    ShellExecuteWFn fn = (ShellExecuteWFn)(void (*)(void))ShellProc("ShellExecuteW");
    if (!fn)
        return 0;
    return (uintptr_t)fn(nullptr, L"open", url, nullptr, nullptr, SW_SHOWDEFAULT);
}

uintptr_t UrlOpenById (unsigned urlId) {
    // Ample for the table: without a page name, every entry gives an address of less than 100
    // characters.
    char url[256];
    UrlGet(urlId, ARRSIZE(url), url);
    return UrlOpenA(url);
}
