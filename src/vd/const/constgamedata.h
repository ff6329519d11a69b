// The game-data file: the values of the constant tables that are game data (skill rows,
// map rows, texts, tiles...), one plain little-endian file in the start-up set.
//
//   header     "VDGD", u32 version 1, u32 CRC-32 of everything after the header, u32 tables
//   directory  per table: u32 table id, u32 rows, u32 row bytes, u32 offset (from the start)
//   table 0    the pool: rows bare u32 values that lists point into
//   other rows u32 index (ascending, below the table's row count) then the row's fields
//              packed at their widths; a list is {u32 offset, u32 count} into the pool
//
// Rows a file leaves out are the tables' empty rows. A file is checked whole (sizes,
// offsets, ids, indexes, pool references, ranges, the tables' invariants) before anything
// is replaced; a refusal is logged with the table, row and field.
//
// Threads: the game thread.
#pragma once
#include <cstdint>

const uint32_t CONST_GAMEDATA_FILE_ID = 0x7300;     // archive file id, also its base id
const uint32_t CONST_GAMEDATA_VERSION = 1;

// Table ids.
enum EConstGameTable {
    CONST_TABLE_POOL,
    CONST_TABLE_SKILLS,
    CONST_TABLE_ATTRIBS,
    CONST_TABLE_MISSIONS,
    CONST_TABLE_CHAPTERS,
    CONST_TABLE_CHAPTER_TEXTS,
    CONST_TABLE_WORLD_MISSIONS,
    CONST_TABLE_WORLDS,
    CONST_TABLE_WORLD_TILES,
    CONST_TABLE_TITLES,
    CONST_TABLE_FEATS,
    CONST_TABLE_OBSERVE_CATEGORIES,
    CONST_TABLE_TOURNAMENT_TEXTS,
    CONST_TABLE_TICKETS,
    CONST_TABLE_TOURNAMENT_FORMATS,
    CONST_TABLE_STORE,
    CONST_TABLE_EULA,
    CONST_TABLE_CREDITS,
    CONST_TABLE_EFFECTS,
    CONST_TABLE_AURAS,
    CONST_TABLE_GLOWS,
    CONST_TABLE_NPC_MARKERS,
    CONST_TABLE_GUILD_EMBLEMS,
    CONST_TABLE_GUILD_CAPE_SHAPES,
    CONST_TABLE_GUILD_CAPE_PATTERNS,
    CONST_TABLE_KEY_INFOS,
    CONST_TABLE_INPUT_KEY_TEXTS,
    CONST_TABLE_STRING_FLAGS,
    CONST_TABLE_TEXT_FILES,
    CONST_TABLE_FONTS,
    CONST_TABLE_PVP_ITEMS,
    CONST_TABLE_PVP_UNLOCKS,
    CONST_TABLE_ITEM_ATTRIBUTE_TEXTS,
    CONST_TABLE_ITEM_DESCRIPTION_TEXTS,
    CONST_TABLE_BOOKS,
    CONST_TABLE_MATERIAL_COLORS,
    CONST_TABLE_ITEM_COLOR_TEXTS,
    CONST_TABLE_ELEMENTS,
    CONST_TABLE_FORMULAS,
    CONST_TABLE_STARTER_ITEMS,
    CONST_TABLE_COMPOSITE_BLITS,
    CONST_TABLE_CHAR_TEXTS,
    CONST_TABLE_STREAK_CLASSES,
    CONST_TABLE_STREAK_RANGES,
    CONST_TABLE_HAIR_COLORS,
    CONST_TABLE_SKIN_COLORS,
    CONST_TABLE_HEROES,
    CONST_TABLE_COSTUME_BODIES,
    CONST_TABLE_COSTUME_HATS,
    CONST_TABLE_COUNTRIES,
    CONST_TABLE_STATES,
    CONST_TABLE_PROMOTIONS,
    CONST_TABLE_SEALED_DECKS,
    CONST_GAME_TABLES
};

// True when the file was accepted and its rows replaced the tables' rows.
bool ConstGameDataLoad (const void * data, unsigned bytes);
// Back to the empty rows (tests).
void ConstGameDataUnload ();
