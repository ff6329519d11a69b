#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <stdexcept>
#include "engine/gr/dx9/dxguard.h"
#include "base/os/win32/exe/errdump/errguard.h"
#include "dxtest.h"

namespace {

struct Step {
    std::atomic<int> reached{ 0 };     // stores on both sides of the fault stay
};

void Fault (void * param) {
    ((Step *)param)->reached = 1;
    DxTestWriteNull();
    ((Step *)param)->reached = 2;
}

void Raise (void * param) {
    ((Step *)param)->reached = 1;
    RaiseException(0xE0001234, 0, 0, nullptr);
    ((Step *)param)->reached = 2;
}

void Return (void * param) {
    ((Step *)param)->reached = 2;
}

// An exception that the guarded code handles itself never reaches the guard.
void ThrowAndCatch (void * param) {
    try {
        throw std::runtime_error("inner");
    }
    catch (const std::exception &) {
        ((Step *)param)->reached = 2;
    }
}

void GuardInside (void * param) {
    Step inner;
    unsigned code = 0;
    const bool completed = DxGuardRun(Fault, &inner, &code);
    ((Step *)param)->reached = !completed && code == EXCEPTION_ACCESS_VIOLATION && inner.reached == 1 ? 2 : 3;
}

} // namespace

TEST(DxGuardRun, EndsAFaultingCallAndSaysWhy) {
    static const struct Case {
        DxGuardProc proc;
        bool        completed;
        unsigned    code;
        int         reached;
    } s_cases[] = {
        { Fault, false, EXCEPTION_ACCESS_VIOLATION, 1 },
        { Raise, false, 0xE0001234, 1 },
        { Return, true, 0, 2 },
        { ThrowAndCatch, true, 0, 2 },
        { GuardInside, true, 0, 2 },          // the inner guard takes the fault
    };
    for (const Case & c : s_cases) {
        Step step;
        unsigned code = 77;
        EXPECT_EQ(c.completed, DxGuardRun(c.proc, &step, &code)) << &c - s_cases;
        EXPECT_EQ(c.code, code) << &c - s_cases;
        EXPECT_EQ(c.reached, step.reached) << &c - s_cases;
    }
    // The thread goes on normally, and so does another guard.
    Step step;
    EXPECT_FALSE(DxGuardRun(Fault, &step, nullptr));
    EXPECT_TRUE(DxGuardRun(Return, &step, nullptr));
}

namespace {

struct Passed {
    DWORD raise;         // the code the guarded code raises
    bool  dxReturned;    // DxGuardRun came back (it should not: the code is not its own)
    DWORD seen;          // what the outer guard saw
};

void RaiseCode (void * param) {
    RaiseException(((Passed *)param)->raise, 0, 0, nullptr);
}

void DxGuardAroundRaise (void * param) {
    Passed * passed = (Passed *)param;
    DxGuardRun(RaiseCode, passed, nullptr);
    passed->dxReturned = true;
}

long SeeCode (_EXCEPTION_POINTERS * pointers, void * context) {
    ((Passed *)context)->seen = pointers->ExceptionRecord->ExceptionCode;
    return ERR_FILTER_EXECUTE_HANDLER;
}

} // namespace

TEST(DxGuardRun, LeavesOtherExceptionsToOuterHandlers) {
    // An informational code (not an error), and another compiler's C++ throw.
    for (DWORD raise : { (DWORD)0x60001234, (DWORD)0xE06D7363 }) {
        Passed passed = { raise, false, 0 };
        EXPECT_FALSE(ErrGuardRun(DxGuardAroundRaise, &passed, SeeCode, &passed, nullptr)) << std::hex << raise;
        EXPECT_FALSE(passed.dxReturned) << std::hex << raise;
        EXPECT_EQ(raise, passed.seen) << std::hex << raise;
    }
}
