#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <cwchar>
#include <string>
#include <vector>
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exethread.h"

//============================================================================
// Named threads
//============================================================================

namespace {

struct ThreadProbe {
    HANDLE   entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE   release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    void *   param = nullptr;
    ~ThreadProbe () { CloseHandle(entered); CloseHandle(release); }
};

unsigned ProbeThreadProc (ExeThread * thread) {
    ThreadProbe * probe = (ThreadProbe *)thread->param;
    probe->param = thread->param;
    SetEvent(probe->entered);
    WaitForSingleObject(probe->release, 20000);
    return 42;
}

void CollectNames (void * context, const ExeThread & thread) {
    ((std::vector<std::wstring> *)context)->push_back(thread.name);
}

} // namespace

TEST(ExeThread, NamedThreadIsListedCutAndCounted) {
    unsigned started = ExeIoPerfGet(IOPERF_THREADS_STARTED);
    unsigned running = ExeIoPerfGet(IOPERF_THREADS_RUNNING);
    ThreadProbe probe;
    void * thread = ExeThreadCreate(ProbeThreadProc, &probe, L"ANameLongerThanFifteen");
    ASSERT_NE(nullptr, thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(probe.entered, 20000));
    EXPECT_EQ(&probe, probe.param);
    EXPECT_EQ(started + 1, ExeIoPerfGet(IOPERF_THREADS_STARTED));
    EXPECT_EQ(running + 1, ExeIoPerfGet(IOPERF_THREADS_RUNNING));

    std::vector<std::wstring> names;
    ExeThreadEnum(CollectNames, &names);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(L"ANameLongerThan", names.back());   // 15 characters and the terminator

    SetEvent(probe.release);
    DWORD code = 0;
    WaitForSingleObject(thread, 20000);
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(42u, code);
    ExeThreadWait(thread);
    EXPECT_EQ(running, ExeIoPerfGet(IOPERF_THREADS_RUNNING));
    names.clear();
    ExeThreadEnum(CollectNames, &names);
    for (const std::wstring & name : names)
        EXPECT_NE(L"ANameLongerThan", name);
}

//============================================================================
// Idle procedures on the workers
//============================================================================

namespace {

std::atomic<int>      s_inside;        // idle procedures running right now
std::atomic<int>      s_overlap;       // times two ran at once
std::atomic<unsigned> s_seenWorkers;   // bit n-1: worker n ran the idle procedures
std::atomic<int>      s_badWorker;
std::atomic<int>      s_idleCalls;
std::atomic<DWORD>    s_idleThread;
HANDLE s_bothSeen;

unsigned TokenIdleProc (unsigned, unsigned workerNumber) {
    if (++s_inside != 1)
        ++s_overlap;
    if (workerNumber == 1 || workerNumber == 2) {
        const unsigned bit = 1u << (workerNumber - 1);
        if ((s_seenWorkers.fetch_or(bit) | bit) == 3)
            SetEvent(s_bothSeen);
    }
    else {
        ++s_badWorker;
    }
    ++s_idleCalls;
    --s_inside;
    return 1;   // a pause: the token goes back
}

struct MarkerFile {
    std::wstring path;
    ExeIoFile *  file = nullptr;
    static std::atomic<DWORD> s_notifyThread;
    static HANDLE s_notified;

    static void Notify (ExeIoFile *, unsigned, ExeIoNotify *, void **) {
        s_notifyThread = GetCurrentThreadId();
        SetEvent(s_notified);
    }

    MarkerFile () {
        wchar_t dir[MAX_PATH], name[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        GetTempFileNameW(dir, L"exe", 0, name);
        wchar_t full[MAX_PATH];
        GetFullPathNameW(name, MAX_PATH, full, nullptr);
        path = full;
        unsigned error = 0;
        file = ExeIoFileOpen(full, Notify, &error, IO_OPEN_WRITE, 0, nullptr, nullptr, nullptr);
    }
    ~MarkerFile () {
        if (file)
            ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
        // The handle closes after the last queued operation.
        for (int i = 0; i < 2000 && !DeleteFileW(path.c_str()); ++i)
            Sleep(5);
    }
};
std::atomic<DWORD> MarkerFile::s_notifyThread;
HANDLE MarkerFile::s_notified = CreateEventW(nullptr, FALSE, FALSE, nullptr);

} // namespace

TEST(ExeIdleProc, OneWorkerAtATimeAndTheTokenMoves) {
    s_bothSeen = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    s_seenWorkers = 0;
    s_overlap = 0;
    ExeIdleProcAdd(TokenIdleProc);
    MarkerFile marker;
    ASSERT_NE(nullptr, marker.file);

    // Queued work wakes the sleeping worker, which then competes for the token.
    DWORD start = GetTickCount();
    while (WaitForSingleObject(s_bothSeen, 0) != WAIT_OBJECT_0 && GetTickCount() - start < 20000) {
        ExeIoFileMarker(marker.file, true, 0);
        WaitForSingleObject(MarkerFile::s_notified, 1000);
    }
    ExeIdleProcRemove(TokenIdleProc);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(s_bothSeen, 0));
    EXPECT_EQ(0, s_overlap.load());
    EXPECT_EQ(0, s_badWorker.load());
    CloseHandle(s_bothSeen);
}

namespace {
HANDLE s_spinStarted;

unsigned SpinningIdleProc (unsigned, unsigned) {
    s_idleThread = GetCurrentThreadId();
    SetEvent(s_spinStarted);
    return 0;   // wants to run again at once
}
} // namespace

TEST(ExeIdleProc, HolderAskingForNoPauseLeavesWorkToTheOther) {
    s_spinStarted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ExeIdleProcAdd(SpinningIdleProc);
    MarkerFile marker;
    ASSERT_NE(nullptr, marker.file);
    // The first marker's signal wakes a worker, which takes the token and spins; the
    // marker must still be run, by the other worker.
    ExeIoFileMarker(marker.file, true, 0);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(MarkerFile::s_notified, 20000));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(s_spinStarted, 20000));
    for (int i = 0; i < 20; ++i) {
        ExeIoFileMarker(marker.file, true, 0);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(MarkerFile::s_notified, 20000));
        EXPECT_NE(s_idleThread.load(), MarkerFile::s_notifyThread.load());
    }
    ExeIdleProcRemove(SpinningIdleProc);
    CloseHandle(s_spinStarted);
}

namespace {
std::atomic<int>  s_longWishCalls;
std::atomic<bool> s_wakeWhileRunning;
HANDLE s_longWishCalled;

unsigned LongWishIdleProc (unsigned, unsigned) {
    if (s_wakeWhileRunning.exchange(false))
        ExeIdleProcsWake();      // as a post from another thread would, during the run
    ++s_longWishCalls;
    SetEvent(s_longWishCalled);
    return 600000;
}

// Whether the procedure ran at least `calls` times in all, within a bound.
bool WaitForLongWishCalls (int calls) {
    DWORD start = GetTickCount();
    while (s_longWishCalls < calls) {
        if (GetTickCount() - start > 20000)
            return false;
        WaitForSingleObject(s_longWishCalled, 1000);
    }
    return true;
}
} // namespace

TEST(ExeIdleProc, AWakeRunsTheProceduresAgainDespiteTheirLongWish) {
    s_longWishCalled = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ExeIdleProcAdd(LongWishIdleProc);
    // Each wake ends the workers' long sleep.
    for (int round = 1; round <= 10; ++round) {
        ExeIdleProcsWake();
        ASSERT_TRUE(WaitForLongWishCalls(round)) << round;
    }
    // A wake during the run, whose signal the other worker may take while it cannot
    // have the token, still brings a second run.
    for (int round = 0; round < 10; ++round) {
        int calls = s_longWishCalls;
        s_wakeWhileRunning = true;
        ExeIdleProcsWake();
        ASSERT_TRUE(WaitForLongWishCalls(calls + 2)) << round;
    }
    ExeIdleProcRemove(LongWishIdleProc);
    CloseHandle(s_longWishCalled);
}

TEST(ExeIdleProc, RemoveMovesTheLastIntoThePlaceAndIgnoresUnknown) {
    unsigned before = ExeIdleProcsCount();
    auto a = [](unsigned, unsigned) -> unsigned { return EXE_IDLE_NO_WISH; };
    auto b = [](unsigned, unsigned) -> unsigned { return 500; };
    ExeIdleProcAdd(a);
    ExeIdleProcAdd(b);
    EXPECT_EQ(before + 2, ExeIdleProcsCount());
    ExeIdleProcRemove(TokenIdleProc);               // not registered
    EXPECT_EQ(before + 2, ExeIdleProcsCount());
    ExeIdleProcRemove(a);
    ExeIdleProcRemove(b);
    EXPECT_EQ(before, ExeIdleProcsCount());
}

//============================================================================
// Run and quit
//============================================================================

TEST(ExeRun, ReturnsAfterQuitFromAnotherThread) {
    ExeIoInitialize();   // the workers run
    // The run loop gets a thread of its own, so a loop that never returns fails this
    // test at the bound instead of hanging the program.
    HANDLE runner = CreateThread(nullptr, 0, [](void *) -> DWORD {
        ExeRun();        // returns only once quit
        ExeRun();        // the shutdown event stays set
        return 0;
    }, nullptr, 0, nullptr);
    ASSERT_NE(nullptr, runner);
    HANDLE quitter = CreateThread(nullptr, 0, [](void *) -> DWORD { ExeQuit(); return 0; }, nullptr, 0, nullptr);
    ASSERT_NE(nullptr, quitter);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(quitter, 20000));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(runner, 20000)) << "ExeRun did not return after ExeQuit";
    CloseHandle(quitter);
    CloseHandle(runner);
}

TEST(ExeRun, AQuitOutlastsALaterStart) {
    ExeQuit();
    // A file opened during shutdown starts the services again; the quit must hold.
    MarkerFile marker;
    ASSERT_NE(nullptr, marker.file);
    ExeIoInitialize();
    HANDLE runner = CreateThread(nullptr, 0, [](void *) -> DWORD { ExeRun(); return 0; }, nullptr, 0, nullptr);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(runner, 20000)) << "ExeRun blocked after ExeQuit";
    CloseHandle(runner);
}
