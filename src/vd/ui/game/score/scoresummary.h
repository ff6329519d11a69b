// The score summary (child 100 of the game view): one white caption, or two captions in
// their teams' light colours side by side, whose changed texts pulse. Created with the
// summary's record (global message 0x10000158); later records arrive as message 70.
//
// Game thread only. A missing record is logged and leaves the summary as it was.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

struct ScoreSummaryCreate {
    uint32_t        teamColor1;     // team colour id, 0 none
    const wchar_t * text1;          // coded
    uint32_t        teamColor2;
    const wchar_t * text2;
};

const uint32_t SCORE_SUMMARY_MSG_UPDATE   = FRAME_MSG_EX;   // const ScoreSummaryCreate *
const uint32_t SCORE_SUMMARY_CHILD_TEAM1  = 0;
const uint32_t SCORE_SUMMARY_CHILD_TEAM2  = 1;
const uint32_t SCORE_SUMMARY_CHILD_PULSE1 = 2;
const uint32_t SCORE_SUMMARY_CHILD_PULSE2 = 3;
const uint32_t SCORE_SUMMARY_CHILD_SINGLE = 4;

uint32_t ScoreSummaryProc (const FrameMsgHdr & hdr, void * data, void * result);
