// The party client: what the game server has told the client about parties (the player's
// own party, the parties that invited it or that it invited, the parties of a party
// battle, each with its players, heroes, henchmen and team agents), the player's party
// flags, the membership lock, the party battles and the party-search board; and the
// party's requests to the game server, among them the travel of the whole party.
//
// The state lives in slot 19 of the property context (PROP_SLOT_PARTY). Queries take
// party id 0 for the player's own party; an unknown id gives the absent answer (0, null),
// and no query ever makes a record. Every change is announced with a global interface
// message whose party word is 0 for the own party and the party's id otherwise. Server
// data that breaks the protocol is logged at severity 2 and dropped.
//
// Threads: the game thread only.
#pragma once
#include <cstdint>

template <class T> class TArray;

// The game shell's travel of the whole party, sent with no check of their own: the values
// go as given, cut to their wire sizes.
const uint32_t PARTY_MSG_TRAVEL_GUILD_HALL = 183;    // {16-byte key (the words' bytes, low first), u8 flag}
const uint32_t PARTY_MSG_TRAVEL_MAP        = 184;    // {u16 map, u8 territory, u16 district, u8 language, u8 flag}
const uint32_t PARTY_MSG_TRAVEL_OUTPOST    = 185;    // {u8 flag}
const unsigned PARTY_GUID_BYTES            = 16;

// The transfers: to a guild hall by its identifier (183), to a map (184), and 185 with
// its value alone.
void PartyCliTransferGuid (const uint32_t key[4], uint32_t flag);
void PartyCliTransferMap (uint32_t map, int32_t territory, uint32_t district, uint8_t language, uint32_t flag);
void PartyCliTransferKind (uint32_t flag);

//===========================================================================
// The entries of a party record, as the queries hand them out. An entry pointer stays
// valid until the next party message.
//===========================================================================
const unsigned PARTY_NAME_CHARS        = 20;    // henchman and search names, terminator included
const unsigned PARTY_BATTLE_NAME_CHARS = 32;
const unsigned PARTY_SEARCH_TEXT_CHARS = 32;

// PartyPlayer::flags
const uint32_t PARTY_PLAYER_FLAG_0     = 0x1;   // message 464, set by 467, cleared by 468
const uint32_t PARTY_PLAYER_FLAG_READY = 0x2;   // message 464, then 470
const uint32_t PARTY_PLAYER_FLAG_2     = 0x4;   // set by 466, cleared by 465

struct PartyPlayer {
    uint32_t playerId;
    uint32_t value;             // 0: none (PartyCliPlayerSetValue)
    uint32_t flags;             // PARTY_PLAYER_FLAG_
};

struct PartyHenchman {
    uint32_t agentId;
    wchar_t  name[PARTY_NAME_CHARS];
    uint32_t value1;
    uint32_t value2;
};

struct PartyHero {
    uint32_t agentId;
    uint32_t ownerPlayerId;
    uint32_t heroId;
    uint32_t reserved[2];       // always 0
    uint32_t value;
};

struct PartyBattle {
    uint32_t battleId;
    uint32_t type;
    wchar_t  name[PARTY_BATTLE_NAME_CHARS];
    uint32_t value1;
    uint32_t value2;
    uint32_t tournamentId;      // 0: none
};

// A party-search advertisement; the values are the server's, handed on unchanged.
struct PartySearchEntry {
    uint32_t entryId;
    uint32_t kind;
    uint32_t valueF;
    uint32_t valueA;
    uint32_t valueB;
    uint32_t valueC;
    uint32_t valueD;
    wchar_t  text[PARTY_SEARCH_TEXT_CHARS];
    wchar_t  name[PARTY_NAME_CHARS];
    uint32_t valueG;
    uint32_t valueH;
    uint32_t valueI;
    uint32_t valueJ;
};

// A member of the derived member list: players in server order, each followed by its
// heroes, then the henchmen, then the team agents (heroes whose owner is not a player of
// the party are left out).
struct PartyMember {
    uint32_t position;          // its index in the member list
    uint32_t kind;              // PARTY_MEMBER_
    uint32_t id;                // player id, or agent id
};
const uint32_t PARTY_MEMBER_PLAYER = 0;
const uint32_t PARTY_MEMBER_AGENT  = 1;         // hero, henchman or team agent

//===========================================================================
// Context
//===========================================================================
// The state of slot 19: made empty, freed with every record, battle and search entry.
struct PartyCliContext;
PartyCliContext * PartyCliContextCreate ();
void              PartyCliContextDestroy (PartyCliContext * context);
// The game-server connection ended: every party, battle and search entry goes, the flags,
// lock and server state return to 0; the search board keeps its own entry id and marks.
// No interface message.
void              PartyCliReset ();

//===========================================================================
// Queries
//===========================================================================
uint32_t PartyCliGetPartyId ();                  // the own party's id, 0 when none
bool     PartyCliIsLeader ();
bool     PartyCliGetMode ();
bool     PartyCliTestClientBit6 ();              // waiting (server message 446)
bool     PartyCliTestClientBit8 ();              // server message 474
bool     PartyCliIsMembershipLocked ();
bool     PartyCliIsServerLocked ();              // the server state is not 0
bool     PartyCliTestServerState3 ();            // the server state is 3, or option bit 0 is set

unsigned              PartyCliPartyGetPlayerCount (uint32_t partyId);
const PartyPlayer *   PartyCliPartyGetPlayer (uint32_t partyId, unsigned i);         // null beyond
unsigned              PartyCliPartyGetHenchmanCount (uint32_t partyId);
const PartyHenchman * PartyCliPartyGetHenchman (uint32_t partyId, unsigned i);
unsigned              PartyCliPartyGetHeroCount (uint32_t partyId);
const PartyHero *     PartyCliPartyGetHero (uint32_t partyId, unsigned i);
unsigned              PartyCliPartyGetTeamAgentCount (uint32_t partyId);
const uint32_t *      PartyCliPartyGetTeamAgent (uint32_t partyId, unsigned i);
uint32_t              PartyCliPartyGetExtraMembers (uint32_t partyId);
// True and the entry's index when the party has the player (index null: not wanted);
// *index is 0 otherwise.
bool PartyCliPartyFindPlayer (uint32_t partyId, uint32_t playerId, unsigned * index = nullptr);
bool PartyCliPartyFindHenchman (uint32_t partyId, uint32_t agentId, unsigned * index = nullptr);
// True and the hero's owner player id when the party has that hero agent.
bool PartyCliPartyFindHero (uint32_t partyId, uint32_t agentId, uint32_t * ownerPlayerId = nullptr);

// The derived member list (rebuilt first when the party changed); null beyond or absent.
const PartyMember * PartyCliPartyGetMember (uint32_t partyId, unsigned i);
const PartyMember * PartyCliPartyFindMemberByAgent (uint32_t partyId, uint32_t agentId);   // agents only
const PartyMember * PartyCliPartyFindMemberByPlayer (uint32_t partyId, uint32_t playerId); // players only

// The player's ready flag; true when the party is absent. The player must be a member
// (caller error otherwise).
bool PartyCliPlayerIsReady (uint32_t partyId, uint32_t playerId);

// The own party's players in the order their value words were set: i = 0 is the most
// recently set one; null when i is not below the count.
const PartyPlayer * PartyCliGetOrderedPlayer (unsigned i);
// The value word of a player of the own party (character server message 53): nothing
// without an own party or when the player is not in it. Announced with
// PARTY_UI_MSG_PLAYER_VALUE.
void PartyCliPlayerSetValue (uint32_t playerId, uint32_t value);

// Append the ids of the parties that invited this party, or that it invited, in list order.
void PartyCliGetInvitingPartyIds (TArray<uint32_t> * ids);
void PartyCliGetInvitedPartyIds (TArray<uint32_t> * ids);
bool PartyCliIsPlayerInvited (uint32_t playerId);           // a party this party invited has the player

// The further agents of a party's team (the character client adds the agents its display
// records place in a party). Add makes the party's record when there is none; a party id
// of 16 bits or more is logged and dropped; an agent already there is not added twice.
void PartyCliTeamAgentAdd (uint32_t partyId, uint32_t agentId);
void PartyCliTeamAgentRemove (uint32_t partyId, uint32_t agentId);

// Party battles by battle id; null beyond or for an empty slot.
const PartyBattle * PartyCliBattleGet (uint32_t battleId);
// The next battle the player may see, from *cursor (0 starts), the cursor left one past
// it; null at the end. Battles of types 6 to 8 are shown by their tournament's entry type.
const PartyBattle * PartyCliBattleGetNext (uint32_t * cursor);

//===========================================================================
// The party-search board
//===========================================================================
const PartySearchEntry * PartyCliSearchGet (uint32_t entryId);             // null beyond or empty
const PartySearchEntry * PartyCliSearchNext (uint32_t * cursor);           // from the cursor; null at the end
uint32_t                 PartyCliSearchGetOwnEntryId ();                   // 0: none
bool                     PartyCliSearchIsMarked (uint32_t entryId);        // the own entry marked it
bool                     PartyCliSearchIsMarkedBy (uint32_t entryId);      // it marked the own entry
// Requests, sent silently or not at all: Post and Cancel by the leader only (Post names
// the given entry when it exists, else 0), Mark and Unmark of existing entries, SetKind
// while the player has an own entry.
void PartyCliSearchPost (uint8_t kind, const wchar_t text[], uint32_t entryId);
void PartyCliSearchCancel ();
void PartyCliSearchMark (uint32_t entryId);
void PartyCliSearchUnmark (uint32_t entryId);
void PartyCliSearchSetKind (uint8_t kind);

//===========================================================================
// Interface messages of the records and the search board (payloads below)
//===========================================================================
const uint32_t PARTY_UI_MSG_PLAYER_VALUE       = 0x10000113;   // PartyUiPlayerValue
const uint32_t PARTY_UI_MSG_SEARCH_ADDED       = 0x10000131;   // PartyUiSearchEntry (change bits 0)
const uint32_t PARTY_UI_MSG_SEARCH_OWN         = 0x10000132;   // u32 own entry id
const uint32_t PARTY_UI_MSG_SEARCH_REMOVED     = 0x10000133;   // u32 entry id
const uint32_t PARTY_UI_MSG_SEARCH_CHANGED     = 0x10000134;   // PartyUiSearchEntry
const uint32_t PARTY_UI_MSG_SEARCH_MARKED_BY   = 0x10000135;   // u32 marking entry, u32 own entry
const uint32_t PARTY_UI_MSG_SEARCH_UNMARKED    = 0x10000136;   // u32 entry id
const uint32_t PARTY_UI_MSG_SEARCH_MARKED      = 0x10000137;   // u32 marked entry, the same again
const uint32_t PARTY_UI_MSG_TEAM_AGENT_ADDED   = 0x10000139;   // PartyUiEntry (entry: the agent's u32 slot)
const uint32_t PARTY_UI_MSG_TEAM_AGENT_REMOVED = 0x1000013A;   // u32 party, u32 agent id

// A player's value set: {player, value, 0}; cleared: {the newest remaining player and its
// value, or 0 and 0; the cleared player}.
struct PartyUiPlayerValue {
    uint32_t playerId;
    uint32_t value;
    uint32_t clearedPlayerId;
};

// A changed entry of a party: the party word and the entry.
struct PartyUiEntry {
    uint32_t     party;
    const void * entry;
};

// Change bits of PARTY_UI_MSG_SEARCH_CHANGED.
const uint32_t PARTY_SEARCH_CHANGED_REPLACED = 0;   // by a new advertisement (482)
const uint32_t PARTY_SEARCH_CHANGED_VALUES   = 1;   // values C and D
const uint32_t PARTY_SEARCH_CHANGED_F        = 2;
const uint32_t PARTY_SEARCH_CHANGED_KIND     = 4;
struct PartyUiSearchEntry {
    const PartySearchEntry * entry;
    uint32_t                 changeBits;
};

//===========================================================================
// For tests: called with every interface message (id, payload) and every request record
// (also without a game connection); null: none.
//===========================================================================
typedef void (* PartyCliPostTrace) (uint32_t msg, const void * data);
typedef void (* PartyCliSendTrace) (unsigned bytes, const void * record);
void PartyCliSetTraces (PartyCliPostTrace post, PartyCliSendTrace send);

//===========================================================================
// Requests. Each is checked first: a refused one sends nothing and answers with a party
// notice (the code's text to chat channel 10, and the interface message named). The
// leader's requests, and leaving, starting, entering and readiness, need an own party
// (asserted); a leader request by a player who does not lead does nothing.
//===========================================================================
// Notice codes of the local checks.
const uint32_t PARTY_NOTICE_PENDING     = 2;    // another request is still waiting
const uint32_t PARTY_NOTICE_NOT_NOW     = 42;
const uint32_t PARTY_NOTICE_LEADER_ONLY = 55;
const uint32_t PARTY_NOTICE_ALLOWED     = 80;   // sent, no notice
const uint32_t PARTY_NOTICES            = 80;   // codes with a text: 0..79
const uint32_t PARTY_BATTLE_NOTICES     = 8;
const uint32_t PARTY_CHAT_CHANNEL       = 10;   // the chat channel of party notices
const uint32_t PARTY_ENTER_NOTICE       = 8;    // second word of an enter answer that is a notice code

// The checks answer PARTY_NOTICE_ALLOWED when the request went out, else the notice code.
uint32_t PartyCliRequestWait ();                        // 159
uint32_t PartyCliCancelWait ();                         // 160
void     PartyCliRequestFormation ();                   // 161, or the formation at once
void     PartyCliSetMode (uint32_t on);                 // 162
void     PartyCliAcceptParty (uint32_t partyId);        // 163: a party inviting this one
void     PartyCliCancelInvite (uint32_t partyId);       // 164: a party this one invited
void     PartyCliDeclineParty (uint32_t partyId);       // 165: a party inviting this one
void     PartyCliInviteAgent (uint32_t agentId);        // 166
void     PartyCliInvitePlayer (uint32_t playerId);      // 167
void     PartyCliInviteName (const wchar_t name[]);     // 168, the name cut to 19 characters
void     PartyCliLeave ();                              // 169, only from a party of two or more
uint32_t PartyCliRequestStart ();                       // 170
uint32_t PartyCliJoinBattle (uint32_t battleId, const wchar_t text[]);  // 171, text cut to 63
uint32_t PartyCliJoinBattleByTournament (uint32_t tournamentId);
uint32_t PartyCliEnter (uint32_t value);                // 172
uint32_t PartyCliEnterMap (uint32_t mapId, uint32_t value, uint32_t kind);  // 173; map 877: 172
bool     PartyCliRedirect ();                           // 174
void     PartyCliKickHenchman (uint32_t agentId);       // 175
void     PartyCliKickPlayer (uint32_t playerId);        // 176
void     PartyCliSetReady (uint32_t ready);             // 182

// The notice code's coded text (null for a code without one); the battle notice's text.
const wchar_t * PartyCliText (uint32_t code);
const wchar_t * PartyCliBattleText (uint32_t index);

//===========================================================================
// Interface messages (global, FrameBroadcastMsg). "party" is 0 for the own party, else
// the party's id; an entry is a pointer into the party's record.
//===========================================================================
const uint32_t PARTY_UI_MSG_JOINED          = 0x10000112;   // u32[2] {party id, leader}
const uint32_t PARTY_UI_MSG_BATTLES         = 0x10000114;   // none
const uint32_t PARTY_UI_MSG_WAIT_ANSWER     = 0x10000115;   // PartyUiNotice
const uint32_t PARTY_UI_MSG_WAITING         = 0x10000116;   // u32 1 / 0
const uint32_t PARTY_UI_MSG_NOTICE          = 0x10000117;   // PartyUiNotice
const uint32_t PARTY_UI_MSG_MODE            = 0x10000118;   // u32 mode
const uint32_t PARTY_UI_MSG_HENCH_ADDED     = 0x10000119;   // PartyUiEntry (PartyHenchman)
const uint32_t PARTY_UI_MSG_HENCH_REMOVED   = 0x1000011A;   // u32[2] {party, agent}
const uint32_t PARTY_UI_MSG_HENCH_CLEARED   = 0x1000011B;   // u32 party
const uint32_t PARTY_UI_MSG_HERO_ADDED      = 0x1000011C;   // PartyUiEntry (PartyHero)
const uint32_t PARTY_UI_MSG_HERO_REMOVED    = 0x1000011D;   // u32[4] {party, agent, message's owner, hero's owner}
const uint32_t PARTY_UI_MSG_INVITING_ADDED  = 0x1000011E;   // u32 party
const uint32_t PARTY_UI_MSG_INVITED_ADDED   = 0x1000011F;   // u32 party
const uint32_t PARTY_UI_MSG_LEADER          = 0x10000120;   // none
const uint32_t PARTY_UI_MSG_PLAYER_ADDED    = 0x10000121;   // PartyUiEntry (PartyPlayer), also for 465-468, 470
const uint32_t PARTY_UI_MSG_PLAYER_FLAG0    = 0x10000122;
const uint32_t PARTY_UI_MSG_PLAYER_UNFLAG2  = 0x10000123;
const uint32_t PARTY_UI_MSG_PLAYER_UNFLAG0  = 0x10000124;
const uint32_t PARTY_UI_MSG_PLAYER_FLAG2    = 0x10000125;
const uint32_t PARTY_UI_MSG_PLAYER_REMOVED  = 0x10000126;   // u32[2] {party, player id}
const uint32_t PARTY_UI_MSG_PLAYER_READY    = 0x10000127;
const uint32_t PARTY_UI_MSG_MEMBERSHIP_LOCK = 0x10000128;   // u32 1 locked / 0 free
const uint32_t PARTY_UI_MSG_BIT8            = 0x10000129;   // none
const uint32_t PARTY_UI_MSG_START_ANSWER    = 0x1000012A;   // PartyUiNotice
const uint32_t PARTY_UI_MSG_SERVER_TEXT     = 0x1000012B;   // PartyUiServerText
const uint32_t PARTY_UI_MSG_FORMATION       = 0x1000012C;   // PartyUiFormation
const uint32_t PARTY_UI_MSG_REDIRECT        = 0x1000012D;   // none
const uint32_t PARTY_UI_MSG_SERVER_STATE    = 0x1000012E;   // u32 1 on / 0 off
const uint32_t PARTY_UI_MSG_INVITE_REMOVED  = 0x1000012F;   // u32[2] {party, 1 / 0 / 2 / 3 for 459-462}
const uint32_t PARTY_UI_MSG_EXTRA_MEMBERS   = 0x10000130;   // u32[2] {party, count}
const uint32_t PARTY_UI_MSG_ENTER_ANSWER    = 0x10000138;   // PartyUiEnterNotice
// A battle notice goes as UI_MSG_PARTY_MESSAGE (vd/ui/uimsg.h) {index, text}, and server
// message 473's text as UI_MSG_SERVER_MESSAGE.

struct PartyUiNotice {
    uint32_t        code;
    const wchar_t * text;       // coded; null for none
};
struct PartyUiServerText {
    const wchar_t * text;
    uint32_t        flag;
    uint32_t        value;
};
struct PartyUiEnterNotice {
    uint32_t        code;       // a notice code, or 80 with a text of the server's or a battle notice
    uint32_t        second;     // PARTY_ENTER_NOTICE, or the battle notice's index
    const wchar_t * text;
};
struct PartyUiFormation {
    const uint32_t * values;
    unsigned         valueCount;
    const uint32_t * records;   // three words each
    unsigned         recordCount;
};

// For tests: the receive rows and the send rows of the party module.
struct MsgDef;
const MsgDef * PartyCliRecvDefs (unsigned * count);
const MsgDef * PartyCliSendDefs (unsigned * count);
