/*
 * Builds chunk files byte by byte and checks that the riff functions read, change and save them
 * exactly. A file is a five-byte header followed by chunks, each with an id, a size and its data.
 * The helpers pair each chunk lock with its unlock, and Save also compares the bytes written with
 * the count the handle reports. Damaged input is placed against an inaccessible page, so a read
 * past its end crashes the test. The last test breaks the locking and handle rules on purpose and
 * expects the process to exit.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "base/services/riff.h"
#include "support/death.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Writes the low byte first whatever the host's byte order, so 0x11 becomes 11 00 00 00.
void Put32 (Bytes * out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back((uint8_t)(v >> (8 * i)));
}

// Four signature bytes and one type byte. The type isn't checked, so tests can also build headers
// that must be refused.
Bytes Header (uint8_t type) {
    Bytes out = { 'f', 'f', 'v', 'r', type };
    return out;
}

// Takes 8 bytes plus the data, with no padding after an odd size: "abc" makes an 11-byte chunk.
void PutChunk (Bytes * out, uint32_t id, const std::string & data) {
    Put32(out, id);
    Put32(out, (uint32_t)data.size());
    out->insert(out->end(), data.begin(), data.end());
}

// Returns a marker for a missing chunk, so that it can't be confused with any real content in a
// comparison. The count starts at 12345 to prove that a failed lock sets it to 0. Nothing is
// unlocked in that case, as no lock was taken.
std::string ReadChunk (HRiff riff, uint32_t id) {
    unsigned bytes = 12345;
    const void * data = RiffChunkLockRead(riff, id, &bytes);
    if (!data) {
        EXPECT_EQ(0u, bytes);
        return "<absent>";
    }
    // Copied while the lock is held, since the pointer belongs to the riff.
    std::string s((const char *)data, bytes);
    RiffChunkUnlockRead(riff, id);
    return s;
}

// Replaces the whole chunk: the buffer arrives empty even when the chunk already had data, so old
// bytes can't remain behind shorter new ones.
void WriteChunk (HRiff riff, uint32_t id, const std::string & data) {
    CByteArray * buffer = RiffChunkLockWrite(riff, id);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(0u, buffer->Count());
    buffer->AddBytes(data.data(), (unsigned)data.size());
    RiffChunkUnlockWrite(riff, id);
}

// The three bytes put in first must survive, and they are cut off again so that callers can
// compare the result with a plain file.
Bytes Save (HRiff riff) {
    CByteArray array;
    array.AddBytes("pre", 3);                // saving appends
    RiffSave(riff, &array);
    EXPECT_EQ(3 + RiffGetBytes(riff), array.Count());
    EXPECT_EQ(0, memcmp(array.Ptr(), "pre", 3));
    return Bytes(array.Ptr() + 3, array.Ptr() + array.Count());
}

// Bytes placed so that they end exactly at an inaccessible page: any read past the
// end faults instead of passing unnoticed.
class CGuardedBytes {
public:
    explicit CGuardedBytes (const Bytes & bytes) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        m_page = info.dwPageSize;
        // Rounds the data up to whole pages and adds one for the guard. With 4096-byte pages, 13
        // bytes take 2 pages and start at offset 4083. Empty input takes the guard page alone, so
        // reading even one byte of it faults.
        m_pages = ((unsigned)bytes.size() + m_page - 1) / m_page + 1;
        m_base = (uint8_t *)VirtualAlloc(nullptr, m_pages * m_page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        DWORD old;
        VirtualProtect(m_base + (m_pages - 1) * m_page, m_page, PAGE_NOACCESS, &old);
        m_data = m_base + (m_pages - 1) * m_page - bytes.size();
        if (!bytes.empty())
            memcpy(m_data, bytes.data(), bytes.size());
    }
    // MEM_RELEASE requires size 0 and the address VirtualAlloc returned, which is why the base is
    // kept apart from the data pointer.
    ~CGuardedBytes () { VirtualFree(m_base, 0, MEM_RELEASE); }
    // Valid only while this object lives, so a riff opened over the buffer must be closed first.
    const uint8_t * Data () const { return m_data; }

private:
    unsigned  m_page;
    unsigned  m_pages;
    uint8_t * m_base;
    uint8_t * m_data;
};

} // namespace

TEST(Riff, CreateWriteSaveAndReopen) {
    HRiff riff = RiffCreate(7);
    ASSERT_NE(nullptr, riff);
    WriteChunk(riff, 30, "third id, first added");
    WriteChunk(riff, 10, "x");
    WriteChunk(riff, 20, "");                // empty: absent and not saved
    WriteChunk(riff, 40, std::string(1000, 'q'));
    EXPECT_EQ("<absent>", ReadChunk(riff, 20));
    Bytes saved = Save(riff);

    // Chunks are saved in the order they were first added, not by id. Chunk 20 leaves no trace,
    // not even its 8-byte header.
    Bytes expect = Header(7);
    PutChunk(&expect, 30, "third id, first added");
    PutChunk(&expect, 10, "x");
    PutChunk(&expect, 40, std::string(1000, 'q'));
    EXPECT_EQ(expect, saved);
    EXPECT_EQ(7u, RiffGetType((unsigned)saved.size(), saved.data()));
    RiffClose(riff);

    // Opened with a copy and over the caller's buffer: same chunks, same bytes saved.
    for (unsigned flags : { 0u, RIFF_OPEN_USE_BUFFER }) {
        // With RIFF_OPEN_USE_BUFFER the riff works on the bytes of saved itself, so that vector
        // must stay unchanged until the close.
        HRiff again = RiffOpen(flags, (unsigned)saved.size(), saved.data());
        ASSERT_NE(nullptr, again);
        EXPECT_EQ("x", ReadChunk(again, 10));
        EXPECT_EQ("third id, first added", ReadChunk(again, 30));
        EXPECT_EQ(std::string(1000, 'q'), ReadChunk(again, 40));
        EXPECT_EQ(saved, Save(again));
        RiffClose(again);
    }
}

// Follows the size through each change: 5 + 12 + 10 = 27 bytes at first, 33 once chunk 1 grows
// from 4 to 10 bytes, 44 with the new chunk 3, and 34 after chunk 2 goes.
TEST(Riff, RewriteChangesSize) {
    Bytes file = Header(2);
    PutChunk(&file, 1, "aaaa");
    PutChunk(&file, 2, "bb");
    HRiff riff = RiffOpen(RIFF_CREATE_WRITE, (unsigned)file.size(), file.data());
    ASSERT_NE(nullptr, riff);
    unsigned before = RiffGetBytes(riff);
    EXPECT_EQ(file.size(), before);
    WriteChunk(riff, 1, "0123456789");
    EXPECT_EQ(before + 6, RiffGetBytes(riff));
    WriteChunk(riff, 3, "new");
    Bytes expect = Header(2);
    PutChunk(&expect, 1, "0123456789");      // keeps its place in the order
    PutChunk(&expect, 2, "bb");
    PutChunk(&expect, 3, "new");
    EXPECT_EQ(expect, Save(riff));
    // Takes off 10 bytes, the 8-byte chunk header and the 2 bytes of "bb".
    WriteChunk(riff, 2, "");                 // rewritten empty: drops out
    EXPECT_EQ(expect.size() - 10, RiffGetBytes(riff));
    EXPECT_EQ("<absent>", ReadChunk(riff, 2));
    RiffClose(riff);
}

TEST(Riff, AppendModeAddsChunks) {
    Bytes file = Header(1);
    PutChunk(&file, 5, "five");
    HRiff riff = RiffOpen(RIFF_CREATE_APPEND, (unsigned)file.size(), file.data());
    ASSERT_NE(nullptr, riff);
    WriteChunk(riff, 6, "six");
    EXPECT_EQ("six", ReadChunk(riff, 6));
    // Append mode allows new ids only; a chunk that came with the file can't be opened for
    // writing. The lock is tried in a child process, so the riff here can still be closed
    // normally.
    EXPECT_EXIT(RiffChunkLockWrite(riff, 5), ::testing::ExitedWithCode(1), "RIFF_CREATE_APPEND");
    RiffClose(riff);
}

TEST(Riff, ParsedChunksSaveAsKept) {
    // What a file holds, and what opening and saving it must give back. Zero-byte
    // chunks drop out; of a repeated id the later chunk wins, in the first one's
    // place, and is counted once so that saving writes exactly the counted bytes.
    typedef std::vector<std::pair<uint32_t, std::string>> Chunks;
    struct Case { const char * what; Chunks in, out; };
    // In the last case the later chunk is empty and is dropped before it can replace the first, so
    // "kept" stays.
    const Case cases[] = {
        { "header only", {}, {} },
        { "zero-byte chunk", { { 1, "one" }, { 2, "" }, { 3, "three" } }, { { 1, "one" }, { 3, "three" } } },
        { "repeated id", { { 1, "first" }, { 2, "middle" }, { 1, "second, longer" } },
          { { 1, "second, longer" }, { 2, "middle" } } },
        { "repeated id, shorter", { { 7, "long first chunk" }, { 7, "x" }, { 8, "y" } }, { { 7, "x" }, { 8, "y" } } },
        { "repeated empty", { { 4, "kept" }, { 4, "" } }, { { 4, "kept" } } },
    };
    for (const Case & c : cases) {
        Bytes file = Header(5);
        for (const auto & chunk : c.in)
            PutChunk(&file, chunk.first, chunk.second);
        Bytes expect = Header(5);
        for (const auto & chunk : c.out)
            PutChunk(&expect, chunk.first, chunk.second);
        HRiff riff = RiffOpen(0, (unsigned)file.size(), file.data());
        ASSERT_NE(nullptr, riff) << c.what;
        for (const auto & chunk : c.out)
            EXPECT_EQ(chunk.second, ReadChunk(riff, chunk.first)) << c.what;
        // The repeated id case reads a 54-byte file but must count 41, because the 13 bytes of the
        // first chunk 1 no longer belong to it.
        EXPECT_EQ(expect.size(), RiffGetBytes(riff)) << c.what;
        EXPECT_EQ(expect, Save(riff)) << c.what;
        RiffClose(riff);
    }
}

// The type needs all 5 header bytes and must be from 1 to 8. Bytes after the header don't matter,
// as the case with 0xAA shows.
TEST(Riff, GetTypeOfHeaders) {
    struct Case { Bytes bytes; unsigned type; };
    const Case cases[] = {
        { { 'f', 'f', 'v', 'r', 1 }, 1 },
        { { 'f', 'f', 'v', 'r', 8, 0xAA }, 8 },
        { { 'f', 'f', 'v', 'r' }, RIFF_TYPE_INVALID },          // 4 bytes
        { { 'f', 'f', 'v', 'r', 9 }, RIFF_TYPE_INVALID },
        { { 'f', 'f', 'v', 'r', 0 }, RIFF_TYPE_INVALID },
        { { 'r', 'v', 'f', 'f', 1 }, RIFF_TYPE_INVALID },       // byte order matters
        { { 'R', 'I', 'F', 'F', 1 }, RIFF_TYPE_INVALID },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.type, RiffGetType((unsigned)c.bytes.size(), c.bytes.data())) << c.bytes.size() << " bytes";
}

TEST(Riff, BadHeadersRefused) {
    struct Case { const char * what; Bytes bytes; };
    // The bad signature case is 13 bytes long with a valid type, so only the signature can be the
    // reason for refusing it.
    const Case cases[] = {
        { "empty", {} },
        { "four bytes", { 'f', 'f', 'v', 'r' } },
        { "bad signature", { 'f', 'f', 'v', 'x', 1, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "type 0", Header(0) },
        { "type 9", Header(9) },
    };
    for (const Case & c : cases) {
        // The bytes end at the guard page, so the header check must look at the length before it
        // reads the signature or the type.
        CGuardedBytes guarded(c.bytes);
        for (unsigned flags : { 0u, RIFF_OPEN_USE_BUFFER })
            EXPECT_EQ(nullptr, RiffOpen(flags, (unsigned)c.bytes.size(), guarded.Data())) << c.what;
    }
}

// A damaged tail ends the parse: the chunks before it are kept, nothing past the end
// is read, and saving writes only what was kept.
TEST(Riff, DamagedTailKeepsTheChunksBefore) {
    struct Case { const char * what; Bytes tail; };
    std::vector<Case> cases;
    Bytes past;
    Put32(&past, 2);
    Put32(&past, 4);                         // claims 4 bytes, 3 follow
    past.insert(past.end(), { 'x', 'y', 'z' });
    cases.push_back({ "chunk past the end", past });
    Bytes huge;
    Put32(&huge, 2);
    Put32(&huge, 0xFFFFFFF8u);               // would wrap a careless end pointer
    huge.insert(huge.end(), 8, 0);
    cases.push_back({ "chunk size near 4 GiB", huge });
    cases.push_back({ "partial chunk header", { 2, 0, 0 } });

    // A good 16-byte file. Each damaged tail is added to it, and saving must give back exactly
    // these bytes.
    Bytes kept = Header(1);
    PutChunk(&kept, 1, "abc");
    for (const Case & c : cases) {
        Bytes file = kept;
        file.insert(file.end(), c.tail.begin(), c.tail.end());
        // Used for both open modes, as making a copy must not read past the end either.
        CGuardedBytes guarded(file);
        for (unsigned flags : { 0u, RIFF_OPEN_USE_BUFFER }) {
            HRiff riff = RiffOpen(flags, (unsigned)file.size(), guarded.Data());
            ASSERT_NE(nullptr, riff) << c.what;
            EXPECT_EQ("abc", ReadChunk(riff, 1)) << c.what;
            EXPECT_EQ("<absent>", ReadChunk(riff, 2)) << c.what;
            EXPECT_EQ(kept, Save(riff)) << c.what;
            RiffClose(riff);
        }
    }
}

// Cuts one file at each possible length, so the end of input falls once at every position in the
// headers, sizes and data.
TEST(Riff, TruncatedAtEveryLength) {
    Bytes file = Header(4);
    PutChunk(&file, 0x11, "alpha");
    PutChunk(&file, 0x22, std::string(300, 'b'));
    PutChunk(&file, 0x33, "c");
    // Where each chunk ends: a cut keeps the chunks that end at or before it.
    const unsigned ends[] = { 5 + 8 + 5, 5 + 8 + 5 + 8 + 300, (unsigned)file.size() };
    for (unsigned len = 0; len <= file.size(); ++len) {
        Bytes cut(file.begin(), file.begin() + len);
        CGuardedBytes guarded(cut);
        HRiff riff = RiffOpen(RIFF_OPEN_USE_BUFFER, len, guarded.Data());
        if (len < RIFF_HEADER_BYTES) {
            EXPECT_EQ(nullptr, riff) << "length " << len;
            continue;
        }
        ASSERT_NE(nullptr, riff) << "length " << len;
        // The ends ascend, so the last one that fits wins. A cut at 325 keeps 18 bytes, as chunk
        // 0x22 is one byte short; a cut from 5 to 17 keeps just the header.
        unsigned kept = RIFF_HEADER_BYTES;
        for (unsigned end : ends)
            if (end <= len)
                kept = end;
        EXPECT_EQ(kept, RiffGetBytes(riff)) << "length " << len;
        EXPECT_EQ(Bytes(file.begin(), file.begin() + kept), Save(riff)) << "length " << len;
        EXPECT_EQ(len >= ends[0] ? "alpha" : "<absent>", ReadChunk(riff, 0x11)) << "length " << len;
        EXPECT_EQ(len >= ends[2] ? "c" : "<absent>", ReadChunk(riff, 0x33)) << "length " << len;
        RiffClose(riff);
    }
}

// Each lock is taken in a child process, so the riff here never holds one and can be closed at the
// end.
TEST(RiffDeathTest, LockMisuse) {
    Bytes file = Header(1);
    PutChunk(&file, 1, "one");
    HRiff riff = RiffOpen(RIFF_CREATE_WRITE, (unsigned)file.size(), file.data());
    ASSERT_NE(nullptr, riff);
    unsigned bytes;
    // Read and write locks on a chunk exclude each other, and both orders are tried because each
    // lock function makes its own check.
    EXPECT_EXIT({ RiffChunkLockRead(riff, 1, &bytes); RiffChunkLockWrite(riff, 1); },
                ::testing::ExitedWithCode(1), "readLock");
    EXPECT_EXIT({ RiffChunkLockWrite(riff, 1); RiffChunkLockRead(riff, 1, &bytes); },
                ::testing::ExitedWithCode(1), "CHUNK_FLAG_WRITE_LOCK");
    EXPECT_EXIT(RiffChunkUnlockRead(riff, 1), ::testing::ExitedWithCode(1), "chunk->readLock");
    EXPECT_EXIT(RiffChunkUnlockWrite(riff, 1), ::testing::ExitedWithCode(1), "CHUNK_FLAG_WRITE_LOCK");
    // No chunk has id 99, so the unlock stops at the lookup, before any lock count is involved.
    EXPECT_EXIT(RiffChunkUnlockRead(riff, 99), ::testing::ExitedWithCode(1), "chunk");
    RiffClose(riff);

    HRiff readOnly = RiffOpen(0, (unsigned)file.size(), file.data());
    // Chunk 2 doesn't exist, yet the call must still fail on the open flags, so a read-only riff
    // can't gain new chunks.
    EXPECT_EXIT(RiffChunkLockWrite(readOnly, 2), ::testing::ExitedWithCode(1),
                death::Prints("failed: riff->flags & ", "RIFF_CREATE_WRITE"));
    RiffClose(readOnly);
    // A null handle, in every operation.
    EXPECT_EXIT(RiffGetBytes(nullptr), ::testing::ExitedWithCode(1), "failed: riff\\s");
    EXPECT_EXIT(RiffChunkLockRead(nullptr, 1, &bytes), ::testing::ExitedWithCode(1), "failed: riff\\s");
    EXPECT_EXIT(RiffChunkLockWrite(nullptr, 1), ::testing::ExitedWithCode(1), "failed: riff\\s");
    // The two ends of the type range: 0 lies below the first valid type and RIFF_TYPES is the
    // first value above the last.
    EXPECT_EXIT(RiffCreate(0), ::testing::ExitedWithCode(1), "RIFF_TYPE_INVALID");
    EXPECT_EXIT(RiffCreate(RIFF_TYPES), ::testing::ExitedWithCode(1), "RIFF_TYPES");
}
