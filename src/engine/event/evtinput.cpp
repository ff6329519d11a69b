// Input events: the turn's poll of the window messages, the conversion of the platform's
// input records into events (the pending state), and the dispatched state that the rest
// of the game asks. Both states belong to the interactive context's thread.
#include <cmath>
#include <cstring>
#include <limits>
#include "engine/event/evt_local.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

// Each poll drains the system's messages and then its input records. Converting a record updates
// s_pending first and then posts an event on the context's queue, so the event carries the key,
// button and position state as of that record. EventInputUpdate later folds an event's data into
// s_asyncState, which the key, button and screen size queries read, so those answers lag behind
// s_pending while events wait in the queue. The input-method getters read s_pending directly.
// Relative mouse mode is held as a mask of buttons and ends when the last of them is released or
// capture is lost.
static_assert(EVENT_KEYS == OS_KEYS && EVENT_BUTTONS == OS_BUTTONS, "the platform's codes are the events'");

// Rounded up so that a partly filled last word still exists: 33 keys would take (33 + 31) / 32 = 2
// words.
const unsigned KEY_WORDS = (EVENT_KEYS + 31) / 32;
const unsigned MODIFIER_KEYS = 3;       // Alt, Ctrl, Shift: bit k of the mask for key code k

namespace {
// One bit per key code: code 37 lives in word 1, bit 5. Codes from EVENT_KEYS up read as not set
// and are ignored when written, so neither method leaves the array.
struct KeySet {
    uint32_t words[KEY_WORDS];
    bool Has (unsigned key) const { return key < EVENT_KEYS && (words[key / 32] & (1u << (key % 32))); }
    void Set (unsigned key, bool on) {
        if (key >= EVENT_KEYS)
            return;
        if (on)
            words[key / 32] |= 1u << (key % 32);
        else
            words[key / 32] &= ~(1u << (key % 32));
    }
};

// State as of the last converted record. It decides which records become events: a release without
// its press, or a second press of a held button, is dropped by looking here.
struct PendingState {
    KeySet   keys;
    uint32_t modifiers;
    uint32_t buttons;
    float    x;
    float    y;
    uint32_t width;
    uint32_t height;
    uint32_t relativeButtons;    // buttons that started relative mode; non-zero: active
    uint32_t imeMode;
    uint32_t imeLanguage;
};

// State as of the last event given to EventInputUpdate. It is built from event data alone and
// never from s_pending.
struct AsyncState {
    KeySet          keys;
    uint32_t        modifiers;
    float           x;
    float           y;
    uint32_t        buttonState;
    EventScreenSize screen;
};
} // namespace

static PendingState s_pending;
static AsyncState   s_asyncState;

// The relative mode test must come before the clearing, which wipes the mask that tells whether
// the system still has to leave that mode. The window size is cleared too, so positions come out
// as 0 until the next resize record.
void EventInputReset () {
    if (s_pending.relativeButtons)
        OsInputEndRelativeMouse();
    s_pending = PendingState();
    s_asyncState = AsyncState();
}

//============================================================================
// Conversion
//============================================================================

static void Post (EventContext * context, unsigned id, unsigned bytes = 0, const void * data = nullptr) {
    context->queue.Post(id, bytes, data);
}

// Maps client pixels to fractions of the window with y pointing up. In an 800 by 600 window, pixel
// (400, 599) gives x = 0.5 and y = 1 - 600/600 = 0, while the top row gives y = 1 - 1/600. A zero
// width or height yields (0, 0) instead of a division by zero.
static void Normalise (int32_t px, int32_t py, float * x, float * y) {
    if (!s_pending.width || !s_pending.height) {
        *x = *y = 0;
        return;
    }
    *x = (float)px / (float)s_pending.width;
    *y = 1.0f - (float)(py + 1) / (float)s_pending.height;
}

static void PostMouse (EventContext * context, unsigned id, uint32_t button, uint32_t value, float x, float y,
    uint32_t buttons) {
    EventMouseData data = { button, value, x, y, buttons, s_pending.modifiers };
    Post(context, id, sizeof(data), &data);
}

static void PostChar (EventContext * context, unsigned id, const OsInputRecord & record) {
    EventCharData data = { (uint16_t)record.value, 0, record.value2, s_pending.modifiers };
    Post(context, id, sizeof(data), &data);
}

// The key set and the modifier mask change before the event is built, so a modifier's own press
// already shows its bit and its release no longer does: pressing code 1 with nothing else held
// sends modifiers 2.
static void PostKey (EventContext * context, unsigned id, unsigned code, uint32_t repeat) {
    s_pending.keys.Set(code, id == EVENT_KEY_DOWN);
    if (code < MODIFIER_KEYS) {
        if (id == EVENT_KEY_DOWN)
            s_pending.modifiers |= 1u << code;
        else
            s_pending.modifiers &= ~(1u << code);
    }
    EventKeyData data = { code, repeat, s_pending.modifiers };
    Post(context, id, sizeof(data), &data);
}

// An input-method block: a head whose u32 at countOffset gives the bytes that follow.
// The event carries the head, for a composition one more word with that count, and the
// bytes; the block is freed.
static void PostBlock (EventContext * context, unsigned id, uintptr_t payload, unsigned headBytes, unsigned countOffset,
    bool countWord) {
    const uint8_t * block = (const uint8_t *)payload;
    if (!block) {
        LogMsg(2, "Input-method record for event %u without its block dropped", id);
        return;
    }
    uint32_t count;
    memcpy(&count, block + countOffset, sizeof(count));
    // The limit is reduced rather than the count increased, because adding to a count near the top
    // of 32 bits would wrap and pass the test. This relies on the limit being larger than the head
    // and the count word together.
    if (count > EVENT_RECORD_MAX_BYTES - headBytes - sizeof(count)) {
        LogMsg(2, "Input-method record for event %u dropped: %u bytes", id, count);
        MemFree((void *)block);
        return;
    }
    EventPart parts[] = {
        { headBytes, block },
        { countWord ? (unsigned)sizeof(count) : 0u, &count },
        { count, block + headBytes },
    };
    // The parts point into the block and at a local, and the block is freed on the next line, so
    // the queue must have finished with them when this call returns.
    context->queue.PostParts(id, context->queue.Source(), ARRSIZE(parts), parts);
    MemFree((void *)block);
}

// Drops every button from relative mode at once, unlike ConvertButtonUp, which takes them out one
// by one.
static void EndRelative (EventContext * context) {
    s_pending.relativeButtons = 0;
    OsInputEndRelativeMouse();
    uint32_t show = 1;
    Post(context, EVENT_CURSOR, sizeof(show), &show);
}

// The head's last two words: text bytes and run bytes; the event adds their sum.
static void PostComposition (EventContext * context, uintptr_t payload) {
    const uint8_t * block = (const uint8_t *)payload;
    if (!block)
        return;
    uint32_t sizes[2];
    memcpy(sizes, block + 24, sizeof(sizes));
    // Summed in 64 bits, since two 32-bit sizes can wrap: 0xFFFFFFFF + 2 would come out as 1 and
    // pass the limit.
    uint64_t total = (uint64_t)sizes[0] + sizes[1];
    if (total > EVENT_RECORD_MAX_BYTES) {
        LogMsg(2, "Input-method composition dropped: %llu bytes", (unsigned long long)total);
        MemFree((void *)block);
        return;
    }
    uint32_t count = (uint32_t)total;
    EventPart parts[] = { { 32, block }, { sizeof(count), &count }, { count, block + 32 } };
    context->queue.PostParts(EVENT_IME_COMPOSITION, context->queue.Source(), ARRSIZE(parts), parts);
    MemFree((void *)block);
}

// A release goes out only for a key held in s_pending, which keeps presses and releases paired.
// After ReleaseKeys has let a key go, a late release from the system is therefore swallowed.
static void ConvertKeyUp (EventContext * context, uint32_t code, uint32_t repeat) {
    if (code >= EVENT_KEYS)
        return;
    if (!s_pending.keys.Has(code)) {
        // The system reports Print Screen by its release only.
        if (code != OS_KEY_PRINT_SCREEN)
            return;
        // The press is made up here so that listeners see a full pair; it also sets the key's bit,
        // which the release below clears again.
        PostKey(context, EVENT_KEY_DOWN, code, 0);
    }
    PostKey(context, EVENT_KEY_UP, code, repeat);
}

static void ConvertButtonDown (EventContext * context, const OsInputRecord & record, uint32_t bit) {
    // A zero bit means the button number was out of range. A button already held is not pressed
    // twice.
    if (!bit || (s_pending.buttons & bit))
        return;
    float x = s_pending.x, y = s_pending.y;
    if (s_pending.relativeButtons)
        x = std::numeric_limits<float>::infinity();
    else {
        Normalise(record.x, record.y, &x, &y);
        s_pending.x = x;
        s_pending.y = y;
    }
    s_pending.buttons |= bit;
    PostMouse(context, EVENT_BUTTON_DOWN, record.value, record.value2, x, y, s_pending.buttons);
}

static void ConvertMouseMove (EventContext * context, const OsInputRecord & record) {
    // Here the record holds a movement, not a position. It is scaled by the window size with y
    // negated so that up is positive: 8 pixels right in an 800 pixel wide window gives 0.01. The
    // stored position is left alone, so the release of a relative button reports the last position
    // from before.
    if (s_pending.relativeButtons) {
        float dx = s_pending.width ? (float)record.x / (float)s_pending.width : 0;
        float dy = s_pending.height ? -(float)record.y / (float)s_pending.height : 0;
        PostMouse(context, EVENT_MOUSE_RELATIVE, EVENT_BUTTON_NONE, 0, dx, dy, s_pending.buttons);
        return;
    }
    float x, y;
    Normalise(record.x, record.y, &x, &y);
    // An exact comparison is enough, because the same pixel and window size always give the same
    // floats. After a resize the same pixel may give a new position and so an event.
    if (x == s_pending.x && y == s_pending.y)
        return;
    s_pending.x = x;
    s_pending.y = y;
    PostMouse(context, EVENT_MOUSE_MOVE, EVENT_BUTTON_NONE, 0, x, y, s_pending.buttons);
}

static void ConvertButtonUp (EventContext * context, const OsInputRecord & record, uint32_t bit) {
    if (!bit || !(s_pending.buttons & bit))
        return;
    if (s_pending.relativeButtons & bit) {
        s_pending.relativeButtons &= ~bit;
        // The system leaves relative mode only with the last button that holds it: with mask 3,
        // releasing button 0 leaves 2 and the mode goes on; releasing button 1 then leaves 0 and
        // ends it.
        if (!s_pending.relativeButtons)
            OsInputEndRelativeMouse();
        uint32_t show = 1;
        Post(context, EVENT_CURSOR, sizeof(show), &show);
    }
    else
        Normalise(record.x, record.y, &s_pending.x, &s_pending.y);
    // Cleared before posting so that the event's mask lists only the buttons still down: 5 becomes
    // 1 when button 2 is released.
    s_pending.buttons &= ~bit;
    PostMouse(context, EVENT_BUTTON_UP, record.value, 0, s_pending.x, s_pending.y, s_pending.buttons);
}

// Losing capture means the releases may never arrive, so they are made up here. Each one carries
// an empty button mask, and the pending mask is cleared only after the loop that reads it.
static void ReleaseButtons (EventContext * context) {
    if (s_pending.relativeButtons)
        EndRelative(context);
    for (unsigned button = 0; button < EVENT_BUTTONS; ++button) {
        if (s_pending.buttons & (1u << button))
            PostMouse(context, EVENT_BUTTON_UP, button, 0, s_pending.x, s_pending.y, 0);
    }
    s_pending.buttons = 0;
}

// Keys released while another window has the keyboard are never reported.
static void ReleaseKeys (EventContext * context) {
    for (unsigned key = 0; key < EVENT_KEYS; ++key) {
        if (s_pending.keys.Has(key)) {
            // Sent with no modifiers, whatever was held, and without PostKey; the set and the mask
            // are cleared together after the loop.
            EventKeyData data = { key, 0, 0 };
            Post(context, EVENT_KEY_UP, sizeof(data), &data);
        }
    }
    s_pending.keys = KeySet();
    s_pending.modifiers = 0;
}

// Turns one record into events. The meaning of value, value2, x and y depends on the kind, and for
// the input-method blocks the payload passes to the function that posts and frees it.
void EventOsInputConvert (EventContext * context, const OsInputRecord & record) {
    const uint32_t c = record.value;
    const uint32_t d = record.value2;
    // Zero for numbers that are no button, which the button functions take as a reason to drop the
    // record. The test also keeps the shift in range, since c holds unrelated values for other
    // kinds.
    const uint32_t bit = c < EVENT_BUTTONS ? 1u << c : 0;
    switch (record.kind) {
        case OS_INPUT_CHAR:
            PostChar(context, EVENT_CHAR, record);
            break;
        case OS_INPUT_APP_0:
            Post(context, EVENT_DRIVER_ERROR);
            break;
        case OS_INPUT_APP_1:
            Post(context, EVENT_DEVICE_RESET);
            break;
        case OS_INPUT_IME_CANDIDATE_CHANGE:
        case OS_INPUT_IME_CANDIDATE_OPEN:
            PostBlock(context, record.kind == OS_INPUT_IME_CANDIDATE_CHANGE ? EVENT_IME_CANDIDATES : EVENT_IME_CANDIDATES_OPEN,
                record.payload, 32, 28, false);
            break;
        case OS_INPUT_IME_CANDIDATE_CLOSE:
            Post(context, EVENT_IME_CANDIDATES_CLOSED);
            break;
        case OS_INPUT_IME_CHAR:
            PostChar(context, EVENT_IME_CHAR, record);
            break;
        case OS_INPUT_IME_STATE: {
            s_pending.imeMode = c;
            s_pending.imeLanguage = d;
            EventImeState state = { (uint32_t)record.x, c, d };
            Post(context, EVENT_IME_MODE, sizeof(state), &state);
            break;
        }
        case OS_INPUT_IME_READING:
            PostBlock(context, EVENT_IME_READING, record.payload, 16, 12, false);
            break;
        case OS_INPUT_IME_READING_CLOSE:
            Post(context, EVENT_IME_READING_CLOSED);
            break;
        case OS_INPUT_IME_SELECTION: {
            uint32_t data[3] = { (uint32_t)record.x, c, d };
            Post(context, EVENT_IME_SELECTION, sizeof(data), data);
            break;
        }
        case OS_INPUT_IME_COMPOSITION:
            PostComposition(context, record.payload);
            break;
        case OS_INPUT_KEY_DOWN:
            if (c < EVENT_KEYS)
                PostKey(context, EVENT_KEY_DOWN, c, d);
            break;
        case OS_INPUT_KEY_UP:
            ConvertKeyUp(context, c, d);
            break;
        case OS_INPUT_FOCUS_LOST:
            Post(context, EVENT_FOCUS_LOST);
            break;
        case OS_INPUT_BUTTON_DOWN:
            ConvertButtonDown(context, record, bit);
            break;
        case OS_INPUT_MOUSE_LEAVE:
            Post(context, EVENT_MOUSE_LEAVE);
            break;
        case OS_INPUT_MOUSE_MOVE:
            ConvertMouseMove(context, record);
            break;
        case OS_INPUT_BUTTON_UP:
            ConvertButtonUp(context, record, bit);
            break;
        case OS_INPUT_CAPTURE_LOST:
            ReleaseButtons(context);
            break;
        case OS_INPUT_WHEEL:
            // The wheel is ignored in relative mode, where storing the record's position would
            // overwrite the one kept for the button's release.
            if (s_pending.relativeButtons)
                break;
            Normalise(record.x, record.y, &s_pending.x, &s_pending.y);
            PostMouse(context, EVENT_WHEEL, c, 0, s_pending.x, s_pending.y, s_pending.buttons);
            break;
        case OS_INPUT_MOVED: {
            int32_t data[2] = { record.x, record.y };
            Post(context, EVENT_WINDOW_MOVED, sizeof(data), data);
            break;
        }
        case OS_INPUT_APP_ACTIVATE: {
            // Any non-zero value is reduced to 1, so listeners get a plain 0 or 1.
            uint32_t active = c != 0;
            Post(context, EVENT_ACTIVATE, sizeof(active), &active);
            break;
        }
        case OS_INPUT_WINDOW_ACTIVATE:
            // Only deactivation matters: keys still held are released then, as their real releases
            // would go to another window.
            if (!c)
                ReleaseKeys(context);
            break;
        case OS_INPUT_FOCUS_GAINED:
            Post(context, EVENT_FOCUS_GAINED);
            break;
        case OS_INPUT_RESIZED: {
            // Negative sizes become 0, which Normalise takes as having no size. The pending size
            // changes at once, so later records in the same poll are scaled by it.
            s_pending.width  = record.x > 0 ? (uint32_t)record.x : 0;
            s_pending.height = record.y > 0 ? (uint32_t)record.y : 0;
            EventScreenSize size = { s_pending.width, s_pending.height };
            Post(context, EVENT_RESIZED, sizeof(size), &size);
            break;
        }
        default:
            break;
    }
}

// Pumping stops at the quit message, but the records gathered so far are still converted.
// EVENT_QUIT is posted last, behind the input that came before it.
void EventInputPoll (EventContext * context) {
    bool quit = false;
    bool sawQuit = false;
    while (!sawQuit && OsInputPumpMessage(&quit))
        sawQuit = quit;
    OsInputRecord record;
    while (OsInputGetRecord(&record))
        EventOsInputConvert(context, record);
    if (sawQuit)
        Post(context, EVENT_QUIT);
}

//============================================================================
// Dispatched state
//============================================================================

void EventInputUpdate (unsigned id, unsigned bytes, const void * data) {
    switch (id) {
        case EVENT_KEY_DOWN:
        case EVENT_KEY_UP: {
            EventKeyData key;
            if (bytes != sizeof(key))
                return;
            memcpy(&key, data, sizeof(key));
            s_asyncState.keys.Set(key.code, id == EVENT_KEY_DOWN);
            // The mask is taken whole from the event rather than worked out from the key, so it
            // matches what the listeners of that event see.
            s_asyncState.modifiers = key.modifiers;
            break;
        }
        case EVENT_BUTTON_DOWN:
        case EVENT_MOUSE_MOVE:
        case EVENT_BUTTON_UP:
        case EVENT_WHEEL: {
            EventMouseData mouse;
            if (bytes != sizeof(mouse))
                return;
            memcpy(&mouse, data, sizeof(mouse));
            s_asyncState.x = mouse.x;
            s_asyncState.y = mouse.y;
            s_asyncState.buttonState = mouse.buttons;
            break;
        }
        case EVENT_RESIZED:
            if (bytes == sizeof(s_asyncState.screen))
                memcpy(&s_asyncState.screen, data, sizeof(s_asyncState.screen));
            break;
    }
}

bool EventIsKeyDown (unsigned key) {
    ASSERT(key < EVENT_KEYS);
    return s_asyncState.keys.Has(key);
}

bool EventIsButtonDown (unsigned button) {
    ASSERT(button < EVENT_BUTTONS);
    return (s_asyncState.buttonState & (1u << button)) != 0;
}

EventScreenSize EventGetScreenSize () {
    return s_asyncState.screen;
}

bool EventOsGetKeyToggle (unsigned key) {
    ASSERT(key < EVENT_KEYS);
    return OsInputIsCapsLockOn(key);
}

// Read from the pending state, so a mode change shows as soon as its record is converted, before
// its event is dispatched.
unsigned EventImeGetMode () {
    return s_pending.imeMode;
}

unsigned EventImeGetLanguage () {
    return s_pending.imeLanguage;
}

// Overwrites the stored mode and language without posting an event or calling the system.
void EventImeSetState (const EventImeState & state) {
    s_pending.imeMode = state.mode;
    s_pending.imeLanguage = state.language;
}

// Returns false only when the system refuses relative mode. During playback it reports success and
// leaves the device and the state untouched.
bool EventMouseBeginRelative (unsigned button) {
    EventContext * context = EventContextFromThread();
    if (context->flags & EVENT_CONTEXT_FLAG_PLAYBACK)
        return true;
    ASSERT(s_asyncState.buttonState);
    ASSERT(button < EVENT_BUTTONS);
    // The caller acts on dispatched state, but the button's release may already have been
    // converted and be waiting in the queue. Starting now would leave a mode that no release ends,
    // so nothing is started.
    if (!(s_pending.buttons & (1u << button)))
        return true;
    // A further button joins a mode that is already active without asking the system again. The
    // mask is set only after success, so a refusal leaves no trace.
    if (!s_pending.relativeButtons && !OsInputBeginRelativeMouse())
        return false;
    s_pending.relativeButtons |= 1u << button;
    // Zero hides the cursor; the 1 posted when a relative button is released or capture is lost
    // shows it again.
    uint32_t show = 0;
    Post(context, EVENT_CURSOR, sizeof(show), &show);
    return true;
}
