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
