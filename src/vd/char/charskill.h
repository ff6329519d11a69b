// Skill bars, skill use and the skill inventory of the character client: the eight hot
// keys of every character that fights with skills (the local player's, heroes', and
// agent 0's in a client without server), their recharge, adrenaline and pending uses,
// the target test of skills, and the account's learned skills with their copies.
//
// Agent 0 is allowed only in a client without server (asserted); hot keys are below 8
// (asserted for the callers' own arguments; server messages naming others are logged
// and dropped). An agent without a bar answers 0 and ignores edits. Times are TimeGetMs.
//
// Threads: the game thread.
#pragma once
#include <cstdint>

const unsigned CHAR_SKILL_HOTKEY_NONE = 8;                  // no active hot key
const uint32_t CHAR_SKILL_RECHARGE_DISABLED = 0x7FFFFFFF;   // CharCliSkillBarGetRecharge

// Queries.
void     CharCliSkillBarGetSlot (uint32_t agent, unsigned hotKey, uint32_t * skill, uint32_t * copy);
uint32_t CharCliSkillBarGetAdrenaline (uint32_t agent, unsigned hotKey);       // the shown value
bool     CharCliSkillBarIsHotKeyToggled (uint32_t agent, unsigned hotKey);
bool     CharCliSkillBarIsHotKeyPending (uint32_t agent, unsigned hotKey);
bool     CharCliSkillBarIsHotKeyActive (uint32_t agent, unsigned hotKey);
// 0 when ready, CHAR_SKILL_RECHARGE_DISABLED when disabled, else the ms left (at least 1).
uint32_t CharCliSkillBarGetRecharge (uint32_t agent, unsigned hotKey);
// 0 when not learned, else the copies held.
uint32_t CharCliSkillGetLearned (uint32_t skill);
// The next learned skill at or after *cursor (0 to start) and its copies; *cursor moves
// past it. False when none is left.
bool     CharCliSkillEnumLearned (uint32_t * cursor, uint32_t * skill, uint32_t * copies);
// Whether the agent is a valid target of a skill whose row has this target type (0..19
// but 17); false for an agent that is no character, and without a controlled character.
bool     CharCliSkillTargetTest (uint32_t targetType, uint32_t target);

// Bar edits (client messages 98, 99, 100, 101). Setting needs an outpost (or a client
// without server); swapping does not.
void CharCliSkillBarSetSlot (uint32_t agent, unsigned hotKey, uint32_t skill, uint32_t copy);
void CharCliSkillBarSetAll (uint32_t agent, unsigned count, const uint32_t skills[]);
void CharCliSkillBarSwap (uint32_t agent, unsigned hotKey1, unsigned hotKey2);

// Uses the hot key's skill on target for the controlled character: on a game map, alive,
// the key filled and ready, its campaign allowed and its type usable; stops the character
// unless the skill may be used while moving, adds a pending use and sends client message
// 45 (type 14) or 76. Nothing happens when a check fails.
void CharCliSkillUse (uint32_t agent, unsigned hotKey, uint32_t target, uint32_t flag);
// A hero's or pet's hot key on a target (client message 32) or its active use (33), on a
// game map.
void CharCliSkillBarUseOnTarget (uint32_t agent, unsigned hotKey, uint32_t target);
void CharCliSkillBarUseActive (uint32_t agent, unsigned hotKey);

// What the handlers broadcast, with their payloads (valid during the broadcast).
const uint32_t CHAR_UI_MSG_SKILL_COPIES_ADDED = 0x10000051;  // CharCliSkillCopiesAdded {skill, copies - 1, -1}
const uint32_t CHAR_UI_MSG_SKILL_REPLACED     = 0x10000054;  // CharCliSkillRef {skill}
const uint32_t CHAR_UI_MSG_ADRENALINE_GAINED  = 0x10000058;  // CharCliSkillAdrenalineGained
const uint32_t CHAR_UI_MSG_ADRENALINE_CHANGED = 0x10000059;  // CharCliSkillAgent
const uint32_t CHAR_UI_MSG_HOTKEY_TOGGLED     = 0x1000005A;  // CharCliSkillHotKeyOn
const uint32_t CHAR_UI_MSG_SKILL_PENDING      = 0x1000005B;  // CharCliSkillUseOn
const uint32_t CHAR_UI_MSG_HOTKEY_ACTIVE      = 0x1000005C;  // CharCliSkillUseOn
const uint32_t CHAR_UI_MSG_RECHARGE           = 0x1000005D;  // CharCliSkillRecharge
const uint32_t CHAR_UI_MSG_SKILL_BAR_CHANGED  = 0x1000005E;  // CharCliSkillAgent
const uint32_t CHAR_UI_MSG_LEARNED_CHANGED    = 0x1000005F;  // no data
const uint32_t CHAR_UI_MSG_SKILL_COPY_REMOVED = 0x10000060;  // CharCliSkillCopyRef {skill, copy}
struct CharCliSkillAgent { uint32_t agent; };
struct CharCliSkillRef { uint32_t skill; };
struct CharCliSkillCopyRef { uint32_t skill, copy; };
struct CharCliSkillCopiesAdded { uint32_t skill, copy; int32_t value; };
struct CharCliSkillAdrenalineGained { uint32_t agent; float strike; };
struct CharCliSkillHotKeyOn { uint32_t agent, hotKey, on; };
struct CharCliSkillUseOn { uint32_t agent, skill, copy, on; };
struct CharCliSkillRecharge { uint32_t agent, skill, copy; float value, seconds; };   // +infinity: disabled
