// What the vendor window's files share: its pages and their page table, the building
// blocks the pages share (the item entry, VnItemProc, and its object, from which the
// pages derive their entries; the quantity control, VnQuantityProc; the element cache
// that counts the player's crafting materials per element; the arrow-button art class)
// and the pending-request state of a transaction page. Callers that break a
// precondition below assert.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frameimagelist.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/vendor/vendor.h"
#include "vd/ui/uiart.h"

//===========================================================================
// The window and its page table
//===========================================================================
const uint32_t CHAR_TRANSACTION_ACCOUNT_NAME        = 0;
const uint32_t CHAR_TRANSACTION_BUY                 = 1;
const uint32_t CHAR_TRANSACTION_COLLECT             = 2;
const uint32_t CHAR_TRANSACTION_CRAFT               = 3;
const uint32_t CHAR_TRANSACTION_CUSTOMIZE           = 4;
const uint32_t CHAR_TRANSACTION_GUILD_ADD_SERVICE   = 5;
const uint32_t CHAR_TRANSACTION_GUILD_ADJUST_FACTION = 6;
const uint32_t CHAR_TRANSACTION_NONE                = 7;    // no page
const uint32_t CHAR_TRANSACTION_GUILD_REGISTER      = 8;
const uint32_t CHAR_TRANSACTION_GUILD_TABARD        = 9;
const uint32_t CHAR_TRANSACTION_LEARN_SKILL         = 10;
const uint32_t CHAR_TRANSACTION_SELL                = 11;
const uint32_t CHAR_TRANSACTION_TRADE_BUY           = 12;
const uint32_t CHAR_TRANSACTION_TRADE_SELL          = 13;
const uint32_t CHAR_TRANSACTION_UNLOCK_HERO         = 14;
const uint32_t CHAR_TRANSACTION_UNLOCK_ITEM         = 15;
const uint32_t CHAR_TRANSACTION_UNLOCK_SKILL        = 16;
const uint32_t CHAR_TRANSACTIONS                    = 17;

// Page messages: the user switched tabs (no data).
const uint32_t VN_PAGE_MSG_TAB_CHANGED = 70;
// A page closes the window by raising this notification.
const uint32_t VN_PAGE_NOTIFY_CLOSE = 6;

const uint32_t VN_CHILD_PAGES       = 0;        // the page control

// The text of a refusal's reason.
TextId VnTransactErrorText (uint32_t service, uint32_t reason);
// The completion sound (archive file id) of a service, 0 for none.
uint32_t VnCompletionSound (uint32_t service);

//===========================================================================
// Item entries
//===========================================================================
const uint32_t VN_ITEM_STYLE_DETAIL = 0x1000;
const uint32_t VN_ITEM_STYLE_FORM   = 0x2000;

const uint32_t VN_ITEM_CHILD_IMAGE     = 0;
const uint32_t VN_ITEM_CHILD_SELECTION = 1;
const uint32_t VN_ITEM_CHILD_DESC      = 2;
const uint32_t VN_ITEM_CHILD_NAME      = 3;

const uint32_t VN_ITEM_MSG_DESELECT  = 70;
const uint32_t VN_ITEM_MSG_SELECT    = 71;
const uint32_t VN_ITEM_MSG_FORGET    = 72;
const uint32_t VN_ITEM_MSG_GET_INFO  = 73;      // result: uint32_t[1] (the item-info record)
const uint32_t VN_ITEM_MSG_GET_ID    = 74;      // answers the item id
const uint32_t VN_ITEM_MSG_SET_ITEM  = 75;      // data: const uint32_t * item-info record
const uint32_t VN_ITEM_MSG_MODIFIER  = 76;      // value
const uint32_t VN_ITEM_MSG_AMOUNT    = 77;      // answers the amount (entries with a quantity)
const uint32_t VN_ITEM_MSG_ELEMENT   = 78;      // value: an element whose holdings changed

const uint32_t VN_ITEM_NOTIFY_CLICK        = 7;
const uint32_t VN_ITEM_NOTIFY_DOUBLE_CLICK = 8;
const uint32_t VN_ITEM_NOTIFY_AFFORDABLE   = 9;     // value1: 0/1
const uint32_t VN_ITEM_NOTIFY_PRICE_FACTOR = 10;    // value1: float * preset to 1

const uint32_t VN_IMAGE_STATE_PLAIN = 2;
const uint32_t VN_IMAGE_STATE_WORN  = 66;

uint32_t VnItemProc (const FrameMsgHdr & hdr, void * data, void * result);
// The image state of an item: worn (equipped, or in a bag and in an equipment set) or
// plain.
uint32_t VnItemImageState (uint32_t itemId);

// Senders: one message to a frame, its answer.
uint32_t CtlGetMsg74 (FrameId frameId);
void     CtlGetMsg73Into (FrameId frameId, uint32_t info[1]);
uint32_t CtlGetMsg70 (FrameId frameId);
uint32_t CtlGetMsg70Value (FrameId frameId, uint32_t value);

//===========================================================================
// Quantity control
//===========================================================================
const uint32_t VN_QTY_CHILD_EDIT    = 0;
const uint32_t VN_QTY_CHILD_SPINNER = 1;
const uint32_t VN_QTY_CHILD_LABEL   = 2;
const uint32_t VN_QTY_MSG_GET       = 70;       // answers the amount
const uint32_t VN_QTY_MSG_STEP      = 71;       // value
const uint32_t VN_QTY_MSG_MAXIMUM   = 72;       // value
const uint32_t VN_QTY_MSG_SET       = 73;       // value
const uint32_t VN_QTY_NOTIFY_AMOUNT = 6;        // value1: the new amount
const unsigned VN_QTY_CHARS         = 10;

uint32_t VnQuantityProc (const FrameMsgHdr & hdr, void * data, void * result);
// A wanted amount within step and maximum: the maximum above it, the step below it,
// else rounded down to a multiple of the step.
uint32_t VnQuantityFit (uint32_t wanted, uint32_t step, uint32_t maximum);
// One spinner step from amount, up or down, fitted.
uint32_t VnQuantityStep (uint32_t amount, uint32_t step, uint32_t maximum, bool up);
// The amount after the maximum changed (0 when the maximum is 0).
uint32_t VnQuantityRefit (uint32_t amount, uint32_t step, uint32_t maximum);

//===========================================================================
// Element cache: the player's crafting materials (item type 11) in carried bags and
// equipment, per element, each element's stacks in ascending quantity. One table: a
// second creation shares it and each creation is matched by a destruction; every
// operation but creation asserts that it exists.
//===========================================================================
const uint32_t VN_ITEM_TYPE_MATERIAL = 11;
const uint32_t VN_ENUM_END = 0xFFFFFFFF;

void     VnElementCacheCreate ();
void     VnElementCacheDestroy ();
bool     VnElementCacheExists ();
uint32_t VnElementCacheGetTotal (uint32_t element);         // element < 41
bool     VnElementCacheAdd (uint32_t itemId);
bool     VnElementCacheUpdate (uint32_t itemId);
bool     VnElementCacheRemove (uint32_t itemId);
// From cursor 0: the next stack's item id (0 at the end); the cursor becomes
// VN_ENUM_END after the last stack.
uint32_t VnElementCacheEnum (uint32_t element, uint32_t * cursor);

//===========================================================================
// Arrow-button art, added on top of a push button with a kind as class flags
// (VN_ARROW_*).
//===========================================================================
const uint32_t VN_ARROW_LEFT        = 0;
const uint32_t VN_ARROW_LEFT_LARGE  = 1;
const uint32_t VN_ARROW_RIGHT       = 2;
const uint32_t VN_ARROW_RIGHT_LARGE = 4;
const uint32_t VN_ARROW_ZOOM        = 8;
uint32_t VnArrowBtnArtProc (const FrameMsgHdr & hdr, void * data, void * result);
// The image the art draws for a kind and pushed state.
uint32_t VnArrowBtnImage (uint32_t kind, bool pushed);

//===========================================================================
// The player's own items in a page (VnPlayerInventoryProc): the equipped items (section
// 21) and the carried bags 0..4, in that order, each a header and a sub-list of the
// page's entries (entry procedure, the item id as create record). A row of bag buttons
// (VnBagSelectProc of VnBagButtonProc) shows or hides sections; the bags' choice is kept
// in flag preferences (VnBagGetSelectPref, vnlist.h). The selection (one item at most)
// follows the inventory: an item that leaves, or a section hidden under it, moves it to
// a neighbour.
//===========================================================================
const uint32_t VN_INV_SECTION_EQUIPPED = 21;
const unsigned VN_INV_SECTIONS         = 6;
const uint32_t VN_ITEM_TYPE_HIDDEN     = 6;     // never listed

// True hides the item.
typedef bool (* VnInvFilter) (uint32_t itemId, uint32_t value);
struct VnPlayerInventoryCreate {
    uint32_t    bagStyles;      // VN_BAG_SELECT_STYLE_EQUIPPED: the equipped section starts shown
    VnInvFilter filter;         // null: every item shown
    uint32_t    filterValue;
    FrameProc   entryProc;
};
const uint32_t VN_INV_CHILD_BAGS = 0, VN_INV_CHILD_GOLD = 1, VN_INV_CHILD_LIST = 2, VN_INV_CHILD_TEXT = 3;
const uint32_t VN_INV_MSG_ENTRY       = 70;     // value: item id; answers its entry in a carried bag, or 0
const uint32_t VN_INV_MSG_IS_SHOWN    = 71;     // value: item id; answers whether that entry shows
const uint32_t VN_INV_NOTIFY_ACTIVATED = 6;     // value1: the double-clicked item
const uint32_t VN_INV_NOTIFY_ADDED    = 7;      // value1: the item whose entry was added
const uint32_t VN_INV_NOTIFY_SELECTED = 8;      // value1: const uint32_t * item-info record, or 0

const uint32_t VN_BAG_SELECT_STYLE_EQUIPPED = 0x1000;
const uint32_t VN_BAG_SELECT_MSG_IS_CHECKED = 70;  // value: a section with a button
const uint32_t VN_BAG_SELECT_NOTIFY_SHOW    = 6;   // value1: the section
const uint32_t VN_BAG_SELECT_NOTIFY_HIDE    = 7;
const uint32_t VN_BAG_BUTTON_MSG_METRICS    = 80;  // result: CtlBtnBoxMetrics
const uint32_t VN_BAG_BUTTON_MSG_SET_SLOT   = 81;  // value

uint32_t VnPlayerInventoryProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t VnBagSelectProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t VnBagButtonProc (const FrameMsgHdr & hdr, void * data, void * result);

// The neighbour search over the sections in pane order (21, 0..4): each section's items
// in list order, which of them show, whether the section is checked. From the current
// section (-1: none) and item: forward to the last section, then (with a current
// section) backward round the order. False when none is found.
struct VnInvSectionView {
    unsigned         count;
    const uint32_t * items;
    const bool *     shown;
    bool             checked;
};
bool VnInvFindNeighbour (const VnInvSectionView sections[VN_INV_SECTIONS], int current, uint32_t item,
         unsigned * section, uint32_t * found);
// The bag button's image for its slot and state; VN_ENUM_END for a slot without one.
uint32_t VnBagButtonImage (uint32_t slot, bool enabled, bool pushed, bool checked);

//===========================================================================
// Buying, collecting and crafting
//===========================================================================
uint32_t VnBuyPageProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t VnCollectPageProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t VnCraftPageProc (const FrameMsgHdr & hdr, void * data, void * result);

const uint32_t VN_STACK_MAX         = 250;      // stackable goods
const uint32_t VN_SINGLE_MAX        = 10;
const uint32_t VN_ITEM_FLAG_STACKABLE = 0x80000;
const uint32_t VN_ITEM_FLAG_SINGLE    = 0x2;    // crafted one at a time
const uint32_t VN_GIVE_MAX          = 16;       // stacks one request may hand over

// round(2 x value x factor) in double, saturated to 32 bits; a factor that is not a
// number, or negative, gives the saturated price (nothing can pay it).
uint32_t VnBuyUnitPrice (uint32_t value, float factor);
// Gold on hand / unit price, at least 1 (unlimited for price 0), capped at 250 for
// stackable goods, else 10.
uint32_t VnBuyMaximum (uint32_t gold, uint32_t unitPrice, bool stackable);
// amount x unit price, saturated.
uint32_t VnBuyTotal (uint32_t amount, uint32_t unitPrice);
// The gold can pay the total, which is no more than a character carries.
bool     VnBuyAffordable (uint32_t gold, uint32_t total);

// The stacks that pay needed trophies, smallest first (ties in the given order): the
// number of stacks used, their ids and amounts written to ids and amounts (room for
// count each); *missing gets what all of them could not cover.
unsigned VnCollectGive (uint32_t needed, unsigned count, const uint32_t stackIds[], const uint32_t quantities[],
             uint32_t ids[], uint32_t amounts[], uint32_t * missing);

// The crafting maximum: min over gold / gold cost, points / point cost and each
// component's total / (count x multiplier), then the flag caps. A component of cost 0
// (a count or multiplier of 0 in the data) gives 0: such an item cannot be crafted.
struct VnCraftCost {
    uint32_t gold;
    uint32_t points;
    unsigned components;
    uint32_t element[4];
    uint32_t count[4];
};
uint32_t VnCraftMaximum (const VnCraftCost & cost, uint32_t multiplier, uint32_t gold, uint32_t points,
             const uint32_t held[4], uint32_t itemFlags);
// The formula's costs: false (logged) for a formula the client cannot use (none, a list
// that is not whole components of four words, more than four components, an element
// out of range).
bool     VnCraftGetCost (uint32_t formula, VnCraftCost * cost);
// Element 38 and 40 swap images; above 40 none (VN_ENUM_END).
uint32_t VnCraftElementImage (uint32_t element);

//===========================================================================
// Selling
//===========================================================================
uint32_t VnSellPageProc (const FrameMsgHdr & hdr, void * data, void * result);

// Values past this are beyond the client's rounding: such an item cannot be sold.
const uint32_t VN_SELL_VALUE_MAX      = 0x3FFFFF;
const uint32_t VN_SELL_FLAGS_CONFIRM  = 0x20010;
const uint32_t VN_SELL_AMOUNT_MAX     = 255;    // what one request can carry
// The unit price a merchant pays: the item's value, 0 (cannot be sold) past the maximum.
uint32_t VnSellUnitPrice (uint32_t value);
// A custom-named, equipped, set or marked item is sold only after a confirmation.
bool     VnSellNeedsConfirmation (uint32_t itemId);

//===========================================================================
// Traders: prices by quote. A page asks for a binding quote of one item
// (CHAR_UI_MSG_TRADER_QUOTE answers {item, price}), then buys or sells at exactly that price; a
// page that gives up a held or requested quote tells the server (message 81). The sell
// page also asks for the prices of every item it shows, 16 ids a request.
//===========================================================================
const uint32_t VN_ITEM_MSG_PRICE   = 77;            // trader entries: value, the price (0 unknown)
const uint32_t VN_ITEM_MSG_BATCH   = 78;            // trader sell entries: value, the batch size

uint32_t VnTradeBuyPageProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t VnTradeSellPageProc (const FrameMsgHdr & hdr, void * data, void * result);
// Whole batches in a quantity (a batch of 0 counts as 1), and the colour of that count:
// the label colour when at least one batch is there, else the warning colour.
uint32_t VnTradeBatches (uint32_t quantity, uint32_t batch);
uint32_t VnTradeBatchColor (uint32_t quantity, uint32_t batch);
// The buy page's profession filter: profession 0 shows the items of profession 0 or
// any (11), another exactly its own.
bool     VnTradeProfessionShown (uint32_t itemProfession, uint32_t profession);
// The trader sell page's filter (true hides): which items a trader kind takes.
bool     VnTradeSellFilter (uint32_t itemId, uint32_t traderKind);

//===========================================================================
// Profession buttons: a check button showing a profession's icon.
//===========================================================================
const uint32_t VN_PROF_MSG_GET = 81;    // answers the profession
const uint32_t VN_PROF_MSG_SET = 82;    // value: the profession (0..11)
uint32_t VnProfessionButtonProc (const FrameMsgHdr & hdr, void * data, void * result);
// The face image of a profession (the pushed face is the next image).
uint32_t VnProfessionImage (uint32_t profession);

//===========================================================================
// Reward points: a display of the points the character has
// (VN_REWARD_STYLE_SHOW_POINTS), or of an unlock's price in points or as one of the
// account's free unlocks, which answers whether the price can be paid.
//===========================================================================
const uint32_t VN_REWARD_STYLE_COLOR_BY_AFFORD = 0x1000;
const uint32_t VN_REWARD_STYLE_SHOW_POINTS     = 0x2000;
const uint32_t VN_REWARD_COST_NONE             = 4;     // cost kind: nothing to pay
const uint32_t VN_REWARD_MSG_CAN_AFFORD        = 70;    // result: uint32_t
const uint32_t VN_REWARD_MSG_SET_COST          = 71;    // value
const uint32_t VN_REWARD_MSG_SET_KIND          = 72;    // value: cost kind 0..4
uint32_t VnRewardPointsProc (const FrameMsgHdr & hdr, void * data, void * result);
// The account unlock type a cost kind uses (0xFFFFFFFF: none), whether the price can be
// paid (a free unlock of that type first, else the points), and the price's text.
uint32_t VnRewardUnlockType (uint32_t costKind);
bool     VnRewardCanAfford (uint32_t costKind, uint32_t cost, uint32_t points);
const CodedString * VnRewardText (uint32_t costKind, uint32_t cost);

//===========================================================================
// The account-name page (service 0): one of the account's character names, retyped to
// confirm, becomes the account name. And the account features summary: which free
// unlocks the account still has, the one the owner's kind uses highlighted.
//===========================================================================
const unsigned VN_ACCT_NAME_CHARS = 20;
struct VnAcctNameEntry {
    uint32_t        isCurrent;
    const wchar_t * name;
};
const uint32_t VN_ACCT_CONFIRM_NOTIFY_OK     = 6;
const uint32_t VN_ACCT_CONFIRM_NOTIFY_CANCEL = 7;
uint32_t VnAcctNameSetProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t VnAcctNameEntryProc (const FrameMsgHdr & hdr, void * data, void * result);
// The retyped name confirms exactly (case included), within the name's 20 characters.
bool     VnAcctNameRetyped (const wchar_t name[], const wchar_t typed[]);

const uint32_t VN_ACCOUNT_UNLOCK_TYPES        = 5;
const uint32_t VN_FEATURES_STYLE_INCLUDE_ALL  = 0x1000;     // required
const uint32_t VN_FEATURES_KIND_NONE          = 4;
const uint32_t VN_FEATURES_MSG_USED_UP        = 70;         // result: uint32_t
const uint32_t VN_FEATURES_MSG_SET_KIND       = 71;         // value
uint32_t VnAccountFeaturesSummaryProc (const FrameMsgHdr & hdr, void * data, void * result);
bool     VnFeaturesUsedUp ();
// The summary line for an unlock kind (0..3; 4 highlights none).
const CodedString * VnFeaturesSummaryText (uint32_t kind);

//===========================================================================
// Customizing (service 4): an item made the character's own for the service's price.
//===========================================================================
const uint32_t VN_ITEM_FLAG_CUSTOMIZABLE = 0x2000000;
uint32_t VnCustomizePageProc (const FrameMsgHdr & hdr, void * data, void * result);
// The page's filter (true hides): items that can be customized, or already are.
bool     VnCustomizeFilter (uint32_t itemId, uint32_t value);
// A single plain item the gold pays for.
bool     VnCustomizeAffordable (uint32_t itemId, uint32_t gold, uint32_t price);

//===========================================================================
// Guild services: registering a guild (service 8, the price as the post's value),
// buying its services (service 5, the offered and owned services as the post's two
// words, bit n for service n) and contributing faction points (service 6, the faction
// as the post's word). Requests go out through the character client with the price
// first, as the wire has them.
//===========================================================================
const uint32_t VN_GUILD_FACTION_POINTS    = 5000;      // every contribution
const unsigned VN_GUILD_NAME_MATCH_CHARS  = 20;        // the typed name is compared over these
const uint32_t VN_GUILD_REASON_NAME_TAKEN = 14;        // its refusal names the name typed

uint32_t VnGuildRegisterProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t VnGuildAddServiceProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t VnGuildAdjustFactionProc (const FrameMsgHdr & hdr, void * data, void * result);

// The registration's name form: the guild name and tag entries.
const uint32_t VN_GUILD_NAME_MSG_GET_NAME   = 70;   // value: characters with the terminator; result: wchar_t[]
const uint32_t VN_GUILD_NAME_MSG_GET_TAG    = 71;   // likewise
const uint32_t VN_GUILD_NAME_MSG_IS_VALID   = 72;   // result: uint32_t, both valid
const uint32_t VN_GUILD_NAME_NOTIFY_CHANGED = 6;
uint32_t VnGuildRegisterNameProc (const FrameMsgHdr & hdr, void * data, void * result);

// A service in the list, or in detail (VN_GUILD_ENTRY_STYLE_DETAIL) with its description.
const uint32_t VN_GUILD_ENTRY_STYLE_DETAIL    = 0x1000;
const uint32_t VN_GUILD_ENTRY_MSG_UNSELECT    = 70;
const uint32_t VN_GUILD_ENTRY_MSG_SELECT      = 71;
const uint32_t VN_GUILD_ENTRY_MSG_OWNED       = 72;    // value: owned
const uint32_t VN_GUILD_ENTRY_MSG_SERVICE     = 73;    // value: the service
const uint32_t VN_GUILD_ENTRY_MSG_GET_SERVICE = 74;    // result: uint32_t
struct VnGuildServiceEntryCreate {
    uint32_t service;
    uint32_t owned;
};
uint32_t VnGuildServiceEntryProc (const FrameMsgHdr & hdr, void * data, void * result);

// The faction page's confirmation: the player's name typed again.
const uint32_t VN_GUILD_CONFIRM_MSG_CAN_EXECUTE = 70;  // result: uint32_t, the typed name matches
const uint32_t VN_GUILD_CONFIRM_MSG_SET_NAME    = 71;  // data: the player's name
const uint32_t VN_GUILD_CONFIRM_NOTIFY_MATCH    = 6;   // value1: matches
const uint32_t VN_GUILD_CONFIRM_NOTIFY_ENTER    = 7;   // Enter pressed on a matching name
const uint32_t VN_GUILD_CONFIRM_NOTIFY_NAME     = 8;   // value1: const wchar_t ** the parent fills
uint32_t VnGuildFactionConfirmProc (const FrameMsgHdr & hdr, void * data, void * result);

// A service's texts and icon image (VN_ENUM_END: none); services outside 1..14 have
// none. Its price in gold (service < 15).
struct VnGuildServiceText {
    TextId   name;
    TextId   desc;
    uint32_t image;
};
VnGuildServiceText  VnGuildServiceGetText (uint32_t service);
uint32_t            VnGuildServicePrice (uint32_t service);
// The Add button's tooltip: the owned text, the missing gold's text, or null when the
// gold pays the price.
const CodedString * VnGuildAddServiceTip (uint32_t service, bool owned, uint32_t gold, uint32_t price);

// Where the player stands for a faction (0 or 1): in a guild, the allegiance (0, 1 or 4
// for neither), the faction of the guild's alliance (4 none), the player's points of
// the faction.
struct VnGuildStanding {
    bool     inGuild;
    uint32_t allegiance;
    uint32_t allianceFaction;
    uint32_t points;
};
uint32_t VnGuildFactionPointsStat (uint32_t faction);       // the statistic holding them
bool     VnGuildFactionEligible (uint32_t faction, const VnGuildStanding & standing);
bool     VnGuildCanDonate (uint32_t faction, const VnGuildStanding & standing);
TextId   VnGuildFactionStatusText (uint32_t faction, const VnGuildStanding & standing);

//===========================================================================
// The guild tabard (service 9, the price as the post's value): the guild's cape record
// (seven words: background, pattern and emblem colours packed, design, pattern, emblem,
// the guild's own word) designed with three pickers, previewed on the player's own
// character and bought by a member of rank 5 or more when it differs from the guild's.
// Each picker is created with the current cape (or none), randomizes its part on
// message 70, writes it into the record given as result on 71, reads it from the
// record given as data on 72, and raises notification 6 on every change the user makes.
//===========================================================================
const unsigned VN_TABARD_WORDS = 7;
uint32_t VnGuildTabardProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t VnGuildTabardColorProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t VnGuildTabardPatternProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t VnGuildTabardEmblemProc (const FrameMsgHdr & hdr, void * data, void * result);
// An emblem cell (create param: the emblem index): the emblem tinted, turned a quarter
// round with its frame; pressed it raises VN_EMBLEM_CELL_NOTIFY_CLICKED.
uint32_t VnGuildTabardEmblemCellProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t VN_EMBLEM_CELL_MSG_SELECT      = 70;    // value: selected
const uint32_t VN_EMBLEM_CELL_MSG_GET_INDEX   = 71;    // result: uint32_t
const uint32_t VN_EMBLEM_CELL_NOTIFY_CLICKED  = 6;
const uint32_t VN_EMBLEM_MSG_GET_SELECTED     = 73;    // the emblem picker's selection (0xFFFFFFFF none)

// One press of an arrow (VN_ARROW_*) on design and pattern: the large arrows step the
// design, the small ones the pattern, which carries into the design past either end;
// both wrap round.
void     VnGuildPatternStep (uint32_t arrow, uint32_t * design, uint32_t * pattern);
// A random emblem never the current one: random modulo the valid emblems, the next one
// when that is the current.
uint32_t VnGuildEmblemRandom (uint32_t current, uint32_t random);
// The design differs from the guild's cape in a word, or the guild has none.
struct GuildCape;
bool     VnGuildTabardDiffers (const uint32_t design[VN_TABARD_WORDS], const GuildCape * current);
// The skill trainer (service 10) and the unlock pages for heroes (14), items (15) and
// skills (16). Their requests are dialog answers (the item unlock a transaction); the
// lists, prices and hero records they show are the server's: skills, heroes and items
// the client has no row for are logged and skipped, never asserted.
//===========================================================================
const uint32_t VN_ANSWER_LEARN_SKILL  = 0x0A000000;     // | skill
const uint32_t VN_ANSWER_UNLOCK_HERO  = 0x0E000000;     // | hero
const uint32_t VN_ANSWER_UNLOCK_ITEMS = 0x0F000000;     // | item type: that type's list
const uint32_t VN_ANSWER_UNLOCK_SKILL = 0x10000000;     // + skill; | profession << 16: its lists
// Maps that show and sell skills in their linked form.
const uint32_t VN_MAP_FLAG_LINKED_SKILLS = 0x40000;
const uint32_t VN_MAP_TYPE_LINKED_SKILLS = 4;

uint32_t VnLearnSkillProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t VnUnlockHeroProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t VnUnlockHeroListProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t VnUnlockItemProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t VnUnlockSkillProc (const FrameMsgHdr & hdr, void * data, void * result);

// The current map shows skills in their linked form.
bool     VnLinkedSkillMaps ();
// A listed skill as shown: its linked skill unless its row has the deck flag, on every
// map (VnSkillLinked, the unlock list) or only on such maps (VnSkillShown, the trainer);
// and the skill a purchase or unlock of it names (the linked one when the row has the
// deck flag). Ids past the table come back unchanged.
uint32_t VnSkillLinked (uint32_t skill);
uint32_t VnSkillShown (uint32_t skill);
uint32_t VnSkillSent (uint32_t skill);
// The gold a trainer asks for the next skill: the price table at statistic 14 minus
// statistic 13.
uint32_t VnSkillPrice ();
// Appends a price of skill points (none when 0) and gold to a coded buffer, each part
// the character cannot pay in warning markup when warn; true when both can be paid.
bool     VnSkillCostAppend (TArray<wchar_t> * buffer, uint32_t gold, uint32_t skillPoints, bool warn);
// The answer that asks for a profession's skill lists.
uint32_t VnUnlockSkillListAnswer (uint32_t profession);

// How the unlock pages share their height: the room left for the optional summary, the
// item page's detail entry (negative: not placed) and the list. The summary goes first
// when the list is left short (60 units on the item page, 250 on the skill page), then
// the detail.
struct VnUnlockFit {
    bool  summary;
    bool  detail;
    float list;
};
const float VN_UNLOCK_ITEM_LIST_MIN  = 60;
const float VN_UNLOCK_SKILL_LIST_MIN = 250;
VnUnlockFit VnUnlockFitList (float room, float summary, float detail, bool itemPage);

// The hero list's records (the character client's entry list): 30 words each.
const unsigned VN_HERO_RECORD_WORDS      = 30;
const unsigned VN_HERO_RECORD_ID         = 0;
const unsigned VN_HERO_RECORD_PROFESSION = 3;
const unsigned VN_HERO_RECORD_MODEL      = 5;
const unsigned VN_HERO_RECORD_GEOMETRY   = 6;
const unsigned VN_HERO_RECORD_FLAGS      = 8;   // VN_HERO_FLAG_UNLOCKED: the account has it
const uint32_t VN_HERO_FLAG_UNLOCKED     = 0x2;
// The hero page's children, list and entry messages.
const uint32_t VN_HERO_CHILD_PRICE = 2, VN_HERO_CHILD_LIST = 3, VN_HERO_CHILD_UNLOCK = 4, VN_HERO_CHILD_BOX = 6;
const uint32_t VN_HERO_LIST_CHILD_DETAIL = 0, VN_HERO_LIST_CHILD_VIEW = 1;
const uint32_t VN_HERO_LIST_MSG_ADD      = 70;  // data: a hero record
const uint32_t VN_HERO_LIST_MSG_GET_DEF  = 71;  // value: hero; result: uint32_t[6] definition
const uint32_t VN_HERO_LIST_MSG_UNLOCKED = 72;  // value: hero
const uint32_t VN_HERO_LIST_MSG_HAS      = 73;  // value: hero; result: uint32_t
const uint32_t VN_HERO_LIST_NOTIFY_ACTIVATE  = 6;
const uint32_t VN_HERO_LIST_NOTIFY_SELECTION = 7;   // value1: the hero, 0 none
const uint32_t VN_HERO_ENTRY_MSG_UNSELECT = 70, VN_HERO_ENTRY_MSG_SELECT = 71;
const uint32_t VN_HERO_ENTRY_MSG_GET_DEF  = 72;     // result: uint32_t[6]
const uint32_t VN_HERO_ENTRY_MSG_UNLOCKED = 73;
const uint32_t VN_HERO_ENTRY_NOTIFY_ACTIVATE = 8;
const uint32_t VN_HERO_DETAIL_MSG_CLEAR = 70, VN_HERO_DETAIL_MSG_SET = 71;  // 71 data: uint32_t[6]
const uint32_t VN_HERO_ENTRY_CHILD_NAME = 0, VN_HERO_ENTRY_CHILD_PRICE = 2;
// The item page: its filter buttons (one per item type, VnUnlockItemTypeImage asserts a
// type without one), its groups (one per profession, key profession + 1; key 0 the
// components that upgrade a given item type) and what it prices.
const uint32_t VN_UNLOCK_ITEM_CHILD_DETAIL = 4, VN_UNLOCK_ITEM_CHILD_LIST = 5, VN_UNLOCK_ITEM_CHILD_PRICE = 7;
const uint32_t VN_TYPE_MSG_GET = 81;    // answers the item type
const uint32_t VN_TYPE_MSG_SET = 82;    // value: the item type
const uint32_t VN_UNLOCK_GROUP_MSG_CLEAR_SEL = 70;
const uint32_t VN_UNLOCK_GROUP_MSG_ADD       = 72;  // value: item
const uint32_t VN_UNLOCK_GROUP_MSG_HAS       = 73;  // value: item; answers whether it is listed
const uint32_t VN_UNLOCK_GROUP_MSG_GET_SEL   = 74;  // result: uint32_t item, 0 none
const uint32_t VN_UNLOCK_GROUP_NOTIFY_ACTIVATED = 8;    // value1: item
const uint32_t VN_UNLOCK_GROUP_NOTIFY_CLEARED   = 9;
const uint32_t VN_UNLOCK_GROUP_NOTIFY_SELECTED  = 10;   // value1: item
uint32_t VnUnlockItemTypeImage (uint32_t type);
// The filter button's tip for a type; false (logged) when the type has no texts.
bool     VnUnlockItemTypeTip (uint32_t type, TArray<wchar_t> * tip);
// The cost kind of an item's unlock: VN_REWARD_COST_NONE for none (no cost, not a
// component, or a target type that has no price), else 0 (any item) or 1 (a component).
uint32_t VnUnlockItemCostKind (uint32_t item);


//===========================================================================
// Item entry
//===========================================================================
class VnItem : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

    // The name-builder flags for the name (not the description) may change here.
    virtual void AdjustShowFlags (uint32_t * flags);
    // fresh: the item has just been set.
    virtual void RefreshDescription (bool fresh);
    virtual void SetTooltip ();

protected:
    // The standard children (image, selection, description, name), the subscriptions
    // and the form; then the item when the create record names one.
    void BuildStandard (void * createData);
    void SetItem (uint32_t itemId);
    void RefreshImage ();
    bool IsDetail () const { return FrameTestStyles(m_frameId, VN_ITEM_STYLE_DETAIL) != 0; }
    // The form the entry applies (null: none): the base's with VN_ITEM_STYLE_FORM;
    // subclasses name theirs.
    virtual const wchar_t * FormName () const;

    uint32_t m_itemId   = 0;
    uint32_t m_modifier = 0;
};

//===========================================================================
// Transaction pages
//===========================================================================
// The pending flag and the outcome of a page's requests: Handle answers the two
// outcome messages for the page's own service while a request is pending.
class VnPending {
public:
    explicit VnPending (uint32_t service, uint32_t boxCode) : m_service(service), m_boxCode(boxCode) {}
    bool IsPending () const { return m_pending; }
    void Set () { m_pending = true; }
    // True when the message was the page's outcome (the flag is then cleared, the
    // refusal shown as the page's box child, the completion sound played).
    bool Handle (FrameId page, uint32_t msgId, const void * data);
    static void Subscribe (FrameId page);
    // Replaces the page's box child with a message box of the text.
    void ShowBox (FrameId page, TextId text) const;

private:
    uint32_t m_service;
    uint32_t m_boxCode;
    bool     m_pending = false;
};

//===========================================================================
// Filter buttons (the unlock pages' item types and professions)
//===========================================================================
// The overlays of a filter button class, class-wide image lists cut as it registers: the
// check drawn over a checked button's face and the highlight over the one under the mouse.
struct VnFilterOverlays {
    VnFilterOverlays ();
    UiArtClassImageList check;
    UiArtClassImageList highlight;
};
// Adds the overlays the button's state asks for over its whole face.
void VnFilterOverlaysRender (FrameId frameId, const FrameRenderMsg & render, const VnFilterOverlays & overlays);

// The service description of a page's create param; asserts the page's kind.
const VnTabDesc * VnPageDesc (void * createData, uint32_t service);
// The body of an item-list service, null (logged) when the post carries none.
const CharCliDialogBody * VnPageBody (const VnTabDesc * desc);
// A result's reason: a refusal carries {service, reason}, a done answer its service alone.
inline uint32_t VnResultReason (uint32_t msgId, const void * data) {
    return msgId == CHAR_UI_MSG_SERVICE_REFUSED && data ? ((const uint32_t *)data)[1] : 0;
}
// The carried and equipped items of the player (every one of them).
void VnPlayerItems (TArray<uint32_t> * itemIds);
// A live item whose detail is known (server ids may name neither).
bool VnItemKnown (uint32_t itemId);
void VnPlaySound (uint32_t fileId);
// A list view with a single-selection frame list page; answers the list page.
FrameId VnCreateList (FrameId parent, uint32_t styles, uint32_t code, uint32_t pageStyles, const wchar_t name[]);
FrameId VnCreateButton (FrameId parent, uint32_t styles, uint32_t code, TextId text, const wchar_t name[]);
FrameId VnCreateText (FrameId parent, uint32_t styles, uint32_t code, const CodedString coded[], const wchar_t name[]);
// The list page of a list view child.
FrameId VnListPage (FrameId parent, uint32_t code);
// The goods of an item-list service as list entries: known items, each once (the server
// may name items it never described, or one twice; those are logged and skipped).
void VnAddEntries (FrameId list, const CharCliDialogBody * body, FrameProc proc, uint32_t styles);
// The detail entry filled from the list's entry of an item, shown; or cleared, hidden.
void VnFillDetail (FrameId page, uint32_t listCode, uint32_t detailCode, uint32_t itemId);
void VnClearDetail (FrameId page, uint32_t detailCode);

//===========================================================================
// Unlock pages
//===========================================================================
// The children the unlock pages lay out alike: the summary (0), the unlock (1) and close
// (2) buttons at fixed codes, the rest by page.
const uint32_t VN_UNLOCK_NO_CHILD = 0xFFFFFFFF;
const uint32_t VN_UNLOCK_CHILD_SUMMARY = 0;
const uint32_t VN_UNLOCK_CHILD_UNLOCK  = 1;
const uint32_t VN_UNLOCK_CHILD_CLOSE   = 2;
struct VnUnlockCodes {
    uint32_t list;
    uint32_t detail;        // VN_UNLOCK_NO_CHILD: none
    uint32_t points;
    uint32_t price;
    uint32_t help;
    uint32_t firstButton;
    uint32_t lastButton;
};
// The filter buttons down the left, 4 units apart (the last code on top), the help at
// the top, the buttons and the two point displays along the bottom; the summary (unless
// the account's free unlocks are used up), the detail and the list share what is left
// by VnUnlockFitList.
void VnUnlockLayout (FrameId page, const FrameMsgLayout & layout, const VnUnlockCodes & codes);
// Places a child by its top edge within a parent of the given height (frame positions
// count from the parent's lower left).
void VnPlaceTop (FrameId child, float parentHeight, float x, float top, float width, float height);
