// The inventory family: the inventory window, the account storage, the other panes and
// the salvage dialog (the game view's floating dialogs below), what the family's panes
// broadcast, and the item drag every cell that shows an item starts. The family's grid
// (bag panes of cells and the rules by which a cell answers what is dragged over it) is
// its own: gminvlocal.h.
//
// The panes never move items themselves: a drop or a double click becomes an item
// client request or one of the game view's interface messages below, and the panes
// change only when the item client reports the change (its 0x100000E1-0x100000EF and
// 0x10000104 messages). Bag slots, cell indexes and item ids in those messages come from
// the server: an index past a pane's cells or an item the client does not hold is logged
// and ignored. An item that leaves the inventory while it is dragged ends the drag.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/gr/grdev.h"

//===========================================================================
// Interface messages the panes broadcast (words in order); the game view turns them
// into requests.
//===========================================================================
const uint32_t INV_UI_MSG_SALVAGE     = 0x10000100;   // target item, tool item
const uint32_t INV_UI_MSG_DYE         = 0x10000190;   // dye item, target item
const uint32_t INV_UI_MSG_EQUIP_AGENT = 0x1000019C;   // result: uint32_t agent, preset to the controlled one
const uint32_t INV_UI_MSG_MOVE        = 0x1000019E;   // item, bag slot, cell (255 any), split
const uint32_t INV_UI_MSG_UPGRADE     = 0x100001A1;   // -, kind, target item, component item

// What every cell showing an item does: begin the drag of the item (kind 6 for a bag
// item, else 5) with its picture, and show the cursor for the target's answer.
void     InvSlotBeginDrag (FrameId source, uint32_t item);
// overlay: a targeted use's picture (the cell's duplicate), drawn over the art.
void     InvSlotShowDragCursor (FrameId source, uint32_t kind, uint32_t answer, HGrTexture overlay = nullptr);
// The cell's own cursor: the item cursor over an item, none over an empty cell. A drag
// from the cell shows its cursors on the cell: this puts the cell's back when it ends.
void     InvSlotShowItemCursor (FrameId cell, uint32_t item);

//===========================================================================
// Drags
//===========================================================================
const uint32_t INV_DRAG_BOOK      = 1;     // {item, page}
const uint32_t INV_DRAG_GOLD      = 3;
const uint32_t INV_DRAG_GOLD_STORAGE = 4;
const uint32_t INV_DRAG_ITEM      = 5;     // item id
const uint32_t INV_DRAG_BAG_ITEM  = 6;     // item id of a bag item
const uint32_t INV_DRAG_TRADE_CART = 7;    // item id of an item dragged out of the own trade cart
const uint32_t INV_DRAG_COMPONENT = 11;    // targeted uses: the used item's id
const uint32_t INV_DRAG_DYE       = 12;
const uint32_t INV_DRAG_TOOL      = 13;
const uint32_t INV_DRAG_SALVAGE   = 14;
const uint32_t INV_DRAG_TARGETED  = 15;

//===========================================================================
// The inventory window's messages, and what it asks of its parent (the game view)
//===========================================================================
const uint32_t INV_MSG_AGGREGATE_OPENED = 70;
const uint32_t INV_MSG_AGGREGATE_CLOSED = 71;
const uint32_t INV_MSG_OPEN_BAG     = 72;   // value: bag slot; never closes
const uint32_t INV_MSG_TOGGLE_BAG   = 73;   // value: bag slot
const uint32_t INV_MSG_GET_SELECTED = 74;   // result: uint32_t bag slot, 21 none
const uint32_t INV_NOTIFY_BAG_OPENED      = 6;    // value1: the bag slot
const uint32_t INV_NOTIFY_CLOSE_AGGREGATE = 7;    // close the aggregate window
const uint32_t INV_NOTIFY_ASK_AGGREGATE   = 8;    // value2: uint32_t *, 1 while it is open
const uint32_t INV_NOTIFY_EQUIP_SETS      = 9;    // toggle the equipment sets
const uint32_t INV_NOTIFY_PVP_ITEM        = 10;   // toggle the player-versus-player items

//===========================================================================
// The windows
//===========================================================================
// The inventory window: the hero selector, the equipment pane, the bags bar and at most
// one open bag pane.
uint32_t InventoryProc (const FrameMsgHdr & hdr, void * data, void * result);
// Account storage; create param const InvAccountCreate *.
struct InvAccountCreate {
    uint32_t unused;
    uint32_t materialStorage;
    uint32_t extraPage;
};
uint32_t InvAccountProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t InvAggregateProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t InvAuxiliaryProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t InvEquipSetProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t InvUpgradeProc (const FrameMsgHdr & hdr, void * data, void * result);
// Salvage: the floating dialog "Salvage", create param const InvSalvageCreate *.
const uint32_t INV_SALVAGE_CHOICES = 3;
struct InvSalvageCreate {
    uint32_t named;                                 // the item the question names
    uint32_t choices[INV_SALVAGE_CHOICES];          // 0: absent
    uint32_t salvaged;
    uint32_t tool;
};
uint32_t SalvageProc (const FrameMsgHdr & hdr, void * data, void * result);
