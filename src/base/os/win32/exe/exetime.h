// Platform clocks: the process's millisecond counter, the system time as a file time
// and a smoothed high-resolution clock on the same millisecond scale.
#pragma once
#include <cstdint>

// Milliseconds on the process's own scale. Starts within 65536 ms of crossing
// 0x80000000 or 0 so that every run meets a wrap early: compare two readings only by
// their signed difference, (int)(now - then). Any thread.
unsigned ExeTimeGetMs ();

// System time in 100-nanosecond units since 1601-01-01 00:00 UTC. Any thread.
uint64_t ExeTimeGetFileTime ();

// The offset that ExeTimeGetMs adds to a multimedia-timer reading t (always odd).
unsigned ExeTimeOffsetFor (unsigned t);

// The multimedia timer period that main asks for, from the device's range: its minimum,
// at least 1 ms and at most its maximum.
unsigned ExeTimePeriodFor (unsigned minPeriod, unsigned maxPeriod);
// main: sets the timer resolution to that period; returns it, or 0 when the device gave no
// capabilities or refused it (then nothing was changed).
unsigned ExeTimePeriodBegin ();
// Restores what ExeTimePeriodBegin set; 0 does nothing.
void     ExeTimePeriodEnd (unsigned period);

// Performance counter kept honest by ExeTimeGetMs; one per thread.
struct ExeHiResClock {
    uint64_t frequency;     // counter ticks per second
    uint64_t baseCounter;   // counter value at baseMs
    unsigned baseMs;        // an ExeTimeGetMs reading
    unsigned lastMs;        // the last result; the clock never goes back past it
};

void     ExeHiResClockInit (ExeHiResClock * clock);
unsigned ExeHiResClockRead (ExeHiResClock * clock);     // ExeTimeGetMs scale

// One reading given both clocks' values: the step behind ExeHiResClockRead.
unsigned ExeHiResClockUpdate (ExeHiResClock * clock, uint64_t counter, unsigned nowMs);
