// Mouse routing and drag and drop: which frame gets each mouse event. The frame under
// the mouse is found from the front of the drawing order; the owner (the hover frame)
// keeps the mouse while a button pressed on it is held; the frame under the mouse also
// has its non-client elements tracked, its cursor shown and its tooltip activated.
//
// Handlers may destroy any frame at any message: frames are held by id across sends.
#include <cmath>
#include <cstdint>
#include <cstring>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/event/event.h"
#include "engine/frame/frame_local.h"

namespace {

// Turns mouse events into frame messages. Handlers check the event, hit-test the drawing order,
// update the tracked and owning frames, and send the message in the receiver's coordinates.
// Presses are recorded in lists so that releases reach the frames that took them, and an active
// drag diverts routing to its source and target. Changes to frames or flags only request a new
// routing, which the update call performs with the last mouse position. The frame pointers kept
// here must be dropped through the release path before a frame's mouse part is destroyed.
Frame *          s_owner;               // the frame under the mouse that took it
Frame *          s_nonclient;           // the frame whose elements are tracked
// The innermost open frame with the ephemeral style. A press outside it or the cancel key destroys
// it, and its nearest ephemeral ancestor then takes its place.
Frame *          s_ephemeral;
CFrameButtonList s_buttonList(false);   // every press delivered, in press order
// Infinite coordinates mean that no position is known; the hit test finds nothing for them.
EventMouseData   s_last = { EVENT_BUTTON_NONE, 0, INFINITY, INFINITY, 0, 0 };
// Set when the frame under the mouse may have changed without a mouse event.
bool             s_reroute;
const unsigned   HIT_ATTEMPTS = 4;

// The drag in progress.
Frame *          s_dragSource;
// The enabled frame under the mouse that accepts drops, or null.
Frame *          s_dragTarget;
uint32_t         s_dragButton;
uint32_t         s_dragFlags;
uint32_t         s_dragValue;
void *           s_dragData;
unsigned         s_dragBytes;           // 0 when the data is the caller's
uint32_t         s_dropAnswer;

bool Alive (FrameId id) {
    return id && FrameIdIsValid(id);
}

bool Usable (const Frame * frame) {
    return frame && FrameStateIsEnabledInherited(frame);
}

// Event coordinates are fractions of the screen: x = 0.5 on a screen 1024 units wide becomes 512.
FramePointF ToUnits (const EventMouseData & event) {
    float width, height;
    FrameScreenGetUnits(&width, &height);
    return { event.x * width, event.y * height };
}

FramePointF ToLocal (const Frame * frame, const EventMouseData & event) {
    FramePointF point = FrameRectScreenToLocal(frame, ToUnits(event));
    if (frame->styles & FRAME_STYLE_NORMALIZED_MOUSE)
        point = FrameRectLocalToNormalized(frame, point);
    return point;
}

} // namespace

// A frame qualifies only if it has all the required flag bits. The walk goes from the end of the
// order, which is the front, and element stays 0 when nothing is found.
Frame * FrameMouseHitTest (const EventMouseData & event, uint32_t required, uint32_t * element) {
    *element = 0;
    if (!std::isfinite(event.x) || !std::isfinite(event.y))
        return nullptr;
    const FramePointF point = ToUnits(event);
    // The order's records are read directly while its stamp holds: no frame can have
    // gone. A hit message whose handler changed the order starts the walk again on the
    // new one; a walk that keeps being changed finds nothing, and routes again later.
    for (unsigned attempt = 0; attempt < HIT_ATTEMPTS; ++attempt) {
        unsigned count;
        Frame * const * order = FrameCacheGetOrder(&count);
        const uint32_t stamp = FrameCacheGetOrderStamp();
        bool changed = false;
        for (unsigned index = count; index-- && !changed; ) {
            Frame * frame = order[index];
            if ((frame->mouse.flags & required) == required && FrameRectInVisibleClip(frame, point)) {
                const FrameId id = frame->msg.m_id;
                const uint32_t hit = FrameRectHitTest(frame, point);
                if (FrameIdIsValid(id) && hit) {
                    *element = hit;
                    return frame;
                }
                // The hit message may have destroyed frames and made the order array stale, so the
                // walk has to leave before it reads this frame's styles or the next entry.
                changed = stamp != FrameCacheGetOrderStamp();
                if (changed)
                    break;
            }
            // A modal frame that was not hit still hides everything behind it from the mouse.
            if (frame->styles & FRAME_STYLE_MODAL)
                return nullptr;
        }
        if (!changed)
            return nullptr;
    }
    s_reroute = true;
    return nullptr;
}

namespace {

// A press is recorded before its message goes out, so a handler that disables or destroys the
// frame already finds a button to release. The click notification follows only if the frame
// survived the message.
void Send (Frame * frame, uint32_t msgId, const EventMouseData & event, bool over) {
    FrameMouseMsg msg;
    msg.button = event.button;
    msg.flag = event.value & 1;
    const FramePointF point = ToLocal(frame, event);
    msg.x = point.x;
    msg.y = point.y;
    msg.over = over;
    msg.modifiers = event.modifiers;
    if (msgId == FRAME_MSG_BUTTON_DOWN) {
        // One node sits on two lists, the global one in press order and the frame's own; whoever
        // deletes it first unlinks it from both.
        FrameButtonNode * node = new FrameButtonNode;
        node->button = event.button;
        node->frame = frame;
        s_buttonList.LinkTail(node);
        frame->mouse.dispatchList.LinkTail(node);
        frame->mouse.buttonState |= 1u << event.button;
    }
    else if (msgId == FRAME_MSG_BUTTON_UP) {
        ASSERT(frame->mouse.buttonState & (1u << event.button));
        frame->mouse.buttonState &= ~(1u << event.button);
    }
    // Read after the update, so a press includes its own button and a release does not. Pressing
    // button 1 while 0 is held reports 3.
    msg.buttonState = frame->mouse.buttonState;
    const FrameId id = frame->msg.m_id;
    FrameMsgSend(frame, msgId, &msg, nullptr);
    if (msgId == FRAME_MSG_BUTTON_DOWN && FrameIdIsValid(id))
        FrameMsgNotify(frame, FRAME_NOTIFY_CLICKED, (uintptr_t)&msg, 0);
}

// The owner and the drop target change alike: the old one hears it left, the new one
// that it entered, unless a handler chose otherwise meanwhile.
bool Change (Frame ** slot, Frame * next, uint32_t stateBit, uint32_t msgId) {
    Frame * old = *slot;
    if (old == next)
        return false;
    *slot = nullptr;
    // The id is taken while next is surely alive, because the old frame's handlers may destroy it.
    const FrameId nextId = next ? next->msg.m_id : 0;
    if (old) {
        const FrameId oldId = old->msg.m_id;
        FrameStateChange(old, 0, stateBit, 0);
        if (FrameIdIsValid(oldId))
            FrameMsgSend(old, msgId, (void *)(uintptr_t)0, nullptr);
        // A handler that filled the slot during the leave message has made a newer choice, and
        // that one stands.
        if (next && *slot)
            return false;
    }
    // Clearing the slot counts as a change, whereas a next frame destroyed meanwhile does not, so
    // SetOwner announces nothing in that case.
    if (!next || !FrameIdIsValid(nextId))
        return !next;
    *slot = next;
    FrameStateChange(next, stateBit, 0, 0);
    if (FrameIdIsValid(nextId))
        FrameMsgSend(next, msgId, (void *)(uintptr_t)1, nullptr);
    return true;
}

void SetOwner (Frame * next) {
    const FrameId oldId = FrameGetId(s_owner);
    if (!Change(&s_owner, next, FRAME_STATE_MOUSE_OVER, FRAME_MSG_MOUSE_OVER))
        return;
    // The owner is read again from the slot, as the enter message may have replaced it. An old
    // owner that has been destroyed is reported as 0.
    FrameMouseFrameMsg msg = { FrameGetId(s_owner), Alive(oldId) ? oldId : 0 };
    FrameMsgBroadcast(FRAME_MSG_MOUSE_FRAME, &msg, nullptr);
    FrameCursorActivate(FrameGetId(s_owner));
}

void SetTarget (Frame * next) {
    Change(&s_dragTarget, next, FRAME_STATE_DROP_HOVER, FRAME_MSG_DROP_HOVER);
}

void SetNonclient (Frame * next) {
    const FrameId nextId = FrameGetId(next);
    if (Frame * old = s_nonclient) {
        FrameNonclientLeave(old);
        // Cleared only if the leave handler has not already tracked another frame.
        if (s_nonclient == old)
            s_nonclient = nullptr;
    }
    // The old frame's handler may have destroyed the new one.
    s_nonclient = nextId && FrameIdIsValid(nextId) ? next : nullptr;
}

// The answer field has two meanings: messages to the target carry the address of s_dropAnswer for
// it to write to, and messages to the source carry the value.
FrameDragMsg DragMsg (const Frame * frame, const EventMouseData & event, uintptr_t answer) {
    const FramePointF point = ToLocal(frame, event);
    return { point.x, point.y, s_dragValue, s_dragData, answer, event.modifiers, event.value & 1 };
}

void QueryTarget (const EventMouseData & event) {
    // Starting from 0 makes a target that writes nothing count as a refusal.
    s_dropAnswer = 0;
    if (s_dragTarget) {
        FrameDragMsg msg = DragMsg(s_dragTarget, event, (uintptr_t)&s_dropAnswer);
        FrameMsgSend(s_dragTarget, FRAME_MSG_DROP_QUERY, &msg, nullptr);
    }
}

void DragEnd (const EventMouseData & event) {
    Frame * source = s_dragSource;
    void * copy = s_dragBytes ? s_dragData : nullptr;
    // The source is cleared before it is told, so its handler can begin a new drag without ending
    // this one a second time.
    s_dragSource = nullptr;
    if (source) {
        FrameDragMsg msg = DragMsg(source, event, s_dropAnswer);
        FrameMsgSend(source, FRAME_MSG_DRAG_END, &msg, nullptr);
    }
    // If the handler began another drag, the data fields already belong to that one and are left
    // alone. The old copy is still allocated here, so a new copy cannot have the same address.
    if (copy && s_dragData == copy) {
        s_dragData = nullptr;
        s_dragBytes = 0;
    }
    delete[] (uint8_t *)copy;
    FrameDragDestroyFrame();
    // A drag started by the handler keeps the target it has found.
    if (!s_dragSource)
        SetTarget(nullptr);
    s_reroute = true;
}

// Whether the event drops the dragged item; the drop consumes it.
bool DropTest (const EventMouseData & event) {
    ASSERT(s_dragSource);
    // Normally the drop happens once the drag button is up. With the drop-on-press flag it happens
    // while that button is down, so the item can be carried with the button released.
    const bool held = (event.buttons & (1u << s_dragButton)) != 0;
    if (held != ((s_dragFlags & FRAME_DRAG_DROP_ON_PRESS) != 0))
        return false;
    QueryTarget(event);
    // A refused drop sends no drop message, yet the drag still ends and the source learns the
    // answer. An accepting target may overwrite its answer while handling the drop.
    if (s_dropAnswer && s_dragTarget) {
        FrameDragMsg msg = DragMsg(s_dragTarget, event, (uintptr_t)&s_dropAnswer);
        FrameMsgSend(s_dragTarget, FRAME_MSG_DROP, &msg, nullptr);
    }
    DragEnd(event);
    return true;
}

// Every frame holding a pressed button, each once.
void HoldersOf (TArray<FrameId> * ids) {
    for (FrameButtonNode * node = s_buttonList.Head(); node; node = s_buttonList.Next(node)) {
        const FrameId id = node->frame->msg.m_id;
        bool seen = false;
        for (unsigned index = 0; index < ids->Count() && !seen; ++index)
            seen = (*ids)[index] == id;
        if (!seen)
            ids->Add(id);
    }
}

void Route (const EventMouseData & event) {
    // Cleared first so that a request made by a handler during this pass survives until the next
    // update.
    s_reroute = false;
    uint32_t element;
    if (s_dragSource) {
        Frame * hit = FrameMouseHitTest(event, FRAME_MOUSE_DROP, &element);
        FrameId hitId = FrameGetId(hit);
        FrameTipSetActive(hit);
        // The tooltip call may destroy frames, so the hit is looked up again by id. A disabled
        // frame reaches the tooltip code but cannot become the target.
        hit = Alive(hitId) && Usable(FrameFromId(hitId)) ? FrameFromId(hitId) : nullptr;
        if (!s_dragSource)
            return;
        if (hit != s_dragTarget)
            SetTarget(hit);
        QueryTarget(event);
        // The query may have ended the drag, so the source is tested again before it is told.
        if (s_dragSource) {
            FrameDragMsg msg = DragMsg(s_dragSource, event, s_dropAnswer);
            FrameMsgSend(s_dragSource, FRAME_MSG_DRAG_MOVE, &msg, nullptr);
        }
        return;
    }
    Frame * hit = FrameMouseHitTest(event, FRAME_MOUSE_HOVER, &element);
    const FrameId hitId = FrameGetId(hit);
    FrameTipSetActive(hit);
    hit = Alive(hitId) && Usable(FrameFromId(hitId)) ? FrameFromId(hitId) : nullptr;
    if (!hit)
        element = 0;
    // While a button is held the frames that took presses keep the mouse, and the
    // non-client frame its click, wherever the mouse goes.
    if (event.buttons) {
        TArray<FrameId> holders(4);
        // Ids are collected before anything is sent, because a move handler may release buttons
        // and unlink nodes from the list.
        HoldersOf(&holders);
        for (unsigned index = 0; index < holders.Count(); ++index) {
            if (FrameIdIsValid(holders[index]))
                Send(FrameFromId(holders[index]), FRAME_MSG_MOUSE_MOVE, event, holders[index] == hitId);
        }
    }
    else {
        if (hit != s_nonclient)
            SetNonclient(hit);
        // The owner comes from s_nonclient, not hit, since the leave handler may have destroyed
        // the hit frame. Over an element other than the client area there is no owner.
        SetOwner(element == FRAME_NC_CLIENT ? s_nonclient : nullptr);
        if (s_owner)
            Send(s_owner, FRAME_MSG_MOUSE_MOVE, event, true);
    }
    // When the tracked frame is not the one under the mouse it gets element 0, so it can follow a
    // held click without taking the element of another frame.
    if (s_nonclient)
        FrameNonclientMove(s_nonclient, event, s_nonclient->msg.m_id == hitId && Alive(hitId) ? element : 0);
}

//===========================================================================
// Event handlers
//===========================================================================
bool Read (const EventHandlerHdr & hdr, const void * data, EventMouseData * event) {
    // Longer payloads are accepted and only the leading structure is read; shorter ones are logged
    // and dropped.
    if (hdr.bytes < sizeof(*event)) {
        LogMsg(1, "Frame: Mouse event %u of %u bytes dropped", hdr.id, hdr.bytes);
        return false;
    }
    memcpy(event, data, sizeof(*event));
    return true;
}

bool ReadButton (const EventHandlerHdr & hdr, const void * data, EventMouseData * event) {
    if (!Read(hdr, data, event))
        return false;
    // The button is later used as a shift count and as a bit in button masks, so it is bounded
    // here first.
    if (event->button >= FRAME_BUTTONS) {
        LogMsg(1, "Frame: Mouse event %u for button %u dropped", hdr.id, event->button);
        return false;
    }
    return true;
}

void OnButtonDown (const EventHandlerHdr & hdr, const void * data) {
    EventMouseData event;
    if (!ReadButton(hdr, data, &event))
        return;
    // Buttons 0 to 2 are routed as mouse presses. Higher ones become keys, button 3 giving
    // FRAME_KEY_CODE_BUTTON + 3, and never enter the press lists.
    if (event.button >= 3) {
        FrameKeyDown(event.button + FRAME_KEY_CODE_BUTTON, 0, event.modifiers);
        return;
    }
    // A press of a button still held (its release never came) would be a second press
    // on one frame: each press is released once.
    for (FrameButtonNode * node = s_buttonList.Head(); node; node = s_buttonList.Next(node)) {
        if (node->button == event.button) {
            LogMsg(1, "Frame: Press of held button %u dropped", event.button);
            return;
        }
    }
    if (s_dragSource && DropTest(event))
        return;
    uint32_t element;
    // The low mouse flags say which buttons a frame takes: button 1 looks for flag value 2.
    Frame * hit = FrameMouseHitTest(event, 1u << event.button, &element);
    FrameId hitId = FrameGetId(hit);
    if (hit) {
        FrameRelationActivate(hit);
        if (!FrameIdIsValid(hitId)) {
            hit = nullptr;
            hitId = 0;
            element = 0;
        }
    }
    // A press on the ephemeral frame, inside it or on its parent keeps it open; a press elsewhere
    // destroys it. That may take the hit frame along, hence the check that follows.
    if (s_ephemeral && s_ephemeral != hit && !(hit && FrameRelationIsAncestor(s_ephemeral, hit))
        && FrameRelationGetParent(s_ephemeral) != hit) {
        FrameDestroyPtr(s_ephemeral);
        if (hitId && !FrameIdIsValid(hitId)) {
            hit = nullptr;
            element = 0;
        }
    }
    // Only the first button down chooses a new owner. If button 1 is pressed while 0 is held,
    // buttons is 3 and the press goes to the current owner.
    if (event.buttons == (1u << event.button)) {
        if (!Usable(hit)) {
            hit = nullptr;
            element = 0;
        }
        if (hit != s_nonclient)
            SetNonclient(hit);
        SetOwner(element == FRAME_NC_CLIENT ? s_nonclient : nullptr);
    }
    if (s_owner)
        Send(s_owner, FRAME_MSG_BUTTON_DOWN, event, true);
    if (s_nonclient)
        FrameNonclientButtonDown(s_nonclient, event, element);
}

void OnButtonUp (const EventHandlerHdr & hdr, const void * data) {
    EventMouseData event;
    if (!ReadButton(hdr, data, &event))
        return;
    s_dropAnswer = 0;
    if (event.button >= 3) {
        FrameKeyUp(event.button + FRAME_KEY_CODE_BUTTON, 0, event.modifiers);
        return;
    }
    // The result is not used: a release that drops the item is still delivered to the frame that
    // took the press.
    if (s_dragSource)
        DropTest(event);
    uint32_t element;
    const FrameId hitId = FrameGetId(FrameMouseHitTest(event, 1u << event.button, &element));
    if (s_nonclient)
        FrameNonclientButtonUp(s_nonclient, event, s_nonclient->msg.m_id == hitId && Alive(hitId) ? element : 0);
    // Nodes freed meanwhile (their frame destroyed or disabled) leave the private list.
    CFrameButtonList pending(false);
    // Linking a node to the other list takes it off this one, which is what ends the loop.
    while (FrameButtonNode * node = s_buttonList.Head())
        pending.LinkTail(node);
    while (FrameButtonNode * node = pending.Head()) {
        // Each node returns to the global list before it is examined, keeping press order for the
        // buttons that remain held.
        s_buttonList.LinkTail(node);
        if (node->button != event.button)
            continue;
        Frame * frame = node->frame;
        // The node is gone before the message is sent, so a handler that destroys the frame cannot
        // cause a second release of the same button.
        node->globalLink.Unlink();
        node->frameLink.Unlink();
        delete node;
        Send(frame, FRAME_MSG_BUTTON_UP, event, frame->msg.m_id == hitId);
    }
}

void OnMove (const EventHandlerHdr & hdr, const void * data) {
    EventMouseData event;
    if (!Read(hdr, data, &event))
        return;
    FrameCursorMoved({ event.x, event.y });
    Route(event);
    s_last = event;
}

void OnRelative (const EventHandlerHdr & hdr, const void * data) {
    EventMouseData event;
    if (!Read(hdr, data, &event))
        return;
    if (!event.buttons) {
        LogMsg(1, "Frame: Relative mouse move without a button dropped");
        return;
    }
    float width, height;
    FrameScreenGetUnits(&width, &height);
    // Here x and y are a distance scaled to screen units, not a position, so they are not
    // converted to local coordinates. Every frame holding a button receives them.
    FrameMouseMsg msg = { event.button, event.value & 1, event.x * width, event.y * height, 0, 0, event.modifiers };
    TArray<FrameId> holders(4);
    HoldersOf(&holders);
    for (unsigned index = 0; index < holders.Count(); ++index) {
        if (!FrameIdIsValid(holders[index]))
            continue;
        Frame * frame = FrameFromId(holders[index]);
        msg.buttonState = frame->mouse.buttonState;
        FrameMsgSend(frame, FRAME_MSG_MOUSE_RELATIVE, &msg, nullptr);
    }
}

void OnLeave (const EventHandlerHdr &, const void *) {
    // Re-routing the last position must not bring the owner back.
    s_last.x = s_last.y = INFINITY;
    if (s_owner)
        SetOwner(nullptr);
}

void OnWheel (const EventHandlerHdr & hdr, const void * data) {
    EventMouseData event;
    if (!Read(hdr, data, &event))
        return;
    uint32_t element;
    // The wheel ignores the owner and held buttons: it goes to the front frame that asks for it,
    // or nowhere if that frame is disabled.
    Frame * hit = FrameMouseHitTest(event, FRAME_MOUSE_WHEEL, &element);
    if (Usable(hit)) {
        FrameMouseMsg msg;
        msg.button = event.button;
        msg.flag = event.value & 1;
        const FramePointF point = ToLocal(hit, event);
        msg.x = point.x;
        msg.y = point.y;
        msg.over = 1;
        msg.buttonState = hit->mouse.buttonState;
        msg.modifiers = event.modifiers;
        FrameMsgSend(hit, FRAME_MSG_WHEEL, &msg, nullptr);
    }
}

void ReleaseButtons (Frame * frame) {
    const FrameId id = frame->msg.m_id;
    // The head is read afresh on each pass because the release handler may change the list or
    // destroy the frame.
    while (FrameButtonNode * node = frame->mouse.dispatchList.Head()) {
        ASSERT(node->frame == frame);
        EventMouseData event = s_last;
        event.button = node->button;
        node->globalLink.Unlink();
        node->frameLink.Unlink();
        delete node;
        Send(frame, FRAME_MSG_BUTTON_UP, event, false);
        if (!FrameIdIsValid(id))
            return;
    }
}

void OnState (Frame * frame, uint32_t state, uint32_t changed) {
    if (FrameStateVisibilityChanged(state, changed))
        s_reroute = true;
    // Acts only when the disabled bit has just been set; enabling a frame releases nothing.
    if ((changed & state & FRAME_STATE_DISABLED) && FrameIdIsValid(frame->msg.m_id))
        FrameMouseRelease(frame);
}

// The constructor installs the hook during static initialisation, so no explicit setup call is
// needed.
struct CHooks {
    CHooks () { FrameStateSetHook(FRAME_STATE_PART_MOUSE, OnState); }
} s_hooks;

const struct {
    unsigned     id;
    EventHandler handler;
} HANDLERS[] = {
    { EVENT_MOUSE_RELATIVE, OnRelative },
    { EVENT_BUTTON_DOWN,    OnButtonDown },
    { EVENT_MOUSE_LEAVE,    OnLeave },
    { EVENT_MOUSE_MOVE,     OnMove },
    { EVENT_BUTTON_UP,      OnButtonUp },
    { EVENT_WHEEL,          OnWheel },
};

} // namespace

void FrameKeyRegisterHandlers (bool add);

namespace {

void OnCursor (const EventHandlerHdr & hdr, const void * data) {
    uint32_t show;
    if (hdr.bytes < sizeof(show)) {
        LogMsg(1, "Frame: Cursor event of %u bytes dropped", hdr.bytes);
        return;
    }
    memcpy(&show, data, sizeof(show));
    FrameShowCursor(show != 0);
}

void RegisterHandlers (bool add) {
    FrameKeyRegisterHandlers(add);
    // Adding and removing walk the same table, so an entry put there is covered in both
    // directions.
    for (const auto & entry : HANDLERS) {
        if (add)
            EventRegisterHandler(entry.id, entry.handler, 0);
        else
            EventUnregisterHandler(entry.id, entry.handler);
    }
    if (add)
        EventRegisterHandler(EVENT_CURSOR, OnCursor, 0);
    else
        EventUnregisterHandler(EVENT_CURSOR, OnCursor);
}

} // namespace

void FrameInputRegisterHandlers () {
    RegisterHandlers(true);
}

void FrameInputUnregisterHandlers () {
    RegisterHandlers(false);
}

//===========================================================================
// Record hooks
//===========================================================================
void FrameMouseClassesBuilt (Frame * frame) {
    // An ephemeral frame nested in the current one leaves it open, as with a submenu; an unrelated
    // one replaces it. The id check covers a new frame that was destroyed along with the old.
    s_reroute = true;
    if (!(frame->styles & FRAME_STYLE_EPHEMERAL))
        return;
    const FrameId id = frame->msg.m_id;
    if (s_ephemeral && !FrameRelationIsAncestor(s_ephemeral, frame))
        FrameDestroyPtr(s_ephemeral);
    if (FrameIdIsValid(id))
        s_ephemeral = frame;
}

// Gives up everything the frame holds: pressed buttons, the drag, the drop target, ownership and
// tracking. Each step may run handlers, so the slots are compared again one by one.
void FrameMouseRelease (Frame * frame) {
    const FrameId id = frame->msg.m_id;
    ReleaseButtons(frame);
    if (!FrameIdIsValid(id))
        return;
    if (frame == s_dragSource) {
        s_dropAnswer = 0;
        DragEnd(s_last);
    }
    if (frame == s_dragTarget)
        SetTarget(nullptr);
    if (frame == s_owner)
        SetOwner(nullptr);
    if (frame == s_nonclient) {
        FrameNonclientLeave(frame);
        if (s_nonclient == frame)
            s_nonclient = nullptr;
    }
    // Disabling leaves the ephemeral frame in place. On destruction the nearest ephemeral ancestor
    // takes over, so closing a submenu leaves its parent menu next in line.
    if (frame->state.Test(FRAME_STATE_DESTROYING) && frame == s_ephemeral) {
        Frame * ancestor = FrameRelationGetParent(frame);
        while (ancestor && !(ancestor->styles & FRAME_STYLE_EPHEMERAL))
            ancestor = FrameRelationGetParent(ancestor);
        s_ephemeral = ancestor;
    }
}

void FrameMousePartDestroy (Frame * frame) {
    // The slots are raw pointers, so one still naming this frame would dangle once the frame is
    // gone.
    ASSERT(!frame->mouse.dispatchList.Head());
    ASSERT(frame != s_dragSource);
    ASSERT(frame != s_dragTarget);
    ASSERT(frame != s_ephemeral);
    ASSERT(frame != s_owner);
    ASSERT(frame != s_nonclient);
    ASSERT(!frame->mouse.buttonState);
    s_reroute = true;
}

// One key press undoes one thing, a drag before an ephemeral frame. False tells the caller that
// the key was not used.
bool FrameMouseCancelKey (uint32_t key) {
    if (key != FRAME_KEY_CODE_CANCEL)
        return false;
    if (s_dragSource) {
        s_dropAnswer = 0;
        DragEnd(s_last);
        return true;
    }
    if (s_ephemeral) {
        FrameDestroyPtr(s_ephemeral);
        return true;
    }
    return false;
}

void FrameMouseSetFlagsPtr (Frame * frame, uint32_t set, uint32_t clear) {
    // Clear is applied before set, so a bit in both ends up set. Flags 6 with set 1 and clear 3
    // become 5.
    frame->mouse.flags = set | (frame->mouse.flags & ~clear);
    s_reroute = true;
}

Frame * FrameMouseGetOwner () {
    return s_owner;
}

void FrameMouseReset () {
    s_last = { EVENT_BUTTON_NONE, 0, INFINITY, INFINITY, 0, 0 };
    s_reroute = false;
}

//===========================================================================
// Public calls
//===========================================================================
void FrameSetMouseFlags (FrameId frameId, uint32_t set, uint32_t clear) {
    FrameMouseSetFlagsPtr(FrameFromPublicId(frameId), set, clear);
}

FrameId FrameGetMouseFrame () {
    return FrameGetId(s_owner);
}

// The pointer refers to a local message in Send, so it must not be kept after the notification
// returns.
const FrameMouseMsg * FrameNotifyGetClick (const FrameNotifyMsg & notify) {
    return notify.notifyId == FRAME_NOTIFY_CLICKED ? (const FrameMouseMsg *)notify.value1 : nullptr;
}

bool FrameNotifyIsClick (const FrameNotifyMsg & notify, uint32_t button) {
    const FrameMouseMsg * press = FrameNotifyGetClick(notify);
    return press && press->button == button;
}

bool FrameMouseBeginRelative (unsigned button) {
    return EventMouseBeginRelative(button);
}

void FrameSetDragTarget (FrameId frameId, bool on) {
    FrameMouseSetFlagsPtr(FrameFromPublicId(frameId), on ? FRAME_MOUSE_DROP : 0, on ? 0 : FRAME_MOUSE_DROP);
}

// With a byte count the data is copied and DragEnd frees the copy. With 0 bytes only the pointer
// is kept, and the caller's data must outlive the drag.
void FrameDragBegin (FrameId sourceFrameId, uint32_t button, uint32_t flags, uint32_t value, const void * data,
    unsigned bytes) {
    Frame * source = FrameFromPublicId(sourceFrameId);
    if (s_dragSource) {
        s_dropAnswer = 0;
        DragEnd(s_last);
        // Ending the previous drag runs its source's handler, which may destroy the new source.
        if (!FrameIdIsValid(sourceFrameId))
            return;
    }
    s_dragSource = source;
    s_dragButton = button;
    s_dragFlags = flags;
    s_dragValue = value;
    s_dropAnswer = (uint32_t)-1;
    if (bytes) {
        uint8_t * copy = new uint8_t[bytes];
        memcpy(copy, data, bytes);
        s_dragData = copy;
    }
    else {
        s_dragData = const_cast<void *>(data);
    }
    s_dragBytes = bytes;
    if (source != s_owner)
        SetOwner(source);
    // Routing at once finds and asks the target under the mouse without waiting for a move.
    Route(s_last);
}

void FrameDragCancel () {
    s_dropAnswer = 0;
    DragEnd(s_last);
}

void FrameMouseUpdate () {
    // The stale mark is taken into a local first, so it is consumed even when s_reroute alone
    // would cause the routing.
    const bool stale = FrameDrawOrderTakeStale();
    if (stale || s_reroute)
        Route(s_last);
}
