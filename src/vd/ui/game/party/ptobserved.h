// The observed-parties bar of observer mode (the game view's child 88,
// "ObservedPartiesHud"): compact rosters of the parties the observed game reports, most
// watched first, side by side in columns of at least 220 units, anchored to the nearer
// screen edges. While the mouse is over the list its contents hold still; the next
// report after it leaves applies.
//
// Game thread only. Team tokens without a party are skipped; a report that has a count
// but no tokens is logged and dropped.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t PT_OBSERVED_CHILD_LIST   = 0;
const uint32_t PT_OBSERVED_ROSTER_FIRST = 0x1000000;    // + party id: a party's roster
const float    PT_OBSERVED_COLUMN       = 220;
const float    PT_OBSERVED_MEASURE_COLUMN = 280;
const float    PT_OBSERVED_GAP          = 4;
const uint32_t PT_OBSERVED_MSG_IDS      = FRAME_MSG_EX;   // result: const TArray<uint32_t> * (the list's parties)

// How many rosters a list of count parties shows at a width.
unsigned PtObservedColumns (float width, unsigned count);

uint32_t PtObservedPartiesHudProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t PtObservedPartiesListProc (const FrameMsgHdr & hdr, void * data, void * result);
