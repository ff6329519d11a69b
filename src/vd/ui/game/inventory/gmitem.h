// The inventory interface's services to other game windows: whose inventory an agent
// wears, how much stored gold may come out, and which equipment slots a mask names.
//
// Least form until the inventory windows exist: the answers only, from the item and
// character clients.
//
// Game thread only.
#pragma once
#include <cstdint>

// The player's inventory for the controlled character, else the inventory of that
// agent's active hero, else 0.
uint32_t GmItemGetAgentInventory (uint32_t agent);
// Gold that can move from storage to the character: min(storage gold, 100000 - gold on
// hand), 0 when the character holds more than 99999 or there is no player inventory.
uint32_t GmGoldGetWithdrawLimit ();
// Equips the item on the agent (the controlled character or a hero). Least form until
// the equipment windows exist: the request is logged and nothing is sent.
void GmItemEquip (uint32_t item, uint32_t agent);
// A mask naming a hand slot (0 or 1); any slot but the two hands.
inline uint32_t GmItemEquipMaskIsWeapon (uint32_t equipMask) { return equipMask & 0x3; }
inline uint32_t GmItemEquipMaskIsArmor (uint32_t equipMask) { return equipMask & 0x1FC; }

const uint32_t GM_GOLD_CARRY_LIMIT = 100000;
