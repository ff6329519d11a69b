// Preloading: a caller asks frame after frame whether a model file is ready while its
// expanded stream is read in the background; once it has arrived an instance is made
// and kept, which keeps the file's records in the loaded-file cache for the caller's
// own ModelCreate. Game thread only.
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "engine/model/mdlexpand.h"
#include "engine/model/model_local.h"

namespace IModel {

namespace {

struct PreloadEntry {
    uint32_t                m_fileId = 0;
    HFile                   m_file = nullptr;     // the stream being read; null once finished
    HModel                  m_model = nullptr;
    THashLink<PreloadEntry> m_hashLink;
    TLink<PreloadEntry>     m_recencyLink;
    TLink<PreloadEntry>     m_pendingLink;
};

// The module's preload state, set up before main; the destructor at exit frees entries
// a missing ModelShutdown left behind without touching their handles.
struct PreloadState {
    THash<PreloadEntry> hash;
    TList<PreloadEntry> recency;     // least recently asked first
    TList<PreloadEntry> pending;     // no model yet
    unsigned            count = 0;

    PreloadState () {
        hash.Init(&PreloadEntry::m_hashLink, &PreloadEntry::m_fileId);
        recency.SetLinkOffset(&PreloadEntry::m_recencyLink);
        pending.SetLinkOffset(&PreloadEntry::m_pendingLink);
    }
    ~PreloadState () {
        while (PreloadEntry * entry = recency.Head()) {
            hash.Remove(entry);
            delete entry;
        }
    }
};
PreloadState s_preload;

void TryFinish (PreloadEntry * entry) {
    if (!FileIsReady(entry->m_file))
        return;
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(entry->m_fileId, path);
    entry->m_model = ModelCreateSimple(path, MathVec3{ 0, 0, 0 });
    entry->m_pendingLink.Unlink();
    FileClose(entry->m_file);
    entry->m_file = nullptr;
}

void Destroy (PreloadEntry * entry) {
    if (entry->m_file)
        FileClose(entry->m_file);
    if (entry->m_model)
        HandleClose((HHandle)entry->m_model);
    s_preload.hash.Remove(entry);
    --s_preload.count;
    delete entry;   // the links leave their lists
}

} // namespace

void MdlPreloadUpdate () {
    for (PreloadEntry * entry = s_preload.pending.Head(); entry; ) {
        PreloadEntry * next = s_preload.pending.Next(entry);
        TryFinish(entry);
        entry = next;
    }
    for (PreloadEntry * entry = s_preload.recency.Head(); entry && s_preload.count > MDL_PRELOAD_KEEP; ) {
        PreloadEntry * next = s_preload.recency.Next(entry);
        if (!entry->m_pendingLink.IsLinked())
            Destroy(entry);
        entry = next;
    }
}

void MdlPreloadFreeAll () {
    while (PreloadEntry * entry = s_preload.recency.Head())
        Destroy(entry);
}

unsigned MdlPreloadCount () {
    return s_preload.count;
}

} // namespace IModel

using namespace IModel;

int ModelPreload (const wchar_t filename[]) {
    ASSERT(filename);
    const uint32_t fileId = ExtractArchiveFileId(filename, nullptr);
    if (!fileId)
        return 1;   // a disk path: read when it is created
    if (PreloadEntry * entry = s_preload.hash.FindU32(fileId)) {
        if (!entry->m_model)
            TryFinish(entry);
        entry->m_recencyLink.Unlink();
        s_preload.recency.LinkTail(entry);
        return entry->m_model ? 1 : 0;
    }
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    if (ModelFileIsCached(MDL_KIND_GEOMETRY, path) || !FileExists(nullptr, fileId, MDL_STREAM_EXPANDED))
        return 1;   // nothing to read ahead
    // A stream that exists but cannot be opened has nothing whose arrival could finish
    // an entry: no entry is made, and the caller's ModelCreate meets the failure itself.
    HFile file = FileOpenStream(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_READ, nullptr);
    if (!file)
        return 1;
    PreloadEntry * entry = new PreloadEntry;
    entry->m_fileId = fileId;
    entry->m_file = file;
    s_preload.hash.Add(entry, HashU32(fileId));
    s_preload.recency.LinkTail(entry);
    s_preload.pending.LinkTail(entry);
    ++s_preload.count;
    TryFinish(entry);
    return entry->m_model ? 1 : 0;
}
