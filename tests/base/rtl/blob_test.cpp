#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "base/rtl/array.h"
#include "base/rtl/blob.h"

// Test blobs are text: each step appends its version digit, so the result shows the
// path it took.
static int AppendStep (unsigned bytes, const void * data, void * user, TArray<uint8_t> * out) {
    unsigned version = (unsigned)(((const uint8_t *)data)[bytes - 1] - '0');
    out->AddRange((const uint8_t *)data, bytes);
    out->Add((uint8_t)('0' + version + 1));
    if (user)
        ++*(int *)user;
    return 1;
}

static int FailAfterWriting (unsigned, const void *, void *, TArray<uint8_t> * out) {
    out->AddRange((const uint8_t *)"junk", 4);
    return 0;
}

static std::string Text (const TArray<uint8_t> & a) {
    return std::string((const char *)a.Ptr(), a.Count());
}

TEST(BlobUpgrade, RunsTheChain) {
    const BlobUpgradeProc procs[] = { AppendStep, AppendStep, AppendStep, AppendStep };
    static const struct Case { unsigned from, to; const char * blob, * result; unsigned reached; } s_cases[] = {
        { 0, 4, "0",  "01234", 4 },   // an even number of steps ends in out
        { 1, 4, "1",  "1234",  4 },   // an odd number ends in the scratch array
        { 2, 2, "2",  "2",     2 },   // nothing to do: copied unchanged
        { 3, 1, "3",  "3",     3 },
    };
    for (const Case & c : s_cases) {
        TArray<uint8_t> out;
        out.AddRange((const uint8_t *)"stale", 5);
        int calls = 0;
        EXPECT_EQ(c.reached, BlobUpgrade((unsigned)strlen(c.blob), c.blob, c.from, c.to, procs, &calls, &out))
            << "case " << (&c - s_cases);
        EXPECT_EQ(c.result, Text(out)) << "case " << (&c - s_cases);
        EXPECT_EQ((int)(c.reached - c.from), calls) << "case " << (&c - s_cases);
    }
}

TEST(BlobUpgrade, StopsAtGapsAndFailures) {
    // A failing step leaves the last good version, not its partial output.
    static const struct Case { BlobUpgradeProc procs[4]; unsigned reached; const char * result; } s_cases[] = {
        { { AppendStep, nullptr, AppendStep, AppendStep },       1, "01" },
        { { AppendStep, AppendStep, FailAfterWriting, nullptr }, 2, "012" },   // failed writing into out
        { { AppendStep, FailAfterWriting, nullptr, nullptr },    1, "01" },    // failed writing into scratch
        { { FailAfterWriting, nullptr, nullptr, nullptr },       0, "0" },     // nothing done: the input
        { { nullptr, nullptr, nullptr, nullptr },                0, "0" },
    };
    for (const Case & c : s_cases) {
        TArray<uint8_t> out;
        EXPECT_EQ(c.reached, BlobUpgrade(1, "0", 0, 4, c.procs, nullptr, &out)) << "case " << (&c - s_cases);
        EXPECT_EQ(c.result, Text(out)) << "case " << (&c - s_cases);
    }
}

TEST(BlobUpgradeDeath, SourceInsideOut) {
    EXPECT_EXIT({
        const BlobUpgradeProc procs[] = { AppendStep };
        TArray<uint8_t> out;
        out.AddRange((const uint8_t *)"0", 1);
        BlobUpgrade(1, out.Ptr(), 0, 1, procs, nullptr, &out);
    }, ::testing::ExitedWithCode(1), "Alloc");
}
