// Event contexts, their handlers and turns, and the scheduler that runs them.
//
// Locks: the scheduler lock guards the due queue, every context's due time, wake serial
// and heap position, the quitting flag and the context count. A queue's lock and a
// context's marker lock are never held together with it, and no lock is held while a
// turn runs, so a context's handlers, timers and queue always run on one thread.
#include <windows.h>
#include <cstring>
#include <new>
#include "engine/event/evt_local.h"
#include "base/os/win32/exe/errdump/errdump.h"
#include "base/os/win32/exe/errdump/errguard.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/osutil.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/gr/grperf.h"

//============================================================================
// Platform seam
//============================================================================

static uint64_t CounterToUs (uint64_t ticks) {
    return OsTimeCounterToUs(ticks);
}

// The entries are positional, so their order must match the fields of EventPlatform.
static const EventPlatform s_realPlatform = {
    ExeIdleProcAdd,
    ExeIdleProcRemove,
    ExeQuit,
    ExeTimeGetMs,
    OsTimeGetCounter,
    CounterToUs,
    ExeSleep,
    ExeIdleProcsWake,
};
// Atomic because any worker may read the pointer through Platform() while another thread sets it.
static std::atomic<const EventPlatform *> s_platform(&s_realPlatform);

static const EventPlatform & Platform () {
    return *s_platform.load();
}

// Only the pointer is kept, so the caller's struct must outlive its use here.
void EventSetPlatform (const EventPlatform * platform) {
    s_platform = platform ? platform : &s_realPlatform;
}

//============================================================================
// Scheduler state
//============================================================================

namespace {
struct EventScheduler {
    CCritSect                lock;
    TPriQueue<EventSchedNode> due;
    // Atomic because a scheduler pass draws its own serial before it takes the lock.
    std::atomic<uint32_t>    serial;
    // Written under the lock, but a turn and NextDue read it without the lock, hence the atomic.
    std::atomic<bool>        quitting;
    unsigned                 frameRate;
    // Length of an interactive frame in microseconds; 0 turns the pacing off.
    uint64_t                 periodUs;
    // Taken out and cleared when an interactive context is destroyed, so one registration runs at
    // most once.
    void                  (* endProc) ();

    EventScheduler () : serial(0), quitting(false), frameRate(0), periodUs(0), endProc(nullptr) {
        due.SetLinkOffset();
    }
};
} // namespace

static EventScheduler s_sched;
static unsigned s_contextCount;     // live contexts, under the scheduler lock

// Serials order insertions into the due queue. They may wrap, so they are compared by signed
// difference and not by size.
static uint32_t NewSerial () {
    return ++s_sched.serial;
}

// The signed difference keeps the order right when the millisecond clock wraps: due 0xFFFFFFF0
// against due 0x10 gives -32, so the first still comes earlier. This holds while two due times lie
// less than half the 32-bit range apart.
bool EventSchedNode::Precedes (const TPriority * other) const {
    const EventSchedNode * node = static_cast<const EventSchedNode *>(other);
    int32_t diff = (int32_t)((uint32_t)Priority() - (uint32_t)node->Priority());
    if (diff)
        return diff < 0;
    // With equal due times the one inserted earlier goes first. As SetDue draws a new serial each
    // time, contexts due together take turns instead of one starving the rest.
    return (int32_t)(serial - node->serial) < 0;
}

// Under the scheduler lock: (re)inserts the context with a due time and a new serial.
static void SetDue (EventContext * context, uint32_t dueMs) {
    EventSchedNode & node = context->sched;
    // The node has to leave the heap before its priority and serial change, because its position
    // was chosen by the old values.
    if (node.IsLinked())
        s_sched.due.Remove(node.Index());
    node.SetPriority((int32_t)dueMs);
    // The new serial is also what stops a running pass from serving this context a second time: it
    // is later than the pass's own.
    node.serial = NewSerial();
    s_sched.due.Add(&node);
}

// Under the scheduler lock: every queued context due at dueMs.
static void WakeAll (uint32_t dueMs) {
    // The heap is emptied into a list first, since SetDue puts each node back into the same heap
    // and a single loop would never see it empty. Nodes are collected in due order, so their new
    // serials keep that order. A context whose turn is running is not in the heap and is not
    // touched here; NextDue makes it due at once when the process is quitting.
    TArray<EventSchedNode *> nodes;
    while (EventSchedNode * node = s_sched.due.Head()) {
        s_sched.due.Remove(0);
        nodes.Add(node);
    }
    for (unsigned i = 0; i < nodes.Count(); ++i)
        SetDue(nodes[i]->context, dueMs);
}

void EventSchedulerReset () {
    s_sched.lock.Enter();
    // Clearing the flag with contexts alive would let them carry on with normal turns in the
    // middle of a shutdown.
    ASSERT(!s_contextCount);
    s_sched.quitting = false;
    s_sched.lock.Leave();
}

unsigned EventContextCount () {
    s_sched.lock.Enter();
    unsigned count = s_contextCount;
    s_sched.lock.Leave();
    return count;
}

void EventSetFrameRate (unsigned rate) {
    s_sched.lock.Enter();
    s_sched.frameRate = rate;
    // Whole microseconds, rounded down: a rate of 60 gives 16666. A rate of 0 is tested first to
    // avoid the division and means unpaced.
    s_sched.periodUs  = rate ? 1000000 / rate : 0;
    s_sched.lock.Leave();
}

void EventSetInteractiveEndProc (void (* proc) ()) {
    s_sched.lock.Enter();
    s_sched.endProc = proc;
    s_sched.lock.Leave();
}

//============================================================================
// Context records and the property-context slot
//============================================================================

EventContext::EventContext ()
    : flags(0), kind(0), property(nullptr), wakePending(false), render{ 0, 0, EVENT_LONGEST_SLEEP_MS }, lastTurnMs(0), beginMs(0),
      gameTime(0), timeBase(0), turnStart(0), mapId(0), playback(nullptr), recordStream(nullptr), recordFileName{},
      secretInput(false), reachedMarkers(64), awaitedMarker(0), pinnedWorker(0) {
    for (TList<EventHandlerNode> & list : handlers)
        list.SetLinkOffset(&EventHandlerNode::link);
    timers.SetLinkOffset();
    // The way back from a heap node to its context; the scheduler only gets nodes from the due
    // queue.
    sched.context = this;
    sched.serial  = 0;
}

// Frees the handler nodes only. Timers, recorders, the playback source and the record stream are
// released by EventContextSlotDestroy before the delete.
EventContext::~EventContext () {
    for (TList<EventHandlerNode> & list : handlers) {
        while (EventHandlerNode * node = list.Head()) {
            ASSERT(node->proc);   // no walk outlives its dispatch
            list.Unlink(node);
            delete node;
        }
    }
}

static void * EventContextSlotCreate () {
    s_sched.lock.Enter();
    // The first context switches the time module to context time and starts the scheduler's idle
    // proc. The count is raised under the lock, so exactly one creator sees 0; the destruction of
    // the last context undoes both steps.
    if (!s_contextCount++) {
        TimeUseContextTime();
        Platform().idleProcAdd(EventSchedulerIdleProc);
    }
    s_sched.lock.Leave();
    return new EventContext;
}

// Ends a context in a fixed order: the interactive end proc and the quit signal, then the owned
// playback source and record stream, the recorders, the heap node, the timers and the record
// itself. The count drops last, so the process is not told to quit while a context is still being
// taken apart.
static void EventContextSlotDestroy (void * value) {
    EventContext * context = (EventContext *)value;
    if (context->flags & EVENT_CONTEXT_FLAG_INTERACTIVE) {
        s_sched.lock.Enter();
        // The proc is fetched and cleared under the lock but called outside it, so it may itself
        // use functions that take the scheduler lock.
        void (* endProc) () = s_sched.endProc;
        s_sched.endProc = nullptr;
        s_sched.lock.Leave();
        if (endProc)
            endProc();
        // The end of the interactive context ends the process.
        s_sched.lock.Enter();
        // exchange returns the old value, so the other contexts are woken here only if nobody had
        // started quitting before. Each of them then raises EVENT_QUIT in its next turn.
        if (!s_sched.quitting.exchange(true))
            WakeAll(context->lastTurnMs);
        s_sched.lock.Leave();
    }
    if (context->playback)
        context->playback->Destroy();
    if (context->recordStream)
        context->recordStream->Destroy();
    EventHooksGet().clearRecorders(context);

    s_sched.lock.Enter();
    // A context that ends in its own turn was already taken out by the scheduler pass. For any
    // other the node must go now, or the heap would keep a pointer into freed memory.
    if (context->sched.IsLinked())
        s_sched.due.Remove(context->sched.Index());
    s_sched.lock.Leave();
    EventTimersFree(context);
    delete context;

    s_sched.lock.Enter();
    ASSERT(s_contextCount);
    // Decided under the lock so that only one thread finds itself last; the platform calls follow
    // after the lock is released.
    bool last = !--s_contextCount;
    s_sched.lock.Leave();
    if (last) {
        Platform().idleProcRemove(EventSchedulerIdleProc);
        TimeUseRealTime();
        Platform().quit();
    }
}

namespace {
// Its constructor registers the slot's create and destroy procs during static initialization,
// before any property context can ask for the slot.
struct EventSlotRegister {
    EventSlotRegister () {
        PropRegisterCreateProc(PROP_SLOT_EVENT, EventContextSlotCreate);
        PropRegisterDestroyProc(PROP_SLOT_EVENT, EventContextSlotDestroy);
    }
};
EventSlotRegister s_slotRegister;
} // namespace

EventContext * EventContextFromThread () {
    EventContext * context = (EventContext *)PropGet(PROP_SLOT_EVENT);
    ASSERT(context);
    return context;
}

// Unlike EventContextFromThread this may return null, so callers have to check.
EventContext * EventContextGetActive () {
    return (EventContext *)PropGet(PROP_SLOT_EVENT);
}

int EventContextIsPlayback () {
    EventContext * context = EventContextGetActive();
    return context && (context->flags & EVENT_CONTEXT_FLAG_PLAYBACK) ? 1 : 0;
}

void EventContextSetMapId (unsigned mapId) {
    EventContextFromThread()->mapId = mapId;
}

//============================================================================
// Creation
//============================================================================

EventContext * EventContextInit (const EventContextCreateParams & params) {
    // Remembered so that the caller's own property context is current again when the function
    // returns.
    PropContext * previous = PropContextGet();
    PropContext * property = PropContextCreate((params.flags & EVENT_CONTEXT_FLAG_INTERACTIVE) ? PROP_CONTEXT_INTERACTIVE : 0);
    ASSERT(property);
    // The new context must be current from here on: PropGet and EventRegisterHandler below find it
    // through the thread.
    PropContextSet(property);

    EventContext * context = (EventContext *)PropGet(PROP_SLOT_EVENT);
    ASSERT(context);
    context->render.longestSleepMs = EVENT_LONGEST_SLEEP_MS;
    context->flags    = params.flags;
    context->kind     = params.flags & (EVENT_CONTEXT_FLAG_INTERACTIVE | EVENT_CONTEXT_FLAG_PLAYBACK);
    context->property = property;
    // The first turn measures its elapsed time from this stamp, and the context is also scheduled
    // with it, which makes it due at once.
    context->beginMs  = context->lastTurnMs = Platform().nowMs();
    context->mapId    = params.mapId;
    // Records posted locally carry the source bit except in a playback context;
    // EventContextDispatchQueue later hands that bit on as live.
    context->queue.SetSource(!(params.flags & EVENT_CONTEXT_FLAG_PLAYBACK));

    if (params.recordFileName) {
        StrCopy(context->recordFileName, params.recordFileName, ARRSIZE(context->recordFileName));
        context->fileRecorder.SetLimit(EVENT_RECORD_FILE_LIMIT);
    }
    if (params.playbackSource) {
        // The context owns the source from here on and destroys it at its end; the same goes for
        // the record stream below.
        context->playback = params.playbackSource;
        context->playback->Attach(context);
    }
    if (params.recordStream) {
        context->recordStream = params.recordStream;
        context->recordStream->Attach(context);
    }
    if (params.initHandler) {
        // EVENT_INIT is raised right here on the creating thread, before the context is scheduled,
        // so its handler runs ahead of any other event.
        EventRegisterHandler(EVENT_INIT, params.initHandler, 0);
        EventContextRaise(context, EVENT_INIT, sizeof(params.initData), &params.initData, false, true);
    }
    if (params.startHandler)
        EventRegisterHandler(EVENT_START, params.startHandler, 0);
    // Only a context that is not a playback posts its own start event. It waits in the queue and
    // is dispatched in the first turn, which is why the start handler does not run inside this
    // call.
    if (!(params.flags & EVENT_CONTEXT_FLAG_PLAYBACK)) {
        struct {
            uint64_t realTime;
            uint32_t clockMs;
            uint32_t paramBytes;
        } start = { ExeTimeGetFileTime(), context->lastTurnMs, params.startParamBytes };
        // 8 + 4 + 4 bytes without padding. EventContextRaise reads the first 12 of them back, and
        // the start parameter's bytes follow the head.
        static_assert(sizeof(start) == 16, "event 4 head");
        context->queue.Post(EVENT_START, sizeof(start), &start, params.startParamBytes, params.startParam);
    }

    // Due at once. A context made while the process is quitting is scheduled too: its
    // first turn raises event 6 and ends it, so the last context's end still reaches ExeQuit.
    s_sched.lock.Enter();
    // Must come after all the set-up above: as soon as the lock is released a worker may take the
    // context and run its first turn.
    SetDue(context, context->lastTurnMs);
    s_sched.lock.Leave();
    // The workers may be sleeping as long as the other contexts allow.
    if (!(context->kind & EVENT_CONTEXT_FLAG_INTERACTIVE))
        Platform().wake();

    PropContextSet(previous);
    return context;
}

void EventContextCreate (EventHandler startHandler, unsigned startParamBytes, const void * startParam,
    const wchar_t recordFileName[]) {
    // The creating thread may not have a property context already current.
    ASSERT(!PropContextGet());
    EventHandler createHandler = startHandler;
    ASSERT(createHandler);
    // Zeroed first, so the playback source, record stream and init handler stay null and
    // EventContextInit skips them.
    EventContextCreateParams params = {};
    params.flags           = EVENT_CONTEXT_FLAG_INTERACTIVE;
    params.startHandler    = startHandler;
    params.startParamBytes = startParamBytes;
    params.startParam      = startParam;
    params.recordFileName  = recordFileName;
    EventContext * context = EventContextInit(params);
    ASSERT(context);
}

//============================================================================
// Handlers and dispatch
//============================================================================

void EventRegisterHandler (unsigned id, EventHandler handler, int priority) {
    EventContext * context = EventContextFromThread();
    ASSERT(id < EVENTS);
    ASSERT(id != EVENT_TIMER);
    ASSERT(handler);
    TList<EventHandlerNode> & list = context->handlers[id];
    EventHandlerNode * before = list.Head();
    // Keeps the list in falling priority, with equal priorities in order of registration: adding 5
    // to 10, 5, 0 puts it between 5 and 0. Cursors of running walks are stepped over, so a handler
    // added during a dispatch at the running handler's priority or lower is still called by that
    // walk, while one of higher priority is not.
    while (before && (!before->proc || before->priority >= priority))
        before = list.Next(before);
    EventHandlerNode * node = new EventHandlerNode;
    node->proc     = handler;
    node->priority = priority;
    list.Link(node, LIST_LINK_BEFORE, before);
}

// Removes the first match only, so a handler registered twice needs two calls; one that is not
// registered is ignored. Cursors have a null proc and can't match. Safe to call from a running
// handler of the same id, because the walk's cursor has already moved past it.
void EventUnregisterHandler (unsigned id, EventHandler handler) {
    EventContext * context = EventContextFromThread();
    ASSERT(id < EVENTS);
    ASSERT(id != EVENT_TIMER);
    ASSERT(handler);
    TList<EventHandlerNode> & list = context->handlers[id];
    for (EventHandlerNode * node = list.Head(); node; node = list.Next(node)) {
        if (node->proc == handler) {
            list.Unlink(node);
            delete node;
            return;
        }
    }
}

void EventDispatch (EventContext * context, unsigned id, EventHandlerHdr * hdr, const void * data) {
    ASSERT(id < EVENTS);
    TList<EventHandlerNode> & list = context->handlers[id];
    // The cursor moves past each node before its call, so a handler may remove itself
    // or others; a nested walk of the same id stops at this walk's cursor.
    EventHandlerNode cursor;
    cursor.proc     = nullptr;
    cursor.priority = 0;
    list.LinkHead(&cursor);
    while (EventHandlerNode * node = list.Next(&cursor)) {
        // Another cursor was met. With handlers A, B and C, if B raises the same id again, the
        // inner walk runs A and B and stops here; C then runs once, in the outer walk.
        if (!node->proc)
            break;
        list.Link(&cursor, LIST_LINK_AFTER, node);
        node->proc(*hdr, data);
        // A handler ends the walk by writing a nonzero value through hdr->stop; those of lower
        // priority are then not called.
        if (hdr->stop && *hdr->stop)
            break;
    }
    // The cursor lives on this stack frame, so it must be out of the list before the function
    // returns.
    list.Unlink(&cursor);
}

// The order matters: input state first, then the module's own bookkeeping by id, then the
// recording, and the handlers last. Handlers therefore see the new game time and state, and events
// they raise themselves are recorded after this one.
void EventContextRaise (EventContext * context, unsigned id, unsigned bytes, const void * data, bool copy, bool live) {
    ASSERT(id < EVENT_IDS);
    const EventHooks & hooks = EventHooksGet();
    hooks.inputUpdate(id, bytes, data);
    void * result = nullptr;
    switch (id) {
        case EVENT_TICK: {
            uint32_t elapsed = 0;
            // A record too short for the value counts as an elapsed time of 0; memcpy also makes
            // the alignment of data irrelevant.
            if (bytes >= sizeof(elapsed))
                memcpy(&elapsed, data, sizeof(elapsed));
            context->gameTime = TimeAdvance(elapsed);
            break;
        }
        case EVENT_RENDER:
            // Timers due by the tick's game time fire before the render handlers run, and before
            // the render result is reset.
            EventTimersFire(context, context->gameTime);
            context->render = { 0, 0, EVENT_LONGEST_SLEEP_MS };
            // Render handlers write their answer into the context through this pointer. Its a and
            // b go into the render check, and longestSleepMs limits the wait in NextDue.
            result = &context->render;
            break;
        case EVENT_START: {
            struct {
                uint64_t realTime;
                uint32_t clockMs;
            } start = { 0, 0 };
            // Exactly the two fields, 8 + 4 bytes. sizeof(start) would be larger because of the
            // padding at its end.
            if (bytes >= 12)
                memcpy(&start, data, 12);
            TimeSetContext(start.realTime, start.clockMs);
            // From the next turn on, this flag selects the tick, queue and render sequence.
            context->flags |= EVENT_CONTEXT_FLAG_STARTED;
            context->gameTime = context->timeBase = start.clockMs;
            break;
        }
        case EVENT_QUIT:
            // Only marks the context. EventContextTurn destroys it once the turn's events are
            // done, so handlers of this event still find it whole.
            context->flags |= EVENT_CONTEXT_FLAG_ENDING;
            break;
        case EVENT_RENDER_CHECK: {
            uint32_t check[2] = {};
            if (bytes >= sizeof(check))
                memcpy(check, data, sizeof(check));
            // Compares the recorded render values with those this run has produced. Handlers of
            // the mismatch event get the recorded pair first, then the context's own. It is
            // dispatched directly, so it is neither recorded nor does it change the dispatch
            // flags.
            if (check[0] != context->render.a || check[1] != context->render.b) {
                uint32_t mismatch[4] = { check[0], check[1], context->render.a, context->render.b };
                int stop = 0;
                EventHandlerHdr hdr = { 0, EVENT_PLAYBACK_MISMATCH, sizeof(mismatch), &stop, nullptr };
                EventDispatch(context, EVENT_PLAYBACK_MISMATCH, &hdr, mismatch);
            }
            break;
        }
    }
    hooks.record(context, id, bytes, data, live);
    // Ids from EVENTS up to EVENT_IDS have no handler list; for them the bookkeeping and the
    // recording are all there is.
    if (id < EVENTS) {
        // Both flags describe the latest raise and stay set after it, so they are cleared before
        // each new one.
        context->flags &= ~(EVENT_CONTEXT_FLAG_DISPATCH_COPY | EVENT_CONTEXT_FLAG_DISPATCH_LIVE);
        if (copy)
            context->flags |= EVENT_CONTEXT_FLAG_DISPATCH_COPY;
        if (live)
            context->flags |= EVENT_CONTEXT_FLAG_DISPATCH_LIVE;
        int stop = 0;
        EventHandlerHdr hdr = { (copy ? EVENT_MODE_COPY : 0u) | (live ? EVENT_MODE_LIVE : 0u), id, bytes, &stop, result };
        EventDispatch(context, id, &hdr, data);
    }
}

void EventContextDispatchQueue (EventContext * context, bool copy) {
    CEventQueueReader reader(&context->queue);
    unsigned id, bytes;
    bool source;
    const void * data;
    while (reader.Next(&id, &source, &bytes, &data))
        EventContextRaise(context, id, bytes, data, copy, source);
}

// The queued events of id at the queue's head, each handed to raise(context, bytes, data,
// source) and taken from the queue; the first of another id stays in its place.
template <class Raise>
static unsigned RaiseQueuedWith (unsigned id, Raise raise) {
    // Works on the calling thread's context and returns how many records were raised, 0 without a
    // context.
    EventContext * context = EventContextGetActive();
    if (!context)
        return 0;
    CEventQueueReader reader(&context->queue);
    unsigned recordId, bytes;
    bool source;
    const void * data;
    unsigned raised = 0;
    while (reader.Next(&recordId, &source, &bytes, &data)) {
        // With queued ids X, X, Y, X and X wanted, two are raised and the walk stops at Y; the
        // last X waits behind it for the turn.
        if (recordId != id) {
            reader.StepBack();      // others keep their order for the turn
            break;
        }
        raise(context, bytes, data, source);
        ++raised;
    }
    return raised;
}

unsigned EventContextRaiseQueued (unsigned wanted) {
    // Takes the full path of EventContextRaise, so the records are also recorded and reach every
    // handler of the id.
    return RaiseQueuedWith(wanted, [wanted] (EventContext * context, unsigned bytes, const void * data, bool source) {
        EventContextRaise(context, wanted, bytes, data, false, source);
    });
}

unsigned EventContextRaiseQueuedTo (unsigned id, EventHandler handler) {
    ASSERT(handler);
    // Goes straight to the one handler given: no bookkeeping, no recording, and the context's
    // registered handlers are not called.
    return RaiseQueuedWith(id, [id, handler] (EventContext *, unsigned bytes, const void * data, bool source) {
        int stop = 0;
        const EventHandlerHdr hdr = { source ? EVENT_MODE_LIVE : 0u, id, bytes, &stop, nullptr };
        handler(hdr, data);
    });
}

//============================================================================
// Quitting
//============================================================================

void EventQuit () {
    // A playback can't end the process. The property context is tested first because this may be
    // called on a thread that has none.
    if (PropContextGet() && EventContextIsPlayback())
        return;
    s_sched.lock.Enter();
    s_sched.quitting = true;
    WakeAll(Platform().nowMs());
    // With contexts alive, the destruction of the last one calls quit; with none, nothing else
    // would, so it is done here.
    bool none = !s_contextCount;
    s_sched.lock.Leave();
    if (none)
        Platform().quit();
}

void EventContextQuit () {
    EventContext * context = EventContextFromThread();
    context->queue.Post(EVENT_QUIT, 0, nullptr);
    s_sched.lock.Enter();
    // Called from the context's own turn, the node is out of the heap and the pass gives it a new
    // due time afterwards.
    if (context->sched.IsLinked())
        SetDue(context, context->lastTurnMs);
    s_sched.lock.Leave();
}

//============================================================================
// Posting and markers
//============================================================================

// A worker may sleep as long as the scheduler last answered: once a context is due
// sooner, the workers are woken to look again.
void EventContextWake (EventContext * context) {
    // kind is fixed at creation and so may be read from any thread, unlike flags.
    if (context->kind & EVENT_CONTEXT_FLAG_INTERACTIVE)
        return;   // it runs every period anyway
    uint32_t now = Platform().nowMs();
    bool sooner = false;
    s_sched.lock.Enter();
    if (!context->sched.IsLinked())
        context->wakePending = true;    // its turn is running: due again right after it
    else if ((int32_t)(now - (uint32_t)context->sched.Priority()) <= 0) {
        // Reached only if the due time is now or later. An overdue context keeps its place, since
        // a new due time and serial would move it back behind others.
        SetDue(context, now);
        sooner = true;
    }
    s_sched.lock.Leave();
    // Outside the lock, because the woken workers take it at once to look at the heap.
    if (sooner)
        Platform().wake();
}

void EventContextDueNoLater (EventContext * context, uint32_t dueTime) {
    // Interactive and playback contexts are not scheduled by their timers here.
    if (context->kind)
        return;
    bool sooner = false;
    s_sched.lock.Enter();
    // Moves the due time forward only: 500 against a due time of 900 gives -400 and moves it, 500
    // against 300 leaves it. If the turn is running the node is unlinked, and NextDue looks at the
    // timers after it.
    if (context->sched.IsLinked() && (int32_t)(dueTime - (uint32_t)context->sched.Priority()) <= 0) {
        SetDue(context, dueTime);
        sooner = true;
    }
    s_sched.lock.Leave();
    if (sooner)
        Platform().wake();
}

bool EventPost (EventContext * contextPtr, unsigned key, unsigned code, const void * data, unsigned bytes) {
    ASSERT(contextPtr);
    EventContext * context = contextPtr;
    ASSERT(!bytes || data);
    // A live post to a playback context is dropped, and the result only tells whether its queue is
    // still open.
    if ((context->kind & EVENT_CONTEXT_FLAG_PLAYBACK) && !key)
        return !context->queue.IsClosed();   // replayed from the recording
    EventPart part = { bytes, data };
    if (!context->queue.PostNet(code, key, 1, &part))
        return false;
    EventContextWake(context);
    return true;
}

void EventSyncPoint (EventContext * context, unsigned marker) {
    ASSERT(context);
    // Outside playback the marker becomes an EVENT_SYNC in the queue and so part of the event
    // order. In playback it is noted as reached instead, and a context waiting for it is woken.
    if (!(context->kind & EVENT_CONTEXT_FLAG_PLAYBACK)) {
        uint32_t value = marker;
        context->queue.Post(EVENT_SYNC, sizeof(value), &value);
        return;
    }
    context->markerLock.Enter();
    // One bit per marker, 32 to a word: marker 70 is bit 6 of word 2.
    unsigned word = marker / 32;
    unsigned count = context->reachedMarkers.Count();
    if (word >= count) {
        context->reachedMarkers.SetCount(word + 1);
        // The added words must start at zero, or leftover bits would count as markers reached.
        // Going from 0 words to word 2 clears three words, 12 bytes.
        memset(context->reachedMarkers.Ptr() + count, 0, (word + 1 - count) * sizeof(uint32_t));
    }
    context->reachedMarkers[word] |= 1u << (marker % 32);
    // Compared under the marker lock, acted on after it: EventContextWake takes the scheduler
    // lock, and the two are never held together.
    bool awaited = context->awaitedMarker == marker;
    context->markerLock.Leave();
    if (awaited)
        EventContextWake(context);
}

void EventContextSignal (EventContext * context, unsigned bit) {
    EventSyncPoint(context, bit);
}

bool EventMarkerReached (EventContext * context) {
    context->markerLock.Enter();
    uint32_t marker = context->awaitedMarker;
    // Marker 0 means that nothing is awaited. A marker beyond the array has not been reached, as
    // the array only grows when one is set.
    bool reached = !marker || (marker / 32 < context->reachedMarkers.Count()
        && (context->reachedMarkers[marker / 32] & (1u << (marker % 32))));
    context->markerLock.Leave();
    return reached;
}

//============================================================================
// One turn
//============================================================================

// Returns 1 while the context lives on, 0 once it was destroyed.
static int EventContextTurn (EventContext * context, uint32_t now) {
    // The signed difference turns a clock that stands slightly behind the last turn into 0 instead
    // of a huge step. Long gaps are cut: 700000 ms becomes 600000.
    int32_t elapsed = (int32_t)(now - context->lastTurnMs);
    if (elapsed <= 0)
        elapsed = 0;
    else if (elapsed >= (int32_t)EVENT_LONGEST_SLEEP_MS)
        elapsed = EVENT_LONGEST_SLEEP_MS;
    context->lastTurnMs = now;
    // Handlers find their context through the thread's property context, so it must be current
    // before anything is raised.
    PropContextSet(context->property);

    const EventHooks & hooks = EventHooksGet();
    if (context->flags & EVENT_CONTEXT_FLAG_INTERACTIVE)
        hooks.inputPoll(context);
    bool live = !(context->flags & EVENT_CONTEXT_FLAG_PLAYBACK);
    // Quitting goes before every other kind of turn, so a context ends even while it is playing
    // back or has not started.
    if (s_sched.quitting) {
        EventContextRaise(context, EVENT_QUIT, 0, nullptr, false, live);
    }
    else if (context->playback || !context->stream.IsEmpty()) {
        hooks.playbackTurn(context);
    }
    else if (!live && (context->flags & EVENT_CONTEXT_FLAG_END_WITH_PLAYBACK)) {
        // The source is gone and the stream is used up, so this playback has nothing left to wait
        // for.
        EventContextRaise(context, EVENT_QUIT, 0, nullptr, false, false);
    }
    else if (context->flags & EVENT_CONTEXT_FLAG_STARTED) {
        uint32_t tick = (uint32_t)elapsed;
        // Fixed order of a started turn: advance the time, dispatch what was queued, then render.
        // A quit found in the queue sets the ending flag and skips the render.
        EventContextRaise(context, EVENT_TICK, sizeof(tick), &tick, false, live);
        EventContextDispatchQueue(context, false);
        if (!(context->flags & EVENT_CONTEXT_FLAG_ENDING)) {
            EventContextRaise(context, EVENT_RENDER, sizeof(tick), &tick, false, live);
            uint32_t check[2] = { context->render.a, context->render.b };
            // Recorded but not raised: when the recording is replayed, EventContextRaise compares
            // these values with that run's own.
            hooks.record(context, EVENT_RENDER_CHECK, sizeof(check), check, live);
        }
    }
    else {
        EventContextDispatchQueue(context, false);   // the queued event 4 starts a live context
    }
    // Must come before the destruction below, which also destroys the stream; otherwise the last
    // turn's records would be lost.
    if (context->recordStream)
        hooks.flushStream(context);
    if (context->flags & EVENT_CONTEXT_FLAG_ENDING) {
        if ((context->flags & EVENT_CONTEXT_FLAG_INTERACTIVE) && context->recordFileName[0])
            hooks.saveFile(context);
        // Destroying the property context runs the slot's destroy proc, which deletes this
        // context. It must not be touched after this line.
        PropContextDestroy(context->property);
        return 0;
    }
    return 1;
}

// The due time of a context that lives on after its turn; base is its last turn time.
static uint32_t NextDue (EventContext * context, int64_t remainingUs) {
    // The tests go from the strongest reason to wait or run to the weakest, so their order decides
    // the result when several hold.
    uint32_t base = context->lastTurnMs;
    if (context->flags & EVENT_CONTEXT_FLAG_INTERACTIVE)
        return remainingUs > 0 ? base + (uint32_t)(remainingUs / 1000) : base;
    if (s_sched.quitting)
        return base;
    // Nothing may proceed before the awaited marker. The long sleep is cut short by
    // EventSyncPoint, which wakes the context when the marker arrives.
    if (!EventMarkerReached(context))
        return base + EVENT_LONGEST_SLEEP_MS;
    if (!context->stream.IsEmpty())
        return base;
    // A source that has streamed nothing yet: there is no work until a wake.
    if (context->playback)
        return base + EVENT_LONGEST_SLEEP_MS;
    if (!context->queue.IsEmpty())
        return base;
    uint32_t timerDue;
    uint32_t longest = context->render.longestSleepMs;
    if (EventTimersFirstDue(context, &timerDue)) {
        // Timers run on game time and the scheduler on its own clock, so only the distance is
        // carried over. Game time 1000, timer due at 1250 and base 5000 give 5250. An overdue
        // timer gives a negative wait and a due time already past.
        int32_t wait = (int32_t)(timerDue - context->gameTime);
        if (wait < (int32_t)longest)
            return base + (uint32_t)wait;
    }
    return base + longest;
}

//============================================================================
// Crash filter
//============================================================================

const unsigned EVENT_GAME_CONTEXT_CHARS = 64;

static long EventCrashFilter (_EXCEPTION_POINTERS * pointers, void *) {
    // Breakpoint exceptions that can be continued leave before a report is made.
    if (OsFilterBreakpoint(pointers) == ERR_FILTER_CONTINUE_EXECUTION)
        return ERR_FILTER_CONTINUE_EXECUTION;
    EventContext * context = EventContextGetActive();
    if (context && (context->flags & EVENT_CONTEXT_FLAG_INTERACTIVE)) {
        // The worker's clock may stand a little behind the one that stamped the creation.
        int32_t since = (int32_t)(context->lastTurnMs - context->beginMs);
        uint32_t elapsed = since > 0 ? (uint32_t)since : 0;
        char text[EVENT_GAME_CONTEXT_CHARS];
        // Time since creation as hours, minutes and seconds: 3725000 ms prints as 01:02:05.
        StrPrintfA(text, ARRSIZE(text), "MapId: %u\r\nFlags: 0x%x\r\nElapsedTime: %02u:%02u:%02u\r\n", context->mapId,
            context->flags, elapsed / 3600000, elapsed % 3600000 / 60000, elapsed % 60000 / 1000);
        ErrAddReportSection("Game Context", text);
    }
    return ErrReportException(pointers);
}

namespace {
// Carries the arguments and the result of a turn through the single pointer that the guarded call
// accepts.
struct TurnCall {
    EventContext * context;
    uint32_t       now;
    int            alive;
};
} // namespace

static void TurnProc (void * param) {
    TurnCall * call = (TurnCall *)param;
    call->alive = EventContextTurn(call->context, call->now);
}

static int RunTurn (EventContext * context, uint32_t now) {
    TurnCall call = { context, now, 0 };
    unsigned code = 0;
    // The turn runs under the crash filter, so a false result means an exception ended it and code
    // holds what it was.
    if (!ErrGuardRun(TurnProc, &call, EventCrashFilter, nullptr, &code)) {
        // Reported: the process ends with the exception's code, as the process filter ends it.
        TerminateProcess(GetCurrentProcess(), code);
        ExitProcess(code);
    }
    return call.alive;
}

//============================================================================
// The scheduler pass
//============================================================================

unsigned EventSchedulerIdleProc (unsigned nowMs, unsigned threadId) {
    // Worker numbers start above 0, because a pinnedWorker of 0 means that the context is not yet
    // bound to one.
    ASSERT(threadId);
    const unsigned workerNumber = threadId;
    const EventPlatform & platform = Platform();
    // Marks the start of the pass. Contexts rescheduled during it get later serials, which keeps
    // one that is due again at once from holding the pass forever.
    uint32_t passSerial = NewSerial();
    unsigned result = EXE_IDLE_NO_WISH;
    bool haveBackgroundDue = false;
    uint32_t backgroundDue = 0;
    bool interactive = false;
    uint32_t now = nowMs;

    s_sched.lock.Enter();
    for (;;) {
        EventSchedNode * node = s_sched.due.Head();
        if (!node)
            break;
        EventContext * context = node->context;
        bool isInteractive = (context->kind & EVENT_CONTEXT_FLAG_INTERACTIVE) != 0;
        if (isInteractive) {
            // The interactive context stays on the worker that first ran it. Any other worker that
            // finds it at the head leaves the heap alone and asks to be called again after 1 ms.
            if (context->pinnedWorker && context->pinnedWorker != workerNumber) {
                result = 1;
                break;
            }
            context->pinnedWorker = workerNumber;
            interactive = true;
            result = 0;
        }
        else {
            // Read again for each background context, as the turns before it in this pass may have
            // taken time.
            now = platform.nowMs();
        }
        uint32_t due = (uint32_t)node->Priority();
        // Stops at a head served in this pass or not yet due. With pass serial 40, a context of
        // serial 38 runs and gets 41; 40 - 41 is negative, so it waits for the next pass.
        if ((int32_t)(passSerial - node->serial) <= 0 || (int32_t)(now - due) < 0) {
            if ((int32_t)(due - now) > 0)
                result = isInteractive && !s_sched.periodUs ? 0 : due - now;
            else
                result = 0;
            break;
        }
        uint64_t periodUs = s_sched.periodUs;
        if (isInteractive && periodUs) {
            int64_t remaining = (int64_t)periodUs - (int64_t)platform.counterToUs(platform.counter() - context->turnStart);
            // With a period of 16666 us and 10000 gone, 6666 remain: the pass ends and the worker
            // sleeps below. With 250 us or less it is cheaper to spin, as a sleep would overshoot.
            if (remaining > (int64_t)EVENT_PACING_SPIN_US) {
                result = 1;
                break;
            }
            uint64_t counter;
            // The pacing's waits are no work of a frame's: the graphics core's breakdown
            // names them apart from the time outside its steps.
            const uint32_t outside = GrPerfEnterStep(GR_STAT_US_WAIT);
            do {
                counter = platform.counter();
                remaining = (int64_t)periodUs - (int64_t)platform.counterToUs(counter - context->turnStart);
            } while (remaining > 0);
            GrPerfLeaveStep(outside);
            // The frame's start is taken after the spin, so the next period is measured from when
            // the turn really begins.
            context->turnStart = counter;
        }

        // While the turn runs the node is out of the heap. No other worker can pick the context,
        // and EventContextWake sees from this that it must set wakePending instead.
        s_sched.due.Remove(node->Index());
        // Cleared under the lock before the turn, so afterwards it stands only for wakes that came
        // in the meantime.
        context->wakePending = false;
        s_sched.lock.Leave();
        int alive = RunTurn(context, now);
        int64_t remainingUs = 0;
        uint32_t nextDue = 0;
        // With alive 0 the context has been deleted, so nothing below may read it.
        if (alive) {
            if (isInteractive && periodUs)
                remainingUs = (int64_t)periodUs - (int64_t)platform.counterToUs(platform.counter() - context->turnStart);
            // Worked out without the scheduler lock, because NextDue takes the marker lock.
            nextDue = NextDue(context, remainingUs);
        }
        s_sched.lock.Enter();

        if (alive) {
            // A wake during the turn, or after NextDue looked at the queue, overrides the computed
            // due time; otherwise a late post could lie unseen for the whole sleep.
            if (context->wakePending) {
                context->wakePending = false;
                nextDue = context->lastTurnMs;
            }
            SetDue(context, nextDue);
        }
        if (isInteractive) {
            if (alive && remainingUs > 0)
                result = (unsigned)(remainingUs / 1000);
        }
        else if (EventSchedNode * top = s_sched.due.Head()) {
            haveBackgroundDue = true;
            backgroundDue = (uint32_t)top->Priority();
        }
    }
    s_sched.lock.Leave();
    // The last turn left its property context current on this worker; it may since have been
    // destroyed.
    PropContextSet(nullptr);

    // The worker that runs the interactive context does its waiting here and then returns 0. A
    // result of 1 only yields the time slice; a longer one, such as 5, sleeps 1 ms and lets the
    // next pass measure again.
    if (interactive && result) {
        const uint32_t outside = GrPerfEnterStep(GR_STAT_US_WAIT);
        platform.sleep(result == 1 ? 0 : 1);
        GrPerfLeaveStep(outside);
        result = 0;
    }
    ASSERT(!interactive || !result);
    if (haveBackgroundDue) {
        if ((int32_t)(backgroundDue - now) > 0) {
            unsigned wait = backgroundDue - now;
            // The shorter wait wins, so the 0 of an interactive worker stands. Otherwise, at now
            // 1000 with the next due time 1040, the wait is at most 40 and is then cut to 16.
            result = wait < result ? wait : result;
            if (result > EVENT_BACKGROUND_WAIT_MS)
                result = EVENT_BACKGROUND_WAIT_MS;
        }
        else {
            result = 0;
        }
    }
    return result;
}
