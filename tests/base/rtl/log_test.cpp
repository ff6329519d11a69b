#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "base/os/win32/exe/exe_local.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"

// Everything a queue still has to read, as "severity:text" lines.
static std::vector<std::wstring> Drain (CLogQueue * queue) {
    std::vector<std::wstring> out;
    int severity;
    while (const wchar_t * text = LogQueueGetNext(queue, &severity))
        out.push_back(std::to_wstring(severity) + L":" + text);
    EXPECT_EQ(LOG_QUEUE_MARKER, severity);
    return out;
}

typedef std::vector<std::wstring> Lines;

TEST(LogQueue, SeesMessagesFromItsStartOrFromTheOldestRetained) {
    LogMsg(1, "before any queue");                 // no sink: goes nowhere
    CLogQueue * keeper = LogQueueCreate(0);
    LogMsg(0, "one %d", 1);
    LogMsgW(2, L"two %s", L"wide");
    LogMsg(3, "three %S", L"wide");

    CLogQueue * late = LogQueueCreate(0);
    CLogQueue * oldest = LogQueueCreate(LOG_QUEUE_FROM_OLDEST);
    LogMsg(1, "four");
    EXPECT_EQ((Lines{ L"1:four" }), Drain(late));
    EXPECT_EQ((Lines{ L"0:one 1", L"2:two wide", L"3:three wide", L"1:four" }), Drain(oldest));

    // After the end: null with the marker, then the next message once it is logged.
    int severity = -1;
    EXPECT_EQ(nullptr, LogQueueGetNext(late, &severity));
    EXPECT_EQ(LOG_QUEUE_MARKER, severity);
    LogMsg(2, "five");
    const wchar_t * text = LogQueueGetNext(late, &severity);
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ(L"five", text);
    EXPECT_EQ(2, severity);
    EXPECT_EQ(nullptr, LogQueueGetNext(late, &severity));

    EXPECT_EQ(5u, Drain(keeper).size());
    LogQueueDestroy(late);
    LogQueueDestroy(oldest);
    // Every reader has passed the messages: a new queue from the oldest finds none.
    CLogQueue * again = LogQueueCreate(LOG_QUEUE_FROM_OLDEST);
    EXPECT_TRUE(Drain(again).empty());
    LogQueueDestroy(again);
    LogQueueDestroy(keeper);

    // With no queue alive nothing is retained.
    LogMsg(1, "unheard");
    CLogQueue * fresh = LogQueueCreate(LOG_QUEUE_FROM_OLDEST);
    EXPECT_TRUE(Drain(fresh).empty());
    LogQueueDestroy(fresh);
}

static void CollectKept (void * context, int severity, const wchar_t text[]) {
    ((Lines *)context)->push_back(std::to_wstring(severity) + L":" + text);
}

static Lines Kept () {
    Lines kept;
    LogEnumKept(CollectKept, &kept);
    return kept;
}

TEST(LogEnumKept, SeesWhatAQueueFromTheOldestWouldRead) {
    EXPECT_TRUE(Kept().empty());                   // nothing is retained without a queue
    CLogQueue * keeper = LogQueueCreate(0);
    LogMsg(0, "kept one");
    CLogQueue * reader = LogQueueCreate(0);        // a reader's place between the messages
    LogMsg(2, "kept two");
    LogMsg(3, "kept three");
    int severity;
    EXPECT_STREQ(L"kept two", LogQueueGetNext(reader, &severity));

    Lines kept = Kept();
    EXPECT_EQ((Lines{ L"0:kept one", L"2:kept two", L"3:kept three" }), kept);
    CLogQueue * oldest = LogQueueCreate(LOG_QUEUE_FROM_OLDEST);
    EXPECT_EQ(kept, Drain(oldest));
    LogQueueDestroy(oldest);

    // Once every reader has passed a message it is gone for both.
    Drain(keeper);
    Drain(reader);
    LogQueueDestroy(reader);
    EXPECT_TRUE(Kept().empty());
    LogQueueDestroy(keeper);
}

TEST(LogQueue, TextStaysValidUntilTheNextCall) {
    CLogQueue * reader = LogQueueCreate(0);
    CLogQueue * other = LogQueueCreate(0);
    LogMsg(0, "first");
    LogMsg(0, "second");
    int severity;
    const wchar_t * first = LogQueueGetNext(reader, &severity);
    // The other reader passes both messages and goes: the first must survive.
    EXPECT_EQ(2u, Drain(other).size());
    LogQueueDestroy(other);
    EXPECT_STREQ(L"first", first);
    EXPECT_STREQ(L"second", LogQueueGetNext(reader, &severity));
    LogQueueDestroy(reader);
}

TEST(LogMsg, TextIsCutAndPercentSignsSurvive) {
    CLogQueue * queue = LogQueueCreate(0);
    std::string longText(2000, 'x');
    LogMsg(0, "%s", longText.c_str());
    LogMsgW(0, L"%S", longText.c_str());
    static const char s_file[] = "percent.cpp";
    LogMsgSrc(1, s_file, 1, "%s", "100% sure %d");
    LogMsgSrcW(1, s_file, 2, L"%s", L"50% %s");
    Lines lines = Drain(queue);
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(2u + LOG_CHARS - 1, lines[0].size());
    EXPECT_EQ(2u + LOG_CHARS - 1, lines[1].size());
    EXPECT_EQ(L"1:100% sure %d", lines[2]);
    EXPECT_EQ(L"1:50% %s", lines[3]);
    LogQueueDestroy(queue);
}

// The repeat filter reads the process's clock, which ExeTimeSkip moves ahead in place
// of seconds passing. The test thread runs in context time with a clock of its own,
// which the filter must not read.
class LogRepeatFilter : public ::testing::Test {
protected:
    PropContext * m_context = nullptr;
    CLogQueue *   m_queue = nullptr;

    void SetUp () override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        TimeSetContext(TimeSecondsToFileTime(1), 0xFFFFE000u);
        TimeUseContextTime();
        m_queue = LogQueueCreate(0);
    }
    void TearDown () override {
        LogQueueDestroy(m_queue);
        TimeUseRealTime();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    static void Log (const char * file, int line, const char * text) { LogMsgSrc(2, file, line, "%s", text); }
};

TEST_F(LogRepeatFilter, DropsTheSameLineAndTextWithinTenSeconds) {
    static const char s_file[] = "repeat.cpp";
    static const char s_copy[] = "repeat.cpp";      // same text, another pointer: another file

    Log(s_file, 10, "disk full");                   // logged
    TimeAdvance(60000);                             // the context's clock is not the filter's
    Log(s_file, 10, "disk full");                   // dropped
    ExeTimeSkip(5000);
    Log(s_file, 10, "disk full");                   // 5 s later: dropped
    Log(s_file, 11, "disk full");                   // another line: logged
    Log(s_file, 10, "disk empty");                  // another text: logged
    Log(s_copy, 10, "disk full");                   // another file pointer: logged
    ExeTimeSkip(4000);
    Log(s_file, 10, "disk full");                   // 9 s after the first: dropped
    ExeTimeSkip(2000);
    Log(s_file, 10, "disk full");                   // 11 s after the first: logged again
    ExeTimeSkip(9000);
    LogMsgSrcW(2, s_file, 10, L"disk %s", L"full"); // within 10 s of that one: dropped
    EXPECT_EQ((Lines{ L"2:disk full", L"2:disk full", L"2:disk empty", L"2:disk full", L"2:disk full" }),
        Drain(m_queue));
}

// Other threads of a process in context time: one with no context of its own reads
// real time, one whose context's time is not set yet must not fail; both share the
// filter with the test thread.
TEST_F(LogRepeatFilter, ThreadsWithoutContextTimeShareTheFilter) {
    static const char s_file[] = "threads.cpp";
    Log(s_file, 1, "shared");
    auto run = [](LPTHREAD_START_ROUTINE proc) {
        HANDLE thread = CreateThread(nullptr, 0, proc, nullptr, 0, nullptr);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 20000));
        CloseHandle(thread);
    };
    run([](void *) -> DWORD {
        Log(s_file, 1, "shared");                   // dropped
        return 0;
    });
    run([](void *) -> DWORD {
        PropContext * context = PropContextCreate(0);
        PropContextSet(context);
        Log(s_file, 2, "unset clock");              // logged
        Log(s_file, 1, "shared");                   // dropped
        PropContextSet(nullptr);
        PropContextDestroy(context);
        return 0;
    });
    EXPECT_EQ((Lines{ L"2:shared", L"2:unset clock" }), Drain(m_queue));
}

TEST(LogQueue, ReadersOnSeveralThreadsSeeEveryMessageInOrder) {
    const unsigned WRITERS = 4, READERS = 3, MESSAGES = 500;
    struct Reader {
        CLogQueue * queue;
        unsigned    next[WRITERS];      // the next number expected from each writer
        unsigned    seen;
        bool        inOrder;
    };
    static Reader s_readers[READERS];
    static HANDLE s_start;
    s_start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (Reader & r : s_readers)
        r = { LogQueueCreate(0), {}, 0, true };

    auto writer = [](void * param) -> DWORD {
        WaitForSingleObject(s_start, INFINITE);
        unsigned id = (unsigned)(uintptr_t)param;
        for (unsigned i = 0; i < MESSAGES; ++i)
            LogMsg(1, "w%u %u", id, i);
        return 0;
    };
    auto reader = [](void * param) -> DWORD {
        Reader & r = s_readers[(uintptr_t)param];
        WaitForSingleObject(s_start, INFINITE);
        DWORD deadline = GetTickCount() + 60000;
        while (r.seen < WRITERS * MESSAGES && (int)(deadline - GetTickCount()) > 0) {
            int severity;
            const wchar_t * text = LogQueueGetNext(r.queue, &severity);
            if (!text) {
                Sleep(0);
                continue;
            }
            unsigned id, number;
            if (swscanf(text, L"w%u %u", &id, &number) != 2 || id >= WRITERS || number != r.next[id])
                r.inOrder = false;
            else
                ++r.next[id];
            ++r.seen;
        }
        return 0;
    };

    HANDLE threads[WRITERS + READERS];
    for (unsigned i = 0; i < WRITERS; ++i)
        threads[i] = CreateThread(nullptr, 0, writer, (void *)(uintptr_t)i, 0, nullptr);
    for (unsigned i = 0; i < READERS; ++i)
        threads[WRITERS + i] = CreateThread(nullptr, 0, reader, (void *)(uintptr_t)i, 0, nullptr);
    SetEvent(s_start);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(ARRSIZE(threads), threads, TRUE, 90000));
    for (HANDLE t : threads)
        CloseHandle(t);
    CloseHandle(s_start);

    for (Reader & r : s_readers) {
        EXPECT_EQ(WRITERS * MESSAGES, r.seen);
        EXPECT_TRUE(r.inOrder);
        int severity;
        EXPECT_EQ(nullptr, LogQueueGetNext(r.queue, &severity));
        LogQueueDestroy(r.queue);
    }
}

TEST(LogDeathTest, Misuse) {
    EXPECT_EXIT(LogMsg(4, "x"), ::testing::ExitedWithCode(1), "severity >= 0 && severity < LOG_NUM_LOGTYPES");
    EXPECT_EXIT(LogMsgW(-1, L"x"), ::testing::ExitedWithCode(1), "severity >= 0");
    EXPECT_EXIT(LogMsgSrc(9, "f", 1, "x"), ::testing::ExitedWithCode(1), "severity >= 0");
    EXPECT_EXIT(LogMsg(1, nullptr), ::testing::ExitedWithCode(1), "format");
    EXPECT_EXIT(LogQueueDestroy(nullptr), ::testing::ExitedWithCode(1), "logQ");
}
