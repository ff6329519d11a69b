/*
 * Checks the table that numbers material constants by name, through the engine's call and the
 * driver's calls, which share one numbering. Ids are compared with the first one a test obtains,
 * and each test uses names of its own, because earlier requests keep their ids.
 */
#include <gtest/gtest.h>
#include <string>
#include <unordered_map>
#include <vector>
#include "engine/gr/grmatconst.h"
#include "base/rtl/str.h"
#include "support/loglines.h"

namespace {

typedef std::vector<std::wstring> Lines;

} // namespace

TEST(GrMatConst, IdsAreDenseInOrderOfFirstRequest) {
    const uint32_t first = GrMatConstGetId("MatConstFog");
    EXPECT_EQ(first + 1, GrMatConstGetId("MatConstWind"));
    EXPECT_EQ(first + 2, GrMatConstGetId("matconstfog"));     // case matters
    EXPECT_EQ(first, GrMatConstGetId("MatConstFog"));
    EXPECT_EQ(first + 1, DdiMatConstGetId("MatConstWind", 1));
    EXPECT_STREQ("MatConstWind", DdiMatConstGetName(first + 1));
    EXPECT_STREQ("matconstfog", DdiMatConstGetName(first + 2));
    // An id not handed out yet gives an empty string, not null. This holds only while no other
    // name is requested after the third one.
    EXPECT_STREQ("", DdiMatConstGetName(first + 3));
    EXPECT_STREQ("", DdiMatConstGetName(0xFFFFFFFF));
}

TEST(GrMatConst, RegisterConflictsAreLoggedAndTheSmallerCountKept) {
    CLogLines log;
    const uint32_t x = DdiMatConstGetId("MatConstX", 1);
    EXPECT_EQ(x, DdiMatConstGetId("MatConstX", 4));
    EXPECT_EQ(x, DdiMatConstGetId("MatConstX", 4));
    EXPECT_EQ(x, DdiMatConstGetId("MatConstX", 1));
    const uint32_t y = DdiMatConstGetId("MatConstY", 4);
    EXPECT_EQ(y, DdiMatConstGetId("MatConstY", 1));
    EXPECT_EQ(y, DdiMatConstGetId("MatConstY", 4));
    // X starts at 1, so both requests for 4 are logged and the last request for 1 is silent. Y
    // starts at 4; the request for 1 is logged and lowers the count, so asking for 4 again now
    // conflicts with 1.
    EXPECT_EQ((Lines{
        L"2:Constant MatConstX already specified as 1 registers not 4.",
        L"2:Constant MatConstX already specified as 1 registers not 4.",
        L"2:Constant MatConstY already specified as 4 registers not 1.",
        L"2:Constant MatConstY already specified as 1 registers not 4.",
    }), log.Take());
}

TEST(GrMatConst, NamesWithTheSameHashStayApart) {
    // Two names that hash alike: a lookup must compare the names themselves.
    std::unordered_map<uint32_t, std::string> seen;
    std::string a, b;
    for (unsigned i = 0; a.empty(); ++i) {
        ASSERT_LT(i, 2000000u) << "no two names hashed alike";
        const std::string name = "MatConstHash" + std::to_string(i);
        // emplace keeps the earlier name when the hash is already present, which yields the pair.
        // A well-spread 32-bit hash gives about 465 such pairs among two million names, so the
        // limit is generous.
        auto found = seen.emplace(StrHashA(name.c_str()), name);
        if (!found.second) {
            a = found.first->second;
            b = name;
        }
    }
    const uint32_t idA = GrMatConstGetId(a.c_str());
    const uint32_t idB = GrMatConstGetId(b.c_str());
    EXPECT_NE(idA, idB);
    EXPECT_EQ(idA, GrMatConstGetId(a.c_str()));
    EXPECT_EQ(idB, GrMatConstGetId(b.c_str()));
    EXPECT_EQ(b, DdiMatConstGetName(idB));
}
