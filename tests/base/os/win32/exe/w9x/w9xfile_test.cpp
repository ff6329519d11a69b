/*
 * Exercises the queued file operations of exeio.h on temporary files and compares what they report
 * with what separate Win32 calls find on disk. The FileTest fixture passes itself as user
 * parameter when it opens a file, so Notify can append each completion to m_done under m_lock and
 * then signal m_event, which WaitDone sleeps on. Queued operations finish on worker threads, so a
 * test waits for their completions before it checks results or buffers. A close may also leave
 * queued work behind, which WaitForFileClosed waits out. The argument checks at the end run in
 * death-test child processes, because a failed check ends the process.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <string>
#include <vector>
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/oscritsect.h"
#include "support/diskfile.h"

namespace {

// One notification, copied out of the ExeIoNotify so that it can be examined after the callback
// has returned. The tests recognise an operation by param, the number they passed when queuing it,
// and not by its position in the list.
struct Completion {
    unsigned code;
    unsigned key;
    unsigned param;
    unsigned result;
    std::string seenOnDisk;    // the file's content when the notification ran
};

// One open file with a notify procedure that records every completion.
class FileTest : public ::testing::Test {
protected:
    // GetTempFileNameW with 0 as its number picks a unique name and also creates the file, so a
    // test starts with an existing empty file. The name goes through GetFullPathNameW because
    // ExeIoFileOpen ends the process on a path that is not in canonical form.
    void SetUp () override {
        wchar_t dir[MAX_PATH], name[MAX_PATH], full[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        GetTempFileNameW(dir, L"w9x", 0, name);
        GetFullPathNameW(name, MAX_PATH, full, nullptr);
        m_path = full;
        // Auto-reset, so several completions may merge into one signal; WaitDone therefore counts
        // entries instead of wake-ups.
        m_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    // Closes what the test left open, then retries the delete until the file is gone. With 2000
    // tries and 5 ms of sleep after each failure, this gives up after roughly ten seconds or a
    // little more.
    void TearDown () override {
        for (ExeIoFile * file : m_open)
            ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
        // The system handle closes once the last queued operation has completed.
        for (int i = 0; i < 2000 && GetFileAttributesW(m_path.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) {
            // DeleteFileW refuses a file with the read-only attribute, so the attributes are reset
            // before each try.
            SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!DeleteFileW(m_path.c_str()))
                Sleep(5);
        }
        // Closed after the delete loop, since queued operations that complete during the loop
        // still signal this event from Notify.
        CloseHandle(m_event);
    }

    // Runs on a worker thread for queued operations. The user parameter arrives as a pointer to
    // the stored value, hence the extra dereference to get back the fixture given to
    // ExeIoFileOpen.
    static void Notify (ExeIoFile * file, unsigned code, ExeIoNotify * notify, void ** userParam) {
        FileTest * test = (FileTest *)*userParam;
        Completion c{ code, notify->key, notify->param, notify->result, "" };
        // A marker's completion reads the first four bytes back from inside the callback, to
        // capture the disk state at that moment. If the read fails, seenOnDisk stays empty and the
        // comparison in the test fails.
        if (code == NOTIFY_FILE_MARKER) {
            char data[4];
            if (!ExeIoFileRead(file, 0, data, sizeof(data), IO_OP_SYNC, 0))
                c.seenOnDisk.assign(data, sizeof(data));
        }
        // The entry goes in before the event is set, so a waiter woken by the signal finds it when
        // it counts again.
        test->m_lock.Enter();
        test->m_done.push_back(c);
        test->m_lock.Leave();
        SetEvent(test->m_event);
    }

    // Returns null on failure with the reason in *error. Only files that did open are remembered
    // for TearDown. A test that needs another path or notify procedure calls ExeIoFileOpen itself.
    ExeIoFile * Open (unsigned flags, unsigned * error, uint64_t * size = nullptr) {
        ExeIoFile * file = ExeIoFileOpen(m_path.c_str(), Notify, error, flags, 0, this, size, nullptr);
        if (file)
            m_open.push_back(file);
        return file;
    }
    // The size is the new end of the file, or IO_FILE_DONT_TRUNCATE to leave it alone. The file
    // must have come from Open and not be closed yet, because erase needs an element that was
    // found. Removing it here keeps TearDown from closing it a second time.
    void Close (ExeIoFile * file, uint64_t size) {
        ExeIoFileClose(file, size);
        m_open.erase(std::find(m_open.begin(), m_open.end(), file));
    }

    // Waits until `count` completions have been recorded.
    bool WaitDone (size_t count) {
        // The count is checked before each wait, so completions that arrived earlier are not
        // missed, and a leftover signal only costs one more round. The 20 seconds apply to each
        // wait, not to the whole call.
        for (;;) {
            m_lock.Enter();
            size_t have = m_done.size();
            m_lock.Leave();
            if (have >= count)
                return true;
            if (WaitForSingleObject(m_event, 20000) != WAIT_OBJECT_0)
                return false;
        }
    }

    // The system handle closes once the closed file's last queued operation has run.
    bool WaitForFileClosed () const { return diskfile::WaitClosed(m_path.c_str()); }

    // Shares reading and writing, so it can look at the file while the service still has it open.
    // It returns at most 256 bytes, and an open failure gives a text that no test expects as
    // content.
    std::string ReadDisk () const {
        HANDLE h = CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
            OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return "<unreadable>";
        char buffer[256];
        DWORD got = 0;
        ReadFile(h, buffer, sizeof(buffer), &got, nullptr);
        CloseHandle(h);
        return std::string(buffer, got);
    }
    uint64_t DiskSize () const {
        WIN32_FILE_ATTRIBUTE_DATA data;
        GetFileAttributesExW(m_path.c_str(), GetFileExInfoStandard, &data);
        // The cast comes before the shift because the high half is only 32 bits wide. A high half
        // of 1 and a low half of 0 give 4294967296.
        return ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    }
    // CREATE_ALWAYS drops the old content, and strlen leaves out the terminator, so "0123456789"
    // makes a file of exactly 10 bytes. The handle shares nothing, so this has to run before the
    // test opens the file.
    void WriteDisk (const char text[]) {
        HANDLE h = CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD done;
        WriteFile(h, text, (DWORD)strlen(text), &done, nullptr);
        CloseHandle(h);
    }

    std::wstring             m_path;
    HANDLE                   m_event;
    // Guards m_done while completions may still arrive. The tests read the list without it only
    // after WaitDone has seen as many entries as they queued with notification.
    CCritSect                m_lock;
    std::vector<Completion>  m_done;
    // Files from Open that Close has not taken out again. TearDown closes them, which also covers
    // a test that an ASSERT ended early.
    std::vector<ExeIoFile *> m_open;
};

TEST_F(FileTest, OperationsOfOneFileCompleteInQueueOrder) {
    unsigned error = 99;
    ExeIoFile * file = Open(IO_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(0u, error);

    // Overlapping writes: only the queue order gives "ABBA".
    unsigned k1 = ExeIoFileWrite(file, 0, "AAAA", 4, IO_OP_NOTIFY, 11);
    // Writing "BB" at offset 1 over "AAAA" gives "ABBA"; in the reverse order the four A's would
    // cover it and leave "AAAA".
    unsigned k2 = ExeIoFileWrite(file, 1, "BB", 2, IO_OP_NOTIFY, 12);
    unsigned k3 = ExeIoFileMarker(file, true, 13);
    unsigned k4 = ExeIoFileFlush(file, IO_FILE_DONT_TRUNCATE, true, 14);
    EXPECT_NE(0u, k1);
    EXPECT_EQ(k1 + 1, k2);
    ASSERT_TRUE(WaitDone(4));
    EXPECT_TRUE(ExeIoWait(file, k4, 20000));

    std::vector<Completion> done = m_done;
    // Sorting by param puts the records at indexes 0 to 3 for params 11 to 14, so the checks below
    // hold in whatever order the notifications were recorded.
    std::sort(done.begin(), done.end(), [](const Completion & a, const Completion & b) { return a.param < b.param; });
    const unsigned codes[] = { NOTIFY_FILE_WRITE, NOTIFY_FILE_WRITE, NOTIFY_FILE_MARKER, NOTIFY_FILE_FLUSH };
    const unsigned keys[] = { k1, k2, k3, k4 };
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(11 + i, done[i].param);
        EXPECT_EQ(codes[i], done[i].code);
        EXPECT_EQ(keys[i], done[i].key);
        EXPECT_EQ(IO_ERROR_SUCCESS, done[i].result);
    }
    // Everything queued before the marker was on disk when it completed.
    EXPECT_EQ("ABBA", done[2].seenOnDisk);
    Close(file, IO_FILE_DONT_TRUNCATE);
    ASSERT_TRUE(WaitForFileClosed());
    EXPECT_EQ("ABBA", ReadDisk());
}

TEST_F(FileTest, ReadsPastTheEndAreErrorsWithZeroFill) {
    WriteDisk("0123456789");
    unsigned error = 99;
    uint64_t size = 0;
    ExeIoFile * file = Open(0, &error, &size);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(10u, size);

    char whole[10], partial[8], beyond[4];
    // The buffers start out filled with 'x', so zeros found later must have been written by the
    // read.
    memset(partial, 'x', sizeof(partial));
    memset(beyond, 'x', sizeof(beyond));
    ExeIoFileRead(file, 0, whole, sizeof(whole), IO_OP_NOTIFY, 1);
    ExeIoFileRead(file, 6, partial, sizeof(partial), IO_OP_NOTIFY, 2);
    ExeIoFileRead(file, 100, beyond, sizeof(beyond), IO_OP_NOTIFY, 3);
    // The workers fill these local buffers, so their content means nothing until all three reads
    // have been reported.
    ASSERT_TRUE(WaitDone(3));
    for (const Completion & c : m_done) {
        EXPECT_EQ(NOTIFY_FILE_READ, c.code);
        EXPECT_EQ(c.param == 1 ? IO_ERROR_SUCCESS : IO_ERROR_SHORT_READ, c.result) << "read " << c.param;
    }
    EXPECT_EQ(0, memcmp(whole, "0123456789", 10));
    // Eight bytes from offset 6 of a 10-byte file: four exist, "6789", and the other four are
    // zeroed.
    EXPECT_EQ(0, memcmp(partial, "6789\0\0\0\0", 8));
    EXPECT_EQ(0, memcmp(beyond, "\0\0\0\0", 4));

    // The synchronous form answers the same way.
    EXPECT_EQ(IO_ERROR_SUCCESS, ExeIoFileRead(file, 2, beyond, 4, IO_OP_SYNC, 0));
    EXPECT_EQ(0, memcmp(beyond, "2345", 4));
    // Only two of the four bytes asked for lie before the end at 10, so this counts as short too.
    EXPECT_EQ(IO_ERROR_SHORT_READ, ExeIoFileRead(file, 8, beyond, 4, IO_OP_SYNC, 0));

    // An offset the system cannot even position at reads as zeros, and says so.
    memset(beyond, 'x', sizeof(beyond));
    // 2 to the power 63 is negative as a signed 64-bit number, the form in which Windows takes
    // file positions. The test asks only for some error, not for a particular code.
    EXPECT_NE(IO_ERROR_SUCCESS, ExeIoFileRead(file, (uint64_t)1 << 63, beyond, 4, IO_OP_SYNC, 0));
    EXPECT_EQ(0, memcmp(beyond, "\0\0\0\0", 4));
}

TEST_F(FileTest, WriteToAReadOnlyFileIsReported) {
    WriteDisk("data");
    unsigned error = 0;
    ExeIoFile * file = Open(IO_OPEN_READ, &error);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(IO_ERROR_SHARING, error);        // a read-only open reports why it is read-only

    ExeIoFileWrite(file, 0, "XXXX", 4, IO_OP_NOTIFY, 7);
    ASSERT_TRUE(WaitDone(1));
    EXPECT_EQ(NOTIFY_FILE_WRITE, m_done[0].code);
    EXPECT_EQ(IO_ERROR_ACCESS, m_done[0].result);
    EXPECT_EQ("data", ReadDisk());
    // A synchronous call returns the code directly, where the queued write above delivered it in
    // the notification.
    EXPECT_EQ(IO_ERROR_ACCESS, ExeIoFileWrite(file, 0, "XXXX", 4, IO_OP_SYNC, 0));
}

TEST_F(FileTest, OpenFallsBackToReadOnly) {
    // Another open handle that allows only reading: no write access for us.
    WriteDisk("held");
    HANDLE other = CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, other);
    unsigned error = 0;
    // The open succeeds and still sets an error, so a caller has to test the returned pointer, not
    // the error, to learn whether it has a file.
    ExeIoFile * file = Open(0, &error);
    EXPECT_NE(nullptr, file);
    EXPECT_EQ(IO_ERROR_SHARING, error);
    error = 0;
    EXPECT_EQ(nullptr, Open(IO_OPEN_WRITE, &error));   // no fallback when writing is required
    EXPECT_EQ(IO_ERROR_SHARING, error);
    CloseHandle(other);
}

TEST_F(FileTest, OpenErrors) {
    // SetUp created the file, so it has to go before a missing file can be tested.
    DeleteFileW(m_path.c_str());
    unsigned error = 0;
    EXPECT_EQ(nullptr, Open(0, &error));                                // never created without IO_OPEN_WRITE
    EXPECT_EQ(IO_ERROR_NOT_FOUND, error);
    EXPECT_EQ(nullptr, Open(IO_OPEN_WRITE | IO_OPEN_NO_CREATE, &error));
    EXPECT_EQ(IO_ERROR_NOT_FOUND, error);
    // Starts at 99 so that the 0 checked below must have been stored by the open.
    uint64_t size = 99;
    EXPECT_NE(nullptr, Open(IO_OPEN_WRITE, &error, &size));            // created
    EXPECT_EQ(0u, error);
    EXPECT_EQ(0u, size);

    // A device is not a disk file.
    error = 0;
    EXPECT_EQ(nullptr, ExeIoFileOpen(L"\\\\.\\NUL", Notify, &error, 0, 0, this, nullptr, nullptr));
    EXPECT_EQ(IO_ERROR_NOT_FOUND, error);
    error = 0;
    wchar_t missing[MAX_PATH];
    // The path is made absolute to pass the check for canonical form. GetFullPathNameW does not
    // need the folder to exist, and the missing folder then gives IO_ERROR_PATH instead of
    // IO_ERROR_NOT_FOUND.
    GetFullPathNameW(L"no-such-folder\\file", MAX_PATH, missing, nullptr);
    EXPECT_EQ(nullptr, ExeIoFileOpen(missing, Notify, &error, 0, 0, this, nullptr, nullptr));
    EXPECT_EQ(IO_ERROR_PATH, error);
}

TEST_F(FileTest, CloseTruncatesAtOnceAndKeepsQueuedWork) {
    unsigned error;
    ExeIoFile * file = Open(IO_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, file);
    ExeIoFileWrite(file, 0, "0123456789", 10, IO_OP_SYNC, 0);
    Close(file, 4);
    // Read without any waiting: the cut from 10 bytes to 4 must be done when the close returns.
    EXPECT_EQ(4u, DiskSize());

    // Operations queued before the close still run and report.
    file = Open(IO_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, file);
    ExeIoFileWrite(file, 4, "456789", 6, IO_OP_NOTIFY, 1);
    ExeIoFileFlush(file, 8, true, 2);           // sets the end, then flushes
    Close(file, IO_FILE_DONT_TRUNCATE);
    ASSERT_TRUE(WaitDone(2));
    for (const Completion & c : m_done)
        EXPECT_EQ(IO_ERROR_SUCCESS, c.result);
    ASSERT_TRUE(WaitForFileClosed());
    // The file held "0123", the write at offset 4 made it "0123456789", and the flush with size 8
    // cut it to "01234567".
    EXPECT_EQ("01234567", ReadDisk());
}

// Reports the completion, then holds the worker until released.
struct SlowNotify {
    HANDLE notified;
    HANDLE release;
    // Reports that the notification has arrived, then blocks its worker. The wait is limited to 20
    // seconds, so a test that stops before setting release does not hold the worker forever.
    static void Proc (ExeIoFile *, unsigned, ExeIoNotify *, void ** userParam) {
        SlowNotify * slow = (SlowNotify *)*userParam;
        SetEvent(slow->notified);
        WaitForSingleObject(slow->release, 20000);
    }
};

// Once its last operation has been reported, a closed file no longer holds the system
// file: the next exclusive open succeeds even while the worker is still busy after the
// notification.
TEST_F(FileTest, CloseAfterTheLastNotificationFreesTheFileAtOnce) {
    SlowNotify slow{ CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr) };
    unsigned error;
    // Opened without the fixture's Open, which would install Notify, so the test also has to close
    // the file itself.
    ExeIoFile * file = ExeIoFileOpen(m_path.c_str(), SlowNotify::Proc, &error, IO_OPEN_WRITE, 0, &slow, nullptr,
        nullptr);
    ASSERT_NE(nullptr, file);
    ExeIoFileWrite(file, 0, "abc", 3, IO_OP_NOTIFY, 0);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(slow.notified, 20000));
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
    // Share mode 0 makes this open fail while any other handle to the file exists. The worker is
    // held in Proc until release is set below, so success shows that the handle was closed before
    // the callback returned.
    HANDLE again = CreateFileW(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, again) << GetLastError();
    if (again != INVALID_HANDLE_VALUE)
        CloseHandle(again);
    SetEvent(slow.release);
    ASSERT_TRUE(WaitForFileClosed());
    EXPECT_EQ("abc", ReadDisk());
    CloseHandle(slow.notified);
    CloseHandle(slow.release);
}

// Setting the end at close moves the shared file position: it must not land between
// a running operation's positioning and its transfer.
TEST_F(FileTest, CloseWithASizeLeavesRunningWritesInPlace) {
    const unsigned BLOCKS = 32, BLOCK = 512;
    std::vector<char> block(BLOCK);
    // The overlap between close and write depends on timing, so one pass would prove little; many
    // rounds give it more chances to occur.
    for (int round = 0; round < 300; ++round) {
        unsigned error;
        ExeIoFile * file = Open(IO_OPEN_WRITE, &error);
        ASSERT_NE(nullptr, file);
        for (unsigned i = 0; i < BLOCKS; ++i) {
            memset(block.data(), 'a' + i % 26, BLOCK);
            ExeIoFileWrite(file, (uint64_t)i * BLOCK, block.data(), BLOCK, IO_OP_SYNC, 0);
        }
        // Rewrite the blocks on the workers while the close sets the (unchanged) end.
        for (unsigned i = 0; i < BLOCKS; ++i)
            ExeIoFileWrite(file, (uint64_t)i * BLOCK, block.data(), BLOCK, 0, 0);
        // The end is set to 32 * 512 = 16384, the size the file already has. A write that started
        // from a position moved there would extend the file to 16896 bytes, which the size check
        // below catches.
        Close(file, (uint64_t)BLOCKS * BLOCK);
        ASSERT_TRUE(WaitForFileClosed());
        ASSERT_EQ((uint64_t)BLOCKS * BLOCK, DiskSize()) << "round " << round;
    }
}

TEST_F(FileTest, WaitOnPendingAndUnknownKeys) {
    unsigned error;
    ExeIoFile * file = Open(IO_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, file);
    // Returns true even with a timeout of 0, so a key that is not pending counts as finished.
    EXPECT_TRUE(ExeIoWait(file, 0xFFFFFFF0u, 0));   // unknown: done
    char buffer[64 * 1024] = {};
    unsigned key = 0;
    for (int i = 0; i < 64; ++i)
        key = ExeIoFileWrite(file, (uint64_t)i * sizeof(buffer), buffer, sizeof(buffer), 0, 0);
    // Waits on the last key only. That block ends at 64 * 65536 = 4194304, the size expected next.
    EXPECT_TRUE(ExeIoWait(file, key, 20000));
    EXPECT_EQ(64u * sizeof(buffer), DiskSize());
}

//============================================================================
// Checks on the arguments
//============================================================================

void NoNotify (ExeIoFile *, unsigned, ExeIoNotify *, void **) {
}

// Gives the argument checks a valid open file, so that the failure they provoke comes from the
// call under test and not from the open.
ExeIoFile * OpenTemp () {
    wchar_t dir[MAX_PATH], name[MAX_PATH], full[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"w9x", 0, name);
    GetFullPathNameW(name, MAX_PATH, full, nullptr);
    unsigned error;
    return ExeIoFileOpen(full, NoNotify, &error, IO_OPEN_WRITE, 0, nullptr, nullptr, nullptr);
}

void OpenNonCanonical () {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // The forward slash and the ".." both differ from what a full path looks like, so the
    // comparison inside the open fails.
    std::wstring path = std::wstring(dir) + L"sub/../file.bin";
    unsigned error;
    ExeIoFileOpen(path.c_str(), NoNotify, &error, IO_OPEN_WRITE, 0, nullptr, nullptr, nullptr);
}

void OpenTooLong () {
    // 303 characters, more than the 260 of MAX_PATH.
    std::wstring path = L"C:\\" + std::wstring(300, L'a');
    unsigned error;
    ExeIoFileOpen(path.c_str(), NoNotify, &error, IO_OPEN_WRITE, 0, nullptr, nullptr, nullptr);
}

void ReadZeroBytes () {
    char buffer[1];
    ExeIoFileRead(OpenTemp(), 0, buffer, 0, 0, 0);
}

void OpenReadAndWrite () {
    wchar_t dir[MAX_PATH], full[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetFullPathNameW(dir, MAX_PATH, full, nullptr);
    unsigned error;
    ExeIoFileOpen(full, NoNotify, &error, IO_OPEN_WRITE | IO_OPEN_READ, 0, nullptr, nullptr, nullptr);
}

// The file is opened before the shutdown, so the marker is the call that meets the stopping
// service. This needs a process of its own, since the shutdown would affect later tests.
void QueueWhileStopping () {
    ExeIoFile * file = OpenTemp();
    ExeIoShutdown();
    ExeIoFileMarker(file, false, 0);
}

// Each EXPECT_EXIT runs its call in a child process and wants exit code 1 with the failed
// condition in the error output. The last line runs in the test process itself and shows that the
// highest valid id is still accepted.
TEST(FileDeathTest, BadArguments) {
    EXPECT_EXIT(OpenNonCanonical(), ::testing::ExitedWithCode(1), "!StrCmpI\\(fullPath, temp\\)");
    EXPECT_EXIT(OpenTooLong(), ::testing::ExitedWithCode(1), "PathFromString");
    EXPECT_EXIT(ReadZeroBytes(), ::testing::ExitedWithCode(1), "bytes");
    EXPECT_EXIT(OpenReadAndWrite(), ::testing::ExitedWithCode(1), "& FLAGS. != FLAGS");
    EXPECT_EXIT(QueueWhileStopping(), ::testing::ExitedWithCode(1), "!s_destroying");
    EXPECT_EXIT(ExeIoPerfGet(NUM_IOPERF_COUNTERS), ::testing::ExitedWithCode(1), "id < NUM_IOPERF_COUNTERS");
    EXPECT_EQ(0u, ExeIoPerfGet(NUM_IOPERF_COUNTERS - 1));
}

TEST(ExeIoMapError, SystemErrorsToFileCodes) {
    static const struct Case { DWORD system; unsigned code; } s_cases[] = {
        { ERROR_SUCCESS,            IO_ERROR_SUCCESS },
        { ERROR_FILE_NOT_FOUND,     IO_ERROR_NOT_FOUND },
        { ERROR_PATH_NOT_FOUND,     IO_ERROR_PATH },
        { ERROR_BAD_NETPATH,        IO_ERROR_PATH },
        { ERROR_INVALID_NAME,       IO_ERROR_PATH },
        { ERROR_ACCESS_DENIED,      IO_ERROR_ACCESS },
        { ERROR_FILE_EXISTS,        IO_ERROR_ACCESS },
        { ERROR_ALREADY_EXISTS,     IO_ERROR_ACCESS },
        { ERROR_SHARING_VIOLATION,  IO_ERROR_SHARING },
        { ERROR_NOT_ENOUGH_MEMORY,  IO_ERROR_PATH },    // unexpected
    };
    for (const Case & c : s_cases) {
        // ExeIoMapError takes no argument and works from the thread's last error, so nothing that
        // could change that value may come between these two calls.
        SetLastError(c.system);
        EXPECT_EQ(c.code, ExeIoMapError()) << "system error " << c.system;
    }
}

} // namespace
