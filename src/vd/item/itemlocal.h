// The item client's state: ItemCliContext, one per property context (slot 16), the item,
// bag and inventory records, and the procedures the module's files share. The items'
// side (context, table, describe, detail, queries, requests) lives in itemctx.cpp,
// itemmsg.cpp, itemcli.cpp and itemreq.cpp; bags, inventories, equipment, gold and
// weapon sets in itembag.cpp.
//
// Records point at each other: an item at its holding bag and the bag it provides, a bag
// at its bag item, its owning inventory and its items, an inventory at its bags, its held
// item and its weapon sets' items. Whoever frees a record first clears every pointer to
// it (ItemBagForgetItem, and the bag side's own clearing), so no window reads freed memory
// whatever order the server sends.
//
// Threads: the game thread only, no locks.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/pool.h"
#include "engine/text/text.h"
#include "vd/item/itemcli.h"

struct MsgDef;

const uint32_t ITEM_ID_LIMIT           = 1u << 20;  // item ids at or above are dropped
const uint32_t ITEM_ARRAY_GROWTH       = 64;
const uint32_t ITEM_BAG_SLOT_BASIC_FIRST = 0;
const uint32_t ITEM_BAG_SLOT_BASIC_LAST  = 4;
const uint32_t ITEM_BAG_SLOT_NONE      = 21;        // also the equipment bag's slot field
const uint32_t ITEM_EQUIP_SPEC_ROWS    = 7;
const uint32_t ITEM_EQUIP_SET_MASK     = (1u << ITEM_PLAYER_EQUIP_SETS) - 1;

// Item state bits.
const uint32_t ITEM_FLAG_INTERNAL_ASSIGNED  = 0x1;
const uint32_t ITEM_FLAG_INTERNAL_DETAIL    = 0x2;
const uint32_t ITEM_FLAG_INTERNAL_INVENTORY = 0x4;

// Bag types.
const uint32_t ITEM_BAG_TYPE_BASIC     = 1;
const uint32_t ITEM_BAG_TYPE_EQUIP     = 2;
const uint32_t ITEM_BAG_TYPE_AUX       = 3;
const uint32_t ITEM_BAG_TYPE_STORAGE   = 4;
const uint32_t ITEM_BAG_TYPE_SPECIAL   = 5;
const uint32_t ITEM_BAG_TYPE_UNDESCRIBED = 7;

// Inventory flags.
const uint32_t ITEM_INVENTORY_FLAG_OTHER = 0x1;     // not the player's own: weapon sets ignored

namespace ItemClient {

struct CBag;
struct CInventory;

struct CItem {
    uint32_t   m_itemId;            // its index in m_itemArray
    uint32_t   m_agentId;           // the world agent showing it, 0 none
    CBag *     m_bag;               // the bag it provides (a bag item), null otherwise
    CBag *     m_holdingBag;        // null when in no bag
    uint32_t * m_codeWords;         // owned; ended by ITEM_CODE_TERMINATOR
    uint32_t   m_codeCount;         // words with the terminator; 0 none
    wchar_t *  m_customName;        // owned; message 317
    ItemData   m_data;
    uint32_t   m_definition;        // a loot definition with ITEM_FLAG_LOOT_DEF
    wchar_t *  m_description;       // owned coded strings: the cached texts and the base name
    wchar_t *  m_nameData;
    wchar_t *  m_name;
    wchar_t *  m_unitName;
    uint32_t   m_state;             // ITEM_FLAG_INTERNAL_
    uint32_t   m_price;
    uint16_t   m_formula;           // ITEM_FORMULAS: none
    uint8_t    m_formulaExtra;
    uint16_t   m_quantity;
    uint8_t    m_weaponSetMask;
    uint8_t    m_profession;
    uint8_t    m_bagSlot;           // its index in its holding bag

    bool IsAssigned () const    { return (m_state & ITEM_FLAG_INTERNAL_ASSIGNED) != 0; }
    bool IsDetailHigh () const  { return (m_state & ITEM_FLAG_INTERNAL_DETAIL) != 0; }
    bool IsInInventory () const { return (m_state & ITEM_FLAG_INTERNAL_INVENTORY) != 0; }
    uint32_t GetType () const   { return m_data.type; }
    CBag *   GetBag () const    { return m_bag; }
};

struct CBag {
    uint32_t       m_type;          // ITEM_BAG_TYPE_; UNDESCRIBED until set
    uint32_t       m_slot;          // bag slot 0..20; ITEM_BAG_SLOT_NONE
    uint32_t       m_bagId;         // the server's id
    CItem *        m_bagItem;       // the item providing it, null none
    uint32_t       m_itemCount;     // occupied slots
    CInventory *   m_inventory;     // set when attached
    TArray<CItem *> m_slots;        // its count is the capacity

    CItem *      GetItem (unsigned slot) const { return slot < m_slots.Count() ? m_slots[slot] : nullptr; }
    CInventory * GetInventory () const         { return m_inventory; }
};

struct CWeaponSet {
    CItem * m_main;
    CItem * m_off;
};

struct CInventory {
    uint32_t   m_inventoryId;       // key
    CBag *     m_bag[ITEM_BAG_SLOTS];
    CBag *     m_bagEquip;          // type 2, outside the numbered slots
    CItem *    m_heldItem;          // hides the weapons while set (message 340)
    uint32_t   m_storageBagCount;
    CWeaponSet m_weaponSets[ITEM_PLAYER_EQUIP_SETS];
    uint32_t   m_currentSet;
    uint32_t * m_equipSpec;         // ITEM_EQUIP_SPEC_WORDS then the valid flag; allocated on request
    uint32_t   m_flags;             // ITEM_INVENTORY_FLAG_
    uint32_t   m_gold;
    uint32_t   m_storageGold;
    THashLink<CInventory> m_hash;
};

// Item timers (itemtimer.cpp): one per assigned item, keyed by item id.
class CItemTimer;

// An agent of definition 4: an item lying in the world, keyed by agent id.
struct CWorldItem {
    uint32_t m_agentId;
    uint32_t m_itemId;
    THashLink<CWorldItem> m_hash;
};

// The files items need (models, book pages), fetched once each.
struct CFileTable {
    struct FileDef {
        uint32_t m_fileId;          // key
        uint32_t m_ready;           // every request that named it has completed
        THashLink<FileDef> m_hash;
    };
    THash<FileDef>   m_files;
    CPool            m_filePool;
    TArray<uint32_t> m_scratch{64};     // a composite's component files
    TArray<uint32_t> m_waiting{64};     // items told when the files asked for are stored
    bool             m_callbackRegistered;
    bool             m_notifyEnabled;   // set by ItemCliEnableFileNotify, cleared by the reset
};

// A book's page: four owned coded strings (message 315).
struct CBookPage {
    wchar_t * m_text[ITEM_BOOK_PAGE_TEXTS];
};

// A market list entry: time in seconds of TimeGetSeconds.
struct CMarketEntry {
    uint32_t m_itemId, m_value1, m_value2, m_time;
};
struct CMarketList {
    TArray<CMarketEntry> m_entries{16};
    uint32_t             m_value;
};
const unsigned ITEM_MARKET_LISTS = 6;

} // namespace ItemClient

class ItemNameBuilder;                  // itemnamelocal.h

struct ItemCliContext {
    // 1. Item timers by item id.
    THash<ItemClient::CItemTimer> m_timerTable;
    THash<ItemClient::CWorldItem> m_worldItems;
    // 2. Bags: a local index per bag, freed indexes reused last in first out.
    TArray<ItemClient::CBag *>  m_bagArray{16};
    TArray<uint32_t>            m_bagFreeIndexes{16};
    CPool                       m_bagPool;
    // 3. Book pages: rows by book index (null: none yet), each its pages. 4. Item files.
    TArray<TArray<ItemClient::CBookPage> *> m_bookRows{8};
    ItemClient::CFileTable      m_fileTable;
    // 5. Items by id (null: no such item); the table only grows.
    TArray<ItemClient::CItem *> m_itemArray{ITEM_ARRAY_GROWTH};
    CPool                       m_itemPool;
    // 6. Inventories by id, and the player's own.
    THash<ItemClient::CInventory> m_inventoryTable;
    ItemClient::CInventory *    m_playerInventory;
    // 7. Market lists (null: none yet) and the entries of the list being sent.
    ItemClient::CMarketList *   m_marketLists[ItemClient::ITEM_MARKET_LISTS];
    TArray<ItemClient::CMarketEntry> m_marketPending{16};
    // 8. The name builder, made on first use (itemname.cpp).
    ItemNameBuilder *           m_nameBuilder = nullptr;
};

ItemCliContext *   ItemCliGetContext ();
ItemCliContext *   ItemCliContextCreate ();
void               ItemCliContextDestroy (ItemCliContext * context);   // null does nothing

// The live item of an id, or null (0 and ids past the table included).
ItemClient::CItem *      ItemFind (uint32_t itemId);
// The same, logging "<what>: unknown item <id>" at severity 2 when there is none.
ItemClient::CItem *      ItemFindLogged (uint32_t itemId, const char what[]);
ItemClient::CInventory * ItemInventoryFind (uint32_t inventoryId);
// The bag of a server bag id, or null.
ItemClient::CBag *       ItemBagFind (uint32_t bagId);
// Posts a global interface message whose payload is `count` u32 words; a trace set by a
// test sees each post first.
void ItemPost (uint32_t msg, unsigned count, const uint32_t words[]);
typedef void (* ItemPostTrace) (uint32_t msg, unsigned count, const uint32_t words[]);
void ItemPostSetTrace (ItemPostTrace trace);
// Tells the interface, the agent views and the composite models that the item changed.
void ItemNotifyChanged (ItemClient::CItem * item);

//===========================================================================
// Bags and inventories (itembag.cpp)
//===========================================================================
// Message 353 removes an item: out of its holding bag (with the interface messages) and
// out of its weapon sets, when it belongs to an inventory.
void ItemBagTakeOutRemoved (ItemClient::CItem * item);
// An item record is about to be freed (destroyed by 353, re-created by 355/358, reset):
// every pointer to it goes silently (bag slots, m_bagEquip's slots, its provided bag's bag
// item, weapon-set pairs, held items).
void ItemBagForgetItem (ItemClient::CItem * item);
// The first step of the reset: every inventory and every bag destroyed, the player's
// inventory pointer cleared.
void ItemBagReset ();
// The bag of a player's bag slot (0..20), or null; null without the player's inventory.
ItemClient::CBag * ItemBagPlayerBag (uint32_t bagSlot);
// The first of slots 0..4 holding a bag with room; ITEM_BAG_SLOT_NONE when none.
uint32_t ItemBagFirstWithRoom (ItemClient::CInventory * inventory);
// Leaves the context's bag members empty before it is freed.
void ItemBagDestroyAll (ItemCliContext * context);

// Receive procedures of the bag messages (record: u32 id, then one word per field).
int ItemRecvPlaceItem (const void * msg, void *);           // 321
int ItemRecvCreateBag (const void * msg, void *);           // 322
int ItemRecvGoldAdd (const void * msg, void *);             // 323
int ItemRecvStorageGoldAdd (const void * msg, void *);      // 324
int ItemRecvInventoryDestroy (const void * msg, void *);    // 325, 328
int ItemRecvCompactBag (const void * msg, void *);          // 326
int ItemRecvInventoryCreate (const void * msg, void *);     // 327
int ItemRecvEquipBag (const void * msg, void *);            // 329
int ItemRecvWeaponSetPair (const void * msg, void *);       // 330
int ItemRecvWeaponSetSelect (const void * msg, void *);     // 331
int ItemRecvResizeBag (const void * msg, void *);           // 332
int ItemRecvMoveItem (const void * msg, void *);            // 334
int ItemRecvSwapBags (const void * msg, void *);            // 335
int ItemRecvTakeOut (const void * msg, void *);             // 336
int ItemRecvDetachBag (const void * msg, void *);           // 337
int ItemRecvGoldRemove (const void * msg, void *);          // 338
int ItemRecvStorageGoldRemove (const void * msg, void *);   // 339
int ItemRecvHeldItem (const void * msg, void *);            // 340
int ItemRecvSwapItems (const void * msg, void *);           // 341
int ItemRecvMoveBagItem (const void * msg, void *);         // 343
int ItemRecvEquipSpec (const void * msg, void *);           // 352

//===========================================================================
// Messages (itemmsg.cpp)
//===========================================================================
const MsgDef * ItemMsgSendDefs (unsigned * count);
const MsgDef * ItemMsgRecvDefs (unsigned * count);
// Every request goes out here: to the trace when one is set (tests), then to the game
// connection when there is one.
void ItemMsgSend (unsigned bytes, const void * msg);
typedef void (* ItemMsgSendTrace) (unsigned bytes, const void * msg);
void ItemMsgSetSendTrace (ItemMsgSendTrace trace);

//===========================================================================
// Item records (itemctx.cpp)
//===========================================================================
// The summary fields of messages 354, 355, 357 and 358.
const uint32_t ITEM_FILE_WORD_FETCH = 0x80000000;  // the file is fetched for the item
struct ItemDescribeArgs {
    uint32_t itemId;            // 1 .. ITEM_ID_LIMIT - 1
    uint32_t fileWord;          // a file id, with ITEM_FILE_WORD_FETCH to fetch it
    uint32_t type;
    uint32_t material;
    uint32_t dyeColors;
    uint32_t formulaPlusOne;    // 0: no formula
    uint32_t formulaExtra;
    uint32_t flags;
    uint32_t unitValue;
};
// Creates the item or describes it again (its detail, code words and cached texts go; it
// keeps its bag place and price); true when it existed.
bool ItemDescribe (const ItemDescribeArgs & args);
// Ends the item's assignment, clears every pointer to it and frees it.
void ItemDestroy (ItemClient::CItem * item);
// Codes without the terminator (asserted), at most ITEM_CODE_MAX.
void ItemSetDetail (ItemClient::CItem * item, uint32_t definition, uint32_t quantity, const wchar_t nameData[],
         unsigned codeCount, const uint32_t codes[]);
// The low 16 bits; the name and description are built again, the unit name is not.
void ItemSetQuantity (ItemClient::CItem * item, uint32_t quantity);
void ItemSetPrice (ItemClient::CItem * item, uint32_t price);
void ItemSetCustomName (ItemClient::CItem * item, const wchar_t name[]);
// The first code word of the modifier, scanning up to the terminator.
bool ItemFindModifier (const ItemClient::CItem * item, uint32_t modifier, uint32_t * word);

//===========================================================================
// Names and descriptions (itemname.cpp)
//===========================================================================
// What a build reads: the item's fields, or a PvP row's.
struct ItemNameSource {
    const wchar_t *  baseName;      // the name data, a coded string from the server (may be bad)
    uint32_t         quantity;
    uint32_t         type;
    uint32_t         extra;         // modifier 573's scale
    uint32_t         format;        // ITEM_NAME_
    uint32_t         dataFlags;
    uint32_t         unitValue;
    uint32_t         price;
    unsigned         wordCount;
    const uint32_t * words;
};

struct ItemNameTexts {
    TArray<wchar_t> name;           // coded, terminated; empty for none
    TArray<wchar_t> unitName;
    TArray<wchar_t> description;
};
// The item's name with its quantity, the name of one unit and the full description, with
// every format flag (ITEM_NAME_CACHED).
void ItemNameBuild (const ItemClient::CItem * item, ItemNameTexts * texts);
// Frees the context's name builder (made on first use).
void ItemNameDestroy (ItemCliContext * context);
// The gold text of an amount appended to out (see ItemCliFormatGold).
const CodedString * ItemNameFormatGold (TArray<wchar_t> * out, uint32_t amount, uint32_t flag);

//===========================================================================
// Timers and world items (itemtimer.cpp)
//===========================================================================
// The timer table and the world items' agent class (definition 4), at creation.
void ItemTimerInit (ItemCliContext * context);
// Every timer destroyed (their nodes cancelled), with the context.
void ItemTimerDestroyAll (ItemCliContext * context);
void ItemEndAssignment (ItemClient::CItem * item);      // nothing when not assigned
void ItemAgentRefresh (ItemClient::CItem * item);       // the world agent's label
int  ItemRecvAssign (const void * msg, void *);         // 312
int  ItemRecvTaken (const void * msg, void *);          // 349
int  ItemRecvItemEvent (const void * msg, void *);      // 364
// For tests: the item's timer flags and its nodes' target times; false without a timer.
bool ItemTimerGet (uint32_t itemId, uint32_t * flags, TArray<uint32_t> * targets);

//===========================================================================
// Files and books (itemfile.cpp)
//===========================================================================
void ItemFileInit (ItemCliContext * context);
// With the context: what the reset empties, unannounced, then the book pages.
void ItemFileDestroyAll (ItemCliContext * context);
void ItemCliRegisterFiles (uint32_t itemId, unsigned count, const uint32_t fileIds[]);
void ItemFileRegisterBook (ItemClient::CItem * item);   // its book's page files
void ItemFilePrefetchComposite (ItemClient::CItem * item);  // its composite's component files
// At the reset: the file table emptied, then the market lists.
void ItemFileResetAll (ItemCliContext * context);
void ItemCompositeChanged (ItemClient::CItem * item);   // composite slots re-copy its data
int  ItemRecvBookPage (const void * msg, void *);       // 315
int  ItemRecvFile (const void * msg, void *);           // 318
// What the file table needs of the download layer; tests put a recording twin in its
// place (null: the download layer again).
typedef int (* ItemFileDoneProc) ();
struct ItemFileDownloadOps {
    void (* files) (unsigned count, const uint32_t ids[], unsigned flags);     // DownloadFiles
    int  (* whenDone) (ItemFileDoneProc proc, bool whenFinished);             // DownloadWhenDone
    void (* cancelWhenDone) (ItemFileDoneProc proc);                          // DownloadCancelWhenDone
};
void ItemFileSetDownloadOps (const ItemFileDownloadOps * ops);

//===========================================================================
// Market lists and relayed notices (itemmarket.cpp)
//===========================================================================
// Every list freed; announced unless the context is being destroyed (at a thread's or the
// process's end the frames that would hear it may be gone already).
void ItemMarketReset (ItemCliContext * context, bool announce);
void ItemMarketRemove (uint32_t itemId);                // out of every market list
// A committed list's entries and value; false (both empty) when the list was never sent.
bool ItemMarketGetList (uint32_t list, TArray<ItemClient::CMarketEntry> * entries, uint32_t * value);
int  ItemRecvMarketEntry (const void * msg, void *);    // 347
int  ItemRecvMarketCommit (const void * msg, void *);   // 348
int  ItemRecvNotice (const void * msg, void *);         // the relays of 313-369
