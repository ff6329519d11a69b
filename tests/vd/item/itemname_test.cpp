// Item names and descriptions: the coded strings the builder makes from an item's fields
// and code words (text ids and parameters, shown structurally by itemnametest.h), the
// cached short cuts, gold texts, PvP names, and code words from a hostile server.
#include <random>
#include "itemtest.h"
#include "itemnametest.h"
#include "support/fuzzseed.h"
#include "vd/char/gamedatafile.h"
#include "vd/const/constgamedata.h"
#include "vd/const/constchar.h"
#include "vd/const/constskill.h"

using namespace itemtest;
using itemname::Render;

namespace {

// The one item that Make describes anew for each case.
const uint32_t ITEM = 5;
// Shows up as 5000 in the expected strings, since Render prints text ids as numbers.
const TextId   BASE = 5000;             // the base name's text
// Bits 19 and 18, between the 18-bit argument and the id at bit 20, so they can be or-ed into any
// code word without changing either. GROUP_END closes a group of words; a HIDDEN word adds nothing
// to the description.
const uint32_t GROUP_END = 0x80000, HIDDEN = 0x40000;
const uint32_t SKILL = 10, SKILL_NAME = 7001, SKILL_DESC = 7000;

// Modifier 7's name part: an item attribute index, and which part it names.
uint32_t NameWord (uint32_t attribute, bool suffix = false, bool name = false) {
    // Bit 0 tells suffix from prefix, the attribute index fills bits 1 to 16, and bit 17 marks a
    // name of its own. NameWord(42) has 84 in its low bits, so the word is 0x700054.
    return 7u << 20 | attribute << 1 | (suffix ? 1 : 0) | (name ? 0x20000 : 0);
}

std::string S (uint32_t id) {
    return std::to_string(id);
}

// These ask the constant tables for the text id, so the expected strings follow the loaded game
// data. They work only between SetUp and TearDown, while that data is loaded.
std::string Attr (uint32_t a)   { return S(ConstAttribGetNameText(a)); }
std::string Damage (uint32_t d) { return S(ConstCharGetDamageText(d)); }
std::string Kind (uint32_t k)   { return S(ConstCharGetKindText(k)); }
std::string Cond (uint32_t c)   { return S(ConstCharGetConditionText(c)); }
std::string TypeName (uint32_t t) { return S(ItemCliTypeGetNameText(t)); }

// The cases fill this by position: words, type, flags, quantity, unit value. { {}, 20, 0, 1, 250 }
// is an item without words, of type 20, with quantity 1 and unit value 250. A new field belongs at
// the end, or the rows shift.
struct NamedItem {
    std::vector<uint32_t> words;
    uint32_t type = 2;
    uint32_t flags = 0;
    uint32_t quantity = 1;
    uint32_t unitValue = 0;
};

// Most tests call Make, which sends the detail and with it builds the cached texts, and then ask
// for a name or a description and compare its rendered structure. Render shows text
// id{parameter:value}, with + between the pieces.
class ItemNameTest : public CItemTest {
protected:
    // The realm's game data gives the constant texts: attributes, item attributes (every
    // seventh), descriptions (every fifth), dye colours.
    void SetUp () override {
        CItemTest::SetUp();
        const std::vector<uint8_t> data = ReadFixture();
        // The assertion stops the set-up when the fixture cannot be read, instead of letting the
        // cases fail one by one on absent texts.
        ASSERT_TRUE(ConstGameDataLoad(data.data(), (unsigned)data.size())) << "VD_CHAR_DATA: " << FixtureDir();
        ConstSkill row = ConstSkillEmptyRow(SKILL);
        row.nameText = SKILL_NAME;
        row.shortDescText = SKILL_DESC;
        // The values at attribute ranks 0 and 15; others lie on the line through them. Rank 8
        // gives 10 + 30 * 8 / 15 = 26, and rank 23 goes past the top to 10 + 30 * 23 / 15 = 56,
        // the numbers in the skill rows below.
        row.firstValue[0] = 10;
        row.firstValue[1] = 40;
        row.flags = 0x10000;
        ConstSkillStandIn(row);
    }
    void TearDown () override {
        // Undoes SetUp in reverse: the game data goes before the base fixture.
        ConstGameDataUnload();
        CItemTest::TearDown();
    }

    // Sends a 357, so a later call replaces the words and texts of the same item. The name data is
    // a coded text id and not plain letters, which would log a line and show as a literal. A
    // failed assertion here leaves only Make; the caller goes on.
    void Make (const NamedItem & item) {
        itemfeed::Summary s;
        s.type = item.type;
        s.flags = item.flags;
        s.unitValue = item.unitValue;
        itemfeed::DescribeDetail(ITEM, s, item.quantity, TextFromId(BASE), item.words);
        ASSERT_TRUE(ItemCliIsDetailKnown(ITEM));
    }
    // Format 0 means no colours and no optional lines. An item without anything to describe
    // compares as the empty string.
    std::string Description (const NamedItem & item, uint32_t format = 0, uint32_t extra = 0) {
        Make(item);
        return Render(ItemCliGetDescription(ITEM, format, extra));
    }
    // Quantity 0 asks for the item's own quantity; another value takes its place.
    std::string Name (const NamedItem & item, uint32_t format = 0, uint32_t quantity = 0) {
        Make(item);
        return Render(ItemCliGetName(ITEM, format, quantity));
    }
    // The "Item name:" lines logged since the last call.
    unsigned Faults () {
        // Take empties the log, so each call starts a new count and also discards the lines it
        // does not count.
        unsigned count = 0;
        for (const std::wstring & line : m_log.Take())
            count += line.find(L"Item name:") != std::wstring::npos;
        return count;
    }
};

// One row per modifier: the words (one group), and the description built with no format
// flags (no colours), on a type 2 item with no data flags unless the row says otherwise.
TEST_F(ItemNameTest, EachModifierAddsItsTextsAndParameters) {
    // Modifier 528 gives a plain line with the value 7. Modifiers that only add a condition need a
    // line to hang on, so their rows end with this word and expect line7 followed by a 2472
    // condition.
    const std::string line7 = "2436{10:2372,1:7}";
    const std::string A5 = Attr(5), A3 = Attr(3);
    struct Case {
        // The source line of the row, printed on failure, since the rows have no names.
        int line;
        NamedItem item;
        // Pieces joined by +2+ are separate lines. Some values are derived: 515 shows 100 minus
        // its argument, so 30 gives 70 and 100 gives 0; 585 shows what lies above 100, so 130
        // gives 30 and 90 gives no line; 527 with 0x3FB is -5 and shows 5 in another text.
        std::string expected;
        uint32_t format = 0;
        // Only the 573 rows set it. With arguments 50 and 10 an extra of 10 gives 10 + (50 - 10) *
        // 10 / 20 = 30. With 2 and 10 and an extra of 1 the difference wraps to 4294967288, and a
        // twentieth of that plus 10 is 214748374.
        uint32_t extra = 0;
    } const cases[] = {
        { __LINE__, { { Code(528, 0, 7) } }, line7 },
        { __LINE__, { { Code(1, 5, 3), Code(528, 0, 7) } }, line7 + "+2472{10:2473{10:" + A5 + ",1:3}}" },
        { __LINE__, { { Code(3), Code(528, 0, 7) } }, line7 + "+2472{10:2477}" },
        { __LINE__, { { Code(4), Code(528, 0, 7) } }, line7 + "+2472{10:2480}" },
        { __LINE__, { { Code(5, 3), Code(528, 0, 7) } }, line7 + "+2472{10:2476{10:" + Damage(3) + "}}" },
        { __LINE__, { { Code(5, 20), Code(528, 0, 7) } }, line7 + "+2472{10:2476{10:3}}" },
        { __LINE__, { { Code(6, 5) } }, "2474{10:2389,1:5}" },
        { __LINE__, { { Code(6, 5) | 0x80000000, Code(528, 0, 7) } }, line7 + "+2472{10:2473{10:2390,1:5}}" },
        { __LINE__, { { Code(8, 4), Code(528, 0, 7) } }, line7 + "+2472{10:2479{10:" + Kind(4) + "}}" },
        { __LINE__, { { Code(9), Code(528, 0, 7) } }, line7 + "+2472{10:2484}" },
        { __LINE__, { { Code(10), Code(528, 0, 7) } }, line7 + "+2472{10:2496}" },
        { __LINE__, { { Code(11, 2), Code(528, 0, 7) } }, line7 + "+2472{10:52124{10:931}}" },
        { __LINE__, { { Code(11, 13), Code(528, 0, 7) } }, line7 },
        { __LINE__, { { Code(12), Code(528, 0, 7) } }, line7 + "+2472{10:2489}" },
        { __LINE__, { { Code(13), Code(528, 0, 7) } }, line7 + "+2472{10:2495}" },
        { __LINE__, { { Code(14, 3, 9), Code(528, 0, 7) } }, line7 + "+2472{10:2483{10:" + A3 + ",1:9}}" },
        { __LINE__, { { Code(15, 5), Code(528, 0, 7) } }, line7 + "+2472{10:27726{1:5}}" },
        { __LINE__, { { Code(16, 5), Code(528, 0, 7) } }, line7 + "+2472{10:31874{1:5}}" },
        { __LINE__, { { Code(17), Code(528, 0, 7) } }, line7 + "+2472{10:2490}" },
        { __LINE__, { { Code(18), Code(528, 0, 7) } }, line7 + "+2472{10:52062}" },
        { __LINE__, { { Code(19), Code(528, 0, 7) } }, line7 + "+2472{10:52064}" },
        { __LINE__, { { Code(20, 29), Code(528, 0, 7) } }, line7 + "+2472{10:52125{10:51773}}" },
        { __LINE__, { { Code(513, 0, 4) } }, "2430{10:2372,1:4}+2472{10:2484}" },
        { __LINE__, { { Code(514, 0, 4) } }, "2430{10:2372,1:4}+2472{10:2485}" },
        { __LINE__, { { Code(515, 30) } }, "2431{10:2374,1:70}" },
        { __LINE__, { { Code(515, 100) } }, "2431{10:2374,1:0}" },
        { __LINE__, { { Code(516, 30) } }, "2431{10:2375,1:70}" },
        { __LINE__, { { Code(517, 0, 3) } }, "2431{10:2379,1:3}" },
        { __LINE__, { { Code(518, 0, 3) } }, "2431{10:2380,1:3}" },
        { __LINE__, { { Code(519, 5, 3) } }, "2430{10:56143,1:3}+2472{10:2439{10:2376,1:5}}" },
        { __LINE__, { { Code(521, 5, 3) } }, "2430{10:56143,1:3}+2472{10:2488}" },
        { __LINE__, { { Code(525, 5, 3) } }, "2430{10:2386,1:3}" },
        { __LINE__, { { Code(527, 5) } }, "2436{10:2372,1:5}" },
        { __LINE__, { { Code(527, 0x3FB) } }, "2430{10:2372,1:5}" },
        { __LINE__, { { Code(529, 3, 7) } }, line7 + "+2472{10:2476{10:" + Damage(3) + "}}" },
        { __LINE__, { { Code(532, 4, 7) } }, line7 + "+2472{10:2479{10:" + Kind(4) + "}}" },
        { __LINE__, { { Code(538, 5, 7) } }, line7 + "+2472{10:2492{10:2386,1:5}}" },
        { __LINE__, { { Code(539, 5, 7) } }, line7 + "+2472{10:2491{10:2386,1:5}}" },
        { __LINE__, { { Code(540, 5, 7) } }, line7 + "+2472{10:2488}" },
        { __LINE__, { { Code(541, 5) } }, "2437{10:2374,1:5}" },
        { __LINE__, { { Code(542, 5, 2) } }, "2436{10:" + A5 + ",1:2}+2472{10:2482}" },
        { __LINE__, { { Code(543, 5, 2) } }, "2436{10:" + A5 + ",1:2}+2472{10:2481}" },
        { __LINE__, { { Code(544, 5) } }, "2432{10:2375}+2472{10:2439{10:2376,1:5}}" },
        { __LINE__, { { Code(545, 5, 3) } }, "2433{10:2375,11:" + A3 + "}+2472{10:2439{10:2376,1:5}}" },
        { __LINE__, { { Code(546, 5) } }, "2436{10:2382,1:5}" },
        { __LINE__, { { Code(547, 5, 3) } }, "2437{10:2380,1:3}" },
        { __LINE__, { { Code(548, 0x3FB) } }, "2431{10:2382,1:5}" },
        { __LINE__, { { Code(548, 5) } }, "2437{10:2382,1:5}" },
        { __LINE__, { { Code(549, 5, 3) } }, "2437{10:2380,1:3}+2472{10:2478}" },
        { __LINE__, { { Code(551, 5, 3) } }, "2437{10:2380,1:3}+2472{10:2492{10:2386,1:5}}" },
        { __LINE__, { { Code(554, 5, 3) } }, "2437{10:2380,1:3}+2472{10:2490}" },
        { __LINE__, { { Code(555, 5, 3) } }, "2466{1:3}" },
        { __LINE__, { { Code(556, 5) } }, "2436{10:2071,1:5}" },
        { __LINE__, { { Code(557, 5, 3) } }, "2436{10:2383,1:3}" },
        { __LINE__, { { Code(558, 0x3FB) } }, "2430{10:2072,1:5}" },
        { __LINE__, { { Code(559, 5, 3) } }, "2436{10:2383,1:3}+2472{10:2487}" },
        { __LINE__, { { Code(560, 5, 3) } }, "2436{10:2383,1:3}+2472{10:2492{10:2386,1:5}}" },
        { __LINE__, { { Code(561, 5, 3) } }, "2436{10:2383,1:3}+2472{10:2491{10:2386,1:5}}" },
        { __LINE__, { { Code(563, 5) } }, "2436{10:2069,1:5}" },
        { __LINE__, { { Code(565, 5) } }, "2436{10:2070,1:5}" },
        { __LINE__, { { Code(564, 5) } }, "2436{10:2386,1:5}" },
        { __LINE__, { { Code(568, 5) } }, "2436{10:2386,1:5}+2472{10:2490}" },
        { __LINE__, { { Code(569, 5, 3) } }, "2433{10:2392,11:" + A3 + "}+2472{10:2439{10:2376,1:5}}" },
        { __LINE__, { { Code(570, 5, 1), Code(580, 2) | GROUP_END, Code(564, 6) } },
          "2432{10:2392}+2464{1:2}+2472{10:2439{10:2376,1:5}}+2+2436{10:2386,1:6}" },
        { __LINE__, { { Code(571, 5, 3) } }, "2465+2472{10:2439{10:2376,1:3}}" },
        { __LINE__, { { Code(572, 5) } }, "2438{10:2372,1:5}" },
        { __LINE__, { { Code(573, 50, 10) } }, "2440{10:2372,1:10,2:50}+2472{10:51163}" },
        { __LINE__, { { Code(573, 50, 10) } }, "2438{10:2372,1:30}+2472{10:51163}", 0, 10 },
        // Unsigned: (2 - 10) wraps before the division.
        { __LINE__, { { Code(573, 2, 10) } }, "2438{10:2372,1:214748374}+2472{10:51163}", 0, 1 },
        { __LINE__, { { Code(574, 5, 3) } }, "2437{10:2373,1:3}" },
        { __LINE__, { { Code(575, 5, 3) } }, "2437{10:2373,1:3}+2472{10:2439{10:2376,1:5}}" },
        { __LINE__, { { Code(577, 5, 3) } }, "2436{10:" + A5 + ",1:1}+2472{10:2497{1:3}}" },
        { __LINE__, { { Code(579, 5, 2), Wide(578, SKILL) } },
          "2436{10:" + A5 + ",1:2}+2472{10:2494{10:" + S(SKILL_NAME) + "}}" },
        { __LINE__, { { Code(580, 5) } }, "2464{1:5}" },
        { __LINE__, { { Wide(581, 70000) } }, "2438{10:2377,1:70000}" },
        { __LINE__, { { Wide(582, SKILL) } }, "2468{10:" + S(SKILL_NAME) + "}+2472{10:2481}" },
        { __LINE__, { { Wide(583, SKILL) } }, "2471{10:" + S(SKILL_NAME) + "}+2472{10:2481}" },
        { __LINE__, { { Code(584, 9, 3) } }, "2440{10:2382,1:3,2:9}" },
        { __LINE__, { { Code(587, 4), Code(584, 9, 3) } }, "2441{10:2382,11:" + Damage(4) + ",1:3,2:9}" },
        { __LINE__, { { Code(587, 4) }, 8 }, "2443{10:2380,11:" + Damage(4) + "}" },
        { __LINE__, { { Code(585, 130) } }, "2437{10:2380,1:30}" },
        { __LINE__, { { Code(585, 90) } }, "" },
        { __LINE__, { { Code(589, 1) } }, "2442{10:2378,11:" + S(ConstItemGetColorText(1)) + "}" },
        { __LINE__, { { Code(589, 0) } }, "" },
        { __LINE__, { { Code(593, 5, 3) } }, "2438{10:2384,1:3}" },
        { __LINE__, { { Code(594, 5, 3) } }, "2438{10:2388,1:5}" },
        { __LINE__, { { Code(596, 5, 3) } }, "2439{10:2391,1:3}" },
        // Skill lines: ranks 1, 2, 3 at attribute ranks 0, 8 and 15 of 10..40.
        { __LINE__, { { Wide(600, SKILL) } }, "8{10:7000{1:10}}+2472{10:8{10:2481}}" },
        { __LINE__, { { Wide(600, SKILL), Wide(601, 2) } }, "8{10:7000{1:40}}+2472{10:8{10:2481}}" },
        { __LINE__, { { 638u << 20 | 1 << 16 | SKILL } }, "8{10:7000{1:26}}+2472{10:8{10:2481}}" },
        // Rank 4 goes on past the scale's top: attribute rank 23.
        { __LINE__, { { 638u << 20 | 3 << 16 | SKILL } }, "8{10:7000{1:56}}+2472{10:8{10:2481}}" },
        { __LINE__, { { Wide(600, SKILL), Wide(601, 3) } }, "8{10:7000{1:56}}+2472{10:8{10:2481}}" },
        { __LINE__, { { Code(602, 5, 3) } }, "2467+2472{10:2439{10:2376,1:3}}" },
        { __LINE__, { { Code(606, 1) } }, "", 0 },
        { __LINE__, { { Code(606, 1) } }, "2448", 0x20 },
        { __LINE__, { { Code(607) } }, "2470" },
        { __LINE__, { { Code(608) } }, "2469" },
        { __LINE__, { { Code(609, 2) }, 5 }, "69415{10:69418}" },
        // Type hints and type names stand in colour 0.
        { __LINE__, { { Code(609, 2) }, 5 }, "2366{10:69415{10:69418}}", 1 },
        { __LINE__, { { Code(603, 2) } }, "2366{10:37404{10:" + TypeName(2) + "}}", 1 },
        { __LINE__, { { Code(603, 2) }, 8, 0x4000000 }, "37404{10:56363{10:" + TypeName(2) + "}}" },
        { __LINE__, { { Code(603, 1) } }, "" },
        { __LINE__, { { Code(609, 2) } }, "" },
        { __LINE__, { { Code(610) } }, "2505" },
        { __LINE__, { { Code(611, 1) } }, "2444" },
        { __LINE__, { { Code(611, 10) } }, "" },
        { __LINE__, { { Code(613, 5) } }, "2436{10:2071,1:5}" },
        { __LINE__, { { Code(619, 5) } }, "2436{10:56143,1:5}" },
        { __LINE__, { { Code(615, 5, 3) } }, "2449{1:5}" },
        // Tiered lines by type: once (4, 13, 16), three times (7), twice (19), else three tiers.
        { __LINE__, { { Code(620, 5, 3) }, 4 }, "2436{10:2383,1:3}" },
        { __LINE__, { { Code(621, 5, 3) }, 7 }, "2436{10:2386,1:15}" },
        { __LINE__, { { Code(629, 5, 3) }, 19 }, "53729{10:" + Damage(3) + ",1:10}" },
        { __LINE__, { { Code(646, 5, 3) }, 16 }, "53729{10:" + Damage(3) + ",1:5}" },
        { __LINE__, { { Code(620, 5, 3) } },
          "2436{10:2383,1:9}+2472{10:51815}+2+2436{10:2383,1:6}+2472{10:51816}+2+2436{10:2383,1:3}+2472{10:51817}" },
        { __LINE__, { { Code(622, 5) } },
          "2436{10:2372,1:5}+2472{10:27726{1:1}}+2+2436{10:2372,1:5}+2472{10:27726{1:3}}+2+"
          "2436{10:2372,1:5}+2472{10:27726{1:5}}" },
        { __LINE__, { { Code(623, 5) } },
          "2436{10:2372,1:5}+2472{10:31874{1:1}}+2+2436{10:2372,1:5}+2472{10:31874{1:2}}+2+"
          "2436{10:2372,1:5}+2472{10:31874{1:3}}" },
        { __LINE__, { { Code(626, 5) } },
          "2436{10:2372,1:5}+2472{10:52063{1:1}}+2+2436{10:2372,1:5}+2472{10:52063{1:3}}+2+"
          "2436{10:2372,1:5}+2472{10:52063{1:5}}" },
        { __LINE__, { { Code(624, 5, 2) } },
          "2436{10:2372,1:5}+2472{10:2473{10:2094,1:2}}+2+2436{10:2372,1:5}+2472{10:2473{10:2096,1:2}}+2+"
          "2436{10:2372,1:5}+2472{10:2473{10:2100,1:2}}+2+2436{10:2372,1:5}+2472{10:2473{10:2102,1:2}}" },
        { __LINE__, { { Code(625, 5, 2) } },
          "2436{10:2372,1:5}+2472{10:52126{10:931,1:1}}+2+2436{10:2372,1:5}+2472{10:52126{10:931,1:2}}+2+"
          "2436{10:2372,1:5}+2472{10:52126{10:931,1:3}}+2+2436{10:2372,1:5}+2472{10:52126{10:931,1:4}}" },
        { __LINE__, { { Code(625, 5, 13) } }, "" },
        { __LINE__, { { Code(627, 5) } },
          "2436{10:2372,1:5}+2472{10:2491{10:2386,1:80}}+2+2436{10:2372,1:5}+2472{10:2491{10:2386,1:60}}+2+"
          "2436{10:2372,1:5}+2472{10:2491{10:2386,1:40}}+2+2436{10:2372,1:5}+2472{10:2491{10:2386,1:20}}" },
        { __LINE__, { { Code(628, 5) } }, "2436{10:2372,1:5}+2472{10:53730}" },
        { __LINE__, { { Code(631, 2, 3) } },
          "2471{10:" + Cond(3) + "}+2472{10:2482}+2+2471{10:" + Cond(2) + "}+2472{10:2482}" },
        { __LINE__, { { Code(631, 9, 3) } }, "" },
        { __LINE__, { { Wide(632, 10) } }, S(ConstItemGetDescriptionText(10)) },
        // The requirement of modifier 633 (attribute 5, value 9), wherever it stands.
        { __LINE__, { { Code(635, 12), Code(633, 5, 9) } }, "2438{10:2372,1:12}+2472{10:2473{10:" + A5 + ",1:9}}" },
        { __LINE__, { { Code(633, 5, 9), Code(634, 9, 3) } }, "2440{10:2382,1:3,2:9}+2472{10:2473{10:" + A5 + ",1:9}}" },
        { __LINE__, { { Code(633, 46, 9), Code(634, 9, 3) } },
          "2440{10:2382,1:3,2:9}+2472{10:2473{10:2078,1:9}}+2+2440{10:2382,1:3,2:9}+2472{10:2473{10:2080,1:9}}+2+"
          "2440{10:2382,1:3,2:9}+2472{10:2473{10:2082,1:9}}+2+2440{10:2382,1:3,2:9}+2472{10:2473{10:2084,1:9}}" },
        { __LINE__, { { Code(633, 5, 9), Code(636, 5) } }, "2436{10:2071,1:5}+2472{10:2473{10:" + A5 + ",1:9}}" },
        { __LINE__, { { Code(633, 45, 9), Code(636, 5) } },
          "2436{10:2071,1:5}+2472{10:2473{10:2104,1:9}}+2+2436{10:2071,1:5}+2472{10:2473{10:2078,1:9}}+2+"
          "2436{10:2071,1:5}+2472{10:2473{10:2092,1:9}}+2+2436{10:2071,1:5}+2472{10:2473{10:2098,1:9}}+2+"
          "2436{10:2071,1:5}+2472{10:2473{10:2146,1:9}}" },
        { __LINE__, { { Code(633, 5, 9), Code(637, 5) } }, "2436{10:2069,1:5}+2472{10:2473{10:" + A5 + ",1:9}}" },
        { __LINE__, { { Code(639, 5) } }, "2430{10:56143,1:5}" },
        { __LINE__, { { Code(640, 5) } }, "56260{10:2375}+2472{10:2439{10:2376,1:5}}" },
        { __LINE__, { { Code(633, 3, 9), Code(642, 5) } }, "2433{10:2392,11:" + A3 + "}+2472{10:2439{10:2376,1:5}}" },
        { __LINE__, { { Code(633, 5, 9), Code(641, 5) } }, "2436{10:2372,1:5}+2472{10:2473{10:" + A5 + ",1:9}}" },
        { __LINE__, { { Code(643, 5) } }, "2436{10:56454,1:1}+2472{10:2439{10:2376,1:5}}" },
        { __LINE__, { { Code(644, 0, 3) } }, "2436{10:56454,1:3}+2472{10:2481}" },
        { __LINE__, { { Code(644, 0, 3) | GROUP_END, Code(542, 3, 1) } },
          "2436{10:" + A3 + ",1:3}+2472{10:2481}+2+2436{10:" + A3 + ",1:1}+2472{10:2482}" },
        { __LINE__, { { Code(645, 3) } }, "2471{10:" + Cond(3) + "}+2472{10:2481}" },
        { __LINE__, { { Code(645, 9) } }, "" },
        { __LINE__, { { Wide(649, 0x3FFFB) } }, "2430{10:2069,1:5}" },
        { __LINE__, { { Code(700, 5, 3), Code(2, 5, 3) } }, "" },
    };
    for (const Case & c : cases) {
        EXPECT_EQ(c.expected, Description(c.item, c.format, c.extra)) << "line " << c.line;
        // Arguments inside their tables must log nothing, and the call also clears the log for the
        // next row.
        EXPECT_EQ(0u, Faults()) << "line " << c.line;
    }
}

// Lines that come from the type, the data flags or the format and not from code words. Some rows
// differ in one input only, such as type 11 with and without flag 0x20, to show which input picks
// the text.
TEST_F(ItemNameTest, PreambleAndClosingLines) {
    struct Case {
        int line;
        NamedItem item;
        uint32_t format;
        // The value rows split the amount by thousands: 3 * 500 is 1500, shown as 1 and 500. The
        // largest stack would pass 32 bits, so it is held at 4294967295, shown as 4294967 and 295.
        // In the last row the words come in the reverse of the order in which the lines appear.
        std::string expected;
    } const cases[] = {
        { __LINE__, { {}, 2, 0x800000 }, 0, "2453" },
        { __LINE__, { {}, 2, 2u << 26 }, 0, "55327" },
        { __LINE__, { {}, 2, 0x4002 }, 0, "70534" },
        { __LINE__, { {}, 0, 0x4002 }, 0, "" },
        { __LINE__, { {}, 0 }, 0x40, "2461" },
        { __LINE__, { {}, 8 }, 0x40, "2454" },
        { __LINE__, { {}, 11 }, 0x40, "2457" },
        { __LINE__, { {}, 11, 0x20 }, 0x40, "2458" },
        { __LINE__, { {}, 11, 0x100 }, 0x40, "" },
        { __LINE__, { {}, 21 }, 0x40, "2460" },
        // Type 17 reads no words, with or without its type line.
        { __LINE__, { { Code(528, 0, 7) }, 17 }, 0, "" },
        { __LINE__, { { Code(528, 0, 7) }, 17 }, 0x40, "2461" },
        { __LINE__, { {}, 2, 0x200000 }, 0, "2452" },
        { __LINE__, { {}, 32, 0x200000 }, 0, "2451" },
        { __LINE__, { {}, 5, 0x200000 }, 0, "" },
        // Value: quantity x unit value when the data flags show it, never for types 3 and 20.
        { __LINE__, { {}, 2, 1, 3, 500 }, 0x80, "2442{10:2393,11:2500{1:1,2:500}}" },
        { __LINE__, { {}, 2, 0, 3, 500 }, 0x80, "" },
        { __LINE__, { {}, 3, 1, 3, 500 }, 0x80, "" },
        { __LINE__, { {}, 2, 1, 3, 500 }, 0, "" },
        // A stack's value past 32 bits stays at the largest amount.
        { __LINE__, { {}, 2, 1, 65535, 0x7FFFFFFF }, 0x80, "2442{10:2393,11:2500{1:4294967,2:295}}" },
        { __LINE__, { {}, 0 }, 0x20, "2462" },
        { __LINE__, { {}, 34 }, 0x20, "770" },
        { __LINE__, { {}, 2 }, 0x20, "" },
        // Line order: 0, 1, 2 whatever the order of the words.
        { __LINE__, { { Code(611, 1) | GROUP_END, Code(541, 5) | GROUP_END, Code(580, 2) } }, 0,
          "2464{1:2}+2+2437{10:2374,1:5}+2+2444" },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.expected, Description(c.item, c.format)) << "line " << c.line;
}

TEST_F(ItemNameTest, ColoursWrapLinesConditionsAndTheName) {
    // Colour 2 resolves from the data flags; the name shows the rarity.
    struct Case {
        int line;
        uint32_t flags;
        // The line and the name agree except for an item without flags, where the line uses 2364
        // and the name 2367.
        std::string lineColor, nameColor;
    } const cases[] = {
        { __LINE__, 0, "2364", "2367" },
        { __LINE__, 0x10, "2371", "2371" },
        { __LINE__, 0x10000010, "65820", "65820" },
        { __LINE__, 0x400000, "2370", "2370" },
        { __LINE__, 0x20000, "2368", "2368" },
    };
    for (const Case & c : cases) {
        // Two condition words before one line. The expected text joins them inside a single 2472
        // with 2475 between them, in a colour of their own.
        NamedItem item { { Code(3), Code(4), Code(528, 0, 7) }, 2, c.flags };
        EXPECT_EQ(c.lineColor + "{10:2436{10:2372,1:7}}+2366{10:2472{10:(2477+2475+2480)}}", Description(item, 1))
            << "line " << c.line;
        // Format 3 also asks for the count, but the quantity is 1, so no count text surrounds the
        // name.
        EXPECT_EQ(c.nameColor + "{10:5000}", Name(item, 3)) << "line " << c.line;
    }
    // A requirement keeps its own wrapper with format flag 0x200; colour 1 lines are 2363.
    EXPECT_EQ("2363{10:2438{10:2372,1:12}}+2369{10:2472{10:2473{10:" + Attr(5) + ",1:9}}}",
              Description({ { Code(633, 5, 9), Code(635, 12) } }, 0x201));
    // The same item without 0x200: just the wrapper of the requirement changes, from 2369 to 2366.
    EXPECT_EQ("2363{10:2438{10:2372,1:12}}+2366{10:2472{10:2473{10:" + Attr(5) + ",1:9}}}",
              Description({ { Code(633, 5, 9), Code(635, 12) } }, 0x1));
    // Hidden words only: no description, and the plain colour.
    const NamedItem hidden { { Code(528, 0, 7) | HIDDEN, Code(541, 5) | HIDDEN } };
    EXPECT_EQ("", Description(hidden, 0x3));
    // Having words that are all hidden is not the same as having none: the name's colour is 2365
    // here, against 2367 for an ordinary item without flags.
    EXPECT_EQ("2365{10:5000}", Name(hidden, 0x3));
    // Reads the item left by the line before, without making it again, so the cached text must
    // have picked the same colour.
    EXPECT_EQ("2365{10:5000}", Render(ItemCliGetName(ITEM, 3, 0))) << "the cached name";
}

TEST_F(ItemNameTest, NamePartsPrefixSuffixAndCount) {
    // 42 and 49 are multiples of seven, the item attributes that have a text; the rows use 43
    // where a part without a text is wanted.
    const std::string IA = S(ConstItemGetAttributeText(42)), IB = S(ConstItemGetAttributeText(49));
    // The suffix that 542 builds for attribute 5 with value 2: the attribute's name with the rank
    // text 2395. With value 7 the rank text is left out and the name stands alone.
    const std::string rank = "8{10:2443{10:" + Attr(5) + ",11:2395}}";
    struct Case {
        int line;
        NamedItem item;
        uint32_t format;
        // 2352 holds a name with a prefix, 2355 one with a suffix and 2353 one with both. 2356
        // holds a colour from modifier 589, 2357 a plain count, 2358 a count with a prefix. 56261
        // stands without the base name, since the part names the whole item.
        std::string expected;
    } const cases[] = {
        { __LINE__, { { NameWord(42) } }, 0, "2352{10:5000,11:" + IA + "}" },
        { __LINE__, { { NameWord(42) }, 2, 0, 3 }, 2, "2358{1:3,10:5000,11:" + IA + "}" },
        { __LINE__, { { NameWord(42) }, 2, 0, 3 }, 0, "2352{10:5000,11:" + IA + "}" },
        { __LINE__, { { NameWord(42) } }, 0x400, "2358{1:1,10:5000,11:" + IA + "}" },
        { __LINE__, { { NameWord(49, true) } }, 0, "2355{10:5000,11:" + IB + "}" },
        { __LINE__, { { NameWord(42), NameWord(49, true) } }, 0, "2353{10:5000,11:" + IA + ",12:" + IB + "}" },
        // The first of each part holds.
        { __LINE__, { { NameWord(42), NameWord(49) } }, 0, "2352{10:5000,11:" + IA + "}" },
        // A suffix part before 542: the attribute with its rank suffix.
        // (Item attribute 43 has no text: the part leaves the suffix to the word after it.)
        { __LINE__, { { NameWord(43, true), Code(542, 5, 2) } }, 0, "2355{10:5000,11:" + rank + "}" },
        { __LINE__, { { NameWord(43, true), Code(542, 5, 2) } }, 3, "2367{10:2355{10:5000,11:" + rank + "}}" },
        { __LINE__, { { NameWord(43, true), Code(542, 5, 7) } }, 0, "2355{10:5000,11:8{10:" + Attr(5) + "}}" },
        // 546 with a suffix part takes the slaying text of the kind that modifier 8 two
        // words back named; 8 anywhere else names no suffix. 577 names its attribute.
        { __LINE__, { { Code(8, 4), NameWord(43, true), Code(546, 5) } }, 0,
          "2355{10:5000,11:" + S(ConstCharGetKindSlayingText(4)) + "}" },
        { __LINE__, { { Code(8, 4), Code(580, 1), NameWord(43, true), Code(546, 5) } }, 0, "5000" },
        { __LINE__, { { Code(8, 4) | GROUP_END, NameWord(43, true), Code(546, 5) } }, 0, "5000" },
        { __LINE__, { { NameWord(43, true), Code(577, 5, 2) } }, 0, "2355{10:5000,11:" + Attr(5) + "}" },
        // Modifier 595 names parts as 7 does.
        { __LINE__, { { 595u << 20 | 42 << 1 } }, 0, "2352{10:5000,11:" + IA + "}" },
        // The state reaches only the next word.
        { __LINE__, { { NameWord(43, true), Code(580, 1), Code(542, 5, 2) } }, 0, "5000" },
        // Unique items without the PvP flag take no parts.
        { __LINE__, { { NameWord(42) }, 2, 0x10 }, 0, "5000" },
        { __LINE__, { { NameWord(42) }, 2, 0x10000010 }, 0, "2352{10:5000,11:" + IA + "}" },
        // Skipped name parts hide themselves and the word after them in their group.
        { __LINE__, { { NameWord(42), Code(589, 1), Code(589, 2) } }, 0x100,
          "2356{10:5000,11:8{10:" + S(ConstItemGetColorText(2)) + "}}" },
        { __LINE__, { { NameWord(42) | GROUP_END, Code(589, 2) } }, 0x100,
          "2356{10:5000,11:8{10:" + S(ConstItemGetColorText(2)) + "}}" },
        // The damage prefix of 587 after a prefix part.
        { __LINE__, { { Code(580, 1), NameWord(49, true) | GROUP_END, NameWord(42), Code(587, 3) } }, 0,
          "2353{10:5000,11:" + IA + ",12:" + IB + "}" },
        { __LINE__, { { NameWord(49, false), Code(587, 3) } }, 0,
          "2352{10:5000,11:" + IB + "}" },
        { __LINE__, { { Code(7, 0, 0) | 0x20000 | 49 << 1, Code(587, 3) }, 8 }, 0, "56261{10:" + IB + "}" },
        { __LINE__, { { Code(589, 3) } }, 0, "2356{10:5000,11:8{10:" + S(ConstItemGetColorText(3)) + "}}" },
        // Type 20 counts its unit value; the price follows the name.
        { __LINE__, { {}, 20, 0, 1, 250 }, 2, "2357{1:250,10:5000}" },
    };
    // Each call makes the item again, so no name part carries over from the row before.
    for (const Case & c : cases)
        EXPECT_EQ(c.expected, Name(c.item, c.format)) << "line " << c.line;
}

// Two lines with the same text replace one another whatever their values: 1 then 2 shows 2. This
// also holds across the end of a group, as in the second check, and for lines with two values, as
// in the third.
TEST_F(ItemNameTest, OnlyTheLastOfRepeatedLinesShows) {
    EXPECT_EQ("2436{10:2071,1:2}", Description({ { Code(556, 1), Code(556, 2) } }));
    EXPECT_EQ("2438{10:2372,1:2}", Description({ { Code(572, 1) | GROUP_END, Code(572, 2) } }));
    EXPECT_EQ("2440{10:2382,1:4,2:8}", Description({ { Code(584, 1, 2), Code(584, 8, 4) } }));
}

TEST_F(ItemNameTest, GoldTexts) {
    // From 1000 on the amount is split into thousands and the rest: 1500 is 1 and 500. A rest of 0
    // has its own text, so 2000 shows just 2, and an amount below 1000, 0 included, shows as it
    // is. The two rows for 1500 show that the flag changes the text but not the numbers.
    struct Case {
        uint32_t amount, flag;
        std::string expected;
    } const cases[] = {
        { 1500, 1, "2500{1:1,2:500}" }, { 1500, 0, "2501{1:1,2:500}" }, { 2000, 1, "2499{1:2}" },
        { 999, 1, "2498{1:999}" },      { 0, 1, "2498{1:0}" },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.expected, Render(ItemCliFormatGold(c.amount, c.flag))) << c.amount;
}

TEST_F(ItemNameTest, CachedTextsAndTheirAdditions) {
    Make({ { Code(541, 5) }, 2, 0x40000000, 3 });
    const ItemClient::CItem * item = ItemFind(ITEM);
    // Compares pointers, not text: for format 3 and quantity 0 the stored string is handed out
    // without a build.
    EXPECT_EQ(item->m_name, ItemCliGetName(ITEM, 3, 0)) << "the cached name itself";
    EXPECT_EQ("2367{10:2357{1:3,10:5000}}", Render(item->m_name));
    EXPECT_EQ("2367{10:5000}", Render(item->m_unitName));
    // The cached description holds neither the custom name nor 77462; both are added when the
    // format asks for them.
    EXPECT_EQ("2364{10:2437{10:2374,1:5}}", Render(item->m_description));
    // A given quantity of 2 wins over the item's 3, and without format flag 1 there is no colour.
    EXPECT_EQ("2357{1:2,10:5000}", Render(ItemCliGetName(ITEM, 2, 2)));
    EXPECT_EQ("5000", Render(ItemCliGetName(ITEM, 0, 0)));

    ItemSetCustomName(ItemFind(ITEM), L"Bob");
    TArray<wchar_t> name(16), description(16);
    // Asks for everything at once. The name must still equal the cached one, because a custom name
    // goes into the description and leaves the item's name alone.
    ItemCliBuildName(ITEM, 0xff, 0, 0, &name, &description);
    EXPECT_EQ(Render(item->m_name), Render(name.Ptr()));
    EXPECT_EQ("2364{10:2437{10:2374,1:5}}+2+2503{7:'Bob'}+2+77462", Render(description.Ptr()));
    // 0xfd is 0xff without flag 2, the count, so the result must match the cached unit name.
    ItemCliBuildNameSimple(ITEM, 0xfd, 0, &name, &description);
    EXPECT_EQ(Render(item->m_unitName), Render(name.Ptr()));
    // A null description pointer is allowed when just the name is wanted.
    ItemCliBuildName(ITEM, 0x4, 0, 0, &name, nullptr);
    EXPECT_EQ("5000", Render(name.Ptr()));
    // Flag 4 alone brings the custom name; 77462 needs 0x10, which is missing here. With 0xf5 in
    // the next check both are set, and the colour flag as well.
    EXPECT_EQ("2437{10:2374,1:5}+2+2503{7:'Bob'}", Render(ItemCliGetDescription(ITEM, 0x4, 0)));
    EXPECT_EQ("2364{10:2437{10:2374,1:5}}+2+2503{7:'Bob'}+2+77462", Render(ItemCliGetDescription(ITEM, 0xf5, 0)))
        << "the cached description";

    // No description: only the additions.
    Make({ {}, 2, 0x40000000 });
    // Set after Make, which has sent a new detail for the item.
    ItemSetCustomName(ItemFind(ITEM), L"Bob");
    EXPECT_EQ("2503{7:'Bob'}+2+77462", Render(ItemCliGetDescription(ITEM, 0x14, 0)));
    // With nothing to say the result is null and not an empty string, so callers must test it.
    EXPECT_EQ(nullptr, ItemCliGetDescription(ITEM, 0, 0));
}

TEST_F(ItemNameTest, PlainNameDataShowsAsALiteral) {
    // Goes around Make, which would turn the name into a coded text. The server's plain letters
    // are kept as a literal in parameter 7 of text 8, and the log line tells that it happened.
    itemfeed::DescribeDetail(ITEM, itemfeed::Summary(), 1, L"Shield", {});
    EXPECT_EQ("8{7:'Shield'}", Render(ItemCliGetName(ITEM, 0, 0)));
    EXPECT_TRUE(Logged(L"Invalid coded string received from server"));
}

TEST_F(ItemNameTest, PvpNamesAndRequirement) {
    // Modifier 633 stands between two words of modifier 1, so that the requirement query has to
    // pass the first of them and the description has to join two conditions around it.
    const uint32_t words[] = { Code(1, 3, 4), Code(633, 5, 9), Code(1, 7, 8), Code(541, 5) };
    ConstItemPvp row = {};
    row.fileId = 1;
    row.nameText = 6000;
    row.itemType = 2;
    // 0x400000 is the flag that gives the colour 2370 in the colour test above, expected here for
    // both the name and the line.
    row.itemFlags = 0x400001;
    row.codeCount = 4;
    row.codes = words;
    // The row points to the local array of words, so it must be taken out again before this
    // function returns; the empty row further down does that.
    ConstItemPvpStandInItem(17, row);
    TArray<wchar_t> name(16), description(16);
    ItemCliGetPvpItemName(17, 0x3, &name, &description);
    EXPECT_EQ("2370{10:6000}", Render(name.Ptr()));
    EXPECT_EQ("2370{10:2437{10:2374,1:5}}+2366{10:2472{10:(2473{10:" + Attr(3) + ",1:4}+2475+2473{10:" + Attr(7) +
              ",1:8})}}", Render(description.Ptr()));
    uint32_t attribute = 0, value = 0;
    // The query prefers 633, so it answers 5 and 9 although modifier 1 comes first with 3 and 4.
    EXPECT_TRUE(ItemCliGetPvpItemRequirement(17, &attribute, &value));
    EXPECT_EQ(5u, attribute);
    EXPECT_EQ(9u, value);
    // Limits the row to its first word, so 633 is out of reach. The query then fails but still
    // leaves the values of modifier 1 in the two parameters; a caller has to look at the result
    // first.
    row.codeCount = 1;
    ConstItemPvpStandInItem(17, row);
    EXPECT_FALSE(ItemCliGetPvpItemRequirement(17, &attribute, &value));
    EXPECT_EQ(3u, attribute) << "the modifier 1 met on the way";
    EXPECT_EQ(4u, value);
    row.codeCount = 0;
    ConstItemPvpStandInItem(17, row);
    EXPECT_FALSE(ItemCliGetPvpItemRequirement(17, &attribute, &value));
    // Without any words the parameters are set to no attribute, CHAR_ATTRIBS, and 0, replacing the
    // 3 and 4 of the query before.
    EXPECT_EQ(CHAR_ATTRIBS, attribute);
    EXPECT_EQ(0u, value);
    ConstItemPvpStandInItem(17, ConstItemPvp());

    ConstItemUnlock unlock = {};
    unlock.nameText = 6001;
    ConstItemPvpStandInUnlock(20, unlock);
    // Words handed in by the caller. The first has bit 17 set for attribute 49 and so names the
    // upgrade itself, in place of the row's own text; the second gives the description line.
    const uint32_t own[] = { Code(7, 0, 0) | 0x20000 | 49 << 1, Code(541, 5) };
    ItemCliGetPvpUnlockName(20, 0, 2, own, &name, &description);
    EXPECT_EQ("56261{10:" + S(ConstItemGetAttributeText(49)) + "}", Render(name.Ptr())) << "an upgrade's own name";
    EXPECT_EQ("2437{10:2374,1:5}", Render(description.Ptr()));
    // With a count of 0 the word pointer may be null. The name falls back to the row's text 6001,
    // and the description left by the call before is emptied.
    ItemCliGetPvpUnlockName(20, 0, 0, nullptr, &name, &description);
    EXPECT_EQ("6001", Render(name.Ptr()));
    EXPECT_EQ(0u, description.Count());
    ConstItemPvpStandInUnlock(20, ConstItemUnlock());
}

// Server arguments that would index outside a table: that word adds nothing (its line
// and its condition), the others still show, and the build logs once.
TEST_F(ItemNameTest, OutOfRangeArgumentsSkipTheirLineAndLogOnce) {
    // A word with a valid argument, so there is a line that must survive next to the bad one.
    const uint32_t keep = Code(541, 5);
    struct Case {
        int line;
        // Many of the arguments sit at or just past an upper bound, such as Code(515, 101), where
        // 100 is still accepted in the modifier test above. Pairs are there where one word
        // supplies the index that another uses, as 633 does for 635.
        std::vector<uint32_t> words;
        uint32_t type = 2;
        uint32_t format = 0;
    } const cases[] = {
        { __LINE__, { Code(1, 60, 3) } }, { __LINE__, { Code(14, 51, 3) } }, { __LINE__, { Code(8, 12) } },
        { __LINE__, { Code(11, 30) } }, { __LINE__, { Code(20, 200) } }, { __LINE__, { Code(529, 14, 1) } },
        { __LINE__, { Code(532, 12, 1) } }, { __LINE__, { Code(542, 60, 1) } }, { __LINE__, { Code(545, 0, 60) } },
        { __LINE__, { Code(569, 0, 51) } }, { __LINE__, { Code(577, 51) } }, { __LINE__, { Code(589, 14) } },
        { __LINE__, { Code(611, 18) } }, { __LINE__, { Code(615, 0, 16) } }, { __LINE__, { Code(606, 15) }, 2, 0x20 },
        { __LINE__, { Code(609, 5) }, 5 }, { __LINE__, { Code(625, 0, 30) } }, { __LINE__, { Code(631, 10, 1) } },
        { __LINE__, { Code(645, 10) } }, { __LINE__, { Wide(632, 354) } }, { __LINE__, { Wide(578, 3422) } },
        { __LINE__, { Code(579, 51, 1), Wide(578, SKILL) } }, { __LINE__, { Wide(582, 3422) } },
        { __LINE__, { Wide(600, 3422) } }, { __LINE__, { Wide(600, 5000), Wide(601, 2) } },
        { __LINE__, { 638u << 20 | 0xFFFF } }, { __LINE__, { NameWord(549) } }, { __LINE__, { NameWord(0xFFFF, true) } },
        { __LINE__, { Code(633, 60, 1), Code(635, 5) } }, { __LINE__, { Code(633, 52, 1), Code(634, 1, 2) } },
        { __LINE__, { Code(633, 60, 1), Code(636, 5) } }, { __LINE__, { Code(633, 60, 1), Code(637, 5) } },
        { __LINE__, { Code(633, 60, 1), Code(640, 5) } }, { __LINE__, { Code(633, 60, 1), Code(641, 5) } },
        { __LINE__, { Code(633, 60, 1), Code(643, 5) } }, { __LINE__, { Code(644), Code(542, 99) } },
        { __LINE__, { Code(587, 20), Code(584, 1, 2) } }, { __LINE__, { Code(629, 1, 14) } },
        { __LINE__, { Code(646, 1, 200) } }, { __LINE__, { Code(515, 101) } }, { __LINE__, { Code(516, 1023) } },
        { __LINE__, { Code(603, ITEM_TYPES) } },
    };
    for (const Case & c : cases) {
        std::vector<uint32_t> words = c.words;
        // Ends the group of the bad word, so that the good word after it forms a group of its own
        // and cannot be dropped together with it.
        words.back() |= GROUP_END;
        words.push_back(keep);
        const std::string description = Description({ words, c.type }, c.format);
        // Description runs two builds, the one for the cached texts inside Make and its own, and
        // each logs one line.
        EXPECT_EQ(2u, Faults()) << "line " << c.line << ": once in the cached texts' build, once in this one";
        // The other group still shows; the bad word's line does not.
        EXPECT_EQ(std::string::npos, description.find("2472")) << "line " << c.line << ": " << description;
        // Text 2437 with the value 5 comes from the word added at the end.
        EXPECT_NE(std::string::npos, description.find("2437{10:2374,1:5}")) << "line " << c.line;
    }
    // Two faults in one build: one line.
    Make({ { Code(1, 60, 3), Code(8, 40), Code(589, 99) } });
    // Several bad words in one item still give a single line, because the limit is per build and
    // not per word.
    EXPECT_EQ(1u, Faults());
    ItemCliGetDescription(ITEM, 0, 0);
    // The format differs from the cached one, so this is a new build and logs again.
    EXPECT_EQ(1u, Faults()) << "once per build";
}

// Random words (every modifier id, random arguments and bits, groups without ends) on
// random items and format flags: every build ends with valid coded strings and at most
// one fault line, and reads no table out of range (a stray read would assert).
TEST_F(ItemNameTest, FuzzedCodeWordsStayInTheirTables) {
    const unsigned seed = FuzzSeed();
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    // Or-ed into the words below. Three of the eight entries are 0, so many words keep just their
    // random bits, while the rest often get a group end, a hidden mark, a name mark or a suffix
    // bit.
    const uint32_t bits[] = { 0, 0, 0, GROUP_END, HIDDEN, 0x20000, 0x80000000, 1 };
    for (unsigned round = 0; round < 1500; ++round) {
        NamedItem item;
        item.type = random() % ITEM_TYPES;
        // Odd rounds take any flags. Even rounds use just the four bits of the colour test (0x10,
        // 0x20000, 0x400000, 0x10000000), so that few flags at a time and their combinations come
        // up often.
        item.flags = random() & (round & 1 ? 0xFFFFFFFF : 0x10420010);
        item.quantity = 1 + random() % 300;
        // One round in three takes any 32-bit value, so that the stack's total passes 32 bits at
        // times.
        item.unitValue = random() % 3 ? random() % 5000 : random();
        const unsigned count = random() % 24;
        for (unsigned i = 0; i < count; ++i) {
            uint32_t id;
            // Four sources of ids: 0 to 20, 512 to 651, the id of the word before (7 for the first
            // word) to get repeats, and any 10-bit id for values that no modifier uses.
            switch (random() % 4) {
                case 0:  id = random() % 21; break;
                case 1:  id = 512 + random() % 140; break;
                case 2:  id = i ? ItemCodeGetId(item.words[i - 1]) : 7; break;
                default: id = random() % 1024; break;
            }
            // Fills the 18 argument bits at random, so many arguments lie outside the tables they
            // index.
            uint32_t word = id << 20 | (random() & 0x3FFFF);
            word |= bits[random() % 8];
            word &= random() % 10 ? 0xBFFFFFFF : 0xFFFFFFFF;    // now and then a terminator
            // A detail that ends in the terminator is dropped whole, and Make would then find no
            // detail. A word that reaches that value is rebuilt with small arguments.
            if (word >= ITEM_CODE_TERMINATOR)
                word = Code(id, random() % 4, random() % 4);
            item.words.push_back(word);
        }
        Make(item);
        const ItemClient::CItem * made = ItemFind(ITEM);
        EXPECT_TRUE(TextValidateCoded(made->m_name)) << "round " << round;
        // An item may have no description, so null passes here; the name above must exist.
        EXPECT_TRUE(!made->m_description || TextValidateCoded(made->m_description)) << "round " << round;
        // Eleven bits, which covers the format flags used in these tests up to 0x400.
        const uint32_t format = random() & 0x7FF;
        const CodedString * description = ItemCliGetDescription(ITEM, format, random() % 3 ? 0 : random() % 100);
        EXPECT_TRUE(!description || TextValidateCoded(description)) << "round " << round;
        const CodedString * name = ItemCliGetName(ITEM, format, random() % 4);
        EXPECT_TRUE(name && TextValidateCoded(name)) << "round " << round;
        // Three builds happen in a round: the cached texts in Make, the description and the name.
        EXPECT_LE(Faults(), 3u) << "round " << round << ": one per build at most";
        // Comes last in the round, after the final use of the strings returned above.
        TextRecycleBuffers();
    }
}

} // namespace
