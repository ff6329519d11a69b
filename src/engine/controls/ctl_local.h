// What the controls' own files share and other modules do not: the cut of a control's
// procedure into handlers per message group.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// One handler per message group: input takes keys, focus and the mouse
// (FRAME_MSG_KEY_DOWN to FRAME_MSG_WHEEL), own the control's messages (FRAME_MSG_EX on),
// frame the frame layer's others, and input's too where input is null. Each handler
// hands what it leaves to the default procedure itself.
struct CtlMsgGroups {
    FrameProc frame;
    FrameProc input;
    FrameProc own;
};

// The control's procedure: the message goes to its group's handler.
uint32_t CtlMsgGroupsDispatch (const CtlMsgGroups & groups, const FrameMsgHdr & hdr, void * data, void * result);
