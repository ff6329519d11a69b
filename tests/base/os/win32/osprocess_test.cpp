#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include "base/os/win32/osprocess.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/exe/exetime.h"

static const char SINGLE_TITLE_VAR[] = "VD_SINGLE_INSTANCE_TITLE";

// Runs in the child process started by the test below: a second instance.
// Exit code: 10 * result + timed-out flag.
TEST(SingleInstanceChild, DISABLED_Run) {
    char title[128];
    if (!GetEnvironmentVariableA(SINGLE_TITLE_VAR, title, sizeof(title)))
        ExitProcess(99);
    bool timedOut = true;
    int result = OsSingleInstance(title, &timedOut);
    ExitProcess(10 * result + (timedOut ? 1 : 0));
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
    bool timedOut = true;
    ASSERT_EQ(0, OsSingleInstance(title, &timedOut));      // the first instance
    EXPECT_FALSE(timedOut);

    InstanceWindow w = { title, CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr, 0 };
    HANDLE windowThread = CreateThread(nullptr, 0, InstanceWindowThread, &w, 0, &w.threadId);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(w.ready, 10000));
    ASSERT_NE(nullptr, w.window);

    wchar_t exe[PATH_CHARS], commandLine[PATH_CHARS + 100];
    PathGetExePath(exe, ARRSIZE(exe));
    swprintf(commandLine, ARRSIZE(commandLine),
        L"\"%ls\" --gtest_also_run_disabled_tests --gtest_filter=SingleInstanceChild.DISABLED_Run", exe);
    SetEnvironmentVariableA(SINGLE_TITLE_VAR, title);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(CreateProcessW(exe, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    SetEnvironmentVariableA(SINGLE_TITLE_VAR, nullptr);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 50000));
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    EXPECT_EQ(10u, code);      // another instance, brought to the front, not timed out

    PostThreadMessageA(w.threadId, WM_QUIT, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(windowThread, 10000));
    CloseHandle(windowThread);
    CloseHandle(w.ready);
}

TEST(OsSingleInstance, AbandonedGuardIsTakenOver) {
    // A first instance that ends without letting go: a thread that takes the guard
    // and exits, which abandons the mutex just as a crashed process would.
    static char s_title[64];
    snprintf(s_title, sizeof(s_title), "VdAbandoned-%lu", GetCurrentProcessId());
    HANDLE first = CreateThread(nullptr, 0, [](void *) -> DWORD {
        bool timedOut;
        return (DWORD)OsSingleInstance(s_title, &timedOut);
    }, nullptr, 0, nullptr);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first, 10000));
    DWORD firstResult = 1;
    GetExitCodeThread(first, &firstResult);
    CloseHandle(first);
    EXPECT_EQ(0u, firstResult);

    unsigned start = ExeTimeGetMs();
    bool timedOut = true;
    EXPECT_EQ(0, OsSingleInstance(s_title, &timedOut));
    EXPECT_FALSE(timedOut);
    EXPECT_LT(ExeTimeGetMs() - start, 20000u);     // at once, not after the minute (room for a busy machine)
}
