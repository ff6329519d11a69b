/*
 * Checks that ErrGuardRun runs a procedure and turns a fault or raised exception inside it into a
 * false result and a code. Small procedures each cause one kind of exception, while filters record
 * what they are shown and answer whether to take it, pass it outwards or resume. The tests go from
 * single faults through repetition, nesting and resumption to stack overflow. That last one runs
 * on its own thread in a child process, whose exit code carries the outcome back to the parent.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <cstdint>
#include "base/os/win32/exe/errdump/errguard.h"
#include "base/os/win32/osutil.h"
#include "support/child.h"

namespace {

// Atomics: the compiler cannot see the faults coming.
const uintptr_t         BAD_ADDRESS = 0x10;
std::atomic<int *>      s_bad((int *)BAD_ADDRESS);
std::atomic<int>        s_zero(0);
// Storing the result here keeps the read and the division from being dropped as unused.
std::atomic<int>        s_sink(0);

void ReturnNormally (void * param) {
    *(int *)param = 42;
}

void WriteNull (void *) {
    *s_bad.load() = 1;
}

void ReadNull (void *) {
    s_sink = *s_bad.load();
}

void DivideByZero (void *) {
    s_sink = s_sink.load() / s_zero.load();
}

void IllegalInstruction (void *) {
    __asm__ __volatile__("ud2");
}

void RaiseOwn (void *) {
    RaiseException(0xE0001234, 0, 0, nullptr);
}

// RecordingFilter writes what it saw here and returns answer, which by default takes the
// exception.
struct Seen {
    unsigned  calls = 0;
    DWORD     code = 0;
    ULONG_PTR info[2] = {};
    long      answer = ERR_FILTER_EXECUTE_HANDLER;
};

long RecordingFilter (_EXCEPTION_POINTERS * pointers, void * context) {
    Seen * seen = (Seen *)context;
    ++seen->calls;
    seen->code = pointers->ExceptionRecord->ExceptionCode;
    // An exception may carry fewer than two parameters, and the rest of info then stays zero. For
    // an access violation the second one is the address.
    for (unsigned i = 0; i < 2 && i < pointers->ExceptionRecord->NumberParameters; ++i)
        seen->info[i] = pointers->ExceptionRecord->ExceptionInformation[i];
    return seen->answer;
}

} // namespace

TEST(ErrGuard, NormalReturnAndFaults) {
    int value = 0;
    // Starts at 99 so that the check for 0 shows that a normal return writes the code too.
    unsigned code = 99;
    Seen seen;
    EXPECT_TRUE(ErrGuardRun(ReturnNormally, &value, RecordingFilter, &seen, &code));
    EXPECT_EQ(42, value);
    EXPECT_EQ(0u, code);
    EXPECT_EQ(0u, seen.calls);

    static const struct Case {
        const char * name;
        ErrGuardProc proc;
        DWORD        code;
        ULONG_PTR    info0;      // access violations: 1 write, 0 read
    } s_cases[] = {
        { "write", WriteNull,          EXCEPTION_ACCESS_VIOLATION,     1 },
        { "read",  ReadNull,           EXCEPTION_ACCESS_VIOLATION,     0 },
        { "div0",  DivideByZero,       EXCEPTION_INT_DIVIDE_BY_ZERO,   0 },
        { "ud2",   IllegalInstruction, EXCEPTION_ILLEGAL_INSTRUCTION,  0 },
        { "raise", RaiseOwn,           0xE0001234,                     0 },
    };
    for (const Case & c : s_cases) {
        Seen s;
        EXPECT_FALSE(ErrGuardRun(c.proc, nullptr, RecordingFilter, &s, &code)) << c.name;
        EXPECT_EQ(c.code, code) << c.name;
        EXPECT_EQ(1u, s.calls) << c.name;
        EXPECT_EQ(c.code, s.code) << c.name;
        if (c.code == EXCEPTION_ACCESS_VIOLATION) {
            EXPECT_EQ(c.info0, s.info[0]) << c.name;
            EXPECT_EQ(BAD_ADDRESS, s.info[1]) << c.name;
        }
    }

    // Without a filter every exception is taken; the code is optional.
    EXPECT_FALSE(ErrGuardRun(WriteNull, nullptr, nullptr, nullptr, nullptr));
}

TEST(ErrGuard, RepeatedFaultsLeaveNothingBehind) {
    for (int i = 0; i < 2000; ++i) {
        unsigned code = 0;
        ASSERT_FALSE(ErrGuardRun(WriteNull, nullptr, nullptr, nullptr, &code)) << i;
        ASSERT_EQ((unsigned)EXCEPTION_ACCESS_VIOLATION, code) << i;
    }
    int value = 0;
    EXPECT_TRUE(ErrGuardRun(ReturnNormally, &value, nullptr, nullptr, nullptr));
}

namespace {

struct Nest {
    Seen     inner;
    bool     innerResult = true;
    unsigned innerCode = 0;
    bool     faultAfter = false;
};

void InnerGuardThenFault (void * param) {
    Nest * nest = (Nest *)param;
    // If the inner filter declines, the outer guard takes the fault and this frame is left: the
    // assignment and the lines after it never run.
    nest->innerResult = ErrGuardRun(WriteNull, nullptr, RecordingFilter, &nest->inner, &nest->innerCode);
    if (nest->faultAfter)
        DivideByZero(nullptr);
}

} // namespace

TEST(ErrGuard, GuardsNest) {
    // The inner guard takes its fault; the outer one sees only the later one.
    Nest nest;
    nest.faultAfter = true;
    Seen outer;
    unsigned code = 0;
    EXPECT_FALSE(ErrGuardRun(InnerGuardThenFault, &nest, RecordingFilter, &outer, &code));
    EXPECT_FALSE(nest.innerResult);
    EXPECT_EQ((unsigned)EXCEPTION_ACCESS_VIOLATION, nest.innerCode);
    EXPECT_EQ(1u, outer.calls);
    EXPECT_EQ((DWORD)EXCEPTION_INT_DIVIDE_BY_ZERO, code);

    // An inner filter that declines passes the fault outwards, the inner frames are left.
    Nest declined;
    declined.inner.answer = ERR_FILTER_CONTINUE_SEARCH;
    Seen outer2;
    EXPECT_FALSE(ErrGuardRun(InnerGuardThenFault, &declined, RecordingFilter, &outer2, &code));
    EXPECT_EQ(1u, declined.inner.calls);
    EXPECT_TRUE(declined.innerResult);         // never returned: still its initial value
    EXPECT_EQ(1u, outer2.calls);
    EXPECT_EQ((unsigned)EXCEPTION_ACCESS_VIOLATION, code);
}

namespace {

int s_resumed;

void RaiseThenGoOn (void *) {
    s_resumed = 0;
    RaiseException(0xE0005678, 0, 0, nullptr);   // continuable
    s_resumed = 1;
}

// Resuming works here because RaiseException simply returns. After a fault such as WriteNull's the
// same instruction would run again and fault again.
long ContinueFilter (_EXCEPTION_POINTERS *, void * context) {
    ++*(unsigned *)context;
    return ERR_FILTER_CONTINUE_EXECUTION;
}

} // namespace

TEST(ErrGuard, FilterMayContinueExecution) {
    unsigned calls = 0, code = 99;
    EXPECT_TRUE(ErrGuardRun(RaiseThenGoOn, nullptr, ContinueFilter, &calls, &code));
    EXPECT_EQ(1, s_resumed);
    EXPECT_EQ(1u, calls);
    EXPECT_EQ(0u, code);
}

//============================================================================
// Stack overflow: caught, re-armed, caught again (child process: the test program's
// own thread stacks stay untouched)
//============================================================================

namespace {

unsigned          s_depth;
std::atomic<bool> s_deepEnough(false);   // never set: only the overflow ends the recursion

// Adding frame[0] after the call keeps this from being a tail call, which could become a loop that
// uses no more stack. Each level takes at least 256 bytes.
int Recurse (int n) {
    char frame[256];
    frame[0] = (char)n;
    __asm__ __volatile__("" : : "r"(frame) : "memory");   // the frame stays, whole
    ++s_depth;
    if (s_deepEnough)
        return 0;
    return Recurse(n + 1) + frame[0];
}

void Overflow (void *) {
    s_depth = 0;
    Recurse(0);
}

// Differs from 0, 1 and the round codes below, so that a child that never got through the thread's
// checks does not pass.
const DWORD OVERFLOW_CHILD_OK = 77;

DWORD WINAPI OverflowThread (void *) {
    // Room to run handlers after an overflow, as Windows keeps for every thread; the
    // re-armed guard pages make the system raise the overflow before that room is used.
    typedef BOOL (WINAPI * GuaranteeFn) (ULONG *);
    auto guarantee = (GuaranteeFn)(void (*)())GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
        "SetThreadStackGuarantee");
    ULONG bytes = 64 * 1024;
    // The guarantee holds for the calling thread only, so it is set here and not by the thread's
    // creator.
    if (!guarantee || !guarantee(&bytes) || !OsResetStackGuard((unsigned)EXCEPTION_STACK_OVERFLOW))
        return 1;
    // In a failure code the tens tell the check and the units the round: too shallow a recursion
    // in the second round gives 21.
    for (int round = 0; round < 2; ++round) {
        unsigned code = 0;
        if (ErrGuardRun(Overflow, nullptr, nullptr, nullptr, &code) || code != (unsigned)EXCEPTION_STACK_OVERFLOW)
            return 10 + round;
        // A hundred levels are at least 25600 bytes of frames; fewer would mean that the stack ran
        // out early.
        if (s_depth < 100)
            return 20 + round;
        // Raising the overflow uses up the guard page. It has to be put back once the deep frames
        // are gone, so that the next round can end in a stack overflow again.
        if (!OsResetStackGuard(code))
            return 30 + round;
    }
    return OVERFLOW_CHILD_OK;
}

} // namespace

TEST(ErrGuardChild, DISABLED_StackOverflowTwice) {
    HANDLE thread = CreateThread(nullptr, 1024 * 1024, OverflowThread, nullptr, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    // Ends the process at once, so that the exit code is the thread's and not the test runner's.
    ExitProcess(code);
}

TEST(ErrGuard, StackOverflowIsCaughtAgainAfterReset) {
    child::Process process = child::Start("ErrGuardChild.DISABLED_StackOverflowTwice");
    ASSERT_NE(nullptr, process.process);
    EXPECT_EQ(OVERFLOW_CHILD_OK, child::Wait(process));
}
