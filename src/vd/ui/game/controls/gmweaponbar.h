// The weapon bar ("WeaponBar", the game view's child 113): the player's weapon sets as up
// to four square slots, the active one highlighted. Clicking a slot, the key commands
// 129..132 and 134 (forwarded by the view as messages 70 and 71) or dropping a hand item
// on a slot asks the character client to switch sets (game message 56); the slots show the
// new set at once, and the item client's answer (UI message 0x100000E7, or 0x100000E8 for
// a refusal) makes it current or brings the highlight back. While a switch is pending
// further selections are ignored. Slot n exists while flag preference 13 + n is on.
//
// The item client's messages come from a server: a set it names outside 0..3 is logged
// and dropped.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t GM_WEAPON_BAR_SLOT_CHILD   = 0x10000000;    // + set
const uint32_t GM_WEAPON_BAR_PREF_FIRST   = 13;            // flag preference of set 0

// Messages of the bar: select a set (value), cycle (value: non-zero forward).
const uint32_t GM_WEAPON_BAR_MSG_SELECT   = 70;
const uint32_t GM_WEAPON_BAR_MSG_CYCLE    = 71;
// A slot's notification to the bar: value1 its set.
const uint32_t GM_WEAPON_BAR_NOTIFY_SLOT  = 6;
// Broadcast when a hand item is dropped on the active slot: {item, controlled agent}.

uint32_t GmWeaponBarProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmWeaponBarSlotProc (const FrameMsgHdr & hdr, void * data, void * result);

void     GmWeaponBarSelectSet (FrameId bar, uint32_t set);
void     GmWeaponBarCycleSet (FrameId bar, bool forward);
// Each existing slot shows set as the active one.
void     GmWeaponBarShowSet (FrameId bar, uint32_t set);

// The grid for a bar of w x h: 1, 2 or 4 columns, the slots overlapping by a quarter.
struct GmWeaponBarGrid {
    unsigned columns, rows;
    float    cell;
};
GmWeaponBarGrid GmWeaponBarGetGrid (float width, float height);
// The digit cell of the key-digit texture for an OS key index (117: none).
unsigned GmWeaponBarDigitCell (uint32_t osKey);
// Whether a point of a slot hits it: the square of side 52 x factor x level centred in
// the slot's 52 x factor cell.
bool     GmWeaponBarSlotHit (float x, float y, float factor, float level);

// What a slot shows, for tests and tools: false for a slot that does not exist.
struct GmWeaponBarSlotState {
    bool     active;
    float    level;
    uint32_t layers;            // of its set image: 2 background, + 1 per item
    uint32_t osKey;
    unsigned digitCell;
    bool     hasTip;
    uint32_t modelColor;
};
bool     GmWeaponBarGetSlotState (FrameId bar, uint32_t set, GmWeaponBarSlotState * state);
// The set the bar holds as current and the one it asked for (-1 none).
void     GmWeaponBarGetSets (FrameId bar, uint32_t * current, int32_t * pending);
