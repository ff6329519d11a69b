// Frame list: a frame whose children are its items, each created by the list with an
// item id (its child code), a procedure and a create param. By default the items stack
// from the top down, each as wide as the list and as high as it measures; callbacks may
// place and measure them instead. A sort callback keeps the items ordered among their
// siblings (equal items keep their order). Notifications 6 and above of an item reach
// the list's parent as notification 6 whose value1 points to a copy of the item's
// FrameNotifyMsg.
//
// CtlFrameListProc has no base class and ends every message itself. CtlFrameListSelProc,
// on top of it, keeps one selection that follows the items' own requests: an item's
// notification 7 selects it, its notification 6 (it can no longer be selected) moves or
// clears the selection; the item hears message 70 when unselected and 71 when selected,
// the parent notification 7 {old item id} and 8 {item id}.
//
// Contract: game thread only. Missing items, siblings and result pointers assert.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

// Styles of the list frame.
const uint32_t CTL_FLIST_STYLE_HIDDEN_ITEMS   = 0x2000;  // hidden items are laid out and measured too
const uint32_t CTL_FLIST_STYLE_FIT_WIDTH      = 0x4000;  // measures as wide as its widest item
const uint32_t CTL_FLIST_STYLE_SEL_MOVES      = 0x8000;  // a lost selection moves to the next shown item
const uint32_t CTL_FLIST_STYLE_SEL_FIRST      = 0x10000; // the first item of an empty list is selected

// Relations of messages 73, 74 and 79.
const uint32_t CTL_FLIST_REL_AFTER  = 0;
const uint32_t CTL_FLIST_REL_BEFORE = 1;
const uint32_t CTL_FLIST_REL_FIRST  = 2;
const uint32_t CTL_FLIST_REL_LAST   = 3;

const uint32_t CTL_FLIST_MSG_REMOVE_ALL     = 70;
const uint32_t CTL_FLIST_MSG_ADD            = 71;   // data: CtlFrameListAddMsg; result: FrameId
const uint32_t CTL_FLIST_MSG_REMOVE         = 72;   // data: the item id
const uint32_t CTL_FLIST_MSG_RELATIVE       = 73;   // data: CtlFrameListRelativeMsg
const uint32_t CTL_FLIST_MSG_RELATIVE_SHOWN = 74;   // the same, skipping hidden items
const uint32_t CTL_FLIST_MSG_ITEM_FRAME     = 75;   // data: the item id; result: FrameId, 0 none
const uint32_t CTL_FLIST_MSG_ITEM_RECT      = 76;   // data: the item id; result: FrameRectF in the root
const uint32_t CTL_FLIST_MSG_IS_EMPTY       = 77;   // result: uint32_t
const uint32_t CTL_FLIST_MSG_IS_SHOWN       = 78;   // data: the item id; result: uint32_t
const uint32_t CTL_FLIST_MSG_MOVE           = 79;   // data: CtlFrameListMoveMsg
const uint32_t CTL_FLIST_MSG_SORT           = 80;
const uint32_t CTL_FLIST_MSG_PLACE          = 81;   // data: the item id; re-placed by the sort callback
const uint32_t CTL_FLIST_MSG_LAYOUT_FUNC    = 82;   // data: CtlFrameListLayoutFunc
const uint32_t CTL_FLIST_MSG_MEASURE_FUNC   = 83;   // data: CtlFrameListMeasureFunc
const uint32_t CTL_FLIST_MSG_SORT_FUNC      = 84;   // data: CtlFrameListSortFunc; sorts at once
const uint32_t CTL_FLIST_MSG_SHOW           = 85;   // data: CtlMsgPair-like {item id, show}
const uint32_t CTL_FLIST_MSG_CLEAR_SEL      = 86;
const uint32_t CTL_FLIST_MSG_GET_SEL        = 87;   // result: CtlFrameListSelAnswer
const uint32_t CTL_FLIST_MSG_SELECT         = 88;   // data: the item id

const uint32_t CTL_FLIST_NOTIFY_ITEM        = 6;    // value1: const FrameNotifyMsg * of the item
const uint32_t CTL_FLIST_NOTIFY_UNSELECTED  = 7;    // value1: the old item id
const uint32_t CTL_FLIST_NOTIFY_SELECTED    = 8;    // value1: the item id

// Messages of the list to its items.
const uint32_t CTL_FLIST_ITEM_MSG_UNSELECT  = 70;
const uint32_t CTL_FLIST_ITEM_MSG_SELECT    = 71;
// Notifications of the items that the selection follows.
const uint32_t CTL_FLIST_ITEM_NOTIFY_LOST   = 6;
const uint32_t CTL_FLIST_ITEM_NOTIFY_SELECT = 7;

// True when item frame a sorts after item frame b.
typedef bool (* CtlFrameListSortFunc) (FrameId a, FrameId b);
// Place the items, or answer the size (measure.answer), in place of the defaults.
typedef void (* CtlFrameListLayoutFunc) (TArray<FrameId> * items, const FrameMsgLayout & layout);
typedef void (* CtlFrameListMeasureFunc) (TArray<FrameId> * items, const FrameMsgMeasure & measure);

struct CtlFrameListAddMsg {
    uint32_t  styles;
    uint32_t  itemId;
    FrameProc proc;
    void *    param;
};
struct CtlFrameListRelativeMsg {
    uint32_t  relation;
    uint32_t  siblingItemId;
    FrameId * frameId;          // out, may be null
    uint32_t * itemId;          // out, may be null; 0 when none
};
struct CtlFrameListMoveMsg {
    uint32_t itemId;
    uint32_t relation;
    uint32_t siblingItemId;
};
struct CtlFrameListShowMsg {
    uint32_t itemId;
    uint32_t show;
};
struct CtlFrameListSelAnswer {
    uint32_t selected;
    uint32_t itemId;
};

uint32_t CtlFrameListProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t CtlFrameListSelProc (const FrameMsgHdr & hdr, void * data, void * result);

FrameId  CtlFrameListAddItem (FrameId frameId, uint32_t styles, uint32_t itemId, FrameProc proc, void * param);
void     CtlFrameListGetRelativeItem (FrameId frameId, uint32_t relation, uint32_t siblingItemId,
             FrameId * outFrameId, uint32_t * outItemId);
void     CtlFrameListGetRelativeShownItem (FrameId frameId, uint32_t relation, uint32_t siblingItemId,
             FrameId * outFrameId, uint32_t * outItemId);
FrameId  CtlFrameListGetItemFrameId (FrameId frameId, uint32_t itemId);
void     CtlFrameListGetItemRect (FrameId frameId, uint32_t itemId, FrameRectF * rect);
void     CtlFrameListMoveItem (FrameId frameId, uint32_t itemId, uint32_t relation, uint32_t siblingItemId);
void     CtlFrameListSort (FrameId frameId);
void     CtlFrameListSetSortFunc (FrameId frameId, CtlFrameListSortFunc func);
void     CtlFrameListShowItem (FrameId frameId, uint32_t itemId, bool show);
void     CtlFrameListClearSelection (FrameId frameId);
// True when an item is selected; its id in itemId (required).
bool     CtlFrameListGetSelection (FrameId frameId, uint32_t * itemId);
void     CtlFrameListSelect (FrameId frameId, uint32_t itemId);
