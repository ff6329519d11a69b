// The mission client: the map and district the player is in, travel between game
// servers (map requests through the login server, the game-server connection, the
// reconnect record), character creation's preparation, and what a game shows besides the
// map (its parties and scores, feat lists, observable games, automated tournaments).
//
// Its state is a context per game thread (property slot 17), learnt from the game
// server's mission messages.
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "base/os/win32/exe/exeaddr.h"
#include "base/rtl/array.h"
#include "vd/const/constmission.h"

struct EventHandlerHdr;
struct NetCliCharacterInfo;

// MISSIONS (877): map ids below, 877 none (vd/const/constmission.h).
const uint32_t MISSION_CLI_MAP_OUTPOST = 0;
const uint32_t MISSION_CLI_MAP_GAME    = 1;
const uint32_t MISSION_CLI_MAP_NONE    = 2;
const unsigned MISSION_CLI_ADDRESS_CHARS = 64;

// The handler of network posts (event 35): the Game frame attaches it while it lives;
// detaching ends a game connection the client holds for the game state and deletes the
// reconnect record.
void MissionCliOnNetEvent (const EventHandlerHdr & hdr, const void * data);
void MissionCliNetAttach ();
void MissionCliNetDetach ();

// The account's e-mail address; also the reply address of crash reports.
void            MissionCliSetAccountAddress (const wchar_t address[]);
const wchar_t * MissionCliGetAccountAddress ();
// The character played next: its name and 16-byte key.
void MissionCliSetCharacter (const NetCliCharacterInfo & character);
void MissionCliGetCharacter (wchar_t name[20], uint8_t characterId[16]);

//===========================================================================
// Where the player is (the context's answers; each reads the calling thread's context).
// The map row queries (type, region, flags, kind 5, restriction) read the current map's
// row of the mission table: ask them only while a map is known.
//===========================================================================
uint32_t MissionCliGetMapId ();                 // the current map instance's, 877 none
uint32_t MissionCliGetOwnMapId ();              // the last map entered as a player, 877 none
uint32_t MissionCliGetMap ();                   // MISSION_CLI_MAP_*
uint32_t MissionCliGetMapType ();
uint32_t MissionCliGetMapRegion ();
uint32_t MissionCliGetMapFlags ();
bool     MissionCliMapIsKind5 ();               // the row's first field is 5
// The current map's type is 4, the district territory is -2, or a game map with flag
// 0x40000 or of type 6.
bool     MissionCliTestMapRestriction ();
uint32_t MissionCliGetDistrict ();              // (uint32_t)-1 none
uint32_t MissionCliGetDistrictLanguage ();      // 18 none
// The server block (the game server's address) of the current or last connection
// request; all zero when there was none.
void     MissionCliGetServerBlock (ExeAddr * out);
// The game server's time: this computer's time (TimeGetFileTime, 100 ns units) plus the
// offset the map's arrival carries.
uint64_t MissionCliGetServerTime ();
// True while a map request is pending or a game connection is being made
// (MissionCliIsTravelling).
bool     MissionCliIsBusy ();
// In a game: connected, in a map entered as a player, not entered without a report.
bool     MissionCliIsInGame ();
bool     MissionCliIsObserver ();
bool     MissionCliIsPrivileged ();
bool     MissionCliIsGameMaster ();
// Whether the login territory is one of the regional territories 5 and 6.
bool     MissionCliIsRegionalTerritory ();
// The value of message 432 for the current map: the character summary keeps it with the
// map's id for the login server.
uint32_t MissionCliGetMapValue ();
// The character being played: its 16-byte id and name (at most 19 characters).
void            MissionCliSetCharacterId (const uint8_t characterId[16]);
void            MissionCliGetCharacterId (uint8_t characterId[16]);
void            MissionCliSetCharacterName (const wchar_t name[]);
// The text the pre-game frame shows (at most 63 characters).
void            MissionCliSetLoginText (const wchar_t text[]);
const wchar_t * MissionCliGetLoginText ();
// The server's configuration numbers (messages 393, 395) and texts (394) by name; the
// value reads those of 395, defaultValue when the server named none.
uint32_t MissionCliConfigGetValue (const char name[], uint32_t defaultValue);
// The player chose a language (text, or the second: audio); above 10 ignored. Reported
// to a connected game server (155, 156); every map's files must be confirmed again.
void     MissionCliSetTextLanguage (unsigned language);
void     MissionCliSetSecondLanguage (unsigned language);
// Global UI message of a change of the campaign masks (no data).
const uint32_t UI_MSG_CAMPAIGN_MASKS_CHANGED = 0x10000006;
// Campaign masks: bit c open means campaign (chapter) c is open, bit 0 that any is.
// Four masks, derived from the account's access and content words (NetCliGetAccountAccess
// and NetCliGetAccountContent, adjusted) at the first query after a reset, until the game
// server replaces them (message 385, then UI_MSG_CAMPAIGN_MASKS_CHANGED). The mission
// client's own reset keeps them.
const unsigned MISSION_CAMPAIGN_OWNED  = 0;     // the campaigns the account owns
const unsigned MISSION_CAMPAIGN_PVP    = 1;     // open to a PvP character
const unsigned MISSION_CAMPAIGN_EXTRA  = 2;     // opened by extra access, for role-playing characters
const unsigned MISSION_CAMPAIGN_FOURTH = 3;
const unsigned MISSION_CAMPAIGN_MASKS  = 4;
// Marks all four stale: the login, account and store screens call it when the account's
// rights may have changed.
void     MissionCliResetCampaignMasks ();
#if defined(VD_TEST_BUILD)
unsigned MissionCliGetCampaignResetsForTests ();   // the calls so far
#endif
// Owned OR extra: what a role-playing character may use.
uint32_t MissionCliGetCampaignMask ();
uint32_t MissionCliGetOwnedCampaignMask ();
uint32_t MissionCliGetPvpCampaignMask ();
// The four masks (MISSION_CAMPAIGN_*) of a content and an access word.
void     MissionCliCalcCampaignMasks (uint64_t content, uint64_t access, uint32_t masks[MISSION_CAMPAIGN_MASKS]);
// Tests: called at each UI_MSG_CAMPAIGN_MASKS_CHANGED as it is broadcast (null: none).
typedef void (* MissionCliMasksTrace) ();
void     MissionCliSetMasksTrace (MissionCliMasksTrace trace);
// The controlled player's id, 0 while the game knows none.
uint32_t MissionCliGetPlayerId ();

// The saved resumable game: the reconnect record (below) of the character set last.
bool MissionCliHasResumableGame ();
// Connects with the saved game's record (MissionCliReconnect); false when there is none.
bool MissionCliRejoinSavedGame ();
void MissionCliDeleteSavedGame ();

// Game types (GAME_TYPES: none) of map types, in the column of maps whose type is 2, 14
// or 18 (flag non-zero) or of the others.
const uint32_t GAME_TYPES = 17;
uint32_t MissionCliGameTypeFromMapType (bool flag, uint32_t mapType);
// The game type of a map (below MISSIONS) in the flag's column, or with the flag its
// type implies.
uint32_t MissionCliGetGameTypeForMap (uint32_t map, bool flag);
uint32_t MissionCliGetGameTypeForMap (uint32_t map);

//===========================================================================
// Travel. A map request asks the login server for a game server (one at a time; each
// zeroes and then fills the last request, which MissionCliTravelRetry repeats); its
// answer (NET_RESULT_MAP) connects to that server: UI_MSG_LOADING {map, same map, notice
// flag}, then NetCliConnectGameServer with the connection value, map, server block, key,
// the guild client's value (GuildCliGetHighMark) and an extra value. A refusal goes to
// the interface as UI_MSG_ERROR {code, server block, value}, except code 1 (cancelled),
// which is silent, and code 20 (no game server) after a request by game type or for a
// named map, which is asked for once more as game type 1 and no map. The connection's
// result is UI_MSG_ERROR (code 0: connected), its end UI_MSG_MAP_LEFT {reason}, after
// which every game-state client forgets the game (MissionCliConnectionEnd). The game
// server may order a move to another server (426), started at once or, while a
// connection is being made, once that attempt has settled, or redirect the player to a
// map (406: a request of kind 3).
//
// The reconnect record (archive file 11): from the map's readiness (403) on, and every
// 60 s, a connection whose map-type flag is set and that was entered with a report keeps
// its request there (73 bytes, wrapped by the user's data protection); a lost connection
// (reason 7) keeps it, any other end deletes it. It is valid for ten minutes and for the
// same build only. A server's value that breaks a rule here (a game type past the
// table, a map outside it, a second connection while connected) is logged and dropped.
//===========================================================================
// Kind 1: the login server's default map (character creation's), the current character
// left as it is; record: whether a record came with it (the connection's extra value).
void     MissionCliTravelDefault (const void * record);
// Kind 2: a map of the game type that the 16-byte block names.
void     MissionCliTravelByType (uint32_t gameType, const uint8_t block[16]);
// Kind 3: a map (0: any) of the game type; territory -3 is the current one.
void     MissionCliTravelToMap (uint32_t gameType, uint32_t mapId, int32_t territory, uint32_t district,
             uint32_t value);
// Repeats the last request; false when there was none.
bool     MissionCliTravelRetry ();
// Cancels the pending map request and the connection being made.
void     MissionCliTravelCancel ();
// Cancels a connection being made and leaves the game server.
void     MissionCliDisconnect ();
bool     MissionCliIsTravelling ();
// Connects with the record when it is valid; whether it did.
bool     MissionCliReconnect ();
bool     MissionCliReconnectMatches (const uint8_t characterId[16]);
// The record's server block; all zero without a valid record.
void     MissionCliReconnectGetBlock (ExeAddr * out);
void     MissionCliReconnectForget ();
// The map is ready (message 403): the record is kept from now on.
void     MissionCliReconnectStart ();
// The game-state clients forget the game (manifests, mission context, account, cinematic,
// comm history, party, character, item, guild, trade), then the player is no longer
// connected.
void     MissionCliConnectionEnd ();

// The interface's requests: a map, the guild hall (the travel record, whose first 16
// bytes are the guild's key: a request by game type 2 with that block), the last outpost
// (game type 1, no map), character creation's server (the default request, with the
// character record creation starts from, or null), the continue after an error (a
// retry), the cancel of the pending request.
void MissionCliRequestMap (uint32_t gameType, uint32_t map, int32_t territory, uint32_t district, int32_t language);
void MissionCliRequestGuildHall (const uint32_t request[9]);
void MissionCliRequestOutpost ();
void MissionCliPrepareCreation (const NetCliCharacterInfo * record);
void MissionCliContinue ();
void MissionCliCancelRequest ();
// The game connection ended (MissionCliConnectionEnd).
void MissionCliNoteConnectionEnded ();

//===========================================================================
// Entering a map. Once connected, the server enters the player: 414 {u32 player, u16 map,
// u8 kind, u32 district, u8 language, u8 observer}, or 425 (the same, then u32 map file,
// vec2 spawn, u16 plane, u8 facing, u8 load value, name of < 20 characters, 8 bytes of
// server time in 100 ns units), or 398 (no fields: entered without a report). Once the
// connection has settled and an entry came, the ready check answers 152 {u8 language of
// use 0, u8 of use 1} or, after 398, 143. 425 asks the interface to load the map
// (MissionCliRequestMapLoad). Entries naming a map id from MISSIONS up or a kind above
// MISSION_CLI_MAP_GAME are logged and dropped.
//===========================================================================
const uint32_t MISSION_TRAVEL_NO_REPORT         = 0x001;   // entered by 398
const uint32_t MISSION_TRAVEL_CONNECT_CANCELLED = 0x002;
const uint32_t MISSION_TRAVEL_REQUEST_CANCELLED = 0x004;
const uint32_t MISSION_TRAVEL_RECORD_KEPT       = 0x008;   // the reconnect record's timer runs
const uint32_t MISSION_TRAVEL_MOVE_DEFERRED     = 0x010;
const uint32_t MISSION_TRAVEL_CONNECTING        = 0x020;
const uint32_t MISSION_TRAVEL_SETTLED           = 0x040;   // the connection attempt has settled
const uint32_t MISSION_TRAVEL_ENTERED           = 0x080;   // a map entry arrived
const uint32_t MISSION_TRAVEL_REQUESTING        = 0x200;
const uint32_t MISSION_PLAYER_CONNECTED         = 0x02;
const uint32_t MISSION_PLAYER_OBSERVER          = 0x10;

// The results the mission client takes (the Game frame's event 35 handler passes them
// on); false for any other code.
bool            MissionCliOnTravelResult (uint32_t code, const void * payload, unsigned bytes);
uint32_t        MissionCliGetTravelFlags ();
bool            MissionCliIsConnected ();
bool            MissionCliTestGameFlag1 ();
uint32_t        MissionCliGetOwnMap ();             // kind of the last map entered as a player
const wchar_t * MissionCliGetCharacterName ();      // as the map entry named it
// Forgets the map, its district and the connection's state (the connection ended).
void            MissionCliContextReset ();
void            MissionCliReadyCheck ();
// The facing byte as an angle: 2 f pi / 255 radians, in single precision.
float           MissionCliFacingToAngle (uint32_t facing);
// Broadcasts UI_MSG_MAP_LOAD for the map file (an archive content id) at the spawn point
// and facing; when the interface does not load it, the map file's linked ids are deleted
// from the archive and 146 tells the server. A map file id among the client's own files
// (up to 8191) is never passed on nor deleted: 146 alone. True when the map loaded.
bool            MissionCliRequestMapLoad (uint32_t mapFileId, const float spawn[2], uint32_t facing,
                    uint32_t loadValue);

//===========================================================================
// Character summaries: what the login server stores with each character, at most 64
// bytes. The current form (version 6, little-endian, 37 + 5n bytes): u16 version; u16 map
// id; u32 location code; u32 appearance; 16-byte guild key; u32 bits (0-3 chapter, 4-8
// level, 9 PvP, 10-13 secondary profession, 14 visibility flag); u8 item count n <= 5;
// 4 reserved bytes; n items {u16 composite id, u16 dye, u8 dye extra}. Versions 3 to 5
// are read too, brought up to 6 step by step (BlobUpgrade).
//===========================================================================
const unsigned MISSION_SUMMARY_ITEMS   = 5;
const unsigned MISSION_SUMMARY_VERSION = 6;
struct MissionCliSummaryForm {          // the unpacked form: 28 words
    uint32_t appearance;
    uint32_t chapter;
    uint32_t guildKey[4];
    uint32_t itemCount;
    uint32_t compositeIds[MISSION_SUMMARY_ITEMS];
    uint32_t dyes[MISSION_SUMMARY_ITEMS];
    uint32_t dyeExtras[MISSION_SUMMARY_ITEMS];
    uint32_t level;
    uint32_t mapId;
    uint32_t locationCode;
    uint32_t isPvp;
    uint32_t profSecondary;
    uint32_t visFlag;
};
static_assert(sizeof(MissionCliSummaryForm) == 28 * 4, "the unpacked summary is 28 words");
// Appends the version-6 bytes; every field is cut to its width. Asserts "itemCount <= 5"
// (the form is the caller's own).
void MissionCliCharSummaryPack (const MissionCliSummaryForm & form, TArray<uint8_t> * bytes);
// The form (zeroed first) of stored bytes: false for fewer than 2 bytes, a version
// outside 3..6, more than 5 items or fewer bytes than the version's items need.
// converted (may be null) is 1 when the bytes were of version 3, whose chapter is only
// guessed.
bool MissionCliCharSummaryUnpack (unsigned byteCount, const uint8_t bytes[], MissionCliSummaryForm * form,
         uint32_t * converted);

//===========================================================================
// The parties of the current game (game messages 433-435): each with its id, the team
// token its agents carry (several parties may share one), a team colour, a territory, a
// name and, for a party of one account or a guild's party, that record (its rating,
// flags and name; a guild's block and tag too). The party queries answer "no party"
// unless the map is a game (MISSION_CLI_MAP_GAME); a party whose record has not come yet
// rates 0. Server messages that describe a party twice or give a record for a missing
// party or one of the other kind are logged and dropped.
//===========================================================================
struct GuildCape;
const uint32_t TEAM_PARTY_FLAG_ACCOUNT    = 0x1;
const uint32_t TEAM_PARTY_FLAG_GUILD      = 0x2;
const uint32_t TEAM_PARTY_FLAG_GUILD_INFO = 0x4;    // the guild block is valid

// Coded text: text 3 without party; 8 with the account's name; 2654 with the guild's name
// and tag; 2656 with the party's own name.
const wchar_t *   MissionCliGameGetPartyName (uint32_t partyId);
uint32_t          MissionCliGameGetPartyColor (uint32_t partyId);       // 0 without party
// The account record's (a party with both flags: still the account's), else the guild
// record's; 0 without either.
uint32_t          MissionCliGameGetPartyRating (uint32_t partyId);
uint32_t          MissionCliGameGetPartyFlags (uint32_t partyId);
uint32_t          MissionCliGameGetPartyTerritory (uint32_t partyId);   // 7 without party
// The guild block (the guild's cape design), followed by the guild's name (32 units) and
// tag (5 units), of a party whose flags have 4 and whose record came; else null.
const GuildCape * MissionCliGameGetPartyGuildInfo (uint32_t partyId);
uint32_t          MissionCliGameGetPartyCount ();
// The id of the n-th party (from 0, in the token's hash chain) with the team token, 0
// when there is none.
uint32_t          MissionCliGameFindParty (uint32_t teamToken, unsigned n);
// Appends every party's team token, in arrival order.
void              MissionCliGameEnumParties (TArray<uint32_t> * teamTokens);
// Whether a party with the team token exists (on any map).
bool              MissionCliValidateTeam (uint32_t teamToken);
// Empties the table (the game-server connection ended).
void              MissionCliGameReset ();

// The game's score entries (427 set, 428 remove, 429 start, 430 stop its clock). An entry
// with flag 0x2 has a clock, which runs from the entry's arrival (flag 0x8 while it runs).
const uint32_t UI_MSG_SCORE_SET     = 0x100000AF;     // UiMsgScore *
const uint32_t UI_MSG_SCORE_REMOVED = 0x100000B0;     // uint32_t * index (also of no entry)
// The eight values of message 427 as received.
struct MissionCliScoreValues {
    uint32_t        flags;
    uint32_t        duration;       // ms, 0 counts up
    const wchar_t * text1;
    uint32_t        value1;
    const wchar_t * text2;
    uint32_t        value2;
    uint32_t        value3;
    uint32_t        value4;
};
struct UiMsgScore {
    uint32_t                      index;
    const MissionCliScoreValues * values;
};
// Milliseconds on the entry's clock: elapsed when its duration is 0, else what is left of
// it (0 once it has passed); 0 without entry or clock.
uint32_t MissionCliScoreGetTime (uint32_t index);

//===========================================================================
// Feat lists: per feat and page (key (feat << 16) | page) the entries the server sent
// (407), complete at its end message (408: UI_MSG_FEAT_LIST). A request within a minute of
// the list's completion answers from the table; otherwise it asks the server (147).
//===========================================================================
const uint32_t UI_MSG_FEAT_LIST = 0x10000084;         // UiMsgFeatList *
struct UiMsgFeatList {
    uint32_t feat;
    uint32_t page;
};
const unsigned MISSION_FEAT_NAMES = 8;
struct MissionCliFeatEntry {
    uint32_t  feat;
    uint32_t  smallValue;
    uint32_t  page;
    uint32_t  index;
    uint32_t  value;
    wchar_t * text;                         // into block
    uint32_t  nameCount;                    // 0..8
    wchar_t * names[MISSION_FEAT_NAMES];    // into block; unused null
    wchar_t * block;                        // owned: the text and the names, each terminated
};

// Null when the list is unknown or has no entry at index.
const MissionCliFeatEntry * MissionCliFeatGetEntry (uint32_t feat, uint32_t page, uint32_t index);
void MissionCliFeatRequest (uint32_t feat, uint32_t page);

//===========================================================================
// Observable games: the list the server sent last whole (418 each, 419 the end:
// UI_MSG_OBSERVE_GAMES). Refreshing asks the server (150) at most every 15 s; sooner it
// only broadcasts again. Observing a game asks the server (148) to move the player there.
//===========================================================================
const uint32_t UI_MSG_OBSERVE_GAMES = 0x1000010D;     // no data
// An observe request ended without leaving the map (no data): after the request the
// server answered with its text (417) or a list (419), but no move (426). The answers to
// lists asked before the request come first and do not end it.
const uint32_t UI_MSG_OBSERVE_ENDED = 0x1000010B;
const unsigned MISSION_OBSERVE_TEAMS = 2;
struct MissionCliObserveTeam {              // 11 words
    uint32_t        teamColorId;
    uint32_t        flag;                   // bit 0 of the first byte
    uint32_t        guildBlockValid;        // bit 1 of the first byte
    uint32_t        guildBlock[7];
    const wchar_t * name;                   // into the game's names
};

struct MissionCliObserveInfo {
    uint32_t              gameKey;
    uint32_t              mapId;
    uint32_t              minutes;
    uint32_t              value1;
    uint32_t              value2;
    uint32_t              value3;
    uint32_t              teamCount;        // 0..2
    MissionCliObserveTeam teams[MISSION_OBSERVE_TEAMS];   // unused all zero
};

uint32_t                      MissionCliObserveGetCount ();
const MissionCliObserveInfo * MissionCliObserveGetGame (uint32_t index);        // null beyond
const MissionCliObserveInfo * MissionCliObserveFindGame (uint32_t gameKey);     // null absent
// False (logged, nothing sent) when the key is not in the current list.
bool                          MissionCliObserveGame (uint32_t gameKey);
void                          MissionCliObserveRefresh ();

//===========================================================================
// Automated tournaments: the server replaces the table in batches (372 ... 373), during
// which the queries read the previous one; outside a batch its messages change the table
// shown (374 add, 377 replace, 375 remove, 376 clear rounds). The player's entries
// (378-380), rounds' matches (381 each, 382 closes a round), and on tournament maps (types
// 4 and 15) the notice of the next event that concerns the player. Unpaired batches,
// messages for a missing tournament, indexes from MISSION_TOURN_INDEX_MAX and rounds from
// MISSION_TOURN_ROUND_MAX are logged and dropped.
//===========================================================================
const uint32_t MISSION_TOURN_INDEX_MAX = 4096;
const uint32_t MISSION_TOURN_ROUND_MAX = 256;
const uint32_t UI_MSG_TOURN_ENTRIES = 0x10000114;     // no data: the entries or the tables changed
const uint32_t UI_MSG_TOURN_TABLE   = 0x1000015B;     // no data: the table shown changed
const uint32_t UI_MSG_TOURN_ROUND   = 0x1000015C;     // UiMsgTournRound *
const uint32_t UI_MSG_TOURN_NOTICE  = 0x1000013B;     // UiMsgTournNotice *, all zero: withdrawn
struct UiMsgTournRound {
    uint32_t tournIndex;
    uint32_t round;
};
struct UiMsgTournNotice {
    const wchar_t * text;       // coded
    uint32_t        kind;       // 4 plain, 5 no party ready, 6 the locked party's leader
    uint32_t        tournIndex;
    uint32_t        secondsLeft;
};
struct MissionCliTournRound;
// A match of a round: the server's fields g1..g20 as it numbers them.
struct MissionCliTournMatch {
    uint32_t g1;
    wchar_t  name[32];
    wchar_t  tag[5];
    uint32_t g4;                            // 0xFFFF becomes 0xFFFFFFFF
    uint32_t g5, g6, g7, g8;
    uint32_t g10, g9;
    uint32_t g11, g12, g13, g14;
    uint32_t g16, g15;
    uint32_t g17, g18, g19;
    uint32_t sequence;                      // from 1 in its round
    uint32_t g20;
};

// A tournament. Its times are the server's seconds since 2001-01-01 UTC; clockOffset turns
// them into this computer's (TimeGetSeconds).
struct MissionCliTourn {
    uint32_t                       index;
    uint32_t                       type;         // 0 notices on map type 15 only, 1 on 4 only, else both
    uint32_t                       nameTextId;
    uint32_t                       secondTextId;
    uint32_t                       time1;
    uint32_t                       time2;
    uint32_t                       eventTime;
    uint32_t                       value3, value4;
    uint32_t                       firstNumber;
    uint32_t                       value5;
    uint32_t                       secondNumber;
    uint32_t                       value6, value7, value8, value9, value10;
    uint32_t                       value11, value12, value13, value14;
    uint32_t                       period;       // 0..5: 1, 2 and 3 have notices
    TArray<MissionCliTournRound *> rounds;  // by round, null none
    uint32_t                       clockOffset;
};

const MissionCliTourn * MissionCliTournGet (uint32_t tournIndex);       // null beyond or empty
// The next tournament at or after *iterator (which moves past it), null at the end.
const MissionCliTourn * MissionCliTournEnum (uint32_t * iterator);
uint32_t                MissionCliTournGetCount ();
// The type of the player's first entry in the tournament, 0 when none.
uint32_t                MissionCliTournGetEntryType (uint32_t tournIndex);
const MissionCliTournMatch * MissionCliTournGetMatch (uint32_t tournIndex, uint32_t round, uint32_t i);
uint32_t                MissionCliTournGetMatchCount (uint32_t tournIndex, uint32_t round);
// Asks the server for a round's matches (157); a round updated less than 2 s ago is not
// asked for again: the milliseconds since then are returned (else 0).
uint32_t                MissionCliTournRequestRound (uint32_t tournIndex, uint32_t round);
// Recomputes the notice (UI_MSG_TOURN_NOTICE); the party client calls it too.
void                    MissionCliTournUpdateNotice ();

//===========================================================================
// Character creation on the game server. The server opens it with message 399, which
// is answered at once with 144 and broadcast as UI_MSG_CHAR_CREATE_READY (vd/ui/uimsg.h); the request
// is message 145 {name of < 20 characters, 8 bytes: the packed appearance word, then
// 0}; the server answers 397 (created) or 400 (refused), broadcast as below.
//===========================================================================
const uint32_t UI_MSG_CHAR_CREATED       = 0x10000094;     // const UiMsgCharCreated *
const uint32_t UI_MSG_CHAR_NAME_REFUSED  = 0x10000095;     // const uint32_t * error code
const unsigned MISSION_CREATE_NAME_CHARS = 20;             // terminator included
const unsigned MISSION_CREATED_BYTES_MAX = 1024;           // the summary bytes 397 may carry
struct UiMsgCharCreated {
    uint32_t        block[4];       // the 16 bytes of the message, as four words
    const wchar_t * name;           // terminated; at most 19 characters
    uint32_t        value;
    uint32_t        summaryBytes;   // at most MISSION_CREATED_BYTES_MAX: the receiver checks its own limit
    const uint8_t * summary;
};
// Sends 145 (nothing without a game server); the name is cut to 19 characters.
void MissionCliCharCreate (const wchar_t name[], const uint8_t bytes[8]);

//===========================================================================
// What a game shows: the mission clock, up to 32 progress bars, notice lines and game
// results, and a few relays of the server's (map effects, music states, its load).
// Each change reaches the interface as a global UI message (payloads below; those on
// the stack live only during the broadcast); message 417's text goes as
// UI_MSG_SERVER_MESSAGE and 438 as UI_MSG_CHAR_SUMMARY (vd/ui/uimsg.h). Bar messages that name an id from 32 up,
// add a taken id or change a missing bar are logged and dropped; map effects without a
// map are dropped.
//===========================================================================
const uint32_t UI_MSG_NOTICE_LINE      = 0x10000029;   // const UiMsgNoticeLine *
const uint32_t UI_MSG_CLOCK_GONE       = 0x10000091;   // no data
const uint32_t UI_MSG_CLOCK_CHANGED    = 0x10000092;   // const UiMsgClock *
const uint32_t UI_MSG_MISSION_401      = 0x10000097;   // const uint32_t * the message's value
const uint32_t UI_MSG_MISSION_409      = 0x10000098;   // const uint32_t[2] {0, the value}
const uint32_t UI_MSG_NOTICE_TEXT      = 0x100000A0;   // const wchar_t * the closed notice text
const uint32_t UI_MSG_PROGRESS_ADDED   = 0x100000AC;   // const uint32_t * bar id
const uint32_t UI_MSG_PROGRESS_REMOVED = 0x100000AD;   // const uint32_t * bar id, before it goes
const uint32_t UI_MSG_PROGRESS_CHANGED = 0x100000AE;   // const uint32_t * bar id

const uint32_t MISSION_COLOR_GREEN = 0xFF00FF00;
const uint32_t MISSION_COLOR_RED   = 0xFFFF0000;
const uint32_t MISSION_COLOR_WHITE = 0xFFFFFFFF;

struct UiMsgNoticeLine {
    const wchar_t * text;           // a coded string
    const wchar_t * secondText;     // null: none
    uint32_t        zero;
    float           minusOne;       // -1.0
    uint32_t        color;          // ARGB
};
struct UiMsgClock {
    uint32_t        flag0;          // the clock's display flag bits 0 and 1
    uint32_t        flag1;
    const wchar_t * text;
};
// A bar as MissionCliProgressGet gives it (32 bytes on the product's 32-bit build).
struct MissionCliProgressInfo {
    uint32_t        id;
    const wchar_t * text1;          // the coded text shown in the bar; null none
    const wchar_t * text2;          // the tooltip; null none
    uint32_t        orientation;    // sign-extended from the server's byte
    float           rate;
    float           fill;
    uint32_t        value1;
    uint32_t        value2;
};

// False and 0 without a clock; else the time elapsed when the clock counts up
// (duration 0), otherwise what is left of its duration (0 once it has passed), in ms.
bool MissionCliClockGetRemaining (uint32_t * remainingMs);
// The game's running time in ms: how long the clock has run (as the server corrected
// it); false and 0 without a clock.
bool MissionCliGetGameTime (uint32_t * ms);
// Every bar: fill += dt x rate, clamped to 0..1.
void MissionCliProgressUpdate (float dt);
// False and a zeroed record when bar id does not exist.
bool MissionCliProgressGet (uint32_t id, MissionCliProgressInfo * out);

//===========================================================================
// Map manifests. The game server names the files a map needs as a manifest: 413 {u8
// phase} begins a phase (0 composite ids, 1 file ids), 411 {u16-counted bytes} adds to it,
// 412 {u8 type, u16 map, u32 stamp} ends it. The client asks the download layer for the
// files and, when they are in place, answers 142 for the map being entered (type 0). In
// the background the server lists maps with stamps (420); maps whose stamp differs from
// the mission cache (archive file 5) are asked for one at a time (154 {u16 map}), and the
// mask of complete maps goes back last (153, 112 bytes). A manifest the server got wrong
// is logged and dropped, never more. When a game map's files are in place, those that
// skills name go to the interface as UI message 0x10000111 {u32 count, pointer to the ids}.
//===========================================================================
// The game connection ended: a download in progress is abandoned, the cache saved and
// forgotten in memory.
void MissionCliManifestReset ();
// The game connection was made: the skill table's file ids are collected, once a run.
void MissionCliBuildSkillFiles ();
// A language changed: every map must be confirmed again (the mask cleared and saved).
void MissionCliManifestClearMask ();
