#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <cstdlib>
#include <string>
#include "base/os/win32/exe/exeio.h"

// A program of ours that faults must end at once, with the fault's code, rather than
// wait for someone to answer the system's crash handling. The child is this program
// again, run for this test alone with the variable below set: it starts the platform
// services (its windows and worker threads) and writes through a null pointer.

static const wchar_t FAULT_CHILD_VARIABLE[] = L"VD_FAULT_CHILD";
static const DWORD   FAULT_CHILD_BOUND_MS   = 60000;
// Loaded at run time, so the compiler cannot fold the fault away.
static std::atomic<int *> s_nowhere{ nullptr };

TEST(ProcessFault, EndsAtOnceWithTheFaultCode) {
    if (GetEnvironmentVariableW(FAULT_CHILD_VARIABLE, nullptr, 0)) {
        ExeIoInitialize();
        *s_nowhere.load() = 1;
        ADD_FAILURE() << "the write through a null pointer did not fault";
        return;
    }

    wchar_t path[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameW(nullptr, path, MAX_PATH));
    std::wstring command = std::wstring(L"\"") + path + L"\" --gtest_filter=ProcessFault.EndsAtOnceWithTheFaultCode"
        L" --gtest_catch_exceptions=0";
    SetEnvironmentVariableW(FAULT_CHILD_VARIABLE, L"1");
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child = {};
    BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableW(FAULT_CHILD_VARIABLE, nullptr);
    ASSERT_TRUE(started) << GetLastError();

    const DWORD waited = WaitForSingleObject(child.hProcess, FAULT_CHILD_BOUND_MS);
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(child.hProcess, 1);
    EXPECT_EQ(WAIT_OBJECT_0, waited) << "the faulting child was still running after " << FAULT_CHILD_BOUND_MS << " ms";
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    EXPECT_EQ((DWORD)EXCEPTION_ACCESS_VIOLATION, code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}
