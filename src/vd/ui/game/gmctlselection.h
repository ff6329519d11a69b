// The selection highlight control of the skills interface: the highlight art around its
// frame while it is on.
//
// Least form until the skills interface exists: on or off, drawn with the shared
// highlight art; nothing else.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t GM_CTL_SELECTION_MSG_SET = 70;     // value: on (non-zero) or off

uint32_t GmCtlSelectionProc (const FrameMsgHdr & hdr, void * data, void * result);
