#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <stdexcept>
#include "engine/gr/dx9/dxguard.h"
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
