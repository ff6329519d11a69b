// The delete confirmation of the character select screen (its child 15, style 0x30,
// with UiCtlDlgProc added; create param: the address of the character's name). The
// player types the name (tidied as names are, then compared case-sensitively) before
// confirm works; confirm tells the select screen 6 {name}, cancel 7, and the dialog
// goes. Its children and behaviour are those of a gmnameconfirm.h prompt.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t CharDeleteDlgProc (const FrameMsgHdr & hdr, void * data, void * result);
// Notifications to the select screen: those of the prompt (gmnameconfirm.h).
const uint32_t UI_CHAR_DELETE_NOTIFY_CONFIRMED = 6;     // value1: the name
const uint32_t UI_CHAR_DELETE_NOTIFY_CANCELLED = 7;
