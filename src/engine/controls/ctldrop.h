// Drop-down list: a closed field showing the selected item's text, with a button area
// at its right end. A click opens a list of every item below the field (above it when
// there is no room below the screen's edge), from which the user picks one. Items carry
// a coded text, decoded for the current language and again when it changes, and a
// value. The open list is a child frame (child code CTL_DROPLIST_CHILD_LIST) built on
// the multi-column list; the selection persists across opening and closing. Items are
// picked by program, by mouse (a click, or pressing the field and releasing over a
// row), by the arrow keys or, for a focus stop, by typing the first letters of an item.
//
// Its base is CtlDefProc. A skin class above it may answer the metrics (message 75), draw
// the field (part selector 0) and the selected text (message 84).
//
// Contract: game thread only. Item indexes out of range, opening an open list, sorting
// without a callback and a missing text for an add assert. Item texts are outside data:
// copied only within the buffers given.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// Styles (with CTL_STYLE_FOCUS_STOP of ctldef.h, which also enables type-ahead and the
// key capture while the list is open).
const uint32_t CTL_DROPLIST_STYLE_SINGLE_LINE = 0x2000;  // the open list lays each row out as one line

const uint32_t CTL_DROPLIST_INDEX_NULL  = 0xFFFFFFFF;
const uint32_t CTL_DROPLIST_CHILD_LIST  = 0;
const unsigned CTL_DROPLIST_TYPE_CHARS  = 32;    // the type-ahead buffer
const uint32_t CTL_DROPLIST_TIMER_TYPED = 0;     // empties the type-ahead buffer after a pause

// Messages.
const uint32_t CTL_DROPLIST_MSG_ADD_ITEM        = 70;   // data: CtlDropListItemMsg
const uint32_t CTL_DROPLIST_MSG_ADD_UNSELECTABLE = 71;  // data: CtlDropListItemMsg
const uint32_t CTL_DROPLIST_MSG_CLEAR           = 72;   // closes, removes every item, selection -1
const uint32_t CTL_DROPLIST_MSG_CLOSE           = 73;
const uint32_t CTL_DROPLIST_MSG_COUNT           = 74;   // data: uint32_t * answer
const uint32_t CTL_DROPLIST_MSG_METRICS         = 75;   // CtlDropListMetrics, zeroed; answered by a skin
const uint32_t CTL_DROPLIST_MSG_GET_SELECTION   = 76;   // data: uint32_t * answer
const uint32_t CTL_DROPLIST_MSG_GET_TEXT        = 77;   // data: CtlDropListTextMsg
const uint32_t CTL_DROPLIST_MSG_GET_VALUE       = 78;   // data: CtlMsgValueAnswer {index, answer}
const uint32_t CTL_DROPLIST_MSG_OPEN            = 79;   // a focus stop also takes the focus
const uint32_t CTL_DROPLIST_MSG_MAX_HEIGHT      = 80;   // data: const float *; 2000 at first
const uint32_t CTL_DROPLIST_MSG_SELECT          = 81;   // value: index, -1 the last; no notification
const uint32_t CTL_DROPLIST_MSG_SORT            = 82;   // value: CtlDropListSortFunc or null
const uint32_t CTL_DROPLIST_MSG_SET_VALUE       = 83;   // data: CtlMsgPair {index (-1 the last), value}
const uint32_t CTL_DROPLIST_MSG_DRAW_TEXT       = 84;   // FrameTextDrawMsg; default: layer 6

// Notifications to the parent.
const uint32_t CTL_DROPLIST_NOTIFY_CHOSEN = 6;      // value1: the new index
const uint32_t CTL_DROPLIST_NOTIFY_CLOSED = 7;
const uint32_t CTL_DROPLIST_NOTIFY_OPENED = 8;      // by a click or an arrow key

struct CtlDropListItemMsg {
    const wchar_t * codedText;
    uint32_t        value;
};

// At most chars characters, the terminator included, of the item's decoded text; ""
// while it decodes.
struct CtlDropListTextMsg {
    uint32_t  index;
    uint32_t  chars;
    wchar_t * buffer;
};

struct CtlDropListMetrics {
    FrameProc listProc;             // null: CtlDropListDefListProc
    float     leftOffset;
    float     widthAdjust;
    float     offsetBelow;
    float     offsetAbove;
};

// True when item a sorts after item b.
typedef bool (* CtlDropListSortFunc) (const wchar_t textA[], uint32_t valueA, const wchar_t textB[], uint32_t valueB);

// The create param, when given, is a record whose first word points to coded strings one
// after another, each with its terminator, ended by an empty string (or is null); such
// items are selectable with value 0.
uint32_t CtlDropListProc (const FrameMsgHdr & hdr, void * data, void * result);
// The open list's default class (base CtlListProc): a black background.
uint32_t CtlDropListDefListProc (const FrameMsgHdr & hdr, void * data, void * result);
// Pushed on the open list: the row under the pointer is selected as it moves.
uint32_t CtlDropListHoverProc (const FrameMsgHdr & hdr, void * data, void * result);

// The messages above as calls. An index out of range asserts, as in the message.
void     CtlDropListAddItem (FrameId frameId, const wchar_t codedText[], uint32_t value);
void     CtlDropListAddUnselectableItem (FrameId frameId, const wchar_t codedText[], uint32_t value);
void     CtlDropListGetText (FrameId frameId, uint32_t index, wchar_t buffer[], uint32_t chars);
void     CtlDropListSetMaxHeight (FrameId frameId, float height);
// Message 79: opens the list unless it is open, without notifying the parent.
void     CtlDropListOpen (FrameId frameId);
bool     CtlDropListIsOpen (FrameId frameId);
void     CtlDropListClose (FrameId frameId);
// Closes the list, removes every item and selects none.
void     CtlDropListClear (FrameId frameId);
uint32_t CtlDropListGetCount (FrameId frameId);
// The selected index, CTL_DROPLIST_INDEX_NULL for none.
uint32_t CtlDropListGetSelection (FrameId frameId);
// Selects an item without notifying the parent.
void     CtlDropListSelect (FrameId frameId, uint32_t index);
uint32_t CtlDropListGetValue (FrameId frameId, uint32_t index);
void     CtlDropListSetValue (FrameId frameId, uint32_t index, uint32_t value);
// Selects the first item holding value, without notifying the parent; false when none
// does (the selection stays).
bool     CtlDropListSelectValue (FrameId frameId, uint32_t value);
