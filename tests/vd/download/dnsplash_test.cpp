// The start-up splash over the realm's file servers: the start-up set, the failure box,
// the install pages and the program file that is refused without the signer's signature.
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "dntest.h"
#include "vd/download/dnlocal.h"
#include "vd/download/download.h"
#include "vd/alert/alertdlg.h"
#include "engine/text/text.h"
#include "vd/const/constgamedata.h"
#include "vd/const/constmanifest.h"
#include "vd/const/constmission.h"
#include "base/os/win32/install/install.h"
#include "base/os/win32/ossign.h"
#include "base/os/win32/oswindow.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "net/filecli/filecli.h"
#include "support/install.h"
#include "support/loglines.h"
#include "support/realm.h"
#include "support/waitscale.h"

namespace {

// A splash in one state this long is stuck. Fetching the start-up set is one state, and
// with the whole suite running it took 30 s on its own.
const DWORD STUCK_MS = waitscale::Ms(90000);

// The bar fills fast at first and ever more slowly; it stays empty only for the first
// millisecond.
TEST(DownloadSplash, ConnectingBarOverTime) {
    struct Case { uint32_t ms; uint32_t value; };
    const Case cases[] = {
        { 0, 0 }, { 1, 33 }, { 2, 33 }, { 10, 41 }, { 100, 131 }, { 750, 781 }, { 1250, 1045 },
        { 5000, 2068 }, { 60000, 4096 },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.value, DnSplashConnectingValue(c.ms)) << c.ms << " ms";
    uint32_t last = 0;
    for (uint32_t ms = 0; ms < 100000; ms += 7) {
        uint32_t value = DnSplashConnectingValue(ms);
        ASSERT_GE(value, last) << ms << " ms";
        ASSERT_LE(value, 4096u);
        last = value;
    }
}

// What the splash showed, seen on each of its passes; the pass hook acts on its window
// as a player would.
struct Player {
    std::vector<int>      states;        // each state word once, in order
    std::vector<unsigned> refused;       // EOsSign results of refused program files
    std::vector<int>      refusedState;  // the state word at each refusal
    int                   clickState = -2;
    POINT                 click = {};
    int                   closeState = -2;   // the player closes the window in this state
    std::vector<std::string> messages;   // message boxes of the install layer
    std::string           failureText;   // the message of an install failure page
    int                   lastState = -1;
    DWORD                 since = 0;
};
Player * s_player;

void Click (HWND window, POINT at) {
    LPARAM point = MAKELPARAM(at.x, at.y);
    PostMessageW(window, WM_MOUSEMOVE, 0, point);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, point);
    PostMessageW(window, WM_LBUTTONUP, 0, point);
}

void PlayerPass () {
    Player * p = s_player;
    const int state = DnSplashGetState();
    // A splash stuck in one state is closed, so that the test ends.
    if (state != p->lastState) {
        p->lastState = state;
        p->since = GetTickCount();
    }
    else if (GetTickCount() - p->since > STUCK_MS) {
        ADD_FAILURE() << "the splash stayed in state " << state;
        PostMessageW(OsWindowGetHandle(DnSplashGetWindow()), WM_CLOSE, 0, 0);
        p->since = GetTickCount();
    }
    if (state != -1 && (p->states.empty() || p->states.back() != state)) {
        p->states.push_back(state);
        HWND window = OsWindowGetHandle(DnSplashGetWindow());
        if (state == 6) {
            const TArray<CAlertCtl *> & controls = static_cast<CAlertDlg *>(DnSplashGetWindow())->m_controls;
            for (unsigned i = 0; i < controls.Count(); ++i)
                if (controls[i]->Text() && !strncmp(controls[i]->Text(), "Unable", 6))
                    p->failureText = controls[i]->Text();
        }
        if (state == p->clickState)
            Click(window, p->click);
        if (state == p->closeState)
            PostMessageW(window, WM_CLOSE, 0, 0);
    }
}

void PlayerRefused (unsigned result) {
    s_player->refused.push_back(result);
    s_player->refusedState.push_back(DnSplashGetState());
}

int PlayerMessage (HWND, const char text[], const char *, unsigned) {
    s_player->messages.push_back(text);
    return IDOK;
}

// The file client started on a fresh default archive in an interactive context; each
// test runs the splash itself.
class DownloadSplashRunTest : public ::testing::Test {
protected:
    void SetUp () override {
        ASSERT_EQ(realm::FilesReset(), "ok");
        testinstall::Init("VdSplashTest");
        InstallSetAdminRightsForTest(1);
        InstallSetRequiredMbForTest(1);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_path = std::wstring(temp) + L"dnsplash-" + std::to_wstring(GetCurrentProcessId()) + L"-"
            + std::to_wstring(++s_serial) + L".dat";
        DeleteFileW(m_path.c_str());
        unsigned error;
        m_archive = FileOpenArchive(m_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive) << error;
        FileSetDefaultArchive(m_archive);
        DownloadArchiveSet(FileGetExeObject(m_archive));
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        s_player = &m_player;
        DnSplashSetHooks(PlayerPass, PlayerRefused);
        InstallSetMessageBoxHookForTest(PlayerMessage);
    }
    void TearDown () override {
        DownloadSplashDestroy();
        DnSplashSetHooks(nullptr, nullptr);
        InstallSetMessageBoxHookForTest(nullptr);
        EXPECT_TRUE(m_player.messages.empty()) << m_player.messages[0];
        s_player = nullptr;
        FileCliShutdown();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        FileSetDefaultArchive(nullptr);
        DownloadArchiveSet(nullptr);
        FileCloseArchive(m_archive);
        DeleteFileW(m_path.c_str());
        InstallSetAdminRightsForTest(-1);
        InstallSetRequiredMbForTest(0);
        // The patch file check leaves an empty copy beside the test program.
        wchar_t exe[MAX_PATH];
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring tmp = exe;
        DeleteFileW((tmp.substr(0, tmp.size() - 3) + L"tmp").c_str());
    }
    // Starts the file client (after the test has set the servers up) and runs the splash.
    int Run (bool installMode) {
        FileCliStart(FileGetExeObject(m_archive), false);
        return DownloadSplashRun(installMode, nullptr, false, false);
    }
    bool Stored (uint32_t baseId) {
        uint32_t lo, hi;
        CExeArchive * exe = FileGetExeObject(m_archive);
        return ExeFileGetIdRange(exe, baseId, &lo, &hi) && ExeFileExists(exe, hi, 0);
    }
    static bool Requested (const char fileId[]) {
        return realm::Control("files requests").find(fileId) != std::string::npos;
    }

    static unsigned s_serial;
    std::wstring    m_path;
    HArchive        m_archive = nullptr;
    PropContext *   m_context = nullptr;
    Player          m_player;
};
unsigned DownloadSplashRunTest::s_serial;

// The announced program is this build's: no program request, the start-up set is stored
// with the progress page up, and the splash stays until it is destroyed.
TEST_F(DownloadSplashRunTest, CurrentProgramFetchesTheStartupSet) {
    EXPECT_EQ(1, Run(false));
    unsigned count;
    const uint32_t * ids = ConstManifestGet(0, &count);
    for (unsigned i = 0; i < count; ++i)
        EXPECT_TRUE(Stored(ids[i])) << std::hex << ids[i];
    EXPECT_FALSE(Requested("20002:"));
    EXPECT_EQ(DOWNLOAD_END_NONE, DownloadGetEnd());
    EXPECT_EQ(std::vector<int>({ 0, 1 }), m_player.states);
    EXPECT_TRUE(OsWindowGetHandle(DnSplashGetWindow()));
    DownloadSplashDestroy();
    EXPECT_EQ(-1, DnSplashGetState());
}

// The game-data file arrives with the start-up set and is loaded: the tables answer the
// realm's fixture.
TEST_F(DownloadSplashRunTest, FreshArchiveLoadsTheGameData) {
    ConstGameDataUnload();
    EXPECT_EQ(1, Run(false));
    EXPECT_TRUE(Stored(CONST_GAMEDATA_FILE_ID));
    EXPECT_EQ(691u, ConstMissionGetClientData(100).nameText);
    EXPECT_EQ(130u, ConstMissionGetClientData(100).successor);
    ConstGameDataUnload();
}

size_t GameDataRequests () {
    const std::string requests = realm::Control("files requests");
    size_t count = 0;
    for (size_t at = requests.find("7300:"); at != std::string::npos; at = requests.find("7300:", at + 1))
        ++count;
    return count;
}

// A damaged copy is refused (a corrupt download), deleted and fetched once more, and the
// good copy is loaded.
TEST_F(DownloadSplashRunTest, ARefusedGameDataFileIsFetchedOnceMore) {
    ConstGameDataUnload();
    ASSERT_EQ(realm::Control("files badgamedata 1"), "ok");
    CLogLines log;
    EXPECT_EQ(1, Run(false));
    EXPECT_TRUE(log.Saw(L"Game data refused: CRC"));
    EXPECT_EQ(2u, GameDataRequests());
    EXPECT_EQ(691u, ConstMissionGetClientData(100).nameText);
    EXPECT_EQ(DOWNLOAD_END_NONE, DownloadGetEnd());
    ConstGameDataUnload();
}

// Refused twice: the failure box, the run ends as a start-up whose files cannot be had,
// and the download error says why; nothing was loaded and the bad copy is gone.
TEST_F(DownloadSplashRunTest, GameDataRefusedTwiceEndsTheStartup) {
    ConstGameDataUnload();
    ASSERT_EQ(realm::Control("files badgamedata 2"), "ok");
    m_player.clickState = 2;
    m_player.click = { 442, 320 };
    CLogLines log;
    EXPECT_EQ(0, Run(false));
    EXPECT_TRUE(log.Saw(L"was refused twice"));
    EXPECT_EQ(2u, GameDataRequests());
    EXPECT_EQ(DOWNLOAD_END_NO_SERVER, DownloadGetEnd());
    EXPECT_EQ(DOWNLOAD_ERROR_GAME_DATA, DownloadGetError());
    EXPECT_EQ(TEXT_ID_NONE, ConstMissionGetClientData(100).nameText);
    EXPECT_FALSE(Stored(CONST_GAMEDATA_FILE_ID));
}

// No file server: the failure box stays until OK, then the run ends.
TEST_F(DownloadSplashRunTest, NoServerShowsTheFailureUntilOk) {
    ASSERT_EQ(realm::Control("files names off"), "ok");
    m_player.clickState = 2;
    m_player.click = { 442, 320 };
    EXPECT_EQ(0, Run(false));
    // The progress page is seen for a pass when the failed look-up comes after the first.
    std::vector<int> states = m_player.states;
    if (states.size() == 4 && states[1] == 1)
        states.erase(states.begin() + 1);
    EXPECT_EQ(std::vector<int>({ 0, 2, 3 }), states);
    EXPECT_EQ(-1, DnSplashGetState());
    EXPECT_EQ(DOWNLOAD_END_NO_SERVER, DownloadGetEnd());
}

// The player closes the splash while the start-up set is on its way: the run ends, and
// says that the player ended it.
TEST_F(DownloadSplashRunTest, ClosingTheProgressEnds) {
    ASSERT_EQ(realm::Control("files hold on"), "ok");
    m_player.closeState = 1;
    EXPECT_EQ(0, Run(false));
    EXPECT_EQ(-1, DnSplashGetState());
    EXPECT_EQ(DOWNLOAD_END_CLOSED, DownloadGetEnd());
}

// A newer program is fetched but not applied by a program without a signature; the
// process is to end.
TEST_F(DownloadSplashRunTest, UnsignedProgramAppliesNoUpdate) {
    ASSERT_EQ(realm::Control("files program 0x20003"), "ok");
    EXPECT_EQ(0, Run(false));
    EXPECT_TRUE(Requested("20003:"));
    EXPECT_EQ(std::vector<unsigned>({ OS_SIGN_PROGRAM_UNSIGNED }), m_player.refused);
    EXPECT_EQ(-1, DnSplashGetState());
    EXPECT_EQ(DOWNLOAD_END_REFUSED, DownloadGetEnd());
}

// Install mode fetches the program even when it is current, and applies it only once
// the folder is confirmed; a refused program shows the install failure until OK.
TEST_F(DownloadSplashRunTest, InstallAppliesAfterTheFolderIsConfirmed) {
    // The folder page waits for input, so the player clicks from a thread of its own, at
    // a point inside both the folder page's OK and the failure page's.
    std::atomic<bool> done(false);
    std::thread player([&done] {
        while (!done) {
            if (HWND window = FindWindowW(nullptr, L"Veldrune"))
                Click(window, { 456, 270 });
            Sleep(100);
        }
    });
    EXPECT_EQ(0, Run(true));
    done = true;
    player.join();
    EXPECT_TRUE(Requested("20002:"));
    EXPECT_EQ(std::vector<int>({ 0, 1, 2, 3, 6, 7 }), m_player.states);
    EXPECT_EQ(std::vector<unsigned>({ OS_SIGN_PROGRAM_UNSIGNED }), m_player.refused);
    EXPECT_EQ(std::vector<int>({ 4 }), m_player.refusedState);
    // The failure page says why: not a failed write but a program that cannot check
    // what it downloaded.
    EXPECT_EQ(0u, m_player.failureText.find("Unable To Install")) << m_player.failureText;
    EXPECT_NE(std::string::npos, m_player.failureText.find("no valid signature")) << m_player.failureText;
    EXPECT_EQ(DOWNLOAD_END_REFUSED, DownloadGetEnd());
}

// Without administrator rights install mode ends at once, with no window.
TEST_F(DownloadSplashRunTest, InstallWithoutRightsEnds) {
    InstallSetAdminRightsForTest(0);
    EXPECT_EQ(0, Run(true));
    EXPECT_TRUE(m_player.states.empty());
    EXPECT_EQ(DOWNLOAD_END_NO_RIGHTS, DownloadGetEnd());
}

}  // namespace
