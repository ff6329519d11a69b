// Art helpers and small frame procedures of the interface.
//
// So far the window buttons of the root frame ("BtnExit", "BtnRestore", "BtnMin"): the
// engine's button drawn with one of six 21 x 21 images of archive file 143762 (image b
// pushed, b - 1 at rest; b = 5 for style 0x800000, 3 for style 0x1000000, else 1).
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t UI_WINDOW_BUTTON_STYLE_MIN     = 0x800000;
const uint32_t UI_WINDOW_BUTTON_STYLE_RESTORE = 0x1000000;
const uint32_t UI_FILE_WINDOW_BUTTONS         = 143762;

uint32_t UiWindowButtonProc (const FrameMsgHdr & hdr, void * data, void * result);
// The image a window button shows: by its styles and whether it is pushed.
uint32_t UiWindowButtonImage (uint32_t styles, bool pushed);
