// Score boxes: a heads-up panel of up to six boxes (one per team or objective), each with
// a caption, a team-tinted icon, a name and an optional countdown, placed along the
// screen edge nearest to the panel. The mission client feeds them: UI_MSG_SCORE_SET
// creates or updates the box of its index, UI_MSG_SCORE_REMOVED destroys it.
//
// The record's eight values by position: flags (0x01 name in text style 10, 0x02 show
// the countdown, 0x04 tooltip look), a word not read, caption, caption colour, name, name
// colour, icon (0-10, 14, 16, 17 an image; 18 none; others remove the icon), team colour.
//
// Boxes 1, 0 and 2 stand in a row centred on box 0 along the edge, 4 and 5 as a centred
// pair, box 3 one step toward the screen's centre; other indices are made but not placed.
//
// Game thread only. A record without values is logged and dropped.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t SCORE_BOX_PANEL_RIGHT = 0x1;     // the panel's centre in the screen's right half
const uint32_t SCORE_BOX_PANEL_LOWER = 0x2;     // below the screen's middle
const uint32_t SCORE_BOX_PANEL_TALL  = 0x4;     // taller than wide
const uint32_t SCORE_BOX_PLACED      = 6;       // boxes 0..5 are placed
const float    SCORE_BOX_WIDTH       = 150;
const float    SCORE_BOX_HEIGHT      = 100;
const float    SCORE_BOX_ICON        = 52;
const uint32_t SCORE_BOX_ICON_NONE   = 18;
const uint32_t SCORE_BOX_MSG_UPDATE  = FRAME_MSG_EX;    // UiMsgScore *

// Frame coordinates (y grows upwards).
uint32_t ScoreBoxPanelFlags (const FramePointF & centre, const FrameSizeF & root, const FrameSizeF & panel);
// The lower-left corner of box `code` of height boxHeight in a panel of the size; false
// for a box the layout does not place.
bool     ScoreBoxPanelPosition (uint32_t flags, const FrameSizeF & panel, uint32_t code, float boxHeight,
    FramePointF * at);
// The panel's measure: 308 x 316 taller than wide, else 466 x 208.
FrameSizeF ScoreBoxPanelMeasure (bool tall);
// Whether an icon value selects an image of the icon list.
bool     ScoreBoxIconListed (uint32_t icon);

uint32_t ScoreBoxProc (const FrameMsgHdr & hdr, void * data, void * result);       // the panel
uint32_t ScoreBoxItemProc (const FrameMsgHdr & hdr, void * data, void * result);   // one box
