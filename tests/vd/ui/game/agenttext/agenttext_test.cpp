// Text over agents without frames: the floaters' curves against numpy, the number
// floaters' characters, and the speech bubbles' text filter.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "vd/ui/game/agenttext/atlocal.h"
#include "vd/ui/uitest.h"

namespace agenttexttest {
namespace {

struct CurveSpan {
    unsigned first, count;
};
struct CurveCase {
    unsigned curve;
    float    t;
    bool     cubic;
    double   expected;
};
#include "curve_cases.inc"

TEST(AgentText, CurvesEvaluateAsNumpyDoes) {
    for (const CurveCase & c : CURVE_CASES) {
        const CurveSpan & span = CURVES[c.curve];
        const float got = AtCurveEval(CURVE_POINTS + span.first, span.count, c.t, c.cubic);
        EXPECT_NEAR(c.expected, got, 1e-3 * (1 + std::fabs(c.expected)))
            << "curve " << c.curve << (c.cubic ? " cubic" : " linear") << " at t " << c.t;
    }
    EXPECT_EQ(0, AtCurveEval(nullptr, 0, 0.5f, true));
}

// The three sets last 1.25 s; a number above 0 starts small and faint and rises from
// 42.1 to 150, a model text rises nowhere.
TEST(AgentText, SplineSetsLastTheirLongestCurve) {
    AtModelSplinesStartup();
    float scale, alpha, rise;
    for (unsigned set = 0; set < FLOATER_SPLINES; ++set)
        EXPECT_FLOAT_EQ(1.25f, AtSplineDuration(set)) << "set " << set;
    AtSplineEval(0, 0, &scale, &alpha, &rise);
    EXPECT_FLOAT_EQ(0.757401f, scale);
    EXPECT_FLOAT_EQ(0.001f, alpha);
    EXPECT_FLOAT_EQ(42.102146f, rise);
    AtSplineEval(0, 0.625f, &scale, &alpha, &rise);
    EXPECT_NEAR(42.102146f + 0.5f * (150 - 42.102146f), rise, 1e-3);
    AtSplineEval(1, 1.25f, &scale, &alpha, &rise);
    EXPECT_FLOAT_EQ(0.88414f, scale);
    EXPECT_FLOAT_EQ(0, alpha);
    AtSplineEval(2, 1.0f, &scale, &alpha, &rise);
    EXPECT_FLOAT_EQ(0.757401f, scale);
    EXPECT_FLOAT_EQ(22.102146f, rise);
}

std::string Cells (int32_t value) {
    uint8_t cells[11];
    const unsigned count = AtNumberCells(value, cells, 11);
    std::string text;
    for (unsigned i = 0; i < count; ++i)
        text += cells[i] == 10 ? '-' : cells[i] == 11 ? '+' : (char)('0' + cells[i]);
    return text;
}

// A sign and every digit: a large number widens the model rather than losing its
// highest digits.
TEST(AgentText, NumbersShowTheirSignAndEveryDigit) {
    const struct { int32_t value; const char * cells; } cases[] = {
        { 0, "0" },
        { 7, "+7" },
        { -1234, "-1234" },
        { 99999, "+99999" },
        { 123456, "+123456" },
        { -2147483647 - 1, "-2147483648" },
    };
    for (const auto & c : cases)
        EXPECT_EQ(c.cells, Cells(c.value)) << c.value;
}

// The chat filter reads the user's folder: the interface's fixture sets it up.
class AgentTextFilterTest : public uitest::UiTest {};

std::wstring Filtered (const wchar_t text[], bool truncate) {
    TArray<wchar_t> array;
    array.AddRange(text, (unsigned)wcslen(text) + 1);
    AtMonologFilter(&array, 0, truncate);
    return array.Ptr();
}

TEST_F(AgentTextFilterTest, BubbleTextsLoseLinkTargetsAndParagraphs) {
    const struct { const wchar_t * text; const wchar_t * shown; } cases[] = {
        { L"Go [here;abc] now <p>please", L"Go [here] now please" },
        { L"[a;b] and [c;d]", L"[a] and [c]" },
        { L"[;b] stays", L"[;b] stays" },                        // nothing shown: no group
        { L"[a;] stays", L"[a;] stays" },                        // no target
        { L"x [a;b] [c", L"x [a] [c" },                          // an unclosed bracket ends the scan
        { L"<p>one<p>two", L"onetwo" },
        { L"a<b <p>c", L"a<b <p>c" },                          // stops at a less-than that is no tag
        { L"", L"" },
        { L"[", L"[" },
        { L"<p", L"<p" },
    };
    for (const auto & c : cases)
        EXPECT_EQ(c.shown, Filtered(c.text, false)) << std::string(c.text, c.text + wcslen(c.text));
}

TEST_F(AgentTextFilterTest, TruncatedBubblesKeepThirtyOneCharacters) {
    const std::wstring exact(31, L'x');
    EXPECT_EQ(exact, Filtered(exact.c_str(), true));
    const std::wstring longer = std::wstring(28, L'a') + L"bcdefgh";
    EXPECT_EQ(std::wstring(28, L'a') + L"...", Filtered(longer.substr(0, 32).c_str(), true));
    EXPECT_EQ(longer, Filtered(longer.c_str(), false));
    const std::wstring huge(5000, L'z');
    EXPECT_EQ(31u, Filtered(huge.c_str(), true).size());
}

} // namespace
} // namespace agenttexttest
