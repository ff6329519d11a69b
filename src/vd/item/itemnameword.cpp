// The item name builder's word pass: what each modifier of an item's code words adds to
// the description lines, the conditions and the name parts.
//
// Every index a word carries is checked against its table; a word that would read
// outside one adds nothing (see Fault).
#include <algorithm>
#include "base/rtl/err.h"
#include "vd/const/constchar.h"
#include "vd/const/constskill.h"
#include "vd/item/itemnamelocal.h"

using namespace ItemName;

namespace {

// Words 606, 609, 611 and 615 share this table through different offsets: 611 uses its argument as
// it stands, 615 adds 2, 606 adds 3 and 609 adds 13. Inserting an entry anywhere but at the end
// therefore shifts the texts of several words at once. Entries 0 and 10 are deliberate gaps that
// print nothing.
const TextId s_textT[] = {
    TEXT_NONE, 2444, 2445, 2446, 2448, 2449, 2450, 2447, 74690, 74699, TEXT_NONE, 84431, 84432,
    69416, 69417, 69418, 69419, 69420,
};
static_assert(ARRSIZE(s_textT) == 18, "table T has 18 entries");
// The TEXT_NONE gaps (0, 13, 17, 18, 22) are valid indices with no text. TableK returns them
// without a fault, and its callers drop the word on TEXT_NONE.
const TextId s_textK[] = {
    TEXT_NONE, 34036, 931, 956, 948, 946, 950, 936, 940, 32224, 960, 32222, 952, TEXT_NONE, 911, 944,
    942, TEXT_NONE, TEXT_NONE, 923, 938, 958, TEXT_NONE, 32219, 32220, 954, 38863, 36382, 18450, 51773,
};
const unsigned ATTRIB_GROUP_MAX = 5;
// Row n serves attribute 45 + n. Short rows are padded at the end, and word 634 stops at the first
// TEXT_NONE. Row 45 must stay full, because word 636 walks all five of its entries without testing
// them.
const TextId s_attribGroup[][ATTRIB_GROUP_MAX] = {
    { 2104, 2078, 2092, 2098, 2146 },               // 45
    { 2078, 2080, 2082, 2084, TEXT_NONE },          // 46
    { 2092, 2086, 2090, 2088, TEXT_NONE },          // 47
    { 2098, 2094, 2096, 2100, 2102 },               // 48
    { 2104, 2106, 2110, 2108, TEXT_NONE },          // 49
    { 2144, 2148, 2150, 2146, TEXT_NONE },          // 50
};
static_assert(ARRSIZE(s_attribGroup) == ATTRIB_NONE - ATTRIB_GROUP_FIRST,
              "one group per attribute 45..50");
// The numbers that the repeating words put into their conditions, one line per entry in this
// order: A for 622 and 626, B for 623, C for 625, D for 627. List E holds texts instead of numbers
// and serves 624.
const uint32_t s_listA[] = { 1, 3, 5 };
const uint32_t s_listB[] = { 1, 2, 3 };
const uint32_t s_listC[] = { 1, 2, 3, 4 };
const uint32_t s_listD[] = { 80, 60, 40, 20 };
const TextId   s_listE[] = { 2094, 2096, 2100, 2102 };

// The modifiers that add a plain condition, a plain line or both, by id: the condition
// text with its value (and a text before it), then the line's place, colour and text
// with its text and value. The others are the switch of Word.
enum EWordArg : uint8_t { ARG_NONE, ARG_B, ARG_D, ARG_E, ARG_SIGNED };
// Marks an absent text inside the rows below. It is not TEXT_NONE, which is what the lookups
// return, so the two tests must not be swapped.
const TextId  NO_TEXT = 0;
const uint8_t NO_LINE = 0xFF;

} // namespace

// One table-driven word: WordRow gives out the condition half, then the line half. A row has no
// place for checks, flags or name parts, so a word that needs a bounded lookup, BF_REQUIREMENT or
// a prefix or suffix belongs in the switches instead.
struct ItemNameWordRow {
    uint16_t id;
    TextId   cond;          // NO_TEXT: no condition
    uint8_t  condArg;       // EWordArg: the condition's number {1: value}
    TextId   condX;         // before it, {10: condX}; NO_TEXT: none
    uint8_t  line, color;   // NO_LINE: no line
    TextId   text;
    TextId   x;             // {10: x} first; NO_TEXT: none. With ARG_SIGNED: the signed line's text
    uint8_t  arg;           // EWordArg
};

namespace {

// These macros fill the fields by position, so their order must follow ItemNameWordRow. COND and
// COND_ARG set NO_LINE, which ends WordRow after the condition; LINE sets NO_TEXT as the
// condition, which skips that half.
#define COND(id, cond)                          { id, cond, ARG_NONE, NO_TEXT, NO_LINE, 0, NO_TEXT, NO_TEXT, ARG_NONE }
#define COND_ARG(id, cond, arg, x)              { id, cond, arg, x, NO_LINE, 0, NO_TEXT, NO_TEXT, ARG_NONE }
#define LINE(id, l, c, text, x, arg)            { id, NO_TEXT, ARG_NONE, NO_TEXT, l, c, text, x, arg }
#define COND_LINE(id, cond, l, c, text, x, arg) { id, cond, ARG_NONE, NO_TEXT, l, c, text, x, arg }
#define COND_ARG_LINE(id, cond, carg, cx, l, c, text, x, arg) { id, cond, carg, cx, l, c, text, x, arg }
constexpr ItemNameWordRow s_wordRows[] = {
    COND(3, 2477),
    COND(4, 2480),
    COND(9, 2484),
    COND(10, 2496),
    COND(12, 2489),
    COND(13, 2495),
    COND_ARG(15, 27726, ARG_D, NO_TEXT),
    COND_ARG(16, 31874, ARG_D, NO_TEXT),
    COND(17, 2490),
    COND(18, 52062),
    COND(19, 52064),
    COND_LINE(513, 2484, 1, 2, 2430, 2372, ARG_B),
    COND_LINE(514, 2485, 1, 2, 2430, 2372, ARG_B),
    LINE(517, 1, 2, 2431, 2379, ARG_B),
    LINE(518, 1, 2, 2431, 2380, ARG_B),
    COND_ARG_LINE(519, 2439, ARG_D, 2376, 1, 2, 2430, 56143, ARG_B),
    COND_LINE(520, 2487, 1, 2, 2430, 56143, ARG_B),
    COND_LINE(521, 2488, 1, 2, 2430, 56143, ARG_B),
    COND_LINE(522, 2490, 1, 2, 2430, 56143, ARG_B),
    LINE(523, 1, 2, 2430, 2383, ARG_B),
    LINE(524, 1, 2, 2430, 2385, ARG_B),
    LINE(525, 1, 2, 2430, 2386, ARG_B),
    LINE(526, 1, 2, 2430, 2387, ARG_B),
    LINE(527, 1, 2, 0, 2372, ARG_SIGNED),
    LINE(528, 1, 2, 2436, 2372, ARG_B),
    COND_LINE(530, 2477, 1, 2, 2436, 2372, ARG_B),
    COND_LINE(531, 2477, 1, 2, 2436, 2372, ARG_B),
    COND_LINE(533, 2480, 1, 2, 2436, 2372, ARG_B),
    COND_LINE(534, 2480, 1, 2, 2436, 2372, ARG_B),
    COND_LINE(535, 2484, 1, 2, 2436, 2372, ARG_B),
    COND_LINE(536, 2485, 1, 2, 2436, 2372, ARG_B),
    COND_LINE(537, 2487, 1, 2, 2436, 2372, ARG_B),
    COND_ARG_LINE(538, 2492, ARG_D, 2386, 1, 2, 2436, 2372, ARG_B),
    COND_ARG_LINE(539, 2491, ARG_D, 2386, 1, 2, 2436, 2372, ARG_B),
    COND_LINE(540, 2488, 1, 2, 2436, 2372, ARG_B),
    LINE(541, 1, 2, 2437, 2374, ARG_D),
    COND_ARG_LINE(544, 2439, ARG_D, 2376, 1, 2, 2432, 2375, ARG_NONE),
    LINE(547, 1, 2, 2437, 2380, ARG_B),
    COND_LINE(549, 2478, 1, 2, 2437, 2380, ARG_B),
    COND_LINE(550, 2487, 1, 2, 2437, 2380, ARG_B),
    COND_ARG_LINE(551, 2492, ARG_D, 2386, 1, 2, 2437, 2380, ARG_B),
    COND_ARG_LINE(552, 2491, ARG_D, 2386, 1, 2, 2437, 2380, ARG_B),
    COND_LINE(553, 2488, 1, 2, 2437, 2380, ARG_B),
    COND_LINE(554, 2490, 1, 2, 2437, 2380, ARG_B),
    LINE(555, 1, 2, 2466, NO_TEXT, ARG_B),
    LINE(557, 1, 2, 2436, 2383, ARG_B),
    LINE(558, 1, 2, 0, 2072, ARG_SIGNED),
    COND_LINE(559, 2487, 1, 2, 2436, 2383, ARG_B),
    COND_ARG_LINE(560, 2492, ARG_D, 2386, 1, 2, 2436, 2383, ARG_B),
    COND_ARG_LINE(561, 2491, ARG_D, 2386, 1, 2, 2436, 2383, ARG_B),
    COND_LINE(562, 2488, 1, 2, 2436, 2383, ARG_B),
    LINE(563, 1, 2, 0, 2069, ARG_SIGNED),
    LINE(564, 1, 2, 2436, 2386, ARG_D),
    LINE(565, 1, 2, 0, 2070, ARG_SIGNED),
    COND_LINE(566, 2487, 1, 2, 2436, 2386, ARG_D),
    COND_LINE(567, 2488, 1, 2, 2436, 2386, ARG_D),
    COND_LINE(568, 2490, 1, 2, 2436, 2386, ARG_D),
    COND_ARG_LINE(571, 2439, ARG_B, 2376, 1, 2, 2465, NO_TEXT, ARG_NONE),
    LINE(574, 1, 2, 2437, 2373, ARG_B),
    COND_ARG_LINE(575, 2439, ARG_D, 2376, 1, 2, 2437, 2373, ARG_B),
    LINE(580, 0, 1, 2464, NO_TEXT, ARG_D),
    LINE(581, 1, 0, 2438, 2377, ARG_E),
    LINE(593, 1, 2, 2438, 2384, ARG_B),
    LINE(594, 1, 2, 2438, 2388, ARG_D),
    LINE(596, 1, 2, 2439, 2391, ARG_B),
    COND_ARG_LINE(602, 2439, ARG_B, 2376, 1, 2, 2467, NO_TEXT, ARG_NONE),
    LINE(607, 1, 2, 2470, NO_TEXT, ARG_NONE),
    LINE(608, 1, 2, 2469, NO_TEXT, ARG_NONE),
    LINE(610, 1, 1, 2505, NO_TEXT, ARG_NONE),
    LINE(613, 1, 2, 0, 2071, ARG_SIGNED),
    LINE(619, 1, 2, 0, 56143, ARG_SIGNED),
    COND_LINE(628, 53730, 1, 2, 2436, 2372, ARG_D),
    LINE(639, 1, 2, 2430, 56143, ARG_D),
};
#undef COND
#undef COND_ARG
#undef LINE
#undef COND_LINE
#undef COND_ARG_LINE

// Equal neighbours fail as well as falling ones, so a duplicate id, of which only the first row
// could ever be found, stops the build too.
constexpr bool WordRowsSorted () {
    for (size_t i = 1; i < ARRSIZE(s_wordRows); ++i)
        if (s_wordRows[i - 1].id >= s_wordRows[i].id)
            return false;
    return true;
}
static_assert(WordRowsSorted(), "s_wordRows in rising order of id: FindWordRow searches it by halves");

const ItemNameWordRow * FindWordRow (uint32_t id) {
    const ItemNameWordRow * end = s_wordRows + ARRSIZE(s_wordRows);
    // lower_bound yields the first row whose id is not below the key, which need not be a match:
    // id 5 lands on the row of 9. Hence the test for the end and for equality before the row is
    // returned.
    const ItemNameWordRow * row = std::lower_bound(s_wordRows, end, id,
        [] (const ItemNameWordRow & r, uint32_t key) { return r.id < key; });
    return row != end && row->id == id ? row : nullptr;
}

} // namespace

// An empty entry inside the table comes back as TEXT_NONE without a fault, so a caller that must
// also skip gaps has to test the text and not m_wordFault.
TextId ItemNameBuilder::TableT (uint32_t index) {
    return index < ARRSIZE(s_textT) ? s_textT[index] : Fault("text index", index);
}

TextId ItemNameBuilder::TableK (uint32_t index) {
    return index < ARRSIZE(s_textK) ? s_textK[index] : Fault("kind index", index);
}

// Adds a skill's description as a flushed line and, after a suffix name part, its name as the
// item's suffix. Words 600, 601 and 638 arrive here with ranks counted from 1. The skill is
// checked before its row is read, and a bad one adds nothing at all.
void ItemNameBuilder::SkillLine (uint32_t skill, uint32_t rank, uint32_t state) {
    if (skill >= SKILLS) {
        Fault("skill", skill);
        return;
    }
    const ConstSkill & row = ConstSkillGetData(skill);
    if (state & STATE_SUFFIX) {
        // Ranks 1 to 3 wrap the name in text 2443 with a rank text; other ranks leave it plain.
        // The pieces take slots 0, 1 and 2 so that none overwrites another, and the suffix is
        // handed over before slot 0 is used again below.
        const CodedString * name = T(0, row.nameText);
        if (rank >= 1 && rank <= ARRSIZE(RANK_TEXT))
            name = TextEncodeToBufferV(&m_scratch[1], 2443, 10, name, 11, T(2, RANK_TEXT[rank - 1]), 0);
        SuffixCoded(name);
    }
    // With both flags set, 0x10000 wins and only condition 2481 is added.
    if (row.flags & 0x10000)
        Condition(TEXT_ONE, 10, T(0, 2481), 0);
    else if (row.flags & 0x20000)
        Condition(TEXT_ONE, 10, T(0, 2482), 0);
    // Ranks 1, 2 and 3 stand at attribute ranks 0, 8 and 15; higher ranks go on along
    // the same line past the scale's top.
    const uint32_t attribRank = ((rank ? rank : 1) * 15 - 14) / 2;
    // Rank 0 counts as 1, because 0 * 15 - 14 would wrap in unsigned arithmetic. The halving drops
    // the remainder: rank 3 gives 31 / 2 = 15, and rank 4 gives 46 / 2 = 23.
    const uint32_t value = ConstSkillScaleValue(attribRank, row.firstValue[0], row.firstValue[1]);
    const CodedString * description = TextEncodeToBufferV(&m_scratch[0], row.shortDescText, 1, value, 0);
    Line(1, 2, TEXT_ONE, 10, description, 0);
    Flush();
}

// Item types with a known factor get one line with the multiplied value; the others get three
// lines, one per tier condition. With value 10, type 19 shows 20, while an unlisted type shows 30,
// 20 and 10. The string x is read again for every line, so callers keep it in slot 1, apart from
// the slot 0 used elsewhere for passing texts.
void ItemNameBuilder::TieredLine (TextId text, const CodedString * x, uint32_t value) {
    // Zero stands for a type not listed below and selects the three-line form.
    uint32_t factor = 0;
    switch (m_source.type) {
        case 4: case 13: case 16: factor = 1; break;
        case 7: factor = 3; break;
        case 19: factor = 2; break;
    }
    if (factor) {
        Line(1, 2, text, 10, x, 1, factor * value, 0);
        Flush();
        return;
    }
    static const TextId s_tiers[] = { 51815, 51816, 51817 };
    for (unsigned i = 0; i < ARRSIZE(s_tiers); ++i) {
        // The multiplier falls as i rises, so s_tiers must stay ordered from the triple value down
        // to the single one.
        Line(1, 2, text, 10, x, 1, (3 - i) * value, 0);
        Condition(s_tiers[i], 0);
        Flush();
    }
}

// Shows the same bonus once per list entry, with only the number in the condition changing: word
// 622 with d = 5 gives three lines of 5, under condition 27726 with 1, 3 and 5. Each pass flushes,
// so that every line keeps its own condition.
void ItemNameBuilder::RepeatLines (uint32_t value, const uint32_t list[], unsigned count, TextId condition) {
    for (unsigned i = 0; i < count; ++i) {
        Line(1, 2, 2436, 10, T(0, 2372), 1, value, 0);
        Condition(condition, 1, list[i], 0);
        Flush();
    }
}

// Lets a word give way to a later one: 556, 572 and 584 show only their last occurrence, and 600
// leaves its line to a following 601. The word at the given index is not counted, and the search
// runs to the end of the item's words, across group ends.
bool ItemNameBuilder::LaterWord (uint32_t id, unsigned after) const {
    for (unsigned i = after + 1; i < m_source.wordCount; ++i) {
        const uint32_t word = m_source.words[i];
        // Values from the terminator up are passed over without reading an id from them; they do
        // not end the search.
        if (word < ITEM_CODE_TERMINATOR && ItemCodeGetId(word) == id)
            return true;
    }
    return false;
}

// Claims the name, prefix or suffix and tells the next word which one through *state. The first
// claim of each kind wins, even when its text is TEXT_NONE, but a later one still sets *state. If
// the text index is out of range, *state is left as it was.
void ItemNameBuilder::NamePart (uint32_t word, uint32_t * state) {
    m_wordFault = false;
    // Bits 1 to 16 are the text index; bit 0 and bit 17 choose the part and are shifted or masked
    // away. So 0x20006 is index 3 as a name, 0x7 is index 3 as a suffix and 0x6 is index 3 as a
    // prefix. Bit 17 is tested first, so bit 0 has no say in a name.
    const TextId text = ItemAttribText(word >> 1 & 0xFFFF);
    if (m_wordFault)
        return;
    if (word & 0x20000) {
        *state = STATE_NAME;
        if (m_flags & BF_NAME_TAKEN)
            return;
        m_typeNameText = text;
        // Items other than upgrades also show the name as a description line. It is flushed at
        // once, so that the next word's line and condition do not join it.
        if (m_source.type != ITEM_TYPE_UPGRADE && text != TEXT_NONE) {
            Line(1, 2, 56261, 10, T(0, text), 0);
            Flush();
        }
        m_flags |= BF_NAME_TAKEN;
    }
    else if (word & 1) {
        *state = STATE_SUFFIX;
        if (!(m_flags & BF_SUFFIX_TAKEN) && text != TEXT_NONE)
            Suffix(text);
        m_flags |= BF_SUFFIX_TAKEN;
    }
    else {
        *state = STATE_PREFIX;
        if (!(m_flags & BF_PREFIX_TAKEN) && text != TEXT_NONE)
            Prefix(text);
        m_flags |= BF_PREFIX_TAKEN;
    }
}
// Gives out a table row's condition and line without flushing, so both stay pending when it
// returns. The variable arguments are key and value pairs closed by a 0: key 10 takes a coded
// string, key 1 a number. A value of another width would upset the reading of the pairs after it.
void ItemNameBuilder::WordRow (const ItemNameWordRow & row, uint32_t b, uint32_t d, uint32_t e, int32_t s) {
    // Anything but ARG_B and ARG_D falls through to the wide argument, so ARG_NONE and ARG_SIGNED
    // must be sorted out before this is called.
    const auto value = [&] (uint8_t arg) { return arg == ARG_B ? b : arg == ARG_D ? d : e; };
    if (row.cond != NO_TEXT) {
        // Without a number the condition goes out alone, and a condX in the row would be ignored.
        if (row.condArg == ARG_NONE)
            Condition(row.cond, 0);
        else if (row.condX == NO_TEXT)
            Condition(row.cond, 1, value(row.condArg), 0);
        else
            Condition(row.cond, 10, T(0, row.condX), 1, value(row.condArg), 0);
    }
    if (row.line == NO_LINE)
        return;
    // The signed case comes first because it reads row.x as the whole line's text and leaves
    // row.text unused.
    if (row.arg == ARG_SIGNED)
        SignedLine(row.line, row.color, row.x, s);
    else if (row.x == NO_TEXT && row.arg == ARG_NONE)
        Line(row.line, row.color, row.text, 0);
    else if (row.x == NO_TEXT)
        Line(row.line, row.color, row.text, 1, value(row.arg), 0);
    else if (row.arg == ARG_NONE)
        Line(row.line, row.color, row.text, 10, T(0, row.x), 0);
    else
        Line(row.line, row.color, row.text, 10, T(0, row.x), 1, value(row.arg), 0);
}

// Runs one code word: the row table first, then the switch for its id's range. An id found in
// neither adds nothing. The index is not checked here, so the caller must keep it below wordCount.
// What words leave for later ones, such as m_kind and m_skillAttrib, lives in members, so words
// have to be run in their stored order.
void ItemNameBuilder::Word (unsigned index, unsigned groupFirst, uint32_t state) {
    const uint32_t word = m_source.words[index];
    const ItemNameWord w = { word, ItemCodeGetId(word), ItemCodeGetArg1(word), ItemCodeGetArg2(word),
                             ItemCodeGetWideArg(word), ItemCodeGetSignedArg1(word), index, groupFirst, state };
    // Cleared for each word, so that a bad index in one does not silence the next. The handlers
    // test it after their lookups and before they add anything.
    m_wordFault = false;
    if (const ItemNameWordRow * row = FindWordRow(w.id)) {
        WordRow(*row, w.b, w.d, w.e, w.s);
        return;
    }
    // The rest by their ids' ranges, each range's own switch.
    if (w.id <= 20)
        WordRequirement(w);
    else if (w.id < 578)
        WordBonus(w);
    else if (w.id < 600)
        WordSkillDamage(w);
    else if (w.id < 620)
        WordDescription(w);
    else if (w.id < 631 || w.id == 646)
        WordTiered(w);
    else
        WordRestricted(w);
}

// Requirements and the kind the next words read (1 to 20).
void ItemNameBuilder::WordRequirement (const ItemNameWord & w) {
    switch (w.id) {
        // On a bad attribute neither the condition nor the requirement flag is set, so the flag
        // never speaks for a condition that was not added.
        case 1: case 14: {
            const TextId a = Attrib(w.d);
            if (m_wordFault)
                break;
            Condition(w.id == 1 ? 2473 : 2483, 10, T(0, a), 1, w.b, 0);
            m_flags |= BF_REQUIREMENT;
            break;
        }
        // A damage type past 13 shows text 3 instead of raising a fault, unlike word 529, which
        // goes through DamageText.
        case 5:  Condition(2476, 10, T(0, w.d > 13 ? 3 : ConstCharGetDamageText(w.d)), 0); break;
        case 6:
            // The sign bit decides where the number goes: set, it is a requirement on the pending
            // condition; clear, it is a line of its own in place 2.
            if (w.word & WORD_SIGN) {
                Condition(2473, 10, T(0, 2390), 1, w.d, 0);
                m_flags |= BF_REQUIREMENT;
            }
            else
                Line(2, 0, 2474, 10, T(0, 2389), 1, w.d, 0);
            break;
        case 8: {
            const TextId k = KindText(w.d);
            if (m_wordFault)
                break;
            Condition(2479, 10, T(0, k), 0);
            // Remembered for a following 546 or 548, which names its suffix after this kind.
            m_kind = w.d;
            break;
        }
        case 11: case 20: {
            const TextId k = TableK(w.d);
            if (k == TEXT_NONE)
                break;
            Condition(w.id == 11 ? 52124 : 52125, 10, T(0, k), 0);
            m_flags |= BF_REQUIREMENT;
            break;
        }
    }
}

// Attribute, damage and armour bonuses (515 to 577).
void ItemNameBuilder::WordBonus (const ItemNameWord & w) {
    switch (w.id) {
        case 515: case 516:
            // A percentage: past 100 the difference would wrap to a huge number.
            if (w.d > 100)
                Fault("percentage", w.d);
            else
                Line(1, 2, 2431, 10, T(0, w.id == 515 ? 2374 : 2375), 1, 100 - w.d, 0);
            break;
        // The same shape with two meanings of d: a damage type for 529, a kind for 532. The bonus
        // itself is b in both.
        case 529: case 532: {
            const TextId x = w.id == 529 ? DamageText(w.d) : KindText(w.d);
            if (m_wordFault)
                break;
            Condition(w.id == 529 ? 2476 : 2479, 10, T(0, x), 0);
            Line(1, 2, 2436, 10, T(0, 2372), 1, w.b, 0);
            break;
        }
        case 542: case 543: {
            const TextId a = Attrib(w.d);
            if (m_wordFault)
                break;
            // After a suffix name part the attribute also names the item, with a rank text for b
            // from 1 to 3 and without one for other values.
            if (w.state & STATE_SUFFIX) {
                const CodedString * name = T(0, a);
                if (w.b >= 1 && w.b <= ARRSIZE(RANK_TEXT))
                    name = TextEncodeToBufferV(&m_scratch[1], 2443, 10, name, 11, T(2, RANK_TEXT[w.b - 1]), 0);
                SuffixCoded(name);
            }
            Condition(w.id == 542 ? 2482 : 2481, 0);
            Line(1, 2, 2436, 10, T(0, a), 1, w.b, 0);
            break;
        }
        // Here b is the attribute and d the condition's number, the reverse of 542 and 577.
        case 545: case 569: {
            const TextId a = Attrib(w.b);
            if (m_wordFault)
                break;
            Condition(2439, 10, T(0, 2376), 1, w.d, 0);
            Line(1, 2, 2433, 10, T(0, w.id == 545 ? 2375 : 2392), 11, T(1, a), 0);
            break;
        }
        case 546: case 548: {
            // A kind suffix needs word 8 two places back, with the name part that set the suffix
            // state between them. Requiring groupFirst + 2 keeps the look back inside the group
            // and stops index - 2 from wrapping: in a group starting at 4, index 6 reads word 4
            // and index 5 reads nothing.
            if ((w.state & STATE_SUFFIX) && w.index >= w.groupFirst + 2 && ItemCodeGetId(m_source.words[w.index - 2]) == 8) {
                // m_kind is checked at the point of use because words 579 and 600 store other
                // things in it.
                const TextId slaying = m_kind < CHAR_KINDS ? ConstCharGetKindSlayingText(m_kind) : Fault("kind", m_kind);
                if (m_wordFault)
                    break;
                Suffix(slaying);
            }
            if (w.id == 546)
                SignedLine(1, 2, 2382, w.s);
            else if (w.s >= 0)
                Line(1, 2, 2437, 10, T(0, 2382), 1, (unsigned)w.s, 0);
            else
                Line(1, 2, 2431, 10, T(0, 2382), 1, (unsigned)-w.s, 0);
            break;
        }
        case 556:
            if (!LaterWord(556, w.index))
                SignedLine(0, 1, 2071, w.s);
            break;
        case 570:
            Condition(2439, 10, T(0, 2376), 1, w.d, 0);
            // b moves the line to another place and colour; the wording stays the same.
            if (w.b == 1)
                Line(0, 1, 2432, 10, T(0, 2392), 0);
            else
                Line(1, 2, 2432, 10, T(0, 2392), 0);
            break;
        case 572:
            if (!LaterWord(572, w.index))
                Line(0, 1, 2438, 10, T(0, 2372), 1, w.d, 0);
            break;
        case 573:
            // With extra set, one value is shown on the straight line from b at 0 to d at 20: b =
            // 3, d = 15 and extra = 10 give 3 + 10 * 12 / 20 = 9. Multiplying before dividing
            // keeps the fraction until the end. With extra 0 both ends are shown as a range.
            if (m_source.extra)
                Line(0, 1, 2438, 10, T(0, 2372), 1, w.b + m_source.extra * (w.d - w.b) / 20, 0);
            else
                Line(0, 1, 2440, 10, T(0, 2372), 1, w.b, 2, w.d, 0);
            Condition(51163, 0);
            break;
        case 577: {
            const TextId a = Attrib(w.d);
            if (m_wordFault)
                break;
            if (w.state & STATE_SUFFIX)
                Suffix(a);
            Condition(2497, 1, w.b, 0);
            // The bonus is fixed at 1, since b is the number in the condition. It is written 1u to
            // match the unsigned numbers passed under key 1 elsewhere.
            Line(1, 2, 2436, 10, T(0, a), 1, 1u, 0);
            break;
        }
    }
}

// A skill's bonuses, the damage type and the dye (578 to 589).
void ItemNameBuilder::WordSkillDamage (const ItemNameWord & w) {
    switch (w.id) {
        // Completes a pair: the attribute and the amount come from m_skillAttrib and m_kind, left
        // there by an earlier 579, while this word carries only the skill. The name sits in slot 1
        // because the suffix and the condition both read it.
        case 578: {
            if (w.e >= SKILLS) {
                Fault("skill", w.e);
                break;
            }
            const TextId a = Attrib(m_skillAttrib);
            if (m_wordFault)
                break;
            const CodedString * name = T(1, ConstSkillGetData(w.e).nameText);
            if (w.state & STATE_SUFFIX)
                SuffixCoded(name);
            Condition(2494, 10, name, 0);
            Line(1, 2, 2436, 10, T(0, a), 1, m_kind, 0);
            break;
        }
        // Adds nothing itself and only stores values for 578. This replaces any kind that word 8
        // had left in m_kind.
        case 579:
            m_kind = w.b;
            m_skillAttrib = w.d;
            break;
        case 582: case 583:
            if (w.e >= SKILLS) {
                Fault("skill", w.e);
                break;
            }
            Condition(2481, 0);
            Line(1, 2, w.id == 582 ? 2468 : 2471, 10, T(0, ConstSkillGetData(w.e).nameText), 0);
            break;
        case 584:
            // Only the last 584 draws the damage line. The prefix flag from 587 is dropped after
            // it, so it does not carry over to a later damage line.
            if (!LaterWord(584, w.index)) {
                DamageLine(w.b, w.d);
                m_flags &= ~BF_DAMAGE_PREFIX;
            }
            break;
        case 585:
            // Only the part above 100 is shown, so 120 gives 20, and 100 or less gives no line.
            if (w.d > 100)
                Line(1, 1, 2437, 10, T(0, 2380), 1, w.d - 100, 0);
            break;
        case 587: {
            // Stored before the lookup, so the value is kept even when it proves out of range;
            // whoever reads it must check it again.
            m_damageType = w.d;
            const TextId damage = DamageText(w.d);
            if (m_wordFault)
                break;
            if (w.state & STATE_PREFIX) {
                Prefix(ConstCharGetDamageText2(w.d));
                m_flags |= BF_DAMAGE_PREFIX;
            }
            // Only upgrades show the damage type as a line; for other items this word affects the
            // prefix and the stored type.
            if (m_source.type == ITEM_TYPE_UPGRADE)
                Line(1, 2, 2443, 10, T(0, 2380), 11, T(1, damage), 0);
            break;
        }
        case 589: {
            if (w.d >= ITEM_COLORS) {
                Fault("dye colour", w.d);
                break;
            }
            // Colour 0 means no dye: no suffix is added and BF_DYE_NAMED stays clear. Every other
            // colour sets the suffix, but only colour 1 gets a line as well.
            if (!w.d)
                break;
            const CodedString * k = T(1, ConstItemGetColorText(w.d));
            if (w.d == 1)
                Line(0, 1, 2442, 10, T(0, 2378), 11, k, 0);
            SuffixCoded(k);
            m_flags |= BF_DYE_NAMED;
            break;
        }
    }
}

// Skills granted, item types, hints and descriptions (600 to 615).
void ItemNameBuilder::WordDescription (const ItemNameWord & w) {
    switch (w.id) {
        case 600:
            // A skill with a rank comes as two words, 600 for the skill and 601 for the rank. When
            // a 601 follows, the skill waits in m_kind, and 601 with e = 1 then draws it at rank
            // 2. Without one it is drawn here at rank 1.
            if (LaterWord(601, w.index))
                m_kind = w.e;
            else
                SkillLine(w.e, 1, w.state);
            break;
        case 601: SkillLine(m_kind, w.e + 1, w.state); break;
        case 603: {
            if (w.d >= ITEM_TYPES) {
                Fault("item type", w.d);
                break;
            }
            const TextId t = ItemCliTypeGetNameText(w.d);
            if (t == TEXT_NONE)
                break;
            // For these upgrades the type name is first wrapped in text 56363. The inner name
            // takes slot 0 and the wrapped one slot 1, so that building the second does not
            // destroy the first.
            if (m_source.type == ITEM_TYPE_UPGRADE && (m_source.dataFlags & DF_UPGRADE_ALT))
                Line(2, 0, 37404, 10, TextEncodeToBufferV(&m_scratch[1], 56363, 10, T(0, t), 0), 0);
            else
                Line(2, 0, 37404, 10, T(0, t), 0);
            break;
        }
        case 606:
            if (m_flags & BF_TYPE_HINTS) {
                // Offset 3 makes d = 0 the fourth entry, 2446. Testing for TEXT_NONE covers both a
                // gap and an index past the end.
                const TextId t = TableT(w.d + 3);
                if (t != TEXT_NONE)
                    Line(2, 0, t, 0);
            }
            break;
        case 609:
            if (m_source.type == 5) {
                // For d from 0 to 4 this reaches entries 13 to 17, none of them empty, so testing
                // the fault alone is enough.
                const TextId t = TableT(w.d + 13);
                if (!m_wordFault)
                    Line(2, 0, 69415, 10, T(0, t), 0);
            }
            break;
        case 611: {
            const TextId t = TableT(w.d);
            if (t != TEXT_NONE)
                Line(2, 0, t, 0);
            break;
        }
        case 615: {
            // Here b chooses the text and d is the number in it: b = 0 picks entry 2, text 2445.
            const TextId t = TableT(w.b + 2);
            if (t != TEXT_NONE)
                Line(2, 1, t, 1, w.d, 0);
            break;
        }
    }
}

// Lines repeated by tier or by a list of conditions (620 to 629, and 646).
void ItemNameBuilder::WordTiered (const ItemNameWord & w) {
    switch (w.id) {
        case 620: TieredLine(2436, T(1, 2383), w.b); break;
        case 621: TieredLine(2436, T(1, 2386), w.d); break;
        case 622: RepeatLines(w.d, s_listA, ARRSIZE(s_listA), 27726); break;
        case 623: RepeatLines(w.d, s_listB, ARRSIZE(s_listB), 31874); break;
        case 626: RepeatLines(w.d, s_listA, ARRSIZE(s_listA), 52063); break;
        case 624:
            // The same bonus d four times, each under a different attribute text with the same
            // number b. Line and Condition use slots 0 and 1, so both texts exist side by side
            // until the flush.
            for (TextId text : s_listE) {
                Line(1, 2, 2436, 10, T(0, 2372), 1, w.d, 0);
                Condition(2473, 10, T(1, text), 1, w.b, 0);
                Flush();
            }
            break;
        case 625: {
            // Looked up once before the loop, so a missing text drops the whole word and not just
            // some of its lines.
            const TextId k = TableK(w.b);
            if (k == TEXT_NONE)
                break;
            for (uint32_t x : s_listC) {
                Line(1, 2, 2436, 10, T(0, 2372), 1, w.d, 0);
                Condition(52126, 10, T(1, k), 1, x, 0);
                Flush();
            }
            break;
        }
        case 627:
            for (uint32_t x : s_listD) {
                Line(1, 2, 2436, 10, T(0, 2372), 1, w.d, 0);
                Condition(2491, 10, T(1, 2386), 1, x, 0);
                Flush();
            }
            break;
        case 629: case 646: {
            const TextId damage = DamageText(w.b);
            if (!m_wordFault)
                TieredLine(53729, T(1, damage), w.d);
            break;
        }
    }
}

// Condition pairs and lines under the attribute restriction (631 to 649).
void ItemNameBuilder::WordRestricted (const ItemNameWord & w) {
    switch (w.id) {
        case 631: {
            // Either half being CONDITION_NONE drops the whole word. Both texts are looked up
            // before the first line for the same reason: a fault in the second must not leave the
            // first standing alone.
            if (w.b == CONDITION_NONE || w.d == CONDITION_NONE)
                break;
            const TextId first = ConditionText(w.b);
            const TextId second = ConditionText(w.d);
            if (m_wordFault)
                break;
            Condition(2482, 0);
            Line(1, 2, 2471, 10, T(0, first), 0);
            // Separates the two pairs. The second is left pending, as the other words leave
            // theirs.
            Flush();
            Condition(2482, 0);
            Line(1, 2, 2471, 10, T(0, second), 0);
            break;
        }
        case 632: {
            const TextId t = w.e < ITEM_DESCRIPTIONS ? ConstItemGetDescriptionText(w.e) : Fault("description", w.e);
            if (!m_wordFault)
                Line(2, 0, t, 0);
            break;
        }
        case 634: {
            // Called for single attributes and groups alike, so that a value past the attributes
            // is turned away before it is used to index s_attribGroup.
            const TextId single = Attrib(m_attribRestrict);
            if (m_wordFault)
                break;
            const bool group = m_attribRestrict >= ATTRIB_GROUP_FIRST;
            const TextId * texts = group ? s_attribGroup[m_attribRestrict - ATTRIB_GROUP_FIRST] : &single;
            const unsigned count = group ? ATTRIB_GROUP_MAX : 1;
            // A group is written out as one damage line per member: restriction 46 gives four
            // lines and stops at the padding, 48 gives five, and an ordinary attribute gives one.
            // The prefix flag is cleared after the loop, not between the lines.
            for (unsigned i = 0; i < count && texts[i] != TEXT_NONE; ++i) {
                DamageLine(w.b, w.d);
                Condition(2473, 10, T(2, texts[i]), 1, m_reqValue, 0);
                m_flags |= BF_REQUIREMENT;
                Flush();
            }
            m_flags &= ~BF_DAMAGE_PREFIX;
            break;
        }
        case 635:
            if (RequirementCondition())
                Line(0, 1, 2438, 10, T(0, 2372), 1, w.d, 0);
            break;
        case 636:
            // Only group 45 is written out here, as five lines with the same value; the groups 46
            // to 50 go through RequirementCondition like single attributes.
            if (m_attribRestrict == ATTRIB_GROUP_FIRST) {
                for (TextId text : s_attribGroup[0]) {
                    SignedLine(0, 1, 2071, w.s);
                    Condition(2473, 10, T(1, text), 1, m_reqValue, 0);
                    m_flags |= BF_REQUIREMENT;
                    Flush();
                }
            }
            else if (RequirementCondition())
                SignedLine(0, 1, 2071, w.s);
            break;
        case 637:
            if (RequirementCondition())
                SignedLine(0, 1, 2069, w.s);
            break;
        // The skill is in the low 16 bits and the rank less one in the two above: 0x2000A is skill
        // 10 at rank 3. The top value gives rank 4, which has no rank text.
        case 638: SkillLine(w.word & 0xFFFF, (w.word >> 16 & 3) + 1, w.state); break;
        case 640: case 642: {
            const TextId x = w.id == 640 ? 2375 : 2392;
            // No restriction is a valid case with its own text, so it is handled before Attrib
            // could treat the value as out of range.
            if (m_attribRestrict == ATTRIB_NONE) {
                Condition(2439, 10, T(0, 2376), 1, w.d, 0);
                Line(1, 2, 56260, 10, T(0, x), 0);
                break;
            }
            const TextId a = Attrib(m_attribRestrict);
            if (m_wordFault)
                break;
            Condition(2439, 10, T(0, 2376), 1, w.d, 0);
            Line(1, 2, 2433, 10, T(0, x), 11, T(1, a), 0);
            break;
        }
        case 641:
            if (RequirementCondition())
                SignedLine(1, 2, 2372, w.s);
            break;
        case 643: {
            const TextId a = m_attribRestrict == ATTRIB_NONE ? 56454 : Attrib(m_attribRestrict);
            if (m_wordFault)
                break;
            Condition(2439, 10, T(0, 2376), 1, w.d, 0);
            Line(1, 2, 2436, 10, T(0, a), 1, 1u, 0);
            break;
        }
        case 644: {
            TextId a = 56454;
            // Borrows the attribute of the first 542 after this word, looking past group ends.
            // With none, the general text 56454 stays; if the borrowed attribute is out of range,
            // the word adds nothing.
            for (unsigned i = w.index + 1; i < m_source.wordCount; ++i) {
                const uint32_t later = m_source.words[i];
                if (later < ITEM_CODE_TERMINATOR && ItemCodeGetId(later) == 542) {
                    a = Attrib(ItemCodeGetArg1(later));
                    break;
                }
            }
            if (m_wordFault)
                break;
            Condition(2481, 0);
            Line(1, 2, 2436, 10, T(0, a), 1, w.b, 0);
            break;
        }
        case 645: {
            if (w.d == CONDITION_NONE)
                break;
            const TextId c = ConditionText(w.d);
            if (m_wordFault)
                break;
            Condition(2481, 0);
            Line(1, 2, 2471, 10, T(0, c), 0);
            break;
        }
        // The wide argument is read as an 18-bit signed number, with bit 17 as the sign: 0x3FFFF
        // gives -1, 0x20000 gives -131072 and 0x1FFFF gives 131071. The ready-made w.s covers only
        // the first argument, so it cannot be used here.
        case 649: SignedLine(1, 2, 2069, w.e & 0x20000 ? (int32_t)w.e - 0x40000 : (int32_t)w.e); break;
    }
}
