#include <gtest/gtest.h>
#include <windows.h>
#include "base/os/win32/exe/exetime.h"

TEST(ExeTime, OffsetStartsJustBeforeABoundary) {
    // Bit 7 of the timer reading picks the boundary: 0x80000000 when set, 0 when clear.
    static const unsigned s_readings[] = { 0, 1, 0x7F, 0x80, 0xFFFF, 0x12345680, 0x12345600, 0xFFFFFFFF };
    for (unsigned t : s_readings) {
        unsigned offset = ExeTimeOffsetFor(t);
        EXPECT_EQ(1u, offset & 1) << t;
        unsigned start = t + offset;
        unsigned boundary = (t & 0x80) ? 0x80000000u : 0u;
        EXPECT_LE(boundary - start, 0xFFFFu) << "t " << t << " start " << start;
    }
}

TEST(ExeTime, ProcessCounterNearWrapAndSignedDifferences) {
    unsigned first = ExeTimeGetMs();
    // This process started moments ago, so the counter is still within about 65 s
    // (plus the run time of earlier tests) of one of the two boundaries, on either
    // side: by now it may already have passed it.
    auto distance = [first](unsigned boundary) {
        int d = (int)(first - boundary);
        return d < 0 ? -(int64_t)d : (int64_t)d;
    };
    EXPECT_TRUE(distance(0x80000000u) <= 0x10000 + 600000 || distance(0) <= 0x10000 + 600000) << first;

    // Differences across both boundaries by signed subtraction.
    static const struct Case { unsigned then, now; int diff; } s_cases[] = {
        { 0xFFFFFFF0u, 0x00000010u, 32 },
        { 0x7FFFFFF0u, 0x80000010u, 32 },
        { 0x00000010u, 0xFFFFFFF0u, -32 },
    };
    for (const Case & c : s_cases)
        EXPECT_EQ(c.diff, (int)(c.now - c.then));

    Sleep(20);
    int elapsed = (int)(ExeTimeGetMs() - first);
    EXPECT_GE(elapsed, 15);
    EXPECT_LT(elapsed, 10000);
}

TEST(ExeTime, FileTimeIsSystemTime) {
    uint64_t ft = ExeTimeGetFileTime();
    SYSTEMTIME st;
    GetSystemTime(&st);
    FILETIME sys;
    SystemTimeToFileTime(&st, &sys);
    uint64_t expected = ((uint64_t)sys.dwHighDateTime << 32) | sys.dwLowDateTime;
    EXPECT_LT(expected > ft ? expected - ft : ft - expected, 50000000ull);   // 5 s
    // Well after 2001-01-01.
    EXPECT_GT(ft, 126227808000000000ull);
}

TEST(ExeHiResClock, FollowsCounterAndStepsBaseBySeconds) {
    ExeHiResClock clock = { 1000000, 5000000, 0xFFFFFF00u, 0xFFFFFF00u };  // 1 MHz, near a wrap
    // 400 ms on both clocks: counter time, no rebase yet.
    EXPECT_EQ(0xFFFFFF00u + 400, ExeHiResClockUpdate(&clock, 5000000 + 400000, 0xFFFFFF00u + 410));
    EXPECT_EQ(5000000u, clock.baseCounter);
    // 2.5 s: the counter's time; the base moves by exactly one second.
    EXPECT_EQ(0xFFFFFF00u + 2500, ExeHiResClockUpdate(&clock, 5000000 + 2500000, 0xFFFFFF00u + 2450));
    EXPECT_EQ(6000000u, clock.baseCounter);
    EXPECT_EQ(0xFFFFFF00u + 1000, clock.baseMs);
    // The next reading continues on the same scale from the moved base.
    EXPECT_EQ(0xFFFFFF00u + 2600, ExeHiResClockUpdate(&clock, 5000000 + 2600000, 0xFFFFFF00u + 2600));
    EXPECT_EQ(0xFFFFFF00u + 2000, clock.baseMs);
}

TEST(ExeHiResClock, CounterJumpResynchronisesWithoutGoingBack) {
    ExeHiResClock clock = { 1000, 0, 1000, 1000 };
    EXPECT_EQ(1590u, ExeHiResClockUpdate(&clock, 590, 1500));      // counter 90 ms ahead
    // The counter leaps 10 s ahead while the timer moved 50 ms: follow the timer.
    EXPECT_EQ(1590u, ExeHiResClockUpdate(&clock, 10550, 1550));    // but not back past 1590
    EXPECT_EQ(10550u, clock.baseCounter);
    EXPECT_EQ(1590u, clock.baseMs);
    // Counter and timer agree again from the new base.
    EXPECT_EQ(1690u, ExeHiResClockUpdate(&clock, 10650, 1640));
    // The counter goes back: the timer is ahead of the last result, so take the timer.
    EXPECT_EQ(1700u, ExeHiResClockUpdate(&clock, 100, 1700));
}

TEST(ExeHiResClock, RealReadingsStayNearTheCounter) {
    ExeHiResClock clock;
    ExeHiResClockInit(&clock);
    unsigned previous = ExeHiResClockRead(&clock);
    for (int i = 0; i < 20; ++i) {
        Sleep(5);
        // The timer read inside lies between these two, however long a busy machine
        // keeps this thread from running in between.
        unsigned before = ExeTimeGetMs();
        unsigned now = ExeHiResClockRead(&clock);
        unsigned after = ExeTimeGetMs();
        EXPECT_GE((int)(now - previous), 0);
        EXPECT_LE((int)(before - now), 150);
        EXPECT_LE((int)(now - after), 150);
        previous = now;
    }
}
