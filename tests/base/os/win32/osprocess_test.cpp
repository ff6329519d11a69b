#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include "base/os/win32/osprocess.h"
#include "base/os/win32/exe/exetime.h"
#include "support/child.h"

static const char SINGLE_TITLE_VAR[] = "VD_SINGLE_INSTANCE_TITLE";

// Runs in the child process started by the tests below: a second instance.
// Exit code: 10 * result + unanswered flag.
TEST(SingleInstanceChild, DISABLED_Run) {
    char title[128];
    if (!GetEnvironmentVariableA(SINGLE_TITLE_VAR, title, sizeof(title)))
        ExitProcess(99);
    bool unanswered = true;
    int result = OsSingleInstance(title, &unanswered);
    ExitProcess(10 * result + (unanswered ? 1 : 0));
}

// Starts the child above as a second instance for title; its exit code, STILL_ACTIVE
// when it has not ended within waitMs.
static DWORD RunSecondInstance (const char title[], DWORD waitMs) {
    child::Process second = child::Start("SingleInstanceChild.DISABLED_Run", { { SINGLE_TITLE_VAR, title } });
    return second.process ? child::Wait(second, waitMs) : 98;
}

// A window of the running instance, on a thread that pumps its messages so that
// activation from the second instance never blocks.
namespace {
struct InstanceWindow {
    const char * title;
    HANDLE       ready;
    HWND         window;
    DWORD        threadId;
};
}

static DWORD WINAPI InstanceWindowThread (void * param) {
    InstanceWindow * w = (InstanceWindow *)param;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TolvarenTestWindow";
    RegisterClassA(&wc);
    w->window = CreateWindowA(wc.lpszClassName, w->title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
        nullptr, nullptr, wc.hInstance, nullptr);
    SetEvent(w->ready);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    DestroyWindow(w->window);
    return 0;
}

TEST(OsSingleInstance, SecondProcessFindsTheFirstWindow) {
    char title[64];
    snprintf(title, sizeof(title), "VdSingle-%lu", GetCurrentProcessId());
    bool unanswered = true;
    ASSERT_EQ(0, OsSingleInstance(title, &unanswered));    // the first instance
    EXPECT_FALSE(unanswered);

    InstanceWindow w = { title, CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr, 0 };
    HANDLE windowThread = CreateThread(nullptr, 0, InstanceWindowThread, &w, 0, &w.threadId);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(w.ready, 10000));
    ASSERT_NE(nullptr, w.window);

    DWORD code = RunSecondInstance(title, 50000);
    EXPECT_EQ(10u, code);      // another instance, brought to the front

    PostThreadMessageA(w.threadId, WM_QUIT, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(windowThread, 10000));
    CloseHandle(windowThread);
    CloseHandle(w.ready);
}

// A first instance whose only window is no window of its own (a standard message box),
// or that is still starting: the guard answers at once, with nothing brought forward.
TEST(OsSingleInstance, HeldGuardWithoutAWindowAnswersAtOnce) {
    char title[64];
    snprintf(title, sizeof(title), "VdNoWindow-%lu", GetCurrentProcessId());
    bool unanswered = true;
    ASSERT_EQ(0, OsSingleInstance(title, &unanswered));
    EXPECT_FALSE(unanswered);

    unsigned start = ExeTimeGetMs();
    EXPECT_EQ(11u, RunSecondInstance(title, 50000));       // another instance, unanswered
    EXPECT_LT(ExeTimeGetMs() - start, 20000u);            // not after the minute it once waited
}

TEST(OsSingleInstance, AbandonedGuardIsTakenOver) {
    // A first instance that ends without letting go: a thread that takes the guard
    // and exits, which abandons the mutex just as a crashed process would.
    static char s_title[64];
    snprintf(s_title, sizeof(s_title), "VdAbandoned-%lu", GetCurrentProcessId());
    HANDLE first = CreateThread(nullptr, 0, [](void *) -> DWORD {
        bool unanswered;
        return (DWORD)OsSingleInstance(s_title, &unanswered);
    }, nullptr, 0, nullptr);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first, 10000));
    DWORD firstResult = 1;
    GetExitCodeThread(first, &firstResult);
    CloseHandle(first);
    EXPECT_EQ(0u, firstResult);

    unsigned start = ExeTimeGetMs();
    bool unanswered = true;
    EXPECT_EQ(0, OsSingleInstance(s_title, &unanswered));
    EXPECT_FALSE(unanswered);
    EXPECT_LT(ExeTimeGetMs() - start, 20000u);     // at once, not after the minute (room for a busy machine)
}
