// Opening crafted archive files: the header and table rules, the scan for the newest
// table, the stream check with its progress, reconciliation of the directory with the
// table, and tables that pass their CRC but break a rule of the format.
#include <gtest/gtest.h>
#include <random>
#include <string>
#include "archive_craft.h"
#include "archive_fake.h"
#include "base/rtl/log.h"

using namespace archtest;

namespace {


// Opens an image for reading only; null when it holds no archive.
struct Opened {
    FakeDisk disk;
    CArchive * archive;
    explicit Opened (const Bytes & image, bool writable = false) {
        disk.image = image;
        ProgressSteps().clear();
        archive = disk.Open(writable, Progress);
    }
    ~Opened () {
        if (archive) {
            disk.RunAll();
            disk.Close();
        }
    }
    bool Has (uint32_t id, const Bytes & data) {
        Bytes got;
        uint32_t crc;
        return ReadStream(archive, id, 0, &got, &crc) && got == data;
    }
};

// Messages logged while it lives.
struct LogCapture {
    CLogQueue * queue = LogQueueCreate(0);
    ~LogCapture () { LogQueueDestroy(queue); }
    std::wstring All () {
        std::wstring text;
        int severity;
        while (const wchar_t * line = LogQueueGetNext(queue, &severity))
            text += std::wstring(line) + L"\n";
        return text;
    }
};

// Two commits of one archive; the header names the second.
Craft TwoCommits (uint32_t first, uint32_t second) {
    Craft craft;
    craft.counter = first;
    craft.AddFile(10, { { 0, Pattern(700, 1) } });
    craft.Commit();
    craft.counter = second;
    craft.AddFile(11, { { 0, Pattern(300, 2) } });
    craft.Commit();
    return craft;
}

} // namespace

TEST(ArchiveOpen, HeaderRules) {
    static const struct Case {
        const char * what;
        uint32_t     blockSize;
        bool         spoilCrc;
        bool         archive;
    } s_cases[] = {
        { "block size 1",      1,      false, true },
        { "block size 65536",  65536,  false, true },
        { "block size 3",      3,      false, false },
        { "block size 131072", 131072, false, false },
        { "block size 0",      0,      false, false },
        { "header CRC",        512,    true,  false },
    };
    for (const Case & c : s_cases) {
        SCOPED_TRACE(c.what);
        Craft craft;
        craft.blockSize = c.blockSize ? c.blockSize : 512;
        craft.AddFile(7, { { 0, Pattern(100, 7) } });
        craft.Commit();
        if (!c.blockSize) {
            Put32(&craft.image, 8, 0);
            Put32(&craft.image, 12, CrcCompute(0, craft.image.data(), 12));
        }
        if (c.spoilCrc)
            craft.image[12] ^= 1;
        Opened reader(craft.image);
        EXPECT_EQ(c.archive, reader.archive != nullptr);
        if (reader.archive) {
            EXPECT_TRUE(reader.Has(7, Pattern(100, 7)));
        }
        if (c.archive)
            continue;
        // Written to, a file with no archive gets a new, empty one.
        Opened writer(craft.image, true);
        ASSERT_NE(nullptr, writer.archive);
        EXPECT_EQ(0u, ArchiveGetFileIdCount(writer.archive));
    }
    Opened tiny(Bytes(31, 0));
    EXPECT_EQ(nullptr, tiny.archive);
}

TEST(ArchiveOpen, ScanFindsTheNewestTable) {
    // The header names a table cut off by the file's end: the scan finds the last
    // good one; the newer of two wins by the signed difference of their counters.
    static const struct Case { uint32_t first, second; bool secondWins; } s_cases[] = {
        { 5, 6, true },
        { 6, 5, false },
        { 0xFFFFFFFF, 1, true },
        { 1, 0xFFFFFFFF, false },
    };
    for (const Case & c : s_cases) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        Craft craft = TwoCommits(c.first, c.second);
        Put64(&craft.image, 16, craft.image.size() + 512);   // beyond the end
        Opened reader(craft.image);
        ASSERT_NE(nullptr, reader.archive);
        EXPECT_EQ(c.secondWins ? c.second : c.first, ArchiveGetCommitCounter(reader.archive));
        EXPECT_TRUE(reader.Has(10, Pattern(700, 1)));
        EXPECT_EQ(c.secondWins, ArchiveFindStream(reader.archive, 11, 0, nullptr));
        // Full repair: one step per MiB of the scan, at least 10 for the check.
        ASSERT_GE(ProgressSteps().size(), 2u);
        EXPECT_EQ(11u, ProgressSteps().back());
        EXPECT_EQ(11u, ProgressSteps()[ProgressSteps().size() - 2]);
        EXPECT_EQ(0u, ProgressSteps()[0]);
    }
}

TEST(ArchiveOpen, TablesOffTheBlockGridAreNeverFound) {
    // The only table lies 24 bytes past a block boundary; tableBytes 0 forces a scan.
    Craft craft;
    craft.AddFile(10, { { 0, Pattern(100, 1) } });
    Bytes d = craft.DirectoryBytes();
    craft.entries[2].flags = 3;
    craft.entries[2].size = (uint32_t)d.size();
    craft.entries[2].crc = CrcCompute(0, d.data(), d.size());
    craft.entries[2].offset = craft.Place(d);
    uint64_t at = (craft.image.size() + 511) / 512 * 512 + 24;
    craft.image.resize(at, 0);
    Bytes table = craft.TableBytes(at);
    craft.image.insert(craft.image.end(), table.begin(), table.end());
    craft.WriteHeader(at, (uint32_t)table.size());
    {
        // Named by the header, its own entry breaks the block rule; the scan never
        // looks off the block grid.
        Opened reader(craft.image);
        EXPECT_EQ(nullptr, reader.archive);
    }
    // The same table at a boundary, with the header's table bytes 0: found by the scan.
    Craft aligned;
    aligned.AddFile(10, { { 0, Pattern(100, 1) } });
    aligned.Commit();
    Put32(&aligned.image, 24, 0);
    Opened reader(aligned.image);
    ASSERT_NE(nullptr, reader.archive);
    EXPECT_TRUE(reader.Has(10, Pattern(100, 1)));
}

TEST(ArchiveOpen, RepairBitChecksEveryStreamWithoutAScan) {
    Craft craft;
    craft.headerFlags = 2;
    for (uint32_t id = 1; id <= 30; ++id)
        craft.AddFile(id, { { 0, Pattern(200 + id, id) }, { 3, Pattern(50, 100 + id) } });
    unsigned orphan = craft.AddFile(0, { { 9, Pattern(64, 999) } });   // no id names it...
    craft.entries[orphan].flags = 1;                                    // ...and it starts no file
    craft.Commit();
    // Spoil one stream of file 5 and the orphan, then link file 6 to file 5.
    craft.image[craft.entries[craft.dir[4].second].offset + 10] ^= 0xFF;
    craft.image[craft.entries[orphan].offset] ^= 0xFF;
    craft.dir.push_back({ 1000, craft.dir[4].second });
    craft.Commit();

    LogCapture log;
    Opened reader(craft.image);
    ASSERT_NE(nullptr, reader.archive);
    // Stream check only: 10 steps (the file is well under a MiB), then total, total.
    ASSERT_GE(ProgressSteps().size(), 2u * 11);
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_EQ(i, ProgressSteps()[2 * i]) << "step " << i;
    EXPECT_EQ(10u, ProgressSteps()[1]);
    EXPECT_EQ(10u, ProgressSteps().back());
    EXPECT_EQ(10u, ProgressSteps()[ProgressSteps().size() - 2]);
    EXPECT_NE(std::wstring::npos, log.All().find(L"Repairing corrupt archive"));

    // The bad stream took its whole file with both ids; the orphan its own extent.
    EXPECT_FALSE(ArchiveFindStream(reader.archive, 5, 3, nullptr));
    EXPECT_FALSE(ArchiveFindStream(reader.archive, 1000, 0, nullptr));
    EXPECT_EQ(29u, ArchiveGetFileIdCount(reader.archive));
    for (uint32_t id = 1; id <= 30; ++id)
        if (id != 5) {
            EXPECT_TRUE(reader.Has(id, Pattern(200 + id, id))) << id;
        }
    TArray<ArchiveEnumRecord> records;
    ArchiveEnumFiles(reader.archive, &records);
    EXPECT_EQ(58u, records.Count());

    // Opened for reading, the file is unchanged and asks again next time; opened for
    // writing, the repair is committed and the bit cleared.
    EXPECT_EQ(2u, Get32(reader.disk.image, 28));
    {
        Opened writer(craft.image, true);
        ASSERT_NE(nullptr, writer.archive);
        writer.disk.RunAll();
        EXPECT_EQ(0u, Get32(writer.disk.image, 28));
        craft.image = writer.disk.image;
    }
    Opened again(craft.image);
    ASSERT_NE(nullptr, again.archive);
    EXPECT_TRUE(ProgressSteps().empty());
    EXPECT_EQ(29u, ArchiveGetFileIdCount(again.archive));
}

TEST(ArchiveOpen, DirectoryIsReconciledWithTheTable) {
    Craft craft;
    unsigned a = craft.AddFile(1, { { 0, Pattern(10, 1) }, { 1, Pattern(10, 2) } });
    craft.AddFile(0, { { 0, Pattern(10, 3) } });            // a first stream no id names
    craft.dir.push_back({ 2, craft.entries[a].next });      // an id naming a further stream
    craft.dir.push_back({ 3, 0x7FFFFFF0 });                 // far beyond the table
    craft.dir.push_back({ 4, 5 });                          // a reserved entry
    craft.dir.push_back({ 0, 0 });                          // an empty slot
    craft.Commit();

    LogCapture log;
    Opened reader(craft.image);
    ASSERT_NE(nullptr, reader.archive);
    std::wstring text = log.All();
    const unsigned unnamed = a + 2;
    EXPECT_NE(std::wstring::npos, text.find(L"Entry " + std::to_wstring(unnamed) + L" exists in mft but not directory"));
    EXPECT_NE(std::wstring::npos, text.find(L"Entry " + std::to_wstring(a + 1) + L" exists in directory but not mft"));
    EXPECT_NE(std::wstring::npos, text.find(L"Entry 2147483632 exists in directory but not mft"));
    EXPECT_NE(std::wstring::npos, text.find(L"Entry 5 exists in directory but not mft"));
    EXPECT_EQ(1u, ArchiveGetFileIdCount(reader.archive));
    EXPECT_TRUE(reader.Has(1, Pattern(10, 1)));
    for (uint32_t id : { 2u, 3u, 4u })
        EXPECT_FALSE(ArchiveFindStream(reader.archive, id, 0, nullptr)) << id;

    // Ids added later take the dropped records' slots; the next open is clean.
    Opened writer(craft.image, true);
    ASSERT_NE(nullptr, writer.archive);
    for (uint32_t id : { 2u, 3u, 4u, 5u, 6u })
        ArchiveWriteStream(writer.archive, id, 0, "abc", 3, 0);
    writer.disk.RunAll();
    writer.disk.Truncate(writer.disk.Close());
    writer.archive = nullptr;
    LogCapture after;
    Opened reopened(writer.disk.image);
    ASSERT_NE(nullptr, reopened.archive);
    EXPECT_EQ(6u, ArchiveGetFileIdCount(reopened.archive));
    EXPECT_EQ(std::wstring(), after.All());
}

// A first stream that no id names is deleted, and with it the last entries of the
// table; an id that names one of them goes as well.
TEST(ArchiveOpen, AnIdNamingAnEntryOfADeletedChainIsDropped) {
    Craft craft;
    craft.AddFile(1, { { 0, Pattern(10, 1) } });
    unsigned unnamed = craft.AddFile(0, { { 0, Pattern(10, 2) }, { 1, Pattern(10, 3) } });
    const unsigned last = craft.entries[unnamed].next;
    ASSERT_EQ(craft.entries.size() - 1, last);
    craft.dir.push_back({ 2, last });
    craft.Commit();

    LogCapture log;
    Opened reader(craft.image);
    ASSERT_NE(nullptr, reader.archive);
    std::wstring text = log.All();
    EXPECT_NE(std::wstring::npos, text.find(L"Entry " + std::to_wstring(unnamed) + L" exists in mft but not directory"));
    EXPECT_NE(std::wstring::npos, text.find(L"Entry " + std::to_wstring(last) + L" exists in directory but not mft"));
    EXPECT_EQ(1u, ArchiveGetFileIdCount(reader.archive));
    EXPECT_FALSE(ArchiveFindStream(reader.archive, 2, 1, nullptr));
    TArray<ArchiveEnumRecord> records;
    ArchiveEnumFiles(reader.archive, &records);
    EXPECT_EQ(1u, records.Count());
}

TEST(ArchiveOpen, NoFileEntriesNeedNoDirectory) {
    Craft craft;
    craft.Commit();
    craft.entries[2].offset = 1 << 30;   // nonsense, but never read
    craft.entries[2].size = 0;
    craft.entries[2].crc = 12345;
    uint64_t at = (craft.image.size() + 511) / 512 * 512;
    Bytes table = craft.TableBytes(at);
    craft.Place(table);
    craft.WriteHeader(at, (uint32_t)table.size());
    Opened reader(craft.image);
    ASSERT_NE(nullptr, reader.archive);
    EXPECT_EQ(0u, ArchiveGetFileIdCount(reader.archive));
}

// Tables with correct CRCs that break a rule are refused like damaged ones: with no
// other table in the file, there is no archive.
TEST(ArchiveOpen, TablesThatBreakTheRulesAreRefused) {
    typedef void (* Spoil) (Craft * craft, unsigned a, unsigned b);
    static const struct Case { const char * what; Spoil spoil; } s_cases[] = {
        { "chains share an entry", [](Craft * c, unsigned a, unsigned b) { c->entries[b].next = c->entries[a].next; } },
        { "chain reaches an unused entry", [](Craft * c, unsigned a, unsigned) {
            c->entries.push_back(CraftEntry());
            c->entries[a].next = (uint32_t)c->entries.size() - 1; } },
        { "chain reaches another file", [](Craft * c, unsigned a, unsigned b) {
            c->entries[c->entries[a].next].next = b; } },
        { "stream repeated", [](Craft * c, unsigned a, unsigned) {
            c->entries[c->entries[a].next].stream = c->entries[a].stream; } },
        { "chain loops", [](Craft * c, unsigned a, unsigned) { c->entries[c->entries[a].next].next = c->entries[a].next; } },
        { "chain back to its start", [](Craft * c, unsigned a, unsigned) { c->entries[c->entries[a].next].next = a; } },
        { "next stream in the fixed entries", [](Craft * c, unsigned a, unsigned) { c->entries[c->entries[a].next].next = 3; } },
        { "next stream past the table", [](Craft * c, unsigned a, unsigned) { c->entries[c->entries[a].next].next = 1000; } },
        { "trailer longer than the stream", [](Craft * c, unsigned a, unsigned) { c->entries[a].extra = 1000; } },
        { "extent past the end", [](Craft * c, unsigned a, unsigned) { c->entries[a].size = 1 << 20; } },
        { "extent off the block grid", [](Craft * c, unsigned a, unsigned) { c->entries[a].offset += 8; } },
        { "extents overlap", [](Craft * c, unsigned a, unsigned b) { c->entries[b].offset = c->entries[a].offset; } },
    };
    for (const Case & c : s_cases) {
        SCOPED_TRACE(c.what);
        Craft craft;
        unsigned a = craft.AddFile(1, { { 0, Pattern(600, 1) }, { 1, Pattern(10, 2) } });
        unsigned b = craft.AddFile(2, { { 0, Pattern(600, 3) }, { 1, Pattern(10, 4) } });
        c.spoil(&craft, a, b);
        craft.Commit();
        Opened reader(craft.image);
        EXPECT_EQ(nullptr, reader.archive);
    }
}

TEST(ArchiveOpen, AFailedReadEndsTheOpenWithoutWriting) {
    Craft craft = TwoCommits(1, 2);
    for (unsigned failAt = 1; failAt <= 3; ++failAt) {
        SCOPED_TRACE(failAt);
        FakeDisk disk;
        disk.image = craft.image;
        disk.readFailAt = failAt;   // header, table's first entries, the rest of the table
        unsigned ioError = 0;
        EXPECT_EQ(nullptr, disk.Open(true, nullptr, &ioError));
        EXPECT_EQ(FAKE_ERROR_ACCESS, ioError);
        EXPECT_TRUE(disk.log.empty());
        EXPECT_TRUE(disk.queue.empty());
        EXPECT_EQ(craft.image, disk.image);
    }
}
