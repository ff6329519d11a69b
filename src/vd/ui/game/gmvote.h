// The vote dialog (floating dialog "Vote", row 56): the player votes against another
// player for one of six reasons. The reason chosen is kept in PREF_VALUE_VOTE and
// preselected in the next vote. Opened without the flag (the chat command), reason 3 is
// disabled with a tooltip, and a stored reason 3 shows reason 2.
//
// The create record comes from the chat or from the server's request: one without a name
// is logged and the dialog closes itself at once.
//
// Contract: game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

struct GmVoteCreate {
    uint32_t        flag;       // 0: reason 3 cannot be chosen
    const wchar_t * name;       // the player voted against
};

uint32_t GmVoteProc (const FrameMsgHdr & hdr, void * data, void * result);

const unsigned GM_VOTE_REASONS     = 6;
const uint32_t GM_VOTE_REASON_LEECH = 3;
const uint32_t GM_VOTE_CHILD_CANCEL = 6;
const uint32_t GM_VOTE_CHILD_OK     = 7;
const uint32_t GM_VOTE_CHILD_IMAGE  = 8;
const uint32_t GM_VOTE_CHILD_DESC   = 9;
const uint32_t GM_VOTE_CHILD_TEXT   = 10;
// The button of a reason (children 0 to 5 in another order).
uint32_t GmVoteReasonChild (uint32_t reason);
