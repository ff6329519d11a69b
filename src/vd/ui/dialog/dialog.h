// The client shell's small dialogs: the network wait dialog and the options window's
// class on the root frame.
//
// Least forms: the wait dialog is the engine's message dialog with its text and a
// Cancel button (notification 7) shown at once; the options class passes everything on
// (the options window and the exit question come with the option pages).
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// The network wait dialog, created with FrameCreate (parent, 0, child code,
// DlgNetCancelProc, no create param): its cancel raises notification 7 to the parent.
uint32_t DlgNetCancelProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t DLG_NET_CANCEL_TEXT = 342;

// The class the root frame carries on top of its own for the options window.
uint32_t UiOptionsClassProc (const FrameMsgHdr & hdr, void * data, void * result);
