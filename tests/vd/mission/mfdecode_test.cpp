// The manifests' file-id lists: the delta coding, counts and malformed lists.
#include <gtest/gtest.h>
#include <vector>
#include "vd/mission/missionmanifest.h"

namespace {

// Runs a table of encoded byte lists through MissionCliDecodeIdList and checks both its verdict
// and the ids it leaves in the output array. A list is a little-endian 16-bit count, a 32-bit
// first id, then one step for each further id.
typedef std::vector<uint8_t>  Bytes;
typedef std::vector<uint32_t> Ids;

bool Decode (const Bytes & bytes, Ids * out) {
    TArray<uint32_t> ids;
    ids.Add(99);                                // whatever was there goes
    const bool ok = MissionCliDecodeIdList((unsigned)bytes.size(), bytes.data(), &ids);
    // Copied after a refusal too, so the table can demand that a refused list leaves no ids:
    // neither the 99 nor any decoded before the fault.
    out->assign(ids.Ptr(), ids.Ptr() + ids.Count());
    return ok;
}

TEST(ManifestList, DecodesEachStepWidthAndRefusesListsNotExactlyTheirCount) {
    // In the first row, step 0 adds 1 to the id 10; then 254 with the 16-bit value 1 adds 1 + 255,
    // giving 11 + 256 = 267.
    static const struct Case {
        const char * what;
        Bytes        bytes;
        bool         ok;
        Ids          ids;
    } s_cases[] = {
        { "one-byte steps and a 254 step", { 3, 0, 0x0A, 0, 0, 0, 0x00, 0xFE, 0x01, 0x00 }, true, { 10, 11, 267 } },
        { "no bytes: an empty list", {}, true, {} },
        { "count 0 reads nothing more", { 0, 0, 1, 2, 3, 4, 5, 6, 7 }, true, {} },
        { "a single id", { 1, 0, 0x78, 0x56, 0x34, 0x12 }, true, { 0x12345678 } },
        { "a 253 step adds 254", { 2, 0, 1, 0, 0, 0, 253 }, true, { 1, 255 } },
        { "a 255 step adds its u32", { 2, 0, 1, 0, 0, 0, 255, 0x00, 0x00, 0x01, 0x00 }, true, { 1, 0x10001 } },
        { "a 254 step of 0xFFFF adds 65790", { 2, 0, 0, 0, 0, 0, 254, 0xFF, 0xFF }, true, { 0, 65790 } },
        { "one byte", { 1 }, false, {} },
        { "a count without the first id", { 1, 0, 1, 2, 3 }, false, {} },
        { "fewer ids than the count", { 3, 0, 1, 0, 0, 0, 0 }, false, {} },
        { "more ids than the count", { 1, 0, 1, 0, 0, 0, 0 }, false, {} },
        { "a 254 step cut short", { 2, 0, 1, 0, 0, 0, 254, 1 }, false, {} },
        { "a 255 step cut short", { 2, 0, 1, 0, 0, 0, 255, 1, 0, 0 }, false, {} },
    };
    for (const Case & c : s_cases) {
        Ids ids;
        EXPECT_EQ(c.ok, Decode(c.bytes, &ids)) << c.what;
        EXPECT_EQ(c.ids, ids) << c.what;
    }
}

} // namespace
