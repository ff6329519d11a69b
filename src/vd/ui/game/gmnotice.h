// Notices of the social interface that the game view opens for the game's news: the
// dialogue entries of the NPC dialogue queues (children 92 and 93), the unlock blurbs
// ("UnlockBlurb", child 97), the quest and mission completion notice (child 8), the
// promotion dialog. (The party redirect, child 90, is the party windows' PtRedirectProc.)
//
// Least form until the social windows exist: a queued entry stays shown for its reading
// time and then finishes (so the HUD's other queues go on); the completion notice fades
// away after a while; the promotion dialog is an empty frame that keeps its kind as its
// user data, the redirect an empty frame.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// A queued dialogue line (create param: the dialogue line record of UI message
// 0x1000000C, valid only while it is created).
uint32_t GmDialogueEntryProc (const FrameMsgHdr & hdr, void * data, void * result);

// A queued unlock blurb: kind 0..3 (what was unlocked) and the message's record, valid
// only while it is created.
struct GmUnlockBlurb {
    uint32_t     kind;
    const void * data;
};
uint32_t GmUnlockBlurbProc (const FrameMsgHdr & hdr, void * data, void * result);

// The completion notice: sent UI messages 0x10000150..0x10000154 with their records.
uint32_t GmQuestCompleteProc (const FrameMsgHdr & hdr, void * data, void * result);

// The promotion dialog: kind 0..2 (0x10000144 + kind) and the message's record, valid
// only while it is created.
struct GmPromotion {
    uint32_t     kind;
    const void * data;
};
uint32_t GmPromotionProc (const FrameMsgHdr & hdr, void * data, void * result);
