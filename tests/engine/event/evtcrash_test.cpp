// A turn that faults: the crash report carries the client context's "Game Context".
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <string>
#include "engine/event/event.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/osprocess.h"
#include "support/child.h"

namespace {

const char LOG_DIR_VAR[] = "VD_EVENT_LOG_DIR";
// An atomic: the compiler cannot see the fault coming.
std::atomic<int *> s_bad((int *)0x10);

void StartThenFault (const EventHandlerHdr &, const void *) {
    EventContextSetMapId(77);
    *s_bad.load() = 1;
}

} // namespace

// The child: the program's own run loop with real workers, whose first turn faults.
TEST(EventCrashChild, DISABLED_Run) {
    char folder[MAX_PATH] = {};
    GetEnvironmentVariableA(LOG_DIR_VAR, folder, sizeof(folder));
    wchar_t wideFolder[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, folder, -1, wideFolder, MAX_PATH);
    OsSetLogDir(wideFolder);
    EventContextCreate(StartThenFault, 0, nullptr, nullptr);
    ExeRun();
    ExitProcess(99);
}

TEST(EventCrash, AFaultingTurnReportsTheGameContext) {
    std::string folder = child::MakeTempFolder("vdevent");
    child::Process process = child::Start("EventCrashChild.DISABLED_Run", { { LOG_DIR_VAR, folder } });
    ASSERT_TRUE(process.process);
    EXPECT_EQ((DWORD)EXCEPTION_ACCESS_VIOLATION, child::Wait(process));
    std::string log = child::ReadFile(folder + "\\Tolvaren.log");
    EXPECT_NE(std::string::npos, log.find("*--> Game Context <--*")) << log;
    EXPECT_NE(std::string::npos, log.find("MapId: 77\r\nFlags: 0x241\r\nElapsedTime: 00:00:00\r\n")) << log;
    // One report: the exception does not reach the process's filter a second time.
    size_t first = log.find("Game Context");
    EXPECT_EQ(std::string::npos, log.find("Game Context", first + 1)) << log;
    child::RemoveFolder(folder);
}
