// The party client's state for tests of the clients that read it (character, mission,
// chat): an own party with its players, and the party's server state, set on the current
// thread's context as the party messages would leave them. Header only.
#pragma once
#include <cstdint>
#include <initializer_list>
#include "vd/party/partylocal.h"

namespace partytest {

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
