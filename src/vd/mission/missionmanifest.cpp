// Map manifests and the mission cache (see missioncli.h and missionmanifest.h): game
// messages 411, 412, 413, 420 and 403 in, 142, 153 and 154 out, on channel 0.
#include "vd/mission/missionmanifest.h"
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "base/services/riff.h"
#include "engine/frame/frame.h"
#include "net/msg/msg.h"
#include "vd/composite/composite.h"
#include "vd/const/constskill.h"
#include "vd/download/download.h"
#include "vd/download/dntrack.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionlocal.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/uimsg.h"

namespace {

const uint32_t MSG_FILES_READY    = 142;
const uint32_t MSG_MASK           = 153;
const uint32_t MSG_ASK_MANIFEST   = 154;
const uint32_t MSG_MAP_READY      = 403;
const uint32_t MSG_MANIFEST_DATA  = 411;
const uint32_t MSG_MANIFEST_END   = 412;
const uint32_t MSG_MANIFEST_PHASE = 413;
const uint32_t MSG_MAP_STAMPS     = 420;

// The manifest types: the map being entered (0), two kinds the client only fetches (1,
// 2) and the background refresh (3). A manifest of a higher rank replaces a running one;
// one of a lower rank is dropped.
struct ManifestType {
    unsigned flags;             // DownloadFiles
    unsigned rank;
    bool     completion;
    bool     whenFinished;      // DownloadWhenDone: every file stored, not only received
};
const ManifestType s_types[] = {
    { DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_SHOW_PROGRESS,  3, true,  true  },   // 0 map entered
    { DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_HIGH_PRIORITY, 2, true,  true  },   // 1
    { DOWNLOAD_FLAG_CANCELABLE,                               3, false, false },   // 2
    { DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_LOW_PRIORITY,  1, true,  false },   // 3 background
};
static_assert(ARRSIZE(s_types) == MANIFEST_TYPES, "s_types out of step with MANIFEST_TYPES");


// The records as the message layer lays them out.
struct PhaseMsg {
    uint32_t id;
    uint32_t phase;
};
struct DataMsg {
    uint32_t id;
    uint32_t count;
    uint8_t  bytes[MANIFEST_DATA_BYTES];
};
struct EndMsg {
    uint32_t id;
    uint32_t type;
    uint32_t mapId;
    uint32_t stamp;
};
struct StampsMsg {
    uint32_t id;
    uint32_t count;
    struct {
        uint32_t mapId;
        uint32_t stamp;
    } entries[MANIFEST_STAMPS_MAX];
};
struct AskMsg {
    uint32_t id;
    uint32_t mapId;
};


const MissionCliDownloadOps s_downloadOps = {
    DownloadFiles, DownloadWhenDone, DownloadCancelWhenDone, DownloadCancelAll, ITrackIsLoadingScreenActive,
};
const MissionCliDownloadOps * s_ops = &s_downloadOps;

MissionCliContext & State () {
    return *MissionCliGetContext();
}

void Send (const void * msg, unsigned bytes) {
    MissionCliSend(bytes, msg);
}

void SendAskManifest (uint32_t mapId) {
    const AskMsg msg = { MSG_ASK_MANIFEST, mapId };
    Send(&msg, sizeof(msg));
}

void SendMask () {
    const uint8_t * mask = State().missionCache.mask;
    if (MissionCliSendTrace trace = MissionCliGetSendTrace()) {
        uint32_t record[2 + MISSION_MASK_BYTES / 4] = { MSG_MASK, MISSION_MASK_BYTES };
        memcpy(record + 2, mask, MISSION_MASK_BYTES);
        trace(sizeof(record), record);
    }
    if (MsgConn * conn = NetCliGetGameConn()) {
        const MsgArg args[] = { MSG_MASK, MISSION_MASK_BYTES, (MsgArg)mask };
        MsgConnSendArgs(conn, args, ARRSIZE(args));
    }
}

void FreePhases () {
    MissionCliDownload & download = State().download;
    for (CByteArray & buffer : download.phaseBuffers)
        buffer.Clear();
}

// The manifest being received is refused: its buffers go, and so do its later data and
// its end. The phase stays, to tell a later phase of this manifest from a new manifest.
void Refuse (const char why[]) {
    LogMsg(2, "Manifest refused: %s", why);
    FreePhases();
    State().download.refused = true;
}

void ForgetDownload () {
    MissionCliDownload & download = State().download;
    download.type  = MANIFEST_TYPE_NONE;
    download.mapId = MISSIONS;
    download.stamp = 0;
}

// The next map of the refresh queue is asked for; when none is left, the mask goes.
void QueueStep () {
    TArray<uint32_t> & queue = State().download.refreshQueue;
    if (queue.Count()) {
        const uint32_t mapId = queue[0];
        queue.RemoveAt(0);
        SendAskManifest(mapId);
        return;
    }
    SendMask();
}

int ManifestComplete () {
    MissionCliContext & state = State();
    MissionCliDownload & download = state.download;
    switch (download.type) {
        case 3:
            MissionCliCacheMarkMap(download.mapId, download.stamp);
            MissionCliCacheSave();
            QueueStep();
            break;
        case 0: {
            if (MissionCliGetMap() == MISSION_CLI_MAP_GAME) {
                MissionCliCacheMarkMap(download.mapId, download.stamp);
                MissionCliCacheSave();
            }
            TArray<uint32_t> & skillFiles = download.skillFileList;
            if (skillFiles.Count()) {
                UiMsgSkillImages images = { skillFiles.Count(), skillFiles.Ptr() };
                FrameBroadcastMsg(UI_MSG_SKILL_IMAGES, &images, nullptr);
                skillFiles.Clear();
            }
            const uint32_t ready = MSG_FILES_READY;
            Send(&ready, sizeof(ready));
            break;
        }
        case 1:
        case 2:
            break;
        case MANIFEST_TYPE_NONE:
            // Abandoned meanwhile: the download layer had it already.
            return 1;
        default:
            ASSERT_SWITCH(download.type);
    }
    ForgetDownload();
    return 1;
}

// Lets go of the manifest being downloaded.
void Abandon () {
    s_ops->cancelWhenDone(ManifestComplete);
    s_ops->cancelAll();
    ForgetDownload();
}

void ManifestEnd (uint32_t type, uint32_t mapId, uint32_t stamp) {
    MissionCliContext & state = State();
    MissionCliDownload & download = state.download;
    const bool refused = download.refused;
    download.refused = false;
    download.phase   = MANIFEST_PHASE_NONE;
    if (refused) {
        LogMsg(2, "Manifest of map %u type %u dropped: refused while it arrived", mapId, type);
        return;
    }
    if (MissionCliGetMap() == MISSION_CLI_MAP_NONE || type >= MANIFEST_TYPES) {
        LogMsg(2, "Manifest of map %u type %u without a map or of no type: dropped", mapId, type);
        FreePhases();
        return;
    }
    const ManifestType & row = s_types[type];
    if ((row.flags & DOWNLOAD_FLAG_LOW_PRIORITY) && s_ops->loadingScreen()) {
        // The download layer takes no background request while a map loads.
        FreePhases();
        return;
    }
    bool replace = false;
    if (download.type != MANIFEST_TYPE_NONE) {
        const unsigned running = s_types[download.type].rank;
        if (row.rank < running) {
            FreePhases();
            return;
        }
        replace = row.rank > running;
    }
    TArray<uint32_t> files, composites;
    if (!MissionCliDecodeIdList(download.phaseBuffers[1].Count(), download.phaseBuffers[1].Ptr(), &files)
            || !MissionCliDecodeIdList(download.phaseBuffers[0].Count(), download.phaseBuffers[0].Ptr(),
                &composites)) {
        LogMsg(2, "Manifest of map %u type %u: a list is malformed, dropped", mapId, type);
        FreePhases();
        return;
    }
    FreePhases();
    if (replace)
        Abandon();

    const uint32_t map = MissionCliGetMap();
    if (type == 0 && map == MISSION_CLI_MAP_OUTPOST)
        CompositeAddAllManifest(&files);
    CompositeAddManifest(composites.Count(), composites.Ptr(), &files);
    if (type != 2 && map == MISSION_CLI_MAP_GAME)
        for (unsigned i = 0; i < files.Count(); ++i)
            if (state.skillFiles.Contains(files[i]))
                download.skillFileList.Add(files[i]);

    download.stamp = stamp;
    download.mapId = mapId;
    download.type  = type;
    s_ops->files(files.Count(), files.Ptr(), row.flags);
    if (row.completion)
        s_ops->whenDone(ManifestComplete, row.whenFinished);
}

} // namespace

int MissionCliRecvManifestPhase (const void * data, void *) {
    const uint32_t phase = ((const PhaseMsg *)data)->phase;
    MissionCliDownload & download = State().download;
    if (phase >= MANIFEST_PHASES) {
        Refuse("invalid manifest phase");
        return 1;
    }
    // Phase 0 always begins a manifest; phase 1 goes on with a refused one only after its
    // phase 0.
    if (download.refused && phase == 1 && download.phase == 0)
        return 1;
    download.refused = false;
    download.phaseBuffers[phase].Clear();
    download.phase = phase;
    return 1;
}

int MissionCliRecvManifestData (const void * data, void *) {
    const DataMsg & msg = *(const DataMsg *)data;
    MissionCliDownload & download = State().download;
    if (download.refused)
        return 1;
    if (download.phase == MANIFEST_PHASE_NONE) {
        Refuse("data outside a manifest phase");
        return 1;
    }
    CByteArray & buffer = download.phaseBuffers[download.phase];
    if (buffer.Count() + msg.count > MANIFEST_PHASE_BYTES_MAX) {
        Refuse("a phase of more than 1 MiB");
        return 1;
    }
    buffer.SetGrowth(MANIFEST_PHASE_GROWTH);
    buffer.AddBytes(msg.bytes, msg.count);
    return 1;
}

int MissionCliRecvManifestEnd (const void * data, void *) {
    const EndMsg & msg = *(const EndMsg *)data;
    ManifestEnd(msg.type, msg.mapId, msg.stamp);
    return 1;
}

// Maps whose stamps match the cache are complete as they are; the others are asked for.
int MissionCliRecvMapStamps (const void * data, void *) {
    const StampsMsg & msg = *(const StampsMsg *)data;
    MissionCliContext & state = State();
    MissionCliCacheLoad();
    for (unsigned i = 0; i < msg.count; ++i) {
        const uint32_t mapId = msg.entries[i].mapId;
        const uint32_t stamp = msg.entries[i].stamp;
        if (mapId >= MISSIONS) {
            LogMsg(2, "Map stamp of map %u: no such map, dropped", mapId);
            continue;
        }
        if (state.missionCache.stamps[mapId] == stamp)
            MissionCliCacheMarkMap(mapId, stamp);
        else
            state.download.refreshQueue.Add(mapId);
    }
    MissionCliCacheSave();
    QueueStep();
    return 1;
}

int MissionCliRecvMapReady (const void *, void *) {
    if (MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST && !MissionCliIsObserver()) {
        MissionCliCacheLoad();
        QueueStep();
    }
    MissionCliReconnectStart();
    return 1;
}

namespace {

void EmptyCache (MissionCliCache * cache) {
    MemZero(cache->stamps, sizeof(cache->stamps));
    MemZero(cache->mask, sizeof(cache->mask));
    cache->time = 0;
}

// The cache file's content, or false when it is not a whole cache.
bool ReadCache (unsigned bytes, const void * data, MissionCliCache * cache) {
    if (RiffGetType(bytes, data) != MISSION_CACHE_RIFF_TYPE)
        return false;
    HRiff riff = RiffOpen(RIFF_OPEN_USE_BUFFER, bytes, data);
    if (!riff)
        return false;
    unsigned headBytes = 0, maskBytes = 0, stampBytes = 0;
    const uint8_t * head   = (const uint8_t *)RiffChunkLockRead(riff, MISSION_CACHE_CHUNK_HEAD, &headBytes);
    const uint8_t * mask   = (const uint8_t *)RiffChunkLockRead(riff, MISSION_CACHE_CHUNK_MASK, &maskBytes);
    const uint8_t * stamps = (const uint8_t *)RiffChunkLockRead(riff, MISSION_CACHE_CHUNK_STAMPS, &stampBytes);
    uint32_t count = 0;
    if (head && headBytes == MISSION_CACHE_HEAD_BYTES)
        memcpy(&count, head + 8, sizeof(count));
    const bool whole = count == MISSIONS && mask && maskBytes == MISSION_MASK_BYTES && stamps
        && stampBytes == MISSION_CACHE_STAMP_BYTES;
    if (whole) {
        memcpy(&cache->time, head, sizeof(cache->time));
        memcpy(cache->mask, mask, sizeof(cache->mask));
        for (unsigned m = 0; m < MISSIONS; ++m)
            memcpy(&cache->stamps[m], stamps + 4 * m, 4);
    }
    if (head)
        RiffChunkUnlockRead(riff, MISSION_CACHE_CHUNK_HEAD);
    if (mask)
        RiffChunkUnlockRead(riff, MISSION_CACHE_CHUNK_MASK);
    if (stamps)
        RiffChunkUnlockRead(riff, MISSION_CACHE_CHUNK_STAMPS);
    RiffClose(riff);
    return whole;
}

void PutLe (CByteArray * out, uint64_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i)
        out->AddByte((uint8_t)(value >> (8 * i)));
}

} // namespace

void MissionCliManifestSetDownloadOps (const MissionCliDownloadOps * ops) {
    s_ops = ops ? ops : &s_downloadOps;
}

void MissionCliManifestForget () {
    MissionCliContext & state = State();
    MissionCliDownload & download = state.download;
    for (CByteArray & buffer : download.phaseBuffers)
        buffer.Clear();
    download.phase   = MANIFEST_PHASE_NONE;
    download.refused = false;
    download.refreshQueue.Clear();
    download.skillFileList.Clear();
    download.skillFileList.SetGrowth(MANIFEST_SKILL_GROWTH);
    ForgetDownload();
    EmptyCache(&state.missionCache);
    state.missionCache.loaded  = false;
    state.missionCache.changed = false;
    state.skillFiles = CIdCache();
}

bool MissionCliDecodeIdList (unsigned bytes, const uint8_t data[], TArray<uint32_t> * ids) {
    ASSERT(ids);
    ids->Clear();
    if (!bytes)
        return true;
    if (bytes < 2)
        return false;
    const unsigned count = data[0] | data[1] << 8;
    if (!count)
        return true;
    if (bytes < 6)
        return false;
    const uint8_t * at  = data + 2;
    const uint8_t * end = data + bytes;
    uint32_t id;
    memcpy(&id, at, 4);
    at += 4;
    ids->SetCountGrow(count, 0);
    ids->Add(id);
    while (at < end) {
        if (ids->Count() >= count)
            break;
        const uint8_t step = *at++;
        if (step < 254)
            id += step + 1u;
        else if (step == 254) {
            if (end - at < 2)
                break;
            id += (at[0] | at[1] << 8) + 255u;
            at += 2;
        }
        else {
            if (end - at < 4)
                break;
            uint32_t add;
            memcpy(&add, at, 4);
            id += add;
            at += 4;
        }
        ids->Add(id);
    }
    if (at != end || ids->Count() != count) {
        ids->Clear();
        return false;
    }
    return true;
}

void MissionCliCacheLoad () {
    MissionCliCache & cache = State().missionCache;
    if (cache.loaded)
        return;
    cache.loaded = true;
    HFile file = FileHasDefaultArchive() ? FileOpenById(MISSION_CACHE_FILE, FILE_OPEN_READ, nullptr) : nullptr;
    bool whole = false;
    if (file) {
        unsigned bytes = 0;
        const void * data = FileLock(file, &bytes);
        whole = !FileLockFailed(file, data) && ReadCache(bytes, data, &cache);
        FileUnlock(file, data);
        FileClose(file);
    }
    if (!whole) {
        if (file)
            LogMsg(2, "Mission cache damaged: every map is checked again");
        EmptyCache(&cache);
        cache.changed = true;
        return;
    }
    const uint64_t now = TimeGetFileTime();
    if (cache.time > now || now - cache.time > MISSION_CACHE_MAX_AGE) {
        MemZero(cache.mask, sizeof(cache.mask));
        cache.time    = now;
        cache.changed = true;
        return;
    }
    cache.changed = false;
}

void MissionCliCacheSave () {
    MissionCliCache & cache = State().missionCache;
    if (!cache.loaded || !cache.changed)
        return;
    cache.changed = false;
    // Without an archive (a test of another module, say) the cache lives in memory only.
    if (!FileHasDefaultArchive())
        return;
    HRiff riff = RiffCreate(MISSION_CACHE_RIFF_TYPE);
    CByteArray * head = RiffChunkLockWrite(riff, MISSION_CACHE_CHUNK_HEAD);
    PutLe(head, cache.time, 8);
    PutLe(head, MISSIONS, 4);
    RiffChunkUnlockWrite(riff, MISSION_CACHE_CHUNK_HEAD);
    RiffChunkLockWrite(riff, MISSION_CACHE_CHUNK_MASK)->AddBytes(cache.mask, sizeof(cache.mask));
    RiffChunkUnlockWrite(riff, MISSION_CACHE_CHUNK_MASK);
    CByteArray * stamps = RiffChunkLockWrite(riff, MISSION_CACHE_CHUNK_STAMPS);
    for (uint32_t stamp : cache.stamps)
        PutLe(stamps, stamp, 4);
    RiffChunkUnlockWrite(riff, MISSION_CACHE_CHUNK_STAMPS);
    CByteArray bytes;
    RiffSave(riff, &bytes);
    RiffClose(riff);
    unsigned error = 0;
    HFile file = FileOpenById(MISSION_CACHE_FILE, FILE_OPEN_WRITE, &error);
    const bool written = file && FileWrite(file, bytes.Ptr(), bytes.Count()) && FileWaitWrites(file);
    if (file)
        FileClose(file);
    if (!written)
        LogMsg(2, "Mission cache not saved (error %u)", error);
}

void MissionCliCacheMarkMap (uint32_t mapId, uint32_t stamp) {
    if (mapId >= MISSIONS) {
        LogMsg(2, "Mission cache: map %u is no map, not marked", mapId);
        return;
    }
    MissionCliCacheLoad();
    MissionCliCache & cache = State().missionCache;
    const uint8_t bit = (uint8_t)(1u << (mapId % 8));
    if ((cache.mask[mapId / 8] & bit) && cache.stamps[mapId] == stamp)
        return;
    cache.mask[mapId / 8] |= bit;
    cache.stamps[mapId] = stamp;
    cache.changed = true;
}

void MissionCliManifestReset () {
    MissionCliContext & state = State();
    if (state.download.type != MANIFEST_TYPE_NONE)
        Abandon();
    // A manifest cut off with the connection must not lend its bytes to the next one.
    FreePhases();
    state.download.phase   = MANIFEST_PHASE_NONE;
    state.download.refused = false;
    MissionCliCacheSave();
    EmptyCache(&state.missionCache);
    state.missionCache.loaded  = false;
    state.missionCache.changed = false;
}

void MissionCliBuildSkillFiles () {
    CIdCache & files = State().skillFiles;
    if (files.Count())
        return;
    files.Init(SKILLS);
    for (uint32_t skill = 0; skill < SKILLS; ++skill) {
        const ConstSkill & row = ConstSkillGetData(skill);
        if (row.icon)
            files.Add(row.icon);
        if (row.regionalIcon)
            files.Add(row.regionalIcon);
    }
}

void MissionCliManifestClearMask () {
    MissionCliCacheLoad();
    MissionCliCache & cache = State().missionCache;
    MemZero(cache.mask, sizeof(cache.mask));
    cache.time    = TimeGetFileTime();
    cache.changed = true;
    MissionCliCacheSave();
}
