/*
 * Answers time queries from one of two sources, the platform clock or a record kept in the current
 * property context. A shared mode picks the source; seconds and minutes are derived from
 * TimeGetFileTime, so they follow the mode too. In context mode TimeSetContext must give the
 * record its time before it is advanced or read. Callbacks registered during static initialisation
 * create and destroy the records.
 */
#include "base/rtl/time.h"
#include <atomic>
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/os/win32/exe/exetime.h"

// The time record of a property context.
struct TimeContext {
    uint64_t realTime;      // 0 until set
    unsigned ms;
};

enum { TIME_MODE_START, TIME_MODE_CONTEXT, TIME_MODE_REAL };
// Written by the event framework's thread, read by every thread that reads the time.
static std::atomic<int> s_mode{ TIME_MODE_START };

static void * TimeContextCreate () {
    // Zeroed memory leaves realTime at 0, the mark of an unset record that the asserts below test.
    return MemAlloc(sizeof(TimeContext), MEM_ZERO, "base/rtl/time", __LINE__);
}

static void TimeContextDestroy (void * value) {
    MemFree(value);
}

namespace {
struct TimeRegister {
    TimeRegister () {
        PropRegisterCreateProc(PROP_SLOT_TIME, TimeContextCreate);
        PropRegisterDestroyProc(PROP_SLOT_TIME, TimeContextDestroy);
    }
};
}
static TimeRegister s_register;

// The record that context time comes from, or null for real time.
static TimeContext * ContextTime () {
    // The start mode also ends up with real time, since only TIME_MODE_CONTEXT selects the record.
    if (s_mode.load(std::memory_order_relaxed) != TIME_MODE_CONTEXT)
        return nullptr;
    return (TimeContext *)PropGet(PROP_SLOT_TIME);
}

void TimeUseContextTime () {
    s_mode.store(TIME_MODE_CONTEXT, std::memory_order_relaxed);
}

void TimeUseRealTime () {
    s_mode.store(TIME_MODE_REAL, std::memory_order_relaxed);
}

void TimeSetContext (uint64_t realTime, unsigned milliseconds) {
    TimeContext * context = (TimeContext *)PropGet(PROP_SLOT_TIME);
    ASSERT(context);
    ASSERT(realTime);
    ASSERT(!context->realTime);
    context->realTime = realTime;
    context->ms = milliseconds;
}

unsigned TimeAdvance (unsigned milliseconds) {
    TimeContext * context = (TimeContext *)PropGet(PROP_SLOT_TIME);
    ASSERT(context);
    ASSERT(context->realTime);
    // A millisecond is 10000 file-time units. The cast comes first because a 32-bit product would
    // wrap above 429496 ms, about seven minutes.
    context->realTime += (uint64_t)milliseconds * 10000;
    context->ms += milliseconds;
    return context->ms;
}

unsigned TimeGetMs () {
    if (TimeContext * context = ContextTime()) {
        ASSERT(context->realTime);
        return context->ms;
    }
    return ExeTimeGetMs();
}

unsigned TimeGetRealMs () {
    return ExeTimeGetMs();
}

uint64_t TimeGetFileTime () {
    if (TimeContext * context = ContextTime()) {
        ASSERT(context->realTime);
        return context->realTime;
    }
    return ExeTimeGetFileTime();
}

uint64_t TimeGetSeconds () {
    return TimeFileTimeToSeconds(TimeGetFileTime());
}

unsigned TimeGetMinutes () {
    // 210379680 minutes from 1601 to the 2001 epoch.
    return (unsigned)(TimeGetFileTime() / (60 * TIME_UNITS_PER_SECOND) - 210379680);
}

uint64_t TimeFileTimeToSeconds (uint64_t fileTime) {
    // The arithmetic is unsigned: fileTime must not lie before 2001, or the difference wraps to a
    // huge value.
    return (fileTime - TIME_EPOCH_2001) / TIME_UNITS_PER_SECOND;
}

uint64_t TimeSecondsToFileTime (uint64_t seconds) {
    return seconds * TIME_UNITS_PER_SECOND + TIME_EPOCH_2001;
}

static const uint64_t s_unitSeconds[] = {
    1,          // TIME_UNIT_SECONDS
    60,         // TIME_UNIT_MINUTES
    3600,       // TIME_UNIT_HOURS
    86400,      // TIME_UNIT_DAYS
    604800,     // TIME_UNIT_WEEKS
    2629744,    // TIME_UNIT_MONTHS
    31556926,   // TIME_UNIT_YEARS
};
static_assert(ARRSIZE(s_unitSeconds) == TIME_UNITS, "s_unitSeconds out of step with ETimeUnit");

// Walks down from years to the first unit that fits: 90000 seconds passes over weeks, stops at
// days (86400) and gives 1 day. Unit 0 ends the walk, so 0 seconds gives a count of 0 seconds.
void TimeSplitDuration (uint64_t seconds, TimeDuration * out) {
    ASSERT(out);
    unsigned unit = TIME_UNITS - 1;
    while (unit && s_unitSeconds[unit] > seconds)
        --unit;
    out->unit = (ETimeUnit)unit;
    out->count = (unsigned)(seconds / s_unitSeconds[unit]);
}
