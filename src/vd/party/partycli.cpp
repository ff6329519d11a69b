// The party client's least form (see partycli.h).
#include "vd/party/partycli.h"
#include <cstring>
#include <set>
#include <utility>
#include <vector>
#include "base/rtl/err.h"

namespace {

PartyCliStandIn s_standIn;
std::set<std::pair<uint32_t, uint32_t>> s_teamAgents;     // {party, agent}
std::vector<PartyMember>                s_members;        // the own party's

const PartyMember * FindMember (uint32_t partyId, uint32_t kind, uint32_t id) {
    if (partyId)
        return nullptr;
    for (const PartyMember & member : s_members)
        if (member.kind == kind && member.id == id)
            return &member;
    return nullptr;
}

void Note (uint32_t msg, uint32_t flag) {
    ++s_standIn.sent;
    s_standIn.lastMsg = msg;
    s_standIn.flag = flag;
}

} // namespace

void PartyCliSendTravelGuildHall (const uint32_t key[4], uint32_t flag) {
    ASSERT(key);
    memcpy(s_standIn.key, key, sizeof(s_standIn.key));
    Note(PARTY_MSG_TRAVEL_GUILD_HALL, flag);
}

void PartyCliSendTravelMap (uint32_t map, int32_t territory, uint32_t district, uint8_t language, uint32_t flag) {
    s_standIn.map = map;
    s_standIn.territory = territory;
    s_standIn.district = district;
    s_standIn.language = language;
    Note(PARTY_MSG_TRAVEL_MAP, flag);
}

void PartyCliSendTravelOutpost (uint32_t flag) {
    Note(PARTY_MSG_TRAVEL_OUTPOST, flag);
}

uint32_t PartyCliGetPartyId ()       { return s_standIn.partyId; }
bool     PartyCliTestServerState3 () { return s_standIn.serverState3; }
bool     PartyCliIsServerLocked ()   { return s_standIn.serverLocked; }
bool     PartyCliIsLeader ()         { return s_standIn.leader; }

PartyCliStandIn & PartyCliGetStandIn () {
    return s_standIn;
}

void PartyCliTeamAgentAdd (uint32_t party, uint32_t agent) {
    s_teamAgents.insert({ party, agent });
}

void PartyCliTeamAgentRemove (uint32_t party, uint32_t agent) {
    s_teamAgents.erase({ party, agent });
}

bool PartyCliTeamHasAgent (uint32_t party, uint32_t agent) {
    return s_teamAgents.count({ party, agent }) != 0;
}

const PartyMember * PartyCliPartyFindMemberByAgent (uint32_t partyId, uint32_t agentId) {
    return FindMember(partyId, PARTY_MEMBER_AGENT, agentId);
}

const PartyMember * PartyCliPartyFindMemberByPlayer (uint32_t partyId, uint32_t playerId) {
    return FindMember(partyId, PARTY_MEMBER_PLAYER, playerId);
}

void PartyCliStandInAddMember (uint32_t kind, uint32_t id) {
    s_members.push_back({ (uint32_t)s_members.size(), kind, id });
}

void PartyCliPlayerSetValue (uint32_t playerId, uint32_t value) {
    ++s_standIn.playerValueCalls;
    s_standIn.playerValue[0] = playerId;
    s_standIn.playerValue[1] = value;
}

void PartyCliStandInReset () {
    s_standIn = PartyCliStandIn {};
    s_teamAgents.clear();
    s_members.clear();
}

// Least form: the recorded travel messages are the tests' and outlive a connection.
void PartyCliReset () {
}
