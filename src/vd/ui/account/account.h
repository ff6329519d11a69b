// The account screens of the pre-game: account creation (child 1 of the Game frame),
// account editing (child 2) and the offer of concise skill descriptions (child 7).
//
// Least forms: empty frames that keep their create style and value; the screens raise
// the notifications the Game frame handles (6 done, 7 back) when they come.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t AccountCreateProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t AccountEditProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t ConciseSkillOfferProc (const FrameMsgHdr & hdr, void * data, void * result);
// The account screens' dialog for an ended session (error 14): 6 logs in again, 7 does
// not. Least form: a message dialog with the generic error text, OK and Cancel.
uint32_t AccountRetryDlgProc (const FrameMsgHdr & hdr, void * data, void * result);
