// The install-location check against Wine's registry (a program key of this run's own)
// and files of a folder of its own, the install-choice page answered as a player would,
// and the hand-over to the installed copy in a child process (which keeps the
// self-update mutex until it ends).
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <string>
#include "base/os/win32/install/install.h"
#include "support/child.h"
#include "support/dialog.h"
#include "support/install.h"
#include "support/pagewindow.h"
#include "vd/main/mainclient_local.h"
#include "vd/param/param.h"

namespace {

const char ENV_KEY[]   = "VD_INSTALL_CHECK_KEY";
const char ENV_EVENT[] = "VD_INSTALL_CHECK_EVENT";
const char ENV_MARK[]  = "VD_INSTALL_CHECK_MARK";
const char HAND_OVER_TEST[] = "MainInstallChild.DISABLED_HandOver";

std::string EnvVar (const char name[]) {
    char value[1024];
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof(value));
    return n && n < sizeof(value) ? std::string(value, n) : std::string();
}

std::wstring Wide (const std::string & text) {
    return std::wstring(text.begin(), text.end());
}

std::wstring KeyPath (const std::wstring & name) {
    return L"Software\\Tolvaren\\" + name;
}

// The program key's "Path" (empty: none recorded).
void RecordPath (const std::wstring & key, const std::wstring & path) {
    HKEY handle;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
        nullptr, &handle, nullptr));
    if (path.empty())
        RegDeleteValueW(handle, L"Path");
    else
        RegSetValueExW(handle, L"Path", 0, REG_SZ, (const BYTE *)path.c_str(), (DWORD)((path.size() + 1) * 2));
    RegCloseKey(handle);
}

void WriteBytes (const std::wstring & path, const char text[]) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written;
    WriteFile(file, text, (DWORD)strlen(text), &written, nullptr);
    CloseHandle(file);
}

std::wstring Upper (std::wstring text) {
    for (wchar_t & ch : text)
        if (ch >= L'a' && ch <= L'z')
            ch = (wchar_t)(ch - L'a' + L'A');
    return text;
}

class MainInstallTest : public ::testing::Test {
protected:
    void SetUp () override {
        testinstall::Init("VdInstallCheck");
        m_key = L"VdInstallCheck" + std::to_wstring(GetCurrentProcessId());
        InstallSetProgramKeyForTest(m_key.c_str());
        InstallSetAdminRightsForTest(1);
        MainSetExitCode(MAIN_EXIT_OK);
        m_folder = child::MakeTempFolder("vdinstall");
        m_dir = Wide(m_folder);
        CreateDirectoryW((m_dir + L"\\installed").c_str(), nullptr);
        CreateDirectoryW((m_dir + L"\\other").c_str(), nullptr);
        m_installed = m_dir + L"\\installed\\Vd.exe";
    }
    void TearDown () override {
        ParamSetFlag(PARAM_FLAG_UNINSTALL, 0);
        InstallSetAdminRightsForTest(-1);
        RegDeleteKeyW(HKEY_CURRENT_USER, KeyPath(m_key).c_str());
        InstallSetProgramKeyForTest(nullptr);
        for (const wchar_t * file : { L"\\installed\\Vd.exe", L"\\installed\\fmodkit.dll", L"\\other\\Vd.dat" })
            DeleteFileW((m_dir + file).c_str());
        RemoveDirectoryW((m_dir + L"\\installed").c_str());
        RemoveDirectoryW((m_dir + L"\\other").c_str());
        child::RemoveFolder(m_folder);
    }
    // The check run from running, the page (if it comes) answered by act; whether it came.
    template <class Act>
    int Check (const std::wstring & running, bool * asked, Act act) {
        std::atomic<bool> done(false), shown(false);
        std::thread player = pagewindow::Answer([act, &shown] (HWND window) {
            shown = true;
            act(window);
        }, &done);
        const int result = MainInstallCheckAt(running.c_str(), 0);
        done = true;
        player.join();
        *asked = shown;
        return result;
    }

    std::wstring m_key, m_dir, m_installed;
    std::string  m_folder;
};

void Close (HWND window) {
    PostMessageW(window, WM_CLOSE, 0, 0);
}

void InstallHere (HWND window) {
    pagewindow::PressKey(window, VK_TAB, 0x0F);
    pagewindow::PressEnter(window);
}

TEST_F(MainInstallTest, WhereTheRunGoesOnWithoutAQuestion) {
    WriteBytes(m_dir + L"\\other\\Vd.dat", "archive");
    struct Case {
        const char * what;
        bool         recorded;
        std::wstring running;
        bool         installed;
    } cases[] = {
        { "nothing installed: a new installation", false, m_dir + L"\\other\\Vd.exe", false },
        { "the installed copy itself", true, m_installed, true },
        { "the installed copy in other letter case", true, Upper(m_installed), true },
        { "a copy with its archive beside it", true, m_dir + L"\\other\\Vd.exe", true },
        { "a file that is no .exe", true, m_dir + L"\\other\\Vd.bin", false },
        { "a file that is no .exe, beside no archive", true, m_dir + L"\\Vd.exe.bak", false },
    };
    for (const Case & c : cases) {
        RecordPath(m_key, c.recorded ? m_installed : L"");
        // A new start of the check: the flag of a run that is no installed copy is 0.
        bool asked = false;
        EXPECT_EQ(1, Check(c.running, &asked, Close)) << c.what;
        EXPECT_FALSE(asked) << c.what;
        EXPECT_EQ(c.installed, MainIsInstalled()) << c.what;
        if (MainIsInstalled()) {
            // Back to 0 through the page's "install here", for the next case.
            RecordPath(m_key, m_installed);
            EXPECT_EQ(1, Check(m_dir + L"\\Vd.exe", &asked, InstallHere));
            EXPECT_FALSE(MainIsInstalled());
        }
    }
}

TEST_F(MainInstallTest, ThePlayersAnswers) {
    RecordPath(m_key, m_installed);
    const std::wstring elsewhere = m_dir + L"\\Vd.exe";
    bool asked = false;

    // Install here: the run goes on, not as the installed copy.
    EXPECT_EQ(1, Check(elsewhere, &asked, InstallHere));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(MainIsInstalled());
    EXPECT_EQ(MAIN_EXIT_OK, MainGetExitCode());

    // Closed: the run ends, as a start-up the player closed.
    EXPECT_EQ(0, Check(elsewhere, &asked, Close));
    EXPECT_TRUE(asked);
    EXPECT_EQ(MAIN_EXIT_CLOSED, MainGetExitCode());
    MainSetExitCode(MAIN_EXIT_OK);

    // Run the installed copy when it is missing: the run goes on here.
    EXPECT_EQ(1, Check(elsewhere, &asked, pagewindow::PressEnter));
    EXPECT_TRUE(asked);

    // An installed copy that cannot be started is logged and the run goes on here.
    WriteBytes(m_installed, "not a program");
    EXPECT_EQ(1, Check(elsewhere, &asked, pagewindow::PressEnter));
    EXPECT_TRUE(asked);

    // Uninstall: an installation that is no program of ours is left alone, and the run
    // ends.
    EXPECT_EQ(0, Check(elsewhere, &asked, [] (HWND w) { pagewindow::Click(w, 100, 324); }));
    EXPECT_TRUE(asked);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(m_installed.c_str()));
    EXPECT_EQ(MAIN_EXIT_NOT_UNINSTALLED, MainGetExitCode());
    MainSetExitCode(MAIN_EXIT_OK);

    // Without the rights to change the installation the run ends unasked, told why.
    InstallSetAdminRightsForTest(0);
    EXPECT_EQ(0, Check(elsewhere, &asked, Close));
    EXPECT_FALSE(asked);
    EXPECT_EQ(MAIN_EXIT_NO_RIGHTS, MainGetExitCode());
}

TEST_F(MainInstallTest, TheUninstallSwitchAlwaysAsks) {
    ParamSetFlag(PARAM_FLAG_UNINSTALL, 1);
    RecordPath(m_key, m_installed);
    bool asked = false;
    // Even the installed copy itself asks; Enter takes the first choice offered, which
    // is no longer "run the installed copy".
    EXPECT_EQ(1, Check(m_installed, &asked, pagewindow::PressEnter));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(MainIsInstalled());
    // With nothing installed there is nothing to ask about.
    RecordPath(m_key, L"");
    EXPECT_EQ(1, Check(m_installed, &asked, Close));
    EXPECT_FALSE(asked);
}

// The child answers "run the installed copy", a copy of this program that the registry
// names; that copy starts, runs the same check where it is installed and says so.
TEST_F(MainInstallTest, TheInstalledCopyIsStartedInThisOnesPlace) {
    // The program and the audio kit it loads from its folder.
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    ASSERT_TRUE(CopyFileW(Wide(self).c_str(), m_installed.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(Wide(dialog::ExeFolder() + "fmodkit.dll").c_str(), (m_dir + L"\\installed\\fmodkit.dll").c_str(),
        FALSE));
    RecordPath(m_key, m_installed);
    const std::string eventName = "VdInstallCheck-" + std::to_string(GetCurrentProcessId());
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_TRUE(started);
    const std::string mark = m_folder + "\\mark.txt";
    std::string key(m_key.begin(), m_key.end());
    child::Process process = child::Start(HAND_OVER_TEST, { { ENV_KEY, key }, { ENV_EVENT, eventName },
        { ENV_MARK, mark } });
    ASSERT_TRUE(process.process);
    EXPECT_EQ(100u, child::Wait(process)) << "the check ends the run (0) that handed over";
    EXPECT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(started, child::CHILD_WAIT_MS)) << "the copy did not start";
    CloseHandle(started);
    EXPECT_EQ("1 1", child::ReadFile(mark)) << "the installed copy goes on as the installed one";
    // The copy ends right after its word; its file goes once it has.
    for (DWORD start = GetTickCount(); !DeleteFileW(m_installed.c_str()) && GetTickCount() - start < 10000;)
        Sleep(50);
    DeleteFileA(mark.c_str());
}

// "Path" may name a program that is not ours, by its name (a copy of this program called
// otherwise) or by its signer (a copy whose signature no longer fits, bytes appended):
// the check starts neither, and the run goes on here, not as the installed copy.
TEST_F(MainInstallTest, TheHandOverStartsOnlyTheProgramOfOurs) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string image = child::ReadFile(self);
    ASSERT_FALSE(image.empty());
    ASSERT_TRUE(CopyFileW(Wide(dialog::ExeFolder() + "fmodkit.dll").c_str(), (m_dir + L"\\installed\\fmodkit.dll").c_str(),
        FALSE));
    const struct { const wchar_t * name; std::string bytes; } cases[] = {
        { L"Other.exe", image },
        { L"Vd.exe", image + "-- not what was signed --" },
    };
    for (const auto & c : cases) {
        const std::wstring program = m_dir + L"\\installed\\" + c.name;
        const std::string narrow(program.begin(), program.end());
        HANDLE file = CreateFileW(program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        DWORD written = 0;
        WriteFile(file, c.bytes.data(), (DWORD)c.bytes.size(), &written, nullptr);
        CloseHandle(file);
        RecordPath(m_key, program);
        const std::string eventName = "VdInstallRefused-" + std::to_string(GetCurrentProcessId());
        HANDLE goesOn = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
        const std::string mark = m_folder + "\\mark.txt";
        std::string key(m_key.begin(), m_key.end());
        child::Process process = child::Start(HAND_OVER_TEST, { { ENV_KEY, key }, { ENV_EVENT, eventName },
            { ENV_MARK, mark } });
        ASSERT_TRUE(process.process);
        EXPECT_EQ(110u, child::Wait(process)) << narrow << ": the run goes on here, not handed over";
        EXPECT_EQ("1 0", child::ReadFile(mark)) << narrow;
        CloseHandle(goesOn);
        DeleteFileA(mark.c_str());
        for (DWORD start = GetTickCount(); !DeleteFileW(program.c_str()) && GetTickCount() - start < 10000;)
            Sleep(50);
    }
}

// The check in a child process (and in the copy it starts): the process ends with 100
// plus 10 times the check's result plus the installed flag; a run that goes on writes
// those two to the mark file and sets the event.
TEST(MainInstallChild, DISABLED_HandOver) {
    testinstall::Init("VdInstallCheck");
    const std::string key = EnvVar(ENV_KEY);
    ASSERT_FALSE(key.empty());
    const std::wstring wideKey = Wide(key);
    InstallSetProgramKeyForTest(wideKey.c_str());
    InstallSetAdminRightsForTest(1);
    std::atomic<bool> done(false);
    std::thread player = pagewindow::Answer(pagewindow::PressEnter, &done);
    const int result = MainInstallCheck(0);
    done = true;
    player.join();
    const unsigned installed = MainIsInstalled() ? 1 : 0;
    if (result) {
        FILE * file = fopen(EnvVar(ENV_MARK).c_str(), "wb");
        if (file) {
            fprintf(file, "%d %u", result, installed);
            fclose(file);
        }
        HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, EnvVar(ENV_EVENT).c_str());
        if (event) {
            SetEvent(event);
            CloseHandle(event);
        }
    }
    ExitProcess(100 + 10 * (unsigned)result + installed);
}

} // namespace
