// The character client: the characters of the world and the controlled character's
// state, kept in a CharCliContext in slot 11 of the property context, and what it sends
// the game server on channel 0.
//
// The stand-in record (CharCliGetStandIn) lets the interface's tests give the client
// state before the server's messages fill it: the queries below answer from the context
// first and from the stand-in where the context holds nothing, and the preference sends
// are counted there.
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

struct CharCliContext;

// The procedures of property-context slot 11 (a null context is ignored by Destroy).
CharCliContext * CharCliContextCreate ();
void             CharCliContextDestroy (CharCliContext * context);
// Clears the game state of the current context when the game-server connection ends;
// the score, title tiers, location, map and mission bits and the character objects stay.
void             CharCliContextReset ();

// Sends the character preference block to the game server while a character is
// controlled; otherwise nothing.
void CharCliSendCharPrefs (unsigned bytes, const void * data);

// The value of field (below 8) of a packed appearance word: 0 face, 1 hair colour,
// 2 hair style, 3 primary profession, 4 race, 5 height, 6 sex, 7 skin colour.
uint32_t CharCliAppearanceDecode (unsigned field, uint32_t appearance);
// The value placed in field's bits of a packed appearance word (cut to the field's width).
uint32_t CharCliAppearanceEncode (unsigned field, uint32_t value);
const unsigned CHAR_APPEARANCE_PROFESSION = 3;

// Character creation: asks the game server for a profession of a chapter (game message
// 102, both as bytes); the server answers with the agent's professions (184).
void     CharCliChangeProfession (uint32_t chapter, uint32_t profession);
// The agent of the locally played character as the server last named it (an integer
// agent value of kind 64); 0 before.
uint32_t CharCliGetPlayerAgentId ();
// Broadcast when an agent's professions changed (message 184): UiMsgProfessionChanged.
const uint32_t UI_MSG_PROFESSION_CHANGED = 0x1000004E;
struct UiMsgProfessionChanged {
    uint32_t agent;
    uint32_t primary;
    uint32_t secondary;
};

// The mission bit sets of the controlled character: bit (map % 32) of word (map / 32)
// for each map, set 0 and set 2 with their word counts (0 words: none).
const uint32_t * CharCliGetMissionBits0 (unsigned * words);
const uint32_t * CharCliGetMissionBits2 (unsigned * words);
// Non-zero when the map is in mission bit set 0 or 1.
bool CharCliTestMissionBits01 (uint32_t map);
// Whether the character completed the quest.
bool CharCliIsQuestCompleted (uint32_t quest);

//============================================================================
// Players, monster classes and character agents
//============================================================================
// Words 0-7 of a class: the shape the class queries return for both bases. Word 3 of
// a player is its packed appearance, word 4 its flags (8 reported, 0x800 PvP), word 6
// a value of the player's data; word 4 of a monster class its class flags.
struct CharCliClassData { uint32_t words[8]; };
const uint32_t CHAR_CLASS_FLAG_ALLY_1   = 0x10;
const uint32_t CHAR_CLASS_FLAG_ALLY_2   = 0x20;
const uint32_t CHAR_CLASS_FLAG_KIND_5   = 0x100;
const uint32_t CHAR_CLASS_FLAG_KIND_6   = 0x200;
const uint32_t CHAR_PLAYER_FLAG_REPORTED = 0x8;
const uint32_t CHAR_PLAYER_FLAG_PVP     = 0x800;

// Player ids carry no class bits: one that does is refused (0 or null) by every query.
// Queries that grow the player table give 0 or a zero block for an id past its cap.
uint32_t                 CharCliAgentGetControlled ();          // the local player's agent, 0 none
uint32_t                 CharCliPlayerGetAgent (uint32_t player);
const CharCliClassData * CharCliPlayerGetData (uint32_t player);
// These three never grow the table: null or 0 beyond it.
const wchar_t *          CharCliPlayerGetName (uint32_t player);
const wchar_t *          CharCliPlayerGetDisplayName (uint32_t player);   // coded
uint32_t                 CharCliPlayerGetTitle (uint32_t player);
// The lowest player id from 1 whose name is exactly name; 0 when none (or name null).
uint32_t                 CharCliPlayerFindByName (const wchar_t name[]);
bool                     CharCliIsPvpCharacter ();
// The data block of a class word (0x2... monster class, 0x3... player); never null: a
// zero block for another base or an id past its cap.
const CharCliClassData * CharCliClassGetData (uint32_t classWord);
// The class block of the agent's effective class (the override class when set), or of
// its class alone; a zero block for an agent that is no character.
const CharCliClassData * CharCliAgentGetClassData (uint32_t agent);
const CharCliClassData * CharCliAgentGetBaseClassData (uint32_t agent);
uint32_t                 CharCliAgentGetCompositeVariant (uint32_t agent);
uint32_t                 CharCliAgentGetLabelWord (uint32_t agent);
// The composite dwords of a monster-class agent that its hidden mask lets through, one
// at a time from cursor 0; false at the end (and for players and unknown agents).
bool                     CharCliCharacterEnumCompositeData (uint32_t agent, unsigned * cursor, uint32_t * dword);
uint32_t                 CharCliAgentGetCompositeData (uint32_t agent);
const unsigned           CHAR_COMPOSITE_ITEM_SLOTS = 5;
uint32_t                 CharCliAgentGetCompositeItem (uint32_t agent, unsigned slot);       // slot < 5
uint32_t                 CharCliAgentGetCompositeItemColor (uint32_t agent, unsigned slot);
// The carried bundle (slot 0's item while it is of type 6), 0 when none.
uint32_t                 CharCliAgentGetBundle (uint32_t agent);
// The item shown in prop 0..8 (other props assert); 0 for an unknown agent.
const unsigned           CHAR_PROPS = 9;
uint32_t                 CharCliAgentGetProp (uint32_t agent, unsigned prop);
// How the agent relates to the local player: 1 ally, 2 animal, 3 hostile, 4..6 other
// non-hostile kinds; 0 for an agent that is no character.
uint32_t                 CharCliAgentGetRelation (uint32_t agent);
bool                     CharCliRelationIsNonHostile (uint32_t kind);
// Display records (an agent's party and monster class in the current game).
bool                     CharCliAgentIsListed (uint32_t agent);
// The monster class block named by the agent's display record; null without one.
const CharCliClassData * CharCliDisplayGetClass (uint32_t agent);
// The watch set in ascending order, from cursor 0; false after the last.
bool                     CharCliListedAgentEnum (unsigned * cursor, uint32_t * agent);
// The local player's display name, null when none is set.
const wchar_t *          CharCliGetDisplayNameOverride ();
void                     CharCliExperienceGetSkillRange (uint32_t experience, uint32_t * lower, uint32_t * upper);

// What the handlers broadcast (payloads valid during the broadcast).
const uint32_t UI_MSG_CHAR_AGENT_NAMED      = 0x1000001E;   // const UiMsgCharAgentName *
const uint32_t UI_MSG_CHAR_VALUE_48         = 0x10000025;   // const UiMsgCharAgentValue *
const uint32_t UI_MSG_ACCT_NAME_CREATED     = 0x1000002A;   // const CharCliAcctNameData *
const uint32_t UI_MSG_ACCT_NAME_CHANGED     = 0x1000002B;   // const CharCliAcctNameData *
const uint32_t UI_MSG_ACCT_VALUES_CHANGED   = 0x1000002C;   // const CharCliAcctNameData *
const uint32_t UI_MSG_CHAR_AGENT_LISTED     = 0x10000036;   // const uint32_t * agent
const uint32_t UI_MSG_CHAR_AGENT_FORGOTTEN  = 0x10000037;   // const uint32_t * agent
const uint32_t UI_MSG_CHAR_PLAYER_TITLE     = 0x10000064;   // const UiMsgCharPlayerTitle *
const uint32_t UI_MSG_CHAR_REINTRODUCED     = 0x10000007;   // the agent id itself as data
struct UiMsgCharAgentName {
    uint32_t        agent;
    const wchar_t * name;       // coded
};
struct UiMsgCharAgentValue {
    uint32_t agent;
    uint32_t value;
};
struct UiMsgCharPlayerTitle {
    uint32_t player;
    uint32_t title;
};

// The account-name record of the controlled character's account (server messages 49-51);
// null before the server sends it.
const unsigned CHAR_ACCT_NAME_CHARS = 32;
struct CharCliAcctNameData {
    wchar_t  name[CHAR_ACCT_NAME_CHARS];
    uint32_t values[6];
    uint32_t reserved;
};
const CharCliAcctNameData * CharCliGetAcctNameData ();
// The character name of a player id (as CharCliPlayerGetName); null for an unknown player.
const wchar_t *             CharCliPlayerGetCharName (uint32_t player);

struct CharCliStandIn {
    unsigned            prefSends;
    TArray<uint8_t>     lastPrefs;
    TArray<uint32_t>    missionBits[3];     // the sets 0, 1 and 2
    TArray<uint32_t>    completedQuests;
};
CharCliStandIn & CharCliGetStandIn ();
void             CharCliStandInReset ();
