// Error dialogs: an error record of the servers or of the client's own transactions
// becomes a small frame holding a message dialog, with the error's code appended. The
// frame reports the player's answer to its parent as notification 6.
//
// Least form: every error shows the generic text (1272) with its code written "%03u"
// (text 1240); the texts by category and code, the server addresses and the question
// and retry forms come with the full module.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const unsigned UI_ERROR_RECORD_BYTES = 84;
const uint32_t UI_ERROR_CATEGORY_ERROR    = 29;
const uint32_t UI_ERROR_CATEGORY_MAP_LEFT = 31;

uint32_t UiErrorDlgProc (const FrameMsgHdr & hdr, void * data, void * result);
// The dialog for an error record of a category; record holds at least the u32 code.
FrameId  UiErrorShow (FrameId parent, uint32_t childCode, uint32_t category, const void * record, unsigned bytes);
FrameId  UiErrorShowCode (FrameId parent, uint32_t childCode, uint32_t code);
// A message dialog with a coded text (style 0xA0, 0x10A0 with longText, plus 0x2000 with flag).
FrameId  UiMessageBoxCreate (FrameId parent, uint32_t childCode, const wchar_t coded[], bool longText, bool flag);

const uint32_t UI_TEXT_ERROR_GENERIC = 1272;
const uint32_t UI_TEXT_ERROR_CODE    = 1240;    // parameter 10 the text, 8 the code
