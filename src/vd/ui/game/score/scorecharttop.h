// The score chart window: the score history chart (child 0, "History") with a choice of
// score type (child 1, "ScoreDroplist") and a scroll bar along time (child 2,
// "Scrollbar"). The scroll bar follows the newest scores while it stands at its end.
// The score type last chosen is remembered for the program's run.
//
// Message 70 {series index, enabled} goes on to the chart. Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t SCORE_CHART_CHILD_HISTORY   = 0;
const uint32_t SCORE_CHART_CHILD_TYPES     = 1;
const uint32_t SCORE_CHART_CHILD_SCROLLBAR = 2;
const int32_t  SCORE_CHART_STEP            = 32;
const int32_t  SCORE_CHART_PAGE            = 128;

// The scroll bar's answer to a new extent v of the chart: its new maximum (v + 32), and
// when it stood at its old end and below v, the position it follows to (true).
bool     ScoreChartFollow (int32_t position, int32_t oldMaximum, uint32_t extent, int32_t * maximum,
    int32_t * newPosition);
// The score type of drop-list row `row` and the row that shows a type.
uint32_t ScoreChartRowType (uint32_t row);
uint32_t ScoreChartTypeRow (uint32_t type);
uint32_t ScoreChartGetLastType ();

uint32_t ScoreChartProc (const FrameMsgHdr & hdr, void * data, void * result);
