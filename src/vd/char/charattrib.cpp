// Attribute states: the ranks an agent bought in the attributes of its professions and
// the points left to spend. The server owns them; the local player's raises and lowers
// are applied at once and kept as pending modifications, each with a sequence number,
// until the server confirms them in the order they were sent. Whatever the server sets
// meanwhile gets the pending deltas applied on top, so the player never sees a change
// undone and redone.
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vd/char/chardata.h"
#include "vd/char/charlocal.h"
#include "vd/const/constchar.h"
#include "vd/mission/missioncli.h"

namespace {

const unsigned ATTRIB_RANK_LAST = CHAR_ATTRIB_RANKS - 1;

CharCliAttribState * FindState (uint32_t agent) {
    unsigned index;
    return CharCliGetContext()->attribStates.FindSorted(agent, &index);
}

// The state a server message names; null (logged) when the agent has none.
CharCliAttribState * MsgState (uint32_t messageId, uint32_t agent) {
    CharCliAttribState * state = FindState(agent);
    if (!state)
        LogMsg(2, "Attribute message %u dropped: agent %u has no attribute state", messageId, agent);
    return state;
}

bool IsAttrib (uint32_t messageId, uint32_t attrib) {
    if (attrib < CHAR_ATTRIBS)
        return true;
    LogMsg(2, "Attribute message %u dropped: attribute %u out of range", messageId, attrib);
    return false;
}

void PostPoints (uint32_t msgId, uint32_t agent, uint32_t points) {
    CharCliAttribNotice notice = { agent, points };
    CharCliPost(msgId, &notice);
}

void PostEntry (const CharCliAttribState & state, const CharCliAttribEntry & entry) {
    CharCliAttribChanged changed = { state.agent, &entry };
    CharCliPost(CHAR_UI_MSG_ATTRIB_CHANGED, &changed);
}

// Adds delta to value, cut so the result stays at or above 0; the delta used.
int32_t AddCut (uint32_t * value, int32_t delta) {
    if (delta < 0 && (int64_t)*value + delta < 0)
        delta = -(int32_t)*value;
    *value = (uint32_t)((int64_t)*value + delta);
    return delta;
}

uint32_t NewSequence (CharCliAttribState * state) {
    if (state->freeSequences.Count()) {
        const uint32_t sequence = state->freeSequences.Last();
        state->freeSequences.Pop();
        return sequence;
    }
    return state->nextSequence++;
}

// The base delta on the entry, cut (and stored so) to keep the base at 0 or above; the
// value follows the base without going below 0.
void ApplyBase (CharCliAttribEntry * entry, CharCliAttribMod * mod) {
    mod->baseDelta = AddCut(&entry->baseValue, mod->baseDelta);
    AddCut(&entry->value, mod->baseDelta);
}

void ApplyPoints (CharCliAttribState * state, CharCliAttribMod * mod) {
    uint32_t avail = (uint32_t)state->attribPointsAvail;
    mod->pointsDelta = AddCut(&avail, mod->pointsDelta);
    state->attribPointsAvail = (int32_t)avail;
}

void Apply (CharCliAttribState * state, CharCliAttribMod * mod) {
    ApplyBase(&state->attrib[mod->attrib], mod);
    ApplyPoints(state, mod);
    PostPoints(CHAR_UI_MSG_ATTRIB_POINTS, state->agent, (uint32_t)state->attribPointsAvail);
}

void Undo (CharCliAttribState * state, const CharCliAttribMod & mod) {
    CharCliAttribEntry & entry = state->attrib[mod.attrib];
    AddCut(&entry.baseValue, -mod.baseDelta);
    AddCut(&entry.value, -mod.baseDelta);
    uint32_t avail = (uint32_t)state->attribPointsAvail;
    AddCut(&avail, -mod.pointsDelta);
    state->attribPointsAvail = (int32_t)avail;
    PostPoints(CHAR_UI_MSG_ATTRIB_POINTS, state->agent, avail);
}

bool IsProfession (uint32_t profession) {
    return profession && profession < CHAR_PROFESSION_NONE;
}

// Whether the agent may hold the attribute at all: its profession is one of the agent's,
// and the primary one when the attribute is primary-only.
bool MayHold (uint32_t agent, uint32_t attrib) {
    const uint32_t profession = ConstAttribGetProfession(attrib);
    if (!IsProfession(profession) || !CharCliAgentHasProfession(agent, profession))
        return false;
    return !ConstAttribIsPrimaryOnly(attrib) || profession == CharCliAgentGetPrimaryProfession(agent);
}

// Refund and cost at the entry's rank; a rank past the table reads as the last one.
void RefreshEntry (const CharCliAttribState & state, CharCliAttribEntry * entry) {
    const uint32_t rank = entry->baseValue < ATTRIB_RANK_LAST ? entry->baseValue : ATTRIB_RANK_LAST;
    entry->refund = CharDataAttribGetLowerRefund(rank);
    entry->cost = CharDataAttribGetRaiseCost(rank);
    if (!MayHold(state.agent, entry->attrib))
        entry->cost = CHAR_ATTRIB_NO_RAISE;
}

// The server's (or the list's) values with every pending change of the attribute on top.
void SetEntry (CharCliAttribState * state, uint32_t attrib, uint32_t base, uint32_t value) {
    CharCliAttribEntry & entry = state->attrib[attrib];
    entry.attrib = attrib;
    entry.baseValue = base;
    entry.value = value;
    for (unsigned i = 0; i < state->mods.Count(); ++i) {
        if (state->mods[i].attrib == attrib)
            ApplyBase(&entry, &state->mods[i]);
    }
    RefreshEntry(*state, &entry);
}

bool IsListed (const CharCliAttribState & state, uint32_t attrib, unsigned * index) {
    unsigned i = 0;
    while (i < state.listed.Count() && state.listed[i] < attrib)
        ++i;
    *index = i;
    return i < state.listed.Count() && state.listed[i] == attrib;
}

void List (CharCliAttribState * state, uint32_t attrib) {
    unsigned index;
    if (!IsListed(*state, attrib, &index))
        state->listed.Insert(attrib, index);
}

void ClearEntries (CharCliAttribState * state) {
    for (uint32_t i = 0; i < CHAR_ATTRIBS; ++i)
        state->attrib[i] = CharCliAttribEntry { i, 0, 0, 0, 0 };
}

bool InMask (uint32_t mask, uint32_t profession) {
    return (mask >> ConstCharGetProfessionChapter(profession)) & 1;
}

// Lists each attribute of the profession not listed yet, at rank 0 with what is pending.
void ListProfession (CharCliAttribState * state, uint32_t profession, bool primary) {
    uint32_t cursor = 0;
    for (uint32_t attrib; (attrib = ConstAttribGetNextOfProfession(profession, &cursor)) < CHAR_ATTRIBS;) {
        unsigned index;
        if ((!primary && ConstAttribIsPrimaryOnly(attrib)) || IsListed(*state, attrib, &index))
            continue;
        state->listed.Insert(attrib, index);
        SetEntry(state, attrib, 0, 0);
        PostEntry(*state, state->attrib[attrib]);
    }
}

void RefreshList (CharCliAttribState * state) {
    const uint32_t agent = state->agent;
    // Without professions nothing can be said about the list: it stays as it is.
    const CharCliProfessions * professions = CharCliProfessionsFind(agent);
    if (!professions)
        return;
    const uint32_t primary = professions->primary;
    const uint32_t secondary = professions->secondary;
    uint32_t mask = 0xFFFFFFFF;
    if (agent == CharCliAgentGetControlled())
        mask = (professions->pvpFlag & 1) ? MissionCliGetPvpCampaignMask() : MissionCliGetCampaignMask();
    for (unsigned i = state->listed.Count(); i--;) {
        const uint32_t attrib = state->listed[i];
        const uint32_t profession = ConstAttribGetProfession(attrib);
        const bool keep = MayHold(agent, attrib) && InMask(mask, profession);
        CharCliAttribEntry & entry = state->attrib[attrib];
        if (keep || entry.baseValue || entry.value) {
            // What the agent may raise changes with its professions.
            const uint32_t cost = entry.cost;
            RefreshEntry(*state, &entry);
            if (entry.cost != cost)
                PostEntry(*state, entry);
            continue;
        }
        state->listed.RemoveAt(i);
        PostPoints(CHAR_UI_MSG_ATTRIB_UNLISTED, agent, attrib);
    }
    if (IsProfession(primary) && InMask(mask, primary))
        ListProfession(state, primary, true);
    if (IsProfession(secondary) && InMask(mask, secondary))
        ListProfession(state, secondary, false);
}

void Create (uint32_t agent, uint32_t avail, uint32_t total) {
    TArray<CharCliAttribState> & states = CharCliGetContext()->attribStates;
    unsigned index;
    if (states.FindSorted(agent, &index)) {
        LogMsg(2, "Attribute message 56 dropped: agent %u already has an attribute state", agent);
        return;
    }
    CharCliAttribState state;
    state.agent = agent;
    ClearEntries(&state);
    state.nextSequence = 0;
    state.attribPointsAvail = (int32_t)avail;
    state.attribPointsTotal = total;
    // States own arrays: they move up by assignment, not by bytes.
    states.Add(state);
    for (unsigned i = states.Count() - 1; i > index; --i)
        states[i] = states[i - 1];
    states[index] = state;
}

// The server confirms the oldest pending change: its prediction goes, the server's
// values stand.
void Confirm (uint32_t agent, uint32_t sequence) {
    CharCliAttribState * state = FindState(agent);
    if (!state)
        return;
    if (!state->mods.Count() || state->mods[0].sequence != sequence) {
        LogMsg(2, "Attribute message 55 dropped: agent %u confirms sequence %u out of order", agent, sequence);
        return;
    }
    const uint32_t attrib = state->mods[0].attrib;
    Undo(state, state->mods[0]);
    state->mods.RemoveAt(0);
    state->freeSequences.Add(sequence);
    // The server's values stand: what they cost and what the player sees follow.
    RefreshEntry(*state, &state->attrib[attrib]);
    PostEntry(*state, state->attrib[attrib]);
}

void SetPointsAvail (CharCliAttribState * state, uint32_t points) {
    state->attribPointsAvail = (int32_t)points;
    for (unsigned i = 0; i < state->mods.Count(); ++i)
        ApplyPoints(state, &state->mods[i]);
    PostPoints(CHAR_UI_MSG_ATTRIB_POINTS, state->agent, points);
}

void Set (CharCliAttribState * state, uint32_t attrib, uint32_t base, uint32_t value) {
    List(state, attrib);
    SetEntry(state, attrib, base, value);
    PostEntry(*state, state->attrib[attrib]);
}

// A pending change applied, shown and sent.
void Predict (CharCliAttribState * state, unsigned messageId, uint32_t attrib, int32_t baseDelta,
    int32_t pointsDelta) {
    CharCliAttribMod mod = { NewSequence(state), attrib, baseDelta, pointsDelta };
    state->mods.Add(mod);
    Apply(state, &state->mods.Last());
    CharCliAttribEntry & entry = state->attrib[attrib];
    RefreshEntry(*state, &entry);
    PostEntry(*state, entry);
    CCharMsgWriter(messageId).Word(state->agent).Word(mod.sequence).Word(attrib).Send();
}

} // namespace

//============================================================================
// Queries
//============================================================================
const CharCliAttribEntry * CharCliAttribGet (uint32_t agent, uint32_t attrib) {
    const CharCliAttribState * state = FindState(agent);
    return state && attrib < CHAR_ATTRIBS ? &state->attrib[attrib] : nullptr;
}

int32_t CharCliAttribGetPointsAvail (uint32_t agent) {
    const CharCliAttribState * state = FindState(agent);
    return state ? state->attribPointsAvail : 0;
}

uint32_t CharCliAttribGetPointsTotal (uint32_t agent) {
    const CharCliAttribState * state = FindState(agent);
    return state ? state->attribPointsTotal : 0;
}

bool CharCliAttribHasState (uint32_t agent) {
    return FindState(agent) != nullptr;
}

const CharCliAttribEntry * CharCliAttribEnum (uint32_t agent, unsigned * cursor) {
    const CharCliAttribState * state = FindState(agent);
    if (!state || *cursor >= state->listed.Count())
        return nullptr;
    return &state->attrib[state->listed[(*cursor)++]];
}

//============================================================================
// Client operations
//============================================================================
void CharCliAttribIncrease (uint32_t agent, uint32_t attrib) {
    ASSERT(attrib < CHAR_ATTRIBS);
    CharCliAttribState * state = FindState(agent);
    if (!state)
        return;
    const uint32_t cost = state->attrib[attrib].cost;
    if (!cost || cost == CHAR_ATTRIB_NO_RAISE || (int64_t)cost > state->attribPointsAvail)
        return;
    Predict(state, 15, attrib, 1, -(int32_t)cost);
}

void CharCliAttribDecrease (uint32_t agent, uint32_t attrib) {
    ASSERT(attrib < CHAR_ATTRIBS);
    CharCliAttribState * state = FindState(agent);
    if (!state || !state->attrib[attrib].baseValue)
        return;
    Predict(state, 14, attrib, -1, (int32_t)state->attrib[attrib].refund);
}

void CharCliAttribSendAll (uint32_t agent, unsigned count, const uint32_t attribs[], const uint32_t ranks[]) {
    if (FindState(agent))
        CharMsgSendAttribAll(agent, count, attribs, ranks);
}

void CharCliAttribRefreshList (uint32_t agent) {
    if (CharCliAttribState * state = FindState(agent))
        RefreshList(state);
}

//============================================================================
// Server messages
//============================================================================
void CharCliAttribMsg (const CCharMsg & msg) {
    const uint32_t id = msg.Id();
    const uint32_t agent = msg.U(1);
    if (id == 55) {
        Confirm(agent, msg.U(2));
        return;
    }
    if (id == 56) {
        Create(agent, msg.U(2), msg.U(3));
        return;
    }
    CharCliAttribState * state = MsgState(id, agent);
    if (!state)
        return;
    switch (id) {
        case 57:
            SetPointsAvail(state, msg.U(2));
            break;
        case 58:
            state->attribPointsTotal = msg.U(2);
            PostPoints(CHAR_UI_MSG_ATTRIB_TOTAL, agent, state->attribPointsTotal);
            break;
        case 60:
            if (!IsAttrib(id, msg.U(2)))
                return;
            Set(state, msg.U(2), msg.U(3), msg.U(4));
            RefreshList(state);
            break;
        default:
            ErrAssert("No valid case for switch variable 'id'", __FILE__, __LINE__);
    }
}

// Message 59: the server's whole set; what was pending is forgotten.
void CharCliAttribSetAll (uint32_t agent, unsigned count, const uint32_t attribs[], const uint32_t bases[],
    const uint32_t values[]) {
    CharCliAttribState * state = MsgState(59, agent);
    if (!state)
        return;
    for (unsigned i = 0; i < count; ++i) {
        if (!IsAttrib(59, attribs[i]))
            return;
    }
    for (unsigned i = state->mods.Count(); i--;) {
        Undo(state, state->mods[i]);
        state->freeSequences.Add(state->mods[i].sequence);
    }
    state->mods.Clear();
    ClearEntries(state);
    state->listed.Clear();
    for (unsigned i = 0; i < count; ++i)
        Set(state, attribs[i], bases[i], values[i]);
    RefreshList(state);
}
