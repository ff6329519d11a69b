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

// The members of a party (partyId 0: the player's own): kind 0 a player (id its player id),
// kind 1 an agent (hero, henchman or team agent; id its agent id). Least form: the own
// party's members are the ones a test added (PartyCliStandInAddMember); null when absent.
struct PartyMember {
    uint32_t position;          // its index in the member list
    uint32_t kind;
    uint32_t id;
};
const uint32_t PARTY_MEMBER_PLAYER = 0;
const uint32_t PARTY_MEMBER_AGENT  = 1;
const PartyMember * PartyCliPartyFindMemberByAgent (uint32_t partyId, uint32_t agentId);
const PartyMember * PartyCliPartyFindMemberByPlayer (uint32_t partyId, uint32_t playerId);
void                PartyCliStandInAddMember (uint32_t kind, uint32_t id);

// The player's party as the party records know it. Least form: the stand-in's values
// (PartyCliGetStandIn), all zero until a test sets them.
uint32_t PartyCliGetPartyId ();          // 0: none
bool     PartyCliTestServerState3 ();    // the party's server state is 3
bool     PartyCliIsServerLocked ();
bool     PartyCliIsLeader ();            // the player leads the party

// The value word of a player of the own party (character server message 53). Least form:
// the latest call is recorded (PartyCliGetStandIn).
void PartyCliPlayerSetValue (uint32_t playerId, uint32_t value);

struct PartyCliStandIn {
    uint32_t partyId;           // the records' answers
    bool     serverState3;
    bool     serverLocked;
    bool     leader;
    unsigned sent;              // travel messages
    uint32_t lastMsg;           // PARTY_MSG_TRAVEL_*, 0 none
    uint32_t key[4];
    uint32_t map;
    int32_t  territory;
    uint32_t district;
    uint8_t  language;
    uint32_t flag;
    unsigned playerValueCalls;  // PartyCliPlayerSetValue
    uint32_t playerValue[2];    // player id, value
};
PartyCliStandIn & PartyCliGetStandIn ();
void              PartyCliStandInReset ();          // also empties the teams and members

// The game-server connection ended: the party state goes (least form: there is none).
void              PartyCliReset ();
