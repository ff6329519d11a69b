// The composite data file: every part a character model is assembled from (skeletons,
// faces, hair styles, body parts, emblems and the wearable items) is a composite id, a
// small number naming one item record of archive file 13290. A record says what kind
// of part it is (its type), which profession it is made for and which archive files
// hold its geometry and textures for each sex; per race, profession and type the file
// also lists the ids a player composite chooses from.
//
// Layout (packed little-endian, no header): u8 race count R; R x 11 x 20 id lists
// (race outer, profession 0..10, type 0..19 inner), each a u16 count and that many u16
// ids; then item records up to the end: a u32 item word and one u32 file id per set bit
// 0..10 of it, lowest bit first. The first record is id 0 (never looked up). Fewer than
// 4 bytes where a word would begin end the file; bytes running out inside a list or
// where a file id is due make it corrupt, as does an empty file.
//
// Failure contract: the file's bytes never reach an assertion. A file that is missing
// or corrupt is logged and CompositeDataLoad answers false; a corrupt copy is deleted
// from the default archive (committed at once), so that the next fetch replaces it.
// A file id with the reserved bit (or a texture whose reduced copy at id + 1 would have
// it) is logged and its slot left empty. Nothing stays
// loaded after a failure: every lookup then finds no ids and no records.
//
// Threads: the game thread; the state is process-wide.
#pragma once
#include <cstdint>

const uint32_t COMPOSITE_DATA_FILE_ID     = 13290;
const unsigned COMPOSITE_DATA_PROFESSIONS = 11;     // CHAR_PROFESSIONS
const unsigned COMPOSITE_TYPES            = 20;
const uint32_t COMPOSITE_TYPE_UNKNOWN     = 20;     // the type of id 0 and of ids not in the file
const uint32_t COMPOSITE_TYPE_ITEM_FIRST  = 14;     // types 14..19 are wearable items

// The eleven file slots of a record; sex 1's five files follow sex 0's.
const unsigned COMPOSITE_FILE_SLOTS       = 11;
const unsigned COMPOSITE_FILE_GEOMETRY    = 0;      // + sex offset
const unsigned COMPOSITE_FILE_ARMOR       = 1;      // armour-slot texture
const unsigned COMPOSITE_FILE_ARMOR_MASK  = 2;
const unsigned COMPOSITE_FILE_SKIN        = 3;      // skin-slot texture
const unsigned COMPOSITE_FILE_SKIN_MASK   = 4;
const unsigned COMPOSITE_FILE_SEX_OFFSET  = 5;      // of sex 1
const unsigned COMPOSITE_FILE_SHARED_GEOMETRY = 10; // both sexes, used first where present

// The item word.
const uint32_t COMPOSITE_WORD_FILES       = 0x7FF;          // bit k: file slot k present
const uint32_t COMPOSITE_WORD_SKIN_TINT   = 1u << 11;       // skin texture tinted without a mask
const uint32_t COMPOSITE_WORD_OVERLAY     = 1u << 14;       // drawn with its component's body part
const uint32_t COMPOSITE_WORD_DEV         = 1u << 17;       // development item: never worn nor listed
const unsigned COMPOSITE_WORD_PROFESSION_SHIFT = 18;        // 4 bits
const unsigned COMPOSITE_WORD_TYPE_SHIFT  = 22;             // 10 bits

struct CompositeItemRec {
    uint32_t word;
    uint32_t file[COMPOSITE_FILE_SLOTS];    // 0 where the slot is absent
};

inline uint32_t CompositeWordType (uint32_t word)       { return word >> COMPOSITE_WORD_TYPE_SHIFT; }
inline uint32_t CompositeWordProfession (uint32_t word) { return (word >> COMPOSITE_WORD_PROFESSION_SHIFT) & 0xF; }

// Frees what was loaded, then reads and parses the archive file (default archive).
bool     CompositeDataLoad (uint32_t fileId);
// Parses bytes already in memory (the same rules, nothing deleted); false when corrupt.
bool     CompositeDataParse (const void * data, unsigned bytes);
void     CompositeDataUnload ();
bool     CompositeDataIsLoaded ();

// Whether the id names a record (ids from servers are checked with it first).
bool     CompositeDataIsKnown (uint32_t id);
// The record of a known id; asserts "id != 0" and "id < s_items.Count()".
const CompositeItemRec * CompositeDataGetItem (uint32_t id);
// Every record (index = id) and their count; asserts "count".
const CompositeItemRec * CompositeDataGetItems (unsigned * count);
unsigned CompositeDataGetRaceCount ();
// The ids of (type, race, profession) and their count, or null and 0. A race whose list
// is empty falls back to the race of the profession's campaign (race 0 when that one is
// not stored). Asserts profession < 11, type < 20 and "count".
const uint16_t * CompositeDataGetIds (uint32_t type, uint32_t race, uint32_t profession, unsigned * count);
// Bit 0 of the slot's texture flag: the texture slots 1..4 and 6..9; asserts slot < 11.
uint32_t CompositeDataGetFileFlag (unsigned slot);
// The archive path of a file id; asserts "fileId", the reserved bit clear and room.
void     CompositeDataFileIdToPath (uint32_t fileId, wchar_t path[], unsigned pathLength);
// No component file is kept out of the download lists: always false.
bool     CompositeDataIsFileExcluded (uint32_t fileId);
