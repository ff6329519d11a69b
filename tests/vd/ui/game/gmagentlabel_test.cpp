// The name label's profession texts: both professions, one, the level alone or nothing,
// and a server's profession past the table, which shows no abbreviation.
#include <gtest/gtest.h>
#include <string>
#include "base/rtl/log.h"
#include "support/loglines.h"
#include "vd/const/constchar.h"
#include "vd/ui/game/gmagentlabel.h"

namespace gmagentlabeltest {

// Copies the coded text into a string, so that the checks compare contents rather than pointers; a
// null becomes a visible marker, since a wstring cannot be built from null.
std::wstring Coded (const CodedString * coded) {
    return coded ? std::wstring(coded) : std::wstring(L"(null)");
}

TEST(GmAgentLabel, ProfessionTextsByWhatIsKnown) {
    // TextEncode takes tag and value pairs after the text id, ended by a 0 tag; B is the second
    // coded parameter.
    const unsigned NUM = TEXT_PARAM_NUM_FIRST, A = TEXT_PARAM_CODED_FIRST, B = TEXT_PARAM_CODED_FIRST + 1;
    const std::wstring warrior = Coded(TextFromId(ConstCharGetProfessionAbbrevText(1)));
    const std::wstring monk = Coded(TextFromId(ConstCharGetProfessionAbbrevText(5)));
    EXPECT_EQ(Coded(TextEncode(826, A, warrior.c_str(), B, monk.c_str(), NUM, 20u, 0)),
              Coded(GmAgentLabelFormatProfessions(1, 5, 20)));
    // A level of -1 drops the number pair but keeps text 826.
    EXPECT_EQ(Coded(TextEncode(826, A, warrior.c_str(), B, monk.c_str(), 0)), Coded(GmAgentLabelFormatProfessions(1, 5, -1)));
    EXPECT_EQ(Coded(TextEncode(825, A, warrior.c_str(), NUM, 3u, 0)), Coded(GmAgentLabelFormatProfessions(1, 0, 3)));
    EXPECT_EQ(Coded(TextEncode(705, NUM, 20u, 0)), Coded(GmAgentLabelFormatProfessions(0, 0, 20)));
    // With nothing known the result is text 1, not null.
    EXPECT_EQ(Coded(TextFromId(1)), Coded(GmAgentLabelFormatProfessions(0, 0, -1)));

    CLogLines log;
    const std::wstring none = Coded(TextFromId(1));
    // Profession 12 still takes the one-profession form 825 with its level 7; text 1 fills the
    // abbreviation's place.
    EXPECT_EQ(Coded(TextEncode(825, A, none.c_str(), NUM, 7u, 0)), Coded(GmAgentLabelFormatProfessions(12, 0, 7)));
    EXPECT_TRUE(log.Saw(L"profession 12 has no abbreviation"));
}

} // namespace gmagentlabeltest
