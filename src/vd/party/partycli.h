// The party client: the party's messages to the game server, among them the travel of
// the whole party.
//
// Least form: the travel messages are recorded (PartyCliGetStandIn) in the fields they
// carry on the wire, not sent; the client itself comes with the game-state clients.
//
// Threads: the game thread.
#pragma once
#include <cstdint>

const uint32_t PARTY_MSG_TRAVEL_GUILD_HALL = 183;    // {16-byte key, u32 flag}
const uint32_t PARTY_MSG_TRAVEL_MAP        = 184;    // {u32 map, s32 territory, u32 district, u8 language, u32 flag}
const uint32_t PARTY_MSG_TRAVEL_OUTPOST    = 185;    // {u32 flag}

void PartyCliSendTravelGuildHall (const uint32_t key[4], uint32_t flag);
void PartyCliSendTravelMap (uint32_t map, int32_t territory, uint32_t district, uint8_t language, uint32_t flag);
void PartyCliSendTravelOutpost (uint32_t flag);

// The agents of a game party's team (the character client adds the agents its display
// records place in a party, and removes them when it forgets them). Least form: the
// pairs are kept; the party records and their notices come with the party client.
void PartyCliTeamAgentAdd (uint32_t party, uint32_t agent);
void PartyCliTeamAgentRemove (uint32_t party, uint32_t agent);
bool PartyCliTeamHasAgent (uint32_t party, uint32_t agent);

// The id of the player's own party, 0 when none. Least form: the stand-in's partyId.
uint32_t PartyCliGetPartyId ();

struct PartyCliStandIn {
    uint32_t partyId;           // PartyCliGetPartyId
    unsigned sent;              // travel messages
    uint32_t lastMsg;           // PARTY_MSG_TRAVEL_*, 0 none
    uint32_t key[4];
    uint32_t map;
    int32_t  territory;
    uint32_t district;
    uint8_t  language;
    uint32_t flag;
};
PartyCliStandIn & PartyCliGetStandIn ();
void              PartyCliStandInReset ();          // also empties the teams

// The game-server connection ended: the party state goes (least form: there is none).
void              PartyCliReset ();
