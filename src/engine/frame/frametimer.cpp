// Frame timers: one-shot countdowns advanced by the raw time of each render.
//
// Handlers of message 55 may set and kill timers and create and destroy frames, so both
// walks run behind iteration markers: a marker node in the frame's list (seconds
// infinity, it never expires) and a marker part in the list of frames with timers.
// A timer set while timers advance counts from the next render: nodes set during the
// walk carry the walk's serial and are passed over, and a frame is visited once per walk.
#include <cmath>
#include <cstdint>
#include "base/rtl/err.h"
#include "base/rtl/pool.h"
#include "engine/frame/frame_local.h"

struct FrameTimerNode {
    uint32_t              id;
    float                 seconds;      // the delay; infinity in a marker
    float                 elapsed;
    uint32_t              serial;       // the walk during which it was set, 0 outside one
    TLink<FrameTimerNode> link;
};

namespace {

class CTimerFrameList : public TList<FrameTimerPart> {
public:
    CTimerFrameList () { SetLinkOffset(&FrameTimerPart::link); }
};

CTimerFrameList s_frames;           // frames in the order they last set a timer
CPool           s_nodePool;
uint32_t        s_walkSerial;       // of the running walk; 0 when none runs
uint32_t        s_lastSerial;

FrameTimerNode * NewNode () {
    void * block = s_nodePool.Alloc(sizeof(FrameTimerNode), "FrameTimerNode");
    return new (block) FrameTimerNode();
}

void FreeNode (FrameTimerNode * node) {
    node->~FrameTimerNode();
    s_nodePool.Free(node);
}

bool IsMarker (const FrameTimerNode * node) {
    return std::isinf(node->seconds);
}

// Advances one frame's timers; false when the frame died meanwhile.
bool Update (FrameTimerPart * part, float dt) {
    FrameTimerNode marker;
    marker.id = 0;
    marker.seconds = INFINITY;
    marker.elapsed = 0;
    marker.serial = 0;
    part->timers.LinkHead(&marker);
    while (FrameTimerNode * node = part->timers.Next(&marker)) {
        part->timers.Link(&marker, LIST_LINK_AFTER, node);
        if (IsMarker(node) || node->serial == s_walkSerial)
            continue;
        node->elapsed += dt;
        if (node->seconds > node->elapsed)
            continue;
        FrameMsgTimer msg = { node->id, node->elapsed };
        part->timers.Unlink(node);
        FreeNode(node);
        bool hasTimers = false;
        for (FrameTimerNode * n = part->timers.Head(); n && !hasTimers; n = part->timers.Next(n))
            hasTimers = !IsMarker(n);
        if (!hasTimers)
            part->link.Unlink();
        const FrameId id = part->frame->msg.m_id;
        FrameMsgSend(part->frame, FRAME_MSG_TIMER, &msg, nullptr);
        if (!FrameIdIsValid(id))
            return false;       // the marker went with the list
    }
    marker.link.Unlink();
    return true;
}

} // namespace

FrameTimerPart::FrameTimerPart () : frame(nullptr), walk(0) {
    timers.SetLinkOffset(&FrameTimerNode::link);
}

void FrameTimersAdd (FrameTimerPart * part, uint32_t timerId, float seconds) {
    ASSERT(seconds >= 0);
    ASSERT(seconds < (float)HUGE_VAL);
    FrameTimerNode * node = NewNode();
    node->id = timerId;
    node->seconds = seconds;
    node->elapsed = 0;
    node->serial = s_walkSerial;
    part->timers.LinkTail(node);
    s_frames.LinkTail(part);
}

void FrameTimersKill (FrameTimerPart * part, uint32_t timerId) {
    bool hasTimers = false;
    for (FrameTimerNode * node = part->timers.Head(), * next; node; node = next) {
        next = part->timers.Next(node);
        if (IsMarker(node))
            continue;
        if (node->id == timerId) {
            part->timers.Unlink(node);
            FreeNode(node);
        }
        else
            hasTimers = true;
    }
    if (!hasTimers)
        part->link.Unlink();
}

void FrameTimersUpdateAll (float seconds) {
    ASSERT(!s_walkSerial);
    s_walkSerial = ++s_lastSerial ? s_lastSerial : ++s_lastSerial;
    FrameTimerPart marker;
    s_frames.LinkHead(&marker);
    // Frames that set a timer during the walk move behind the marker again: each is
    // visited once, so nothing advances twice in one render.
    while (FrameTimerPart * part = s_frames.Next(&marker)) {
        s_frames.Link(&marker, LIST_LINK_AFTER, part);
        if (!part->frame || part->walk == s_walkSerial)
            continue;
        part->walk = s_walkSerial;
        Update(part, seconds);
    }
    marker.link.Unlink();
    s_walkSerial = 0;
}

void FrameTimersDestroy (FrameTimerPart * part) {
    while (FrameTimerNode * node = part->timers.Head()) {
        part->timers.Unlink(node);
        if (!IsMarker(node))
            FreeNode(node);
    }
    part->link.Unlink();
}

//===========================================================================
// Public calls
//===========================================================================
void FrameTimerSet (FrameId frameId, uint32_t timerId, float seconds) {
    ASSERT(frameId);
    ASSERT(seconds >= 0);
    ASSERT(seconds < (float)HUGE_VAL);
    FrameTimersAdd(&FrameFromId(frameId)->timers, timerId, seconds);
}

void FrameTimerKill (FrameId frameId, uint32_t timerId) {
    ASSERT(frameId);
    FrameTimersKill(&FrameFromId(frameId)->timers, timerId);
}
