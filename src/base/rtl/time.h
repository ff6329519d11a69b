// Time for game code: real time from the platform clocks, or the time of the current
// property context, which the event framework advances once per turn so that every
// reader in a turn (and a replay) sees the same time. Calendar values count from
// 2001-01-01 00:00:00 UTC.
#pragma once
#include <cstdint>

const uint64_t TIME_EPOCH_2001       = 126227808000000000ull;   // in file-time units
const uint64_t TIME_UNITS_PER_SECOND = 10000000;                // file time: 100 ns units

// Which clock TimeGetMs and TimeGetFileTime read; set by the event framework.
void TimeUseContextTime ();
void TimeUseRealTime ();

// The current property context's time: set once (realTime not 0), then advanced.
void     TimeSetContext (uint64_t realTime, unsigned milliseconds);
unsigned TimeAdvance (unsigned milliseconds);      // returns the new millisecond value

// Milliseconds that wrap at 32 bits: compare by difference, (int)(now - then).
unsigned TimeGetMs ();
unsigned TimeGetRealMs ();                         // the platform clock in every mode
uint64_t TimeGetFileTime ();                       // 100 ns units since 1601-01-01 UTC
uint64_t TimeGetSeconds ();                        // since the 2001 epoch
unsigned TimeGetMinutes ();                        // since the 2001 epoch
uint64_t TimeFileTimeToSeconds (uint64_t fileTime);
uint64_t TimeSecondsToFileTime (uint64_t seconds);

enum ETimeUnit {
    TIME_UNIT_SECONDS,
    TIME_UNIT_MINUTES,
    TIME_UNIT_HOURS,
    TIME_UNIT_DAYS,
    TIME_UNIT_WEEKS,
    TIME_UNIT_MONTHS,
    TIME_UNIT_YEARS,
    TIME_UNITS
};
struct TimeDuration {
    ETimeUnit unit;
    unsigned  count;
};
// The largest unit not longer than seconds (seconds below 60), counted rounded down.
void TimeSplitDuration (uint64_t seconds, TimeDuration * out);
