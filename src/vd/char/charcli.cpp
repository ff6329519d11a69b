// The character client's least form (see charcli.h).
#include "vd/char/charcli.h"
#include "base/rtl/err.h"

static CharCliStandIn s_standIn;

void CharCliSendCharPrefs (unsigned bytes, const void * data) {
    ASSERT(data || !bytes);
    s_standIn.lastPrefs.Assign((const uint8_t *)data, bytes);
    ++s_standIn.prefSends;
}

CharCliStandIn & CharCliGetStandIn () {
    return s_standIn;
}

void CharCliStandInReset () {
    s_standIn.prefSends = 0;
    s_standIn.lastPrefs.Clear();
    for (TArray<uint32_t> & set : s_standIn.missionBits)
        set.Clear();
    s_standIn.completedQuests.Clear();
    s_standIn.acctName.name[0] = 0;
}

static bool TestBit (const TArray<uint32_t> & set, uint32_t map) {
    return map / 32 < set.Count() && (set[map / 32] >> (map % 32) & 1);
}

const uint32_t * CharCliGetMissionBits0 (unsigned * words) {
    *words = s_standIn.missionBits[0].Count();
    return s_standIn.missionBits[0].Ptr();
}

const uint32_t * CharCliGetMissionBits2 (unsigned * words) {
    *words = s_standIn.missionBits[2].Count();
    return s_standIn.missionBits[2].Ptr();
}

bool CharCliTestMissionBits01 (uint32_t map) {
    return TestBit(s_standIn.missionBits[0], map) || TestBit(s_standIn.missionBits[1], map);
}

bool CharCliIsQuestCompleted (uint32_t quest) {
    for (unsigned i = 0; i < s_standIn.completedQuests.Count(); ++i)
        if (s_standIn.completedQuests[i] == quest)
            return true;
    return false;
}

const CharCliAcctNameData * CharCliGetAcctNameData () {
    return s_standIn.acctName.name[0] ? &s_standIn.acctName : nullptr;
}

const wchar_t * CharCliPlayerGetCharName (uint32_t) {
    return nullptr;
}

// {shift, width} of each appearance field.
static const uint8_t s_appearanceFields[][2] = { { 15, 5 }, { 10, 5 }, { 24, 6 }, { 20, 4 }, { 30, 2 }, { 1, 4 },
                                                 { 0, 1 }, { 5, 5 } };

uint32_t CharCliAppearanceDecode (unsigned field, uint32_t appearance) {
    ASSERT(field < ARRSIZE(s_appearanceFields));
    return appearance >> s_appearanceFields[field][0] & ((1u << s_appearanceFields[field][1]) - 1);
}

uint32_t CharCliAppearanceEncode (unsigned field, uint32_t value) {
    ASSERT(field < ARRSIZE(s_appearanceFields));
    return (value & ((1u << s_appearanceFields[field][1]) - 1)) << s_appearanceFields[field][0];
}
