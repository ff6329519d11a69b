// The map windows of the game view.
//
// Least form until the world map exists: its frame is an empty frame.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// The world map, child 133 of the game view; message 70 with 1 as it opens, 0 as it closes.
uint32_t GmMapWorldProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t GM_MAP_WORLD_MSG_SHOW = FRAME_MSG_EX;
