// The character statistic: a labelled number showing one of the local player's
// statistics (the create param's value, below 15), with its tooltip, following its
// changes. Statistics 9 and 13 have names; others show text 3 and are logged.
//
// Game thread only. A statistic of 15 or more asserts.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t GM_CHAR_STAT_CHILD_STAT = 0;

uint32_t GmCharStatProc (const FrameMsgHdr & hdr, void * data, void * result);
