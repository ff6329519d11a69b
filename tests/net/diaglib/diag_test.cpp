// The network diagnostic against the realm's loopback targets, and its command runner
// against a child of this program that prints and waits.
#include <winsock2.h>
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include "net/diaglib/diag.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/program.h"
#include "support/child.h"
#include "support/realm.h"

namespace {

const char ENV_MODE[]  = "VD_DIAG_CHILD";
const char ENV_READY[] = "VD_DIAG_READY";
const char ENV_PID[]   = "VD_DIAG_PID";
const char CHILD_TEST[] = "DiagChild.DISABLED_Print";
const unsigned LONG_LINE = 20000;   // more than two read buffers without a line feed
const char ERROR_LINE[] = "to error\n";

std::string EnvVar (const char name[]) {
    char value[1024];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof(value));
    return n && n < sizeof(value) ? std::string(value, n) : std::string();
}

std::string Text (const DiagReport & report) {
    return report.Count() ? std::string(report.Ptr(), report.Count() - 1) : std::string();
}

// The report without the child's one error line. The two pipes are read by two threads,
// so that line may land between the pieces of an output line longer than a read, or
// between the output's unterminated end and the exit code: each pipe's own text stays
// whole and in order, which is what the report promises.
std::string WithoutErrorLine (const std::string & text) {
    std::string rest = text;
    size_t at = rest.find(ERROR_LINE);
    if (at != std::string::npos)
        rest.erase(at, strlen(ERROR_LINE));
    return rest;
}

std::string ThisProgramPath () {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// The command line that runs this program's child test.
std::string ChildCommand () {
    return "\"" + ThisProgramPath() + "\" --gtest_brief=1 --gtest_also_run_disabled_tests --gtest_filter=" + CHILD_TEST;
}

void SetEnv (const char name[], const std::string & value) {
    SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
}

// Named threads of the diagnostic still running.
unsigned DiagThreads () {
    unsigned count = 0;
    ExeThreadEnum([] (void * context, const ExeThread & thread) {
        if (!wcscmp(thread.name, L"Diag") || !wcscmp(thread.name, L"Reader") || !wcscmp(thread.name, L"Exec"))
            ++*(unsigned *)context;
    }, &count);
    return count;
}

} // namespace

// Prints to both pipes; "wait" then tells the parent it runs and waits to be ended.
TEST(DiagChild, DISABLED_Print) {
    std::string mode = EnvVar(ENV_MODE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written;
    std::string text = "first line\nsecond ";
    WriteFile(out, text.data(), (DWORD)text.size(), &written, nullptr);
    WriteFile(err, ERROR_LINE, (DWORD)strlen(ERROR_LINE), &written, nullptr);
    text = "half\n" + std::string(LONG_LINE, 'x');
    WriteFile(out, text.data(), (DWORD)text.size(), &written, nullptr);
    if (mode == "wait") {
        std::string pid = std::to_string(GetCurrentProcessId());
        HANDLE file = CreateFileA(EnvVar(ENV_PID).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        WriteFile(file, pid.data(), (DWORD)pid.size(), &written, nullptr);
        CloseHandle(file);
        SetEvent(OpenEventA(EVENT_MODIFY_STATE, FALSE, EnvVar(ENV_READY).c_str()));
        Sleep(child::CHILD_WAIT_MS);
    }
    ExitProcess(3);
}

TEST(DiagExec, WholeLinesFromBothPipesAndTheExitCode) {
    SetEnv(ENV_MODE, "print");
    DiagReport report;
    report.Add(0);
    std::string command = ChildCommand();
    DiagExec(command.c_str(), &report, nullptr);
    SetEnv(ENV_MODE, "");
    std::string text = Text(report);
    EXPECT_EQ(0u, text.find("*--> " + command + " <--*\n"));
    EXPECT_NE(std::string::npos, text.find(ERROR_LINE));
    std::string output = WithoutErrorLine(text);
    EXPECT_NE(std::string::npos, output.find("first line\n"));
    EXPECT_NE(std::string::npos, output.find("second half\n")) << "a line split across writes stays whole";
    EXPECT_NE(std::string::npos, output.find(std::string(LONG_LINE, 'x') + "'" + command + "' exit code 3"))
        << "a line without a line feed arrives whole";
    EXPECT_EQ(0u, DiagThreads());
}

TEST(DiagExec, CancelEndsTheChildWithCodeOne) {
    std::string folder = child::MakeTempFolder("VdDiagCancel");
    std::string ready = "VdDiagReady-" + std::to_string(GetCurrentProcessId());
    HANDLE readyEvent = CreateEventA(nullptr, TRUE, FALSE, ready.c_str());
    HANDLE cancel = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetEnv(ENV_MODE, "wait");
    SetEnv(ENV_READY, ready);
    SetEnv(ENV_PID, folder + "\\pid");
    DiagReport report;
    report.Add(0);
    std::string command = ChildCommand();
    void * thread = DiagExecAsync(command.c_str(), &report, cancel);
    ASSERT_TRUE(thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(readyEvent, child::CHILD_WAIT_MS));
    SetEnv(ENV_MODE, "");   // the child started with it
    DWORD pid = (DWORD)std::stoul(child::ReadFile(folder + "\\pid"));
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    ASSERT_TRUE(process);
    SetEvent(cancel);
    ExeThreadWait(thread);
    DWORD code = 0;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 0));
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(1u, code);
    CloseHandle(process);
    std::string text = Text(report);
    EXPECT_NE(std::string::npos, text.find(ERROR_LINE));
    std::string output = WithoutErrorLine(text);
    EXPECT_NE(std::string::npos, output.find("first line\n")) << "what was read before the end is kept";
    EXPECT_NE(std::string::npos, output.find(std::string(LONG_LINE, 'x')))
        << "the unterminated last line of an ended child is kept whole";
    EXPECT_EQ(std::string::npos, text.find("failed to end"));
    EXPECT_EQ(std::string::npos, text.find("exit code"));
    EXPECT_EQ(0u, DiagThreads());
    CloseHandle(cancel);
    CloseHandle(readyEvent);
    child::RemoveFolder(folder);
}

TEST(DiagExec, SystemToolsRunFromTheSystemFolderOnly) {
    // A planted tool beside the program: not a program at all, so running it would fail.
    std::string self = ThisProgramPath();
    std::string planted = self.substr(0, self.find_last_of('\\') + 1) + "ipconfig.exe";
    HANDLE file = CreateFileA(planted.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written;
    WriteFile(file, "planted", 7, &written, nullptr);
    CloseHandle(file);
    DiagReport report;
    report.Add(0);
    DiagExec("ipconfig /all", &report, nullptr);
    DeleteFileA(planted.c_str());
    std::string text = Text(report);
    EXPECT_EQ(std::string::npos, text.find("failed")) << text;
    EXPECT_NE(std::string::npos, text.find("IP")) << text;

    DiagReport missing;
    missing.Add(0);
    DiagExec("nosuchtool -x", &missing, nullptr);
    EXPECT_NE(std::string::npos, Text(missing).find("Exec() failed 2\n")) << Text(missing);
}

//============================================================================
// The whole run
//============================================================================

namespace {

std::wstring s_viewed;

void RecordView (const wchar_t path[]) {
    s_viewed = path;
}

enum { PRESS_AT_RESULTS, PRESS_WHILE_HELD };

struct Press {
    unsigned when;
    unsigned requests;      // PRESS_WHILE_HELD: the realm's web requests before the run
};

// Presses the dialog's button once it reads "&View results"; or, to cancel, once the run
// is held at the address check (the realm has read its request, and its page never
// answers) and the button reads "&Cancel". A run that ended first has its results
// pressed all the same, so that the test ends and fails on its report instead of waiting
// on the dialog.
DWORD WINAPI Presser (void * param) {
    const Press press = *(const Press *)param;
    if (press.when == PRESS_WHILE_HELD)
        realm::Control("diag wait " + std::to_string(press.requests + 1));
    std::string title;
    for (const wchar_t * name = ProgramGetName(); *name; ++name)
        title += (char)*name;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 120000; Sleep(20)) {
        HWND dialog = FindWindowA("#32770", title.c_str());
        if (!dialog)
            continue;
        char text[64] = "";
        GetDlgItemTextA(dialog, IDCANCEL, text, sizeof(text));
        if (!strcmp(text, "&View results") || (press.when == PRESS_WHILE_HELD && !strcmp(text, "&Cancel"))) {
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            return 0;
        }
    }
    return 1;
}

std::string RunDiag (const std::string & folder, unsigned when) {
    std::wstring path;
    for (char ch : folder + "\\NetworkDiag.log")
        path += (wchar_t)ch;
    s_viewed.clear();
    DiagSetViewHookForTest(RecordView);
    Press press = { when, 0 };
    if (when == PRESS_WHILE_HELD)
        press.requests = (unsigned)atoi(realm::Control("diag requests").c_str() + 3);
    HANDLE presser = CreateThread(nullptr, 0, Presser, &press, 0, nullptr);
    DiagRun(path.c_str());
    WaitForSingleObject(presser, child::CHILD_WAIT_MS);
    CloseHandle(presser);
    EXPECT_EQ(when == PRESS_AT_RESULTS ? path : std::wstring(), s_viewed);
    EXPECT_EQ(0u, DiagThreads());
    return child::ReadFile(folder + "\\NetworkDiag.log");
}

} // namespace

TEST(DiagRun, ReportAgainstTheRealm) {
    ASSERT_EQ("ok page normal", realm::Control("diag page normal"));
    std::string folder = child::MakeTempFolder("VdDiagRun");
    std::string report = RunDiag(folder, PRESS_AT_RESULTS);
    for (size_t at = report.find('\n'); at != std::string::npos; at = report.find('\n', at + 1))
        ASSERT_TRUE(at > 0 && report[at - 1] == '\r') << "every line ends with CR LF";
    for (size_t at = report.find('\r'); at != std::string::npos; at = report.find('\r', at + 1))
        ASSERT_TRUE(at + 1 < report.size() && report[at + 1] == '\n') << "no lone CR";
    const char * expected[] = {
        "Tolvaren diagnostic utility [", "Windows version: ",
        "= Gathering adapter settings\r\n", "*--> ipconfig /all",
        "= Detecting network connections\r\n", "*--> netstat -n",
        "= Discovering external address\r\n", "Your address: 127.0.0.1\r\n\r\n",
        "= Checking server connectivity\r\n", "diag.realm.test\r\n", " - connect succeeded\r\n",
        "nowhere.realm.test - address lookup failed\r\n", "gateway.realm.test\r\n",
        "= Tracing network paths\r\n", "pathping -w 500 -q 3 -4 127.0.0.1 <--*\r\nExec() failed 2\r\n",
        "= Running DirectX diagnostic\r\n", "dxdiag /whql:off /t \"",
        "= Result\r\n", "Test complete\r\n<EOF>\r\n",
    };
    size_t at = 0;
    for (const char * text : expected) {
        size_t found = report.find(text, at);
        ASSERT_NE(std::string::npos, found) << "missing, in order: " << text << "\n" << report;
        at = found;
    }
    EXPECT_EQ(std::string::npos, report.find("unable to read file")) << "dxdiag wrote its text";
    EXPECT_EQ(report.size() - strlen("Test complete\r\n<EOF>\r\n"), report.rfind("Test complete\r\n<EOF>\r\n"));
    child::RemoveFolder(folder);
}

TEST(DiagRun, RepliesWithoutABoundedBodyAreInvalid) {
    for (const char * page : { "nobody", "huge" }) {
        ASSERT_EQ(std::string("ok page ") + page, realm::Control((std::string("diag page ") + page).c_str()));
        std::string folder = child::MakeTempFolder("VdDiagPage");
        std::string report = RunDiag(folder, PRESS_AT_RESULTS);
        size_t section = report.find("= Discovering external address\r\n");
        ASSERT_NE(std::string::npos, section) << page << "\n" << report;
        EXPECT_EQ(report.find("Invalid http response\r\n", section), report.find("\r\n", report.find("\r\n", section) + 2) + 2)
            << page << "\n" << report;
        child::RemoveFolder(folder);
    }
    realm::Control("diag page normal");
}

// Canceled while it waits for the address check's page, which never comes: a run that
// went on would end complete.
TEST(DiagRun, CancelClosesWithoutResults) {
    ASSERT_EQ("ok page silent", realm::Control("diag page silent"));
    std::string folder = child::MakeTempFolder("VdDiagCancelRun");
    std::string report = RunDiag(folder, PRESS_WHILE_HELD);
    realm::Control("diag page normal");
    EXPECT_NE(std::string::npos, report.find("= Result\r\n")) << report;
    EXPECT_EQ(report.size() - strlen("Test canceled\r\n<EOF>\r\n"), report.rfind("Test canceled\r\n<EOF>\r\n")) << report;
    child::RemoveFolder(folder);
}
