// The file API: ids as paths, the default archive, error codes, and write failures
// that reach the caller.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "base/os/win32/exe/exe_local.h"
#include "base/os/win32/exe/exeio.h"
#include "base/rtl/file.h"
#include "support/diskfile.h"

namespace {

// The array is copied into the returned string up to its terminator, so the result outlives it.
// Stream 0 adds no third character: IdPath(5) is two characters long, IdPath(5, 2) three.
std::wstring IdPath (uint32_t fileId, unsigned stream = 0) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdStreamToPath(fileId, stream, path);
    return path;
}

// A writable archive in a new file, made the default.
struct DefaultArchive {
    std::wstring path = diskfile::TempPath(L"fla");
    HArchive     archive = nullptr;

    DefaultArchive () {
        // Starts at a value other than the expected code, so the check also proves that success is
        // written out. The fatal ASSERT macros return from the function and cannot be used in a
        // constructor, so a test that needs the archive has to check the member itself.
        unsigned error = 99;
        archive = FileOpenArchive(path.c_str(), FILE_OPEN_WRITE, &error, nullptr);
        EXPECT_EQ(FILE_SUCCESS, error);
        FileSetDefaultArchive(archive);
    }
    // A test that closes the archive early must set the member to null, or it would be closed
    // twice here. The delete comes after the wait because Windows can refuse to delete a file that
    // is still open.
    ~DefaultArchive () {
        if (archive)
            FileCloseArchive(archive);
        diskfile::WaitClosed(path.c_str());
        DeleteFileW(path.c_str());
    }
};

} // namespace

TEST(FileIdPath, EncodesAndDecodes) {
    // The id less one is split in base 0xFF00, low digit first, and each digit is raised by 0x100.
    // For 0xFF01 the digits of 0xFF00 are 0 and 1, giving 0x100 and 0x101, while 0xFF00 is the
    // last id with a high digit of 0. A stream other than 0 adds 0x100 plus its number, so 0x7F
    // becomes 0x17F.
    static const struct Case { uint32_t id; unsigned stream; std::vector<wchar_t> path; } s_cases[] = {
        { 1,           0,    { 0x100, 0x100 } },
        { 0xFF00,      0,    { 0xFFFF, 0x100 } },
        { 0xFF01,      0,    { 0x100, 0x101 } },
        { 0x12345678,  0x7F, { (wchar_t)((0x12345677 % 0xFF00) + 0x100), (wchar_t)((0x12345677 / 0xFF00) + 0x100), 0x17F } },
        { FILE_ID_MAX, 0xFF, { 0xFFFF, 0xFFFF, 0x1FF } },
    };
    for (const Case & c : s_cases) {
        std::wstring path = IdPath(c.id, c.stream);
        EXPECT_EQ(std::wstring(c.path.begin(), c.path.end()), path) << c.id;
        // Set anew for each case, so a decode that left the stream unwritten could not pass on an
        // earlier value. A path of two characters must still write 0.
        unsigned stream = 99;
        EXPECT_EQ(c.id, ExtractArchiveFileId(path.c_str(), &stream));
        EXPECT_EQ(c.stream, stream);
        // FileIdToPath takes no stream, so its path can match only where the stream is 0.
        if (!c.stream) {
            wchar_t plain[FILE_ID_MAX_PATH];
            FileIdToPath(c.id, plain);
            EXPECT_EQ(path, std::wstring(plain));
        }
    }

    // Only two characters from 0x100 up, with an optional third, encode an id.
    static const wchar_t * const s_notIds[] = {
        L"", L"C:", L"C:\\file.dat", L"\x0100", L"\x0100\x00FF", L"\x00FF\x0100", L"\x0100\x0100\x0041",
        L"\x0100\x0100\x0100\x0100", L"a\x0100\x0100",
    };
    for (const wchar_t * path : s_notIds)
        EXPECT_EQ(0u, ExtractArchiveFileId(path, nullptr)) << (unsigned)path[0];
    // 0 is free to mean "no id", since id 1 already takes the lowest pair of characters.
    EXPECT_EQ(0u, ExtractArchiveFileId(nullptr, nullptr));
    EXPECT_EQ(0x1234u, ExtractArchiveFileId(IdPath(0x1234).c_str(), nullptr));
}

TEST(File, ErrorCodes) {
    DefaultArchive store;
    ASSERT_NE(nullptr, store.archive);
    unsigned error = 99;

    // 2: an unknown id, or a missing disk file.
    EXPECT_EQ(nullptr, FileOpen(IdPath(77).c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(FILE_ERROR_NOT_FOUND, error);
    EXPECT_EQ(nullptr, FileOpenById(77, FILE_OPEN_READ, &error));
    EXPECT_EQ(FILE_ERROR_NOT_FOUND, error);
    // TempPath can leave a file under the name it returns, so the delete makes sure that nothing
    // is there.
    std::wstring missing = diskfile::TempPath(L"flm");
    DeleteFileW(missing.c_str());
    EXPECT_EQ(nullptr, FileOpen(missing.c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(FILE_ERROR_NOT_FOUND, error);
    EXPECT_FALSE(FileDeletePath(IdPath(77).c_str(), &error));
    EXPECT_EQ(FILE_ERROR_NOT_FOUND, error);

    // 3: a path that cannot be made a full path.
    std::wstring tooLong = L"C:\\" + std::wstring(300, L'x');
    EXPECT_EQ(nullptr, FileOpen(tooLong.c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(FILE_ERROR_PATH, error);

    // 5: the archive's own path as a stand-alone file; a file open here cannot be deleted.
    EXPECT_EQ(nullptr, FileOpen(store.path.c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(FILE_ERROR_SHARING, error);
    EXPECT_FALSE(FileDeletePath(store.path.c_str(), &error));
    EXPECT_EQ(FILE_ERROR_SHARING, error);

    // 6: a file without an archive, opened for reading.
    std::wstring plain = diskfile::TempPath(L"flp");
    // 34 is the length of the text without its terminator.
    ASSERT_TRUE(diskfile::Write(plain, "no archive in here, only some text", 34));
    // Flags of 0 leave out FILE_OPEN_WRITE, so a file without an archive is an error here. With
    // that flag, as in DefaultArchive, the same call starts a new archive.
    EXPECT_EQ(nullptr, FileOpenArchive(plain.c_str(), 0, &error, nullptr));
    EXPECT_EQ(FILE_ERROR_NO_ARCHIVE, error);
    // Without the wait the delete could still find the file open and report a sharing error.
    diskfile::WaitClosed(plain.c_str());
    EXPECT_TRUE(FileDeletePath(plain.c_str(), &error));
    EXPECT_EQ(FILE_SUCCESS, error);

    // Writing alone needs no existing file; an unknown id has no range.
    HFile file = FileOpenById(78, FILE_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, file);
    // Opening for writing creates nothing yet: the handle is valid, but the id exists only from
    // the first write on. The null archive selects the default one.
    EXPECT_FALSE(FileExists(nullptr, 78, 0));
    EXPECT_TRUE(FileWrite(file, "x", 1));
    EXPECT_TRUE(FileExists(nullptr, 78, 0));
    EXPECT_TRUE(FileExistsPath(nullptr, IdPath(78).c_str()));
    FileClose(file);
    // Both start at 9 and must come back as 0, so a failed range query still writes its outputs.
    uint32_t lowest = 9, highest = 9;
    EXPECT_FALSE(FileGetIdRange(nullptr, 79, &lowest, &highest));
    EXPECT_EQ(0u, lowest + highest);
}

TEST(File, ContentThroughIdPathsAndTheDefaultArchive) {
    {
        // The inner block ends before the last check, so by then the destructor has closed the
        // archive and the default is gone with it.
        DefaultArchive store;
        ASSERT_TRUE(FileHasDefaultArchive());
        HFile file = FileOpen(IdPath(5, 2).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(nullptr, file);
        // The embedded zeros make the explicit length necessary. FF FE is the UTF-16 little-endian
        // byte order mark, with two wide letters after it; text already in that form comes back
        // from FileLockText as the same 6 bytes, mark included.
        EXPECT_TRUE(FileWrite(file, "\xFF\xFEh\0i\0", 6));
        unsigned bytes;
        const void * data = FileLockText(file, &bytes);
        EXPECT_EQ(6u, bytes);
        EXPECT_EQ(0, memcmp(data, "\xFF\xFEh\0i\0", 6));
        EXPECT_TRUE(FileIsReady(file));
        FileUnlock(file, data);
        EXPECT_NE(0u, FileGetTime(file));

        // A stream's handle keeps its archive alive after the archive's handle closes.
        FileCloseArchive(store.archive);
        // Keeps the destructor from closing this handle again if an assertion leaves the test
        // before the archive is reopened.
        store.archive = nullptr;
        EXPECT_FALSE(FileHasDefaultArchive());
        EXPECT_TRUE(FileWrite(file, "later", 5));
        EXPECT_TRUE(FileWaitWrites(file));
        FileClose(file);
        // Closing the stream let go of the last hold on the archive. Waiting for the disk file to
        // close means the reopened archive has to get its content from disk.
        ASSERT_TRUE(diskfile::WaitClosed(store.path.c_str()));

        store.archive = FileOpenArchive(store.path.c_str(), 0, nullptr, nullptr);
        ASSERT_NE(nullptr, store.archive);
        // Names by number the stream that IdPath(5, 2) named as a path. The 5 bytes replaced the
        // earlier 6, so no old byte may follow "later".
        file = FileOpenStream(store.archive, 5, 2, FILE_OPEN_READ, nullptr);
        ASSERT_NE(nullptr, file);
        data = FileLock(file, &bytes);
        EXPECT_EQ("later", std::string((const char *)data, bytes));
        FileUnlock(file, data);
        FileClose(file);
    }
    EXPECT_FALSE(FileHasDefaultArchive());
}

// A write the system fails reaches the caller: at the wait, else at the next write.
TEST(File, WriteFailuresReachTheCaller) {
    struct Target { const char * what; bool archive; };
    // Both targets go through the same steps and differ only in the path: id 9 leads to the
    // default archive, the temporary path to a file of its own.
    for (const Target & target : { Target{ "stand-alone", false }, Target{ "archive stream", true } }) {
        SCOPED_TRACE(target.what);
        DefaultArchive store;
        std::wstring plain = diskfile::TempPath(L"flw");
        const std::wstring path = target.archive ? IdPath(9) : plain;
        HFile file = FileOpen(path.c_str(), FILE_OPEN_WRITE, nullptr);
        // Opened before anything fails, so this handle too is due a report of the failure,
        // although the write goes through the other one.
        HFile other = FileOpen(path.c_str(), FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file && other);

        EXPECT_TRUE(FileWrite(file, "first", 5));
        EXPECT_TRUE(FileWaitWrites(file));

        W9xFileFailQueued(NOTIFY_FILE_WRITE, 1);
        EXPECT_TRUE(FileWrite(file, "second", 6));   // queued; it fails later
        EXPECT_FALSE(FileWaitWrites(file));
        // Switched off before any further write, so a failure reported from here on can only stem
        // from the write of "second".
        W9xFileFailQueued(NOTIFY_FILE_WRITE, 0);
        EXPECT_TRUE(FileWaitWrites(file));           // heard of once

        // The other handle has not heard of it yet: its next write says so.
        EXPECT_FALSE(FileWrite(other, "third", 5));
        // The refused write was this handle's one report, so the wait has nothing left to tell and
        // the next write goes through.
        EXPECT_TRUE(FileWaitWrites(other));
        EXPECT_TRUE(FileWrite(other, "fourth", 6));
        EXPECT_TRUE(FileWaitWrites(other));
        FileClose(file);
        FileClose(other);
        diskfile::WaitClosed(plain.c_str());
        DeleteFileW(plain.c_str());
    }
}

// Content that could not be read locks as 0 bytes, like an empty file; only the failed
// one says so, also as text.
TEST(File, LockFailedTellsAnUnreadFileFromAnEmptyOne) {
    DefaultArchive store;
    HFile stream = FileOpenById(4, FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(nullptr, stream);
    EXPECT_TRUE(FileWrite(stream, "stream content", 14));
    EXPECT_TRUE(FileWaitWrites(stream));
    FileClose(stream);
    // The first file is never written: the test relies on TempPath leaving an empty file that can
    // be opened for reading.
    std::wstring empty = diskfile::TempPath(L"fle"), full = diskfile::TempPath(L"flf");
    ASSERT_TRUE(diskfile::Write(full, "some content", 12));

    static const struct Case { const char * what; bool archive, full, failRead; } s_cases[] = {
        { "empty file",                 false, false, false },
        { "file read whole",            false, true,  false },
        { "file read short",            false, true,  true },
        { "archive stream",             true,  true,  false },
        { "archive stream read short",  true,  true,  true },
    };
    for (const Case & c : s_cases) {
        for (bool text : { false, true }) {
            SCOPED_TRACE(testing::Message() << c.what << (text ? " as text" : ""));
            // Set before the open, so it is in force whichever call queues the read, and cleared
            // once the lock has returned.
            W9xFileFailQueued(NOTIFY_FILE_READ, c.failRead ? 1 : 0);
            HFile file = c.archive ? FileOpenById(4, FILE_OPEN_READ, nullptr)
                : FileOpen((c.full ? full : empty).c_str(), FILE_OPEN_READ, nullptr);
            ASSERT_NE(nullptr, file);
            unsigned bytes = 99;
            const void * data = text ? FileLockText(file, &bytes) : FileLock(file, &bytes);
            W9xFileFailQueued(NOTIFY_FILE_READ, 0);
            EXPECT_EQ(c.failRead, FileLockFailed(file, data));
            // Both sides say "no content", which as text is 2 bytes and otherwise 0. A short read
            // of the full file as text gives true and 2 bytes; the whole file read raw gives false
            // and 12 bytes.
            EXPECT_EQ(c.failRead || !c.full, bytes == (text ? 2u : 0u));
            FileUnlock(file, data);
            FileClose(file);
            // The next case should open the disk file afresh. An archive stream needs no such
            // wait, and its file stays open in the store anyway.
            if (!c.archive) {
                ASSERT_TRUE(diskfile::WaitClosed((c.full ? full : empty).c_str()));
            }
        }
    }
    for (const std::wstring & path : { empty, full }) {
        diskfile::WaitClosed(path.c_str());
        DeleteFileW(path.c_str());
    }
}
