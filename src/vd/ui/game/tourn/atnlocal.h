// What the tournaments window's files share (see atn.h).
#pragma once
#include "vd/ui/game/tourn/atn.h"

const uint32_t ATN_TEXT_LITERAL    = 8;
const uint32_t ATN_COLOR_TEXT      = 0xFFF0F0F0;
const uint32_t ATN_COLOR_SELECTED  = 0xFFFFEAB8;
const uint32_t ATN_COLOR_INACTIVE  = 0xFFA0A0A0;

// The tournament detail: message 71 {id} sets the tournament, 70 rebuilds its lines.
uint32_t AtnTournDetailProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t ATN_DETAIL_MSG_REBUILD = 70;
const uint32_t ATN_DETAIL_MSG_SET     = 71;     // value: tournament id, 0 none
