// Death tests that check several pieces of one report in a single statement:
//     EXPECT_EXIT(ErrAssert("x", "f", 42), ::testing::ExitedWithCode(1),
//                 death::Prints("x", "File: f", "Line: 42"));
// Each death-test statement starts the program again (under Wine, most of a test's
// time), so a behaviour is checked with one start however many lines its report has.
// GoogleTest's regular expressions on Windows have no alternation and '.' stops at a
// line end, so one expression cannot span the lines of a report.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace death {

class CPrintsAll : public ::testing::MatcherInterface<const std::string &> {
public:
    explicit CPrintsAll (std::vector<std::string> patterns) : m_patterns(std::move(patterns)) {}

    bool MatchAndExplain (const std::string & output, ::testing::MatchResultListener * listener) const override {
        for (const std::string & pattern : m_patterns) {
            ::testing::Matcher<const std::string &> contains = ::testing::ContainsRegex(pattern);
            if (!contains.Matches(output)) {
                *listener << "lacks \"" << pattern << "\"";
                return false;
            }
        }
        return true;
    }
    void DescribeTo (std::ostream * os) const override {
        *os << "contains each of";
        for (const std::string & pattern : m_patterns)
            *os << " \"" << pattern << "\"";
    }

private:
    std::vector<std::string> m_patterns;
};

// Matches output that contains every one of the regular expressions, each in a place
// of its own choosing.
template <class... Patterns>
::testing::Matcher<const std::string &> Prints (const Patterns &... patterns) {
    return ::testing::MakeMatcher(new CPrintsAll({ std::string(patterns)... }));
}

} // namespace death
