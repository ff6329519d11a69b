/*
 * Turns callers' wishes for files into requests to a file server and tells the callers when the
 * files are stored. Each call makes a task; the dependency list turns its base ids into shared,
 * counted requests, which Schedule sends in batches. Received data goes to the storing pipeline,
 * and Complete takes stored files off the tasks and signals those left empty. The shared state is
 * in file statics guarded by s_fcLock. FileCliStart comes first, and nothing is sent until
 * FileCliSetServerInfo has reported a server.
 */
#include <cstring>
#include "net/filecli/filecli.h"
#include "net/filecli/fcarchive.h"
#include "net/filecli/fcdep.h"
#include "net/filecli/fclocal.h"
#include "net/filecli/fcsrv.h"
#include "base/os/win32/exe/exetimer.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"

namespace {

// Set once the file is counted in s_downloadIndex, so a second copy fetched after a failed check
// is not counted again.
const uint32_t REQUEST_DONE        = 0x80000000;
// Makes Schedule ask with version 0 held, for a full copy; a further failure while it is set drops
// the server.
const uint32_t REQUEST_FAILED_ONCE = 0x40000000;

const unsigned OUTSTANDING_MAX = 32;
// A file that two servers in turn kept quiet on is taken for one the servers lack.
const unsigned QUIET_SERVERS_MAX = 2;

const unsigned TASK_NO_DEPS = 1;
const unsigned TASK_POST    = 2;
// Also marks the task as not yet resolved: TaskResolve clears it once the whole list has been
// turned into requests.
const unsigned TASK_ALL     = 4;

// One object per file id, shared by the tasks that want the file. Each entry in a task's list
// holds a reference, and so does the outstanding list.
struct FileRequest {
    uint32_t                fileId;        // 0: a cancel marker in the outstanding list
    uint32_t                baseId;
    uint32_t                versionHeld;
    uint32_t                flags;
    unsigned                refs;
    bool                    queued;        // in the outstanding list (which holds a reference)
    bool                    passedOver;    // the server sent a file asked for after it
    unsigned                quietServers;  // servers that went quiet with it outstanding
    THashLink<FileRequest>  hashLink;
};

struct FileTask {
    unsigned                priority;
    unsigned                sequence;
    // Schedule has looked at the requests before this index and not yet at the rest. Whoever
    // removes an earlier entry must lower it by one.
    unsigned                scanIndex;
    EventContext *          eventContext;
    PropContext *           propContext;
    unsigned                flags;
    // Not empty means the task still waits for the dependency list and cannot complete.
    TArray<uint32_t>        baseIds;
    TArray<FileRequest *>   requests;
};

// Property-context slot 8: the context's task sequence counter.
struct FileCliSlot {
    unsigned lastSequence;
};

} // namespace

static CCritSect              s_fcLock;
static CExeArchive *          s_archive;
static PropContext *          s_propContext;
static EventContext *         s_clientContext;
static THash<FileRequest>     s_requests;
// Kept in the order sent, with cancel markers between; finding passed-over files and requeuing
// after a cancel both depend on that order.
static TArray<FileRequest *>  s_outstanding;
static TArray<FileTask *>     s_tasks;
static ExeTimer *             s_depJob;
static uint32_t               s_programFileId;
static uint32_t               s_depListFileId;
static uint32_t               s_third;
static bool                   s_connected;
static bool                   s_reported;           // s_lastReport holds a report taken
static unsigned               s_lastReport;
// Stays set when the server is lost; the ids of the first server hold until shutdown.
static bool                   s_idsKnown;
static bool                   s_requested;
static bool                   s_depJobStarted;
static unsigned               s_depFailures;
static bool                   s_depRefetch;         // the list failed: fetch a full copy
static unsigned               s_error;
// Counts the files in s_outstanding without the cancel markers, so it can be lower than the length
// of that list.
static unsigned               s_outstandingCount;
// Counts requests created. Once every request is released, s_downloadIndex and s_bloatIndex have
// both caught up with it, which FileCliGetProgress asserts.
static uint32_t               s_indexTotal;
static uint32_t               s_downloadIndex;
static uint32_t               s_skippedCount;
static uint32_t               s_bloatIndex;

static void Schedule ();
static void Complete (unsigned limit);

//============================================================================
// Requests (file-client lock held)
//============================================================================

static FileRequest * RequestCreate (uint32_t fileId, uint32_t baseId) {
    FileRequest * req = new FileRequest;
    req->fileId      = fileId;
    req->baseId      = baseId;
    req->versionHeld = 0;
    req->flags       = 0;
    // Starts without a reference: the caller must queue the request or put it in a task. A marker
    // with file id 0 is neither hashed nor counted.
    req->refs        = 0;
    req->queued      = false;
    req->passedOver  = false;
    req->quietServers = 0;
    if (fileId) {
        s_requests.Add(req, HashU32(fileId));
        ++s_indexTotal;
    }
    return req;
}

static void RequestRelease (FileRequest * req) {
    ASSERT(req->refs);
    if (--req->refs)
        return;
    ASSERT(!req->queued);
    if (req->fileId) {
        ++s_bloatIndex;
        // A file given up before it came still counts as downloaded, so progress can reach its
        // end. With 3 requests, 2 received and 1 cancelled, the total is 3, downloaded 3, skipped
        // 1 and released 3.
        if (!(req->flags & REQUEST_DONE)) {
            ++s_downloadIndex;
            ++s_skippedCount;
        }
        s_requests.Remove(req);
    }
    delete req;
}

static void Queue (FileRequest * req) {
    ASSERT(!req->queued);
    req->queued = true;
    req->passedOver = false;
    ++req->refs;
    s_outstanding.Add(req);
    // The server side is told of the change from none to one file outstanding, and in Unqueue of
    // the change back; markers do not count.
    if (req->fileId && !s_outstandingCount++)
        FileSrvSetBusy(true);
}

static void Unqueue (unsigned index) {
    FileRequest * req = s_outstanding[index];
    s_outstanding.RemoveAt(index);
    req->queued = false;
    if (req->fileId && !--s_outstandingCount)
        FileSrvSetBusy(false);
    // Comes last because it may delete the request, when no task wants the file any more.
    RequestRelease(req);
}

static void UnqueueAll () {
    while (s_outstanding.Count())
        Unqueue(s_outstanding.Count() - 1);
}

// Files taken off the outstanding list without having arrived are looked at again this way;
// Schedule skips those still queued, arrived or stored.
static void RestartScans () {
    for (unsigned i = 0; i < s_tasks.Count(); ++i)
        s_tasks[i]->scanIndex = 0;
}

//============================================================================
// Tasks (file-client lock held)
//============================================================================

static FileCliSlot * Slot () {
    FileCliSlot * slot = (FileCliSlot *)PropGet(PROP_SLOT_FILECLI);
    if (!slot) {
        slot = new FileCliSlot;
        slot->lastSequence = 0;
        PropSet(PROP_SLOT_FILECLI, slot);
    }
    return slot;
}

// Sequence numbers are counted per property context, so a number is looked up among the current
// context's tasks.
static FileTask * TaskFind (unsigned sequence) {
    PropContext * context = GetContextSafe();
    for (unsigned i = 0; i < s_tasks.Count(); ++i)
        if (s_tasks[i]->sequence == sequence && s_tasks[i]->propContext == context)
            return s_tasks[i];
    return nullptr;
}

static FileTask * TaskCreate (unsigned priority, unsigned flags, bool front) {
    FileCliSlot * slot = Slot();
    unsigned sequence;
    // 0 is kept free because FileCliGetTaskState takes it to mean all tasks. After 0xFFFFFFFF the
    // counter goes to 1 and skips numbers whose tasks still exist.
    do {
        sequence = ++slot->lastSequence;
        if (!sequence)
            sequence = slot->lastSequence = 1;
    } while (TaskFind(sequence));
    FileTask * task = new FileTask;
    task->priority     = priority;
    task->sequence     = sequence;
    task->scanIndex    = 0;
    task->eventContext = EventContextGetActive();
    task->propContext  = GetContextSafe();
    task->flags        = flags;
    unsigned at = 0;
    // Tasks stand in falling priority, and a new one goes behind its equals: with 3, 2, 2, 0 in
    // the list, a task of priority 2 goes in at index 3.
    if (!front)
        for (at = s_tasks.Count(); at && s_tasks[at - 1]->priority < priority; --at) {
        }
    s_tasks.Insert(task, at);
    return task;
}

static void TaskDestroy (FileTask * task) {
    for (unsigned i = 0; i < s_tasks.Count(); ++i)
        if (s_tasks[i] == task) {
            s_tasks.RemoveAt(i);
            break;
        }
    // A request that is still outstanding outlives its task through the outstanding list's
    // reference, so its data is still stored when it comes.
    for (unsigned i = 0; i < task->requests.Count(); ++i)
        RequestRelease(task->requests[i]);
    delete task;
}

static void TaskAddFile (FileTask * task, uint32_t fileId, uint32_t baseId) {
    uint32_t held;
    bool arrived;
    if (FileStoreQuery(task->priority, fileId, baseId, &held, &arrived))
        return;
    FileRequest * req = s_requests.FindU32(fileId);
    if (!req) {
        req = RequestCreate(fileId, baseId);
        // The data is already in the storing pipeline and will not pass FileCliFileReceived for
        // this request, so it is counted here.
        if (arrived) {
            req->flags |= REQUEST_DONE;
            ++s_downloadIndex;
            ++s_skippedCount;
        }
    }
    ++req->refs;
    task->requests.Add(req);
}

// False while the task waits for the dependency list.
static bool TaskResolve (FileTask * task) {
    // A task made for a known file id has no base ids and passes at once, without the list. That
    // is what lets the dependency list itself be fetched.
    if (!task->baseIds.Count() && !(task->flags & TASK_ALL))
        return true;
    if (!FileDepIsLoaded())
        return false;
    TArray<FileDepPair> pairs;
    if (task->flags & TASK_ALL)
        FileDepListAll(&pairs);
    for (unsigned i = 0; i < task->baseIds.Count(); ++i)
        pairs.Add({0, task->baseIds[i]});
    FileDepSortState * state = nullptr;
    FileDepSort(&pairs, &state, (task->flags & TASK_NO_DEPS) != 0);
    SortFileDependFree(state);
    // From here on the task counts as resolved, and Complete may finish it even when no request
    // was added.
    task->baseIds.Clear();
    task->flags &= ~TASK_ALL;
    for (unsigned i = 0; i < pairs.Count(); ++i)
        if (pairs[i].fileId)
            TaskAddFile(task, pairs[i].fileId, pairs[i].baseId);
    return true;
}

//============================================================================
// Scheduling and completion (file-client lock held)
//============================================================================

static void Schedule () {
    if (!s_connected)
        return;
    FileSrvRequest batch[FILESRV_BATCH];
    unsigned count = 0;
    for (unsigned t = 0; t < s_tasks.Count(); ++t) {
        FileTask * task = s_tasks[t];
        // Tasks behind an unresolved one wait too, which keeps the order of priority. The task
        // fetching the dependency list is put at the front and so is not held up here.
        if (!TaskResolve(task))
            break;
        while (task->scanIndex < task->requests.Count()) {
            if (s_outstandingCount >= OUTSTANDING_MAX)
                break;
            // A new batch is begun only when a full one fits. If a batch were 8 files, 25
            // outstanding would leave 7 places, and nothing would go out until one more came off
            // the list.
            if (!count && OUTSTANDING_MAX - s_outstandingCount < FILESRV_BATCH)
                break;
            FileRequest * req = task->requests[task->scanIndex++];
            uint32_t held;
            bool arrived;
            // Another task may have queued the file, or it may have come in meanwhile. scanIndex
            // has already moved on, so the file is not looked at again unless the scans restart.
            if (req->queued || FileStoreQuery(task->priority, req->fileId, req->baseId, &held, &arrived) || arrived)
                continue;
            // Kept in the request because the storing pipeline is given this version along with
            // the data.
            req->versionHeld = (req->flags & REQUEST_FAILED_ONCE) ? 0 : held;
            Queue(req);
            batch[count++] = { req->fileId, req->versionHeld };
            if (count == FILESRV_BATCH) {
                FileSrvSendRequests(batch, count);
                count = 0;
            }
        }
    }
    if (count)
        FileSrvSendRequests(batch, count);
}

static void Complete (unsigned limit) {
    for (unsigned t = 0; t < s_tasks.Count();) {
        FileTask * task = s_tasks[t];
        if (task->baseIds.Count() || (task->flags & TASK_ALL)) {
            ++t;
            continue;
        }
        // Requests that Schedule has not reached are left alone unless limit goes further: 0
        // checks the scanned ones, ~0u checks the whole list.
        unsigned end = task->scanIndex > limit ? task->scanIndex : limit;
        for (unsigned i = 0; i < task->requests.Count() && i < end;) {
            FileRequest * req = task->requests[i];
            uint32_t held;
            bool arrived;
            // A file whose data has arrived but is still in the pipeline keeps its task waiting.
            if (!FileStoreQuery(task->priority, req->fileId, req->baseId, &held, &arrived) || arrived) {
                ++i;
                continue;
            }
            task->requests.RemoveAt(i);
            // With scanIndex and end both 5, removing entry 2 makes both 4. The former entry 3 is
            // now at index 2 and is checked next, so i stays.
            if (i < task->scanIndex)
                --task->scanIndex;
            --end;
            RequestRelease(req);
        }
        if (task->requests.Count()) {
            ++t;
            continue;
        }
        if (task->eventContext) {
            EventContextSignal(task->eventContext, task->sequence);
            if (task->flags & TASK_POST)
                EventPost(task->eventContext, 0, 0, &task->sequence, sizeof(task->sequence));
        }
        // Takes the task out of s_tasks, so the next one moves to index t and t is not advanced.
        TaskDestroy(task);
    }
}

static void ScheduleAndComplete () {
    Schedule();
    Complete(0);
}

// A high-priority task for one known file version, at the front; full: ask for a full
// copy (the file failed a check once).
static unsigned RequestFileTask (uint32_t fileId, uint32_t baseId, bool full) {
    FileTask * task = TaskCreate(FILECLI_NUM_PRIORITY - 1, TASK_NO_DEPS, true);
    // Read before ScheduleAndComplete, which deletes the task at once if its file is already
    // stored.
    unsigned sequence = task->sequence;
    TaskAddFile(task, fileId, baseId);
    // Set before scheduling, so the request goes out with version 0. There may be no request, when
    // the store already has the file.
    if (full)
        if (FileRequest * req = s_requests.FindU32(fileId))
            req->flags |= REQUEST_FAILED_ONCE;
    ScheduleAndComplete();
    return sequence;
}

//============================================================================
// Dependency list
//============================================================================

// A list that fails to load is deleted and fetched once more as a full copy; a second
// failure drops the server that sent it and is reported to callers.
static void DependencyListFailed (uint32_t fileId, unsigned error) {
    LogMsg(2, "File %#x:%#x corrupt (%u)", fileId, FILE_DEP_LIST_BASE_ID, error);
    ExeFileDelete(s_archive, fileId);
    ExeFileDelete(s_archive, FILE_DEP_LIST_BASE_ID);
    ExeFileSetAutoCommit(s_archive, true);
    if (++s_depFailures >= 2) {
        // Starting again at 0 gives the next server two tries of its own.
        s_depFailures = 0;
        s_error       = FILECLI_ERROR_DEPENDENCY_LIST;
        FileSrvDropCurrent();
    }
    // Fetched again by the dependency job, once the storing pipeline has let go of
    // the bad copy: as a full copy.
    s_depRefetch = true;
    if (s_depJob)      // null while shutting down
        ExeTimerSet(s_depJob, 0, 0);
}

static void DependencyListLoaded () {
    s_depFailures = 0;
    if (s_error == FILECLI_ERROR_DEPENDENCY_LIST)
        s_error = FILECLI_ERROR_NONE;
    FileStorePurgeStale();
}

// Loads the list from the archive if it is there and asks the server for it otherwise. The timer
// stops after each run; DependencyListFailed sets it again.
static unsigned DepJobProc (void *) {
    s_fcLock.Enter();
    uint32_t fileId = s_depListFileId;
    if (s_archive && !FileDepIsLoaded()) {
        bool opened = false;
        uint32_t lo, hi;
        if (ExeFileGetIdRange(s_archive, fileId, &lo, &hi) && ExeFileOpen(s_archive, fileId, 0, FILE_OPEN_READ, &opened)
            && opened) {
            unsigned bytes = 0;
            const void * data = ExeFileLock(s_archive, fileId, 0, &bytes);
            unsigned error = ExeFileLockFailed(data) ? (unsigned)FILE_DEP_ERROR_SHORT : FileDepLoad(bytes, data);
            ExeFileUnlock(data);
            // Closed before the result is looked at, since DependencyListFailed deletes the file.
            ExeFileClose(s_archive, fileId, 0, &opened);
            if (error)
                DependencyListFailed(fileId, error);
            else
                DependencyListLoaded();
        }
        else {
            if (opened)
                ExeFileClose(s_archive, fileId, 0, &opened);
            RequestFileTask(fileId, FILE_DEP_LIST_BASE_ID, s_depRefetch);
            s_depRefetch = false;
        }
    }
    // Tasks that waited for the list can be resolved now if it was loaded, and a new request for
    // it is sent.
    ScheduleAndComplete();
    s_fcLock.Leave();
    return EXE_TIMER_STOPPED;
}

static void StartDependencyJob () {
    // Needs both a caller's request and the server's ids. Whichever comes second starts the job,
    // once per start of the client, so a client that asks for nothing fetches no list.
    if (s_depJobStarted || !s_requested || !s_idsKnown)
        return;
    s_depJobStarted = true;
    if (s_depJob)
        ExeTimerSet(s_depJob, 0, 0);
}

unsigned FileCliLoadDependencyFile (uint32_t fileId, unsigned bytes, const void * data) {
    s_fcLock.Enter();
    // With a list already loaded the new data is not looked at and the call succeeds.
    unsigned error = FileDepIsLoaded() ? (unsigned)FILE_DEP_OK : FileDepLoad(bytes, data);
    if (error)
        DependencyListFailed(fileId, error);
    else
        DependencyListLoaded();
    ScheduleAndComplete();
    s_fcLock.Leave();
    return error;
}

//============================================================================
// Interface
//============================================================================

static void DestroyContextTasks (void * value) {
    PropContext * context = GetContextSafe();
    s_fcLock.Enter();
    // Runs backwards so that a removal does not shift the tasks still to be checked. The tasks go
    // without a signal.
    for (unsigned i = s_tasks.Count(); i--;)
        if (i < s_tasks.Count() && s_tasks[i]->propContext == context)
            TaskDestroy(s_tasks[i]);
    s_fcLock.Leave();
    delete (FileCliSlot *)value;
}

// Registered during static initialization, so a context's tasks and its sequence counter go away
// with the context.
static struct FileCliRegister {
    FileCliRegister () { PropRegisterDestroyProc(PROP_SLOT_FILECLI, DestroyContextTasks); }
} s_register;

void FileCliStart (CExeArchive * archive, bool fqdn) {
    ASSERT(archive);
    FileStoreBindContext();
    s_fcLock.Enter();
    ASSERT(!s_archive);
    s_archive       = archive;
    s_clientContext = EventContextGetActive();
    s_propContext   = PropContextCreate(PROP_CONTEXT_BARE);
    static bool s_hashReady;
    // The table is set up once per process, although the client may be started again after a
    // shutdown.
    if (!s_hashReady)
        s_requests.Init(&FileRequest::hashLink, &FileRequest::fileId);
    s_hashReady = true;
    s_error = FILECLI_ERROR_NONE;
    s_depFailures = 0;
    s_indexTotal = s_downloadIndex = s_skippedCount = s_bloatIndex = 0;
    ExeTimerCreate(&s_depJob, DepJobProc, EXE_TIMER_STOPPED, nullptr, s_propContext);
    s_fcLock.Leave();
    // The pipeline is started before the server side, so received files have somewhere to go.
    FileStoreStart(archive, s_propContext);
    FileSrvStart(fqdn);
}

void FileCliShutdown () {
    s_fcLock.Enter();
    bool started = s_archive != nullptr;
    s_fcLock.Leave();
    if (!started)
        return;
    FileSrvShutdown();
    // The storing worker may still load a list (and, when it fails, set the job) until
    // FileStoreShutdown has stopped it.
    s_fcLock.Enter();
    ExeTimer * depJob = s_depJob;
    s_depJob = nullptr;
    s_fcLock.Leave();
    // Waits without the lock: DepJobProc takes it, and waiting with it held would deadlock.
    ExeTimerDestroy(depJob, EXE_TIMER_DESTROY_WAIT);
    FileStoreShutdown();
    s_fcLock.Enter();
    UnqueueAll();
    // Tasks still open are dropped without a signal to their event contexts.
    while (s_tasks.Count())
        TaskDestroy(s_tasks[s_tasks.Count() - 1]);
    s_fcLock.Leave();
    PropContextDestroy(s_propContext);
    s_fcLock.Enter();
    s_propContext   = nullptr;
    s_archive       = nullptr;
    s_clientContext = nullptr;
    // With s_reported cleared, the next start accepts a first report of whatever number.
    s_connected = s_reported = s_idsKnown = s_requested = s_depJobStarted = s_depRefetch = false;
    s_programFileId = s_depListFileId = s_third = 0;
    s_indexTotal = s_downloadIndex = s_skippedCount = s_bloatIndex = 0;
    FileDepClear();
    s_fcLock.Leave();
}

unsigned FileCliRequestFiles (const uint32_t baseIds[], unsigned count, unsigned flags) {
    ASSERT(baseIds || !count);
    s_fcLock.Enter();
    s_requested = true;
    StartDependencyJob();
    unsigned taskFlags = (flags & FILECLI_FLAG_POST ? TASK_POST : 0) | (flags & FILECLI_FLAG_NO_DEPS ? TASK_NO_DEPS : 0)
        | (flags & FILECLI_FLAG_ALL ? TASK_ALL : 0);
    unsigned priority = flags & FILECLI_FLAG_PRIORITY_MASK;
    ASSERT(priority < FILECLI_NUM_PRIORITY);
    FileTask * task = TaskCreate(priority, taskFlags, false);
    for (unsigned i = 0; i < count; ++i) {
        ASSERT(baseIds[i]);
        task->baseIds.Add(baseIds[i]);
    }
    unsigned sequence = task->sequence;
    // Can finish the task before the caller has its number, for example when count is 0 and
    // FILECLI_FLAG_ALL is not set.
    ScheduleAndComplete();
    s_fcLock.Leave();
    return sequence;
}

unsigned FileCliRequestFile (uint32_t fileId, uint32_t baseId) {
    ASSERT(fileId && baseId);
    s_fcLock.Enter();
    unsigned sequence = RequestFileTask(fileId, baseId, false);
    s_fcLock.Leave();
    return sequence;
}

unsigned FileCliRequestProgramFile () {
    s_fcLock.Enter();
    ASSERT(s_programFileId);
    uint32_t fileId = s_programFileId;
    s_fcLock.Leave();
    return FileCliRequestFile(fileId, FILECLI_PROGRAM_BASE_ID);
}

void FileCliCancel (unsigned sequence) {
    s_fcLock.Enter();
    if (FileTask * task = TaskFind(sequence))
        TaskDestroy(task);
    // While other tasks remain, files already asked for keep coming and are stored. The server is
    // told to cancel when no task is left.
    if (!s_tasks.Count()) {
        // The marker parts what was asked for before the cancel from what comes after;
        // FileCliRequeueAfter clears the list up to it.
        Queue(RequestCreate(0, 0));
        FileSrvSendCancel();
        FileStoreDemoteAll();
        Complete(~0u);
    }
    s_fcLock.Leave();
}

unsigned FileCliGetTaskState (unsigned sequence) {
    s_fcLock.Enter();
    // Sequence 0 asks about the tasks of all contexts. A number that was never given out also
    // counts as finished.
    bool gone = sequence ? !TaskFind(sequence) : !s_tasks.Count();
    s_fcLock.Leave();
    return gone ? (unsigned)FILECLI_STATE_FINISHED : FileSrvGetStatus();
}

unsigned FileCliGetState (uint32_t * fileId) {
    s_fcLock.Enter();
    uint32_t id = s_programFileId;
    s_fcLock.Leave();
    if (fileId)
        *fileId = id;
    return id ? (unsigned)FILECLI_STATE_FINISHED : FileSrvGetStatus();
}

EFileCliState FileCliGetProgress (FileCliProgress * progress) {
    ASSERT(progress);
    memset(progress, 0, sizeof(*progress));
    FileSrvGetTransfer(&progress->fileBytesReceived, &progress->fileTransferBytes, &progress->totalBytesReceived);
    s_fcLock.Enter();
    progress->downloadIndex  = s_downloadIndex;
    progress->skippedCount   = s_skippedCount;
    progress->bloatIndex     = s_bloatIndex;
    progress->totalFileCount = s_indexTotal;
    bool unresolved = false;
    for (unsigned i = 0; i < s_tasks.Count(); ++i)
        if (s_tasks[i]->baseIds.Count() || (s_tasks[i]->flags & TASK_ALL))
            unresolved = true;
    // While this is set the total file count can still grow, as some task has not yet been turned
    // into requests or no server has reported.
    progress->waiting = unresolved || !s_programFileId;
    bool finished = s_programFileId && !s_tasks.Count() && !s_outstandingCount;
    s_fcLock.Leave();
    if (finished) {
        // With no tasks and nothing outstanding no reference to a request is left, so each has
        // been released and counted.
        ASSERT(progress->downloadIndex == progress->totalFileCount);
        ASSERT(progress->bloatIndex == progress->totalFileCount);
        return FILECLI_STATE_FINISHED;
    }
    return (EFileCliState)FileSrvGetStatus();
}

unsigned FileCliGetServerPort () {
    return FileSrvGetPort();
}

void FileCliSetMode (unsigned mode) {
    FileStoreSetMode(mode & FILECLI_MODE_THRESHOLD_MASK, (mode & FILECLI_MODE_YIELD) != 0);
    FileSrvSetWindowMode((mode & FILECLI_MODE_WINDOW) ? 1 : 0);
}

bool FileCliUpdate () {
    s_fcLock.Enter();
    bool started = s_archive != nullptr;
    // Only a running client belongs to a context; one not started has nothing to do.
    ASSERT(!started || s_clientContext == EventContextGetActive());
    s_fcLock.Leave();
    if (!started)
        return false;
    // Called without the lock, because the pipeline takes it when it calls back into the file
    // client.
    unsigned result = FileStoreRun(FILESTORE_THREAD_CLIENT, false);
    s_fcLock.Enter();
    Schedule();
    if (result == 3)
        Complete(0);
    s_fcLock.Leave();
    return result == 3;
}

unsigned FileCliGetError () {
    s_fcLock.Enter();
    unsigned error = s_error;
    s_fcLock.Leave();
    return error;
}

//============================================================================
// From the server side and the storing pipeline
//============================================================================

void FileCliSetServerInfo (unsigned report, uint32_t programFileId, uint32_t depListFileId, uint32_t third) {
    s_fcLock.Enter();
    // The signed difference survives the wrap of the counter: after 0xFFFFFFFF, report 1 is 2
    // ahead and taken, while after 5, reports 5 and 4 give 0 and -1 and are ignored.
    if (s_reported && (int)(report - s_lastReport) <= 0) {
        // A server's report overtaken by the report of its loss: the loss stands.
        s_fcLock.Leave();
        return;
    }
    s_reported   = true;
    s_lastReport = report;
    if (programFileId) {
        if (!s_idsKnown) {
            s_programFileId = programFileId;
            s_depListFileId = depListFileId;
            s_third         = third;
        }
        s_connected = true;
        s_idsKnown  = true;
        StartDependencyJob();
        ScheduleAndComplete();
    }
    else {
        s_connected = false;
        // The tasks keep their requests, so the next server is asked again for what had not
        // arrived. Requests that no task holds disappear with the outstanding list.
        RestartScans();
        UnqueueAll();
    }
    s_fcLock.Leave();
}

bool FileCliFileReceived (uint32_t fileId, uint32_t crc, uint32_t outputBytes, uint32_t transferBytes, void * data) {
    s_fcLock.Enter();
    FileRequest * req = s_requests.FindU32(fileId);
    // The data belongs to this function in every case: it is freed here or handed to the pipeline.
    // The result tells a known file no longer outstanding (true) from an unknown one (false).
    if (!req || !req->queued) {
        s_fcLock.Leave();
        MemFree(data);
        return req != nullptr;
    }
    // Must come before Unqueue, which may delete the request and the held version with it.
    FileStoreReceive(fileId, req->versionHeld, crc, outputBytes, transferBytes, data);
    if (!(req->flags & REQUEST_DONE)) {
        req->flags |= REQUEST_DONE;
        ++s_downloadIndex;
    }
    for (unsigned i = 0; i < s_outstanding.Count(); ++i)
        if (s_outstanding[i] == req) {
            // The server serves in the order asked: the files asked for before this one
            // since the last cancel were passed over.
            for (unsigned j = i; j-- && s_outstanding[j]->fileId;)
                s_outstanding[j]->passedOver = true;
            Unqueue(i);
            break;
        }
    ScheduleAndComplete();
    s_fcLock.Leave();
    return true;
}

void FileCliRequeueAfter (uint32_t fileId) {
    s_fcLock.Enter();
    // With A, B, C, marker, D outstanding, B as fileId drops C and the marker and leaves A, B, D.
    // An id not found before the marker drops everything up to and including it, leaving D.
    unsigned start = 0;
    for (unsigned i = 0; i < s_outstanding.Count() && s_outstanding[i]->fileId; ++i)
        if (s_outstanding[i]->fileId == fileId) {
            start = i + 1;
            break;
        }
    while (start < s_outstanding.Count()) {
        bool marker = !s_outstanding[start]->fileId;
        // The next entry moves to the same index, so start does not advance.
        Unqueue(start);
        if (marker)
            break;
    }
    RestartScans();
    ScheduleAndComplete();
    s_fcLock.Leave();
}

// A file the servers do not send is logged and dropped: it leaves the outstanding list
// and every task, which can then finish without it (and the progress with them); asked
// for again, it is requested afresh.
static void DropUnserved (FileRequest * req) {
    LogMsg(2, "File %#x (base %#x) not served; dropped", req->fileId, req->baseId);
    // Keeps the request alive while the outstanding list and the tasks let go of it; the release
    // at the end deletes it.
    ++req->refs;
    for (unsigned i = 0; i < s_outstanding.Count(); ++i)
        if (s_outstanding[i] == req) {
            Unqueue(i);
            break;
        }
    for (unsigned t = 0; t < s_tasks.Count(); ++t) {
        FileTask * task = s_tasks[t];
        for (unsigned i = task->requests.Count(); i--;)
            if (task->requests[i] == req) {
                task->requests.RemoveAt(i);
                if (i < task->scanIndex)
                    --task->scanIndex;
                RequestRelease(req);
            }
    }
    RequestRelease(req);
}

bool FileCliServerQuiet () {
    s_fcLock.Enter();
    // Collected first, because DropUnserved changes the list being walked. The pointers stay
    // valid: each request is held by the outstanding list until its own turn.
    TArray<FileRequest *> unserved;
    bool passedOver = false;
    for (unsigned i = 0; i < s_outstanding.Count(); ++i)
        passedOver = passedOver || (s_outstanding[i]->fileId && s_outstanding[i]->passedOver);
    for (unsigned i = 0; i < s_outstanding.Count(); ++i) {
        FileRequest * req = s_outstanding[i];
        if (!req->fileId)
            continue;
        // A server that sends other files is there: what it passed over it lacks. One
        // quiet on everything may be gone: its requests go to the next, and a file that
        // server keeps quiet on too is taken for missing.
        if (passedOver ? req->passedOver : ++req->quietServers >= QUIET_SERVERS_MAX)
            unserved.Add(req);
    }
    for (unsigned i = 0; i < unserved.Count(); ++i)
        DropUnserved(unserved[i]);
    if (passedOver) {
        // The server forgets them too: its reply to the cancel sends the rest again.
        Queue(RequestCreate(0, 0));
        FileSrvSendCancel();
    }
    // Ends the tasks that the dropped files have left empty.
    Complete(0);
    s_fcLock.Leave();
    return passedOver;
}

void FileCliRetryFile (uint32_t fileId, uint32_t baseId) {
    s_fcLock.Enter();
    FileRequest * req = s_requests.FindU32(fileId);
    // Checked before RequestFileTask sets the flag, so a first failure asks the same server for a
    // full copy and a second one drops it.
    if (req && (req->flags & REQUEST_FAILED_ONCE))
        FileSrvDropCurrent();
    RequestFileTask(fileId, baseId, true);
    s_fcLock.Leave();
}

void FileCliRefresh (bool finished) {
    s_fcLock.Enter();
    Schedule();
    // Without finished, new requests are sent but no task is checked for completion.
    if (finished)
        Complete(0);
    s_fcLock.Leave();
}
