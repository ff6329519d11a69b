// Archives on disk through the archive manager and the platform's file I/O: the bytes of
// a new archive, writes and flushes that the system fails, and a child process killed
// while it commits.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include "archive_fake.h"
#include "new_archive.inc"
#include "base/os/win32/exe/exe_local.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/exe/exefile_local.h"
#include "support/diskfile.h"

using namespace archtest;

namespace {

std::wstring TempPath () {
    return diskfile::TempPath(L"arc");
}

void RemoveFile (const std::wstring & path) {
    diskfile::WaitClosed(path.c_str());
    DeleteFileW(path.c_str());
}

Bytes ReadDisk (const std::wstring & path) {
    return diskfile::Read(path);
}

// A stream's content through the manager (empty when corrupt); false when it is missing.
bool ReadFromDisk (CExeArchive * archive, uint32_t fileId, Bytes * out) {
    out->clear();
    bool opened = false;
    if (!ExeFileOpen(archive, fileId, 0, FILE_OPEN_READ, &opened))
        return false;
    unsigned bytes;
    const uint8_t * data = (const uint8_t *)ExeFileLock(archive, fileId, 0, &bytes);
    out->assign(data, data + bytes);
    ExeFileUnlock(data);
    ExeFileClose(archive, fileId, 0, &opened);
    return true;
}

void WriteStream (CExeArchive * archive, uint32_t fileId, const Bytes & data) {
    bool opened = false;
    ExeFileWrite(archive, fileId, 0, data.data(), (unsigned)data.size(), EXE_WRITE_UNCOMPRESSED, &opened);
    ExeFileClose(archive, fileId, 0, &opened);
}

template <class Result>
Result UnderLock (CExeArchive * archive, Result (* query) (const CArchive *)) {
    ExeFileMgrLock().Enter();
    Result result = query(ExeArchiveGetEngine(archive));
    ExeFileMgrLock().Leave();
    return result;
}

void Close (CExeArchive * archive, const std::wstring & path) {
    ExeArchiveRelease(archive);
    ASSERT_TRUE(diskfile::WaitClosed(path.c_str()));
}

} // namespace

TEST(ArchiveDisk, NewArchiveOnDiskIsTheGoldenBytes) {
    std::wstring path = TempPath();
    unsigned error = 99;
    CExeArchive * archive = ExeArchiveOpen(path.c_str(), FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(nullptr, archive);
    EXPECT_EQ(0u, error);
    Close(archive, path);
    Bytes disk = ReadDisk(path);
    ASSERT_EQ(sizeof(s_newArchiveCommitted), disk.size());
    EXPECT_EQ(0, memcmp(disk.data(), s_newArchiveCommitted, disk.size()));

    // Opened for reading only, a file with no archive stays as it is.
    ASSERT_TRUE(diskfile::Write(path, "not an archive, but long enough to have a header", 48));
    EXPECT_EQ(nullptr, ExeArchiveOpen(path.c_str(), 0, &error, nullptr));
    EXPECT_EQ(FILE_ERROR_NO_ARCHIVE, error);
    ASSERT_TRUE(diskfile::WaitClosed(path.c_str()));
    EXPECT_EQ(48u, ReadDisk(path).size());
    RemoveFile(path);
}

// The system fails one write or flush of a commit: the archive reopens at the last good
// commit, with the repair bit set and a check of every stream.
TEST(ArchiveDisk, FailedWritesReopenAtTheLastGoodCommit) {
    static const struct Case { const char * what; unsigned kind, n; } s_cases[] = {
        { "stream write",    NOTIFY_FILE_WRITE, 2 },   // after the header write that marks the change
        { "directory write", NOTIFY_FILE_WRITE, 3 },
        { "table write",     NOTIFY_FILE_WRITE, 4 },
        { "first flush",     NOTIFY_FILE_FLUSH, 1 },
        { "second flush",    NOTIFY_FILE_FLUSH, 2 },
    };
    const Bytes good = Pattern(3000, 1), lost = Pattern(2500, 2);
    for (const Case & c : s_cases) {
        SCOPED_TRACE(c.what);
        std::wstring path = TempPath();
        unsigned error;
        CExeArchive * archive = ExeArchiveOpen(path.c_str(), FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_NE(nullptr, archive);
        WriteStream(archive, 1, good);
        ExeArchiveWaitIdle(archive);

        W9xFileFailQueued(c.kind, c.n);
        ExeFileSetAutoCommit(archive, false);
        WriteStream(archive, 2, lost);
        ExeFileSetAutoCommit(archive, true);
        ExeArchiveWaitIdle(archive);
        W9xFileFailQueued(c.kind, 0);
        EXPECT_FALSE(UnderLock(archive, ArchiveIsCommitted));
        EXPECT_EQ(1u, ExeArchiveGetWriteFailures(archive));
        Close(archive, path);

        Bytes disk = ReadDisk(path);
        ASSERT_GE(disk.size(), 32u);
        EXPECT_EQ(3u, Get32(disk, 28));          // a change in progress, and a check asked for
        ProgressSteps().clear();
        archive = ExeArchiveOpen(path.c_str(), 0, &error, Progress);
        ASSERT_NE(nullptr, archive);
        EXPECT_FALSE(ProgressSteps().empty());   // every stream was checked
        Bytes data;
        EXPECT_TRUE(ReadFromDisk(archive, 1, &data));
        EXPECT_EQ(good, data);
        EXPECT_FALSE(ReadFromDisk(archive, 2, &data));
        EXPECT_EQ(2u, UnderLock(archive, ArchiveGetCommitCounter));
        Close(archive, path);
        RemoveFile(path);
    }
}

//============================================================================
// Killed while committing
//============================================================================

namespace {

const unsigned KILL_IDS = 40;
// A child that has not been killed by then is ended, so that no round waits without
// bound for a child that stopped reporting.
const DWORD KILL_CHILD_LIMIT_MS = 60000;
const unsigned CHILD_START_ATTEMPTS = 5;

// Operation i of the child's endless sequence: write, delete or link one of a few ids.
struct KillOp {
    enum { OP_WRITE, OP_DELETE, OP_LINK } kind;
    uint32_t id, other;
    unsigned bytes;
};

KillOp KillOpAt (unsigned seed, unsigned i) {
    std::mt19937 rng(seed * 1000003u + i);
    KillOp op;
    unsigned what = rng() % 10;
    op.kind  = what < 7 ? KillOp::OP_WRITE : what < 9 ? KillOp::OP_DELETE : KillOp::OP_LINK;
    op.id    = 1 + rng() % KILL_IDS;
    op.other = 1 + rng() % KILL_IDS;
    op.bytes = rng() % 13 ? rng() % 3000 : 20000 + rng() % 60000;
    return op;
}

// After operations 0 to last: id -> the operation whose content it holds. Linked ids
// share one file, so a write through one of them is seen through all.
std::map<uint32_t, unsigned> KillModel (unsigned seed, int last) {
    std::map<uint32_t, unsigned> fileOf;     // id -> file (the operation that made it)
    std::map<unsigned, unsigned> content;    // file -> the operation that wrote it last
    for (int i = 0; i <= last; ++i) {
        KillOp op = KillOpAt(seed, (unsigned)i);
        if (op.kind == KillOp::OP_WRITE) {
            if (!fileOf.count(op.id))
                fileOf[op.id] = (unsigned)i;
            content[fileOf[op.id]] = (unsigned)i;
        }
        else if (op.kind == KillOp::OP_DELETE) {
            fileOf.erase(op.id);
        }
        else if (fileOf.count(op.other)) {
            fileOf[op.id] = fileOf[op.other];
        }
    }
    std::map<uint32_t, unsigned> ids;
    for (const auto & entry : fileOf)
        ids[entry.first] = content[entry.second];
    return ids;
}

bool Matches (CExeArchive * archive, unsigned seed, int last) {
    std::map<uint32_t, unsigned> model = KillModel(seed, last);
    if (UnderLock(archive, ArchiveGetFileIdCount) != model.size())
        return false;
    for (const auto & entry : model) {
        Bytes data;
        if (!ReadFromDisk(archive, entry.first, &data)
            || data != Pattern(KillOpAt(seed, entry.second).bytes, entry.second))
            return false;
    }
    return true;
}

} // namespace

// The child: carries out the sequence from its start, reporting each operation once
// its commit has completed. Runs only when the kill test starts it.
TEST(ArchiveKill, DISABLED_Child) {
    const char * args = getenv("VD_ARCHIVE_CHILD");
    ASSERT_NE(nullptr, args);
    unsigned seed = 0, start = 0;
    wchar_t path[MAX_PATH] = {};
    char narrow[MAX_PATH] = {};
    ASSERT_EQ(3, sscanf(args, "%u %u %259[^\n]", &seed, &start, narrow));
    MultiByteToWideChar(CP_ACP, 0, narrow, -1, path, MAX_PATH);
    unsigned error;
    CExeArchive * archive = ExeArchiveOpen(path, FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(nullptr, archive);
    ExeArchiveWaitIdle(archive);
    printf("ready\n");
    fflush(stdout);
    for (unsigned i = start; ; ++i) {
        KillOp op = KillOpAt(seed, i);
        Bytes data = Pattern(op.bytes, i);
        if (op.kind == KillOp::OP_WRITE)
            WriteStream(archive, op.id, data);
        else if (op.kind == KillOp::OP_DELETE)
            ExeFileDelete(archive, op.id);
        else
            ExeFileLink(archive, op.id, op.other);
        ExeArchiveWaitIdle(archive);
        ASSERT_TRUE(UnderLock(archive, ArchiveIsCommitted));
        printf("commit %u\n", i);
        fflush(stdout);
    }
}

// Kills the child at seeded moments; every reopen holds at least its last reported
// commit, and nothing that was committed is lost.
TEST(ArchiveKill, EveryReopenHoldsTheLastReportedCommit) {
    const unsigned SEED = 4242, ROUNDS = 10;
    std::wstring path = TempPath();
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::mt19937 rng(SEED);
    int state = -1;   // the last operation the archive holds
    for (unsigned round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        char narrowPath[MAX_PATH];
        WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, narrowPath, MAX_PATH, nullptr, nullptr);
        std::string args = std::to_string(SEED) + " " + std::to_string(state + 1) + " " + narrowPath;
        SetEnvironmentVariableA("VD_ARCHIVE_CHILD", args.c_str());

        SECURITY_ATTRIBUTES inherit = { sizeof(inherit), nullptr, TRUE };
        HANDLE readEnd, writeEnd;
        ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = writeEnd;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        std::wstring command = L"\"" + std::wstring(exe)
            + L"\" --gtest_also_run_disabled_tests --gtest_filter=ArchiveKill.DISABLED_Child";
        // Wine now and then refuses a start on a loaded machine while the last child's
        // process is still being taken down; a refusal is tried again a few times.
        PROCESS_INFORMATION pi;
        DWORD startError = 0;
        bool started = false;
        for (unsigned attempt = 0; attempt < CHILD_START_ATTEMPTS && !started; ++attempt) {
            started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi) != 0;
            if (!started) {
                startError = GetLastError();
                Sleep(100 << attempt);   // back off; nothing to wait on
            }
        }
        ASSERT_TRUE(started) << "the child did not start: error " << startError;
        CloseHandle(writeEnd);
        std::atomic<bool> overdue(false);
        std::thread watchdog([&] {
            if (WaitForSingleObject(pi.hProcess, KILL_CHILD_LIMIT_MS) == WAIT_TIMEOUT) {
                overdue = true;
                TerminateProcess(pi.hProcess, 9);
            }
        });

        // Kill it after a seeded number of reports and a seeded pause.
        const unsigned killAfter = 1 + rng() % 12;
        const unsigned pauseMs = rng() % 25;
        std::string text;
        int reported = state;
        unsigned reports = 0;
        bool killed = false;
        char buffer[256];
        DWORD got;
        while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got) {
            text.append(buffer, got);
            size_t eol;
            while ((eol = text.find('\n')) != std::string::npos) {
                std::string line = text.substr(0, eol);
                text.erase(0, eol + 1);
                unsigned i;
                if (sscanf(line.c_str(), "commit %u", &i) == 1) {
                    reported = (int)i;
                    ++reports;
                }
            }
            if (!killed && reports >= killAfter) {
                Sleep(pauseMs);   // the seeded moment of the kill, not a wait for anything
                TerminateProcess(pi.hProcess, 9);
                killed = true;
            }
        }
        WaitForSingleObject(pi.hProcess, INFINITE);
        watchdog.join();
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        CloseHandle(readEnd);
        ASSERT_FALSE(overdue) << "the child stopped reporting after " << reports << " commits";
        ASSERT_TRUE(killed) << "the child ended by itself with " << code;

        // The archive holds the last reported operation or the one after it.
        unsigned error;
        CExeArchive * archive = ExeArchiveOpen(path.c_str(), 0, &error, nullptr);
        ASSERT_NE(nullptr, archive) << "error " << error;
        if (Matches(archive, SEED, reported))
            state = reported;
        else if (Matches(archive, SEED, reported + 1))
            state = reported + 1;
        else
            ADD_FAILURE() << "the archive holds neither operation " << reported << " nor the next";
        Close(archive, path);   // the next child opens it with no sharing
        if (HasFailure())
            break;
    }
    EXPECT_GT(state, 10);
    RemoveFile(path);
}
