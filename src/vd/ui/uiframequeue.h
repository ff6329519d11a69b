// The placement container and the frame queue.
//
// A placement container fills its parent's space and puts every child at its measured
// size toward the edge of the parent that the container sits nearest to (centred on an
// axis where the middle is nearer than both edges). Items are its children by child code.
//
// A frame queue (its create param points to its u32 priority; based on the container)
// shows its queued items one at a time, and only one item of all queues is shown at
// once: when the shown item finishes, the next comes from the highest-priority queues
// that hold a waiting item, the earliest arrival among them. A newly arrived item never
// replaces the shown one, whatever its priority. An item's arrival number is its frame
// user value (UI_QUEUE_DONE once finished or never queued; UI_QUEUE_RESTART as its
// value before queueing restarts the count at 0).
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "vd/ui/uimsg.h"

// Messages of the container and the queue.
const uint32_t UI_PLACE_MSG_ADD_ITEM     = 70;  // data: UiQueueItemParams; result: FrameId
const uint32_t UI_PLACE_MSG_DESTROY_ITEM = 71;  // data: the child code as a value
const uint32_t UI_PLACE_MSG_GET_ITEM     = 72;  // data: the child code as a value; result: FrameId
const uint32_t UI_QUEUE_MSG_CLEAR        = 73;  // destroys every item
const uint32_t UI_QUEUE_MSG_REMOVE       = 74;  // data: the child code as a value
const uint32_t UI_QUEUE_MSG_ENQUEUE      = 75;  // data: UiQueueItemParams; result: FrameId
const uint32_t UI_QUEUE_MSG_GET_ITEM     = 77;  // data: the child code as a value; result: FrameId

// Messages the queue sends its items.
const uint32_t UI_QUEUE_ITEM_MSG_SHOWN   = 70;  // the item became the shown one
const uint32_t UI_QUEUE_ITEM_MSG_REMOVE  = 71;  // result: uint32_t starting at 1; 0 keeps it visible
const uint32_t UI_QUEUE_ITEM_MSG_ARRIVED = 72;  // to the shown item: another arrived in its queue

// Notifications items raise to their queue (value2: out uint32_t * where noted).
const uint32_t UI_QUEUE_NOTIFY_DONE      = 6;
const uint32_t UI_QUEUE_NOTIFY_CANCEL    = 7;
const uint32_t UI_QUEUE_NOTIFY_HIDE      = 8;
const uint32_t UI_QUEUE_NOTIFY_REQUEUE   = 9;
const uint32_t UI_QUEUE_NOTIFY_IS_ACTIVE = 10;  // out: 1 when the item is the shown one
const uint32_t UI_QUEUE_NOTIFY_IS_WAITING = 11; // out: 1 when a later sibling is queued

// UI_MSG_QUEUE_ITEM_SHOWN (vd/ui/uimsg.h) is broadcast with 1 when an item shows, 0 when
// the shown one hides.

// Queue style: the queue destroys itself with its last item.
const uint32_t UI_QUEUE_STYLE_TRANSIENT  = 0x1000;

const uint32_t UI_QUEUE_DONE    = 0xFFFFFFFF;
const uint32_t UI_QUEUE_RESTART = 0xFFFFFFFE;

struct UiQueueItemParams {
    uint32_t  styles;           // 0x300 is added
    uint32_t  childCode;
    FrameProc proc;
    void *    createParam;
};

uint32_t UiPlacementContainerProc (const FrameMsgHdr & hdr, void * data, void * result);
FrameId  UiPlacementContainerAddItem (FrameId container, uint32_t styles, uint32_t childCode, FrameProc proc,
             void * param);
FrameId  UiPlacementContainerGetItem (FrameId container, uint32_t childCode);

uint32_t UiFrameQueueProc (const FrameMsgHdr & hdr, void * data, void * result);
// Shows the waiting item of the best queue, if any.
void     UiFrameQueueActivateNext ();
