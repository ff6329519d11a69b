// The game's control classes over the engine controls, in their least form: each names
// its engine control as its base and draws it as the engine does; the game's own art and
// behaviour come with the full control library.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// Drop list (base CtlDropListProc): items carry a value set with control message 83.
uint32_t UiCtlDropListProc (const FrameMsgHdr & hdr, void * data, void * result);
// Slider (base CtlSliderProc): range by control message 70, notification 7 on a change.
uint32_t UiCtlSliderProc (const FrameMsgHdr & hdr, void * data, void * result);
// Push button and check box (base CtlBtnProc): notification 6 clicked, 7 and 8 checked.
uint32_t UiCtlBtnProc (const FrameMsgHdr & hdr, void * data, void * result);
// The standard dialog class, added on top of a dialog with FrameAddClass.
uint32_t UiCtlDlgProc (const FrameMsgHdr & hdr, void * data, void * result);
// The game's message dialog: the engine's message dialog with the game's standard
// dialog look, its coded text from the create param (a pointer whose first word is the
// coded text), button 5 labelled OK (text 23) and button 2 Cancel (text 24). Its button
// and link notifications (10, 7, 6) reach the parent as the engine raises them.
//
// Least form: centred and modal, without the game's art, and the icon styles are
// dropped (there is no icon art yet).
uint32_t UiCtlMsgDlgProc (const FrameMsgHdr & hdr, void * data, void * result);
