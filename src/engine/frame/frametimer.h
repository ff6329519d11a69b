// The timer part of the frame record: one-shot countdowns advanced by rendered time.
// Private to engine/frame.
#pragma once
#include <cstdint>
#include "base/rtl/list.h"

struct Frame;
struct FrameTimerNode;

struct FrameTimerPart {
    FrameTimerPart ();
    Frame *                   frame;        // null in an iteration marker
    TLink<FrameTimerPart>     link;         // in the list of frames with timers while it has any
    TList<FrameTimerNode>     timers;       // in the order set
    uint32_t                  walk;         // the last walk of FrameTimersUpdateAll that visited it
};

void FrameTimersAdd (FrameTimerPart * part, uint32_t timerId, float seconds);
void FrameTimersKill (FrameTimerPart * part, uint32_t timerId);
// Once per render with the raw elapsed seconds of the last tick.
void FrameTimersUpdateAll (float seconds);
void FrameTimersDestroy (FrameTimerPart * part);
