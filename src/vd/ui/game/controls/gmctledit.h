// The game edit box of the game's windows: the shell's edit box (UiCtlEditBoxProc) that
// lets the keyboard focus go after the confirm (notification 9), cancel (10) and tab (11)
// keys, unless its class flags keep it for that key (GM_CTL_EDIT_KEEP_*, given with
// FrameSetClassFlags).
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t GM_CTL_EDIT_KEEP_ON_ENTER  = 0x1;
const uint32_t GM_CTL_EDIT_KEEP_ON_ESCAPE = 0x2;
const uint32_t GM_CTL_EDIT_KEEP_ON_TAB    = 0x4;

uint32_t GmCtlEditProc (const FrameMsgHdr & hdr, void * data, void * result);
