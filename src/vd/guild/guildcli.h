// The guild client: what the game server tells the client about guilds (the player's own
// guild and rank, every guild heard of, the own guild's alliance, map labels, event log,
// roster, invitations and announcement) and the player's guild requests.
//
// The state lives in slot 15 of the property context (PROP_SLOT_GUILD). Server messages
// 281-311 arrive on game channel 0; each change is announced with a global interface
// message (payloads below). Requests (client messages 186-198) begin with the caller's
// transaction id: the server answers with 309, and a request the client refuses itself
// (rank too low, no such invitation) posts the same answer, GUILD_UI_MSG_RESULT, with
// nothing sent. Server data that names a guild without a record, a pending update that
// is not there, or a rank of GUILD_RANKS or more is logged at severity 2 and dropped.
//
// Guild id 0 in a query means the player's guild; an unknown guild gives the absent value
// (0 or null; GuildCliGetGuildValue172 7; faction GUILD_FACTION_NONE).
//
// Threads: the game thread only, no locks.
#pragma once
#include <cstdint>

const unsigned GUILD_RANKS          = 6;
const unsigned GUILD_ID_BYTES       = 16;
const unsigned GUILD_NAME_CHARS     = 32;
const unsigned GUILD_TAG_CHARS      = 5;        // four characters and the terminator
const unsigned GUILD_MEMBER_CHARS   = 20;
const unsigned GUILD_TEXT_CHARS     = 64;
const unsigned GUILD_ANNOUNCE_CHARS = 256;
const unsigned GUILD_CAPE_WORDS     = 7;
const uint32_t GUILD_FACTION_NONE   = 4;
const uint32_t GUILD_VALUE172_NONE  = 7;
const uint32_t GUILD_ROLE_LEADER    = 3;
const uint32_t GUILD_STATUS_CAPE    = 20;       // from this status on the cape is valid
const uint32_t GUILD_STATUS_MAP     = 40;       // ... and the guild map applies

// Result codes of the client's own refusals.
const uint32_t GUILD_RESULT_NO_INVITE = 17;
const uint32_t GUILD_RESULT_RANK      = 25;

// The state of slot 15: made zero-filled, freed with everything it holds.
struct GuildCliContext;
GuildCliContext * GuildCliContextCreate ();
void              GuildCliContextDestroy (GuildCliContext * context);

//===========================================================================
// Records the interface reads
//===========================================================================
struct GuildAllianceEntry {
    uint32_t guildId;           // 0 while the guild's record is unknown
    uint32_t value;
    uint32_t role;              // GUILD_ROLE_LEADER leads; roles above 1 count for the faction
    uint8_t  identifier[GUILD_ID_BYTES];
};

struct GuildLocation {
    uint32_t value;
    uint32_t kind;              // 0 or 1
    uint32_t word;
    wchar_t  name[GUILD_NAME_CHARS];
    wchar_t  tag[GUILD_TAG_CHARS];
    uint32_t cape[GUILD_CAPE_WORDS];
    uint32_t key;
};

struct GuildMember {
    wchar_t  name[GUILD_MEMBER_CHARS];
    wchar_t  displayName[GUILD_MEMBER_CHARS];
    wchar_t  thirdName[GUILD_MEMBER_CHARS];
    wchar_t  text[GUILD_TEXT_CHARS];
    uint32_t valueF;
    uint32_t updateTime;        // TimeGetMs when added or updated
    uint32_t valueG;
    uint32_t rank;              // below GUILD_RANKS
    uint32_t valueH;
    uint32_t memberId;
};

struct GuildInvite {
    wchar_t  guildName[GUILD_NAME_CHARS];
    wchar_t  tag[GUILD_TAG_CHARS];
    wchar_t  senderName[GUILD_NAME_CHARS];
    uint32_t valueB;
    uint32_t arrivalTime;       // TimeGetMs
    uint32_t valueA;
    uint32_t inviteId;
    uint32_t kind;              // 0, 1 or 2
    uint8_t  identifier[GUILD_ID_BYTES];
};

struct GuildEvent {
    uint32_t value;
    wchar_t  text[GUILD_TEXT_CHARS];
    uint32_t eventId;
};

// A guild's cape design as the guild client keeps it: emblem and colours, 28 bytes.
struct GuildCape {
    uint32_t words[GUILD_CAPE_WORDS];
};
static_assert(sizeof(GuildCape) == 28, "a cape record is 28 bytes");

namespace GuildClient { struct Guild; }

//===========================================================================
// Queries of the guild records and the alliance
//===========================================================================
uint32_t        GuildCliGetPlayerGuildId ();
const uint8_t * GuildCliGetPlayerGuildRecord ();           // the 16-byte identifier
uint32_t        GuildCliGetPlayerRank ();
const wchar_t * GuildCliGetOwnMemberName ();               // null when empty
const wchar_t * GuildCliGetName (uint32_t guildId);
const wchar_t * GuildCliGetTag (uint32_t guildId);
uint32_t        GuildCliGetGuildStatus (uint32_t guildId);
// The cape of a guild when its status is GUILD_STATUS_CAPE or more; false otherwise.
bool            GuildCliGetCape (uint32_t guildId, GuildCape * out);
uint32_t        GuildCliGetGuildValue40 (uint32_t guildId);
uint32_t        GuildCliGetGuildValue112 (uint32_t guildId);
uint32_t        GuildCliGetGuildValue124 (uint32_t guildId);
uint32_t        GuildCliGetGuildValue172 (uint32_t guildId);
void            GuildCliGetGuildFactionInfo (uint32_t guildId, uint32_t * faction, uint32_t * points);
bool            GuildCliIsInAlliance (uint32_t guildId);
bool            GuildCliTestGuildFlag4 (uint32_t guildId);
uint32_t        GuildCliGetMarkedGuildId ();
// The guild map of the player's guild at status GUILD_STATUS_MAP or more, else 877.
uint32_t        GuildCliGetGuildMapId ();
const GuildClient::Guild * GuildCliFindGuildByGuid (const uint8_t identifier[GUILD_ID_BYTES]);
uint32_t        GuildCliGetAllianceRole (uint32_t guildId);
const uint8_t * GuildCliGetAllianceGuid (uint32_t guildId);
// The first alliance entry's guild when it leads, else the own entry's guild; 0: neither.
uint32_t        GuildCliGetAllianceLeader ();
bool            GuildCliIsAllianceLeader ();
void            GuildCliGetAllianceFaction (uint32_t * faction, uint32_t * points);
// Null starts: the first listed entry (the own entry when none is listed); null at the end.
const GuildAllianceEntry * GuildCliNextAllianceEntry (const GuildAllianceEntry * entry);
const GuildLocation * GuildCliFindLocation (uint32_t key);
uint32_t        GuildCliGetLocationBatchValue ();
bool            GuildCliIsReady ();
const wchar_t * GuildCliGetAnnouncement ();
const wchar_t * GuildCliGetAnnouncementAuthor ();          // the empty text without an announcement

// The player's guild as the pre-game summary needs it: its status (GUILD_STATUS_MAP and
// above: a member of standing), its id (counter, 0: none), its flag 4, its identifier.
struct GuildCliStatus {
    uint32_t status;
    uint32_t counter;
    bool     flag4;
    uint32_t record[4];
};
void GuildCliGetStatus (GuildCliStatus * out);

// Travel's calls: the value a game connection carries (server message 310's high mark),
// the player's guild forgotten when a game connection is made, and every guild record
// forgotten when it ends (player guild and rank 0, alliance entries unlinked from their
// guilds).
uint32_t GuildCliGetHighMark ();
void     GuildCliClearPlayerGuild ();
void     GuildCliResetGuilds ();
// Everything forgotten but the context itself (after a login); posts GUILD_UI_MSG_LEFT.
void     GuildCliReset ();

//===========================================================================
// Roster, invitations and events
//===========================================================================
const GuildMember * GuildCliFindMember (uint32_t memberId);
// Members of guild 0 from a cursor (0 starts): false after the last.
bool     GuildCliNextMember (uint32_t guild, unsigned * cursor, const wchar_t ** displayName, uint32_t * valueH);
unsigned GuildCliGetMemberCount ();
unsigned GuildCliGetRankCount (uint32_t rank);
unsigned GuildCliCountMembersRank3Up ();
const GuildInvite * GuildCliGetInvite (uint32_t inviteId);
const uint8_t *     GuildCliGetInviteGuid (uint32_t inviteId);
// Invitations from a cursor (0 starts): null after the last.
const GuildInvite * GuildCliNextInvite (unsigned * cursor);
unsigned            GuildCliGetInviteCount (uint32_t kind);
const GuildEvent *  GuildCliGetEvent (uint32_t eventId);

//===========================================================================
// Requests: false when refused locally (GUILD_UI_MSG_RESULT posted, nothing sent)
//===========================================================================
bool GuildCliRequest186 (uint32_t transaction, const wchar_t name[]);       // rank above 4
bool GuildCliRequest187 (uint32_t transaction, const wchar_t name[]);       // rank 5
bool GuildCliInviteKind0 (uint32_t transaction, const wchar_t name[]);      // rank above 4
bool GuildCliInviteKind1 (uint32_t transaction, const wchar_t name[]);      // rank above 3
bool GuildCliInviteKind2 (uint32_t transaction, const wchar_t name[]);      // rank above 3
bool GuildCliAcceptInvite (uint32_t transaction, uint32_t inviteId);        // the invitation exists
bool GuildCliDeclineInvite (uint32_t transaction, uint32_t inviteId);
bool GuildCliRequest191 (uint32_t transaction, const wchar_t name[]);       // rank above 3
bool GuildCliRequest192 (uint32_t transaction, uint32_t value);             // rank above 4; a u16
bool GuildCliRequest193 (uint32_t transaction, const wchar_t name[]);       // rank above 3
bool GuildCliRequest194 (uint32_t transaction);
// Nothing at all (false, nothing posted) while the player's guild leads its alliance.
bool GuildCliRequest195 (uint32_t transaction);
bool GuildCliRequest196 (uint32_t transaction, const wchar_t name[]);       // rank above 3
bool GuildCliSetAnnouncement (uint32_t transaction, const wchar_t text[]);  // rank above 3
bool GuildCliRequest198Kind0 (uint32_t transaction, const wchar_t name[]);  // rank above 3
bool GuildCliRequest198Kind2 (uint32_t transaction, const wchar_t name[]);  // rank above 3

//===========================================================================
// Interface messages (payload records; "record" the guild's GuildClient::Guild)
//===========================================================================
const uint32_t GUILD_UI_MSG_ALLIANCE_ENTRY   = 0x100000C6;   // const GuildAllianceEntry *
const uint32_t GUILD_UI_MSG_ALLIANCE_REMOVED = 0x100000C7;   // u32 guild id
const uint32_t GUILD_UI_MSG_ALLIANCE_CLEARED = 0x100000C8;   // none
const uint32_t GUILD_UI_MSG_JOINED           = 0x100000C9;   // GuildMsgJoined
const uint32_t GUILD_UI_MSG_LEFT             = 0x100000CA;   // none: left, or reset
const uint32_t GUILD_UI_MSG_LOCATIONS        = 0x100000CB;   // none
const uint32_t GUILD_UI_MSG_READY            = 0x100000CC;   // none
const uint32_t GUILD_UI_MSG_RANK             = 0x100000CD;   // u32 rank
const uint32_t GUILD_UI_MSG_GUILD_FULL       = 0x100000CE;   // GuildMsgGuild
const uint32_t GUILD_UI_MSG_GUILD            = 0x100000CF;   // GuildMsgGuild
const uint32_t GUILD_UI_MSG_VALUE124         = 0x100000D0;   // u32 value (own guild)
const uint32_t GUILD_UI_MSG_EVENT            = 0x100000D1;   // const GuildEvent *
const uint32_t GUILD_UI_MSG_FACTION          = 0x100000D2;   // u32 faction, u32 points (own guild)
const uint32_t GUILD_UI_MSG_INVITE_ADDED     = 0x100000D3;   // const GuildInvite *
const uint32_t GUILD_UI_MSG_INVITE_REMOVED   = 0x100000D4;   // u32 invitation id
const uint32_t GUILD_UI_MSG_STATUS           = 0x100000D5;   // u32 guild id, u32 status
const uint32_t GUILD_UI_MSG_MEMBER_ADDED     = 0x100000D6;   // const GuildMember *
const uint32_t GUILD_UI_MSG_MEMBER_REMOVED   = 0x100000D7;   // u32 member id
const uint32_t GUILD_UI_MSG_MEMBER_UPDATED   = 0x100000D8;   // GuildMsgMemberUpdated
const uint32_t GUILD_UI_MSG_MAP              = 0x100000D9;   // u32 map id
const uint32_t GUILD_UI_MSG_ANNOUNCEMENT     = 0x100000DA;   // GuildMsgAnnouncement
const uint32_t GUILD_UI_MSG_VALUE40          = 0x100000DB;   // u32 value (own guild)
const uint32_t GUILD_UI_MSG_VALUE112         = 0x100000DC;   // u32 value (own guild)
const uint32_t GUILD_UI_MSG_RESULT           = 0x100000DD;   // u32 transaction id, u32 result
const uint32_t UI_MSG_GUILD_CHANGED          = 0x100000DE;   // none (server message 311)

struct GuildMsgJoined {
    const wchar_t * name;       // null when the guild has no record
    const wchar_t * tag;
    uint32_t        cape[GUILD_CAPE_WORDS];
};
struct GuildMsgGuild {
    uint32_t                   guildId;
    const GuildClient::Guild * record;
};
struct GuildMsgMemberUpdated {
    const GuildMember * member;
    uint32_t            updateTime;     // before the update
    uint32_t            valueH;         // before the update
};
struct GuildMsgAnnouncement {
    const wchar_t * text;
    const wchar_t * author;     // the empty text when text is empty
};

//===========================================================================
// For tests
//===========================================================================
// Called with every post (id and payload) and every request record sent (also without a
// game connection); null: none.
typedef void (* GuildCliPostTrace) (uint32_t msg, const void * data);
typedef void (* GuildCliSendTrace) (unsigned bytes, const void * msg);
void GuildCliSetTraces (GuildCliPostTrace post, GuildCliSendTrace send);
// The receive rows (record: u32 id, then one 4-byte-aligned slot per field) and send rows.
struct MsgDef;
const MsgDef * GuildCliRecvDefs (unsigned * count);
const MsgDef * GuildCliSendDefs (unsigned * count);
