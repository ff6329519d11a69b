// The mission client's context: one per game thread, in property-context slot 17, shared
// by the mission client's files and read by their tests. Members in declaration order.
//
// Threads: the game thread only.
#pragma once
#include <cstdint>
#include "base/os/win32/exe/exeaddr.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/services/idcache.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionmanifest.h"

const unsigned MISSION_NAME_CHARS       = 20;      // the character name, terminator included
const unsigned MISSION_LOGIN_TEXT_CHARS = 64;
const unsigned MISSION_CONFIG_NAME_CHARS = 128;    // narrow bytes, terminator included
const unsigned MISSION_CONFIG_TEXT_CHARS = 256;
const unsigned MISSION_CONFIG_ONE       = 0;       // numbers of message 393
const unsigned MISSION_CONFIG_TWO       = 1;       // numbers of message 395 (MissionCliConfigGetValue)
const unsigned MISSION_CONFIG_TEXTS     = 2;       // texts of message 394
const unsigned MISSION_CONFIG_TABLES    = 3;
const unsigned MISSION_NOTICE_GROWTH    = 128;
const int32_t  MISSION_DISTRICT_NONE    = -1;
const uint32_t MISSION_DISTRICT_LANGUAGE_NONE = 18;

// playerFlags
const uint32_t MISSION_PLAYER_FLAG_1          = 0x01;     // message 371 flag 1
const uint32_t MISSION_PLAYER_PRIVILEGED      = 0x04;
const uint32_t MISSION_PLAYER_GAME_MASTER     = 0x08;
// MISSION_PLAYER_CONNECTED (0x02) and MISSION_PLAYER_OBSERVER (0x10): missioncli.h.

//===========================================================================
// Server configuration values by name
//===========================================================================
class CMissionConfigEntry {
public:
    CMissionConfigEntry (const char name[], uint32_t hash);
    virtual ~CMissionConfigEntry ();

    THashLink<CMissionConfigEntry> m_link;
    uint32_t                       m_nameHash;     // StrHashA of m_name
    char *                         m_name;         // at most 127 bytes
};

class CMissionConfigNumber : public CMissionConfigEntry {
public:
    CMissionConfigNumber (const char name[], uint32_t hash, uint32_t value)
        : CMissionConfigEntry(name, hash), m_value(value) {}
    uint32_t m_value;
};

class CMissionConfigText : public CMissionConfigEntry {
public:
    CMissionConfigText (const char name[], uint32_t hash, const wchar_t text[]);
    ~CMissionConfigText () override;
    void SetText (const wchar_t text[]);
    wchar_t * m_text;           // null: none (an empty text)
};

struct MissionCliConfig {
    THash<CMissionConfigEntry> tables[MISSION_CONFIG_TABLES];
};
// The entry of a name (cut to 127 characters as the tables keep it) in a table, or null.
const CMissionConfigEntry * MissionCliConfigFind (unsigned table, const char name[]);

//===========================================================================
// Travel (game-server connections and map requests)
//===========================================================================
struct MissionCliConnectRequest {
    uint32_t connValue;
    uint32_t mapId;
    uint32_t mapTypeFlag;       // non-zero for map types 2, 14 and 18
    ExeAddr  serverBlock;       // opaque: from the login server's reply or the game server's order
    uint32_t key;
    uint32_t guildValue;
    uint32_t extraValue;
};

// The last map request, zeroed before each request (44 bytes of values).
struct MissionCliMapRequest {
    uint32_t kind;              // 1 default, 2 by game type, 3 a named map; 0 none
    uint32_t gameType;
    uint32_t mapId;
    uint8_t  block[16];
    int32_t  territory;
    uint32_t district;
    uint32_t value;
    uint32_t defaultFlag;       // kind 1: a record was given
};

struct MissionCliTravel {
    MissionCliConnectRequest connect;     // the current connection request
    MissionCliConnectRequest deferred;    // a move ordered while connecting (travelFlags 0x10)
    MissionCliMapRequest     lastRequest;
};

//===========================================================================
// The clock, progress bars and notices (missionshow.cpp)
//===========================================================================
const unsigned MISSION_PROGRESS_BARS     = 32;         // bar ids 0..31
const uint32_t MISSION_CLOCK_FLAG_RUNNING = 0x4;       // bits 0 and 1 are the interface's

struct MissionCliClock {
    uint32_t  duration;         // ms, 0 counts up without end
    uint32_t  start;            // TimeGetMs at the start while running, the elapsed ms while stopped
    uint32_t  flags;            // MISSION_CLOCK_FLAG_RUNNING and the display bits
    wchar_t * text;             // owned copy
};

struct MissionCliProgressBar {
    TLink<MissionCliProgressBar> m_link;  // the list in creation order
    int32_t   orientation;      // the server's byte, sign-extended
    uint32_t  value1;
    uint32_t  value2;
    wchar_t * codedContentText; // owned copies; null for none
    wchar_t * text2;
    uint32_t  id;
    float     rate;             // fill change per unit of MissionCliProgressUpdate's time
    float     fill;             // 0..1
};

struct MissionCliProgressBars {
    TArray<MissionCliProgressBar *> m_array;   // by id, null slots free
    TList<MissionCliProgressBar>    list;
};

//===========================================================================
// Feat lists (missionfeat.cpp)
//===========================================================================
struct MissionCliFeatList {
    THashLink<MissionCliFeatList>  m_link;
    uint32_t                       key;     // (feat << 16) | page, its own hash
    uint32_t                       feat;
    uint32_t                       page;
    TArray<MissionCliFeatEntry *>  entries; // by entry index, null missing
    uint32_t                       completedMs;   // 0 never
    uint32_t                       complete;
};

struct MissionCliFeats {
    THash<MissionCliFeatList> lists;
};

//===========================================================================
// Observable games (missionfeat.cpp)
//===========================================================================
struct MissionCliObserveRecord {
    THashLink<MissionCliObserveRecord> m_link;
    TLink<MissionCliObserveRecord>     m_pendingLink;
    uint32_t                           key;
    MissionCliObserveInfo              info;
    TArray<wchar_t>                    names;    // the teams' names, each terminated
};

struct MissionCliObserveTable {
    TArray<MissionCliObserveRecord *> games;    // in arrival order
    TList<MissionCliObserveRecord>    pending;  // received since the last end
    THash<MissionCliObserveRecord>    byKey;
    bool                              requested;    // an observe request (148) awaits its end
    uint32_t                          listsAsked;   // list requests (150) not yet answered (419)
    uint32_t                          listsFirst;   // of those, the ones sent before the request
};

//===========================================================================
// Automated tournaments (missiontourn.cpp)
//===========================================================================
const unsigned MISSION_TOURN_TABLES = 2;

struct MissionCliTournRound {
    uint32_t                       updateMs;     // 0 never
    uint32_t                       roundValue;
    TArray<MissionCliTournMatch *> matches;
};

struct MissionCliTournTable {
    TArray<MissionCliTourn *> byIndex;      // null slots empty
    uint32_t                  liveCount;
};

struct MissionCliTournEntry {
    uint32_t tournIndex;
    uint32_t type;
    uint32_t state;
    wchar_t  name[32];
};

struct MissionCliTournaments {
    MissionCliTournTable           tables[MISSION_TOURN_TABLES];
    unsigned                       current;      // the table queries read
    unsigned                       batch;        // the table messages write; batching while they differ
    uint32_t                       noticeFlags;  // bit 1: a notice is shown
    TArray<MissionCliTournEntry *> entries;
    TArray<MissionCliTournMatch *> pendingMatches;
};

//===========================================================================
// Game parties and scores (missiongame.cpp)
//===========================================================================
const unsigned MISSION_PARTY_NAME_CHARS = 20;
const unsigned MISSION_GUILD_NAME_CHARS = 32;
const unsigned MISSION_GUILD_TAG_CHARS  = 5;

struct MissionCliTeamAccountInfo {
    uint8_t  zero[16];
    uint32_t rating;
    uint32_t flags;
    wchar_t  name[MISSION_PARTY_NAME_CHARS];
};

struct MissionCliTeamGuildInfo {
    uint8_t   zero[16];
    uint32_t  rating;
    uint32_t  flags;
    GuildCape block;                        // five bytes, a u16 and a byte, as the message gives them
    wchar_t   name[MISSION_GUILD_NAME_CHARS];
    wchar_t   tag[MISSION_GUILD_TAG_CHARS];
};

struct MissionCliTeamParty {
    THashLink<MissionCliTeamParty> m_link;  // by team token
    uint32_t                       teamToken;
    uint32_t                       partyId;
    uint32_t                       flags;        // TEAM_PARTY_FLAG_*
    uint32_t                       teamColorId;  // 0 none
    uint32_t                       territory;    // 7 until set
    wchar_t                        name[MISSION_PARTY_NAME_CHARS];
    MissionCliTeamAccountInfo *    accountInfo;  // null until 433
    MissionCliTeamGuildInfo *      guildInfo;    // null until 435
};

struct MissionCliTeams {
    uint32_t                      partyCount;
    TArray<MissionCliTeamParty *> m_tableByPartyId;   // null slots empty
    THash<MissionCliTeamParty>    byToken;            // full list in arrival order
};

struct MissionCliScoreEntry {
    uint32_t  flags;            // bit 1 has a clock, bit 3 the clock runs
    uint32_t  duration;         // ms, 0 counts up
    wchar_t * text1;
    uint32_t  value1;
    wchar_t * text2;
    uint32_t  value2;
    uint32_t  value3;
    uint32_t  value4;
    uint32_t  clock;            // TimeGetMs start while running, elapsed ms while stopped
};

struct MissionCliScores {
    TArray<MissionCliScoreEntry *> entries;
};

//===========================================================================
// The context
//===========================================================================
struct MissionCliContext {
    MissionCliTournaments  tournaments;
    uint32_t               campaignMasks[MISSION_CAMPAIGN_MASKS];  // MISSION_CAMPAIGN_*, 0xFFFFFFFF stale
    uint8_t                characterId[16];
    wchar_t                characterName[MISSION_NAME_CHARS];
    MissionCliClock *      clock;
    MissionCliConfig       config;
    uint32_t               resultValue;
    MissionCliDownload     download;
    MissionCliFeats        feats;
    uint32_t               travelFlags;            // MISSION_TRAVEL_*
    MissionCliTravel       travel;
    int32_t                district;
    uint32_t               districtLanguage;
    uint32_t               mapId;                  // MISSIONS none
    uint32_t               ownMapId;               // the last map entered as a player
    uint32_t               map;                    // MISSION_CLI_MAP_*
    uint32_t               ownMap;
    MissionCliObserveTable observeTable;
    uint32_t               observeRefreshMs;
    TArray<wchar_t>        noticeText;
    uint32_t               playerFlags;            // MISSION_PLAYER_*
    uint32_t               playerId;
    MissionCliCache        missionCache;
    MissionCliProgressBars progressBars;
    MissionCliScores       scores;
    int64_t                serverTimeOffset;       // server minus local time, 100 ns units
    CIdCache               skillFiles;
    uint32_t               mapValue;               // message 432
    MissionCliTeams        teams;
    wchar_t                loginText[MISSION_LOGIN_TEXT_CHARS];
};

// The calling thread's context (the default context creates its own on first use).
MissionCliContext * MissionCliGetContext ();
// The slot's procedures: a context with its initial values, reset once; destroy frees
// every member.
MissionCliContext * MissionCliContextCreate ();
void                MissionCliContextDestroy (MissionCliContext * context);
// MissionCliContextReset (missioncli.h) on a given context.
void                MissionCliContextResetMembers (MissionCliContext * context);

//===========================================================================
// Messages (missionmsg.cpp owns the table)
//===========================================================================
const unsigned MISSION_CONNECTION_ID_BYTES = 16;

// Sends a message record on the game-server connection (none: nothing is sent); the
// send trace sees it first, also without a connection.
void MissionCliSend (unsigned bytes, const void * msg);
void MissionCliSetSendTrace (MissionCliSendTrace trace);     // null: none
MissionCliSendTrace MissionCliGetSendTrace ();

// The handlers, with the files that own them. Each takes the record as the message layer
// lays it out (u32 id, then one slot per field) and returns 1.
int MissionCliRecvEnter (const void * msg, void *);             // 414 (missionmap.cpp)
int MissionCliRecvEnterLoad (const void * msg, void *);         // 425
int MissionCliRecvEnteredOnly (const void * msg, void *);       // 398
int MissionCliRecvReload (const void * msg, void *);            // 410
int MissionCliRecvPlayerFlags (const void * msg, void *);       // 371
int MissionCliRecvCharacterName (const void * msg, void *);     // 386 (missionctx.cpp)
int MissionCliRecvDistrict (const void * msg, void *);          // 437
int MissionCliRecvMapValue (const void * msg, void *);          // 432
int MissionCliRecvConfigNumber (const void * msg, void *);      // 393, 395
int MissionCliRecvConfigText (const void * msg, void *);        // 394
int MissionCliRecvManifestData (const void * msg, void *);      // 411 (missionmanifest.cpp)
int MissionCliRecvManifestEnd (const void * msg, void *);       // 412
int MissionCliRecvManifestPhase (const void * msg, void *);     // 413
int MissionCliRecvMapStamps (const void * msg, void *);         // 420
int MissionCliRecvMapReady (const void * msg, void *);          // 403
int MissionCliRecvCampaignMasks (const void * msg, void *);     // 385 (missionmask.cpp)
int MissionCliRecvTeamAccount (const void * msg, void *);       // 433 (missiongame.cpp)
int MissionCliRecvTeamParty (const void * msg, void *);         // 434
int MissionCliRecvTeamGuild (const void * msg, void *);         // 435
int MissionCliRecvScoreSet (const void * msg, void *);          // 427
int MissionCliRecvScoreRemove (const void * msg, void *);       // 428
int MissionCliRecvScoreStart (const void * msg, void *);        // 429
int MissionCliRecvScoreStop (const void * msg, void *);         // 430
int MissionCliRecvFeatEntry (const void * msg, void *);         // 407 (missionfeat.cpp)
int MissionCliRecvFeatEnd (const void * msg, void *);           // 408
int MissionCliRecvObserveGame (const void * msg, void *);       // 418
int MissionCliRecvObserveEnd (const void * msg, void *);        // 419
int MissionCliRecvTournBatchBegin (const void * msg, void *);   // 372
int MissionCliRecvTournBatchEnd (const void * msg, void *);     // 373
int MissionCliRecvTournAdd (const void * msg, void *);          // 374
int MissionCliRecvTournRemove (const void * msg, void *);       // 375
int MissionCliRecvTournClearRounds (const void * msg, void *);  // 376
int MissionCliRecvTournReplace (const void * msg, void *);      // 377
int MissionCliRecvTournEntryAdd (const void * msg, void *);     // 378
int MissionCliRecvTournEntryRemove (const void * msg, void *);  // 379
int MissionCliRecvTournEntryChange (const void * msg, void *);  // 380
int MissionCliRecvTournMatch (const void * msg, void *);        // 381
int MissionCliRecvTournRound (const void * msg, void *);        // 382
int MissionCliRecvClockRemove (const void * msg, void *);       // 388 (missionshow.cpp)
int MissionCliRecvClockCorrect (const void * msg, void *);      // 389
int MissionCliRecvClockSet (const void * msg, void *);          // 390
int MissionCliRecvClockStop (const void * msg, void *);         // 391
int MissionCliRecvClockText (const void * msg, void *);         // 392
int MissionCliRecvProgressAdd (const void * msg, void *);       // 421
int MissionCliRecvProgressRemove (const void * msg, void *);    // 422
int MissionCliRecvProgressUpdate (const void * msg, void *);    // 423
int MissionCliRecvProgressTexts (const void * msg, void *);     // 424
int MissionCliRecvNoticeFragment (const void * msg, void *);    // 436
int MissionCliRecvNoticeLine (const void * msg, void *);        // 383
int MissionCliRecvNoticeText (const void * msg, void *);        // 384
int MissionCliRecvResultValue (const void * msg, void *);       // 396
int MissionCliRecvResult (const void * msg, void *);            // 405
int MissionCliRecvCharCreated (const void * msg, void *);       // 397
int MissionCliRecvCharCreateOpen (const void * msg, void *);    // 399
int MissionCliRecvCharRefused (const void * msg, void *);       // 400
int MissionCliRecvValueRelay (const void * msg, void *);        // 401
int MissionCliRecvEnvFade (const void * msg, void *);           // 404
int MissionCliRecvValuePairRelay (const void * msg, void *);    // 409
int MissionCliRecvServerCpu (const void * msg, void *);         // 415
int MissionCliRecvMusicState (const void * msg, void *);        // 416
int MissionCliRecvServerMessage (const void * msg, void *);     // 417
int MissionCliRecvFireworks (const void * msg, void *);         // 431
int MissionCliRecvCharSummary (const void * msg, void *);       // 438
int MissionCliRecvRedirect (const void * msg, void *);          // 406 (travel)
int MissionCliRecvMove (const void * msg, void *);              // 426

// The members' own resets, called by the context's reset and destroy: each frees what
// its member holds and leaves it as a new context has it.
void MissionCliTeamsClear (MissionCliTeams * teams);             // missiongame.cpp
void MissionCliScoresClear (MissionCliScores * scores);
void MissionCliFeatsClear (MissionCliFeats * feats);             // missionfeat.cpp
void MissionCliObserveClear (MissionCliObserveTable * table);
// The server's answer to an observe request: a move (the request succeeded and the player
// leaves the map) ends it quietly; a refusal without a move broadcasts UI_MSG_OBSERVE_ENDED.
void MissionCliObserveRequestEnded (bool moved);
void MissionCliTournClear (MissionCliTournaments * tournaments);
void MissionCliShowClear (MissionCliContext * context);          // missionshow.cpp: clock, bars, notice
void MissionCliConfigClear (MissionCliConfig * config);
