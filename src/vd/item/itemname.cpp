// Item names and descriptions: the name builder turns what the server sent about an item
// (base name, quantity, type, data flags, value, price, code words) into coded strings:
// the name, the name of one unit and up to three description lines (0: requirements,
// damage and armour; 1: modifiers; 2: value, price and hints).
//
// Code words come from the server: every table they index is bounded here. A word whose
// text would lie outside its table adds nothing (its line and condition are skipped) and
// the first such word of a build is logged.
#include <cstdarg>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "vd/const/constchar.h"
#include "vd/const/constskill.h"
#include "vd/item/itemnamelocal.h"

using ItemClient::CItem;
using namespace ItemName;

namespace {

// Builds coded item names and descriptions in one run over a source snapshot. Build resets the
// state, lets Preamble write the fixed lines and find the requirement, runs the code words group
// by group, adds the closing lines, and only then composes the outputs. Text collects in a buffer
// until Flush moves it to one of three description lines, while prefix, suffix and flags wait for
// Compose. The public functions use an item's stored texts where the flags allow and otherwise run
// the context's single builder, whose state and result buffers all calls share.
const TextId s_colorText[] = { 2366, 2363, TEXT_NONE, 2364, 2370, 2368, 2371, 65820, 71727 };

} // namespace

// The result lives in the slot until that slot is used again, so two texts in one call need
// different slots, as in DamageLine.
const CodedString * ItemNameBuilder::T (unsigned slot, TextId id) {
    ASSERT(slot < SCRATCH_SLOTS);
    return TextEncodeToBuffer(&m_scratch[slot], id);
}

const CodedString * ItemNameBuilder::Gold (unsigned slot, uint32_t amount) {
    ASSERT(slot < SCRATCH_SLOTS);
    m_scratch[slot].SetCount(0);
    return ItemNameFormatGold(&m_scratch[slot], amount, 1);
}

// Returns TEXT_NONE so the lookups below can end in it, and raises m_wordFault, which callers test
// before they emit anything. The log flag holds until the next Reset, so later faults of the build
// are silent but still raise m_wordFault.
TextId ItemNameBuilder::Fault (const char what[], uint32_t value) {
    if (!m_faultLogged)
        LogMsg(2, "Item name: %s %u out of range, line skipped", what, value);
    m_faultLogged = true;
    m_wordFault = true;
    return TEXT_NONE;
}

// Tests the index before the table is read, as the four lookups after it do.
TextId ItemNameBuilder::Attrib (uint32_t attribute) {
    return attribute < CHAR_ATTRIBS ? ConstAttribGetNameText(attribute) : Fault("attribute", attribute);
}

// CHAR_DAMAGE_TYPES, which Reset stores for no type, would fault here, so DamageLine tests for it
// first.
TextId ItemNameBuilder::DamageText (uint32_t damageType) {
    return damageType < CHAR_DAMAGE_TYPES ? ConstCharGetDamageText(damageType) : Fault("damage type", damageType);
}

TextId ItemNameBuilder::KindText (uint32_t kind) {
    return kind < CHAR_KINDS ? ConstCharGetKindText(kind) : Fault("kind", kind);
}

TextId ItemNameBuilder::ConditionText (uint32_t condition) {
    return condition < CHAR_CONDITIONS ? ConstCharGetConditionText(condition) : Fault("condition", condition);
}

TextId ItemNameBuilder::ItemAttribText (uint32_t index) {
    return index < ITEM_ATTRIBUTES ? ConstItemGetAttributeText(index) : Fault("item attribute", index);
}

void ItemNameBuilder::Reset (const ItemNameSource & source) {
    // Copies the structure but not the text and words it points to; these must stay alive until
    // Build returns.
    m_source = source;
    m_baseName = source.baseName;
    // Name data comes from the server: a string that is no coded string is shown as it
    // stands, as a literal, so that nothing downstream meets a malformed one.
    if (m_baseName && m_baseName[0] && !TextValidateCoded(m_baseName)) {
        LogMsg(2, "Invalid coded string received from server");
        // The literal is kept in m_baseStore because Compose reads m_baseName only at the end of
        // the build.
        TextEncodeToBufferV(&m_baseStore, TEXT_ONE, TEXT_PARAM_STR_FIRST, m_baseName, 0);
        m_baseName = m_baseStore.Ptr();
    }
    m_reqValue = 0;
    m_attribRestrict = ATTRIB_NONE;
    m_colorCurr = 1;
    m_damageType = CHAR_DAMAGE_TYPES;
    m_flags = 0;
    m_typeNameText = TEXT_NONE;
    m_kind = 0;
    m_skillAttrib = 0;
    m_lineCurr = 2;
    m_faultLogged = false;
    m_wordFault = false;
    m_condition.SetCount(0);
    m_prefix.SetCount(0);
    m_lineBuffer.SetCount(0);
    for (TArray<wchar_t> & line : m_lines)
        line.SetCount(0);
    m_suffix.SetCount(0);
}

// Calls before the next Flush add to the same buffer, and the last one decides line and colour for
// all of it. The arguments are pairs of parameter number and value closed by a 0, which every
// caller must supply.
void ItemNameBuilder::Line (unsigned line, unsigned color, TextId text, ...) {
    m_lineCurr = line;
    m_colorCurr = color;
    va_list args;
    va_start(args, text);
    TextAppendEncodeV(&m_lineBuffer, text, args);
    va_end(args);
}

// Conditions pile up, joined by text 2475, until Flush puts them behind the finished line.
void ItemNameBuilder::Condition (TextId text, ...) {
    if (m_condition.Count())
        TextAppendId(&m_condition, 2475);
    va_list args;
    va_start(args, text);
    TextAppendEncodeV(&m_condition, text, args);
    va_end(args);
}

// The sign picks the text and the number goes in as a magnitude: 5 gives text 2436 with 5, -5
// gives 2430 with 5.
void ItemNameBuilder::SignedLine (unsigned line, unsigned color, TextId x, int32_t value) {
    if (value >= 0)
        Line(line, color, 2436, 10, T(0, x), 1, (unsigned)value, 0);
    else
        Line(line, color, 2430, 10, T(0, x), 1, (unsigned)-value, 0);
}

bool ItemNameBuilder::PartsAllowed () const {
    // False only for a unique item without the PvP flag: such an item keeps its base name free of
    // prefix and suffix.
    return (m_source.dataFlags & (DF_UNIQUE | DF_PVP)) != DF_UNIQUE;
}

// The first prefix of a build wins and later ones are ignored; suffixes follow the same rule.
void ItemNameBuilder::Prefix (TextId text) {
    if (!m_prefix.Count() && PartsAllowed())
        TextEncodeToBuffer(&m_prefix, text);
}

void ItemNameBuilder::Suffix (TextId text) {
    if (!m_suffix.Count() && PartsAllowed())
        TextEncodeToBuffer(&m_suffix, text);
}

void ItemNameBuilder::SuffixCoded (const CodedString * coded) {
    if (!m_suffix.Count() && PartsAllowed())
        TextEncodeToBufferV(&m_suffix, TEXT_ONE, 10, coded, 0);
}

// Moves the buffered text to its description line, adds its conditions behind it, and empties both
// for the next line. An empty buffer returns at once, so callers may flush without checking.
void ItemNameBuilder::Flush () {
    if (!m_lineBuffer.Count())
        return;
    ASSERT(m_lineCurr < 3);
    TArray<wchar_t> * target = &m_lines[m_lineCurr];
    if (target->Count())
        TextAppendId(target, TEXT_LINE_BREAK);
    // The rarity colour is settled here from the data flags: unique with PvP takes 7, unique 6,
    // uncommon 4, rare 5, anything else 3. BF_RARITY_LINE later lets Compose give an otherwise
    // plain item text 2367 instead of 2365.
    if (m_colorCurr == COLOR_RARITY) {
        m_flags |= BF_RARITY_LINE;
        if (m_source.dataFlags & DF_UNIQUE)
            m_colorCurr = m_source.dataFlags & DF_PVP ? 7 : 6;
        else if (m_source.dataFlags & DF_UNCOMMON)
            m_colorCurr = 4;
        else if (m_source.dataFlags & DF_RARE)
            m_colorCurr = 5;
        else
            m_colorCurr = 3;
    }
    ASSERT(m_colorCurr < ARRSIZE(s_colorText));
    ASSERT(s_colorText[m_colorCurr] != TEXT_NONE);
    if (m_flags & BF_COLOR)
        TextAppendEncode(target, s_colorText[m_colorCurr], 10, m_lineBuffer.Ptr(), 0);
    else
        TextAppendCoded(target, m_lineBuffer.Ptr());
    if (m_condition.Count()) {
        m_part.SetCount(0);
        TextAppendEncode(&m_part, 2472, 10, m_condition.Ptr(), 0);
        if (m_flags & BF_COLOR) {
            // Text 2369 needs both the caller's wrapper flag and a requirement on this line; one
            // alone gives 2366.
            const TextId wrap = (m_flags & (BF_REQ_WRAPPER | BF_REQUIREMENT)) == (BF_REQ_WRAPPER | BF_REQUIREMENT)
                              ? 2369 : 2366;
            TextAppendEncode(target, wrap, 10, m_part.Ptr(), 0);
        }
        else
            TextAppendCoded(target, m_part.Ptr());
        m_flags &= ~BF_REQUIREMENT;
        m_condition.SetCount(0);
    }
    m_lineBuffer.SetCount(0);
}

// Uses the attribute and value that Preamble found. On a fault it adds nothing and returns false,
// so the caller can leave its line out too.
bool ItemNameBuilder::RequirementCondition () {
    const TextId name = Attrib(m_attribRestrict);
    if (m_wordFault)
        return false;
    Condition(2473, 10, T(0, name), 1, m_reqValue, 0);
    m_flags |= BF_REQUIREMENT;
    return true;
}

void ItemNameBuilder::DamageLine (uint32_t low, uint32_t high) {
    // Without a type the range stands alone in text 2440; with one, text 2441 also names the type,
    // from slot 1 because slot 0 is taken.
    if (m_damageType == CHAR_DAMAGE_TYPES) {
        Line(0, 1, 2440, 10, T(0, 2382), 1, low, 2, high, 0);
        return;
    }
    const TextId damage = DamageText(m_damageType);
    if (m_wordFault)
        return;
    Line(0, m_flags & BF_DAMAGE_PREFIX ? 2 : 1, 2441, 10, T(0, 2382), 11, T(1, damage), 1, low, 2, high, 0);
}
// Writes the lines that depend on format, type and flags alone, each flushed at once so it stands
// by itself. It runs before the code words because the flags and the requirement it stores steer
// what follows.
void ItemNameBuilder::Preamble () {
    const uint32_t format = m_source.format;
    const uint32_t data = m_source.dataFlags;
    const uint32_t type = m_source.type;
    if ((format & ITEM_NAME_PRICE) && m_source.price)
        m_flags |= BF_PRICE;
    if (format & ITEM_NAME_TYPE_HINTS)
        m_flags |= BF_TYPE_HINTS;
    if (data & DF_LINE_2453) {
        Line(1, 2, 2453, 0);
        Flush();
    }
    // The shift binds tighter than the mask, so this reads bits 26 and 27 as one number:
    // 0x08000000 gives 2 and passes, 0x0C000000 gives 3 and does not.
    if ((data >> 26 & 3) == 2) {
        Line(2, 2, 55327, 0);
        Flush();
    }
    if ((data & (DF_TYPE_LINE_A | DF_TYPE_LINE_B)) == (DF_TYPE_LINE_A | DF_TYPE_LINE_B) && type != 0) {
        Line(2, 1, 70534, 0);
        Flush();
    }
    TextId typeLine = TEXT_NONE;
    switch (type) {
        case 0:  typeLine = 2461; break;
        case 8:  typeLine = 2454; break;
        case 11:
            if (!(data & DF_TYPE11_NONE))
                typeLine = data & DF_TYPE11_ALT ? 2458 : 2457;
            break;
        // Type 17 shares the line of type 0, but Build then skips its code words, even when type
        // lines are not asked for.
        case 17: typeLine = 2461; m_flags |= BF_NO_WORDS; break;
        case 21: typeLine = 2460; break;
    }
    if ((format & ITEM_NAME_TYPE_LINES) && typeLine != TEXT_NONE) {
        Line(0, 1, typeLine, 0);
        Flush();
    }
    if ((data & DF_TWO_HANDED) && type != 5) {
        Line(2, 0, type == 32 ? 2451 : 2452, 0);
        Flush();
    }
    // The requirement may stand anywhere in the list, and words before it may need its values,
    // hence this search ahead of the groups. If there are several, the last one wins.
    for (unsigned i = 0; i < m_source.wordCount; ++i) {
        const uint32_t word = m_source.words[i];
        if (word < ITEM_CODE_TERMINATOR && ItemCodeGetId(word) == 633) {
            m_reqValue = ItemCodeGetArg2(word);
            m_attribRestrict = ItemCodeGetArg1(word);
        }
    }
}
// Both first and last are included. A name part hands a state through pending to the very next
// word; a hidden word or a terminator there uses it up. Words of one group can share a line, as
// the flush here comes only after the loop.
void ItemNameBuilder::GroupPass (unsigned first, unsigned last) {
    uint32_t pending = 0;
    for (unsigned i = first; i <= last; ++i) {
        const uint32_t word = m_source.words[i];
        const uint32_t state = pending;     // a name part's state reaches the next word only
        pending = 0;
        if (word >= ITEM_CODE_TERMINATOR || (word & WORD_HIDDEN))
            continue;
        const uint32_t id = ItemCodeGetId(word);
        if (id != 7 && id != 595)
            Word(i, first, state);
        else if (m_flags & BF_SKIP_NAME)
            ++i;                            // the word after a skipped name part goes too
        else
            NamePart(word, &pending);
    }
    Flush();
}

void ItemNameBuilder::Closing () {
    const uint32_t type = m_source.type;
    // Type 20 is left out because its unitValue is a count, which Build uses in place of the
    // quantity.
    if ((m_source.format & ITEM_NAME_TOTAL_VALUE) && m_source.unitValue && type != 20 && type != ITEM_TYPE_BAG
        && (m_source.dataFlags & DF_SHOW_VALUE)) {
        // A large stack's worth stays at the largest amount rather than wrapping.
        const uint64_t total = (uint64_t)m_source.quantity * m_source.unitValue;
        // 65535 units at 100000 make 6553500000, which becomes 4294967295; the cast above keeps
        // the product in 64 bits.
        const uint32_t amount = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)total;
        Line(2, 0, 2442, 10, T(0, 2393), 11, Gold(1, amount), 0);
        Flush();
    }
    if (m_flags & BF_PRICE) {
        Line(2, 8, 2442, 10, T(0, 71728), 11, Gold(1, m_source.price), 0);
        Flush();
    }
    if (m_flags & BF_TYPE_HINTS) {
        TextId hint = TEXT_NONE;
        switch (type) {
            case 0: case 17: hint = 2462; break;
            case 8:  hint = 2455; break;
            case 10: hint = 2456; break;
            case 14: hint = 2459; break;
            case 31: hint = 2463; break;
            case 33: hint = 771; break;
            case 34: hint = 770; break;
        }
        if (hint != TEXT_NONE) {
            Line(2, 0, hint, 0);
            Flush();
        }
    }
}

// Chooses one text for each combination of count, prefix, suffix and dye: count 5 with all three
// uses 2360, count 1 with a prefix alone uses 2352. No base name gives an empty result. Apart from
// scratch buffers it changes no builder state, so Build can call it twice with different counts.
void ItemNameBuilder::Compose (uint32_t count, TArray<wchar_t> * out) {
    out->SetCount(0);
    if (!m_baseName || !m_baseName[0])
        return;
    const uint32_t data = m_source.dataFlags;
    // An upgrade with a type name is shown by that, without quantity, prefix, suffix or colour.
    if (m_source.type == ITEM_TYPE_UPGRADE && m_typeNameText != TEXT_NONE)
        TextEncodeToBufferV(out, 56261, 10, T(0, m_typeNameText), 0);
    else {
        TArray<wchar_t> & part = m_part;
        part.SetCount(0);
        const bool p = m_prefix.Count() != 0;
        const bool sfx = m_suffix.Count() != 0;
        const bool dye = (m_flags & BF_DYE_NAMED) != 0;
        const wchar_t * pre = p ? m_prefix.Ptr() : nullptr;
        const wchar_t * suf = sfx ? m_suffix.Ptr() : nullptr;
        if (count > 1 || (m_flags & BF_QUANTITY_FORM)) {
            if (p && sfx)
                TextAppendEncode(&part, dye ? 2360 : 2359, 1, count, 10, m_baseName, 11, pre, 12, suf, 0);
            else if (p)
                TextAppendEncode(&part, 2358, 1, count, 10, m_baseName, 11, pre, 0);
            else if (sfx)
                TextAppendEncode(&part, dye ? 2362 : 2361, 1, count, 10, m_baseName, 11, suf, 0);
            else
                TextAppendEncode(&part, 2357, 1, count, 10, m_baseName, 0);
        }
        else if (p && sfx)
            TextAppendEncode(&part, dye ? 2354 : 2353, 10, m_baseName, 11, pre, 12, suf, 0);
        else if (p)
            TextAppendEncode(&part, 2352, 10, m_baseName, 11, pre, 0);
        else if (sfx)
            TextAppendEncode(&part, dye ? 2356 : 2355, 10, m_baseName, 11, suf, 0);
        else
            TextAppendCoded(&part, m_baseName);
        if (m_flags & BF_COLOR) {
            TextId wrap;
            if (data & DF_UNIQUE)
                wrap = data & DF_PVP ? 65820 : 2371;
            else if (data & DF_RARE)
                wrap = 2368;
            else if (data & DF_UNCOMMON)
                wrap = 2370;
            else if (m_flags & BF_RARITY_LINE)
                wrap = 2367;
            else
                wrap = 2365;
            TextAppendEncode(out, wrap, 10, part.Ptr(), 0);
        }
        else
            TextAppendCoded(out, part.Ptr());
    }
    if (m_flags & BF_PRICE)
        TextAppendId(out, 71729);
}

// Empty lines are passed over, so joining adds no break at either end.
void ItemNameBuilder::Describe (TArray<wchar_t> * out) {
    out->SetCount(0);
    for (const TArray<wchar_t> & line : m_lines) {
        if (!line.Count())
            continue;
        if (out->Count())
            TextAppendId(out, TEXT_LINE_BREAK);
        TextAppendCoded(out, line.Ptr());
    }
}

void ItemNameBuilder::Build (const ItemNameSource & source, TArray<wchar_t> * name, TArray<wchar_t> * unitName,
        TArray<wchar_t> * description) {
    ASSERT(source.words || !source.wordCount);
    Reset(source);
    // Reset cleared m_flags, so the format bits are translated after it.
    if (source.format & ITEM_NAME_COLOR)
        m_flags |= BF_COLOR;
    if (source.format & ITEM_NAME_REQ_WRAPPER)
        m_flags |= BF_REQ_WRAPPER;
    if (source.format & ITEM_NAME_QUANTITY_FORM)
        m_flags |= BF_QUANTITY_FORM;
    if (source.format & ITEM_NAME_SKIP_PARTS)
        m_flags |= BF_SKIP_NAME;
    Preamble();
    if (!(m_flags & BF_NO_WORDS)) {
        // Groups end with the first word that has the group-end bit, or with the list.
        for (unsigned first = 0; first < source.wordCount;) {
            unsigned last = first;
            // With five words and the end bit on the second, the groups are 0 to 1 and 2 to 4.
            while (last + 1 < source.wordCount && !(source.words[last] & WORD_GROUP_END))
                ++last;
            GroupPass(first, last);
            first = last + 1;
        }
    }
    Closing();
    const uint32_t count = source.type == 20 ? source.unitValue : source.quantity;
    if (name)
        Compose(count, name);
    if (unitName)
        Compose(1, unitName);
    if (description)
        Describe(description);
}

//===========================================================================
// Operations
//===========================================================================
namespace {

const uint32_t MOD_REQUIREMENT      = 633;
const uint32_t MOD_ATTRIBUTE        = 1;
// 0xfd leaves bit 1 open, and 0xe5 below leaves bits 1, 3 and 4 open: a request with all the other
// low bits set can use the stored texts.
const uint32_t CACHED_BUILD_MASK    = 0xfd;
const uint32_t CACHED_DESC_MASK     = 0xe5;

// Made on first use and kept in the context until ItemNameDestroy. Accessors return pointers into
// its result buffers, so these end with the builder or change with the next such call.
ItemNameBuilder * Builder () {
    ItemCliContext * context = ItemCliGetContext();
    if (!context->m_nameBuilder)
        context->m_nameBuilder = new ItemNameBuilder;
    return context->m_nameBuilder;
}

const CItem * DetailItem (uint32_t itemId) {
    const CItem * item = ItemFind(itemId);
    ASSERT(item);
    ASSERT(item->IsDetailHigh());
    return item;
}

ItemNameSource ItemSource (const CItem * item, uint32_t flags, uint32_t quantity, uint32_t extra) {
    ItemNameSource source;
    source.baseName = item->m_nameData;
    // Zero asks for the item's own quantity, so a count of zero cannot be requested.
    source.quantity = quantity ? quantity : item->m_quantity;
    source.type = item->m_data.type;
    source.extra = extra;
    source.format = flags;
    source.dataFlags = item->m_data.flags;
    source.unitValue = item->m_data.unitValue;
    source.price = item->m_price;
    source.wordCount = item->m_codeCount;
    source.words = item->m_codeWords;
    return source;
}

void Assign (TArray<wchar_t> * out, const wchar_t text[]) {
    out->SetCount(0);
    // The added 1 copies the terminator; an empty text leaves a count of zero instead, which the
    // accessors turn into null.
    if (text && text[0])
        out->AddRange(text, StrLen(text) + 1);
}

// The custom name and the named item's text after the description.
void AddDescriptionExtras (const CItem * item, uint32_t flags, TArray<wchar_t> * description) {
    // The custom name goes in as a literal string argument, not as coded text.
    if ((flags & ITEM_NAME_CUSTOM) && item->m_customName) {
        if (description->Count())
            TextAppendId(description, TEXT_LINE_BREAK);
        TextAppendEncode(description, 2503, TEXT_PARAM_STR_FIRST, item->m_customName, 0);
    }
    if ((flags & ITEM_NAME_NAMED) && (item->m_data.flags & DF_NAMED)) {
        if (description->Count())
            TextAppendId(description, TEXT_LINE_BREAK);
        TextAppendId(description, 77462);
    }
}

// Names something that has no live item: the zeroed source leaves price and unit value at 0, so
// neither line appears. Bit 0 of the item flags is dropped. The local base array must outlast
// Build, which only borrows it.
void BuildPvp (uint32_t nameText, uint32_t type, uint32_t itemFlags, uint32_t flags, unsigned wordCount,
        const uint32_t words[], TArray<wchar_t> * name, TArray<wchar_t> * description) {
    ASSERT(name && description);
    ASSERT(words || !wordCount);
    TArray<wchar_t> base(16);
    TextEncodeToBuffer(&base, nameText);
    ItemNameSource source = {};
    source.baseName = base.Ptr();
    source.quantity = 1;
    source.type = type;
    source.format = flags;
    source.dataFlags = itemFlags & ~1u;
    source.wordCount = wordCount;
    source.words = words;
    Builder()->Build(source, (flags & ITEM_NAME_WITH_QUANTITY) ? name : nullptr,
                     (flags & ITEM_NAME_WITH_QUANTITY) ? nullptr : name, description);
}

} // namespace

void ItemNameBuild (const CItem * item, ItemNameTexts * texts) {
    Builder()->Build(ItemSource(item, ITEM_NAME_CACHED, 0, 0), &texts->name, &texts->unitName, &texts->description);
}

void ItemNameDestroy (ItemCliContext * context) {
    delete context->m_nameBuilder;
    context->m_nameBuilder = nullptr;
}

// Appends an amount split at thousands: 12345 gives 12 and 345 in text 2500 or 2501 as the flag
// chooses, 3000 gives 3 in text 2499, and 0 gives 0 in 2498.
const CodedString * ItemNameFormatGold (TArray<wchar_t> * out, uint32_t amount, uint32_t flag) {
    const uint32_t thousands = amount / 1000;
    const uint32_t rest = amount % 1000;
    if (!thousands)
        return TextAppendEncode(out, 2498, 1, rest, 0);
    if (!rest)
        return TextAppendEncode(out, 2499, 1, thousands, 0);
    return TextAppendEncode(out, flag ? 2500 : 2501, 1, thousands, 2, rest, 0);
}

const CodedString * ItemCliGetName (uint32_t itemId, uint32_t flags, uint32_t quantity) {
    const CItem * item = DetailItem(itemId);
    // A given quantity needs a build, as the stored name has the item's own. The stored name
    // belongs to the item; a built one lies in the builder and lasts until the next built name.
    if ((flags & 3) == 3 && !quantity)
        return item->m_name;
    ItemNameBuilder * builder = Builder();
    TArray<wchar_t> & out = builder->m_resultName;
    if (flags & ITEM_NAME_WITH_QUANTITY)
        builder->Build(ItemSource(item, flags, quantity, 0), &out, nullptr, nullptr);
    else
        builder->Build(ItemSource(item, flags, quantity, 0), nullptr, &out, nullptr);
    return out.Count() ? out.Ptr() : nullptr;
}

void ItemCliBuildName (uint32_t itemId, uint32_t flags, uint32_t quantity, uint32_t extra, TArray<wchar_t> * name,
        TArray<wchar_t> * description) {
    ASSERT(name);
    const CItem * item = DetailItem(itemId);
    if ((flags & CACHED_BUILD_MASK) == CACHED_BUILD_MASK && !quantity) {
        Assign(name, flags & ITEM_NAME_WITH_QUANTITY ? item->m_name : item->m_unitName);
        if (description)
            Assign(description, item->m_description);
    }
    else if (flags & ITEM_NAME_WITH_QUANTITY)
        Builder()->Build(ItemSource(item, flags, quantity, extra), name, nullptr, description);
    else
        Builder()->Build(ItemSource(item, flags, quantity, extra), nullptr, name, description);
    // The extras go to the caller's array, never into the item's stored description.
    if (description)
        AddDescriptionExtras(item, flags, description);
}

void ItemCliBuildNameSimple (uint32_t itemId, uint32_t flags, uint32_t quantity, TArray<wchar_t> * name,
        TArray<wchar_t> * description) {
    ItemCliBuildName(itemId, flags, quantity, 0, name, description);
}

const CodedString * ItemCliGetDescription (uint32_t itemId, uint32_t flags, uint32_t extra) {
    const CItem * item = DetailItem(itemId);
    ItemNameBuilder * builder = Builder();
    TArray<wchar_t> & out = builder->m_resultDescription;
    // The stored description was built with extra 0, so any other value forces a build.
    if (!extra && (flags & CACHED_DESC_MASK) == CACHED_DESC_MASK)
        Assign(&out, item->m_description);
    else
        builder->Build(ItemSource(item, flags, 0, extra), nullptr, nullptr, &out);
    AddDescriptionExtras(item, flags, &out);
    return out.Count() ? out.Ptr() : nullptr;
}

const CodedString * ItemCliFormatGold (uint32_t amount, uint32_t flag) {
    TArray<wchar_t> & gold = Builder()->m_resultGold;
    gold.SetCount(0);
    return TextConcat(L"", ItemNameFormatGold(&gold, amount, flag));
}

const CodedString * ItemCliGetElementText (uint32_t element) {
    if (element >= ITEM_ELEMENTS)
        return nullptr;
    return TextFromId(ConstItemGetElement(element).text);
}

void ItemCliGetPvpItemName (uint32_t pvpItem, uint32_t flags, TArray<wchar_t> * name, TArray<wchar_t> * description) {
    ASSERT(pvpItem < ITEM_PVP_ITEM_COUNT);
    const ConstItemPvp & row = ConstItemPvpGetItem(pvpItem);
    BuildPvp(row.nameText, row.itemType, row.itemFlags, flags, row.codeCount, row.codes, name, description);
}

void ItemCliGetPvpUnlockName (uint32_t unlock, uint32_t flags, unsigned wordCount, const uint32_t words[],
        TArray<wchar_t> * name, TArray<wchar_t> * description) {
    ASSERT(unlock < ITEM_PVP_UNLOCK_COUNT);
    const ConstItemUnlock & row = ConstItemPvpGetUnlock(unlock);
    // The type is fixed as upgrade, and the words come from the caller rather than from the row.
    BuildPvp(row.nameText, ITEM_TYPE_UPGRADE, row.itemFlags, flags, wordCount, words, name, description);
}

// Returns true only for word id 633, which ends the search. Id 1 also fills the outputs but the
// search goes on, so with no 633 they hold the last id 1 and the result is false. With neither,
// they stay at CHAR_ATTRIBS and 0.
bool ItemCliGetPvpItemRequirement (uint32_t pvpItem, uint32_t * attribute, uint32_t * value) {
    ASSERT(pvpItem < ITEM_PVP_ITEM_COUNT);
    ASSERT(attribute && value);
    *attribute = CHAR_ATTRIBS;
    *value = 0;
    const ConstItemPvp & row = ConstItemPvpGetItem(pvpItem);
    for (uint32_t i = 0; i < row.codeCount; ++i) {
        const uint32_t word = row.codes[i];
        if (word >= ITEM_CODE_TERMINATOR)
            break;
        const uint32_t id = ItemCodeGetId(word);
        if (id == MOD_REQUIREMENT || id == MOD_ATTRIBUTE) {
            *attribute = ItemCodeGetArg1(word);
            *value = ItemCodeGetArg2(word);
            if (id == MOD_REQUIREMENT)
                return true;
        }
    }
    return false;
}
