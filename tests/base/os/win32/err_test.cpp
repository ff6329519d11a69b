/*
 * Checks that assertions and fatal errors print their text and exit with code 1, that the critical
 * section is recursive and excludes other threads, and that string conversions cut to the
 * destination size. EXPECT_EXIT runs each fatal statement in a child process, so the test run
 * survives it. The lock tests share static objects with the threads they start.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <cwchar>
#include "base/rtl/err.h"
#include "base/os/win32/oscritsect.h"
#include "base/os/win32/osstr.h"
#include "support/death.h"

TEST(ErrAssertDeathTest, ReportsAndExitsWithOne) {
    EXPECT_EXIT(ErrAssert("index < m_count", "some/file", 42), ::testing::ExitedWithCode(1),
        death::Prints("index < m_count", "File: some/file", "Line: 42"));
    // A null file names the assertion module itself.
    EXPECT_EXIT(ErrAssert("x", nullptr, 0), ::testing::ExitedWithCode(1), "ederror");
    EXPECT_EXIT(ExeFatal("event %d failed", 7), ::testing::ExitedWithCode(1), "event 7 failed");
    int zero = 0;
    EXPECT_EXIT(ASSERT(zero == 1), ::testing::ExitedWithCode(1), "zero == 1");
    EXPECT_EXIT(ASSERT_SWITCH(manifest), ::testing::ExitedWithCode(1),
        "No valid case for switch variable 'manifest'");
}

TEST(ErrAssertDeathTest, NoExitHandlersRun) {
    EXPECT_EXIT({
        atexit([] { ExitProcess(5); });      // would change the code if it ran
        ErrAssert("stop", __FILE__, __LINE__);
    }, ::testing::ExitedWithCode(1), "stop");
}

TEST(CCritSect, RecursiveEnterAndRelease) {
    // Static, so the captureless lambda below can use it and still convert to a thread procedure.
    static CCritSect s_lock;
    s_lock.Enter();
    s_lock.Enter();
    s_lock.Leave();
    // Each Enter needs its own Leave; with one missing, the worker would block and the wait below
    // would time out.
    s_lock.Leave();
    // Another thread can now take it.
    HANDLE thread = CreateThread(nullptr, 0, [](void *) -> DWORD {
        s_lock.Enter();
        s_lock.Leave();
        return 0;
    }, nullptr, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
    CloseHandle(thread);
}

TEST(CCritSect, GuardsSharedCounter) {
    static CCritSect s_lock;
    static unsigned s_counter;
    s_counter = 0;
    auto proc = [](void *) -> DWORD {
        for (int i = 0; i < 100000; ++i) {
            s_lock.Enter();
            // A separate read and write, so unguarded threads could lose updates and end below 4 *
            // 100000.
            s_counter = s_counter + 1;
            s_lock.Leave();
        }
        return 0;
    };
    HANDLE threads[4];
    for (HANDLE & t : threads)
        t = CreateThread(nullptr, 0, proc, nullptr, 0, nullptr);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(4, threads, TRUE, 30000));
    for (HANDLE t : threads)
        CloseHandle(t);
    EXPECT_EQ(400000u, s_counter);
}

TEST(OsStr, ConversionCutsAndMeasures) {
    wchar_t wide[5];
    // The size counts the terminator: 5 leaves room for 4 characters.
    EXPECT_EQ(4u, OsAnsiToWide(wide, "abcdefghij", 5));
    EXPECT_STREQ(L"abcd", wide);
    // Size 0 only measures, returning the full length without the terminator.
    EXPECT_EQ(10u, OsAnsiToWide(wide, "abcdefghij", 0));
    EXPECT_EQ(3u, OsAnsiToWide(wide, "xyz", 5));
    EXPECT_STREQ(L"xyz", wide);

    char narrow[4];
    EXPECT_EQ(3u, OsWideToAnsi(narrow, L"hello", 4));
    EXPECT_STREQ("hel", narrow);
    EXPECT_EQ(5u, OsWideToAnsi(narrow, L"hello", 0));
    // An empty source still writes the terminator, replacing "hel".
    EXPECT_EQ(0u, OsWideToAnsi(narrow, L"", 4));
    EXPECT_STREQ("", narrow);
}

TEST(OsStrDeathTest, BadDestinationAsserts) {
    wchar_t wide[4];
    EXPECT_EXIT(OsAnsiToWide(nullptr, "a", 4), ::testing::ExitedWithCode(1), "dest != NULL");
    // The pattern is a regular expression, so the parentheses are escaped.
    EXPECT_EXIT(OsAnsiToWide(wide, "a", (unsigned)-1), ::testing::ExitedWithCode(1), "destChars != \\(unsigned\\)-1");
}
