// The download interface over the file client and the realm's file servers.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "dntest.h"
#include "vd/download/download.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "net/filecli/filecli.h"
#include "support/install.h"
#include "support/realm.h"

namespace {

// Runs the download layer against the test realm's file servers, with a new archive for each test.
// The fixture brings the layer up in SetUp and takes it down in TearDown. In between, a test
// requests files with DownloadFiles, drives the layer through Pump, and checks the kept tasks, the
// servers' counters and the archive's contents. The completion functions share one call log, which
// SetUp clears, so a test sees its own calls in the order they ran.
std::vector<char> s_calls;

// The three results differ and none is 0, so the value from DownloadWhenDone tells a call made at
// once from one put off, which gives 0.
int DoneA () { s_calls.push_back('A'); return 1; }
int DoneB () { s_calls.push_back('B'); return 2; }
int DoneC () { s_calls.push_back('C'); return 3; }

// The download layer started on a fresh archive in an interactive context of the test.
class DownloadApi : public ::testing::Test {
protected:
    void SetUp () override {
        ASSERT_EQ(realm::FilesReset(), "ok");
        s_calls.clear();
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps parallel runs apart and the serial keeps the tests of one run
        // apart.
        m_path = std::wstring(temp) + L"dnapi-" + std::to_wstring(GetCurrentProcessId()) + L"-"
            + std::to_wstring(++s_serial) + L".dat";
        DeleteFileW(m_path.c_str());
        unsigned error;
        m_archive = FileOpenArchive(m_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive) << error;
        // As in the program: the download archive is the default one, which expanding a
        // downloaded model (the start-up set's bodies) writes to.
        FileSetDefaultArchive(m_archive);
        DownloadArchiveSet(FileGetExeObject(m_archive));
        DownloadSetEnabled(true);
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        testinstall::Init("VdApiTest");
        ASSERT_TRUE(DownloadStart(false, nullptr, false, false, false));
    }
    // The archive is closed only after the layer has shut down and both settings that refer to it
    // are cleared. The file goes last, once the archive no longer has it open.
    void TearDown () override {
        PropContextSet(nullptr);
        DownloadShutdown();
        PropContextDestroy(m_context);
        FileSetDefaultArchive(nullptr);
        DownloadArchiveSet(nullptr);
        FileCloseArchive(m_archive);
        DeleteFileW(m_path.c_str());
    }
    // Drives the layer as a screen does until pred holds.
    template <class Pred>
    static bool Pump (Pred pred) {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32 ms. On a timeout the result is false, so callers assert it.
        for (DWORD start = GetTickCount(); GetTickCount() - start < WAIT_MS; Sleep(5)) {
            DownloadUpdate();
            if (pred())
                return true;
        }
        return false;
    }
    static unsigned Count (const char name[]) {
        // The number starts after three characters of the reply, so "ok 12" would give 12.
        return (unsigned)strtoul(realm::Control(std::string("files count ") + name).c_str() + 3, nullptr, 10);
    }
    static bool TaskDone (unsigned task) { return FileCliGetTaskState(task) == FILECLI_STATE_FINISHED; }
    bool Stored (uint32_t baseId) {
        uint32_t lo, hi;
        CExeArchive * exe = FileGetExeObject(m_archive);
        // The highest id in the base's range must be the base shifted up with 1 in the low byte:
        // 0x3001 gives 0x300101. hi is read only once the range was found.
        return ExeFileGetIdRange(exe, baseId, &lo, &hi) && hi == ((baseId << 8) | 1) && ExeFileExists(exe, hi, 0);
    }

    // Static because the framework builds a new fixture object for each test.
    static unsigned s_serial;
    std::wstring    m_path;
    HArchive        m_archive = nullptr;
    PropContext *   m_context = nullptr;
};
unsigned DownloadApi::s_serial;

// Calls with equal flags join one request; a call with other flags issues the batch.
TEST_F(DownloadApi, BatchingJoinsEqualFlags) {
    DownloadSetMode(1);
    const uint32_t bases[] = { 0x3001, 0x3011, 0x3012, 0x3013 };
    for (unsigned i = 0; i < 3; ++i)
        DownloadFiles(1, &bases[i], DOWNLOAD_FLAG_CANCELABLE);
    EXPECT_EQ(DownloadGetKeptCount(false), 0u);
    // The differing flags push out the three gathered requests as one, while this one waits for
    // the next update.
    DownloadFiles(1, &bases[3], DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_NO_DEPENDENCIES);
    ASSERT_EQ(DownloadGetKeptCount(false), 1u);
    DownloadUpdate();
    ASSERT_EQ(DownloadGetKeptCount(false), 2u);
    unsigned first = DownloadGetKeptTask(false, 0), second = DownloadGetKeptTask(false, 1);
    EXPECT_NE(first, DOWNLOAD_TASK_NONE);
    EXPECT_NE(second, DOWNLOAD_TASK_NONE);
    EXPECT_NE(first, second);
    DownloadSetMode(0);
    ASSERT_TRUE(Pump([&] { return TaskDone(first) && TaskDone(second); }));
    // 0x3002 and 0x3003 were never requested; they must arrive with the first batch, which allows
    // dependencies.
    for (uint32_t base : { 0x3001u, 0x3002u, 0x3003u, 0x3011u, 0x3012u, 0x3013u })
        EXPECT_TRUE(Stored(base)) << std::hex << base;
}

// Not busy: at once. Busy: the idle functions (last added first, each once), then the
// finished ones.
TEST_F(DownloadApi, WhenDoneOrder) {
    EXPECT_FALSE(DownloadIsBusy());
    EXPECT_EQ(DownloadWhenDone(DoneC, true), 3);
    EXPECT_EQ(s_calls, std::vector<char>{ 'C' });
    s_calls.clear();
    const uint32_t base = 0x3014;
    DownloadFiles(1, &base, 0);
    EXPECT_TRUE(DownloadIsBusy());
    EXPECT_EQ(DownloadWhenDone(DoneA, false), 0);
    EXPECT_EQ(DownloadWhenDone(DoneB, false), 0);
    // Adding DoneA again must neither run it twice nor move it ahead of DoneB.
    EXPECT_EQ(DownloadWhenDone(DoneA, false), 0);
    EXPECT_EQ(DownloadWhenDone(DoneC, true), 0);
    EXPECT_TRUE(s_calls.empty());
    ASSERT_TRUE(Pump([] {
        DownloadGetProgress(nullptr);
        return s_calls.size() == 3;
    }));
    EXPECT_EQ(s_calls, (std::vector<char>{ 'B', 'A', 'C' }));
    EXPECT_FALSE(DownloadIsBusy());
    EXPECT_TRUE(Stored(base));
}

// While suspended a cancelable request is kept unissued and issued on resume; others go
// out at once.
TEST_F(DownloadApi, SuspendKeepsCancelableRequests) {
    DownloadSuspend(true);
    const uint32_t kept = 0x3015, now = 0x3016;
    DownloadFiles(1, &kept, DOWNLOAD_FLAG_CANCELABLE);
    ASSERT_EQ(DownloadGetKeptCount(false), 1u);
    EXPECT_EQ(DownloadGetKeptTask(false, 0), DOWNLOAD_TASK_NONE);
    DownloadFiles(1, &now, 0);
    ASSERT_TRUE(Pump([&] { return FileCliGetTaskState(0) == FILECLI_STATE_FINISHED; }));
    EXPECT_TRUE(Stored(now));
    EXPECT_FALSE(Stored(kept));
    DownloadSuspend(false);
    // Read without an update in between, so resuming must itself issue the request.
    unsigned task = DownloadGetKeptTask(false, 0);
    ASSERT_NE(task, DOWNLOAD_TASK_NONE);
    ASSERT_TRUE(Pump([&] { return TaskDone(task); }));
    EXPECT_TRUE(Stored(kept));
}

// Cancelling everything cancels the unfinished task only (one type 15) and frees every
// kept request.
TEST_F(DownloadApi, CancelAllLeavesFinishedTasks) {
    const uint32_t done = 0x3017, held = 0x3018;
    DownloadFiles(1, &done, DOWNLOAD_FLAG_CANCELABLE);
    unsigned doneTask = DownloadGetKeptTask(false, 0);
    ASSERT_TRUE(Pump([&] { return TaskDone(doneTask); }));
    // Holding the servers' answers keeps the next task unfinished until it is cancelled.
    ASSERT_EQ(realm::Control("files hold on"), "ok");
    // The counters already include earlier traffic, so later checks compare against these values.
    unsigned requests = Count("requests"), cancels = Count("cancels");
    DownloadFiles(1, &held, DOWNLOAD_FLAG_CANCELABLE_EXTRA);
    ASSERT_EQ(DownloadGetKeptCount(false), 1u);
    ASSERT_EQ(DownloadGetKeptCount(true), 1u);
    ASSERT_TRUE(Pump([&] { return Count("requests") == requests + 1; }));
    DownloadCancelAll();
    EXPECT_EQ(DownloadGetKeptCount(false), 0u);
    EXPECT_EQ(DownloadGetKeptCount(true), 0u);
    ASSERT_TRUE(Pump([&] { return Count("cancels") == cancels + 1; }));
    ASSERT_EQ(realm::Control("files hold off"), "ok");
    const uint32_t after = 0x3019;
    // A later download that completes shows the layer still works, and gives the cancelled file
    // time to turn up if it wrongly would.
    DownloadFiles(1, &after, 0);
    ASSERT_TRUE(Pump([&] { return FileCliGetTaskState(0) == FILECLI_STATE_FINISHED; }));
    EXPECT_TRUE(Stored(after));
    EXPECT_FALSE(Stored(held));
    EXPECT_EQ(Count("cancels"), cancels + 1);
}

} // namespace
