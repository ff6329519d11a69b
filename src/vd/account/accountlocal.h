// The account client's state, AccountCliContext (one per property context, slot 10),
// and its message table, for the client's own files and its tests.
//
// Threads: the game thread only, no locks.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "net/msg/msg.h"
#include "vd/account/accountcli.h"
#include "vd/account/acctstore.h"

// Sorted by feature, the first word.
struct AccountFeature {
    uint32_t feature;
    uint32_t total;
    uint32_t used;
};

// Absolute times in seconds of TimeGetSeconds. Only the first record's countdown runs.
struct AccountPromotion {
    uint32_t promotion;
    uint32_t countdown;         // seconds, as last set
    uint64_t deadline;
    uint64_t end;
    uint32_t warned;            // bit i: threshold i was announced or already passed
};

// One unlock's modifier words: `count` words of the data array from `first`. Sorted by
// unlock, the first word.
struct AccountUnlockEntry {
    uint32_t unlock;
    uint32_t first;
    uint32_t count;
};

struct AccountUnlockLists {
    TArray<uint32_t>           words;
    TArray<AccountUnlockEntry> entries;
    CBitArray                  bits;        // by unlock index
    void Clear () { words.Clear(); entries.Clear(); bits.Clear(); }
};

struct AccountCliContext {
    TArray<AccountFeature>   features;
    uint32_t                 promotionFlags;    // nothing sets it yet
    TArray<AccountPromotion> promotions;        // in arrival order
    AccountTemplateStore *   templates;
    CBitArray                flagSet;           // at most ACCOUNT_FLAG_WORDS words
    AccountUnlockLists       unlocks;
    AccountUnlockLists       pending;           // filled by 27, moved over by 28
    CBitArray                skills;            // by skill id
    uint32_t                 flags;             // ACCOUNT_FLAG_*
};

// The current property context's account state (the default context makes its own on
// first use).
AccountCliContext * AccountCliGetContext ();

// The thresholds of promotion warnings, in seconds, in the order they are passed.
const unsigned ACCOUNT_PROMOTION_THRESHOLDS = 6;

// The receive row of a message id (16-30), or null.
const MsgDef * AccountCliRecvDef (uint32_t messageId);
