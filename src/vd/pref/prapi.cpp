// The preferences' state and access: readers and writers of the five kinds, the value core
// with its mapped-value cache, the dirty locations and their flush timers, the chat filter
// level, window placements and the graphics detection.
#include "vd/pref/prlocal.h"
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/gr/ddi.h"
#include "engine/gr/grdev.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/game/controls/gmprefmap.h"

namespace {

// How long after a change its location is written, by volatility: windows move often
// and matter little.
const uint32_t s_delay[]        = { 3000, 30000 };
// The largest delay there is, so the minimum taken in PrefMarkDirty picks the volatility's own
// delay when no flush is scheduled yet.
const uint32_t FLUSH_NONE       = 0xFFFFFFFF;

// One override of the mapped-value cache. It is found by the row's key, not by the row's id, so
// FindMapped must be given g_prefValueInfo[id].key.
struct MappedValue {
    uint32_t key;           // the value row's key
    uint32_t stored;        // what the account block carries
};

// Set by PrefSetLoaded. The PrefGet and PrefSet functions that call CheckReady assert it, while
// the PrefStore functions do not, so defaults and loaded data can be put in place first.
bool         s_initialized;
// Positions in each row's value list, not the values themselves; PrefGetEnum translates.
unsigned     s_enums[PREF_ENUMS];
// Any nonzero number means set. Writers compare by truth, so storing 4 over 1 is no change and the
// 1 stays.
uint32_t     s_flags[PREF_FLAGS];
wchar_t      s_strings[PREF_STRINGS][PREF_STRING_CHARS];
// Client values, already clamped. What the account block carries for a mapped row may differ and
// comes from PrefGetStoredValue.
uint32_t     s_values[PREF_VALUES];
PrefWindow   s_windows[PREF_WINDOWS];
uint32_t     s_keys[PREF_KEYS];
// Sorted by key; only rows whose stored value differs from the client value.
TArray<MappedValue> s_mapped;

// Per location.
uint32_t     s_dirtyFlags;
// A set bit says s_firstChange holds the time of a real unsaved change; without it that time is
// only the moment of the last load or reset.
uint32_t     s_pendingFlags;
uint32_t     s_firstChange[PREF_LOCATION_COUNT];     // ms of the first change not yet written
// The delay in ms that was last scheduled, or FLUSH_NONE while nothing waits.
uint32_t     s_flushDelay[PREF_LOCATION_COUNT];

void CheckReady () {
    ASSERT(s_initialized);
}

// The payload is two 32-bit words, id then value. For enums the second word is the index into the
// row's list, not the listed value.
void Broadcast (uint32_t msgId, unsigned id, uint32_t value) {
    uint32_t data[2] = { id, value };
    FrameBroadcastMsg(msgId, data, nullptr);
}

// The message points at the live record, not a copy, so the record must be updated before this is
// called.
void BroadcastWindow (unsigned id) {
    PrefWindowChanged changed = { id, &s_windows[id] };
    FrameBroadcastMsg(UI_MSG_PREF_WINDOW_CHANGED, &changed, nullptr);
}

// The mapping of a mapped value row; asserts that it has one.
void GetMapping (unsigned id, const GmPrefValueMapping ** table, unsigned * count) {
    const PrefValueInfo & info = g_prefValueInfo[id];
    ASSERT(info.getMappingProc);
    // Null and zero to begin with, so a mapping procedure that leaves its outputs alone is caught
    // by the asserts below.
    const GmPrefValueMapping * mappingPtr = nullptr;
    unsigned tableSize = 0;
    info.getMappingProc(id, &mappingPtr, &tableSize);
    ASSERT(mappingPtr);
    ASSERT(tableSize);
    *table = mappingPtr;
    *count = tableSize;
}

// Scans for the first key that is not smaller and reports its position even when the key is
// absent, which is where an insertion keeps the order. With keys 24 and 26 cached, looking for 25
// gives null and position 1; looking for 26 gives the entry and position 1. The pointer holds only
// until the list next changes.
MappedValue * FindMapped (uint32_t key, unsigned * at) {
    unsigned index = 0;
    while (index < s_mapped.Count() && s_mapped[index].key < key)
        ++index;
    *at = index;
    return index < s_mapped.Count() && s_mapped[index].key == key ? s_mapped.At(index) : nullptr;
}

// The cache holds a row's stored value only where it differs from the client value.
void UpdateMapped (unsigned id, uint32_t clientValue) {
    const GmPrefValueMapping * table;
    unsigned count;
    GetMapping(id, &table, &count);
    const GmPrefValueMapping * mappingPtr = table;
    const GmPrefValueMapping * mappingTerm = table + count;
    while (mappingPtr != mappingTerm && (uint32_t)mappingPtr->clientValue != clientValue)
        ++mappingPtr;
    // A client value the row does not have is a program error.
    ASSERT(mappingPtr != mappingTerm);
    const uint32_t key = g_prefValueInfo[id].key;
    unsigned at;
    MappedValue * entry = FindMapped(key, &at);
    if ((uint32_t)mappingPtr->storedValue != clientValue) {
        if (!entry)
            entry = s_mapped.InsertAt(at);
        *entry = { key, (uint32_t)mappingPtr->storedValue };
    }
    else if (entry) {
        // The row now maps to an equal pair. A leftover entry would make PrefGetStoredValue go on
        // returning the previous choice's stored value.
        s_mapped.RemoveAt(at);
    }
}

uint32_t Clamped (unsigned id, uint32_t value) {
    const PrefValueInfo & info = g_prefValueInfo[id];
    return info.clampProc ? info.clampProc(id, value) : value;
}

// Window records come from the archive and the account block as they were stored: a
// value past the rounding's range is the same only as itself (a NaN as nothing).
const float ROUNDED_LIMIT = 0x1FFFFF;
bool SameRounded (float a, float b) {
    if (!(std::fabs(a) <= ROUNDED_LIMIT) || !(std::fabs(b) <= ROUNDED_LIMIT))
        return a == b;
    return MathRoundToInt(a) == MathRoundToInt(b);
}

} // namespace

//===========================================================================
// State and stores
//===========================================================================
bool PrefIsLoaded () {
    return s_initialized;
}

// Ends the loading phase: readers may be used from here on, and marks gathered while loading no
// longer count as unsaved changes.
void PrefSetLoaded () {
    s_initialized = true;
    for (unsigned location = 0; location < PREF_LOCATION_COUNT; ++location) {
        ASSERT(location < ARRSIZE(s_flushDelay));
        // The static zero would win every minimum in PrefMarkDirty and make the first change flush
        // at once.
        s_flushDelay[location] = FLUSH_NONE;
        s_firstChange[location] = TimeGetMs();
    }
    s_dirtyFlags = s_pendingFlags = 0;
}

unsigned PrefGetEnumIndex (unsigned id) {
    ASSERT(id < PREF_ENUMS);
    return s_enums[id];
}

// Like the other PrefStore functions, takes a value without marking its location for writing;
// PrefSetEnum is the one that marks.
void PrefStoreEnumIndex (unsigned id, unsigned index) {
    ASSERT(id < PREF_ENUMS);
    // Keeps the index inside the row's list, on which PrefGetEnum relies: in a row of four values,
    // index 7 becomes 0.
    if (index >= g_prefEnumInfo[id].valueCount)
        index = 0;
    if (s_enums[id] == index)
        return;
    s_enums[id] = index;
    Broadcast(UI_MSG_PREF_ENUM_CHANGED, id, index);
}

void PrefStoreFlag (unsigned id, uint32_t value) {
    ASSERT(id < PREF_FLAGS);
    if ((value != 0) == (s_flags[id] != 0))
        return;
    s_flags[id] = value;
    Broadcast(UI_MSG_PREF_FLAG_CHANGED, id, value);
}

// Neither converts the text nor announces it, unlike the conversion step in PrefSetString.
void PrefStoreString (unsigned id, const wchar_t text[]) {
    ASSERT(id < PREF_STRINGS);
    ASSERT(text);
    StrCopy(s_strings[id], text, PREF_STRING_CHARS);
}

// The core that value writes pass through: clamp, compare, store, bring the mapped cache in step,
// and mark the location if asked. Returns whether the kept value changed. It sends no message;
// PrefSetValue does that itself. For a mapped row the value must be one the mapping lists, or
// UpdateMapped asserts.
bool PrefStoreValue (unsigned id, uint32_t value, bool mark) {
    ASSERT(id < PREF_VALUES);
    // Clamping comes before the comparison, so a request that ends up at the current value changes
    // nothing: with a range of 0 to 100 and 0 kept, asking for 150 yields 0 and returns false.
    value = Clamped(id, value);
    if (value == s_values[id])
        return false;
    s_values[id] = value;
    const PrefValueInfo & info = g_prefValueInfo[id];
    if (info.getMappingProc)
        UpdateMapped(id, value);
    if (mark)
        PrefMarkDirty(info.location, PREF_VOLATILITY_CHANGE);
    return true;
}

// The value in the form the account block carries. No cache entry means the stored and client
// values are equal, so the client value serves for both.
uint32_t PrefGetStoredValue (unsigned id) {
    ASSERT(id < PREF_VALUES);
    const PrefValueInfo & info = g_prefValueInfo[id];
    if (info.getMappingProc) {
        unsigned at;
        if (const MappedValue * entry = FindMapped(info.key, &at))
            return entry->stored;
    }
    return s_values[id];
}

// The reverse of PrefGetStoredValue: turns a stored value into its client value. The result is
// marked as no change, since it is meant to match what is already stored.
void PrefSetStoredValue (unsigned id, uint32_t stored) {
    ASSERT(id < PREF_VALUES);
    uint32_t value = stored;
    if (g_prefValueInfo[id].getMappingProc) {
        const GmPrefValueMapping * table;
        unsigned count;
        GetMapping(id, &table, &count);
        // A stored value the mapping does not list falls back to the first pair, so the assert in
        // UpdateMapped cannot be tripped by unknown stored data.
        value = (uint32_t)table[0].clientValue;
        for (unsigned i = 0; i < count; ++i)
            if ((uint32_t)table[i].storedValue == stored) {
                // If several pairs share a stored value, the first one wins.
                value = (uint32_t)table[i].clientValue;
                break;
            }
    }
    PrefStoreValue(id, value, false);
}

// The first pair of a mapping serves as the row's default; PrefResetAcctDefaults uses it so.
uint32_t PrefGetFirstMapped (unsigned id) {
    const GmPrefValueMapping * table;
    unsigned count;
    GetMapping(id, &table, &count);
    return (uint32_t)table[0].clientValue;
}

// Hands out the live record. Writing through the pointer neither marks the location nor tells the
// interface.
PrefWindow * PrefGetWindowRecord (unsigned id) {
    ASSERT(id < PREF_WINDOWS);
    return &s_windows[id];
}

// A default record has no placement bits and zero coordinates, with the default bit set and the
// open bit according to the table.
void PrefGetDefaultWindow (unsigned id, PrefWindow * window) {
    ASSERT(id < PREF_WINDOWS);
    ASSERT(window);
    const bool open = (g_prefWindowInfo[id].flags & PREF_WINDOW_OPEN_DEFAULT) != 0;
    *window = { open ? PREF_WINDOW_OPEN | PREF_WINDOW_DEFAULT : PREF_WINDOW_DEFAULT, 0, 0, 0, 0 };
}

void PrefStoreWindow (unsigned id, const PrefWindow & window) {
    ASSERT(id < PREF_WINDOWS);
    // Differences that vanish in rounding are dropped here, so the older coordinates stay.
    if (PrefWindowEqual(s_windows[id], window))
        return;
    s_windows[id] = window;
    BroadcastWindow(id);
}

// The map itself, open to writing. After filling it in place, pass the same pointer to
// PrefStoreKeys to put it into effect.
uint32_t * PrefGetKeyMap () {
    return s_keys;
}

void PrefStoreKeys (const uint32_t keys[PREF_KEYS]) {
    ASSERT(keys);
    // Equal pointers mean the map was filled in place, and a copy onto itself is left out.
    if (keys != s_keys)
        MemCopy(s_keys, keys, sizeof(s_keys));
    // Done even when the keys are unchanged, so the frame's remap table follows the map after
    // every store.
    FrameKeySetRemapTable(PREF_KEYS, s_keys);
}

// The flags must match exactly, so two windows at the same place still differ if only one carries
// the open or default bit.
bool PrefWindowEqual (const PrefWindow & a, const PrefWindow & b) {
    return a.flags == b.flags && SameRounded(a.x1, b.x1) && SameRounded(a.y1, b.y1) && SameRounded(a.x2, b.x2)
        && SameRounded(a.y2, b.y2);
}

//===========================================================================
// Dirty locations
//===========================================================================
void PrefMarkDirty (unsigned location, unsigned volatility) {
    // Schedules one flush per location, counted from its first unsaved change, so steady changes
    // cannot put it off for good. With the 30000 ms delay, a change at 0 and another at 20000
    // leave 10000 to go, and the flush still falls at 30000. If the second change has the 3000 ms
    // delay instead, that time has already passed and the delay becomes 0.
    ASSERT(location < PREF_LOCATION_COUNT);
    // A replayed recording changes nothing that is kept.
    if (EventContextIsPlayback())
        return;
    const uint32_t bit = 1u << location;
    const uint32_t now = TimeGetMs();
    uint32_t elapsed = 0;
    if (s_pendingFlags & bit) {
        // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFF00 to
        // 0x100 gives 512.
        elapsed = now - s_firstChange[location];
    }
    else {
        s_pendingFlags |= bit;
        s_firstChange[location] = now;
    }
    ASSERT(volatility < ARRSIZE(s_delay));
    // The comparison guards the unsigned subtraction, which would otherwise turn an overdue flush
    // into an enormous delay.
    const uint32_t remaining = s_delay[volatility] > elapsed ? s_delay[volatility] - elapsed : 0;
    const uint32_t delay = s_flushDelay[location] < remaining ? s_flushDelay[location] : remaining;
    // A change made where no event context runs (start-up on the main thread) waits for
    // the next timer or the flush at shutdown.
    if (EventContextGetActive()) {
        // Location is the timer's key. The old timer goes first so that one timer per location
        // remains, and the new one takes seconds, not milliseconds.
        EventTimerKill(PrefFlushTimer, location);
        EventTimerSet((float)delay / 1000.0f, PrefFlushTimer, location);
    }
    // Set even when no timer could be started, so a later flush still finds the change.
    s_dirtyFlags |= bit;
    s_flushDelay[location] = delay;
}

bool PrefIsDirty (unsigned location) {
    ASSERT(location < PREF_LOCATION_COUNT);
    return (s_dirtyFlags & (1u << location)) != 0;
}

// Forgets the location's unsaved changes without writing them and stops its timer.
// PrefFlushLocation uses it after each attempt to write.
void PrefResetLocation (unsigned location) {
    ASSERT(location < PREF_LOCATION_COUNT);
    const uint32_t bit = 1u << location;
    s_flushDelay[location] = FLUSH_NONE;
    s_firstChange[location] = TimeGetMs();
    s_dirtyFlags &= ~bit;
    s_pendingFlags &= ~bit;
    if (EventContextGetActive())
        EventTimerKill(PrefFlushTimer, location);
}

void PrefFlushLocation (unsigned location) {
    // Callers must not ask for a flush while every location is clean; asking for one clean
    // location while another is dirty simply returns.
    ASSERT(s_dirtyFlags != 0);
    if (!PrefIsDirty(location))
        return;
    bool written;
    switch (location) {
        case PREF_LOCATION_ACCT:
        case PREF_LOCATION_CHAR:
            written = PrefSendBlock(location);
            break;
        case PREF_LOCATION_LOCAL:
            written = PrefSaveLocal();
            break;
        default:
            ASSERT_SWITCH(location);
    }
    // The reset must come before the new mark below. Otherwise the old first-change time would
    // still count, the remaining delay would be 0, and a failing write would be retried without
    // pause.
    PrefResetLocation(location);
    // Not written: the changes stay, and are tried again as if made now.
    if (!written)
        PrefMarkDirty(location, PREF_VOLATILITY_CHANGE);
}

void PrefFlushTimer (const EventHandlerHdr & hdr, const void * data) {
    EventTimerData timer;
    if (hdr.bytes < sizeof(timer) || !data)
        return;
    // Copied into a local so that nothing depends on the alignment of the event data.
    MemCopy(&timer, data, sizeof(timer));
    if (timer.key < PREF_LOCATION_COUNT)
        PrefFlushLocation(timer.key);
}

//===========================================================================
// Readers
//===========================================================================
int32_t PrefGetEnum (unsigned pref) {
    CheckReady();
    ASSERT(pref < PREF_ENUMS);
    return g_prefEnumInfo[pref].values[s_enums[pref]];
}

uint32_t PrefGetFlag (unsigned pref) {
    CheckReady();
    ASSERT(pref < PREF_FLAGS);
    return s_flags[pref];
}

// Points into the live state, so the text changes under the caller when the preference is next
// stored.
const wchar_t * PrefGetString (unsigned pref) {
    CheckReady();
    ASSERT(pref < PREF_STRINGS);
    return s_strings[pref];
}

uint32_t PrefGetValue (unsigned pref) {
    CheckReady();
    ASSERT(pref < PREF_VALUES);
    return s_values[pref];
}

// Uses the clamp as the test: a value is in range if clamping leaves it alone. Rows without a
// clamp accept everything.
bool PrefIsValueInRange (unsigned pref, uint32_t value) {
    ASSERT(pref < PREF_VALUES);
    return Clamped(pref, value) == value;
}

void PrefGetWindow (unsigned pref, PrefWindow * window) {
    CheckReady();
    ASSERT(pref < PREF_WINDOWS);
    ASSERT(window);
    *window = s_windows[pref];
}

// Returns the masked flag bit, so test it for nonzero rather than comparing it with 1.
uint32_t PrefGetWindowVisible (unsigned pref) {
    CheckReady();
    ASSERT(pref < PREF_WINDOWS);
    return s_windows[pref].flags & PREF_WINDOW_OPEN;
}

bool PrefIsWindowDefault (unsigned pref) {
    CheckReady();
    ASSERT(pref < PREF_WINDOWS);
    PrefWindow defaults;
    PrefGetDefaultWindow(pref, &defaults);
    return PrefWindowEqual(s_windows[pref], defaults);
}

const uint32_t * PrefGetKeys () {
    CheckReady();
    return s_keys;
}

unsigned PrefGetChatFilterLevel () {
    CheckReady();
    const unsigned territory = NetCliGetAccountTerritory();
    // Level 3 is decided by the territory before either flag is looked at, so
    // PrefSetChatFilterLevel cannot alter the result here.
    if (territory == 5 || territory == 6)
        return 3;
    // Checked first, so strict wins if both flags are set.
    if (s_flags[PREF_FLAG_CHAT_FILTER_STRICT])
        return 2;
    if (s_flags[PREF_FLAG_CHAT_FILTER_OFF])
        return 0;
    return 1;
}

//===========================================================================
// Writers
//===========================================================================
void PrefSetEnum (unsigned pref, int32_t value) {
    CheckReady();
    ASSERT(pref < PREF_ENUMS);
    const PrefEnumInfo & info = g_prefEnumInfo[pref];
    const unsigned tableCount = info.valueCount;
    ASSERT(tableCount);
    unsigned index = 0;
    for (unsigned i = 0; i < tableCount; ++i)
        if (info.values[i] == value) {
            index = i;
            break;
        }
    if (index == s_enums[pref])
        return;
    s_enums[pref] = index;
    PrefMarkDirty(info.location, PREF_VOLATILITY_CHANGE);
    Broadcast(UI_MSG_PREF_ENUM_CHANGED, pref, index);
}

void PrefSetFlag (unsigned pref, uint32_t value) {
    CheckReady();
    ASSERT(pref < PREF_FLAGS);
    if ((value != 0) == (s_flags[pref] != 0))
        return;
    s_flags[pref] = value;
    PrefMarkDirty(g_prefFlagInfo[pref].location, PREF_VOLATILITY_CHANGE);
    Broadcast(UI_MSG_PREF_FLAG_CHANGED, pref, value);
}

// Levels 2 and 0 each have a flag; any other level clears both and reads back as 1 outside the
// special territories.
void PrefSetChatFilterLevel (unsigned level) {
    PrefSetFlag(PREF_FLAG_CHAT_FILTER_STRICT, level == 2);
    PrefSetFlag(PREF_FLAG_CHAT_FILTER_OFF, level == 0);
}

void PrefSetString (unsigned pref, const wchar_t text[]) {
    CheckReady();
    ASSERT(pref < PREF_STRINGS);
    ASSERT(text);
    const PrefStringInfo & info = g_prefStringInfo[pref];
    // The converter may return this buffer, so it has to live until the copy at the end.
    wchar_t scratch[PREF_STRING_CHARS];
    if (info.convert)
        text = info.convert(text, PREF_STRING_CHARS, scratch);
    // In a row that ignores case, a new text differing only in case counts as the same and the old
    // spelling stays.
    const bool same = (info.flags & PREF_STRING_CASE_SENSITIVE) ? !StrCmp(text, s_strings[pref])
                                                                : !StrCmpI(text, s_strings[pref]);
    if (same)
        return;
    StrCopy(s_strings[pref], text, PREF_STRING_CHARS);
    PrefMarkDirty(info.location, PREF_VOLATILITY_CHANGE);
}

void PrefSetValue (unsigned pref, uint32_t value) {
    CheckReady();
    ASSERT(pref < PREF_VALUES);
    const PrefValueInfo & info = g_prefValueInfo[pref];
    const uint32_t clientValue = value;
    // Strict rows expect callers to pass a value in range: the log records the numbers before the
    // assert. Other rows are quietly clamped in PrefStoreValue.
    if (info.flags & PREF_VALUE_STRICT) {
        ASSERT(info.clampProc);
        const uint32_t clampedValue = info.clampProc(pref, clientValue);
        if (clampedValue != clientValue) {
            LogMsg(2, "Pref: Client value out of range (pref: %u, value: %u, clamped: %u)", pref, clientValue,
                clampedValue);
            ASSERT(clampedValue == clientValue);
        }
    }
    PrefStoreValue(pref, clientValue, true);
    // Sent even when nothing changed, and with the kept value rather than the requested one: a
    // CameraFov of 120, outside 50 to 100, is announced as 50.
    Broadcast(UI_MSG_PREF_VALUE_CHANGED, pref, s_values[pref]);
}

void PrefSetWindow (unsigned pref, const PrefWindow & window) {
    CheckReady();
    ASSERT(pref < PREF_WINDOWS);
    if (PrefWindowEqual(s_windows[pref], window))
        return;
    s_windows[pref] = window;
    PrefMarkDirty(g_prefWindowInfo[pref].location, PREF_VOLATILITY_WINDOW);
    BroadcastWindow(pref);
}

void PrefSetWindowVisible (unsigned pref, bool open) {
    ASSERT(pref < PREF_WINDOWS);
    PrefWindow & window = s_windows[pref];
    if (((window.flags & PREF_WINDOW_OPEN) != 0) == open)
        return;
    // Touches the open bit alone, so placement and the default bit stay as they were.
    window.flags = open ? window.flags | PREF_WINDOW_OPEN : window.flags & ~PREF_WINDOW_OPEN;
    PrefMarkDirty(g_prefWindowInfo[pref].location, PREF_VOLATILITY_WINDOW);
    BroadcastWindow(pref);
}

void PrefResetWindow (unsigned pref) {
    CheckReady();
    ASSERT(pref < PREF_WINDOWS);
    PrefWindow defaults;
    PrefGetDefaultWindow(pref, &defaults);
    if (PrefWindowEqual(s_windows[pref], defaults))
        return;
    s_windows[pref] = defaults;
    PrefMarkDirty(g_prefWindowInfo[pref].location, PREF_VOLATILITY_WINDOW);
    BroadcastWindow(pref);
}

void PrefSetKeys (unsigned count, const uint32_t keys[]) {
    CheckReady();
    ASSERT(count == PREF_KEYS);
    ASSERT(keys);
    if (!MemCmp(keys, s_keys, sizeof(s_keys)))
        return;
    MemCopy(s_keys, keys, sizeof(s_keys));
    // The key map has no row in a table, so its location is named here.
    PrefMarkDirty(PREF_LOCATION_ACCT, PREF_VOLATILITY_CHANGE);
    FrameKeySetRemapTable(PREF_KEYS, s_keys);
}

//===========================================================================
// Placements: record bit 1 is the placement's form bit, 2 and 4 its left and right, 3 and 5
// its top and bottom; a, b, c, d are x1, y2, x2, y1.
//===========================================================================
namespace {

struct BitPair {
    uint32_t record, placement;
};
const BitPair s_placementBits[] = {
    { 0x02, FRAME_PLACE_FORM },
    { 0x04, FRAME_PLACE_LEFT },
    { 0x20, FRAME_PLACE_BOTTOM },
    { 0x10, FRAME_PLACE_RIGHT },
    { 0x08, FRAME_PLACE_TOP },
};
// The union of the record column above: 0x02, 0x04, 0x08, 0x10 and 0x20. A new pair must be added
// here too, or its bit would never be cleared in PrefWindowFromPlacement.
const uint32_t RECORD_PLACEMENT_BITS = 0x3E;

} // namespace

void PrefWindowToPlacement (const PrefWindow & window, FramePlacement * position) {
    ASSERT(position);
    FramePlacement * placement = position;
    placement->flags = 0;
    for (const BitPair & bits : s_placementBits)
        if (window.flags & bits.record)
            placement->flags |= bits.placement;
    placement->a = window.x1;
    placement->b = window.y2;
    placement->c = window.x2;
    placement->d = window.y1;
}

// Only fills the output record; the preference changes when the caller stores it. The copy of the
// current record supplies the bits a placement does not have, such as the open bit.
void PrefWindowFromPlacement (unsigned pref, const FramePlacement & placement, PrefWindow * window) {
    ASSERT(window);
    ASSERT(pref < PREF_WINDOWS);
    *window = s_windows[pref];
    window->flags &= ~RECORD_PLACEMENT_BITS;
    for (const BitPair & bits : s_placementBits)
        if (placement.flags & bits.placement)
            window->flags |= bits.record;
    window->x1 = placement.a;
    window->y2 = placement.b;
    window->x2 = placement.c;
    window->y1 = placement.d;
}

//===========================================================================
// Graphics detection
//===========================================================================
namespace {

const uint32_t CAPS_HARDWARE   = 0x100;
const uint32_t CAPS_SHADERS    = 0x8000;
const uint32_t CAPS_POST       = 0x800000;

} // namespace

void PrefDetectGraphics (bool useDevice, PrefGraphics * result) {
    ASSERT(result);
    // Memory is in bytes. The rounding below widens it to 64 bits, so a count of 0xFFFFFFFF gives
    // 4096 MB instead of wrapping to 0.
    uint32_t caps = 0, memory = 0;
    // The adapter query does not supply these two. At 1 they allow reflections up to level 2 and
    // the better shadows, but keep advancedShaders off, which needs 2.
    int32_t a = 1, b = 1;
    if (useDevice) {
        caps   = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
        memory = GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY);
        a      = (int32_t)GrDeviceGetMetric(nullptr, GR_METRIC_COMPAT_CLASS);
        b      = (int32_t)GrDeviceGetMetric(nullptr, GR_METRIC_COMPAT_SUBCLASS);
    }
    else {
        GrDeviceGetAdapterInfo(DDI_INTERFACE_DEFAULT, 0, 0, nullptr, &caps, &memory);
    }
    // Megabytes, rounded to nearest.
    const uint32_t mb = (uint32_t)(((uint64_t)memory + 0x80000) >> 20);
    const bool hardware = (caps & CAPS_HARDWARE) != 0;
    const bool shaders  = (caps & CAPS_SHADERS) != 0;

    result->reflections = !hardware || mb < 32 ? 0 : b >= 2 ? 3 : b == 1 ? 2 : 1;
    // With hardware and a nonzero class, 16 to 32 MB gives 2, and more than 32 MB together with
    // shaders gives 3. Exactly 32 MB stays at 2.
    result->terrainQuality = mb >= 16 && hardware && (a || b) ? (mb > 32 && shaders ? 3 : 2) : 1;
    result->shadowQuality = mb > 32 && b >= 1 ? 2 : 1;
    result->postProcess = shaders && mb >= 64 && (caps & CAPS_POST) && a >= 1;
    result->advancedShaders = (caps & (CAPS_SHADERS | CAPS_POST)) == (CAPS_SHADERS | CAPS_POST) && a >= 2;
    // Runs the other way from the levels above: less memory gives a higher number, with 8 MB at 2,
    // 16 MB at 1 and 17 MB at 0.
    result->textureLod = mb <= 8 ? 2 : mb <= 16 ? 1 : 0;
}
