#include <gtest/gtest.h>
#include <string>
#include "vd/param/param.h"

TEST(Param, SwitchesFromTheCommandLine) {
    EXPECT_STREQ(L"", ParamGetString(PARAM_STRING_PORTAL));
    EXPECT_EQ(0u, ParamGetFlag(PARAM_FLAG_FQDN));

    std::wstring longText(300, L'x');
    struct Case {
        std::wstring   line;
        unsigned       fqdn, nofqdn;
        std::wstring   portal;
    } cases[] = {
        { L"-fqdn -portal=auth.example:6600", 1, 0, L"auth.example:6600" },
        { L"/FQDN- -NoFqdn -PORTAL next", 0, 1, L"next" },
        { L"-nofqdn+ -portal \"a b\" -fqdn+", 1, 1, L"a b" },
        { L"-nofqdn- -portal " + longText, 0, 0, longText.substr(0, PARAM_STRING_CHARS - 1) },
        { L"-portalauth.example -fqdn", 1, 0, L"auth.example" },
        // Each reading sets every switch again: what is not given is off or empty.
        { L"", 0, 0, L"" },
        // An unknown switch or a stray token ends the reading; what came before stands.
        { L"-fqdn -bogus -nofqdn -portal=a", 1, 0, L"" },
        { L"-portal=a stray -fqdn", 0, 0, L"a" },
        { L"-nofqdn -fqdnx -portal=a", 1, 1, L"" },
    };
    for (const Case & c : cases) {
        ParamParseCommandLine(c.line.c_str());
        EXPECT_EQ(c.fqdn, ParamGetFlag(PARAM_FLAG_FQDN)) << c.line.c_str();
        EXPECT_EQ(c.nofqdn, ParamGetFlag(PARAM_FLAG_NOFQDN)) << c.line.c_str();
        EXPECT_EQ(c.portal, ParamGetString(PARAM_STRING_PORTAL)) << c.line.c_str();
    }

    EXPECT_EQ(1, ParamSetFlag(PARAM_FLAG_FQDN, 0));
    EXPECT_EQ(0u, ParamGetFlag(PARAM_FLAG_FQDN));
}

// Every spelling of a number switch's value: either case, '=' or ':', run on, the next
// token, hexadecimal.
TEST(Param, NumbersAndFlagsAsWritten) {
    for (const wchar_t * line : { L"-fps=30", L"-FPS:30", L"-Fps30", L"/fps 30", L"-fps 0x1E", L"-fps=036" }) {
        ParamParseCommandLine(line);
        EXPECT_EQ(30u, ParamGetValue(PARAM_VALUE_FPS)) << line;
    }
    struct Case {
        const wchar_t * line;
        unsigned        windowed;
    } cases[] = { { L"-windowed", 1 }, { L"-windowed+", 1 }, { L"-windowed-", 0 }, { L"-WINDOWED", 1 }, { L"", 0 } };
    for (const Case & c : cases) {
        ParamParseCommandLine(c.line);
        EXPECT_EQ(c.windowed, ParamGetFlag(PARAM_FLAG_WINDOWED)) << c.line;
    }
    // A text of 300 characters keeps its first 259.
    const std::wstring longText(300, L'e');
    ParamParseCommandLine((L"-email " + longText).c_str());
    EXPECT_EQ(longText.substr(0, 259), ParamGetString(PARAM_STRING_EMAIL));
}

// The whole table: each switch sets its id; the ids no switch sets keep their defaults,
// and tests set them by hand.
TEST(Param, EverySwitchSetsItsIdAndNoOther) {
    ParamParseCommandLine(L"-authsrv=a -bmp -character=c -diag -dsound -dx8 -email=e -exit -fps=7 -fqdn -lodfull "
                          L"-image -map=m -mce -mute -newauth -oldauth -oldfov -password=p -perf -port=9 -portal=q "
                          L"-portaldll=d -repair -resetmap -nofqdn -noshaders -nosound -noui -sndasio -sndfastbuf "
                          L"-sndwinmm -uninstall -update -windowed -prefresetlocal");
    const unsigned setFlags[] = { 1, 3, 4, 5, 6, 8, 9, 12, 15, 18, 19, 20, 21, 22, 23, 25, 26, 27, 28, 29, 30, 33,
                                  34, 35, 36, 37, 38 };
    for (unsigned id = PARAM_FLAG_FIRST; id < PARAM_FLAGS_END; ++id) {
        bool set = false;
        for (unsigned s : setFlags)
            set = set || s == id;
        EXPECT_EQ(set ? 1u : 0u, ParamGetFlag(id)) << "flag " << id;
    }
    const struct { unsigned id; const wchar_t * text; } strings[] = {
        { 39, L"" }, { 40, L"a" }, { 41, L"c" }, { 42, L"e" }, { 43, L"m" }, { 44, L"" }, { 45, L"p" }, { 46, L"" },
        { 47, L"" }, { 48, L"d" }, { 49, L"q" }, { 50, L"" },
    };
    for (const auto & s : strings)
        EXPECT_STREQ(s.text, ParamGetString(s.id)) << "string " << s.id;
    const unsigned values[] = { 9, 0, 7, 0 };
    for (unsigned id = PARAM_VALUE_FIRST; id < PARAM_VALUES_END; ++id)
        EXPECT_EQ(values[id - PARAM_VALUE_FIRST], ParamGetValue(id)) << "value " << id;

    EXPECT_EQ(1, ParamSetFlag(PARAM_FLAG_LOOPBACK, 1));
    EXPECT_EQ(1u, ParamGetFlag(PARAM_FLAG_LOOPBACK));
    EXPECT_EQ(1, ParamSetString(PARAM_STRING_RECORD, std::wstring(300, L'r').c_str()));
    EXPECT_EQ(std::wstring(259, L'r'), ParamGetString(PARAM_STRING_RECORD));
    ParamParseCommandLine(L"");
}

// Reading the program's command line once: a second call changes nothing, also after a
// text was set.
TEST(Param, TheCommandLineIsReadOnce) {
    ParamParse();
    ParamSetString(PARAM_STRING_PORTAL, L"set by hand");
    ParamParse();
    EXPECT_STREQ(L"set by hand", ParamGetString(PARAM_STRING_PORTAL));
    ParamParseCommandLine(L"");
}
