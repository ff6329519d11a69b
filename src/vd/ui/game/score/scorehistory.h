// The score history chart: one coloured line per team showing a score column over the
// match, on a dark background with three dashed guide lines and a time axis marked and
// labelled every 32 units (30 seconds). It draws itself through an orthographic view of
// the visible time window {offset, 0, offset + width, height}; y grows upwards.
//
// Samples lie SCORE_HISTORY_SPACING apart, sample k at x = k x spacing, so the line stays
// on its own axis (32 units, 15 samples, 30 seconds). Only the visible window's samples
// are built, into one dynamic geometry set per team, lazily at the next frame message 67
// after a data or scroll change.
//
// Messages: 70 {series index, enabled}, 71 {score type}, 72 {scroll}; notification 6 to
// the parent with the scroll extent (ScoreHistoryExtent). Game thread only. A series
// index past the team list is logged and dropped; a negative scroll or a score type of 3
// or more asserts (the caller's own values).
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const float    SCORE_HISTORY_SPACING    = 32.0f / 15.0f;
const float    SCORE_HISTORY_BASE       = 12;       // the plot's foot above the bottom edge
const float    SCORE_HISTORY_HALF_WIDTH = 1.5f;
const uint32_t SCORE_HISTORY_MARK       = 32;       // axis mark and label spacing
const uint32_t SCORE_HISTORY_MARK_SECONDS = 30;
const uint32_t SCORE_HISTORY_MAX_VALUE  = 255;
const uint32_t SCORE_HISTORY_MSG_ENABLE = FRAME_MSG_EX;        // {series index, enabled}
const uint32_t SCORE_HISTORY_MSG_TYPE   = FRAME_MSG_EX + 1;    // {score type}
const uint32_t SCORE_HISTORY_MSG_SCROLL = FRAME_MSG_EX + 2;    // {scroll}
const uint32_t SCORE_HISTORY_NOTIFY_EXTENT = 6;
const uint32_t SCORE_HISTORY_TYPES      = 3;        // score columns: below CHAR_SCORES_TEAM
#if defined(VD_TEST_BUILD)
// What the last draw took: the team lines drawn, and the lines built so far.
struct ScoreHistoryDrawnForTest {
    uint32_t teamsDrawn;
    uint32_t linesBuilt;
};
const uint32_t SCORE_HISTORY_MSG_DRAWN_FOR_TEST = FRAME_MSG_EX + 10;   // result: ScoreHistoryDrawnForTest
#endif

// Vertex format position | texture set 0.
struct ScoreHistoryVertex {
    float x, y, z;
    float u, v;
};

// How far the chart scrolls with `samples` samples in a window `width` wide:
// max(ceil(samples x spacing - width), 0).
uint32_t ScoreHistoryExtent (uint32_t samples, float width);
// The first sample drawn at a scroll offset: floor(offset / spacing).
uint32_t ScoreHistoryFirstSample (uint32_t offset);
// The line's vertex and index counts from sample `first` of `samples`: 3n - 2 and
// 9n - 12 for n = min(floor(width), samples - first) samples, none below two.
void     ScoreHistoryBudget (uint32_t samples, uint32_t first, float width, uint32_t * vertices,
    uint32_t * indices);
// The ribbon of half-width 1.5 around samples[first..] at the offset's window: exactly
// the budget's vertices and indices (the caller sizes both). Values above 255 draw at 255.
void     ScoreHistoryBuildRibbon (const uint32_t samples[], uint32_t count, uint32_t offset, float width,
    float height, ScoreHistoryVertex vertices[], uint16_t indices[]);
// "%u:%02u:%02u" from an hour on, else "%02u:%02u"; the length written.
unsigned ScoreHistoryFormatTime (uint32_t seconds, wchar_t out[16]);
// The labels' first x for an offset (rounded down to a mark) and the seconds at an x.
uint32_t ScoreHistoryLabelStart (uint32_t offset);
uint32_t ScoreHistoryLabelSeconds (uint32_t x);

// Create parameter: the score type (u32).
uint32_t ScoreHistoryProc (const FrameMsgHdr & hdr, void * data, void * result);
