// The program itself: the x86_64 twin of Vd.exe started as a child process in a folder of
// its own, against the realm: it shows the game window with its first screen and ends
// with exit code 0 by the window's exit button; a second copy and the start-up's
// failures end with their own codes; a damaged start-up data file is fetched once more.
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
#include "support/waitscale.h"

namespace {

const DWORD WINDOW_WAIT_MS  = waitscale::Ms(120000);
const DWORD MESSAGE_WAIT_MS = waitscale::Ms(60000);
const DWORD EXIT_WAIT_MS    = waitscale::Ms(30000);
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
    return child::Launch(exe, "\"" + exe + "\"");
}

// The copy of the program that the registry names as installed (in the program's own key,
// which the tests that share the desktop lock alone use): a copy that is not would offer
// to install itself first. The record goes with the object.
class InstalledRecord {
public:
    explicit InstalledRecord (const std::string & exe) {
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, PROGRAM_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
            return;
        RegSetValueExA(key, "Path", 0, REG_SZ, (const BYTE *)exe.c_str(), (DWORD)exe.size() + 1);
        RegCloseKey(key);
    }
    ~InstalledRecord () {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, PROGRAM_KEY, 0, KEY_ALL_ACCESS, &key))
            return;
        RegDeleteValueA(key, "Path");
        RegCloseKey(key);
    }
    InstalledRecord (const InstalledRecord &) = delete;
    InstalledRecord & operator= (const InstalledRecord &) = delete;

private:
    static constexpr const char * PROGRAM_KEY = "Software\\Tolvaren\\Veldrune";
};

// A folder of its own holding a copy of the program.
std::string CopyProgram (const char prefix[], std::string * folder) {
    *folder = child::MakeTempFolder(prefix);
    std::string exe = *folder + "\\Vd.exe";
    EXPECT_TRUE(CopyFileA((dialog::ExeFolder() + "..\\Vd.exe").c_str(), exe.c_str(), FALSE));
    return exe;
}

struct WindowSearch {
    DWORD        process;
    const char * className;
    HWND         found;
};

BOOL CALLBACK FindWindowOf (HWND window, LPARAM param) {
    WindowSearch * search = (WindowSearch *)param;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[64] = {};
    GetClassNameA(window, className, sizeof(className));
    if (process != search->process || strcmp(className, search->className) || !IsWindowVisible(window))
        return TRUE;
    search->found = window;
    return FALSE;
}

// A visible window of the class in the program; null after timeoutMs or once the program
// has ended.
HWND WaitForWindow (const child::Process & program, const char className[], DWORD timeoutMs) {
    DWORD start = GetTickCount();
    do {
        WindowSearch search = { program.id, className, nullptr };
        EnumWindows(FindWindowOf, (LPARAM)&search);
        if (search.found)
            return search.found;
    } while (WaitForSingleObject(program.process, 50) == WAIT_TIMEOUT && GetTickCount() - start < timeoutMs);
    return nullptr;
}

// The game window of the program, once it is visible.
HWND WaitForGameWindow (const child::Process & program) {
    return WaitForWindow(program, GAME_CLASS, WINDOW_WAIT_MS);
}

// A window of the program's own dialog kit (the start-up splash, the error window).
HWND WaitForPage (const child::Process & program, DWORD timeoutMs) {
    return WaitForWindow(program, "Tolvaren_Dialog_Class", timeoutMs);
}

// A press and release of the left button at a point of the window's client area.
void Click (HWND window, int x, int y) {
    const LPARAM at = MAKELPARAM(x, y);
    PostMessageA(window, WM_MOUSEMOVE, 0, at);
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(window, WM_LBUTTONUP, 0, at);
}

// Clicks the exit button, in the client's top-right corner as the form places it, until
// the program ends (the window may still be coming forward); its exit code.
DWORD EndByExitButton (HWND window, child::Process & process) {
    RECT client;
    EXPECT_TRUE(GetClientRect(window, &client));
    for (DWORD start = GetTickCount(); GetTickCount() - start < EXIT_WAIT_MS; ) {
        Click(window, client.right - 13, 12);
        if (WaitForSingleObject(process.process, 1000) == WAIT_OBJECT_0)
            break;
    }
    return child::Wait(process, EXIT_WAIT_MS);
}

// How often the realm's file servers were asked for a file.
unsigned FileRequests (uint32_t fileId) {
    const std::string requests = "," + realm::Control("files requests");
    char key[16];
    snprintf(key, sizeof(key), ",%x:", fileId);
    unsigned count = 0;
    for (size_t at = requests.find(key); at != std::string::npos; at = requests.find(key, at + 1))
        ++count;
    return count;
}

const uint32_t COMPOSITE_DATA_FILE = 13290;

} // namespace

TEST(Program, ShowsTheGameWindowAndEndsByItsExitButton) {
    // A folder of its own: the archive beside the program is made there.
    std::string folder;
    const std::string exe = CopyProgram("vdmain", &folder);
    const InstalledRecord installed(exe);
    const std::string logBefore = child::ReadFile(LogPath());

    child::Process process = StartProgram(exe);
    ASSERT_TRUE(process.process);
    const HWND window = WaitForGameWindow(process);
    ASSERT_TRUE(window) << "no game window";
    char title[64] = {};
    GetWindowTextA(window, title, sizeof(title));
    EXPECT_STREQ("Veldrune", title);

    // A second copy finds the game window, brings it forward and ends at once, showing
    // nothing of its own.
    child::Process second = StartProgram(exe);
    ASSERT_TRUE(second.process);
    EXPECT_EQ((DWORD)MAIN_EXIT_ANOTHER_COPY, child::Wait(second, EXIT_WAIT_MS));

    EXPECT_EQ((DWORD)MAIN_EXIT_OK, EndByExitButton(window, process));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((folder + "\\Vd.dat").c_str()));
    const std::string logAfter = child::ReadFile(LogPath());
    const std::string added = logAfter.size() > logBefore.size() ? logAfter.substr(logBefore.size()) : std::string();
    EXPECT_EQ(std::string::npos, added.find("Deadlock on shutdown")) << added;
    EXPECT_EQ(std::string::npos, added.find("*--> Crash")) << added;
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
        { "the composite data file damaged twice: OK on the failure", "files badcomposite 2", nullptr,
          [] (HWND window) { Click(window, 442, 320); }, MAIN_EXIT_NO_SERVER },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ("ok", realm::FilesReset());
        if (c.realm) {
            ASSERT_EQ("ok", realm::Control(c.realm));
        }
        std::string folder;
        std::string exe = CopyProgram("vdfail", &folder);
        const InstalledRecord installed(exe);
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

// A damaged composite data file is deleted and fetched once more; with the good copy the
// start-up goes on to the game window.
TEST(Program, ADamagedCompositeDataFileIsFetchedOnceMore) {
    ASSERT_EQ("ok", realm::FilesReset());
    ASSERT_EQ("ok", realm::Control("files badcomposite 1"));
    std::string folder;
    const std::string exe = CopyProgram("vdcomp", &folder);
    const InstalledRecord installed(exe);
    child::Process process = StartProgram(exe);
    ASSERT_TRUE(process.process);
    const HWND window = WaitForGameWindow(process);
    EXPECT_TRUE(window) << "no game window";
    EXPECT_EQ(2u, FileRequests(COMPOSITE_DATA_FILE));
    if (window)
        EXPECT_EQ((DWORD)MAIN_EXIT_OK, EndByExitButton(window, process));
    else
        child::Wait(process, EXIT_WAIT_MS);
    child::RemoveFolder(folder);
    EXPECT_EQ("ok", realm::Control("files reset"));
}
