// The time-out dialog: a message dialog with two buttons (4 and 6) that shows its text
// with the seconds left and, when the count reaches zero, raises notification 9 and
// destroys itself. The create param is a pointer whose first word is the coded text.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t DLG_TIMEOUT_NOTIFY_EXPIRED = 9;
const uint32_t DLG_TIMEOUT_TEXT           = 1416;   // the text with the seconds left

uint32_t DlgTimeoutProc (const FrameMsgHdr & hdr, void * data, void * result);
// Starts the count-down; its first step (the text with every second left) comes at once.
void     DlgTimeoutStart (FrameId frameId, unsigned seconds);
