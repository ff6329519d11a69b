// Performance counters with their one-second frame history, and the trace of slow
// pixel conversions.
#include "engine/gr/grperf.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/img/imgblt.h"
#include "base/rtl/err.h"
#include "base/rtl/list.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"

namespace {

const unsigned HISTORY_MS = 1000;

// The counters the driver feeds through DdiPerfAddCounter.
const uint32_t DRIVER_COUNTERS = (1u << GR_COUNTER_DRAW_CALLS) | (1u << GR_COUNTER_MATERIALS)
    | (1u << GR_COUNTER_MATERIAL_PASSES) | (1u << GR_COUNTER_VERTICES_HARDWARE_TRANSFORM)
    | (1u << GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM) | (1u << GR_COUNTER_VIDMEM_RESOURCES)
    | (1u << GR_COUNTER_VIDMEM_TOTAL);

// A snapshot of the counters at the end of a frame.
struct GrPerfFrame {
    TLink<GrPerfFrame> link;
    uint32_t           counter[GR_COUNTERS];
    unsigned           ms;                  // TimeGetMs when recorded
};

struct GrPerfState {
    TList<GrPerfFrame> m_frameList;         // oldest first, never empty
    TList<GrPerfFrame> m_freeList;          // recycled nodes

    GrPerfState () {
        m_frameList.SetLinkOffset(&GrPerfFrame::link);
        m_freeList.SetLinkOffset(&GrPerfFrame::link);
    }
    ~GrPerfState () {
        while (GrPerfFrame * frame = m_frameList.Head())
            delete frame;
        while (GrPerfFrame * frame = m_freeList.Head())
            delete frame;
    }
};

uint32_t      s_counters[GR_COUNTERS];
GrPerfState * s_perf;

void RecordFrame () {
    GrPerfFrame * frame = s_perf->m_freeList.Head();
    if (!frame)
        frame = new GrPerfFrame;
    memcpy(frame->counter, s_counters, sizeof(s_counters));
    frame->ms = TimeGetMs();
    s_perf->m_frameList.LinkTail(frame);
}

} // namespace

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

void GrPerfEndFrame () {
    const uint32_t * counter = s_counters;
    TList<GrPerfFrame> & m_frameList = s_perf->m_frameList;
    ++s_counters[GR_COUNTER_FRAMES];
    ASSERT(counter[GR_COUNTER_FRAMES] == m_frameList.Tail()->counter[GR_COUNTER_FRAMES] + 1);
    RecordFrame();

    // Keep the newest frame recorded at least a second ago as the oldest, so that the
    // history spans at least a second once it is that old.
    const unsigned now = TimeGetMs();
    for (;;) {
        GrPerfFrame * oldest = m_frameList.Head();
        GrPerfFrame * next   = m_frameList.Next(oldest);
        if (!next || (int)(now - next->ms) < (int)HISTORY_MS)
            break;
        s_perf->m_freeList.LinkTail(oldest);
    }
}

uint32_t GrPerfGetCounter (uint32_t counter, uint32_t period) {
    ASSERT(counter < GR_COUNTERS);
    ASSERT(period < GR_PERIODS);
    const TList<GrPerfFrame> & frameList = s_perf->m_frameList;
    const GrPerfFrame * newest = frameList.Tail();
    const GrPerfFrame * oldest = frameList.Head();
    const GrPerfFrame * prev   = frameList.Prev(newest);
    if (!prev)
        prev = newest;
    switch (period) {
        case GR_PERIOD_AVERAGE: {
            const uint32_t frames = newest->counter[GR_COUNTER_FRAMES] - oldest->counter[GR_COUNTER_FRAMES];
            ASSERT(frames);
            return (newest->counter[counter] - oldest->counter[counter] + frames / 2) / frames;
        }
        case GR_PERIOD_CURRENT:     return s_counters[counter] - newest->counter[counter];
        case GR_PERIOD_LAST_FRAME:  return newest->counter[counter] - prev->counter[counter];
        case GR_PERIOD_LAST_SECOND: return newest->counter[counter] - oldest->counter[counter];
        case GR_PERIOD_TOTAL:       return newest->counter[counter];
        default: ASSERT_SWITCH(period);
    }
}

void DdiTrace (const char []) {
}

void GrPerfTraceNoBlitter (const char [], int, const char caller[], EGrFormat destFormat, EGrFormat sourceFormat,
                           uint32_t bltFlags) {
    char text[256];
    StrPrintfA(text, ARRSIZE(text), "%s: No direct blitter for conversion from %S to %S%s%s%s", caller,
        ImgFmtGetName(sourceFormat), ImgFmtGetName(destFormat),
        (bltFlags & GR_BLT_BLEND) ? " (blending)" : "",
        (bltFlags & GR_BLT_PRESERVE_DEST_RGB) ? " (preserve rgb)" : "",
        (bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) ? " (preserve alpha)" : "");
    DdiTrace(text);
}
