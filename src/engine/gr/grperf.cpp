// Performance counters with their one-second frame history, and the trace of slow
// pixel conversions.
#include "engine/gr/grperf.h"
#include <windows.h>
#include "engine/gr/grlocal.h"
#include "engine/gr/img/imgblt.h"
#include "base/rtl/err.h"
#include "base/rtl/list.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"

namespace {

// The least age of a snapshot, in milliseconds, before GrPerfEndFrame may drop the ones older than
// it.
const unsigned HISTORY_MS = 1000;

// The counters the driver feeds through DdiPerfAddCounter.
const uint32_t DRIVER_COUNTERS = (1u << GR_COUNTER_DRAW_CALLS) | (1u << GR_COUNTER_MATERIALS)
    | (1u << GR_COUNTER_MATERIAL_PASSES) | (1u << GR_COUNTER_VERTICES_HARDWARE_TRANSFORM)
    | (1u << GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM) | (1u << GR_COUNTER_VIDMEM_RESOURCES)
    | (1u << GR_COUNTER_VIDMEM_TOTAL);

// A snapshot of the counters at the end of a frame.
struct GrPerfFrame {
    // The single link means a node is in one list at a time; linking it to the tail of one list is
    // what takes it out of the other.
    TLink<GrPerfFrame> link;
    uint32_t           counter[GR_COUNTERS];
    uint32_t           stat[GR_STATS];
    unsigned           ms;                  // TimeGetMs when recorded
};

// Snapshots move between the two lists instead of being freed, so once the history has reached its
// length, recording a frame usually needs no allocation.
struct GrPerfState {
    TList<GrPerfFrame> m_frameList;         // oldest first, never empty
    TList<GrPerfFrame> m_freeList;          // recycled nodes

    GrPerfState () {
        m_frameList.SetLinkOffset(&GrPerfFrame::link);
        m_freeList.SetLinkOffset(&GrPerfFrame::link);
    }
    ~GrPerfState () {
        // The loop ends because deleting a node also unlinks it, which gives the list a new head
        // each time.
        while (GrPerfFrame * frame = m_frameList.Head())
            delete frame;
        while (GrPerfFrame * frame = m_freeList.Head())
            delete frame;
    }
};

// Running totals that neither startup nor shutdown resets. Readers take unsigned differences
// between them, which stay right when a total wraps once.
uint32_t      s_counters[GR_COUNTERS];
uint32_t      s_stats[GR_STATS];
GrPerfState * s_perf;

// The steps' clock: ticks charged to each step, the current step and since when.
uint64_t s_stepTicks[GR_STATS];
uint32_t s_step = GR_STAT_US_OTHER;
// Zero until the first charge, which then only starts the clock.
int64_t  s_stepSince;
int64_t  s_tickRate;

int64_t StepNow () {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// Adds the time since the last charge to the current step, so it has to run before s_step changes;
// otherwise the time would go to the wrong step. A clock reading that isn't later than the last
// one adds nothing.
void ChargeStep () {
    const int64_t now = StepNow();
    if (s_stepSince && now > s_stepSince)
        s_stepTicks[s_step] += (uint64_t)(now - s_stepSince);
    s_stepSince = now;
}

// Appends a snapshot of all totals. Whole seconds and the remainder are converted separately, so
// that the multiplication by a million can't overflow on large tick counts: at 10,000,000 ticks a
// second, 25,000,000 ticks give 2,000,000 + 500,000 microseconds.
void RecordFrame () {
    GrPerfFrame * frame = s_perf->m_freeList.Head();
    if (!frame)
        frame = new GrPerfFrame;
    memcpy(frame->counter, s_counters, sizeof(s_counters));
    // Asked for once and kept. The fallback of 1 keeps the divisions below from dividing by zero.
    if (!s_tickRate) {
        LARGE_INTEGER rate;
        s_tickRate = QueryPerformanceFrequency(&rate) && rate.QuadPart > 0 ? rate.QuadPart : 1;
    }
    // Running totals in microseconds, wrapping like the counters.
    for (uint32_t step = GR_STAT_FIRST_STEP; step < GR_STATS; ++step)
        s_stats[step] = (uint32_t)(s_stepTicks[step] / (uint64_t)s_tickRate * 1000000u
            + s_stepTicks[step] % (uint64_t)s_tickRate * 1000000u / (uint64_t)s_tickRate);
    memcpy(frame->stat, s_stats, sizeof(s_stats));
    frame->ms = TimeGetMs();
    s_perf->m_frameList.LinkTail(frame);
}

} // namespace

// The first snapshot is what makes the frame list non-empty, which GrPerfEndFrame and the readers
// depend on.
void IGrPerfStartup () {
    s_perf = new GrPerfState;
    RecordFrame();
}

void IGrPerfShutdown () {
    delete s_perf;
    s_perf = nullptr;
}

void IGrPerfAddCounter (uint32_t counter, uint32_t delta) {
    ASSERT(counter < GR_COUNTERS);
    s_counters[counter] += delta;
}

void DdiPerfAddCounter (uint32_t counter, uint32_t delta) {
    ASSERT(counter < GR_COUNTERS && (DRIVER_COUNTERS & (1u << counter)));
    s_counters[counter] += delta;
}

// Takes only the counted stats. The step entries are overwritten from the tick totals at each
// snapshot, so an amount added there would be lost.
void GrPerfAddStat (uint32_t stat, uint32_t amount) {
    ASSERT(stat < GR_STAT_FIRST_STEP);
    s_stats[stat] += amount;
}

// Steps nest through the returned value, with no stack here. After 3 ms in one step, 2 ms in a
// nested one and 1 ms back in the first, the first is charged 4 ms and the nested one 2 ms.
uint32_t GrPerfEnterStep (uint32_t step) {
    ASSERT(step >= GR_STAT_FIRST_STEP && step < GR_STATS);
    ChargeStep();
    const uint32_t previous = s_step;
    s_step = step;
    return previous;
}

void GrPerfLeaveStep (uint32_t previous) {
    ASSERT(previous >= GR_STAT_FIRST_STEP && previous < GR_STATS);
    ChargeStep();
    s_step = previous;
}

// The running step is charged first so that its time up to now falls into this frame's snapshot;
// the step stays current into the next frame.
void GrPerfEndFrame () {
    ChargeStep();
    const uint32_t * counter = s_counters;
    TList<GrPerfFrame> & m_frameList = s_perf->m_frameList;
    ++s_counters[GR_COUNTER_FRAMES];
    // Frames are counted here alone, so the total is one ahead of the last snapshot until
    // RecordFrame runs.
    ASSERT(counter[GR_COUNTER_FRAMES] == m_frameList.Tail()->counter[GR_COUNTER_FRAMES] + 1);
    RecordFrame();

    // Keep the newest frame recorded at least a second ago as the oldest, so that the
    // history spans at least a second once it is that old.
    const unsigned now = TimeGetMs();
    // With snapshots at 0, 600, 1050 and 1700 ms and now 1700, the one at 0 goes because the next
    // is 1100 ms old; 600 stays because 1050 is only 650 ms old. The signed difference keeps the
    // test right when the millisecond clock wraps, and the last remaining snapshot is never
    // dropped.
    for (;;) {
        GrPerfFrame * oldest = m_frameList.Head();
        GrPerfFrame * next   = m_frameList.Next(oldest);
        if (!next || (int)(now - next->ms) < (int)HISTORY_MS)
            break;
        s_perf->m_freeList.LinkTail(oldest);
    }
}

namespace {

const uint32_t * FrameValues (const GrPerfFrame * frame, bool stats) {
    return stats ? frame->stat : frame->counter;
}

// A running total over a period, from the frame history.
uint32_t PeriodValue (bool stats, const uint32_t current[], uint32_t index, uint32_t period) {
    ASSERT(period < GR_PERIODS);
    const TList<GrPerfFrame> & frameList = s_perf->m_frameList;
    const GrPerfFrame * newest = frameList.Tail();
    const GrPerfFrame * oldest = frameList.Head();
    const GrPerfFrame * prev   = frameList.Prev(newest);
    // With only the startup snapshot, the last frame's value becomes 0.
    if (!prev)
        prev = newest;
    const uint32_t newestValue = FrameValues(newest, stats)[index];
    switch (period) {
        case GR_PERIOD_AVERAGE: {
            // The frame count comes from the counters even when a stat is read. An average needs
            // at least one frame ended since startup, or the divisor would be zero.
            const uint32_t frames = newest->counter[GR_COUNTER_FRAMES] - oldest->counter[GR_COUNTER_FRAMES];
            ASSERT(frames);
            // Adding half the divisor rounds to nearest: a growth of 10 over 4 frames gives (10 +
            // 2) / 4 = 3.
            return (newestValue - FrameValues(oldest, stats)[index] + frames / 2) / frames;
        }
        case GR_PERIOD_CURRENT:     return current[index] - newestValue;
        case GR_PERIOD_LAST_FRAME:  return newestValue - FrameValues(prev, stats)[index];
        case GR_PERIOD_LAST_SECOND: return newestValue - FrameValues(oldest, stats)[index];
        case GR_PERIOD_TOTAL:       return newestValue;
        default: ASSERT_SWITCH(period);
    }
}

} // namespace

uint32_t GrPerfGetCounter (uint32_t counter, uint32_t period) {
    ASSERT(counter < GR_COUNTERS);
    return PeriodValue(false, s_counters, counter, period);
}

uint32_t GrPerfGetStat (uint32_t stat, uint32_t period) {
    ASSERT(stat < GR_STATS);
    return PeriodValue(true, s_stats, stat, period);
}

void DdiTrace (const char []) {
}

void GrPerfTraceNoBlitter (const char [], int, const char caller[], EGrFormat destFormat, EGrFormat sourceFormat,
                           uint32_t bltFlags) {
    char text[256];
    // The text names the source format first, the reverse of the parameter order.
    StrPrintfA(text, ARRSIZE(text), "%s: No direct blitter for conversion from %S to %S%s%s%s", caller,
        ImgFmtGetName(sourceFormat), ImgFmtGetName(destFormat),
        (bltFlags & GR_BLT_BLEND) ? " (blending)" : "",
        (bltFlags & GR_BLT_PRESERVE_DEST_RGB) ? " (preserve rgb)" : "",
        (bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) ? " (preserve alpha)" : "");
    DdiTrace(text);
}
