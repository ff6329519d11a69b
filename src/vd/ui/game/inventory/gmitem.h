// The inventory interface's services to other game windows.
//
// Item helpers: tests on equipment slot masks, whose inventory an agent wears (the
// player's own or one of the player's heroes'), and the equip, move and unequip
// requests. They never change local state: every change goes to the server through the
// character and item clients, and the windows follow the item client's messages when
// it answers.
//
// Gold: the limits of a deposit into storage and of a withdrawal from it, the gold
// display (GmGoldProc) and the gold edit (GmGoldEditProc): see gmgold.h.
//
// Split prompts: how many of a stack (GmItemSplitProc) or how much gold
// (GmGoldSplitProc) the player means. Neither moves anything: each tells its parent the
// amount with notification 6 and closes. The caller adds UiCtlDlgProc on top.
//
// Game thread only. A caller that breaks a precondition below asserts; agents and
// items that the server took away meanwhile are logged and the request dropped.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "vd/ui/game/inventory/gmgold.h"

//===========================================================================
// Item helpers
//===========================================================================
const uint32_t GM_EQUIP_MASK_ALL    = 0x1FF;
const uint32_t GM_EQUIP_MASK_WEAPON = 0x3;
const uint32_t GM_EQUIP_MASK_ARMOR  = 0x1FC;
const uint32_t GM_ITEM_SLOT_ANY     = 255;      // the target cell the server chooses
const uint32_t GM_ITEM_SOUND_EQUIP  = 91608;    // archive file ids
const uint32_t GM_ITEM_SOUND_BAG    = 91625;

// The mask (within GM_EQUIP_MASK_ALL, asserted) names an armour slot / a hand slot.
bool     GmItemEquipMaskIsArmor (uint32_t equipMask);
bool     GmItemEquipMaskIsWeapon (uint32_t equipMask);
// The agent wearing an inventory (non-zero): the controlled agent for the player's
// own, else the hero whose inventory it is; 0 for none.
uint32_t GmItemGetInventoryAgent (uint32_t inventoryId);
// The inventory an agent (non-zero) wears: the player's for the controlled agent, else
// its hero's; 0 when the agent is no hero of the player.
uint32_t GmItemGetAgentInventory (uint32_t agentId);
// Plays the equip sound and asks to equip the item (non-zero) on the agent (non-zero):
// message 54 for the controlled agent, 55 {agent, item} for a hero.
void     GmItemEquip (uint32_t sourceItemId, uint32_t targetAgentId);
// Moves quantity (non-zero) of a live item into a cell of a bag slot of the player's
// inventory (bag -1: the item client picks one). A bag in use that still holds items
// never moves; an empty one moves by the bag request; a worn item comes off (the whole
// stack, asserted) into the bag.
void     GmItemMoveToBag (uint32_t sourceItemId, uint32_t quantity, int32_t targetBag, uint32_t targetSlot);
// Plays the bag sound and asks to take what the agent (non-zero) wears in an equipment
// slot into a cell of a bag slot: message 85 for the controlled agent, 86 for a hero.
void     GmItemUnequipToBag (uint32_t sourceAgentId, uint32_t equipSlot, int32_t targetBag, uint32_t targetSlot);

//===========================================================================
// Split prompts
//===========================================================================
// Item split create record: the item (non-zero, a stack of more than one), the OK
// button's label and the prompt text.
struct GmItemSplit {
    uint32_t            item;
    const CodedString * okLabel;
    const CodedString * prompt;
};
// Gold split create record; the prompt's styles choose the gold edit's limit
// (GM_GOLD_SPLIT_STYLE_*, else the gold on hand).
struct GmGoldSplit {
    const CodedString * prompt;
    const CodedString * okLabel;
};
const uint32_t GM_GOLD_SPLIT_STYLE_DEPOSIT  = 0x1000;
const uint32_t GM_GOLD_SPLIT_STYLE_WITHDRAW = 0x2000;

// Notification 6 of the item split: value1 a GmItemSplitResult *; of the gold split:
// value1 the amount.
struct GmItemSplitResult {
    uint32_t item;
    uint32_t quantity;
};
// Where the parent means the chosen count to go: 71 stores it (data: GmItemSplitTarget
// *), 70 answers it (result: GmItemSplitTarget *, required).
struct GmItemSplitTarget {
    int32_t  bag;
    uint32_t slot;
};
const uint32_t GM_ITEM_SPLIT_MSG_GET_TARGET = 70;
const uint32_t GM_ITEM_SPLIT_MSG_SET_TARGET = 71;
const uint32_t GM_SPLIT_NOTIFY_ACCEPT       = 6;

// The children, by child code.
const uint32_t GM_ITEM_SPLIT_CHILD_PROMPT  = 0;
const uint32_t GM_ITEM_SPLIT_CHILD_EDIT    = 1;
const uint32_t GM_ITEM_SPLIT_CHILD_SPINNER = 2;
const uint32_t GM_ITEM_SPLIT_CHILD_OK      = 3;
const uint32_t GM_ITEM_SPLIT_CHILD_MAX     = 4;
const uint32_t GM_ITEM_SPLIT_CHILD_CANCEL  = 5;
const uint32_t GM_GOLD_SPLIT_CHILD_PROMPT  = 0;
const uint32_t GM_GOLD_SPLIT_CHILD_EDIT    = 1;
const uint32_t GM_GOLD_SPLIT_CHILD_MAX     = 2;
const uint32_t GM_GOLD_SPLIT_CHILD_OK      = 3;
const uint32_t GM_GOLD_SPLIT_CHILD_CANCEL  = 4;

uint32_t GmItemSplitProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmGoldSplitProc (const FrameMsgHdr & hdr, void * data, void * result);
// The count typed into the item split: decimal digits (a leading 0 changes nothing);
// false for an empty text, one with anything but digits, or above 0xFFFFFFFF.
bool     GmItemSplitParseCount (const wchar_t text[], uint32_t * count);
