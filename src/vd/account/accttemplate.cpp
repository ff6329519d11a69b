// Build template codes (see accttemplate.h).
#include "vd/account/accttemplate.h"
#include <cstring>
#include "base/os/win32/osstr.h"
#include "base/rtl/array.h"
#include "base/rtl/bits.h"
#include "base/rtl/err.h"
#include "base/rtl/mathutil.h"
#include "vd/const/constchar.h"
#include "vd/const/constitem.h"
#include "vd/const/constskill.h"

// Turns skill and equipment templates into bit-packed codes spelled with 64 text characters, and
// back again. Encoding runs from the data through a writer into bytes and then to text; decoding
// narrows the text, rebuilds the bytes and hands them to a reader. The writers assert that their
// input is in range, while the readers treat a code as unknown input and answer false. Writer and
// reader of a kind must agree field by field, since the bits carry no separators. The functions at
// the end add little but a tolerance for a null error pointer.
static_assert(sizeof(AccountTemplateDataSkill) == 35 * sizeof(uint32_t), "skill template is 35 words");
// The writers and readers go through the fields by hand, so a field added to either structure
// stops the build here until both sides have been looked at.
static_assert(sizeof(AccountTemplateDataEquip) == 50 * sizeof(uint32_t), "equipment template is 50 words");

namespace {

// A code starts with this 4-bit type. Only 14 and 15 are followed by a version field; after other
// values the body starts at once.
const uint32_t TYPE_SKILLS = 14;
const uint32_t TYPE_EQUIP  = 15;
const uint32_t TYPE_EQUIP_UNVERSIONED = 1;      // what ReadAny takes for an equipment body
const uint32_t VERSION     = 0;

// These widths are the layout of the code itself: changing one makes codes already saved as text
// read differently. A name with WIDTH is a field that tells how wide later fields are, and the
// matching MIN is added to it. Professions thus take 4, 6, 8 or 10 bits, attributes 4 to 19,
// skills 8 to 23.
const unsigned TYPE_BITS         = 4;
const unsigned VERSION_BITS      = 4;
const unsigned PROF_WIDTH_BITS   = 2;
const unsigned PROF_BITS_MIN     = 4;
const unsigned COUNT_BITS        = 4;
const unsigned ATTRIB_WIDTH_BITS = 4;
const unsigned ATTRIB_BITS_MIN   = 4;
const unsigned RANK_BITS         = 4;
const unsigned SKILL_WIDTH_BITS  = 4;
const unsigned SKILL_BITS_MIN    = 8;
const unsigned ITEM_WIDTH_BITS   = 4;
const unsigned UNLOCK_WIDTH_BITS = 4;
const unsigned ITEM_COUNT_BITS   = 3;
const unsigned SLOT_BITS         = 3;
const unsigned UPGRADE_BITS      = 2;
const unsigned COLOR_BITS        = 4;
// The equipment reader refuses this color even though it is below the color limit.
const uint32_t COLOR_NOT_A_DYE   = 1;

// The order has to match CharIndex, which computes the same positions from character ranges. The
// size of 65 counts the terminating zero.
const char s_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
static_assert(sizeof(s_alphabet) == 65, "64 code characters");

// The bits a value needs (at least 1).
unsigned BitsNeeded (uint32_t value) {
    // Zero is counted as 1, because it has no highest set bit to look for. For example 1 needs 1
    // bit, 10 has its highest bit at position 3 and needs 4, and 16 needs 5.
    return MathHighBitPos(value ? value : 1) + 1;
}

// The index of a code character, or -1 outside the alphabet.
int CharIndex (char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // This also covers a line end, a blank and '=', and makes AccountTemplateTextToBitsA stop
    // there.
    return -1;
}

// Whether the owner of an attribute may be listed with the template's professions.
bool AttribAllowed (uint32_t attrib, uint32_t primary, uint32_t secondary) {
    // The range check comes first because the id may be straight from a code and is used for the
    // lookups below.
    if (attrib >= CHAR_ATTRIBS)
        return false;
    const uint32_t owner = ConstAttribGetProfession(attrib);
    if (owner == CHAR_PROFESSIONS || (owner != primary && owner != secondary))
        return false;
    // A primary-only attribute needs its owner as the primary profession. With primary 1 and
    // secondary 3, such an attribute of profession 3 is refused, while the other attributes of 3
    // pass.
    return !ConstAttribIsPrimaryOnly(attrib) || owner == primary;
}

bool SkillAllowed (uint32_t skill, uint32_t primary, uint32_t secondary) {
    // Skill 0 is an empty slot and fits every pair of professions, so it passes before its row is
    // looked at.
    if (!skill)
        return true;
    if (skill >= SKILLS)
        return false;
    const ConstSkill & row = ConstSkillGetData(skill);
    if (row.templateFlag != 1)
        return false;
    // A row with profession 0 belongs to no profession and may stand in any template.
    return !row.profession || row.profession == primary || row.profession == secondary;
}

// The search of UsesSecondary: the last listed attribute, then the last skill, that
// belongs to the secondary profession.
bool FindSecondary (const AccountTemplateDataSkill & data) {
    // Without this exit a secondary of 0 would match the skills that have profession 0 and be
    // reported as used.
    if (!data.profSecondary)
        return false;
    // The count is limited here because the data comes from the caller and need not have passed a
    // reader.
    const uint32_t count = data.attribCount < ACCOUNT_TEMPLATE_ATTRIBS ? data.attribCount : ACCOUNT_TEMPLATE_ATTRIBS;
    for (uint32_t i = count; i--; ) {
        if (data.attrib[i] < CHAR_ATTRIBS && ConstAttribGetProfession(data.attrib[i]) == data.profSecondary)
            return true;
    }
    for (uint32_t i = ACCOUNT_TEMPLATE_SKILLS; i--; ) {
        if (data.skill[i] < SKILLS && ConstSkillGetData(data.skill[i]).profession == data.profSecondary)
            return true;
    }
    return false;
}

// Shared by both kinds, with the writer passed as a function. The caller's buffer must hold
// ACCOUNT_TEMPLATE_CODE_CHARS characters, since that constant, not a measured size, is the limit
// given to the text step.
template <class Data>
void Encode (const Data & data, void (* write) (CBitWriter *, const Data &), wchar_t code[]) {
    ASSERT(code);
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    write(&writer, data);
    // Bits the writer still holds reach the array only now, so this has to come before the bytes
    // are turned into text.
    writer.Flush();
    AccountTemplateBitsToText(bytes.Ptr(), bytes.Count(), code, ACCOUNT_TEMPLATE_CODE_CHARS);
}

// Sets the error on both outcomes. The text step never fails by itself: text with no code
// characters gives no bits, and the reader then decides.
template <class Data>
bool Decode (const wchar_t code[], Data * data, uint32_t * error, bool (* read) (CBitReader *, Data *)) {
    ASSERT(code);
    ASSERT(data);
    ASSERT(error);
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    TArray<uint8_t> bytes;
    AccountTemplateTextToBits(code, &bytes);
    CBitReader reader;
    reader.InitArray(bytes);
    if (read(&reader, data))
        return true;
    // A reader that refuses a code may have filled in part of the data, including a count that is
    // too large, so the caller gets zeros instead.
    memset(data, 0, sizeof(*data));
    *error = ACCOUNT_TEMPLATE_ERROR_CODE;
    return false;
}

} // namespace

//============================================================================
// Writers
//============================================================================

void AccountTemplateWriteSkills (CBitWriter * writer, const AccountTemplateDataSkill & data) {
    // Only ranges are asserted here. Whether the attributes and skills suit the professions, and
    // whether a primary is set at all, is judged on reading, so callers must pass data that
    // already keeps those rules.
    ASSERT(writer);
    ASSERT(data.profPrimary < CHAR_PROFESSIONS);
    ASSERT(data.profSecondary < CHAR_PROFESSIONS);
    // The count must stay below the array size, not just within it; the reader refuses a full list
    // as well. The next assert keeps it inside its 4-bit field.
    ASSERT(data.attribCount < ARRSIZE(data.attrib));
    ASSERT(data.attribCount < 16);
    writer->Write(TYPE_BITS, TYPE_SKILLS);
    writer->Write(VERSION_BITS, VERSION);

    const uint32_t prof = data.profPrimary > data.profSecondary ? data.profPrimary : data.profSecondary;
    unsigned bitCount = BitsNeeded(prof);
    // Both professions share one width, set by the larger, which grows in steps of two bits. A
    // largest value of 10 needs 4 bits, so 0 is written and each takes 4; a value of 16 needs 5,
    // so (5 - 3) / 2 = 1 is written and each takes 6.
    unsigned bitCountEncoding = bitCount < 5 ? 0 : (bitCount - 3) / 2;
    ASSERT(bitCountEncoding < 4);
    writer->Write(PROF_WIDTH_BITS, bitCountEncoding);
    writer->Write(2 * bitCountEncoding + PROF_BITS_MIN, data.profPrimary);
    writer->Write(2 * bitCountEncoding + PROF_BITS_MIN, data.profSecondary);

    writer->Write(COUNT_BITS, data.attribCount);
    uint32_t largest = 0;
    for (uint32_t index = 0; index < data.attribCount; ++index) {
        ASSERT(data.attrib[index] < CHAR_ATTRIBS);
        ASSERT(data.attribValue[index] <= ACCOUNT_TEMPLATE_RANK_MAX);
        largest = data.attrib[index] > largest ? data.attrib[index] : largest;
    }
    bitCount = BitsNeeded(largest);
    // One width serves the whole list. A largest id of 44 needs 6 bits, so 2 is written and each
    // id takes 2 + 4 bits; an empty list leaves largest at 0 and writes 0.
    bitCountEncoding = bitCount >= 5 ? bitCount - ATTRIB_BITS_MIN : 0;
    ASSERT(bitCountEncoding < 16);
    writer->Write(ATTRIB_WIDTH_BITS, bitCountEncoding);
    for (uint32_t index = 0; index < data.attribCount; ++index) {
        writer->Write(bitCountEncoding + ATTRIB_BITS_MIN, data.attrib[index]);
        writer->Write(RANK_BITS, data.attribValue[index]);
    }

    largest = 0;
    for (uint32_t index = 0; index < ACCOUNT_TEMPLATE_SKILLS; ++index) {
        ASSERT(data.skill[index] < SKILLS);
        largest = data.skill[index] > largest ? data.skill[index] : largest;
    }
    bitCount = BitsNeeded(largest);
    // The same scheme with a minimum of 8. A largest skill of 3000 needs 12 bits, so 4 is written
    // and every slot takes 12, the empty ones included.
    bitCountEncoding = bitCount >= 9 ? bitCount - SKILL_BITS_MIN : 0;
    ASSERT(bitCountEncoding < 16);
    writer->Write(SKILL_WIDTH_BITS, bitCountEncoding);
    for (uint32_t index = 0; index < ACCOUNT_TEMPLATE_SKILLS; ++index)
        writer->Write(bitCountEncoding + SKILL_BITS_MIN, data.skill[index]);
}

void AccountTemplateWriteEquipment (CBitWriter * writer, const AccountTemplateDataEquip & data) {
    ASSERT(writer);
    ASSERT(data.itemCount <= ACCOUNT_TEMPLATE_ITEMS);
    writer->Write(TYPE_BITS, TYPE_EQUIP);
    writer->Write(VERSION_BITS, VERSION);
    // Widths that hold every index of the tables as they are now; readers take the
    // widths from the code.
    const unsigned bitCountPvpItemIndex = BitsNeeded(ITEM_PVP_ITEM_COUNT + 1);
    const unsigned bitCountUnlockId = BitsNeeded(ITEM_PVP_UNLOCK_COUNT + 1);
    // The widths are stored directly, with no minimum added, so they must fit their 4-bit fields.
    ASSERT(bitCountPvpItemIndex < 16);
    ASSERT(bitCountUnlockId < 16);
    writer->Write(ITEM_WIDTH_BITS, bitCountPvpItemIndex);
    writer->Write(UNLOCK_WIDTH_BITS, bitCountUnlockId);
    writer->Write(ITEM_COUNT_BITS, data.itemCount);
    for (uint32_t index = 0; index < data.itemCount; ++index) {
        const AccountTemplateItem & item = data.items[index];
        ASSERT(item.slot < ACCOUNT_TEMPLATE_EQUIP_SLOTS && item.slot < (1u << SLOT_BITS));
        ASSERT(item.pvpItem < ITEM_PVP_ITEM_COUNT);
        ASSERT(item.upgradeCount <= ACCOUNT_TEMPLATE_UPGRADES);
        ASSERT(item.color < ACCOUNT_TEMPLATE_COLORS);
        writer->Write(SLOT_BITS, item.slot);
        writer->Write(bitCountPvpItemIndex, item.pvpItem);
        writer->Write(UPGRADE_BITS, item.upgradeCount);
        writer->Write(COLOR_BITS, item.color);
        // Only the unlocks in use are written, so an item's length varies and the reader needs
        // upgradeCount before it can find the next item.
        for (uint32_t upgrade = 0; upgrade < item.upgradeCount; ++upgrade) {
            ASSERT(item.unlock[upgrade] < ITEM_PVP_UNLOCK_COUNT);
            writer->Write(bitCountUnlockId, item.unlock[upgrade]);
        }
    }
}

//============================================================================
// Readers
//============================================================================

bool AccountTemplateReadSkillsBody (CBitReader * reader, AccountTemplateDataSkill * data) {
    ASSERT(reader);
    ASSERT(data);
    memset(data, 0, sizeof(*data));            // entries past the counts read as empty
    // A bad field clears this flag and reading goes on. What data holds counts only when the
    // result is true.
    bool valid = true;
    const unsigned profBits = 2 * reader->Read(PROF_WIDTH_BITS) + PROF_BITS_MIN;
    data->profPrimary = reader->Read(profBits);
    data->profSecondary = reader->Read(profBits);
    // The primary must be set, while a secondary of 0 means there is none.
    if (!data->profPrimary || data->profPrimary >= CHAR_PROFESSIONS || data->profSecondary >= CHAR_PROFESSIONS)
        valid = false;

    data->attribCount = reader->Read(COUNT_BITS);
    if (data->attribCount >= ACCOUNT_TEMPLATE_ATTRIBS)
        valid = false;
    const unsigned attribBits = reader->Read(ATTRIB_WIDTH_BITS) + ATTRIB_BITS_MIN;
    // The count field can say up to 15. The limit keeps the writes inside the arrays; when it cuts
    // pairs off, the later fields are read from the wrong place, which does no harm because the
    // code is already refused.
    const uint32_t pairs = data->attribCount < ACCOUNT_TEMPLATE_ATTRIBS ? data->attribCount : ACCOUNT_TEMPLATE_ATTRIBS;
    for (uint32_t index = 0; index < pairs; ++index) {
        data->attrib[index] = reader->Read(attribBits);
        data->attribValue[index] = reader->Read(RANK_BITS);
        if (data->attribValue[index] > ACCOUNT_TEMPLATE_RANK_MAX
            || !AttribAllowed(data->attrib[index], data->profPrimary, data->profSecondary))
            valid = false;
    }

    const unsigned skillBits = reader->Read(SKILL_WIDTH_BITS) + SKILL_BITS_MIN;
    for (uint32_t index = 0; index < ACCOUNT_TEMPLATE_SKILLS; ++index) {
        data->skill[index] = reader->Read(skillBits);
        if (!SkillAllowed(data->skill[index], data->profPrimary, data->profSecondary))
            valid = false;
    }
    // Failed reads are looked for once, here, instead of after each field. Bits left over after
    // the last skill are not checked.
    return valid && !reader->Error();
}

bool AccountTemplateReadEquipmentBody (CBitReader * reader, AccountTemplateDataEquip * data) {
    ASSERT(reader);
    ASSERT(data);
    memset(data, 0, sizeof(*data));
    bool valid = true;
    const unsigned itemBits = reader->Read(ITEM_WIDTH_BITS);
    const unsigned unlockBits = reader->Read(UNLOCK_WIDTH_BITS);
    data->itemCount = reader->Read(ITEM_COUNT_BITS);
    // These two checks replace the clamp that the attribute list needs: a 3-bit count ends at 7
    // and a 2-bit count at 3, so the loops below stay inside their arrays whatever the code says.
    static_assert((1u << ITEM_COUNT_BITS) - 1 <= ACCOUNT_TEMPLATE_ITEMS, "the count field cannot pass the items");
    static_assert((1u << UPGRADE_BITS) - 1 <= ACCOUNT_TEMPLATE_UPGRADES, "the upgrade field cannot pass the unlocks");
    for (uint32_t index = 0; index < data->itemCount; ++index) {
        AccountTemplateItem & item = data->items[index];
        item.slot = reader->Read(SLOT_BITS);
        item.pvpItem = reader->Read(itemBits);
        item.upgradeCount = reader->Read(UPGRADE_BITS);
        item.color = reader->Read(COLOR_BITS);
        // Each item is judged alone, so two items that name the same slot are accepted.
        if (item.pvpItem >= ITEM_PVP_ITEM_COUNT || item.slot >= ACCOUNT_TEMPLATE_EQUIP_SLOTS
            || item.upgradeCount > ACCOUNT_TEMPLATE_UPGRADES || item.color >= ACCOUNT_TEMPLATE_COLORS
            || item.color == COLOR_NOT_A_DYE)
            valid = false;
        for (uint32_t upgrade = 0; upgrade < item.upgradeCount; ++upgrade) {
            item.unlock[upgrade] = reader->Read(unlockBits);
            if (item.unlock[upgrade] >= ITEM_PVP_UNLOCK_COUNT)
                valid = false;
        }
    }
    return valid && !reader->Error();
}

bool AccountTemplateReadSkills (CBitReader * reader, AccountTemplateDataSkill * data) {
    ASSERT(reader);
    const uint32_t type = reader->Read(TYPE_BITS);
    if (type == TYPE_EQUIP)
        return false;
    // The version is read only when the type matched, as the order of the && ensures. Any type
    // other than 14 and 15 goes on to the body with the reader just past the type.
    if (type == TYPE_SKILLS && reader->Read(VERSION_BITS) != VERSION)
        return false;
    return AccountTemplateReadSkillsBody(reader, data);
}

bool AccountTemplateReadEquipment (CBitReader * reader, AccountTemplateDataEquip * data) {
    ASSERT(reader);
    const uint32_t type = reader->Read(TYPE_BITS);
    if (type == TYPE_SKILLS)
        return false;
    // Mirrors AccountTemplateReadSkills with the types exchanged, so here too a code without a
    // version goes straight to its body.
    if (type == TYPE_EQUIP && reader->Read(VERSION_BITS) != VERSION)
        return false;
    return AccountTemplateReadEquipmentBody(reader, data);
}

uint32_t AccountTemplateReadAny (CBitReader * reader, AccountTemplateDataSkill * skills, AccountTemplateDataEquip * equip) {
    ASSERT(reader);
    ASSERT(skills);
    ASSERT(equip);
    const uint32_t type = reader->Read(TYPE_BITS);
    // Both versioned types take their version here, before the choice of a body. On a wrong
    // version neither structure has been touched.
    if ((type == TYPE_SKILLS || type == TYPE_EQUIP) && reader->Read(VERSION_BITS) != VERSION)
        return ACCOUNT_TEMPLATE_CODE_INVALID;
    if (type == TYPE_EQUIP || type == TYPE_EQUIP_UNVERSIONED)
        return AccountTemplateReadEquipmentBody(reader, equip) ? ACCOUNT_TEMPLATE_CODE_EQUIP : ACCOUNT_TEMPLATE_CODE_INVALID;
    // Every type other than 1, 14 and 15 is tried as a skill body without a version. Only the
    // structure named by the result holds usable data.
    return AccountTemplateReadSkillsBody(reader, skills) ? ACCOUNT_TEMPLATE_CODE_SKILLS : ACCOUNT_TEMPLATE_CODE_INVALID;
}

//============================================================================
// Text
//============================================================================

void AccountTemplateBitsToText (const uint8_t bytes[], unsigned count, wchar_t code[], unsigned codeChars) {
    ASSERT(bytes || !count);
    ASSERT(code);
    // Rounds up so that no bit is lost: 1 byte gives 13 / 6 = 2 characters, 3 bytes give 4, and 4
    // bytes give 6. The assert keeps one place for the terminating zero.
    const unsigned chars = (8 * count + 5) / 6;
    ASSERT(chars < codeChars);
    CBitReader reader;
    reader.Init(bytes, count);
    for (unsigned index = 0; index < chars; ++index)
        code[index] = (wchar_t)s_alphabet[reader.Read(6)];      // the last may run short: zeros above
    code[chars] = 0;
}

void AccountTemplateTextToBitsA (const char text[], unsigned chars, TArray<uint8_t> * bytes) {
    ASSERT(text || !chars);
    ASSERT(bytes);
    bytes->Clear();
    CBitWriter writer;
    writer.Init(bytes);
    for (unsigned index = 0; index < chars; ++index) {
        const int value = CharIndex(text[index]);
        // The code ends at the first foreign character without an error, so text after it is
        // ignored and a leading blank leaves nothing to read.
        if (value < 0)
            break;
        writer.Write(6, (uint32_t)value);
    }
    writer.Flush();
}

void AccountTemplateTextToBits (const wchar_t code[], TArray<uint8_t> * bytes) {
    ASSERT(code);
    char none = 0;
    // The first call has no room to write and only measures. The second gets one character more
    // for the terminating zero, which is left out of the length passed on.
    const unsigned length = OsWideToAnsi(&none, code, 0);
    TArray<char> narrow;
    narrow.SetCount(length + 1);
    OsWideToAnsi(narrow.Ptr(), code, length + 1);
    AccountTemplateTextToBitsA(narrow.Ptr(), length, bytes);
}

//============================================================================
// Encoding and decoding
//============================================================================

void AccountTemplateEncodeSkills (const AccountTemplateDataSkill & data, wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS]) {
    Encode(data, AccountTemplateWriteSkills, code);
}

void AccountTemplateEncodeEquipment (const AccountTemplateDataEquip & data, wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS]) {
    Encode(data, AccountTemplateWriteEquipment, code);
}

bool AccountTemplateDecodeSkills (const wchar_t code[], AccountTemplateDataSkill * skillData, uint32_t * error) {
    return Decode(code, skillData, error, AccountTemplateReadSkills);
}

bool AccountTemplateDecodeEquipment (const wchar_t code[], AccountTemplateDataEquip * equipData, uint32_t * error) {
    return Decode(code, equipData, error, AccountTemplateReadEquipment);
}

uint32_t AccountTemplateUsesSecondary (const AccountTemplateDataSkill & data) {
    return FindSecondary(data) ? 1 : 0;
}

void AccountTemplateClearUnusedSecondary (AccountTemplateDataSkill * data) {
    ASSERT(data);
    // Dropping the secondary cannot make a listed attribute or skill invalid, because it happens
    // only when none belongs to it.
    if (data->profSecondary && !FindSecondary(*data))
        data->profSecondary = 0;
}

//============================================================================
// The account client's entry points
//============================================================================

void AccountCliTemplateEncodeSkills (const AccountTemplateDataSkill & data, wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS]) {
    AccountTemplateEncodeSkills(data, code);
}

void AccountCliTemplateEncodeEquipment (const AccountTemplateDataEquip & data, wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS]) {
    AccountTemplateEncodeEquipment(data, code);
}

bool AccountCliTemplateDecodeSkills (const wchar_t code[], AccountTemplateDataSkill * skillData, uint32_t * error) {
    // The inner function asserts an error pointer, so a caller that passes null gets this local in
    // its place.
    uint32_t ignored;
    return AccountTemplateDecodeSkills(code, skillData, error ? error : &ignored);
}

bool AccountCliTemplateDecodeEquipment (const wchar_t code[], AccountTemplateDataEquip * equipData, uint32_t * error) {
    uint32_t ignored;
    return AccountTemplateDecodeEquipment(code, equipData, error ? error : &ignored);
}

uint32_t AccountCliTemplateUsesSecondary (const AccountTemplateDataSkill & data) {
    return AccountTemplateUsesSecondary(data);
}

void AccountCliTemplateClearUnusedSecondary (AccountTemplateDataSkill * data) {
    AccountTemplateClearUnusedSecondary(data);
}
