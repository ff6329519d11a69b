// Morale and professions of agents: a node per agent that ever had morale, and a record
// per character whose professions the server named. The professions decide which
// attributes an agent may show, so a change refreshes its attribute list.
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vd/char/charlocal.h"

namespace {

// The queries and message handlers below reach a record through this search of the id-sorted
// array. Null means that no professions message named the agent: the queries then answer with none
// or 0, SetSecondaryBits drops its message, and only CharCliAgentSetProfessions makes a new
// record.
CharCliProfessions * FindRecord (uint32_t agent) {
    unsigned index;
    return CharCliGetContext()->professions.FindSorted(agent, &index);
}

void SetMorale (uint32_t agent, uint32_t morale) {
    THash<CharCliMorale> & nodes = CharCliGetContext()->morale;
    CharCliMorale * node = nodes.FindU32(agent);
    // The id is checked only when a node is made, since a node already in the table passed the
    // same check.
    if (!node) {
        if (!agent || agent >= AGENT_MAX_ID) {
            LogMsg(2, "Morale message dropped: agent %u out of range", agent);
            return;
        }
        node = new CharCliMorale();
        node->agent = agent;
        nodes.Add(node, HashU32(agent));
    }
    node->morale = morale;
    CharCliAgentPair changed = { agent, morale };
    CharCliPost(CHAR_UI_MSG_MORALE, &changed);
}

// Secondary bits never create a record, so message 183 takes effect only after the agent's
// professions arrived.
void SetSecondaryBits (uint32_t agent, uint32_t bits) {
    CharCliProfessions * record = FindRecord(agent);
    if (!record) {
        LogMsg(2, "OnProfessionSecondaryBits (agent %d, secondaryBits %d): Agent not found in sort array", agent, bits);
        return;
    }
    record->secondaryBits = bits;
    CharCliAgentPair changed = { agent, bits };
    CharCliPost(CHAR_UI_MSG_SECONDARY_BITS, &changed);
}

} // namespace

const CharCliProfessions * CharCliProfessionsFind (uint32_t agent) {
    return FindRecord(agent);
}

uint32_t CharCliAgentGetPrimaryProfession (uint32_t agent) {
    const CharCliProfessions * record = FindRecord(agent);
    return record ? record->primary : CHAR_PROFESSION_NONE;
}

uint32_t CharCliAgentGetSecondaryProfession (uint32_t agent) {
    const CharCliProfessions * record = FindRecord(agent);
    return record ? record->secondary : CHAR_PROFESSION_NONE;
}

uint32_t CharCliAgentGetSecondaryBits (uint32_t agent) {
    const CharCliProfessions * record = FindRecord(agent);
    return record ? record->secondaryBits : 0;
}

uint32_t CharCliAgentIsPvp (uint32_t agent) {
    const CharCliProfessions * record = FindRecord(agent);
    return record ? record->pvpFlag : 0;
}

// An agent without a record has no profession at all, so the answer is false even for
// CHAR_PROFESSION_NONE.
bool CharCliAgentHasProfession (uint32_t agent, uint32_t profession) {
    const CharCliProfessions * record = FindRecord(agent);
    return record && (record->primary == profession || record->secondary == profession);
}

// 0 stands both for an agent without a node and for a stored morale of 0.
uint32_t CharCliAgentGetMorale (uint32_t agent) {
    const CharCliMorale * node = CharCliGetContext()->morale.FindU32(agent);
    return node ? node->morale : 0;
}

// Message 184: also what character creation waits for, when the new character has no
// attribute state yet.
void CharCliAgentSetProfessions (uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t pvpFlag) {
    TArray<CharCliProfessions> & records = CharCliGetContext()->professions;
    unsigned index;
    CharCliProfessions * record = records.FindSorted(agent, &index);
    if (!record) {
        if (!agent || agent >= AGENT_MAX_ID) {
            LogMsg(2, "Professions message dropped: agent %u out of range", agent);
            return;
        }
        // The failed search left the insertion place in index, and inserting there keeps the array
        // sorted for the next search. The secondary bits start at 0 and wait for message 183.
        records.Insert(CharCliProfessions { agent, 0, 0, 0, 0 }, index);
        record = &records[index];
    }
    // Stored as 0 or 1 whatever non-zero value was sent. The secondary bits are left alone, so
    // they survive a change of professions.
    record->pvpFlag = pvpFlag != 0;
    record->primary = primary;
    record->secondary = secondary;
    // The record is complete before the post and the refresh, so a query made from either one
    // finds the new professions.
    UiMsgProfessionChanged changed = { agent, primary, secondary };
    CharCliPost(UI_MSG_PROFESSION_CHANGED, &changed);
    if (CharCliAttribHasState(agent))
        CharCliAttribRefreshList(agent);
    else
        LogMsg(2, "Professions of agent %u: no attribute state to refresh", agent);
}

// Takes only 157 and 183, and any other id asserts. Message 184 has its own entry,
// CharCliAgentSetProfessions.
void CharCliProfMsg (const CCharMsg & msg) {
    switch (msg.Id()) {
        case 157:
            SetMorale(msg.U(1), msg.U(2));
            break;
        case 183:
            SetSecondaryBits(msg.U(1), msg.U(2));
            break;
        default:
            ErrAssert("No valid case for switch variable 'msg.Id()'", __FILE__, __LINE__);
    }
}
