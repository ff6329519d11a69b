// The key capture field of the key-binding page: a game edit box in which the player
// presses the key to bind. It shows the key's name and raises notification 12 with the
// key code instead of typing; key 18 (Backspace) clears a filled field (notification 12
// with -1). While it has the focus, key 9 and keys 32-43 reach it before the frames that
// registered them.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t DLG_KEYCAPTURE_NOTIFY_KEY = 12;      // value1: the key code, or -1 when cleared
const int32_t  DLG_KEYCAPTURE_CLEARED    = -1;

uint32_t DlgKeyCaptureProc (const FrameMsgHdr & hdr, void * data, void * result);
