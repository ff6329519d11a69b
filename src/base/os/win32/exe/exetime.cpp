#include <windows.h>
#include <mmsystem.h>
#include <atomic>
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/exe/exe_local.h"
#include "base/rtl/err.h"

// 0 until chosen; a chosen offset is odd, so never 0.
static std::atomic<unsigned> s_offset;

unsigned ExeTimeOffsetFor (unsigned t) {
    // Start just below 0x80000000 or just below the wrap through 0 (bit 7 of t picks
    // which), so that code comparing times without a signed difference fails early.
    unsigned start = (t & 0xFFFF) + ((t & 0x80) ? 0x7FFF0000u : 0xFFFF0000u);
    return (start - t) | 1;
}

static unsigned ChooseOffset () {
    unsigned offset = ExeTimeOffsetFor(timeGetTime());
    s_offset.store(offset, std::memory_order_relaxed);
    return offset;
}

// Chosen before main, while the process has one thread.
[[maybe_unused]] static const unsigned s_offsetAtStart = ChooseOffset();

unsigned ExeTimeGetMs () {
    unsigned offset = s_offset.load(std::memory_order_relaxed);
    if (!offset)
        offset = ChooseOffset();
    return timeGetTime() + offset;
}

void ExeTimeSkip (unsigned ms) {
    const unsigned offset = s_offset.load(std::memory_order_relaxed) + ms;
    s_offset.store(offset ? offset : 1, std::memory_order_relaxed);   // 0 means not chosen
}

uint64_t ExeTimeGetFileTime () {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
}

unsigned ExeTimePeriodFor (unsigned minPeriod, unsigned maxPeriod) {
    unsigned period = minPeriod < 1 ? 1 : minPeriod;
    return period > maxPeriod ? maxPeriod : period;
}

unsigned ExeTimePeriodBegin () {
    TIMECAPS caps;
    if (timeGetDevCaps(&caps, sizeof(caps)) != TIMERR_NOERROR)
        return 0;
    unsigned period = ExeTimePeriodFor(caps.wPeriodMin, caps.wPeriodMax);
    return timeBeginPeriod(period) == TIMERR_NOERROR ? period : 0;
}

void ExeTimePeriodEnd (unsigned period) {
    if (period)
        timeEndPeriod(period);
}

void ExeHiResClockInit (ExeHiResClock * clock) {
    LARGE_INTEGER value;
    BOOL result = QueryPerformanceFrequency(&value);
    ASSERT(result);
    clock->frequency = (uint64_t)value.QuadPart;
    result = QueryPerformanceCounter(&value);
    ASSERT(result);
    clock->baseCounter = (uint64_t)value.QuadPart;
    clock->baseMs = ExeTimeGetMs();
    clock->lastMs = clock->baseMs;
}

unsigned ExeHiResClockUpdate (ExeHiResClock * clock, uint64_t counter, unsigned nowMs) {
    unsigned g = (unsigned)(((counter - clock->baseCounter) * 1000) / clock->frequency);
    unsigned d = nowMs - clock->baseMs;
    if (g - d <= 100 || d - g <= 100) {
        unsigned result = clock->baseMs + g;
        clock->lastMs = result;
        if (g > 1000 && d > 1000) {
            // Rebase a second at a time so the product above never grows large.
            clock->baseCounter += clock->frequency;
            clock->baseMs += 1000;
        }
        return result;
    }
    // The counter jumped against the multimedia timer: follow the timer, never back.
    unsigned result = (clock->lastMs - nowMs < 0x7FFFFFFF) ? clock->lastMs : nowMs;
    clock->baseCounter = counter;
    clock->baseMs = result;
    clock->lastMs = result;
    return result;
}

unsigned ExeHiResClockRead (ExeHiResClock * clock) {
    LARGE_INTEGER counter;
    BOOL result = QueryPerformanceCounter(&counter);
    ASSERT(result);
    return ExeHiResClockUpdate(clock, (uint64_t)counter.QuadPart, ExeTimeGetMs());
}
