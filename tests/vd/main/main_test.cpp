// The program itself: the x86_64 twin of Vd.exe started as a child process, its message
// and windows read and closed like a user would, its end and exit code awaited.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "vd/main/mainclient.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/program.h"
#include "support/child.h"
#include "support/dialog.h"
#include "support/realm.h"

namespace {

const DWORD MESSAGE_WAIT_MS = 60000;
const DWORD EXIT_WAIT_MS    = 30000;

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

// A folder of its own holding a copy of the program.
std::string CopyProgram (const char prefix[], std::string * folder) {
    *folder = child::MakeTempFolder(prefix);
    std::string exe = *folder + "\\Vd.exe";
    EXPECT_TRUE(CopyFileA((dialog::ExeFolder() + "..\\Vd.exe").c_str(), exe.c_str(), FALSE));
    return exe;
}

struct PageSearch {
    DWORD process;
    HWND  found;
};

BOOL CALLBACK FindPageOf (HWND window, LPARAM param) {
    PageSearch * search = (PageSearch *)param;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[64] = {};
    GetClassNameA(window, className, sizeof(className));
    if (process != search->process || strcmp(className, "Tolvaren_Dialog_Class") || !IsWindowVisible(window))
        return TRUE;
    search->found = window;
    return FALSE;
}

// A window of the program's own dialog kit (the start-up splash, the error window);
// null after timeoutMs or once the program has ended.
HWND WaitForPage (const child::Process & program, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    do {
        PageSearch search = { program.id, nullptr };
        EnumWindows(FindPageOf, (LPARAM)&search);
        if (search.found)
            return search.found;
    } while (WaitForSingleObject(program.process, 50) == WAIT_TIMEOUT && GetTickCount() - start < timeoutMs);
    return nullptr;
}

void Click (HWND window, int x, int y) {
    LPARAM at = MAKELPARAM(x, y);
    PostMessageA(window, WM_MOUSEMOVE, 0, at);
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(window, WM_LBUTTONUP, 0, at);
}

} // namespace

TEST(Program, ShowsItsMessageAndEndsCleanlyWhenItIsClosed) {
    // The start-up opens the archive beside the program, making it when missing.
    for (bool archive : { false, true }) {
        // A folder of its own, with or without an archive beside the program.
        std::string folder = child::MakeTempFolder("vdmain");
        std::string exe = folder + "\\Vd.exe";
        ASSERT_TRUE(CopyFileA((dialog::ExeFolder() + "..\\Vd.exe").c_str(), exe.c_str(), FALSE));
        if (archive) {
            FILE * file = fopen((folder + "\\Vd.dat").c_str(), "wb");
            ASSERT_TRUE(file);
            fclose(file);
        }
        std::string logBefore = child::ReadFile(LogPath());

        child::Process process = StartProgram(exe);
        ASSERT_TRUE(process.process);
        HWND message = dialog::WaitFor(process.id, dialog::ID_MESSAGE_TEXT, MESSAGE_WAIT_MS, process.process);
        ASSERT_TRUE(message) << "no message";
        // The box may be found before its text is set: a loaded machine shows the gap.
        std::string text;
        for (DWORD start = GetTickCount(); text.empty() && GetTickCount() - start < MESSAGE_WAIT_MS; Sleep(50))
            text = dialog::ItemText(message, dialog::ID_MESSAGE_TEXT);
        EXPECT_NE(std::string::npos, text.find("\"Vd.dat\" was found beside it")) << text;
        EXPECT_NE(std::string::npos, text.find("No game content or interface exists yet")) << text;
        dialog::Press(message, IDOK);

        EXPECT_EQ(0u, child::Wait(process, EXIT_WAIT_MS));
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((folder + "\\Vd.dat").c_str()));
        std::string logAfter = child::ReadFile(LogPath());
        std::string added = logAfter.size() > logBefore.size() ? logAfter.substr(logBefore.size()) : std::string();
        EXPECT_EQ(std::string::npos, added.find("Deadlock on shutdown")) << added;
        EXPECT_EQ(std::string::npos, added.find("*--> Crash")) << added;
        child::RemoveFolder(folder);
    }
}

// A second copy started while the first shows its message says at once that one runs
// (the first has no window of its own to bring forward) and ends with its code.
TEST(Program, SecondCopySaysAtOnceThatOneRuns) {
    std::string folder;
    std::string exe = CopyProgram("vdtwice", &folder);
    child::Process first = StartProgram(exe);
    ASSERT_TRUE(first.process);
    HWND message = dialog::WaitFor(first.id, dialog::ID_MESSAGE_TEXT, MESSAGE_WAIT_MS, first.process);
    ASSERT_TRUE(message) << "no message";

    child::Process second = StartProgram(exe);
    ASSERT_TRUE(second.process);
    HWND error = WaitForPage(second, 30000);           // the guard's wait was a minute
    EXPECT_TRUE(error) << "no \"Already Running\" window";
    if (error)
        PostMessageA(error, WM_CLOSE, 0, 0);
    EXPECT_EQ((DWORD)MAIN_EXIT_ALREADY_RUNNING, child::Wait(second, EXIT_WAIT_MS));

    dialog::Press(message, IDOK);
    EXPECT_EQ(0u, child::Wait(first, EXIT_WAIT_MS));
    child::RemoveFolder(folder);
}

// Each way the start-up gives up ends the program with its own code, after the player
// has answered what it shows.
TEST(Program, StartUpFailuresEndWithTheirCodes) {
    struct Case {
        const char *                               what;
        const char *                               realm;     // a file-server scenario, or null
        std::function<void(const std::string &)>   prepare;   // the program's folder
        std::function<void(HWND)>                  answer;    // on its window, until it ends
        EMainExit                                  code;
    };
    const Case cases[] = {
        { "an archive that cannot be opened", nullptr,
          [] (const std::string & folder) { CreateDirectoryA((folder + "\\Vd.dat").c_str(), nullptr); },
          [] (HWND window) { PostMessageA(window, WM_CLOSE, 0, 0); }, MAIN_EXIT_ARCHIVE },
        { "no file server: OK on the failure", "files names off", nullptr,
          [] (HWND window) { Click(window, 442, 320); }, MAIN_EXIT_NO_SERVER },
        { "the splash closed while it downloads", "files hold on", nullptr,
          [] (HWND window) { PostMessageA(window, WM_CLOSE, 0, 0); }, MAIN_EXIT_CLOSED },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ("ok", realm::Control("files reset"));
        if (c.realm) {
            ASSERT_EQ("ok", realm::Control(c.realm));
        }
        std::string folder;
        std::string exe = CopyProgram("vdfail", &folder);
        if (c.prepare)
            c.prepare(folder);
        child::Process program = StartProgram(exe);
        ASSERT_TRUE(program.process);
        HWND window = WaitForPage(program, MESSAGE_WAIT_MS);
        EXPECT_TRUE(window) << "no window to answer";
        // Answered again until the program ends: a click may come before the failure shows.
        for (DWORD start = GetTickCount(); window && GetTickCount() - start < MESSAGE_WAIT_MS;
             window = WaitForPage(program, 1000)) {
            c.answer(window);
            if (WaitForSingleObject(program.process, 200) == WAIT_OBJECT_0)
                break;
        }
        EXPECT_EQ((DWORD)c.code, child::Wait(program, EXIT_WAIT_MS));
        RemoveDirectoryA((folder + "\\Vd.dat").c_str());
        child::RemoveFolder(folder);
    }
    EXPECT_EQ("ok", realm::Control("files reset"));
}
