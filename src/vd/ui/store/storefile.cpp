// The store's picture cache (see storefile.h).
#include "vd/ui/store/storefile.h"
#include <new>
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/mem.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "vd/const/conststore.h"
#include "vd/download/download.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/store/storelocal.h"

namespace {

// One per file asked for: requested (no handle), open (loading), then ready.
struct StoreFileRecord {
    uint32_t                    m_fileId;
    // Null both before the open succeeds and after an early close, so m_ready alone tells whether
    // the file has been read.
    HFile                       m_file;
    uint32_t                    m_ready;
    THashLink<StoreFileRecord>  m_hash;
};

struct StoreFiles {
    StoreFiles () { m_table.Init(&StoreFileRecord::m_hash, &StoreFileRecord::m_fileId); }
    // At exit only the table goes: the archive may be closed by then.
    ~StoreFiles () { m_table.Clear(); }
    // Records come from placement new on MEMALLOC memory, hence the explicit destructor and
    // MemFree. The table stays usable: a later request starts over with a new download and a new
    // message.
    void Free () {
        while (StoreFileRecord * record = m_table.Head()) {
            m_table.Remove(record);
            if (record->m_file)
                FileClose(record->m_file);
            record->~StoreFileRecord();
            MemFree(record);
        }
    }
    THash<StoreFileRecord> m_table;
};
StoreFiles s_storeFiles;

// Never null. The download is asked for only when the record is created, which keeps it to one
// request per id.
StoreFileRecord * Find (uint32_t fileId) {
    StoreFileRecord * record = s_storeFiles.m_table.FindU32(fileId);
    if (record)
        return record;
    DownloadFiles(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
    record = new (MEMALLOC(sizeof(StoreFileRecord), MEM_ZERO)) StoreFileRecord();
    record->m_fileId = fileId;
    s_storeFiles.m_table.Add(record, HashU32(fileId));
    return record;
}

// Steps of a request after the record exists; the handle stays unless asked to go.
bool Poll (StoreFileRecord * record, bool closeWhenReady) {
    if (record->m_ready)
        return true;
    // A null handle just means not yet: the open is tried again on the next call.
    if (!record->m_file)
        record->m_file = FileOpenById(record->m_fileId, FILE_OPEN_READ, nullptr);
    if (!record->m_file || !FileIsReady(record->m_file))
        return false;
    // Set before the broadcast, so a page that asks for the same file while handling the message
    // gets true at once and causes no second message.
    record->m_ready = 1;
    FrameBroadcastMsg(STORE_MSG_FILE_READY, StoreMsgValue(record->m_fileId), nullptr);
    // Counts only in the call that finds the file ready; later calls return at the top and leave
    // an open handle to Free.
    if (closeWhenReady) {
        FileClose(record->m_file);
        record->m_file = nullptr;
    }
    return true;
}

} // namespace

bool StoreFileRequest (uint32_t fileId, bool closeWhenReady) {
    if (!fileId)
        return false;
    return Poll(Find(fileId), closeWhenReady);
}

bool StoreFileIsReady (uint32_t fileId) {
    return StoreFileRequest(fileId, true);
}

void StoreFilePrefetchCategory (uint32_t category) {
    const uint32_t region = ConstStoreGetRegion(NetCliGetAccountTerritory(), TextGetLanguage());
    uint32_t first = 0, last = 0;
    ConstStoreGetCategory(category, &first, &last);
    // last is inclusive: 3 and 5 visit slots 3, 4 and 5.
    for (uint32_t slot = first; slot <= last; ++slot) {
        // Region 0 marks a row shown in all regions.
        const ConstStoreEntry & row = ConstStoreGetIndexed(slot);
        if (row.region && row.region != region)
            continue;
        for (uint32_t fileId : row.images)
            if (fileId)
                Poll(Find(fileId), false);
    }
}

void StoreFileShutdown () {
    s_storeFiles.Free();
}
