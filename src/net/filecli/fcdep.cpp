#include <cstdlib>
#include <cstring>
#include "net/filecli/fcdep.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace {

struct DepRecord {
    uint32_t baseId;
    uint32_t fileId;
    unsigned depCount;
    unsigned depFirst;      // index in the shared dependency array
    unsigned order;         // position in the file (the first of a repeated base id wins)
};

// The parsed form of a list: records in file order and every record's dependencies.
struct DepList {
    TArray<DepRecord> records;
    TArray<uint32_t>  deps;
};

// Emission marks of one expansion, one per table record.
enum { MARK_NONE, MARK_EXPANDING, MARK_EMITTED };

} // namespace

struct FileDepSortState {
    TArray<uint8_t>  marks;
    TArray<unsigned> stack;     // record index << 1 | expanded
};

static CCritSect         s_depLock;
static TArray<DepRecord> s_fileDeps;     // sorted by base id
static TArray<uint32_t>  s_depArray;
static bool              s_loaded;

static unsigned ParseList (unsigned bytes, const void * data, DepList * list) {
    const uint8_t * p = (const uint8_t *)data;
    if (bytes < 4 || !data)
        return FILE_DEP_ERROR_SHORT;
    if (MemGetLe32(p))
        return FILE_DEP_ERROR_FORMAT;
    unsigned offset = 4;
    while (offset < bytes) {
        if (bytes - offset < 8)
            return FILE_DEP_ERROR_SHORT;
        DepRecord record;
        record.fileId   = MemGetLe32(p + offset);
        record.baseId   = MemGetLe32(p + offset + 4);
        record.depCount = 0;
        record.depFirst = list->deps.Count();
        record.order    = list->records.Count();
        if (!record.fileId)
            return FILE_DEP_ERROR_FILE_ID;
        if (!record.baseId)
            return FILE_DEP_ERROR_BASE_ID;
        offset += 8;
        for (;;) {
            if (bytes - offset < 4)
                return FILE_DEP_ERROR_UNENDED;
            uint32_t dep = MemGetLe32(p + offset);
            offset += 4;
            if (!dep)
                break;
            list->deps.Add(dep);
            ++record.depCount;
        }
        list->records.Add(record);
    }
    return FILE_DEP_OK;
}

static int CompareRecords (const void * a, const void * b) {
    const DepRecord & x = *(const DepRecord *)a, & y = *(const DepRecord *)b;
    if (x.baseId != y.baseId)
        return x.baseId < y.baseId ? -1 : 1;
    return x.order < y.order ? -1 : x.order > y.order;
}

static int ComparePairs (const void * a, const void * b) {
    uint32_t x = ((const FileDepPair *)a)->baseId, y = ((const FileDepPair *)b)->baseId;
    return x < y ? -1 : x > y;
}

// Index of baseId's record in a table sorted by base id, or -1.
static int FindRecord (const TArray<DepRecord> & table, uint32_t baseId) {
    unsigned lo = 0, hi = table.Count();
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        uint32_t key = table[mid].baseId;
        if (key == baseId)
            return (int)mid;
        if (key < baseId)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

// The checks a list must pass before it is used: every dependency known, no cycle (a
// depth-first walk that meets a record still being walked). A base id listed again is
// logged and its later records dropped: the first one stands, and a server's repeated
// entry costs nothing rather than a list that never loads.
static unsigned CheckList (DepList * list) {
    TArray<DepRecord> & records = list->records;
    // Retired versions live under reserved ids, and base id 4096 names a list format
    // that is never stored: a list naming either would have the client ask for them.
    for (unsigned i = 0; i < records.Count(); ++i) {
        const DepRecord & record = records[i];
        if ((record.fileId | record.baseId) & FILE_ID_RESERVED_BIT || record.baseId == FILE_DEP_LIST_OLD_BASE_ID) {
            LogMsg(2, "Dependency list: %#x:%#x cannot be requested", record.fileId, record.baseId);
            return FILE_DEP_ERROR_RESERVED_ID;
        }
    }
    qsort(records.Ptr(), records.Count(), sizeof(DepRecord), CompareRecords);
    unsigned kept = 0;
    for (unsigned i = 0; i < records.Count(); ++i) {
        if (kept && records[i].baseId == records[kept - 1].baseId) {
            LogMsg(2, "Dependency list: base id %#x listed again (%#x), dropped", records[i].baseId,
                records[i].fileId);
            continue;
        }
        records[kept++] = records[i];
    }
    records.SetCount(kept);
    TArray<int> depIndex;
    depIndex.SetCount(list->deps.Count());
    for (unsigned r = 0; r < records.Count(); ++r) {
        for (unsigned d = 0; d < records[r].depCount; ++d) {
            unsigned at = records[r].depFirst + d;
            depIndex[at] = FindRecord(records, list->deps[at]);
            if (depIndex[at] < 0) {
                LogMsg(2, "Dependency list: %#x:%#x needs unknown base id %#x", records[r].fileId,
                    records[r].baseId, list->deps[at]);
                return FILE_DEP_ERROR_UNKNOWN_DEP;
            }
        }
    }
    enum { WHITE, GREY, BLACK };
    TArray<uint8_t> colour;
    colour.SetCount(records.Count());
    memset(colour.Ptr(), WHITE, colour.Bytes());
    struct Frame { unsigned record; unsigned next; };
    TArray<Frame> stack;
    for (unsigned root = 0; root < records.Count(); ++root) {
        if (colour[root] != WHITE)
            continue;
        colour[root] = GREY;
        stack.Add({root, 0});
        while (stack.Count()) {
            Frame & top = stack[stack.Count() - 1];
            const DepRecord & record = records[top.record];
            if (top.next == record.depCount) {
                colour[top.record] = BLACK;
                stack.Pop();
                continue;
            }
            unsigned dep = (unsigned)depIndex[record.depFirst + top.next++];
            if (colour[dep] == GREY) {
                LogMsg(2, "Dependency list: base id %#x depends on itself", records[dep].baseId);
                return FILE_DEP_ERROR_CYCLE;
            }
            if (colour[dep] == WHITE) {
                colour[dep] = GREY;
                stack.Add({dep, 0});
            }
        }
    }
    return FILE_DEP_OK;
}

unsigned FileDepLoad (unsigned bytes, const void * data) {
    DepList list;
    unsigned error = ParseList(bytes, data, &list);
    if (!error)
        error = CheckList(&list);
    s_depLock.Enter();
    if (error) {
        s_fileDeps.Clear();
        s_depArray.Clear();
        s_loaded = false;
    }
    else {
        s_fileDeps.Assign(list.records.Ptr(), list.records.Count());
        s_depArray.Assign(list.deps.Ptr(), list.deps.Count());
        s_loaded = true;
    }
    s_depLock.Leave();
    return error;
}

bool FileDepIsLoaded () {
    s_depLock.Enter();
    bool loaded = s_loaded;
    s_depLock.Leave();
    return loaded;
}

void FileDepClear () {
    s_depLock.Enter();
    s_fileDeps.Clear();
    s_depArray.Clear();
    s_loaded = false;
    s_depLock.Leave();
}

void FileDepSort (TArray<FileDepPair> * pairs, FileDepSortState ** state, bool withoutDeps) {
    ASSERT(pairs && state);
    if (!*state)
        *state = new FileDepSortState;
    FileDepSortState * s = *state;
    TArray<FileDepPair> out;
    s_depLock.Enter();
    s->marks.SetCount(s_fileDeps.Count());
    memset(s->marks.Ptr(), MARK_NONE, s->marks.Bytes());
    s->stack.SetCount(0);
    // Pushed in reverse so that the input is taken in order.
    for (unsigned i = pairs->Count(); i--;) {
        int record = FindRecord(s_fileDeps, (*pairs)[i].baseId);
        if (record >= 0)
            s->stack.Add((unsigned)record << 1 | (withoutDeps ? 1 : 0));
    }
    while (s->stack.Count()) {
        unsigned item = s->stack[s->stack.Count() - 1];
        s->stack.Pop();
        unsigned index = item >> 1;
        const DepRecord & record = s_fileDeps[index];
        uint8_t & mark = s->marks[index];
        if (mark == MARK_EMITTED)
            continue;
        if (!(item & 1) && record.depCount && mark == MARK_NONE) {
            // Expanded once only: the list was checked free of cycles, and a base id met
            // again while its dependencies are pending is emitted with them.
            mark = MARK_EXPANDING;
            s->stack.Add(index << 1 | 1);
            for (unsigned d = 0; d < record.depCount; ++d) {
                int dep = FindRecord(s_fileDeps, s_depArray[record.depFirst + d]);
                if (dep >= 0)
                    s->stack.Add((unsigned)dep << 1);
            }
            continue;
        }
        if (!(item & 1) && mark == MARK_EXPANDING)
            continue;   // its expanded entry below on the stack emits it
        mark = MARK_EMITTED;
        out.Add({record.fileId, record.baseId});
    }
    s_depLock.Leave();
    pairs->Assign(out.Ptr(), out.Count());
}

void SortFileDependFree (FileDepSortState * state) {
    delete state;
}

void FileDepListAll (TArray<FileDepPair> * pairs) {
    s_depLock.Enter();
    for (unsigned i = 0; i < s_fileDeps.Count(); ++i)
        pairs->Add({s_fileDeps[i].fileId, s_fileDeps[i].baseId});
    s_depLock.Leave();
}

uint32_t FileDepGetFileId (uint32_t baseId) {
    s_depLock.Enter();
    int record = FindRecord(s_fileDeps, baseId);
    uint32_t fileId = record < 0 ? 0 : s_fileDeps[(unsigned)record].fileId;
    s_depLock.Leave();
    return fileId;
}

unsigned FileDepParse (unsigned bytes, const void * data, TArray<FileDepPair> * pairs) {
    DepList list;
    unsigned error = ParseList(bytes, data, &list);
    if (error)
        return error;
    for (unsigned i = 0; i < list.records.Count(); ++i)
        pairs->Add({list.records[i].fileId, list.records[i].baseId});
    return FILE_DEP_OK;
}

unsigned FileDepParseSorted (unsigned bytes, const void * data, TArray<FileDepPair> * pairs) {
    TArray<FileDepPair> parsed;
    unsigned error = FileDepParse(bytes, data, &parsed);
    if (error)
        return error;
    qsort(parsed.Ptr(), parsed.Count(), sizeof(FileDepPair), ComparePairs);
    pairs->AddArray(parsed);
    pairs->Add({0xFFFFFFFF, 0xFFFFFFFF});
    return FILE_DEP_OK;
}
