/*
 * Checks the time functions against fixed numbers and the machine's own clocks. The conversions
 * between seconds since 2001 and 100-nanosecond file times are compared with the system calendar.
 * The rest switch between real time and the time held in a PropContext, which must be created,
 * made current and given a start time before context mode can read it. Tests that turn context
 * mode on in this process turn real time back on before they end, since the mode outlives the call
 * that sets it.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include "base/rtl/time.h"
#include "base/rtl/prop.h"
#include "base/os/win32/exe/exetime.h"

// The cases sit on both sides of the unit limits. A month begins at 2629744 s, a twelfth of
// 31556926 rounded up, so 31556925 s still splits into 11 months; with 2629743 it would come to 12
// months, just short of a year.
TEST(Time, SplitDuration) {
    static const struct Case { uint64_t seconds; ETimeUnit unit; unsigned count; } s_cases[] = {
        { 0,               TIME_UNIT_SECONDS, 0 },
        { 59,              TIME_UNIT_SECONDS, 59 },
        { 60,              TIME_UNIT_MINUTES, 1 },
        { 3599,            TIME_UNIT_MINUTES, 59 },
        { 3600,            TIME_UNIT_HOURS,   1 },
        { 86399,           TIME_UNIT_HOURS,   23 },
        { 86400 * 6 + 1,   TIME_UNIT_DAYS,    6 },
        { 604800 * 4,      TIME_UNIT_WEEKS,   4 },
        { 2629743,         TIME_UNIT_WEEKS,   4 },
        { 2629744,         TIME_UNIT_MONTHS,  1 },
        { 31556925,        TIME_UNIT_MONTHS,  11 },
        { 31556926 * 3ull, TIME_UNIT_YEARS,   3 },
    };
    for (const Case & c : s_cases) {
        TimeDuration d;
        TimeSplitDuration(c.seconds, &d);
        EXPECT_EQ(c.unit, d.unit) << c.seconds;
        EXPECT_EQ(c.count, d.count) << c.seconds;
    }
}

TEST(Time, EpochConversions) {
    EXPECT_EQ(0x01C07385C89DC000ull, TIME_EPOCH_2001);
    EXPECT_EQ(TIME_EPOCH_2001, TimeSecondsToFileTime(0));
    EXPECT_EQ(0u, TimeFileTimeToSeconds(TIME_EPOCH_2001));
    // 2024-03-01 12:00:00 UTC, from the system's own calendar conversion.
    SYSTEMTIME st = { 2024, 3, 5, 1, 12, 0, 0, 0 };
    // The third SYSTEMTIME field is the day of the week, so 5 is Friday and the 1 after it is the
    // day of the month.
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    uint64_t fileTime = ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
    // 8460 days from 2001-01-01 to 2024-03-01: 23 years with 5 leap days, then January and
    // February of the leap year 2024.
    uint64_t seconds = (23ull * 365 + 5 + 31 + 29) * 86400 + 12 * 3600;
    EXPECT_EQ(seconds, TimeFileTimeToSeconds(fileTime));
    EXPECT_EQ(fileTime, TimeSecondsToFileTime(seconds));
    // Part of a second rounds down.
    EXPECT_EQ(seconds, TimeFileTimeToSeconds(fileTime + 9999999));
}

TEST(Time, RealTimeWithoutContext) {
    uint64_t seconds = TimeGetSeconds();
    unsigned minutes = TimeGetMinutes();
    // Equal readings give 1; if the minute turned, -1 wraps and the added 1 brings it back to 0.
    EXPECT_LE(seconds / 60 - minutes + 1, 2u);        // equal, or a minute turned between
    unsigned realMs = TimeGetRealMs();                 // read first: the clock may tick before the next read
    EXPECT_LE(ExeTimeGetMs() - realMs, 1000u);

    // Context mode: a thread with no context of its own still reads real time.
    TimeUseContextTime();
    // Static, so that the lambda needs no capture and still converts to a plain thread function.
    static unsigned s_threadMs;
    HANDLE thread = CreateThread(nullptr, 0, [](void *) -> DWORD {
        s_threadMs = TimeGetMs();
        return 0;
    }, nullptr, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
    CloseHandle(thread);
    EXPECT_LE(ExeTimeGetMs() - s_threadMs, 1000u);
    TimeUseRealTime();
}

TEST(Time, ContextTimeAdvancesPerTurn) {
    PropContext * context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    const uint64_t start = TimeSecondsToFileTime(1000);
    // Starts the millisecond clock 16 ms before its 32-bit wrap, so the first advance lands
    // exactly on 0.
    TimeSetContext(start, 0xFFFFFFF0u);

    TimeUseContextTime();
    EXPECT_EQ(0xFFFFFFF0u, TimeGetMs());
    EXPECT_EQ(0x00000000u, TimeAdvance(16));
    EXPECT_EQ(0x00000010u, TimeAdvance(16));          // 32 ms on, across the wrap
    EXPECT_EQ(0x10u, TimeGetMs());
    // 32 ms are 320000 file time units, too little to move the whole seconds off 1000.
    EXPECT_EQ(start + 320000, TimeGetFileTime());
    EXPECT_EQ(1000u, TimeGetSeconds());
    unsigned realMs = TimeGetRealMs();                 // real time even in context mode
    EXPECT_LE(ExeTimeGetMs() - realMs, 1000u);

    TimeUseRealTime();                                 // the record is kept but not read
    // Either clock may be read first, so the added 1000 accepts a difference of up to a second
    // both ways.
    EXPECT_LE(TimeGetMs() - ExeTimeGetMs() + 1000, 2000u);
    EXPECT_GT(TimeGetFileTime(), start + 320000);

    // Unset before it is destroyed, so the thread isn't left with a dead context as its current
    // one.
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

TEST(TimeDeathTest, ContextMisuse) {
    // EXPECT_EXIT runs its statement in a child process, so the context and the mode set here
    // never reach later tests.
    auto withContext = [](void (* body) ()) {
        PropContextSet(PropContextCreate(0));
        body();
    };
    EXPECT_EXIT(withContext([] { TimeSetContext(0, 5); }), ::testing::ExitedWithCode(1), "realTime");
    EXPECT_EXIT(withContext([] { TimeSetContext(1, 5); TimeSetContext(2, 5); }), ::testing::ExitedWithCode(1),
        "!context->realTime");
    EXPECT_EXIT(withContext([] { TimeAdvance(5); }), ::testing::ExitedWithCode(1), "context->realTime");
    EXPECT_EXIT(withContext([] { TimeUseContextTime(); TimeGetMs(); }), ::testing::ExitedWithCode(1),
        "context->realTime");
}
