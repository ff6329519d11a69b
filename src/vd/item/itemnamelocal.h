// The item name builder's private declarations, shared by itemname.cpp (state, lines,
// flush, name composition and the operations) and itemnameword.cpp (the word pass).
//
// Threads: the game thread only, one build at a time.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/text/text.h"
#include "vd/item/itemlocal.h"

namespace ItemName {

// Builder flags.
const uint32_t BF_RARITY_LINE   = 0x1;      // a line in the rarity colour was flushed
const uint32_t BF_DAMAGE_PREFIX = 0x2;      // modifier 587 named the damage prefix
const uint32_t BF_COLOR         = 0x4;
const uint32_t BF_QUANTITY_FORM = 0x8;
const uint32_t BF_NAME_TAKEN    = 0x10;
const uint32_t BF_PREFIX_TAKEN  = 0x20;
const uint32_t BF_SUFFIX_TAKEN  = 0x40;
const uint32_t BF_NO_WORDS      = 0x80;
const uint32_t BF_PRICE         = 0x100;
const uint32_t BF_REQ_WRAPPER   = 0x200;
const uint32_t BF_REQUIREMENT   = 0x400;    // the pending condition is a requirement
const uint32_t BF_TYPE_HINTS    = 0x800;
const uint32_t BF_SKIP_NAME     = 0x1000;
const uint32_t BF_DYE_NAMED     = 0x2000;

// Data flags the builder reads.
const uint32_t DF_SHOW_VALUE    = 0x1;
const uint32_t DF_TYPE_LINE_A   = 0x2;
const uint32_t DF_TYPE_LINE_B   = 0x4000;
const uint32_t DF_UNIQUE        = 0x10;
const uint32_t DF_TYPE11_ALT    = 0x20;
const uint32_t DF_TYPE11_NONE   = 0x20100;
const uint32_t DF_RARE          = 0x20000;
const uint32_t DF_TWO_HANDED    = 0x200000;
const uint32_t DF_UNCOMMON      = 0x400000;
const uint32_t DF_LINE_2453     = 0x800000;
const uint32_t DF_UPGRADE_ALT   = 0x4000000;
const uint32_t DF_PVP           = 0x10000000;
const uint32_t DF_NAMED         = 0x40000000;

// Word bits.
const uint32_t WORD_HIDDEN      = 0x40000;
const uint32_t WORD_GROUP_END   = 0x80000;
const uint32_t WORD_SIGN        = 0x80000000;

// Name-part state bits (modifiers 7 and 595), for the next word only.
const uint32_t STATE_NAME       = 1;
const uint32_t STATE_PREFIX     = 2;
const uint32_t STATE_SUFFIX     = 4;

const uint32_t ATTRIB_NONE      = CHAR_ATTRIBS;
const uint32_t ATTRIB_GROUP_FIRST = 45;
const uint32_t COLOR_RARITY     = 2;
const uint32_t CONDITION_NONE   = 9;

const TextId TEXT_NONE          = TEXT_ID_NONE;
const TextId TEXT_LINE_BREAK    = 2;
const TextId TEXT_ONE           = 8;        // "%str1%"

const TextId RANK_TEXT[] = { 2394, 2395, 2396 };    // rank suffixes of ranks 1..3

} // namespace ItemName

//===========================================================================
// The builder
//===========================================================================
struct ItemNameWordRow;
// A code word as the word pass reads it: its modifier id and arguments, its place among
// the words and its group's first, and the name-part state it follows.
struct ItemNameWord {
    uint32_t word;
    uint32_t id;
    uint32_t d;             // the first argument
    uint32_t b;             // the second
    uint32_t e;             // the wide argument
    int32_t  s;             // the first, signed
    unsigned index;
    unsigned groupFirst;
    uint32_t state;
};

class ItemNameBuilder {
public:
    // Any output may be null; each is emptied first, and stays empty for none.
    void Build (const ItemNameSource & source, TArray<wchar_t> * name, TArray<wchar_t> * unitName,
                TArray<wchar_t> * description);

    // Where the item client's operations leave what they return.
    TArray<wchar_t> m_resultName{64};
    TArray<wchar_t> m_resultDescription{256};
    TArray<wchar_t> m_resultGold{16};

private:
    // Scratch coded strings for nested parameters; slots are distinct within one call.
    enum { SCRATCH_SLOTS = 4 };
    const CodedString * T (unsigned slot, TextId id);
    const CodedString * Gold (unsigned slot, uint32_t amount);

    // Bounded lookups: TEXT_NONE, and the build's fault logged, out of range.
    TextId Fault (const char what[], uint32_t value);
    TextId Attrib (uint32_t attribute);
    TextId TableT (uint32_t index);
    TextId TableK (uint32_t index);
    TextId DamageText (uint32_t damageType);
    TextId KindText (uint32_t kind);
    TextId ConditionText (uint32_t condition);
    TextId ItemAttribText (uint32_t index);

    void Reset (const ItemNameSource & source);
    void Line (unsigned line, unsigned color, TextId text, ...);
    void Condition (TextId text, ...);
    void SignedLine (unsigned line, unsigned color, TextId x, int32_t value);
    bool PartsAllowed () const;
    void Prefix (TextId text);
    void Suffix (TextId text);
    void SuffixCoded (const CodedString * coded);
    void Flush ();
    bool RequirementCondition ();
    void DamageLine (uint32_t low, uint32_t high);
    void SkillLine (uint32_t skill, uint32_t rank, uint32_t state);
    void TieredLine (TextId text, const CodedString * x, uint32_t value);
    void RepeatLines (uint32_t value, const uint32_t list[], unsigned count, TextId condition);
    bool LaterWord (uint32_t id, unsigned after) const;
    void Preamble ();
    void NamePart (uint32_t word, uint32_t * state);
    void Word (unsigned index, unsigned groupFirst, uint32_t state);
    void WordRow (const ItemNameWordRow & row, uint32_t b, uint32_t d, uint32_t e, int32_t s);
    void WordRequirement (const ItemNameWord & w);
    void WordBonus (const ItemNameWord & w);
    void WordSkillDamage (const ItemNameWord & w);
    void WordDescription (const ItemNameWord & w);
    void WordTiered (const ItemNameWord & w);
    void WordRestricted (const ItemNameWord & w);
    void GroupPass (unsigned first, unsigned last);
    void Closing ();
    void Compose (uint32_t count, TArray<wchar_t> * out);
    void Describe (TArray<wchar_t> * out);

    ItemNameSource  m_source;
    const wchar_t * m_baseName;
    uint32_t        m_reqValue;
    uint32_t        m_attribRestrict;
    uint32_t        m_colorCurr;
    uint32_t        m_damageType;
    uint32_t        m_flags;
    TextId          m_typeNameText;
    uint32_t        m_kind;
    uint32_t        m_skillAttrib;
    unsigned        m_lineCurr;
    bool            m_faultLogged;
    bool            m_wordFault;            // the current word met an out-of-range index
    TArray<wchar_t> m_baseStore{16};
    TArray<wchar_t> m_condition{64};
    TArray<wchar_t> m_prefix{16};
    TArray<wchar_t> m_lineBuffer{64};
    TArray<wchar_t> m_lines[3] = { TArray<wchar_t>(64), TArray<wchar_t>(64), TArray<wchar_t>(64) };
    TArray<wchar_t> m_suffix{16};
    TArray<wchar_t> m_part{64};
    TArray<wchar_t> m_scratch[SCRATCH_SLOTS] = { TArray<wchar_t>(16), TArray<wchar_t>(16), TArray<wchar_t>(16),
                                                 TArray<wchar_t>(16) };
};
