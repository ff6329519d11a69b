// Build template codes: a skill build (professions, attribute ranks, eight skills) or an
// equipment build (up to seven PvP items with upgrades and dyes) as the short text that
// players paste into chat and keep in template files.
//
// A code is a stream of bit fields, least significant bit first, written six bits to a
// character of the standard Base64 alphabet ("A".."Z", "a".."z", "0".."9", "+", "/")
// without padding. Reading stops at the first character outside the alphabet, so a code
// followed by a space, a line end or any other text reads as the code alone.
//
// Codes are the player's text: every field is checked against the constant tables
// before it is used, a code that fails any check leaves the output record all zero and
// the error ACCOUNT_TEMPLATE_ERROR_CODE, and nothing is logged. Null arguments and
// records that break the writers' limits are the caller's faults (asserted).
//
// Pure logic over the constant tables (constskill.h); no state. Threads: the game thread.
#pragma once
#include <cstdint>

class CBitReader;
class CBitWriter;
template <class T> class TArray;

const uint32_t ACCOUNT_TEMPLATE_ATTRIBS  = 12;   // attribute entries of a skill template
const uint32_t ACCOUNT_TEMPLATE_SKILLS   = 8;    // skills of a skill template, in bar order
const uint32_t ACCOUNT_TEMPLATE_ITEMS    = 7;    // items of an equipment template
const uint32_t ACCOUNT_TEMPLATE_UPGRADES = 3;    // upgrades of one item
const uint32_t ACCOUNT_TEMPLATE_RANK_MAX = 12;   // highest attribute rank
const uint32_t ACCOUNT_TEMPLATE_EQUIP_SLOTS = 9; // equipment slots of the item client
const uint32_t ACCOUNT_TEMPLATE_COLORS   = 14;   // item dye colours; colour 1 is never a dye
// Characters of an encoded code with its terminator: the longest record either writer
// takes needs 334 bits, 56 characters.
const unsigned ACCOUNT_TEMPLATE_CODE_CHARS = 64;

// Error values of the template operations (the code operations write the first and
// the last; the store, acctstore.h, all four).
const uint32_t ACCOUNT_TEMPLATE_ERROR_CODE = 0;  // not a valid template of the kind
const uint32_t ACCOUNT_TEMPLATE_ERROR_NAME = 1;  // the name is unusable
const uint32_t ACCOUNT_TEMPLATE_ERROR_FILE = 2;  // the file could not be read, written or deleted
const uint32_t ACCOUNT_TEMPLATE_ERROR_NONE = 3;

// The kinds AccountTemplateReadAny and AccountCliTemplateGetCodeType tell apart.
const uint32_t ACCOUNT_TEMPLATE_CODE_SKILLS  = 0;
const uint32_t ACCOUNT_TEMPLATE_CODE_EQUIP   = 1;
const uint32_t ACCOUNT_TEMPLATE_CODE_INVALID = 2;

// A skill template: 35 words.
struct AccountTemplateDataSkill {
    uint32_t profPrimary;                               // 1..10
    uint32_t profSecondary;                             // 0 none, 1..10
    uint32_t attribCount;                               // used entries, below 12
    uint32_t attrib[ACCOUNT_TEMPLATE_ATTRIBS];          // attribute ids, below CHAR_ATTRIBS
    uint32_t attribValue[ACCOUNT_TEMPLATE_ATTRIBS];     // rank bought, 0..12
    uint32_t skill[ACCOUNT_TEMPLATE_SKILLS];            // skill ids below SKILLS; 0 an empty slot
};

// One item of an equipment template: 7 words.
struct AccountTemplateItem {
    uint32_t slot;                                      // equipment slot, below 9
    uint32_t pvpItem;                                   // row of the PvP item table, below 340
    uint32_t upgradeCount;                              // 0..3
    uint32_t unlock[ACCOUNT_TEMPLATE_UPGRADES];         // rows of the PvP unlock table, below 390
    uint32_t color;                                     // dye colour below 14, never 1
};

// An equipment template: 50 words.
struct AccountTemplateDataEquip {
    uint32_t            itemCount;                      // 0..7
    AccountTemplateItem items[ACCOUNT_TEMPLATE_ITEMS];
};

// The fields of a code, appended to a bit writer. The records must keep the limits above
// (asserted).
void AccountTemplateWriteSkills (CBitWriter * writer, const AccountTemplateDataSkill & data);
void AccountTemplateWriteEquipment (CBitWriter * writer, const AccountTemplateDataEquip & data);

// The header (type 14 skills, 15 equipment, with a version that must be 0; a code of
// another type has no version and its body follows the type at once) and then the body.
// True when every check passed; the record then holds the code. On false the record holds
// what was read before the failure: callers that keep it clear it.
bool AccountTemplateReadSkills (CBitReader * reader, AccountTemplateDataSkill * data);
bool AccountTemplateReadEquipment (CBitReader * reader, AccountTemplateDataEquip * data);
bool AccountTemplateReadSkillsBody (CBitReader * reader, AccountTemplateDataSkill * data);
bool AccountTemplateReadEquipmentBody (CBitReader * reader, AccountTemplateDataEquip * data);
// ACCOUNT_TEMPLATE_CODE_SKILLS (into skills), _EQUIP (into equip) or _INVALID: type 14 or
// 15 with version 0 reads that kind, another version is invalid, type 1 an equipment
// body at once, any other type a skill body at once.
uint32_t AccountTemplateReadAny (CBitReader * reader, AccountTemplateDataSkill * skills, AccountTemplateDataEquip * equip);

// Bytes to code characters (6 bits each, the last with zeros above the remaining bits)
// and back. The readers stop at the end or at the first character outside the alphabet
// and flush the last partial byte.
void AccountTemplateBitsToText (const uint8_t bytes[], unsigned count, wchar_t code[], unsigned codeChars);
void AccountTemplateTextToBits (const wchar_t code[], TArray<uint8_t> * bytes);      // via the ANSI code page
void AccountTemplateTextToBitsA (const char text[], unsigned chars, TArray<uint8_t> * bytes);

// Encoding: code receives the text (ACCOUNT_TEMPLATE_CODE_CHARS characters).
void AccountTemplateEncodeSkills (const AccountTemplateDataSkill & data, wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS]);
void AccountTemplateEncodeEquipment (const AccountTemplateDataEquip & data, wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS]);
// Decoding: *error is ACCOUNT_TEMPLATE_ERROR_NONE and the record the code's on success;
// else false, the record all zero and *error ACCOUNT_TEMPLATE_ERROR_CODE.
bool AccountTemplateDecodeSkills (const wchar_t code[], AccountTemplateDataSkill * skillData, uint32_t * error);
bool AccountTemplateDecodeEquipment (const wchar_t code[], AccountTemplateDataEquip * equipData, uint32_t * error);

// Whether anything of the template belongs to its secondary profession: a listed
// attribute (whatever its rank) or a skill of that profession. 0 without a secondary.
uint32_t AccountTemplateUsesSecondary (const AccountTemplateDataSkill & data);
// Drops a secondary profession that nothing uses.
void     AccountTemplateClearUnusedSecondary (AccountTemplateDataSkill * data);

// The account client's entry points to the same operations; the decoders take a null
// error.
void     AccountCliTemplateEncodeSkills (const AccountTemplateDataSkill & data, wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS]);
void     AccountCliTemplateEncodeEquipment (const AccountTemplateDataEquip & data, wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS]);
bool     AccountCliTemplateDecodeSkills (const wchar_t code[], AccountTemplateDataSkill * skillData, uint32_t * error);
bool     AccountCliTemplateDecodeEquipment (const wchar_t code[], AccountTemplateDataEquip * equipData, uint32_t * error);
uint32_t AccountCliTemplateUsesSecondary (const AccountTemplateDataSkill & data);
void     AccountCliTemplateClearUnusedSecondary (AccountTemplateDataSkill * data);
