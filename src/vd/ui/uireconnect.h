// The reconnect dialog: offers to rejoin the game the player was in.
//
// Least form: the engine's message dialog with the message and OK (notification 6,
// rejoin) and Cancel (notification 7) buttons; the countdown comes with the full dialog.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// The create param.
struct DlgReconnectParam {
    uint32_t        countdown;      // non-zero: Yes starts disabled for 3 seconds
    const wchar_t * message;        // coded
};

uint32_t DlgReconnectProc (const FrameMsgHdr & hdr, void * data, void * result);
