// Build template codes: the smallest skill code bit by bit, our packer's seeded cases
// (templatecode.py, from the codes' description) read alike, the rules a code must keep,
// headers without a version, text around a code, the secondary profession's use, the
// client's own codes for the packer to read back, and a seeded fuzz.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "accttest.h"
#include "support/fuzzseed.h"
#include "vd/account/acctstore.h"
#include "vd/const/constitem.h"
#include "vd/const/constskill.h"

using accttest::FieldsToCode;
using accttest::Skills;

namespace {

// The decoders check professions, attributes, skills and items against the game's constant tables,
// so those tables must be loaded before a test body runs. Loading and unloading around each test
// keeps one test's tables from leaking into the next.
class AccountTemplateTest : public ::testing::Test {
protected:
    void SetUp () override { accttest::LoadGameData(); }
    void TearDown () override { ConstGameDataUnload(); }
};

// Views a record as 32-bit words so that gtest can compare whole records and print the words that
// differ. The byte count must be a multiple of 4: the vector holds bytes / 4 words while memcpy
// copies all the bytes.
std::vector<uint32_t> Words (const void * record, size_t bytes) {
    std::vector<uint32_t> words(bytes / 4);
    memcpy(words.data(), record, bytes);
    return words;
}

// Widens one character at a time without any code page, which suits template codes because their
// alphabet is plain ASCII.
std::wstring Wide (const std::string & text) {
    return std::wstring(text.begin(), text.end());
}

// The cast drops everything above the low byte, so the result is exact for codes and only
// approximate for other text, such as the tails put into failure messages.
std::string Narrow (const wchar_t code[]) {
    std::string text;
    for (; *code; ++code)
        text += (char)*code;
    return text;
}

// Fields of a skill code after its header: p = 0, the professions, the attributes
// (4-bit ids), s = 0 and the eight skills.
std::vector<std::pair<unsigned, uint32_t>> SkillBody (uint32_t primary, uint32_t secondary,
                                                      std::vector<std::pair<uint32_t, uint32_t>> attribs,
                                                      std::vector<uint32_t> skills, unsigned attribWidth = 2) {
    // The attribute count has four bits, so a body can claim at most 15 pairs. The last field here
    // is the width of the attribute ids less 4: the default 2 announces 6-bit ids, enough for
    // values up to 63 and so for the out-of-range id 51 used below.
    std::vector<std::pair<unsigned, uint32_t>> fields = { {2, 0}, {4, primary}, {4, secondary},
                                                          {4, (uint32_t)attribs.size()}, {4, attribWidth} };
    for (const auto & a : attribs) {
        fields.push_back({attribWidth + 4, a.first});
        fields.push_back({4, a.second});
    }
    // Short lists are filled up with 0, the empty skill, and anything past eight is dropped,
    // because a code has no skill count and its reader expects exactly eight.
    skills.resize(8);
    // The width field holds the skill width less 8, so 4 announces the 12 bits that each skill
    // takes below. Both must change together. Twelve bits reach 4095, which leaves room for the
    // refused skill 3422.
    fields.push_back({4, 4});
    for (uint32_t skill : skills)
        fields.push_back({12, skill});
    return fields;
}

// Takes the body by value and puts the type and then the version in front of it, so a caller can
// reuse one body under several headers.
std::vector<std::pair<unsigned, uint32_t>> Header (uint32_t type, uint32_t version,
                                                   std::vector<std::pair<unsigned, uint32_t>> body) {
    body.insert(body.begin(), {{4, type}, {4, version}});
    return body;
}

// One item: slot, PvP item, colour and unlocks, 9-bit widths.
struct Item {
    uint32_t slot, pvpItem, color;
    std::vector<uint32_t> unlocks;
};
// The two leading 9s announce the widths of PvP items and unlocks, and must match the 9-bit fields
// written below. Nine bits reach 511, so the out-of-range values 340 and 390 still fit and it is
// the reader that has to refuse them. The 3-bit item count allows at most seven items, the 2-bit
// unlock count at most three unlocks.
std::vector<std::pair<unsigned, uint32_t>> EquipBody (std::vector<Item> items) {
    std::vector<std::pair<unsigned, uint32_t>> fields = { {4, 9}, {4, 9}, {3, (uint32_t)items.size()} };
    for (const Item & item : items) {
        // The colour stands between the unlock count and the unlocks themselves, although the
        // record keeps it after them.
        fields.insert(fields.end(), { {3, item.slot}, {9, item.pvpItem}, {2, (uint32_t)item.unlocks.size()}, {4, item.color} });
        for (uint32_t unlock : item.unlocks)
            fields.push_back({9, unlock});
    }
    return fields;
}

// The 94 bits are 8 of header, 2 for p, 4 for each profession, 4 for the attribute count, 4 for
// each of the two width fields, and eight skills of 8 bits: 30 + 64. That fills 12 bytes with 2
// bits left over, and 96 bits make exactly 16 characters of 6 bits.
TEST_F(AccountTemplateTest, SmallestSkillCodeIs94BitsIn16Characters) {
    const AccountTemplateDataSkill data = Skills(1, 0);
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    AccountTemplateWriteSkills(&writer, data);
    // The last byte receives only 94 - 88 = 6 bits, so the writer has to be flushed before the
    // bytes are counted.
    writer.Flush();
    ASSERT_EQ(12u, bytes.Count());
    // 14 and 0, p 0, primary 1 in four bits: 0x0E then 0x04; everything after is zero.
    EXPECT_EQ(0x0E, bytes[0]);
    // Fields fill each byte from its low bit. The two bits of p come first, so the primary
    // profession 1 starts at bit 2 and gives 1 << 2 = 4.
    EXPECT_EQ(0x04, bytes[1]);
    for (unsigned i = 2; i < 12; ++i)
        EXPECT_EQ(0, bytes[i]) << i;
    wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    AccountCliTemplateEncodeSkills(data, code);
    // Characters also take their bits from the low end. The first six bits are 14, the letter O;
    // the next six hold the rest of the version, p and the low half of the primary profession,
    // whose lowest bit lands at position 4 and gives 16, the letter Q.
    EXPECT_STREQ(L"OQAAAAAAAAAAAAAA", code);

    AccountTemplateDataSkill back;
    uint32_t error = 0;
    ASSERT_TRUE(AccountCliTemplateDecodeSkills(code, &back, &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_NONE, error);
    EXPECT_EQ(Words(&data, sizeof(data)), Words(&back, sizeof(back)));
    EXPECT_EQ(ACCOUNT_TEMPLATE_CODE_SKILLS, AccountCliTemplateGetCodeType(code));
}

// Every case of our packer: the kind's reader and the reader of any kind answer as the
// packer's reader does, with the same words, and what was read encodes to the code the
// packer's writer makes of it (the same code for the writer's own).
TEST_F(AccountTemplateTest, PackersCasesReadAlike) {
    FILE * file = fopen(accttest::DataPath("codes.txt").c_str(), "r");
    ASSERT_TRUE(file) << "templatecode.py cases";
    char line[4096];
    unsigned cases = 0, valid = 0;
    while (fgets(line, sizeof(line), file)) {
        char kind = 0, code[1024] = {}, again[1024] = {};
        unsigned ok = 0, any = 0;
        int used = 0;
        // All five fields have to be present even for a refused code, so such a line needs some
        // text in the place of the encoded code as well. The widths of 1023 leave room for the
        // terminator, and %n is not counted in the result; it marks where the record's words
        // begin.
        ASSERT_EQ(5, sscanf(line, " %c %1023s %u %u %1023s%n", &kind, code, &ok, &any, again, &used)) << line;
        std::vector<uint32_t> words;
        for (const char * p = line + used; ; ) {
            char * end;
            const unsigned long word = strtoul(p, &end, 10);
            // strtoul leaves the end pointer at the start when no digits follow, which is how the
            // end of the line is recognised.
            if (end == p)
                break;
            words.push_back((uint32_t)word);
            p = end;
        }
        ++cases;
        const std::wstring wide = Wide(code);
        // 99 is a starting value that neither expected result uses, so the check below also shows
        // that the decoder sets the error on success as well as on failure.
        uint32_t error = 99;
        wchar_t encoded[ACCOUNT_TEMPLATE_CODE_CHARS] = {};
        bool got;
        std::vector<uint32_t> read;
        if (kind == 'S') {
            AccountTemplateDataSkill data;
            // The record starts out as 0xCD bytes so that any word the decoder leaves untouched
            // shows up in the comparison, including unused attribute, skill and item places.
            memset(&data, 0xCD, sizeof(data));
            got = AccountCliTemplateDecodeSkills(wide.c_str(), &data, &error);
            read = Words(&data, sizeof(data));
            if (got)
                AccountCliTemplateEncodeSkills(data, encoded);
        }
        else {
            ASSERT_EQ('E', kind) << line;
            AccountTemplateDataEquip data;
            memset(&data, 0xCD, sizeof(data));
            got = AccountCliTemplateDecodeEquipment(wide.c_str(), &data, &error);
            read = Words(&data, sizeof(data));
            if (got)
                AccountCliTemplateEncodeEquipment(data, encoded);
        }
        ASSERT_EQ(ok != 0, got) << line;
        EXPECT_EQ(got ? ACCOUNT_TEMPLATE_ERROR_NONE : ACCOUNT_TEMPLATE_ERROR_CODE, error) << code;
        // Compared for refused codes too, so the case file must list the words of the record a
        // failed decode leaves behind.
        EXPECT_EQ(words, read) << line;
        EXPECT_EQ(any, AccountCliTemplateGetCodeType(wide.c_str())) << line;
        if (got) {
            ++valid;
            // This is compared with the writer's code and not with the code that was read, because
            // the same record can be written with wider fields than needed or be followed by other
            // text.
            EXPECT_EQ(std::string(again), Narrow(encoded)) << line;
        }
    }
    fclose(file);
    // The two minimums keep the test from passing on an empty or shortened case file, or on one
    // that holds almost nothing but refusals.
    EXPECT_GT(cases, 1000u);
    EXPECT_GT(valid, 500u);
}

// The rules of a skill code, one broken at a time; the record is all zero afterwards.
TEST_F(AccountTemplateTest, SkillCodesBreakingARuleAreRefused) {
    // Primary 1 (attributes 17*..21, skill 13), secondary 2 (22, 23*, 24, 25, skill 14).
    static const struct Case {
        // Each refused case keeps its other fields valid, so that only the named rule can be the
        // cause. Rank 12 beside rank 13 pins the limit from both sides, and the four-bit rank
        // field can carry values up to 15, so the limit does not come from the format.
        const char * what;
        uint32_t primary, secondary;
        std::vector<std::pair<uint32_t, uint32_t>> attribs;
        std::vector<uint32_t> skills;
        bool valid;
    } s_cases[] = {
        { "both professions' own", 1, 2, { {17, 12}, {22, 3} }, { 13, 14, 7, 0, 1 }, true },
        { "primary 0", 0, 2, {}, {}, false },
        { "primary 11", 11, 2, {}, {}, false },
        { "secondary 11", 1, 11, {}, {}, false },
        { "a third profession's attribute", 1, 2, { {13, 1} }, {}, false },
        { "an attribute of no profession", 1, 2, { {26, 1} }, {}, false },
        { "attribute 51", 1, 2, { {51, 1} }, {}, false },
        { "the secondary's primary-only attribute", 1, 2, { {23, 1} }, {}, false },
        { "rank 13", 1, 2, { {17, 13} }, {}, false },
        { "rank 12", 1, 2, { {17, 12} }, {}, true },
        { "a third profession's skill", 1, 2, { }, { 15 }, false },
        { "a skill not for templates", 1, 2, { }, { 100 }, false },
        { "skill 3422", 1, 2, { }, { 3422 }, false },
        { "any profession's skill", 1, 0, { }, { 7, 8 }, true },
    };
    for (const Case & c : s_cases) {
        // The code is built field by field and not with the client's encoder, so the invalid
        // values reach the decoder exactly as listed.
        const std::wstring code = FieldsToCode(Header(14, 0, SkillBody(c.primary, c.secondary, c.attribs, c.skills)));
        AccountTemplateDataSkill data;
        memset(&data, 0xCD, sizeof(data));
        uint32_t error = 99;
        EXPECT_EQ(c.valid, AccountCliTemplateDecodeSkills(code.c_str(), &data, &error)) << c.what;
        EXPECT_EQ(c.valid ? ACCOUNT_TEMPLATE_ERROR_NONE : ACCOUNT_TEMPLATE_ERROR_CODE, error) << c.what;
        if (!c.valid)
            EXPECT_EQ(std::vector<uint32_t>(35, 0), Words(&data, sizeof(data))) << c.what;
        else
            EXPECT_EQ(c.primary, data.profPrimary) << c.what;
    }

    // Twelve or more attributes: twelve pairs are read, never more, and the code fails.
    std::vector<std::pair<uint32_t, uint32_t>> fifteen(15, {17, 1});
    // Fifteen is the highest count four bits can hold, which makes it the strongest test that
    // reading stops at the record's twelve places.
    std::vector<std::pair<unsigned, uint32_t>> fields = Header(14, 0, SkillBody(1, 0, fifteen, {}));
    AccountTemplateDataSkill data;
    EXPECT_FALSE(AccountCliTemplateDecodeSkills(FieldsToCode(fields).c_str(), &data, nullptr));
}

// The valid case sits on the upper limits: seven items, PvP item 339, unlock 389 and colour 13,
// each accepted where the next value up is refused or cannot be written. It also skips slot 6, so
// slots need not be consecutive. Colours have a gap: 0 and 2 to 13 pass, 1 does not.
TEST_F(AccountTemplateTest, EquipmentCodesBreakingARuleAreRefused) {
    static const struct Case {
        const char * what;
        std::vector<Item> items;
        bool valid;
    } s_cases[] = {
        { "seven items", { {0, 1, 0, {}}, {1, 2, 2, {1}}, {2, 3, 3, {1, 2}}, {3, 339, 13, {389, 0, 5}},
                           {4, 5, 9, {}}, {5, 6, 4, {}}, {7, 7, 5, {}} }, true },
        { "no items", {}, true },
        { "colour 1", { {0, 1, 1, {}} }, false },
        { "colour 14", { {0, 1, 14, {}} }, false },
        { "PvP item 340", { {0, 340, 0, {}} }, false },
        { "unlock 390", { {0, 1, 0, {3, 390}} }, false },
    };
    for (const Case & c : s_cases) {
        const std::wstring code = FieldsToCode(Header(15, 0, EquipBody(c.items)));
        AccountTemplateDataEquip data;
        memset(&data, 0xCD, sizeof(data));
        uint32_t error = 99;
        EXPECT_EQ(c.valid, AccountCliTemplateDecodeEquipment(code.c_str(), &data, &error)) << c.what;
        EXPECT_EQ(c.valid ? ACCOUNT_TEMPLATE_ERROR_NONE : ACCOUNT_TEMPLATE_ERROR_CODE, error) << c.what;
        if (c.valid) {
            // This one has to stop the test on failure, since the loop below indexes the decoded
            // items by the expected count.
            ASSERT_EQ(c.items.size(), data.itemCount) << c.what;
            for (size_t i = 0; i < c.items.size(); ++i) {
                EXPECT_EQ(c.items[i].pvpItem, data.items[i].pvpItem) << c.what;
                EXPECT_EQ(c.items[i].unlocks.size(), data.items[i].upgradeCount) << c.what;
            }
        }
        else {
            EXPECT_EQ(std::vector<uint32_t>(50, 0), Words(&data, sizeof(data))) << c.what;
        }
    }
}

// Headers: 14 and 15 need version 0; other types carry no version. The reader of any kind
// takes 1 as equipment and everything else as skills; the typed readers read their body.
TEST_F(AccountTemplateTest, HeadersWithAndWithoutVersion) {
    const auto skillBody = SkillBody(1, 2, { {18, 4} }, { 13, 14 });
    const auto equipBody = EquipBody({ {2, 30, 0, {7}} });
    // Writes the type with no version field after it. The body then starts four bits earlier than
    // it does behind a type of 14 or 15.
    auto typeOnly = [] (uint32_t type, std::vector<std::pair<unsigned, uint32_t>> body) {
        body.insert(body.begin(), {4, type});
        return FieldsToCode(body);
    };
    AccountTemplateDataSkill skills;
    AccountTemplateDataEquip equip;

    const std::wstring skillsAt0 = typeOnly(0, skillBody);
    EXPECT_EQ(ACCOUNT_TEMPLATE_CODE_SKILLS, AccountCliTemplateGetCodeType(skillsAt0.c_str()));
    EXPECT_TRUE(AccountCliTemplateDecodeSkills(skillsAt0.c_str(), &skills, nullptr));
    // A reader that took a version here would read the whole body four bits out of place, so the
    // decoded attribute shows that the header length was right, which the return value alone would
    // not.
    EXPECT_EQ(18u, skills.attrib[0]);

    const std::wstring equipAt1 = typeOnly(1, equipBody);
    EXPECT_EQ(ACCOUNT_TEMPLATE_CODE_EQUIP, AccountCliTemplateGetCodeType(equipAt1.c_str()));
    EXPECT_TRUE(AccountCliTemplateDecodeEquipment(equipAt1.c_str(), &equip, nullptr));
    EXPECT_EQ(30u, equip.items[0].pvpItem);
    EXPECT_EQ(7u, equip.items[0].unlock[0]);
    // The skill reader takes type 1 as its own body, the equipment reader type 0.
    EXPECT_TRUE(AccountCliTemplateDecodeSkills(typeOnly(1, skillBody).c_str(), &skills, nullptr));
    EXPECT_TRUE(AccountCliTemplateDecodeEquipment(typeOnly(0, equipBody).c_str(), &equip, nullptr));

    // Versions other than 0, and the other kind's type.
    EXPECT_EQ(ACCOUNT_TEMPLATE_CODE_INVALID, AccountCliTemplateGetCodeType(FieldsToCode(Header(14, 1, skillBody)).c_str()));
    EXPECT_EQ(ACCOUNT_TEMPLATE_CODE_INVALID, AccountCliTemplateGetCodeType(FieldsToCode(Header(15, 2, equipBody)).c_str()));
    // The typed readers accept both types without a version but not each other's versioned type:
    // 15 fails as skills and 14 fails as equipment.
    EXPECT_FALSE(AccountCliTemplateDecodeSkills(FieldsToCode(Header(14, 1, skillBody)).c_str(), &skills, nullptr));
    EXPECT_FALSE(AccountCliTemplateDecodeSkills(FieldsToCode(Header(15, 0, equipBody)).c_str(), &skills, nullptr));
    EXPECT_FALSE(AccountCliTemplateDecodeEquipment(FieldsToCode(Header(14, 0, skillBody)).c_str(), &equip, nullptr));
    EXPECT_EQ(ACCOUNT_TEMPLATE_CODE_INVALID, AccountCliTemplateGetCodeType(L""));
}

// The code ends at the first character outside the alphabet; a code cut inside a field
// is refused.
TEST_F(AccountTemplateTest, TextAroundACode) {
    wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    const AccountTemplateDataSkill data = Skills(6, 1, { {8, 10}, {12, 2}, {18, 1} }, { 30, 31, 13, 0, 7 });
    AccountCliTemplateEncodeSkills(data, code);
    AccountTemplateDataSkill back;
    // Some tails hold letters of the alphabet after the stop character. They must not be joined to
    // the code, so a line break or an equals sign ends it for good and is not skipped.
    for (const wchar_t * tail : { L"", L" and more text", L"==", L"\r\nOQAA", L"\x00e9xyz", L"=AAAA" }) {
        const std::wstring text = std::wstring(code) + tail;
        ASSERT_TRUE(AccountCliTemplateDecodeSkills(text.c_str(), &back, nullptr)) << Narrow(tail);
        EXPECT_EQ(Words(&data, sizeof(data)), Words(&back, sizeof(back)));
    }
    // Cut inside the last skill, inside the attribute pairs and inside the header.
    const std::wstring full = code;
    // Eight characters carry 48 bits, while the attribute pairs begin at bit 26 (8 of header, 10
    // for p and the professions, 8 for the count and id width). Two characters carry 12 bits and
    // stop halfway through the primary profession.
    for (size_t keep : { full.size() - 3, (size_t)8, (size_t)2 }) {
        uint32_t error = 99;
        EXPECT_FALSE(AccountCliTemplateDecodeSkills(full.substr(0, keep).c_str(), &back, &error)) << keep;
        EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_CODE, error);
    }
    // Spaces before a code end it before it starts.
    EXPECT_FALSE(AccountCliTemplateDecodeSkills((L" " + full).c_str(), &back, nullptr));
}

// A secondary profession counts as used as soon as one of its attributes is listed, even at rank
// 0, or one of its skills is set. Skill 7 belongs to any profession and does not count. The skill
// case uses the eighth place, so a scan that stops early would fail, and the last case shows that
// attributes beyond the count are ignored.
TEST_F(AccountTemplateTest, SecondaryProfessionInUse) {
    static const struct Case {
        const char * what;
        AccountTemplateDataSkill data;
        uint32_t uses;
    } s_cases[] = {
        { "no secondary", Skills(1, 0, { {17, 5} }, { 13 }), 0 },
        { "nothing of the secondary", Skills(1, 2, { {17, 5} }, { 13, 7 }), 0 },
        { "an attribute of rank 0", Skills(1, 2, { {17, 5}, {24, 0} }, { 13 }), 1 },
        { "a skill", Skills(1, 2, {}, { 0, 0, 0, 0, 0, 0, 0, 14 }), 1 },
        { "an attribute past the count", [] { AccountTemplateDataSkill d = Skills(1, 2, { {17, 1} }); d.attrib[1] = 22; return d; }(), 0 },
    };
    for (const Case & c : s_cases) {
        EXPECT_EQ(c.uses, AccountCliTemplateUsesSecondary(c.data)) << c.what;
        AccountTemplateDataSkill cleared = c.data;
        AccountCliTemplateClearUnusedSecondary(&cleared);
        EXPECT_EQ(c.uses ? c.data.profSecondary : 0u, cleared.profSecondary) << c.what;
        // Clearing may change the secondary profession and nothing else. The 8 bytes left out are
        // the two professions, so this relies on them being the first members, directly before the
        // attribute count.
        EXPECT_EQ(0, memcmp(&c.data.attribCount, &cleared.attribCount, sizeof(cleared) - 8)) << c.what;
    }
}

// Random valid records of the fixture's skills and the PvP tables' bounds: decode then
// encode is the identity, and each code goes to VD_ACCOUNT_CODES_OUT for our packer's
// reader (templatecode.py check) once the program has run.
TEST_F(AccountTemplateTest, ClientCodesForThePackersReader) {
    // The fixed seed gives the same records on every run. Adding, removing or reordering a draw
    // changes all the records after it.
    std::mt19937 rng(16171);
    auto pick = [&rng] (uint32_t n) { return (uint32_t)(rng() % n); };
    char outPath[MAX_PATH] = {};
    // The variable must be set: GetEnvironmentVariableA returns 0 when it is not, and the test
    // then fails instead of skipping the output.
    ASSERT_TRUE(GetEnvironmentVariableA("VD_ACCOUNT_CODES_OUT", outPath, MAX_PATH));
    FILE * out = fopen(outPath, "w");
    ASSERT_TRUE(out) << outPath;
    // Indexed by profession, one skill for each. Entry 0 is a skill open to any profession, so a
    // record without a secondary profession can use the table without a special case.
    static const uint32_t s_professionSkill[11] = { 7, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22 };
    for (int i = 0; i < 300; ++i) {
        wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
        std::string words;
        // Odd rounds make equipment and even rounds make skills, 150 of each. The record starts
        // zeroed because the comparison covers all its words, including the items and unlocks
        // beyond the counts.
        if (i % 2) {
            AccountTemplateDataEquip data = {};
            data.itemCount = pick(8);
            for (uint32_t k = 0; k < data.itemCount; ++k) {
                AccountTemplateItem & item = data.items[k];
                item.slot = pick(8);
                item.pvpItem = pick(ITEM_PVP_ITEM_COUNT);
                item.upgradeCount = pick(4);
                for (uint32_t u = 0; u < item.upgradeCount; ++u)
                    item.unlock[u] = pick(ITEM_PVP_UNLOCK_COUNT);
                // Yields 0 or a value from 2 to 13, the colours a code may hold, and so never the
                // refused 1 or 14.
                item.color = pick(2) ? 0 : 2 + pick(12);
            }
            AccountCliTemplateEncodeEquipment(data, code);
            AccountTemplateDataEquip back;
            ASSERT_TRUE(AccountCliTemplateDecodeEquipment(code, &back, nullptr)) << Narrow(code);
            ASSERT_EQ(Words(&data, sizeof(data)), Words(&back, sizeof(back))) << Narrow(code);
            for (uint32_t w : Words(&data, sizeof(data)))
                words += " " + std::to_string(w);
            fprintf(out, "E %s%s\n", Narrow(code).c_str(), words.c_str());
        }
        else {
            const uint32_t primary = 1 + pick(10);
            // Zero means no secondary profession. The draw may also repeat the primary one, and
            // such records have to survive the round trip too.
            const uint32_t secondary = pick(11);
            std::vector<std::pair<uint32_t, uint32_t>> attribs;
            std::vector<uint32_t> skills;
            // Walking the ids upwards lists the attributes in rising order and without duplicates.
            // The cap of eleven stays below the twelve pairs at which a code is refused.
            for (uint32_t a = 0; a < CHAR_ATTRIBS && attribs.size() < 11; ++a) {
                const uint32_t owner = ConstAttribGetProfession(a);
                const bool allowed = owner == primary || (owner == secondary && !ConstAttribIsPrimaryOnly(a));
                if (allowed && pick(2))
                    attribs.push_back({a, pick(13)});
            }
            for (int k = 0; k < 8; ++k)
                skills.push_back(pick(3) ? s_professionSkill[pick(2) ? primary : secondary] : 0);
            AccountTemplateDataSkill data = Skills(primary, secondary, attribs, skills);
            AccountCliTemplateEncodeSkills(data, code);
            AccountTemplateDataSkill back;
            ASSERT_TRUE(AccountCliTemplateDecodeSkills(code, &back, nullptr)) << Narrow(code);
            ASSERT_EQ(Words(&data, sizeof(data)), Words(&back, sizeof(back))) << Narrow(code);
            wchar_t again[ACCOUNT_TEMPLATE_CODE_CHARS];
            AccountCliTemplateEncodeSkills(back, again);
            // Encoding what was decoded must give the same text, so one record has one code from
            // this writer.
            ASSERT_STREQ(code, again);
            for (uint32_t w : Words(&data, sizeof(data)))
                words += " " + std::to_string(w);
            fprintf(out, "S %s%s\n", Narrow(code).c_str(), words.c_str());
        }
    }
    fclose(out);
}

// Cut, flipped and random codes: never a crash, never a write past the record (guard
// words after it), and whatever is taken is a record the writer accepts and reads back.
TEST_F(AccountTemplateTest, FuzzedCodes) {
    const unsigned seed = FuzzSeed();
    // Adds the seed to every failure message below, so that a failing run can be repeated with it.
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    static const char s_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    wchar_t skillCode[ACCOUNT_TEMPLATE_CODE_CHARS], equipCode[ACCOUNT_TEMPLATE_CODE_CHARS];
    AccountCliTemplateEncodeSkills(Skills(1, 2, { {17, 12}, {18, 3}, {22, 9} }, { 13, 14, 1, 2, 7, 8, 11, 0 }), skillCode);
    AccountTemplateDataEquip equipData = {};
    equipData.itemCount = 7;
    for (uint32_t k = 0; k < 7; ++k)
        equipData.items[k] = { k, 10 + k, 3, { 1, 2, 3 }, 0 };
    AccountCliTemplateEncodeEquipment(equipData, equipCode);

    // The guard words follow the record in the same struct, so a decoder that writes past its
    // record changes them.
    struct { AccountTemplateDataSkill data; uint32_t guard[16]; } skills;
    struct { AccountTemplateDataEquip data; uint32_t guard[16]; } equip;
    const std::vector<uint32_t> guard(16, 0xA5A5A5A5);
    unsigned taken = 0;
    for (int i = 0; i < 20000; ++i) {
        std::wstring code = (i & 1) ? equipCode : skillCode;
        // The three ways reach different depths: a cut ends the input inside some field, a few
        // replaced characters leave most of a valid code in place, and random text mostly tests
        // the header and the stop character.
        switch (rng() % 3) {
            case 0: code.resize(rng() % (code.size() + 1)); break;
            case 1:
                for (unsigned n = 1 + rng() % 3; n--; )
                    code[rng() % code.size()] = s_alphabet[rng() % 64];
                break;
            default:
                // Up to 119 characters, each overwritten below. About one in eight is drawn from
                // all values under 0x3000, which may include 0 and so end the string early.
                code.resize(rng() % 120);
                for (wchar_t & c : code)
                    c = rng() % 8 ? s_alphabet[rng() % 64] : (wchar_t)(rng() % 0x3000);
                break;
        }
        memset(skills.guard, 0xA5, sizeof(skills.guard));
        memset(equip.guard, 0xA5, sizeof(equip.guard));
        // Both typed readers get every code, whatever it was made from, so each also meets bodies
        // of the other kind.
        const bool s = AccountCliTemplateDecodeSkills(code.c_str(), &skills.data, nullptr);
        const bool e = AccountCliTemplateDecodeEquipment(code.c_str(), &equip.data, nullptr);
        const uint32_t kind = AccountCliTemplateGetCodeType(code.c_str());
        ASSERT_EQ(guard, std::vector<uint32_t>(skills.guard, skills.guard + 16)) << i;
        ASSERT_EQ(guard, std::vector<uint32_t>(equip.guard, equip.guard + 16)) << i;
        // The invalid kind is the highest value the call may return, so this bounds the answer for
        // any input.
        ASSERT_LE(kind, ACCOUNT_TEMPLATE_CODE_INVALID);
        wchar_t again[ACCOUNT_TEMPLATE_CODE_CHARS];
        if (s) {
            ++taken;
            AccountCliTemplateEncodeSkills(skills.data, again);
            AccountTemplateDataSkill back;
            ASSERT_TRUE(AccountCliTemplateDecodeSkills(again, &back, nullptr));
            // Only records are compared, not texts, since a changed code may carry wider fields or
            // trailing characters that the writer would not produce.
            ASSERT_EQ(Words(&skills.data, sizeof(back)), Words(&back, sizeof(back)));
        }
        if (e) {
            ++taken;
            AccountCliTemplateEncodeEquipment(equip.data, again);
            AccountTemplateDataEquip back;
            ASSERT_TRUE(AccountCliTemplateDecodeEquipment(again, &back, nullptr));
            ASSERT_EQ(Words(&equip.data, sizeof(back)), Words(&back, sizeof(back)));
        }
    }
    // Without this the loop could pass with every code refused and the round trips never run. A
    // code taken by both readers counts twice.
    EXPECT_GT(taken, 100u);
}

} // namespace
