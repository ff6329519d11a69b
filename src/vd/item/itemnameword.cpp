// The item name builder's word pass: what each modifier of an item's code words adds to
// the description lines, the conditions and the name parts.
//
// Every index a word carries is checked against its table; a word that would read
// outside one adds nothing (see Fault).
#include "base/rtl/err.h"
#include "vd/const/constchar.h"
#include "vd/const/constskill.h"
#include "vd/item/itemnamelocal.h"

using namespace ItemName;

namespace {

const TextId s_textT[] = {
    TEXT_NONE, 2444, 2445, 2446, 2448, 2449, 2450, 2447, 74690, 74699, TEXT_NONE, 84431, 84432,
    69416, 69417, 69418, 69419, 69420,
};
static_assert(ARRSIZE(s_textT) == 18, "table T has 18 entries");
const TextId s_textK[] = {
    TEXT_NONE, 34036, 931, 956, 948, 946, 950, 936, 940, 32224, 960, 32222, 952, TEXT_NONE, 911, 944,
    942, TEXT_NONE, TEXT_NONE, 923, 938, 958, TEXT_NONE, 32219, 32220, 954, 38863, 36382, 18450, 51773,
};
const unsigned ATTRIB_GROUP_MAX = 5;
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
const uint32_t s_listA[] = { 1, 3, 5 };
const uint32_t s_listB[] = { 1, 2, 3 };
const uint32_t s_listC[] = { 1, 2, 3, 4 };
const uint32_t s_listD[] = { 80, 60, 40, 20 };
const TextId   s_listE[] = { 2094, 2096, 2100, 2102 };

} // namespace

TextId ItemNameBuilder::TableT (uint32_t index) {
    return index < ARRSIZE(s_textT) ? s_textT[index] : Fault("text index", index);
}

TextId ItemNameBuilder::TableK (uint32_t index) {
    return index < ARRSIZE(s_textK) ? s_textK[index] : Fault("kind index", index);
}

void ItemNameBuilder::SkillLine (uint32_t skill, uint32_t rank, uint32_t state) {
    if (skill >= SKILLS) {
        Fault("skill", skill);
        return;
    }
    const ConstSkill & row = ConstSkillGetData(skill);
    if (state & STATE_SUFFIX) {
        const CodedString * name = T(0, row.nameText);
        if (rank >= 1 && rank <= ARRSIZE(RANK_TEXT))
            name = TextEncodeToBufferV(&m_scratch[1], 2443, 10, name, 11, T(2, RANK_TEXT[rank - 1]), 0);
        SuffixCoded(name);
    }
    if (row.flags & 0x10000)
        Condition(TEXT_ONE, 10, T(0, 2481), 0);
    else if (row.flags & 0x20000)
        Condition(TEXT_ONE, 10, T(0, 2482), 0);
    // Ranks 1, 2 and 3 stand at attribute ranks 0, 8 and 15; higher ranks go on along
    // the same line past the scale's top.
    const uint32_t attribRank = ((rank ? rank : 1) * 15 - 14) / 2;
    const uint32_t value = ConstSkillScaleValue(attribRank, row.firstValue[0], row.firstValue[1]);
    const CodedString * description = TextEncodeToBufferV(&m_scratch[0], row.shortDescText, 1, value, 0);
    Line(1, 2, TEXT_ONE, 10, description, 0);
    Flush();
}

void ItemNameBuilder::TieredLine (TextId text, const CodedString * x, uint32_t value) {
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
        Line(1, 2, text, 10, x, 1, (3 - i) * value, 0);
        Condition(s_tiers[i], 0);
        Flush();
    }
}

void ItemNameBuilder::RepeatLines (uint32_t value, const uint32_t list[], unsigned count, TextId condition) {
    for (unsigned i = 0; i < count; ++i) {
        Line(1, 2, 2436, 10, T(0, 2372), 1, value, 0);
        Condition(condition, 1, list[i], 0);
        Flush();
    }
}

bool ItemNameBuilder::LaterWord (uint32_t id, unsigned after) const {
    for (unsigned i = after + 1; i < m_source.wordCount; ++i) {
        const uint32_t word = m_source.words[i];
        if (word < ITEM_CODE_TERMINATOR && ItemCodeGetId(word) == id)
            return true;
    }
    return false;
}

void ItemNameBuilder::NamePart (uint32_t word, uint32_t * state) {
    m_wordFault = false;
    const TextId text = ItemAttribText(word >> 1 & 0xFFFF);
    if (m_wordFault)
        return;
    if (word & 0x20000) {
        *state = STATE_NAME;
        if (m_flags & BF_NAME_TAKEN)
            return;
        m_typeNameText = text;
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
void ItemNameBuilder::Word (unsigned index, unsigned groupFirst, uint32_t state) {
    const uint32_t word = m_source.words[index];
    const uint32_t id = ItemCodeGetId(word);
    const uint32_t d = ItemCodeGetArg1(word);
    const uint32_t b = ItemCodeGetArg2(word);
    const uint32_t e = ItemCodeGetWideArg(word);
    const int32_t  s = ItemCodeGetSignedArg1(word);
    m_wordFault = false;
    switch (id) {
        case 1: case 14: {
            const TextId a = Attrib(d);
            if (m_wordFault)
                break;
            Condition(id == 1 ? 2473 : 2483, 10, T(0, a), 1, b, 0);
            m_flags |= BF_REQUIREMENT;
            break;
        }
        case 3:  Condition(2477, 0); break;
        case 4:  Condition(2480, 0); break;
        case 5:  Condition(2476, 10, T(0, d > 13 ? 3 : ConstCharGetDamageText(d)), 0); break;
        case 6:
            if (word & WORD_SIGN) {
                Condition(2473, 10, T(0, 2390), 1, d, 0);
                m_flags |= BF_REQUIREMENT;
            }
            else
                Line(2, 0, 2474, 10, T(0, 2389), 1, d, 0);
            break;
        case 8: {
            const TextId k = KindText(d);
            if (m_wordFault)
                break;
            Condition(2479, 10, T(0, k), 0);
            m_kind = d;
            break;
        }
        case 9:  Condition(2484, 0); break;
        case 10: Condition(2496, 0); break;
        case 11: case 20: {
            const TextId k = TableK(d);
            if (k == TEXT_NONE)
                break;
            Condition(id == 11 ? 52124 : 52125, 10, T(0, k), 0);
            m_flags |= BF_REQUIREMENT;
            break;
        }
        case 12: Condition(2489, 0); break;
        case 13: Condition(2495, 0); break;
        case 15: Condition(27726, 1, d, 0); break;
        case 16: Condition(31874, 1, d, 0); break;
        case 17: Condition(2490, 0); break;
        case 18: Condition(52062, 0); break;
        case 19: Condition(52064, 0); break;
        case 513: case 514:
            Condition(id == 513 ? 2484 : 2485, 0);
            Line(1, 2, 2430, 10, T(0, 2372), 1, b, 0);
            break;
        case 515: case 516:
            // A percentage: past 100 the difference would wrap to a huge number.
            if (d > 100)
                Fault("percentage", d);
            else
                Line(1, 2, 2431, 10, T(0, id == 515 ? 2374 : 2375), 1, 100 - d, 0);
            break;
        case 517: case 518: Line(1, 2, 2431, 10, T(0, id == 517 ? 2379 : 2380), 1, b, 0); break;
        case 519:
            Condition(2439, 10, T(0, 2376), 1, d, 0);
            Line(1, 2, 2430, 10, T(0, 56143), 1, b, 0);
            break;
        case 520: case 521: case 522: {
            static const TextId s_cond[] = { 2487, 2488, 2490 };
            Condition(s_cond[id - 520], 0);
            Line(1, 2, 2430, 10, T(0, 56143), 1, b, 0);
            break;
        }
        case 523: case 524: case 525: case 526: {
            static const TextId s_x[] = { 2383, 2385, 2386, 2387 };
            Line(1, 2, 2430, 10, T(0, s_x[id - 523]), 1, b, 0);
            break;
        }
        case 527: SignedLine(1, 2, 2372, s); break;
        case 528: case 529: case 530: case 531: case 532: case 533: case 534: case 535: case 536: case 537:
        case 538: case 539: case 540: {
            static const TextId s_cond[] = { 0, 2476, 2477, 2477, 2479, 2480, 2480, 2484, 2485, 2487, 2492, 2491,
                                             2488 };
            const TextId cond = s_cond[id - 528];
            if (id == 529 || id == 532) {
                const TextId x = id == 529 ? DamageText(d) : KindText(d);
                if (m_wordFault)
                    break;
                Condition(cond, 10, T(0, x), 0);
            }
            else if (id == 538 || id == 539)
                Condition(cond, 10, T(0, 2386), 1, d, 0);
            else if (cond)
                Condition(cond, 0);
            Line(1, 2, 2436, 10, T(0, 2372), 1, b, 0);
            break;
        }
        case 541: Line(1, 2, 2437, 10, T(0, 2374), 1, d, 0); break;
        case 542: case 543: {
            const TextId a = Attrib(d);
            if (m_wordFault)
                break;
            if (state & STATE_SUFFIX) {
                const CodedString * name = T(0, a);
                if (b >= 1 && b <= ARRSIZE(RANK_TEXT))
                    name = TextEncodeToBufferV(&m_scratch[1], 2443, 10, name, 11, T(2, RANK_TEXT[b - 1]), 0);
                SuffixCoded(name);
            }
            Condition(id == 542 ? 2482 : 2481, 0);
            Line(1, 2, 2436, 10, T(0, a), 1, b, 0);
            break;
        }
        case 544:
            Condition(2439, 10, T(0, 2376), 1, d, 0);
            Line(1, 2, 2432, 10, T(0, 2375), 0);
            break;
        case 545: case 569: {
            const TextId a = Attrib(b);
            if (m_wordFault)
                break;
            Condition(2439, 10, T(0, 2376), 1, d, 0);
            Line(1, 2, 2433, 10, T(0, id == 545 ? 2375 : 2392), 11, T(1, a), 0);
            break;
        }
        case 546: case 548: {
            if ((state & STATE_SUFFIX) && index >= groupFirst + 2 && ItemCodeGetId(m_source.words[index - 2]) == 8) {
                const TextId slaying = m_kind < CHAR_KINDS ? ConstCharGetKindSlayingText(m_kind) : Fault("kind", m_kind);
                if (m_wordFault)
                    break;
                Suffix(slaying);
            }
            if (id == 546)
                SignedLine(1, 2, 2382, s);
            else if (s >= 0)
                Line(1, 2, 2437, 10, T(0, 2382), 1, (unsigned)s, 0);
            else
                Line(1, 2, 2431, 10, T(0, 2382), 1, (unsigned)-s, 0);
            break;
        }
        case 547: Line(1, 2, 2437, 10, T(0, 2380), 1, b, 0); break;
        case 549: case 550: case 551: case 552: case 553: case 554: {
            static const TextId s_cond[] = { 2478, 2487, 2492, 2491, 2488, 2490 };
            if (id == 551 || id == 552)
                Condition(s_cond[id - 549], 10, T(0, 2386), 1, d, 0);
            else
                Condition(s_cond[id - 549], 0);
            Line(1, 2, 2437, 10, T(0, 2380), 1, b, 0);
            break;
        }
        case 555: Line(1, 2, 2466, 1, b, 0); break;
        case 556:
            if (!LaterWord(556, index))
                SignedLine(0, 1, 2071, s);
            break;
        case 557: case 559: case 560: case 561: case 562: {
            if (id == 559 || id == 562)
                Condition(id == 559 ? 2487 : 2488, 0);
            else if (id != 557)
                Condition(id == 560 ? 2492 : 2491, 10, T(0, 2386), 1, d, 0);
            Line(1, 2, 2436, 10, T(0, 2383), 1, b, 0);
            break;
        }
        case 558: SignedLine(1, 2, 2072, s); break;
        case 563: case 565: SignedLine(1, 2, id == 563 ? 2069 : 2070, s); break;
        case 564: case 566: case 567: case 568: {
            static const TextId s_cond[] = { 0, 0, 2487, 2488, 2490 };
            if (id != 564)
                Condition(s_cond[id - 564], 0);
            Line(1, 2, 2436, 10, T(0, 2386), 1, d, 0);
            break;
        }
        case 570:
            Condition(2439, 10, T(0, 2376), 1, d, 0);
            if (b == 1)
                Line(0, 1, 2432, 10, T(0, 2392), 0);
            else
                Line(1, 2, 2432, 10, T(0, 2392), 0);
            break;
        case 571: case 602:
            Condition(2439, 10, T(0, 2376), 1, b, 0);
            Line(1, 2, id == 571 ? 2465 : 2467, 0);
            break;
        case 572:
            if (!LaterWord(572, index))
                Line(0, 1, 2438, 10, T(0, 2372), 1, d, 0);
            break;
        case 573:
            if (m_source.extra)
                Line(0, 1, 2438, 10, T(0, 2372), 1, b + m_source.extra * (d - b) / 20, 0);
            else
                Line(0, 1, 2440, 10, T(0, 2372), 1, b, 2, d, 0);
            Condition(51163, 0);
            break;
        case 574: Line(1, 2, 2437, 10, T(0, 2373), 1, b, 0); break;
        case 575:
            Condition(2439, 10, T(0, 2376), 1, d, 0);
            Line(1, 2, 2437, 10, T(0, 2373), 1, b, 0);
            break;
        case 577: {
            const TextId a = Attrib(d);
            if (m_wordFault)
                break;
            if (state & STATE_SUFFIX)
                Suffix(a);
            Condition(2497, 1, b, 0);
            Line(1, 2, 2436, 10, T(0, a), 1, 1u, 0);
            break;
        }
        case 578: {
            if (e >= SKILLS) {
                Fault("skill", e);
                break;
            }
            const TextId a = Attrib(m_skillAttrib);
            if (m_wordFault)
                break;
            const CodedString * name = T(1, ConstSkillGetData(e).nameText);
            if (state & STATE_SUFFIX)
                SuffixCoded(name);
            Condition(2494, 10, name, 0);
            Line(1, 2, 2436, 10, T(0, a), 1, m_kind, 0);
            break;
        }
        case 579:
            m_kind = b;
            m_skillAttrib = d;
            break;
        case 580: Line(0, 1, 2464, 1, d, 0); break;
        case 581: Line(1, 0, 2438, 10, T(0, 2377), 1, e, 0); break;
        case 582: case 583:
            if (e >= SKILLS) {
                Fault("skill", e);
                break;
            }
            Condition(2481, 0);
            Line(1, 2, id == 582 ? 2468 : 2471, 10, T(0, ConstSkillGetData(e).nameText), 0);
            break;
        case 584:
            if (!LaterWord(584, index)) {
                DamageLine(b, d);
                m_flags &= ~BF_DAMAGE_PREFIX;
            }
            break;
        case 585:
            if (d > 100)
                Line(1, 1, 2437, 10, T(0, 2380), 1, d - 100, 0);
            break;
        case 587: {
            m_damageType = d;
            const TextId damage = DamageText(d);
            if (m_wordFault)
                break;
            if (state & STATE_PREFIX) {
                Prefix(ConstCharGetDamageText2(d));
                m_flags |= BF_DAMAGE_PREFIX;
            }
            if (m_source.type == ITEM_TYPE_UPGRADE)
                Line(1, 2, 2443, 10, T(0, 2380), 11, T(1, damage), 0);
            break;
        }
        case 589: {
            if (d >= ITEM_COLORS) {
                Fault("dye colour", d);
                break;
            }
            if (!d)
                break;
            const CodedString * k = T(1, ConstItemGetColorText(d));
            if (d == 1)
                Line(0, 1, 2442, 10, T(0, 2378), 11, k, 0);
            SuffixCoded(k);
            m_flags |= BF_DYE_NAMED;
            break;
        }
        case 593: Line(1, 2, 2438, 10, T(0, 2384), 1, b, 0); break;
        case 594: Line(1, 2, 2438, 10, T(0, 2388), 1, d, 0); break;
        case 596: Line(1, 2, 2439, 10, T(0, 2391), 1, b, 0); break;
        case 600:
            if (LaterWord(601, index))
                m_kind = e;
            else
                SkillLine(e, 1, state);
            break;
        case 601: SkillLine(m_kind, e + 1, state); break;
        case 603: {
            if (d >= ITEM_TYPES) {
                Fault("item type", d);
                break;
            }
            const TextId t = ItemCliTypeGetNameText(d);
            if (t == TEXT_NONE)
                break;
            if (m_source.type == ITEM_TYPE_UPGRADE && (m_source.dataFlags & DF_UPGRADE_ALT))
                Line(2, 0, 37404, 10, TextEncodeToBufferV(&m_scratch[1], 56363, 10, T(0, t), 0), 0);
            else
                Line(2, 0, 37404, 10, T(0, t), 0);
            break;
        }
        case 606:
            if (m_flags & BF_TYPE_HINTS) {
                const TextId t = TableT(d + 3);
                if (t != TEXT_NONE)
                    Line(2, 0, t, 0);
            }
            break;
        case 607: case 608: Line(1, 2, id == 607 ? 2470 : 2469, 0); break;
        case 609:
            if (m_source.type == 5) {
                const TextId t = TableT(d + 13);
                if (!m_wordFault)
                    Line(2, 0, 69415, 10, T(0, t), 0);
            }
            break;
        case 610: Line(1, 1, 2505, 0); break;
        case 611: {
            const TextId t = TableT(d);
            if (t != TEXT_NONE)
                Line(2, 0, t, 0);
            break;
        }
        case 613: case 619: SignedLine(1, 2, id == 613 ? 2071 : 56143, s); break;
        case 615: {
            const TextId t = TableT(b + 2);
            if (t != TEXT_NONE)
                Line(2, 1, t, 1, d, 0);
            break;
        }
        case 620: TieredLine(2436, T(1, 2383), b); break;
        case 621: TieredLine(2436, T(1, 2386), d); break;
        case 622: RepeatLines(d, s_listA, ARRSIZE(s_listA), 27726); break;
        case 623: RepeatLines(d, s_listB, ARRSIZE(s_listB), 31874); break;
        case 626: RepeatLines(d, s_listA, ARRSIZE(s_listA), 52063); break;
        case 624:
            for (TextId text : s_listE) {
                Line(1, 2, 2436, 10, T(0, 2372), 1, d, 0);
                Condition(2473, 10, T(1, text), 1, b, 0);
                Flush();
            }
            break;
        case 625: {
            const TextId k = TableK(b);
            if (k == TEXT_NONE)
                break;
            for (uint32_t x : s_listC) {
                Line(1, 2, 2436, 10, T(0, 2372), 1, d, 0);
                Condition(52126, 10, T(1, k), 1, x, 0);
                Flush();
            }
            break;
        }
        case 627:
            for (uint32_t x : s_listD) {
                Line(1, 2, 2436, 10, T(0, 2372), 1, d, 0);
                Condition(2491, 10, T(1, 2386), 1, x, 0);
                Flush();
            }
            break;
        case 628:
            Condition(53730, 0);
            Line(1, 2, 2436, 10, T(0, 2372), 1, d, 0);
            break;
        case 629: case 646: {
            const TextId damage = DamageText(b);
            if (!m_wordFault)
                TieredLine(53729, T(1, damage), d);
            break;
        }
        case 631: {
            if (b == CONDITION_NONE || d == CONDITION_NONE)
                break;
            const TextId first = ConditionText(b);
            const TextId second = ConditionText(d);
            if (m_wordFault)
                break;
            Condition(2482, 0);
            Line(1, 2, 2471, 10, T(0, first), 0);
            Flush();
            Condition(2482, 0);
            Line(1, 2, 2471, 10, T(0, second), 0);
            break;
        }
        case 632: {
            const TextId t = e < ITEM_DESCRIPTIONS ? ConstItemGetDescriptionText(e) : Fault("description", e);
            if (!m_wordFault)
                Line(2, 0, t, 0);
            break;
        }
        case 634: {
            const TextId single = Attrib(m_attribRestrict);
            if (m_wordFault)
                break;
            const bool group = m_attribRestrict >= ATTRIB_GROUP_FIRST;
            const TextId * texts = group ? s_attribGroup[m_attribRestrict - ATTRIB_GROUP_FIRST] : &single;
            const unsigned count = group ? ATTRIB_GROUP_MAX : 1;
            for (unsigned i = 0; i < count && texts[i] != TEXT_NONE; ++i) {
                DamageLine(b, d);
                Condition(2473, 10, T(2, texts[i]), 1, m_reqValue, 0);
                m_flags |= BF_REQUIREMENT;
                Flush();
            }
            m_flags &= ~BF_DAMAGE_PREFIX;
            break;
        }
        case 635:
            if (RequirementCondition())
                Line(0, 1, 2438, 10, T(0, 2372), 1, d, 0);
            break;
        case 636:
            if (m_attribRestrict == ATTRIB_GROUP_FIRST) {
                for (TextId text : s_attribGroup[0]) {
                    SignedLine(0, 1, 2071, s);
                    Condition(2473, 10, T(1, text), 1, m_reqValue, 0);
                    m_flags |= BF_REQUIREMENT;
                    Flush();
                }
            }
            else if (RequirementCondition())
                SignedLine(0, 1, 2071, s);
            break;
        case 637:
            if (RequirementCondition())
                SignedLine(0, 1, 2069, s);
            break;
        case 638: SkillLine(word & 0xFFFF, (word >> 16 & 3) + 1, state); break;
        case 639: Line(1, 2, 2430, 10, T(0, 56143), 1, d, 0); break;
        case 640: case 642: {
            const TextId x = id == 640 ? 2375 : 2392;
            if (m_attribRestrict == ATTRIB_NONE) {
                Condition(2439, 10, T(0, 2376), 1, d, 0);
                Line(1, 2, 56260, 10, T(0, x), 0);
                break;
            }
            const TextId a = Attrib(m_attribRestrict);
            if (m_wordFault)
                break;
            Condition(2439, 10, T(0, 2376), 1, d, 0);
            Line(1, 2, 2433, 10, T(0, x), 11, T(1, a), 0);
            break;
        }
        case 641:
            if (RequirementCondition())
                SignedLine(1, 2, 2372, s);
            break;
        case 643: {
            const TextId a = m_attribRestrict == ATTRIB_NONE ? 56454 : Attrib(m_attribRestrict);
            if (m_wordFault)
                break;
            Condition(2439, 10, T(0, 2376), 1, d, 0);
            Line(1, 2, 2436, 10, T(0, a), 1, 1u, 0);
            break;
        }
        case 644: {
            TextId a = 56454;
            for (unsigned i = index + 1; i < m_source.wordCount; ++i) {
                const uint32_t later = m_source.words[i];
                if (later < ITEM_CODE_TERMINATOR && ItemCodeGetId(later) == 542) {
                    a = Attrib(ItemCodeGetArg1(later));
                    break;
                }
            }
            if (m_wordFault)
                break;
            Condition(2481, 0);
            Line(1, 2, 2436, 10, T(0, a), 1, b, 0);
            break;
        }
        case 645: {
            if (d == CONDITION_NONE)
                break;
            const TextId c = ConditionText(d);
            if (m_wordFault)
                break;
            Condition(2481, 0);
            Line(1, 2, 2471, 10, T(0, c), 0);
            break;
        }
        case 649: SignedLine(1, 2, 2069, e & 0x20000 ? (int32_t)e - 0x40000 : (int32_t)e); break;
    }
}
