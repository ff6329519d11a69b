// Map files: the loader, the default map, the stage converter, the re-bloat of a
// damaged stream 1 and the dependency lists.
#include <cstdarg>
#include <cstring>
#include "engine/map/maplocal.h"
#include "engine/map/collision/collision.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/zones/zones.h"
#include "engine/event/event.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/services/riff.h"

namespace {

// Indexed by stage for MapLogChunkError. A bad terrain chunk in a stage 2 file reads "corrupt
// chunk 'Terrain Bloated Data'".
const char * const s_stageText[] = {
    "Raw",                  // MAP_STAGE_RAW
    "Stripped",             // MAP_STAGE_STRIP
    "Bloated",              // MAP_STAGE_BLOAT
};
static_assert(ARRSIZE(s_stageText) == MAP_STAGES, "s_stageText out of step with EMapStage");

const char * const s_typeText[] = {
    "Data",                 // MAP_CHUNK_DATA
    "Dependencies",         // MAP_CHUNK_DEPENDENCIES
};
static_assert(ARRSIZE(s_typeText) == MAP_CHUNK_TYPES, "s_typeText out of step with EMapChunkType");

const unsigned CONVERT_GROWTH = 0x20000;    // bytes: conversion output arrays
const unsigned SCRATCH_GROWTH = 256;
const unsigned FILE_STREAM_STRIPPED = 0;
const unsigned FILE_STREAM_BLOATED  = 1;
// Four signature bytes and one version byte, which is why the 16-bit names behind them are
// unaligned.
const unsigned PATH_HEADER_BYTES = 5;

const wchar_t NULL_MAP_NAME[] = L"(null)";

const char PROBLEM_CORRUPT[] = "corrupt";
const char PROBLEM_MISSING[] = "missing";

// A display name for the duration of one message.
class CShownName {
public:
    // The object owns the text and frees it at the end of its scope, so the pointer from Get must
    // not be kept longer. Copying is deleted because two owners would free the same text.
    explicit CShownName (const wchar_t path[]) : m_text(FileDisplayName(path)) {}
    ~CShownName () { MemFree(m_text); }
    CShownName (const CShownName &) = delete;
    CShownName & operator= (const CShownName &) = delete;
    const wchar_t * Get () const { return m_text; }

private:
    wchar_t * m_text;
};

// Where a kind's load or conversion went wrong.
struct ChunkFault {
    // Points at one of the PROBLEM_ constants, so nothing has to be freed. A zeroed ChunkFault
    // therefore means success.
    const char * problem;                   // null: none
    unsigned     stage;
    unsigned     chunkType;
};

// Copying the bytes allows any alignment; the value is taken in the machine's own byte order.
uint32_t ReadU32 (const uint8_t * p) {
    uint32_t value;
    memcpy(&value, p, sizeof(value));
    return value;
}

// The chunk's dependency list into names, ended by an empty name; false for a bad list.
bool ReadDependencies (HRiff riff, unsigned kind, unsigned stage, TArray<wchar_t> * names) {
    names->SetCount(0);
    const uint32_t id = MapChunkId(kind, MAP_CHUNK_DEPENDENCIES, stage);
    unsigned bytes;
    const void * data = RiffChunkLockRead(riff, id, &bytes);
    // Having no list is not an error: the names stay empty and the caller decides what an absent
    // list means together with the data chunk.
    if (!data)
        return true;
    const bool read = MapPath(bytes, data, names);
    RiffChunkUnlockRead(riff, id);
    // The extra NUL lets readers walk the list until they meet an empty name. An empty list gets
    // none, so that Count() of zero keeps meaning "no dependencies".
    if (read && names->Count())
        names->Add(0);
    return read;
}

} // namespace

//===========================================================================
// Messages
//===========================================================================
void MapLogMsg (int severity, const char format[], ...) {
    if (EventContextIsPlayback())
        return;
    va_list args;
    va_start(args, format);
    LogMsgV(severity, format, args);
    va_end(args);
}

void MapLogChunkError (int severity, const wchar_t fileName[], const char problem[], const char kindName[],
    unsigned stage, unsigned chunkType) {
    ASSERT(stage < MAP_STAGES);
    ASSERT(chunkType < MAP_CHUNK_TYPES);
    CShownName shown(fileName);
    // %S prints a wide string from a narrow format here, while the kind, stage and type names are
    // narrow and take %s.
    MapLogMsg(severity, "Map '%S' %s chunk '%s %s %s'", shown.Get(), problem, kindName, s_stageText[stage],
        s_typeText[chunkType]);
}

//===========================================================================
// Dependency lists
//===========================================================================
bool MapPathIsValid (const wchar_t name[], unsigned chars) {
    // The loader makes file paths of the names, and the terrain rewrites the files they
    // name: only archive files are accepted.
    return chars && chars < MAP_PATH_NAME_CHARS && ExtractArchiveFileId(name, nullptr);
}

bool MapPath (unsigned bytes, const void * data, TArray<wchar_t> * names) {
    ASSERT(bytes);
    ASSERT(data);
    ASSERT(names);
    const uint8_t * p = (const uint8_t *)data;
    // Checked first because the signature and version reads below touch bytes 0 to 4.
    if (bytes < PATH_HEADER_BYTES) {
        MapLogMsg(2, "MapPath: Invalid size");
        return false;
    }
    const uint32_t signature = ReadU32(p);
    if (signature != MAP_PATH_SIGNATURE && signature != MAP_PATH_SIGNATURE_OLD) {
        MapLogMsg(2, "MapPath: Invalid signature (expected %x, found %x)", MAP_PATH_SIGNATURE, signature);
        return false;
    }
    if (p[4] != MAP_PATH_VERSION) {
        MapLogMsg(2, "MapPath: Invalid version (found %u, expected %u)", p[4], MAP_PATH_VERSION);
        return false;
    }
    // Names start at an odd offset: characters are copied out one by one. A last name
    // without its NUL ends the list.
    const unsigned kept = names->Count();
    wchar_t name[MAP_PATH_NAME_CHARS];
    unsigned chars = 0;
    // The bound leaves out an odd last byte. For the single name "ab" the chunk has 5 + 3 * 2 = 11
    // bytes: units are read at 5, 7 and 9, and the loop ends at 11.
    for (unsigned at = PATH_HEADER_BYTES; at + sizeof(uint16_t) <= bytes; at += sizeof(uint16_t)) {
        uint16_t unit;
        memcpy(&unit, p + at, sizeof(unit));
        if (unit) {
            // Storing stops at 259 characters but counting goes on, so an overlong name cannot
            // overrun the array and is still recognised. With 300 characters, chars reaches 300
            // and MapPathIsValid rejects it instead of accepting a shortened name.
            if (chars < ARRSIZE(name) - 1)
                name[chars] = (wchar_t)unit;
            ++chars;
            continue;
        }
        name[chars < ARRSIZE(name) ? chars : ARRSIZE(name) - 1] = 0;
        if (!MapPathIsValid(name, chars)) {
            CShownName shown(name);
            MapLogMsg(2, "MapPath: Invalid filename '%S'", shown.Get());
            // Names appended by this call are dropped again, while those the caller already had
            // stay.
            names->SetCount(kept);
            return false;
        }
        names->AddRange(name, chars + 1);
        chars = 0;
    }
    return true;
}

void MapPathWrite (const wchar_t names[], CByteArray * buffer) {
    ASSERT(names);
    ASSERT(buffer);
    // Output carries the current signature even if the source list had the old one, so a
    // conversion renews it.
    const uint32_t signature = MAP_PATH_SIGNATURE;
    buffer->AddBytes(&signature, sizeof(signature));
    buffer->AddByte((uint8_t)MAP_PATH_VERSION);
    // The empty name that ends the list in memory is not stored; in the chunk, the end of the data
    // ends the list. An empty list gives just the five header bytes.
    for (const wchar_t * name = names; *name; ) {
        const unsigned chars = StrLen(name);
        const bool pathValid = MapPathIsValid(name, chars);
        ASSERT(pathValid);
        // Running up to and including chars writes the NUL with the name.
        for (unsigned i = 0; i <= chars; ++i) {
            const uint16_t unit = (uint16_t)name[i];
            buffer->AddBytes(&unit, sizeof(unit));
        }
        name += chars + 1;
    }
}

//===========================================================================
// Loading
//===========================================================================
CMap * MapLoadFromMemory (unsigned mapType, const wchar_t fileName[], unsigned bytes, const void * data,
    MsProgress * progress) {
    ASSERT(mapType < MAP_TYPES);
    ASSERT(fileName);
    ASSERT(bytes);
    ASSERT(data);
    ASSERT(progress);
    const MapTypeInfo & type = MapTypeGetInfo(mapType);
    // Tested before RiffOpen because the handle is asserted: wrong file contents must end in a log
    // message and null, not in an assert.
    const unsigned riffType = RiffGetType(bytes, data);
    if (riffType != 1 && riffType != 3) {
        CShownName shown(fileName);
        MapLogMsg(2, "Map '%S' is not a valid riff type", shown.Get());
        return nullptr;
    }
    HRiff riff = RiffOpen(RIFF_OPEN_USE_BUFFER, bytes, data);
    ASSERT(riff);

    CMap * map = new CMap(mapType);
    TArray<wchar_t> names(SCRATCH_GROWTH);
    ChunkFault fault = {};
    // Counts the kinds that are complete. After a break it is also the index of the kind that
    // failed, which the error path below relies on.
    unsigned loaded = 0;
    for (; loaded < type.count; ++loaded) {
        const unsigned kind = type.kinds[loaded].kind;
        ASSERT(kind < MAP_CHUNK_KINDS);
        const MapChunkInfo & info = MapChunkGetInfo(kind);
        ASSERT(info.load);
        progress->Push(1.0f / type.count);
        if (!ReadDependencies(riff, kind, type.stage, &names)) {
            fault = { PROBLEM_CORRUPT, type.stage, MAP_CHUNK_DEPENDENCIES };
            break;
        }
        const uint32_t id = MapChunkId(kind, MAP_CHUNK_DATA, type.stage);
        unsigned chunkBytes;
        const void * chunk = RiffChunkLockRead(riff, id, &chunkBytes);
        // A kind counts as absent only when both its data and its dependency list are. With names
        // alone, load is still called, with a null chunk.
        if (!chunk && !names.Count()) {
            // Created layers are sized by the rectangle read so far: Map Parameters come
            // before every other layer, and a file without them sizes none.
            const MapParams & r = map->params;
            // Header has no create routine, so a file without it fails here, whereas an absent
            // layer such as Water is made empty once a valid rectangle is known.
            if (!info.create || !MapParamsIsValidRect(r.x0, r.y0, r.x1, r.y1)) {
                fault = { PROBLEM_MISSING, type.stage, MAP_CHUNK_DATA };
                break;
            }
            // The rectangle's corners become side lengths: x0 = -3072 and x1 = 3072 give a width
            // of 6144.
            info.create({ r.x1 - r.x0, r.y1 - r.y0 }, mapType, type.stage, progress, map);
            progress->Pop();
            continue;
        }
        const int result = info.load(type.stage, fileName, mapType, chunkBytes, chunk, names.Count() ? names.Ptr()
            : nullptr, progress, map);
        // Unlocked before the result is looked at, so that a failed load gives the chunk back too.
        if (chunk)
            RiffChunkUnlockRead(riff, id);
        if (!result) {
            fault = { PROBLEM_CORRUPT, type.stage, MAP_CHUNK_DATA };
            break;
        }
        progress->Pop();
    }
    if (fault.problem) {
        const unsigned kind = type.kinds[loaded].kind;
        MapLogChunkError(2, fileName, fault.problem, MapChunkGetInfo(kind).name, fault.stage, fault.chunkType);
        // Undoes the finished kinds, last first. If the kind at index 3 failed, the test and
        // decrement visit 2, 1 and 0; the failed kind's own destroy is not called.
        while (loaded--) {
            if (MapChunkDestroyProc destroy = MapChunkGetInfo(type.kinds[loaded].kind).destroy)
                destroy(type.stage, map);
        }
        delete map;
        map = nullptr;
    }
    RiffClose(riff);
    // Applied only once every kind has loaded, so a failed load leaves the material mode alone.
    // MapDestroy resets it.
    if (map)
        MapParamsApplyMaterialMode(map->params);
    return map;
}

CMap * MapCreateDefault (unsigned mapType, const MathVec2 & dims, MsProgress * progress) {
    ASSERT(mapType < MAP_TYPES);
    ASSERT(progress);
    const MapTypeInfo & type = MapTypeGetInfo(mapType);
    CMap * map = new CMap(mapType);
    // Kinds without a create routine are passed over, so unlike a load this has no failure path.
    // The dimensions go to each routine directly and not through map->params.
    for (unsigned i = 0; i < type.count; ++i) {
        progress->Push(1.0f / type.count);
        if (MapChunkCreateProc create = MapChunkGetInfo(type.kinds[i].kind).create)
            create(dims, mapType, type.stage, progress, map);
        progress->Pop();
    }
    return map;
}

void MapDestroy (CMap * map) {
    ASSERT(map);
    // The frame is released while the layers still exist; they are then destroyed in reverse load
    // order, so a kind goes before those that were loaded ahead of it.
    MapFrameRelease(map);
    MapParamsResetMaterialMode();
    const MapTypeInfo & type = MapTypeGetInfo(map->mapType);
    for (unsigned i = type.count; i--; ) {
        if (MapChunkDestroyProc destroy = MapChunkGetInfo(type.kinds[i].kind).destroy)
            destroy(type.stage, map);
    }
    delete map;
}

CMap * MapLoadFile (const wchar_t fileName[], unsigned mapType, CByteArray * buffer, MsProgress * progress) {
    ASSERT(fileName);
    ASSERT(progress);
    // The three sources exclude each other. When a filled buffer fails to load, control goes
    // straight to the final message and the file is not tried.
    if (buffer && buffer->Bytes()) {
        if (CMap * map = MapLoadFromMemory(mapType, fileName, buffer->Bytes(), buffer->Ptr(), progress))
            return map;
    }
    else if (!StrCmp(fileName, NULL_MAP_NAME)) {
        CMap * map = MapCreateDefault(mapType, { MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS }, progress);
        ASSERT(map);
        return map;
    }
    else {
        const uint32_t fileId = ExtractArchiveFileId(fileName, nullptr);
        // Runs at most twice: the second pass reads the stream that the re-bloat has just written.
        // A name without an archive id has no stripped stream to rebuild from and gets one pass.
        for (unsigned attempt = 0; ; ++attempt) {
            HFile file = fileId ? FileOpenStream(nullptr, fileId, FILE_STREAM_BLOATED, FILE_OPEN_READ, nullptr)
                : FileOpen(fileName, FILE_OPEN_READ, nullptr);
            if (file) {
                unsigned bytes = 0;
                const void * data = FileLock(file, &bytes);
                CMap * map = nullptr;
                if (bytes && data) {
                    // Filled before the load is tried, so the caller can receive bytes even when
                    // no map comes of them.
                    if (buffer)
                        buffer->Assign((const uint8_t *)data, bytes);
                    map = MapLoadFromMemory(mapType, fileName, bytes, data, progress);
                }
                // Stream 1 must be unlocked and closed before the re-bloat below, which opens the
                // same stream for writing.
                FileUnlock(file, data);
                FileClose(file);
                if (map)
                    return map;
            }
            if (attempt || !fileId)
                break;
            CShownName shown(fileName);
            MapLogMsg(1, "Map file '%S' failed to load.  Attempting to re-bloat.", shown.Get());
            HFile stripped = FileOpenStream(nullptr, fileId, FILE_STREAM_STRIPPED, FILE_OPEN_READ, nullptr);
            if (!stripped)
                break;
            unsigned bytes = 0;
            const void * data = FileLock(stripped, &bytes);
            bool rebloated = false;
            if (bytes && data) {
                // The conversion reports to its own progress object, which keeps the caller's from
                // being advanced by it. The converted bytes in scratch are dropped, as the next
                // pass reads them back from the file.
                MsProgress scratchProgress;
                CByteArray scratch;
                scratch.SetGrowth(SCRATCH_GROWTH);
                rebloated = MapWriteBloated(fileId, mapType, bytes, data, &scratch, &scratchProgress);
            }
            FileUnlock(stripped, data);
            FileClose(stripped);
            if (!rebloated)
                break;
        }
    }
    CShownName shown(fileName);
    MapLogMsg(2, "Map '%S' failed to load", shown.Get());
    return nullptr;
}

//===========================================================================
// Conversion
//===========================================================================
bool MapConvert (const wchar_t fileName[], unsigned bytes, const void * data, unsigned mapType, unsigned stage,
    MsProgress * progress, CByteArray * outBuffer, MapNameMapProc nameMap, void * nameMapData) {
    ASSERT(fileName);
    ASSERT(bytes);
    ASSERT(data);
    ASSERT(mapType < MAP_TYPES);
    ASSERT(stage < MAP_STAGES);
    ASSERT(mapType != MAP_TYPE_EDIT || stage == MAP_STAGE_RAW);
    ASSERT(outBuffer);
    ASSERT(progress);
    outBuffer->SetGrowth(CONVERT_GROWTH);
    const unsigned riffType = RiffGetType(bytes, data);
    if (riffType != 1 && riffType != 3) {
        CShownName shown(fileName);
        MapLogMsg(2, "Map '%S' is not a valid riff type", shown.Get());
        return false;
    }
    const MapTypeInfo & type = MapTypeGetInfo(mapType);
    // Conversion goes one stage at a time: bloated (2) reads stripped (1), stripped reads raw (0),
    // and raw reads raw.
    const unsigned srcStage = stage ? stage - 1 : 0;
    HRiff srcRiff = RiffOpen(RIFF_OPEN_USE_BUFFER, bytes, data);
    ASSERT(srcRiff);
    HRiff dstRiff = RiffCreate(type.containerType);
    ASSERT(dstRiff);

    // One state is handed to every convert routine in turn, so the order of the kind list matters
    // here as well. It starts zeroed, which leaves its layer pointers null until a routine sets
    // them.
    MapConvertState state;
    memset(&state, 0, sizeof(state));
    TArray<wchar_t> names(SCRATCH_GROWTH);
    TArray<wchar_t> mapped(SCRATCH_GROWTH);
    ChunkFault fault = {};
    unsigned converted = 0;
    for (; converted < type.count; ++converted) {
        const MapKindEntry & entry = type.kinds[converted];
        const MapChunkInfo & info = MapChunkGetInfo(entry.kind);
        progress->Push(1.0f / type.count);
        // Cleared here because the flag test below can skip ReadDependencies, and the previous
        // kind's names would otherwise be taken for this one's.
        names.SetCount(0);
        if (!(entry.flags & MAP_KIND_NO_DEPENDENCIES) && !ReadDependencies(srcRiff, entry.kind, srcStage, &names)) {
            fault = { PROBLEM_CORRUPT, srcStage, MAP_CHUNK_DEPENDENCIES };
            break;
        }
        const uint32_t srcId = MapChunkId(entry.kind, MAP_CHUNK_DATA, srcStage);
        unsigned chunkBytes;
        const void * chunk = RiffChunkLockRead(srcRiff, srcId, &chunkBytes);
        if (!chunk && !names.Count()) {
            // An absent kind that can be created is simply left out of the output; the loader
            // creates it when it reads the converted file.
            if (!info.create) {
                fault = { PROBLEM_MISSING, srcStage, MAP_CHUNK_DATA };
                break;
            }
            progress->Pop();
            continue;
        }
        const uint32_t dstId = MapChunkId(entry.kind, MAP_CHUNK_DATA, stage);
        CByteArray * dstBuffer = RiffChunkLockWrite(dstRiff, dstId);
        ASSERT(dstBuffer);
        dstBuffer->SetGrowth(CONVERT_GROWTH);
        // The source bytes are copied when there is no convert routine, or when it succeeds with
        // an empty buffer. Output from a routine replaces the copy, and a failure suppresses it.
        bool copy = !info.convert;
        if (info.convert) {
            if (!info.convert(stage, mapType, chunkBytes, chunk, names.Count() ? names.Ptr() : nullptr, &state,
                progress, dstBuffer))
                fault = { PROBLEM_CORRUPT, srcStage, MAP_CHUNK_DATA };
            else
                copy = !dstBuffer->Bytes();
        }
        if (copy && chunkBytes)
            dstBuffer->AddBytes(chunk, chunkBytes);
        RiffChunkUnlockWrite(dstRiff, dstId);
        if (chunk)
            RiffChunkUnlockRead(srcRiff, srcId);
        // The break waits until here so that the written and the read chunk are both unlocked
        // first.
        if (fault.problem)
            break;
        if (names.Count()) {
            const wchar_t * list = names.Ptr();
            if (nameMap) {
                mapped.SetCount(0);
                for (const wchar_t * name = list; *name; name += StrLen(name) + 1) {
                    wchar_t scratch[MAP_PATH_NAME_CHARS];
                    const wchar_t * dst = nameMap(name, MAP_PATH_NAME_CHARS, scratch, nameMapData);
                    ASSERT(dst);
                    // The name is copied at once because dst may point into scratch, which lasts
                    // for one turn of the loop.
                    mapped.AddRange(dst, StrLen(dst) + 1);
                }
                mapped.Add(0);
                list = mapped.Ptr();
            }
            const uint32_t depId = MapChunkId(entry.kind, MAP_CHUNK_DEPENDENCIES, stage);
            // MapPathWrite asserts every name, so a nameMap has to return archive file paths of
            // fewer than 260 characters.
            MapPathWrite(list, RiffChunkLockWrite(dstRiff, depId));
            RiffChunkUnlockWrite(dstRiff, depId);
        }
        progress->Pop();
    }
    if (fault.problem)
        MapLogChunkError(2, fileName, fault.problem, MapChunkGetInfo(type.kinds[converted].kind).name, fault.stage,
            fault.chunkType);
    // The layers that converts build for later kinds go with the conversion.
    ZonesDestroy(state.zones);
    if (state.terrain)
        TerrainDestroy(state.terrain);
    PropsDestroy(state.props);
    CollisionDestroy(state.collision);
    const bool done = !fault.problem;
    // Saving only after success means that a failed conversion appends nothing to outBuffer.
    if (done)
        RiffSave(dstRiff, outBuffer);
    RiffClose(dstRiff);
    RiffClose(srcRiff);
    return done;
}

bool MapWriteBloated (uint32_t fileId, unsigned mapType, unsigned bytes, const void * data, CByteArray * outBuffer,
    MsProgress * progress) {
    ASSERT(outBuffer);
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    // MapConvert appends, so earlier contents would otherwise be written in front of the
    // container.
    outBuffer->SetCount(0);
    // The conversion finishes in memory before the stream is opened for writing, so a bad source
    // leaves the stored stream 1 as it was.
    if (!MapConvert(path, bytes, data, mapType, MAP_STAGE_BLOAT, progress, outBuffer, nullptr, nullptr))
        return false;
    HFile file = FileOpenStream(nullptr, fileId, FILE_STREAM_BLOATED, FILE_OPEN_WRITE, nullptr);
    if (!file) {
        CShownName shown(path);
        MapLogMsg(2, "Map '%S' could not be opened for writing", shown.Get());
        return false;
    }
    // The write completes on the workers: wait for it, so that a failed one fails the bloat.
    ASSERT(outBuffer->Ptr());
    const bool written = FileWrite(file, outBuffer->Ptr(), outBuffer->Bytes()) && FileWaitWrites(file);
    FileClose(file);
    if (!written) {
        CShownName shown(path);
        MapLogMsg(2, "Map '%S' could not be written", shown.Get());
    }
    return written;
}
