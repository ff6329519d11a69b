// The local archive on disk through the archive manager, against plain file I/O of the
// same bytes in the same run:
// - commits of small streams, one per file and one per batch, against sequential
//   writes of the streams' bytes with a flush per file, respectively per batch, made on
//   the calling thread (raw) and queued one per stream on the workers (queued);
// - opening an archive of 10^5 files, with a check of every stream and with a full
//   scan, against a sequential read of the whole file in 1 MiB pieces.
//   tools/winerun build/win64/bench/bench_archive.exe
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "base/os/win32/exe/exeio.h"
#include "base/rtl/exe/exefile.h"
#include "benchtime.h"

namespace {

const unsigned STREAM_BYTES = 200;

std::wstring TempPath (const wchar_t prefix[]) {
    wchar_t dir[MAX_PATH], name[MAX_PATH], full[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, prefix, 0, name);
    GetFullPathNameW(name, MAX_PATH, full, nullptr);
    return full;
}

void NoNotify (ExeIoFile *, unsigned, ExeIoNotify *, void **) {
}

// The system handle of a platform file closes just after its last operation.
void DeleteWhenClosed (const std::wstring & path) {
    for (int i = 0; i < 2000 && !DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND; ++i)
        Sleep(1);
}

void WaitClosed (const std::wstring & path) {
    for (int i = 0; i < 2000; ++i) {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return;
        }
        Sleep(1);
    }
}

std::vector<uint8_t> Content (unsigned i) {
    std::vector<uint8_t> data(STREAM_BYTES);
    uint32_t x = i * 2654435761u + 1;
    for (uint8_t & b : data) {
        x = x * 1103515245 + 12345;
        b = (uint8_t)(x >> 16);
    }
    return data;
}

// Writes files 1 to count into a new archive through the archive manager (stored as
// they are); a commit per batch waits for each.
double Commits (const std::wstring & path, unsigned count, unsigned batch) {
    DeleteWhenClosed(path);
    unsigned error;
    CExeArchive * archive = ExeArchiveOpen(path.c_str(), FILE_OPEN_WRITE, &error, nullptr);
    ExeArchiveWaitIdle(archive);
    double start = BenchSeconds();
    for (unsigned i = 0; i < count; ) {
        ExeFileSetAutoCommit(archive, false);
        for (unsigned n = 0; n < batch && i < count; ++n, ++i) {
            std::vector<uint8_t> data = Content(i);
            bool opened = false;
            ExeFileWrite(archive, i + 1, 0, data.data(), STREAM_BYTES, EXE_WRITE_UNCOMPRESSED, &opened);
            ExeFileClose(archive, i + 1, 0, &opened);
        }
        ExeFileSetAutoCommit(archive, true);
        ExeArchiveWaitIdle(archive);
    }
    double seconds = BenchSeconds() - start;
    ExeArchiveRelease(archive);
    WaitClosed(path);
    return seconds;
}

// The same bytes written one after the other, with a flush after every batch: on the
// calling thread, or queued one write per stream as the archive's writes are.
double RawWrites (const std::wstring & path, unsigned count, unsigned batch, bool queued) {
    DeleteWhenClosed(path);
    unsigned error;
    ExeIoFile * file = ExeIoFileOpen(path.c_str(), NoNotify, &error, IO_OPEN_WRITE, 0, nullptr, nullptr, nullptr);
    std::vector<std::vector<uint8_t>> contents(queued ? count : 0);
    double start = BenchSeconds();
    unsigned key = 0;
    for (unsigned i = 0; i < count; ) {
        for (unsigned n = 0; n < batch && i < count; ++n, ++i) {
            std::vector<uint8_t> data = Content(i);
            if (queued) {
                contents[i].swap(data);   // alive until the flush after it has completed
                ExeIoFileWrite(file, (uint64_t)i * STREAM_BYTES, contents[i].data(), STREAM_BYTES, 0, 0);
            }
            else {
                ExeIoFileWrite(file, (uint64_t)i * STREAM_BYTES, data.data(), STREAM_BYTES, IO_OP_SYNC, 0);
            }
        }
        key = ExeIoFileFlush(file, IO_FILE_DONT_TRUNCATE, false, 0);
        ExeIoWait(file, key, INFINITE);
    }
    double seconds = BenchSeconds() - start;
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
    return seconds;
}

unsigned s_progressCalls;
void CountProgress (unsigned, unsigned) {
    ++s_progressCalls;
}

double Open (const std::wstring & path) {
    s_progressCalls = 0;
    unsigned error;
    double start = BenchSeconds();
    CExeArchive * archive = ExeArchiveOpen(path.c_str(), 0, &error, CountProgress);
    double seconds = BenchSeconds() - start;
    ExeArchiveRelease(archive);
    WaitClosed(path);
    return seconds;
}

double SequentialRead (const std::wstring & path, uint64_t * bytes) {
    unsigned error;
    uint64_t size = 0;
    ExeIoFile * file = ExeIoFileOpen(path.c_str(), NoNotify, &error, IO_OPEN_READ, 0, nullptr, &size, nullptr);
    std::vector<uint8_t> buffer(1 << 20);
    double start = BenchSeconds();
    for (uint64_t at = 0; at < size; at += buffer.size()) {
        unsigned piece = size - at < buffer.size() ? (unsigned)(size - at) : (unsigned)buffer.size();
        ExeIoFileRead(file, at, buffer.data(), piece, IO_OP_SYNC, 0);
    }
    double seconds = BenchSeconds() - start;
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
    *bytes = size;
    return seconds;
}

// Sets header flags (bit 1: check every stream) or spoils the table bytes (a scan).
void PatchHeader (const std::wstring & path, unsigned offset, uint32_t value) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    SetFilePointer(h, (LONG)offset, nullptr, FILE_BEGIN);
    DWORD done;
    WriteFile(h, &value, sizeof(value), &done, nullptr);
    CloseHandle(h);
}

} // namespace

int main () {
    ExeIoInitialize();
    std::wstring archivePath = TempPath(L"bar"), rawPath = TempPath(L"brw");

    printf("Commits of %u-byte streams (seconds; the reference writes the same bytes with the same flushes)\n",
        STREAM_BYTES);
    printf("%8s %8s %12s %12s %8s %12s %8s %12s\n", "files", "batch", "archive s", "raw s", "ratio", "queued s",
        "ratio", "files/s");
    static const struct Run { unsigned files, batch; } s_runs[] = {
        { 10000, 1 }, { 10000, 1000 }, { 100000, 1000 }, { 100000, 100000 },
    };
    for (const Run & run : s_runs) {
        double archive = Commits(archivePath, run.files, run.batch);
        double raw = RawWrites(rawPath, run.files, run.batch, false);
        double queued = RawWrites(rawPath, run.files, run.batch, true);
        printf("%8u %8u %12.3f %12.3f %8.2f %12.3f %8.2f %12.0f\n", run.files, run.batch, archive, raw, archive / raw,
            queued, archive / queued, run.files / archive);
    }

    // The archive of the last run holds 10^5 files.
    printf("\nOpening an archive of 100000 files (seconds; the reference reads the whole file)\n");
    uint64_t bytes = 0;
    double read = SequentialRead(archivePath, &bytes);
    double open = Open(archivePath);
    PatchHeader(archivePath, 28, 2);
    double check = Open(archivePath);
    unsigned checkSteps = s_progressCalls;
    PatchHeader(archivePath, 24, 0);
    double scan = Open(archivePath);
    unsigned scanSteps = s_progressCalls;
    printf("%-28s %10.3f\n", "sequential read", read);
    printf("%-28s %10.3f %8.2f\n", "open", open, open / read);
    printf("%-28s %10.3f %8.2f  (%u progress calls)\n", "open with stream check", check, check / read, checkSteps);
    printf("%-28s %10.3f %8.2f  (%u progress calls)\n", "open with scan and check", scan, scan / read, scanSteps);
    printf("file %.1f MiB\n", bytes / 1048576.0);
    DeleteWhenClosed(archivePath);
    DeleteWhenClosed(rawPath);
    return 0;
}
