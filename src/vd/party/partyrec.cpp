// The party records' queries: flags, entries, the derived member list and its indexes, the
// own party's player order, team agents and battles.
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vd/agentview/agentview.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partylocal.h"

namespace {

// Battle types whose visibility depends on the player's entry in their tournament.
const uint32_t PARTY_BATTLE_TOURN_UNENTERED = 6;    // shown while the player has no entry
const uint32_t PARTY_BATTLE_TOURN_ENTERED_A = 7;    // shown once the player has one
const uint32_t PARTY_BATTLE_TOURN_ENTERED_B = 8;

// True when at least one bit of flag is set in the context's m_flags, so a mask of several bits is
// answered by any one of them, not by all together.
bool TestFlag (uint32_t flag) {
    return (PartyCliGetContext().m_flags & flag) != 0;
}

// An index at or past the count gives null instead of reading beyond the array. The result points
// at the stored entry, not at a copy, so it must not be kept across a change to that array.
template <class T>
const T * EntryAt (const TArray<T> & entries, unsigned i) {
    return i < entries.Count() ? entries.At(i) : nullptr;
}

// The count and the i-th entry of one of a party's entry arrays; 0 and null when absent.
template <class T>
unsigned CountOf (uint32_t partyId, TArray<T> PartyClient::Party::* entries) {
    // The pointer to member picks the array, so this one body serves players, henchmen, heroes and
    // team agents alike.
    const PartyClient::Party * party = PartyCliPartyFind(partyId);
    return party ? (party->*entries).Count() : 0;
}

template <class T>
const T * EntryOf (uint32_t partyId, TArray<T> PartyClient::Party::* entries, unsigned i) {
    const PartyClient::Party * party = PartyCliPartyFind(partyId);
    return party ? EntryAt(party->*entries, i) : nullptr;
}

// Appends one member and files it under its id. Player ids go to playerIndex, any other kind to
// agentIndex. The pairs are added unsorted, so SortIndex has to run before FindIndexed may search
// them.
void AddMember (PartyClient::Party * party, uint32_t kind, uint32_t id) {
    // The count before the append is the index the new member is about to get: with two members
    // present, the third is stored at 2 and its index pair says 2.
    const uint32_t position = party->members.Count();
    party->members.Add(PartyMember{ position, kind, id });
    (kind == PARTY_MEMBER_PLAYER ? party->playerIndex : party->agentIndex).Add(PartyIndexPair{ id, position });
}

// Orders the pairs by id, as the binary search in FindIndexed requires. The sort is stable, so
// should an id occur twice, its pairs keep the order they were added in and a search finds the
// earlier member.
void SortIndex (TArray<PartyIndexPair> * index) {
    std::stable_sort(index->Ptr(), index->Ptr() + index->Count(),
        [] (const PartyIndexPair & a, const PartyIndexPair & b) { return a.id < b.id; });
}

// Players each followed by their own heroes, then henchmen, then team agents.
void Rebuild (PartyClient::Party * party) {
    // All three lists are emptied together, because AddMember derives positions from the member
    // count and the index pairs are valid only for the list they were built with.
    party->members.SetCount(0);
    party->agentIndex.SetCount(0);
    party->playerIndex.SetCount(0);
    // This is an upper bound. A hero whose owner is not among the players is picked up by none of
    // the loops below, so the finished list can be shorter than the total.
    const unsigned total = party->players.Count() + party->heroes.Count() + party->henchmen.Count()
        + party->teamAgents.Count();
    // Room for the whole list is requested up front, while the count has to remain 0: AddMember
    // appends, and its first position must be 0.
    party->members.SetCountGrow(total, 0);
    party->agentIndex.SetCountGrow(total, 0);
    party->playerIndex.SetCountGrow(party->players.Count(), 0);
    for (unsigned p = 0; p < party->players.Count(); ++p) {
        const uint32_t playerId = party->players[p].playerId;
        AddMember(party, PARTY_MEMBER_PLAYER, playerId);
        // All heroes are scanned for each player, so a hero lands behind its owner whatever its
        // place in the heroes array. With players 10 and 20 and heroes A (owner 20), B (owner 10)
        // and C (owner 20), the members become 10, B, 20, A, C.
        for (unsigned h = 0; h < party->heroes.Count(); ++h) {
            if (party->heroes[h].ownerPlayerId == playerId)
                AddMember(party, PARTY_MEMBER_AGENT, party->heroes[h].agentId);
        }
    }
    for (unsigned i = 0; i < party->henchmen.Count(); ++i)
        AddMember(party, PARTY_MEMBER_AGENT, party->henchmen[i].agentId);
    for (unsigned i = 0; i < party->teamAgents.Count(); ++i)
        AddMember(party, PARTY_MEMBER_AGENT, party->teamAgents[i]);
    // Sorting waits until the last member is added and moves only the pairs. The members keep
    // their display order, and the positions in the pairs stay right.
    SortIndex(&party->agentIndex);
    SortIndex(&party->playerIndex);
    // From here on FindBuilt uses the list as it is, until a change marks the party dirty again.
    party->dirty = 0;
}

// Finds a party and brings its derived list up to date. Changes merely mark the party dirty, so
// several in a row cost one rebuild at the next query. Code that reads members, agentIndex or
// playerIndex must get the party here, and a member pointer from an earlier query may be stale
// after a rebuild.
PartyClient::Party * FindBuilt (uint32_t partyId) {
    PartyClient::Party * party = PartyCliPartyFind(partyId);
    if (party && party->dirty)
        Rebuild(party);
    return party;
}

// The first pair whose id is not below the searched one, taken only when equal.
const PartyMember * FindIndexed (const PartyClient::Party * party, const TArray<PartyIndexPair> & index, uint32_t id) {
    const PartyIndexPair * first = index.Ptr();
    const PartyIndexPair * last = first + index.Count();
    // With ids 3, 7 and 9, a search for 7 stops at its own pair, one for 8 stops at 9 and fails
    // the comparison, and one for 10 ends at last, which must be ruled out before found is
    // dereferenced.
    const PartyIndexPair * found = std::lower_bound(first, last, id,
        [] (const PartyIndexPair & pair, uint32_t key) { return pair.id < key; });
    if (found == last || found->id != id)
        return nullptr;
    // The position needs no check against the member count, since Rebuild makes the indexes and
    // the list together.
    return party->members.At(found->position);
}

// Searches the players array itself rather than playerIndex, so it also works on a dirty party.
// The result is a position in players, not in members, and is negative when the player is absent.
int FindPlayerIndex (const PartyClient::Party * party, uint32_t playerId) {
    return PartyCliFindEntry(party->players, &PartyPlayer::playerId, playerId);
}

// The team agents are bare ids without a field to compare, hence a loop of its own. Gives -1 when
// the agent is absent.
int FindTeamAgent (const PartyClient::Party * party, uint32_t agentId) {
    for (unsigned i = 0; i < party->teamAgents.Count(); ++i) {
        if (party->teamAgents[i] == agentId)
            return (int)i;
    }
    return -1;
}

// Adds behind whatever ids already holds, so a caller that reuses an array has to empty it first.
// The count serves only to make room; the walk over the list decides what is added.
void AppendIds (const TList<PartyClient::Party> & list, unsigned count, TArray<uint32_t> * ids) {
    ASSERT(ids);
    ids->SetCountGrow(ids->Count() + count, ids->Count());
    for (const PartyClient::Party * party = list.Head(); party; party = list.Next(party))
        ids->Add(party->partyId);
}

// Decides whether PartyCliBattleGetNext offers a battle. Tournament id 0 means the battle belongs
// to none. A battle naming a tournament the mission client does not know is hidden, whatever its
// type.
bool BattleVisible (const PartyBattle & battle) {
    const MissionCliTourn * tourn = nullptr;
    if (battle.tournamentId) {
        tourn = MissionCliTournGet(battle.tournamentId);
        if (!tourn)
            return false;
    }
    // The three tournament types need a tournament, so with tournament id 0 they stay hidden.
    // Entry type 0 counts as no entry: a battle of type 6 is then shown and one of type 7 or 8 is
    // not. Other types are shown.
    switch (battle.type) {
        case PARTY_BATTLE_TOURN_UNENTERED:
            return tourn && MissionCliTournGetEntryType(battle.tournamentId) == 0;
        case PARTY_BATTLE_TOURN_ENTERED_A:
        case PARTY_BATTLE_TOURN_ENTERED_B:
            return tourn && MissionCliTournGetEntryType(battle.tournamentId) != 0;
        default:
            return true;
    }
}

} // namespace

//===========================================================================
// Flags
//===========================================================================
uint32_t PartyCliGetPartyId () {
    // Without an own party the answer is 0, an id that PartyCliTeamAgentAdd refuses for a party.
    const PartyClient::Party * own = PartyCliGetContext().m_partyClient;
    return own ? own->partyId : 0;
}

bool PartyCliIsLeader () {
    return TestFlag(PARTY_FLAG_LEADER);
}

bool PartyCliGetMode () {
    return TestFlag(PARTY_FLAG_MODE);
}

// Reads the waiting flag, the same one PartyCliRequestWait and PartyCliCancelWait test before they
// send.
bool PartyCliTestClientBit6 () {
    return TestFlag(PARTY_FLAG_WAITING);
}

bool PartyCliTestClientBit8 () {
    return TestFlag(PARTY_FLAG_BIT8);
}

// The lock is a count, so several holders can overlap; membership stays locked until the count is
// back to 0.
bool PartyCliIsMembershipLocked () {
    return PartyCliGetContext().m_membershipLockRefCount > 0;
}

bool PartyCliIsServerLocked () {
    return PartyCliGetContext().m_serverState != 0;
}

// Bit 0 of the options gives the same answer as server state 3, whatever the state is.
bool PartyCliTestServerState3 () {
    const PartyCliContext & c = PartyCliGetContext();
    return c.m_serverState == 3 || (c.m_options & 1) != 0;
}

//===========================================================================
// Entries
//===========================================================================
unsigned PartyCliPartyGetPlayerCount (uint32_t partyId) {
    return CountOf(partyId, &PartyClient::Party::players);
}

const PartyPlayer * PartyCliPartyGetPlayer (uint32_t partyId, unsigned i) {
    return EntryOf(partyId, &PartyClient::Party::players, i);
}

unsigned PartyCliPartyGetHenchmanCount (uint32_t partyId) {
    return CountOf(partyId, &PartyClient::Party::henchmen);
}

const PartyHenchman * PartyCliPartyGetHenchman (uint32_t partyId, unsigned i) {
    return EntryOf(partyId, &PartyClient::Party::henchmen, i);
}

unsigned PartyCliPartyGetHeroCount (uint32_t partyId) {
    return CountOf(partyId, &PartyClient::Party::heroes);
}

const PartyHero * PartyCliPartyGetHero (uint32_t partyId, unsigned i) {
    return EntryOf(partyId, &PartyClient::Party::heroes, i);
}

unsigned PartyCliPartyGetTeamAgentCount (uint32_t partyId) {
    return CountOf(partyId, &PartyClient::Party::teamAgents);
}

// The pointer leads to the id inside the party's array; adding or removing a team agent can make
// it stale.
const uint32_t * PartyCliPartyGetTeamAgent (uint32_t partyId, unsigned i) {
    return EntryOf(partyId, &PartyClient::Party::teamAgents, i);
}

uint32_t PartyCliPartyGetExtraMembers (uint32_t partyId) {
    const PartyClient::Party * party = PartyCliPartyFind(partyId);
    return party ? party->extraMembers : 0;
}

// The index is set to 0 when the player is absent, which is also the index of the first player, so
// the return value has to be checked before the index is used.
bool PartyCliPartyFindPlayer (uint32_t partyId, uint32_t playerId, unsigned * index) {
    const PartyClient::Party * party = PartyCliPartyFind(partyId);
    const int found = party ? FindPlayerIndex(party, playerId) : -1;
    if (index)
        *index = found < 0 ? 0 : (unsigned)found;
    return found >= 0;
}

bool PartyCliPartyFindHenchman (uint32_t partyId, uint32_t agentId, unsigned * index) {
    // Cleared before the party is looked up, so that the early return leaves a defined value too.
    if (index)
        *index = 0;
    const PartyClient::Party * party = PartyCliPartyFind(partyId);
    if (!party)
        return false;
    const int found = PartyCliFindEntry(party->henchmen, &PartyHenchman::agentId, agentId);
    if (found >= 0 && index)
        *index = (unsigned)found;
    return found >= 0;
}

// Unlike the two searches above, this hands back the hero's owner instead of an index, or 0 when
// the hero or the party is absent.
bool PartyCliPartyFindHero (uint32_t partyId, uint32_t agentId, uint32_t * ownerPlayerId) {
    if (ownerPlayerId)
        *ownerPlayerId = 0;
    const PartyClient::Party * party = PartyCliPartyFind(partyId);
    if (!party)
        return false;
    const int found = PartyCliFindEntry(party->heroes, &PartyHero::agentId, agentId);
    if (found >= 0 && ownerPlayerId)
        *ownerPlayerId = party->heroes[found].ownerPlayerId;
    return found >= 0;
}

//===========================================================================
// The derived member list
//===========================================================================
const PartyMember * PartyCliPartyGetMember (uint32_t partyId, unsigned i) {
    // The index counts in the derived order of Rebuild, players mixed with their heroes, and not
    // in any of the entry arrays.
    const PartyClient::Party * party = FindBuilt(partyId);
    return party ? EntryAt(party->members, i) : nullptr;
}

// Covers heroes, henchmen and team agents. Players are filed in the other index and are not found
// here.
const PartyMember * PartyCliPartyFindMemberByAgent (uint32_t partyId, uint32_t agentId) {
    const PartyClient::Party * party = FindBuilt(partyId);
    return party ? FindIndexed(party, party->agentIndex, agentId) : nullptr;
}

const PartyMember * PartyCliPartyFindMemberByPlayer (uint32_t partyId, uint32_t playerId) {
    const PartyClient::Party * party = FindBuilt(partyId);
    return party ? FindIndexed(party, party->playerIndex, playerId) : nullptr;
}

// An unknown party counts as ready. In a known party the player must be present, since asking for
// an outsider is a caller error.
bool PartyCliPlayerIsReady (uint32_t partyId, uint32_t playerId) {
    const PartyClient::Party * party = PartyCliPartyFind(partyId);
    if (!party)
        return true;
    const int i = FindPlayerIndex(party, playerId);
    ASSERT(i >= 0);
    return (party->players[(unsigned)i].flags & PARTY_PLAYER_FLAG_READY) != 0;
}

//===========================================================================
// The own party's player order
//===========================================================================
const PartyPlayer * PartyCliGetOrderedPlayer (unsigned i) {
    const PartyCliContext & c = PartyCliGetContext();
    // The range check also keeps the subtraction below from wrapping under zero.
    if (i >= c.m_playerOrder.Count() || !c.m_partyClient)
        return nullptr;
    // Read from the back, so 0 is the player whose value was set last. If the order holds
    // positions 4, 0, 2, then i = 0 gives position 2 and i = 2 gives position 4.
    const uint32_t position = c.m_playerOrder[c.m_playerOrder.Count() - 1 - i];
    // Positions follow the own party's removals (PartyCliOrderDropPosition); a position
    // past the players would be a fault of that bookkeeping, answered as absent.
    return EntryAt(c.m_partyClient->players, position);
}

// Sets an own party player's value and keeps m_playerOrder, the positions of players with a
// nonzero value, the latest set at the end. Setting a nonzero value again moves the player to the
// end, and 0 takes them out. A player outside the own party is ignored.
void PartyCliPlayerSetValue (uint32_t playerId, uint32_t value) {
    PartyCliContext & c = PartyCliGetContext();
    PartyClient::Party * own = c.m_partyClient;
    const int found = own ? FindPlayerIndex(own, playerId) : -1;
    if (found < 0)
        return;
    const uint32_t position = (uint32_t)found;
    PartyPlayer & player = own->players[position];
    // Read before the overwrite, since the old value tells whether the position should already be
    // in the order.
    const bool hadValue = player.value != 0;
    player.value = value;

    bool wasLast = false;
    if (hadValue) {
        for (unsigned i = 0; i < c.m_playerOrder.Count(); ++i) {
            if (c.m_playerOrder[i] == position) {
                // Has to be worked out before RemoveAt shortens the array. One removal is enough,
                // because a position is taken out before it is added again.
                wasLast = i + 1 == c.m_playerOrder.Count();
                c.m_playerOrder.RemoveAt(i);
                break;
            }
        }
    }
    if (value) {
        c.m_playerOrder.Add(position);
        const PartyUiPlayerValue payload = { playerId, value, 0 };
        PartyCliPost(PARTY_UI_MSG_PLAYER_VALUE, &payload);
        return;
    }
    PartyUiPlayerValue payload = { 0, 0, playerId };
    // Clearing the latest value uncovers the one before it, and the message then names that player
    // and value. With order 1, 3, clearing position 3 reports the player at 1, while clearing
    // position 1 leaves both fields 0. The third field names the cleared player either way.
    if (wasLast && c.m_playerOrder.Count()) {
        const PartyPlayer * top = EntryAt(own->players, c.m_playerOrder.Last());
        if (top) {
            payload.playerId = top->playerId;
            payload.value = top->value;
        }
    }
    PartyCliPost(PARTY_UI_MSG_PLAYER_VALUE, &payload);
}

//===========================================================================
// Invitation lists
//===========================================================================
void PartyCliGetInvitingPartyIds (TArray<uint32_t> * ids) {
    const PartyCliContext & c = PartyCliGetContext();
    AppendIds(c.m_invitingParties, c.m_invitingCount, ids);
}

void PartyCliGetInvitedPartyIds (TArray<uint32_t> * ids) {
    const PartyCliContext & c = PartyCliGetContext();
    AppendIds(c.m_invitedParties, c.m_invitedCount, ids);
}

// Looks through the players of each invited party, so any member of such a party counts as
// invited, not just its leader.
bool PartyCliIsPlayerInvited (uint32_t playerId) {
    const TList<PartyClient::Party> & list = PartyCliGetContext().m_invitedParties;
    for (const PartyClient::Party * party = list.Head(); party; party = list.Next(party)) {
        if (FindPlayerIndex(party, playerId) >= 0)
            return true;
    }
    return false;
}

//===========================================================================
// Team agents
//===========================================================================
void PartyCliTeamAgentAdd (uint32_t partyId, uint32_t agentId) {
    PartyClient::Party * party = PartyCliPartyFind(partyId);
    if (!party) {
        // Team agents can be announced before their party is known, in which case the party is
        // created here. The id is checked first, because the assertion below relies on it being in
        // range.
        if (!partyId || partyId >= PARTY_ID_LIMIT) {
            LogMsg(2, "PartyCliTeamAgentAdd: party %u out of range", partyId);
            return;
        }
        party = PartyCliPartyTake(partyId);
        const bool stored = PartyCliPartyStore(party);
        ASSERT(stored);                 // the id is in range and its slot was empty
    }
    // A repeated announcement changes nothing and sends no message.
    if (FindTeamAgent(party, agentId) >= 0)
        return;
    party->teamAgents.Add(agentId);
    PartyCliPartyMarkDirty(party);
    // The payload points at the id inside the array, so a receiver must copy it rather than keep
    // the pointer.
    const PartyUiEntry payload = { PartyCliPartyWord(party), &party->teamAgents.Last() };
    PartyCliPost(PARTY_UI_MSG_TEAM_AGENT_ADDED, &payload);
    AvCharRefreshParty(agentId);
}

void PartyCliTeamAgentRemove (uint32_t partyId, uint32_t agentId) {
    if (PartyClient::Party * party = PartyCliPartyFind(partyId)) {
        const int i = FindTeamAgent(party, agentId);
        if (i >= 0) {
            party->teamAgents.RemoveAt((unsigned)i);
            PartyCliPartyMarkDirty(party);
            // The id travels by value here, as its array entry is already gone.
            const uint32_t payload[] = { PartyCliPartyWord(party), agentId };
            PartyCliPost(PARTY_UI_MSG_TEAM_AGENT_REMOVED, payload);
        }
    }
    // Runs even when the party or the agent was not found, unlike in PartyCliTeamAgentAdd, where a
    // duplicate returns before the refresh.
    AvCharRefreshParty(agentId);
}

//===========================================================================
// Battles
//===========================================================================
const PartyBattle * PartyCliBattleGet (uint32_t battleId) {
    const TArray<PartyBattle *> & battles = PartyCliGetContext().m_battles;
    return battleId < battles.Count() ? battles[battleId] : nullptr;
}

// Start with a cursor of 0 and call until null. The cursor is left one past the battle returned:
// with visible battles in slots 1 and 3 of four, the calls give 1 (cursor 2), 3 (cursor 4), then
// null.
const PartyBattle * PartyCliBattleGetNext (uint32_t * cursor) {
    ASSERT(cursor);
    const TArray<PartyBattle *> & battles = PartyCliGetContext().m_battles;
    for (uint32_t i = *cursor; i < battles.Count(); ++i) {
        if (battles[i] && BattleVisible(*battles[i])) {
            *cursor = i + 1;
            return battles[i];
        }
    }
    *cursor = battles.Count() > *cursor ? battles.Count() : *cursor;
    // The cursor now stands at the end or beyond and is never moved back, so another call gives
    // null again unless battles have been added behind it.
    return nullptr;
}
