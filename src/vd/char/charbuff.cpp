// Buff states (charstats.h): per agent the buffs it maintains as caster and the buffs on
// it, each kept in buff id order. A state is made by the first add and lives until its
// agent goes or the context is reset.
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "vd/char/charlocal.h"

namespace {

CharCliBuffState * FindState (uint32_t agent) {
    unsigned index;
    return CharCliGetContext()->buffStates.FindSorted(agent, &index);
}

// The agent's state, made when missing; null for an id the server may not name.
CharCliBuffState * MakeState (uint32_t agent) {
    TArray<CharCliBuffState> & states = CharCliGetContext()->buffStates;
    unsigned index;
    if (CharCliBuffState * state = states.FindSorted(agent, &index))
        return state;
    if (!agent || agent >= AGENT_MAX_ID) {
        LogMsg(2, "Buff message dropped: agent %u out of range", agent);
        return nullptr;
    }
    CharCliBuffState state;
    state.agent = agent;
    // States own arrays: they move up by assignment, not by bytes.
    states.Add(state);
    for (unsigned i = states.Count() - 1; i > index; --i)
        states[i] = states[i - 1];
    states[index] = state;
    return &states[index];
}

// The first record whose buff id is not below buff.
template <class T>
unsigned LowerBound (const TArray<T> & records, uint32_t buff) {
    unsigned lo = 0, hi = records.Count();
    while (lo < hi) {
        const unsigned mid = lo + (hi - lo) / 2;
        if (records[mid].buff < buff)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

template <class T>
T * FindBuff (TArray<T> & records, uint32_t buff, unsigned * index) {
    *index = LowerBound(records, buff);
    return *index < records.Count() && records[*index].buff == buff ? &records[*index] : nullptr;
}

// A new record in buff id order; null (logged by the caller's text) when the id is there,
// or when the state already holds as many as it may.
template <class T>
T * InsertBuff (TArray<T> & records, uint32_t buff, bool * exists) {
    unsigned index;
    *exists = FindBuff(records, buff, &index) != nullptr;
    if (*exists)
        return nullptr;
    if (records.Count() >= CHAR_BUFFS_PER_AGENT_MAX) {
        LogMsg(2, "Buff %u dropped: the agent holds %u buffs already", buff, CHAR_BUFFS_PER_AGENT_MAX);
        return nullptr;
    }
    return records.InsertAt(index);
}

template <class T>
const T * Enum (TArray<T> CharCliBuffState::* member, uint32_t agent, unsigned * cursor) {
    CharCliBuffState * state = FindState(agent);
    if (!state || *cursor >= (state->*member).Count())
        return nullptr;
    return &(state->*member)[(*cursor)++];
}

void SourceAdd (uint32_t target, uint32_t caster, uint32_t skill, uint32_t value, uint32_t buff) {
    CharCliBuffState * state = MakeState(caster);
    if (!state)
        return;
    bool exists;
    CharCliBuffSource * record = InsertBuff(state->sources, buff, &exists);
    if (exists)
        LogMsg(2, "BuffSourceAdd (agent %d, skill %d): BuffId exists on agent already", (int)caster, (int)skill);
    if (!record)
        return;
    *record = CharCliBuffSource { skill, value, buff, target };
    CharCliBuffSourceAdded added = { caster, record };
    CharCliPost(CHAR_UI_MSG_BUFF_SOURCE_ADD, &added);
}

void SourceRemove (uint32_t agent, uint32_t buff) {
    CharCliBuffState * state = FindState(agent);
    if (!state) {
        LogMsg(2, "BuffSourceRemove (agent %d, buffId %d): No BuffState exists for agent", (int)agent, (int)buff);
        return;
    }
    unsigned index;
    if (!FindBuff(state->sources, buff, &index)) {
        LogMsg(2, "BuffSourceRemove (agent %d, buffId %d): BuffId is not on agent", (int)agent, (int)buff);
        return;
    }
    state->sources.RemoveAt(index);
    CharCliBuffRemoved removed = { agent, buff };
    CharCliPost(CHAR_UI_MSG_BUFF_SOURCE_GONE, &removed);
}

// The interface counts a timed buff down from its duration: one that is no number, or no
// finite one, would leave that countdown NaN, so its message is dropped.
bool FiniteDuration (const char operation[], uint32_t agent, uint32_t buff, float duration) {
    if (std::isfinite(duration))
        return true;
    LogMsg(2, "%s (agent %d, buffId %d): the duration is not a finite number", operation, (int)agent, (int)buff);
    return false;
}

// 65 (a source, untimed) and 66 (no source, timed from now).
void TargetAdd (uint32_t agent, uint32_t source, uint32_t skill, uint32_t value, uint32_t buff, float duration,
    bool timed) {
    if (timed && !FiniteDuration("BuffTargetAddTimed", agent, buff, duration))
        return;
    CharCliBuffState * state = MakeState(agent);
    if (!state)
        return;
    bool exists;
    CharCliBuffTarget * record = InsertBuff(state->targets, buff, &exists);
    if (exists) {
        LogMsg(2, "BuffTargetAdd (agent %d, skill %d, buffId %d): BuffId exists on agent already", (int)agent,
            (int)skill, (int)buff);
    }
    if (!record)
        return;
    *record = CharCliBuffTarget { skill, value, buff, source, timed ? duration : 0.0f, timed ? TimeGetMs() : 0 };
    CharCliBuffTargetAdded added = { agent, record };
    CharCliPost(CHAR_UI_MSG_BUFF_TARGET_ADD, &added);
}

// Only a timed buff (one without a source agent) can be extended; the value goes on to
// the interface without being kept.
void TargetExtend (uint32_t agent, uint32_t value, uint32_t buff, float duration) {
    if (!FiniteDuration("BuffTargetExtendTimed", agent, buff, duration))
        return;
    CharCliBuffState * state = FindState(agent);
    if (!state) {
        LogMsg(2, "BuffTargetExtendTimed (agent %d, buffId %d): No BuffState exists for agent", (int)agent, (int)buff);
        return;
    }
    unsigned index;
    CharCliBuffTarget * record = FindBuff(state->targets, buff, &index);
    if (!record) {
        LogMsg(2, "BuffTargetExtendTimed (agent %d, buffId %d): BuffId not found for agent", (int)agent, (int)buff);
        return;
    }
    if (record->source) {
        LogMsg(2, "BuffTargetExtendTimed (agent %d, buffId %d): the buff has a source agent", (int)agent, (int)buff);
        return;
    }
    record->duration = duration;
    record->start = TimeGetMs();
    CharCliBuffExtended extended = { buff, value, duration };
    CharCliPost(CHAR_UI_MSG_BUFF_EXTENDED, &extended);
}

void TargetRemove (uint32_t agent, uint32_t buff) {
    CharCliBuffState * state = FindState(agent);
    if (!state) {
        LogMsg(2, "BuffTargetRemove (agent %d, buffId %d): No BuffState exists for agent", (int)agent, (int)buff);
        return;
    }
    unsigned index;
    if (!FindBuff(state->targets, buff, &index)) {
        LogMsg(2, "BuffTargetRemove (agent %d, buffId %d): BuffId is not on agent", (int)agent, (int)buff);
        return;
    }
    state->targets.RemoveAt(index);
    CharCliPost(CHAR_UI_MSG_BUFF_TARGET_GONE, (void *)(uintptr_t)buff);
}

} // namespace

const CharCliBuffSource * CharCliBuffSourceEnum (uint32_t agent, unsigned * cursor) {
    return Enum(&CharCliBuffState::sources, agent, cursor);
}

const CharCliBuffTarget * CharCliBuffTargetEnum (uint32_t agent, unsigned * cursor) {
    return Enum(&CharCliBuffState::targets, agent, cursor);
}

// The durations of 66 and 67 are the bits of an f32 in a u32 field.
void CharCliBuffMsg (const CCharMsg & msg) {
    switch (msg.Id()) {
        case 63:
            SourceAdd(msg.U(1), msg.U(2), msg.U(3), msg.U(4), msg.U(5));
            break;
        case 64:
            SourceRemove(msg.U(1), msg.U(2));
            break;
        case 65:
            TargetAdd(msg.U(1), msg.U(2), msg.U(3), msg.U(4), msg.U(5), 0.0f, false);
            break;
        case 66:
            TargetAdd(msg.U(1), 0, msg.U(2), msg.U(3), msg.U(4), msg.F(5), true);
            break;
        case 67:
            TargetExtend(msg.U(1), msg.U(2), msg.U(3), msg.F(4));
            break;
        case 68:
            TargetRemove(msg.U(1), msg.U(2));
            break;
        default:
            ErrAssert("No valid case for switch variable 'msg.Id()'", __FILE__, __LINE__);
    }
}
