// The book reader: pages of text the server opens over the game view ("Book", child 10 of
// the view); message 70 carries the book's record.
//
// Least form until the reader exists: an empty frame that keeps nothing.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t GmBookProc (const FrameMsgHdr & hdr, void * data, void * result);
