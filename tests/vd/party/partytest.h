// The party client's state for tests of the clients that read it (character, mission,
// chat): an own party with its players, and the party's server state, set on the current
// thread's context as the party messages would leave them. Header only.
#pragma once
#include <cstdint>
#include <initializer_list>
#include "vd/agentview/agentview.h"
#include "vd/agentview/avcalls.h"
#include "vd/mission/missiontest.h"
#include "vd/party/partylocal.h"

namespace partytest {

// The agent views of a game map with a character view of each agent named, so that the
// party client's refreshes reach them (recorded, avcalls.h); AvDestroy ends them. The
// mission context keeps its own map.
inline void ViewsOnGameMap (std::initializer_list<uint32_t> agents) {
    MissionCliContext & mission = missiontest::Context();
    const uint32_t map = mission.map;
    mission.map = MISSION_CLI_MAP_GAME;
    AvCallsReset();
    AvCreate();
    mission.map = map;
    for (uint32_t agent : agents)
        AvCreateCharView(agent, 0x20000000);
}

// The refreshes the views saw: of every view at once, of one view, and the last one's.
struct Refreshes {
    unsigned allCalls = 0;
    unsigned agentCalls = 0;
    uint32_t lastAgent = 0;
};

inline Refreshes RefreshesSeen () {
    Refreshes seen;
    unsigned count = 0;
    const AvCall * calls = AvCallsGet(&count);
    for (unsigned i = 0; i < count; ++i) {
        if (calls[i].call == AV_CALL_REFRESH_ALL_PARTY)
            ++seen.allCalls;
        if (calls[i].call == AV_CALL_CHAR_REFRESH_PARTY) {
            ++seen.agentCalls;
            seen.lastAgent = calls[i].agent;
        }
    }
    return seen;
}

// The own party of that id with these players (flags as given to all of them), as
// server messages 471, 464, 472 and 439 leave it. The party's earlier records stay.
inline void SetOwnParty (uint32_t partyId, std::initializer_list<uint32_t> players = {}, uint32_t flags = 0) {
    PartyClient::Party * party = PartyCliPartyFind(partyId);
    if (!party) {
        party = PartyCliPartyTake(partyId);
        PartyCliPartyStore(party);
    }
    for (uint32_t player : players)
        party->players.Add(PartyPlayer{ player, 0, flags });
    PartyCliPartyMarkDirty(party);
    PartyCliGetContext().m_partyClient = party;
}

// The party's server state as the tournament notice reads it: state 3 (both), option
// bit 0 alone (state 3 without a lock), a state of 1 (lock without state 3), none.
inline void SetServerState (bool state3, bool locked, bool leader) {
    PartyCliContext & c = PartyCliGetContext();
    c.m_serverState = locked ? (state3 ? 3 : 1) : 0;
    c.m_options = state3 && !locked ? 1 : 0;
    c.m_flags = leader ? c.m_flags | PARTY_FLAG_LEADER : c.m_flags & ~PARTY_FLAG_LEADER;
}

} // namespace partytest
