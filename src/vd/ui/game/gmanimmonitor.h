// The animation monitor: a developer's panel over the game view ("AnimMonitor", child 0)
// listing the animations of an agent; the view forwards it UI message 0x10000015.
//
// Least form until the monitor exists: an empty frame.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t GmAnimMonitorProc (const FrameMsgHdr & hdr, void * data, void * result);
