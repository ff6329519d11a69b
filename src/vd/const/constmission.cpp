// The map, chapter, world and tournament tables and the weekly rotations (see
// constmission.h), and the tables' storage.
#include "vd/const/constmission.h"
#include "base/rtl/err.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"
#include "vd/const/constlocal.h"
#include "vd/const/consttime.h"
#include "vd/const/constui.h"

// Worlds 7 and 8 repeat worlds 0 and 3 and have no tiles.
const ConstWorldData s_worldSizes[CONST_WORLDS] = {
    { 0, 16, 32, 4, 8, 512, 2, 4, 0, 0, 8192, 9216 },
    { 0,  4,  8, 1, 2, 512, 1, 2, 0, 0, 1536, 1440 },
    { 0, 16, 12, 4, 3, 512, 2, 2, 0, 0, 6144, 4608 },
    { 0,  4,  8, 2, 4, 512, 1, 2, 0, 0, 1632, 1280 },
    { 0, 16, 12, 4, 3, 512, 2, 2, 0, 0, 6144, 4608 },
    { 0,  4,  8, 2, 4, 512, 1, 2, 0, 0, 1664,  960 },
    { 0,  8, 16, 2, 4, 512, 2, 4, 0, 0, 4096, 3072 },
    { 0, 16, 32, 4, 8, 512, 2, 4, 0, 0, 8192, 9216 },
    { 0,  4,  8, 2, 4, 512, 1, 2, 0, 0, 1632, 1280 },
};
// Indexed by the world number less CONST_WORLD_TILED: entry 0 speaks for world 7 and entry 1 for
// world 8. The size rows above agree, row 7 equal to row 0 and row 8 to row 3.
const uint32_t s_worldRepeats[CONST_WORLDS - CONST_WORLD_TILED] = { 0, 3 };
const uint32_t s_worldMissionCounts[CONST_CHAPTERS] = { 362, 15, 168, 183, 123, 24 };

namespace {

const uint32_t FEAT_FIRST_MAP  = 3;
const uint32_t FEAT_FIRST_LIST = 10;
// One past the last kind, which is the extra element at the end of tournamentFormats.
const uint32_t TOURNAMENT_DEFAULT = CONST_TOURNAMENT_KINDS;

// Rotation A has nine entries and B six, so they repeat after nine and six weeks, and a given
// pairing returns after eighteen.
const uint32_t s_rotationA[] = { 12, 130, 25, 24, 131, 129, 23, 132, 128 };
const uint32_t s_rotationB[] = { 28, 9, 14, 92, 6, 30 };
// In minutes on the scale MinutesNow returns; week 0 of both rotations begins here, 154 days and
// 15 hours after that scale's zero.
const int64_t  ROTATION_START_MINUTES = 222660;
const int64_t  WEEK_MINUTES           = 10080;

ConstTables   s_builtIn;
// Points either at s_builtIn, which is never deleted, or at a heap table owned here. It is never
// null, so ConstTablesGet needs no check.
ConstTables * s_tables = &s_builtIn;

// The week's entry of a rotation; weeks before the start count backwards from its end.
uint32_t RotationAt (const uint32_t rotation[], int64_t count, int64_t minutes) {
    const int64_t since = minutes - ROTATION_START_MINUTES;
    // Rounds down for negative values too, where plain division would round towards zero and make
    // the week before the start another week 0. One minute before gives -(10080 / 10080) = -1;
    // 10081 minutes before gives -(20160 / 10080) = -2.
    const int64_t week  = since >= 0 ? since / WEEK_MINUTES : -((-since + WEEK_MINUTES - 1) / WEEK_MINUTES);
    // The remainder of a negative week is negative in C++, so count is added before the second
    // remainder. Week -1 of nine entries gives -1 + 9 = 8, the last entry.
    return rotation[((week % count) + count) % count];
}

int64_t MinutesNow () {
    return ConstTimeSecondsSince2001(TimeGetFileTime()) / 60;
}

// What a tile outside its world reports, by kind: x, then y.
const char * const s_tileBounds[CONST_WORLD_TILE_KINDS][2] = {
    { "chunk.x < worldData.chunkCX", "chunk.y < worldData.chunkCY" },
    { "parchment.x < worldData.parchmentCX", "parchment.y < worldData.parchmentCY" },
    { "satellite.x < worldData.satelliteCX", "satellite.y < worldData.satelliteCY" },
};

// Shared lookup for the three tile kinds; cx and cy are the world's grid size for that kind. Null
// means there is no picture to show, while coordinates outside a tiled world's grid are a caller's
// error and assert.
const wchar_t * TileFile (uint32_t world, uint32_t kind, uint32_t x, uint32_t y, uint32_t cx, uint32_t cy) {
    ASSERT(world < CONST_WORLDS);
    // Must come before the table is read, as tiles has rows only for the tiled worlds. Coordinates
    // for the repeating worlds are therefore not checked.
    if (world >= CONST_WORLD_TILED)
        return nullptr;
    if (x >= cx)
        ASSERTMSG(s_tileBounds[kind][0]);
    if (y >= cy)
        ASSERTMSG(s_tileBounds[kind][1]);
    const ConstTables & tables = ConstTablesGet();
    const ConstList & files = tables.tiles[world][kind];
    // Tiles lie row by row: with cx 4, tile x 1, y 2 is entry 2 * 4 + 1 = 9.
    const uint32_t offset = y * cx + x;
    if (offset >= files.count)      // a world the file gave no tiles
        return nullptr;
    // tilePaths runs parallel to the pool, so a list's pool offset finds its paths as well.
    const ConstTilePath & tile = tables.tilePaths[files.offset + offset];
    // The path returned lies inside the table in use and dies with it when ConstTablesReplace
    // frees that table.
    return tile.path[0] ? tile.path : nullptr;
}

} // namespace

//============================================================================
// Storage
//============================================================================

ConstMissionClientData ConstMissionEmptyRow () {
    ConstMissionClientData row = {};
    row.questId   = CONST_MISSION_NO_QUEST;
    // MISSIONS is one past the last map id, so it serves as "no map" where 0 would name a real
    // row.
    row.successor = MISSIONS;
    row.nameText  = TEXT_ID_NONE;
    row.descText  = TEXT_ID_NONE;
    return row;
}

// Also run by the constructor, so a new table can be read before any row is loaded. List rows are
// emptied before the pool is cleared, leaving none that refers to words no longer there.
void ConstTables::Reset () {
    for (uint32_t skill = 0; skill < SKILLS; ++skill)
        skills[skill] = ConstSkillEmptyRow(skill);
    // Profession and primary-only flag come from the built-in values even in an empty row; only
    // the texts are missing.
    for (uint32_t a = 0; a < CHAR_ATTRIBS; ++a)
        attribs[a] = { s_attribProfession[a], a, TEXT_ID_NONE, TEXT_ID_NONE, s_attribPrimaryOnly[a] };
    for (ConstMissionClientData & row : missions)
        row = ConstMissionEmptyRow();
    for (uint32_t c = 0; c < CONST_CHAPTERS; ++c) {
        chapters[c]     = { MISSIONS, { MISSIONS, MISSIONS }, 0, nullptr };
        chapterLists[c] = {};
        chapterTexts[c] = { TEXT_ID_NONE, TEXT_ID_NONE, TEXT_ID_NONE };
        worldMissions[c] = {};
    }
    // World sizes are filled in even without game data, so the tile accessors have real bounds to
    // check against and then find empty lists.
    for (uint32_t w = 0; w < CONST_WORLDS; ++w)
        worlds[w] = s_worldSizes[w];
    for (auto & world : tiles)
        for (ConstList & list : world)
            list = {};
    for (auto & deck : sealedDecks)
        for (ConstList & list : deck)
            list = {};
    for (uint32_t t = 0; t < TITLES; ++t)
        titles[t] = { t, TEXT_ID_NONE };
    // Feat 0 alone starts with values of its own, 3 and 10; the others get MISSIONS and 0.
    for (uint32_t f = 0; f < CONST_FEATS; ++f)
        feats[f] = { f, f ? MISSIONS : FEAT_FIRST_MAP, TEXT_ID_NONE, f ? 0 : FEAT_FIRST_LIST };
    for (uint32_t & text : categories)
        text = TEXT_ID_NONE;
    for (uint32_t & text : tournamentTexts)
        text = TEXT_ID_NONE;
    for (uint32_t & text : tickets)
        text = TEXT_ID_NONE;
    for (uint32_t & text : tournamentFormats)
        text = TEXT_ID_NONE;
    pool.Clear();
    tilePaths.Clear();
    decor.Reset();
    items.Reset();
    chars.Reset();
}

// Call once the pool has its final size: the chapter rows hold raw pointers into it, and growing
// the array could move its storage. The other lists in this table stay as offsets, resolved at
// each access.
void ConstTables::Link () {
    for (uint32_t c = 0; c < CONST_CHAPTERS; ++c) {
        chapters[c].count = chapterLists[c].count;
        // An empty list gets null, whatever its offset says.
        chapters[c].list  = chapterLists[c].count ? pool.Ptr() + chapterLists[c].offset : nullptr;
    }
    decor.Link();
    items.Link();
}

ConstTables & ConstTablesGet () {
    return *s_tables;
}

// The table passed in must come from new and must not be the one in use, which is deleted first.
// References and pointers obtained from the accessors before the call are invalid once a loaded
// table is freed.
void ConstTablesReplace (ConstTables * tables) {
    if (s_tables != &s_builtIn)
        delete s_tables;
    if (!tables)
        s_builtIn.Reset();
    s_tables = tables ? tables : &s_builtIn;
}

//============================================================================
// Accessors
//============================================================================

const ConstMissionClientData & ConstMissionGetClientData (uint32_t map) {
    // The string is always true and does not affect the test; it only puts its text into the
    // asserted expression.
    ASSERT(map < MISSIONS && "index < arrsize(s_missionClientData)");
    return ConstTablesGet().missions[map];
}

const ConstMissionChapterData & ConstMissionGetChapterData (uint32_t chapter) {
    ASSERT(chapter < CONST_CHAPTERS);
    return ConstTablesGet().chapters[chapter];
}

const uint32_t * ConstMissionGetWorldMissions (uint32_t index, uint32_t * count) {
    ASSERT(index < CONST_CHAPTERS);
    ASSERT(count);
    const ConstTables & tables = ConstTablesGet();
    const ConstList & list = tables.worldMissions[index];
    *count = list.count;
    // The count is written even for an empty list, so callers may loop on it without testing the
    // pointer.
    return list.count ? tables.pool.Ptr() + list.offset : nullptr;
}

const ConstWorldData & ConstWorldGetData (uint32_t world) {
    ASSERT(world < CONST_WORLDS);
    return ConstTablesGet().worlds[world];
}

const wchar_t * ConstWorldMapGetChunkFile (uint32_t world, uint32_t x, uint32_t y) {
    const ConstWorldData & data = ConstWorldGetData(world);
    return TileFile(world, 0, x, y, data.chunkCX, data.chunkCY);
}

const wchar_t * ConstWorldMapGetParchmentFile (uint32_t world, uint32_t x, uint32_t y) {
    const ConstWorldData & data = ConstWorldGetData(world);
    return TileFile(world, 1, x, y, data.parchmentCX, data.parchmentCY);
}

const wchar_t * ConstWorldMapGetSatelliteFile (uint32_t world, uint32_t x, uint32_t y) {
    const ConstWorldData & data = ConstWorldGetData(world);
    return TileFile(world, 2, x, y, data.satelliteCX, data.satelliteCY);
}

const ConstTitleClientData & ConstTitleGetClientData (uint32_t title) {
    ASSERT(title < TITLES);
    return ConstTablesGet().titles[title];
}

uint32_t ConstChapterGetNameText (uint32_t chapter) {
    ASSERT(chapter < CONST_CHAPTERS);
    return ConstTablesGet().chapterTexts[chapter].name;
}

uint32_t ConstChapterGetListText (uint32_t chapter) {
    ASSERT(chapter < CONST_CHAPTERS);
    return ConstTablesGet().chapterTexts[chapter].list;
}

uint32_t ConstChapterGetMessageText (uint32_t chapter) {
    ASSERT(chapter < CONST_CHAPTERS);
    return ConstTablesGet().chapterTexts[chapter].message;
}

const ConstFeatData & ConstFeatGetData (uint32_t index) {
    ASSERT(index < CONST_FEATS && "index < arrsize(s_featData)");
    return ConstTablesGet().feats[index];
}

uint32_t ConstObserveGetCategoryText (uint32_t category) {
    ASSERT(category < CONST_OBSERVE_CATEGORIES && "category < arrsize(s_categoryName)");
    return ConstTablesGet().categories[category];
}

// Unlike its neighbours this accepts an index out of range and answers with TEXT_ID_NONE.
uint32_t ConstTournamentGetText (uint32_t index) {
    return index < CONST_TOURNAMENT_TEXTS ? ConstTablesGet().tournamentTexts[index] : TEXT_ID_NONE;
}

uint32_t ConstTournamentGetTicketText (uint32_t ticketType) {
    ASSERT(ticketType < CONST_TICKETS && "ticketType < arrsize(s_ticketName)");
    return ConstTablesGet().tickets[ticketType];
}

const CodedString * ConstTournamentFormatName (const ConstTournamentFormat & format) {
    // A kind outside the known ones takes the default format, the last row, so the index always
    // stays inside the array.
    const uint32_t kind = format.kind < CONST_TOURNAMENT_KINDS ? format.kind : TOURNAMENT_DEFAULT;
    return TextEncode(ConstTablesGet().tournamentFormats[kind], TEXT_PARAM_NUM_FIRST, format.first,
        TEXT_PARAM_NUM_FIRST + 1, format.second, 0);
}

// Takes the time as an argument, so any week can be asked for; the Get form below passes the
// present minute.
uint32_t ConstCharWeeklyRotationA (int64_t minutes) {
    return RotationAt(s_rotationA, ARRSIZE(s_rotationA), minutes);
}

uint32_t ConstCharWeeklyRotationB (int64_t minutes) {
    return RotationAt(s_rotationB, ARRSIZE(s_rotationB), minutes);
}

uint32_t ConstCharGetWeeklyRotationA () {
    return ConstCharWeeklyRotationA(MinutesNow());
}

uint32_t ConstCharGetWeeklyRotationB () {
    return ConstCharWeeklyRotationB(MinutesNow());
}

// Writes into whichever table is in use, so the row is lost when ConstTablesReplace frees that
// table or resets the built-in one.
void ConstMissionStandIn (uint32_t map, const ConstMissionClientData & row) {
    ASSERT(map < MISSIONS);
    ConstTablesGet().missions[map] = row;
}

// Empties every mission row of the table in use, including rows loaded from a file; the other
// tables keep their values.
void ConstMissionStandInReset () {
    for (ConstMissionClientData & row : ConstTablesGet().missions)
        row = ConstMissionEmptyRow();
}

void ConstMissionStandInSetType (uint32_t map, uint32_t mapType) {
    ASSERT(map < MISSIONS);
    ConstTablesGet().missions[map].mapType = mapType;
}

void ConstMissionStandInSetPicture (uint32_t map, uint32_t fileId) {
    ASSERT(map < MISSIONS);
    ConstTablesGet().missions[map].pictureFileId = fileId;
}

const ConstMusicCue & ConstMusicCueGet (unsigned cue) {
    static const ConstMusicCue s_cues[] = {
        { 4, 0x3060A72D }, { 4, 0x30000644 }, { 4, 0xDEC204ED }, { 4, 0x301455B5 }, { 4, 0x8F9F524F },
        { 4, 0x38971ACC }, { 4, 0x38AD32DA }, { 4, 0x746F4345 }, { 4, 0x8F7126FE }, { 4, 0x9CF5CEBB },
        { 4, 0x30028B4E }, { 4, 0xF87CE8BA }, { 4, 0x36E8942E }, { 4, 0x30034C44 }, { 4, 0x30079165 },
        { 4, 0x300BD686 }, { 4, 0x36F128D3 }, { 4, 0x3FC40204 }, { 4, 0x4896DB35 }, { 4, 0x5169B466 },
        { 4, 0x5A3C8D97 }, { 4, 0x5443E1CD }, { 0, 0x3000074B },
    };
    // The array takes its size from its entries, so adding or dropping a cue without changing
    // CONST_MUSIC_CUES stops the build, and the range check below stays true to the array.
    static_assert(ARRSIZE(s_cues) == CONST_MUSIC_CUES, "s_cues out of step with CONST_MUSIC_CUES");
    ASSERT(cue < CONST_MUSIC_CUES);
    return s_cues[cue];
}
