// The account client: what the game server says about the player's account, as opposed
// to the current character. Counted features (how many of a kind the account owns and
// has used), timed promotions with their countdowns, the PvP upgrades the account has
// unlocked with its own modifier words for each, the skills it has unlocked, and a small
// flag set the interface reads through the announcements below. It lives in an
// AccountCliContext in slot 10 of the property context and changes only on the game
// server's messages 16-30 (channel 0), each announced by a global UI message.
//
// Server data is checked before it is kept: a feature of ACCOUNT_FEATURES or more, a
// promotion of ACCOUNT_PROMOTIONS or more, an unlock of ITEM_PVP_UNLOCK_COUNT or more,
// a skill of SKILLS or more, and a pending unlock that does not follow the one before it
// in ascending order are logged and dropped.
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "vd/const/constaccount.h"      // ACCOUNT_FEATURES, ACCOUNT_PROMOTIONS

struct AccountCliContext;

const unsigned ACCOUNT_FLAG_WORDS   = 8;        // the flag set: bits 0..255
const unsigned ACCOUNT_SKILL_WORDS  = 128;      // unlocked skills: bits 0..4095
const unsigned ACCOUNT_UNLOCK_WORDS = 64;       // modifier words of one unlock
// The flags word.
const uint32_t ACCOUNT_FLAG_UNLOCKS_READY = 0x1;    // the unlock lists were committed once

// The procedures of property-context slot 10 (a null context is ignored by Destroy).
AccountCliContext * AccountCliContextCreate ();
void                AccountCliContextDestroy (AccountCliContext * context);
// At the end of a game connection: empties the features, the promotions and the pending
// unlock lists; the committed unlocks, the flag set and the unlocked skills stay until
// the server replaces them.
void                AccountCliReset ();

// Total less used while used is below total, else 0; 0 for a feature without a record.
uint32_t AccountCliGetFeatureAvailable (uint32_t feature);
uint32_t AccountCliGetFeatureTotal (uint32_t feature);     // 0 without a record
// The promotion of the first promotion record, ACCOUNT_PROMOTIONS when there is none.
uint32_t AccountCliGetActivePromotion ();
// The coded name and description of a PvP unlock (below ITEM_PVP_UNLOCK_COUNT,
// asserted) from the account's own modifier words when the account has the unlock, else
// from the unlock table's defaults; both outputs are emptied first.
void     AccountCliUnlockGetName (uint32_t unlock, uint32_t flags, TArray<wchar_t> * name,
             TArray<wchar_t> * description);
// The bit set of the unlocks the account has (one bit per unlock index).
void     AccountCliGetPvpUnlocks (const CBitArray ** unlocks);
// ACCOUNT_FLAG_UNLOCKS_READY of the flags word: 1 once the server committed the lists.
uint32_t AccountCliUnlocksReady ();
// The bit set of unlocked skills, by skill id.
void     AccountCliGetUnlockedSkills (const CBitArray ** skills);

// Global UI messages (data: the payload named, or none; result: null). A payload lives
// only during the broadcast.
const uint32_t ACCOUNT_UI_MSG_FEATURE           = 0x10000001;   // AccountMsgFeature
const uint32_t ACCOUNT_UI_MSG_FLAG_CLEARED      = 0x100000A5;   // AccountMsgId {bit}
const uint32_t ACCOUNT_UI_MSG_UNLOCK_REMOVED    = 0x100000A6;   // AccountMsgId {unlock}
const uint32_t ACCOUNT_UI_MSG_SKILL_LOCKED      = 0x100000A7;   // AccountMsgId {skill}
const uint32_t ACCOUNT_UI_MSG_FLAG_SET          = 0x100000BC;   // AccountMsgFlag
const uint32_t ACCOUNT_UI_MSG_FLAGS_REPLACED    = 0x100000BD;   // none
const uint32_t ACCOUNT_UI_MSG_UNLOCK            = 0x100000BE;   // AccountMsgUnlock
const uint32_t ACCOUNT_UI_MSG_SKILL_UNLOCKED    = 0x100000C1;   // AccountMsgSkill
const uint32_t ACCOUNT_UI_MSG_SKILLS_REPLACED   = 0x100000C2;   // none
const uint32_t ACCOUNT_UI_MSG_TEXT              = 0x100000C4;   // const wchar_t * server text
const uint32_t ACCOUNT_UI_MSG_UNLOCKS_COMMITTED = 0x100000FA;   // none
// The promotions, which the game view shows as its promotion notice of kind 0, 1 and 2.
// The character client and the chat log raise the warning too, with {0, 0, 1}: the
// notice of the account's current promotion.
const uint32_t ACCOUNT_UI_MSG_PROMOTION_REMOVED = 0x10000144;   // AccountMsgId {promotion}
const uint32_t ACCOUNT_UI_MSG_PROMOTION         = 0x10000145;   // AccountMsgPromotion
const uint32_t ACCOUNT_UI_MSG_PROMOTION_WARNING = 0x10000146;   // AccountMsgPromotionWarning

struct AccountMsgId {
    uint32_t id;
};
struct AccountMsgFeature {
    uint32_t feature;
    uint32_t total;
    uint32_t used;
};
struct AccountMsgFlag {
    uint32_t bit;
    uint32_t value;
    uint32_t first;
    uint32_t second;
};
struct AccountMsgUnlock {
    uint32_t        unlock;
    const wchar_t * name;           // coded strings, null when empty
    const wchar_t * description;
    uint32_t        fileId;         // the unlock's model (its icon)
};
struct AccountMsgSkill {
    uint32_t skill;
    uint32_t reserved;              // 0
};
// Times in seconds; end is absolute (TimeGetSeconds), the others count from now.
struct AccountMsgPromotion {
    uint32_t promotion;
    uint32_t remaining;             // its countdown
    uint32_t endOffset;
    uint32_t end;
};
struct AccountMsgPromotionWarning {
    uint32_t promotion;
    uint32_t remaining;
    uint32_t reserved;              // 0
};
