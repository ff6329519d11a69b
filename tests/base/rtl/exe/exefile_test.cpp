// The archive manager on real files: sharing, compression on write and expansion on
// lock, checks of stored streams, text forms, the stand-alone write orders, failed and
// short reads, trailers, and a second process holding the archive.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include "base/compress/cmp.h"
#include "base/os/win32/exe/exe_local.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/exefile_local.h"
#include "support/child.h"
#include "support/diskfile.h"
#include "support/loglines.h"
#include "support/pageend.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// The seed fixes the bytes: the same length and seed give the same content, and tests use
// different seeds to get contents that differ.
Bytes Random (size_t bytes, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes data(bytes);
    for (uint8_t & b : data)
        b = (uint8_t)rng();
    return data;
}

// Random bytes, then zeros: compresses by about the zeros.
Bytes Compressible (size_t randomBytes, size_t zeros, unsigned seed) {
    Bytes data = Random(randomBytes, seed);
    data.resize(randomBytes + zeros, 0);
    return data;
}

// Waits before deleting, because Windows can refuse to delete a file that is still open. The
// wait's result is dropped here; a test that depends on the close checks WaitClosed itself, as
// CloseArchive does.
void Remove (const std::wstring & path) {
    diskfile::WaitClosed(path.c_str());
    DeleteFileW(path.c_str());
}

// Gives the caller one reference to a new archive and the path to remove later. The error starts
// at 99, so the check for 0 shows that the open set it. A failed open returns null after the
// failed check, so callers assert on the pointer.
CExeArchive * NewArchive (std::wstring * path) {
    *path = diskfile::TempPath(L"exa");
    unsigned error = 99;
    CExeArchive * archive = ExeArchiveOpen(path->c_str(), FILE_OPEN_WRITE, &error, nullptr);
    EXPECT_EQ(0u, error);
    return archive;
}

// Waits for the close so that the caller can patch the file, read it raw or open it again in
// another mode. Tests that wrote something call ExeArchiveWaitIdle first.
void CloseArchive (CExeArchive * archive, const std::wstring & path) {
    ExeArchiveRelease(archive);
    EXPECT_TRUE(diskfile::WaitClosed(path.c_str()));
}

// Writes stream 0 of the file. The same flag goes to the write and to the close, so the two calls
// belong together. Callers pass content with at least one byte, as data() of an empty vector may
// be null.
void Write (CExeArchive * archive, uint32_t fileId, const Bytes & data, unsigned flags = 0) {
    bool opened = false;
    ExeFileWrite(archive, fileId, 0, data.data(), (unsigned)data.size(), flags, &opened);
    ExeFileClose(archive, fileId, 0, &opened);
}

// The content a lock of a freshly opened stream gives.
Bytes Read (CExeArchive * archive, uint32_t fileId) {
    bool opened = false;
    // A stream that does not open and one whose lock gives no bytes both come back empty, so tests
    // that expect corruption also look at the log.
    if (!ExeFileOpen(archive, fileId, 0, FILE_OPEN_READ, &opened))
        return Bytes();
    unsigned bytes;
    const uint8_t * data = (const uint8_t *)ExeFileLock(archive, fileId, 0, &bytes);
    // Copied while the lock is held; the pointer is not used for content after the unlock.
    Bytes content(data, data + bytes);
    ExeFileUnlock(data);
    ExeFileClose(archive, fileId, 0, &opened);
    return content;
}

struct StoredInfo {
    // The whole stored form, trailer included.
    unsigned bytes;
    // The trailer's part of those bytes, 0 for a stream stored as it was given.
    unsigned extra;
};

// Asks the engine beneath the file functions for the stored sizes, which a lock does not show
// because it gives expanded content. The engine is reached under the manager lock.
StoredInfo Stored (CExeArchive * archive, uint32_t fileId) {
    StoredInfo info = {};
    ExeFileMgrLock().Enter();
    EXPECT_TRUE(ArchiveGetStreamInfo(ExeArchiveGetEngine(archive), fileId, 0, nullptr, &info.bytes, &info.extra));
    ExeFileMgrLock().Leave();
    return info;
}

// Four bytes appended so that the CRC of the whole is 0: a stream whose stored check is
// 0, which the read does not verify.
Bytes WithZeroCrc (Bytes data) {
    // Works backward from the wanted end. A CRC of 0 means a register of 0xFFFFFFFF before the
    // final inversion. Each step was (reg >> 8) ^ table[index], so the register's top byte comes
    // from the table entry alone and tells which index was used. Four such indexes fix the last
    // four steps, whatever came before them.
    uint32_t table[256];
    uint8_t byTopByte[256];
    for (unsigned i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? (c >> 1) ^ 0xEDB88320 : c >> 1;
        table[i] = c;
        // The 256 entries have different top bytes, so this inverts the table. Index 0x80 shifts
        // down to 1 in seven steps and becomes 0xEDB88320 in the eighth, so byTopByte[0xED] is
        // 0x80.
        byTopByte[c >> 24] = (uint8_t)i;
    }
    uint8_t index[4];
    uint32_t reg = 0xFFFFFFFF;
    // From the last step to the first. Undoing a step leaves the register's low byte unknown, but
    // after three steps back the top byte is still known, and that is all the fourth lookup needs.
    for (int k = 3; k >= 0; --k) {
        index[k] = byTopByte[reg >> 24];
        reg = (reg ^ table[index[k]]) << 8;
    }
    // The inversion turns the finished CRC of the data back into the raw register, from which the
    // appended bytes go on.
    reg = ~CrcCompute(0, data.data(), data.size());
    for (int k = 0; k < 4; ++k) {
        // A step's index is the register's low byte XOR the data byte, so the byte that leads to
        // the wanted index is the low byte XOR that index.
        data.push_back((uint8_t)((reg ^ index[k]) & 0xFF));
        reg = (reg >> 8) ^ table[index[k]];
    }
    return data;
}

} // namespace

// The manager keeps one object for a path. A second open of the same kind shares it, while an open
// of the other kind, or for more access than it has, is refused.
TEST(ExeFile, OnePathOneObjectOfOneKind) {
    std::wstring path;
    CExeArchive * archive = NewArchive(&path);
    ASSERT_NE(nullptr, archive);
    unsigned error = 99;
    CExeArchive * again = ExeArchiveOpen(path.c_str(), FILE_OPEN_WRITE, &error, nullptr);
    EXPECT_EQ(archive, again);
    EXPECT_EQ(0u, error);
    // The second open returned the same object but counts as its own reference, so it takes its
    // own release; the archive stays in use below.
    ExeArchiveRelease(again);
    EXPECT_EQ(nullptr, ExeStandaloneOpen(path.c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(FILE_ERROR_SHARING, error);
    CloseArchive(archive, path);

    // A stand-alone file is no archive either; an archive opened for reading takes no writer.
    CExeStandalone * file = ExeStandaloneOpen(path.c_str(), FILE_OPEN_READ, &error);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(nullptr, ExeArchiveOpen(path.c_str(), 0, &error, nullptr));
    EXPECT_EQ(FILE_ERROR_SHARING, error);
    ExeStandaloneRelease(file);
    // The path has to be free of the stand-alone object before it can be opened as an archive.
    ASSERT_TRUE(diskfile::WaitClosed(path.c_str()));
    archive = ExeArchiveOpen(path.c_str(), 0, &error, nullptr);
    ASSERT_NE(nullptr, archive);
    // The shared object was opened for reading and is not upgraded. The error is the access one,
    // unlike the sharing error for a path held as the other kind.
    EXPECT_EQ(nullptr, ExeArchiveOpen(path.c_str(), FILE_OPEN_WRITE, &error, nullptr));
    EXPECT_EQ(FILE_ERROR_ACCESS, error);
    CloseArchive(archive, path);
    Remove(path);
}

// Compression is kept only when it saves at least the trailer's 8 bytes.
TEST(ExeFile, CompressedFromEightBytesSaved) {
    // Indexed by the bytes saved; just 7 and 8 are filled, one on each side of the limit.
    Bytes saves[9];
    // The compressor's exact savings are not known beforehand, so the loops try 800 inputs and
    // keep the first that saves 7 bytes and the first that saves 8.
    for (unsigned randomBytes = 300; randomBytes < 304; ++randomBytes) {
        for (unsigned zeros = 0; zeros < 200; ++zeros) {
            Bytes data = Compressible(randomBytes, zeros, 5);
            Bytes out(data.size());
            unsigned compressed;
            CmpCompress(out.data(), &compressed, data.data(), (unsigned)data.size(), nullptr, 0, 0);
            const unsigned saved = (unsigned)data.size() - compressed;
            if (saved >= 7 && saved <= 8 && saves[saved].empty())
                saves[saved] = data;
        }
    }
    // Without both samples the checks below would say nothing about the limit.
    ASSERT_FALSE(saves[7].empty());
    ASSERT_FALSE(saves[8].empty());

    std::wstring path;
    CExeArchive * archive = NewArchive(&path);
    ASSERT_NE(nullptr, archive);
    // The file ids 7 and 8 are the bytes saved; 9 is the second sample again with compression
    // turned off.
    Write(archive, 7, saves[7]);
    Write(archive, 8, saves[8]);
    Write(archive, 9, saves[8], EXE_WRITE_UNCOMPRESSED);
    StoredInfo seven = Stored(archive, 7), eight = Stored(archive, 8), raw = Stored(archive, 9);
    // With 7 bytes saved, the compressed form and its trailer would take size - 7 + 8, one byte
    // more than the plain content, so it is stored plain. With 8 saved the two forms are equally
    // long, and just the extra count tells them apart.
    EXPECT_EQ(saves[7].size(), seven.bytes);
    EXPECT_EQ(0u, seven.extra);
    EXPECT_EQ(saves[8].size(), eight.bytes);   // 8 bytes shorter, then the 8-byte trailer
    EXPECT_EQ(8u, eight.extra);
    EXPECT_EQ(0u, raw.extra);
    ExeArchiveWaitIdle(archive);
    CloseArchive(archive, path);

    unsigned error;
    // A new open after the close, so the reads below expand what was stored on disk and not what
    // the writer had in memory.
    archive = ExeArchiveOpen(path.c_str(), 0, &error, nullptr);
    ASSERT_NE(nullptr, archive);
    EXPECT_EQ(saves[7], Read(archive, 7));
    EXPECT_EQ(saves[8], Read(archive, 8));
    EXPECT_EQ(saves[8], Read(archive, 9));
    CloseArchive(archive, path);
    Remove(path);
}

TEST(ExeFile, TwoLocksExpandOnce) {
    std::wstring path;
    CExeArchive * archive = NewArchive(&path);
    ASSERT_NE(nullptr, archive);
    const Bytes content = Compressible(1000, 30000, 3);
    Write(archive, 5, content);
    // A trailer shows that the 31000 bytes were stored compressed; otherwise the locks below would
    // have nothing to expand.
    EXPECT_EQ(8u, Stored(archive, 5).extra);
    ExeArchiveWaitIdle(archive);
    CloseArchive(archive, path);

    unsigned error;
    archive = ExeArchiveOpen(path.c_str(), 0, &error, nullptr);
    ASSERT_NE(nullptr, archive);
    bool opened = false;
    // Kept open across all three locks, so that the expanded buffer can outlive the moment when no
    // lock is held.
    ASSERT_TRUE(ExeFileOpen(archive, 5, 0, FILE_OPEN_READ, &opened));
    unsigned bytes1, bytes2, bytes3;
    const void * first = ExeFileLock(archive, 5, 0, &bytes1);
    const void * second = ExeFileLock(archive, 5, 0, &bytes2);
    EXPECT_EQ(first, second);   // the expanded buffer replaced the stored one
    ASSERT_EQ(content.size(), bytes1);
    EXPECT_EQ(content.size(), bytes2);
    EXPECT_EQ(0, memcmp(first, content.data(), content.size()));
    // Two zero bytes follow the content and are not counted in its size, so a lock of wide text
    // ends in a terminator.
    EXPECT_EQ(0, ((const uint8_t *)first)[bytes1] | ((const uint8_t *)first)[bytes1 + 1]);
    ExeFileUnlock(first);
    ExeFileUnlock(second);
    // No lock is held at this point, yet the open stream still gives the same buffer and does not
    // expand again.
    const void * third = ExeFileLock(archive, 5, 0, &bytes3);
    EXPECT_EQ(first, third);
    ExeFileUnlock(third);
    ExeFileClose(archive, 5, 0, &opened);
    CloseArchive(archive, path);
    Remove(path);
}

// A stored byte changed on disk: the stream reads as empty, says so, and the archive
// asks for a check of every stream, which then drops the file.
TEST(ExeFile, BadCheckReadsEmptyAndTheNextOpenDropsTheFile) {
    std::wstring path;
    CExeArchive * archive = NewArchive(&path);
    ASSERT_NE(nullptr, archive);
    const Bytes content = Random(3000, 9);
    // Stored plain, so that byte 100 of the content lies at the stream's offset plus 100 in the
    // file. The second file has the same content and shows that the damage stays with the first.
    Write(archive, 0x42, content, EXE_WRITE_UNCOMPRESSED);
    Write(archive, 0x43, content, EXE_WRITE_UNCOMPRESSED);
    ExeArchiveWaitIdle(archive);
    TArray<ArchiveEnumRecord> records;
    // The archive chooses where a stream lies, so the place to damage comes from its own listing.
    // The file has a single id, which is therefore also its highest.
    ExeFileEnum(archive, &records);
    uint64_t offset = 0;
    for (unsigned i = 0; i < records.Count(); ++i) {
        if (records[i].highestId == 0x42)
            offset = records[i].offset;
    }
    ASSERT_NE(0u, offset);
    CloseArchive(archive, path);
    // XOR with a nonzero value makes sure that the byte differs from the stored one.
    const uint8_t spoiled = content[100] ^ 0x5A;
    ASSERT_TRUE(diskfile::Patch(path, offset + 100, &spoiled, 1));

    CLogLines log;
    unsigned error;
    archive = ExeArchiveOpen(path.c_str(), FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(nullptr, archive);
    EXPECT_TRUE(Read(archive, 0x42).empty());
    EXPECT_TRUE(log.Saw(L"2:File 0x42 stream 0x0 is corrupt"));
    EXPECT_EQ(content, Read(archive, 0x43));
    // Reading the damaged stream changes the archive's header as well, and that write has to be
    // done before the raw file is examined.
    ExeArchiveWaitIdle(archive);
    CloseArchive(archive, path);
    uint32_t flags = 0;
    Bytes disk = diskfile::Read(path);
    // The flags are the four bytes from offset 28, so the file needs at least 32.
    ASSERT_GE(disk.size(), 32u);
    memcpy(&flags, disk.data() + 28, 4);
    EXPECT_EQ(2u, flags & 2);

    archive = ExeArchiveOpen(path.c_str(), FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(nullptr, archive);
    // Asked before any read of the file, so it was the open that dropped it.
    EXPECT_FALSE(ExeFileExists(archive, 0x42, 0));
    EXPECT_EQ(content, Read(archive, 0x43));
    CloseArchive(archive, path);
    Remove(path);
}

// A read the system cuts short is corrupt even where the stored check is 0, which
// the check after the read would not catch.
TEST(ExeFile, ShortReadOfAStreamIsCorruptWithoutACheck) {
    const Bytes content = WithZeroCrc(Random(5000, 4));
    // Confirms that the helper's bytes fit CrcCompute; with any other check value the test would
    // not reach the case it is for.
    ASSERT_EQ(0u, CrcCompute(0, content.data(), content.size()));
    std::wstring path;
    CExeArchive * archive = NewArchive(&path);
    ASSERT_NE(nullptr, archive);
    Write(archive, 3, content, EXE_WRITE_UNCOMPRESSED);
    ExeArchiveWaitIdle(archive);
    CloseArchive(archive, path);

    CLogLines log;
    unsigned error;
    archive = ExeArchiveOpen(path.c_str(), 0, &error, nullptr);
    ASSERT_NE(nullptr, archive);
    // Armed after the open, so that the open's own reads are not counted and the first read to
    // fail is the stream's. The call with 0 below ends it.
    W9xFileFailQueued(NOTIFY_FILE_READ, 1);
    EXPECT_TRUE(Read(archive, 3).empty());
    W9xFileFailQueued(NOTIFY_FILE_READ, 0);
    EXPECT_TRUE(log.Saw(L"File 0x3 stream 0x0 is corrupt"));
    EXPECT_EQ(content, Read(archive, 3));   // read again once nothing holds the record
    CloseArchive(archive, path);
    Remove(path);
}

// Stored forms made by hand: what a lock gives for each trailer.
TEST(ExeFile, TrailersThatDoNotParseAreCorrupt) {
    // 4500 bytes, compressed here by hand, so that each case can join the same valid compressed
    // bytes to a trailer of its own.
    const Bytes content = Compressible(500, 4000, 11);
    Bytes compressed(content.size());
    unsigned compressedBytes;
    CmpCompress(compressed.data(), &compressedBytes, content.data(), (unsigned)content.size(), nullptr, 0, 0);
    compressed.resize(compressedBytes);
    // Builds a record: two bytes of length, two of tag, then the payload, low bytes first. The
    // length counts the four bytes of the head. It is given apart from the payload's size so that
    // a record can lie about it. A payload over four bytes repeats the value.
    auto record = [] (unsigned length, unsigned tag, uint32_t payload, unsigned payloadBytes) {
        Bytes r = { (uint8_t)length, (uint8_t)(length >> 8), (uint8_t)tag, (uint8_t)(tag >> 8) };
        for (unsigned i = 0; i < payloadBytes; ++i)
            r.push_back((uint8_t)(payload >> (8 * (i % 4))));
        return r;
    };
    // The valid record for 4500, or 0x1194: 08 00 01 80 94 11 00 00.
    const Bytes size = record(8, 0x8001, (uint32_t)content.size(), 4);
    // Its tag is below 0x8000, where an unknown record is skipped; from 0x8000 up an unknown tag
    // makes the stream corrupt.
    const Bytes note = record(6, 0x0123, 0xBEEF, 2);
    static const struct Case { const char * what; int trailer; bool good; } s_cases[] = {
        { "size record",                     0, true },
        { "a skipped record, then the size", 1, true },
        { "an unknown tag from 0x8000",      2, false },
        { "a record shorter than its head",  3, false },
        { "a record past the trailer",       4, false },
        { "two size records",                5, false },
        { "a size record of length 12",      6, false },
        { "a size no compressed form makes", 7, false },
        { "the size off by one",             8, false },
    };
    std::wstring path;
    CExeArchive * archive = NewArchive(&path);
    ASSERT_NE(nullptr, archive);
    uint32_t fileId = 100;
    for (const Case & c : s_cases) {
        SCOPED_TRACE(c.what);
        Bytes trailer;
        switch (c.trailer) {
            case 0: trailer = size; break;
            case 1: trailer = note; trailer.insert(trailer.end(), size.begin(), size.end()); break;
            // Changes the tag's high byte, so 0x8001 becomes 0x9001; the length and the size stay
            // right.
            case 2: trailer = size; trailer[3] = 0x90; break;
            // A length of 3 cannot cover the head of 4. A valid size record follows, so the case
            // passes just if the parse gives up at the bad one.
            case 3: trailer = record(3, 0x0001, 0, 0); trailer.push_back(0); trailer.insert(trailer.end(), size.begin(), size.end()); break;
            // Claims 40 bytes in a trailer of 8.
            case 4: trailer = record(40, 0x0001, 0, 4); break;
            // The two agree on the size and are refused all the same.
            case 5: trailer = size; trailer.insert(trailer.end(), size.begin(), size.end()); break;
            // The length is true, 4 + 8 bytes, so what is wrong is a length that the size tag does
            // not allow.
            case 6: trailer = record(12, 0x8001, (uint32_t)content.size(), 8); break;
            case 7: trailer = record(8, 0x8001, 0x7FFFFFF0, 4); break;
            // The record is well formed; its size is 4501 where the content has 4500.
            case 8: trailer = record(8, 0x8001, (uint32_t)content.size() + 1, 4); break;
        }
        Bytes stored = compressed;
        stored.insert(stored.end(), trailer.begin(), trailer.end());
        // A new id for each case, from 101 on, so that no read can meet an earlier case's stream.
        ++fileId;
        ExeFileMgrLock().Enter();
        // Stores the bytes as they are, with the last trailer.size() of them declared as the
        // trailer. Unlike ExeFileWrite in the helper, it is called with the manager lock held.
        ExeFileWriteStored(archive, fileId, 0, stored.data(), (unsigned)stored.size(), (unsigned)trailer.size());
        ExeFileMgrLock().Leave();
        // Made anew for each case, so that a corrupt line from an earlier one cannot satisfy the
        // check.
        CLogLines log;
        Bytes read = Read(archive, fileId);
        if (c.good)
            EXPECT_EQ(content, read);
        else
            EXPECT_TRUE(read.empty() && log.Saw(L"is corrupt"));
    }
    ExeArchiveWaitIdle(archive);
    CloseArchive(archive, path);
    Remove(path);
}

TEST(ExeFile, TextIsUtf16WithItsMark) {
    // The last column tells whether the lock returns the file's own buffer, which happens just for
    // text already in little-endian UTF-16 with its mark. Big-endian text has each pair swapped,
    // and an odd last byte such as 0x4E is kept as it is. ANSI text is widened, and an empty file
    // becomes the mark alone.
    static const struct Case { const char * what; Bytes file; Bytes text; bool same; } s_cases[] = {
        { "UTF-16",        { 0xFF, 0xFE, 'h', 0, 'i', 0 },        { 0xFF, 0xFE, 'h', 0, 'i', 0 }, true },
        { "big-endian",    { 0xFE, 0xFF, 0, 'h', 0, 'i', 0x4E },  { 0xFF, 0xFE, 'h', 0, 'i', 0, 0x4E }, false },
        { "ANSI",          { 'a', 'b', 'c' },                     { 0xFF, 0xFE, 'a', 0, 'b', 0, 'c', 0 }, false },
        { "one byte",      { 'x' },                               { 0xFF, 0xFE, 'x', 0 }, false },
        { "empty",         { },                                   { 0xFF, 0xFE }, false },
    };
    for (const Case & c : s_cases) {
        SCOPED_TRACE(c.what);
        std::wstring path = diskfile::TempPath(L"ext");
        ASSERT_TRUE(diskfile::Write(path, c.file.data(), c.file.size()));
        unsigned error;
        CExeStandalone * file = ExeStandaloneOpen(path.c_str(), FILE_OPEN_READ, &error);
        ASSERT_NE(nullptr, file);
        unsigned bytes, textBytes;
        const void * data = ExeStandaloneLock(file, &bytes);
        const uint8_t * text = (const uint8_t *)ExeFileLockText(data, bytes, &textBytes);
        EXPECT_EQ(c.same, text == data);
        EXPECT_EQ(c.text, Bytes(text, text + textBytes));
        // The two zero bytes stand right after the text, even where its byte count is odd.
        EXPECT_EQ(0, text[textBytes] | text[textBytes + 1]);
        // The text pointer is the one unlocked, also where it differs from the file's data.
        ExeFileUnlock(text);
        ExeStandaloneRelease(file);
        Remove(path);
    }
}

//============================================================================
// Stand-alone files
//============================================================================

namespace {

struct TraceOp {
    unsigned code;
    // For a flush, the length to cut the file to, or IO_FILE_DONT_TRUNCATE to keep its length.
    uint64_t offset;
    unsigned bytes;
    bool operator== (const TraceOp & o) const { return code == o.code && offset == o.offset && bytes == o.bytes; }
};

std::vector<TraceOp> s_trace;   // under the manager lock

// Called as each operation is queued. The file is ignored, so operations of all files go into one
// list, and a test that traces works on one file at a time.
void RecordOp (ExeIoFile *, unsigned code, uint64_t offset, unsigned bytes) {
    s_trace.push_back({ code, offset, bytes });
}

// Makes a failed comparison readable: a tail write and a plain flush print as "write(1000,2000)
// flush(-,0)". A code that is neither write nor flush prints as a read.
std::string Describe (const std::vector<TraceOp> & ops) {
    std::string text;
    for (const TraceOp & op : ops) {
        const char * kind = op.code == NOTIFY_FILE_WRITE ? "write" : op.code == NOTIFY_FILE_FLUSH ? "flush" : "read";
        text += std::string(kind) + "(" + (op.offset == IO_FILE_DONT_TRUNCATE ? "-" : std::to_string(op.offset)) + ","
            + std::to_string(op.bytes) + ") ";
    }
    return text;
}

} // namespace

// The operations each rewrite queues, and the bytes on disk once closed.
TEST(ExeFile, StandaloneWriteOrders) {
    const uint64_t NONE = IO_FILE_DONT_TRUNCATE;
    const unsigned W = NOTIFY_FILE_WRITE, F = NOTIFY_FILE_FLUSH;
    // In the ordered growth from 1000 to 3000, bytes 1000 to 2999 go out first and are flushed
    // before the head replaces old content, so a failure up to then leaves the old bytes in place.
    // With no old content there is nothing to protect and one write does. The unordered cases
    // queue no cut; the file gets its new length when it is closed.
    static const struct Case {
        const char * what; unsigned oldBytes, newBytes; bool ordered; std::vector<TraceOp> ops;
    } s_cases[] = {
        { "shorter, ordered: write, then truncate", 3000, 1000, true,  { { W, 0, 1000 }, { F, 1000, 0 } } },
        { "shorter: the tail stays until closed",   3000, 1000, false, { { W, 0, 1000 } } },
        { "longer, ordered: tail, flush, head",     1000, 3000, true,  { { W, 1000, 2000 }, { F, NONE, 0 }, { W, 0, 1000 } } },
        { "longer from nothing",                    0,    3000, true,  { { W, 0, 3000 } } },
        { "the same size",                          2000, 2000, true,  { { W, 0, 2000 } } },
        { "emptied, ordered",                       2000, 0,    true,  { { F, 0, 0 } } },
        { "emptied",                                2000, 0,    false, { } },
    };
    ExeFileSetTrace(RecordOp);
    for (const Case & c : s_cases) {
        SCOPED_TRACE(c.what);
        std::wstring path = diskfile::TempPath(L"exs");
        const Bytes oldContent = Random(c.oldBytes, 1), newContent = Random(c.newBytes, 2);
        ASSERT_TRUE(diskfile::Write(path, oldContent.data(), oldContent.size()));
        unsigned error;
        CExeStandalone * file = ExeStandaloneOpen(path.c_str(), FILE_OPEN_WRITE, &error);
        ASSERT_NE(nullptr, file);
        ExeFileMgrLock().Enter();
        // Drops what the open queued, so that the list holds the rewrite alone.
        s_trace.clear();
        ExeFileMgrLock().Leave();
        // data() of an empty vector may be null, so the emptied cases pass a valid pointer with a
        // size of 0.
        ExeStandaloneWrite(file, newContent.empty() ? (const uint8_t *)"" : newContent.data(),
            (unsigned)newContent.size(), c.ordered);
        ExeStandaloneWaitIdle(file);
        ExeFileMgrLock().Enter();
        // Taken while the file is still open, so the cut made at closing is not expected among the
        // operations.
        std::vector<TraceOp> ops = s_trace;
        ExeFileMgrLock().Leave();
        EXPECT_EQ(c.ops, ops) << Describe(ops);
        EXPECT_EQ(0u, ExeStandaloneGetWriteFailures(file));
        ExeStandaloneRelease(file);
        ASSERT_TRUE(diskfile::WaitClosed(path.c_str()));
        // Compared after the close, where the unordered cases too must have lost their old tail.
        EXPECT_EQ(newContent, diskfile::Read(path));
        Remove(path);
    }
    // The callback is global and would go on recording in later tests.
    ExeFileSetTrace(nullptr);
}

// Each failed write or flush of a stand-alone file is counted and logged.
TEST(ExeFile, StandaloneWriteFailuresAreCounted) {
    std::wstring path = diskfile::TempPath(L"exs");
    const Bytes content = Random(1000, 3);
    ASSERT_TRUE(diskfile::Write(path, content.data(), content.size()));
    unsigned error;
    CExeStandalone * file = ExeStandaloneOpen(path.c_str(), FILE_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, file);
    CLogLines log;
    const Bytes longer = Random(3000, 4);
    W9xFileFailQueued(NOTIFY_FILE_WRITE, 2);   // the head, after the tail and the flush
    ExeStandaloneWrite(file, longer.data(), (unsigned)longer.size(), true);
    ExeStandaloneWaitIdle(file);
    W9xFileFailQueued(NOTIFY_FILE_WRITE, 0);
    EXPECT_EQ(1u, ExeStandaloneGetWriteFailures(file));
    EXPECT_TRUE(log.Saw(L"write failed [4]"));
    ExeStandaloneRelease(file);
    ASSERT_TRUE(diskfile::WaitClosed(path.c_str()));
    Bytes disk = diskfile::Read(path);   // the old head and the new tail
    // The tail went out before the head failed, so the file already has its new length of 3000.
    ASSERT_EQ(longer.size(), disk.size());
    EXPECT_TRUE(std::equal(content.begin(), content.end(), disk.begin()));
    EXPECT_TRUE(std::equal(longer.begin() + 1000, longer.end(), disk.begin() + 1000));
    Remove(path);
}

// A new content whose write fails leaves the old one whole: no cut to the new length,
// and no head written over the old content after its tail failed.
TEST(ExeFile, StandaloneFailedWriteKeepsTheOldContent) {
    static const struct Case { const char * what; unsigned oldBytes, newBytes; bool ordered; } s_cases[] = {
        { "shorter, ordered",   3000, 1000, true },
        { "shorter",            3000, 1000, false },
        { "longer, ordered",    1000, 3000, true },
    };
    for (const Case & c : s_cases) {
        SCOPED_TRACE(c.what);
        std::wstring path = diskfile::TempPath(L"exs");
        const Bytes oldContent = Random(c.oldBytes, 7), newContent = Random(c.newBytes, 8);
        ASSERT_TRUE(diskfile::Write(path, oldContent.data(), oldContent.size()));
        unsigned error;
        CExeStandalone * file = ExeStandaloneOpen(path.c_str(), FILE_OPEN_WRITE, &error);
        ASSERT_NE(nullptr, file);
        // The first write is the whole new content in the shorter cases and the tail at offset
        // 1000 in the longer one. The steps after it, the cut or the head, must then not happen.
        W9xFileFailQueued(NOTIFY_FILE_WRITE, 1);
        ExeStandaloneWrite(file, newContent.data(), (unsigned)newContent.size(), c.ordered);
        ExeStandaloneWaitIdle(file);
        W9xFileFailQueued(NOTIFY_FILE_WRITE, 0);
        EXPECT_EQ(1u, ExeStandaloneGetWriteFailures(file));
        ExeStandaloneRelease(file);
        ASSERT_TRUE(diskfile::WaitClosed(path.c_str()));
        // The length counts too: 3000 bytes must remain in the shorter cases, and 1000 in the
        // longer one.
        EXPECT_EQ(oldContent, diskfile::Read(path));
        Remove(path);
    }
}

// A read the system cuts short is never taken for the file's content.
TEST(ExeFile, StandaloneShortReadIsLoggedAndEmpty) {
    std::wstring path = diskfile::TempPath(L"exs");
    const Bytes content = Random(4000, 6);
    ASSERT_TRUE(diskfile::Write(path, content.data(), content.size()));
    CLogLines log;
    // Armed before the open, so that it also catches a read that the open itself starts.
    W9xFileFailQueued(NOTIFY_FILE_READ, 1);
    unsigned error;
    CExeStandalone * file = ExeStandaloneOpen(path.c_str(), FILE_OPEN_READ, &error);
    // The open succeeds all the same; the failure shows at the lock, as an empty content and a log
    // line.
    ASSERT_NE(nullptr, file);
    unsigned bytes = 99;
    const void * data = ExeStandaloneLock(file, &bytes);
    W9xFileFailQueued(NOTIFY_FILE_READ, 0);
    EXPECT_EQ(0u, bytes);
    EXPECT_TRUE(log.Saw(L"could not be read [7]"));
    // A lock that gave no bytes is still paired with an unlock.
    ExeFileUnlock(data);
    ExeStandaloneRelease(file);
    Remove(path);
}

// A stream write that the system fails is written once more, so that the next commit
// names the stream's new bytes and not the extent that never got them.
TEST(ExeFile, FailedStreamWriteIsWrittenAgain) {
    std::wstring path;
    CExeArchive * archive = NewArchive(&path);
    ASSERT_NE(nullptr, archive);
    const Bytes old = Random(2000, 21), content = Random(3000, 22), other = Random(1000, 23);
    Write(archive, 0x51, old, EXE_WRITE_UNCOMPRESSED);
    // The old content has to be fully written first, so that the writes counted below start with
    // those of the new content.
    ExeArchiveWaitIdle(archive);

    // The header's flag first, then the stream's bytes: the second write fails.
    CLogLines log;
    ExeFileSetTrace(RecordOp);
    ExeFileMgrLock().Enter();
    s_trace.clear();
    ExeFileMgrLock().Leave();
    W9xFileFailQueued(NOTIFY_FILE_WRITE, 2);
    Write(archive, 0x51, content, EXE_WRITE_UNCOMPRESSED);
    ExeArchiveWaitIdle(archive);
    W9xFileFailQueued(NOTIFY_FILE_WRITE, 0);
    // With the archive idle and the trace off nothing adds to the list any more, so it is read
    // below without the lock.
    ExeFileSetTrace(nullptr);
    // One failure, so the second attempt got through.
    EXPECT_EQ(1u, ExeArchiveGetWriteFailures(archive));
    ASSERT_GE(s_trace.size(), 2u);
    EXPECT_EQ(NOTIFY_FILE_WRITE, s_trace[1].code);
    // Proves that the write made to fail was the stream's 3000 bytes and not one of the archive's
    // own.
    EXPECT_EQ(content.size(), s_trace[1].bytes);
    EXPECT_TRUE(log.Saw(L"File 0x51 stream 0x0: its write failed; writing it again"));

    // The next change commits; the stream reads back whole after a reopen.
    Write(archive, 0x52, other, EXE_WRITE_UNCOMPRESSED);
    ExeArchiveWaitIdle(archive);
    CloseArchive(archive, path);
    unsigned error;
    archive = ExeArchiveOpen(path.c_str(), FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(nullptr, archive);
    // A commit that still named the failed extent would give other bytes here or a failed check.
    EXPECT_EQ(content, Read(archive, 0x51));
    EXPECT_EQ(other, Read(archive, 0x52));
    EXPECT_FALSE(log.Saw(L"is corrupt"));
    CloseArchive(archive, path);
    Remove(path);
}

//============================================================================
// A second process
//============================================================================

// The child: holds the archive open for writing until told to let go.
TEST(ExeFileChild, DISABLED_HoldArchive) {
    // The parent passes the path and the event names through the environment. The DISABLED_ prefix
    // keeps an ordinary run from starting this test without them.
    const char * path = getenv("VD_HOLD_PATH");
    const char * events = getenv("VD_HOLD_EVENTS");
    ASSERT_TRUE(path && events);
    wchar_t widePath[MAX_PATH];
    // The same code page as the parent's conversion to narrow text, so the path comes back as it
    // was.
    MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH);
    unsigned error;
    CExeArchive * archive = ExeArchiveOpen(widePath, FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(nullptr, archive);
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, (std::string(events) + "-ready").c_str());
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, (std::string(events) + "-release").c_str());
    ASSERT_TRUE(ready && release);
    // Signalled after the archive is open, so the parent does not try its own open too early.
    SetEvent(ready);
    // The wait has a limit, so the child ends even if the parent never signals.
    WaitForSingleObject(release, child::CHILD_WAIT_MS);
    ExeArchiveRelease(archive);
    CloseHandle(ready);
    CloseHandle(release);
}

TEST(ExeFile, SecondInstanceCannotWriteTheArchive) {
    std::wstring path = diskfile::TempPath(L"exa");
    char narrow[MAX_PATH];
    WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, narrow, MAX_PATH, nullptr, nullptr);
    // The process id keeps test runs that go on at the same time from sharing events.
    const std::string events = "Local\\vd-exefile-" + std::to_string(GetCurrentProcessId());
    // Both events exist before the child starts, because the child opens them by name and does not
    // create them. They are manual-reset, so a signal set before the other side waits is not lost.
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, (events + "-ready").c_str());
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, (events + "-release").c_str());
    child::Process holder = child::Start("ExeFileChild.DISABLED_HoldArchive",
        { { "VD_HOLD_PATH", narrow }, { "VD_HOLD_EVENTS", events } });
    ASSERT_NE(nullptr, holder.process);
    // The child's process is waited on as well, so a child that fails before it is ready ends the
    // wait at once. The result is then WAIT_OBJECT_0 + 1 and the check fails.
    HANDLE waits[] = { ready, holder.process };
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, waits, FALSE, child::CHILD_WAIT_MS));

    unsigned error = 0;
    EXPECT_EQ(nullptr, ExeArchiveOpen(path.c_str(), FILE_OPEN_WRITE, &error, nullptr));
    EXPECT_EQ(FILE_ERROR_SHARING, error);
    SetEvent(release);
    // The exit code is 0 just if the child's own assertions held, so this also covers its open of
    // the archive.
    EXPECT_EQ(0u, child::Wait(holder));
    CloseHandle(ready);
    CloseHandle(release);
    Remove(path);
}

//============================================================================
// Fuzz
//============================================================================

// Trailers of random and of nearly valid records, each ending at an inaccessible page:
// a parse never reads past the stored bytes, and whatever it accepts expands safely.
TEST(ExeFileFuzz, TrailersNeverReadPastTheStoredBytes) {
    const unsigned RUNS = 20000;
    // A slow machine stops after 20 seconds with fewer runs. The unsigned difference of tick
    // counts stays right when the counter wraps.
    const DWORD LIMIT_MS = 20000;
    std::mt19937 rng(1717);
    CPageEndBuffer page(4096);
    const Bytes content = Compressible(200, 2000, 12);
    Bytes compressed(content.size());
    unsigned compressedBytes;
    CmpCompress(compressed.data(), &compressedBytes, content.data(), (unsigned)content.size(), nullptr, 0, 0);
    compressed.resize(compressedBytes);
    const DWORD start = GetTickCount();
    unsigned accepted = 0;
    for (unsigned run = 0; run < RUNS && GetTickCount() - start < LIMIT_MS; ++run) {
        // Half the runs start from valid compressed bytes and half from 0 to 63 random ones, so
        // that both good and senseless input comes before the trailer.
        Bytes stored = rng() % 2 ? compressed : Random(rng() % 64, rng());
        Bytes trailer;
        const unsigned records = rng() % 4;
        for (unsigned r = 0; r < records; ++r) {
            const unsigned kind = rng() % 4;
            // One kind in four has the size tag, one a tag below 0x8000, and two any tag at all.
            const unsigned tag = kind == 0 ? 0x8001 : kind == 1 ? rng() % 0x8000 : rng() % 0x10000;
            // Half the size records get the right length of 8; the other lengths run from 0 to 15,
            // some shorter than the head of 4.
            const unsigned length = kind == 0 && rng() % 2 ? 8 : rng() % 16;
            const uint32_t size = rng() % 2 ? (uint32_t)content.size() : (uint32_t)rng();
            const uint8_t head[8] = { (uint8_t)length, (uint8_t)(length >> 8), (uint8_t)tag, (uint8_t)(tag >> 8),
                (uint8_t)size, (uint8_t)(size >> 8), (uint8_t)(size >> 16), (uint8_t)(size >> 24) };
            // Half the records are written whole and the others cut to between 0 and 8 bytes, so a
            // length can point past what is there.
            trailer.insert(trailer.end(), head, head + (rng() % 2 ? 8 : rng() % 9));
        }
        stored.insert(stored.end(), trailer.begin(), trailer.end());
        // One run in eight declares some other trailer size, from 0 up to all the stored bytes.
        // The + 1 allows that upper end and keeps the divisor above 0 when nothing is stored.
        const unsigned extra = rng() % 8 ? (unsigned)trailer.size() : rng() % ((unsigned)stored.size() + 1);
        // The bytes end right at the inaccessible page, so reading one too many faults at once
        // instead of going unnoticed.
        const uint8_t * data = page.Place(stored.data(), stored.size());
        bool expanded;
        unsigned bytes;
        // Goes on just with trailers that parse and ask for expansion; a stream without a size
        // record has nothing to expand.
        if (!ExeParseTrailer(data, (unsigned)stored.size(), extra, &expanded, &bytes) || !expanded)
            continue;
        ++accepted;
        if (bytes > (1u << 24))
            continue;   // a size it may hold, though not worth expanding here
        Bytes output(bytes);
        // The output has exactly the size the trailer gave. The result is not checked, since
        // random bytes need not expand; what counts is that the call stays within its buffers.
        CmpDecompress(output.data(), bytes, data, (unsigned)stored.size() - extra, nullptr, 0);
    }
    // If no trailer were accepted, the expansion would never have run and the test would pass
    // without testing it.
    EXPECT_GT(accepted, 0u);
}
