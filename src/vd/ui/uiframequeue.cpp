// The placement container and the frame queue.
#include "vd/ui/uiframequeue.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "engine/frame/frameservice.h"
#include "vd/ui/ui.h"

namespace {

//===========================================================================
// Placement container
//===========================================================================
uint32_t ContainerFlags (const FrameMsgHdr & hdr) {
    // The placement flags are kept as a value in the frame's param slot, so there is nothing to
    // free. They are written on FRAME_MSG_PLACED; a value of 0 centres the items on both axes.
    return (uint32_t)(uintptr_t)*hdr.param;
}

// Places the children by the flags: y grows upwards, so BOTTOM is 0 and TOP is the height left
// over. In a parent 800 wide a child 200 wide lands at x 0 for LEFT, at 600 for RIGHT and at (800
// - 200) / 2 = 300 when neither is set.
void ContainerLayout (const FrameMsgHdr & hdr, const FrameMsgLayout & layout) {
    const uint32_t flags = ContainerFlags(hdr);
    const float w = layout.width, h = layout.height;
    for (FrameId child = FrameGetRelative(hdr.frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(hdr.frameId, FRAME_REL_CHILD_NEXT, child)) {
        FrameSizeF size = {};
        FrameMeasure(child, &size, { w, h });
        FramePointF pos;
        pos.x = flags & FRAME_PLACE_LEFT ? 0 : flags & FRAME_PLACE_RIGHT ? w - size.w : (w - size.w) / 2;
        pos.y = flags & FRAME_PLACE_BOTTOM ? 0 : flags & FRAME_PLACE_TOP ? h - size.h : (h - size.h) / 2;
        FrameSetRect(child, pos, size);
    }
}

FrameId AddItem (FrameId container, const UiQueueItemParams & params) {
    return FrameCreate(container, params.styles | 0x300, params.childCode, params.proc, params.createParam, nullptr);
}

//===========================================================================
// Frame queue
//===========================================================================
struct QueueEntry {
    FrameId  queue;
    uint32_t invPriority;       // ~priority: ascending order puts the highest first
};
// Sorted by invPriority: QueueCreate inserts in place, and UiFrameQueueActivateNext depends on
// queues of one priority being neighbours. Priority 5 gives 0xFFFFFFFA and priority 1 gives
// 0xFFFFFFFE, so 5 comes first.
TArray<QueueEntry> s_queueTable;
// The item activated last, 0 once it has finished or was cancelled. It has to be 0 before another
// item is activated, as Activate simply overwrites it.
FrameId            s_queueActive;
uint32_t           s_queueSequence;

bool IsQueued (FrameId item) {
    return FrameGetUserData(item) != UI_QUEUE_DONE;
}

void BroadcastShown (bool shown) {
    FrameBroadcastMsg(UI_MSG_QUEUE_ITEM_SHOWN, (void *)(uintptr_t)shown, nullptr);
}

// The item is recorded as active before it is told, so that if it finishes itself inside
// UI_QUEUE_ITEM_MSG_SHOWN, Finish recognises it and moves on to the next one.
void Activate (FrameId item) {
    s_queueActive = item;
    FrameShow(item, true);
    FrameSendMsg(item, UI_QUEUE_ITEM_MSG_SHOWN, nullptr, nullptr);
    // The item may have finished itself while told it shows.
    if (!FrameIsValid(item))
        return;
    BroadcastShown(true);
    const FrameId queue = FrameGetParent(item);
    FrameUpdateLayout(queue);
    FrameInvalidateLayout(queue);
}

void TakeArrival (FrameId item) {
    // UI_QUEUE_RESTART gives this item number 0, ahead of the waiting ones; otherwise it gets the
    // next number. With the count at 7 a normal item becomes 8, and a restarting one 0, after
    // which the next arrival is 1.
    s_queueSequence = FrameGetUserData(item) == UI_QUEUE_RESTART ? 0 : s_queueSequence + 1;
    FrameSetUserData(item, s_queueSequence);
}

void MoveLast (FrameId item) {
    FrameSetSiblingOrder(item, FRAME_ORDER_BEFORE, 0);
}

// Marking the item done and moving it behind its siblings comes before the next activation, so
// that UiFrameQueueActivateNext cannot choose the item again. With hide false the item stays
// visible after it has given up its turn.
void Finish (FrameId item, bool hide) {
    FrameSetUserData(item, UI_QUEUE_DONE);
    MoveLast(item);
    if (hide) {
        FrameShow(item, false);
        BroadcastShown(false);
    }
    if (item == s_queueActive) {
        s_queueActive = 0;
        UiFrameQueueActivateNext();
    }
}

// Like Finish, but visibility is left as it is and no shown broadcast goes out.
void Cancel (FrameId item) {
    FrameSetUserData(item, UI_QUEUE_DONE);
    MoveLast(item);
    if (item == s_queueActive) {
        s_queueActive = 0;
        UiFrameQueueActivateNext();
    }
}

void QueueCreate (const FrameMsgHdr & hdr, void * data) {
    const uint32_t * createParam = *(const uint32_t * const *)data;
    ASSERT(createParam && "msg.createParam");
    const uint32_t priority = *createParam;
    if (!s_queueTable.Count())
        s_queueSequence = 0;
    const QueueEntry entry = { hdr.frameId, ~priority };
    unsigned at = 0;
    while (at < s_queueTable.Count() && s_queueTable[at].invPriority < entry.invPriority)
        ++at;
    s_queueTable.Insert(entry, at);
    FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
}

void QueueDestroy (FrameId queue) {
    unsigned at = 0;
    while (at < s_queueTable.Count() && s_queueTable[at].queue != queue)
        ++at;
    ASSERT(at < s_queueTable.Count() && "ptr != term");
    s_queueTable.RemoveAt(at);
}

void QueueRemove (FrameId queue, uint32_t childCode) {
    const FrameId item = FrameGetChild(queue, childCode);
    if (!item)
        return;
    if (FrameIsShown(item)) {
        if (!IsQueued(item))
            return;
        // The item may write 0 to stay visible, or destroy itself during the message, hence the
        // validity test before Finish.
        uint32_t hide = 1;
        FrameSendMsg(item, UI_QUEUE_ITEM_MSG_REMOVE, nullptr, &hide);
        if (FrameIsValid(item))
            Finish(item, hide != 0);
    }
    else {
        FrameDestroy(item);
    }
}

FrameId QueueEnqueue (FrameId queue, UiQueueItemParams * params) {
    FrameId item = 0;
    FrameSendMsg(queue, UI_PLACE_MSG_ADD_ITEM, params, &item);
    if (!item)
        return 0;
    FrameShow(item, false);
    // An item that set its user value to UI_QUEUE_DONE while being created does not take part: it
    // stays hidden and gets no number.
    if (IsQueued(item)) {
        TakeArrival(item);
        if (s_queueActive && FrameGetParent(s_queueActive) == queue)
            FrameSendMsg(s_queueActive, UI_QUEUE_ITEM_MSG_ARRIVED, nullptr, nullptr);
        // s_queueActive is read again because the shown item may have finished during
        // UI_QUEUE_ITEM_MSG_ARRIVED; Finish has then already activated a waiting item, perhaps
        // this one.
        if (!s_queueActive)
            Activate(item);
    }
    return item;
}

void QueueNotify (FrameId queue, uint32_t styles, const FrameNotifyMsg & notify) {
    const FrameId item = notify.childId;
    uint32_t * out = (uint32_t *)notify.value2;
    switch (notify.notifyId) {
        case FRAME_NOTIFY_DESTROYING:
            Finish(item, true);
            // The item being destroyed is still a child at this point, so a queue with nothing
            // else in it is recognised by this item being first and having no next sibling.
            if (styles & UI_QUEUE_STYLE_TRANSIENT && FrameGetRelative(queue, FRAME_REL_CHILD_FIRST, 0) == item &&
                !FrameGetRelative(queue, FRAME_REL_CHILD_NEXT, item))
                FrameDestroy(queue);
            break;
        case UI_QUEUE_NOTIFY_DONE:
            Finish(item, true);
            break;
        case UI_QUEUE_NOTIFY_CANCEL:
            Cancel(item);
            break;
        case UI_QUEUE_NOTIFY_HIDE:
            FrameShow(item, false);
            BroadcastShown(false);
            break;
        case UI_QUEUE_NOTIFY_REQUEUE:
            if (item == s_queueActive || IsQueued(item))
                break;
            TakeArrival(item);
            MoveLast(item);
            if (!s_queueActive)
                UiFrameQueueActivateNext();
            break;
        case UI_QUEUE_NOTIFY_IS_ACTIVE:
            ASSERT(out && "isActive");
            *out = item == s_queueActive;
            break;
        case UI_QUEUE_NOTIFY_IS_WAITING: {
            ASSERT(out && "isSiblingEnqueued");
            *out = 0;
            // Only siblings behind the item count; finished ones are moved there too, but IsQueued
            // passes over them.
            for (FrameId next = FrameGetRelative(queue, FRAME_REL_CHILD_NEXT, item); next;
                 next = FrameGetRelative(queue, FRAME_REL_CHILD_NEXT, next))
                if (IsQueued(next)) {
                    *out = 1;
                    break;
                }
            break;
        }
        default:
            break;
    }
}

} // namespace

//===========================================================================
// Exported
//===========================================================================
uint32_t UiPlacementContainerProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
            break;
        case FRAME_MSG_PLACED: {
            const FrameMsgPlaced & placed = *(const FrameMsgPlaced *)data;
            const uint32_t flags = UiGetAnchorFlags({ placed.x, placed.y }, { placed.width, placed.height },
                { placed.parentWidth, placed.parentHeight }, false);
            // A new layout is asked for only when the nearest edges changed, not on each move.
            if (flags != ContainerFlags(hdr)) {
                *hdr.param = (void *)(uintptr_t)flags;
                FrameInvalidateLayout(hdr.frameId);
            }
            break;
        }
        case FRAME_MSG_LAYOUT:
            ContainerLayout(hdr, *(const FrameMsgLayout *)data);
            return 0;
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            *measure.answer = { measure.width, measure.height };
            return 0;
        }
        case UI_PLACE_MSG_ADD_ITEM: {
            const FrameId item = AddItem(hdr.frameId, *(const UiQueueItemParams *)data);
            if (result)
                *(FrameId *)result = item;
            return 0;
        }
        case UI_PLACE_MSG_DESTROY_ITEM: {
            const FrameId item = FrameGetChild(hdr.frameId, (uint32_t)(uintptr_t)data);
            ASSERT(item && "itemFrame");
            FrameDestroy(item);
            return 0;
        }
        case UI_PLACE_MSG_GET_ITEM:
            ASSERT(result && "itemFrame");
            *(FrameId *)result = FrameGetChild(hdr.frameId, (uint32_t)(uintptr_t)data);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

FrameId UiPlacementContainerAddItem (FrameId container, uint32_t styles, uint32_t childCode, FrameProc proc,
                                     void * param) {
    UiQueueItemParams params = { styles, childCode, proc, param };
    FrameId item = 0;
    FrameSendMsg(container, UI_PLACE_MSG_ADD_ITEM, &params, &item);
    return item;
}

FrameId UiPlacementContainerGetItem (FrameId container, uint32_t childCode) {
    FrameId item = 0;
    FrameSendMsg(container, UI_PLACE_MSG_GET_ITEM, (void *)(uintptr_t)childCode, &item);
    return item;
}

uint32_t UiFrameQueueProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        // Messages left to FrameDefProc reach the container's procedure through this base, which
        // is how UI_PLACE_MSG_ADD_ITEM sent by QueueEnqueue, measuring and layout are handled for
        // a queue.
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = UiPlacementContainerProc;
            return 0;
        case FRAME_MSG_CREATE:
            QueueCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            QueueDestroy(hdr.frameId);
            break;
        case FRAME_MSG_CHILD_NOTIFY:
            QueueNotify(hdr.frameId, hdr.styles, *(const FrameNotifyMsg *)data);
            break;
        case UI_QUEUE_MSG_CLEAR:
            FrameDestroyChildren(hdr.frameId);
            break;
        case UI_QUEUE_MSG_REMOVE:
            QueueRemove(hdr.frameId, (uint32_t)(uintptr_t)data);
            break;
        case UI_QUEUE_MSG_ENQUEUE: {
            const FrameId item = QueueEnqueue(hdr.frameId, (UiQueueItemParams *)data);
            if (result)
                *(FrameId *)result = item;
            return 0;
        }
        case UI_QUEUE_MSG_GET_ITEM:
            ASSERT(result && "childFrame");
            *(FrameId *)result = FrameGetChild(hdr.frameId, (uint32_t)(uintptr_t)data);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// Call this with no item shown, as it does not test s_queueActive. Example: two queues of priority
// 5 have first waiting items numbered 9 and 7, and one of priority 1 has number 2. Item 7 is
// shown, because the search ends before priority 1 once a candidate exists.
void UiFrameQueueActivateNext () {
    FrameId best = 0;
    for (unsigned i = 0; i < s_queueTable.Count(); ++i) {
        // A candidate exists only after an earlier queue was read, so i is at least 1 when the
        // entry before it is looked at.
        if (best && s_queueTable[i].invPriority != s_queueTable[i - 1].invPriority)
            break;
        const FrameId queue = s_queueTable[i].queue;
        for (FrameId child = FrameGetRelative(queue, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(queue, FRAME_REL_CHILD_NEXT, child)) {
            if (!IsQueued(child))
                continue;
            if (!best || FrameGetUserData(child) < FrameGetUserData(best))
                best = child;
            // A queue's first waiting child is taken as its oldest, since requeued items are moved
            // last when they get their new number; the rest need not be read.
            break;
        }
    }
    if (best)
        Activate(best);
}
