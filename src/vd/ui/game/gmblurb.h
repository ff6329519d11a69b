// The blurb entry: the one entry of the game view's "Blurb" queue, showing the short
// story lines the character client collects (CharCliTextValueEnum; each arrival is
// CHAR_UI_MSG_NOTE_ADDED, the end CHAR_UI_MSG_NOTES_CLEARED). Lines are a list, bulleted
// from the second on; a heading line (value 1) has no bullet. It fades in when lines
// arrive, stays 21 s and fades out; the server can end it early (the next line then
// starts a fresh list, as a line of value 2 does), and a double click closes it.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t GmBlurbProc (const FrameMsgHdr & hdr, void * data, void * result);
