// The reconnect dialog: offers to rejoin the game the player was in.
//
// Least form: the engine's message dialog with the text and OK (notification 6, rejoin)
// and Cancel (notification 7) buttons; the countdown comes with the full dialog.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/text/text.h"

uint32_t DlgReconnectProc (const FrameMsgHdr & hdr, void * data, void * result);
FrameId  DlgReconnectCreate (FrameId parent, uint32_t childCode, uint32_t styles, TextId text);
