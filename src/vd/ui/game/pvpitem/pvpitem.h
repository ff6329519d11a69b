// PvP item creation: which rows of the PvP item and unlock tables a page of the creation
// dialog offers a character or hero, in which order, and what a creation asks the server
// for. The rules read only what they are given; they keep no state. Game thread.
#pragma once
#include <cstdint>
#include "vd/const/constitem.h"
#include "engine/frame/frame.h"

// Pages of the creation dialog: 0..2 weapons, 3..7 armour.
const uint32_t PVP_ITEM_PAGES        = 8;
const uint32_t PVP_ITEM_WEAPON_PAGES = 3;
const uint32_t PVP_ITEM_TYPE_NONE    = 46;      // also "every type" for an unlock list
const uint32_t PVP_ITEM_NOT_WORN     = 9;       // equip slot of an item into the inventory

// Whether an item type is offered on a page (page below PVP_ITEM_PAGES, asserted).
bool     PvpItemTypeIsOnPage (uint32_t type, uint32_t page);
// The equip slot a page's items go to.
uint32_t PvpItemPageSlot (uint32_t page);
// The type that stands for a slot's item without a PvP item index (upgrades only).
uint32_t PvpItemSlotType (uint32_t equipSlot);
// The page the dialog opens on: the weapon's page for the type worn in slot 0 (else slot
// 1; PVP_ITEM_TYPE_NONE for an empty slot), else page 3.
uint32_t PvpItemWeaponPage (uint32_t typeSlot0, uint32_t typeSlot1);
// Whether an unlock list for an item type offers an unlock of another type.
bool     PvpItemUnlockTypeAccepted (uint32_t listType, uint32_t unlockType);

// What a list is filled for.
struct PvpItemListFacts {
    uint32_t filterMask;        // 0xFFFFFFFF items; 0x10000, 0x100000 or 0x4000000 unlocks
    uint32_t profession;        // below 11
    uint32_t equipSlot;         // below 9
    uint32_t page;              // below PVP_ITEM_PAGES
    uint32_t itemType;          // unlock lists: the item's type, PVP_ITEM_TYPE_NONE for any
    uint32_t pvpCampaignMask;
    bool     hero;
};
// Whether a row is offered. Items also need the slot kind of their type, which the
// caller reads from the item client (ITEM_EQUIP_SLOTS: not worn).
bool PvpItemItemOffered (const ConstItemPvp & row, uint32_t slotKind, const PvpItemListFacts & facts);
bool PvpItemUnlockOffered (const ConstItemUnlock & row, const PvpItemListFacts & facts);

// Sort keys: items, entry 0 first, then those with a requirement the agent meets, then
// the rest (late), each by index; unlocks, the unlocked (entry 0 among them) first, each
// by the row's sort value, equal values by index (entry 0 first).
struct PvpItemEntryKey {
    uint32_t index;             // 0: the worn item or "no upgrade"
    bool     late;              // requirement not met, or unlock locked
    uint32_t sortValue;         // unlocks
};
bool PvpItemItemBefore (const PvpItemEntryKey & a, const PvpItemEntryKey & b);
bool PvpItemUnlockBefore (const PvpItemEntryKey & a, const PvpItemEntryKey & b);

// What the create button does for the slot's worn item and the equip check.
struct PvpItemWorn {
    uint32_t item;              // 0 none
    uint32_t flags;             // its item flags
};
enum PvpItemCreateStep {
    PVP_ITEM_CREATE_SEND,       // send now
    PVP_ITEM_CREATE_ASK,        // an ordinary item would be replaced: ask first (text 55532)
    PVP_ITEM_CREATE_REFUSE,     // a worn item of flag 0x10 keeps its place: tell (text 70164)
};
struct PvpItemCreateRequest {
    uint32_t equipSlot;         // the page's, or PVP_ITEM_NOT_WORN
    uint32_t value;             // 0 equipped, 255 into the inventory
    unsigned unlockCount;
    uint32_t unlocks[3];        // the non-zero upgrades in list order 5, 6, 3
};
// equip: the check is hidden or checked; confirmed: the player answered the question.
PvpItemCreateStep PvpItemCreatePlan (uint32_t page, bool equip, bool confirmed, const PvpItemWorn & worn,
                      uint32_t pvpItemIndex, const uint32_t upgrades[3], PvpItemCreateRequest * request);

//============================================================================
// The list of one page: PvP items (filter mask 0xFFFFFFFF) or one kind of upgrade.
// Messages: 70 {result uint32_t} the selected code (0: the worn item or no upgrade);
// 71 {result uint32_t} whether it has entries; 72 {code} selects without notifying (an
// entry not shown selects the first, and notifies); 73 {const PvpItemListContext *}
// sets the context and fills (equip slot below 9, profession below 11, page below 8:
// asserted); 74 has every entry read its requirement again and sorts (as a change of the
// agent's attributes does). Notification 6 {code}: an entry chosen (by a click, with
// the click sound). Once every entry of a fill has its texts the selection is scrolled
// into view after 0.25 s. Children: 0 the header, 1 the scrolling view of the entries.
//============================================================================
struct PvpItemListCreate {
    uint32_t agent;
    uint32_t filterMask;
    uint32_t unlockList;        // 0 items, 1 upgrades
};
struct PvpItemListContext {
    uint32_t agent;
    uint32_t page;
    uint32_t itemType;
    uint32_t profession;
    uint32_t equipSlot;
};
const uint32_t PVP_ITEM_LIST_MSG_GET_SELECTION = 70;
const uint32_t PVP_ITEM_LIST_MSG_HAS_ENTRIES   = 71;
const uint32_t PVP_ITEM_LIST_MSG_SELECT        = 72;
const uint32_t PVP_ITEM_LIST_MSG_CONTEXT       = 73;
const uint32_t PVP_ITEM_LIST_MSG_REFRESH       = 74;
const uint32_t PVP_ITEM_LIST_NOTIFY_CHOSEN     = 6;
uint32_t PvpItemListProc (const FrameMsgHdr & hdr, void * data, void * result);

//============================================================================
// The creation dialog "PvpItemCreate" (empty unless the controlled character is a PvP
// character) and its pages. Page messages: 70 refresh from the equipment record;
// 71 {result PvpItemChoice}; 72 {agent}; 73 {dye colour} shows that dye. Page
// notifications: 6 {colour index} a dye chosen, 7 an item or upgrade chosen.
//============================================================================
const uint32_t PVP_ITEM_CHILD_ROSTER    = 0;
const uint32_t PVP_ITEM_CHILD_CREATE    = 1;
const uint32_t PVP_ITEM_CHILD_EQUIP     = 2;
const uint32_t PVP_ITEM_CHILD_PAGES     = 3;
const uint32_t PVP_ITEM_CHILD_NO_EQUIP  = 4;
const uint32_t PVP_ITEM_CHILD_NOTICE    = 6;
const uint32_t PVP_ITEM_CHILD_QUESTION  = 7;
const uint32_t PVP_ITEM_PAGE_CHILD_COLORS      = 0;
const uint32_t PVP_ITEM_PAGE_CHILD_HEADER      = 2;
const uint32_t PVP_ITEM_PAGE_CHILD_INSCRIPTION = 3;
const uint32_t PVP_ITEM_PAGE_CHILD_ITEMS       = 4;
const uint32_t PVP_ITEM_PAGE_CHILD_UPGRADE_1   = 5;
const uint32_t PVP_ITEM_PAGE_CHILD_UPGRADE_2   = 6;
const uint32_t PVP_ITEM_PAGE_MSG_REFRESH = 70;
const uint32_t PVP_ITEM_PAGE_MSG_CHOICE  = 71;
const uint32_t PVP_ITEM_PAGE_MSG_AGENT   = 72;
const uint32_t PVP_ITEM_PAGE_MSG_COLOR   = 73;
const uint32_t PVP_ITEM_PAGE_NOTIFY_COLOR  = 6;
const uint32_t PVP_ITEM_PAGE_NOTIFY_CHOICE = 7;
struct PvpItemChoice {
    uint32_t pvpItem;
    uint32_t upgrades[3];       // lists 5, 6, 3; 0 for a hidden list
    uint32_t color;             // 0 without a dye
};
uint32_t PvpItemCreateProc (const FrameMsgHdr & hdr, void * data, void * result);
