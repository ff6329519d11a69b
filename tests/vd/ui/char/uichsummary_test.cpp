// The character summary: the stored bytes against the realm's packer (summarywriter.py
// writes its seeded cases to VD_CHAR_SUMMARY), the record's special forms, Update's
// comparison and storing rules.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "support/pageend.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/char/uichsummary.h"

namespace {

std::vector<uint8_t> FromHex (const std::string & hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
        bytes.push_back((uint8_t)strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

std::string ToHex (const uint8_t * bytes, unsigned count) {
    std::string hex;
    for (unsigned i = 0; i < count; ++i) {
        char pair[3];
        snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        hex += pair;
    }
    return hex;
}

std::vector<uint32_t> Words (const MissionCliSummaryForm & form) {
    std::vector<uint32_t> words(28);
    memcpy(words.data(), &form, sizeof(form));
    return words;
}

FILE * OpenCases () {
    const char * path = getenv("VD_CHAR_SUMMARY");
    return path ? fopen(path, "r") : nullptr;
}

// Every seeded case of the realm's packer: read or refused alike, the same stale flag,
// the same 28 words and, packed again, the same bytes. The bytes end where readable
// memory ends, so a reader looking past them faults.
TEST(UiChSummary, StoredBytesReadAndPackAsTheRealmsPacker) {
    FILE * file = OpenCases();
    ASSERT_TRUE(file) << "VD_CHAR_SUMMARY names summarywriter.py's cases";
    CPageEndBuffer guarded(1024);
    char line[1024];
    unsigned cases = 0, read = 0;
    while (fgets(line, sizeof(line), file)) {
        if (!strncmp(line, "pack ", 5))
            continue;
        char stored[200] = {}, packed[200] = {};
        unsigned ok = 0, stale = 0, w[28] = {};
        const int fields = sscanf(line, "%199s %u %u %199s %u %u %u %u %u %u %u %u %u %u %u %u %u %u %u %u %u %u %u %u %u "
            "%u %u %u %u %u %u %u", stored, &ok, &stale, packed, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7],
            &w[8], &w[9], &w[10], &w[11], &w[12], &w[13], &w[14], &w[15], &w[16], &w[17], &w[18], &w[19], &w[20],
            &w[21], &w[22], &w[23], &w[24], &w[25], &w[26], &w[27]);
        ASSERT_GE(fields, 2) << line;
        ++cases;
        const std::vector<uint8_t> bytes = FromHex(stored);
        const uint8_t * at = guarded.Place(bytes.data(), bytes.size());
        MissionCliSummaryForm form;
        uint32_t gotStale = 7;
        const bool got = MissionCliCharSummaryUnpack((unsigned)bytes.size(), at, &form, &gotStale);
        ASSERT_EQ(ok != 0, got) << "bytes " << stored;
        CCharSummary summary;
        uint32_t summaryStale = 7;
        EXPECT_EQ(got, summary.Unpack((unsigned)bytes.size(), at, &summaryStale)) << stored;
        if (!got) {
            EXPECT_EQ(0u, gotStale);
            EXPECT_EQ(std::vector<uint32_t>(28, 0), Words(form)) << "zeroed: " << stored;
            EXPECT_EQ(0u, summary.m_appearance);
            EXPECT_EQ(1u, summary.m_chapter);
            EXPECT_EQ(CHAR_SUMMARY_LOCATION_NONE, summary.m_locationCode);
            continue;
        }
        ASSERT_EQ(32, fields) << line;
        ++read;
        EXPECT_EQ(stale, gotStale) << stored;
        EXPECT_EQ(stale, summaryStale) << stored;
        EXPECT_EQ(std::vector<uint32_t>(w, w + 28), Words(form)) << "bytes " << stored;
        TArray<uint8_t> again;
        summary.Pack(&again);
        EXPECT_EQ(std::string(packed), ToHex(again.Ptr(), again.Count())) << "bytes " << stored;
    }
    fclose(file);
    EXPECT_GT(cases, 100u);
    EXPECT_GT(read, 40u) << "every version reads";
}

// Forms of fields wider than the record keeps (all 32 bits random) pack to the realm's
// bytes: each field cut to its width, 37 + 5n bytes.
TEST(UiChSummary, PackCutsEveryFieldAsTheRealmsPacker) {
    FILE * file = OpenCases();
    ASSERT_TRUE(file) << "VD_CHAR_SUMMARY names summarywriter.py's cases";
    char line[1024];
    unsigned packs = 0;
    while (fgets(line, sizeof(line), file)) {
        if (strncmp(line, "pack ", 5))
            continue;
        uint32_t w[28] = {};
        char expected[200] = {};
        const char * at = line + 5;
        int used = 0;
        for (uint32_t & word : w) {
            ASSERT_EQ(1, sscanf(at, "%u%n", &word, &used)) << line;
            at += used;
        }
        ASSERT_EQ(1, sscanf(at, "%199s", expected)) << line;
        ++packs;
        MissionCliSummaryForm form;
        memcpy(&form, w, sizeof(form));
        TArray<uint8_t> bytes;
        bytes.Add(0xAB);                // appended after what the array holds
        MissionCliCharSummaryPack(form, &bytes);
        ASSERT_EQ(1u + 37u + 5u * form.itemCount, bytes.Count()) << line;
        EXPECT_EQ(0xAB, bytes[0]);
        EXPECT_EQ(std::string(expected), ToHex(bytes.Ptr() + 1, bytes.Count() - 1)) << line;
    }
    fclose(file);
    EXPECT_GT(packs, 20u);
}

// The record's byte layouts, from the description (not the realm's packer).
TEST(UiChSummary, VersionsAndLimitsOfTheStoredForm) {
    uint8_t v6[37] = { 6 };
    MissionCliSummaryForm form;
    uint32_t stale = 9;
    ASSERT_TRUE(MissionCliCharSummaryUnpack(37, v6, &form, &stale)) << "n = 0 in 37 bytes";
    EXPECT_EQ(0u, form.itemCount);
    EXPECT_EQ(0u, stale);
    EXPECT_FALSE(MissionCliCharSummaryUnpack(36, v6, &form, &stale)) << "a byte short";
    v6[0] = 7;
    EXPECT_FALSE(MissionCliCharSummaryUnpack(37, v6, &form, &stale)) << "a newer version";
    v6[0] = 2;
    EXPECT_FALSE(MissionCliCharSummaryUnpack(37, v6, &form, &stale)) << "older than 3";
    EXPECT_FALSE(MissionCliCharSummaryUnpack(1, v6, &form, nullptr));
    EXPECT_FALSE(MissionCliCharSummaryUnpack(0, nullptr, &form, nullptr));

    // Version 3 of a profession 8: chapter 2, stale; its word at 12 is dropped, the
    // visibility flag set on the way up.
    uint8_t v3[41] = { 3, 0, 0x2A, 0, 5, 0, 0, 0 };
    const uint32_t appearance = 8u << 20 | 0x11;
    memcpy(v3 + 8, &appearance, 4);
    memset(v3 + 12, 0xEE, 4);
    v3[16] = 0x77;
    v3[32] = 1;
    v3[33] = 0x34, v3[34] = 0x12, v3[35] = 9;
    ASSERT_TRUE(MissionCliCharSummaryUnpack(sizeof(v3), v3, &form, &stale));
    EXPECT_EQ(1u, stale);
    EXPECT_EQ(2u, form.chapter);
    EXPECT_EQ(appearance, form.appearance);
    EXPECT_EQ(0x2Au, form.mapId);
    EXPECT_EQ(5u, form.locationCode);
    EXPECT_EQ(0x77u, form.guildKey[0]);
    EXPECT_EQ(1u, form.visFlag);
    ASSERT_EQ(1u, form.itemCount);
    EXPECT_EQ(0x1234u, form.compositeIds[0]);
    EXPECT_EQ(9u, form.dyes[0]);
    EXPECT_EQ(0u, form.dyeExtras[0]);

    // Version 5: items of four bytes, every extra 0, the visibility flag as stored.
    uint8_t v5[45] = { 5 };
    v5[28] = 3;                         // chapter 3, flag clear
    v5[32] = 2;
    v5[37] = 1, v5[41] = 2, v5[43] = 4;
    ASSERT_TRUE(MissionCliCharSummaryUnpack(sizeof(v5), v5, &form, &stale));
    EXPECT_EQ(0u, stale);
    EXPECT_EQ(3u, form.chapter);
    EXPECT_EQ(0u, form.visFlag);
    EXPECT_EQ(1u, form.compositeIds[0]);
    EXPECT_EQ(2u, form.compositeIds[1]);
    EXPECT_EQ(4u, form.dyes[1]);
    EXPECT_EQ(0u, form.dyeExtras[1]);
    EXPECT_FALSE(MissionCliCharSummaryUnpack(sizeof(v5) - 1, v5, &form, &stale)) << "the last item cut";
    v5[32] = 6;
    EXPECT_FALSE(MissionCliCharSummaryUnpack(sizeof(v5), v5, &form, &stale)) << "more than 5 items";
}

TEST(UiChSummary, InitAndTheShortForms) {
    CCharSummary summary;
    EXPECT_EQ(1u, summary.m_chapter);
    EXPECT_EQ(0x6E657762u, summary.m_locationCode);
    EXPECT_EQ(0u, summary.m_appearance);
    EXPECT_EQ(0u, summary.m_items.Count());
    EXPECT_FALSE(summary.HasGuildKey());

    // The 8-byte form takes the appearance and resets the location; the rest stays.
    const uint32_t key[4] = { 1, 2, 3, 4 }, ids[2] = { 10, 11 }, dyes[2] = { 3, 4 };
    const uint8_t extras[2] = { 0, 1 };
    ASSERT_TRUE(summary.Update(0, 1, 30, 99, key, 0x1234, 3, 2, ids, dyes, extras, 5, 20, 1));
    const uint8_t eight[8] = { 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF };
    uint32_t stale = 9;
    ASSERT_TRUE(summary.Unpack(8, eight, &stale));
    EXPECT_EQ(0u, stale);
    EXPECT_EQ(0x12345678u, summary.m_appearance);
    EXPECT_EQ(0u, summary.m_mapId);
    EXPECT_EQ(0x6E657762u, summary.m_locationCode);
    EXPECT_FALSE(summary.HasGuildKey());
    EXPECT_EQ(3u, summary.m_chapter);
    EXPECT_EQ(20u, summary.m_level);
    EXPECT_EQ(5u, summary.m_profSecondary);
    EXPECT_EQ(1u, summary.m_visFlag);
    EXPECT_EQ(2u, summary.m_items.Count());

    // A single zero byte: a character without a summary.
    const uint8_t zero = 0;
    ASSERT_TRUE(summary.Unpack(1, &zero, nullptr));
    EXPECT_EQ(0u, summary.m_appearance);
    EXPECT_EQ(2u, summary.m_items.Count());

    // Unreadable bytes reset what they name and keep PvP, the flag and the items.
    summary.m_isPvp = 1;
    const uint8_t bad[3] = { 9, 0, 0 };
    EXPECT_FALSE(summary.Unpack(3, bad, nullptr));
    EXPECT_EQ(1u, summary.m_chapter);
    EXPECT_EQ(0u, summary.m_level);
    EXPECT_EQ(0u, summary.m_profSecondary);
    EXPECT_EQ(1u, summary.m_isPvp);
    EXPECT_EQ(1u, summary.m_visFlag);
    EXPECT_EQ(2u, summary.m_items.Count());

    uint32_t id = 7, color = 7, extra = 7;
    EXPECT_TRUE(summary.GetItem(1, &id, &color, &extra));
    EXPECT_EQ(11u, id);
    EXPECT_EQ(4u, color);
    EXPECT_EQ(1u, extra);
}

TEST(UiChSummary, UpdateComparesStoresAndSkipsMapsNotRecorded) {
    const uint32_t key[4] = { 0, 0, 0, 9 }, none[4] = {}, ids[5] = { 1, 2, 3, 4, 5 }, dyes[5] = {};
    const uint8_t extras[5] = {};
    CCharSummary summary;
    ASSERT_TRUE(summary.Update(0, 1, 40, 8, key, 0x50, 2, 5, ids, dyes, extras, 0, 3, 0));
    EXPECT_FALSE(summary.Update(0, 1, 40, 8, key, 0x50, 2, 5, ids, dyes, extras, 0, 3, 1))
        << "the visibility flag counts for nothing";
    EXPECT_EQ(0u, summary.m_visFlag) << "and is not stored by an unchanged update";
    TArray<uint8_t> bytes;
    summary.Pack(&bytes);
    ASSERT_EQ(37u + 25u, bytes.Count());
    EXPECT_EQ(0u, bytes[29] & 0x40);

    // Without recordLocation the location stays whatever else changes.
    ASSERT_TRUE(summary.Update(0, 0, 41, 1, none, 0x51, 2, 5, ids, dyes, extras, 0, 3, 1));
    EXPECT_EQ(40u, summary.m_mapId);
    EXPECT_EQ(8u, summary.m_locationCode);
    EXPECT_TRUE(summary.HasGuildKey());
    EXPECT_EQ(1u, summary.m_visFlag);

    // A map whose row says it is not recorded keeps the old location; past the table
    // every map is stored.
    ConstMissionClientData unrecorded = ConstMissionEmptyRow();
    unrecorded.flags = 0x400;
    ConstMissionStandIn(42, unrecorded);
    EXPECT_TRUE(summary.Update(0, 1, 42, 2, none, 0x52, 2, 5, ids, dyes, extras, 0, 3, 1));
    EXPECT_EQ(40u, summary.m_mapId);
    EXPECT_EQ(8u, summary.m_locationCode);
    EXPECT_EQ(0x52u, summary.m_appearance);
    EXPECT_TRUE(summary.Update(0, 1, MISSIONS + 5, 2, none, 0x52, 2, 5, ids, dyes, extras, 0, 3, 1));
    EXPECT_EQ(MISSIONS + 5, summary.m_mapId);
    EXPECT_FALSE(summary.HasGuildKey());
    ConstMissionStandInReset();

    // A PvP character's chapter 1 is stored as 0, so the same update differs again.
    EXPECT_TRUE(summary.Update(1, 0, 0, 0, none, 0x52, 1, 0, ids, dyes, extras, 0, 3, 1));
    EXPECT_EQ(0u, summary.m_chapter);
    EXPECT_TRUE(summary.Update(1, 0, 0, 0, none, 0x52, 1, 0, ids, dyes, extras, 0, 3, 1));

    // Items compare one by one; past the count GetItem gives zeros.
    const uint32_t ids2[5] = { 1, 2, 3, 4, 6 };
    EXPECT_TRUE(summary.Update(1, 0, 0, 0, none, 0x52, 1, 5, ids, dyes, extras, 0, 3, 1));
    EXPECT_TRUE(summary.Update(1, 0, 0, 0, none, 0x52, 1, 5, ids2, dyes, extras, 0, 3, 1));
    uint32_t id = 7, color = 7, extra = 7;
    EXPECT_FALSE(summary.GetItem(5, &id, &color, &extra));
    EXPECT_EQ(0u, id);
    EXPECT_EQ(0u, color);
    EXPECT_EQ(0u, extra);
    EXPECT_EQ(0u, summary.GetPrimaryProfession());
}

} // namespace
