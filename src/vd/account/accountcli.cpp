// The account client (see accountcli.h): its context in slot 10, the game server's
// messages 16-30 and the queries of the interface.
#include <algorithm>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "vd/account/accountlocal.h"
#include "vd/const/constitem.h"
#include "vd/const/constskill.h"
#include "vd/item/itemcli.h"
#include "vd/net/cli/netcli.h"

namespace {

const unsigned ACCOUNT_CHANNEL    = 0;
const unsigned ACCOUNT_TEXT_CHARS = 122;    // message 23's string, terminator included

// The order must stay descending: bit i of a record's warned mask stands for entry i, and the
// loops in AddPromotion and UpdatePromotion stop at the first threshold that is not yet passed.
const uint32_t s_thresholds[] = { 2700, 1800, 600, 300, 60, 30 };
static_assert(ARRSIZE(s_thresholds) == ACCOUNT_PROMOTION_THRESHOLDS, "s_thresholds out of step");

//============================================================================
// Context
//============================================================================
void * ContextCreateProc () {
    return AccountCliContextCreate();
}

void ContextDestroyProc (void * value) {
    AccountCliContextDestroy((AccountCliContext *)value);
}

struct ContextRegistration {
    // Runs during static initialisation, so the property system knows both procedures before main
    // starts. The destroy procedure ends in AccountCliContextDestroy, which accepts null.
    ContextRegistration () {
        PropRegisterCreateProc(PROP_SLOT_ACCOUNT, ContextCreateProc);
        PropRegisterDestroyProc(PROP_SLOT_ACCOUNT, ContextDestroyProc);
    }
} s_contextRegistration;

// The server sends ids below count; others are logged and dropped.
bool CheckId (const char kind[], uint32_t id, uint32_t count) {
    if (id < count)
        return true;
    // The kind is used twice, and the "s" after the second one forms the plural, so kind must be a
    // singular noun.
    LogMsg(2, "Account %s %u dropped: %ss are below %u", kind, id, kind, count);
    return false;
}

// Shared by the messages whose whole payload is one id. The payload lives on this stack frame, so
// a listener that wants to keep the id has to copy it.
void AnnounceId (uint32_t msgId, uint32_t id) {
    AccountMsgId msg = { id };
    FrameBroadcastMsg(msgId, &msg, nullptr);
}

//============================================================================
// Features
//============================================================================
const AccountFeature * FindFeature (uint32_t feature) {
    // The id is not range-checked here: SetFeature stores only checked ids, so one out of range is
    // simply not found and gives null.
    unsigned index;
    return AccountCliGetContext()->features.FindSorted(feature, &index);
}

void SetFeature (uint32_t feature, uint32_t total, uint32_t used) {
    if (!CheckId("feature", feature, ACCOUNT_FEATURES))
        return;
    TArray<AccountFeature> & features = AccountCliGetContext()->features;
    unsigned index;
    // On a miss FindSorted leaves the insertion position in index. Inserting there keeps the array
    // ordered by feature id, which the binary search depends on.
    AccountFeature * record = features.FindSorted(feature, &index);
    if (!record) {
        record = features.InsertAt(index);
        record->feature = feature;
    }
    // Both numbers replace the old ones, they are not added to them. A repeated message therefore
    // leaves the same record, but is broadcast again.
    record->total = total;
    record->used = used;
    AccountMsgFeature msg = { feature, total, used };
    FrameBroadcastMsg(ACCOUNT_UI_MSG_FEATURE, &msg, nullptr);
}

//============================================================================
// Promotions
//============================================================================
// The stored record of a promotion with its index (the count when there is none); an id
// out of range is logged.
AccountPromotion * FindPromotion (uint32_t promotion, unsigned * index) {
    TArray<AccountPromotion> & promotions = AccountCliGetContext()->promotions;
    *index = promotions.Count();
    if (!CheckId("promotion", promotion, ACCOUNT_PROMOTIONS))
        return nullptr;
    // A linear search, because the array is not sorted by id: position carries meaning here. The
    // record at index 0 is the active promotion and the others wait behind it.
    for (unsigned i = 0; i < promotions.Count(); ++i) {
        if (promotions[i].promotion == promotion) {
            *index = i;
            return promotions.At(i);
        }
    }
    return nullptr;
}

uint32_t SecondsUntil (uint64_t time, uint64_t now) {
    // A time already reached gives 0 instead of wrapping: time 100 at now 130 is 0. A gap too long
    // for 32 bits is cut to UINT32_MAX before the cast, which would otherwise drop its high bits.
    return time > now ? (uint32_t)std::min<uint64_t>(time - now, UINT32_MAX) : 0;
}

// What is left of a record's countdown: the first record's runs to its deadline or its
// end, whichever comes first; a later one waits at its countdown, cut to what is left
// before its end.
uint32_t Remaining (const AccountPromotion & record, bool first, uint64_t now) {
    // With countdown 600 and end offset 900, both set at 1000, the deadline is 1600 and the end
    // 1900. At 1200 the first record has min(1600, 1900) - 1200 = 400 seconds left, while a
    // waiting one still has min(700, 600) = 600.
    if (first)
        return SecondsUntil(std::min(record.deadline, record.end), now);
    return std::min(SecondsUntil(record.end, now), record.countdown);
}

void AnnouncePromotion (uint32_t promotion, uint32_t remaining, uint32_t endOffset, uint64_t end) {
    // The end travels as the low 32 bits of the 64-bit time in seconds, next to its distance from
    // now.
    AccountMsgPromotion msg = { promotion, remaining, endOffset, (uint32_t)end };
    FrameBroadcastMsg(ACCOUNT_UI_MSG_PROMOTION, &msg, nullptr);
}

void AddPromotion (uint32_t promotion, uint32_t countdown, uint32_t endOffset) {
    // Checked before the search because FindPromotion returns null both for a bad id and for a new
    // one, and only a new one may get a record.
    if (!CheckId("promotion", promotion, ACCOUNT_PROMOTIONS))
        return;
    const uint64_t now = TimeGetSeconds();
    unsigned index;
    AccountPromotion * found = FindPromotion(promotion, &index);
    // A promotion that is already stored is overwritten in place and keeps its position. For a new
    // one index holds the count from before New, so index == 0 below means the list was empty and
    // this record becomes the active one.
    AccountPromotion & record = found ? *found : *AccountCliGetContext()->promotions.New();
    record.promotion = promotion;
    record.countdown = countdown;
    record.deadline = now + countdown;
    record.end = now + endOffset;
    // Adding a stored promotion again forgets the warnings already given, so its thresholds can be
    // announced anew.
    record.warned = 0;
    // Thresholds already behind the countdown are never announced.
    const uint32_t remaining = Remaining(record, index == 0, now);
    // With 700 seconds remaining, 2700 and 1800 are behind, so bits 0 and 1 are set and the loop
    // stops at 600. The first warning to come is then the one for 600.
    for (unsigned i = 0; i < ACCOUNT_PROMOTION_THRESHOLDS && remaining < s_thresholds[i]; ++i)
        record.warned |= 1u << i;
    // A waiting promotion is stored silently. RemovePromotion announces it once it has moved to
    // the front.
    if (index == 0)
        AnnouncePromotion(promotion, remaining, endOffset, record.end);
}

void UpdatePromotion (uint32_t promotion, uint32_t seconds) {
    unsigned index;
    AccountPromotion * found = FindPromotion(promotion, &index);
    if (!found)
        return;
    AccountPromotion & record = *found;
    // Read once, so that the new deadline and the remaining time below are measured from the same
    // second. The sum with seconds is 64-bit and cannot wrap at 32 bits.
    const uint64_t now = TimeGetSeconds();
    // A countdown is only ever shortened.
    if (now + seconds < record.deadline) {
        // Both fields change together because Remaining uses the deadline for the first record and
        // the countdown for a waiting one.
        record.countdown = seconds;
        record.deadline = now + seconds;
    }
    const uint32_t remaining = Remaining(record, index == 0, now);
    uint32_t crossed = 0;
    // Collects the thresholds passed since the last call. If bits 0 and 1 are already set and 250
    // seconds remain, 600 and 300 are crossed, so crossed is binary 1100 and the loop stops at 60.
    // A remaining time equal to a threshold does not cross it yet.
    for (unsigned i = 0; i < ACCOUNT_PROMOTION_THRESHOLDS; ++i) {
        if (record.warned & (1u << i))
            continue;
        if (remaining >= s_thresholds[i])
            break;
        crossed |= 1u << i;
    }
    // Stored before the first broadcast, so each threshold is announced once per record. The loop
    // below uses only locals and no longer depends on the record, whatever the listeners do to the
    // array.
    record.warned |= crossed;
    for (unsigned i = 0; i < ACCOUNT_PROMOTION_THRESHOLDS; ++i) {
        if (crossed & (1u << i)) {
            // When one update jumps over several thresholds, each gets its own warning, and all of
            // them carry the same remaining time.
            AccountMsgPromotionWarning msg = { promotion, remaining, 0 };
            FrameBroadcastMsg(ACCOUNT_UI_MSG_PROMOTION_WARNING, &msg, nullptr);
        }
    }
}

void RemovePromotion (uint32_t promotion) {
    unsigned index;
    // An id that is out of range or not stored ends here, without a removal message.
    if (!FindPromotion(promotion, &index))
        return;
    TArray<AccountPromotion> & promotions = AccountCliGetContext()->promotions;
    promotions.RemoveAt(index);
    const bool remain = promotions.Count() != 0;
    const uint64_t now = TimeGetSeconds();
    // A copy, taken before the removal message goes out, so the second announcement does not read
    // the array again after listeners have run.
    AccountPromotion first = {};
    if (remain) {
        // A waiting record's countdown stands still until it reaches the front, so its deadline
        // has to be set afresh from now: a countdown of 600 starting at 5000 ends at 5600. Its end
        // was fixed when it was added and does not move.
        promotions[0].deadline = now + promotions[0].countdown;
        first = promotions[0];
    }
    AnnounceId(ACCOUNT_UI_MSG_PROMOTION_REMOVED, promotion);
    if (remain)
        AnnouncePromotion(first.promotion, first.countdown, SecondsUntil(first.end, now), first.end);
}

//============================================================================
// Flag set and skills
//============================================================================
// Trailing zero words are dropped.
void ReplaceWords (CBitArray * bits, unsigned count, const uint32_t words[], uint32_t msgId) {
    // The message carries the whole set, so bits absent from it must go. A count of zero leaves
    // the set empty, and listeners are told in that case too.
    bits->Clear();
    if (count)
        bits->SetBytes(words, count * (unsigned)sizeof(uint32_t));
    FrameBroadcastMsg(msgId, nullptr, nullptr);
}

void ClearFlag (uint32_t bit) {
    AccountCliGetContext()->flagSet.ClearBit(bit);
    AnnounceId(ACCOUNT_UI_MSG_FLAG_CLEARED, bit);
}

// Bits come as bytes: always inside the set's eight words.
void SetFlag (uint32_t bit, uint32_t value, uint32_t first, uint32_t second, bool silent) {
    AccountCliGetContext()->flagSet.Set(bit);
    // Silent suppresses only the broadcast; the bit is stored either way. Value, first and second
    // are passed on to listeners and not kept in the context.
    if (!silent) {
        AccountMsgFlag msg = { bit, value, first, second };
        FrameBroadcastMsg(ACCOUNT_UI_MSG_FLAG_SET, &msg, nullptr);
    }
}

void LockSkill (uint32_t skill) {
    if (!CheckId("skill", skill, SKILLS))
        return;
    AccountCliGetContext()->skills.ClearBit(skill);
    AnnounceId(ACCOUNT_UI_MSG_SKILL_LOCKED, skill);
}

void UnlockSkill (uint32_t skill, bool silent) {
    if (!CheckId("skill", skill, SKILLS))
        return;
    AccountCliGetContext()->skills.Set(skill);
    if (!silent) {
        AccountMsgSkill msg = { skill, 0 };
        FrameBroadcastMsg(ACCOUNT_UI_MSG_SKILL_UNLOCKED, &msg, nullptr);
    }
}

//============================================================================
// PvP unlocks
//============================================================================
void RemoveUnlock (uint32_t unlock) {
    if (!CheckId("unlock", unlock, ITEM_PVP_UNLOCK_COUNT))
        return;
    AccountUnlockLists & lists = AccountCliGetContext()->unlocks;
    // The bit set decides whether an unlock is held. Removing one that is not held changes nothing
    // and sends no message.
    if (!lists.bits.Test(unlock))
        return;
    lists.bits.ClearBit(unlock);
    // The entry's words stay in the data array, unused.
    unsigned index;
    if (lists.entries.FindSorted(unlock, &index))
        lists.entries.RemoveAt(index);
    AnnounceId(ACCOUNT_UI_MSG_UNLOCK_REMOVED, unlock);
}

void StoreUnlock (uint32_t unlock, bool silent, unsigned count, const uint32_t words[]) {
    if (!CheckId("unlock", unlock, ITEM_PVP_UNLOCK_COUNT))
        return;
    AccountUnlockLists & lists = AccountCliGetContext()->unlocks;
    // The bit and the entry have to be kept in step: the bit answers whether the unlock is held,
    // and the entry tells where its words lie.
    lists.bits.Set(unlock);
    unsigned index;
    AccountUnlockEntry * entry = lists.entries.FindSorted(unlock, &index);
    // Words of equal length are replaced where they are, so repeated updates do not grow the
    // array. An entry with first 10 and count 3 gets its three new words at 10 to 12. With a count
    // of zero there is nothing to copy, and At is not called with an index that may lie past the
    // end.
    if (entry && entry->count == count) {
        if (count)
            memcpy(lists.words.At(entry->first), words, count * sizeof(uint32_t));
    }
    else {
        if (!entry) {
            entry = lists.entries.InsertAt(index);
            entry->unlock = unlock;
        }
        // Another length: the new words go to the end and the old ones stay unused.
        entry->first = lists.words.Count();
        // The entry has to take its start from the array's count before AddRange changes that
        // count.
        entry->count = count;
        lists.words.AddRange(words, count);
    }
    if (silent)
        return;
    TArray<wchar_t> name, description;
    // Called after the words are stored, because it looks the unlock up in the live lists and
    // builds the name from them.
    AccountCliUnlockGetName(unlock, 1, &name, &description);
    // The message points into the two local arrays, which are gone when this function returns, so
    // a listener must copy the texts it wants to keep.
    AccountMsgUnlock msg = { unlock, name.Ptr(), description.Ptr(), ConstItemPvpGetUnlock(unlock).fileId };
    FrameBroadcastMsg(ACCOUNT_UI_MSG_UNLOCK, &msg, nullptr);
}

// The live entries are found by binary search once committed, so pending unlocks must
// arrive in ascending order, each once.
void AddPendingUnlock (uint32_t unlock, unsigned count, const uint32_t words[]) {
    if (!CheckId("unlock", unlock, ITEM_PVP_UNLOCK_COUNT))
        return;
    AccountUnlockLists & pending = AccountCliGetContext()->pending;
    // Equal ids are refused as well as smaller ones: after 5 and 9, both 9 and 7 are dropped, and
    // 10 is accepted.
    if (pending.entries.Count() && unlock <= pending.entries.Last().unlock) {
        LogMsg(2, "Pending account unlock %u dropped: it does not follow unlock %u", unlock,
            pending.entries.Last().unlock);
        return;
    }
    pending.bits.Set(unlock);
    // The start is an index into the pending words, taken before they are added. With two words
    // for unlock 5 and then three for unlock 9, the entries start at 0 and 2. CommitUnlocks copies
    // entries and words together, so the indices stay right.
    const AccountUnlockEntry entry = { unlock, pending.words.Count(), count };
    pending.entries.Add(entry);
    pending.words.AddRange(words, count);
}

void CommitUnlocks () {
    AccountCliContext * c = AccountCliGetContext();
    // The live lists are replaced as a whole, including anything StoreUnlock put there before.
    // Clearing the pending lists afterwards lets the next series start again from any id;
    // otherwise AddPendingUnlock would compare it with the last one of this series.
    c->unlocks = c->pending;
    c->pending.Clear();
    // Set before the broadcast, so a listener that asks AccountCliUnlocksReady already gets a
    // non-zero answer.
    c->flags |= ACCOUNT_FLAG_UNLOCKS_READY;
    FrameBroadcastMsg(ACCOUNT_UI_MSG_UNLOCKS_COMMITTED, nullptr, nullptr);
}

//============================================================================
// Messages
//============================================================================
// Records: the id, then one 4-byte slot per integer field; a string takes its whole
// count of UTF-16 units; a word array is its count, then room for its maximum; a struct
// array of one u32 field the same.
uint32_t Field (const void * msg, unsigned slot) {
    uint32_t value;
    // Copied byte by byte into a local, so the record needs no particular alignment. Slot 0 is the
    // message id and the first field is slot 1.
    memcpy(&value, (const uint8_t *)msg + 4 * slot, sizeof(value));
    return value;
}

// The count at slot and the words after it, copied out; false (logged) past maxWords.
bool Words (const void * msg, unsigned slot, unsigned maxWords, uint32_t words[], unsigned * count) {
    *count = Field(msg, slot);
    // Checked before the copy, since words has room for maxWords only. On failure count still
    // holds the refused value, so callers must look at the result first.
    if (*count > maxWords) {
        LogMsg(2, "Account message %u of %u words dropped: at most %u", Field(msg, 0), *count, maxWords);
        return false;
    }
    memcpy(words, (const uint8_t *)msg + 4 * (slot + 1), *count * sizeof(uint32_t));
    return true;
}

// Each server message to its handler; the rows are the client's own, so every id has
// a case.
int Recv (const void * msg, void *) {
    // One buffer serves messages 25, 26, 27 and 30, so ACCOUNT_SKILL_WORDS must not be smaller
    // than ACCOUNT_FLAG_WORDS or ACCOUNT_UNLOCK_WORDS, the other limits passed to Words.
    uint32_t words[ACCOUNT_SKILL_WORDS];
    unsigned count;
    const uint32_t id = Field(msg, 0);
    switch (id) {
        // The slot numbers here and below must match the field order in the s_recv arrays. A
        // narrow field still fills a whole slot, so slot 3 is the third field whatever the widths
        // before it.
        case 16: SetFeature(Field(msg, 1), Field(msg, 2), Field(msg, 3)); break;
        case 17: ClearFlag(Field(msg, 1)); break;
        case 18: RemoveUnlock(Field(msg, 1)); break;
        case 19: LockSkill(Field(msg, 1)); break;
        case 20: RemovePromotion(Field(msg, 1)); break;
        case 21: AddPromotion(Field(msg, 1), Field(msg, 2), Field(msg, 3)); break;
        case 22: UpdatePromotion(Field(msg, 1), Field(msg, 2)); break;
        // The layer ends the string inside its slot.
        case 23: FrameBroadcastMsg(ACCOUNT_UI_MSG_TEXT, (void *)((const uint8_t *)msg + 4), nullptr); break;
        case 24: SetFlag(Field(msg, 1), Field(msg, 2), Field(msg, 3), Field(msg, 4), Field(msg, 5) != 0); break;
        case 25:
            if (Words(msg, 1, ACCOUNT_FLAG_WORDS, words, &count))
                ReplaceWords(&AccountCliGetContext()->flagSet, count, words, ACCOUNT_UI_MSG_FLAGS_REPLACED);
            break;
        case 26:
            // The count sits in slot 3, behind the unlock and the silent field. Message 27 has no
            // silent field, so its count is in slot 2.
            if (Words(msg, 3, ACCOUNT_UNLOCK_WORDS, words, &count))
                StoreUnlock(Field(msg, 1), Field(msg, 2) != 0, count, words);
            break;
        case 27:
            if (Words(msg, 2, ACCOUNT_UNLOCK_WORDS, words, &count))
                AddPendingUnlock(Field(msg, 1), count, words);
            break;
        case 28: CommitUnlocks(); break;
        case 29: UnlockSkill(Field(msg, 1), Field(msg, 2) != 0); break;
        case 30:
            if (Words(msg, 1, ACCOUNT_SKILL_WORDS, words, &count))
                ReplaceWords(&AccountCliGetContext()->skills, count, words, ACCOUNT_UI_MSG_SKILLS_REPLACED);
            break;
        default:
            ErrAssert("No valid case for switch variable 'id'", __FILE__, __LINE__);
    }
    return 1;
}

#define FIELD(type, index, count) MsgFieldWord(MSG_FIELD_##type, index, count)
const uint32_t U8  = FIELD(INT, 0, 1);
const uint32_t U16 = FIELD(INT, 0, 2);
const uint32_t U32 = FIELD(INT, 0, 4);
// Expands to two fields, the count and the block it measures. Both must name the same maximum, and
// Words is called with that same limit.
#define WORDS(n)   FIELD(ARRAY_COUNT, 2, n), FIELD(VAR_BLOB, 2, n)
// Opens a group only: the field after it in the array is the group's element. The U32 that ends
// s_recv26 and s_recv27 is therefore the repeated word, not one more value.
#define GROUP(n)   FIELD(STRUCT_ARRAY, 0, n)

const uint32_t s_recv16[] = { 16, U16, U16, U16 };               // feature, total, used
const uint32_t s_recv17[] = { 17, U8 };                          // flag bit
const uint32_t s_recv18[] = { 18, U16 };                         // unlock
const uint32_t s_recv19[] = { 19, U16 };                         // skill
const uint32_t s_recv20[] = { 20, U8 };                          // promotion
const uint32_t s_recv21[] = { 21, U8, U32, U32 };                // promotion, countdown, end offset
const uint32_t s_recv22[] = { 22, U8, U32 };                     // promotion, seconds
const uint32_t s_recv23[] = { 23, FIELD(STRING, 1, ACCOUNT_TEXT_CHARS) };
const uint32_t s_recv24[] = { 24, U8, U8, U32, U32, U8 };        // bit, value, first, second, silent
const uint32_t s_recv25[] = { 25, WORDS(ACCOUNT_FLAG_WORDS) };
const uint32_t s_recv26[] = { 26, U16, U8, GROUP(ACCOUNT_UNLOCK_WORDS), U32 };    // unlock, silent, words
const uint32_t s_recv27[] = { 27, U16, GROUP(ACCOUNT_UNLOCK_WORDS), U32 };        // unlock, words
const uint32_t s_recv28[] = { 28 };
const uint32_t s_recv29[] = { 29, U16, U8 };                     // skill, silent
const uint32_t s_recv30[] = { 30, WORDS(ACCOUNT_SKILL_WORDS) };

// Takes the array's size with ARRSIZE, so cmds must be the array itself and not a pointer to it.
#define ROW(cmds) { cmds, ARRSIZE(cmds), Recv }
const MsgDef s_recvDefs[] = {
    ROW(s_recv16), ROW(s_recv17), ROW(s_recv18), ROW(s_recv19), ROW(s_recv20),
    ROW(s_recv21), ROW(s_recv22), ROW(s_recv23), ROW(s_recv24), ROW(s_recv25),
    ROW(s_recv26), ROW(s_recv27), ROW(s_recv28), ROW(s_recv29), ROW(s_recv30),
};
#undef ROW
#undef GROUP
#undef WORDS
#undef FIELD

// Registers the rows unless they are there: a stop of the login-server client takes
// the channel whole, and every start calls this again.
void Register () {
    unsigned maxBytes;
    MsgChannel * channel = MsgChannelAcquire(ACCOUNT_CHANNEL, nullptr, &maxBytes);
    // The rows are registered together, so finding the first one stands for all of them. Without a
    // channel there is nothing to find and the rows are registered below.
    const bool registered = channel && MsgChannelGetRecvDef(channel, s_recvDefs[0].cmds[0]);
    if (channel)
        MsgChannelRelease(channel);
    if (!registered)
        MsgChannelRegister(ACCOUNT_CHANNEL, nullptr, nullptr, 0, s_recvDefs, ARRSIZE(s_recvDefs));
}

// Must stay below s_recvDefs: within one source file, objects with dynamic initialisation are set
// up in the order of their definitions, and the constructor hands the table over at once.
struct MsgRegistration {
    MsgRegistration () {
        MsgChannelRegister(ACCOUNT_CHANNEL, nullptr, nullptr, 0, s_recvDefs, ARRSIZE(s_recvDefs));
        // The direct registration covers the time up to the first stop of the login-server client;
        // the procedure restores the rows on later starts.
        NetCliGameAddRegisterProc(Register);
    }
} s_msgRegistration;

} // namespace

//============================================================================
// Context
//============================================================================
AccountCliContext * AccountCliContextCreate () {
    // Zero-filled first: the members the constructors leave alone start at 0.
    AccountCliContext * context = new (MEMALLOC(sizeof(AccountCliContext), MEM_ZERO)) AccountCliContext;
    context->templates = AccountTemplateStoreCreate();
    return context;
}

void AccountCliContextDestroy (AccountCliContext * context) {
    if (!context)
        return;
    // The store goes first, while the context that holds its pointer still exists. The destructor
    // is then called by hand because the object was built by placement new in memory that MemFree
    // has to release.
    AccountTemplateStoreDestroy(context->templates);
    context->~AccountCliContext();
    MemFree(context);
}

AccountCliContext * AccountCliGetContext () {
    AccountCliContext * context = (AccountCliContext *)PropGet(PROP_SLOT_ACCOUNT);
    // Only the default context is filled on demand. In another context an empty slot ends in the
    // assertion below.
    if (!context && PropIsDefault()) {
        // The process's default context fills its slots on first use; its clean-up at
        // exit calls the destroy procedure.
        context = AccountCliContextCreate();
        PropSet(PROP_SLOT_ACCOUNT, context);
    }
    ASSERT(context);
    return context;
}

AccountTemplateStore * AccountCliGetTemplateStore () {
    return AccountCliGetContext()->templates;
}

void AccountCliReset () {
    AccountCliContext * c = AccountCliGetContext();
    // These lists are changed by the server one record at a time, so old records would otherwise
    // stay beside new ones. The live unlocks, flag set and skills are left alone; messages 28, 25
    // and 30 replace them whole.
    c->features.Clear();
    c->pending.Clear();
    c->promotions.Clear();
}

//============================================================================
// Queries
//============================================================================
uint32_t AccountCliGetFeatureAvailable (uint32_t feature) {
    const AccountFeature * record = FindFeature(feature);
    // A used count above the total gives 0 rather than an unsigned wrap: total 5 and used 2 give
    // 3, total 2 and used 5 give 0. An unknown feature also gives 0.
    return record && record->used < record->total ? record->total - record->used : 0;
}

uint32_t AccountCliGetFeatureTotal (uint32_t feature) {
    const AccountFeature * record = FindFeature(feature);
    return record ? record->total : 0;
}

uint32_t AccountCliGetActivePromotion () {
    const TArray<AccountPromotion> & promotions = AccountCliGetContext()->promotions;
    // ACCOUNT_PROMOTIONS means that there is none. No stored record can have that id, as CheckId
    // accepts only smaller ones.
    return promotions.Count() ? promotions[0].promotion : ACCOUNT_PROMOTIONS;
}

void AccountCliUnlockGetName (uint32_t unlock, uint32_t flags, TArray<wchar_t> * name, TArray<wchar_t> * description) {
    // Asserted rather than dropped with a log line as for server messages: here the caller answers
    // for the id.
    ASSERT(unlock < ITEM_PVP_UNLOCK_COUNT);
    name->Clear();
    description->Clear();
    AccountUnlockLists & lists = AccountCliGetContext()->unlocks;
    unsigned index;
    const AccountUnlockEntry * entry = lists.bits.Test(unlock) ? lists.entries.FindSorted(unlock, &index) : nullptr;
    // Without the account's own words the unlock table's defaults apply, of which the
    // table carries none yet.
    const unsigned count = entry ? entry->count : 0;
    // Points into the live word array, so it is good only for the call below and must not be kept
    // across a change of the unlocks. Without words it is null and the count is 0.
    const uint32_t * words = count ? lists.words.At(entry->first) : nullptr;
    ItemCliGetPvpUnlockName(unlock, flags, count, words, name, description);
}

// Hands out the live set, not a copy. CommitUnlocks assigns into the same object, so the pointer
// lasts as long as the context and shows later changes.
void AccountCliGetPvpUnlocks (const CBitArray ** unlocks) {
    *unlocks = &AccountCliGetContext()->unlocks.bits;
}

uint32_t AccountCliUnlocksReady () {
    // Gives the flag's bit itself, so test it for non-zero and do not compare it with 1.
    return AccountCliGetContext()->flags & ACCOUNT_FLAG_UNLOCKS_READY;
}

void AccountCliGetUnlockedSkills (const CBitArray ** skills) {
    *skills = &AccountCliGetContext()->skills;
}

const MsgDef * AccountCliRecvDef (uint32_t messageId) {
    for (const MsgDef & def : s_recvDefs) {
        if (def.cmds[0] == messageId)
            return &def;
    }
    // Ids without a row in s_recvDefs end here. A row that is found is static and stays valid for
    // the whole run.
    return nullptr;
}
