// The selection highlight: a frame laid over a list entry, button or slot that draws the
// hover and selection art around its content while either state is on. It takes no
// mouse, so the frames below it keep theirs.
//
// Messages: GM_CTL_SELECTION_MSG_HIGHLIGHT and GM_CTL_SELECTION_MSG_SELECT, each with a
// boolean value; a change redraws the art (both off: none).
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t GM_CTL_SELECTION_MSG_HIGHLIGHT = 70;     // value: highlighted (non-zero) or not
const uint32_t GM_CTL_SELECTION_MSG_SELECT    = 71;     // value: selected (non-zero) or not

uint32_t GmCtlSelectionProc (const FrameMsgHdr & hdr, void * data, void * result);
