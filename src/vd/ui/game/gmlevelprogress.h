// The level progress window: a thin bar of how far the character's experience has come
// through its current bracket (full at the last), captioned with the character's level
// (text 821), and a tip bubble shown after the level changes until the player dismisses
// it (flag preference 49, so it stays away across runs). The tip sits on the side of the
// bar that faces the middle of the screen. Clicking the bar targets the player's own
// character and, with the call-out key, calls its experience out.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t LEVEL_PROGRESS_CHILD_TIP  = 0;
const uint32_t LEVEL_PROGRESS_CHILD_BAR  = 1;
const unsigned LEVEL_PROGRESS_PREF_TIP   = 49;
const uint32_t LEVEL_PROGRESS_TEXT       = 821;
const uint32_t LEVEL_PROGRESS_TEXT_TIP   = 822;

uint32_t GmLevelProgressProc (const FrameMsgHdr & hdr, void * data, void * result);
