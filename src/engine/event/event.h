// Event contexts: the game's main loop. Every thread that runs game logic owns one
// context (slot 3 of its property context) with a queue of events, 40 lists of
// handlers, timers on game time and frame pacing. One scheduler, an idle procedure of
// the platform's workers, runs due contexts turn by turn:
//     interactive contexts: poll input, tick (event 1), queued events in posting order,
//     due timers, render (event 2), render check (41), then wait for the next period;
//     background contexts: the same without input and pacing, woken by posts and timers.
// The client creates one interactive context at start-up (EventContextCreate); the whole
// game then runs in its turns on one worker thread. Other threads reach a context only
// through EventPost (event 35), which any thread may call.
//
// Invalid arguments end the process through the assertion routine.
#pragma once
#include <cstdint>

struct EventContext;
struct GrDeviceHandle;

//============================================================================
// Events
//============================================================================

const unsigned EVENTS = 40;              // ids that reach handlers: 0..39

enum {
    EVENT_ACTIVATE          = 0,         // {u32 active}
    EVENT_TICK              = 1,         // {u32 elapsed ms}
    EVENT_RENDER            = 2,         // {u32 elapsed ms}; result: the context's EventRenderResult
    EVENT_CHAR              = 3,
    EVENT_START             = 4,         // {u64 real time, u32 clock ms, u32 param bytes, param}
    EVENT_CURSOR            = 5,
    EVENT_QUIT              = 6,         // no data: the context ends in this turn
    EVENT_PLAYBACK_MISMATCH = 7,         // {recorded a, recorded b, live a, live b}
    EVENT_DRIVER_ERROR      = 8,         // the graphics driver's private messages 0x8000 and 0x8001
    EVENT_DEVICE_RESET      = 9,
    EVENT_IME_CANDIDATES    = 15,        // 32-byte candidate head, then its strings
    EVENT_IME_CANDIDATES_CLOSED = 16,
    EVENT_IME_CANDIDATES_OPEN = 17,      // as 15
    EVENT_IME_CHAR          = 18,        // EventCharData
    EVENT_IME_MODE          = 19,        // EventImeState
    EVENT_IME_READING       = 20,        // 16-byte reading head, then its characters
    EVENT_IME_READING_CLOSED = 21,
    EVENT_IME_SELECTION     = 22,        // {a, b, c} as the platform gives them
    EVENT_IME_COMPOSITION   = 23,        // 32-byte head, u32 text + run bytes, text, runs
    EVENT_INIT              = 24,        // {u32 init data}, raised while the context is created
    EVENT_KEY_DOWN          = 25,        // EventKeyData
    EVENT_KEY_UP            = 26,        // EventKeyData
    EVENT_FOCUS_LOST        = 27,
    EVENT_MOUSE_RELATIVE    = 28,        // EventMouseData: button 5, dx, dy
    EVENT_BUTTON_DOWN       = 29,        // EventMouseData: value 1 for a double click
    EVENT_MOUSE_LEAVE       = 30,
    EVENT_MOUSE_MOVE        = 31,        // EventMouseData: button 5
    EVENT_BUTTON_UP         = 32,        // EventMouseData: buttons without this one
    EVENT_WHEEL             = 33,        // EventMouseData: button the signed delta (120 a notch)
    EVENT_WINDOW_MOVED      = 34,        // {x, y}
    EVENT_NET               = 35,        // {u32 code, u32 key, u32 bytes, data}: EventPost
    EVENT_FOCUS_GAINED      = 36,
    EVENT_RESIZED           = 37,        // {width, height}
    EVENT_TIMER             = 39,        // timer expiry; never through the handler lists
    EVENT_SYNC              = 40,        // {u32 marker}: queued and recorded, never dispatched
    EVENT_RENDER_CHECK      = 41,        // {a, b}: recorded after each render
    EVENT_IDS               = 42
};

// The largest EventPost payload: a queued record's size field has 16 bits.
const unsigned EVENT_POST_MAX_BYTES = 0xFFFF - 12;

// Dispatch modes (EventHandlerHdr::mode).
const unsigned EVENT_MODE_COPY = 1;      // a replayed copy
const unsigned EVENT_MODE_LIVE = 2;      // produced live in this run

// What every handler of one dispatch receives. A handler checks bytes against the record
// it expects; setting *stop (when not null) hides the event from the handlers after it.
struct EventHandlerHdr {
    unsigned mode;
    unsigned id;
    unsigned bytes;
    int *    stop;
    void *   result;
};
typedef void (* EventHandler) (const EventHandlerHdr & hdr, const void * data);

// The data of event 35 before its payload.
struct EventNetHdr {
    uint32_t code;
    uint32_t key;
    uint32_t bytes;
};

// The render event's result record: two values a renderer reports (recorded and compared
// on playback) and the longest the scheduler may let a background context sleep.
struct EventRenderResult {
    uint32_t a;
    uint32_t b;
    uint32_t longestSleepMs;
};

//============================================================================
// Input (the thread of the interactive context)
//============================================================================

// Each turn of the interactive context pumps the window messages and turns the
// platform's input records into the events above. Key codes are the platform's
// (OS_KEY_*: the key's position on a US keyboard); buttons 0 left, 1 middle, 2 right,
// 3 and 4 the extra buttons. Positions are fractions of the screen from its lower-left
// corner: x = pixel x / width, y = 1 - (pixel y + 1) / height.
const unsigned EVENT_KEYS    = 117;
const unsigned EVENT_BUTTONS = 5;
const unsigned EVENT_BUTTON_NONE = 5;        // EventMouseData::button of moves

// Modifier mask: bit k while key code k (Alt, Ctrl, Shift) is held.
const unsigned EVENT_MODIFIER_ALT   = 1;
const unsigned EVENT_MODIFIER_CTRL  = 2;
const unsigned EVENT_MODIFIER_SHIFT = 4;

const unsigned EVENT_KEY_REPEAT = 0x4000;    // EventKeyData::repeat: the key was already down

struct EventKeyData {
    uint32_t code;
    uint32_t repeat;
    uint32_t modifiers;
};
struct EventCharData {
    uint16_t character;
    uint16_t zero;
    uint32_t repeat;
    uint32_t modifiers;
};
struct EventMouseData {
    uint32_t button;      // the wheel's signed delta for event 33
    uint32_t value;       // double click (29)
    float    x;
    float    y;
    uint32_t buttons;     // bit n while button n is held
    uint32_t modifiers;
};
struct EventImeState {
    uint32_t a;
    uint32_t mode;
    uint32_t language;
};
struct EventScreenSize {
    uint32_t width;
    uint32_t height;
};

// The input state as dispatched so far: what the handlers of this turn have been told.
bool            EventIsKeyDown (unsigned key);
bool            EventIsButtonDown (unsigned button);
EventScreenSize EventGetScreenSize ();         // of the last event 37
// The key's toggle state now (Caps Lock only).
bool            EventOsGetKeyToggle (unsigned key);
// The input method's state as last reported by the platform or set by an edit control.
unsigned        EventImeGetMode ();
unsigned        EventImeGetLanguage ();
void            EventImeSetState (const EventImeState & state);
// For a held button: hides the cursor and reports movement (event 28) until the button
// is released; posts event 5 {0} now and 5 {1} at the end. Nothing in a playback.
// False when the platform cannot start it.
bool            EventMouseBeginRelative (unsigned button);
// While on, the calling thread's context records typed characters (events 3, 18) as
// '*' and key events of character keys as code 116 (OS_KEY_OTHER): a password being
// typed never reaches a recording, while a replay still types as many characters.
void            EventSetSecretInput (bool on);

//============================================================================
// Contexts
//============================================================================

// Context flags
const unsigned EVENT_CONTEXT_FLAG_INTERACTIVE      = 0x1;    // input, pacing, pinned to one worker
const unsigned EVENT_CONTEXT_FLAG_PLAYBACK         = 0x4;    // replays a recording
const unsigned EVENT_CONTEXT_FLAG_END_WITH_PLAYBACK = 0x10;  // ends when its recording is exhausted
const unsigned EVENT_CONTEXT_FLAG_STARTED          = 0x40;   // event 4 raised: ticks and renders run
const unsigned EVENT_CONTEXT_FLAG_ENDING           = 0x80;   // event 6 raised: ends with this turn
const unsigned EVENT_CONTEXT_FLAG_DISPATCH_COPY    = 0x100;  // a replayed copy is being dispatched
const unsigned EVENT_CONTEXT_FLAG_DISPATCH_LIVE    = 0x200;  // a live event is being dispatched

// The source of a playback and the receiver of a record stream; the context owns them
// from creation and destroys them.
class CEventPlaybackSource {
public:
    virtual void Destroy () = 0;
    virtual void Attach (EventContext * context) = 0;
    virtual bool Feed (unsigned pendingBytes) = 0;      // true while it may deliver more
};
class CEventRecordStream {
public:
    virtual void Destroy () = 0;
    virtual void Attach (EventContext * context) = 0;
    virtual void Write (unsigned bytes, const void * data) = 0;
};

struct EventContextCreateParams {
    unsigned               flags;
    EventHandler           initHandler;       // or null
    uint32_t               initData;
    unsigned               mapId;
    EventHandler           startHandler;      // or null
    unsigned               startParamBytes;
    const void *           startParam;
    CEventPlaybackSource * playbackSource;    // or null
    CEventRecordStream *   recordStream;      // or null
    const wchar_t *        recordFileName;    // or null
};

// Main thread, at start-up, on a thread without a property context: creates the client's
// interactive context. startHandler runs later on the worker as the handler of event 4;
// with a record file name every event is recorded and saved when the context ends. A
// context made while the process is quitting ends in its first turn, its start handler
// never called.
void EventContextCreate (EventHandler startHandler, unsigned startParamBytes, const void * startParam,
    const wchar_t recordFileName[]);
// Any thread: a context of any kind (a background context has flags 0). The creating
// thread's current property context is kept. Returns the context, due at once.
EventContext * EventContextInit (const EventContextCreateParams & params);
// Main thread, on a thread without a property context: an interactive context that
// replays the event log file and ends when it is exhausted. A file that cannot be
// opened, is damaged or comes from another build is logged and nothing is replayed.
void EventContextCreatePlayback (EventHandler startHandler, const wchar_t fileName[]);
// The context's thread (a playback source): queues the complete recorded records of
// data for replay; *bytes in: available, out: consumed. False when the context is
// ending and refused them.
bool EventContextFeedPlayback (EventContext * context, const void * data, unsigned * bytes);

EventContext * EventContextGetActive ();            // the calling thread's, or null
int            EventContextIsPlayback ();           // 0 without a context
void           EventContextSetMapId (unsigned mapId);  // shown in crash reports

// The calling thread's context. Handlers of one id run by descending priority, equal
// priorities in registration order. Either call may come from inside a dispatch.
void EventRegisterHandler (unsigned id, EventHandler handler, int priority);
void EventUnregisterHandler (unsigned id, EventHandler handler);

// Turns a second for interactive contexts (0: unpaced); from the next pass on.
void EventSetFrameRate (unsigned rate);

// Asks every context to end (event 6 in its next turn); with no context, ExeQuit at once.
// Does nothing on a thread whose context plays back.
void EventQuit ();
// Ends the calling thread's context in its next turn.
void EventContextQuit ();
// Called once, then forgotten, when an interactive context is destroyed.
void EventSetInteractiveEndProc (void (* proc) ());

// The event layer's own reference to the graphics device: taken once, when the frame
// system starts, and released when the interactive context ends. Asserts a null
// device, a second binding and a device that fails to validate.
void EventGrSetDevice (GrDeviceHandle * device);

// The scheduler, run by the platform's workers as an idle procedure: runs due contexts
// and returns the ms the worker may wait (0xFFFFFFFF: no limit). workerNumber is never 0.
unsigned EventSchedulerIdleProc (unsigned nowMs, unsigned workerNumber);

//============================================================================
// Posting (any thread)
//============================================================================

// Queues event 35 {code, key, bytes} + data. 0 when refused: the context is ending
// (event 6 queued) or the payload is larger than EVENT_POST_MAX_BYTES. In a playback
// context a post with key 0 is dropped and reported as queued.
bool EventPost (EventContext * context, unsigned key, unsigned code, const void * data, unsigned bytes);
// A point that a playback must reach before it goes on: in a live context recorded as
// event 40; in a playback context the marker counts as reached (and wakes the context
// when it waits for it).
void EventSyncPoint (EventContext * context, unsigned marker);
// The file client's finished task sequences: a sync point by another name.
void EventContextSignal (EventContext * context, unsigned bit);
// From within a handler of the calling thread's context: raises the queued events of id
// now, up to the first queued event of another id, which stays in its place for the next
// turn. The number raised; 0 without a context.
unsigned EventContextRaiseQueued (unsigned id);
// The same, but each is given to handler alone and taken from the queue, neither recorded
// nor heard by the other handlers of id: a bounded wait at shutdown takes one module's
// replies this way while the rest of the game, which is ending, acts on nothing.
unsigned EventContextRaiseQueuedTo (unsigned id, EventHandler handler);

//============================================================================
// Timers (the calling thread's context, on game time)
//============================================================================

// handler(hdr, {u32 key, float seconds since set}) runs once in the turn's timer step
// when the game time has advanced by seconds (whole ms, truncated). Each call adds a timer.
void EventTimerSet (float seconds, EventHandler handler, unsigned key);
// Removes the first timer of (handler, key); nothing when there is none.
void EventTimerKill (EventHandler handler, unsigned key);

struct EventTimerData {
    uint32_t key;
    float    seconds;
};
