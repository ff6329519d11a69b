// The cinematic effects over the game view: letterbox bars, captions and the skip button.
//
// Least form until cinematics play: a frame that shows nothing and takes no mouse input.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// Child 1 of the game view.
uint32_t GmCinematicEffectsProc (const FrameMsgHdr & hdr, void * data, void * result);
