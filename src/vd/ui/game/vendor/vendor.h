// The vendor window: the one window through which a non-player character's services
// are offered. The game view creates it (VnFrameTabsProc) and hands it each service the
// server opens (the character client's dialog post, CHAR_UI_MSG_DIALOG) as message
// VN_MSG_ADD_SERVICE; the window adds one tab per service, whose page the page table
// gives by service kind (VnPageGetDef: null for a kind without a page). Pages send their
// requests through the character client (CharCliTransact), keep their action button
// disabled while a request is pending and learn the outcome from CHAR_UI_MSG_SERVICE_REFUSED
// {service, reason}, CHAR_UI_MSG_SERVICE_DONE {service} or CHAR_UI_MSG_LIST_ITEM_REPLACED.
//
// The pages and the building blocks they share are the family's own (vnlocal.h).
//
// Server data (kinds, counts, item ids, prices, trophies) is checked: what cannot be
// shown is logged and dropped.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"

// A service description: the head of the character client's dialog post. Item-list
// services carry a CharCliDialogBody (scale = price factor, count and values = the
// goods, text = the offer, first = the trophy sample).
typedef CharCliDialogHeader VnTabDesc;


// Window messages.
const uint32_t VN_MSG_ADD_SERVICE   = 70;       // data: const VnTabDesc *

struct VnPageDef {
    FrameProc proc;             // null: the kind has no page
    TextId    title;
};
// The page table's row of a service kind; null for kind 7 and kinds above 16, which
// the window ignores.
const VnPageDef * VnPageGetDef (uint32_t service);

uint32_t VnFrameTabsProc (const FrameMsgHdr & hdr, void * data, void * result);
