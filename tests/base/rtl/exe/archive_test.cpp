// The archive engine over recording procedures: the bytes of a new archive, space and
// directory rules, the commit protocol with its reports in any order, and failed
// writes and flushes.
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include "archive_craft.h"
#include "archive_fake.h"
#include "new_archive.inc"

using namespace archtest;

namespace {

uint64_t Offset (CArchive * archive, uint32_t fileId, unsigned stream) {
    TArray<ArchiveEnumRecord> records;
    ArchiveEnumFiles(archive, &records);
    uint32_t lowest, highest;
    ArchiveGetIdRange(archive, fileId, &lowest, &highest);
    for (unsigned i = 0; i < records.Count(); ++i)
        if (records[i].highestId == highest && records[i].stream == stream)
            return records[i].offset;
    return ~(uint64_t)0;
}

// A new writable archive whose first commit has completed.
struct Fixture {
    FakeDisk disk;
    CArchive * archive;
    Fixture () {
        archive = disk.Open(true);
        disk.RunAll();
    }
    ~Fixture () {
        if (disk.archive) {
            disk.RunAll();
            disk.Close();
        }
    }
    unsigned Write (uint32_t id, unsigned stream, const Bytes & data) {
        disk.streamData = data.data();
        return ArchiveWriteStream(archive, id, stream, data.data(), (unsigned)data.size(), 0);
    }
    // Stops the engine and opens the image it left, for reading only.
    CArchive * Reopen (ArchiveProgressProc progress = nullptr) {
        disk.RunAll();
        disk.Truncate(disk.Close());
        archive = disk.Open(false, progress);
        return archive;
    }
};

} // namespace

TEST(Archive, NewArchiveIsTheGoldenBytes) {
    FakeDisk disk;
    ASSERT_NE(nullptr, disk.Open(true));
    // The header's first half is written at once; the first commit is queued.
    ASSERT_EQ(32u, disk.image.size());
    EXPECT_EQ(0, memcmp(disk.image.data(), s_newArchiveCommitting, 16));

    // Carry the commit out step by step: the header write that names the table still
    // says a modification is in progress.
    bool sawCommitHeader = false;
    while (!disk.queue.empty() || !disk.done.empty()) {
        while (!disk.queue.empty()) {
            bool header = disk.queue.front().kind == ARCHIVE_NOTIFY_WRITE && disk.queue.front().offset == 16;
            disk.Execute();
            if (header && !sawCommitHeader) {
                sawCommitHeader = true;
                ASSERT_EQ(896u, disk.image.size());
                EXPECT_EQ(0, memcmp(disk.image.data(), s_newArchiveCommitting, 896));
            }
        }
        disk.Report(0);
    }
    EXPECT_TRUE(sawCommitHeader);
    EXPECT_TRUE(ArchiveIsCommitted(disk.archive));
    EXPECT_EQ(1u, ArchiveGetCommitCounter(disk.archive));

    // Closed, the file is cut (here: extended) to the end of allocated space.
    uint64_t end = disk.Close();
    EXPECT_EQ(1024u, end);
    disk.Truncate(end);
    ASSERT_EQ(sizeof(s_newArchiveCommitted), disk.image.size());
    EXPECT_EQ(0, memcmp(disk.image.data(), s_newArchiveCommitted, sizeof(s_newArchiveCommitted)));

    // Operations in order: the commit's table, flush, header, flush and marker, and
    // the header again with the flag cleared.
    const unsigned kinds[] = { LogOp::WRITE, LogOp::WRITE, LogOp::FLUSH, LogOp::WRITE, LogOp::FLUSH, LogOp::WRITE,
        LogOp::TRUNCATE };
    ASSERT_EQ(ARRSIZE(kinds), disk.log.size());
    for (unsigned i = 0; i < ARRSIZE(kinds); ++i)
        EXPECT_EQ(kinds[i], (unsigned)disk.log[i].kind) << "operation " << i;
    EXPECT_EQ(512u, disk.log[1].offset);
}

TEST(Archive, StreamsLinksAndDeletes) {
    Fixture f;
    const Bytes a = Pattern(1000, 1), b = Pattern(3, 2), empty;
    unsigned ia = f.Write(100, 0, a);
    f.Write(100, 7, b);
    // The first write's commit runs: the empty stream's change waits and queues nothing.
    size_t queued = f.disk.queue.size();
    unsigned ie = f.Write(101, 0, empty);
    EXPECT_GE(ie, 16u);
    EXPECT_EQ(queued, f.disk.queue.size());
    f.disk.RunAll();

    // An empty stream has no extent and queued no write of its own.
    unsigned index, bytes = 99, extra = 99;
    ASSERT_TRUE(ArchiveGetStreamInfo(f.archive, 101, 0, &index, &bytes, &extra));
    EXPECT_EQ(ie, index);
    EXPECT_EQ(0u, bytes);
    EXPECT_EQ(0u, Offset(f.archive, 101, 0));

    // Links: another name for the same file; equal ids and unknown files change nothing.
    EXPECT_TRUE(ArchiveLinkFile(f.archive, 300, 100));
    EXPECT_TRUE(ArchiveLinkFile(f.archive, 50, 100));
    EXPECT_TRUE(ArchiveLinkFile(f.archive, 100, 100));
    EXPECT_FALSE(ArchiveLinkFile(f.archive, 60, 999));
    EXPECT_FALSE(ArchiveFindStream(f.archive, 60, 0, nullptr));
    uint32_t lowest, highest;
    ASSERT_TRUE(ArchiveGetIdRange(f.archive, 300, &lowest, &highest));
    EXPECT_EQ(50u, lowest);
    EXPECT_EQ(300u, highest);
    EXPECT_FALSE(ArchiveGetIdRange(f.archive, 999, &lowest, &highest));
    EXPECT_EQ(0u, lowest + highest);
    ASSERT_TRUE(ArchiveFindStream(f.archive, 50, 7, &index));
    EXPECT_EQ(4u, ArchiveGetFileIdCount(f.archive));

    // Listing: one record per stream, chain order, the file's id range.
    TArray<ArchiveEnumRecord> records;
    ArchiveEnumFiles(f.archive, &records);
    ASSERT_EQ(3u, records.Count());
    std::vector<std::pair<unsigned, unsigned>> seen;
    for (unsigned i = 0; i < records.Count(); ++i)
        if (records[i].highestId == 300) {
            EXPECT_EQ(50u, records[i].lowestId);
            seen.push_back({ records[i].stream, records[i].bytes });
        }
    EXPECT_EQ((std::vector<std::pair<unsigned, unsigned>>{ { 0, 1000 }, { 7, 3 } }), seen);

    // Linking over an id of another file drops that file when it was its last id.
    EXPECT_TRUE(ArchiveLinkFile(f.archive, 101, 100));
    EXPECT_FALSE(ArchiveFindStream(f.archive, 0x7FFFFFFF, 0, nullptr));
    ASSERT_TRUE(ArchiveFindStream(f.archive, 101, 0, &index));
    EXPECT_EQ(ia, index);

    // Deleting one of several ids frees nothing; the last one frees every stream.
    f.disk.RunAll();
    EXPECT_TRUE(ArchiveDeleteFile(f.archive, 100));
    EXPECT_TRUE(ArchiveDeleteFile(f.archive, 101));
    EXPECT_TRUE(ArchiveDeleteFile(f.archive, 50));
    EXPECT_FALSE(ArchiveDeleteFile(f.archive, 50));
    ASSERT_TRUE(ArchiveFindStream(f.archive, 300, 7, nullptr));
    EXPECT_TRUE(ArchiveDeleteFile(f.archive, 300));
    EXPECT_EQ(0u, ArchiveGetFileIdCount(f.archive));
    f.disk.RunAll();

    f.Reopen();
    ASSERT_NE(nullptr, f.archive);
    EXPECT_EQ(0u, ArchiveGetFileIdCount(f.archive));
}

TEST(Archive, FreedSpaceWaitsForTheCommitThatStopsUsingIt) {
    Fixture f;
    const Bytes a = Pattern(1000, 1), a2 = Pattern(1000, 2);
    f.Write(1, 0, a);
    f.disk.RunAll();
    uint64_t first = Offset(f.archive, 1, 0);

    // A rewrite of the same size lands elsewhere, and so does a second rewrite made
    // before the commit of the first has completed.
    f.Write(1, 0, a2);
    uint64_t second = Offset(f.archive, 1, 0);
    EXPECT_NE(first, second);
    f.disk.Execute();                    // the commit is under way
    f.Write(1, 0, a);
    uint64_t third = Offset(f.archive, 1, 0);
    EXPECT_NE(first, third);
    EXPECT_NE(second, third);
    f.disk.RunAll();
}

// Extents that a commit stops using are released when the commit after the change
// that freed them completes; the extents of the tables and directories it replaces,
// one commit later. Releasing the top extent lowers the end, and the free extent that
// then touches the end goes with it.
TEST(Archive, FreeingTheHighestExtentLowersTheEnd) {
    Fixture f;                                      // header 0, table 512, end 1024
    ArchiveSetAutoCommit(f.archive, false);
    f.Write(1, 0, Pattern(1000, 1));                // 1024..2048
    f.Write(2, 0, Pattern(1000, 2));                // 2048..3072
    ArchiveSetAutoCommit(f.archive, false);         // directory 3072, table 3584, end 4096
    f.disk.RunAll();
    EXPECT_EQ(1024u, Offset(f.archive, 1, 0));
    EXPECT_EQ(2048u, Offset(f.archive, 2, 0));

    ArchiveDeleteFile(f.archive, 2);
    ArchiveSetAutoCommit(f.archive, false);         // directory 4096, table 4608, end 5120
    f.disk.RunAll();                                // free: 512..1024, 2048..3072
    ArchiveDeleteFile(f.archive, 1);
    ArchiveSetAutoCommit(f.archive, false);         // no directory, table 512
    f.disk.RunAll();                                // free: 1024..4096
    f.Write(3, 0, Bytes());
    EXPECT_EQ(0u, Offset(f.archive, 3, 0));
    ArchiveSetAutoCommit(f.archive, false);         // directory 1024, table 1536
    f.disk.RunAll();                                // free 2048..4608; 4608..5120 lowers the end to 2048
    EXPECT_EQ(2048u, f.disk.Close());
    f.archive = nullptr;
}

TEST(Archive, CommitsChainAndWaitForAutoCommit) {
    Fixture f;
    uint32_t counter = ArchiveGetCommitCounter(f.archive);
    // Changes made while a commit runs are taken up by the one that follows it.
    f.Write(1, 0, Pattern(10, 1));
    EXPECT_EQ(counter + 1, ArchiveGetCommitCounter(f.archive));
    f.Write(2, 0, Pattern(10, 2));
    ArchiveDeleteFile(f.archive, 1);
    EXPECT_EQ(counter + 1, ArchiveGetCommitCounter(f.archive));
    EXPECT_FALSE(ArchiveIsCommitted(f.archive));
    f.disk.RunAll();
    EXPECT_EQ(counter + 2, ArchiveGetCommitCounter(f.archive));
    EXPECT_TRUE(ArchiveIsCommitted(f.archive));

    // Without auto-commit changes wait; switching it off with changes pending and no
    // commit running commits them at once.
    ArchiveSetAutoCommit(f.archive, false);
    f.Write(3, 0, Pattern(10, 3));
    f.Write(4, 0, Pattern(10, 4));
    f.disk.RunAll();
    EXPECT_EQ(counter + 2, ArchiveGetCommitCounter(f.archive));
    ArchiveSetAutoCommit(f.archive, false);
    EXPECT_EQ(counter + 3, ArchiveGetCommitCounter(f.archive));
    f.disk.RunAll();
    EXPECT_TRUE(ArchiveIsCommitted(f.archive));

    f.Reopen();
    ASSERT_NE(nullptr, f.archive);
    EXPECT_EQ(counter + 3, ArchiveGetCommitCounter(f.archive));
    EXPECT_TRUE(ArchiveFindStream(f.archive, 4, 0, nullptr));
    EXPECT_FALSE(ArchiveFindStream(f.archive, 1, 0, nullptr));
}

TEST(Archive, CounterWrapsToOne) {
    Craft craft;
    craft.counter = 0xFFFFFFFF;
    craft.AddFile(5, { { 0, Pattern(40, 5) } });
    craft.Commit();
    FakeDisk disk;
    disk.image = craft.image;
    ASSERT_NE(nullptr, disk.Open(true));
    EXPECT_EQ(0xFFFFFFFFu, ArchiveGetCommitCounter(disk.archive));
    ArchiveWriteStream(disk.archive, 6, 0, "x", 1, 0);
    EXPECT_EQ(1u, ArchiveGetCommitCounter(disk.archive));
    disk.RunAll();
    disk.Truncate(disk.Close());
    ASSERT_NE(nullptr, disk.Open(false));
    EXPECT_EQ(1u, ArchiveGetCommitCounter(disk.archive));
    EXPECT_TRUE(ArchiveFindStream(disk.archive, 5, 0, nullptr));
    disk.Close();
}

//============================================================================
// Failed writes and flushes
//============================================================================

// A commit with one failed write or flush, its reports in every order: the file
// reopens at the last good commit, asks for a stream check, and the failed commit
// released nothing.
TEST(Archive, AFailedCommitLeavesTheLastGoodOne) {
    static const struct Case {
        const char * what;
        unsigned     kind;
        unsigned     n;          // the n-th of that kind queued after the change starts
    } s_cases[] = {
        { "stream write",    ARCHIVE_NOTIFY_WRITE, 2 },   // after the flag header write
        { "directory write", ARCHIVE_NOTIFY_WRITE, 4 },   // after the two streams
        { "table write",     ARCHIVE_NOTIFY_WRITE, 5 },
        { "first flush",     ARCHIVE_NOTIFY_FLUSH, 1 },
        { "header write",    ARCHIVE_NOTIFY_WRITE, 6 },
        { "second flush",    ARCHIVE_NOTIFY_FLUSH, 2 },
    };
    for (const Case & c : s_cases) {
        for (unsigned order = 0; order < 8; ++order) {
            SCOPED_TRACE(testing::Message() << c.what << ", report order " << order);
            Fixture f;
            const Bytes good = Pattern(2000, 1), next = Pattern(2000, 2);
            f.Write(1, 0, good);
            f.Write(2, 0, good);
            f.disk.RunAll();
            uint32_t goodCounter = ArchiveGetCommitCounter(f.archive);
            uint64_t goodOffset = Offset(f.archive, 1, 0);

            // The change: rewrite file 1, delete file 2 (both free the good table's
            // extents), add file 3.
            f.disk.failKind = c.kind;
            f.disk.failCountdown = c.n;
            ArchiveSetAutoCommit(f.archive, false);
            f.Write(1, 0, next);
            ArchiveDeleteFile(f.archive, 2);
            f.Write(3, 0, next);
            ArchiveSetAutoCommit(f.archive, true);
            std::mt19937 rng(order);
            if (order == 0) {
                // The failed operation's report comes last.
                while (!f.disk.queue.empty() || !f.disk.done.empty()) {
                    while (!f.disk.queue.empty())
                        f.disk.Execute();
                    size_t pick = 0;
                    while (pick + 1 < f.disk.done.size() && f.disk.done[pick].result)
                        ++pick;
                    f.disk.Report(pick);
                }
            }
            else {
                while (f.disk.Step(rng)) {
                }
            }
            EXPECT_EQ(1u, f.disk.failures);
            EXPECT_FALSE(ArchiveIsCommitted(f.archive));

            // Stopped now, the file opens at the good commit, with a stream check.
            FakeDisk stopped;
            stopped.readImage = &f.disk.image;
            ProgressSteps().clear();
            ASSERT_NE(nullptr, stopped.Open(false, Progress));
            EXPECT_EQ(goodCounter, ArchiveGetCommitCounter(stopped.archive));
            EXPECT_EQ(3u, Get32(f.disk.image, 28));          // modifying, repair asked
            EXPECT_FALSE(ProgressSteps().empty());
            Bytes data;
            uint32_t crc;
            ASSERT_TRUE(ReadStream(stopped.archive, 1, 0, &data, &crc));
            EXPECT_EQ(good, data);
            ASSERT_TRUE(ReadStream(stopped.archive, 2, 0, &data, &crc));
            EXPECT_EQ(good, data);
            EXPECT_FALSE(ArchiveFindStream(stopped.archive, 3, 0, nullptr));
            stopped.Close();

            // The changes wait for the next commit, which works; it reuses nothing
            // the good table used until it has completed.
            f.Write(4, 0, Pattern(2000, 4));
            EXPECT_NE(goodOffset, Offset(f.archive, 4, 0));
            f.disk.RunAll();
            EXPECT_TRUE(ArchiveIsCommitted(f.archive));
            f.Reopen(Progress);
            ASSERT_NE(nullptr, f.archive);
            EXPECT_TRUE(ArchiveFindStream(f.archive, 3, 0, nullptr));
            EXPECT_TRUE(ArchiveFindStream(f.archive, 4, 0, nullptr));
            EXPECT_FALSE(ArchiveFindStream(f.archive, 2, 0, nullptr));
            if (c.kind == ARCHIVE_NOTIFY_WRITE && c.n == 2) {
                // Its data never landed: the check at this open drops the file.
                EXPECT_FALSE(ArchiveFindStream(f.archive, 1, 0, nullptr));
            }
            else {
                ASSERT_TRUE(ReadStream(f.archive, 1, 0, &data, &crc));
                EXPECT_EQ(next, data);
            }
        }
    }
}

// The engine's own invariants are the caller's contract: breaking one ends the process.
TEST(ArchiveDeathTest, CallerContract) {
    EXPECT_EXIT({
        FakeDisk disk;
        disk.Open(true);
        disk.RunAll();
        ArchiveWriteStream(disk.archive, 0, 0, "x", 1, 0);
    }, ::testing::ExitedWithCode(1), "fileId");
    EXPECT_EXIT({
        FakeDisk disk;
        disk.Open(true);   // its first commit is still queued
        ArchiveClose(disk.archive);
    }, ::testing::ExitedWithCode(1), "IsReadyToClose");
}
