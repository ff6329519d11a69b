// The self-update through the start-up splash, end to end: a signed helper program
// (dnhelper.cc) starts as the program does, the realm's file server announces a newer
// program file and serves a helper image or a variant of it, and the chain of processes
// that follows is read from the helper's report lines.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>
#include "base/os/win32/ospatch.h"
#include "base/os/win32/ossign.h"
#include "vd/download/dnlocal.h"
#include "support/child.h"
#include "support/realm.h"
#include "support/waitscale.h"

namespace {

// For each run of a chain to report after the one before it, and to end: a run starts a
// program, which may first wait for the one before it to end, shows its splash and
// fetches from the realm. A minute was too short in a full check on a loaded machine.
const DWORD CHAIN_WAIT_MS = waitscale::Ms(150000);

// One helper run as it reported itself.
struct HelperRun {
    DWORD       pid = 0;
    std::string id;          // program file id, hex
    std::string file;        // the running file's name
    std::string result;      // "stopped", "0" or "1"
    int         refused = -1;
    std::string arguments;
};

std::string HelperDir () {
    char dir[MAX_PATH] = {};
    GetEnvironmentVariableA("VD_DN_HELPER", dir, MAX_PATH);
    return dir;
}

// The realm's servers run on the host: the helper folder's path there.
std::string HostPath (const std::string & windowsPath) {
    std::string path = windowsPath.substr(2);   // "Z:"
    for (char & c : path)
        if (c == '\\')
            c = '/';
    return path;
}

bool Exists (const std::string & path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class DownloadSelfUpdateTest : public ::testing::Test {
protected:
    void SetUp () override {
        ASSERT_FALSE(HelperDir().empty());
        ASSERT_EQ(realm::FilesReset(), "ok");
        m_folder = child::MakeTempFolder("dnupdate");
        m_exe    = m_folder + "\\Vd.exe";
        m_report = m_folder + "\\report.txt";
        m_runsName = "VdHelperRuns-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++s_serial);
        m_runs = CreateSemaphoreA(nullptr, 0, 16, m_runsName.c_str());
        m_reported = 0;
        m_waited = 0;
        ASSERT_TRUE(m_runs);
    }
    void TearDown () override {
        if (m_lock != INVALID_HANDLE_VALUE)
            CloseHandle(m_lock);
        for (child::Process * started : { &m_first, &m_second })
            if (started->process) {
                EXPECT_EQ(0u, child::Wait(*started));
            }
        if (m_runs)
            CloseHandle(m_runs);
        child::RemoveFolder(m_folder);
    }

    // The helper variant runs as "Vd.exe" of a folder of its own; the server announces
    // the program file id and serves the image file named.
    void Prepare (const char running[], const char announced[], const char served[]) {
        ASSERT_TRUE(CopyFileA((HelperDir() + "\\" + running).c_str(), m_exe.c_str(), FALSE));
        ASSERT_TRUE(CopyFileA((HelperDir() + "\\fmodkit.dll").c_str(), (m_folder + "\\fmodkit.dll").c_str(), FALSE));
        ASSERT_EQ(realm::Control(std::string("files program ") + announced + " "
            + HostPath(HelperDir() + "\\" + served)), "ok");
    }

    // Starts the helper; the test waits for it (TearDown ends what still runs).
    child::Process & Start (const char arguments[], bool errors = false) {
        child::Process & started = m_first.process ? m_second : m_first;
        SetEnvironmentVariableA("VD_HELPER_REPORT", m_report.c_str());
        SetEnvironmentVariableA("VD_HELPER_RUNS", m_runsName.c_str());
        SetEnvironmentVariableA("VD_HELPER_ERRORS", errors ? "1" : nullptr);
        started = child::Launch(m_exe, "\"" + m_exe + "\" " + arguments, m_folder.c_str());
        EXPECT_TRUE(started.process);
        SetEnvironmentVariableA("VD_HELPER_ERRORS", nullptr);
        return started;
    }

    // Waits for count more runs to report and for each of them to end; a run that does not
    // end in time is ended and fails the test. Every run reported so far, in order. A run
    // waited for before is not looked for again: its process id may be another's by now.
    std::vector<HelperRun> WaitRuns (unsigned count) {
        m_reported += count;
        for (unsigned i = 0; i < count; ++i)
            if (WaitForSingleObject(m_runs, CHAIN_WAIT_MS) != WAIT_OBJECT_0) {
                ADD_FAILURE() << "only " << i << " of " << count << " runs reported";
                break;
            }
        std::vector<HelperRun> runs;
        std::istringstream lines(child::ReadFile(m_report));
        std::string line;
        while (std::getline(lines, line)) {
            HelperRun run;
            std::istringstream fields(line.substr(0, line.find('|')));
            fields >> run.pid >> run.id >> run.file >> run.result >> run.refused;
            run.arguments = line.substr(line.find('|') + 1);
            runs.push_back(run);
            if (runs.size() <= m_waited)
                continue;
            if (HANDLE process = child::OpenProcessIn(run.pid, m_folder)) {
                if (WaitForSingleObject(process, CHAIN_WAIT_MS) != WAIT_OBJECT_0) {
                    ADD_FAILURE() << "run " << run.pid << " (" << run.file << ") did not end";
                    TerminateProcess(process, 1);
                }
                CloseHandle(process);
            }
        }
        m_waited = (unsigned)runs.size();
        EXPECT_EQ(m_reported, runs.size());
        return runs;
    }

    std::string Path (const char extension[]) const {
        return m_folder + "\\Vd" + extension;
    }

    static unsigned s_serial;
    std::string    m_folder, m_exe, m_report, m_runsName;
    HANDLE         m_runs = nullptr;
    unsigned       m_reported = 0;
    unsigned       m_waited = 0;          // runs waited for to end
    HANDLE         m_lock = INVALID_HANDLE_VALUE;
    child::Process m_first, m_second;
};
unsigned DownloadSelfUpdateTest::s_serial;

const char ARGUMENTS[] = "\"first argument\" -second  third";

// A newer program file of the same signer: written to the ".tmp" copy, which replaces
// the program and starts it; the new program finds the copy emptied, gets the first
// run's arguments and, being current, fetches the start-up set.
TEST_F(DownloadSelfUpdateTest, NewerProgramReplacesTheRunningOne) {
    Prepare("old.exe", "0x20003", "new.exe");
    Start(ARGUMENTS);
    const std::vector<HelperRun> runs = WaitRuns(3);
    ASSERT_EQ(3u, runs.size());
    EXPECT_EQ("20002", runs[0].id);
    EXPECT_EQ("Vd.exe", runs[0].file);
    EXPECT_EQ("0", runs[0].result);
    EXPECT_EQ(-1, runs[0].refused);
    EXPECT_EQ("20003", runs[1].id);
    EXPECT_EQ("Vd.tmp", runs[1].file);
    EXPECT_EQ("stopped", runs[1].result);
    EXPECT_EQ("20003", runs[2].id);
    EXPECT_EQ("Vd.exe", runs[2].file);
    EXPECT_EQ("1", runs[2].result);
    for (const HelperRun & run : runs)
        EXPECT_EQ(ARGUMENTS, run.arguments) << run.file;
    EXPECT_EQ(child::ReadFile(HelperDir() + "\\new.exe"), child::ReadFile(m_exe));
    EXPECT_TRUE(Exists(Path(".tmp")));
    EXPECT_EQ("", child::ReadFile(Path(".tmp")));
    EXPECT_FALSE(Exists(Path(".000")));
}

// A ".tmp" copy held open by another process: the new image goes to ".000", which is
// deleted once the new program runs.
TEST_F(DownloadSelfUpdateTest, HeldTmpCopyGivesNumberedCopy) {
    Prepare("old.exe", "0x20003", "new.exe");
    m_lock = CreateFileA(Path(".tmp").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, m_lock);
    Start("-x");
    const std::vector<HelperRun> runs = WaitRuns(3);
    ASSERT_EQ(3u, runs.size());
    EXPECT_EQ("Vd.000", runs[1].file);
    EXPECT_EQ("stopped", runs[1].result);
    EXPECT_EQ("20003", runs[2].id);
    EXPECT_EQ("1", runs[2].result);
    EXPECT_EQ("-x", runs[2].arguments);
    EXPECT_EQ(child::ReadFile(HelperDir() + "\\new.exe"), child::ReadFile(m_exe));
    EXPECT_FALSE(Exists(Path(".000")));
}

// A program file that is not the running program's signer's own, or that is another
// product or an older build of the same signer, is refused: nothing is written beside
// the program, nothing started, and the program stays as it was.
TEST_F(DownloadSelfUpdateTest, ForeignProgramFilesAreRefused) {
    static const struct Case {
        const char * running;
        const char * served;
        unsigned     refusal;
    } s_cases[] = {
        { "old.exe",          "new-flipped.exe",  OS_SIGN_BAD_DIGEST },
        { "old.exe",          "new-other.exe",    OS_SIGN_OTHER_SIGNER },
        { "old.exe",          "new-unsigned.exe", OS_SIGN_UNSIGNED },
        { "old-unsigned.exe", "new.exe",          OS_SIGN_PROGRAM_UNSIGNED },
        { "old.exe",          "new-older.exe",    DN_REFUSED_PROGRAM + OS_PATCH_PROGRAM_OLDER },
        { "old.exe",          "new-product.exe",  DN_REFUSED_PROGRAM + OS_PATCH_PROGRAM_OTHER_PRODUCT },
    };
    for (const Case & c : s_cases) {
        SCOPED_TRACE(std::string(c.running) + " given " + c.served);
        // Each case in a fresh folder.
        TearDown();
        SetUp();
        Prepare(c.running, "0x20003", c.served);
        const std::string before = child::ReadFile(m_exe);
        Start("-y");
        const std::vector<HelperRun> runs = WaitRuns(1);
        ASSERT_EQ(1u, runs.size());
        EXPECT_EQ("20002", runs[0].id);
        EXPECT_EQ("0", runs[0].result);
        EXPECT_EQ((int)c.refusal, runs[0].refused);
        EXPECT_EQ(0u, child::Wait(m_first));
        EXPECT_TRUE(realm::Control("files requests").find("20003:") != std::string::npos);
        EXPECT_EQ(before, child::ReadFile(m_exe));
        EXPECT_EQ("", child::ReadFile(Path(".tmp")));
        EXPECT_FALSE(Exists(Path(".000")));
    }
}

// A running program without a signature tells the player it cannot update: the error
// window stays until OK, and the run then ends with nothing started. While it is up, the
// program is running: another start is refused as a second instance.
TEST_F(DownloadSelfUpdateTest, UnsignedProgramSaysItCannotUpdate) {
    Prepare("old-unsigned.exe", "0x20003", "new.exe");
    const std::string before = child::ReadFile(m_exe);
    Start("", true);
    // The error window opens over the splash: the helper's second window. The splash is
    // the window seen alone first; when both first show up in one look (a loaded
    // machine), the error window is the upper one, being made later.
    struct Search { DWORD pid; std::vector<HWND> found; };
    HWND splash = nullptr, shown = nullptr;
    for (DWORD start = GetTickCount();
         !shown && GetTickCount() - start < CHAIN_WAIT_MS && WaitForSingleObject(m_first.process, 50) == WAIT_TIMEOUT;) {
        Search search = { m_first.id, {} };
        EnumWindows([](HWND window, LPARAM param) -> BOOL {
            Search * s = (Search *)param;
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            if (pid == s->pid && IsWindowVisible(window))
                s->found.push_back(window);
            return TRUE;
        }, (LPARAM)&search);
        if (search.found.size() == 1 && !splash)
            splash = search.found[0];
        for (HWND window : search.found)
            if (search.found.size() >= 2 && !shown && window != splash)
                shown = window;
    }
    ASSERT_TRUE(shown) << "the helper ended without an error window";
    // The window stays until its OK button is clicked; a second start meanwhile is
    // refused as a second instance and ends at once.
    child::Process & second = Start("-again");
    std::vector<HelperRun> runs = WaitRuns(1);
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ("stopped", runs[0].result);
    EXPECT_EQ("-again", runs[0].arguments);
    EXPECT_EQ(0u, child::Wait(second));
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(m_first.process, 0));
    // Posted clicks can reach the window before it handles them (seen under load), so
    // click the error window (the helper's foreground one, unless that is the splash)
    // until the helper ends, bounded.
    const LPARAM ok = MAKELPARAM(428, 270);
    for (DWORD start = GetTickCount(); GetTickCount() - start < CHAIN_WAIT_MS;) {
        HWND target = GetForegroundWindow();
        DWORD pid = 0;
        GetWindowThreadProcessId(target, &pid);
        if (pid != m_first.id || target == splash)
            target = shown;
        PostMessageW(target, WM_MOUSEMOVE, 0, ok);
        PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, ok);
        PostMessageW(target, WM_LBUTTONUP, 0, ok);
        if (WaitForSingleObject(m_first.process, 500) != WAIT_TIMEOUT)
            break;
    }
    runs = WaitRuns(1);
    ASSERT_EQ(2u, runs.size());
    EXPECT_EQ(m_first.id, runs[1].pid);
    EXPECT_EQ("0", runs[1].result);
    EXPECT_EQ(before, child::ReadFile(m_exe));
    EXPECT_FALSE(Exists(Path(".000")));
}

}  // namespace
