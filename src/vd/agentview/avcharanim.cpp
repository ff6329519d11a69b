// Character animation banks and the table of character animation rows.
#include <algorithm>
#include <vector>
#include "base/rtl/err.h"
#include "vd/agentview/avchar.h"

// A bank lists what its model has; one per model until banks are shared by file.
struct AvAnimBank {
    unsigned              refs;
    std::vector<uint32_t> sequences;        // sorted
    std::vector<uint32_t> attachKeys;       // sorted
};

AvAnimBank * AvAnimBankGet (HModel model, bool) {
    ASSERT(model);
    AvAnimBank * bank = new AvAnimBank{ 1, {}, {} };
    TArray<uint32_t> ids;
    ModelGetSequenceIds(model, &ids);
    bank->sequences.assign(ids.Ptr(), ids.Ptr() + ids.Count());
    TArray<uint32_t> keys;
    ModelGetAttachKeys(model, &keys);
    bank->attachKeys.assign(keys.Ptr(), keys.Ptr() + keys.Count());
    std::sort(bank->sequences.begin(), bank->sequences.end());
    std::sort(bank->attachKeys.begin(), bank->attachKeys.end());
    return bank;
}

void AvAnimBankRelease (AvAnimBank * bank) {
    if (bank && !--bank->refs)
        delete bank;
}

bool AnimBankHasAttachKey (const AvAnimBank * bank, uint32_t key) {
    return bank && std::binary_search(bank->attachKeys.begin(), bank->attachKeys.end(), key);
}

bool AnimBankHasSequenceId (const AvAnimBank * bank, uint32_t sequence) {
    return bank && std::binary_search(bank->sequences.begin(), bank->sequences.end(), sequence);
}

void AvAnimBanksDestroy () {
}

bool AnimBankFindSequence (AvAnimBank *, uint32_t, uint32_t, uint32_t * sequence, uint32_t * position) {
    *sequence = SEQ_NONE;
    *position = 0;
    return false;
}

bool AnimBankFindStanceSequence (const AvAnimBank *, uint32_t, uint32_t, uint32_t * position) {
    *position = 0;
    return false;
}

uint32_t AnimBankPickIdle (const AvAnimBank *) {
    return SEQ_NONE;
}

void AnimStateBits (uint32_t, uint32_t, uint32_t * set, uint32_t * clear) {
    *set = *clear = 0;
}

uint32_t AnimStanceSequenceId (uint32_t base, char letter) {
    return AvSeqDerivedId(base, (wchar_t)letter);
}

unsigned AvAnimBankCount () {
    return 0;
}

uint32_t CharTriggerStateBit (uint32_t) {
    return 0;
}

bool CharTriggerFiredOnFlush (uint32_t) {
    return false;
}

uint32_t CharAnimPriority (int32_t) {
    return 0;
}
