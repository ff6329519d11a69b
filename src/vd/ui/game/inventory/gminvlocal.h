// What the inventory family's files share: the grid (bag panes, InvBagProc, of cells,
// InvSlotProc, and the rules by which a cell answers what is dragged over it), the
// panes' and the windows' children and messages, the material argument of their image
// lists and art, the coin handles of the gold display and the gold edit, and the base of
// the split prompts.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "vd/ui/game/inventory/inv.h"
#include "vd/ui/uiart.h"

// Interface sounds (archive file ids), played by InvPlaySound.
const uint32_t INV_SOUND_DYE_DONE     = 91632;
const uint32_t INV_SOUND_DYE_PICK     = 91633;
const uint32_t INV_SOUND_TOOL         = 91622;
const uint32_t INV_SOUND_TOOL_PICK    = 91621;
void InvPlaySound (uint32_t fileId);

// Answers to a drop query.
const uint32_t INV_ANSWER_NONE      = 0;
const uint32_t INV_ANSWER_UPGRADE   = 2;
const uint32_t INV_ANSWER_MOVE      = 3;
const uint32_t INV_ANSWER_TRASH     = 4;
const uint32_t INV_ANSWER_ACCEPT    = 5;
const uint32_t INV_ANSWER_EQUIP     = 6;
const uint32_t INV_ANSWER_DYE       = 7;
const uint32_t INV_ANSWER_HOVER     = 8;    // only hovering opens the bag under it
const uint32_t INV_ANSWER_SALVAGE_RARE = 11;
const uint32_t INV_ANSWER_SALVAGE   = 12;
const uint32_t INV_ANSWER_TOOL      = 13;

// Cell flags (InvSlotProc message 80).
const uint32_t INV_CELL_EMPTY_BAGS    = 0x1;
const uint32_t INV_CELL_FULL_BAGS     = 0x2;
const uint32_t INV_CELL_ITEMS         = 0x4;
const uint32_t INV_CELL_NOT_IN_EFFECT = 0x8;
const uint32_t INV_CELL_EQUIP_SET     = 0x20;
const uint32_t INV_CELL_HAND          = 0x80;
const uint32_t INV_CELL_LOCKED        = 0x100;  // a hero's armour cell
const uint32_t INV_CELL_NO_WORN       = 0x200;
const uint32_t INV_CELL_HIGHLIGHT     = 0x400;
const uint32_t INV_CELL_MARKER        = 0x800;
const uint32_t INV_CELL_DRAGGING      = 0x1000;
const uint32_t INV_CELL_BAG           = 0xA05;  // an ordinary bag cell
const uint32_t INV_CELL_BAR           = 0x7;

// The cell's answer to a drag of the kind carrying data (the item id; for a book item
// {item, page}); *candidate (may be null) is set to an item the cell would take in.
struct InvCell {
    uint32_t item;
    uint32_t flags;
    uint32_t equipMask;
};
uint32_t InvSlotDropAnswer (const InvCell & cell, uint32_t kind, const void * data, uint32_t * candidate);
// The salvage rule: a salvage tool of kind toolKind over the target (live, detailed).
uint32_t InvSalvageAnswer (uint32_t toolKind, uint32_t target);

// The drag cursor the source cell shows for the kind and the target's answer.
struct InvCursor {
    uint32_t art;           // archive file id
    bool     refused;       // the refusal mark over it
    bool     overlay;       // the drag's overlay texture over it
};
const uint32_t INV_CURSOR_ITEM      = 9075;
const uint32_t INV_CURSOR_NO_ITEM   = 8957;
const uint32_t INV_CURSOR_TARGETED  = 9085;
const uint32_t INV_CURSOR_SALVAGE_RARE = 265534;
const uint32_t INV_CURSOR_SALVAGE   = 111825;
const uint32_t INV_CURSOR_REFUSED   = 89820;
// The cursor of a cell that holds an item, hot spot (7, 14).
const uint32_t INV_CURSOR_OVER_ITEM = 134684;
// Asserts for a kind no cell starts.
InvCursor InvSlotDragCursor (uint32_t kind, uint32_t answer);

// The display flags of a cell's item image.
uint32_t InvSlotDisplayFlags (uint32_t cellFlags, bool dropHighlight, bool dragging, bool traded, uint32_t background,
             bool empty);

// Sound and upgrade kind of applying a component to an item.
uint32_t InvComponentSound (uint32_t upgradeTarget, uint32_t componentFlags);
uint32_t InvComponentKind (uint32_t componentFlags);

//===========================================================================
// Inventory slot (InvSlotProc): one cell. Create param none.
//===========================================================================
const uint32_t INV_SLOT_MSG_TARGETED = 77;  // data: InvTargetedUse *
const uint32_t INV_SLOT_MSG_BACKGROUND = 78;
const uint32_t INV_SLOT_MSG_EQUIP_MASK = 79;
const uint32_t INV_SLOT_MSG_FLAGS    = 80;
const uint32_t INV_SLOT_MSG_KEY      = 81;
const uint32_t INV_SLOT_MSG_ITEM     = 82;
const uint32_t INV_SLOT_MSG_TRADED   = 83;
struct InvTargetedUse {
    uint32_t           kind;
    HGrTexture         texture;    // may be null; the cell keeps a duplicate
};
const uint32_t INV_BACKGROUND_NONE   = 15;
const float    INV_CELL_WIDTH        = 39;
const float    INV_CELL_HEIGHT       = 48;

// Notifications of a cell to its pane.
const uint32_t INV_SLOT_NOTIFY_BOOK    = 6;     // value1: the drop's data
const uint32_t INV_SLOT_NOTIFY_CLICK   = 7;
const uint32_t INV_SLOT_NOTIFY_DOUBLE  = 8;
const uint32_t INV_SLOT_NOTIFY_HOVER   = 9;     // value1: the cell's item
const uint32_t INV_SLOT_NOTIFY_MOVE    = 10;    // value1 item, value2 split
const uint32_t INV_SLOT_NOTIFY_EQUIP   = 11;    // value1 item
const uint32_t INV_SLOT_NOTIFY_DRAG_END = 12;

uint32_t InvSlotProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Bag pane (InvBagProc): create param the bag slot (0-20), cell i is child i + 2.
//===========================================================================
const uint32_t INV_BAG_STYLE_NO_ART  = 0x1000;
const uint32_t INV_BAG_STYLE_FIT     = 0x2000;  // columns from the width
const uint32_t INV_BAG_STYLE_PACKED  = 0x4000;  // continues the previous carried bag's last row
const uint32_t INV_BAG_MSG_TAKE      = 70;      // data: uint32_t[2] {item, split}
const uint32_t INV_BAG_CHILD_FIRST_CELL = 2;
const uint32_t INV_BAG_NOTIFY_DRAG_END = 6;
const uint32_t INV_BAG_NOTIFY_RESIZED = 7;

uint32_t InvBagProc (const FrameMsgHdr & hdr, void * data, void * result);

// The grid of a bag pane: columns for the style and width, the packing offset, and the
// measured size of a pane of `cells` cells; the place of cell i (from the top left).
struct InvBagGrid {
    unsigned columns;
    unsigned offset;
    float    top;
    bool     packed;
};
InvBagGrid InvBagGetGrid (uint32_t styles, float width, uint32_t bagSlot);
FrameSizeF InvBagMeasure (const InvBagGrid & grid, unsigned cells);
FramePointF InvBagCellPlace (const InvBagGrid & grid, unsigned cell);

//===========================================================================
// Bags bar (InvBagsProc): cells "Slot1"-"Slot5" (codes 0-4) for the carried bag slots 0-4
// and the trash (code 5). The trash (InvTrashProc) takes items and empty bags not in bag
// slot 0, and destroys what the player confirms.
//===========================================================================
const uint32_t INV_BAR_CELLS          = 5;
const uint32_t INV_BAR_CHILD_TRASH    = 5;
const uint32_t INV_BAGS_MSG_HIGHLIGHT = 70;     // value: the open bag slot, 21 none
const uint32_t INV_BAGS_NOTIFY_OPEN   = 6;      // value1: bag slot clicked
const uint32_t INV_BAGS_NOTIFY_HOVER  = 7;      // value1: bag slot a drag hovered over

uint32_t InvBagsProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t InvTrashProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t InvTrashAnswer (uint32_t kind, uint32_t item);
// An item dropped on bar cell barIndex (below 5, asserted) that shows cellItem: wear or
// move a bag, take off a worn item into that bag, or move the item into it.
void     InvBagDropItem (uint32_t barIndex, uint32_t cellItem, uint32_t item, uint32_t split);

//===========================================================================
// Equipment pane (InvEquipmentProc): cells 3-11 for equipment slots 0-8 of the shown
// agent; a fitting drop broadcasts GM_VIEW_UI_MSG_EQUIP for that agent, and it answers
// INV_UI_MSG_EQUIP_AGENT with the agent it shows. A hero's armour cells are locked.
//===========================================================================
const uint32_t INV_EQUIP_CHILD_BACKGROUND = 0;     // the pane's art, behind everything
const uint32_t INV_EQUIP_CHILD_FIRST_CELL = 3;
const uint32_t INV_EQUIPMENT_MSG_SHOW     = 70;  // value: agent, 0 none

uint32_t InvEquipmentProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Inventory window (InventoryProc): the hero selector, the equipment pane, the bags bar
// and at most one open bag pane (children 0-4 by bag slot).
//===========================================================================
const uint32_t INV_CHILD_BAGS       = 6;
const uint32_t INV_CHILD_EQUIPMENT  = 7;
const uint32_t INV_CHILD_SEPARATOR  = 8;
const uint32_t INV_CHILD_HEROES     = 9;
const uint32_t INV_PREF_LAST_BAG    = 9;    // bag slot + 1; 0 and 22 none
// The open bag slot of a window (21 none).
uint32_t InvGetSelectedBag (FrameId window);

//===========================================================================
// Material storage (InvElementBagProc, create param the bag slot, always 5): one cell
// (InvElementSlotProc, child code the element's display cell + 1) per element kept in
// it; an item with such an element moves into its element's cell.
//===========================================================================
const uint32_t INV_BAG_SLOT_MATERIAL  = 5;
const uint32_t INV_ELEMENT_NONE       = 41;     // ITEM_ELEMENTS
const uint32_t INV_ELEMENT_MSG_HIGHLIGHT = 71;  // InvElementSlotProc: value 0 or 1
const uint32_t INV_ELEMENT_MSG_ITEM   = 72;     // InvElementSlotProc: value the item
const uint32_t INV_ELEMENT_NOTIFY_DRAG_END = 9;
// The display cell of an element kept in the material storage, INV_ELEMENT_NONE for an
// element that is not (or no element).
uint32_t InvElementCell (uint32_t element);
uint32_t InvElementBagProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t InvElementSlotProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Account storage (InvAccountProc, create param const InvAccountCreate *): storage bags
// 7-20 as tabbed pages (InvAccountPagesProc, tabs InvAccountTabProc), the material
// storage as page 14, the storage gold with Deposit and Withdraw. A storage bag count
// from the server of 0 or past the pages shows no storage pages (logged).
//===========================================================================
const uint32_t INV_ACCOUNT_PAGES          = 14;
const uint32_t INV_ACCOUNT_PAGE_MATERIAL  = 14;
const uint32_t INV_ACCOUNT_POSITIONS      = 15;     // label and icon positions 1-15
const uint32_t INV_ACCOUNT_FIRST_BAG_SLOT = 7;
const uint32_t INV_ACCOUNT_LOCKED_COLOR   = 0x80FFFFFF;
const uint32_t INV_PREF_STORAGE_PAGE      = 20;
const uint32_t INV_ACCOUNT_CHILD_PAGES    = 0;
const uint32_t INV_ACCOUNT_CHILD_GOLD     = 1;
const uint32_t INV_ACCOUNT_CHILD_DEPOSIT  = 2;
const uint32_t INV_ACCOUNT_CHILD_WITHDRAW = 3;
const uint32_t INV_ACCOUNT_CHILD_DEPOSIT_PROMPT  = 4;
const uint32_t INV_ACCOUNT_CHILD_WITHDRAW_PROMPT = 5;

// Pages the account may use: min(campaigns other than the first + 1, 4) + min(bought,
// 9) + the extra page.
unsigned InvAccountUnlockedPages (uint32_t campaignMask, uint32_t boughtPages, bool extraPage);
// The label and icon position (1-15) of a page (0-13, 14 the material page).
uint32_t InvAccountTabPosition (uint32_t page, bool extraPage, unsigned unlocked);
uint32_t InvAccountTabLabel (uint32_t position);    // text id
uint32_t InvAccountTabIcon (uint32_t position);     // image of the icon art
bool     InvAccountCanDeposit (uint32_t onHand, uint32_t inStorage);
bool     InvAccountCanWithdraw (uint32_t onHand, uint32_t inStorage);

uint32_t InvAccountPagesProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t InvAccountTabProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// The other panes (InvAggregateProc, InvAuxiliaryProc, InvEquipSetProc, InvUpgradeProc).
//===========================================================================
const uint32_t INV_PREF_FLAG_PACKED      = 87;
const uint32_t INV_AGGREGATE_CHILD_VIEW  = 0;
const uint32_t INV_AUX_BAG_SLOT          = 6;
const uint32_t INV_AUX_CHILD_ACCEPT      = 0;       // cells: index + 1
const uint32_t INV_EQUIPSET_OPTIONS      = 4;       // check boxes 1-4: flag preferences 13-16
const uint32_t INV_EQUIPSET_PREF_FIRST   = 13;
// Upgrade confirmation create record.
struct InvUpgradeCreate {
    uint32_t target;
    uint32_t kind;
    uint32_t reported;      // the item the server reported for the upgrade
    uint32_t component;
};
const uint32_t INV_UPGRADE_DESCRIPTION_FLAGS = 69;   // the reported item's description (child 3)
const uint32_t INV_UPGRADE_CHILD_DECLINE = 0;
const uint32_t INV_UPGRADE_CHILD_ACCEPT  = 1;
// The aggregate pane's size within its bounds (240 x 200 to 665 x 765).
FrameSizeF InvAggregateBound (const FrameSizeF & size);

//===========================================================================
// Visibility choice (InvVisibilityStatusProc, create param the group: 0 cape, 1 helm, 2
// and 3 the costumes): the group's two bits of the player's visibility flags as four
// options of a drop menu; a choice asks the server for the option's bits.
//===========================================================================
const uint32_t INV_VIS_GROUPS            = 4;
const uint32_t INV_VIS_OPTIONS_PER_GROUP = 4;
const uint32_t INV_VIS_OPTION_NONE       = 7;
// The option whose bits the flags hold for the group, INV_VIS_OPTION_NONE when none.
uint32_t InvVisibilityCurrent (uint32_t group, uint32_t flags);
uint32_t InvVisibilityOptionText (uint32_t option);
uint32_t InvVisibilityStatusProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Salvage (SalvageProc, the floating dialog "Salvage"): the
// server offered up to three parts of an item. The player keeps one (ItemCliSalvageChoose),
// takes the materials (ItemCliSendMsg128, after a confirmation while parts were offered)
// or declines (ItemCliSendMsg126, also by the close box). The dialog ends unanswered when
// the tool leaves the inventory; salvaging one item of a stack leaves it open and
// disabled for the server's next offer. Choices the client does not hold are logged and
// not offered. A zero tool asserts.
//===========================================================================
const uint32_t INV_SALVAGE_ENTRY_MATERIALS = 3;     // the list's entry ids: 0-2 the choices
const uint32_t INV_SALVAGE_TOOL_NO_CHANCE  = 6;     // a tool of this kind never keeps a part
// The dialog's children (the materials confirmation is CHILD_CONFIRM while open).
const uint32_t INV_SALVAGE_CHILD_CONFIRM   = 0;
const uint32_t INV_SALVAGE_CHILD_CANCEL    = 1;
const uint32_t INV_SALVAGE_CHILD_SALVAGE   = 2;
const uint32_t INV_SALVAGE_CHILD_NOTE      = 3;
const uint32_t INV_SALVAGE_CHILD_QUESTION  = 4;
const uint32_t INV_SALVAGE_CHILD_LIST      = 5;
const uint32_t INV_SALVAGE_CHILD_PICTURE   = 6;
// The percent chance of keeping a part shown for a tool kind and the summed ranks of the
// player's two salvage titles (0 for the no-chance tool; never below 0).
uint32_t InvSalvageChance (uint32_t toolKind, uint32_t rankSum);
// A choice entry of the list; create param the address of its item id (0: the materials).
const uint32_t INV_SALVAGE_CHOICE_MSG_ITEM = 73;    // value: the item id
uint32_t InvSalvageChoiceProc (const FrameMsgHdr & hdr, void * data, void * result);

// Image lists and art take their alpha from the model's (texture operation 7 with this
// argument): a window fading in or out, or a pane under a faded parent, fades them with
// the rest. The plain argument (0) reads the texture alone and draws them whole.
const uint32_t GM_INV_ART_OP  = 7;
const uint32_t GM_INV_ART_ARG = 18;

// The item cells' backgrounds: 20 images of 52 x 64 in art 512 x 256, the other art when
// the account's appearance value 6 is set.
UiArtImages GmInvCellImages ();

const uint32_t GM_GOLD_COIN_PLAT = 0;       // images of the coin art
const uint32_t GM_GOLD_COIN_GOLD = 1;

// A coin handle child (GmGoldHandleProc) of the image, dragging what its styles say,
// with its tooltip text.
FrameId GmGoldCoinCreate (FrameId parent, uint32_t childCode, uint32_t handleStyles, uint32_t image, TextId tip,
            const wchar_t name[]);

// The split prompts' pre-handler: CtlDefDlgProc as their base, the dialog frame styles
// 0x30 added.
bool GmSplitPromptPre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer);
