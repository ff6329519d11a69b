// The map manifests' state (see missioncli.h): the manifest being received and the one
// being downloaded, the queue of maps whose manifests are still to be asked for, the
// mission cache (archive file 5) and the skill table's file ids. Private to the mission
// client and its tests.
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/services/idcache.h"
#include "vd/const/constmission.h"

const unsigned MANIFEST_PHASES          = 2;         // 0 composite ids, 1 file ids
const unsigned MANIFEST_PHASE_NONE      = 2;
const unsigned MANIFEST_TYPES           = 4;
const unsigned MANIFEST_TYPE_NONE       = 4;
const unsigned MANIFEST_PHASE_GROWTH    = 256;
// A phase that grows past this is no manifest the server meant: it is dropped.
const unsigned MANIFEST_PHASE_BYTES_MAX = 1 << 20;
const unsigned MANIFEST_DATA_BYTES      = 1024;      // one message 411
const unsigned MANIFEST_STAMPS_MAX      = 16;        // entries of one message 420
const unsigned MANIFEST_SKILL_GROWTH    = 64;

const unsigned MISSION_MASK_BYTES       = 112;       // bit m of byte m / 8: map m is complete
const uint32_t MISSION_CACHE_FILE       = 5;         // archive file id
const unsigned MISSION_CACHE_RIFF_TYPE  = 4;
const uint32_t MISSION_CACHE_CHUNK_HEAD  = 0;        // u64 time, u32 MISSIONS
const uint32_t MISSION_CACHE_CHUNK_MASK  = 1;
const uint32_t MISSION_CACHE_CHUNK_STAMPS = 2;       // MISSIONS x u32
const unsigned MISSION_CACHE_HEAD_BYTES  = 12;
const unsigned MISSION_CACHE_STAMP_BYTES = MISSIONS * 4;
// A cache older than a day (or dated in the future) keeps its stamps but not its mask.
const uint64_t MISSION_CACHE_MAX_AGE    = 864000000000ull;   // 100 ns units

struct MissionCliDownload {
    CByteArray       phaseBuffers[MANIFEST_PHASES];
    uint32_t         stamp;           // of the manifest being downloaded, 0 none
    uint32_t         mapId;           // of the manifest being downloaded, MISSIONS none
    unsigned         phase;           // being received, MANIFEST_PHASE_NONE between manifests
    bool             refused;         // the manifest being received was refused: its end goes too
    TArray<uint32_t> refreshQueue;    // map ids whose manifests are still to be asked for, oldest first
    TArray<uint32_t> skillFileList;   // the game map's files that the skill table names
    unsigned         type;            // being downloaded, MANIFEST_TYPE_NONE none
};

struct MissionCliCache {
    uint32_t stamps[MISSIONS];
    uint8_t  mask[MISSION_MASK_BYTES];
    uint64_t time;                    // TimeGetFileTime units
    bool     loaded;
    bool     changed;
};

// The download, missionCache and skillFiles members live in the mission client's context
// (missionlocal.h).

// A file-id list: u16 count (0: empty, nothing more read), u32 first id, then a step per
// further id: a byte b < 254 adds b + 1, 254 and a u16 v add v + 255, 255 and a u32 v add
// v. False, with ids emptied, when the bytes are not such a list ending exactly at the end
// or do not give exactly count ids. No bytes at all is an empty list.
bool MissionCliDecodeIdList (unsigned bytes, const uint8_t data[], TArray<uint32_t> * ids);

// The mission cache: loaded from archive file 5 on first use, saved when changed.
void MissionCliCacheLoad ();
void MissionCliCacheSave ();
// Marks map m complete at stamp s; a map id of MISSIONS or more is logged and ignored.
void MissionCliCacheMarkMap (uint32_t mapId, uint32_t stamp);

// For tests: everything as at the start of the run (the cache not loaded, the skill
// files not built).
void MissionCliManifestForget ();

// What the manifests need of the download layer, one slot per call; tests put a
// recording twin in its place (null: the download layer again).
typedef int (* MissionCliDoneProc) ();
struct MissionCliDownloadOps {
    void (* files) (unsigned count, const uint32_t ids[], unsigned flags);        // DownloadFiles
    int  (* whenDone) (MissionCliDoneProc proc, bool whenFinished);              // DownloadWhenDone
    void (* cancelWhenDone) (MissionCliDoneProc proc);                           // DownloadCancelWhenDone
    void (* cancelAll) ();                                                       // DownloadCancelAll
    bool (* loadingScreen) ();                                                   // ITrackIsLoadingScreenActive
};
void MissionCliManifestSetDownloadOps (const MissionCliDownloadOps * ops);
// For tests: called with every message record the mission client sends (null: none), also
// without a game connection (MissionCliSetSendTrace, missionlocal.h).
typedef void (* MissionCliSendTrace) (unsigned bytes, const void * msg);
