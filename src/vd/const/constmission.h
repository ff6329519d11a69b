// The constant map tables: the client's row of each map id below 877 (877: no map), the
// chapters, the maps of each world map, the world maps and their tiles, titles, feats,
// observer categories, tournament texts and the weekly rotations.
//
// The rotations and the world maps' sizes are built in; the other values come from the
// game-data file (constgamedata.h). Until it is loaded every row is the empty row (map
// 877, text 100298, zeros).
//
// Threads: the game thread (the rows change only when the game-data file is loaded).
#pragma once
#include <cstdint>

typedef wchar_t CodedString;

const uint32_t MISSIONS        = 877;       // also "no map"
const uint32_t CONST_MAPS      = MISSIONS;
const uint32_t CONST_CHAPTERS  = 6;
const uint32_t CONST_WORLDS          = 9;
const uint32_t CONST_WORLD_TILED = 7;       // worlds below this have tiles
const uint32_t CONST_FEATS     = 13;
const uint32_t CONST_OBSERVE_CATEGORIES = 10;
const uint32_t CONST_TOURNAMENT_TEXTS = 103;  // indexes 1..24 and 100..102 have texts
const uint32_t CONST_TICKETS   = 32;
const uint32_t CONST_TOURNAMENT_KINDS = 5;    // kinds 0..4; others the default text
const uint32_t CONST_MISSION_NO_QUEST    = 1440;
const uint32_t CONST_MISSION_NEEDS_QUEST = 0x100;      // flag: entering needs the row's quest
const uint32_t CONST_MISSION_SHOW_SUCCESSOR = 0x8000000; // flag: shown as its successor

struct ConstMissionClientData {
    uint32_t campaign;          // chapter 0..5
    uint32_t world;             // world map 0..9
    uint32_t region;            // 0..27; the loading screen's art group too
    uint32_t mapType;           // 0..21
    uint32_t flags;             // CONST_MISSION_*
    uint32_t pictureFileId;     // 0: none
    uint32_t mode;              // 1..8
    uint32_t maxPartySize;
    uint32_t minPartySize;      // 1 or 4
    uint32_t partySizeValue;    // 1..12
    uint32_t value10;           // 0..18
    uint32_t value11;           // 0, 1 or 4
    uint32_t minLevel;
    uint32_t maxLevel;
    uint32_t questId;           // CONST_MISSION_NO_QUEST: none
    uint32_t successor;         // MISSIONS: none
    uint32_t position[2];       // on the world map
    uint32_t rect[2][4];        // world-map rectangles: left, top, right, bottom
    uint32_t fileId;            // 0: none
    uint32_t value27;           // 0..25
    uint32_t value28;           // 0..11
    uint32_t nameText;
    uint32_t descText;
};

struct ConstMissionChapterData {
    uint32_t homeMap;           // MISSIONS: none
    uint32_t maps[2];
    uint32_t count;
    const uint32_t * list;
};

struct ConstWorldData {
    uint32_t value;
    uint32_t chunkCX, chunkCY;
    uint32_t parchmentCX, parchmentCY;
    uint32_t tileSize;          // 512
    uint32_t satelliteCX, satelliteCY;
    int32_t  x, y;
    uint32_t width, height;
};

struct ConstTitleClientData {
    uint32_t title;
    uint32_t nameText;
};

struct ConstFeatData {
    uint32_t feat;
    uint32_t map;
    uint32_t nameText;          // 100298: none
    uint32_t listSize;          // 10, 50 or 100
};

// What a tournament's format name is made of.
struct ConstTournamentFormat {
    uint32_t kind;
    uint32_t first;
    uint32_t second;
};

// Each asserts its index.
const ConstMissionClientData &  ConstMissionGetClientData (uint32_t map);
const ConstMissionChapterData & ConstMissionGetChapterData (uint32_t chapter);
const uint32_t *                ConstMissionGetWorldMissions (uint32_t index, uint32_t * count);
const ConstWorldData &          ConstWorldGetData (uint32_t world);
// A tile's archive file in path form; null for worlds 7 and 8 and where the world has no
// tile. x and y below the world's tile counts (asserted).
const wchar_t * ConstWorldMapGetChunkFile (uint32_t world, uint32_t x, uint32_t y);
const wchar_t * ConstWorldMapGetParchmentFile (uint32_t world, uint32_t x, uint32_t y);
const wchar_t * ConstWorldMapGetSatelliteFile (uint32_t world, uint32_t x, uint32_t y);
const ConstTitleClientData &    ConstTitleGetClientData (uint32_t title);
uint32_t ConstChapterGetNameText (uint32_t chapter);
uint32_t ConstChapterGetListText (uint32_t chapter);
uint32_t ConstChapterGetMessageText (uint32_t chapter);
const ConstFeatData &           ConstFeatGetData (uint32_t index);
uint32_t ConstObserveGetCategoryText (uint32_t category);
// 100298 for indexes without a text.
uint32_t ConstTournamentGetText (uint32_t index);
uint32_t ConstTournamentGetTicketText (uint32_t ticketType);
const CodedString * ConstTournamentFormatName (const ConstTournamentFormat & format);

// The map of the current week (the event clock's) in rotation A (12, 130, 25, 24, 131,
// 129, 23, 132, 128) and B (28, 9, 14, 92, 6, 30); weeks count from minute 222660 after
// 2001-01-01 00:00 UTC, 10080 minutes each.
uint32_t ConstCharGetWeeklyRotationA ();
uint32_t ConstCharGetWeeklyRotationB ();
// The same for a time in minutes since 2001-01-01 00:00 UTC.
uint32_t ConstCharWeeklyRotationA (int64_t minutes);
uint32_t ConstCharWeeklyRotationB (int64_t minutes);

// The music cues a game server may name (message 416): the sound system's music mode
// (4 a cue, 0 normal) and the cue key, row cue < CONST_MUSIC_CUES (asserted).
struct ConstMusicCue {
    uint32_t mode;
    uint32_t key;
};
const unsigned CONST_MUSIC_CUES = 23;
const ConstMusicCue & ConstMusicCueGet (unsigned cue);

// Replace one row of the loaded table, for tests; map < MISSIONS (asserted). Reset puts
// the empty rows back.
void ConstMissionStandIn (uint32_t map, const ConstMissionClientData & row);
void ConstMissionStandInReset ();
void ConstMissionStandInSetType (uint32_t map, uint32_t mapType);
void ConstMissionStandInSetPicture (uint32_t map, uint32_t fileId);
ConstMissionClientData ConstMissionEmptyRow ();
