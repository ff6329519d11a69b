// The composite data file (see cpsdata.h).
#include "vd/composite/data/cpsdata.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "vd/const/constchar.h"

namespace {

// One record per race: each list's length and the index of its first id in the pool.
// Starts are 32-bit: a large file's pool outgrows 16-bit indexes.
struct CompositeRaceLists {
    uint16_t count[COMPOSITE_DATA_PROFESSIONS][COMPOSITE_TYPES];
    // Indexes rather than pointers, because the pool keeps growing while the lists are parsed and
    // its storage may move.
    uint32_t start[COMPOSITE_DATA_PROFESSIONS][COMPOSITE_TYPES];
};

TArray<CompositeItemRec>   s_items(256);
TArray<uint16_t>           s_idPool(1024);
TArray<CompositeRaceLists> s_type(4);
// Set only after lists and items have both parsed, so it never covers half a file.
bool                       s_loaded;

// The texture slots: both textures and both masks of each sex.
const uint8_t s_fileFlags[] = { 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0 };
static_assert(ARRSIZE(s_fileFlags) == COMPOSITE_FILE_SLOTS, "s_fileFlags out of step with the file slots");

// A bounded little-endian reader over the file's bytes.
struct CompositeReader {
    const uint8_t * at;
    const uint8_t * end;

    // Compares the bytes left instead of advancing the pointer first, so nothing is formed or read
    // past the end. A read that fails leaves both the position and the caller's value untouched.
    bool Has (unsigned bytes) const { return (size_t)(end - at) >= bytes; }
    bool U8 (uint8_t * value) {
        if (!Has(1))
            return false;
        *value = *at++;
        return true;
    }
    bool U16 (uint16_t * value) {
        if (!Has(2))
            return false;
        *value = (uint16_t)(at[0] | at[1] << 8);
        at += 2;
        return true;
    }
    bool U32 (uint32_t * value) {
        if (!Has(4))
            return false;
        *value = (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
        at += 4;
        return true;
    }
};

// Loading, parsing and unloading all begin here, and a failed parse ends here. Pointers handed out
// by the lookups are invalid afterwards.
void Free () {
    s_items.Clear();
    s_idPool.Clear();
    s_type.Clear();
    s_loaded = false;
}

// Reads the race count and the id lists, leaving the reader at the first item record. A count of 0
// is accepted: no lists follow, and CompositeDataGetIds then finds nothing for any race.
bool ParseLists (CompositeReader * reader) {
    uint8_t races;
    if (!reader->U8(&races)) {
        LogMsg(2, "Composite data: no race count");
        return false;
    }
    s_type.SetCount(races);
    for (unsigned race = 0; race < races; ++race) {
        CompositeRaceLists & lists = s_type[race];
        for (unsigned profession = 0; profession < COMPOSITE_DATA_PROFESSIONS; ++profession) {
            for (unsigned type = 0; type < COMPOSITE_TYPES; ++type) {
                uint16_t count;
                // The whole list is checked before the pool grows, so a false count cannot enlarge
                // it, and the reads of the single ids below cannot fail.
                if (!reader->U16(&count) || !reader->Has(2u * count)) {
                    LogMsg(2, "Composite data: the list of race %u, profession %u, type %u runs past the end",
                        race, profession, type);
                    return false;
                }
                lists.count[profession][type] = count;
                // Taken before AddCount, while the pool's length is still the index of this list's
                // first id.
                lists.start[profession][type] = s_idPool.Count();
                uint16_t * ids = s_idPool.AddCount(count);
                for (unsigned i = 0; i < count; ++i)
                    reader->U16(&ids[i]);
            }
        }
    }
    return true;
}

// Reads records until fewer than four bytes remain. Ids are implicit: a record's position in
// s_items is its id, so even a record whose slots were all left empty has to stay in the array.
bool ParseItems (CompositeReader * reader) {
    unsigned reserved = 0;
    uint32_t word;
    while (reader->U32(&word)) {
        CompositeItemRec * record = s_items.New();
        // Slots whose bit is clear are skipped below and must read as 0.
        memset(record, 0, sizeof(*record));
        record->word = word;
        for (unsigned slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot) {
            // Only set bits have a file id in the stream. Low bits 0x403 mean slots 0, 1 and 10,
            // so that record takes 4 + 3 * 4 = 16 bytes.
            if (!(word & 1u << slot))
                continue;
            uint32_t fileId;
            // The half-filled record stays in s_items for the moment; CompositeDataParse frees
            // everything on failure.
            if (!reader->U32(&fileId)) {
                LogMsg(2, "Composite data: record %u ends before the file of slot %u", s_items.Count() - 1, slot);
                return false;
            }
            ASSERT(record->file[slot] == 0);
            // Reserved ids are never content, nor is a texture whose reduced copy (id + 1)
            // would be one: such a slot stays empty.
            if ((fileId | (fileId + s_fileFlags[slot])) & FILE_ID_RESERVED_BIT)
                ++reserved;
            else
                record->file[slot] = fileId;
        }
    }
    if (reserved)
        LogMsg(2, "Composite data: %u file ids with the reserved bit were left out", reserved);
    return true;
}

} // namespace

bool CompositeDataParse (const void * data, unsigned bytes) {
    Free();
    // Null data becomes an empty range whatever the byte count says, and then fails at the race
    // count.
    CompositeReader reader = { (const uint8_t *)data, (const uint8_t *)data + (data ? bytes : 0) };
    // One reader serves both calls, since the items start where the lists end; the order cannot be
    // swapped.
    if (!ParseLists(&reader) || !ParseItems(&reader)) {
        Free();
        return false;
    }
    s_loaded = true;
    return true;
}

bool CompositeDataLoad (uint32_t fileId) {
    Free();
    unsigned error = 0;
    // Without a default archive no open is tried, and the log line below shows error 0.
    HFile file = FileHasDefaultArchive() ? FileOpenById(fileId, FILE_OPEN_READ, &error) : nullptr;
    if (!file) {
        LogMsg(2, "Failed to open composite data file %u (file error %u)", fileId, error);
        return false;
    }
    unsigned bytes = 0;
    const void * data = FileLock(file, &bytes);
    // A failed lock never reaches the parser and is handled like a failed parse.
    const bool parsed = !FileLockFailed(file, data) && CompositeDataParse(data, bytes);
    // Parsing has copied what it needs into the arrays, so the bytes can be let go; the file is
    // closed before it may be deleted.
    FileUnlock(file, data);
    FileClose(file);
    if (parsed)
        return true;
    // A corrupt copy goes at once, committed, so that the next fetch replaces it.
    LogMsg(2, "Failed to parse composite data file %u (corrupt): deleted", fileId);
    FileDelete(nullptr, fileId);
    FileSetAutoCommit(nullptr, true);
    return false;
}

void CompositeDataUnload () {
    Free();
}

bool CompositeDataIsLoaded () {
    return s_loaded;
}

// Also false for every id while nothing is loaded, as the array is then empty.
bool CompositeDataIsKnown (uint32_t id) {
    return id && id < s_items.Count();
}

const CompositeItemRec * CompositeDataGetItem (uint32_t id) {
    ASSERT(id != 0);
    ASSERT(id < s_items.Count());
    // Points into s_items, so it is good only until the next load, parse or unload.
    return &s_items[id];
}

const CompositeItemRec * CompositeDataGetItems (unsigned * count) {
    ASSERT(count);
    *count = s_items.Count();
    return s_items.Ptr();
}

unsigned CompositeDataGetRaceCount () {
    return s_type.Count();
}

const uint16_t * CompositeDataGetIds (uint32_t type, uint32_t race, uint32_t profession, unsigned * count) {
    ASSERT(profession < COMPOSITE_DATA_PROFESSIONS);
    ASSERT(type < COMPOSITE_TYPES);
    ASSERT(count);
    *count = 0;
    // A race beyond the file's count gets no fallback, unlike a stored race with an empty list.
    if (race >= s_type.Count())
        return nullptr;
    unsigned n = s_type[race].count[profession][type];
    uint32_t start = s_type[race].start[profession][type];
    if (!n) {
        // The race of the profession's own campaign stands in.
        const uint32_t chapter = ConstCharGetProfessionChapter(profession);
        // Chapters count from 1 and races from 0: chapter 3 falls back to race 2, or to race 0 if
        // the file stores only two races. Chapter 0 also gives race 0.
        uint32_t fallback = chapter ? chapter - 1 : 0;
        if (fallback >= s_type.Count())
            fallback = 0;
        n = s_type[fallback].count[profession][type];
        start = s_type[fallback].start[profession][type];
    }
    // The fallback race's list can be empty as well.
    if (!n)
        return nullptr;
    *count = n;
    return &s_idPool[start];
}

// Besides telling textures from geometry, the value is what ParseItems adds to a file id to reach
// the reduced copy.
uint32_t CompositeDataGetFileFlag (unsigned slot) {
    ASSERT(slot < ARRSIZE(s_fileFlags) && "file < arrsize(s_fileFlags)");
    return s_fileFlags[slot] & 1;
}

void CompositeDataFileIdToPath (uint32_t fileId, wchar_t path[], unsigned pathLength) {
    ASSERT(fileId);
    ASSERT(!(fileId & FILE_ID_RESERVED_BIT));
    // FileIdToPath is not told the buffer's length, so the room has to be checked here.
    ASSERT(pathLength >= FILE_ID_MAX_PATH);
    FileIdToPath(fileId, path);
}

bool CompositeDataIsFileExcluded (uint32_t fileId) {
    ASSERT(fileId && "id");
    ASSERT(!(fileId & FILE_ID_RESERVED_BIT));
    return false;
}
