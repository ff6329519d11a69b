// The trace of what the views were told (see avcalls.h).
#include "vd/agentview/avcalls.h"
#include <cstring>
#include "base/rtl/err.h"
#include <string>
#include <vector>

namespace {

// Appends each call to one shared vector that is read in place, with the last sound's text held
// beside it because a record carries only numbers.
const size_t CALLS_KEPT = 4096;

std::vector<AvCall> s_calls;
std::wstring        s_sound;

} // namespace

void AvCallsRecord (EAvCall call, AgentId agent, bool viewed, std::initializer_list<uint32_t> words, float value) {
    // Trimming comes before the push, so a full 4096 drops to 2048 and this call makes 2049.
    if (s_calls.size() >= CALLS_KEPT)
        s_calls.erase(s_calls.begin(), s_calls.begin() + CALLS_KEPT / 2);
    AvCall record = { (uint32_t)call, agent, {}, value, viewed };
    ASSERT(words.size() <= sizeof(record.words) / sizeof(record.words[0]));
    unsigned i = 0;
    for (uint32_t word : words)
        record.words[i++] = word;
    s_calls.push_back(record);
}

const AvCall * AvCallsGet (unsigned * count) {
    *count = (unsigned)s_calls.size();
    // The pointer holds only until the next record or reset.
    return s_calls.data();
}

void AvCallsReset () {
    s_calls.clear();
    s_sound.clear();
}

void AvCallsSetSound (const wchar_t sound[]) {
    s_sound = sound ? sound : L"";
}

const wchar_t * AvCallsGetSound () {
    return s_sound.c_str();
}

uint32_t AvCallFloatBits (float value) {
    uint32_t bits;
    // Copies the bit pattern: 1.0f gives 0x3F800000, where a cast would give 1.
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}
