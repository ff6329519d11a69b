// The inventory interface's services to other game windows: whose inventory an agent
// wears, how much stored gold may come out, and which equipment slots a mask names.
//
// Least form until the inventory windows exist: the answers only, from the item and
// character clients; the split prompts are empty frames that keep what they are given.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/text/text.h"

// The player's inventory for the controlled character, else the inventory of that
// agent's active hero, else 0.
uint32_t GmItemGetAgentInventory (uint32_t agent);
// Gold that can move from storage to the character: min(storage gold, 100000 - gold on
// hand), 0 when the character holds more than 99999 or there is no player inventory.
uint32_t GmGoldGetWithdrawLimit ();
// A mask naming a hand slot (0 or 1); any slot but the two hands.
inline uint32_t GmItemEquipMaskIsWeapon (uint32_t equipMask) { return equipMask & 0x3; }
inline uint32_t GmItemEquipMaskIsArmor (uint32_t equipMask) { return equipMask & 0x1FC; }

const uint32_t GM_GOLD_CARRY_LIMIT = 100000;

// Puts the item on the agent: the controlled character's own equipment (other agents'
// are left to the inventory windows: logged).
void     GmItemEquip (uint32_t item, uint32_t agent);
// Moves quantity of the item to a bag slot (bag -1: the first basic bag with room).
void     GmItemMoveToBag (uint32_t item, uint32_t quantity, int32_t bag, uint32_t slot);

// The split prompts: how many of a stack (GmItemSplitProc, create param a GmItemSplit)
// or how much gold (GmGoldSplitProc, a GmGoldSplit) the player means. They notify their
// parent with 6: the item split with value1 a GmItemSplitResult *, the gold split with
// the amount.
struct GmItemSplit {
    uint32_t            item;
    const CodedString * title;
    const CodedString * prompt;
};
struct GmGoldSplit {
    const CodedString * title;
    const CodedString * prompt;
};
struct GmItemSplitResult {
    uint32_t item;
    uint32_t quantity;
};
// The bag slot an item split moves to: 71 sets it (data: GmItemSplitTarget *), 70 answers
// it (result: GmItemSplitTarget *).
struct GmItemSplitTarget {
    int32_t  bag;
    uint32_t slot;
};
const uint32_t GM_ITEM_SPLIT_MSG_GET_TARGET = 70;
const uint32_t GM_ITEM_SPLIT_MSG_SET_TARGET = 71;
uint32_t GmItemSplitProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmGoldSplitProc (const FrameMsgHdr & hdr, void * data, void * result);
