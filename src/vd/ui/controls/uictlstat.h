// Stat rows of the game's panels: a name on the left and a value on the right, with the
// value's text class, a header with art and title, and a small "+" button.
//
// Game thread only. A null name or value text asserts.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t UI_CTLSTAT_CHILD_NAME   = 0;
const uint32_t UI_CTLSTAT_CHILD_VALUE  = 1;
const uint32_t UI_CTLSTAT_MSG_NAME     = 70;    // data: the coded name
const uint32_t UI_CTLSTAT_MSG_TEXT     = 71;    // data: the value's coded text
const uint32_t UI_CTLSTAT_MSG_NUMBER   = 72;    // value: a signed number
// The number texts: text 4 with the number, text 5 with the magnitude of a negative one.
const uint32_t UI_CTLSTAT_TEXT_NUMBER   = 4;
const uint32_t UI_CTLSTAT_TEXT_NEGATIVE = 5;
const float    UI_CTLSTAT_VALUE_MIN_WIDTH = 23;
const float    UI_CTLSTAT_ADD_EXTRA_WIDTH = 16;

uint32_t UiCtlStatProc (const FrameMsgHdr & hdr, void * data, void * result);
// A text (base CtlTextProc) in a border; it measures at least UI_CTLSTAT_VALUE_MIN_WIDTH.
uint32_t UiCtlStatValueProc (const FrameMsgHdr & hdr, void * data, void * result);
// Its title (FrameSetTitle) over a strip of art along the top edge.
uint32_t UiCtlStatHeaderProc (const FrameMsgHdr & hdr, void * data, void * result);
// A framed flat button labelled "+".
uint32_t UiCtlStatAddProc (const FrameMsgHdr & hdr, void * data, void * result);
