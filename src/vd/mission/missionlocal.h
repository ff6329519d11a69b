// The mission client's context: one per game thread, in property-context slot 17, shared
// by the mission client's files and read by their tests. Members in declaration order;
// records of the game's sub-modules still to come (tournaments, the clock, progress bars
// and notices, feats, observable games, scores) are empty and their server messages are
// logged and dropped.
//
// Threads: the game thread only.
#pragma once
#include <cstdint>
#include "base/os/win32/exe/exeaddr.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/services/idcache.h"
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
// Records of the sub-modules still to come: empty.
//===========================================================================
struct MissionCliTournaments {};
struct MissionCliClock {};
struct MissionCliFeats {};
struct MissionCliObserveTable {};
struct MissionCliProgressBars {};
struct MissionCliScores {};

// The parties of the current game (missiongame.cpp): by party id (null none) and the ids
// in arrival order.
struct MissionCliTeamParty;
struct MissionCliTeams {
    TArray<MissionCliTeamParty *> byPartyId;
    TArray<uint32_t>              arrival;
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
int MissionCliRecvCharCreated (const void * msg, void *);       // 397 (missioncreate.cpp)
int MissionCliRecvCharCreateOpen (const void * msg, void *);    // 399
int MissionCliRecvCharRefused (const void * msg, void *);       // 400
int MissionCliRecvRedirect (const void * msg, void *);          // 406 (travel)
int MissionCliRecvMove (const void * msg, void *);              // 426

// The members' own resets, called by the context's reset and destroy.
void MissionCliTeamsClear (MissionCliTeams * teams);     // missiongame.cpp
void MissionCliConfigClear (MissionCliConfig * config);
