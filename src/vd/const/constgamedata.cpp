// The game-data file's loader (see constgamedata.h). Each table has a field format (the
// widths of its fields, as the writer packs them) and a procedure that checks one row's
// values and stores them; the whole file is read into new tables, which replace the ones
// in use only when every check has passed.
#include "vd/const/constgamedata.h"
#include <cmath>
#include <cstring>
#include "base/rtl/crc.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "vd/const/constloader.h"
#include "vd/const/constlocal.h"

namespace {

// The header is four 32-bit words: these bytes at 0, the version at 4, the CRC at 8 and the table
// count at 12.
const uint8_t  MAGIC[4]        = { 'V', 'D', 'G', 'D' };
const unsigned HEADER_BYTES    = 16;
const unsigned DIRECTORY_BYTES = 16;
// Bounds the values of one row, not its bytes or format letters, since an L gives two values.
const unsigned FIELDS_MAX      = 64;

using IConst::Loader;
using IConst::RowProc;
using IConst::IsText;

// Field widths: I u32, i i32, f f32, H u16, B u8, L a list {u32 offset, u32 count} (two
// values).
struct TableDef {
    const char * name;
    // An upper bound on both the rows and their indexes; a file may give fewer. It is 0 for the
    // pool, whose length the file sets.
    uint32_t     rows;          // the table's fixed row count
    const char * format;
    // Null for the pool, which Read copies itself and skips when it runs the procedures.
    RowProc      proc;
};

#define CHECK CONST_CHECK

// Copies the bits instead of converting the number: 0x3F800000 becomes 1.0.
float AsFloat (uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

//============================================================================
// Row procedures
//============================================================================

bool SkillRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    ConstSkill s;
    // n walks through v in the order of the skills format string, so a field added or moved here
    // needs the same change there. The values are stored into s first and checked after, and the
    // table gets the row only when the checks have passed.
    unsigned n = 0;
    s.skillId = v[n++];
    s.carried0 = v[n++];
    s.campaign = v[n++];
    s.type = v[n++];
    s.flags = v[n++];
    s.comboRequirement = v[n++];
    for (uint32_t & c : s.carried1)
        c = v[n++];
    s.weaponRequirement = v[n++];
    s.profession = (uint8_t)v[n++];
    s.attribute = (uint8_t)v[n++];
    s.title = (uint8_t)v[n++];
    s.linkedSkill = v[n++];
    s.comboStep = (uint8_t)v[n++];
    s.targetKind = (uint8_t)v[n++];
    s.carried2 = (uint8_t)v[n++];
    s.templateFlag = (uint8_t)v[n++];
    s.extraCost = (uint8_t)v[n++];
    s.energyCode = (uint8_t)v[n++];
    s.healthSacrifice = (uint8_t)v[n++];
    s.adrenaline = (uint16_t)v[n++];
    s.activation = AsFloat(v[n++]);
    s.carried3 = AsFloat(v[n++]);
    s.thirdValue[0] = v[n++];
    s.thirdValue[1] = v[n++];
    s.recharge = v[n++];
    for (uint32_t & c : s.carried4)
        c = v[n++];
    s.firstValue[0] = v[n++];
    s.firstValue[1] = v[n++];
    s.secondValue[0] = v[n++];
    s.secondValue[1] = v[n++];
    s.carried5[0] = AsFloat(v[n++]);
    s.carried5[1] = AsFloat(v[n++]);
    for (uint32_t & effect : s.effects)
        effect = v[n++];
    s.icon = v[n++];
    s.regionalIcon = v[n++];
    s.nameText = v[n++];
    s.shortDescText = v[n++];
    s.fullDescText = v[n++];

    // The index the row was filed under must equal the id inside it, so skills can be looked up by
    // id directly.
    CHECK(s.skillId == index, "skill id", s.skillId);
    CHECK(s.campaign < CONST_CHAPTERS, "campaign", s.campaign);
    CHECK(s.type < CONST_SKILL_TYPES, "type", s.type);
    CHECK((s.flags & (SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE)) != (SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE), "flags",
        s.flags);
    CHECK(s.profession <= 10, "profession", s.profession);
    CHECK(s.attribute <= CHAR_ATTRIBS, "attribute", s.attribute);
    CHECK(s.title <= TITLES, "title", s.title);
    CHECK(s.linkedSkill <= SKILLS, "linked skill", s.linkedSkill);
    CHECK(s.comboStep <= 3, "combo step", s.comboStep);
    CHECK(s.templateFlag <= 3, "template flag", s.templateFlag);
    // Besides CONST_SKILL_NO_EXTRA_COST the accepted values are 5, 10, 15 and 20. The modulo alone
    // would let 0 through, hence the separate test for it.
    CHECK(s.extraCost == CONST_SKILL_NO_EXTRA_COST || (s.extraCost && s.extraCost <= 20 && s.extraCost % 5 == 0),
        "extra cost", s.extraCost);
    CHECK(s.energyCode < CONST_SKILL_ENERGY_CODES, "energy cost code", s.energyCode);
    CHECK(s.healthSacrifice <= 100, "health sacrifice", s.healthSacrifice);
    // Refuses NaN, infinities and negative times. v[22] is the same field as raw bits: 10 I, 3 B,
    // 1 I, 7 B and 1 H come before it in the format.
    CHECK(std::isfinite(s.activation) && s.activation >= 0.0f, "activation", v[22]);
    for (uint32_t effect : s.effects)
        CHECK(effect <= CONST_EFFECTS, "effects", effect);
    CHECK(s.icon < FILE_ID_MAX, "icon", s.icon);
    CHECK(s.regionalIcon < FILE_ID_MAX, "regional icon", s.regionalIcon);
    CHECK(IsText(s.nameText), "name", s.nameText);
    CHECK(IsText(s.shortDescText), "short description", s.shortDescText);
    CHECK(IsText(s.fullDescText), "full description", s.fullDescText);
    // What the skill interfaces rely on.
    CHECK(!(s.thirdValue[0] == CONST_SKILL_UPKEEP && s.healthSacrifice), "health sacrifice", s.healthSacrifice);
    // Indexes s_energyTable, so it has to stay below the range check of energyCode. A skill with a
    // positive energy cost may not need adrenaline too.
    CHECK(!(s_energyTable[s.energyCode] > 0 && s.adrenaline), "adrenaline", s.adrenaline);
    loader.tables->skills[index] = s;
    return true;
}

// Profession and primary-only are built in; the file has to repeat them and really supplies the
// two text ids. A mismatch refuses the file instead of overriding the built-in value.
bool AttribRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    CHECK(v[0] == s_attribProfession[index], "profession", v[0]);
    CHECK(v[1] == index, "attribute id", v[1]);
    CHECK(IsText(v[2]), "name", v[2]);
    CHECK(IsText(v[3]), "description", v[3]);
    CHECK(v[4] == s_attribPrimaryOnly[index], "primary-only", v[4]);
    loader.tables->attribs[index] = { v[0], v[1], v[2], v[3], v[4] };
    return true;
}

bool MissionRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    ConstMissionClientData m;
    static_assert(sizeof(m) == 31 * sizeof(uint32_t), "ConstMissionClientData is 31 words");
    // Copies the 31 values straight over the struct, so the order of its members is the file's
    // field order. The assert above catches a changed size but not two members swapped.
    memcpy(&m, v, sizeof(m));
    CHECK(m.campaign < CONST_CHAPTERS, "campaign", m.campaign);
    CHECK(m.world <= 9, "world", m.world);
    CHECK(m.region <= 27, "region", m.region);
    CHECK(m.mapType <= 21, "map type", m.mapType);
    CHECK(m.pictureFileId < FILE_ID_MAX, "picture", m.pictureFileId);
    CHECK(m.mode >= 1 && m.mode <= 8, "mode", m.mode);
    CHECK(m.minPartySize == 1 || m.minPartySize == 4, "minimum party size", m.minPartySize);
    CHECK(m.partySizeValue >= 1 && m.partySizeValue <= 12, "party size value", m.partySizeValue);
    CHECK(m.value10 <= 18, "value 10", m.value10);
    CHECK(m.value11 == 0 || m.value11 == 1 || m.value11 == 4, "value 11", m.value11);
    CHECK(m.value27 <= 25, "value 27", m.value27);
    CHECK(m.value28 <= 11, "value 28", m.value28);
    // MISSIONS stands for no successor and passes here; the flag test that follows narrows it for
    // maps shown as their successor.
    CHECK(m.successor <= MISSIONS, "successor", m.successor);
    // A map shown as its successor always has one.
    CHECK(!(m.flags & CONST_MISSION_SHOW_SUCCESSOR) || m.successor < MISSIONS, "successor", m.successor);
    CHECK(m.fileId < FILE_ID_MAX, "file id", m.fileId);
    CHECK(IsText(m.nameText), "name", m.nameText);
    CHECK(IsText(m.descText), "description", m.descText);
    loader.tables->missions[index] = m;
    return true;
}

bool ChapterRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    for (unsigned i = 0; i < 3; ++i) {
        // MISSIONS, one past the last map, is the value for no map; from index 4 on it is the one
        // value accepted.
        CHECK(v[i] <= MISSIONS, "map", v[i]);
        // Chapters 4 and 5 have no maps.
        CHECK(index < 4 || v[i] == MISSIONS, "map", v[i]);
    }
    if (!loader.CheckList("list", v[3], v[4]))
        return false;
    loader.tables->chapters[index] = { v[0], { v[1], v[2] }, 0, nullptr };
    loader.tables->chapterLists[index] = { v[3], v[4] };
    return true;
}

bool ChapterTextRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    for (unsigned i = 0; i < 3; ++i)
        CHECK(IsText(v[i]), "text", v[i]);
    loader.tables->chapterTexts[index] = { v[0], v[1], v[2] };
    return true;
}

bool WorldMissionRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    // The count is built in, so the file chooses the maps of a chapter but not how many there are.
    CHECK(v[1] == s_worldMissionCounts[index], "count", v[1]);
    if (!loader.CheckList("list", v[0], v[1]) || !loader.CheckListBelow("map", v[0], v[1], MISSIONS))
        return false;
    loader.tables->worldMissions[index] = { v[0], v[1] };
    return true;
}

// The sizes in v[1] to v[7], v[10] and v[11] must repeat the built-in ones; the file contributes
// just v[0] and the x and y in v[8] and v[9].
bool WorldRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    const ConstWorldData & size = s_worldSizes[index];
    const uint32_t given[] = { size.chunkCX, size.chunkCY, size.parchmentCX, size.parchmentCY, size.tileSize,
                               size.satelliteCX, size.satelliteCY };
    static const char * const s_names[] = { "chunk cx", "chunk cy", "parchment cx", "parchment cy", "tile size",
                                            "satellite cx", "satellite cy" };
    for (unsigned i = 0; i < ARRSIZE(given); ++i)
        CHECK(v[1 + i] == given[i], s_names[i], v[1 + i]);
    CHECK(v[10] == size.width, "width", v[10]);
    CHECK(v[11] == size.height, "height", v[11]);
    // The worlds without tiles repeat a tiled world's row whole.
    if (index >= CONST_WORLD_TILED) {
        // Rows come in rising index order, so the tiled row this one repeats has been stored by
        // now if the file has it. If it is missing, the comparison is with the values the new
        // tables started with.
        const ConstWorldData & same = loader.tables->worlds[s_worldRepeats[index - CONST_WORLD_TILED]];
        CHECK(v[0] == same.value, "value", v[0]);
        CHECK((int32_t)v[8] == same.x, "x", v[8]);
        CHECK((int32_t)v[9] == same.y, "y", v[9]);
    }
    ConstWorldData & world = loader.tables->worlds[index];
    world = size;
    world.value = v[0];
    world.x = (int32_t)v[8];
    world.y = (int32_t)v[9];
    return true;
}

bool WorldTileRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    const ConstWorldData & size = s_worldSizes[index];
    // The built-in sizes fix the file counts: a grid of 4 by 3 chunks would need exactly 12 chunk
    // files, no more and no fewer.
    const uint32_t tiles[CONST_WORLD_TILE_KINDS] = { size.chunkCX * size.chunkCY, size.parchmentCX * size.parchmentCY,
                                                     size.satelliteCX * size.satelliteCY };
    static const char * const s_names[] = { "chunk files", "parchment files", "satellite files" };
    for (unsigned k = 0; k < CONST_WORLD_TILE_KINDS; ++k) {
        const uint32_t offset = v[2 * k], count = v[2 * k + 1];
        CHECK(count == tiles[k], s_names[k], count);
        if (!loader.CheckList(s_names[k], offset, count) ||
            !loader.CheckListBelow(s_names[k], offset, count, FILE_ID_MAX))
            return false;
        loader.tables->tiles[index][k] = { offset, count };
    }
    return true;
}

bool TitleRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    CHECK(v[0] == index, "title id", v[0]);
    CHECK(IsText(v[1]), "name", v[1]);
    loader.tables->titles[index] = { v[0], v[1] };
    return true;
}

bool FeatRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    CHECK(v[1] <= MISSIONS, "map", v[1]);
    CHECK(IsText(v[2]), "name", v[2]);
    CHECK(v[3] == 10 || v[3] == 50 || v[3] == 100, "list size", v[3]);
    // The first feat is built in.
    const ConstFeatData & first = loader.tables->feats[0];
    // For index 0 the map, name and list size must match the row already in the new tables, while
    // v[0] is not compared. Other rows pass this test at once.
    CHECK(index || (v[1] == first.map && v[2] == first.nameText && v[3] == first.listSize), "row", index);
    loader.tables->feats[index] = { v[0], v[1], v[2], v[3] };
    return true;
}

// Shared by the tables whose rows are a single text id; the caller picks the array, and index has
// already been checked against that table's row count in Read.
bool TextRow (Loader & loader, uint32_t * texts, uint32_t index, uint32_t text) {
    CHECK(IsText(text), "text", text);
    texts[index] = text;
    return true;
}

bool CategoryRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    return TextRow(loader, loader.tables->categories, index, v[0]);
}

bool TournamentTextRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    // Only indexes 1..24 and 100..102 have texts.
    const bool hasText = (index >= 1 && index <= 24) || index >= 100;
    // Index 0 and 25 to 99 must say TEXT_ID_NONE explicitly. The test above needs no upper end
    // past 100, because Read refuses indexes at or past the table's row count.
    CHECK(hasText || v[0] == TEXT_ID_NONE, "text", v[0]);
    return TextRow(loader, loader.tables->tournamentTexts, index, v[0]);
}

bool TicketRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    return TextRow(loader, loader.tables->tickets, index, v[0]);
}

bool TournamentFormatRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    return TextRow(loader, loader.tables->tournamentFormats, index, v[0]);
}

// Hands the row to ConstKeyInfoRow through Loader::Apply and has the RowProc shape that
// s_tableDefs needs; the four procedures that follow do the same for their tables.
bool KeyInfoRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    return loader.Apply(ConstKeyInfoRow, index, v);
}

bool InputKeyRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    return loader.Apply(ConstInputKeyRow, index, v);
}

bool TextFilesRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    return loader.Apply(ConstTextFilesRow, index, v);
}

bool FontRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    return loader.Apply(ConstFontRow, index, v);
}

bool StringFlagsRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    return loader.Apply(ConstStringFlagsRow, index, v);
}

// The position of an entry is the table id in the file's directory, so a new table goes where its
// EConstGameTable value says; the assert below checks the number of entries, not their order.
// Format and procedure belong together, since the format fixes what a v index means, with an L
// taking two. For chapters, IIIL puts the maps in v[0] to v[2] and the list in v[3] and v[4].
const TableDef s_tableDefs[] = {
    { "pool",                 0,                          "I",    nullptr },   // CONST_TABLE_POOL
    { "skills",               SKILLS,                     "IIIIIIIIIIBBBIBBBBBBBHffIIIIIIIIIIffIIIIIIIIIII", SkillRow },
    { "attributes",           CHAR_ATTRIBS,               "IIIII", AttribRow },
    { "missions",             MISSIONS,                   "IIIIIIIIIIIIIIIIIIIIIIIIIIIIIII", MissionRow },
    { "chapters",             CONST_CHAPTERS,             "IIIL", ChapterRow },
    { "chapter texts",        CONST_CHAPTERS,             "III",  ChapterTextRow },
    { "world missions",       CONST_CHAPTERS,             "L",    WorldMissionRow },
    { "worlds",               CONST_WORLDS,               "IIIIIIIIiiII", WorldRow },
    { "world tiles",          CONST_WORLD_TILED,          "LLL",  WorldTileRow },
    { "titles",               TITLES,                     "II",   TitleRow },
    { "feats",                CONST_FEATS,                "IIII", FeatRow },
    { "observer categories",  CONST_OBSERVE_CATEGORIES,   "I",    CategoryRow },
    { "tournament texts",     CONST_TOURNAMENT_TEXTS,     "I",    TournamentTextRow },
    { "tickets",              CONST_TICKETS,              "I",    TicketRow },
    { "tournament formats",   CONST_TOURNAMENT_KINDS + 1, "I",    TournamentFormatRow },
    { "store",                CONST_STORE_ENTRIES,        "IBBHIIIIIIIII", IConst::StoreRow },
    { "terms",                CONST_EULA_ROWS,            "IIIIIIIIIIIII", IConst::EulaRow },
    { "credits",              CONST_CREDITS,              "IIIII", IConst::CreditRow },
    { "effects",              CONST_EFFECTS,              "IIII", IConst::EffectRow },
    { "auras",                CONST_AURAS,                "III",  IConst::AuraRow },
    { "glows",                CONST_GLOWS,                "II",   IConst::GlowRow },
    { "NPC markers",          CONST_NPC_MARKERS,          "IIII", IConst::NpcMarkerRow },
    { "guild emblems",        CONST_GUILD_EMBLEMS + 1,    "I",    IConst::EmblemRow },    // the default last
    { "guild cape shapes",    CONST_GUILD_CAPE_SHAPES + 1, "II",  IConst::CapeShapeRow },
    { "guild cape patterns",  CONST_GUILD_CAPE_PATTERNS + 1, "I", IConst::CapePatternRow },
    { "key texts",            CONST_KEY_INFOS,            "II",   KeyInfoRow },
    { "input key texts",      CONST_KEYS,                 "I",    InputKeyRow },
    { "string flags",         1,                          "L",    StringFlagsRow },
    { "string files",         CONST_LANGUAGES,            "L",    TextFilesRow },
    { "fonts",                CONST_FONTS,                "IIIIIILLLLLLLLLLLLL", FontRow },
    { "PvP items",            ITEM_PVP_ITEM_COUNT,        "IIIIIIIL", ConstLoadPvpItemRow },
    { "PvP unlocks",          ITEM_PVP_UNLOCK_COUNT,      "IIIIIIIIL", ConstLoadPvpUnlockRow },
    { "item attribute texts", ITEM_ATTRIBUTES,            "I",    ConstLoadItemAttributeTextRow },
    { "item description texts", ITEM_DESCRIPTIONS,        "I",    ConstLoadItemDescriptionTextRow },
    { "books",                ITEM_BOOKS,                 "IIIIIL", ConstLoadBookRow },
    { "material colours",     CONST_MATERIAL_COLOR_ROWS,  "BBBBB", ConstLoadMaterialColorRow },
    { "item colour texts",    ITEM_COLORS,                "I",    ConstLoadItemColorTextRow },
    { "elements",             ITEM_ELEMENTS,              "III",  ConstLoadElementRow },
    { "formulas",             ITEM_FORMULAS,              "fIIL", ConstLoadFormulaRow },
    { "starter items",        CONST_STARTER_ROWS,         "II",   ConstLoadStarterItemRow },
    { "composite blits",      CONST_BLIT_RUN_ROWS,        "L",    ConstLoadBlitRunRow },
    { "character texts",      CONST_CHAR_TEXTS,           "I",    ConstLoadCharTextRow },
    { "streak classes",       CONST_STREAK_CLASSES,       "I",    ConstLoadStreakClassRow },
    { "streak ranges",        CONST_STREAK_RANGES,        "II",   ConstLoadStreakRangeRow },
    { "hair colours",         CONST_COLOR_HAIR_COLORS,    "BBBBBBBBBBI", ConstLoadHairColorRow },
    { "skin colours",         CONST_COLOR_SKIN_COLORS,    "BBBBBBBBBBI", ConstLoadSkinColorRow },
    { "heroes",               CONST_HEROES,               "IIIIII", ConstLoadHeroRow },
    { "costume bodies",       COSTUME_BODY_COUNT,         "I" "IIIIIIIIIII" "IIIIIIIIIII" "IIIIIIIIIII" "IIIIIIIIIII",
      ConstLoadCostumeBodyRow },
    { "costume hats",         COSTUME_HAT_COUNT,          "IIIIIIIIIIII", ConstLoadCostumeHatRow },
    { "countries",            CONST_COUNTRIES,            "IIL",  ConstLoadCountryRow },
    { "states",               CONST_STATES,               "I",    ConstLoadStateRow },
    { "promotions",           ACCOUNT_PROMOTIONS,         "III",  ConstLoadPromotionRow },
    { "sealed decks",         CONST_SEALED_DECK_PROFESSIONS, "LLLL", ConstLoadSealedDeckRow },
};
static_assert(ARRSIZE(s_tableDefs) == CONST_GAME_TABLES, "s_tableDefs out of step with EConstGameTable");

// Reads little-endian byte by byte, so neither the alignment of p nor the byte order of the
// machine matters.
uint32_t ReadU32 (const uint8_t * p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The bytes of a row's fields, index excluded.
unsigned FormatBytes (const char format[]) {
    // Countries with IIL take 4 + 4 + 8 = 16 bytes; the index in front makes the stored row 20.
    unsigned bytes = 0;
    for (const char * f = format; *f; ++f)
        bytes += *f == 'B' ? 1 : *f == 'H' ? 2 : *f == 'L' ? 8 : 4;
    return bytes;
}

unsigned ReadFields (const char format[], const uint8_t * p, uint32_t v[FIELDS_MAX]) {
    // Bytes and 16-bit fields are widened with zeros, and the fields are packed without padding,
    // so p moves by the exact width.
    unsigned n = 0;
    for (const char * f = format; *f; ++f) {
        ASSERT(n + 2 <= FIELDS_MAX);
        switch (*f) {
            case 'B': v[n++] = p[0]; p += 1; break;
            case 'H': v[n++] = (uint32_t)p[0] | (uint32_t)p[1] << 8; p += 2; break;
            case 'L': v[n++] = ReadU32(p); v[n++] = ReadU32(p + 4); p += 8; break;
            // Covers I, i and f alike: the bits are kept, and the row procedures turn them into
            // signed or float values.
            default:  v[n++] = ReadU32(p); p += 4; break;
        }
    }
    return n;
}

struct DirEntry {
    uint32_t id, rows, rowBytes, offset;
};

bool Refuse (const char why[], uint32_t value) {
    LogMsg(2, "Game data refused: %s (%u)", why, value);
    return false;
}

// Reads the whole file into tables; false (logged) at the first fault.
bool Read (const uint8_t * data, unsigned bytes, ConstTables * tables) {
    // The length comes first, since the magic and the header words are read next and bytes -
    // HEADER_BYTES must not wrap below.
    if (bytes < HEADER_BYTES || memcmp(data, MAGIC, sizeof(MAGIC)))
        return Refuse("not a game-data file, bytes", bytes);
    if (ReadU32(data + 4) != CONST_GAMEDATA_VERSION)
        return Refuse("version", ReadU32(data + 4));
    // Covers the directory and the tables but not the header, so the magic, version and count are
    // tested on their own.
    const uint32_t crc = CrcCompute(0, data + HEADER_BYTES, bytes - HEADER_BYTES);
    if (ReadU32(data + 8) != crc)
        return Refuse("CRC", ReadU32(data + 8));
    const uint32_t count = ReadU32(data + 12);
    // The first limit keeps entries and seen within bounds, the second keeps the directory inside
    // the file. The product is taken in 64 bits.
    if (count > CONST_GAME_TABLES || (uint64_t)count * DIRECTORY_BYTES > bytes - HEADER_BYTES)
        return Refuse("table count", count);

    DirEntry entries[CONST_GAME_TABLES];
    bool seen[CONST_GAME_TABLES] = {};
    for (uint32_t t = 0; t < count; ++t) {
        const uint8_t * p = data + HEADER_BYTES + t * DIRECTORY_BYTES;
        DirEntry & e = entries[t];
        e = { ReadU32(p), ReadU32(p + 4), ReadU32(p + 8), ReadU32(p + 12) };
        // Tested before e.id indexes seen and s_tableDefs. A table may appear once; tables left
        // out keep their initial rows.
        if (e.id >= CONST_GAME_TABLES || seen[e.id])
            return Refuse("table id", e.id);
        seen[e.id] = true;
        const TableDef & def = s_tableDefs[e.id];
        // A row starts with its 4-byte index, except in the pool. The store's format takes 44
        // bytes, so its rows must be 48.
        const unsigned rowBytes = FormatBytes(def.format) + (e.id == CONST_TABLE_POOL ? 0 : 4);
        if (e.rowBytes != rowBytes)
            return Refuse(def.name, e.rowBytes);
        if (e.id != CONST_TABLE_POOL && e.rows > def.rows)
            return Refuse(def.name, e.rows);
        // In 32 bits an offset of 0xFFFFFFF0 with 32 bytes of rows would wrap to 16 and pass; the
        // 64-bit sum does not wrap.
        if ((uint64_t)e.offset + (uint64_t)e.rows * e.rowBytes > bytes || e.offset < HEADER_BYTES)
            return Refuse(def.name, e.offset);
    }

    // The pool first: the other tables' lists point into it.
    for (uint32_t t = 0; t < count; ++t)
        if (entries[t].id == CONST_TABLE_POOL) {
            // The pool is found wherever it stands in the directory, so its place among the tables
            // in the file does not matter here.
            tables->pool.SetCount(entries[t].rows);
            for (uint32_t i = 0; i < entries[t].rows; ++i)
                tables->pool[i] = ReadU32(data + entries[t].offset + i * 4);
        }

    Loader loader = { tables, nullptr, 0 };
    for (uint32_t t = 0; t < count; ++t) {
        const DirEntry & e = entries[t];
        if (e.id == CONST_TABLE_POOL)
            continue;
        const TableDef & def = s_tableDefs[e.id];
        loader.table = def.name;
        // The lowest index still allowed. Rows must rise but may leave gaps: 0, 3, 4 is accepted,
        // a second 3 is refused because 3 < 4. This rules out duplicates, and the credit and world
        // procedures rely on earlier rows being stored already.
        uint32_t next = 0;
        for (uint32_t r = 0; r < e.rows; ++r) {
            const uint8_t * p = data + e.offset + r * e.rowBytes;
            const uint32_t index = ReadU32(p);
            loader.row = index;
            // Checked before the procedure runs, because the procedures index their tables and the
            // built-in arrays without a check of their own.
            if (index < next || index >= def.rows)
                return loader.Refuse("index", index);
            next = index + 1;
            uint32_t v[FIELDS_MAX];
            ReadFields(def.format, p + 4, v);
            if (!def.proc(loader, index, v))
                return false;
        }
    }

    // Tile paths, for the tile accessors.
    tables->tilePaths.SetCount(tables->pool.Count());
    // One path slot for each pool entry, at the same offset. Zeroing gives an empty path to
    // entries that are no tiles or have file id 0.
    memset(tables->tilePaths.Ptr(), 0, tables->tilePaths.Bytes());
    for (const auto & world : tables->tiles)
        for (const ConstList & list : world)
            for (uint32_t i = 0; i < list.count; ++i)
                if (const uint32_t fileId = tables->pool[list.offset + i])
                    FileIdToPath(fileId, tables->tilePaths[list.offset + i].path);
    // The worlds without tiles are copied whole from the tiled ones they repeat, so they agree
    // even if the file left their rows out.
    for (uint32_t w = CONST_WORLD_TILED; w < CONST_WORLDS; ++w)
        tables->worlds[w] = tables->worlds[s_worldRepeats[w - CONST_WORLD_TILED]];
    tables->Link();
    return true;
}

} // namespace

bool ConstGameDataLoad (const void * data, unsigned bytes) {
    // A fresh set is filled, not the one in use, so a file refused halfway leaves the current
    // tables as they were.
    ConstTables * tables = new ConstTables;
    if (!data || !Read((const uint8_t *)data, bytes, tables)) {
        delete tables;
        return false;
    }
    ConstTablesReplace(tables);
    return true;
}

// Null instead of a new set ends the use of the loaded one; rows obtained earlier have to be
// fetched again.
void ConstGameDataUnload () {
    ConstTablesReplace(nullptr);
}
