// The hint entry: one short tutorial box in the game view's "Hint" queue (a text, with a
// picture or a skill icon on the side nearest the screen's edge). It reads its time from
// the text (or the hint's own), waits for its turn, fades in, stays and fades out.
//
// Its create param is the hint (const UiMsgHint *, vd/ui/uimsg.h): the key, the coded
// text, the picture's archive file id (value; 0 none), the milliseconds (0: from the
// text) and the kind (flags; 6..13 name skill bar slot kind - 6 of the controlled
// character, whose skill is shown instead of a picture).
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// Broadcast with the hint's kind when a hint shows.
const uint32_t UI_MSG_HINT_SHOWN = 0x1000019A;

uint32_t GmHintProc (const FrameMsgHdr & hdr, void * data, void * result);
