// A test program re-running itself as a child process: the child runs one disabled test
// of the same program (TEST(Suite, DISABLED_Name)), whose body does what must not happen
// in the test process itself (crash, hang, hold the desktop) and ends the process.
// Header only, for test programs; every wait is bounded.
#pragma once

#include <windows.h>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>
#include "waitscale.h"

namespace child {

const DWORD CHILD_WAIT_MS = waitscale::Ms(60000);

struct Process {
    HANDLE process = nullptr;
    DWORD  id      = 0;
};

// Puts a process started suspended (and so what it starts in turn) into this test
// program's job, which ends them all when the test program ends, however it ends: a test
// program ended by its time bound leaves no window or lock behind for the next program on
// the shared desktop. Then lets the process run.
inline void ContainAndResume (const PROCESS_INFORMATION & pi) {
    static HANDLE s_job = [] {
        HANDLE job = CreateJobObjectA(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (job && !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
            CloseHandle(job);
            job = nullptr;
        }
        return job;
    }();
    if (s_job && !AssignProcessToJobObject(s_job, pi.hProcess))
        fprintf(stderr, "child: not contained [%lu]\n", (unsigned long)GetLastError());
    ResumeThread(pi.hThread);
}

// Starts exe with the whole command line (its own name first) in folder (null: this
// process's), contained in this program's job (ContainAndResume); null process when it
// could not be started. A loaded machine sometimes refuses a start for a moment: tried
// again a few times, saying why when it keeps failing.
inline Process Launch (const std::string & exe, const std::string & commandLine, const char folder[] = nullptr) {
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    Process result;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, folder, &si,
                           &pi)) {
            ContainAndResume(pi);
            CloseHandle(pi.hThread);
            result.process = pi.hProcess;
            result.id      = pi.dwProcessId;
            break;
        }
        fprintf(stderr, "child: starting %s failed [%lu]\n", exe.c_str(), (unsigned long)GetLastError());
        Sleep(200);
    }
    return result;
}

// Starts the program exe (a copy of this test program) running test ("Suite.DISABLED_Name")
// with arguments after the test's (leading before them), and with the variables of env
// added to (or, for an empty value, removed from) this process's environment. The child
// runs that one test whichever shard of the program started it.
inline Process StartProgram (const char exe[], const char test[], const char arguments[],
                             std::vector<std::pair<std::string, std::string>> env = {}, const char leading[] = "") {
    std::string commandLine = std::string("\"") + exe + "\" " + leading + (*leading ? " " : "")
        + "--gtest_brief=1 --gtest_also_run_disabled_tests --gtest_filter=" + test + arguments;
    env.emplace_back("GTEST_TOTAL_SHARDS", "");
    env.emplace_back("GTEST_SHARD_INDEX", "");

    // The child inherits the environment as it is at CreateProcess: set, start, restore.
    std::vector<std::pair<std::string, std::string>> saved;
    for (const auto & var : env) {
        char old[1024];
        DWORD n = GetEnvironmentVariableA(var.first.c_str(), old, sizeof(old));
        saved.emplace_back(var.first, n && n < sizeof(old) ? std::string(old, n) : std::string());
        SetEnvironmentVariableA(var.first.c_str(), var.second.empty() ? nullptr : var.second.c_str());
    }
    // A child that never ran reads as STILL_ACTIVE.
    const Process result = Launch(exe, commandLine);
    for (const auto & var : saved)
        SetEnvironmentVariableA(var.first.c_str(), var.second.empty() ? nullptr : var.second.c_str());
    return result;
}

// Starts this test program as a child running test (as StartProgram).
inline Process Start (const char test[], std::vector<std::pair<std::string, std::string>> env = {}) {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    return StartProgram(exe, test, "", std::move(env));
}

// The child's exit code; a child still running after timeoutMs is ended and gives
// STILL_ACTIVE. Closes the handle.
inline DWORD Wait (Process & child, DWORD timeoutMs = CHILD_WAIT_MS) {
    if (!child.process)
        return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(child.process, timeoutMs) == WAIT_OBJECT_0) {
        if (!GetExitCodeProcess(child.process, &code))
            fprintf(stderr, "child: no exit code [%lu]\n", (unsigned long)GetLastError());
    } else {
        fprintf(stderr, "child: still running after %lu ms, ended\n", (unsigned long)timeoutMs);
        TerminateProcess(child.process, STILL_ACTIVE);
    }
    CloseHandle(child.process);
    child.process = nullptr;
    return code;
}

// The process of id pid while it runs a program from folder, with access to wait for it
// and end it; null otherwise. Ids come back into use: an id that a child reported may
// belong to another program by the time it is opened (the child has ended), and such a
// program is neither waited for nor ended.
inline HANDLE OpenProcessIn (DWORD pid, const std::string & folder) {
    const DWORD QUERY_LIMITED = 0x1000;     // PROCESS_QUERY_LIMITED_INFORMATION
    typedef BOOL (WINAPI * QueryImageFn) (HANDLE process, DWORD flags, LPSTR name, PDWORD chars);
    static const QueryImageFn s_queryImage = (QueryImageFn)(void (*)())
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "QueryFullProcessImageNameA");
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | QUERY_LIMITED, FALSE, pid);
    if (!process)
        return nullptr;
    char image[MAX_PATH];
    DWORD chars = MAX_PATH;
    if (!s_queryImage || !s_queryImage(process, 0, image, &chars) || chars <= folder.size()
        || _strnicmp(image, folder.c_str(), folder.size()) || (image[folder.size()] != '\\')) {
        CloseHandle(process);
        return nullptr;
    }
    return process;
}

// A folder of its own under the system's temporary folder, for one child's files.
inline std::string MakeTempFolder (const char prefix[]) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    static unsigned s_serial;
    char folder[MAX_PATH];
    snprintf(folder, sizeof(folder), "%s%s-%lu-%lu-%u", temp, prefix, GetCurrentProcessId(), GetTickCount(), ++s_serial);
    CreateDirectoryA(folder, nullptr);
    return folder;
}

// Removes the files of a folder made by MakeTempFolder, then the folder.
inline void RemoveFolder (const std::string & folder) {
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((folder + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    RemoveDirectoryA(folder.c_str());
}

// The whole content of a file, or "" when it cannot be read.
inline std::string ReadFile (const std::string & path) {
    std::string text;
    FILE * file = fopen(path.c_str(), "rb");
    if (!file)
        return text;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, n);
    fclose(file);
    return text;
}

} // namespace child
