// The program itself: the x86_64 twin of Vd.exe started as a child process, its message
// read and closed like a user would, its end awaited.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "base/os/win32/ospath.h"
#include "base/rtl/program.h"
#include "support/child.h"
#include "support/dialog.h"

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
