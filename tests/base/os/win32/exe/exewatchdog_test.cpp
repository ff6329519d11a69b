// The deadlock watchdog and its thread dump. The dump suspends every named thread of this
// process; the chord test presses keys on the shared desktop (the program holds the
// "desktop" lock of the test run).
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>
#include "base/os/win32/exe/errdump/errdump.h"
#include "base/os/win32/exe/exe_local.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/osprocess.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "support/child.h"

namespace {

const char LOG_DIR_VAR[] = "VD_WATCHDOG_LOG_DIR";

// The log folder is set once per process: every test here shares one.
const std::string & LogFolder () {
    static std::string s_folder = [] {
        std::string folder = child::MakeTempFolder("vdwatchdog");
        atexit([] { child::RemoveFolder(LogFolder()); });
        wchar_t wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, wide, MAX_PATH);
        OsSetLogDir(wide);
        return folder;
    }();
    return s_folder;
}

std::string Log () {
    return child::ReadFile(LogFolder() + "\\Tolvaren.log");
}

size_t Count (const std::string & text, const std::string & part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

const char DUMP_TITLE[] = "*--> Crash <--*\r\nCheck Deadlock\r\n";

//============================================================================
// Busy named threads
//============================================================================

std::atomic<bool>     s_hammerStop;
std::atomic<unsigned> s_hammering;     // threads that have started their work

unsigned HammerHeap (ExeThread *) {
    unsigned seed = 12345;
    void * blocks[64] = {};
    ++s_hammering;
    while (!s_hammerStop) {
        seed = seed * 1103515245 + 12345;
        unsigned slot = (seed >> 8) % 64;
        MemFree(blocks[slot]);
        blocks[slot] = MEMALLOC(1 + (seed >> 16) % 4096, 0);
    }
    for (void * block : blocks)
        MemFree(block);
    return 0;
}

unsigned HammerLoader (ExeThread * thread) {
    const wchar_t * library = (const wchar_t *)thread->param;
    ++s_hammering;
    while (!s_hammerStop) {
        if (HMODULE module = LoadLibraryW(library))
            FreeLibrary(module);
    }
    return 0;
}

struct DumpRun {
    unsigned reports;
    HANDLE   done;
};

DWORD WINAPI DumpRepeatedly (void * param) {
    DumpRun * run = (DumpRun *)param;
    for (unsigned i = 0; i < run->reports; ++i)
        ErrReportThreads(nullptr);
    SetEvent(run->done);
    return 0;
}

} // namespace

TEST(ExeWatchdog, DumpCompletesWhileThreadsHammerHeapAndLoader) {
    const std::string log = Log();
    // The walk over the copied stacks too (the suite leaves it out of quick reports).
    SetEnvironmentVariableA("VD_CRASH_QUIET", nullptr);
    s_hammerStop = false;
    s_hammering = 0;
    void * threads[] = {
        ExeThreadCreate(HammerHeap, nullptr, L"HammerHeapA"),
        ExeThreadCreate(HammerHeap, nullptr, L"HammerHeapB"),
        ExeThreadCreate(HammerLoader, (void *)L"msimg32.dll", L"HammerLoadA"),
        ExeThreadCreate(HammerLoader, (void *)L"usp10.dll", L"HammerLoadB"),
    };
    for (DWORD start = GetTickCount(); s_hammering < ARRSIZE(threads) && GetTickCount() - start < 30000;)
        Sleep(10);
    EXPECT_EQ(ARRSIZE(threads), s_hammering.load());

    const unsigned REPORTS = 6;
    DumpRun run = { REPORTS, CreateEventW(nullptr, TRUE, FALSE, nullptr) };
    HANDLE dumper = CreateThread(nullptr, 0, DumpRepeatedly, &run, 0, nullptr);
    // Generous: a hang (a suspended thread holding what the dump needs) never ends.
    bool completed = WaitForSingleObject(run.done, 120000) == WAIT_OBJECT_0;
    s_hammerStop = true;
    if (!completed) {
        ADD_FAILURE() << "the dump hung";
        fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    WaitForSingleObject(dumper, INFINITE);
    CloseHandle(dumper);
    CloseHandle(run.done);
    for (void * thread : threads)
        ExeThreadWait(thread);
    SetEnvironmentVariableA("VD_CRASH_QUIET", "1");

    std::string text = Log().substr(log.size());
    EXPECT_EQ(REPORTS, Count(text, DUMP_TITLE));
    for (const char * name : { "HammerHeapA", "HammerHeapB", "HammerLoadA", "HammerLoadB" })
        EXPECT_EQ(REPORTS, Count(text, std::string("*--> ") + name + "Thread 0x")) << name;
    // Each thread section: registers, code, a walk of its copied stack, the stack itself.
    size_t section = text.find("*--> HammerHeapAThread 0x");
    ASSERT_NE(std::string::npos, section);
    size_t trace = text.find("*--> Trace <--*\r\nPc:", section);
    size_t stack = text.find("*--> Stack <--*\r\n", section);
    EXPECT_LT(trace, stack);
    EXPECT_NE(std::string::npos, text.find("  ", stack + 20));
}

namespace {

void PressChord (bool down) {
    static const WORD s_keys[] = { VK_CONTROL, VK_MENU, VK_SHIFT, 'D', 'L' };
    INPUT input[5] = {};
    for (unsigned i = 0; i < 5; ++i) {
        input[i].type = INPUT_KEYBOARD;
        input[i].ki.wVk = s_keys[down ? i : 4 - i];
        input[i].ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    }
    SendInput(5, input, sizeof(INPUT));
}

// Waits until the log holds at least `want` dumps more than `base`, within timeoutMs.
size_t WaitForDumps (size_t base, size_t want, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    size_t count;
    while ((count = Count(Log(), DUMP_TITLE) - base) < want && GetTickCount() - start < timeoutMs)
        Sleep(20);
    return count;
}

const unsigned TEST_PERIOD_MS = 200;

} // namespace

TEST(ExeWatchdog, HeldChordDumpsEachTick) {
    LogFolder();
    ExeWatchdogSetTimes(TEST_PERIOD_MS, 10000);
    ExeWatchdogStart(EXE_WATCHDOG_CHORD, 0);

    // Nothing without the keys.
    size_t base = Count(Log(), DUMP_TITLE);
    EXPECT_EQ(0u, WaitForDumps(base, 1, 3 * TEST_PERIOD_MS));

    PressChord(true);
    size_t held = WaitForDumps(base, 3, 100 * TEST_PERIOD_MS);   // generous on a loaded machine
    PressChord(false);
    EXPECT_GE(held, 3u);
    // A tick may have been writing as the keys went up; after that, no more.
    Sleep(2 * TEST_PERIOD_MS);
    size_t after = Count(Log(), DUMP_TITLE);
    EXPECT_EQ(0u, WaitForDumps(after, 1, 3 * TEST_PERIOD_MS)) << "dumps went on after the keys were released";

    // With the chord switched off the keys do nothing.
    ExeWatchdogStart(0, EXE_WATCHDOG_CHORD);
    base = Count(Log(), DUMP_TITLE);
    PressChord(true);
    size_t ignored = WaitForDumps(base, 1, 4 * TEST_PERIOD_MS);
    PressChord(false);
    EXPECT_EQ(0u, ignored);
}

//============================================================================
// A named thread that outlives the process's end
//============================================================================

namespace {

CLogQueue * s_exitQueue;

// Registered before the services' own exit clean-up, so it runs after it.
void PrintLogAtExit () {
    int severity;
    while (const wchar_t * text = LogQueueGetNext(s_exitQueue, &severity))
        fprintf(stderr, "log(%d) %ls\n", severity, text);
    fflush(stderr);
}

unsigned StuckThread (ExeThread *) {
    Sleep(INFINITE);
    return 0;
}

} // namespace

TEST(ExeWatchdogDeathTest, NamedThreadAliveAtExit) {
    // The child runs this test again from its start: it takes the parent's folder.
    char inherited[MAX_PATH] = {};
    std::string folder = GetEnvironmentVariableA(LOG_DIR_VAR, inherited, MAX_PATH) ? std::string(inherited)
        : child::MakeTempFolder("vdshutdown");
    SetEnvironmentVariableA(LOG_DIR_VAR, folder.c_str());
    EXPECT_EXIT({
        char path[MAX_PATH];
        GetEnvironmentVariableA(LOG_DIR_VAR, path, MAX_PATH);
        wchar_t wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH);
        OsSetLogDir(wide);
        s_exitQueue = LogQueueCreate(0);
        atexit(PrintLogAtExit);
        ExeWatchdogSetTimes(TEST_PERIOD_MS, 300);
        ExeIoInitialize();                  // registers the services' clean-up
        ExeThreadCreate(StuckThread, nullptr, L"Stuck");
        exit(0);
    }, ::testing::ExitedWithCode(0), "log\\(2\\) Deadlock on shutdown");
    SetEnvironmentVariableA(LOG_DIR_VAR, nullptr);

    std::string log = child::ReadFile(folder + "\\Tolvaren.log");
    EXPECT_EQ(1u, Count(log, DUMP_TITLE));
    EXPECT_NE(std::string::npos, log.find("*--> StuckThread 0x"));
    EXPECT_EQ(std::string::npos, log.find("W9xWorkerThread"));   // stopped before the wait
    child::RemoveFolder(folder);
}

//============================================================================
// A stop that does not wait long enough
//============================================================================

namespace {

// The ids of this process's threads.
std::vector<DWORD> ThreadIds () {
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ids.push_back(entry.th32ThreadID);
    CloseHandle(snapshot);
    return ids;
}

// A handle to the one thread that is new since `before`, or null.
HANDLE NewThread (const std::vector<DWORD> & before) {
    for (DWORD id : ThreadIds())
        if (std::find(before.begin(), before.end(), id) == before.end())
            return OpenThread(SYNCHRONIZE, FALSE, id);
    return nullptr;
}

const unsigned SHORT_PERIOD_MS = 20;

} // namespace

// The watchdog waits for the thread list while a stop gives up on it: once it gets the
// list it ends, rather than going round again on an event the stop has closed.
TEST(ExeWatchdogDeathTest, ThreadOutlivingItsStopEnds) {
    EXPECT_EXIT({
        ExeWatchdogSetTimes(SHORT_PERIOD_MS, 0);
        for (unsigned attempt = 0; attempt < 20; ++attempt) {
            const std::vector<DWORD> before = ThreadIds();
            ExeThreadListLock();
            ExeWatchdogStart(EXE_WATCHDOG_CHORD, 0);
            HANDLE watchdog = NewThread(before);
            if (!watchdog)
                exit(4);
            // Past its first wait it stands at the thread list, which this thread holds;
            // a loaded machine may start it late, so each attempt gives it longer.
            Sleep(5 * SHORT_PERIOD_MS * (attempt + 1));
            ExeWatchdogStop(0);
            // Still there a while later: it stands at the list (else it saw the stop in time).
            const bool outlived = WaitForSingleObject(watchdog, 10 * SHORT_PERIOD_MS) == WAIT_TIMEOUT;
            ExeThreadListUnlock();
            const bool ended = WaitForSingleObject(watchdog, 10000) == WAIT_OBJECT_0;
            CloseHandle(watchdog);
            if (!ended)
                exit(3);
            ExeWatchdogStop(INFINITE);
            if (outlived)
                exit(0);
        }
        exit(5);      // never caught the thread at the list
    }, ::testing::ExitedWithCode(0), "");
}
