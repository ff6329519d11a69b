// Shared by the event module's files (contexts, queue, timers, hooks) and its tests.
#pragma once
#include <atomic>
#include <cstdint>
#include "engine/event/event.h"
#include "engine/event/evtqueue.h"
#include "engine/event/evtrecord.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"

struct PropContext;
struct OsInputRecord;

const unsigned EVENT_LONGEST_SLEEP_MS   = 600000;   // also the clamp of a turn's elapsed time
const unsigned EVENT_RECORD_FILE_LIMIT  = 0x500000;
const unsigned EVENT_RECORD_NAME_CHARS  = 260;
const unsigned EVENT_PACING_SPIN_US     = 250;      // below this the scheduler spins
const unsigned EVENT_BACKGROUND_WAIT_MS = 16;       // a worker that served a background context

struct EventHandlerNode {
    EventHandler           proc;       // null: the cursor of a walk
    int                    priority;
    TLink<EventHandlerNode> link;
};

// An event timer, in its context's timer queue until it fires or is killed.
struct EventTimer : TPriority {       // priority: the due game time
    EventHandler handler;
    uint32_t     key;
    uint32_t     setTime;             // game time when set
};

// The context's place in the scheduler's due queue: due time (the priority) and wake serial.
struct EventSchedNode : TPriority {
    EventContext * context;
    uint32_t       serial;
    bool Precedes (const TPriority * other) const override;
};

struct EventContext {
    unsigned                flags;           // the owning thread's; others read kind
    unsigned                kind;            // INTERACTIVE and PLAYBACK, fixed at creation
    PropContext *           property;
    TList<EventHandlerNode> handlers[EVENTS];
    CEventQueue             queue;
    CEventQueue             stream;          // fed by a playback source
    TPriQueue<EventTimer>   timers;
    EventSchedNode          sched;
    bool                    wakePending;     // woken while its turn ran (scheduler lock)
    EventRenderResult       render;
    uint32_t                lastTurnMs;
    uint32_t                beginMs;
    uint32_t                gameTime;
    uint32_t                timeBase;
    uint64_t                turnStart;       // pacing counter at the start of the last paced turn
    unsigned                mapId;
    CEventPlaybackSource *  playback;
    CEventRecordStream *    recordStream;
    wchar_t                 recordFileName[EVENT_RECORD_NAME_CHARS];
    CEventRecorder          fileRecorder;    // while recordFileName is set, up to EVENT_RECORD_FILE_LIMIT
    CEventRecorder          streamRecorder;  // flushed into recordStream each turn
    bool                    secretInput;     // EventSetSecretInput
    CCritSect               markerLock;
    TArray<uint32_t>        reachedMarkers;
    uint32_t                awaitedMarker;
    unsigned                pinnedWorker;    // 0: not yet pinned

    EventContext ();
    ~EventContext ();
};

//============================================================================
// Within the module
//============================================================================

EventContext * EventContextFromThread ();   // asserts "context"
// Raises one event: bookkeeping, recording, then the handlers of ids below 40.
void EventContextRaise (EventContext * context, unsigned id, unsigned bytes, const void * data, bool copy, bool live);
// Every queued record in posting order, each with its own source bit as live.
void EventContextDispatchQueue (EventContext * context, bool copy);
// Runs the handlers of one id.
void EventDispatch (EventContext * context, unsigned id, EventHandlerHdr * hdr, const void * data);
// Makes a background context due now, unless it is already overdue.
void EventContextWake (EventContext * context);
bool EventMarkerReached (EventContext * context);

void EventTimersFire (EventContext * context, uint32_t gameTime);
bool EventTimersFirstDue (EventContext * context, uint32_t * due);
void EventTimersFree (EventContext * context);
// Under the scheduler lock: a background context becomes due no later than dueTime.
void EventContextDueNoLater (EventContext * context, uint32_t dueTime);

//============================================================================
// Input, recording and playback: what they add to the turn
//============================================================================

// Pumps the window messages and converts the platform's input records (interactive turns).
void EventInputPoll (EventContext * context);
// One platform record into the context's queue.
void EventOsInputConvert (EventContext * context, const OsInputRecord & record);
// The dispatched input state from an event about to be raised.
void EventInputUpdate (unsigned id, unsigned bytes, const void * data);
// Tests: both input states as at start-up (no key, button or relative mode).
void EventInputReset ();

void EventRecord (EventContext * context, unsigned id, unsigned bytes, const void * data, bool source);
void EventRecordFlushStream (EventContext * context);
void EventRecordSaveFile (EventContext * context);
void EventRecordClear (EventContext * context);
void EventPlaybackTurn (EventContext * context);


struct EventHooks {
    void (* inputPoll) (EventContext * context);                       // interactive turns
    void (* inputUpdate) (unsigned id, unsigned bytes, const void * data);   // before each raise
    void (* record) (EventContext * context, unsigned id, unsigned bytes, const void * data, bool source);
    void (* flushStream) (EventContext * context);                     // with a record stream
    void (* saveFile) (EventContext * context);                        // an ending context with a name
    void (* clearRecorders) (EventContext * context);                  // destruction
    void (* playbackTurn) (EventContext * context);                    // with a source or streamed records
};
const EventHooks & EventHooksGet ();
// Null restores the module's own.
void EventHooksSet (const EventHooks * hooks);

//============================================================================
// Tests only
//============================================================================

// What the scheduler uses of the platform; tests drive passes by hand with a clock of
// their own. Null restores the platform's.
struct EventPlatform {
    void     (* idleProcAdd) (unsigned (* proc) (unsigned, unsigned));
    void     (* idleProcRemove) (unsigned (* proc) (unsigned, unsigned));
    void     (* quit) ();
    unsigned (* nowMs) ();                   // the scheduler's millisecond clock
    uint64_t (* counter) ();                 // the pacing counter
    uint64_t (* counterToUs) (uint64_t ticks);
    void     (* sleep) (unsigned ms);
    void     (* wake) ();                    // the workers run the scheduler again at once
};
void EventSetPlatform (const EventPlatform * platform);
// With no context left: forgets that the process was quitting, so a test can start again.
void EventSchedulerReset ();
// Number of live contexts.
unsigned EventContextCount ();
