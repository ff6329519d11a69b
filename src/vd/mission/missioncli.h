// The mission client: the map and district the player is in, the game server's
// address, travel and map requests through the login server, the saved resumable game,
// and character creation's preparation.
//
// Least form: it records what it is asked and answers from settable values (a player
// in no map, no game connection, no saved game), so that the screens built on it run
// and their tests can steer it (MissionCliGetStandIn); entering a map through the game
// server is real and keeps those answers up to date. The client itself comes with the
// game-state clients.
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
// detaching ends a game connection the client holds for the game state.
void MissionCliOnNetEvent (const EventHandlerHdr & hdr, const void * data);
void MissionCliNetAttach ();
void MissionCliNetDetach ();
// The handler of UI message 0x1000008D.
void MissionCliOnUiMsg8D ();

// The account's e-mail address; also the reply address of crash reports.
void            MissionCliSetAccountAddress (const wchar_t address[]);
const wchar_t * MissionCliGetAccountAddress ();
// The character played next: its name and 16-byte key.
void MissionCliSetCharacter (const NetCliCharacterInfo & character);
void MissionCliGetCharacter (wchar_t name[20], uint8_t characterId[16]);
// The value the current map's instance carries for the login server.
uint32_t MissionCliGetValue ();

uint32_t MissionCliGetMapId ();                 // the current map instance's, 877 none
uint32_t MissionCliGetOwnMapId ();              // the last map entered as a player, 877 none
uint32_t MissionCliGetMap ();                   // MISSION_CLI_MAP_*
uint32_t MissionCliGetMapType ();
uint32_t MissionCliGetDistrict ();
uint32_t MissionCliGetDistrictLanguage ();
// The game server's address; all zero when there is none.
void     MissionCliGetServerAddress (ExeAddr * out);
// The game server's time: this computer's time (TimeGetFileTime, 100 ns units) plus the
// offset the map's arrival carries (the stand-in's serverTimeOffset).
uint64_t MissionCliGetServerTime ();
// True while the game connection is being made or ended.
bool     MissionCliIsBusy ();
// In a game: connected, not an observer, game flag 1 clear.
bool     MissionCliIsInGame ();
bool     MissionCliIsObserver ();
// Whether the login territory is one of the regional territories 5 and 6.
bool     MissionCliIsRegionalTerritory ();
bool     MissionCliIsGameMaster ();
uint32_t MissionCliConfigGetValue (const char name[], uint32_t defaultValue);
void     MissionCliSetTextLanguage (unsigned language);
void     MissionCliSetAudioLanguage (unsigned language);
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
// After leaving a game: the client refreshes what it shows of the account.
void     MissionCliRefresh ();

// The saved resumable game (archive file 11) of the current player.
bool MissionCliHasResumableGame ();
// Requests the saved game's map; false when there is none for this account.
bool MissionCliRejoinSavedGame ();
void MissionCliDeleteSavedGame ();
// Starts keeping the reconnect record (the map is ready, message 403). Kept by travel,
// which is still to come: nothing yet.
void MissionCliReconnectStart ();

// Game types (GAME_TYPES: none) of map types, in the column of maps whose type is 2, 14
// or 18 (flag non-zero) or of the others.
const uint32_t GAME_TYPES = 17;
uint32_t MissionCliGameTypeFromMapType (bool flag, uint32_t mapType);
// The game type of a map (below MISSIONS), with the flag its type implies.
uint32_t MissionCliGetGameTypeForMap (uint32_t map);

// Login-server requests: one at a time; a travel, a creation or the continue after an
// error. CancelRequest drops the pending one. A map request asks the login server for
// the map's game server as the character set last (MissionCliSetCharacter); its answer
// connects (below); a named map the login server refuses with 20 is asked for once more
// as game type 1 and no map. A game type past GAME_TYPES is logged and asks for nothing.
void MissionCliRequestMap (uint32_t gameType, uint32_t map, int32_t territory, uint32_t district, int32_t language);
void MissionCliRequestGuildHall (const uint32_t request[9]);
void MissionCliRequestOutpost ();
// Character creation: asks the login server for the creation map's game server
// (MISSION_CLI_CREATION_MAP) and connects to it when the answer comes (network result
// NET_RESULT_MAP through MissionCliOnNetEvent); the server then opens creation (399).
// pvp: the character is made for PvP play.
const uint32_t MISSION_CLI_CREATION_MAP = 449;
void MissionCliPrepareCreation (bool pvp);
void MissionCliContinue ();
void MissionCliCancelRequest ();
// The game connection ended: the client notes it, the account client forgets what lasts
// only as long as a game connection, and the item client empties its tables.
void MissionCliNoteConnectionEnded ();

//===========================================================================
// Entering a map. A map request's answer (NET_RESULT_MAP) broadcasts UI_MSG_LOADING and
// connects to the game server it names; the connection's result is broadcast as
// UI_MSG_ERROR (code 0: connected) and its end as UI_MSG_MAP_LEFT {reason}, after which
// the map state is reset. The server then enters the player: 414 {u32 player, u16 map,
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
const uint32_t MISSION_TRAVEL_CONNECTING        = 0x020;
const uint32_t MISSION_TRAVEL_SETTLED           = 0x040;   // the connection attempt has settled
const uint32_t MISSION_TRAVEL_ENTERED           = 0x080;   // a map entry arrived
const uint32_t MISSION_TRAVEL_REQUESTING        = 0x200;
const uint32_t MISSION_PLAYER_CONNECTED         = 0x02;
const uint32_t MISSION_PLAYER_OBSERVER          = 0x10;

// The results the mission client takes (the Game frame's event 35 handler passes them
// on); false for any other code.
bool            MissionCliOnTravelResult (uint32_t code, const void * payload, unsigned bytes);
// A map request is pending (or no longer); creation's connects without a loading screen.
void            MissionCliNoteMapRequest (bool pending, bool creation);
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
// and facing; when the interface does not load it, the map file's linked versions are
// deleted from the archive and 146 tells the server. A map file id among the client's
// own files is never passed on nor deleted: 146 alone.
void            MissionCliRequestMapLoad (uint32_t mapFileId, const float spawn[2], uint32_t facing,
                    uint32_t loadValue);

//===========================================================================
// Character summaries: what the login server stores with each character, at most 64
// bytes. The current form (version 6, little-endian, 37 + 5n bytes): u16 version; u16 map
// id; u32 location code; u32 appearance; 16-byte guild key; u32 bits (0-3 chapter, 4-8
// level, 9 PvP, 10-13 secondary profession, 14 visibility flag); u8 item count n <= 5;
// 4 reserved bytes; n items {u16 composite id, u16 dye, u8 dye extra}. Versions 3 to 5
// are read too, brought up to 6 step by step.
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
void MissionCliPackCharSummary (const MissionCliSummaryForm & form, TArray<uint8_t> * bytes);
// The form (zeroed first) of stored bytes: false for fewer than 2 bytes, a version
// outside 3..6, more than 5 items or fewer bytes than the version's items need. stale
// (may be null) is 1 when the bytes were of version 3, whose chapter is only guessed.
bool MissionCliUnpackCharSummary (unsigned byteCount, const uint8_t bytes[], MissionCliSummaryForm * form,
         uint32_t * stale);

// What the least client answers and what it was asked. Reset restores the answers of a
// player in no map without a saved game, and clears the counts.
struct MissionCliStandIn {
    // Answers.
    uint32_t mapId;
    uint32_t ownMapId;
    uint32_t map;
    uint32_t mapType;
    uint32_t district;
    uint32_t districtLanguage;
    bool     busy;
    bool     inGame;
    bool     resumable;
    bool     rejoinFinds;       // a rejoin finds the saved game
    bool     observer;
    bool     gameMaster;
    ExeAddr  serverAddress;
    int64_t  serverTimeOffset;  // 100 ns units
    // Calls.
    unsigned rejoins;
    unsigned deletes;
    unsigned creations;
    bool     creationPvp;
    unsigned continues;
    unsigned cancels;
    unsigned refreshes;
    unsigned campaignResets;
    uint32_t playerId;
    unsigned msg8d;
    unsigned mapRequests;
    uint32_t lastGameType, lastMap, lastDistrict;
    int32_t  lastTerritory, lastLanguage;
    unsigned guildHallRequests;
    unsigned outpostRequests;
    wchar_t  character[20];
    uint8_t  characterId[16];
    uint32_t value;
    unsigned textLanguage, audioLanguage;
};
MissionCliStandIn & MissionCliGetStandIn ();
void                MissionCliStandInReset ();

//===========================================================================
// The parties of the current game (game messages 433-435): each with its id, the team
// token its agents carry, a team colour, a territory, a name and, for a guild's party,
// the guild's block. Least form: the table and the queries the gadget client makes; the
// scores and the interface's queries come with the mission client. Server messages that
// describe a party twice or give a record of the wrong kind are logged and dropped.
// The party queries answer "no party" unless the map is a game (MISSION_CLI_MAP_GAME).
//===========================================================================
struct GuildCape;
const uint32_t TEAM_PARTY_FLAG_ACCOUNT    = 0x1;
const uint32_t TEAM_PARTY_FLAG_GUILD      = 0x2;
const uint32_t TEAM_PARTY_FLAG_GUILD_INFO = 0x4;    // the guild block is valid

uint32_t          MissionCliGameGetPartyColor (uint32_t partyId);       // 0 without party
uint32_t          MissionCliGameGetPartyTerritory (uint32_t partyId);   // 7 without party
// The guild block (the guild's cape design) of a party whose flags have 4, else null.
const GuildCape * MissionCliGameGetPartyGuildInfo (uint32_t partyId);
uint32_t          MissionCliGameGetPartyCount ();
// The id of the n-th party (from 0) with the team token, 0 when there is none.
uint32_t          MissionCliGameFindParty (uint32_t teamToken, unsigned n);
// Whether a party with the team token exists (on any map).
bool              MissionCliValidateTeam (uint32_t teamToken);
// Empties the table (the game-server connection ended).
void              MissionCliGameReset ();

//===========================================================================
// Character creation on the game server. The server opens it with message 399, which
// is answered at once with 144 and broadcast as UI_MSG_CHAR_CREATE_READY; the request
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
void MissionCliCreateCharacter (const wchar_t name[], const uint32_t words[2]);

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
