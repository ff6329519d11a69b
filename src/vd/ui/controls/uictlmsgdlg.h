// The game's message dialog: the engine's message dialog with the game's standard
// dialog look, its coded text from the create param (a pointer whose first word is the
// coded text), button 5 labelled OK (text 23) and button 2 Cancel (text 24). Its button
// and link notifications (10, 7, 6) reach the parent as the engine raises them.
//
// Least form: centred and modal, without the game's art, and the icon styles are
// dropped (there is no icon art yet).
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t UiCtlMsgDlgProc (const FrameMsgHdr & hdr, void * data, void * result);
