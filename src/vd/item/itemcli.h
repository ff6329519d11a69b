// The item client: the game client's copy of every item, bag and inventory the game
// server has described, and the player's item requests. Items exist only because server
// messages (game channel 0, receive ids 312-369) create them; requests (send ids
// 107-141) change nothing here until the server answers. Every change is announced with
// a global interface message (payloads below, u32 words in order).
//
// The state lives in slot 16 of the property context (PROP_SLOT_ITEM). Server data that
// names an unknown item, inventory or bag, or breaks a limit of the protocol, is logged
// at severity 2 and dropped: nothing the server sends stops the client.
//
// Queries marked (E) require a live item (ItemCliValidate), those marked (D) also its
// detail (a 356, 357 or 358 seen since the last describe): callers check first.
//
// Threads: the game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/text/text.h"        // CodedString
#include "vd/const/constitem.h"     // ITEM_COLORS, ITEM_PVP_ITEM_COUNT

//===========================================================================
// Items
//===========================================================================
// The four words composite models copy whole: the model, the look, the value, the flags.
struct ItemData {
    uint32_t fileId;            // a composite id with ITEM_FLAG_COMPOSITE
    uint8_t  type;              // item type 0..45; ITEM_TYPE_BAG a bag
    uint8_t  material;          // selects the per-material dye colours
    uint16_t dyeColors;         // packed dye colours
    uint32_t unitValue;         // gold value of one unit
    uint32_t flags;             // ITEM_FLAG_
};
static_assert(sizeof(ItemData) == 16, "ItemData is four words");

const uint32_t ITEM_TYPES            = 46;      // also "no type"
const uint32_t ITEM_TYPE_BAG         = 3;
const uint32_t ITEM_TYPE_UPGRADE     = 8;
const uint32_t ITEM_TYPE_BOOK        = 43;
const uint32_t ITEM_EQUIP_SLOTS      = 9;       // also "in no equipment slot"
const uint32_t ITEM_BAG_SLOTS        = 21;      // also "in no bag"
const uint32_t ITEM_PLAYER_EQUIP_SETS = 4;
const uint32_t ITEM_DAMAGE_TYPES     = 14;      // also "no damage type"

// Data flags the client reads.
const uint32_t ITEM_FLAG_SHOW_VALUE  = 0x1;
const uint32_t ITEM_FLAG_COMPOSITE   = 0x4;         // the file id names a composite
const uint32_t ITEM_FLAG_LOOT_DEF    = 0x40;        // the definition is a loot definition
const uint32_t ITEM_FLAG_NOT_PLAIN   = 0x80;
const uint32_t ITEM_FLAG_TWO_HANDED  = 0x200000;
const uint32_t ITEM_FLAG_PVP         = 0x10000000;  // made by ItemCliCreatePvpItem (modifier 630)

// Item code words (modifiers): id in bits 20-29, first argument in bits 8-17 (bit 17 its
// sign where read signed), second in bits 0-7, or one wide argument in bits 0-17. Every
// stored list ends with the terminator; words from the terminator up are no modifiers.
const uint32_t ITEM_CODE_TERMINATOR  = 0xc0000000;
const uint32_t ITEM_CODE_MAX         = 64;          // words of one detail message
inline uint32_t ItemCodeGetId (uint32_t word)        { return word >> 20 & 0x3FF; }
inline uint32_t ItemCodeGetArg1 (uint32_t word)      { return word >> 8 & 0x3FF; }
inline uint32_t ItemCodeGetArg2 (uint32_t word)      { return word & 0xFF; }
inline uint32_t ItemCodeGetWideArg (uint32_t word)   { return word & 0x3FFFF; }
// Bit 17 set: bits 8-16 less 512.
inline int32_t  ItemCodeGetSignedArg1 (uint32_t word) {
    return word & 0x20000 ? (int32_t)(word >> 8 & 0x1FF) - 512 : (int32_t)(word >> 8 & 0x1FF);
}

// Whether the id is a live item (no assertion).
bool     ItemCliValidate (uint32_t itemId);
// Whether the id is a live item whose detail is known (no assertion): the (D) queries'
// condition.
bool     ItemCliIsDetailKnown (uint32_t itemId);
// The item's data; null for an id that is no live item (0 included).
const ItemData * ItemCliGetData (uint32_t itemId);

uint32_t ItemCliGetQuantity (uint32_t itemId);            // (E)
uint32_t ItemCliGetFormula (uint32_t itemId);             // (E) ITEM_FORMULAS: none
uint32_t ItemCliGetFormulaExtra (uint32_t itemId);        // (E) 0 without a formula
uint32_t ItemCliGetWeaponSetMask (uint32_t itemId);       // (E) bit n: in weapon set n
uint32_t ItemCliGetBagSlotIndex (uint32_t itemId);        // (E) its index in its bag
bool     ItemCliIsInInventory (uint32_t itemId);          // (E)
bool     ItemCliIsPlainSingle (uint32_t itemId);          // (E) one unit, no custom name, no 0x80 flag
uint32_t ItemCliGetProfession (uint32_t itemId);          // (D) ITEM_PROFESSION_ANY: any
bool     ItemCliHasCustomName (uint32_t itemId);          // (D)
// The item's definition (or, with ITEM_FLAG_LOOT_DEF, its loot definition): false and 0
// unless the item lives, its detail is known and the flag says which it is.
bool     ItemCliGetItemDef (uint32_t itemId, uint32_t * definition);
bool     ItemCliGetLootDef (uint32_t itemId, uint32_t * definition);
// Modifier reads (D), each with the default it names.
uint32_t ItemCliGetDamageType (uint32_t itemId);          // mod 587; ITEM_DAMAGE_TYPES
uint32_t ItemCliGetElement (uint32_t itemId);             // mod 592; ITEM_ELEMENTS
uint32_t ItemCliGetUpgradeTarget (uint32_t itemId);       // type 8 only, mod 603; ITEM_TYPES
uint32_t ItemCliGetModifierArg606 (uint32_t itemId);      // mod 606; 10
// Mod 590's wide argument into *components (0 when absent, asserted non-null); the result
// is the same argument, or 14 when absent.
uint32_t ItemCliGetComponents (uint32_t itemId, uint32_t * components);
uint32_t ItemCliGetModifier598 (uint32_t itemId);         // 0
uint32_t ItemCliGetModifier614 (uint32_t itemId);         // 0
uint32_t ItemCliGetBookIndex (uint32_t itemId);           // mod 647; ITEM_BOOKS
uint32_t ItemCliGetBookPage (uint32_t itemId);            // mod 648; 0
// The PvP item row of an ITEM_FLAG_PVP item (mod 630, only a row whose first field is
// set); 0 otherwise.
uint32_t ItemCliGetPvpItemIndex (uint32_t itemId);

//===========================================================================
// Names and descriptions: coded strings (engine/text/text.h) built from the item's name
// data, quantity, type, data flags, value, price and code words. Results live in the
// name builder's buffers (or the item's cached texts) until the next build: callers copy
// what they keep. Code words that index outside a text table add nothing and are logged.
//===========================================================================
// Format flags.
const uint32_t ITEM_NAME_COLOR         = 0x1;     // colour the name and the lines
const uint32_t ITEM_NAME_WITH_QUANTITY = 0x2;     // the name with the quantity, else of one unit
const uint32_t ITEM_NAME_CUSTOM        = 0x4;     // the description names the custom name
const uint32_t ITEM_NAME_PRICE         = 0x8;     // the price, when the item has one
const uint32_t ITEM_NAME_NAMED         = 0x10;    // the named item's text
const uint32_t ITEM_NAME_TYPE_HINTS    = 0x20;    // type hints (and modifier 606's texts)
const uint32_t ITEM_NAME_TYPE_LINES    = 0x40;    // type lines of types 0, 8, 11, 17 and 21
const uint32_t ITEM_NAME_TOTAL_VALUE   = 0x80;
const uint32_t ITEM_NAME_SKIP_PARTS    = 0x100;   // no prefix, suffix or name modifiers
const uint32_t ITEM_NAME_REQ_WRAPPER   = 0x200;   // requirement conditions keep their own wrapper
const uint32_t ITEM_NAME_QUANTITY_FORM = 0x400;   // the quantity form even for one unit
const uint32_t ITEM_NAME_CACHED        = 0xFF;    // the flags of the item's cached texts

// (D) The name: with (flags & 3) == 3 and quantity 0 the cached name; else built, with
// the quantity (0: the item's) when flags has ITEM_NAME_WITH_QUANTITY, else of one unit.
// Null when the item has no name data.
const CodedString * ItemCliGetName (uint32_t itemId, uint32_t flags, uint32_t quantity);
// (D) Name and description (description may be null) copied out, empty for none. With
// (flags & 0xfd) == 0xfd and quantity 0 the cached texts (the extra value unused); then
// ITEM_NAME_CUSTOM adds the custom name and ITEM_NAME_NAMED the named item's text.
void ItemCliBuildName (uint32_t itemId, uint32_t flags, uint32_t quantity, uint32_t extra, TArray<wchar_t> * name,
         TArray<wchar_t> * description);
void ItemCliBuildNameSimple (uint32_t itemId, uint32_t flags, uint32_t quantity, TArray<wchar_t> * name,
         TArray<wchar_t> * description);
// (D) The description with the additions of ItemCliBuildName; the cached one with extra 0
// and (flags & 0xe5) == 0xe5. Null when there is none.
const CodedString * ItemCliGetDescription (uint32_t itemId, uint32_t flags, uint32_t extra);
// Gold: below 1000 "r", whole thousands "k", else "k, r" (flag set) or "k r", in the
// per-thread text buffers.
const CodedString * ItemCliFormatGold (uint32_t amount, uint32_t flag);
// The element's text; null for no element (ITEM_ELEMENTS and up).
const CodedString * ItemCliGetElementText (uint32_t element);
// Name and description of a PvP item (below ITEM_PVP_ITEM_COUNT, asserted) or of a PvP
// unlock (below ITEM_PVP_UNLOCK_COUNT, asserted) with its words (the account's own or the
// unlock's defaults); both outputs are emptied first and copied into.
void ItemCliGetPvpItemName (uint32_t pvpItem, uint32_t flags, TArray<wchar_t> * name, TArray<wchar_t> * description);
void ItemCliGetPvpUnlockName (uint32_t unlock, uint32_t flags, unsigned wordCount, const uint32_t words[],
         TArray<wchar_t> * name, TArray<wchar_t> * description);
// The attribute requirement of a PvP item (below ITEM_PVP_ITEM_COUNT, asserted): true with
// its attribute and value when a modifier 633 is there; else false with the values of
// the last modifier 1 before the end (CHAR_ATTRIBS and 0 when none).
bool ItemCliGetPvpItemRequirement (uint32_t pvpItem, uint32_t * attribute, uint32_t * value);

// Empties every table (inventories, bags, items, files, market lists); the mission client
// calls it when the game-server connection ends.
void ItemCliReset ();
// Message 432 came: from now on the interface hears (0x10000105) when an item's files are
// stored. The reset turns it off again.
void ItemCliEnableFileNotify ();

//===========================================================================
// Item types, inventories, bags and equipment
//===========================================================================
uint32_t ItemCliTypeGetSlotKind (uint32_t type);          // ITEM_EQUIP_SLOTS: not worn
uint32_t ItemCliTypeGetSlotMask (uint32_t type);          // 0: not worn
uint32_t ItemCliTypeGetNameText (uint32_t type);
uint32_t ItemCliGetEquipSlotMask (uint32_t itemId);       // (D)
bool     ItemCliCanEquip (uint32_t itemId);               // (D)
bool     ItemCliCanApplyUpgrade (uint32_t baseItemId, uint32_t componentItemId);   // (D) both

bool     ItemCliHasPlayerInventory ();
// The rest of this group asserts that the player's inventory exists.
uint32_t ItemCliGetPlayerInventoryId ();
uint32_t ItemCliGetGold ();
uint32_t ItemCliGetStorageGold ();
uint32_t ItemCliGetStorageBagCount ();
uint32_t ItemCliGetCurrentWeaponSet ();                  // 0 without the player's inventory
// A set's pair (set below 4); no off-hand item under a two-handed main-hand item.
void     ItemCliGetWeaponSet (uint32_t set, uint32_t * mainItemId, uint32_t * offItemId);
bool     ItemCliIsBasicBagSlot (int bagSlot);
uint32_t ItemCliInvGetBagId (int bagSlot);                // -1 and slots past 20: 0
uint32_t ItemCliInvGetBagItem (int bagSlot);
uint32_t ItemCliInvGetBagItemCount (int bagSlot);
uint32_t ItemCliInvGetBagCapacity (int bagSlot);
void     ItemCliInvGetBagContents (int bagSlot, TArray<uint32_t> * itemIds);
uint32_t ItemCliInvFindByDef (uint32_t definition, uint32_t prevItemId);

// Any inventory, by id (server ids: an inventory the client does not hold has nothing).
// The item in an equipment slot (below 9) of an inventory, 0 when none; *visible (may
// be null) whether it shows.
uint32_t ItemCliInvGetEquipped (uint32_t inventoryId, uint32_t equipSlot, uint32_t * visible = nullptr);
void     ItemCliInvListItems (uint32_t inventoryId, unsigned maximum, uint32_t itemIds[], unsigned * count);
const unsigned ITEM_EQUIP_SPEC_WORDS = 50;      // {row count, 7 rows of 7 words}
bool     ItemCliGetEquipSpec (uint32_t inventoryId, uint32_t block[ITEM_EQUIP_SPEC_WORDS]);
bool     ItemCliHasEquipSpec (uint32_t inventoryId);

uint32_t ItemCliGetBagSlot (uint32_t itemId);             // ITEM_BAG_SLOTS: in no bag
void     ItemCliGetBagInfo (uint32_t bagItemId, uint32_t * bagSlot, uint32_t * count);
uint32_t ItemCliGetEquipSlot (uint32_t itemId);           // ITEM_EQUIP_SLOTS: not equipped, or no item
uint32_t ItemCliGetInventoryId (uint32_t itemId);         // 0 when none (no assertion)

//===========================================================================
// Requests: each checks its arguments and sends one message on the game connection
// (nothing while there is none). The moves answer false when there is nothing to do.
//===========================================================================
const uint32_t ITEM_DYE_MIX_MAX   = 4;
const uint32_t ITEM_UPGRADE_SLOTS = 3;
const uint32_t ITEM_PVP_VALUE_TEMPLATE = 255;   // the value a template's PvP items are made with

void ItemCliSendMsg107 (uint32_t itemId);
void ItemCliSendMsg108 (uint32_t sourceItemId, uint32_t targetItemId, uint32_t value);
// Bag slot -1 or 21 sends bag id 0; an empty bag slot sends nothing.
void ItemCliStorageMoveItem (uint32_t itemId, uint32_t page, int bagSlot, uint32_t value);
void ItemCliDestroyItem (uint32_t itemId);
void ItemCliDyeItem (uint32_t targetItemId, unsigned dyeItemCount, const uint32_t dyeItemIds[]);
void ItemCliEquipBag (uint32_t bagItemId, int bagSlot);
void ItemCliApplyItem (uint32_t sourceItemId, uint32_t targetItemId);
void ItemCliUseSkillTome (uint32_t itemId, uint32_t value);
void ItemCliSendMsg118 (uint32_t itemId);
// Bag slot -1: the first basic bag with room.
bool ItemCliMoveItem (uint32_t itemId, int bagSlot, uint32_t index);
bool ItemCliMoveItemQuantity (uint32_t itemId, uint32_t quantity, int bagSlot, uint32_t index);
void ItemCliSendMsg121 (uint32_t value);
void ItemCliSendMsg122 (int bagSlot, int value);
void ItemCliSendMsg125 (uint32_t sourceItemId, uint32_t targetInventoryId, uint32_t targetItemId);
void ItemCliSendMsg126 ();
void ItemCliSendMsg127 ();
void ItemCliSendMsg128 ();
void ItemCliSalvageChoose (uint32_t value);
// The gold on hand and in storage the player asks to have afterwards.
void ItemCliChangeGold (uint32_t goldOnHand, uint32_t goldInStorage);
void ItemCliMoveBag (uint32_t bagItemId, int bagSlot, int index);
void ItemCliSendMsg132 (uint32_t itemId);
void ItemCliSendMsg133 (uint32_t value, uint32_t upgradeItemId);
void ItemCliSendMsg134 (uint32_t targetInventoryId, uint32_t targetItemId);
void ItemCliSendMsg135 ();
void ItemCliSendMsg136 ();
// Character creation: the dye colour (below ITEM_COLORS) of an equipment slot.
void ItemCliSetCreationColor (uint32_t equipSlot, uint32_t color);
// Makes the inventory's equipment template not valid until message 352 fills it.
void ItemCliRequestEquipSpec (uint32_t inventoryId);
void ItemCliCreatePvpItem (uint32_t inventoryId, uint32_t pvpItemIndex, unsigned unlockCount,
         const uint32_t unlockIds[], uint32_t color, uint32_t equipSlot, uint32_t value);

//===========================================================================
// Interface messages
//===========================================================================
const uint32_t UI_MSG_ITEM_BAG_ATTACHED      = 0x100000E1;   // inventory, bag slot, bag item
const uint32_t UI_MSG_ITEM_BAG_COMPACTED     = 0x100000E2;   // inventory, bag slot
const uint32_t UI_MSG_ITEM_BAGS_SWAPPED      = 0x100000E3;   // inventory, first slot, second slot
const uint32_t UI_MSG_ITEM_BAG_DETACHED      = 0x100000E4;   // inventory, bag slot
const uint32_t UI_MSG_ITEM_BAG_RESIZED       = 0x100000E5;   // inventory, bag slot, capacity
const uint32_t UI_MSG_ITEM_WEAPON_SET        = 0x100000E7;   // inventory, set
const uint32_t UI_MSG_ITEM_WEAPON_SET_PAIR   = 0x100000E9;   // inventory, set
const uint32_t UI_MSG_ITEM_GOLD              = 0x100000EA;   // inventory, gold on hand
const uint32_t UI_MSG_ITEM_STORAGE_GOLD      = 0x100000EB;   // inventory, gold in storage
const uint32_t UI_MSG_ITEM_BAG_ENTERED       = 0x100000EC;   // inventory, item, bag slot, index
const uint32_t UI_MSG_ITEM_EQUIPPED          = 0x100000ED;   // inventory, item, equipment slot, visible
const uint32_t UI_MSG_ITEM_WEAPON_SET_MASK   = 0x100000EE;   // inventory, item, weapon set mask
const uint32_t UI_MSG_ITEM_BAG_LEFT          = 0x100000EF;   // inventory, item, bag slot, index
const uint32_t UI_MSG_ITEM_UNEQUIPPED        = 0x100000F0;   // inventory, item, equipment slot
const uint32_t UI_MSG_ITEM_CHANGED           = 0x100000F5;   // item (message 351)
const uint32_t UI_MSG_ITEM_ADDED             = 0x100000F6;   // item
const uint32_t UI_MSG_ITEM_REMOVED           = 0x100000F7;   // item
const uint32_t UI_MSG_ITEM_EQUIP_SPEC        = 0x100000F8;   // inventory
const uint32_t UI_MSG_ITEM_REPLACED          = 0x100000F9;   // item (message 353 with both ids the same)
const uint32_t UI_MSG_ITEM_UPDATED           = 0x10000104;   // item: its data, quantity, name or price

//===========================================================================
// Books, files and market lists
//===========================================================================
const unsigned ITEM_BOOK_PAGE_TEXTS = 4;
// The four coded texts of a page of the item's book (modifier 647's row, message 315);
// the outputs are zeroed first. False, and null texts, when the item has no detail or
// its book or that page was never sent.
bool ItemCliGetBookPageTexts (uint32_t itemId, uint32_t page, const wchar_t * texts[ITEM_BOOK_PAGE_TEXTS]);

const uint32_t UI_MSG_ITEM_NOTICE_E8         = 0x100000E8;   // 0, value (message 319 kind 3)
const uint32_t UI_MSG_ITEM_NOTICE_F1         = 0x100000F1;   // value (313)
const uint32_t UI_MSG_ITEM_BOOK_OPEN         = 0x100000F2;   // a, b (314): the book reader opens
const uint32_t UI_MSG_ITEM_MARKET_LIST       = 0x100000F3;   // list 0..5: changed or freed
const uint32_t UI_MSG_ITEM_NOTICE_FB         = 0x100000FB;   // a, b, three words (359)
const uint32_t UI_MSG_ITEM_NOTICE_FC         = 0x100000FC;   // none (360)
const uint32_t UI_MSG_ITEM_NOTICE_FD         = 0x100000FD;   // none (361)
const uint32_t UI_MSG_ITEM_NOTICE_FE         = 0x100000FE;   // none (362)
const uint32_t UI_MSG_ITEM_NOTICE_FF         = 0x100000FF;   // value (363)
const uint32_t UI_MSG_ITEM_NOTICE_101        = 0x10000101;   // a, b, c (344)
const uint32_t UI_MSG_ITEM_FILES_READY       = 0x10000105;   // item: the files it needs are stored
const uint32_t UI_MSG_ITEM_NOTICE_106        = 0x10000106;   // a, b, three words (366)
const uint32_t UI_MSG_ITEM_NOTICE_107        = 0x10000107;   // a, b (365)
const uint32_t UI_MSG_ITEM_NOTICE_108        = 0x10000108;   // none (367)
const uint32_t UI_MSG_ITEM_NOTICE_109        = 0x10000109;   // none (368)
const uint32_t UI_MSG_ITEM_NOTICE_10A        = 0x1000010A;   // value (369)
