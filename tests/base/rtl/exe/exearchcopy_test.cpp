// Copying one archive into another: which files move, what the destination keeps, and
// what a cancelled copy leaves.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "base/os/win32/oscritsect.h"
#include "base/rtl/exe/exefile_local.h"
#include "support/diskfile.h"

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes Text (const char text[]) {
    return Bytes(text, text + strlen(text));
}

CExeArchive * Open (const std::wstring & path) {
    unsigned error;
    CExeArchive * archive = ExeArchiveOpen(path.c_str(), FILE_OPEN_WRITE, &error, nullptr);
    EXPECT_NE(nullptr, archive) << "error " << error;
    return archive;
}

void CloseWhenIdle (CExeArchive * archive, const std::wstring & path) {
    ExeArchiveWaitIdle(archive);
    ExeArchiveRelease(archive);
    EXPECT_TRUE(diskfile::WaitClosed(path.c_str()));
}

void Write (CExeArchive * archive, uint32_t fileId, unsigned stream, const Bytes & data) {
    bool opened = false;
    ExeFileWrite(archive, fileId, stream, data.empty() ? (const uint8_t *)"" : data.data(), (unsigned)data.size(), 0,
        &opened);
    ExeFileClose(archive, fileId, stream, &opened);
}

Bytes Read (CExeArchive * archive, uint32_t fileId, unsigned stream) {
    bool opened = false;
    if (!ExeFileOpen(archive, fileId, stream, FILE_OPEN_READ, &opened))
        return Text("(missing)");
    unsigned bytes;
    const uint8_t * data = (const uint8_t *)ExeFileLock(archive, fileId, stream, &bytes);
    Bytes content(data, data + bytes);
    ExeFileUnlock(data);
    ExeFileClose(archive, fileId, stream, &opened);
    return content;
}

// Every id of the archive that has the reserved bit.
std::vector<uint32_t> TemporaryIds (CExeArchive * archive) {
    TArray<ArchiveEnumRecord> records;
    ExeFileEnum(archive, &records);
    std::vector<uint32_t> ids;
    for (unsigned i = 0; i < records.Count(); ++i) {
        if (records[i].highestId & FILE_ID_RESERVED_BIT)
            ids.push_back(records[i].highestId);
    }
    return ids;
}

bool Committed (CExeArchive * archive) {
    ExeArchiveWaitIdle(archive);
    ExeFileMgrLock().Enter();
    bool committed = ArchiveIsCommitted(ExeArchiveGetEngine(archive));
    ExeFileMgrLock().Leave();
    return committed;
}

struct CopyProgress {
    uint64_t copied = 0;
    uint64_t total = 0;
    unsigned calls = 0;
    unsigned cancelAt = 0;          // 0: never
    bool     throttled = true;      // the limit was on at every call
    bool     ordered = true;        // copied never went down
};

int OnProgress (void * context, uint64_t copied, uint64_t total) {
    CopyProgress * progress = (CopyProgress *)context;
    progress->ordered &= copied >= progress->copied && copied <= total;
    progress->copied = copied;
    progress->total  = total;
    progress->throttled &= ExeGetThrottleLimit() == EXE_COPY_THROTTLE_BYTES;
    return ++progress->calls != progress->cancelAt;
}

// A: a file the destination lacks, with two ids and two streams.
// B: an older version in the destination (ids 20, 22), a newer one in the source (20, 25)
//    of which one stream is the same as the destination's.
// C: a newer version in the destination (30, 40) than in the source (30, 35).
// D: an empty file the destination lacks.
void Fill (CExeArchive * source, CExeArchive * destination) {
    Write(source, 50, 0, Text(""));
    Write(source, 10, 0, Text("A0"));
    Write(source, 10, 1, Text("A1 expanded"));
    ExeFileLink(source, 12, 10);
    Write(source, 20, 0, Text("B0 new"));
    Write(source, 20, 1, Text("B1 new"));
    ExeFileLink(source, 25, 20);
    Write(source, 30, 0, Text("C0 old"));
    ExeFileLink(source, 35, 30);

    Write(destination, 20, 0, Text("B0 old"));
    Write(destination, 20, 2, Text("B2 old"));
    ExeFileLink(destination, 22, 20);
    Write(destination, 30, 0, Text("C0 new"));
    ExeFileLink(destination, 40, 30);
}

} // namespace

TEST(ExeArchiveCopy, FilesMoveWhole) {
    std::wstring sourcePath = diskfile::TempPath(L"cps"), destPath = diskfile::TempPath(L"cpd");
    CExeArchive * source = Open(sourcePath);
    CExeArchive * destination = Open(destPath);
    ASSERT_TRUE(source && destination);
    Fill(source, destination);

    TArray<ArchiveEnumRecord> files;
    ExeFileEnum(source, &files);
    CopyProgress progress;
    bool canceled = true;
    ExeArchiveCopy(source, destination, &files, OnProgress, &progress, &canceled);
    EXPECT_FALSE(canceled);
    EXPECT_TRUE(progress.ordered);
    EXPECT_TRUE(progress.throttled);
    EXPECT_EQ(progress.total, progress.copied);
    EXPECT_EQ(5u, progress.calls);            // A0, A1, B0, B1, D: C stays as the destination has it
    EXPECT_EQ(0u, ExeGetThrottleLimit());
    EXPECT_TRUE(Committed(destination));      // auto-commit is on again
    CloseWhenIdle(source, sourcePath);
    CloseWhenIdle(destination, destPath);

    destination = Open(destPath);
    ASSERT_NE(nullptr, destination);
    static const struct Case { uint32_t id; unsigned stream; const char * content; } s_cases[] = {
        { 10, 0, "A0" }, { 12, 0, "A0" }, { 12, 1, "A1 expanded" },
        { 20, 0, "B0 new" }, { 25, 1, "B1 new" }, { 20, 2, "(missing)" }, { 22, 0, "(missing)" },
        { 30, 0, "C0 new" }, { 40, 0, "C0 new" }, { 35, 0, "(missing)" }, { 50, 0, "" },
    };
    for (const Case & c : s_cases)
        EXPECT_EQ(Text(c.content), Read(destination, c.id, c.stream)) << "file " << c.id << " stream " << c.stream;
    uint32_t lowest, highest;
    EXPECT_TRUE(ExeFileGetIdRange(destination, 25, &lowest, &highest));
    EXPECT_EQ(20u, lowest);
    EXPECT_EQ(25u, highest);
    EXPECT_TRUE(TemporaryIds(destination).empty());
    CloseWhenIdle(destination, destPath);
    DeleteFileW(sourcePath.c_str());
    DeleteFileW(destPath.c_str());
}

// Cancelled at the first progress report: the stream copied so far stays under its
// temporary id, no file's ids moved, auto-commit is on and the throttle off.
TEST(ExeArchiveCopy, CancelLeavesTemporaryIds) {
    std::wstring sourcePath = diskfile::TempPath(L"cps"), destPath = diskfile::TempPath(L"cpd");
    CExeArchive * source = Open(sourcePath);
    CExeArchive * destination = Open(destPath);
    ASSERT_TRUE(source && destination);
    Fill(source, destination);

    TArray<ArchiveEnumRecord> files;
    ExeFileEnum(source, &files);
    CopyProgress progress;
    progress.cancelAt = 1;
    bool canceled = false;
    ExeArchiveCopy(source, destination, &files, OnProgress, &progress, &canceled);
    EXPECT_TRUE(canceled);
    EXPECT_EQ(1u, progress.calls);
    EXPECT_EQ(0u, ExeGetThrottleLimit());
    EXPECT_TRUE(Committed(destination));
    std::vector<uint32_t> temporary = TemporaryIds(destination);
    ASSERT_EQ(1u, temporary.size());
    EXPECT_EQ(FILE_ID_RESERVED_BIT, temporary[0] & FILE_ID_RESERVED_BIT);
    EXPECT_EQ(Text("(missing)"), Read(destination, 10, 0));
    EXPECT_EQ(Text("B0 old"), Read(destination, 22, 0));
    CloseWhenIdle(source, sourcePath);
    CloseWhenIdle(destination, destPath);
    DeleteFileW(sourcePath.c_str());
    DeleteFileW(destPath.c_str());
}
