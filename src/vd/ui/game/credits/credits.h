// The credits: the rolling credits over the game view (child 2), and the chapter credits
// in a dialog (child 3); message 70 carries what to roll (the chapter credits: 5).
//
// Least form until the credits exist: an empty frame that keeps message 70's value as
// its user data.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t GmCreditsProc (const FrameMsgHdr & hdr, void * data, void * result);
