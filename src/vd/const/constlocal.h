// The constant tables' storage, shared by their accessors and the game-data loader.
#pragma once
#include "vd/const/constdeck.h"
#include "vd/const/constdecor.h"
#include "vd/const/constmission.h"
#include "vd/const/constskill.h"
#include "vd/const/constuilocal.h"
#include "vd/const/constitem_local.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "engine/text/text.h"

struct ConstAttrib {
    uint32_t profession;
    uint32_t attribute;
    uint32_t nameText;
    uint32_t descText;
    uint32_t primaryOnly;
};

struct ConstChapterTexts {
    uint32_t name, list, message;
};

struct ConstList {
    uint32_t offset, count;     // into the pool
};

struct ConstTilePath {
    wchar_t path[FILE_ID_MAX_PATH];   // empty: no tile
};

const uint32_t CONST_WORLD_TILE_KINDS = 3;     // chunk, parchment, satellite

struct ConstTables {
    ConstSkill              skills[SKILLS];
    ConstAttrib             attribs[CHAR_ATTRIBS];
    ConstMissionClientData  missions[MISSIONS];
    ConstMissionChapterData chapters[CONST_CHAPTERS];
    ConstList               chapterLists[CONST_CHAPTERS];
    ConstChapterTexts       chapterTexts[CONST_CHAPTERS];
    ConstList               worldMissions[CONST_CHAPTERS];
    ConstWorldData          worlds[CONST_WORLDS];
    ConstList               tiles[CONST_WORLD_TILED][CONST_WORLD_TILE_KINDS];
    ConstList               sealedDecks[CONST_SEALED_DECK_PROFESSIONS][CONST_SEALED_DECK_LISTS];
    ConstTitleClientData    titles[TITLES];
    ConstFeatData           feats[CONST_FEATS];
    uint32_t                categories[CONST_OBSERVE_CATEGORIES];
    uint32_t                tournamentTexts[CONST_TOURNAMENT_TEXTS];
    uint32_t                tickets[CONST_TICKETS];
    uint32_t                tournamentFormats[CONST_TOURNAMENT_KINDS + 1];   // the last: the default
    TArray<uint32_t>        pool;
    TArray<ConstTilePath>   tilePaths;      // one per pool word, filled for tile lists
    ConstDecorTables        decor;
    ConstTextTables         text;
    ConstItemTables         items;
    ConstCharTables         chars;

    ConstTables () { Reset(); }
    // Every row empty.
    void Reset ();
    // Points the chapter lists into this table's pool.
    void Link ();
};

// The tables in use (the empty ones until a game-data file is loaded).
ConstTables & ConstTablesGet ();

// Built-in values the file's rows must agree with.
extern const ConstWorldData s_worldSizes[CONST_WORLDS];
extern const uint32_t       s_worldRepeats[CONST_WORLDS - CONST_WORLD_TILED];   // 7 and 8 repeat 0 and 3
extern const uint32_t       s_worldMissionCounts[CONST_CHAPTERS];
extern const uint8_t        s_attribProfession[CHAR_ATTRIBS];
extern const uint8_t        s_attribPrimaryOnly[CHAR_ATTRIBS];
extern const int32_t        s_energyTable[CONST_SKILL_ENERGY_CODES];
// Replaces the tables in use (taking ownership), the old ones freed; null: the empty rows.
void ConstTablesReplace (ConstTables * tables);
