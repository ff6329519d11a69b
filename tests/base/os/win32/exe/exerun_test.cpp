// The run loop around main: the timer period main asks for, ExeRun and ExeQuit, and
// what a program that never used the platform's services leaves undone.
#include <gtest/gtest.h>
#include <windows.h>
#include "base/os/win32/exe/exe_local.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/exetime.h"
#include "support/child.h"

TEST(ExeRun, TimerPeriodIsTheMinimumWithinOneAndTheMaximum) {
    struct Case {
        unsigned min, max, period;
    } cases[] = { { 0, 1000000, 1 }, { 1, 1000000, 1 }, { 5, 1000000, 5 }, { 20, 10, 10 }, { 10, 10, 10 } };
    for (const Case & c : cases)
        EXPECT_EQ(c.period, ExeTimePeriodFor(c.min, c.max)) << c.min << " " << c.max;
}

namespace {
unsigned NoWish (unsigned, unsigned) {
    return EXE_IDLE_NO_WISH;
}
} // namespace

TEST(ExeRun, QuitBeforeRunMakesRunReturnAtOnce) {
    ExeIdleProcAdd(NoWish);                  // starts the workers (or finds them started)
    ExeQuit();
    ExeRun();                                // the shutdown event stays set: no wait
    ExeRun();
    ExeIdleProcRemove(NoWish);
}

// The child: a program that used no service. Exit code 0 when all held; a run that
// blocked would end at the parent's bound instead.
TEST(ExeRunChild, DISABLED_NothingStarted) {
    bool quiet = !ExeIoShutdownRegistered() && !ExeIoPerfGet(IOPERF_THREADS_STARTED);
    ExeRun();                                // no workers: returns at once
    ExeQuit();
    quiet = quiet && !ExeIoShutdownRegistered() && !ExeIoPerfGet(IOPERF_THREADS_STARTED);
    ExitProcess(quiet ? 0 : 3);
}

TEST(ExeRun, WithoutServicesRunReturnsAndNoExitCleanUpIsRegistered) {
    child::Process process = child::Start("ExeRunChild.DISABLED_NothingStarted");
    ASSERT_TRUE(process.process);
    EXPECT_EQ(0u, child::Wait(process));
}
