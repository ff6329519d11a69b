// The program itself: the x86_64 twin of Vd.exe started as a child process in a folder of
// its own, against the realm: it fetches the start-up set, shows the game window with
// its first screen, and ends with exit code 0 when the player presses the window's exit
// button.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "base/os/win32/ospath.h"
#include "base/rtl/program.h"
#include "support/child.h"
#include "support/dialog.h"

namespace {

const DWORD WINDOW_WAIT_MS = 120000;
const DWORD SETTLE_MS      = 3000;
const DWORD EXIT_WAIT_MS   = 30000;
const char  GAME_CLASS[]   = "Tolvaren_Dx_Window_Class";

// The crash log in the user-data folder, where the program writes its reports.
std::string LogPath () {
    wchar_t personal[MAX_PATH];
    if (!PathGetPersonalDir(personal, MAX_PATH))
        return std::string();
    char narrow[MAX_PATH * 2];
    WideCharToMultiByte(CP_ACP, 0, personal, -1, narrow, sizeof(narrow), nullptr, nullptr);
    char name[64];
    WideCharToMultiByte(CP_ACP, 0, ProgramGetName(), -1, name, sizeof(name), nullptr, nullptr);
    return std::string(narrow) + "\\" + name + "\\Tolvaren.log";
}

child::Process StartProgram (const std::string & exe) {
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::string line = "\"" + exe + "\"";
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back(0);
    child::Process process;
    if (CreateProcessA(exe.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(pi.hThread);
        process.process = pi.hProcess;
        process.id      = pi.dwProcessId;
    }
    return process;
}

struct GameSearch {
    DWORD process;
    HWND  found;
};

BOOL CALLBACK FindGameWindow (HWND window, LPARAM param) {
    GameSearch * search = (GameSearch *)param;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[64] = {};
    GetClassNameA(window, className, sizeof(className));
    if (process != search->process || strcmp(className, GAME_CLASS) || !IsWindowVisible(window))
        return TRUE;
    search->found = window;
    return FALSE;
}

// The game window of the process, once it is visible; null after the wait or when the
// process has ended.
HWND WaitForGameWindow (const child::Process & process) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < WINDOW_WAIT_MS; Sleep(100)) {
        GameSearch search = { process.id, nullptr };
        EnumWindows(FindGameWindow, (LPARAM)&search);
        if (search.found)
            return search.found;
        if (WaitForSingleObject(process.process, 0) == WAIT_OBJECT_0)
            return nullptr;
    }
    return nullptr;
}

// A press and release of the left button at a point of the window's client area.
void Click (HWND window, int x, int y) {
    const LPARAM at = MAKELPARAM(x, y);
    PostMessageA(window, WM_MOUSEMOVE, 0, at);
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(window, WM_LBUTTONUP, 0, at);
}

} // namespace

TEST(Program, ShowsTheGameWindowAndEndsByItsExitButton) {
    // A folder of its own: the archive beside the program is made there.
    const std::string folder = child::MakeTempFolder("vdmain");
    const std::string exe = folder + "\\Vd.exe";
    ASSERT_TRUE(CopyFileA((dialog::ExeFolder() + "..\\Vd.exe").c_str(), exe.c_str(), FALSE));
    const std::string logBefore = child::ReadFile(LogPath());

    child::Process process = StartProgram(exe);
    ASSERT_TRUE(process.process);
    const HWND window = WaitForGameWindow(process);
    ASSERT_TRUE(window) << "no game window";
    char title[64] = {};
    GetWindowTextA(window, title, sizeof(title));
    EXPECT_STREQ("Veldrune", title);
    Sleep(SETTLE_MS);

    // The exit button sits in the client's top-right corner, as the form places it.
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    Click(window, client.right - 13, 12);
    EXPECT_EQ(0u, child::Wait(process, EXIT_WAIT_MS));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((folder + "\\Vd.dat").c_str()));
    const std::string logAfter = child::ReadFile(LogPath());
    const std::string added = logAfter.size() > logBefore.size() ? logAfter.substr(logBefore.size()) : std::string();
    EXPECT_EQ(std::string::npos, added.find("Deadlock on shutdown")) << added;
    EXPECT_EQ(std::string::npos, added.find("*--> Crash")) << added;
    child::RemoveFolder(folder);
}
