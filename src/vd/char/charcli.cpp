// The character client's queries over its context, with the stand-in record (charcli.h).
#include "vd/char/charcli.h"
#include "base/rtl/err.h"
#include "engine/frame/frame.h"
#include "vd/char/chardata.h"
#include "vd/char/charlocal.h"

static CharCliStandIn     s_standIn;
static CharCliUiTraceProc s_uiTrace;

void CharCliSetUiTrace (CharCliUiTraceProc proc) {
    s_uiTrace = proc;
}

void CharCliPost (uint32_t msgId, void * data) {
    if (s_uiTrace)
        s_uiTrace(msgId, data);
    FrameBroadcastMsg(msgId, data, nullptr);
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
}

static bool TestBit (const TArray<uint32_t> & set, uint32_t map) {
    return map / 32 < set.Count() && (set[map / 32] >> (map % 32) & 1);
}

// Set n of the context while it holds any bits, else the stand-in's.
static const uint32_t * MissionBits (unsigned n, unsigned * words) {
    const CBitArray & bits = CharCliGetContext()->missionBits[n];
    if (bits.WordCount()) {
        *words = bits.WordCount();
        return bits.Words();
    }
    *words = s_standIn.missionBits[n].Count();
    return s_standIn.missionBits[n].Ptr();
}

const uint32_t * CharCliGetMissionBits0 (unsigned * words) {
    return MissionBits(0, words);
}

const uint32_t * CharCliGetMissionBits2 (unsigned * words) {
    return MissionBits(2, words);
}

bool CharCliTestMissionBits01 (uint32_t map) {
    const CharCliContext * context = CharCliGetContext();
    return context->missionBits[0].Test(map) || context->missionBits[1].Test(map)
        || TestBit(s_standIn.missionBits[0], map) || TestBit(s_standIn.missionBits[1], map);
}

bool CharCliIsQuestCompleted (uint32_t quest) {
    if (CharCliGetContext()->completedQuests.Test(quest))
        return true;
    for (unsigned i = 0; i < s_standIn.completedQuests.Count(); ++i)
        if (s_standIn.completedQuests[i] == quest)
            return true;
    return false;
}

// {shift, width} of each appearance field.
// The appearance word's fields are the character data's slots.
uint32_t CharCliAppearanceDecode (unsigned field, uint32_t appearance) {
    return CharDataAppearanceDecode(field, appearance);
}

uint32_t CharCliAppearanceEncode (unsigned field, uint32_t value) {
    return CharDataAppearanceEncode(field, value);
}
