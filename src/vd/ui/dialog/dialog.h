// The client shell's small dialogs: the network wait dialog and the options window's
// class on the root frame.
//
// Least form: the options class passes everything on (the options window and the exit
// question come with the option pages).
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// The network wait dialog, created with FrameCreate (parent, 0, child code,
// DlgNetCancelProc, no create param): the game's message dialog with text 342 and a
// Cancel button (text 24, notification 7 to the parent), hidden until the wait has lasted
// 3 seconds (at once with the parameter flag PARAM_FLAG_WAIT_AT_ONCE), then shown with the
// keyboard focus. It stays until its creator destroys it.
uint32_t DlgNetCancelProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t DLG_NET_CANCEL_TEXT        = 342;
const uint32_t DLG_NET_CANCEL_BUTTON_TEXT = 24;
const float    DLG_NET_CANCEL_DELAY_S     = 3.0f;

// The class the root frame carries on top of its own for the options window.
uint32_t UiOptionsClassProc (const FrameMsgHdr & hdr, void * data, void * result);
