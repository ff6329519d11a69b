/*
 * Checks how web addresses are built from an id, a language and a page name, how text is escaped
 * for them, and how DNS host names are put together. The language is process-wide state:
 * UrlSetLanguage stores it and later Build calls read it, so tests that depend on it set it first.
 * Address checks compare only the scheme and the tail, leaving the host free to change.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "base/services/dnsname.h"
#include "base/services/url.h"

namespace {

// The size test comes first because the subtraction is unsigned and would wrap for a string
// shorter than the tail.
bool EndsWith (const std::string & s, const std::string & tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Returns a copy, so an address built in one language can still be compared after the language
// changes.
std::string Build (unsigned id, const char * pageName = "") {
    char buffer[256];
    UrlBuild(id, pageName, sizeof(buffer), buffer);
    return buffer;
}

} // namespace

TEST(UrlDeathTest, LanguageNeededBeforeSet) {
    // Each death test runs in a fresh process, where no language has been set yet.
    EXPECT_EXIT(Build(9), ::testing::ExitedWithCode(1), "LANGUAGE_INVALID != language");
    EXPECT_EXIT(Build(5, "x"); Build(21), ::testing::ExitedWithCode(1), "LANGUAGE_INVALID != language");
    EXPECT_EXIT(Build(URL_ID_NONE), ::testing::ExitedWithCode(1), "urlId != URL_ID_NONE");
    EXPECT_EXIT(Build(URL_IDS), ::testing::ExitedWithCode(1), "urlId < ARRSIZE");
    // The dots in the pattern match any character and stand for the square brackets, which gtest's
    // simple regex syntax does not support.
    EXPECT_EXIT(Build(9, "page"), ::testing::ExitedWithCode(1), "!pageName.0.");
    EXPECT_EXIT(Build(10, "page"), ::testing::ExitedWithCode(1), "!pageName.0.");
}

TEST(Url, AddressesByKind) {
    struct Case { int language; unsigned id; const char * pageName; const char * tail; };
    // Page names are treated by id: 5 appends the name or falls back to a category page when it is
    // empty, while 51 ignores it.
    const Case cases[] = {
        { 2, 9, "", "/hc/fr/new-player-faq" },
        { 0, 9, "", "/hc/en-us/new-player-faq" },
        { 8, 39, "", "/hc/jpn/articles/115015910888-Error-Code-45" },
        { 0, 5, "Foo", "/wiki/Foo" },
        { 0, 5, "", "/wiki/Category:Guides" },
        { 0, 20, "", "/wiki/Main_Page" },
        { 3, 4, "", "/de" },
        { 3, 11, "", "/password-reset" },
        { 4, 21, "", "/herald/default.php?id=2&lang=it" },
        { 10, 51, "ignored", "/herald/default.php?id=23&lang=ru" },
        { 99, 24, "", "/herald/default.php?id=1&lang=en" },   // out of range selects 0
        { -5, 9, "", "/hc/en-us/new-player-faq" },
    };
    for (const Case & c : cases) {
        // Set for each row, since the language of the row before would otherwise still apply.
        UrlSetLanguage(c.language);
        std::string url = Build(c.id, c.pageName);
        EXPECT_TRUE(EndsWith(url, c.tail)) << "id " << c.id << " language " << c.language << ": " << url;
        EXPECT_EQ(0u, url.find("https://")) << url;
    }
}

TEST(Url, EveryIdBuilds) {
    // Each id builds a full address in every language, and the per-language pages differ
    // where the language is part of the address.
    for (int language = 0; language < URL_LANGUAGES; ++language) {
        UrlSetLanguage(language);
        for (unsigned id = 1; id < URL_IDS; ++id) {
            std::string url = Build(id);
            EXPECT_EQ(0u, url.find("https://")) << id;
            // The scheme alone is 8 characters, so this shows that something follows it.
            EXPECT_GT(url.size(), 10u) << id;
        }
    }
    UrlSetLanguage(2);
    std::string french = Build(18);
    UrlSetLanguage(1);
    std::string korean = Build(18);
    UrlSetLanguage(0);
    EXPECT_NE(french, korean);
    EXPECT_EQ(korean, Build(18));            // one page for all other languages
    EXPECT_EQ(Build(29), Build(48));         // both are the web store
}

TEST(Url, SearchAndEscaping) {
    UrlSetLanguage(0);
    char buffer[256];
    UrlBuildSearch(L"a b&c", sizeof(buffer), buffer);
    EXPECT_TRUE(EndsWith(buffer, "/wiki/?search=a+b%26c")) << buffer;
    // U+00E9 is the two bytes C3 A9 in UTF-8, and each becomes its own escape.
    UrlBuildSearch(L"\u00e9t\u00e9_1", sizeof(buffer), buffer);   // UTF-8 bytes escaped
    EXPECT_TRUE(EndsWith(buffer, "/wiki/?search=%C3%A9t%C3%A9_1")) << buffer;
    UrlBuildSearch(L"", sizeof(buffer), buffer);                    // nothing typed: the search page
    EXPECT_EQ(Build(URL_ID_WIKI_SEARCH), buffer);

    // chars is the room in dst including the terminator: "a/b" needs 1 + 3 + 1 = 5 to keep the
    // escaped slash, so 4 leaves just "a".
    struct Case { const char * src; unsigned chars; const char * expect; };
    const Case cases[] = {
        { "Az09_ -", 64, "Az09_+%2D" },
        { "", 1, "" },
        { "abc", 3, "ab" },                  // cut, terminated
        { "a/b", 4, "a" },                   // no half escape
        { "a/b", 5, "a%2F" },
    };
    for (const Case & c : cases) {
        char dst[64];
        // The fill holds no zero, so a missing terminator shows up in the comparison.
        memset(dst, 'X', sizeof(dst));
        UrlEscape(dst, c.src, c.chars);
        EXPECT_STREQ(c.expect, dst) << c.src << " in " << c.chars;
    }
    // Worst case: three characters at three bytes each, plus the terminator.
    EXPECT_EQ(10u, UrlEscapeSize("abc"));

    // A buffer too short for the address is cut and terminated.
    char small[12];
    UrlGet(4, sizeof(small), small);
    EXPECT_EQ(11u, strlen(small));
}

TEST(DnsName, HostNames) {
    struct Case { unsigned base; const wchar_t * word; unsigned number, index, flags; const wchar_t * expect; };
    // An index of 1 is left out unless DNS_NAME_FLAG_INDEX asks for it; DNS_NAME_FLAG_FQDN adds
    // the closing dot.
    const Case cases[] = {
        { DNS_BASE_MAKER, L"Auth", 1, 1, 0, L"Auth1.game.vd-online.example" },
        { DNS_BASE_MAKER, L"Auth", 1, 2, 0, L"Auth1.2.game.vd-online.example" },
        { DNS_BASE_MAKER, L"Auth", 1, 1, DNS_NAME_FLAG_FQDN, L"Auth1.game.vd-online.example." },
        { DNS_BASE_MAKER, L"Auth", 1, 1, DNS_NAME_FLAG_INDEX, L"Auth1.1.game.vd-online.example" },
        { DNS_BASE_PLATFORM, L"File", 12, 0, DNS_NAME_FLAG_FQDN | DNS_NAME_FLAG_INDEX,
          L"File12.0.platform.publisher.example." },
    };
    for (const Case & c : cases) {
        wchar_t buffer[128];
        DnsNameBuild(c.base, c.word, c.number, c.index, 128, buffer, c.flags);
        EXPECT_STREQ(c.expect, buffer);
    }
    // Room for five characters and the terminator, so the name is cut just before ".2".
    wchar_t small[6];
    DnsNameBuild(DNS_BASE_MAKER, L"Auth", 1, 2, 6, small, 0);
    EXPECT_STREQ(L"Auth1", small);
    EXPECT_EXIT(DnsNameBuild(DNS_BASES, L"Auth", 1, 1, 6, small, 0), ::testing::ExitedWithCode(1), "dnsBase");
}
