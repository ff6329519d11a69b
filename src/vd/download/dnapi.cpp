/*
 * Passes requests for file ids on to the file client and remembers the cancelable ones, so that
 * they can be canceled or issued again. DownloadFiles either issues a request at once or, in a
 * batch mode, gathers it until DownloadFlushBatch sends the batch through DownloadIssue.
 * Cancelable requests are kept in one of two lists, which canceling, suspending and resuming work
 * on. DownloadGetProgress services the client, clears the busy state and calls the waiting
 * functions. An archive interface must be set before DownloadStart hands it to the client, and
 * DownloadShutdown lets go of it last.
 */
#include <cstring>
#include "vd/download/download.h"
#include "vd/download/dnlocal.h"
#include "vd/download/dntrack.h"
#include "vd/const/constmanifest.h"
#include "net/filecli/filecli.h"
#include "base/rtl/err.h"
#include "base/rtl/prop.h"

namespace {

// A cancelable request with its own copy of the ids, so that it can be issued again after a
// suspension.
struct DownloadRequest {
    TArray<uint32_t> baseIds;
    unsigned         flags;
    unsigned         task;     // DOWNLOAD_TASK_NONE while not issued
};

typedef TArray<DownloadRequest *> RequestList;

} // namespace

static bool                      s_enabled = true;
// Set by DownloadIssue; cleared when DownloadGetProgress finds the last file reached, or at
// shutdown.
static bool                      s_busy;
static bool                      s_suspended;
static bool                      s_started;
// The mode last given to DownloadSetMode; any value but 0 makes DownloadFiles gather.
static unsigned                  s_batchMode;
static TArray<uint32_t>          s_batch;
// Holds for the whole of s_batch: a request with other flags flushes the batch first.
static unsigned                  s_batchFlags;
static RequestList               s_lists[2];          // cancelable, extra cancelable
static TArray<DownloadDoneProc>  s_whenFinished;
static TArray<DownloadDoneProc>  s_whenIdle;
static EDownloadEnd              s_end;

// The extra flag alone decides, even with both cancelable flags set. A request with neither flag
// would land in list 0, so callers test Cancelable before keeping one.
static RequestList & ListFor (unsigned flags) {
    return s_lists[(flags & DOWNLOAD_FLAG_CANCELABLE_EXTRA) ? 1 : 0];
}

static void FreeList (RequestList * list) {
    for (unsigned i = 0; i < list->Count(); ++i)
        delete (*list)[i];
    list->Clear();
}

static void Keep (unsigned count, const uint32_t baseIds[], unsigned flags, unsigned task) {
    DownloadRequest * request = new DownloadRequest;
    request->baseIds.Assign(baseIds, count);
    request->flags = flags;
    request->task  = task;
    ListFor(flags).Add(request);
}

static bool Cancelable (unsigned flags) {
    return (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA)) != 0;
}

// Cancels what the client has not finished. With keep, those requests stay in the list with no
// task, as do the ones never issued, and only finished ones are removed; without it the whole list
// is freed. The walk runs backwards so that RemoveAt does not disturb the indices still to come.
static void CancelUnfinished (RequestList * list, bool keep) {
    for (unsigned i = list->Count(); i--;) {
        DownloadRequest * request = (*list)[i];
        bool unfinished = request->task != DOWNLOAD_TASK_NONE && FileCliGetTaskState(request->task) < FILECLI_STATE_FINISHED;
        if (unfinished)
            FileCliCancel(request->task);
        if (keep && (unfinished || request->task == DOWNLOAD_TASK_NONE)) {
            request->task = DOWNLOAD_TASK_NONE;
            continue;
        }
        if (keep) {
            delete request;
            list->RemoveAt(i);
        }
    }
    if (!keep)
        FreeList(list);
}

void DnSetEnd (EDownloadEnd end) {
    ASSERT(end < DOWNLOAD_ENDS);
    s_end = end;
}

EDownloadEnd DownloadGetEnd () {
    return s_end;
}

// Disabling forgets the kept requests but does not cancel their tasks in the client.
void DownloadSetEnabled (bool enable) {
    s_enabled = enable;
    if (!enable) {
        FreeList(&s_lists[0]);
        FreeList(&s_lists[1]);
    }
}

bool DownloadIsEnabled () {
    return s_enabled;
}

unsigned DownloadIssue (unsigned count, const uint32_t baseIds[], unsigned flags) {
    ASSERT(count && DownloadIsEnabled());
    ASSERT(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA)));
    ASSERT(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !ITrackIsLoadingScreenActive());
    // While suspended, a cancelable request never reaches the client. The caller keeps it without
    // a task, and DownloadSuspend(false) issues it later; other requests still go through.
    if (s_suspended && Cancelable(flags))
        return DOWNLOAD_TASK_NONE;
    // High priority wins if both priority flags are set: high gives 2, low 0, neither 1.
    unsigned priority = (flags & DOWNLOAD_FLAG_HIGH_PRIORITY) ? 2 : (flags & DOWNLOAD_FLAG_LOW_PRIORITY) ? 0 : 1;
    unsigned cliFlags = priority | ((flags & DOWNLOAD_FLAG_NO_DEPENDENCIES) ? FILECLI_FLAG_NO_DEPS : 0)
        | ((flags & DOWNLOAD_FLAG_ALL_FILES) ? FILECLI_FLAG_ALL : 0);
    s_busy = true;
    return FileCliRequestFiles(baseIds, count, cliFlags);
}

void DownloadFlushBatch () {
    if (!s_batch.Count())
        return;
    // The batch is moved to a local array and emptied before it is issued, so a flush reached
    // again during the issue finds nothing to send twice.
    TArray<uint32_t> batch;
    batch.AddArray(s_batch);
    s_batch.Clear();
    unsigned flags = s_batchFlags;
    unsigned task = DownloadIssue(batch.Count(), batch.Ptr(), flags);
    if (Cancelable(flags))
        Keep(batch.Count(), batch.Ptr(), flags, task);
}

void DownloadFiles (unsigned count, const uint32_t baseIds[], unsigned flags) {
    if (count && DownloadIsEnabled()) {
        // Sends off a batch that this request cannot join, which also keeps the order of requests.
        // Two requests with flags 0 go out as one; a cancelable third one flushes them and starts
        // a new batch.
        if (s_batch.Count() && (!s_batchMode || flags != s_batchFlags))
            DownloadFlushBatch();
        if (s_batchMode) {
            s_batch.AddRange(baseIds, count);
            s_batchFlags = flags;
        }
        else {
            unsigned task = DownloadIssue(count, baseIds, flags);
            if (Cancelable(flags))
                Keep(count, baseIds, flags, task);
        }
    }
    // Takes effect even when the count is 0 or downloading is disabled.
    if (flags & DOWNLOAD_FLAG_SHOW_PROGRESS)
        DnTrackClearHidden();
}

bool DownloadStart (bool install, const wchar_t image[], bool checkArchive, bool imageFlag, bool fqdn) {
    ASSERT(!PropIsDefault());
    ASSERT(PropIsInteractive());
    DnSetEnd(DOWNLOAD_END_NONE);
    // Success without a running client: s_started is not set here, and DownloadUpdate and
    // DownloadShutdown go by it.
    if (!DownloadIsEnabled())
        return true;
    FileCliStart(DownloadArchiveGet(), fqdn);
    s_started = true;
    // What was gathered earlier goes out now that the client runs, before batching is turned off.
    DownloadFlushBatch();
    s_batchMode = 0;
    FileCliSetMode(1);
    return DownloadSplashRun(install, image, checkArchive, imageFlag) != 0;
}

// The client stops before the archive is released, since it was started on that archive's
// interface. A gathered batch is dropped unissued, and waiting functions are dropped without being
// called.
void DownloadShutdown () {
    ASSERT(PropIsDefault());
    DownloadSplashDestroy();
    if (s_started)
        FileCliShutdown();
    s_started = false;
    s_batch.Clear();
    FreeList(&s_lists[0]);
    FreeList(&s_lists[1]);
    s_whenFinished.Clear();
    s_whenIdle.Clear();
    s_busy = s_suspended = false;
    DownloadArchiveRelease();
}

// The batch is flushed under the old mode first. Modes 0 and 3 set the client alike, but 3 still
// gathers requests, because s_batchMode is then not 0.
void DownloadSetMode (unsigned mode) {
    DownloadFlushBatch();
    switch (mode) {
        case 0:
        case 3:
            FileCliSetMode(1);
            break;
        case 1:
        case 2:
            FileCliSetMode(2 | FILECLI_MODE_YIELD);
            break;
        case 4:
            FileCliSetMode(2 | FILECLI_MODE_YIELD | FILECLI_MODE_WINDOW);
            break;
        default:
            ASSERT_SWITCH(mode);
    }
    s_batchMode = mode;
}

void DownloadUpdate () {
    ASSERT(PropIsInteractive());
    // Until the file client runs (downloading disabled at start-up) there is nothing to
    // service, and the file client's own update belongs to the context that started it.
    if (!s_started)
        return;
    DownloadFlushBatch();
    FileCliUpdate();
}

bool DownloadServiceArchive () {
    DownloadFlushBatch();
    return FileCliUpdate();
}

// The flush turns gathered cancelable requests into kept ones, so they are canceled too instead of
// going out later. Requests without a cancelable flag are not in the lists and carry on.
void DownloadCancelAll () {
    DownloadFlushBatch();
    CancelUnfinished(&s_lists[0], false);
    CancelUnfinished(&s_lists[1], false);
}

static void RequestManifest (unsigned manifest, unsigned flags) {
    unsigned count = 0;
    const uint32_t * ids = ConstManifestGet(manifest, &count);
    DownloadFiles(count, ids, flags);
}

// Replaces the earlier extra cancelable requests, so repeated calls do not pile up. The second
// manifest goes out at low priority, which DownloadIssue does not allow during a loading screen.
void DownloadRequestBackground () {
    DownloadFlushBatch();
    CancelUnfinished(&s_lists[1], false);
    RequestManifest(1, DOWNLOAD_FLAG_CANCELABLE_EXTRA);
    RequestManifest(2, DOWNLOAD_FLAG_CANCELABLE_EXTRA | DOWNLOAD_FLAG_LOW_PRIORITY);
}

// Drops the background requests, then asks for manifest 1 without a cancelable flag, so this
// request is not kept and later cancels do not touch it.
void DownloadRequestStandardSet () {
    DownloadFlushBatch();
    CancelUnfinished(&s_lists[1], false);
    RequestManifest(1, 0);
}

bool DownloadIsBusy () {
    return s_busy;
}

// The flush comes before s_suspended changes, in both directions. When suspending, the gathered
// requests are issued and the cancelable ones canceled with the rest; when resuming, they are kept
// without a task and issued by the loop below.
void DownloadSuspend (bool suspend) {
    DownloadFlushBatch();
    if (suspend) {
        s_suspended = true;
        CancelUnfinished(&s_lists[0], true);
        CancelUnfinished(&s_lists[1], true);
        return;
    }
    // Must be cleared before the loop, or DownloadIssue would hold the requests back again.
    s_suspended = false;
    for (unsigned l = 0; l < 2; ++l)
        for (unsigned i = 0; i < s_lists[l].Count(); ++i) {
            DownloadRequest * request = s_lists[l][i];
            request->task = DownloadIssue(request->baseIds.Count(), request->baseIds.Ptr(), request->flags);
        }
}

// With nothing busy, fn runs at once and its result is returned. Otherwise the result is 0 and fn
// waits, at most once in each list.
int DownloadWhenDone (DownloadDoneProc fn, bool whenFinished) {
    ASSERT(fn);
    DownloadFlushBatch();
    if (!s_busy)
        return fn();
    TArray<DownloadDoneProc> & list = whenFinished ? s_whenFinished : s_whenIdle;
    for (unsigned i = 0; i < list.Count(); ++i)
        if (list[i] == fn)
            return 0;
    list.Add(fn);
    return 0;
}

void DownloadCancelWhenDone (DownloadDoneProc fn) {
    TArray<DownloadDoneProc> * lists[] = { &s_whenFinished, &s_whenIdle };
    for (TArray<DownloadDoneProc> * list : lists)
        for (unsigned i = list->Count(); i--;)
            if ((*list)[i] == fn)
                list->RemoveAt(i);
}

// The last added first; each is removed before it is called, so it may add itself again.
static void CallDone (TArray<DownloadDoneProc> * list) {
    while (list->Count()) {
        DownloadDoneProc fn = (*list)[list->Count() - 1];
        list->Pop();
        fn();
    }
}

// Also drives completion: functions waiting in DownloadWhenDone are called from here, so it has to
// be called repeatedly while they wait.
void DownloadGetProgress (DnTrackProgress * out) {
    DownloadFlushBatch();
    FileCliUpdate();
    FileCliProgress progress;
    EFileCliState state = FileCliGetProgress(&progress);
    if (out)
        DnTrackGetProgress(state, progress, out);
    if (progress.downloadIndex != progress.totalFileCount)
        return;
    // Cleared before the calls, so a called function sees an idle state and may start new
    // downloads, which set it again.
    s_busy = false;
    CallDone(&s_whenIdle);
    if (state != FILECLI_STATE_FINISHED)
        return;
    // During a suspension the lists hold the requests to issue again, so they must outlive this.
    if (!s_suspended) {
        FreeList(&s_lists[0]);
        FreeList(&s_lists[1]);
    }
    CallDone(&s_whenFinished);
}

void DownloadTrackBegin (bool hidden, bool loadingScreen) {
    DnTrackStart(hidden, loadingScreen);
}

void DownloadTrackEnd () {
    DnTrackStop();
}

void DownloadPoll (uint32_t * bytesLeft) {
    ASSERT(bytesLeft);
    DownloadGetProgress(nullptr);
    FileCliProgress progress;
    FileCliGetProgress(&progress);
    // Read afresh after DownloadGetProgress, whose callbacks may have issued more. With 1000 bytes
    // to transfer and 400 received the result is 600; the comparison below keeps the unsigned
    // difference from wrapping.
    const bool outstanding = progress.downloadIndex < progress.totalFileCount;
    *bytesLeft = outstanding && progress.fileTransferBytes > progress.fileBytesReceived
        ? progress.fileTransferBytes - progress.fileBytesReceived : 0;
}

// A refusal reported by the splash hides the client's own error.
unsigned DownloadGetError () {
    if (const unsigned refused = DnSplashGetDataError())
        return refused;
    return FileCliGetError();
}

unsigned DownloadGetKeptCount (bool extra) {
    return s_lists[extra ? 1 : 0].Count();
}

// The index must be below DownloadGetKeptCount for the same list. DOWNLOAD_TASK_NONE means the
// request is held back.
unsigned DownloadGetKeptTask (bool extra, unsigned index) {
    return s_lists[extra ? 1 : 0][index]->task;
}

