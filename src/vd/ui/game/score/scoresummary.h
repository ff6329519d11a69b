// The score summary of a finished match (child 100 of the game view): created with the
// summary's record, later records arrive as message 70.
//
// Least form until the score windows exist: an empty frame.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t ScoreSummaryProc (const FrameMsgHdr & hdr, void * data, void * result);
