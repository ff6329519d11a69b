// Notices of the social interface that the game view opens for the game's news: the
// unlock blurbs ("UnlockBlurb", child 97), the quest and mission completion notice
// (child 8) and the promotion notice (child 270). The agent dialogue entries are
// gmagentdialogue.h's; the party redirect (child 90) is the party windows' PtRedirectProc.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

// A queued unlock blurb: kind 0..3 (what was unlocked) and the message's record, valid
// only while it is created: 0 a hero (AccountMsgFlag: hero, value, its two model files),
// 1 an item (AccountMsgUnlock), 2 a map {map id, value}, 3 a skill {skill id}. It shows
// for max(6 s, its description's reading time) + 1 s, 7 s at once without a
// description, and posts its line to the chat (comm type 10) as it shows.
struct GmUnlockBlurb {
    uint32_t     kind;
    const void * data;
};
uint32_t GmUnlockBlurbProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t GM_UNLOCK_BLURB_KINDS             = 4;
const uint32_t GM_UNLOCK_BLURB_CHILD_IMAGE       = 0;
const uint32_t GM_UNLOCK_BLURB_CHILD_DOLL        = 1;
const uint32_t GM_UNLOCK_BLURB_CHILD_SKILL       = 2;
const uint32_t GM_UNLOCK_BLURB_CHILD_MAP         = 3;
const uint32_t GM_UNLOCK_BLURB_CHILD_TITLE       = 4;
const uint32_t GM_UNLOCK_BLURB_CHILD_NAME        = 5;
const uint32_t GM_UNLOCK_BLURB_CHILD_DESCRIPTION = 6;

// The completion notice: sent UI messages 0x10000150..0x10000154 with the character
// client's records (CharCliNoticeView for 0x10000150, 0x10000151 and 0x10000154,
// CharCliNotice for the medal 0x10000152, CharCliNoticeView2 for 0x10000153). Child 0
// holds the notes, child 1 the rewards; each fades out 7 s after it appeared.
uint32_t GmQuestCompleteProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t GM_QUEST_COMPLETE_CHILD_NOTES   = 0;
const uint32_t GM_QUEST_COMPLETE_CHILD_REWARDS = 1;
// A completion message read into one form: rewards are records of stride words, the
// first four {kind (1..3 a medal, 4 simple), three values}.
struct GmCompletion {
    uint32_t         msgId;
    const wchar_t *  notes;     // coded, or null
    uint32_t         count;
    const uint32_t * rewards;
    unsigned         stride;
    uint32_t         medal;     // 0x10000152 only
    uint32_t         before;    // 0x10000153 only: the flags held before
    uint32_t         gained;    // 0x10000153 only: the flags gained
};
// What the notice plays: model file and sequence (0: none), and whether the rewards may
// be shown. Bad values (logged) give no model, and bad rewards none shown.
struct GmCompletionShow {
    uint32_t model;
    uint32_t sequence;
    bool     rewardsValid;
};
bool GmQuestCompleteRead (uint32_t msgId, const void * data, GmCompletion * out);
bool GmQuestCompleteRewardsValid (const GmCompletion & completion);
// Reads the current map's world (MissionCliGetMapId) for the medal and non-medal kinds.
void GmQuestCompletePick (const GmCompletion & completion, bool partyMode, GmCompletionShow * show);
// The rewards' coded text; empty for no rewards. The rewards must be valid.
void GmQuestCompleteRewardsText (const GmCompletion & completion, TArray<wchar_t> * text);

// The promotion notice: kind 0..2 (0x10000144 + kind) and the message's record, valid
// only while it is created: 0 {promotion id}, 1 AccountMsgPromotion, 2
// AccountMsgPromotionWarning (its flag set: the account's active promotion). Its text
// (child 0) is worded by the type and the account feature (the first of 78..97 the login
// lists, else 132); types 1 and 2 count down once a second while seconds are left.
struct GmPromotion {
    uint32_t     kind;
    const void * data;
};
uint32_t GmPromotionProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t GM_PROMOTION_CHILD_TEXT = 0;
// The two retailer pages the promotion's link opens for features 79 (both) and 81 (the
// second); null restores the placeholder defaults. Opened through UiOpenUrlA.
const unsigned GM_PROMOTION_RETAILERS  = 2;
const unsigned GM_PROMOTION_URL_CHARS  = 256;
void         GmPromotionSetRetailerUrls (const char * const urls[GM_PROMOTION_RETAILERS]);
const char * GmPromotionGetRetailerUrl (unsigned index);
