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

// The account-name record of the controlled character's account; null when the client
// knows none (else the stand-in's name, when not empty).
struct CharCliAcctNameData {
    wchar_t  name[64];
    uint32_t values[6];
    uint32_t reserved;
};
const CharCliAcctNameData * CharCliGetAcctNameData ();
// The character name of a player id; null for an unknown player.
const wchar_t *             CharCliPlayerGetCharName (uint32_t player);

struct CharCliStandIn {
    unsigned            prefSends;
    TArray<uint8_t>     lastPrefs;
    TArray<uint32_t>    missionBits[3];     // the sets 0, 1 and 2
    TArray<uint32_t>    completedQuests;
    CharCliAcctNameData acctName;
};
CharCliStandIn & CharCliGetStandIn ();
void             CharCliStandInReset ();
