// What the two graphics pages share beyond dlgoptgr.h.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const unsigned DLG_OPTGR_FLAG_PLAYER_RESOLUTION = 82;
const uint32_t DLG_OPTGR_TIMER_RELAYOUT         = 0;
const uint32_t DLG_OPTGR_NOTIFY_RECT_CHANGED    = 4;

// A device setting of the windowed and the full-screen mode alike.
void DlgOptGrSetBothModes (uint32_t metric, uint32_t value);
// A child's rectangle changed: one relayout on the next timer pass, however many ask.
void DlgOptGrQueueRelayout (FrameId page, bool * pending);
