// The in-game store (child 4 of the Game frame).
//
// Least form: an empty frame; its notification 6 (closed) reaches the Game frame when
// it comes.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t StoreProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t STORE_NOTIFY_CLOSED = 6;
