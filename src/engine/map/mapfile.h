// Map files: chunk containers whose chunks each hold one layer of a map. A chunk id is
// kind | chunk type << 24 | stage << 28: the kind (MAP_CHUNK_*), whether the chunk is
// the kind's data or its dependency list (file names the data refers to), and the
// stage of the file. A map is stored as two streams of its archive file: stream 0 the
// stripped form as downloaded, stream 1 the bloated form the loader reads, converted
// from stream 0 once (MapWriteBloated) and again when it fails to load.
//
// A load builds a map completely or not at all: a bad or missing chunk is logged
// ("Map '%s' corrupt chunk '...'") and destroys the kinds built before it. Nothing in a
// file's bytes is asserted; the asserts below guard the callers' arguments.
//
// Threads: the game thread. While an event recording plays back nothing is logged.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/mathutil.h"

class CMap;
class MsProgress;

// Map types: each has its kinds in load order, a stage and a container type byte.
enum EMapType {
    MAP_TYPE_CLIENT,                        // 19 kinds, stage 2, containers of type 3
    MAP_TYPE_EDIT,                          // 21 kinds, raw stage only, type 1
    MAP_TYPE_SERVER,                        // 9 kinds, stage 2, type 1
    MAP_TYPE_EDIT_BLOATED,                  // the edit kinds at stage 2, type 1
    MAP_TYPES
};

enum EMapStage {
    MAP_STAGE_RAW,                          // the editing form
    MAP_STAGE_STRIP,                        // as distributed: tagged sections without lengths
    MAP_STAGE_BLOAT,                        // the loadable form
    MAP_STAGES
};

enum EMapChunkType {
    MAP_CHUNK_DATA,
    MAP_CHUNK_DEPENDENCIES,
    MAP_CHUNK_TYPES
};

enum EMapChunkKind {
    MAP_CHUNK_HEADER,
    MAP_CHUNK_EDITOR_OLD,
    MAP_CHUNK_TERRAIN,
    MAP_CHUNK_ZONES,
    MAP_CHUNK_PROPS,
    MAP_CHUNK_OBSOLETE_1,
    MAP_CHUNK_WATER,
    MAP_CHUNK_MISSION,
    MAP_CHUNK_PATH,
    MAP_CHUNK_ENVIRONMENT,
    MAP_CHUNK_LOCATIONS,
    MAP_CHUNK_OBSOLETE_2,
    MAP_CHUNK_PARAMS,
    MAP_CHUNK_EDITOR,
    MAP_CHUNK_COLLISION,
    MAP_CHUNK_LIGHT,
    MAP_CHUNK_SHORE,
    MAP_CHUNK_SIGHT,
    MAP_CHUNK_SOUND,
    MAP_CHUNK_CUBEMAP,
    MAP_CHUNK_VISDATA,
    MAP_CHUNK_OCCLUDERS,
    MAP_CHUNK_PATHENGINE,
    MAP_CHUNK_KINDS
};

const unsigned MAP_CHUNK_TYPE_SHIFT  = 24;
const unsigned MAP_CHUNK_STAGE_SHIFT = 28;
const unsigned MAP_CHUNK_STAGE_IDS   = 16;  // stages a chunk id can carry

inline uint32_t MapChunkId (unsigned kind, unsigned chunkType, unsigned stage) {
    ASSERT(kind < (1u << MAP_CHUNK_TYPE_SHIFT));
    ASSERT(chunkType < MAP_CHUNK_TYPES);
    ASSERT(stage < MAP_CHUNK_STAGE_IDS);
    return kind | chunkType << MAP_CHUNK_TYPE_SHIFT | stage << MAP_CHUNK_STAGE_SHIFT;
}

// The sides of the map every failed load falls back to, and of the "(null)" map.
const float MAP_DEFAULT_DIMS = 6144;

// Dependency lists: u32 signature, u8 version 1, then UTF-16 names each ended by a NUL
// to the end of the chunk. A name is 1 to 259 characters and names an archive file
// (an id path, FileIdToPath).
const uint32_t MAP_PATH_SIGNATURE     = 0x29939830;
const uint32_t MAP_PATH_SIGNATURE_OLD = 0x76981124;   // read, never written
const unsigned MAP_PATH_VERSION       = 1;
const unsigned MAP_PATH_NAME_CHARS    = 260;          // a name is shorter

// Names a dependency is stored under in a converted file: returns the name to store,
// which may be built in scratch (chars characters).
typedef const wchar_t * (* MapNameMapProc) (const wchar_t name[], unsigned chars, wchar_t scratch[], void * data);

// The file-level load: "(null)" makes the default map; a name that encodes an archive
// file id reads stream 1 of that file, rebuilt once from stream 0 when it fails to
// load; another name is a file on disk. A buffer that holds bytes is loaded instead of
// the file; an empty one receives the bytes read. Null when no map could be loaded.
CMap * MapLoadFile (const wchar_t fileName[], unsigned mapType, CByteArray * buffer, MsProgress * progress);
// Builds a map of the type from a container in memory (bytes used in place); null when
// the container or one of its chunks is bad or missing.
CMap * MapLoadFromMemory (unsigned mapType, const wchar_t fileName[], unsigned bytes, const void * data,
    MsProgress * progress);
// An empty map of the type: every kind that can be created, over dims (multiples of
// 3072 units) centred on the origin.
CMap * MapCreateDefault (unsigned mapType, const MathVec2 & dims, MsProgress * progress);
// Destroys a map that is not the current one (MapUnload frees that).
void   MapDestroy (CMap * map);

// Converts a container of the stage before stage (stage 0 reads stage 0) to stage,
// appending the new container to outBuffer; dependency names go through nameMap when
// given. False, logged, when a chunk is bad or missing.
bool MapConvert (const wchar_t fileName[], unsigned bytes, const void * data, unsigned mapType, unsigned stage,
    MsProgress * progress, CByteArray * outBuffer, MapNameMapProc nameMap, void * nameMapData);
// Converts a stripped map to stage 2 into outBuffer and stores it as stream 1 of the
// archive file; false, logged, when the conversion or the write fails.
bool MapWriteBloated (uint32_t fileId, unsigned mapType, unsigned bytes, const void * data, CByteArray * outBuffer,
    MsProgress * progress);

// Appends the names of a dependency list chunk to names, each with its NUL; false,
// logged, and names as they were, for a bad list.
bool MapPath (unsigned bytes, const void * data, TArray<wchar_t> * names);
// Writes a dependency list chunk of the names (each with its NUL, the list ended by an
// empty name), which must be valid.
void MapPathWrite (const wchar_t names[], CByteArray * buffer);
// Whether a dependency name is one the loader accepts.
bool MapPathIsValid (const wchar_t name[], unsigned chars);

// "Map '<display name>' <problem> chunk '<kind> <stage> <chunk type>'".
void MapLogChunkError (int severity, const wchar_t fileName[], const char problem[], const char kindName[],
    unsigned stage, unsigned chunkType);
